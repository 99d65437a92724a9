/*
 * Moves block luma and block histograms measured one or two frames ago to the brightness they
 * would have at the current exposure. The exposure difference becomes one gain, applied directly
 * or between the LTM curves of the two frames. The new histogram positions are worked out first,
 * then the luma is rewritten, and the counts are dealt out last. Both results overwrite the
 * statistics record, so it must be freshly parsed before each call or the gain is applied twice.
 */
#include "prepro/stat_delay_comp.h"

#include <cmath>
#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/tuning_views.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/log_values.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

constexpr int32_t kLast = 23;
// Block APL is 8-bit; it is compensated on the 12-bit scale.
constexpr int32_t kAplScale = 16;

// The exposure and LTM axis of the frame the statistics were taken in.
struct stat_frame_t {
  // 1000 units are a factor of two in exposure.
  int32_t ev_idx_x1000;
  uint32_t evc_enable;
  const int32_t* ltm_axis;
};

}  // namespace

// xs must ascend. The scan stops at the first knot above x, so the segment has a non-zero width
// even when knots repeat. On the level grid, x = 700 falls between 640 and 768.
int32_t curve24_lookup(const int32_t xs[24], const int32_t ys[24], int32_t x) {
  if (x <= xs[0]) return ys[0];
  if (x >= xs[kLast]) return ys[kLast];
  for (int32_t k = 1; k <= kLast; ++k) {
    if (xs[k] > x) return interp_int(xs[k - 1], xs[k], ys[k - 1], ys[k], x);
  }
  return ys[kLast];
}

