/*
 * Builds the 129-point KC curve from a target gamma or from a tuned correction table.
 * kc_target_gamma chooses the frame's 257-point target, keeps it as the previous target, and looks
 * it up backwards through the real gamma to get a precheck curve; kc_target_correction_lut takes
 * its precheck curve ready from tuning. Both hand it to kc_gamma_encode, which turns it into a
 * gain at the CAE curve's level and writes the clamped codes. The previous target is the state
 * carried between frames, read by the dynamic mode's temporal filter.
 */
#include "global/kc_gamma.h"

#include <algorithm>
#include <cmath>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "global/kc_tuning.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/lut.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"

namespace {

// The interval of a strictly increasing axis that holds x, as the
// interpolator's bisection finds it: the last point at or below x, kept off
// the last point. For the fixed axes and fixed query points these are
// compile-time tables, and the interpolation runs on that two-point window.
constexpr int32_t fixed_interval(const int32_t* xs, int32_t n, int32_t x) {
  int32_t lo = 0;
  while (lo + 2 < n && xs[lo + 1] <= x) ++lo;
  return lo;
}
struct fixed_windows_t {
  int32_t gamma_of_kc[KVLLITE_KC_POINTS];
  int32_t p17_of_p129[KVLLITE_KC_POINTS];
};
constexpr fixed_windows_t make_fixed_windows() {
  fixed_windows_t w{};
  for (int32_t i = 0; i < KVLLITE_KC_POINTS; ++i) {
    w.gamma_of_kc[i] = fixed_interval(kvllite_kc_axes.gamma, KVLLITE_TGT_GMA_POINTS, kvllite_kc_axes.kc[i]);
    w.p17_of_p129[i] = fixed_interval(kvllite_axis17, 17, kvllite_axis129[i]);
  }
  return w;
}
constexpr fixed_windows_t kFixedWindows = make_fixed_windows();
// A query on a knot takes the window starting there: KC point 64 is 1024, which is gamma point
// 128. The last query, 4095, takes window 255, since point 256 has no right neighbour.
static_assert(kFixedWindows.gamma_of_kc[64] == 128 && kFixedWindows.gamma_of_kc[128] == 255);
static_assert(kFixedWindows.p17_of_p129[0] == 0 && kFixedWindows.p17_of_p129[8] == 1 &&
              kFixedWindows.p17_of_p129[127] == 15 && kFixedWindows.p17_of_p129[128] == 15);

// A table stores 256 of the 257 target points; the last one comes from the separate word
// KVLLITE_GMANV_TBL_LAST.
constexpr int32_t kTblEntries = 256;
constexpr int32_t kSwitchLv = 9;     // gma_switch: one light-value axis
constexpr int32_t kSwitchGrid = 10;  // 5 x 3 grid
constexpr int32_t kSwitchPairs = 11; // 8 x 4 thresholds, pairs share a table
constexpr int32_t kCols = 5;
constexpr int32_t kRows = 3;
constexpr int32_t kSpeedFull = 100;

// The tables lie in two runs, 0 to 4 and 5 onward: t = 7 starts 512 words after
// KVLLITE_GMANV_TBL5.
const int32_t* gamma_table(const int32_t* w, int32_t t) {
  return w + (t < 5 ? KVLLITE_GMANV_TBL0 + kTblEntries * t : KVLLITE_GMANV_TBL5 + kTblEntries * (t - 5));
}

// Largest j with thr[j] <= v (-1 when none), smallest j with v <= thr[j]
// (the last index when none).
void brackets(const int32_t* thr, int32_t n, int32_t v, int32_t* lo, int32_t* hi) {
  *lo = -1;
  // With thresholds 10, 20, 30, a v of 25 gives (1, 2), 20 gives (1, 1), 5 gives (-1, 0) and 35
  // gives (2, 2).
  for (int32_t j = 0; j < n; ++j)
    if (thr[j] <= v) *lo = j;
  *hi = n - 1;
  for (int32_t j = 0; j < n; ++j) {
    if (v <= thr[j]) {
      *hi = j;
      break;
    }
  }
}

// Folds threshold indices onto tables: 0 stays 0, 1 and 2 become 1, 3 and 4 become 2, so eight
// thresholds need five columns and four need three rows.
int32_t pair_index(int32_t i) { return i <= 0 ? 0 : (i - 1) / 2 + 1; }

void log_head(kvllite_cmn_t* cmn, const char* fn, const char* what, const int32_t* v, int32_t n) {
  KVL_LOGCN(cmn, fn, "[precheck_kc] %s (non-equal x-axis): %d %d %d %d %d %d ... %d\n", what, v[0], v[1], v[2], v[3],
          v[4], v[5], v[n - 1]);
}

void dynamic_target(kvllite_cmn_t* cmn, kvllite_kc_target_slot_t* slot, const kvllite_kc_target_in_t* in,
                    const kvllite_flow_info_t* flow, int32_t tgt[KVLLITE_TGT_GMA_POINTS]) {
  const int32_t* w = cmn->p_param_using_gmanvram->w;
  const int32_t sw = w[KVLLITE_GMANV_GMA_SWITCH];
  KVL_LOGC(cmn, "Target Gamma mode: dynamic gamma mode\n");
  const int32_t lv = kvllite_sat_i32(int64_t{in->metering->full_lv} - 100);
  int32_t dv = 0;
  const bool dv_dr = w[KVLLITE_GMANV_DV_SRC] == 0;
  if (dv_dr) {
    dv = in->dwg->lfctrs_dr_idx;
  } else {
    const kvllite_prepro_pipe_t* p = in->pipe;
    // Q10 ratio of the two mid-tone values: 300 over 200 gives 1536. A missing pipe or a zero
    // divisor gives 0.
    dv = p == nullptr || p->mid_tone_th == 0
             ? 0
             : kvllite_sat_i32(int64_t{p->mid_tone_th_lnr} * KVLLITE_Q10_ONE / p->mid_tone_th);
  }
  if (sw == kSwitchLv) {
    KVL_LOGC(cmn, "gma_switch:9 lv:%d\n", lv);
    const int32_t* T = w + KVLLITE_GMANV_LV_THD;
    if (lv < T[0]) {
      std::copy(gamma_table(w, 0), gamma_table(w, 0) + kTblEntries, tgt);
    } else if (lv >= T[4]) {
      std::copy(gamma_table(w, 4), gamma_table(w, 4) + kTblEntries, tgt);
    } else {
      // lv is at least T[0] and below T[4] here, and j stops at 3, so table k + 1 exists. With
      // T[1] = 400, T[2] = 600 and lv = 450, table 2 gets a quarter of the weight.
      int32_t k = 0;
      for (int32_t j = 0; j < 4; ++j)
        if (T[j] <= lv) k = j;
      KVL_LOGC(cmn, "blend gmaTbl%d and gmaTbl%d  with ratio: %d\n", k, k + 1,
               kvllite_sat_i32(kvllite_div0_64((int64_t{lv} - T[k]) * 1024, int64_t{T[k + 1]} - T[k])));
      const int32_t* a = gamma_table(w, k);
      const int32_t* b = gamma_table(w, k + 1);
      for (int32_t i = 0; i < kTblEntries; ++i) tgt[i] = interp_int(T[k], T[k + 1], a[i], b[i], lv);
    }
  } else {
    if (dv_dr) KVL_LOGC(cmn, "gma_switch=%d, lv=%d, dr=%d\n", sw, lv, dv);
    else KVL_LOGC(cmn, "gma_switch=%d, lv=%d, tonegain=%d\n", sw, lv, dv);
    const bool grid = sw == kSwitchGrid;
    const int32_t* T = w + (grid ? KVLLITE_GMANV_LV_THD : KVLLITE_GMANV_LV_THD8);
    const int32_t nT = grid ? 5 : 8;
    const int32_t* U = w + KVLLITE_GMANV_DV_THD;
    const int32_t nU = grid ? 3 : 4;
    int32_t lv_lo = 0, lv_hi = 0, d_lo = 0, d_hi = 0;
    brackets(T, nT, lv, &lv_lo, &lv_hi);
    brackets(U, nU, dv, &d_lo, &d_hi);
    // The threshold values are read before pair_index turns threshold indices into table indices.
    // In pair mode an lv between T[2] and T[3] blends columns 1 and 2 over that span, while one
    // between T[1] and T[2] has column 1 at both ends and needs no blend.
    const int32_t tl = T[std::max(lv_lo, 0)];
    const int32_t th = T[lv_hi];
    const int32_t ul = U[std::max(d_lo, 0)];
    const int32_t uh = U[d_hi];
    if (sw == kSwitchPairs) {
      lv_lo = pair_index(lv_lo);
      lv_hi = pair_index(lv_hi);
      d_lo = pair_index(d_lo);
      d_hi = pair_index(d_hi);
    }
    // Below the first threshold the low index is -1, which becomes 0 and meets the high index 0,
    // so the end table is used unblended.
    lv_lo = std::clamp(lv_lo, 0, kCols - 1);
    lv_hi = std::clamp(lv_hi, lv_lo, kCols - 1);
    d_lo = std::clamp(d_lo, 0, kRows - 1);
    d_hi = std::clamp(d_hi, d_lo, kRows - 1);
    KVL_LOGC(cmn, "(lv_low,lv_high)=(%d,%d) (dr_low,dr_high)=(%d,%d) (increase)\n", lv_lo, lv_hi, d_lo, d_hi);
    // Tables are numbered row by row, five light-value columns to a row: row 2, column 4 is table
    // 14.
    const int32_t* g00 = gamma_table(w, kCols * d_lo + lv_lo);
    const int32_t* g01 = gamma_table(w, kCols * d_lo + lv_hi);
    const int32_t* g10 = gamma_table(w, kCols * d_hi + lv_lo);
    const int32_t* g11 = gamma_table(w, kCols * d_hi + lv_hi);
    for (int32_t i = 0; i < kTblEntries; ++i) {
      if (lv_lo == lv_hi && d_lo == d_hi) {
        tgt[i] = g00[i];
      } else if (lv_lo == lv_hi) {
        tgt[i] = interp_int(ul, uh, g00[i], g10[i], dv);
      } else if (d_lo == d_hi) {
        tgt[i] = interp_int(tl, th, g00[i], g01[i], lv);
      } else {
        tgt[i] = kvllite_sat_f2i(interp_bilinear_f(
            static_cast<float>(lv), static_cast<float>(dv), static_cast<float>(tl), static_cast<float>(ul),
            static_cast<float>(th), static_cast<float>(uh), static_cast<float>(g00[i]), static_cast<float>(g01[i]),
            static_cast<float>(g10[i]), static_cast<float>(g11[i])));
      }
    }
  }
  tgt[KVLLITE_TGT_GMA_POINTS - 1] = w[KVLLITE_GMANV_TBL_LAST];

  // On a reset flow the new target applies at once. Otherwise speed is the percentage of the new
  // target: previous 1000, new 2000 and speed 25 give 1250.
  if (flow->flow_enum != KVLLITE_FLOW_RESET) {
    const int32_t speed = cmn->p_param_using_gma->w[KVLLITE_GMA_TPF_SPEED];
    KVL_LOGC(cmn, "Doing target gamma TPF with speed %d\n", speed);
    const int32_t* prev = slot->dc.target_gma_y_prev;
    // A previous target never written would pull the first dynamic frames
    // toward black.
    const bool prev_set = std::any_of(prev, prev + KVLLITE_TGT_GMA_POINTS, [](int32_t v) { return v != 0; });
    if (speed != kSpeedFull && prev_set)
      for (int32_t i = 0; i < KVLLITE_TGT_GMA_POINTS; ++i) tgt[i] = interp_int(0, kSpeedFull, prev[i], tgt[i], speed);
  }
}

}  // namespace

