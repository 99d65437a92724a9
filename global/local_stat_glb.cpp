// Dispatched anchors, gain indices and the glb curve of the local statistics.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "global/cae.h"
#include "global/curve_lanes.h"
#include "global/local_stat_steps.h"
#include "platform/axis.h"
#include "platform/curve_gen.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/pipe.h"

namespace {

// Word indices into the flow, local and global parameter groups that this code reads. They are
// positions in those arrays, so a change in a group's layout must be mirrored here.
constexpr int32_t kFlowGtmDisable = 28;      // flow group: GTMDisable
constexpr int32_t kLocalGainIdxMode = 11;    // local group word 11
constexpr int32_t kLocalDrFloor = 22;        // local group word 22
constexpr int32_t kLocalRatioEnable = 246;   // local group word 246
constexpr int32_t kLocalRatios = 247;        // dt_x, mt_x, bt_x, dt_y, mt_y, bt_y
constexpr int32_t kGlobalGlbBlendWeight = 4;  // GlobalRsvLut0[4]
// 4.0 in Q10. It stands in when a pipe gain has a zero divisor and when the gain index mode is
// outside 0..2.
constexpr int32_t kGainNone = 4096;
// Output level of the glb curve, not an input code: the bright turn starts at the input where the
// curve reaches it.
constexpr int32_t kTurnLevel = 3000;

int32_t lin(int32_t v) { return kvllite_linear_of(v); }
int32_t gma(int32_t v) { return kvllite_gamma_of(v); }

// Position of a pipe-axis code on the axis of a linear LTM.
struct dispatcher_t {
  const kvllite_prepro_pipe_t* pipe;
  // Gamma code of the pipe's max_x. It is the full-scale factor for each code passed in, so at
  // 4095 the first step leaves the code unchanged.
  int32_t g;
  int32_t operator()(int32_t v) const {
    // Shrinks the code by g / 4095 before the axis lookup, for example v = 2000 with g = 2048
    // gives 1000. The product is formed in 64 bits so that it cannot overflow.
    const int32_t vp = kvllite_sat_i32(kvllite_div_half_away(int64_t{v} * g, KVLLITE_CODE_MAX));
    // Finds the scaled code on the pipe's own LTM axis and reads the matching position on the
    // linear LTM axis, interpolating between points.
    return lut_interp_int(pipe->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, vp, KVLLITE_LTM_AXIS_POINTS);
  }
};

// Q10 multiply that truncates toward zero: 1000 at ratio 1536 gives 1500, and ratio 1024 changes
// nothing.
int32_t scale_q10(int32_t v, int32_t ratio) { return kvllite_sat_i32(int64_t{v} * ratio / KVLLITE_Q10_ONE); }

// Scales one linear anchor triple (dark, mid, bright) by the tuned ratios,
// keeping dark below mid below bright.
void scale_triple(int32_t t[3], int32_t rd, int32_t rm, int32_t rb) {
  // The order is bright, mid, dark, because each lower anchor is limited by the already scaled one
  // above it. With {100, 900, 1000} and only the mid ratio at 2048, mid becomes 1800 and is cut to
  // 999, while dark stays 100.
  t[2] = std::max(0, scale_q10(t[2], rb));
  t[1] = kvllite_clamp_between(scale_q10(t[1], rm), 0, t[2] - 1);
  t[0] = kvllite_clamp_between(scale_q10(t[0], rd), 0, t[1] - 1);
}

// Q10 gain y / x of a linear anchor pair with the pipe's divisor rule; a
// curve end of 0 or less has no scale of its own and counts as 4095, as in
// every other reading of the pipe curve.
int32_t pipe_gain(int32_t y_gma, int32_t x_gma, int32_t max_x) {
  const int32_t den = kvllite_linear_gx(x_gma, max_x);
  if (den == 0) return kGainNone;
  // The x side is already linear in den, so y is made linear too before the Q10 division, which
  // truncates.
  return kvllite_sat_i32(int64_t{lin(y_gma)} * KVLLITE_Q10_ONE / den);
}

}  // namespace

