#include "global/kc_target.h"

#include <gtest/gtest.h>

#include <random>

#include "global/cae.h"
#include "global/dwg.h"
#include "kc_test_rig.h"
#include "pipeline/flow_info.h"
#include "prepro/ae.h"
#include "prepro/lut.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"

namespace {

// Random DR metering: the gain-control and mid-tone points from point, the
// blends, weights and histogram points over their whole valid ranges.
template <typename Met>
void random_dr_metering(Met& met, std::mt19937& rng, std::uniform_int_distribution<int32_t>& point) {
  std::uniform_int_distribution<int32_t> code(0, 4095), q10(0, 1024), wt(1, 1024);
  met.lv_dr_gctl_x = point(rng);
  met.lv_dr_mt_y = point(rng);
  met.kc_gctl_blend = q10(rng);
  met.kc_mt_blend = q10(rng);
  met.dr_mty_lut_bld_wgt = q10(rng);
  met.hist_low_pt = code(rng);
  met.glb_ref_pt = code(rng);
  for (int32_t& w : met.kc_curve_wt0) w = wt(rng);
  for (int32_t& w : met.kc_curve_wt1) w = wt(rng);
}

using kvltest::axis129;

struct KcRig : kvltest::TuningRig {
  kvllite_prepro_metering_t met{};
  kvllite_prepro_ae_t ae{};
  std::unique_ptr<kvllite_cae_out_t> cae = std::make_unique<kvllite_cae_out_t>();
  kvllite_dwg_out_t dwg{};
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_lut_t> lut = std::make_unique<kvllite_prepro_lut_t>();
  kvllite_kc_target_slot_t slot{};
  kvllite_kc_target_out_t out{};
  kvllite_kc_target_out_t* out_p = &out;
  kvllite_flow_info_t flow{};
  kvllite_kc_target_in_t in{};

