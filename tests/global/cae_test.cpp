/*
 * Checks the CAE stage, which turns dark, mid and bright anchors plus tuning words into 17-point
 * foreground and background curves. Some tests call single steps directly, such as anchor
 * selection, axis layout or face gain; others run whole frames. CaeRig wires up zeroed blocks and
 * runs kvllite_init_cae once, after which a test sets anchors, edits tuning words and calls calc()
 * once per frame. st and out persist between those calls, so the held and customized results
 * depend on the frames run before. The remaining tests draw random or extreme inputs and compare a
 * restored state with one that ran through.
 */
#include "global/cae.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <limits>
#include <random>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "global/cae_anchors.h"
#include "global/cae_curve_dispatch.h"
#include "global/cae_curve_gen.h"
#include "global/cae_steps.h"
#include "global/local_stat.h"
#include "pipeline/flow_info.h"
#include "platform/axis.h"
#include "platform/gamma.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "platform/log_encode.h"
#include "prepro/ae.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"
#include "support/log_capture.h"

namespace {

// Owns every block the stage reads or writes; cmn, in and ob hold only raw pointers into them.
// Keep the rig in place and pass it by reference, because in points at the members met and ae.
struct CaeRig {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_global_param_t> global = std::make_unique<kvllite_global_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_face_param_t> face = std::make_unique<kvllite_face_param_t>();
  std::unique_ptr<kvllite_cae_state_t> st = std::make_unique<kvllite_cae_state_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_cae_out_t> out = std::make_unique<kvllite_cae_out_t>();
  kvllite_prepro_metering_t met{};
  kvllite_prepro_ae_t ae{};
  kvllite_flow_info_t flow{};
  kvllite_cae_in_t in{};
  kvllite_cae_out_block_t ob{};

  CaeRig() {
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    std::memset(common.get(), 0, sizeof(*common));
    std::memset(flowp.get(), 0, sizeof(*flowp));
    std::memset(global.get(), 0, sizeof(*global));
    std::memset(local.get(), 0, sizeof(*local));
    std::memset(face.get(), 0, sizeof(*face));
    std::memset(st.get(), 0, sizeof(*st));
    std::memset(pipe.get(), 0, sizeof(*pipe));
    std::memset(stat.get(), 0, sizeof(*stat));
    std::memset(out.get(), 0, sizeof(*out));
    cmn->p_common_param = common.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_global = global.get();
    cmn->p_param_using_local = local.get();
    cmn->p_param_using_face = face.get();
    // Has to follow the memset of stat, which would wipe the defaults again.
    kvllite_stat_write_defaults(stat.get());
    in = kvllite_cae_in_t{&met, pipe.get(), nullptr, stat.get(), nullptr, nullptr, &ae};
    // No local statistics block by default; the test that needs one sets ob.local_stat itself.
    ob = kvllite_cae_out_block_t{out.get(), nullptr};
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
    pipe->max_x = 4095;
    std::memcpy(pipe->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, sizeof(pipe->ltm_x_axis));
    pipe->evc_curve_enable = 1;
    // Init comes last because it receives cmn, in, ob and flow, so the parameter pointers and
    // default records must be in place. It also fills st, including the log_query_axis that a
    // later test reads.
    kvllite_init_cae(cmn.get(), st.get(), &in, &ob, &flow);
  }
  // Returns a reference to word k of reserve table lut, so tests can write tuning words in place:
  // the tables lie one after another, KVLLITE_BCEINT_LUT_WORDS apart.
  int32_t& bce(int lut, int k) { return common->w[KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * lut + k]; }
  // Puts each anchor on the identity by giving x and its target, the _th field, the same value, in
  // gamma codes and in linear ones. The fields must agree, since some steps read the gamma form
  // and others the linear form.
  void anchors(int d, int m, int b) {
    pipe->dark_tone = pipe->dark_tone_th = d;
    pipe->mid_tone = pipe->mid_tone_th = m;
    pipe->bright_tone = pipe->bright_tone_th = b;
    pipe->dark_tone_bg = pipe->dark_tone_th_bg = d;
    pipe->mid_tone_bg = pipe->mid_tone_th_bg = m;
    pipe->bright_tone_bg = pipe->bright_tone_th_bg = b;
    pipe->dark_tone_lnr = kvllite_linear_of(d);
    pipe->mid_tone_lnr = kvllite_linear_of(m);
    pipe->bright_tone_lnr = kvllite_linear_of(b);
    pipe->dark_tone_th_lnr = pipe->dark_tone_lnr;
    pipe->mid_tone_th_lnr = pipe->mid_tone_lnr;
    pipe->bright_tone_th_lnr = pipe->bright_tone_lnr;
    for (int k = 0; k < 3; ++k) {
      // The linear background anchors do not depend on d, m and b: x is 700, 1400, 2100 and the
      // target 800, 1600, 2400. That is why later tests expect the bright background anchor at the
      // gamma code of 2100.
      pipe->tone_bg_lnr[k] = (k + 1) * 700;
      pipe->tone_th_bg_lnr[k] = (k + 1) * 800;
    }
  }
  void calc() { kvllite_calc_cae(cmn.get(), st.get(), &in, &ob, &flow); }
};

// Without tuning the pipe anchors pass through, framed by 0 and 4095. The same state is then
// reused for the two tuned cases, so each call has to overwrite the anchors fully.
TEST(CaeAnchors, PipeZovAndShift) {
  CaeRig r;
  r.anchors(1000, 2000, 3000);
  set_anchorX_anchorY(r.cmn.get(), r.st.get(), r.pipe.get(), 0);
  const int32_t expect[5] = {0, 1000, 2000, 3000, 4095};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(r.st->anchorX[k], expect[k]);
    EXPECT_EQ(r.st->anchorY[k], expect[k]);
  }
  r.local->w[3] = 1;  // own-AE anchors on the identity
  set_anchorX_anchorY(r.cmn.get(), r.st.get(), r.pipe.get(), 0);
  // The own-AE mid anchor is a fixed linear 1228, gamma 2368. Dark is held one linear code below
  // it, 1227, which is gamma 2367. The bright anchor keeps its pipe value.
  EXPECT_EQ(r.st->anchorX[2], 2368);
  EXPECT_EQ(r.st->anchorY[2], 2368);
  EXPECT_EQ(r.st->anchorX[1], 2367);
  EXPECT_EQ(r.st->anchorY[1], 2367);
  EXPECT_EQ(r.st->anchorX[3], 3000);
  r.local->w[3] = 0;
  // Word 246 turns the scaling on and 249 is the one scale set, 512 / 1024 = 0.5. The scales left
  // at 0 do not pull their anchors to 0: 1000 and 2000 only lose one code on the way to linear and
  // back.
  r.local->w[246] = 1;
  r.local->w[249] = 512;  // bt_x halves the linear bright x
  set_anchorX_anchorY(r.cmn.get(), r.st.get(), r.pipe.get(), 0);
  EXPECT_EQ(r.st->anchorX[1], 999);
  EXPECT_EQ(r.st->anchorX[2], 1999);
  EXPECT_EQ(r.st->anchorX[3], 2188);
  EXPECT_EQ(r.st->anchorY[3], 2999);  // y unscaled: the truncations only
}

