/*
 * Updates the KC curve kept in the slot's dc block once per frame and copies it to the output. The
 * calc entry checks pointers and flow, then the normal action copies the target, holds the last
 * curve or smooths. Smoothing moves two carried control values toward the target, rebuilds a curve
 * from them and may blend that with the target curve. The dc block must persist between frames,
 * since both the hold test and the smoothing start from it. The hold test runs before the choice
 * because its result steers it.
 */
#include "global/kc_tpf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "global/kc_gamma.h"
#include "global/kc_tuning.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/metering.h"
#include "prepro/stat.h"

namespace {

constexpr int32_t kDrrKnots = 17;
// Largest deviation from the last result, per code level, that still holds it.
constexpr int32_t kDrrThd[kDrrKnots] = {4, 8, 16, 16, 16, 32, 32, 32, 32, 64, 64, 64, 64, 64, 64, 64, 64};
constexpr int32_t kStepRatioDefault = 23;  // rsvLut41[5] of 0: 23 / 1024 of gctl_x per frame
// Caps the tuned step at 50 / 1024, just under 5 percent of gctl_x per frame.
constexpr int32_t kStepRatioMax = 50;
constexpr int32_t kSpeedFull = 100;

// Sets drr_smooth_state to 1 only if the hold is enabled and the target stays within the threshold
// of the last result at each compared point; one point beyond it ends the scan with 0.
void get_drr_smooth_info(kvllite_cmn_t* cmn, kvllite_kc_tpf_slot_t* slot, const kvllite_kc_target_out_t* t,
                         const kvllite_flow_info_t* flow) {
  int32_t state = 0;
  if (flow->drr_smooth_enable != 0) {
    state = 1;
    const int32_t* res = slot->dc.dr_stretch_curve_result;
    // Point 0 is left out of the comparison.
    for (int32_t k = 1; k < KVLLITE_KC_POINTS; ++k) {
      const int32_t p = res[k];
      // Codes outside 0..4095 (a restored dump) read the end knots.
      const int32_t j = std::clamp(p / 256, 0, kDrrKnots - 2);
      // The threshold follows the last result, not the target: p = 300 gives j = 1 and
      // interpolates between 8 and 16.
      const int32_t thd =
          interp_int(kvllite_axis17[j], kvllite_axis17[j + 1], kDrrThd[j], kDrrThd[j + 1], p);
      // The 64-bit difference cannot overflow even for restored extremes. A deviation equal to the
      // threshold still holds.
      if (std::llabs(int64_t{p} - t->kc[k]) > thd) {
        state = 0;
        break;
      }
    }
  }
  KVL_LOGC(cmn, "drr_smooth_state: %d\n", state);
  slot->state.drr_smooth_state = state;
}

// The previous control value carried into the current exposure along the
// EV-compensation curve of the coarse bins.
int32_t evc_carry(const kvllite_prepro_metering_t* met, const kvllite_prepro_stat_t* stat, int32_t v) {
  // The clamps keep the copy below inside xs and the shift within the width of a 32-bit word.
  const int32_t n = std::clamp(static_cast<int32_t>(stat->fwbce_curve_bin_num), 1, KVLLITE_STAT_BINS_MAX);
  const int32_t shift = std::clamp(static_cast<int32_t>(stat->fwbce_curve_shift_bit), 0, 31);
  int32_t xs[KVLLITE_STAT_BINS_MAX];
  for (int32_t i = 0; i < n; ++i) xs[i] = static_cast<int32_t>(stat->bce_coarse_hist_x[i]);
  return lut_interp_int_guess(xs, met->bce_curve_evc_x, v, n, shift);
}

// Smooths in a fixed order: carry the previous values into the current exposure, blend by speed,
// limit the gctl_x step, rebuild the curve, then form the result. The rebuild must come after the
// limit so that the curve matches the values stored for the next frame.
void drr_regular_temporal_smooth(kvllite_cmn_t* cmn, kvllite_kc_tpf_slot_t* slot, const kvllite_kc_tpf_in_t* in,
                                 const kvllite_flow_info_t* flow) {
  const kvllite_prepro_metering_t* met = in->metering;
  const kvllite_kc_target_out_t* t = in->kc_target;
  kvllite_kc_tpf_state_t& st = slot->state;
  kvllite_kc_tpf_dc_t& dc = slot->dc;

  int32_t mt_y_pre = dc.dr_mt_y_iir;
  int32_t gctl_x_pre = dc.dr_gctl_x_iir;
  const int32_t mt_y = t->mt_y;
  const int32_t gctl_x = t->gctl_x;
  const int32_t speed = met->tpf_speed;
  // On the first sat frame the previous values enter the blend without the exposure carry.
  if (flow->is_sat_1st_frame == 0) {
    const int32_t m = evc_carry(met, in->stat, mt_y_pre);
    KVL_LOGC(cmn, "(after evc) mt_y_pre: %d -> %d\n", mt_y_pre, m);
    const int32_t g = evc_carry(met, in->stat, gctl_x_pre);
    KVL_LOGC(cmn, "(after evc) gctl_x_pre: %d -> %d\n", gctl_x_pre, g);
    mt_y_pre = m;
    gctl_x_pre = g;
  }
  KVL_LOGC(cmn, "drr before tpf mt_y: %d, gctl_x: %d, mt_y_pre: %d, gctl_x_pre: %d, speed: %d\n", mt_y, gctl_x,
           mt_y_pre, gctl_x_pre, speed);
  // Speed is the percentage weight of the new value: 0 keeps the previous one, 100 takes the
  // target. With 1000 before, 2000 now and speed 25, the result is 1250.
  dc.dr_mt_y_iir = interp_int(0, kSpeedFull, mt_y_pre, mt_y, speed);
  dc.dr_gctl_x_iir = interp_int(0, kSpeedFull, gctl_x_pre, gctl_x, speed);
  // Taken before the step limit so the log can show both stages.
  const int32_t mt_iir = dc.dr_mt_y_iir;
  const int32_t gctl_iir = dc.dr_gctl_x_iir;

  const int32_t lim_on = bceint_rsv(cmn, 41, 4);
  int32_t r = bceint_rsv(cmn, 41, 5);
  if (r == 0) r = kStepRatioDefault;
  // A negative tuning word becomes 1 and anything above 50 becomes 50.
  r = std::clamp(r, 1, kStepRatioMax);
  // At least one code per frame: a limit of 0 would freeze gctl_x for good.
  const int32_t d = std::max(kvllite_sat_i32(int64_t{r} * gctl_x_pre / KVLLITE_Q10_ONE), 1);
  // Only gctl_x is limited, around its exposure-carried previous value. For 1000 and the default
  // ratio, d = 23000 / 1024 = 22, so a blended 1250 is cut to 1022. Since d is at least 1, lo
  // stays below hi as the clamp requires.
  if (lim_on == 1) {
    const int64_t lo = int64_t{gctl_x_pre} - d;
    const int64_t hi = int64_t{gctl_x_pre} + d;
    dc.dr_gctl_x_iir = kvllite_sat_i32(std::clamp<int64_t>(dc.dr_gctl_x_iir, lo, hi));
  }
  KVL_LOGC(cmn, "KC TPF: evc_gain_gamma(%.2f)\n", static_cast<double>(met->evc_gain_applied));
  KVL_LOGC(cmn, "KC TPF: mt_y_pre(%d)*(%d) + mt_y(%d)*(%d) = final_mt_y(%d)\n", mt_y_pre, kSpeedFull - speed, mt_y,
           speed, dc.dr_mt_y_iir);
  KVL_LOGC(cmn, "KC TPF: gctl_x_pre(%d)*(%d) + gctl_x(%d)*(%d) = final_gctl_x(%d)\n", gctl_x_pre, kSpeedFull - speed,
           gctl_x, speed, dc.dr_gctl_x_iir);
  KVL_LOGC(cmn,
           "rsvLut41[4]=%d, mt_y_pre=%d, gctl_x_pre=%d, mt_y_pre_iir=%d, gctl_x_pre_iir=%d, "
           "mt_y_pre_iir_afterclamp=%d, gctl_x_pre_iir_afterclamp=%d\n",
           lim_on, mt_y_pre, gctl_x_pre, mt_iir, gctl_iir, dc.dr_mt_y_iir, dc.dr_gctl_x_iir);
  KVL_LOGC(cmn, "drr after  tpf mt_y: %d, gctl_x: %d\n", dc.dr_mt_y_iir, dc.dr_gctl_x_iir);

  // build_dr_curve_result: the target's construction from the smoothed values.
  kvllite_dr_build_in_t b{};
  b.gctl_x = dc.dr_gctl_x_iir;
  b.mt_y = dc.dr_mt_y_iir;
  // The polyline and knots come from this frame's target record unsmoothed; only the two control
  // values are filtered.
  b.dr_lut_x = t->dr_lut_x;
  b.dr_lut_y = t->dr_lut_y;
  b.dr_lut_knot_x = t->dr_lut_knot_x;
  b.dr_lut_knot_y = t->dr_lut_knot_y;
  b.ltm_gain = met->ltm_dark_contrast_gain;
  b.ltm_comp_mode = bceint_rsv(cmn, 30, 16);
  b.mt_blend = met->kc_mt_blend;
  b.wt = met->kc_curve_wt0;
  kvllite_dr_build_out_t o{};
  o.curve = st.dr_curve;
  build_dr_curve(cmn, &b, &o, "build_dr_curve_result", false);
  std::copy(o.knot_x, o.knot_x + KVLLITE_DR_KNOTS, st.dr_knot_x);
  std::copy(o.knot_y, o.knot_y + KVLLITE_DR_KNOTS, st.dr_knot_y);
  st.rsva_x = o.rsva_x;
  st.rsva_y = o.rsva_y;

  st.mt_y_pre_evc = mt_y_pre;
  st.gctl_x_pre_evc = gctl_x_pre;
  KVL_LOGC(cmn, "DR curve of previous frame with EVC is calculated. evc_gain: %.2f, mt_y_pre_evc: %d, gctl_x_pre_evc: %d\n",
           static_cast<double>(met->evc_gain_applied), mt_y_pre, gctl_x_pre);
  // With word 0 at zero the target also enters directly, point by point, by the same speed: 0
  // leaves the rebuilt curve, 100 gives the target curve. Otherwise the rebuilt curve is the
  // result.
  if (bceint_rsv(cmn, 30, 0) == 0) {
    for (int32_t i = 0; i < KVLLITE_KC_POINTS; ++i)
      dc.dr_stretch_curve_result[i] = interp_int(0, kSpeedFull, st.dr_curve[i], t->kc[i], speed);
    KVL_LOGC(cmn, "KC curve with TPF\n");
  } else {
    std::copy(st.dr_curve, st.dr_curve + KVLLITE_KC_POINTS, dc.dr_stretch_curve_result);
    KVL_LOGC(cmn, "KC curve w/o TPF\n");
  }
}

void kc_tpf_action_normal(kvllite_cmn_t* cmn, kvllite_kc_tpf_slot_t* slot, const kvllite_kc_tpf_in_t* in,
                          kvllite_kc_tpf_out_t* out, const kvllite_flow_info_t* flow) {
  const kvllite_kc_target_out_t* t = in->kc_target;
  kvllite_kc_tpf_dc_t& dc = slot->dc;
  if (kvllite_dcp_gma_mode(cmn) == 1) {
    KVL_LOGC(cmn, "dcpGmaMode oneshot\n");
    // This path leaves the carried control values and the hold state as they were.
    std::copy(t->kc, t->kc + KVLLITE_KC_POINTS, dc.dr_stretch_curve_result);
  } else {
    get_drr_smooth_info(cmn, slot, t, flow);
    const bool reset = flow->flow_enum == KVLLITE_FLOW_RESET;
    const int32_t drr = slot->state.drr_smooth_state;
    // A first sat frame is smoothed even when the hold test passed or the flow is a reset. Enabled
    // KC correction rules out both smoothing and holding, leaving the one-shot copy.
    if (kvllite_kc_corr_enable(cmn) != 1 && ((drr == 0 && !reset) || flow->is_sat_1st_frame == 1)) {
      drr_regular_temporal_smooth(cmn, slot, in, flow);
    } else if (kvllite_kc_corr_enable(cmn) != 1 && drr == 1 && !reset) {
      // Holding leaves the result curve unwritten, so small drifts add up against the same
      // reference until one exceeds its threshold. The control values still follow the target, so
      // later smoothing starts from them.
      dc.dr_mt_y_iir = t->mt_y;
      dc.dr_gctl_x_iir = t->gctl_x;
    } else {
      KVL_LOGC(cmn, "kc_tpf oneshot\n");
      dc.dr_mt_y_iir = t->mt_y;
      dc.dr_gctl_x_iir = t->gctl_x;
      std::copy(t->kc, t->kc + KVLLITE_KC_POINTS, dc.dr_stretch_curve_result);
    }
  }
  // The register words take the codes' two's-complement bits.
  static_assert(sizeof(out->kc) == sizeof(dc.dr_stretch_curve_result));
  std::memcpy(out->kc, dc.dr_stretch_curve_result, sizeof(out->kc));
}

}  // namespace

