/*
 * Keeps the background tone curve from falling too far away from the face curve. One tuning word
 * picks the treatment: zero or less caps the face-to-background gain directly on the 17-knot
 * curves, while a positive value either copies the face curve over the background or rebuilds the
 * background from the 129-point curves, depending on a second word. The treatments share the
 * camera slot's state: the 17-knot pair is the result of all of them, but also the input of the
 * gain cap and the copy. Those knots must therefore be filled before the call, and so must the
 * 129-point pair when the rebuild is selected.
 */
#include "global/aitone_bg_protect.h"

#include <algorithm>
#include <cstdio>

#include "core/cmn.h"
#include "global/cae.h"
#include "global/curve_lanes.h"
#include "global/kc_gamma.h"
#include "global/kc_tuning.h"
#include "platform/axis.h"
#include "platform/curve_gen.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

constexpr int32_t kGainLimitMax = 102400;  // 100x in Q10
constexpr int32_t kBzSamples = 31;
// Modes 1 and 2 compute samples 0..29 at n / 30; sample 30 is not computed but keeps the top code
// it is given beforehand.
constexpr int32_t kQuadSteps = 30;
constexpr int32_t kLast = KVLLITE_AIT_POINTS - 1;  // 128
constexpr int32_t kKnotLast = KVLLITE_AIT_KNOTS - 1;  // 16

// Bin of a level on the 129-point axis, kept inside 1..128 for levels of 0
// or less and above 4096.
int32_t bin_of(int32_t v) {
  // The bins are closed at their upper end: 32 gives bin 1, 33 gives bin 2 and 4096 gives 128. A
  // level of 0 or less wraps to a huge unsigned value, so it ends in bin 128, not in bin 1.
  const uint32_t b = (static_cast<uint32_t>(v) - 1u) / 32u + 1u;
  return static_cast<int32_t>(std::clamp<uint32_t>(b, 1u, kLast));
}

// The Bezier lines and the final curves are lines of bg_curve_protection.
constexpr const char* kProtName = "bg_curve_protection";

// Prints samples 0..20. That is the whole curve in mode 4 but just the first part of the 31
// samples in mode 3.
void log_bezier(kvllite_cmn_t* cmn, const int32_t* bx, const int32_t* by) {
  if (!kvllite_log_gate_open()) return;
  KVL_LOGCN(cmn, kProtName,
          "bezier_x: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n\n", bx[0], bx[1], bx[2], bx[3],
          bx[4], bx[5], bx[6], bx[7], bx[8], bx[9], bx[10], bx[11], bx[12], bx[13], bx[14], bx[15], bx[16], bx[17],
          bx[18], bx[19], bx[20]);
  KVL_LOGCN(cmn, kProtName,
          "bezier_y: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n\n", by[0], by[1], by[2], by[3],
          by[4], by[5], by[6], by[7], by[8], by[9], by[10], by[11], by[12], by[13], by[14], by[15], by[16], by[17],
          by[18], by[19], by[20]);
}

// Reads 17 values whatever the length of v, so a 129-point curve shows just its first 17 points.
void log_17(kvllite_cmn_t* cmn, const char* what, const int32_t* v) {
  KVL_LOGCN(cmn, kProtName, "[%s] %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n\n", what, v[0], v[1], v[2],
          v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16]);
}

