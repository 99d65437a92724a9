#include "global/kc_gamma.h"

#include <gtest/gtest.h>

#include "global/cae.h"
#include "global/dwg.h"
#include "kc_test_rig.h"
#include "pipeline/flow_info.h"
#include "prepro/ae.h"
#include "prepro/lut.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"

namespace {

using kvltest::axis129;

struct GmaRig : kvltest::TuningRig {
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

  GmaRig() {
    std::memset(cae.get(), 0, sizeof(*cae));
    std::memset(pipe.get(), 0, sizeof(*pipe));
    std::memset(lut.get(), 0, sizeof(*lut));
    for (int32_t i = 0; i < 17; ++i) cae->cae_curve_axis[i] = cae->cae_curve_fg[i] = i < 16 ? 256 * i : 4095;
    in = kvllite_kc_target_in_t{&met, &ae, cae.get(), &dwg, pipe.get(), lut.get()};
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
    // Gamma table t is flat at 100 (t + 1), so the chosen blend shows in
    // every entry of the target gamma.
    for (int32_t t = 0; t < 15; ++t) {
      int32_t* tbl = gmanv->w + (t < 5 ? KVLLITE_GMANV_TBL0 + 256 * t : KVLLITE_GMANV_TBL5 + 256 * (t - 5));
      for (int32_t i = 0; i < 256; ++i) tbl[i] = 100 * (t + 1);
    }
    gmanv->w[KVLLITE_GMANV_TBL_LAST] = 4095;
    for (int32_t i = 0; i < 257; ++i) gmanv->w[KVLLITE_GMANV_REAL_GMA + i] = kvllite_kc_axes.gamma[i];
    gmanv->w[KVLLITE_GMANV_DCP_GMA_MODE] = 1;
    gma->w[KVLLITE_GMA_TPF_SPEED] = 100;
  }
  void set_lv(int32_t lv) { met.full_lv = lv + 100; }
  void thresholds(int32_t word, std::initializer_list<int32_t> v) {
    int32_t k = 0;
    for (int32_t t : v) gmanv->w[word + k++] = t;
  }
  int32_t run() {
    kvllite_calc_kc_target(cmn.get(), &slot, &in, &out_p, &flow);
    return slot.dc.target_gma_y_prev[10];
  }
};

TEST(TargetGamma, PerFrameAndFixedModes) {
  GmaRig r;
  r.lut->cur.pf_target_set = 1;
  for (uint32_t& v : r.lut->cur.pf_target) v = 777;
  r.lut->cur.PF_TARGET_END_VAR = 4000;
  r.gmanv->w[KVLLITE_GMANV_GMA_SWITCH] = 11;
  EXPECT_EQ(r.run(), 777);
  EXPECT_EQ(r.slot.dc.target_gma_y_prev[256], 4000);
  EXPECT_EQ(r.out.action_taken, 1);
  r.lut->cur.pf_target_set = 0;
  r.gmanv->w[KVLLITE_GMANV_GMA_SWITCH] = 8;
  EXPECT_EQ(r.run(), 100);
  EXPECT_EQ(r.slot.dc.target_gma_y_prev[256], 4095);
}

TEST(TargetGamma, LightValueBlendOfFiveTables) {
  GmaRig r;
  r.gmanv->w[KVLLITE_GMANV_GMA_SWITCH] = 9;
  r.thresholds(KVLLITE_GMANV_LV_THD, {0, 30, 60, 90, 120});
  const struct {
    int32_t lv, want;
  } cases[] = {{-20, 100}, {0, 100}, {30, 200}, {60, 300}, {90, 400}, {120, 500}, {200, 500}, {45, 250}};
  for (const auto& c : cases) {
    r.set_lv(c.lv);
    EXPECT_EQ(r.run(), c.want) << c.lv;
  }
}

TEST(TargetGamma, GridModes) {
  GmaRig r;
  r.dwg.lfctrs_dr_idx = 1500;
  // gma_switch 11: pairs of LV thresholds share a column, so an LV between
  // T1 and T2 is not interpolated.
  r.gmanv->w[KVLLITE_GMANV_GMA_SWITCH] = 11;
  r.thresholds(KVLLITE_GMANV_LV_THD8, {0, 20, 40, 60, 80, 100, 120, 140});
  r.thresholds(KVLLITE_GMANV_DV_THD, {1000, 2000, 3000, 4000});
  r.set_lv(30);
  // columns 1/1, rows: dv 1500 between U0 and U1 -> rows 0 and 1: tables 1 and 6.
  EXPECT_EQ(r.run(), 450);
  // gma_switch 10: 5 x 3 with the light value and DR interpolated bilinearly.
  r.gmanv->w[KVLLITE_GMANV_GMA_SWITCH] = 10;
  r.thresholds(KVLLITE_GMANV_LV_THD, {0, 30, 60, 90, 120});
  r.thresholds(KVLLITE_GMANV_DV_THD, {1000, 2000, 3000});
  r.set_lv(45);
  EXPECT_EQ(r.run(), 500);  // tables 1, 2, 6, 7 at the middle: 200..800
  // Tone gain as the second value.
  r.gmanv->w[KVLLITE_GMANV_DV_SRC] = 1;
  r.pipe->mid_tone_th = 1000;
  r.pipe->mid_tone_th_lnr = 2930;  // gain 3000 -> row 2 alone
  r.set_lv(30);
  EXPECT_EQ(r.run(), 1200);
  // Indices above the table grid are held at its last column and row.
  r.gmanv->w[KVLLITE_GMANV_GMA_SWITCH] = 12;
  r.thresholds(KVLLITE_GMANV_DV_THD, {1000, 2000, 3000, 4000});
  r.pipe->mid_tone_th_lnr = 5000;
  r.set_lv(500);
  EXPECT_EQ(r.run(), 1500);
}

TEST(TargetGamma, TemporalFilter) {
  GmaRig r;
  r.gmanv->w[KVLLITE_GMANV_GMA_SWITCH] = 9;
  r.thresholds(KVLLITE_GMANV_LV_THD, {0, 30, 60, 90, 120});
  r.gma->w[KVLLITE_GMA_TPF_SPEED] = 0;
  r.set_lv(60);
  // A previous target never written is not blended in.
  EXPECT_EQ(r.run(), 300);
  r.set_lv(120);
  EXPECT_EQ(r.run(), 300);  // speed 0 keeps it
  r.gma->w[KVLLITE_GMA_TPF_SPEED] = 50;
  EXPECT_EQ(r.run(), 400);
  r.flow.flow_enum = KVLLITE_FLOW_RESET;
  EXPECT_EQ(r.run(), 500);
}

TEST(TargetGamma, CorrectionTableOfTheKcAxisWithIdentityCae) {
  GmaRig r;
  r.gmanv->w[KVLLITE_GMANV_DCP_GMA_MODE] = 0;
  r.kc2->w[KVLLITE_KC2_CORR_EN] = 1;
  for (int32_t i = 0; i < 129; ++i) r.kc2->w[KVLLITE_KC2_CORR_LUT + i] = kvllite_kc_axes.kc[i];
  r.run();
  EXPECT_EQ(r.out.kc[0], 0);
  for (int32_t i = 0; i < 129; ++i) {
    if (axis129(i) >= 1280) {
      EXPECT_EQ(r.out.kc[i], axis129(i)) << i;
    } else {
      EXPECT_GE(r.out.kc[i], axis129(i)) << i;
    }
  }
  // The float lookup's half-code bias, carried through the gain in linear light.
  EXPECT_EQ(r.out.kc[1], 72);
  // The correction path leaves the DR fields and the state alone.
  EXPECT_EQ(r.slot.dc.target_gma_y_prev[10], 0);
}

// The encoding with a brightening CAE curve (1.5 x at the knots) and a
// darkening correction (0.8 x on the KC axis): the gain KC(b) / b is taken at
// the CAE level b and applied in linear light at each point.
TEST(TargetGamma, CorrectionTableAppliedAtTheCaeLevel) {
  GmaRig r;
  r.gmanv->w[KVLLITE_GMANV_DCP_GMA_MODE] = 0;
  r.kc2->w[KVLLITE_KC2_CORR_EN] = 1;
  for (int32_t i = 0; i < 129; ++i) r.kc2->w[KVLLITE_KC2_CORR_LUT + i] = kvllite_kc_axes.kc[i] * 4 / 5;
  for (int32_t i = 0; i < 17; ++i) r.cae->cae_curve_fg[i] = std::min(3 * r.cae->cae_curve_axis[i] / 2, 4095);
  r.run();
  const struct {
    int32_t i, kc;
  } pts[] = {{0, 0},    {1, 51},    {2, 69},    {4, 119},   {8, 230},   {16, 462},
             {32, 925}, {64, 1850}, {96, 2775}, {127, 3672}, {128, 3700}};
  for (const auto& p : pts) EXPECT_EQ(r.out.kc[p.i], p.kc) << p.i;
}

// The precheck curve of a host target 1.2 x the real gamma (last value
// 4000), read back through the real gamma, then encoded at an identity CAE
// curve.
TEST(TargetGamma, PrecheckOfAHostTargetAboveTheRealGamma) {
  GmaRig r;
  r.lut->cur.pf_target_set = 1;
  for (int32_t i = 0; i < 256; ++i)
    r.lut->cur.pf_target[i] = static_cast<uint32_t>(std::min(6 * kvllite_kc_axes.gamma[i] / 5, 4095));
  r.lut->cur.PF_TARGET_END_VAR = 4000;
  kvltest::LogOn log;
  r.run();
  EXPECT_TRUE(kvltest::has_line("[precheck_kc]           KC[129] (non-equal x-axis): 0 19 38 57 76 96 ... 4000"))
      << kvltest::dump_lines();
  const struct {
    int32_t i, kc;
  } pts[] = {{0, 0},     {1, 73},    {2, 93},    {4, 150},    {8, 282},   {16, 556},
             {32, 1112}, {64, 2225}, {96, 3337}, {127, 4094}, {128, 4051}};
  for (const auto& p : pts) EXPECT_EQ(r.out.kc[p.i], p.kc) << p.i;
}

TEST(TargetGamma, IdentityGammasGiveNearIdentityKc) {
  GmaRig r;
  r.gmanv->w[KVLLITE_GMANV_GMA_SWITCH] = 0;
  for (int32_t i = 0; i < 256; ++i) r.gmanv->w[KVLLITE_GMANV_TBL0 + i] = kvllite_kc_axes.gamma[i];
  r.run();
  for (int32_t i = 0; i < 129; ++i) {
    EXPECT_GE(r.out.kc[i], 0);
    EXPECT_LE(r.out.kc[i], 4095);
    if (axis129(i) >= 1280) {
      EXPECT_EQ(r.out.kc[i], axis129(i)) << i;
    }
  }
  // A CAE curve of 0 gives b = 0 and an output of 0 there.
  r.cae->cae_curve_fg[1] = 0;
  r.cae->cae_curve_fg[0] = 0;
  r.run();
  EXPECT_EQ(r.out.kc[0], 0);
}

}  // namespace
