/*
 * Turns an exposure change between two frames into gains for last frame's tone curves, and turns
 * the pipe record's anchors into a global reference point with a dark-contrast gain. Both public
 * steps read a pipe record that must already hold this frame's words next to last frame's, and
 * both write into the same metering record. The first step fixes the gain, then maps each
 * histogram bin through last frame's LTM axis and back through this frame's. The second picks a
 * linear anchor, finds its level on the LTM curve or axis, and measures the lift there. Burn-in
 * counters in the metering record have to carry over from frame to frame.
 */
#include "prepro/metering_evc.h"

#include <cmath>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/tuning_views.h"
#include "platform/axis.h"
#include "platform/curve_gen.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/log_values.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

constexpr int32_t kAxisPoints = KVLLITE_LTM_AXIS_POINTS;
constexpr int32_t kAxisLast = kAxisPoints - 1;
constexpr int32_t kCurve17Last = KVLLITE_PIPE_CURVE17 - 1;
// Speed written on a reset. A stored speed of this value also sends the next call down the
// neutral-gain path.
constexpr int32_t kSpeedInstant = 100;
constexpr int32_t kTpfSpeedTarget = 7291;  // common tuning block word
// Tone mode that freezes the filter when two frames in a row have it, and that starts a burn-in
// when it is left.
constexpr int32_t kToneModeHold = 1;

// Mode 1 of the reference point: the linear mid anchor from the mid-tone gain,
// with these ends when the tuning leaves them below 1.
constexpr int32_t kRefGainLow = 1024;
constexpr int32_t kRefGainHigh = 6144;
constexpr int32_t kRefAnchorLow = 625;
constexpr int32_t kRefAnchorHigh = 85;
// Mode 2: 800 * 1024 / gain to the nearest.
constexpr int32_t kRefAnchorMode2 = 800 * KVLLITE_Q10_ONE;

// An EV difference x1000 as the linear exposure ratio 2^(-d / 1000), in
// double precision (an integer division would round a half step to 1.0).
double ev_ratio(int64_t d_x1000) { return std::pow(2.0, static_cast<double>(d_x1000) / -1000.0); }

// Raises the linear ratio to the gamma exponent in double and narrows only the result. A ratio of
// 1 stays 1, so a neutral exposure step leaves the curves unscaled.
float gamma_gain(float g) { return static_cast<float>(std::pow(static_cast<double>(g), KVLLITE_GAMMA_EXP)); }

// Position of x on the 24-point EVC axis as the segment index k with
// A[k-1] <= x < A[k]; x from 3840 to 4095 is in the last segment.
int32_t evc_segment(int32_t x) {
  // Stops one short of the last point, so whatever reaches the last but one point falls through to
  // the final segment, and both k - 1 and k stay valid indices.
  for (int32_t k = 1; k < kAxisLast; ++k) {
    if (x < KVLLITE_EVC_X_AXIS[k]) return k;
  }
  return kAxisLast;
}

// The level at which the axis (rising, 24 points) reaches w, on the output
// axis out: 0 at or below its start, end_value at or past its end.
int32_t axis_inverse(const int32_t axis[kAxisPoints], const int32_t out[kAxisPoints], int32_t w, int32_t end_value) {
  // With both ends handled first, the loop's first point above w has a predecessor at or below w.
  // The segment given to interp_int therefore has a width above zero even if the axis has flat
  // steps. The return after the loop is not reached, because the last point is then known to be
  // above w.
  if (w <= axis[0]) return 0;
  if (w >= axis[kAxisLast]) return end_value;
  for (int32_t k = 1; k < kAxisPoints; ++k) {
    if (axis[k] > w) return interp_int(axis[k - 1], axis[k], out[k - 1], out[k], w);
  }
  return end_value;
}