// Own-AE anchors from pipe anchors far outside the codes: mid x 100 is
// linear 1, mid y saturates, so mid_gain = (2^31 - 1) * 1024; dark x also
// saturates and mid_gain * dx is held at its far limit instead of wrapping,
// so t >= dy and dark_gain 1024. New mid x 1257472 / mid_gain = 0, dark y
// min(1228, 1227) = 1227 (gamma 2367), dark x 1227 * 1024 / mid_gain = 0.
TEST(CaeAnchors, ZovGainProductOfFarAnchorsSaturates) {
  CaeRig r;
  r.anchors(1000, 2000, 3000);
  // Only gamma fields are overwritten here. The linear fields still describe 1000, 2000 and 3000,
  // and the bright anchor, left alone, still comes out as 3000.
  r.pipe->dark_tone = std::numeric_limits<int32_t>::max();
  r.pipe->mid_tone = 100;
  r.pipe->mid_tone_th = std::numeric_limits<int32_t>::max();
  r.local->w[3] = 1;
  set_anchorX_anchorY(r.cmn.get(), r.st.get(), r.pipe.get(), 0);
  EXPECT_EQ(r.st->anchorX[1], 0);
  EXPECT_EQ(r.st->anchorX[2], 0);
  EXPECT_EQ(r.st->anchorY[1], 2367);
  EXPECT_EQ(r.st->anchorY[2], 2368);
  EXPECT_EQ(r.st->anchorX[3], 3000);
}