  KcRig() {
    std::memset(cae.get(), 0, sizeof(*cae));
    std::memset(pipe.get(), 0, sizeof(*pipe));
    std::memset(lut.get(), 0, sizeof(*lut));
    // The older family's wiring: no DWG result, no LUT record.
    in = kvllite_kc_target_in_t{&met, &ae, cae.get(), nullptr, pipe.get(), nullptr};
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
    for (int32_t& w : met.kc_curve_wt0) w = 1;
    for (int32_t& w : met.kc_curve_wt1) w = 1;
  }
  void run() { kvllite_calc_kc_target(cmn.get(), &slot, &in, &out_p, &flow); }
};

TEST(KcTarget, StartPointClampedAndControlPointOnTheStartLine) {
  KcRig r;
  r.met.lv_dr_gctl_x = 0;
  r.met.lv_dr_mt_y = 5000;
  r.met.kc_gctl_blend = 1024;
  r.met.glb_ref_pt = 2048;
  r.run();
  EXPECT_EQ(r.out.action_taken, 1);
  EXPECT_EQ(r.out.dr_lut_knot_x[1], 1);
  EXPECT_EQ(r.out.dr_lut_knot_y[1], 2048);
  // cx = 2048 and cy = cx * s with s = 8,388,608 in Q12: past 2^31 before the shift.
  EXPECT_EQ(r.slot.state.dr_lut_ctrl_x, 2048);
  EXPECT_EQ(r.slot.state.dr_lut_ctrl_y, 4194304);
  EXPECT_EQ(r.out.dr_lut_x[1], 1);
  EXPECT_EQ(r.out.dr_lut_y[1], 2048);
  EXPECT_EQ(r.out.dr_lut_x[41], 2048);
  EXPECT_EQ(r.out.dr_lut_y[41], 2048);
  EXPECT_EQ(r.out.dr_lut_x[42], 4095);
  EXPECT_EQ(r.out.dr_lut_y[42], 4095);
}

TEST(KcTarget, DrCurveWorkedExample) {
  KcRig r;
  r.met.lv_dr_gctl_x = 256;
  r.met.lv_dr_mt_y = 512;
  r.met.kc_gctl_blend = 512;
  r.met.hist_low_pt = 256;
  r.met.glb_ref_pt = 2048;
  r.met.dr_mty_lut_bld_wgt = 0;
  r.met.kc_mt_blend = 512;
  r.run();
  EXPECT_EQ(r.slot.state.dr_lut_ctrl_x, 1152);
  EXPECT_EQ(r.slot.state.dr_lut_ctrl_y, 2304);
  EXPECT_EQ(r.out.gctl_x, 256);
  EXPECT_EQ(r.out.mt_y, 2048);
  EXPECT_EQ(r.slot.state.dr_knot_y[1], 512);  // gy: the LUT at its start point
  EXPECT_EQ(r.slot.state.rsva_x, 1152);
  EXPECT_EQ(r.slot.state.rsva_y, 2304);
  EXPECT_EQ(r.slot.state.dr_knot_x[2], 2048);
  EXPECT_EQ(r.slot.state.dr_knot_y[3], 3200);
  for (int32_t i = 0; i < 129; ++i) {
    if (axis129(i) >= 2048) {
      EXPECT_EQ(r.out.kc[i], axis129(i)) << i;
    } else {
      EXPECT_GE(r.out.kc[i], axis129(i)) << i;
    }
  }
}

// The curve of the worked example point by point: the rational cubic
// through (0, 0), (256, 512), RsvA (1152, 2304), (2048, 2048), read by the
// 43-point lookup below the mid-tone x, the identity from it on.
TEST(KcTarget, DrCurveWorkedValues) {
  KcRig r;
  r.met.lv_dr_gctl_x = 256;
  r.met.lv_dr_mt_y = 512;
  r.met.kc_gctl_blend = 512;
  r.met.hist_low_pt = 256;
  r.met.glb_ref_pt = 2048;
  r.met.kc_mt_blend = 512;
  r.run();
  const struct {
    int32_t i, kc;
  } pts[] = {{0, 0},     {1, 65},    {2, 127},   {4, 252},   {8, 491},   {16, 921},
             {24, 1290}, {32, 1595}, {48, 1992}, {63, 2055}, {64, 2048}, {128, 4095}};
  for (const auto& p : pts) EXPECT_EQ(r.out.kc[p.i], p.kc) << p.i;
}

TEST(KcTarget, MidToneBlendTowardHalf) {
  KcRig r;
  r.met.glb_ref_pt = 1500;
  r.met.dr_mty_lut_bld_wgt = 512;
  r.met.hist_low_pt = 300;
  r.run();
  EXPECT_EQ(r.out.mt_y, 1774);
  EXPECT_EQ(r.slot.state.dr_mt_y, 1500);
}

TEST(KcTarget, GainControlAboveMidToneMovesBelowIt) {
  KcRig r;
  r.met.glb_ref_pt = 1000;
  r.met.hist_low_pt = 1500;
  r.run();
  EXPECT_EQ(r.out.gctl_x, 1500);  // the record keeps the unclamped value
  EXPECT_EQ(r.slot.state.dr_knot_x[1], 1500);
  EXPECT_EQ(r.slot.state.dr_knot_x[2], 1000);
}

TEST(KcTarget, TuningCases) {
  struct Case {
    const char* what;
    int32_t ltm_mode, ltm_gain, lim_mode, lim, ap_ev;
    float ap_gamma;
    int32_t hist_low, ref;
    int32_t gctl, mt;
  };
  const Case cases[] = {
      {"LTM gain 0 divides to 0", 4, 0, 0, 0, 0, 1.0f, 500, 1500, 0, 0},
      {"LTM gain 2x halves", 4, 2048, 0, 0, 0, 1.0f, 501, 1500, 251, 750},
      {"limit 0 means 800", 0, 0, 2, 0, 0, 1.0f, 1500, 2000, 800, 2000},
      {"limit keeps values below", 0, 0, 2, 0, 0, 1.0f, 700, 2000, 700, 2000},
      {"limit of a zero gctl is 0", 0, 0, 2, 900, 0, 1.0f, 0, 2000, 0, 2000},
      {"AP EV beyond white", 0, 0, 0, 0, 1000, 10.0f, 500, 2000, 4095, 4095},
      {"AP EV rounds", 0, 0, 0, 0, -500, 0.5f, 501, 2000, 251, 1000},
  };
  for (const Case& c : cases) {
    KcRig r;
    r.set_bceint(30, 16, c.ltm_mode);
    r.set_bceint(33, 15, c.lim_mode);
    r.set_bceint(33, 16, c.lim);
    r.met.ltm_dark_contrast_gain = c.ltm_gain;
    r.ae.ap_ev_x1000 = c.ap_ev;
    r.met.ap_evc_gain_gamma = c.ap_gamma;
    r.met.hist_low_pt = c.hist_low;
    r.met.glb_ref_pt = c.ref;
    r.run();
    EXPECT_EQ(r.out.gctl_x, c.gctl) << c.what;
    EXPECT_EQ(r.out.mt_y, c.mt) << c.what;
  }
}

TEST(KcTarget, ZeroLtmGainGivesIdentity) {
  KcRig r;
  r.set_bceint(30, 16, 4);
  r.met.glb_ref_pt = 1500;
  r.met.hist_low_pt = 400;
  r.run();
  EXPECT_EQ(r.slot.state.dr_knot_x[2], 0);
  for (int32_t i = 0; i < 129; ++i) EXPECT_EQ(r.out.kc[i], axis129(i)) << i;
}

TEST(KcTarget, FlowsThatDoNotCompute) {
  KcRig r;
  r.met.glb_ref_pt = 1500;
  r.run();
  const kvllite_kc_target_out_t before = r.out;
  r.met.glb_ref_pt = 900;
  for (uint32_t f : {3u, 4u, 0u}) {
    r.flow.flow_enum = f;
    r.run();
    EXPECT_EQ(r.out.action_taken, f == 3u ? 3 : 5);
    EXPECT_EQ(std::memcmp(r.out.kc, before.kc, sizeof(before.kc)), 0);
    EXPECT_EQ(r.out.mt_y, before.mt_y);
    EXPECT_EQ(r.slot.state.dr_mt_y, 1500);
  }
}

TEST(KcTarget, DwgAndLutPresentWithoutGammaModesTakeTheDrPath) {
  KcRig r;
  r.in.dwg = &r.dwg;
  r.in.lut = r.lut.get();
  r.met.glb_ref_pt = 1500;
  kvltest::LogOn log;
  r.run();
  EXPECT_FALSE(kvltest::has_line("auto v3"));
  EXPECT_TRUE(kvltest::has_line("DR curve of current frame is calculated. current mt_y: 1500"));
}

TEST(KcTarget, LookupScansTheLut) {
  int32_t x[43];
  int32_t y[43];
  for (int32_t i = 0; i < 43; ++i) {
    x[i] = i * 100;
    y[i] = i * 50;
  }
  EXPECT_EQ(dr_curve_lookup(x, y, -5), 0);
  EXPECT_EQ(dr_curve_lookup(x, y, 4200), 2100);
  EXPECT_EQ(dr_curve_lookup(x, y, 150), 75);
  EXPECT_EQ(dr_curve_lookup(x, y, 100), 50);
  EXPECT_EQ(dr_curve_lookup(x, y, 101), 51);  // interp_int moves at least one code
}

// Random valid metering: the curve runs 0..4095, stays in range, and rises
// below the mid-tone point when the control points are ordered.
TEST(KcTarget, InvariantsOnRandomMetering) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> half(1, 2048);
  for (int32_t it = 0; it < 300; ++it) {
    KcRig r;
    random_dr_metering(r.met, rng, half);
    r.run();
    const auto& st = r.slot.state;
    EXPECT_EQ(r.out.kc[0], 0);
    EXPECT_EQ(r.out.kc[128], 4095);
    for (int32_t v : r.out.kc) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 4095);
    }
    const int32_t gy = st.dr_knot_y[1];
    const int32_t my = std::clamp(r.out.mt_y, gy, 4095);
    if (gy <= st.rsva_y && st.rsva_y <= my && st.rsva_x >= st.dr_knot_x[1]) {
      const int32_t mx = std::clamp(r.out.mt_y, std::clamp(st.dr_knot_x[1], 1, 4095), 4095);
      for (int32_t i = 1; i < 129 && axis129(i) < mx; ++i) EXPECT_GE(r.out.kc[i], r.out.kc[i - 1]) << it << " " << i;
    }
  }
}

