#include "global/kc_target.h"

#include <algorithm>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "global/curve_lanes.h"
#include "global/kc_gamma.h"
#include "global/kc_tuning.h"
#include "platform/axis.h"
#include "platform/curve_gen.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/metering.h"

namespace {

constexpr int32_t kDrMid = 2048;   // the DR stretch ends on the identity here
constexpr int32_t kDr3200 = 3200;  // fourth knot of the DR curve
constexpr int32_t kGctlLimitDefault = 800;
constexpr int32_t kLtmCompDivideBoth = 4;  // rsvLut30[16]: gctl_x and mt_y divided by the LTM gain
constexpr int32_t kLtmCompDarkY = 2;       // rsvLut30[16]: gain-control y divided by the LTM gain

// v * 1024 / g rounded half away from zero, 0 for a zero gain.
int32_t div_by_gain(int32_t v, int32_t g) {
  return g == 0 ? 0 : kvllite_sat_i32(kvllite_div_half_away(int64_t{v} * KVLLITE_Q10_ONE, g));
}

void old_kc(kvllite_cmn_t* cmn, kvllite_kc_target_slot_t* slot, const kvllite_kc_target_in_t* in,
            kvllite_kc_target_out_t* out) {
  const kvllite_prepro_metering_t* met = in->metering;
  kvllite_kc_target_state_t& st = slot->state;

  // DR stretch LUT: a rational quadratic from the start point to (2048, 2048)
  // whose middle control point lies on the line through the start point.
  const int32_t xs = std::clamp(met->lv_dr_gctl_x, 1, kDrMid);
  const int32_t ys = std::clamp(met->lv_dr_mt_y, 1, kDrMid);
  const int32_t knots_x[KVLLITE_DR_KNOTS] = {0, xs, kDrMid, kDr3200, KVLLITE_CODE_MAX};
  const int32_t knots_y[KVLLITE_DR_KNOTS] = {0, ys, kDrMid, kDr3200, KVLLITE_CODE_MAX};
  std::copy(knots_x, knots_x + KVLLITE_DR_KNOTS, out->dr_lut_knot_x);
  std::copy(knots_y, knots_y + KVLLITE_DR_KNOTS, out->dr_lut_knot_y);
  const int64_t s = (int64_t{ys} * KVLLITE_Q12_ONE + xs / 2) / xs;
  const int32_t cx =
      kvllite_sat_i32(xs + (int64_t{met->kc_gctl_blend} * (kDrMid - xs) + KVLLITE_Q10_HALF) / KVLLITE_Q10_ONE);
  // cx * s passes 2^31 already for the start point (1, 2048).
  const int32_t cy = kvllite_sat_i32((kvllite_mul_sat64(cx, s) + KVLLITE_Q12_HALF) / KVLLITE_Q12_ONE);
  out->dr_lut_x[0] = 0;
  out->dr_lut_y[0] = 0;
  curve_lanes::weighted_quad<KVLLITE_DR_LUT_POINTS - 3>(out->dr_lut_x, out->dr_lut_y, xs, ys, cx, cy, kDrMid, kDrMid, 1,
                                                         met->kc_curve_wt1);
  out->dr_lut_x[KVLLITE_DR_LUT_POINTS - 1] = KVLLITE_CODE_MAX;
  out->dr_lut_y[KVLLITE_DR_LUT_POINTS - 1] = KVLLITE_CODE_MAX;

  // Gain-control and mid-tone values.
  const int32_t w = met->dr_mty_lut_bld_wgt;
  int32_t gctl_x = met->hist_low_pt;
  int32_t mt_y = kvllite_sat_i32(
      ((int64_t{KVLLITE_Q10_ONE} - w) * st.dr_mt_y + int64_t{kDrMid} * w + KVLLITE_Q10_HALF) / KVLLITE_Q10_ONE);
  KVL_LOGC(cmn, "dr_gctl_x_cur: %d, dr_mt_y_cur: %d, dr_gctl_x: %d, dr_mt_y: %d, dr_mty_lut_bld_wgt: %d\n", gctl_x,
           mt_y, met->hist_low_pt, st.dr_mt_y, w);
  if (mt_y > kDrMid) {
    mt_y = kDrMid;
    if (gctl_x > kDrMid) gctl_x = kDrMid;
  }
  if (in->ae != nullptr && in->ae->ap_ev_x1000 != 0) {
    const double g = static_cast<double>(met->ap_evc_gain_gamma);
    KVL_LOGC(cmn, "AP EV is set, compensate gctl and mt_y to 0EV state. mt_y: %d, gctl: %d, ap_evc_gamma:%.4f\n", mt_y,
             gctl_x, g);
    gctl_x = std::clamp(kvllite_sat_f2i(gctl_x * g + 0.5), 0, KVLLITE_CODE_MAX);
    mt_y = std::clamp(kvllite_sat_f2i(mt_y * g + 0.5), 0, KVLLITE_CODE_MAX);
  }
  if (bceint_rsv(cmn, 30, 16) == kLtmCompDivideBoth) {
    const int32_t g = met->ltm_dark_contrast_gain;
    const int32_t gx = div_by_gain(gctl_x, g);
    const int32_t my = div_by_gain(mt_y, g);
    KVL_LOGC(cmn, "[LTM Gain Comp]KC curve gctl and mid_tone divided by ltm gain:%d. origin:%d,%d ; after:%d,%d\n", g,
             gctl_x, mt_y, gx, my);
    gctl_x = gx;
    mt_y = my;
  }
  if (bceint_rsv(cmn, 33, 15) == 2) {
    const int32_t lim = bceint_rsv(cmn, 33, 16) > 0 ? bceint_rsv(cmn, 33, 16) : kGctlLimitDefault;
    KVL_LOGC(cmn, "kc gctl_x is directly constrained by DB rsvlut33[16]:%d\n", lim);
    const int32_t ori = gctl_x;
    if (gctl_x < 1) gctl_x = 0;
    else if (gctl_x >= lim) gctl_x = lim;
    KVL_LOGC(cmn, "kc gctl_x is directly constrained by DB rsvlut33[16], ori_gctl_x:%d, new_gctl_x:%d\n", ori, gctl_x);
  }
  out->gctl_x = gctl_x;
  out->mt_y = mt_y;

  kvllite_dr_build_in_t b{};
  b.gctl_x = gctl_x;
  b.mt_y = mt_y;
  b.dr_lut_x = out->dr_lut_x;
  b.dr_lut_y = out->dr_lut_y;
  b.dr_lut_knot_x = out->dr_lut_knot_x;
  b.dr_lut_knot_y = out->dr_lut_knot_y;
  b.ltm_gain = met->ltm_dark_contrast_gain;
  b.ltm_comp_mode = bceint_rsv(cmn, 30, 16);
  b.mt_blend = met->kc_mt_blend;
  b.wt = met->kc_curve_wt0;
  kvllite_dr_build_out_t r{};
  r.curve = out->kc;
  build_dr_curve(cmn, &b, &r, "build_dr_curve", true);
  std::copy(r.knot_x, r.knot_x + KVLLITE_DR_KNOTS, st.dr_knot_x);
  std::copy(r.knot_y, r.knot_y + KVLLITE_DR_KNOTS, st.dr_knot_y);
  st.rsva_x = r.rsva_x;
  st.rsva_y = r.rsva_y;

  KVL_LOGC(cmn, "DR curve of current frame is calculated. current mt_y: %d, current gctl: %d\n", out->mt_y,
           out->gctl_x);
  st.dr_lut_ctrl_x = cx;
  st.dr_lut_ctrl_y = cy;
  st.dr_knot_x[1] = out->gctl_x;
  st.dr_knot_x[2] = out->mt_y;
  st.dr_knot_y[2] = out->mt_y;
}

void get_dr_stretch_curve(kvllite_cmn_t* cmn, kvllite_kc_target_slot_t* slot, const kvllite_kc_target_in_t* in,
                          kvllite_kc_target_out_t* out, const kvllite_flow_info_t* flow) {
  out->action_taken = KVLLITE_KC_ACT_COMPUTED;
  slot->state.dr_mt_y = in->metering->glb_ref_pt;
  if (in->dwg == nullptr || in->lut == nullptr) {
    KVL_LOGC(cmn, "auto v3\n");
    old_kc(cmn, slot, in, out);
    return;
  }
  if (kvllite_dcp_gma_mode(cmn) == 1) {
    kc_target_gamma(cmn, slot, in, out, flow);
    return;
  }
  if (kvllite_kc_corr_enable(cmn) == 1) {
    kc_target_correction_lut(cmn, in, out);
    return;
  }
  old_kc(cmn, slot, in, out);
}

}  // namespace