// anchor_process converts in place: after the call the tone_lnr fields hold gamma codes, for
// example 2157 for linear 1000. Calling it again without refilling them would convert twice, so
// callers must fill linear values first.
TEST(CaeAnchors, AnchorProcessRestraintOffAndOn) {
  CaeRig r;
  kvllite_cae_cust_t c{};
  c.tone_lnr[0] = c.tone_th_lnr[0] = 1000;
  c.tone_lnr[1] = c.tone_th_lnr[1] = 2000;
  c.tone_lnr[2] = c.tone_th_lnr[2] = 3000;
  anchor_process(r.cmn.get(), r.pipe.get(), &c);
  const int32_t g[3] = {2157, 2956, 3554};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(c.tone_lnr[k], g[k]);
    EXPECT_EQ(c.tone_th_lnr[k], g[k]);
    EXPECT_EQ(c.anchorX[k + 1], g[k]);
  }
  EXPECT_EQ(c.anchorX[4], 4095);
  EXPECT_EQ(c.anchorY[4], 4095);
  // Restraint: mid gain 2.0 (1000 -> 2000), dark gain 1.0.
  r.bce(41, 0) = 1;
  // Value 1 selects customization with slope restraint; the later tests use 2 for customization
  // without it.
  r.bce(41, 2) = 1;
  kvllite_cae_cust_t s{};
  s.tone_lnr[0] = 250;
  s.tone_th_lnr[0] = 500;
  s.tone_lnr[1] = 1000;
  s.tone_th_lnr[1] = 2000;
  s.tone_lnr[2] = 3000;
  s.tone_th_lnr[2] = 3000;
  // The restraint keeps the mid gain but moves the point down: 1000 -> 2000 becomes 500 -> 1000,
  // still a gain of 2.0. Dark is placed one code below on the same slope, and bright keeps its x
  // of 3000.
  anchor_process(r.cmn.get(), r.pipe.get(), &s);
  // y1 = min(1000, 999) = 999; x: 999 / 2 = 499, 1000 / 2 = 500, 3000.
  EXPECT_EQ(s.anchorY[1], kvllite_gamma_of(999));
  EXPECT_EQ(s.anchorY[2], kvllite_gamma_of(1000));
  EXPECT_EQ(s.anchorX[1], kvllite_gamma_of(499));
  EXPECT_EQ(s.anchorX[2], kvllite_gamma_of(500));
  EXPECT_EQ(s.anchorX[3], kvllite_gamma_of(3000));
}

// Layout 2 packs 128 steps of 16 codes below 2048 and 16 steps of 128 above, 145 points in all.
// Layout 1 has 33 points and any other value, here 7, gives 17.
TEST(CaeCurve, UniLayouts) {
  kvllite_cae_uni_axis_t ax;
  cae_uni_axis(2, 4095, &ax);
  ASSERT_EQ(ax.n, 145);
  EXPECT_EQ(ax.x[127], 2032);
  EXPECT_EQ(ax.x[128], 2048);
  EXPECT_EQ(ax.x[129], 2176);
  EXPECT_EQ(ax.x[143], 3968);
  EXPECT_EQ(ax.x[144], 4095);
  EXPECT_EQ(ax.ramp[1], 15);
  EXPECT_EQ(ax.ramp[2], 31);
  EXPECT_EQ(ax.ramp[127], 2031);
  // The expected values fit two halves of 2047 each, truncated. Index 129 is 2047 + 2047 / 16 =
  // 2174, and index 143 is 2047 + 15 * 2047 / 16 = 3966. The two halves would add up to 4094, so
  // the end is 4095 by rule.
  EXPECT_EQ(ax.ramp[128], 2047);
  EXPECT_EQ(ax.ramp[129], 2174);
  EXPECT_EQ(ax.ramp[143], 3966);
  EXPECT_EQ(ax.ramp[144], 4095);
  // max_x scales the ramp alone: x still runs to 4095 while the ramp ends at 2000.
  cae_uni_axis(1, 2000, &ax);
  EXPECT_EQ(ax.n, 33);
  EXPECT_EQ(ax.x[31], 3968);
  EXPECT_EQ(ax.x[32], 4095);
  EXPECT_EQ(ax.ramp[31], 31 * 2000 / 32);
  EXPECT_EQ(ax.ramp[32], 2000);
  cae_uni_axis(7, 4095, &ax);
  EXPECT_EQ(ax.n, 17);
  EXPECT_EQ(ax.ramp[15], 15 * 4095 / 16);
  // max_x of 0 or less has no gamma scale.
  EXPECT_EQ(cae_max_x_gma(0), 0);
  EXPECT_EQ(cae_max_x_gma(-5), 0);
  EXPECT_EQ(cae_max_x_gma(4095), 4095);
}