// Treatment 1: the background curve blended toward the face curve by the
// ratio that brings the gain at tp_g1 down to the limit, ramping off above
// the mid-tone bin.
void gain_limited_blend(kvllite_cmn_t* cmn, kvllite_aitone_state_t* st, const kvllite_aitone_in_t* in,
                        const kvllite_aitone_out_t* out) {
  const char* fn = "global_tone_portrait_init";
  const int32_t* ax = in->cae->cae_curve_axis;
  const int32_t R = in->metering->bt_linear_reserve_x;
  int32_t G = bceint_rsv(cmn, 29, 7);
  // A tuning value of 0 means the widest limit, 100x. Other values are held between 1x and 100x,
  // which also keeps G non-zero for the division below.
  G = G == 0 ? kGainLimitMax : std::clamp(G, KVLLITE_Q10_ONE, kGainLimitMax);
  const int32_t tp = out->tp_g1;
  // Shifting a 32-bit value by 32 or more is undefined, hence the cap at 31. With a shift of 8, tp
  // 513 gives (512 >> 8) + 1 = knot 3.
  const uint32_t shift = std::min<uint32_t>(in->stat->fwbce_curve_shift_bit, 31u);
  // A 33-bin set-up's smaller shift can reach past the 17 knots.
  const int32_t mtb =
      static_cast<int32_t>(std::min<uint32_t>(((static_cast<uint32_t>(tp) - 1u) >> shift) + 1u, kKnotLast));
  const int32_t fg = aitone_limit_r(lut_interp_int(ax, st->gtm_curve_face, tp, KVLLITE_AIT_KNOTS), R);
  const int32_t bg = aitone_limit_r(lut_interp_int(ax, st->gtm_curve_bg, tp, KVLLITE_AIT_KNOTS), R);
  // Q10 ratio of face to background at the turning point: fg 2000 over bg 500 gives 4096, or 4x.
  // At or below the limit both curves stay untouched.
  const int32_t gain = kvllite_sat_i32(kvllite_div0_64(int64_t{fg} * KVLLITE_Q10_ONE, bg));
  KVL_LOG("[%s][%u][%lu][%lu][%d] [bg protection] before x: %d / fg: %d / bg: %d / gain: %d / mid_tone_bin: %d\n\n",
          fn, static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
          static_cast<unsigned long>(cmn->mw_req_num), __LINE__, tp, fg, bg, gain, mtb);
  if (gain <= G) return;
  // tar is the background level at which the gain equals the limit, and ratio is the share of the
  // face curve that lifts bg to it. With fg 2000, bg 500 and G 2048, tar is 1000 and ratio is 500
  // * 1024 / 1500 = 341; the blend then gives 999.
  const int64_t tar = int64_t{fg} * KVLLITE_Q10_ONE / G;
  const int32_t ratio = static_cast<int32_t>(
      std::clamp<int64_t>(kvllite_div0_64((tar - bg) * KVLLITE_Q10_ONE, int64_t{fg} - bg), 0, KVLLITE_Q10_ONE));
  for (int32_t i = 0; i <= mtb; ++i) {
    const int32_t x = ax[i];
    const int32_t f = st->gtm_curve_face[i];
    const int32_t b = st->gtm_curve_bg[i];
    // The face knot is raised to its own axis level at least, but the blend below still uses f as
    // read before. The background is then held between that axis level and the new face value.
    st->gtm_curve_face[i] = kvllite_clamp_between(f, x, KVLLITE_CODE_MAX);
    const int32_t v = kvllite_sat_i32((int64_t{f} * ratio + int64_t{b} * (KVLLITE_Q10_ONE - ratio)) / KVLLITE_Q10_ONE);
    st->gtm_curve_bg[i] = kvllite_clamp_between(v, x, st->gtm_curve_face[i]);
  }
  KVL_LOG("[%s][%u][%lu][%lu][%d] [bg protection] curve: %d\n\n", fn, static_cast<unsigned>(cmn->cam_id),
          static_cast<unsigned long>(cmn->user_id), static_cast<unsigned long>(cmn->mw_req_num), __LINE__, ratio);
  if (mtb + 1 <= kKnotLast) {
    // The divisor is one more than the number of knots left, so the ramp does not reach 0 at the
    // last knot. With mtb 13 and ratio 341 the step is 85, and knots 14 to 16 use 256, 171 and 86.
    const int32_t step = ratio / (KVLLITE_AIT_KNOTS - mtb);
    int32_t r = ratio;
    for (int32_t i = mtb + 1; i <= kKnotLast; ++i) {
      r = kvllite_clamp_between(r - step, ratio, 0);
      const int32_t x = ax[i];
      const int32_t f = st->gtm_curve_face[i];
      const int32_t b = st->gtm_curve_bg[i];
      // The blend at the full ratio is computed for the log; the curve takes tnr, which uses the
      // ramped r.
      const int32_t tar_new =
          kvllite_sat_i32((int64_t{f} * ratio + int64_t{b} * (KVLLITE_Q10_ONE - ratio)) / KVLLITE_Q10_ONE);
      const int32_t tnr = kvllite_sat_i32((int64_t{r} * f + int64_t{KVLLITE_Q10_ONE - r} * b) / KVLLITE_Q10_ONE);
      KVL_LOG(
          "[%s][%u][%lu][%lu][%d] [bg protection] bin %d blend ratio new: %d / x_axis[%d]: %d / bg[%d]: %d / fg[%d]: "
          "%d / tar_new: %d / tar_new_ratio: %d\n\n",
          fn, static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
          static_cast<unsigned long>(cmn->mw_req_num), __LINE__, i, r, i, x, i, b, i, f, tar_new, tnr);
      st->gtm_curve_face[i] = kvllite_clamp_between(f, x, KVLLITE_CODE_MAX);
      // Above the mid-tone bin the lower bound includes the old background value as well as the
      // axis level.
      st->gtm_curve_bg[i] = kvllite_clamp_between(tnr, std::max(x, b), st->gtm_curve_face[i]);
    }
  }
  // Both curves must end at the top code, whatever the blend left in the last knot.
  st->gtm_curve_face[kKnotLast] = KVLLITE_CODE_MAX;
  st->gtm_curve_bg[kKnotLast] = KVLLITE_CODE_MAX;
  KVL_LOG("[%s][%u][%lu][%lu][%d] [bg protection] blend_ratio: %d\n\n", fn, static_cast<unsigned>(cmn->cam_id),
          static_cast<unsigned long>(cmn->user_id), static_cast<unsigned long>(cmn->mw_req_num), __LINE__, ratio);
}