// Backlit scene: a start slope above 1 lifts the shadows.
TEST(KcTarget, BacklitStartSlopeLiftsShadows) {
  KcRig r;
  r.met.lv_dr_gctl_x = 300;
  r.met.lv_dr_mt_y = 700;
  r.met.kc_gctl_blend = 512;
  r.met.kc_mt_blend = 512;
  r.met.hist_low_pt = 200;
  r.met.glb_ref_pt = 1800;
  r.run();
  for (int32_t i = 0; i < 129 && axis129(i) < r.out.mt_y; ++i) EXPECT_GE(r.out.kc[i], axis129(i)) << i;
  EXPECT_GT(r.out.kc[8], 256);
}

// Nothing set at all (weights 0 too): the curve is still made of codes.
TEST(KcTarget, AllZeroInputsGiveCodes) {
  KcRig r;
  r.met = kvllite_prepro_metering_t{};
  r.run();
  for (int32_t v : r.out.kc) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 4095);
  }
  EXPECT_EQ(r.out.kc[128], 4095);
}

// A restored metering record may hold any weight: the mid-tone blend stays
// defined (UBSan) and the curve stays in codes.
TEST(KcTarget, ExtremeMidToneWeightOfARestoredRecord) {
  for (int32_t w : {INT32_MIN, INT32_MAX}) {
    KcRig r;
    r.met.dr_mty_lut_bld_wgt = w;
    r.met.glb_ref_pt = 1500;
    r.run();
    for (int32_t v : r.out.kc) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 4095);
    }
  }
}