TEST(CaeCurve, NormalIdentityOnTheLinearLtmAxis) {
  CaeRig r;
  r.anchors(1000, 2000, 3000);
  r.calc();
  EXPECT_EQ(r.out->cae_curve_fg[0], 0);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(r.out->cae_curve_fg[i], 256 * i + 1) << i;
  EXPECT_EQ(r.out->cae_curve_fg[16], 4095);
  EXPECT_EQ(r.out->bin_num, 17);
  EXPECT_EQ(r.out->action_taken, 1);
  // The first segment of the Bezier is straight from (0, 0) to the dark anchor.
  EXPECT_EQ(r.out->uni_curve_y[0], 0);
  EXPECT_EQ(r.out->uni_curve_y[16], 4095);
  // The curve must never fall. A dip would reverse the order of tones.
  for (int i = 1; i < 17; ++i) EXPECT_GE(r.out->uni_curve_y[i], r.out->uni_curve_y[i - 1]);
  // GTM disabled: the statistics axis for the result.
  r.flowp->w[28] = 1;
  r.calc();
  for (int i = 0; i < 17; ++i) EXPECT_EQ(r.out->cae_curve_fg[i], kvllite_axis17[i]) << i;
}

// The log of each Bezier mode: NORMAL gives the whole 32-point curve, BTC
// only the listed points with its closing point.
TEST(CaeCurve, BezierModeLogs) {
  // Starts from a clean log setup and ends with another reset, so that neither the capture
  // function nor its lines carry over between tests.
  kvllite_log_reset();
  kvllite_log_install_print(kvltest::capture_print);
  for (const int32_t mode : {KVLLITE_GEN_CURVE_MODE_NORMAL, KVLLITE_GEN_CURVE_MODE_BTC}) {
    CaeRig r;
    r.anchors(1000, 2000, 3000);
    r.pipe->gen_curve_mode = mode;
    // Cleared after the rig is built, so lines printed by init do not enter the counts.
    kvltest::clear_lines();
    r.calc();
    const bool btc = mode == KVLLITE_GEN_CURVE_MODE_BTC;
    EXPECT_EQ(kvltest::has_line("] GEN_CURVE_MODE_BTC\n"), btc);
    EXPECT_EQ(kvltest::count_lines("outCurveX[32]: "), btc ? 0 : 1);
    // The leading bracket and the full field name keep outputCurveX apart from outCurveX and
    // outputCurveTempX, which would otherwise blur the counts. The eight BTC lines include the
    // closing point 31; point 30 is not among them.
    EXPECT_EQ(kvltest::count_lines("] outputCurveX["), btc ? 8 : 0);
    EXPECT_EQ(kvltest::count_lines("] outputCurveX[31]: 4095, outputCurveY[31]: 4095"), btc ? 1 : 0);
    EXPECT_EQ(kvltest::count_lines("] outputCurveX[30]"), 0);
    EXPECT_EQ(kvltest::count_lines("] outputCurveTempX["), 8);
  }
  kvllite_log_reset();
  kvltest::clear_lines();
}

// In this mode a sixth knot marks where the curve reaches white. It normally sits at real_gct_gma,
// 3600 here, but not below the bright anchor: 2000 would fall short of 3000, so the knot moves up
// to 3000.
TEST(CaeCurve, AtcSixPoints) {
  struct Case {
    int32_t gct;
    int32_t knot4_x;
  };
  for (const Case c : {Case{3600, 3600}, Case{2000, 3000}}) {
    CaeRig r;
    r.anchors(1000, 2000, 3000);
    r.pipe->gen_curve_mode = 3;
    r.pipe->ctrl_enable = 1;
    r.pipe->cae_curve_6p_en = 1;
    r.pipe->real_gct_gma = c.gct;
    // Picks the dense 145-point layout, which gives many samples above the knot to check.
    r.bce(40, 18) = 2;
    r.calc();
    EXPECT_EQ(r.st->anchorX[4], c.knot4_x);
    EXPECT_EQ(r.st->anchorX[5], 4095);
    for (int i = 0; i < r.out->bin_num; ++i) {
      // From the knot onwards the curve must be flat at 4095, whatever x is.
      if (r.out->uni_curve_x[i] >= c.knot4_x) {
        EXPECT_EQ(r.out->uni_curve_y[i], 4095) << i;
      }
    }
  }
  // Both bypass switches: five knots.
  CaeRig b;
  b.anchors(1000, 2000, 3000);
  b.pipe->gen_curve_mode = 3;
  b.pipe->ctrl_enable = 1;
  b.pipe->cae_curve_6p_en = 1;
  b.pipe->real_gct_gma = 3600;
  // With the bypass in force there is no sixth knot, so index 4 is the white end at 4095 again and
  // not the 3600 of real_gct_gma.
  b.flow.is_bypass_ltm = 1;
  b.cmn->sim_use_hint[7] = 1;
  b.calc();
  EXPECT_EQ(b.st->anchorX[4], 4095);
  // An invalid ctrl_enable leaves the uni y at zero.
  CaeRig z;
  z.anchors(1000, 2000, 3000);
  z.pipe->gen_curve_mode = 3;
  z.calc();
  for (int i = 0; i < z.out->bin_num; ++i) EXPECT_EQ(z.out->uni_curve_y[i], 0);
}