// Leaves the slot untouched; the carried values are written only by the calc path.
void kvllite_init_kc_tpf(kvllite_cmn_t*, kvllite_kc_tpf_slot_t*, const kvllite_kc_tpf_in_t*,
                         kvllite_kc_tpf_out_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_kc_tpf(kvllite_cmn_t* cmn, kvllite_kc_tpf_slot_t* state, const kvllite_kc_tpf_in_t* in,
                         kvllite_kc_tpf_out_t* const* out_pp, const kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  kvllite_kc_tpf_out_t* out = out_pp != nullptr ? *out_pp : nullptr;
  // On a missing record neither the output nor the carried state is written.
  if (out == nullptr || state == nullptr || in == nullptr || in->metering == nullptr || in->kc_target == nullptr ||
      in->stat == nullptr || flow == nullptr) {
    KVL_LOGC(cmn, "kc tpf input or output pointer NULL\n");
  } else {
    KVL_LOGC(cmn, "flow %d\n", static_cast<int>(flow->flow_enum));
    // A reuse frame runs the same filter as a normal one, so it can advance the carried values
    // too. Other flows leave the output as it was.
    if (flow->flow_enum == KVLLITE_FLOW_NORMAL || flow->flow_enum == KVLLITE_FLOW_RESET ||
        flow->flow_enum == KVLLITE_FLOW_REUSE)
      kc_tpf_action_normal(cmn, state, in, out, flow);
  }
  KVL_BANNER_END();
}