// ltm_curve at x on its 17-point axis 0, 256, ..., 3840, 4095.
int32_t ltm_curve_at(const int32_t curve[KVLLITE_PIPE_CURVE17], int32_t x) {
  if (x < 1) return curve[0];
  if (x > KVLLITE_CODE_MAX - 1) return curve[kCurve17Last];
  // x of 1000 gives k = 3, between the points at 768 and 1024. The last segment is 255 wide
  // instead of 256, so the ends come from kvllite_axis17_at and not from k * 256.
  int32_t k = x >> 8;
  if (k >= kCurve17Last) k = kCurve17Last - 1;
  return interp_int(kvllite_axis17_at(k), kvllite_axis17_at(k + 1), curve[k], curve[k + 1], x);
}

// Writes the place of each histogram bin after the applied gain, so evc_gain_applied and the
// starting value of bt_linear_reserve_idx must be set before the call.
void evc_x_positions(const kvllite_prepro_pipe_t* pipe, const kvllite_prepro_stat_t* stat, int32_t bins,
                     kvllite_prepro_metering_t* m) {
  const float e = m->evc_gain_applied;
  // The axis route needs a filled axis from both frames, and a last point below 1 counts as not
  // filled. If either frame lacks one, the gain is applied to the bin position directly.
  const bool ltm_path = pipe->evc_curve_enable != 0 && pipe->pre_evc_curve_enable != 0 &&
                        pipe->pre_ltm_x_axis[kAxisLast] >= 1 && pipe->ltm_x_axis[kAxisLast] >= 1;
  for (int32_t i = 0; i < bins; ++i) {
    const int32_t x = static_cast<int32_t>(stat->bce_coarse_hist_x[i]);
    int32_t out = 0;
    if (!ltm_path) {
      out = kvllite_sat_f2i(static_cast<double>(e) * x + 0.5);
    } else {
      // Through last frame's LTM axis to the level, scaled, then back through
      // this frame's axis.
      const int32_t* pre = pipe->pre_ltm_x_axis;
      int32_t v = 0;
      // Positions outside the axis take its end points, so evc_segment sees only codes from 1 to
      // the maximum.
      if (x < 1) {
        v = pre[0];
      } else if (x > KVLLITE_CODE_MAX) {
        v = pre[kAxisLast];
      } else {
        const int32_t k = evc_segment(x);
        v = interp_int(KVLLITE_EVC_X_AXIS[k - 1], KVLLITE_EVC_X_AXIS[k], pre[k - 1], pre[k], x);
      }
      // No half is added before this conversion, unlike in the direct route above.
      const int32_t w = kvllite_sat_f2i(static_cast<double>(e * static_cast<float>(v)));
      out = axis_inverse(pipe->ltm_x_axis, KVLLITE_EVC_X_AXIS, w, KVLLITE_CODE_SPAN);
    }
    m->bce_curve_evc_x[i] = out;
    // Since i rises, the first bin past the reserve position sets the index and later bins fail
    // the second test. With 33 bins the index starts at 32; if bin 20 is the first one past, it
    // ends at 20. If none is past, it stays at the last bin.
    if (out > m->bt_linear_reserve_x && i < m->bt_linear_reserve_idx) m->bt_linear_reserve_idx = i;
  }
}

}  // namespace

int32_t kvllite_metering_bin_count(const kvllite_prepro_stat_t* stat) {
  // Read as unsigned, so a count with its top bit set is capped at the maximum instead of passing
  // as negative. A count of 0 becomes 1, which keeps bins - 1 a valid index.
  const uint32_t n = stat->fwbce_curve_bin_num;
  if (n < 1u) return 1;
  return n > static_cast<uint32_t>(KVLLITE_STAT_BINS_MAX) ? KVLLITE_STAT_BINS_MAX : static_cast<int32_t>(n);
}