// Fills the dispatched anchors in gamma and linear form, then the gain and dr indices. The stages
// depend on their order: dispatch, optional ratios, optional GTM disable, gains. It has to run
// before gen_cae_glb_curve, whose bright-end steps read the background bright anchor, and before
// the cascade step, which reads the anchors and gain_index_kvl.
void anchor_init(const kvllite_ls_ctx_t& c) {
  kvllite_cmn_t* cmn = c.cmn;
  const kvllite_prepro_pipe_t* p = c.pipe;
  kvllite_local_stat_t* ls = c.ls;
  const dispatcher_t D{p, gma(p->max_x)};
  // Limits the knot count to 257 for both tone curve loops below; a count of zero or less makes
  // them do nothing.
  const int32_t pts = std::min(p->tone_curve_point_num, KVLLITE_LS_POINTS_257);

  if (p->ctrl_enable == 2 && pts > 0) {
    for (int32_t i = 0; i < pts; ++i) {
      // Only x goes through the dispatcher, since the LTM axis concerns input codes. The y values
      // are output levels and are copied as they are, here and for the anchors below.
      ls->tone_curve_gma_x_dispatch[i] = D(p->tone_curve_gma_x[i]);
      ls->tone_curve_gma_y_dispatch[i] = p->tone_curve_gma_y[i];
      ls->tone_curve_lnr_x_dispatch[i] = lin(ls->tone_curve_gma_x_dispatch[i]);
      ls->tone_curve_lnr_y_dispatch[i] = lin(p->tone_curve_gma_y[i]);
    }
    const int32_t* arr[4] = {ls->tone_curve_gma_x_dispatch, ls->tone_curve_gma_y_dispatch,
                             ls->tone_curve_lnr_x_dispatch, ls->tone_curve_lnr_y_dispatch};
    const char* names[4] = {"tone_curve_gma_x_dispatch", "tone_curve_gma_y_dispatch", "tone_curve_lnr_x_dispatch",
                            "tone_curve_lnr_y_dispatch"};
    for (int32_t k = 0; k < 4; ++k)
      KVL_LOGC(cmn, "cae curve mode. %s: %d/%d/%d/%d/%d/%d/%d\n", names[k], arr[k][0], arr[k][1], arr[k][2], arr[k][3],
               arr[k][4], arr[k][5], arr[k][6]);
  }

  // Foreground, then background anchors (dark, mid, bright).
  const int32_t fx[3] = {p->dark_tone, p->mid_tone, p->bright_tone};
  const int32_t fy[3] = {p->dark_tone_th, p->mid_tone_th, p->bright_tone_th};
  const int32_t bx[3] = {p->dark_tone_bg, p->mid_tone_bg, p->bright_tone_bg};
  const int32_t by[3] = {p->dark_tone_th_bg, p->mid_tone_th_bg, p->bright_tone_th_bg};
  // Index 0 is dark, 1 mid and 2 bright in each anchor array; the curve steps rely on this order,
  // for instance when they take element 2 as the bright point.
  for (int32_t k = 0; k < 3; ++k) {
    ls->dispatched_anchor_x_gma[k] = D(fx[k]);
    ls->dispatched_anchor_y_gma[k] = fy[k];
    ls->dispatched_anchor_x_gma_bg[k] = D(bx[k]);
    ls->dispatched_anchor_y_gma_bg[k] = by[k];
  }
  KVL_LOGC(cmn, "pipe_anchor_x_gma: %d %d %d\n", fx[0], fx[1], fx[2]);
  KVL_LOGC(cmn, "pipe_anchor_y_gma: %d %d %d\n", fy[0], fy[1], fy[2]);
  KVL_LOGC(cmn, "dispatched_anchor_x_gma: %d %d %d\n", ls->dispatched_anchor_x_gma[0], ls->dispatched_anchor_x_gma[1],
           ls->dispatched_anchor_x_gma[2]);
  KVL_LOGC(cmn, "dispatched_anchor_y_gma: %d %d %d\n", ls->dispatched_anchor_y_gma[0], ls->dispatched_anchor_y_gma[1],
           ls->dispatched_anchor_y_gma[2]);
  // The linear copies come from the dispatched gamma values, so this has to follow the loop that
  // fills them.
  for (int32_t k = 0; k < 3; ++k) {
    ls->dispatched_anchor_x_lnr[k] = lin(ls->dispatched_anchor_x_gma[k]);
    ls->dispatched_anchor_y_lnr[k] = lin(ls->dispatched_anchor_y_gma[k]);
  }
  KVL_LOGC(cmn, "dispatched_anchor_x_lnr: %d %d %d\n", ls->dispatched_anchor_x_lnr[0], ls->dispatched_anchor_x_lnr[1],
           ls->dispatched_anchor_x_lnr[2]);
  KVL_LOGC(cmn, "dispatched_anchor_y_lnr: %d %d %d\n", ls->dispatched_anchor_y_lnr[0], ls->dispatched_anchor_y_lnr[1],
           ls->dispatched_anchor_y_lnr[2]);
  KVL_LOGC(cmn, "pipe_anchor_x_gma_bg: %d %d %d\n", bx[0], bx[1], bx[2]);
  KVL_LOGC(cmn, "pipe_anchor_y_gma_bg: %d %d %d\n", by[0], by[1], by[2]);
  KVL_LOGC(cmn, "dispatched_anchor_x_gma_bg: %d %d %d\n", ls->dispatched_anchor_x_gma_bg[0],
           ls->dispatched_anchor_x_gma_bg[1], ls->dispatched_anchor_x_gma_bg[2]);
  KVL_LOGC(cmn, "dispatched_anchor_y_gma_bg: %d %d %d\n", ls->dispatched_anchor_y_gma_bg[0],
           ls->dispatched_anchor_y_gma_bg[1], ls->dispatched_anchor_y_gma_bg[2]);
  for (int32_t k = 0; k < 3; ++k) {
    ls->dispatched_anchor_x_lnr_bg[k] = lin(ls->dispatched_anchor_x_gma_bg[k]);
    ls->dispatched_anchor_y_lnr_bg[k] = lin(ls->dispatched_anchor_y_gma_bg[k]);
  }
  KVL_LOGC(cmn, "dispatched_anchor_x_lnr_bg: %d %d %d\n", ls->dispatched_anchor_x_lnr_bg[0],
           ls->dispatched_anchor_x_lnr_bg[1], ls->dispatched_anchor_x_lnr_bg[2]);
  KVL_LOGC(cmn, "dispatched_anchor_y_lnr_bg: %d %d %d\n", ls->dispatched_anchor_y_lnr_bg[0],
           ls->dispatched_anchor_y_lnr_bg[1], ls->dispatched_anchor_y_lnr_bg[2]);

  // These two gains use the raw pipe anchors rather than the dispatched ones, so scaling the
  // dispatched anchors does not reach them; the ratio block corrects them separately.
  int32_t gp_d = pipe_gain(p->dark_tone_th, p->dark_tone, p->max_x);
  int32_t gp_m = pipe_gain(p->mid_tone_th, p->mid_tone, p->max_x);

  if (c.local[kLocalRatioEnable] == 1) {
    int32_t r[6];
    // A zero ratio word means 1.0, so an unset word leaves its anchor unscaled and r[0] and r[1]
    // can be used as divisors below.
    for (int32_t k = 0; k < 6; ++k) r[k] = c.local[kLocalRatios + k] == 0 ? KVLLITE_Q10_ONE : c.local[kLocalRatios + k];
    KVL_LOGC(cmn, "anchor ratio: dt_x=%d, mt_x=%d, bt_x=%d, dt_y=%d, mt_y=%d, bt_y=%d\n", r[0], r[1], r[2], r[3], r[4],
             r[5]);
    // Ratios apply to linear light, so the linear triples are scaled first and the gamma triples
    // are then rebuilt from them. Reversing that would leave the two forms disagreeing.
    scale_triple(ls->dispatched_anchor_x_lnr, r[0], r[1], r[2]);
    scale_triple(ls->dispatched_anchor_y_lnr, r[3], r[4], r[5]);
    scale_triple(ls->dispatched_anchor_x_lnr_bg, r[0], r[1], r[2]);
    scale_triple(ls->dispatched_anchor_y_lnr_bg, r[3], r[4], r[5]);
    for (int32_t k = 0; k < 3; ++k) {
      ls->dispatched_anchor_x_gma[k] = gma(ls->dispatched_anchor_x_lnr[k]);
      ls->dispatched_anchor_y_gma[k] = gma(ls->dispatched_anchor_y_lnr[k]);
      ls->dispatched_anchor_x_gma_bg[k] = gma(ls->dispatched_anchor_x_lnr_bg[k]);
      ls->dispatched_anchor_y_gma_bg[k] = gma(ls->dispatched_anchor_y_lnr_bg[k]);
    }
    const int32_t* t;
    t = ls->dispatched_anchor_x_lnr;
    KVL_LOGC(cmn, "new anchorX (lnr) %d, %d, %d\n", t[0], t[1], t[2]);
    t = ls->dispatched_anchor_y_lnr;
    KVL_LOGC(cmn, "new anchorY (lnr) %d, %d, %d\n", t[0], t[1], t[2]);
    t = ls->dispatched_anchor_x_gma;
    KVL_LOGC(cmn, "new anchorX (gma) %d, %d, %d\n", t[0], t[1], t[2]);
    t = ls->dispatched_anchor_y_gma;
    KVL_LOGC(cmn, "new anchorY (gma) %d, %d, %d\n", t[0], t[1], t[2]);
    t = ls->dispatched_anchor_x_lnr_bg;
    KVL_LOGC(cmn, "new anchorX bg (lnr) %d, %d, %d\n", t[0], t[1], t[2]);
    t = ls->dispatched_anchor_y_lnr_bg;
    KVL_LOGC(cmn, "new anchorY bg (lnr) %d, %d, %d\n", t[0], t[1], t[2]);
    t = ls->dispatched_anchor_x_gma_bg;
    KVL_LOGC(cmn, "new anchorX bg (gma) %d, %d, %d\n", t[0], t[1], t[2]);
    t = ls->dispatched_anchor_y_gma_bg;
    KVL_LOGC(cmn, "new anchorY bg (gma) %d, %d, %d\n", t[0], t[1], t[2]);
    // A gain is y / x, so it scales by the y ratio over the x ratio: 2048 with r[3] = 1536 and
    // r[0] = 1024 becomes 3072. The ordering limits of scale_triple are not applied here.
    gp_d = kvllite_sat_i32(int64_t{gp_d} * r[3] / r[0]);
    gp_m = kvllite_sat_i32(int64_t{gp_m} * r[4] / r[1]);
  }

  int32_t ga_d = 0;
  int32_t ga_m = 0;
  // With GTM disabled, y is set to x in both forms, making each anchor an identity point. This
  // comes after the ratios so that it also overrides the scaled y values.
  if (cmn->p_param_using_flow->w[kFlowGtmDisable] == 1) {
    for (int32_t k = 0; k < 3; ++k) {
      ls->dispatched_anchor_y_lnr[k] = ls->dispatched_anchor_x_lnr[k];
      ls->dispatched_anchor_y_gma[k] = ls->dispatched_anchor_x_gma[k];
      ls->dispatched_anchor_y_lnr_bg[k] = ls->dispatched_anchor_x_lnr_bg[k];
      ls->dispatched_anchor_y_gma_bg[k] = ls->dispatched_anchor_x_gma_bg[k];
    }
    // The custom tone curve is flattened to the identity as well, because the cascade step may
    // draw its curve from these knots instead of the anchors.
    if (p->ctrl_enable == 2) {
      for (int32_t i = 0; i < pts; ++i) {
        ls->tone_curve_gma_y_dispatch[i] = ls->tone_curve_gma_x_dispatch[i];
        ls->tone_curve_lnr_y_dispatch[i] = ls->tone_curve_lnr_x_dispatch[i];
      }
    }
    KVL_LOGC(cmn, "GTMDisable, set anchor to lnr.\n");
    // Identity anchors mean unit gain, set directly so that zero anchors or the 4.0 fallback
    // cannot give another value.
    gp_d = gp_m = ga_d = ga_m = KVLLITE_Q10_ONE;
  } else {
    // Unlike the pipe gains, these use the dispatched linear anchors after any ratio scaling, so
    // they need no correction of their own.
    ga_d = kvllite_sat_i32(kvllite_div0_64(int64_t{ls->dispatched_anchor_y_lnr[0]} * KVLLITE_Q10_ONE,
                                           ls->dispatched_anchor_x_lnr[0]));
    ga_m = kvllite_sat_i32(kvllite_div0_64(int64_t{ls->dispatched_anchor_y_lnr[1]} * KVLLITE_Q10_ONE,
                                           ls->dispatched_anchor_x_lnr[1]));
  }

  int32_t gi_cae = kGainNone;
  int32_t gi_kvl = kGainNone;
  const int32_t mode = c.local[kLocalGainIdxMode];
  // Mode 0 takes the dark gain, 1 the mid gain, 2 the larger, and the result is raised to at least
  // 1.0. With dark 1500 and mid 900 the modes give 1500, 1024 and 1500. For other modes both
  // indices stay at 4096.
  if (mode >= 0 && mode <= 2) {
    gi_cae = mode == 0 ? gp_d : mode == 1 ? gp_m : std::max(gp_d, gp_m);
    gi_kvl = mode == 0 ? ga_d : mode == 1 ? ga_m : std::max(ga_d, ga_m);
    gi_cae = std::max(gi_cae, KVLLITE_Q10_ONE);
    gi_kvl = std::max(gi_kvl, KVLLITE_Q10_ONE);
  }
  ls->gain_index_cae = gi_cae;
  ls->gain_index_kvl = gi_kvl;
  // The tuned word acts as a lower limit on the DR value from the CAE state.
  ls->dr_index = std::max(c.cae_state->DR, c.local[kLocalDrFloor]);
  KVL_LOGC(cmn, "gain_index_cae: %d, gain_index_kvl: %d, dr_index: %d\n", ls->gain_index_cae, ls->gain_index_kvl,
           ls->dr_index);
}

