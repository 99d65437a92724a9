/*
 * Turns the CAE 17-point curves into the exported global curve. Each computed frame first settles
 * the smoothed reference point tp_g1, then the turning point glb_curve_mid, and last the curves,
 * because the later steps read the earlier results from the output record. With is_aitone_on equal
 * to 1 a face and a background curve travel through the slot's state and aitone_bg_protect
 * reshapes them; otherwise a single curve takes the shorter path. The slot also carries the tp_g1
 * history from frame to frame, so it must persist between calls.
 */
#include "global/aitone_global.h"

#include <algorithm>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "global/aitone_bg_protect.h"
#include "global/cae.h"
#include "global/curve_lanes.h"
#include "global/kc_gamma.h"
#include "global/kc_tuning.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

constexpr int32_t kTpRatioDefault = 650;  // rsvLut43[5] of 0
// Applies to nonzero entries only, since 0 selects the default. A negative entry is therefore
// raised to 10 and cannot turn the ratio negative.
constexpr int32_t kTpRatioMin = 10;
constexpr int32_t kTpYDefault = 2000;     // rsvLut43[10] of 0

// The statistics bin axis, bounded to the record's capacity.
struct bins_t {
  // Kept within 1 to KVLLITE_AIT_BINS_MAX, so n - 1 is a valid index for the callers that pin the
  // last bin.
  int32_t n;
  int32_t x[KVLLITE_AIT_BINS_MAX];
};
bins_t read_bins(const kvllite_prepro_stat_t* stat) {
  bins_t b{};
  b.n = static_cast<int32_t>(std::clamp<uint32_t>(stat->fwbce_curve_bin_num, 1u, KVLLITE_AIT_BINS_MAX));
  // The whole capacity is copied, whatever n is; readers must stop at n.
  for (int32_t i = 0; i < KVLLITE_AIT_BINS_MAX; ++i) b.x[i] = static_cast<int32_t>(stat->bce_coarse_hist_x[i]);
  return b;
}

// The CAE knots mostly lie on the 17-point axis and the bins on the same
// axis: the shared knots then give the samples without the general walk.
void knots_to_129(const int32_t* axis, const int32_t* ys, int32_t* out) {
  static_assert(KVLLITE_AIT_KNOTS == KVLLITE_AXIS17_PTS && KVLLITE_AIT_POINTS == KVLLITE_AXIS129_PTS);
  if (!curve_lanes::resample_axis17_to_129(axis, ys, out))
    curve_resample_linear(axis, ys, KVLLITE_AIT_KNOTS, kvllite_axis129, out, KVLLITE_AIT_POINTS);
}
void curve129_to_bins(const int32_t* ys, const bins_t& b, int32_t* out) {
  if (!curve_lanes::resample_axis129_to_17(ys, b.x, b.n, out))
    curve_resample_linear(kvllite_axis129, ys, KVLLITE_AIT_POINTS, b.x, out, b.n);
}

void log_curve17(kvllite_cmn_t* cmn, const char* fn, const char* what, const int32_t* v) {
  // __LINE__ expands to a line of this helper, so fn and what are the only parts that identify the
  // caller in the log. v must hold 17 values.
  KVL_LOG("[%s][%u][%lu][%lu][%d] %s: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n\n", fn,
          static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
          static_cast<unsigned long>(cmn->mw_req_num), __LINE__, what, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
          v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16]);
}

// Averages this frame's reference point with up to two earlier results. The averaged value is what
// gets stored, so the filter is recursive: in mode 1, leaving the axis mapping aside, a step from
// 1000 to 2000 gives 1500, then 1750, then 1875.
void g1_smooth(kvllite_cmn_t* cmn, kvllite_aitone_slot_t* slot, const kvllite_aitone_in_t* in,
               kvllite_aitone_out_t* out, int32_t flow) {
  int32_t mode = 0;
  // A reset frame keeps mode 0, so its tp_g1 is the limited glb_ref_pt with no influence from
  // earlier frames.
  if (flow == KVLLITE_FLOW_RESET) KVL_LOGC(cmn, "Flow one shot, suppress g1_tmp_sm_en\n\n");
  else mode = std::max(bceint_rsv(cmn, 30, 11), 0);
  const int32_t R = in->metering->bt_linear_reserve_x;
  const int32_t ori = aitone_limit_r(in->metering->glb_ref_pt, R);
  int32_t tp = ori;
  int32_t* pre = slot->dc.pre_g1_ref;
  const bins_t b = read_bins(in->stat);
  // The history is mapped from the bin axis through bce_curve_evc_x before it is averaged with the
  // current value. This runs in every mode, and pre[0] later moves to pre[1] already mapped, so an
  // entry two frames old has passed through the tables of both frames.
  for (int32_t j = 0; j < 2; ++j) pre[j] = lut_interp_int(b.x, in->metering->bce_curve_evc_x, pre[j], b.n);
  if (mode == 1) {
    if (pre[0] >= 1) tp = kvllite_sat_i32((int64_t{ori} + pre[0]) / 2);
  } else if (mode >= 2) {
    // An entry below 1 counts as empty and is left out of the divisor too. With ori 900 and a
    // history of 600 and 300 the result is 600; with 600 and 0 it is 750. The sums are 64-bit so
    // that they cannot overflow before saturation.
    if (pre[0] >= 1)
      tp = pre[1] >= 1 ? kvllite_sat_i32((int64_t{ori} + pre[0] + pre[1]) / 3)
                       : kvllite_sat_i32((int64_t{ori} + pre[0]) / 2);
  }
  KVL_LOGC(cmn, "g1_tmp_sm_en:%d ori_g1:%d tp_g1:%d pre_g1_ref:%d %d\n\n", mode, ori, tp, pre[0], pre[1]);
  // The older entry has to be overwritten first, or both would end up holding this frame's value.
  pre[1] = pre[0];
  pre[0] = tp;
  out->tp_g1 = tp;
}