void kc_target_gamma(kvllite_cmn_t* cmn, kvllite_kc_target_slot_t* slot, const kvllite_kc_target_in_t* in,
                     kvllite_kc_target_out_t* out, const kvllite_flow_info_t* flow) {
  const int32_t* w = cmn->p_param_using_gmanvram->w;
  const kvllite_prepro_lut_half_t& cur = in->lut->cur;
  KVL_LOGC(cmn, "dcpGmaMode[0] on\n");
  KVL_LOGC(cmn, "in_lut: %p\n", static_cast<const void*>(in->lut));
  KVL_LOGC(cmn, "in_lut->pf_target_set: %p\n", static_cast<const void*>(&cur.pf_target_set));
  int32_t tgt[KVLLITE_TGT_GMA_POINTS];
  // A per-frame target wins over the tuned modes; the gamma switch chooses between fixed and
  // dynamic only without one.
  if (cur.pf_target_set != 0) {
    KVL_LOGC(cmn, "Target Gamma mode: per-frame gamma mode\n");
    for (int32_t i = 0; i < kTblEntries; ++i) tgt[i] = static_cast<int32_t>(cur.pf_target[i]);
    tgt[kTblEntries] = static_cast<int32_t>(cur.PF_TARGET_END_VAR);
  } else if (w[KVLLITE_GMANV_GMA_SWITCH] < kSwitchLv) {
    KVL_LOGC(cmn, "Target Gamma mode: fixed gamma mode\n");
    std::copy(gamma_table(w, 0), gamma_table(w, 0) + kTblEntries, tgt);
    tgt[kTblEntries] = w[KVLLITE_GMANV_TBL_LAST];
  } else {
    dynamic_target(cmn, slot, in, flow, tgt);
  }
  // Saved after dynamic_target, which still needs the old values, so the filter continues from its
  // own filtered output. The per-frame and fixed modes store theirs too, and a later dynamic frame
  // starts from the last target used.
  std::copy(tgt, tgt + KVLLITE_TGT_GMA_POINTS, slot->dc.target_gma_y_prev);

  const int32_t* real = w + KVLLITE_GMANV_REAL_GMA;
  const int32_t* gax = kvllite_kc_axes.gamma;
  int32_t kc_pre[KVLLITE_KC_POINTS];
  for (int32_t k = 0; k < KVLLITE_KC_POINTS; ++k) {
    const int32_t wg = kFixedWindows.gamma_of_kc[k];
    const float out_level = lut_interp_int_f(gax + wg, tgt + wg, 2, static_cast<float>(kvllite_kc_axes.kc[k]));
    // Swapping the axes inverts the real gamma, whose values must therefore rise. If the target
    // maps 800 to 1200 and the real gamma maps 1000 to 1200, the curve maps 800 to 1000.
    kc_pre[k] = kvllite_sat_f2i(lut_interp_int_f(real, gax, KVLLITE_TGT_GMA_POINTS, out_level));
  }
  log_head(cmn, __func__, "  real_gma_y[257]", real, KVLLITE_TGT_GMA_POINTS);
  log_head(cmn, __func__, "target_gma_y[257]", tgt, KVLLITE_TGT_GMA_POINTS);
  log_head(cmn, __func__, "          KC[129]", kc_pre, KVLLITE_KC_POINTS);
  kc_gamma_encode(cmn, kc_pre, in->cae->cae_curve_fg, out->kc);
}

