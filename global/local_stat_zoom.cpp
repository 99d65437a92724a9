// Zoom-in contrast factor of the local statistics.
#include <algorithm>

#include "core/cmn.h"
#include "global/local_stat_steps.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/crop.h"
#include "prepro/metering.h"

namespace {

// Word offsets into the local tuning group, relative to c.local.
constexpr int32_t kLocalZoomEn = 209;    // LFZoomInEn
constexpr int32_t kLocalZoomZ = 210;     // Z1..Z5
constexpr int32_t kLocalZoomV = 215;     // V1..V5
constexpr int32_t kLocalDrThd = 22;      // D0..D4
// Start of the table for each zoom level 1..5. The starts lie 145 words apart, which is 5 DR rows
// of 29 LV columns, so changing kLvLevels means changing these too.
constexpr int32_t kZoomTables[5] = {734, 879, 1024, 1169, 1314};
constexpr int32_t kLvLevels = 29;
constexpr int32_t kZoomLevels = 6;       // level 0 is the ratio 1.0

}  // namespace

// Leaves its result in ls->zoom_ehcmt as a Q10 factor. Mode 0 takes it from a curve over the zoom
// ratio alone; mode 1 also weighs LV and DR, so ls->dr_index must be set before this step runs.
void get_zoom_cst_adjust(const kvllite_ls_ctx_t& c) {
  kvllite_local_stat_t* ls = c.ls;
  const int32_t en = c.local[kLocalZoomEn];
  if (en == 0) {
    ls->zoom_ehcmt = KVLLITE_Q10_ONE;
    KVL_LOGC(c.cmn, "Zoom in contrast adjustment is off.\n");
    return;
  }
  // A factor never set (0 after allocation) would take every contrast away
  // from the local curves; an invalid switch keeps a set one.
  const auto keep = [&]() {
    if (ls->zoom_ehcmt == 0) ls->zoom_ehcmt = KVLLITE_Q10_ONE;
  };
  if (en != 1) {
    KVL_LOGC(c.cmn, "LFZoomInEn is not set properly.\n");
    keep();
    return;
  }
  const int32_t ratio = c.crop->total_user_ratio;
  // Percent to Q10 in 64 bits, so a large ratio saturates instead of wrapping: 250 gives 2560.
  const int32_t z = kvllite_sat_i32(int64_t{ratio} * KVLLITE_Q10_ONE / 100);
  int32_t Q[kZoomLevels];
  Q[0] = KVLLITE_Q10_ONE;
  for (int32_t k = 1; k < kZoomLevels; ++k) {
    const int32_t zk = c.local[kLocalZoomZ + k - 1];
    // Tuned ratios are whole numbers, and anything below 2 becomes 1.0.
    Q[k] = kvllite_sat_i32(int64_t{zk < 2 ? 1 : zk} * KVLLITE_Q10_ONE);
  }
  const int32_t mode = c.rsv2[8];
  if (mode == 0) {
    int32_t Y[kZoomLevels];
    Y[0] = KVLLITE_Q10_ONE;
    // Tuned factors below 1.0 are raised to it, so no knot of this curve reduces contrast.
    for (int32_t k = 1; k < kZoomLevels; ++k) Y[k] = std::max(c.local[kLocalZoomV + k - 1], KVLLITE_Q10_ONE);
    ls->zoom_ehcmt = lut_interp_int(Q, Y, z, kZoomLevels);
    KVL_LOGC(c.cmn, "[ZoomInTuningMode: 0] zoom_ratio=%d, zoom_ehcmt=%d\n", z, ls->zoom_ehcmt);
    return;
  }
  if (mode != 1) {
    KVL_LOGC(c.cmn, "ZoomInTuningMode is not set properly. (*LocalRsvLut2)[8]=%d\n", mode);
    keep();
    return;
  }

  // At or past the last knot both ends stay at level 5. Otherwise the pair brackets z: with knots
  // 2 and 4 as the first two, ratio 300 gives z = 3072, between 2048 and 4096, so lo = 1 and hi =
  // 2.
  int32_t lo = 5;
  int32_t hi = 5;
  if (ratio >= 100 && z < Q[1]) {
    lo = 0;
    hi = 1;
  } else {
    for (int32_t k = 1; k < 5; ++k) {
      if (Q[k] <= z && z < Q[k + 1]) {
        lo = k;
        hi = k + 1;
        break;
      }
    }
  }
  // The logged indices count the tuned tables from 0, so level 0 shows as -1.
  KVL_LOGC(c.cmn, "ratio_l:%d ratio_h:%d zoom_idx_low:%d zoom_idx_high:%d\n", Q[lo], Q[hi], lo - 1, hi - 1);
  const kvllite_prepro_metering_t* m = c.metering;
  KVL_LOGC(c.cmn, "full_lv:%d full_lv_l:%d full_lv_h:%d full_lv_idx_low:%d full_lv_idx_high:%d\n", m->full_lv,
           m->full_lv_l, m->full_lv_h, m->full_lv_idx_low, m->full_lv_idx_high);
  const int32_t* D = c.local + kLocalDrThd;
  const int32_t dr = ls->dr_index;
  int32_t dlo = 4;
  int32_t dhi = 4;
  // Intervals include their lower threshold and exclude the upper one; a DR index at or above D4
  // uses the last row for both ends.
  for (int32_t k = 0; k < 4; ++k) {
    if (D[k] <= dr && dr < D[k + 1]) {
      dlo = k;
      dhi = k + 1;
      break;
    }
  }
  KVL_LOGC(c.cmn, "dr:%d dr_l:%d dr_h:%d dr_idx_low:%d dr_idx_high:%d\n", dr, D[dlo], D[dhi], dlo, dhi);
  // The table index must stay inside the 145 entries whatever a restored
  // metering record holds.
  const int32_t llo = std::clamp(m->full_lv_idx_low, 0, kLvLevels - 1);
  const int32_t lhi = std::clamp(m->full_lv_idx_high, 0, kLvLevels - 1);
  int32_t v[2] = {};
  const int32_t lvl[2] = {lo, hi};
  for (int32_t s = 0; s < 2; ++s) {
    // Level 0 has no table: all four of its corners are 1.0.
    const int32_t* T = lvl[s] == 0 ? nullptr : c.local + kZoomTables[lvl[s] - 1];
    const auto at = [&](int32_t d, int32_t l) {
      return T == nullptr ? static_cast<float>(KVLLITE_Q10_ONE) : static_cast<float>(T[d * kLvLevels + l]);
    };
    const float q11 = at(dlo, llo);
    const float q21 = at(dlo, lhi);
    const float q12 = at(dhi, llo);
    const float q22 = at(dhi, lhi);
    // In the q names the first digit picks the low or high LV column, the second the low or high
    // DR row.
    v[s] = kvllite_sat_f2i(interp_bilinear_f(static_cast<float>(m->full_lv), static_cast<float>(dr),
                                             static_cast<float>(m->full_lv_l), static_cast<float>(D[dlo]),
                                             static_cast<float>(m->full_lv_h), static_cast<float>(D[dhi]), q11, q21,
                                             q12, q22));
    if (s == 0)
      KVL_LOGC(c.cmn, "zoom_adj_lvdr_low:%d q11:%.0f q21:%.0f q12:%.0f q22:%.0f\n", v[s], static_cast<double>(q11),
               static_cast<double>(q21), static_cast<double>(q12), static_cast<double>(q22));
    else
      KVL_LOGC(c.cmn, "zoom_adj_lvdr_high:%d q11:%.0f q21:%.0f q12:%.0f q22:%.0f\n", v[s], static_cast<double>(q11),
               static_cast<double>(q21), static_cast<double>(q12), static_cast<double>(q22));
  }
  // Keeps the higher level at least one step above the lower: 1200 and 1150 become 1200 and 1201.
  // The 64-bit sum keeps the +1 from overflowing.
  v[1] = std::max(v[1], kvllite_sat_i32(int64_t{v[0]} + 1));
  // Halfway between knots 2048 and 4096, factors 1200 and 1400 give 1300.
  ls->zoom_ehcmt = interp_int(Q[lo], Q[hi], v[0], v[1], z);
  KVL_LOGC(c.cmn, "[ZoomInTuningMode: 1] zoom_ratio(10b)=%d, zoom_ehcmt=%d\n", z, ls->zoom_ehcmt);
}