// fc, ae and pipe must be non-null; adaptor_stat_action_normal checks them first and does not call
// this for frame number 0.
void comp_stat_delay(const kvllite_cmn_t* cmn, const kvllite_frame_common_t* fc, const kvllite_prepro_ae_t* ae,
                     const kvllite_prepro_pipe_t* pipe, kvllite_prepro_stat_t* stat) {
  if (bceint_rsv(cmn, 36, 17) != 1) return;
  const uint32_t delay = fc->kvls_delay;
  if (delay == 0u) {
    KVL_LOGC(cmn, "Warning: KVLS delay 0, comp_stat_delay is not required\n");
    return;
  }
  // Delays of 2 and longer use this older set; a delay of 1 replaces it below.
  stat_frame_t src{ae->pre_pre_ev_idx_x1000, pipe->prepre_evc_curve_enable, pipe->prepre_ltm_x_axis};
  if (delay == 1u) {
    src = {ae->pre_ev_idx_x1000, pipe->pre_evc_curve_enable, pipe->pre_ltm_x_axis};
  } else if (delay > 2u) {
    KVL_LOGC(cmn, "Warning: KVLS delay %d more tha 2, comp_stat_delay lacking sufficient EV info\n", delay);
  }

  // Widened to 64 bits so that the difference cannot overflow. A rise of 1000 gives e = 0.5.
  const int64_t d = static_cast<int64_t>(ae->ev_idx_x1000) - src.ev_idx_x1000;
  const float e = static_cast<float>(std::pow(2.0, static_cast<double>(d) / -1000.0));
  float gain = static_cast<float>(std::pow(static_cast<double>(e), KVLLITE_GAMMA_EXP));
  if (!std::isfinite(gain)) gain = 1.0f;

  const bool bits17 = stat->fwbce_curve_bin_num_bit == KVLLITE_STAT_BIN_NUM_BIT_17;
  const int32_t n = bits17 ? KVLLITE_STAT_BINS_17 : KVLLITE_STAT_BINS_MAX;
  // log2 of the bin width: 16 steps of 256 or 32 steps of 128 both span 0..4096. The record's x
  // axis must have this spacing for the shares below to be right.
  const int32_t s = bits17 ? 8 : 7;
  int32_t xs[KVLLITE_STAT_BINS_MAX];
  for (int32_t i = 0; i < n; ++i) xs[i] = static_cast<int32_t>(stat->bce_coarse_hist_x[i]);
  const int32_t lo = xs[0] < xs[n - 1] ? xs[0] : xs[n - 1];
  const int32_t hi = xs[0] < xs[n - 1] ? xs[n - 1] : xs[0];
  KVL_LOGC(cmn, "apl[0][0] ori: %d\n", stat->bce_apl[0][0]);

  const uint32_t rows = stat->blk_y_num < 9u ? stat->blk_y_num : 9u;
  const uint32_t cols = stat->blk_x_num < 12u ? stat->blk_x_num : 12u;
  // Both frames need a usable curve. With an all-zero axis for this frame, the way back would send
  // every positive level to 4096.
  const bool ltm_path = src.evc_enable != 0u && pipe->evc_curve_enable != 0u && src.ltm_axis[kLast] >= 1 &&
                        pipe->ltm_x_axis[kLast] >= 1;
  const int32_t* grid = KVLLITE_LTM_LEVEL_GRID;
  // A level through the statistics frame's LTM curve, scaled, then back
  // through this frame's LTM curve.
  const auto through_ltm = [&](int32_t v) {
    const float lvl = gain * static_cast<float>(curve24_lookup(grid, src.ltm_axis, v));
    // Swapping the x and y arrays inverts the curve, so this frame's axis must ascend.
    return curve24_lookup(pipe->ltm_x_axis, grid, kvllite_sat_f2i(static_cast<double>(lvl)));
  };
  int32_t hist_x_evc[KVLLITE_STAT_BINS_MAX] = {};
  int32_t hist_x_evc_weight[KVLLITE_STAT_BINS_MAX] = {};
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = ltm_path ? through_ltm(xs[i]) : kvllite_sat_f2i(static_cast<double>(gain) * xs[i] + 0.5);
    hist_x_evc[i] = kvllite_clamp_between(v, lo, hi);
  }
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      // An APL is 8-bit; a restored word beyond 16 bits is held there so that
      // the 12-bit product cannot overflow.
      const int32_t a = static_cast<int32_t>(stat->bce_apl[r][c] < 0xFFFFu ? stat->bce_apl[r][c] : 0xFFFFu);
      const int32_t v = ltm_path ? through_ltm(kAplScale * a)
                                 : kvllite_sat_f2i(static_cast<double>(kAplScale) * a * static_cast<double>(gain) + 0.5);
      const int32_t code = kvllite_clamp_between(v, 0, KVLLITE_CODE_MAX);
      // Rounds to the nearest 8-bit step: code 1000 gives 63.
      stat->bce_apl[r][c] = static_cast<uint32_t>((code + kAplScale / 2) / kAplScale);
    }
  }
  if (kvllite_log_gate_open()) {
    kvllite_values_text_t t;
    KVL_LOGC(cmn, "apl[0][0] evc: %d\n", stat->bce_apl[0][0]);
    KVL_LOGC(cmn, "hist_x_evc: %s\n", kvllite_fmt_i32(&t, hist_x_evc, n));
  }

  // New bin index and the share of a count that stays in it. Positions
  // outside 0..4095 take the nearest end, so the index stays within the bins.
  for (int32_t i = 0; i < n; ++i) {
    int32_t v = hist_x_evc[i];
    if (v < 0) v = 0;
    if (v >= KVLLITE_CODE_MAX) {
      hist_x_evc[i] = n - 1;
      hist_x_evc_weight[i] = KVLLITE_Q10_ONE;
      continue;
    }
    int32_t k = v >> s;
    if (k > n - 1) k = n - 1;
    // Q10 distance into the bin. With 17 bins, v = 640 gives k = 2 and f = (640 - 512) * 1024 >> 8
    // = 512, so half the count stays and half moves to bin 3.
    const uint32_t f = (static_cast<uint32_t>(v) - stat->bce_coarse_hist_x[k]) * 1024u >> s;
    // From here the array holds bin indices, no longer code positions.
    hist_x_evc[i] = k;
    hist_x_evc_weight[i] = f == 0u ? KVLLITE_Q10_ONE : (f < 1024u ? KVLLITE_Q10_ONE - static_cast<int32_t>(f) : 0);
  }
  kvllite_values_text_t t;
  const bool logs = kvllite_log_gate_open();
  if (logs) {
    KVL_LOGC(cmn, "hist_x_evc(idx): %s\n", kvllite_fmt_i32(&t, hist_x_evc, n));
    KVL_LOGC(cmn, "hist_x_evc_weight: %s\n", kvllite_fmt_i32(&t, hist_x_evc_weight, n));
    KVL_LOGC(cmn, "detail_hist[0][0] ori: %s\n",
             kvllite_fmt_u32(&t, stat->bce_detail_hist[0][0], KVLLITE_STAT_BINS_MAX));
  }

  // A degenerate axis (both ends equal) has nowhere to move counts to.
  if (xs[0] == xs[n - 1]) {
    KVL_LOGC(cmn, "[warning] coarse histogram axis is flat (%d), block histograms not re-binned\n", xs[0]);
    // The block luma has already been rewritten by now; only the histograms stay as they were.
    return;
  }
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      uint32_t* bins = stat->bce_detail_hist[r][c];
      uint32_t old[KVLLITE_STAT_BINS_MAX];
      // Source and target bins overlap, so the counts are read from a copy. All 33 bins are
      // cleared, which leaves those past n at 0.
      std::memcpy(old, bins, sizeof(old));
      std::memset(bins, 0, sizeof(old));
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t h = old[i];
        const int32_t k = hist_x_evc[i];
        const uint32_t part =
            static_cast<uint32_t>((static_cast<uint64_t>(hist_x_evc_weight[i]) * h + 512u) >> 10);
        bins[k] += part;
        // The remainder goes to the next bin, so rounding loses nothing: h = 5 at weight 512
        // splits into 3 and 2. The last bin is reached only with full weight and has no remainder.
        if (k < n - 1) bins[k + 1] += h - part;
      }
    }
  }
  if (logs) {
    KVL_LOGC(cmn, "detail_hist[0][0] evc: %s\n", kvllite_fmt_u32(&t, stat->bce_detail_hist[0][0], KVLLITE_STAT_BINS_MAX));
  }
}