int32_t dr_curve_lookup(const int32_t x[KVLLITE_DR_LUT_POINTS], const int32_t y[KVLLITE_DR_LUT_POINTS], int32_t q) {
  constexpr int32_t last = KVLLITE_DR_LUT_POINTS - 1;
  if (q <= x[0]) return y[0];
  if (q >= x[last]) return y[last];
  int32_t k = 1;
  while (k < last && x[k] <= q) ++k;
  return interp_int(x[k - 1], x[k], y[k - 1], y[k], q);
}

void build_dr_curve(kvllite_cmn_t* cmn, const kvllite_dr_build_in_t* in, kvllite_dr_build_out_t* out,
                    const char* log_name, bool log_bezier) {
  const int32_t mt_y = in->mt_y;
  int32_t gx = in->gctl_x;
  if (gx > mt_y) {
    if (mt_y >= 3 && mt_y <= KVLLITE_CODE_MAX) gx = mt_y - 1;
    else if (mt_y < 3) gx = 1;
    else gx = KVLLITE_CODE_MAX;
  }
  int32_t gy = gx < in->dr_lut_knot_x[2] ? dr_curve_lookup(in->dr_lut_x, in->dr_lut_y, gx) : gx;
  const int32_t l3200 = in->dr_lut_knot_x[2] < kDr3200 ? dr_curve_lookup(in->dr_lut_x, in->dr_lut_y, kDr3200) : kDr3200;
  if (in->ltm_comp_mode == kLtmCompDarkY) {
    const int32_t ngy = div_by_gain(gy, in->ltm_gain);
    KVL_LOGCN(cmn, log_name, "[LTM DarkContrast Comp] rsvlut30[16]==2, ori_gctl_y:%d, new_gctl_y:%d, gain_ltm_x1024=%d\n",
            gy, ngy, in->ltm_gain);
    gy = ngy;
  }
  gy = std::clamp(gy, 1, KVLLITE_CODE_MAX);
  gx = std::clamp(gx, 1, KVLLITE_CODE_MAX);
  const int32_t mx = std::clamp(mt_y, gx, KVLLITE_CODE_MAX);
  const int32_t my = std::clamp(mt_y, gy, KVLLITE_CODE_MAX);

  int32_t ax = kvllite_sat_i32(gx + (int64_t{in->mt_blend} * (mx - gx) + KVLLITE_Q10_HALF) / KVLLITE_Q10_ONE);
  int32_t ay = 0;
  const int32_t xs = in->dr_lut_knot_x[1];
  if (gx < xs) {
    ay = kvllite_sat_i32(kvllite_div_half_away(int64_t{in->dr_lut_knot_y[1]} * ax, xs));
  } else {
    ay = kvllite_sat_i32(kvllite_div_half_away(int64_t{ax} * gy, gx));
  }
  if (ax > mx) {
    ax = gx;
    ay = gy;
  }
  if (log_bezier)
    KVL_LOGCN(cmn, log_name, "4pt beizer 0(%d,%d) gctl(%d,%d) RsvA(%d,%d) mt_y(%d,%d)\n", 0, 0, gx, gy, ax, ay, mx, my);

  int32_t cub_x[KVLLITE_DR_LUT_POINTS] = {};
  int32_t cub_y[KVLLITE_DR_LUT_POINTS] = {};
  curve_lanes::weighted_cubic<KVLLITE_DR_LUT_POINTS - 2>(cub_x, cub_y, 0, 0, gx, gy, ax, ay, mx, my, 0, in->wt);
  cub_x[KVLLITE_DR_LUT_POINTS - 2] = mx;
  cub_y[KVLLITE_DR_LUT_POINTS - 2] = my;
  cub_x[KVLLITE_DR_LUT_POINTS - 1] = KVLLITE_CODE_MAX;
  cub_y[KVLLITE_DR_LUT_POINTS - 1] = KVLLITE_CODE_MAX;
  // The axis rises, so the segment of each point starts the search of the
  // next: all points before it lie at or below the previous point, hence
  // below this one too (whether or not the cubic's x rise).
  constexpr int32_t last = KVLLITE_DR_LUT_POINTS - 1;
  int32_t seg = 1;
  // A gain-control y above the mid-tone point (a steep start slope) puts
  // the cubic's end above the identity it joins at mx: the curve would
  // fall there and invert brightness. It holds its level instead; a curve
  // that rises throughout is unchanged.
  const bool hold = my > mx;
  int32_t i = 0;
  // The axis rises: the points below mx come first, the identity after.
  // Those lie below mx <= 4095, the cubic's last knot.
  for (; i < KVLLITE_KC_POINTS && kvllite_axis129[i] < mx; ++i) {
    const int32_t x = kvllite_axis129[i];
    int32_t v = 0;
    if (x <= cub_x[0]) {
      v = cub_y[0];
    } else {
      while (seg < last && cub_x[seg] <= x) ++seg;
      v = interp_int(cub_x[seg - 1], cub_x[seg], cub_y[seg - 1], cub_y[seg], x);
    }
    // A steep start slope puts the RsvA point, and with it the cubic, above
    // white; the register takes 12-bit codes.
    out->curve[i] = std::clamp(v, 0, KVLLITE_CODE_MAX);
  }
  std::copy(kvllite_axis129 + i, kvllite_axis129 + KVLLITE_KC_POINTS, out->curve + i);
  if (hold) {
    for (int32_t k = 1; k < KVLLITE_KC_POINTS; ++k) out->curve[k] = std::max(out->curve[k], out->curve[k - 1]);
  }
  const int32_t kx[KVLLITE_DR_KNOTS] = {0, gx, mx, kDr3200, KVLLITE_CODE_MAX};
  const int32_t ky[KVLLITE_DR_KNOTS] = {0, gy, my, l3200, KVLLITE_CODE_MAX};
  std::copy(kx, kx + KVLLITE_DR_KNOTS, out->knot_x);
  std::copy(ky, ky + KVLLITE_DR_KNOTS, out->knot_y);
  out->rsva_x = ax;
  out->rsva_y = ay;
}

void kvllite_init_kc_target(kvllite_cmn_t*, kvllite_kc_target_slot_t*, const kvllite_kc_target_in_t*,
                            kvllite_kc_target_out_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_kc_target(kvllite_cmn_t* cmn, kvllite_kc_target_slot_t* state, const kvllite_kc_target_in_t* in,
                            kvllite_kc_target_out_t* const* out_pp, const kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  kvllite_kc_target_out_t* out = out_pp != nullptr ? *out_pp : nullptr;
  if (out != nullptr && state != nullptr && in != nullptr && in->metering != nullptr && flow != nullptr) {
    switch (flow->flow_enum) {
      case KVLLITE_FLOW_NORMAL:
      case KVLLITE_FLOW_RESET: get_dr_stretch_curve(cmn, state, in, out, flow); break;
      case KVLLITE_FLOW_REUSE: out->action_taken = KVLLITE_KC_ACT_REUSE; break;
      default: out->action_taken = KVLLITE_KC_ACT_OTHER; break;
    }
  } else {
    KVL_LOGC(cmn, "kc target input or output pointer NULL\n");
  }
  KVL_BANNER_END();
}