// Copies the CAE pair into the state while enforcing axis <= background <= face at each knot. With
// x 1000, face 900 and background 1200, face becomes 1000 and background is then held to 1000.
void aitone_glb_curve_check(kvllite_cmn_t* cmn, kvllite_aitone_state_t* st, const kvllite_cae_out_t* cae) {
  const char* fn = "aitone_glb_curve_check";
  log_curve17(cmn, fn, "Before global curve check gtm_curve_face", cae->cae_curve_fg_copy);
  log_curve17(cmn, fn, "Before global curve check gtm_curve_bg", cae->cae_curve_bg);
  for (int32_t i = 0; i < KVLLITE_AIT_KNOTS; ++i) {
    const int32_t x = cae->cae_curve_axis[i];
    st->gtm_curve_face[i] = kvllite_clamp_between(cae->cae_curve_fg_copy[i], x, KVLLITE_CODE_MAX);
    // The upper bound is the face value limited on the line before, not the raw CAE value, so the
    // order of the two lines matters.
    st->gtm_curve_bg[i] = kvllite_clamp_between(cae->cae_curve_bg[i], x, st->gtm_curve_face[i]);
  }
  log_curve17(cmn, fn, "After global curve check gtm_curve_face", st->gtm_curve_face);
  log_curve17(cmn, fn, "After global curve check gtm_curve_bg", st->gtm_curve_bg);
}

// Chooses the turning point by rsvLut40[15]: a fraction of tp_g1, the input level where the curve
// reaches a given output, or the pipe's mid_tone. g1_smooth must have run before it, and with
// ai_on the curve check as well.
void decide_glb_curve_mid(kvllite_cmn_t* cmn, kvllite_aitone_state_t* st, const kvllite_aitone_in_t* in,
                          kvllite_aitone_out_t* out, bool ai_on) {
  const kvllite_cae_out_t* cae = in->cae;
  KVL_LOGC(cmn, "bin num: %d\n\n", KVLLITE_AIT_POINTS);
  const int32_t* curve = nullptr;
  if (ai_on) {
    // The knots are already limited by the curve check. global_tone_portrait_init samples them
    // again later, because aitone_bg_protect may move them in between.
    knots_to_129(cae->cae_curve_axis, st->gtm_curve_face, st->glb_curve_fg);
    knots_to_129(cae->cae_curve_axis, st->gtm_curve_bg, st->glb_curve_bg);
    curve = st->glb_curve_fg;
  } else {
    // This samples the raw CAE curve into the output record as a working copy for mode 2;
    // global_tone_init later overwrites it with the limited curve.
    knots_to_129(cae->cae_curve_axis, cae->cae_curve_fg, out->glb_curve);
    curve = out->glb_curve;
  }
  const int32_t mode = bceint_rsv(cmn, 40, 15);
  KVL_LOGC(cmn, "rsvLut40[15] = %d    ( 1:g1, 2:fix y )\n\n", mode);
  int32_t mt = 0;
  if (mode == 1) {
    int32_t ratio = bceint_rsv(cmn, 43, 5);
    ratio = ratio == 0 ? kTpRatioDefault : std::clamp(ratio, kTpRatioMin, KVLLITE_Q10_ONE);
    // The ratio is in Q10 and capped at one, so the turning point does not pass tp_g1. With tp_g1
    // 2048 and the default 650 it is 2048 * 650 / 1024 = 1300.
    mt = kvllite_sat_i32(int64_t{out->tp_g1} * ratio / KVLLITE_Q10_ONE);
    KVL_LOGC(cmn, "[mode 1][global tp] mt: %d, ratio: %d\n\n", mt, ratio);
  } else if (mode == 2) {
    const int32_t y0 = bceint_rsv(cmn, 43, 10) == 0 ? kTpYDefault : bceint_rsv(cmn, 43, 10);
    // Curve and axis trade places here, which makes this an inverse lookup: y0 is an output level
    // and the result is the input that produces it. The curve has to be non-decreasing for that to
    // be meaningful.
    mt = lut_interp_int(curve, kvllite_axis129, y0, KVLLITE_AIT_POINTS);
    KVL_LOGC(cmn, "[mode 2][global tp] mt: %d, (x,y)=(%d,%d)\n\n", mt, mt, y0);
  } else {
    if (mode != 0) KVL_LOGC(cmn, "mode unrecognized, use mode 0\n\n");
    mt = in->pipe->mid_tone;
    KVL_LOGC(cmn, "[mode 0][global tp] mt: %d\n\n", mt);
  }
  out->glb_curve_mid = static_cast<float>(mt);
}