// ax.x is passed as both x and y, which makes the curve an identity, so the face gain stays close
// to 1.0 = 1024. The linear face value 500 corresponds to the gamma code 1574.
TEST(CaeFaceGain, GtmDisabledFaceGain) {
  CaeRig r;
  kvllite_cae_uni_axis_t ax;
  cae_uni_axis(2, 4095, &ax);
  r.pipe->ae_face_v[0] = 500;
  r.ae.hdr_ratio = 1000;
  cal_face_v_GTMDisable(r.cmn.get(), r.pipe.get(), &r.ae, ax.x, ax.x, ax.n, r.out.get());
  EXPECT_EQ(r.out->face_lnr_gain, 1022);  // face_v 1574 on the identity
  // Word 3 of the face block switches to the weighted mean of the faces. A face value of 0 must
  // then give a gain of 0 and not a division by zero, even though its weight is 5.
  r.face->w[3] = 1;
  r.pipe->face_v_wt[0] = 5;
  r.pipe->ae_face_v[0] = 0;
  cal_face_v_GTMDisable(r.cmn.get(), r.pipe.get(), &r.ae, ax.x, ax.x, ax.n, r.out.get());
  EXPECT_EQ(r.out->face_lnr_gain, 0);
  // Weighted mean of two faces: (2 * 400 + 2 * 600 + 2) / 4 = 500.
  r.pipe->face_v_wt[0] = 2;
  r.pipe->face_v_wt[1] = 2;
  r.pipe->ae_face_v[0] = 400;
  r.pipe->ae_face_v[1] = 600;
  cal_face_v_GTMDisable(r.cmn.get(), r.pipe.get(), &r.ae, ax.x, ax.x, ax.n, r.out.get());
  EXPECT_EQ(r.out->face_lnr_gain, 1022);
}

TEST(CaeLog, IdentityCurveRemapsToTheAxis) {
  CaeRig r;
  int32_t a[17], b[17], out[17];
  for (int i = 0; i < 17; ++i) a[i] = b[i] = static_cast<int32_t>(kvllite_log_encode_table[kvllite_axis17[i]]);
  // The query axis comes from the state that init filled. The rig zeroed the state before, and 17
  // equal queries could not return the axis.
  eval_curve17_at_x(a, b, r.st->log_query_axis, out);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(out[i], kvllite_axis17[i]) << i;
  // Default linear path leaves the log curve; the replace-central path writes it.
  r.anchors(1000, 2000, 3000);
  // Zero linear mid and bright anchors send the frame down the default linear path. It writes the
  // axis as the curve and leaves bin_num at 0, since no uni curve is built.
  r.pipe->mid_tone_lnr = 0;
  r.pipe->bright_tone_lnr = 0;
  r.calc();
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(r.out->cae_curve_fg[i], kvllite_axis17[i]);
    EXPECT_EQ(r.out->cae_curve_log[i], 0);
  }
  EXPECT_EQ(r.out->bin_num, 0);
}

TEST(CaePaths, FlowsAndAiTone) {
  CaeRig r;
  r.anchors(1000, 2000, 3000);
  r.calc();
  const kvllite_cae_out_t first = *r.out;
  // Neither flow computes. The anchors are moved first, so a recomputed curve would differ from
  // the stored one.
  for (uint32_t f : {3u, 4u}) {
    r.flow.flow_enum = f;
    r.anchors(500, 1500, 3500);
    r.calc();
    EXPECT_EQ(r.out->action_taken, f == 3u ? 3 : 5);
    // Compares the bytes in front of action_taken, because that field is the one thing these flows
    // are expected to change there.
    EXPECT_EQ(0, std::memcmp(r.out.get(), &first, offsetof(kvllite_cae_out_t, action_taken)));
  }
  r.flow.flow_enum = KVLLITE_FLOW_NORMAL;
  r.met.is_aitone_on = 1;
  r.anchors(800, 1800, 3200);
  r.calc();
  int32_t bg[17];
  std::memcpy(bg, r.out->cae_curve_bg, sizeof(bg));
  EXPECT_NE(bg[8], 0);
  EXPECT_EQ(0, std::memcmp(r.out->cae_curve_fg_copy, r.out->cae_curve_fg, sizeof(bg)));
  EXPECT_EQ(r.out->bg_bright_anchor_x_gma, kvllite_gamma_of(2100));
  // With AI tone off the background curve is not refreshed: it keeps the values of the last frame
  // that had it on, although the anchors have moved since.
  r.met.is_aitone_on = 0;
  r.anchors(500, 1500, 3500);
  r.calc();
  EXPECT_EQ(0, std::memcmp(r.out->cae_curve_bg, bg, sizeof(bg)));
  // rsvLut41[0] alone keeps the replace-central path.
  r.bce(41, 0) = 1;
  r.calc();
  EXPECT_EQ(r.st->cust_fg.cust_en, 0);
  EXPECT_EQ(0, std::memcmp(r.st->last_curve_fg, r.out->cae_curve_fg, sizeof(bg)));
}