// Weighted quadratic (weights 1, 2, 1) sampled at n / 30 in single precision.
int32_t quad_sample(int32_t p0, int32_t p1, int32_t p2, float t) {
  const float u = 1.0f - t;
  const float fp0 = static_cast<float>(p0);
  const float fp1 = static_cast<float>(p1);
  const float fp2 = static_cast<float>(p2);
  // Both inner points become integers before the final mix, so a single floating-point formula
  // would not give the same codes. For t in 0..1 the divisors stay between 1 and 2; t = 0 returns
  // p0.
  const float a = static_cast<float>(kvllite_sat_f2i((fp0 * u + 2.0f * (fp1 * t)) / (u + 2.0f * t)));
  const float b = static_cast<float>(kvllite_sat_f2i((2.0f * (fp1 * u) + fp2 * t) / (2.0f * u + t)));
  return kvllite_sat_f2i(a * u + b * t);
}

// Rebuilds the background above the turning point of the face curve. Up to that bin it equals the
// face curve; above it, modes 1 to 4 draw different Bezier sections towards a bright end point.
// The result is then bounded, and both curves are resampled to 17 knots.
void bg_curve_protection(kvllite_cmn_t* cmn, kvllite_aitone_state_t* st, const kvllite_aitone_in_t* in,
                         const kvllite_aitone_out_t* out) {
  const int32_t* a = kvllite_axis129;
  const int32_t* ax17 = in->cae->cae_curve_axis;
  const int32_t R = in->metering->bt_linear_reserve_x;
  const int32_t mode = bceint_rsv(cmn, 36, 18);
  int32_t xa = in->pipe->bright_tone_bg;
  int32_t ya = in->pipe->bright_tone_th_bg;
  if (in->cae->cust_bg_en != 0) {
    xa = in->cae->cust_bg_bt_x;
    ya = in->cae->cust_bg_bt_y;
  }
  const int32_t xg = std::clamp(in->cae->bg_bright_anchor_x_gma, 0, KVLLITE_CODE_MAX);
  const int32_t yg = std::clamp(in->cae->bg_bright_anchor_y_gma, 0, KVLLITE_CODE_MAX);
  KVL_LOGC(cmn, "bin num: %d, bin shift: %d\n\n", KVLLITE_AIT_POINTS, 5);
  int32_t* rb = st->refine_curve_bg;
  int32_t* rf = st->refine_curve_fg;
  // The work is done on copies, so the 129-point input curves stay as they were.
  std::copy(st->glb_curve_bg, st->glb_curve_bg + KVLLITE_AIT_POINTS, rb);
  std::copy(st->glb_curve_fg, st->glb_curve_fg + KVLLITE_AIT_POINTS, rf);
  int32_t bx[kBzSamples] = {};
  int32_t by[kBzSamples] = {};
  bx[kBzSamples - 1] = KVLLITE_CODE_MAX;
  by[kBzSamples - 1] = KVLLITE_CODE_MAX;

  // The turning point as a 129-point bin: levels outside 1..4096 would index
  // outside the curve.
  const float mid = std::clamp(out->glb_curve_mid, 1.0f, 4096.0f);
  const int32_t face_y = aitone_limit_r(lut_interp_int(a, rf, kvllite_sat_f2i(mid), KVLLITE_AIT_POINTS), R);
  // The fraction is dropped before binning: a mid of 1000.9 gives 999 / 32 + 1 = bin 32.
  const int32_t ref_bin = static_cast<int32_t>((static_cast<uint32_t>(mid) - 1u) / 32u + 1u);
  KVL_LOGC(cmn, "glb_curve_mid: %.1f, face_y_target_fg:%d, ref_bin:%d\n\n", static_cast<double>(out->glb_curve_mid),
           face_y, ref_bin);

  const int32_t y1 = rf[ref_bin];
  // The curve and its axis are swapped to look up the inverse: x1 is the input level at which the
  // background reaches the face output y1.
  const int32_t x1 = aitone_limit_r(lut_interp_int(rb, a, y1, KVLLITE_AIT_POINTS), R);
  int32_t k = kLast;
  bool effective = true;
  if (mode == 1 || mode == 2) {
    int32_t p2x = 0;
    int32_t p2y = 0;
    int32_t p1x = x1;
    if (mode == 1) {
      k = bin_of(x1);
      p2x = a[k];
      p2y = rb[k];
    } else {
      p1x = y1;
      // Mode 2 ends on the diagonal at (e, e), which must not lie below y1. With y1 2000 and xa
      // 1500, a ya of 2500 gives e = 2500, while a ya of 1800 gives 2001.
      int32_t e = xa;
      if (e < y1 && ya > y1) {
        KVL_LOGC(cmn, "error handling 1\n\n");
        e = ya;
      } else if (e < y1 && ya < y1) {
        KVL_LOGC(cmn, "error handling 2\n\n");
        e = y1 + 1;
      } else {
        KVL_LOGC(cmn, "no error\n\n");
      }
      k = bin_of(e);
      p2x = e;
      p2y = e;
    }
    // With fewer than two bins up to the end point no section is drawn, and the copied background
    // goes on to the bounding below.
    if (k >= ref_bin + 2) {
      KVL_LOGC(cmn, "(x0, y0) = (%d, %d), (x1, y1) = (%d, %d), (x2, y2) = (%d, %d)\n\n", a[ref_bin], y1, p1x, y1, p2x,
               p2y);
      for (int32_t n = 0; n < kQuadSteps; ++n) {
        const float t = static_cast<float>(n) / static_cast<float>(kQuadSteps);
        bx[n] = quad_sample(a[ref_bin], p1x, p2x, t);
        by[n] = quad_sample(y1, y1, p2y, t);
      }
      curve_resample_linear(bx, by, kBzSamples, a + ref_bin + 1, rb + ref_bin + 1, k - ref_bin);
    }
  } else if (mode == 3 || mode == 4) {
    const int32_t sel = bceint_rsv(cmn, 40, 14);
    int32_t x2 = sel == 1 ? xg : xa;
    int32_t y2 = sel == 1 ? yg : ya;
    if (mode == 4) KVL_LOGC(cmn, "[mode 4]\n\n");
    KVL_LOGC(cmn, "rsvLut40[14] = %d, bz bg bright anchor use lnr to gma directly\n\n", sel);
    if (mode == 3)
      KVL_LOGC(cmn, "pt_x: %d %d %d %d, pt_y: %d %d %d %d\n\n", a[ref_bin], x1, x2, KVLLITE_CODE_MAX, y1, y1, y2,
               KVLLITE_CODE_MAX);
    else
      KVL_LOGC(cmn, "pt_x: %d %d %d, pt_y: %d %d %d \n\n", a[ref_bin], x1, x2, y1, y1, y2);
    // An anchor below the previous control point is moved one code past it, so the control points
    // do not turn back: x1 2000 with x2 1800 gives 2001.
    if (x2 < x1) {
      KVL_LOGC(cmn, "error handling x\n\n");
      x2 = x1 + 1;
    }
    if (y2 < y1) {
      KVL_LOGC(cmn, "error handling y\n\n");
      y2 = y1 + 1;
    }
    if (mode == 3) {
      // The first two control points share the height y1, so the curve leaves the turning point
      // flat. Mode 3 runs up to the top code and replaces every point above ref_bin.
      const int32_t px[4] = {a[ref_bin], x1, x2, KVLLITE_CODE_MAX};
      const int32_t py[4] = {y1, y1, y2, KVLLITE_CODE_MAX};
      curve_lanes::bezier<3, kBzSamples>(px, bx, KVLLITE_CODE_MAX);
      curve_lanes::bezier<3, kBzSamples>(py, by, KVLLITE_CODE_MAX);
      log_bezier(cmn, bx, by);
      curve_resample_linear(bx, by, kBzSamples, a + ref_bin + 1, rb + ref_bin + 1, kLast - ref_bin);
    } else {
      const int32_t px[3] = {a[ref_bin], x1, x2};
      const int32_t py[3] = {y1, y1, y2};
      const int32_t w[3] = {1, 2, 1};
      bezier_rational_quad_21(px, py, w, bx, by);
      const int32_t k2 = bin_of(x2);
      // The curve covers the points before bin k2, and a straight line from (x2, y2) to the top
      // code covers the rest. Should k2 lie at or below ref_bin, the line overwrites points that
      // the face copy further down restores.
      if (k2 - 1 - ref_bin > 0) curve_resample_linear(bx, by, 21, a + ref_bin + 1, rb + ref_bin + 1, k2 - 1 - ref_bin);
      for (int32_t i = k2; i <= kLast; ++i) rb[i] = interp_int(x2, KVLLITE_CODE_MAX, y2, KVLLITE_CODE_MAX, a[i]);
      log_bezier(cmn, bx, by);
    }
  } else {
    KVL_LOGC(cmn, "RsvLut36[18] %d not effective \n\n", mode);
    // The copied curves skip the bounding but are still resampled into the 17 knots.
    effective = false;
  }

  if (effective) {
    std::copy(rf, rf + ref_bin + 1, rb);
    const int32_t end = mode == 2 ? k : kLast;
    // The order must be ascending, because each lower bound needs the finished point before it.
    // For a level of 1056 and a previous output of 1100, lo is 1101; the face curve is the other
    // bound.
    for (int32_t i = ref_bin + 1; i <= end; ++i) {
      const int32_t lo = std::max(a[i], kvllite_sat_i32(int64_t{rb[i - 1]} + 1));
      rb[i] = kvllite_clamp_between(rb[i], lo, rf[i]);
    }
    if (mode == 2)
      for (int32_t i = k + 1; i <= kLast; ++i) rb[i] = a[i];
  }
  log_17(cmn, "final fg refine curve before", rf);
  log_17(cmn, "final bg refine curve before", rb);
  // The fast resampler reports whether it handled this axis; when it returns false the general one
  // fills the knots instead.
  if (!curve_lanes::resample_axis129_to_17(rf, ax17, KVLLITE_AIT_KNOTS, st->gtm_curve_face))
    curve_resample_linear(a, rf, KVLLITE_AIT_POINTS, ax17, st->gtm_curve_face, KVLLITE_AIT_KNOTS);
  if (!curve_lanes::resample_axis129_to_17(rb, ax17, KVLLITE_AIT_KNOTS, st->gtm_curve_bg))
    curve_resample_linear(a, rb, KVLLITE_AIT_POINTS, ax17, st->gtm_curve_bg, KVLLITE_AIT_KNOTS);
  log_17(cmn, "final fg refine curve", st->gtm_curve_face);
  log_17(cmn, "final bg refine curve", st->gtm_curve_bg);
}

}  // namespace

// For r of 1 or more the result is at least 1, which keeps the background level usable as the gain
// divisor.
int32_t aitone_limit_r(int32_t v, int32_t r) { return kvllite_clamp_between(v, r, 1); }

void aitone_bg_protect(kvllite_cmn_t* cmn, kvllite_aitone_slot_t* slot, const kvllite_aitone_in_t* in,
                       const kvllite_aitone_out_t* out) {
  kvllite_aitone_state_t* st = &slot->state;
  const int32_t mode = bceint_rsv(cmn, 36, 18);
  if (mode <= 0) {
    gain_limited_blend(cmn, st, in, out);
  } else if (bceint_rsv(cmn, 40, 12) == 0) {
    // With the rebuild switched off, the background takes the face curve knot for knot, and its
    // previous content is lost.
    std::copy(st->gtm_curve_face, st->gtm_curve_face + KVLLITE_AIT_KNOTS, st->gtm_curve_bg);
  } else {
    bg_curve_protection(cmn, st, in, out);
  }
}