// Single-curve path. bce_used_glb_curve is limited to lie on or above the axis, optionally
// replaced by the axis itself, and then sampled at 129 points and on the bins.
void global_tone_init(kvllite_cmn_t* cmn, kvllite_aitone_state_t* st, const kvllite_aitone_in_t* in,
                      kvllite_aitone_out_t* out) {
  const kvllite_cae_out_t* cae = in->cae;
  const int32_t R = in->metering->bt_linear_reserve_x;
  for (int32_t i = 0; i < KVLLITE_AIT_KNOTS; ++i)
    st->bce_used_glb_curve[i] = kvllite_clamp_between(cae->cae_curve_fg[i], cae->cae_curve_axis[i], KVLLITE_CODE_MAX);
  if (in->metering->is_gtm_linear == 1) {
    KVL_LOGC(cmn, "BCE used global target curve is set as linear by DB or adb, rsvLut17[9]:%d\n\n",
             bceint_rsv(cmn, 17, 9));
    std::copy(cae->cae_curve_axis, cae->cae_curve_axis + KVLLITE_AIT_KNOTS, st->bce_used_glb_curve);
  }
  log_curve17(cmn, __func__, "[FWBCE] BCE used global target curve", st->bce_used_glb_curve);
  knots_to_129(cae->cae_curve_axis, st->bce_used_glb_curve, out->glb_curve);
  const bins_t b = read_bins(in->stat);
  curve129_to_bins(out->glb_curve, b, st->bin_curve);
  // The export is taken before the last bin is pinned, so glb_bin_curve keeps the sampled end
  // value while bin_curve ends at KVLLITE_CODE_MAX.
  std::copy(st->bin_curve, st->bin_curve + KVLLITE_AIT_BINS_MAX, out->glb_bin_curve);
  st->bin_curve[b.n - 1] = KVLLITE_CODE_MAX;
  // Reads the 129-point curve filled above, so it must stay after that step.
  out->tp_g1_y = aitone_limit_r(lut_interp_int(kvllite_axis129, out->glb_curve, out->tp_g1, KVLLITE_AIT_POINTS), R);
  // Exports the CAE knots as received, without the limiting or the linear override applied to
  // bce_used_glb_curve.
  std::copy(cae->cae_curve_fg, cae->cae_curve_fg + KVLLITE_AIT_KNOTS, out->bce_glb_curve);
}