TEST(CaePaths, CustomizationBackgroundFaults) {
  // AI tone on, background block never filled: the layer's own curve.
  CaeRig r;
  r.anchors(1000, 2000, 3000);
  r.bce(41, 0) = 1;
  r.bce(41, 2) = 2;  // customization, no slope restraint
  r.met.is_aitone_on = 1;
  r.calc();
  EXPECT_EQ(r.out->cust_fg_en, 1);
  EXPECT_EQ(r.out->cust_bg_en, 0);
  // The foreground is customized but the background is not, so the background falls back to the
  // layer's own target curve. The check at index 8 rules out two equal curves of zeros.
  EXPECT_EQ(0, std::memcmp(r.out->cae_curve_bg, r.st->tgt_curve_bg, sizeof(r.out->cae_curve_bg)));
  EXPECT_GT(r.out->cae_curve_bg[8], 0);
  EXPECT_EQ(0, std::memcmp(r.out->cae_curve_fg, r.st->cust_fg.cust_result_curve, sizeof(r.out->cae_curve_fg)));
  // Background anchors filled once, then rsvLut41[1] back to 0: stable.
  CaeRig s;
  s.anchors(1000, 2000, 3000);
  s.bce(41, 0) = 1;
  s.bce(41, 2) = 2;
  // Word 1 fills the background anchors for this frame. Later frames run with it at 0 and work
  // from what the state kept.
  s.bce(41, 1) = 1;
  s.met.is_aitone_on = 1;
  s.calc();
  const int32_t bx = s.out->bg_bright_anchor_x_gma;
  const int32_t mt = s.out->cust_bg_mt_x;
  EXPECT_EQ(bx, kvllite_gamma_of(2100));
  EXPECT_EQ(mt, s.st->cust_bg.anchorX[2]);
  s.bce(41, 1) = 0;
  // The kept anchors are already in gamma codes, so converting them again on each frame would make
  // them drift. The comparison with mt over five frames would catch that for the mid anchor.
  for (int f = 0; f < 5; ++f) {
    s.calc();
    EXPECT_EQ(s.out->bg_bright_anchor_x_gma, s.st->cust_bg.tone_lnr[2]) << f;
    EXPECT_EQ(s.out->cust_bg_mt_x, mt) << f;
    EXPECT_EQ(s.out->cust_bg_bt_x, s.st->cust_bg.tone_lnr[2]) << f;
  }
  // A later replace-central frame keeps filling cust_result_curve.
  s.bce(41, 0) = 0;
  s.anchors(600, 1600, 3300);
  s.calc();
  EXPECT_EQ(0, std::memcmp(s.st->cust_fg.cust_result_curve, s.st->tgt_curve_fg, sizeof(s.st->tgt_curve_fg)));
  EXPECT_EQ(s.out->cust_fg_mt_x, s.st->cust_fg.tone_lnr[1]);
}