void evc_information_init(const kvllite_cmn_t* cmn, const kvllite_frame_common_t* fc, const kvllite_prepro_ae_t* ae,
                          const kvllite_prepro_pipe_t* pipe, const kvllite_prepro_stat_t* stat,
                          const kvllite_flow_info_t* flow, const kvllite_prepro_metering_state_t* st,
                          kvllite_prepro_metering_t* m) {
  const int32_t bins = kvllite_metering_bin_count(stat);
  m->bt_linear_reserve_idx = bins - 1;
  KVL_LOGC(cmn, "ap_ev:%d, ev_idx_x1000:%d, ev_idx_x1000_pre:%d\n\n", ae->ap_ev_x1000, ae->ev_idx_x1000,
           ae->pre_ev_idx_x1000);
  KVL_LOGC(cmn, "tnr_no:%d, evc_crv_enable:%d, evc_crv_enable_pre:%d\n\n", fc->kvl_frame_no, pipe->evc_curve_enable,
           pipe->pre_evc_curve_enable);
  KVL_LOGC(cmn, "is_one_shot:%d\n\n", fc->is_one_shot);

  const bool sat_first = flow->is_sat_1st_frame == 1u;
  // On a reset, or when the stored speed is already the instant one, the bins keep their own
  // positions and all gains are 1. The frame flagged is_sat_1st_frame is exempt and gets a
  // computed gain even then. The burn-in counters are not touched on this path.
  if ((flow->flow_enum == KVLLITE_FLOW_RESET || st->tpf_speed == kSpeedInstant) && !sat_first) {
    KVL_LOGC(cmn, "first frame, one shot, tpf_speed:%d, evc_crv_enalbe is set to 0\n\n", st->tpf_speed);
    m->evc_gain_gamma = 1.0f;
    m->evc_gain_linear = 1.0f;
    m->evc_gain_applied = 1.0f;
    m->tpf_speed = kSpeedInstant;
    for (int32_t i = 0; i < bins; ++i) m->bce_curve_evc_x[i] = static_cast<int32_t>(stat->bce_coarse_hist_x[i]);
  } else {
    KVL_LOGC(cmn, "ae exposure setting table is set, use it to calculate evc gain\n\n");
    // Widened before subtracting, so indices of opposite extremes cannot overflow. A rise of 1000
    // gives a ratio of 0.5, a fall of 1000 gives 2.0.
    const int64_t d = static_cast<int64_t>(ae->ev_idx_x1000) - ae->pre_ev_idx_x1000;
    float g = static_cast<float>(ev_ratio(d));
    if (sat_first && local_rsv2(cmn, 11) == 1) {
      g = ae->sat_different_cam_ev_diff_lnr * ae->sat_different_frame_ev_diff_lnr;
      KVL_LOGC(cmn, "[SAT_debug] evc_gain_linear(%.1f)= different_cam(%.1f)*different_frame(%.1f)\n\n",
               static_cast<double>(g), static_cast<double>(ae->sat_different_cam_ev_diff_lnr),
               static_cast<double>(ae->sat_different_frame_ev_diff_lnr));
    }
    // A restored ratio or a huge exposure step can give a gain that is not a
    // number; the curves then stay as they are.
    if (!std::isfinite(g)) g = 1.0f;
    const int32_t sup_lo = local_rsv2(cmn, 6);
    const int32_t sup_hi = local_rsv2(cmn, 7);
    // Either word being non-zero turns suppression on. The gain x1000 is blended from neutral at
    // sup_lo to its full value at sup_hi by darkAvgY, which must already be in m. With words 100
    // and 200, a gain of 2.0 and darkAvgY 150, the result is 1500, that is 1.5.
    if (sup_lo != 0 || sup_hi != 0) {
      const int32_t r = kvllite_sat_f2i(static_cast<double>(g) * 1000.0 + (g < 0.0f ? -0.5 : 0.5));
      g = static_cast<float>(interp_int(sup_lo, sup_hi, 1000, r, m->darkAvgY)) / 1000.0f;
      KVL_LOGC(cmn, "suppress evc, evc_gain_linear: %.2f, out_param->darkAvgY: %d\n\n", static_cast<double>(g),
               m->darkAvgY);
    }
    m->evc_gain_linear = g;
    m->evc_gain_gamma = gamma_gain(g);
    m->evc_gain_applied = m->evc_gain_gamma;
    m->tpf_speed = st->tpf_speed;

    const int32_t burn_frames = bceint_rsv(cmn, 41, 18);
    // Leaving the hold mode loads both counters, and they are first decremented in this same
    // frame.
    if (pipe->tone_mode != kToneModeHold && pipe->pre_tone_mode == kToneModeHold) {
      m->tpf_burn_in_cnt = burn_frames;
      m->tone_mode_exit_cnt = bceint_rsv(cmn, 41, 16);
    }
    if (m->tone_mode_exit_cnt > 0) --m->tone_mode_exit_cnt;
    if (m->tpf_burn_in_cnt > 0) {
      --m->tpf_burn_in_cnt;
      const int32_t target = common_word(cmn, kTpfSpeedTarget);
      // The count falls while the speed climbs to the target. With 10 frames and a target of 50,
      // the first frame has count 9 and speed 5, and the last has count 0 and speed 50. After that
      // the stored speed applies again.
      m->tpf_speed = interp_int(0, burn_frames, target, 0, m->tpf_burn_in_cnt);
      KVL_LOGC(cmn, "non-face TPF speed burn-in %d of %d frames, current speed: %d, target speed: %d\n\n",
               kvllite_sat_i32(int64_t{burn_frames} - m->tpf_burn_in_cnt), burn_frames, m->tpf_speed, target);
    }
    KVL_LOGC(cmn, "get face tpf speed, speed_old: %d, evc_gain_gamma_old: %.4f\n\n", st->tpf_speed,
             static_cast<double>(m->evc_gain_gamma));
    KVL_LOGC(cmn, "get face tpf speed, speed_new: %d, evc_gain_gamma_new: %.4f\n\n", m->tpf_speed,
             static_cast<double>(m->evc_gain_applied));
    evc_x_positions(pipe, stat, bins, m);
  }

  // Comes after both branches so that it overrides any speed they chose, the instant one included.
  if (pipe->tone_mode == kToneModeHold && pipe->pre_tone_mode == kToneModeHold) {
    KVL_LOGC(cmn, "Tone mode 1 and assuming equal trade, use pre curve evc\n\n");
    m->tpf_speed = 0;
  }

  // This gain is kept apart from evc_gain_applied and does not move the bin positions. An ap_ev of
  // 1000 gives the linear ratio 0.5, which is then converted to gamma.
  if (ae->ap_ev_x1000 == 0) {
    m->ap_evc_gain_gamma = 1.0f;
  } else {
    const float lin = static_cast<float>(ev_ratio(ae->ap_ev_x1000));
    m->ap_evc_gain_gamma = std::isfinite(lin) ? gamma_gain(lin) : 1.0f;
    KVL_LOGC(cmn,
             "calculate ap ev gain when ap ev is triggered: ap_ev:%d, ap_evc_gain_amma:%.4f, "
             "ap_evc_gain_linear:%.4f\n\n",
             ae->ap_ev_x1000, static_cast<double>(m->ap_evc_gain_gamma), static_cast<double>(lin));
  }

  if (kvllite_log_gate_open()) {
    KVL_LOGC(cmn, "speed applied:%d, evc_gain_applied:%.4f\n\n", m->tpf_speed,
             static_cast<double>(m->evc_gain_applied));
    kvllite_values_text_t t;
    KVL_LOGC(cmn, "ltm_x_axis:%s\n\n", kvllite_fmt_i32(&t, pipe->ltm_x_axis, kAxisPoints, ","));
    KVL_LOGC(cmn, "pre_ltm_x_axis:%s\n\n", kvllite_fmt_i32(&t, pipe->pre_ltm_x_axis, kAxisPoints, ","));
    KVL_LOGC(cmn, "bce_curve_evc_x: %s\n\n", kvllite_fmt_i32(&t, m->bce_curve_evc_x, KVLLITE_STAT_BINS_17));
  }
}