namespace {

// Replaces the part of the glb curve above output level 3000 with a rational Bezier bend to white,
// steered by the background bright gain. It edits the curve in place, so the CAE curve must
// already be resampled into it.
void gen_global_turning_curve_from_bright(const kvllite_ls_ctx_t& c) {
  kvllite_local_stat_t* ls = c.ls;
  int32_t* glb = ls->cae_glb_curve;
  const int32_t* a = kvllite_axis129;
  // Inverse lookup: the curve is passed as the x table and the axis as the y table, giving the
  // input code at which the output reaches 3000.
  const int32_t t = lut_interp_int(glb, a, kTurnLevel, KVLLITE_LS_POINTS_129);
  const int32_t yb = ls->dispatched_anchor_y_gma_bg[2];
  const int32_t xb = ls->dispatched_anchor_x_gma_bg[2];
  const int32_t g_bt = xb == 0 ? 0 : kvllite_sat_i32(kvllite_div_half_away(int64_t{yb} * KVLLITE_Q10_ONE, xb));
  KVL_LOGC(c.cmn, "bt_gain_gamma(1024 based): %d(%d/%d)\n", g_bt, yb, xb);
  // Segment of the turning level; a curve that starts at 3000 already gives
  // T = 0 and the segment -1, so the turn starts at the first point.
  const int32_t k = (t - 1) >= 0 ? (t - 1) / 32 : -1;
  // Index k + 1 is the first axis point at or above t: t = 2000 gives k = 62 and the point at
  // 2016. The bend starts from the curve's own value there, so the two parts join.
  const int32_t g1 = glb[k + 1];
  const int32_t px[3] = {a[k + 1], g1, KVLLITE_CODE_MAX};
  // The middle control point sits at x = g1 with height g1 times the bright gain, but not below
  // g1. With g1 = 3000 and a gain of 1229 it is (3000, 3600).
  const int32_t py[3] = {g1, std::max(kvllite_sat_i32(int64_t{g1} * g_bt / KVLLITE_Q10_ONE), g1), KVLLITE_CODE_MAX};
  // The middle weight of 2 pulls the curve closer to the middle control point than equal weights
  // would.
  const int32_t w[3] = {1, 2, 1};
  KVL_LOGC(c.cmn, "pt_x: %d %d %d, pt_y: %d %d %d \n", px[0], px[1], px[2], py[0], py[1], py[2]);
  KVL_LOGC(c.cmn, "pt_x: %d %d %d, pt_y: %d %d %d \n", px[0], px[1], px[2], py[0], py[1], py[2]);
  int32_t bx[21];
  int32_t by[21];
  bezier_rational_quad_21(px, py, w, bx, by);
  if (kvllite_log_gate_open()) {
    // Each value needs at most 12 characters, the 11 of -2147483648 plus a space, and the extra
    // byte holds the terminator.
    char lx[21 * 12 + 1];
    char ly[21 * 12 + 1];
    int px_pos = 0;
    int py_pos = 0;
    for (int32_t i = 0; i < 21; ++i) {
      px_pos += snprintf(lx + px_pos, sizeof(lx) - static_cast<size_t>(px_pos), "%d ", bx[i]);
      py_pos += snprintf(ly + py_pos, sizeof(ly) - static_cast<size_t>(py_pos), "%d ", by[i]);
    }
    KVL_LOGC(c.cmn, "bezier_x: %s\n", lx);
    KVL_LOGC(c.cmn, "bezier_y: %s\n", ly);
  }
  // Fills points k + 2 to 127, which is 126 - k of them; k = 62 gives the 64 points 64..127. When
  // the turn falls in the last segments nothing is left to fill.
  if (126 - k > 0) curve_resample_linear(bx, by, 21, a + k + 2, glb + k + 2, 126 - k);
  // White is set before the pass below, which then lifts each later point to the identity and to
  // one above its predecessor, capped at 4095.
  glb[KVLLITE_LS_POINTS_129 - 1] = KVLLITE_CODE_MAX;
  // glb[k + 1] is the resampled CAE curve as it came, whatever a restored
  // record put there.
  for (int32_t j = k + 2; j < KVLLITE_LS_POINTS_129; ++j)
    glb[j] = std::min(KVLLITE_CODE_MAX, std::max({glb[j], a[j], kvllite_sat_i32(int64_t{glb[j - 1]} + 1)}));
}

// Last shaping of the glb curve, chosen by m: a straight bright end, a weighted lift toward the
// identity, or a plain limit to the range from identity to white.
void gen_global_glb_curve_proc(const kvllite_ls_ctx_t& c) {
  kvllite_local_stat_t* ls = c.ls;
  int32_t* glb = ls->cae_glb_curve;
  const int32_t* a = kvllite_axis129;
  const int32_t m = c.rsv1[11];
  const int32_t gw = c.cmn->p_param_using_global->w[kGlobalGlbBlendWeight];
  // Q10 weight of the curve against the identity, held to 0..1024. It is logged in each mode but
  // affects the curve only in mode 2.
  const int32_t w = gw <= 0 ? 0 : gw > 1023 ? KVLLITE_Q10_ONE : gw;
  const int32_t x_bt = ls->dispatched_anchor_x_gma_bg[2];
  const int32_t y_bt = ls->dispatched_anchor_y_gma_bg[2];
  if (m == 1) {
    for (int32_t i = 0; i < KVLLITE_LS_POINTS_129; ++i) {
      // From the bright anchor upward the curve becomes a straight line to white. With the anchor
      // at (3000, 3500), input 3552 gives about 3800.
      const int32_t v = a[i] < x_bt ? glb[i] : interp_int(x_bt, KVLLITE_CODE_MAX, y_bt, KVLLITE_CODE_MAX, a[i]);
      glb[i] = std::clamp(v, a[i], KVLLITE_CODE_MAX);
    }
  } else if (m == 2) {
    for (int32_t i = 0; i < KVLLITE_LS_POINTS_129; ++i) {
      // Only points below the identity are blended. At w = 512, a value of 1000 at input 1216
      // becomes 1108; w = 0 lifts it fully to 1216 and w = 1024 keeps 1000, so this mode can leave
      // points below the identity.
      if (glb[i] < a[i])
        glb[i] = kvllite_sat_i32(
            kvllite_div_half_away(int64_t{glb[i]} * w + int64_t{a[i]} * (KVLLITE_Q10_ONE - w), KVLLITE_Q10_ONE));
      glb[i] = std::min(glb[i], KVLLITE_CODE_MAX);
    }
  } else {
    // Any other mode value lands here and raises points below the identity up to it.
    for (int32_t i = 0; i < KVLLITE_LS_POINTS_129; ++i) glb[i] = std::clamp(glb[i], a[i], KVLLITE_CODE_MAX);
  }
  KVL_LOGC(c.cmn, "glb curve[mode %d/%d]: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", m, w,
           glb[0], glb[8], glb[16], glb[24], glb[32], glb[40], glb[48], glb[56], glb[64], glb[72], glb[80], glb[88],
           glb[96], glb[104], glb[112], glb[120], glb[128]);
}

}  // namespace

void gen_cae_glb_curve(const kvllite_ls_ctx_t& c) {
  // The CAE target curve has 17 knots on its own axis; with 17 statistics
  // bins that axis is the statistics curve axis.
  static_assert(KVLLITE_CAE_PT_NUM == KVLLITE_AXIS17_PTS && KVLLITE_LS_POINTS_129 == KVLLITE_AXIS129_PTS);
  // The lane routine reports whether it produced the curve; on false the general resampler writes
  // the same 129 points from the same knots.
  if (!curve_lanes::resample_axis17_to_129(c.cae_out->cae_curve_axis, c.cae_out->cae_curve_fg, c.ls->cae_glb_curve))
    curve_resample_linear(c.cae_out->cae_curve_axis, c.cae_out->cae_curve_fg, KVLLITE_CAE_PT_NUM, kvllite_axis129,
                          c.ls->cae_glb_curve, KVLLITE_LS_POINTS_129);
  // The optional turn goes before the final shaping, which therefore works on the turned curve. In
  // shaping mode 1 the line from the bright anchor replaces whatever part of the turn lies above
  // that anchor.
  if (c.rsv0[0] == 1) gen_global_turning_curve_from_bright(c);
  gen_global_glb_curve_proc(c);
}