// Draws anchors in strictly rising order, d < m < b, as the curve steps expect of ordinary input.
// The layout word runs over 0 to 2, which accounts for the three point counts accepted below. The
// fixed seed makes a failing iteration repeatable.
TEST(CaeInvariants, RandomAnchorsAllLayoutsAndModes) {
  std::mt19937 rng(18);
  auto U = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int iter = 0; iter < 300; ++iter) {
    CaeRig r;
    const int d = U(1, 1500), m = U(d + 1, 2800), b = U(m + 1, 4000);
    r.anchors(d, m, b);
    // Goes well past 4095 on purpose; the curve values must stay within the 12-bit codes all the
    // same.
    r.pipe->max_x = U(1, 8191);
    r.pipe->gen_curve_mode = U(0, 3);
    r.pipe->ctrl_enable = U(0, 1);
    r.pipe->cae_curve_6p_en = U(0, 1);
    r.pipe->real_gct_gma = U(0, 4095);
    r.bce(40, 18) = U(0, 2);
    r.met.is_aitone_on = static_cast<uint32_t>(U(0, 1));
    if (U(0, 1) != 0) std::memcpy(r.pipe->ltm_x_axis, KVLLITE_DEFAULT_LTM_X_AXIS, sizeof(r.pipe->ltm_x_axis));
    for (int k = 0; k < 17; ++k) r.pipe->ltm_curve[k] = k * 256 > 4095 ? 4095 : k * 256;
    r.calc();
    const int n = r.out->bin_num;
    ASSERT_TRUE(n == 17 || n == 33 || n == 145);
    // Mode 3 is left out: it builds its curve from ctrl_enable and the sixth knot, which the test
    // for six points covers.
    if (r.pipe->gen_curve_mode != 3) {
      EXPECT_EQ(r.out->uni_curve_y[0], 0);
      for (int i = 1; i < n; ++i) {
        EXPECT_GE(r.out->uni_curve_y[i], r.out->uni_curve_y[i - 1]) << "mode " << r.pipe->gen_curve_mode;
        EXPECT_LE(r.out->uni_curve_y[i], 4095);
      }
    }
    for (int i = 0; i < 17; ++i) {
      EXPECT_GE(r.out->cae_curve_fg[i], 0);
      EXPECT_LE(r.out->cae_curve_fg[i], 4095);
      EXPECT_GE(r.out->cae_curve_log[i], 0);
      EXPECT_LE(r.out->cae_curve_log[i], 4095);
    }
  }
  // max_x 0 and -5 convert as 4095 through the x forms.
  for (int32_t mx : {0, -5}) {
    for (uint32_t evc : {1u, 0u}) {
      CaeRig r;
      r.anchors(1000, 2000, 3000);
      r.pipe->max_x = mx;
      r.pipe->evc_curve_enable = evc;
      r.local->w[3] = 1;
      // Selects the 33-point layout, so index 32 below is its last point.
      r.bce(40, 18) = 1;
      r.calc();
      EXPECT_EQ(r.st->anchorY[2], 2368);
      EXPECT_EQ(r.out->uni_curve_x[32], 4095);
      for (int i = 0; i < 17; ++i) EXPECT_LE(r.out->cae_curve_fg[i], 4095);
    }
    // The conversion itself must treat a max_x of 0 or less as 4095, not just the curve built on
    // it.
    EXPECT_EQ(kvllite_linear_gx(1000, mx), kvllite_linear_gx(1000, 4095));
  }
}

TEST(CaeDump, RestoredStateContinuesBitIdentically) {
  CaeRig a;
  CaeRig b;
  // Every input of frame k follows from k alone, including the random seed, so both rigs see the
  // same sequence although rig b joins late.
  auto frame = [](CaeRig& r, int k) {
    std::mt19937 g(static_cast<uint32_t>(k));
    const int d = 500 + static_cast<int>(g() % 500);
    r.anchors(d, d + 800, d + 2000);
    r.met.is_aitone_on = (k % 3) != 0 ? 1u : 0u;
    r.bce(41, 0) = (k % 5) == 1 ? 1 : 0;
    // Frame 1 switches on both the foreground and the background customization, so the state
    // copied after frame 5 already holds filled anchors. The periods 3, 5 and 7 then keep changing
    // how the paths combine.
    r.bce(41, 2) = 2;
    r.bce(41, 1) = (k % 7) == 1 ? 1 : 0;
    r.calc();
  };
  for (int k = 0; k < 6; ++k) frame(a, k);
  // Out and st are all that rig b receives. Anything the stage remembered elsewhere would make the
  // two rigs part in the frames that follow.
  std::memcpy(b.out.get(), a.out.get(), sizeof(kvllite_cae_out_t));
  std::memcpy(b.st.get(), a.st.get(), sizeof(kvllite_cae_state_t));
  for (int k = 6; k < 26; ++k) {
    frame(a, k);
    frame(b, k);
    ASSERT_EQ(0, std::memcmp(a.out.get(), b.out.get(), sizeof(kvllite_cae_out_t))) << k;
    ASSERT_EQ(0, std::memcmp(a.st.get(), b.st.get(), sizeof(kvllite_cae_state_t))) << k;
  }
  // The last frame, 25, runs with word 0 at 0, yet cust_en is still 1: once set, it stays.
  EXPECT_EQ(b.st->cust_fg.cust_en, 1);  // sticky across the restore
}

// The statistics are a side result and must be filled even when the curve takes the short default
// path. This rig never sets anchors, so it lands there.
TEST(CaeStats, LocalStatisticsRunOnEveryComputedPath) {
  CaeRig r;
  auto ls = std::make_unique<kvllite_local_stat_t>();
  std::memset(ls.get(), 0, sizeof(*ls));
  r.ob.local_stat = ls.get();
  r.calc();  // default linear path
  EXPECT_EQ(ls->local_stat_valid, 1);
  // Cleared by hand, so that a reuse frame which ran the statistics would set it back to 1 and be
  // noticed.
  ls->local_stat_valid = 0;
  r.flow.flow_enum = KVLLITE_FLOW_REUSE;
  r.calc();
  EXPECT_EQ(ls->local_stat_valid, 0);
}

}  // namespace

