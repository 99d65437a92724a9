/*
 * Derives the frame's metering record from the exposure, pipe and statistics records and from
 * tuning words, on every flow but bypass. kvllite_calc_metering checks its pointers and hands them
 * to metering_action_normal, which runs the steps in a fixed order. The feature switches come
 * first, then the per-LV tables are laid out in the state, the light value selects two
 * neighbouring columns of them to interpolate, and the luma histogram yields tone means and
 * percentiles. The state carries tables, indices and target speed from step to step, so a step
 * must follow the one that fills its fields.
 */
#include "prepro/metering.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/tuning_views.h"
#include "platform/histogram.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/log_values.h"
#include "prepro/metering_evc.h"
#include "prepro/pipe.h"

namespace {

// Light value in tenths of an EV: full LV runs from LV -10 upward.
constexpr int32_t kFullLvOffset = 100;
constexpr int32_t kLvStep = 10;

// kc2 group: four per-LV entries of 31 words, then the curve weights.
constexpr int32_t kKc2EntryWords = 31;
// Offsets inside one entry: the far switch and its 5 values, the near switch and its 5 values,
// then 19 table words, which together fill the 31.
constexpr int32_t kKc2FarEnable = 0;
constexpr int32_t kKc2Far = 1;
constexpr int32_t kKc2NearEnable = 6;
constexpr int32_t kKc2Near = 7;
constexpr int32_t kKc2Table = 12;
// Entry 3 starts at word 93 and its table ends at 123, so the weights follow directly; the blend
// word sits between the two weight sets.
constexpr int32_t kKc2CurveWt0 = 124;
constexpr int32_t kKc2GctlBlend = 130;
constexpr int32_t kKc2CurveWt1 = 131;

// Common tuning block words.
constexpr int32_t kCdfMidLow = 6267;  // four 19-entry per-LV CDF tables
constexpr int32_t kCdfMidHigh = 6286;
constexpr int32_t kCdfDarkLow = 6305;
constexpr int32_t kCdfDarkHigh = 6324;
constexpr int32_t kTpfSpeedTarget = 7291;
constexpr int32_t kBceLvEnable = 8407;
constexpr int32_t kBceLvTable = 8408;  // LV -5..18
constexpr int32_t kBceLvExtEnable = 8633;
constexpr int32_t kBceLvExt = 8634;  // LV -10..-6

constexpr int32_t kNearLevels = 5;  // full-LV levels 5..9
constexpr int32_t kFarLevels = 5;   // full-LV levels 0..4
constexpr int32_t kTableLevels = 19;

// Bright-tone linear reserve: 95 % of the range when enabled.
constexpr int32_t kBtReserveRatio = 973;
constexpr int32_t kBtReserveOff = 4094;

// Luma percentiles of the global histogram.
constexpr int32_t kHighPermille = 990;
constexpr int32_t kLowPermille = 10;

// Either source alone turns the flag on, but only with the value 1. The flag is rewritten on each
// call, so it drops back to 0 once both sources are off.
void adjust_gtm_flow_option(const kvllite_cmn_t* cmn, kvllite_prepro_metering_t* m) {
  const int32_t adb = prop_info(cmn)->gtm_lnr_mode;
  const int32_t db = bceint_rsv(cmn, 17, 9);
  if (adb == 1 || db == 1) {
    m->is_gtm_linear = 1;
    KVL_LOGC(cmn, "GTM is turned linear, adb gtm_lnr_mode:%d, rsvLut17[9]:%d\n\n", adb, db);
  } else {
    m->is_gtm_linear = 0;
  }
}

// With rsvLut41[0] at 0 the pipe and the property must both ask for AITone; any other value there
// hands the decision to rsvLut41[1] and ignores them both.
void adjust_aitone_flow_option(const kvllite_cmn_t* cmn, const kvllite_prepro_pipe_t* pipe,
                               kvllite_prepro_metering_t* m) {
  const int32_t adb = prop_info(cmn)->aitone_enable;
  if (bceint_rsv(cmn, 41, 0) == 0) {
    if (pipe->ai_tone_en != 0 && adb != 0) {
      m->is_aitone_on = 1;
      KVL_LOGC(cmn, "AITone on, adb aitone_enable:%d, in_pipe->ai_tone_en:%d\n\n", adb, pipe->ai_tone_en);
    } else {
      m->is_aitone_on = 0;
      KVL_LOGC(cmn, "AITone off, adb aitone_enable:%d, in_pipe->ai_tone_en:%d\n\n", adb, pipe->ai_tone_en);
    }
    return;
  }
  const int32_t sw = bceint_rsv(cmn, 41, 1);
  if (sw == 1) {
    m->is_aitone_on = 1;
    KVL_LOGC(cmn, "AITone on cause rsvLut41[1]=1\n\n");
  } else if (sw == 0) {
    m->is_aitone_on = 0;
    KVL_LOGC(cmn, "AITone off cause rsvLut41[1]=0\n\n");
  } else {
    // The flag is not written here, so the record keeps the value it already held.
    KVL_LOGC(cmn, "rsvLut41[1]=%d, unexpected!!! \n\n", sw);
  }
}

void adjust_bce_flow_option(const kvllite_cmn_t* cmn, kvllite_prepro_metering_t* m) {
  if (prop_info(cmn)->curve_global_mode == 1) {
    m->glb_mode = 1;
    KVL_LOGC(cmn, "BCE turned global mode by adb cmd, glb_mode:%d\n\n", m->glb_mode);
  } else {
    m->glb_mode = 0;
  }
}

void bright_tone_reserve(const kvllite_cmn_t* cmn, kvllite_prepro_metering_t* m) {
  const int32_t sw = bceint_rsv(cmn, 17, 12);
  const int32_t ratio = sw == 1 ? kBtReserveRatio : KVLLITE_Q10_ONE;
  KVL_LOGCN(cmn, "metering_action_normal", "bt_linear_reserve_ratio:%d, rsvLut17[12]:%d\n\n", ratio, sw);
  // Enabled, this gives (973 * 4095 + 512) >> 10 = 3891. Disabled, the point is 4094, one code
  // below full range, although the logged ratio is then a full 1.0.
  m->bt_linear_reserve_x = sw == 1 ? (kBtReserveRatio * KVLLITE_CODE_MAX + KVLLITE_Q10_HALF) >> 10 : kBtReserveOff;
}

// One kc2 entry over the 29 full-LV levels: the 19-entry table from LV 0,
// the near values below it and the far values below those, each falling back
// to the table's first entry when not enabled.
void kc2_row(const kvllite_cmn_t* cmn, int32_t entry, int32_t row[KVLLITE_FULL_LV_LEVELS]) {
  // Entry 1, for example, starts at word 31, so its far values are words 32 to 36, its near values
  // 38 to 42 and its table 43 to 61.
  const int32_t base = entry * kKc2EntryWords;
  const int32_t first = kc2_word(cmn, base + kKc2Table);
  const bool near = kc2_word(cmn, base + kKc2NearEnable) != 0;
  const bool far = kc2_word(cmn, base + kKc2FarEnable) != 0;
  for (int32_t i = 0; i < kTableLevels; ++i) row[kFarLevels + kNearLevels + i] = kc2_word(cmn, base + kKc2Table + i);
  for (int32_t i = 0; i < kNearLevels; ++i) row[kFarLevels + i] = near ? kc2_word(cmn, base + kKc2Near + i) : first;
  for (int32_t i = 0; i < kFarLevels; ++i) {
    // Without far values the near switch still counts: all five lowest levels repeat the first
    // near value, and only with both switches off do they take the table's first entry.
    row[i] = far ? kc2_word(cmn, base + kKc2Far + i) : (near ? kc2_word(cmn, base + kKc2Near) : first);
  }
}

// Fills all five rows of the state's table and then limits them in place; get_lv_nvram_info reads
// the rows afterwards and relies on those limits.
void per_lv_tables(const kvllite_cmn_t* cmn, kvllite_prepro_metering_state_t* st, kvllite_prepro_metering_t* m) {
  for (int32_t e = 0; e < 4; ++e) kc2_row(cmn, e, st->lv_tbl[e]);
  int32_t* row4 = st->lv_tbl[4];
  if (common_word(cmn, kBceLvEnable) == 0) {
    for (int32_t i = 0; i < KVLLITE_FULL_LV_LEVELS; ++i) row4[i] = 0;
  } else {
    // This table starts at LV -5, so column 5 reads word 8408 and column 28 reads word 8431.
    for (int32_t i = kFarLevels; i < KVLLITE_FULL_LV_LEVELS; ++i) row4[i] = common_word(cmn, kBceLvTable + i - kFarLevels);
    const bool ext = common_word(cmn, kBceLvExtEnable) != 0;
    // With the extension off, LV -10 to -6 repeat the LV -5 value.
    for (int32_t i = 0; i < kFarLevels; ++i) row4[i] = ext ? common_word(cmn, kBceLvExt + i) : common_word(cmn, kBceLvTable);
  }
  for (int32_t k = 0; k < KVLLITE_KC_CURVE_WT; ++k) {
    // The weights are kept at 1 or more, while the blend below may be 0.
    m->kc_curve_wt0[k] = kvllite_clamp_between(kc2_word(cmn, kKc2CurveWt0 + k), 1, KVLLITE_Q10_ONE);
    m->kc_curve_wt1[k] = kvllite_clamp_between(kc2_word(cmn, kKc2CurveWt1 + k), 1, KVLLITE_Q10_ONE);
  }
  m->kc_gctl_blend = kvllite_clamp_between(kc2_word(cmn, kKc2GctlBlend), 0, KVLLITE_Q10_ONE);
  st->tpf_speed = kvllite_clamp_between(common_word(cmn, kTpfSpeedTarget), 0, 100);
  for (int32_t r = 0; r < KVLLITE_METERING_LV_TABLES; ++r) {
    // Rows 0 and 1 hold 8-bit levels that are later scaled by 16 to at most 4080; the other rows
    // are limited to the Q10 range 0 to 1024.
    const int32_t hi = r < 2 ? 255 : KVLLITE_Q10_ONE;
    for (int32_t i = 0; i < KVLLITE_FULL_LV_LEVELS; ++i) st->lv_tbl[r][i] = kvllite_clamp_between(st->lv_tbl[r][i], 0, hi);
  }
}

// Turns the light value into two index pairs, one for LV 0 upward and one for the full range, and
// interpolates every table row at the full-range position. An LV of 57 gives the pair 5 and 6, and
// a full LV of 157 with the pair 15 and 16.
void get_lv_nvram_info(const kvllite_cmn_t* cmn, const kvllite_prepro_ae_t* ae, kvllite_prepro_metering_state_t* st,
                       kvllite_prepro_metering_t* m) {
  const int32_t lv = ae->lv;
  st->lv_pos = lv > 0 ? lv : 0;
  // Both indices stop at 18, so from 180 upward idx_low and idx_high are equal.
  st->idx_low = st->lv_pos >= KVLLITE_LV_IDX_MAX * kLvStep + kLvStep ? KVLLITE_LV_IDX_MAX : st->lv_pos / kLvStep;
  if (st->idx_low > KVLLITE_LV_IDX_MAX) st->idx_low = KVLLITE_LV_IDX_MAX;
  st->idx_high = st->idx_low + 1 > KVLLITE_LV_IDX_MAX ? KVLLITE_LV_IDX_MAX : st->idx_low + 1;
  KVL_LOGC(cmn, "LV: %d, idx_low: %d, idx_high: %d\n\n", st->lv_pos, st->idx_low, st->idx_high);

  // The sum is formed in 64 bits because an LV near the int32 maximum would overflow once the
  // offset is added.
  const int64_t full = static_cast<int64_t>(lv) + kFullLvOffset;
  st->full_lv = full > 0 ? kvllite_sat_i32(full) : 0;
  st->full_lv_idx_low = st->full_lv >= (KVLLITE_FULL_LV_IDX_MAX + 1) * kLvStep ? KVLLITE_FULL_LV_IDX_MAX
                                                                               : st->full_lv / kLvStep;
  st->full_lv_idx_high =
      st->full_lv_idx_low + 1 > KVLLITE_FULL_LV_IDX_MAX ? KVLLITE_FULL_LV_IDX_MAX : st->full_lv_idx_low + 1;
  KVL_LOGC(cmn, "FULL LV SHIFTED: %d, idx_low: %d, idx_high: %d\n\n", st->full_lv, st->full_lv_idx_low,
           st->full_lv_idx_high);
  KVL_LOGC(cmn, "AE LV: %d, FULL LV SHIFTED: %d, full_idx_low: %d, full_idx_high: %d\n\n", lv, st->full_lv,
           st->full_lv_idx_low, st->full_lv_idx_high);

  const int32_t lo = st->full_lv_idx_low;
  const int32_t hi = st->full_lv_idx_high;
  const int32_t x0 = lo * kLvStep;
  const int32_t x1 = hi * kLvStep;
  const int32_t x = st->full_lv;
  // Scaling comes before interpolation so that the fraction survives: entries 100 and 101 halfway
  // between two levels give 1608 at scale 16, which scaling an integer result could not reach.
  const auto at = [&](int32_t r, int32_t scale) {
    return interp_int(x0, x1, st->lv_tbl[r][lo] * scale, st->lv_tbl[r][hi] * scale, x);
  };
  m->lv_dr_gctl_x = at(0, 16);
  m->lv_dr_mt_y = at(1, 16);
  m->kc_mt_blend = at(2, 1);
  m->dr_mty_lut_bld_wgt = at(3, 1);
  m->bce_lv_value = at(4, 1);
  m->full_lv = st->full_lv;
  m->full_lv_idx_low = lo;
  m->full_lv_idx_high = hi;
  m->full_lv_l = x0;
  m->full_lv_h = x1;
}

// Takes the bounds of a middle and a dark tone range from per-LV tuning, then averages the
// histogram between those CDF levels. It reads lv_pos from the state, so get_lv_nvram_info must
// have run for this frame.
void get_histogram_mean_info(const kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat,
                             const kvllite_prepro_metering_state_t* st, kvllite_prepro_metering_t* m) {
  const int32_t lv_pos = st->lv_pos;
  int32_t a = lv_pos / kLvStep;
  if (lv_pos < kLvStep) a = 0;
  // From LV 180 upward a and b are both 18, so both ends passed to the interpolation are the same
  // table entry.
  if (lv_pos >= 180) a = KVLLITE_LV_IDX_MAX;
  const int32_t b = a + 1 > KVLLITE_LV_IDX_MAX ? KVLLITE_LV_IDX_MAX : a + 1;

  int32_t cdf[KVLLITE_HIST_BINS];
  uint32_t total = 0;
  hist_cdf_permille_129(stat->gtm_luma_hist, cdf, &total);
  const auto level = [&](int32_t table) {
    return interp_int(a * kLvStep, b * kLvStep, common_word(cmn, table + a), common_word(cmn, table + b), lv_pos);
  };
  const int32_t mid_lo = level(kCdfMidLow);
  const int32_t mid_hi = level(kCdfMidHigh);
  const int32_t dark_lo = level(kCdfDarkLow);
  const int32_t dark_hi = level(kCdfDarkHigh);
  // Levels below 0 (tuning) mean the start of the histogram.
  const auto lvl = [](int32_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; };
  const uint32_t mid = hist_mean_in_cdf_range(stat->gtm_luma_hist, cdf, lvl(mid_lo), lvl(mid_hi));
  const uint32_t dark = hist_mean_in_cdf_range(stat->gtm_luma_hist, cdf, lvl(dark_lo), lvl(dark_hi));
  KVL_LOGC(cmn, "LV %d (%d ~ %d), Dark Tone range (%d ~ %d) dark_gma %d, Mid Tone range (%d ~ %d) mid_gma %d\n\n",
           lv_pos, a * kLvStep, b * kLvStep, dark_lo, dark_hi, dark, mid_lo, mid_hi, mid);
  m->glb_ref_pt = static_cast<int32_t>(mid);
  m->darkAvgY = static_cast<int32_t>(dark);
}

// The luma (on the 129-point axis 0, 32, ..., 4064, 4095) at which the
// normalised CDF passes t.
int32_t percentile_point(const int32_t cdf[KVLLITE_HIST_BINS], int32_t t) {
  // A first bin that already reaches t leaves no earlier bin to interpolate from, hence the result
  // 0.
  if (cdf[0] >= t) return 0;
  // Past this return the last bin exceeds t, so the loop below always finds a crossing. An
  // all-zero CDF ends here with 4095 for a positive t.
  if (cdf[KVLLITE_HIST_LAST_BIN] <= t) return KVLLITE_CODE_MAX;
  const auto axis = [](int32_t j) { return j == KVLLITE_HIST_LAST_BIN ? KVLLITE_CODE_MAX : j * KVLLITE_HIST_BIN_STEP; };
  for (int32_t j = 1; j < KVLLITE_HIST_BINS; ++j) {
    // The first bin above t has a predecessor at or below t, so the two CDF values differ and the
    // interval is never empty. With t = 41, cdf[3] = 30 and cdf[4] = 52, the point lies halfway
    // between 96 and 128, at 112.
    if (cdf[j] > t) return interp_int(cdf[j - 1], cdf[j], axis(j - 1), axis(j), t);
  }
  return KVLLITE_CODE_MAX;
}

void histogram_percentiles(const kvllite_cmn_t* cmn, const kvllite_prepro_pipe_t* pipe,
                           const kvllite_prepro_stat_t* stat, kvllite_prepro_metering_t* m) {
  KVL_LOGCN(cmn, "metering_action_normal", "max_x:%d\n\n", pipe->max_x);
  hist_cdf_normalized(stat->gtm_luma_hist, m->hist_cdf, KVLLITE_HIST_BINS, KVLLITE_CODE_MAX);
  m->hist_high_permille = kHighPermille;
  m->hist_low_permille = kLowPermille;
  // Permille become CDF units of 0 to 4095, rounded to nearest: 10 gives 41 and 990 gives 4054.
  const auto target = [](int32_t p) { return (p * KVLLITE_CODE_MAX + 500) / KVLLITE_PERMILLE; };
  m->hist_low_pt = percentile_point(m->hist_cdf, target(kLowPermille));
  m->hist_high_pt = percentile_point(m->hist_cdf, target(kHighPermille));
}

// The order is binding: per_lv_tables fills the rows that get_lv_nvram_info interpolates, and that
// step sets the lv_pos used for the tone means. The replace step comes last so that it is handed a
// record whose fields the earlier steps have set.
void metering_action_normal(const kvllite_cmn_t* cmn, const kvllite_frame_common_t* fc, const kvllite_prepro_ae_t* ae,
                            const kvllite_prepro_pipe_t* pipe, const kvllite_prepro_stat_t* stat,
                            const kvllite_flow_info_t* flow, kvllite_prepro_metering_state_t* st,
                            kvllite_prepro_metering_t* m) {
  adjust_gtm_flow_option(cmn, m);
  adjust_aitone_flow_option(cmn, pipe, m);
  adjust_bce_flow_option(cmn, m);
  bright_tone_reserve(cmn, m);
  per_lv_tables(cmn, st, m);
  get_lv_nvram_info(cmn, ae, st, m);
  get_histogram_mean_info(cmn, stat, st, m);
  evc_information_init(cmn, fc, ae, pipe, stat, flow, st, m);
  histogram_percentiles(cmn, pipe, stat, m);
  FW_KVL_STAT_PIPE_REPLACE(cmn, pipe, m);
}

}  // namespace