void kc_target_correction_lut(kvllite_cmn_t* cmn, const kvllite_kc_target_in_t* in, kvllite_kc_target_out_t* out) {
  // The tuned words already form a precheck curve on the KC axis; this path leaves the previous
  // target gamma untouched.
  const int32_t* lut = cmn->p_param_using_kc2->w + KVLLITE_KC2_CORR_LUT;
  const int32_t* x = kvllite_kc_axes.kc;
  KVL_LOGC(cmn, "KcCorrectionLUT_x: %d %d %d %d %d %d ...\n", x[0], x[1], x[2], x[3], x[4], x[5]);
  KVL_LOGC(cmn, "KcCorrectionLUT_y: %d %d %d %d %d %d ...\n", lut[0], lut[1], lut[2], lut[3], lut[4], lut[5]);
  kc_gamma_encode(cmn, lut, in->cae->cae_curve_fg, out->kc);
}

namespace {

// Linear light of the fixed 129-point axis: the same for every frame, so it
// is worked out once per process (thread-safe static initialisation).
struct axis_linear_t {
  double v[KVLLITE_KC_POINTS];
  axis_linear_t() {
    for (int32_t i = 0; i < KVLLITE_KC_POINTS; ++i)
      v[i] = KVLLITE_GAMMA_SCALE * std::pow(kvllite_axis129[i] / KVLLITE_GAMMA_SCALE, KVLLITE_LINEAR_EXP);
  }
};
const axis_linear_t& axis_linear() {
  static const axis_linear_t t;
  return t;
}

}  // namespace