// Two-curve path. It relies on the checked knots in the state and on tp_g1 and glb_curve_mid,
// which aitone_bg_protect reads from the output record.
void global_tone_portrait_init(kvllite_cmn_t* cmn, kvllite_aitone_slot_t* slot, const kvllite_aitone_in_t* in,
                               kvllite_aitone_out_t* out) {
  kvllite_aitone_state_t* st = &slot->state;
  const kvllite_cae_out_t* cae = in->cae;
  const int32_t R = in->metering->bt_linear_reserve_x;
  KVL_LOGC(cmn, "bt refine mode: %d, bg refine in normal scene: %d, front light enable: %d\n\n",
           bceint_rsv(cmn, 36, 18), bceint_rsv(cmn, 40, 12), bceint_rsv(cmn, 40, 13));
  aitone_bg_protect(cmn, slot, in, out);
  if (in->metering->is_gtm_linear == 1) {
    KVL_LOGC(cmn, "BCE used global target curve is set as linear by DB or adb, rsvLut17[9]:%d\n\n",
             bceint_rsv(cmn, 17, 9));
    // Comes after the protection so that the linear setting wins: both layers become the identity
    // and the reshaping is discarded.
    std::copy(cae->cae_curve_axis, cae->cae_curve_axis + KVLLITE_AIT_KNOTS, st->gtm_curve_face);
    std::copy(cae->cae_curve_axis, cae->cae_curve_axis + KVLLITE_AIT_KNOTS, st->gtm_curve_bg);
  }
  log_curve17(cmn, __func__, "[FWBCE] BCE used global target curve", st->gtm_curve_face);
  log_curve17(cmn, __func__, "[FWBCE] BCE2 used global target curve", st->gtm_curve_bg);
  knots_to_129(cae->cae_curve_axis, st->gtm_curve_face, st->glb_curve_fg);
  knots_to_129(cae->cae_curve_axis, st->gtm_curve_bg, st->glb_curve_bg);
  const bins_t b = read_bins(in->stat);
  curve129_to_bins(st->glb_curve_fg, b, st->bin_curve_fg);
  curve129_to_bins(st->glb_curve_bg, b, st->bin_curve_bg);
  // Both last bins are pinned before the export, so here glb_bin_curve also ends at
  // KVLLITE_CODE_MAX.
  st->bin_curve_fg[b.n - 1] = KVLLITE_CODE_MAX;
  st->bin_curve_bg[b.n - 1] = KVLLITE_CODE_MAX;
  std::copy(st->bin_curve_fg, st->bin_curve_fg + KVLLITE_AIT_BINS_MAX, out->glb_bin_curve);
  st->g1_y_fg = aitone_limit_r(lut_interp_int(kvllite_axis129, st->glb_curve_fg, out->tp_g1, KVLLITE_AIT_POINTS), R);
  st->g1_y_bg = aitone_limit_r(lut_interp_int(kvllite_axis129, st->glb_curve_bg, out->tp_g1, KVLLITE_AIT_POINTS), R);
  // rsvLut41[6] decides which layer supplies glb_curve and tp_g1_y, and the two must come from the
  // same layer to agree. glb_bin_curve and bce_glb_curve take the face curve in either case.
  if (bceint_rsv(cmn, 41, 6) == 2) {
    std::copy(st->glb_curve_fg, st->glb_curve_fg + KVLLITE_AIT_POINTS, out->glb_curve);
    out->tp_g1_y = st->g1_y_fg;
  } else {
    std::copy(st->glb_curve_bg, st->glb_curve_bg + KVLLITE_AIT_POINTS, out->glb_curve);
    out->tp_g1_y = st->g1_y_bg;
  }
  std::copy(st->gtm_curve_face, st->gtm_curve_face + KVLLITE_AIT_KNOTS, out->bce_glb_curve);
}

void aitone_global_action_normal(kvllite_cmn_t* cmn, kvllite_aitone_slot_t* slot, const kvllite_aitone_in_t* in,
                                 kvllite_aitone_out_t* out, int32_t flow) {
  g1_smooth(cmn, slot, in, out, flow);
  const bool ai_on = in->metering->is_aitone_on == 1;
  KVL_LOGC(cmn, "AItone_en = %d\n\n", static_cast<int>(in->metering->is_aitone_on));
  if (ai_on) aitone_glb_curve_check(cmn, &slot->state, in->cae);
  decide_glb_curve_mid(cmn, &slot->state, in, out, ai_on);
  if (ai_on) global_tone_portrait_init(cmn, slot, in, out);
  else global_tone_init(cmn, &slot->state, in, out);
}

}  // namespace

// Does no work: the tp_g1 history keeps whatever the slot's memory holds until the first computed
// frame.
void kvllite_init_aitone_global(kvllite_cmn_t*, kvllite_aitone_slot_t*, const kvllite_aitone_in_t*,
                                kvllite_aitone_out_t* const*, const kvllite_flow_info_t*) {}

// Runs on normal and reset frames only. On other flows, or when a needed record is null, the
// output and the tp_g1 history stay as they were.
void kvllite_calc_aitone_global(kvllite_cmn_t* cmn, kvllite_aitone_slot_t* state, const kvllite_aitone_in_t* in,
                                kvllite_aitone_out_t* const* out_pp, const kvllite_flow_info_t* flow) {
  kvllite_aitone_out_t* out = out_pp != nullptr ? *out_pp : nullptr;
  if (out == nullptr || state == nullptr || in == nullptr || flow == nullptr || in->pipe == nullptr ||
      in->stat == nullptr || in->metering == nullptr || in->cae == nullptr) {
    KVL_LOGC(cmn, "aitone input or output pointer NULL\n");
    return;
  }
  if (flow->flow_enum == KVLLITE_FLOW_NORMAL || flow->flow_enum == KVLLITE_FLOW_RESET)
    aitone_global_action_normal(cmn, state, in, out, static_cast<int32_t>(flow->flow_enum));
}