void kvllite_init_metering(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** out,
                           kvllite_flow_info_t* /*flow*/) {
  auto* m = out != nullptr ? static_cast<kvllite_prepro_metering_t*>(out[0]) : nullptr;
  // The gain starts at 1.0 in Q10; the other fields of the record are left untouched.
  if (m != nullptr) m->ltm_dark_contrast_gain = KVLLITE_Q10_ONE;
}

void kvllite_calc_metering(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  if (flow == nullptr) return;
  KVL_LOGC(cmn, "flow %d\n", flow->flow_enum);
  if (flow->flow_enum != KVLLITE_FLOW_BYPASS) {
    const auto* fc = in != nullptr ? static_cast<const kvllite_frame_common_t*>(in[0]) : nullptr;
    const auto* ae = in != nullptr ? static_cast<const kvllite_prepro_ae_t*>(in[1]) : nullptr;
    const auto* pipe = in != nullptr ? static_cast<const kvllite_prepro_pipe_t*>(in[2]) : nullptr;
    const auto* stat = in != nullptr ? static_cast<const kvllite_prepro_stat_t*>(in[3]) : nullptr;
    auto* m = out != nullptr ? static_cast<kvllite_prepro_metering_t*>(out[0]) : nullptr;
    auto* st = static_cast<kvllite_prepro_metering_state_t*>(state);
    // One missing block skips the whole step, so the record is never partly updated and keeps its
    // previous values.
    if (fc == nullptr || ae == nullptr || pipe == nullptr || stat == nullptr || m == nullptr || st == nullptr) {
      KVL_LOGC(cmn, "missing metering input, record or state (%p %p %p %p %p %p), metering unchanged\n",
               static_cast<const void*>(fc), static_cast<const void*>(ae), static_cast<const void*>(pipe),
               static_cast<const void*>(stat), static_cast<void*>(m), state);
    } else {
      metering_action_normal(cmn, fc, ae, pipe, stat, flow, st, m);
    }
  }
  KVL_BANNER_END();
}