void FW_KVL_STAT_PIPE_REPLACE(const kvllite_cmn_t* cmn, const kvllite_prepro_pipe_t* pipe,
                              kvllite_prepro_metering_t* m) {
  const int32_t max_x = pipe->max_x;
  const int32_t mg = kvllite_gamma_of(max_x);
  KVL_LOGC(cmn, "pipe:%p, pipe_size:%u, ctrl_enable:%d, cust_enable:%d\n\n", static_cast<const void*>(pipe),
           static_cast<uint32_t>(pipe->pipe_size), pipe->ctrl_enable, pipe->cust_enable);
  bool has_curve = false;
  // One positive point is enough for the curve to count as present; an all-zero curve sends the
  // lookups to the axis.
  for (int32_t i = 0; i < KVLLITE_PIPE_CURVE17; ++i) has_curve = has_curve || pipe->ltm_curve[i] > 0;
  KVL_LOGC(cmn, "replace glb_ref_pt by pipe->anchor_mid:%d, pipe->anchor_mid_linear:%d, ori_g1:%d, max_x:%d\n\n",
           pipe->anchor_mid, pipe->anchor_mid_linear, m->glb_ref_pt, max_x);
  const int32_t mode = bceint_rsv(cmn, 36, 15);
  KVL_LOGC(cmn, "rsvLut36[15]:%d\n\n", mode);

  int32_t used = 0;
  if (mode == 1 || mode == 2) {
    int32_t gain = KVLLITE_Q10_ONE;
    // The background pair is preferred while is_aitone_on is 1 and its tone is positive, then the
    // plain mid-tone pair. With neither, the gain stays neutral at 1024.
    if (m->is_aitone_on == 1 && pipe->mid_tone_bg >= 1) {
      gain = gamma_gain_ratio_q10(max_x, pipe->mid_tone_th_bg, pipe->mid_tone_bg);
    } else if (pipe->mid_tone >= 1) {
      gain = gamma_gain_ratio_q10(max_x, pipe->mid_tone_th, pipe->mid_tone);
    }
    // Holding the gain at 1024 or more also keeps the mode 2 division away from zero.
    if (gain < KVLLITE_Q10_ONE) {
      KVL_LOGC(cmn, "mid_tone_gain_lnr:%d < 1024, set mid_tone_gain_lnr = 1024\n\n", gain);
      gain = KVLLITE_Q10_ONE;
    }
    if (mode == 2) {
      // Half the gain is added first to round to the nearest: 1024 gives 800 and 2048 gives 400.
      used = (gain / 2 + kRefAnchorMode2) / gain;
      m->anchor_mid_linear_est = used;
      KVL_LOGC(cmn, "rsvLut36[15] == 2.\n\n");
      KVL_LOGC(cmn, "ori anchor_mid_linear:%d, mid_tone_gain_lnr:%d, estimated anchor_mid_linear:%d\n\n",
               pipe->anchor_mid_linear, gain, used);
    } else {
      const int32_t w1 = bceint_rsv(cmn, 40, 1);
      const int32_t w2 = bceint_rsv(cmn, 40, 2);
      const int32_t w3 = bceint_rsv(cmn, 40, 3);
      const int32_t w4 = bceint_rsv(cmn, 40, 4);
      // Each word falls back to its own default. With all four defaults, a gain of 3584, halfway
      // between 1024 and 6144, gives the anchor 355.
      used = interp_int(w1 < 1 ? kRefGainLow : w1, w2 < 1 ? kRefGainHigh : w2, w3 < 1 ? kRefAnchorLow : w3,
                        w4 < 1 ? kRefAnchorHigh : w4, gain);
      m->anchor_mid_linear_est = used;
      KVL_LOGC(cmn, "rsvlut40[1:4]: %d/%d/%d/%d.\n\n", w1, w2, w3, w4);
      KVL_LOGC(cmn, "ori anchor_mid_linear:%d, mid_tone_gain_lnr:%d, estimated anchor_mid_linear:%d\n\n",
               pipe->anchor_mid_linear, gain, used);
    }
  } else {
    used = pipe->anchor_mid_linear >= 1 ? pipe->anchor_mid_linear
                                        : kvllite_linear_of_f(static_cast<float>(pipe->anchor_mid));
  }
  const int32_t normalized = scale_down_rounded(used, KVLLITE_CODE_MAX, max_x);
  if (mode == 2) {
    KVL_LOGC(cmn,
             "Mode2: KC prepro_output.glb_ref_pt is estimated by mid tone gain. anchor_mid_linear_used_normalized:%d, "
             "anchor_mid_linear_used:%d\n\n",
             normalized, used);
  } else if (mode == 1) {
    KVL_LOGC(cmn,
             "KC prepro_output.glb_ref_pt is estimated by mid tone gain. anchor_mid_linear_used_normalized:%d, "
             "anchor_mid_linear_used:%d\n\n",
             normalized, used);
  } else {
    KVL_LOGC(cmn,
             "KC prepro_output.glb_ref_pt is from pipe anchor_mid(_linear). anchor_mid_linear_used_normalized:%d, "
             "anchor_mid_linear_used:%d\n\n",
             normalized, used);
  }

  // The curve and axis lookups use the normalised anchor; the last fallback converts the anchor as
  // it was before normalising.
  const int32_t gn = kvllite_gamma_of_f(static_cast<float>(normalized));
  const bool axis_path = pipe->evc_curve_enable != 0 && pipe->ltm_x_axis[kAxisLast] >= 1;
  if (has_curve) {
    m->glb_ref_pt = ltm_curve_at(pipe->ltm_curve, gn);
  } else if (axis_path) {
    KVL_LOGC(cmn, "using anchor_mid_gamma through ltm_x_axis for glb_ref_pt\n\n");
    // Rescales the code to the gamma of max_x, in 64 bits so the product cannot overflow. A code
    // of 2000 with mg 3000 becomes 1465.
    const int32_t t = kvllite_sat_i32(static_cast<int64_t>(gn) * mg / KVLLITE_CODE_MAX);
    m->glb_ref_pt = axis_inverse(pipe->ltm_x_axis, KVLLITE_DEFAULT_LTM_X_AXIS, t, KVLLITE_CODE_MAX);
  } else {
    m->glb_ref_pt = kvllite_gamma_of_f(static_cast<float>(used));
  }
  KVL_LOGC(cmn, "KVL applied g1, prepro_output.glb_ref_pt:%d\n\n", m->glb_ref_pt);

  const int32_t r = m->glb_ref_pt;
  int32_t gain = KVLLITE_Q10_ONE;
  // A reference point of 0 (or a negative restored one) has no lift to
  // measure: no division, the error line and the neutral gain.
  if (r >= 1 && (has_curve || axis_path)) {
    int32_t y = 0;
    if (has_curve) {
      y = ltm_curve_at(pipe->ltm_curve, r);
    } else {
      KVL_LOGC(cmn, "using ltm_gain_x_pt through ltm_x_axis for target_in_ltm\n\n");
      const int32_t t = kvllite_sat_i32(static_cast<int64_t>(r) * mg / KVLLITE_CODE_MAX);
      y = axis_inverse(pipe->ltm_x_axis, KVLLITE_DEFAULT_LTM_X_AXIS, t, KVLLITE_CODE_MAX);
    }
    // Lift of the curve at the reference point in 1/1024 steps: a level of 1250 at point 1000
    // gives 1280. A level of 800 gives 819, which the last line raises to 1024, so a curve that
    // darkens counts as neutral.
    gain = kvllite_sat_f2i(static_cast<double>(static_cast<float>(y) / static_cast<float>(r) * 1024.0f));
    KVL_LOGC(cmn, "[LTM DarkContrast Comp] gain on LTM curve x1024:%d. if will be constrained >= 1024.\n\n", gain);
  } else {
    KVL_LOGC(cmn,
             "[LTM DarkContrast Comp] LTM curve error, gain on LTM curve x1024:%d. if will be constrained >= "
             "1024.\n\n",
             gain);
  }
  m->ltm_dark_contrast_gain = gain > KVLLITE_Q10_ONE ? gain : KVLLITE_Q10_ONE;
}