// The steepest start (0, 5000) lifts the gain-control y far above the
// mid-tone point: the curve would reach white below x 2048 and drop back to
// the identity there. It holds its level instead.
TEST(KcTarget, SteepStartNeverFalls) {
  KcRig r;
  r.met.lv_dr_gctl_x = 0;
  r.met.lv_dr_mt_y = 5000;
  r.met.kc_gctl_blend = 1024;
  r.met.kc_mt_blend = 512;
  r.met.hist_low_pt = 400;
  r.met.glb_ref_pt = 2048;
  r.run();
  EXPECT_GT(r.slot.state.dr_knot_y[1], r.out.mt_y);  // the gain-control y above mt_y
  EXPECT_EQ(r.out.kc[63], 4095);                      // x 2016
  EXPECT_EQ(r.out.kc[64], 4095);                      // x 2048: 2048 before
  for (int32_t i = 1; i < 129; ++i) EXPECT_GE(r.out.kc[i], r.out.kc[i - 1]) << i;
}

// Random DR frames, start points and weights over their whole ranges. A
// gain-control y above the mid-tone point never makes the curve fall (about
// one frame in ten did); nor does any frame whose RsvA point lies at or below
// the mid-tone y.
TEST(KcTarget, RandomDrFramesNeverFall) {
  std::mt19937 rng(19);
  std::uniform_int_distribution<int32_t> start(0, 6000);
  int32_t steep = 0;
  for (int32_t it = 0; it < 1000; ++it) {
    KcRig r;
    random_dr_metering(r.met, rng, start);
    r.run();
    EXPECT_EQ(r.out.kc[0], 0) << it;
    EXPECT_EQ(r.out.kc[128], 4095) << it;
    const int32_t gy = r.slot.state.dr_knot_y[1];
    const int32_t my = std::clamp(r.out.mt_y, gy, 4095);
    const bool above = gy > r.out.mt_y;
    steep += above ? 1 : 0;
    if (!above && r.slot.state.rsva_y > my) continue;
    for (int32_t i = 1; i < 129; ++i) ASSERT_GE(r.out.kc[i], r.out.kc[i - 1]) << it << " " << i;
  }
  EXPECT_GT(steep, 50);  // the fixture reaches the steep case often
}

}  // namespace