namespace {

// Pipe records, tuning and exposure at the ends of their ranges over several
// frames and every path: all conversions and indices stay defined (run under
// the sanitizers) and the log-domain curve stays within the 12-bit codes.
TEST(CaeInvariants, ExtremePipeAndTuning) {
  std::mt19937 rng(1818);
  const int32_t ends[] = {std::numeric_limits<int32_t>::min(), -4096, -1, 0, 1, 2, 3, 4095, 4096, 65535,
                          std::numeric_limits<int32_t>::max()};
  // One draw in three is a random word, the others come from the list of limits, so extreme values
  // meet each other often.
  auto E = [&]() {
    return (rng() % 3 == 0) ? static_cast<int32_t>(rng()) : ends[rng() % (sizeof(ends) / sizeof(ends[0]))];
  };
  for (int iter = 0; iter < 120; ++iter) {
    CaeRig r;
    r.bce(41, 0) = static_cast<int32_t>(rng() % 2);
    r.bce(41, 1) = static_cast<int32_t>(rng() % 2);
    r.bce(41, 2) = static_cast<int32_t>(rng() % 3);
    r.bce(40, 18) = static_cast<int32_t>(rng() % 3);
    r.bce(37, 18) = static_cast<int32_t>(rng() % 2);
    // Values up to 4 go beyond a plain on and off, so the selection code also sees settings it may
    // not know.
    for (int i = 0; i < 5; ++i) r.global->w[i] = static_cast<int32_t>(rng() % 5);
    r.local->w[3] = static_cast<int32_t>(rng() % 2);
    r.local->w[246] = static_cast<int32_t>(rng() % 2);
    for (int i = 247; i <= 252; ++i) r.local->w[i] = E();
    r.flowp->w[8] = static_cast<int32_t>(rng() % 2);
    r.flowp->w[28] = static_cast<int32_t>(rng() % 2);
    r.face->w[3] = static_cast<int32_t>(rng() % 2);
    r.cmn->sim_use_hint[7] = rng() % 2;
    if (iter % 2 == 1) {
      // As a dump record may restore them: state and record words anywhere.
      int32_t* sw = reinterpret_cast<int32_t*>(r.st.get());
      // Overwrites the first 2388 bytes of the state, word by word.
      for (size_t i = 0; i < 2388 / 4; ++i) sw[i] = E();
      int32_t* ow = reinterpret_cast<int32_t*>(r.out.get());
      for (size_t i = 0; i < sizeof(kvllite_cae_out_t) / 4; ++i) ow[i] = E();
    }
    for (int f = 0; f < 5; ++f) {
      // The whole record is filled first and the selectors are set afterwards. In the other order
      // they would be overwritten, and most frames would carry a meaningless mode.
      int32_t* pw = reinterpret_cast<int32_t*>(r.pipe.get());
      for (size_t i = 0; i < sizeof(kvllite_prepro_pipe_t) / 4; ++i) pw[i] = E();
      // Includes 4, one above the highest mode the other tests use, so the handling of an unknown
      // mode runs too.
      r.pipe->gen_curve_mode = static_cast<int32_t>(rng() % 5);
      r.pipe->ctrl_enable = static_cast<int32_t>(rng() % 3);
      r.pipe->cae_curve_6p_en = static_cast<int32_t>(rng() % 2);
      r.pipe->evc_curve_enable = rng() % 2;
      r.ae.hdr_ratio = static_cast<uint32_t>(E());
      r.met.is_aitone_on = static_cast<uint32_t>(rng() % 3);
      r.flow.is_pipe_invalid = rng() % 6 == 0 ? 1u : 0u;
      r.flow.is_bypass_ltm = rng() % 2;
      // Covers flows 1 to 4, so frames that compute mix with frames that hold the previous result.
      r.flow.flow_enum = 1u + static_cast<uint32_t>(rng() % 4);
      r.ob.local_stat = nullptr;
      r.calc();
      // Only even iterations are checked. Odd ones start from random output words, and a frame
      // that does not compute leaves those in place, so cae_curve_log may be out of range without
      // the stage having written it.
      for (int i = 0; iter % 2 == 0 && i < 17; ++i) {
        EXPECT_GE(r.out->cae_curve_log[i], 0);
        EXPECT_LE(r.out->cae_curve_log[i], 4095);
      }
    }
  }
}

}  // namespace