// For an axis point x, a is its linear light and b the linear light of the CAE output there. The
// gain kc_pre(b) / b is applied to a: with a = 500, b = 1000 and kc_pre(b) = 1500, the result is
// 750 before gamma. An identity kc_pre leaves a unchanged.
void kc_gamma_encode(kvllite_cmn_t* cmn, const int32_t kc_pre[KVLLITE_KC_POINTS], const int32_t cae_curve_fg[17],
                     int32_t kc[KVLLITE_KC_POINTS]) {
  const double* lin = axis_linear().v;
  KVL_LOGC(cmn, "used gtm_curve %d %d %d %d %d %d...\n", cae_curve_fg[0], cae_curve_fg[1], cae_curve_fg[2],
           cae_curve_fg[3], cae_curve_fg[4], cae_curve_fg[5]);
  for (int32_t i = 0; i < KVLLITE_KC_POINTS; ++i) {
    const int32_t x = kvllite_axis129[i];
    const double a = lin[i];
    const int32_t w = kFixedWindows.p17_of_p129[i];
    const float g = lut_interp_int_f(kvllite_axis17 + w, cae_curve_fg + w, 2, static_cast<float>(x));
    // A negative level is raised to 0 first, since pow of a negative base with a fractional
    // exponent is NaN.
    const float b = static_cast<float>(
        KVLLITE_GAMMA_SCALE * std::pow(std::max(static_cast<double>(g), 0.0) / KVLLITE_GAMMA_SCALE, KVLLITE_LINEAR_EXP));
    float cv = 0.0f;
    // At b = 0 the gain has no value, so cv stays 0 and the division is skipped.
    if (b != 0.0f) {
      const float kcb = lut_interp_int_f(kvllite_kc_axes.kc, kc_pre, KVLLITE_KC_POINTS, b);
      cv = kcb * static_cast<float>(a) / b;
    }
    // The gain is applied in linear light; the code goes back through gamma.
    kc[i] = std::clamp(kvllite_gamma_of(static_cast<double>(cv)), 0, KVLLITE_CODE_MAX);
  }
  KVL_LOGC(cmn, "kc curve x: %d %d %d %d %d %d ...\n", 0, 32, 64, 96, 128, 160);
  KVL_LOGC(cmn, "kc curve y: %d %d %d %d %d %d ...\n", kc[0], kc[1], kc[2], kc[3], kc[4], kc[5]);
}
