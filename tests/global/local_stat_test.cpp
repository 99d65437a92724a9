#include "global/local_stat.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "global/cae.h"
#include "global/dwg.h"
#include "global/local_stat_steps.h"
#include "kc_test_rig.h"
#include "pipeline/flow_info.h"
#include "prepro/ae.h"
#include "prepro/crop.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

using kvltest::axis129;

constexpr int32_t kTapWord = 6783;

struct LsRig : kvltest::TuningRig {
  kvllite_prepro_metering_t met{};
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_cae_state_t> cst = std::make_unique<kvllite_cae_state_t>();
  std::unique_ptr<kvllite_cae_out_t> cae = std::make_unique<kvllite_cae_out_t>();
  std::unique_ptr<kvllite_local_stat_t> ls = std::make_unique<kvllite_local_stat_t>();
  kvllite_dwg_out_t dwg{};
  kvllite_prepro_crop_t crop{};
  kvllite_prepro_ae_t ae{};
  kvllite_flow_info_t flow{};
  kvllite_cae_in_t in{};

  LsRig() {
    std::memset(pipe.get(), 0, sizeof(*pipe));
    std::memset(stat.get(), 0, sizeof(*stat));
    std::memset(cst.get(), 0, sizeof(*cst));
    std::memset(cae.get(), 0, sizeof(*cae));
    std::memset(ls.get(), 0, sizeof(*ls));
    stat->fwbce_curve_bin_num = 17;
    stat->fwbce_curve_shift_bit = 8;
    for (int32_t i = 0; i < 17; ++i) stat->bce_coarse_hist_x[i] = i < 16 ? 256u * i : 4095u;
    for (int32_t i = 0; i < 17; ++i) cae->cae_curve_axis[i] = cae->cae_curve_fg[i] = i < 16 ? 256 * i : 4095;
    std::memcpy(pipe->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, sizeof(pipe->ltm_x_axis));
    pipe->max_x = 4095;
    in = kvllite_cae_in_t{&met, pipe.get(), nullptr, stat.get(), nullptr, &crop, &ae};
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
    taps(2, 12, 2);
    crop.kvl_width = 1920;
    crop.kvl_height = 1080;
    crop.crop_x_width = 1920;
    crop.crop_y_height = 1080;
    crop.p2_ratio = 1.0;
    crop.total_user_ratio = 100;
  }
  void taps(int32_t a, int32_t b, int32_t c) {
    common->w[kTapWord] = a;
    common->w[kTapWord + 1] = b;
    common->w[kTapWord + 2] = c;
  }
  int32_t& rsv0(int32_t k) { return local->w[KVLLITE_LOCAL_RSV0_BASE + k]; }
  int32_t& rsv1(int32_t k) { return local->w[KVLLITE_LOCAL_RSV1_BASE + k]; }
  int32_t& rsv2(int32_t k) { return local->w[KVLLITE_LOCAL_RSV2_BASE + k]; }
  void with_dwg(int32_t fgt, int32_t avg, int32_t bgt) {
    dwg.FGT = fgt;
    dwg.FGT_BGT_AVG = avg;
    dwg.BGT = bgt;
    in.dwg_out = &dwg;
  }
  void block_hist(int32_t r, int32_t c, std::initializer_list<std::pair<int32_t, uint32_t>> bins) {
    for (auto [j, v] : bins) stat->bce_detail_hist[r][c][j] = v;
  }
  void run() { local_stat_calc(cmn.get(), cst.get(), &in, cae.get(), ls.get(), &flow); }
};

TEST(LocalStat, ThresholdsWithoutAndWithDwg) {
  LsRig r;
  r.pipe->ae_dr = 3456;
  r.run();
  EXPECT_EQ(r.cst->FGT, 4095);
  EXPECT_EQ(r.cst->BGT, 4095);
  EXPECT_EQ(r.cst->FGT_BGT_AVG, 4095);
  EXPECT_EQ(r.cst->DR, 3456);
  r.with_dwg(1000, 2000, 3000);
  r.dwg.lfctrs_dr_idx = 2500;
  r.dwg.dr = 7;
  r.run();
  EXPECT_EQ(r.cst->FGT, 1000);
  EXPECT_EQ(r.cst->FGT_BGT_AVG, 2000);
  EXPECT_EQ(r.cst->BGT, 3000);
  EXPECT_EQ(r.cst->DR, 2500);
}

TEST(LocalStat, HistogramFilter) {
  LsRig r;
  for (auto& slot : r.ls->local_lpf_hist[0][0]) slot = -9;  // sentinel
  for (int32_t j = 0; j < 17; ++j) r.stat->bce_detail_hist[0][0][j] = 16;
  r.block_hist(0, 1, {{5, 16}});
  r.block_hist(8, 11, {{0, 16}});
  r.run();
  for (int32_t j = 0; j < 17; ++j) EXPECT_EQ(r.ls->local_lpf_hist[0][0][j], 16) << j;
  for (int32_t j = 17; j < 33; ++j) EXPECT_EQ(r.ls->local_lpf_hist[0][0][j], -9) << j;
  EXPECT_EQ(r.ls->local_lpf_hist[0][1][4], 2);
  EXPECT_EQ(r.ls->local_lpf_hist[0][1][5], 12);
  EXPECT_EQ(r.ls->local_lpf_hist[0][1][6], 2);
  EXPECT_EQ(r.ls->local_lpf_hist[8][11][0], 14);
  EXPECT_EQ(r.ls->local_lpf_hist[8][11][1], 2);
}

TEST(LocalStat, BinCountsOutsideTheRecordAreBounded) {
  for (uint32_t n : {0u, 1u, 40u, 33u}) {
    LsRig r;
    r.stat->fwbce_curve_bin_num = n;
    for (int32_t j = 0; j < 33; ++j) r.stat->bce_coarse_hist_x[j] = std::min(128u * j, 4095u);
    r.rsv0(14) = 2;  // increment curve through the by-Y lookup
    r.rsv1(14) = 1;
    for (auto& row : r.stat->bce_detail_hist)
      for (auto& blk : row)
        for (uint32_t& v : blk) v = 50;
    r.run();
    EXPECT_EQ(r.ls->local_lpf_hist[0][0][0], 50) << n;
    for (int32_t v : r.ls->fg_splitted_apl) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 4095);
    }
  }
}

TEST(LocalStat, IdentityDispatchAnchorsAndGains) {
  const struct {
    int32_t mode, cae, kvl;
  } modes[] = {{0, 2498, 2498}, {1, 1485, 1485}, {2, 2498, 2498}, {3, 4096, 4096}};
  for (const auto& m : modes) {
    LsRig r;
    r.pipe->dark_tone = 1000;
    r.pipe->dark_tone_th = 1500;
    r.pipe->mid_tone = 2000;
    r.pipe->mid_tone_th = 2368;
    r.local->w[11] = m.mode;
    r.local->w[22] = 1200;
    r.run();
    EXPECT_EQ(r.ls->dispatched_anchor_x_gma[0], 1000);
    EXPECT_EQ(r.ls->dispatched_anchor_x_lnr[0], 184);
    EXPECT_EQ(r.ls->dispatched_anchor_y_lnr[0], 449);
    EXPECT_EQ(r.ls->dispatched_anchor_x_lnr[1], 846);
    EXPECT_EQ(r.ls->dispatched_anchor_y_lnr[1], 1227);
    EXPECT_EQ(r.ls->gain_index_cae, m.cae) << m.mode;
    EXPECT_EQ(r.ls->gain_index_kvl, m.kvl) << m.mode;
    EXPECT_EQ(r.ls->dr_index, 1200);
  }
  LsRig r;
  r.pipe->dark_tone = 1000;
  r.pipe->dark_tone_th = 1500;
  r.flowp->w[28] = 1;  // GTMDisable
  r.run();
  EXPECT_EQ(r.ls->dispatched_anchor_y_gma[0], 1000);
  EXPECT_EQ(r.ls->dispatched_anchor_y_lnr[0], 184);
  EXPECT_EQ(r.ls->gain_index_cae, 1024);
  EXPECT_EQ(r.ls->gain_index_kvl, 1024);
}

// A pipe curve end of 0 or less counts as 4095 for the pipe gains: the same
// gain index as the full-scale pipe, not the zero-divisor 4096.
TEST(LocalStat, PipeGainOfANonPositiveCurveEnd) {
  for (const int32_t max_x : {4095, 0, -7}) {
    LsRig r;
    r.pipe->max_x = max_x;
    r.pipe->dark_tone = 1000;
    r.pipe->dark_tone_th = 1500;
    r.pipe->mid_tone = 2000;
    r.pipe->mid_tone_th = 2368;
    r.local->w[11] = 0;
    r.run();
    EXPECT_EQ(r.ls->gain_index_cae, 2498) << max_x;  // 449 * 1024 / 184
  }
}

// Anchor ratios: bright x doubled, dark x halved, mid and the y anchors kept;
// the gamma anchors follow the scaled linear ones and the pipe gain the
// dark ratio dt_y / dt_x.
TEST(LocalStat, AnchorRatiosScaleTheLinearAnchors) {
  LsRig r;
  r.pipe->dark_tone = r.pipe->dark_tone_bg = 1000;
  r.pipe->dark_tone_th = r.pipe->dark_tone_th_bg = 1500;
  r.pipe->mid_tone = r.pipe->mid_tone_bg = 2000;
  r.pipe->mid_tone_th = r.pipe->mid_tone_th_bg = 2368;
  r.pipe->bright_tone = r.pipe->bright_tone_bg = 3000;
  r.pipe->bright_tone_th = r.pipe->bright_tone_th_bg = 3500;
  r.local->w[246] = 1;
  const int32_t ratios[6] = {512, 0, 2048, 1024, 1024, 1024};  // dt_x, mt_x (0: 1024), bt_x, dt_y, mt_y, bt_y
  for (int32_t k = 0; k < 6; ++k) r.local->w[247 + k] = ratios[k];
  r.run();
  const int32_t xl[3] = {92, 846, 4130};
  const int32_t yl[3] = {449, 1227, 2898};
  const int32_t xg[3] = {729, 1999, 4110};
  const int32_t yg[3] = {1499, 2367, 3499};
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(r.ls->dispatched_anchor_x_lnr[k], xl[k]) << k;
    EXPECT_EQ(r.ls->dispatched_anchor_y_lnr[k], yl[k]) << k;
    EXPECT_EQ(r.ls->dispatched_anchor_x_gma[k], xg[k]) << k;
    EXPECT_EQ(r.ls->dispatched_anchor_y_gma[k], yg[k]) << k;
    EXPECT_EQ(r.ls->dispatched_anchor_x_lnr_bg[k], xl[k]) << k;
    EXPECT_EQ(r.ls->dispatched_anchor_y_gma_bg[k], yg[k]) << k;
  }
  EXPECT_EQ(r.ls->gain_index_cae, 4996);  // 2498 * 1024 / 512
  EXPECT_EQ(r.ls->gain_index_kvl, 4997);  // 449 * 1024 / 92
}

// Glb modes: 1 bends the curve onto the line from the background bright
// anchor to white, 2 blends points below the identity toward it by w.
TEST(LocalStat, GlbCurveModes) {
  LsRig a;
  a.pipe->bright_tone_bg = 3000;
  a.pipe->bright_tone_th_bg = 3500;
  a.rsv1(11) = 1;
  a.run();
  EXPECT_EQ(a.ls->cae_glb_curve[93], 2976);   // below the anchor: the identity
  EXPECT_EQ(a.ls->cae_glb_curve[94], 3504);   // 3500 + (8 * 595 + 547) / 1095
  EXPECT_EQ(a.ls->cae_glb_curve[100], 3609);  // 3500 + (200 * 595 + 547) / 1095
  EXPECT_EQ(a.ls->cae_glb_curve[128], 4095);

  LsRig b;
  for (int32_t i = 0; i < 17; ++i) b.cae->cae_curve_fg[i] = b.cae->cae_curve_axis[i] / 2;
  b.rsv1(11) = 2;
  b.global->w[4] = 512;
  b.run();
  EXPECT_EQ(b.ls->cae_glb_curve[0], 0);
  EXPECT_EQ(b.ls->cae_glb_curve[64], 1536);   // (1024 * 512 + 2048 * 512) / 1024
  EXPECT_EQ(b.ls->cae_glb_curve[127], 3048);  // resampled 2032, blended with 4064
  EXPECT_EQ(b.ls->cae_glb_curve[128], 3071);  // (2047 + 4095) / 2 rounded
}

// Turning toward white above 3000: an identity curve with the background
// bright anchor (3000, 3500) (gain 1195) turns from point 94 along the
// rational quadratic (3008, 3008), (3008, 3510), (4095, 4095).
TEST(LocalStat, TurningCurveFromBright) {
  LsRig r;
  r.pipe->bright_tone_bg = 3000;
  r.pipe->bright_tone_th_bg = 3500;
  r.rsv0(0) = 1;
  r.run();
  const struct {
    int32_t i, v;
  } pts[] = {{93, 2976}, {94, 3008}, {95, 3283}, {96, 3365}, {100, 3533},
             {110, 3769}, {120, 3955}, {127, 4078}, {128, 4095}};
  for (const auto& p : pts) EXPECT_EQ(r.ls->cae_glb_curve[p.i], p.v) << p.i;
}

// S-curve mode: centre 2048 from the previous frame, gain index 4096 between
// the thresholds 4000 and 5000 (strength 409), sigmas 500 / 800. At the
// centre the contrast gain is 1024 / peak 1217, so ref = (1722, 2048); the
// fixed dark point is (256, 325) from the relative dark gain 1298, and the
// bright points come from BGT 3000 and the background anchor (3000, 3500).
TEST(LocalStat, CascadeControlPointsOfTheSCurve) {
  LsRig r;
  r.with_dwg(1000, 2000, 3000);
  r.pipe->dark_tone = 1000;
  r.pipe->dark_tone_th = 1500;
  r.pipe->mid_tone = 2000;
  r.pipe->mid_tone_th = 2368;
  r.pipe->bright_tone_bg = 3000;
  r.pipe->bright_tone_th_bg = 3500;
  r.local->w[11] = 3;  // gain index 4096
  r.local->w[4] = 500;
  r.local->w[7] = 800;
  r.local->w[10] = 1024;
  for (int32_t k = 0; k < 5; ++k) {
    r.local->w[12 + k] = 1000 * (k + 1);
    r.local->w[17 + k] = 100 * (k + 1);
  }
  r.ls->FG_global_splitted_apl = 2048;
  kvltest::LogOn log;
  r.run();
  EXPECT_TRUE(kvltest::has_line("ctrs_str_mod:409")) << kvltest::dump_lines();
  EXPECT_TRUE(kvltest::has_line("center=2048, beta_left=409, sigma_left=500, beta_right=409, sigma_right=800"));
  EXPECT_TRUE(kvltest::has_line("BG custom bright gain: 1194 cust_bt_pt = (3000, 3498)"));
  EXPECT_TRUE(kvltest::has_line(
      "fixed_dark: (256, 325) / dark: (1448, 2183) / ref: (2048 -> 1722, 2048) / bright: (3000, 3000)"));
  EXPECT_TRUE(kvltest::has_line("bz_ptx: 256 1722 3000 3000"));
  EXPECT_TRUE(kvltest::has_line("bz_pty: 325 2048 3000 3498"));
  EXPECT_TRUE(kvltest::has_line("upb_bz_pty: 3152 3583 3821 3945"));
  // The curves through those points: the Bezier meets the identity glb curve
  // at 2300 (cas 2498 there), and the bound lies three quarters toward white.
  EXPECT_TRUE(kvltest::has_line("fix_y=2300, fix_y2x=2300, fdytar_casglb=2498, fdytar_kvlglb=2300"));
  const struct {
    int32_t i, v;
  } c257[] = {{0, 0},      {16, 281},   {32, 549},   {64, 1065},  {96, 1565},  {128, 2057},
              {144, 2304}, {160, 2605}, {192, 3200}, {224, 3720}, {240, 3924}, {256, 4096}},
    upb[] = {{0, 0}, {8, 1396}, {16, 2030}, {32, 2773}, {64, 3519}, {96, 3892}, {112, 4011}, {127, 4091}, {128, 4095}};
  for (const auto& p : c257) EXPECT_EQ(r.ls->cascade_glb_curve_257[p.i], p.v) << p.i;
  for (const auto& p : upb) EXPECT_EQ(r.ls->cascade_glb_upb[p.i], p.v) << p.i;
  // Lines printed by shared helpers carry the step they serve.
  const auto step_of = [](std::string_view needle) {
    for (const auto& l : kvltest::lines())
      if (l.text.find(needle) != std::string::npos) return l.text.substr(0, l.text.find(']') + 1);
    return std::string("(none)");
  };
  EXPECT_EQ(step_of("cascade_global_mode = 0"), "[local_stat_calc]");
  EXPECT_EQ(step_of("glb contrast curve: "), "[liteKVL_init_global]");
  EXPECT_EQ(step_of("cascade glb (17p): "), "[liteKVL_init_global]");
  EXPECT_EQ(step_of("cascade glb (129p): "), "[liteKVL_init_global]");
  EXPECT_EQ(step_of("Final BG Hist_incre_coef"), "[get_local_splitted_apl]");
}

// A restored CAE record whose curve lies at the top of the 32-bit range:
// the turn starts at the first point and the rising clean-up stays defined
// (UBSan), ending in codes.
TEST(LocalStat, TurningCurveOfAnOutOfRangeCaeCurve) {
  LsRig r;
  for (int32_t& v : r.cae->cae_curve_fg) v = INT32_MAX;
  r.rsv0(0) = 1;
  r.run();
  for (int32_t i = 1; i < 129; ++i) {
    EXPECT_GE(r.ls->cae_glb_curve[i], axis129(i)) << i;
    EXPECT_LE(r.ls->cae_glb_curve[i], 4095) << i;
  }
}

// Anchor mode: the control points are the dispatched gamma anchors; the
// background bright anchor, when chosen, is kept at or above the mid anchor.
TEST(LocalStat, CascadeAnchorModeControlPoints) {
  const struct {
    int32_t src, protect;
    const char *x, *y;
  } cases[] = {{0, 0, "bz_ptx: 0 1000 2000 3000", "bz_pty: 0 1500 2368 3500"},
               {1, 0, "bz_ptx: 0 1000 2000 1500", "bz_pty: 0 1500 2368 2000"},
               {1, 1, "bz_ptx: 0 1000 2000 2000", "bz_pty: 0 1500 2368 2368"}};
  for (const auto& c : cases) {
    LsRig r;
    r.pipe->dark_tone = 1000;
    r.pipe->dark_tone_th = 1500;
    r.pipe->mid_tone = 2000;
    r.pipe->mid_tone_th = 2368;
    r.pipe->bright_tone = 3000;
    r.pipe->bright_tone_th = 3500;
    r.pipe->bright_tone_bg = 1500;
    r.pipe->bright_tone_th_bg = 2000;
    r.rsv0(13) = 1;
    r.global->w[1] = c.src;
    r.global->w[3] = c.protect;
    kvltest::LogOn log;
    r.run();
    EXPECT_TRUE(kvltest::has_line("cascade_global_mode = 1"));
    EXPECT_TRUE(kvltest::has_line(c.x)) << kvltest::dump_lines();
    EXPECT_TRUE(kvltest::has_line(c.y));
    EXPECT_EQ(kvltest::has_line("BT-reverse protection on"), c.protect == 1);
    EXPECT_EQ(r.ls->cascade_glb_curve_257[256], 4096);
  }
}

// Increment mode 2 with an identity by-Y curve: the coefficients are the
// polyline (0, 512), (2048, 1024), (2560, 1024), (4095, 2048) at the bins.
TEST(LocalStat, IncrementCoefficientsFollowTheTunedPolyline) {
  const struct {
    int32_t mode, want;
  } cases[] = {{2, 2733}, {0, 2721}};  // K[1], K[11]: 576, 1195 in mode 2; 1024, 1850 by default
  for (const auto& c : cases) {
    LsRig r;
    r.taps(0, 16, 0);
    r.with_dwg(1000, 2000, 3000);
    r.rsv0(14) = c.mode;
    r.rsv0(18) = 0;  // by-Y lookup through the FGT anchor: identity here
    r.rsv1(12) = 512;
    r.rsv1(13) = 2048;
    r.block_hist(4, 4, {{1, 1024}, {11, 1024}});
    r.run();
    EXPECT_EQ(r.ls->bg_splitted_apl[4 * 12 + 4], c.want) << c.mode;
  }
}

// By-Y lookup through the FGT anchor of a brightening glb curve (1.5 x):
// y_thd 1500, slope 859 above it; the bins mapped back through it read the
// polyline at P = 171 and 2569, so K[1] = 608 and K[11] = 1333.
TEST(LocalStat, IncrementCoefficientsThroughTheByYCurve) {
  LsRig r;
  for (int32_t i = 0; i < 17; ++i) r.cae->cae_curve_fg[i] = std::min(3 * r.cae->cae_curve_axis[i] / 2, 4095);
  r.taps(0, 16, 0);
  r.with_dwg(1000, 2000, 3000);
  r.rsv0(14) = 2;
  r.rsv0(18) = 0;
  r.rsv1(12) = 512;
  r.rsv1(13) = 2048;
  r.block_hist(4, 4, {{1, 1024}, {11, 1024}});
  kvltest::LogOn log;
  r.run();
  EXPECT_TRUE(kvltest::has_line("by Y lookup glb anchor: (x_thd, y_thd)=(1000, 1500)"));
  EXPECT_TRUE(kvltest::has_line(
      "Final BG Hist_incre_coef: 512 608 704 800 890 946 999 1024 1024 1046 1190 1333 1476 1620 1763 1906 3500"));
  EXPECT_EQ(r.ls->bg_splitted_apl[4 * 12 + 4], 2737);
}

// Content-aware shift: fg 2898, low-light APL 625, ratio 58 give the index
// 121 and a shift of 21 * 2273 / 50 = 954.
TEST(LocalStat, ContentAwareShift) {
  LsRig r;
  kvllite_tmp_param_t tp = kvllite_tmp_param_default;
  tp.apl_sampling_area_mode = 0;
  r.cmn->p_tmp_param = &tp;
  r.taps(0, 16, 0);
  r.with_dwg(1000, 2000, 4095);
  r.rsv1(14) = 1;
  r.block_hist(1, 1, {{0, 6}, {12, 100}});
  r.run();
  const int32_t b = 13;
  EXPECT_EQ(r.ls->fg_lowlight_ratio[b], 58);
  EXPECT_EQ(r.cst->fg_lowlight_apl[1][1], 625);
  EXPECT_EQ(r.ls->fg_content_aware_idx[b], 121);
  EXPECT_EQ(r.ls->fg_splitted_apl[b], 2898 - 954);
}

TEST(LocalStat, IdentityGlbCurveAndTheCascadeFixedPoint) {
  LsRig r;
  kvltest::LogOn log;
  r.run();
  for (int32_t i = 0; i < 129; ++i) EXPECT_EQ(r.ls->cae_glb_curve[i], axis129(i)) << i;
  EXPECT_TRUE(kvltest::has_line("fix_y=2300, fix_y2x=2300,")) << kvltest::dump_lines();
  EXPECT_TRUE(kvltest::has_line("fdytar_kvlglb=2300"));
  EXPECT_EQ(r.ls->cascade_glb_curve_257[256], 4096);
  for (int32_t i = 0; i < 129; ++i) EXPECT_EQ(r.ls->cascade_glb_curve[i], r.ls->cascade_glb_curve_257[2 * i]);
}

TEST(LocalStat, BypassLtmCascadeIsTheGlbCurve) {
  LsRig r;
  r.flow.is_bypass_ltm = 1;
  r.run();
  for (int32_t i = 0; i < 257; ++i) EXPECT_EQ(r.ls->cascade_glb_curve_257[i], std::min(16 * i, 4095)) << i;
}

TEST(LocalStat, GlobalSplittedApl) {
  LsRig r;
  r.stat->gtm_luma_hist[10] = 100;
  r.stat->gtm_luma_hist[20] = 300;
  r.run();
  EXPECT_EQ(r.ls->FG_global_splitted_apl, 560);
  EXPECT_EQ(r.ls->BG_global_splitted_apl, 4095);
}

// The other cut modes of the frame APL, one count at level 0 and one at
// 4064: mode 3 weighs the foreground from 4095 at 0 down to 31 at 4064 and
// takes the plain mean above 0 for the background; mode 0 cuts at BGT 3000
// with the width 512 (FG: 4064 lies beyond 3512, only level 0 counts).
TEST(LocalStat, GlobalSplittedAplCutModes) {
  const struct {
    int32_t mode, fg, bg;
  } cases[] = {{3, 31, 4064}, {0, 0, 4064}};
  for (const auto& c : cases) {
    LsRig r;
    kvllite_tmp_param_t tp = kvllite_tmp_param_default;
    tp.apl_sampling_area_mode = c.mode;
    r.cmn->p_tmp_param = &tp;
    r.with_dwg(1000, 2000, 3000);
    r.stat->gtm_luma_hist[0] = 1;
    r.stat->gtm_luma_hist[127] = 1;
    r.run();
    EXPECT_EQ(r.ls->FG_global_splitted_apl, c.fg) << c.mode;
    EXPECT_EQ(r.ls->BG_global_splitted_apl, c.bg) << c.mode;
  }
}

TEST(LocalStat, BlockSplittedAplAndRatios) {
  LsRig r;
  r.taps(0, 16, 0);  // the filter passes the histogram through
  r.with_dwg(1000, 2000, 3000);
  r.rsv1(8) = 1;
  r.rsv1(14) = 1;
  r.block_hist(2, 3, {{2, 100}, {14, 100}});
  r.block_hist(2, 4, {{14, 100}});
  r.run();
  const int32_t b = 2 * 12 + 3;
  EXPECT_EQ(r.ls->bg_splitted_apl[b], 3482);
  EXPECT_EQ(r.ls->bg_highlight_ratio[b], 512);
  EXPECT_EQ(r.ls->bg_highlight_wt[b], 8);
  EXPECT_EQ(r.ls->bg_highlight_ratio[b + 1], 1024);
  EXPECT_EQ(r.ls->bg_highlight_wt[b + 1], 16);
  EXPECT_EQ(r.ls->fg_lowlight_ratio[b], 488);
  // fg 738 before the content-aware shift.
  LsRig q;
  q.taps(0, 16, 0);
  q.with_dwg(1000, 2000, 3000);
  q.block_hist(2, 3, {{2, 100}, {14, 100}});
  q.run();
  EXPECT_EQ(q.ls->fg_splitted_apl[b], 738);
  EXPECT_EQ(q.ls->fg_splitted_apl[0], 0);  // empty block
}

TEST(LocalStat, HdrShiftWeight) {
  const struct {
    int32_t ratio, w;
  } cases[] = {{512, 0}, {663, 358}, {814, 717}, {1024, 717}, {100, 0}};
  for (const auto& c : cases) {
    LsRig r;
    r.rsv1(9) = 1;
    r.taps(0, 16, 0);
    // Highlight ratios as a previous frame left them (their mode is off here).
    std::fill(std::begin(r.ls->bg_highlight_ratio), std::end(r.ls->bg_highlight_ratio), c.ratio);
    for (auto& row : r.stat->bce_detail_hist)
      for (auto& blk : row) blk[4] = 100;  // every block at 1024
    r.with_dwg(500, 2000, 3500);
    r.run();
    const int32_t fg0 = 1024;
    const int32_t bgs = r.ls->bg_splitted_apl_smooth[50];
    const int64_t want = ((1024 - c.w) * int64_t{fg0} + c.w * int64_t{bgs} + 512) / 1024;
    EXPECT_EQ(r.ls->fg_splitted_apl[50], want) << c.ratio;
  }
}

TEST(LocalStat, SmoothingCornerAndCoverage) {
  LsRig r;
  r.taps(0, 16, 0);
  r.with_dwg(1000, 2000, 3000);
  r.run();
  // Plain 5 x 5 smoothing of a map with one bright corner block.
  LsRig s;
  s.taps(0, 16, 0);
  s.with_dwg(1000, 2000, 3000);
  s.block_hist(0, 0, {{16, 100}});
  s.run();
  const int32_t bg0 = s.ls->bg_splitted_apl[0];
  EXPECT_EQ(bg0, 4095);
  // Corner: weights 10, 6, 6, 6, 2 x 5 over the in-grid 3 x 3, others at 0.
  EXPECT_EQ(s.ls->bg_splitted_apl_smooth[0], 4095 * 10 / 38);
  // A p2 window on the left half with the FOV weighting on: blocks outside
  // keep their own value.
  LsRig f;
  f.taps(0, 16, 0);
  f.with_dwg(1000, 2000, 3000);
  f.rsv0(12) = 1;
  f.crop.p2_ratio = 2.0;
  f.crop.crop_x_width = 960;
  f.block_hist(0, 11, {{16, 100}});
  f.run();
  EXPECT_FLOAT_EQ(f.ls->p2_fov_wt[0], 1.0f);
  EXPECT_FLOAT_EQ(f.ls->p2_fov_wt[11], 0.0f);
  EXPECT_EQ(f.ls->bg_splitted_apl_smooth[11], 4095);
  EXPECT_EQ(f.ls->bg_splitted_apl_smooth[5], f.ls->bg_splitted_apl[5]);
}

TEST(LocalStat, ZoomContrast) {
  const auto zoom = [](int32_t mode, int32_t ratio) {
    LsRig r;
    r.local->w[209] = 1;
    r.rsv2(8) = mode;
    for (int32_t k = 0; k < 5; ++k) {
      r.local->w[210 + k] = 2 + 2 * k;
      r.local->w[215 + k] = 1100 + 100 * k;
    }
    r.crop.total_user_ratio = ratio;
    r.run();
    return r.ls->zoom_ehcmt;
  };
  EXPECT_EQ(zoom(0, 300), 1150);
  EXPECT_EQ(zoom(0, 100), 1024);
  EXPECT_EQ(zoom(1, 100), 1024);
  LsRig off;
  off.run();
  EXPECT_EQ(off.ls->zoom_ehcmt, 1024);
  // An invalid switch on the first frame: a factor never set becomes 1.0.
  LsRig bad;
  bad.local->w[209] = 7;
  bad.run();
  EXPECT_EQ(bad.ls->zoom_ehcmt, 1024);
  bad.ls->zoom_ehcmt = 900;
  bad.run();
  EXPECT_EQ(bad.ls->zoom_ehcmt, 900);
}

TEST(LocalStat, ZoomTableModeWithLvIndicesOutOfRange) {
  for (int32_t lv : {40, -3, 5}) {
    LsRig r;
    r.local->w[209] = 1;
    r.rsv2(8) = 1;
    for (int32_t k = 0; k < 5; ++k) r.local->w[210 + k] = 2 + 2 * k;
    for (int32_t t = 0; t < 5; ++t)
      for (int32_t e = 0; e < 145; ++e) r.local->w[734 + 145 * t + e] = 1100 + 100 * t;
    r.met.full_lv_idx_low = lv;
    r.met.full_lv_idx_high = lv;
    r.crop.total_user_ratio = 300;
    r.run();
    EXPECT_EQ(r.ls->zoom_ehcmt, 1150) << lv;
  }
}

// Table mode with tables that vary by DR row and LV column: zoom 3.00x lies
// between levels 1 and 2, DR 2500 between rows 1 and 2, LV 105 between
// columns 10 and 11; each table's bilinear value is its centre (1025, 2025)
// and the factor their interpolation at 3072: 1025 + 500.
TEST(LocalStat, ZoomTableModeInterpolatesLvDrAndZoom) {
  LsRig r;
  r.with_dwg(1000, 2000, 3000);
  r.dwg.lfctrs_dr_idx = 2500;
  r.local->w[209] = 1;
  r.rsv2(8) = 1;
  for (int32_t k = 0; k < 5; ++k) {
    r.local->w[210 + k] = 2 + 2 * k;
    r.local->w[22 + k] = 1000 * (k + 1);
  }
  for (int32_t t = 0; t < 5; ++t)
    for (int32_t d = 0; d < 5; ++d)
      for (int32_t l = 0; l < 29; ++l) r.local->w[734 + 145 * t + 29 * d + l] = 1000 * (t + 1) + 10 * d + l;
  r.met.full_lv = 105;
  r.met.full_lv_l = 100;
  r.met.full_lv_h = 110;
  r.met.full_lv_idx_low = 10;
  r.met.full_lv_idx_high = 11;
  r.crop.total_user_ratio = 300;
  kvltest::LogOn log;
  r.run();
  EXPECT_TRUE(kvltest::has_line("ratio_l:2048 ratio_h:4096 zoom_idx_low:0 zoom_idx_high:1"));
  EXPECT_TRUE(kvltest::has_line("dr:2500 dr_l:2000 dr_h:3000 dr_idx_low:1 dr_idx_high:2"));
  EXPECT_TRUE(kvltest::has_line("zoom_adj_lvdr_low:1025 q11:1020 q21:1021 q12:1030 q22:1031"));
  EXPECT_TRUE(kvltest::has_line("zoom_adj_lvdr_high:2025 q11:2020 q21:2021 q12:2030 q22:2031"));
  EXPECT_EQ(r.ls->zoom_ehcmt, 1525);
}

TEST(LocalStat, AllZeroTuningIsDefined) {
  LsRig r;
  std::memset(r.common.get(), 0, sizeof(*r.common));
  r.with_dwg(1200, 2000, 2800);
  r.pipe->mid_tone = 2000;
  r.pipe->mid_tone_th = 2300;
  r.run();
  for (int32_t v : r.ls->cascade_glb_curve_257) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 4096);
  }
  EXPECT_EQ(r.ls->zoom_ehcmt, 1024);
}

// Extreme tuning words of the cascade contrast: a saturating peak and the
// most negative sigmas stay defined (the sanitizer build checks the
// arithmetic) and the curve keeps its code range.
TEST(LocalStat, ExtremeContrastTuningIsDefined) {
  struct Case {
    int32_t str, mul, sigma_l, sigma_r;
  };
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const Case cases[] = {{kMax, kMax, kMax, kMax}, {kMax, kMax, kMin, kMin}, {kMin, kMax, kMin, kMax},
                        {1024, 1024, kMin, kMin}};
  for (const Case& k : cases) {
    LsRig r;
    r.with_dwg(1200, 2000, 2800);
    r.pipe->mid_tone = 2000;
    r.pipe->mid_tone_th = 2300;
    r.rsv0(13) = 0;
    int32_t* L = r.local->w;
    for (int32_t i = 0; i < 5; ++i) L[17 + i] = k.str;  // strength polyline
    L[10] = k.mul;
    L[4] = k.sigma_l;
    L[7] = k.sigma_r;
    r.ls->FG_global_splitted_apl = 2000;
    r.run();
    for (int32_t v : r.ls->cascade_glb_curve_257) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 4096);
    }
  }
}

// Random frames: the invariants the local curves rely on.
TEST(LocalStat, InvariantsOnRandomFrames) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> code(0, 4095), cnt(0, 500), q10(0, 2048), mode(0, 3), onoff(0, 1);
  for (int32_t it = 0; it < 60; ++it) {
    LsRig r;
    const int32_t fgt = code(rng) / 2, bgt = fgt + code(rng) / 2;
    r.with_dwg(fgt, (fgt + bgt) / 2, bgt);
    r.dwg.lfctrs_dr_idx = code(rng);
    r.local->w[22] = code(rng) / 4;
    r.local->w[4] = 1 + code(rng);
    r.local->w[7] = 1 + code(rng);
    r.local->w[10] = q10(rng);
    for (int32_t k = 0; k < 5; ++k) {
      r.local->w[12 + k] = 1024 + 300 * k;
      r.local->w[17 + k] = q10(rng);
    }
    r.rsv0(0) = onoff(rng);
    r.rsv0(13) = onoff(rng);
    r.rsv0(14) = mode(rng);
    r.rsv0(18) = mode(rng);
    r.rsv1(8) = onoff(rng);
    r.rsv1(9) = onoff(rng);
    r.rsv1(11) = onoff(rng);  // glb modes 0 and 1
    r.rsv1(14) = onoff(rng);
    int32_t last = 0;
    for (int32_t i = 1; i < 17; ++i) {
      last = std::min(4095, last + code(rng) / 8);
      r.cae->cae_curve_fg[i] = i == 16 ? 4095 : last;
    }
    r.pipe->dark_tone = 200 + code(rng) / 8;
    r.pipe->mid_tone = 1200 + code(rng) / 8;
    r.pipe->bright_tone = 2800 + code(rng) / 8;
    r.pipe->dark_tone_th = code(rng) / 4;
    r.pipe->mid_tone_th = 1000 + code(rng) / 4;
    r.pipe->bright_tone_th = 2500 + code(rng) / 4;
    r.pipe->bright_tone_bg = 2800;
    r.pipe->bright_tone_th_bg = 3000;
    for (int32_t i = 0; i < 129; ++i) r.stat->gtm_luma_hist[i] = static_cast<uint32_t>(cnt(rng));
    for (auto& row : r.stat->bce_detail_hist)
      for (auto& blk : row)
        for (int32_t j = 0; j < 17; ++j) blk[j] = static_cast<uint32_t>(cnt(rng));
    for (int32_t f = 0; f < 2; ++f) {
      r.run();
      const auto& s = *r.ls;
      for (int32_t i = 0; i < 129; ++i) {
        ASSERT_GE(s.cae_glb_curve[i], axis129(i)) << it << " " << i;
        ASSERT_LE(s.cae_glb_curve[i], 4095);
        ASSERT_GE(s.cascade_glb_upb[i], i == 0 ? 0 : axis129(i));
        ASSERT_LE(s.cascade_glb_upb[i], 4095);
      }
      for (int32_t i = 1; i < 257; ++i) ASSERT_GE(s.cascade_glb_curve_257[i], 16 * i);
      ASSERT_EQ(s.cascade_glb_curve_257[256], 4096);
      for (int32_t b = 0; b < 108; ++b) {
        ASSERT_GE(s.bg_highlight_ratio[b], 0);
        ASSERT_LE(s.bg_highlight_ratio[b], 1024);
        ASSERT_GE(s.bg_highlight_wt[b], 0);
        ASSERT_LE(s.bg_highlight_wt[b], 16);
        ASSERT_GE(s.fg_lowlight_ratio[b], 0);
        ASSERT_LE(s.fg_lowlight_ratio[b], 1024);
        for (int32_t v : {s.fg_splitted_apl[b], s.bg_splitted_apl[b], s.bg_splitted_apl_smooth[b]}) {
          ASSERT_GE(v, 0);
          ASSERT_LE(v, 4095);
        }
      }
      ASSERT_GE(s.FG_global_splitted_apl, 0);
      ASSERT_LE(s.FG_global_splitted_apl, 4095);
      ASSERT_GE(s.dr_index, r.local->w[22]);
    }
  }
}

// The smoothed background map against its definition: per block, the
// neighbours inside the grid and the field of view within Chebyshev distance
// 2, weighted by ring (10, 6, 2 in modes 0 and 1, else 1) times the
// neighbour's own factor (its highlight weight in mode 1), truncating mean.
TEST(LocalStat, SmoothingMatchesTheDirectNeighbourhoodSum) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<int32_t> code(0, 4095), cnt(0, 900);
  for (int32_t it = 0; it < 24; ++it) {
    LsRig r;
    const int32_t mode = it % 4;
    const bool window = (it / 4) % 2 == 1;
    const int32_t fgt = code(rng) / 2, bgt = fgt + code(rng) / 2;
    r.with_dwg(fgt, (fgt + bgt) / 2, bgt);
    r.rsv1(8) = mode;
    if (window) {
      r.rsv0(12) = 1;
      r.crop.p2_ratio = 2.0;
      r.crop.crop_x_start = 480;
      r.crop.crop_x_width = 960;
      r.crop.crop_y_start = 270;
      r.crop.crop_y_height = 540;
    }
    for (auto& row : r.stat->bce_detail_hist)
      for (auto& blk : row)
        for (int32_t j = 0; j < 17; ++j) blk[j] = static_cast<uint32_t>(cnt(rng) * (j % 3));
    r.run();
    const auto& s = *r.ls;
    bool any_outside = false;
    for (int32_t row = 0; row < 9; ++row) {
      for (int32_t col = 0; col < 12; ++col) {
        const int32_t b = row * 12 + col;
        const bool in_b = !window || s.p2_fov_wt[b] != 0.0f;
        any_outside = any_outside || !in_b;
        int64_t expect = s.bg_splitted_apl[b];
        if (in_b) {
          int64_t sw = 0, sum = 0;
          for (int32_t rr = std::max(row - 2, 0); rr <= std::min(row + 2, 8); ++rr) {
            for (int32_t cc = std::max(col - 2, 0); cc <= std::min(col + 2, 11); ++cc) {
              const int32_t n = rr * 12 + cc;
              if (window && s.p2_fov_wt[n] == 0.0f) continue;
              const int32_t d = std::max(std::abs(rr - row), std::abs(cc - col));
              const int64_t ring = mode <= 1 ? (d == 0 ? 10 : d == 1 ? 6 : 2) : 1;
              const int64_t own = mode == 1 ? s.bg_highlight_wt[n] : 1;
              sw += ring * own;
              sum += ring * own * s.bg_splitted_apl[n];
            }
          }
          if (sw != 0) expect = sum / sw;
        }
        ASSERT_EQ(s.bg_splitted_apl_smooth[b], expect) << it << " block " << b;
      }
    }
    EXPECT_EQ(any_outside, window);
  }
}

// Backlit: a dark subject in the lower blocks, sky in the top rows.
TEST(LocalStat, BacklitSky) {
  LsRig r;
  r.with_dwg(1200, 2200, 3200);
  r.rsv1(8) = 1;
  r.rsv1(9) = 1;
  for (int32_t row = 0; row < 9; ++row)
    for (int32_t c = 0; c < 12; ++c) {
      if (row < 3) r.block_hist(row, c, {{14, 200}, {15, 300}, {16, 100}, {6, 20}});
      else r.block_hist(row, c, {{2, 300}, {3, 200}, {4, 50}});
    }
  r.run();
  const auto& s = *r.ls;
  const int32_t sky = 1 * 12 + 5;
  const int32_t subj = 6 * 12 + 5;
  EXPECT_GT(s.bg_highlight_ratio[sky], 800);
  EXPECT_LT(s.bg_highlight_ratio[subj], 100);
  // The sky's FG APL moved toward the smoothed BG APL.
  LsRig q = {};
  q.with_dwg(1200, 2200, 3200);
  q.rsv1(8) = 1;
  for (int32_t row = 0; row < 9; ++row)
    for (int32_t c = 0; c < 12; ++c) {
      if (row < 3) q.block_hist(row, c, {{14, 200}, {15, 300}, {16, 100}, {6, 20}});
      else q.block_hist(row, c, {{2, 300}, {3, 200}, {4, 50}});
    }
  q.run();
  EXPECT_GT(s.fg_splitted_apl[sky], q.ls->fg_splitted_apl[sky]);
  EXPECT_LE(s.fg_splitted_apl[sky], s.bg_splitted_apl_smooth[sky]);
  EXPECT_EQ(s.fg_splitted_apl[subj], q.ls->fg_splitted_apl[subj]);
}

// The record and the CAE state carry the local statistics from frame to
// frame (the S-curve centre is the previous frame's FG APL): a copy restored
// from a dump frame continues bit for bit.
TEST(LocalStat, DumpRoundTripOverTwentyFrames) {
  const auto setup = [](LsRig& r) {
    r.with_dwg(1100, 2000, 2900);
    r.local->w[4] = 700;
    r.local->w[7] = 900;
    r.local->w[10] = 1024;
    for (int32_t k = 0; k < 5; ++k) {
      r.local->w[12 + k] = 1024 + 256 * k;
      r.local->w[17 + k] = 300 + 50 * k;
    }
    r.rsv1(14) = 1;
    r.rsv1(8) = 1;
    r.rsv1(9) = 1;
    r.pipe->dark_tone = 600;
    r.pipe->dark_tone_th = 800;
    r.pipe->mid_tone = 1800;
    r.pipe->mid_tone_th = 2100;
  };
  const auto frame = [](LsRig& r, int32_t f) {
    for (int32_t i = 0; i < 129; ++i) r.stat->gtm_luma_hist[i] = static_cast<uint32_t>((i * 7 + f * 13) % 97);
    for (int32_t b = 0; b < 108; ++b)
      for (int32_t j = 0; j < 17; ++j)
        r.stat->bce_detail_hist[b / 12][b % 12][j] = static_cast<uint32_t>((b * 5 + j * 11 + f * 3) % 61);
    r.run();
  };
  LsRig a;
  LsRig b;
  setup(a);
  setup(b);
  for (int32_t f = 0; f < 10; ++f) frame(a, f);
  const kvltest::DumpRec src[] = {{185, a.ls.get(), sizeof(*a.ls)}, {92, a.cst.get(), sizeof(*a.cst)}};
  const kvltest::DumpRec dst[] = {{185, b.ls.get(), sizeof(*b.ls)}, {92, b.cst.get(), sizeof(*b.cst)}};
  ASSERT_EQ(kvltest::dump_round_trip(src, dst), 2u);
  for (int32_t f = 10; f < 20; ++f) {
    frame(a, f);
    frame(b, f);
    ASSERT_EQ(std::memcmp(a.ls.get(), b.ls.get(), sizeof(*a.ls)), 0) << f;
    ASSERT_EQ(std::memcmp(a.cst.get(), b.cst.get(), sizeof(*a.cst)), 0) << f;
  }
  // Without the restore the centre of the first S-curve differs.
  LsRig c;
  setup(c);
  frame(c, 10);
  LsRig d;
  setup(d);
  for (int32_t f = 0; f < 11; ++f) frame(d, f);
  EXPECT_NE(std::memcmp(c.ls->cascade_glb_curve_257, d.ls->cascade_glb_curve_257, sizeof(c.ls->cascade_glb_curve_257)),
            0);
}

// Bins past the statistics' bin count take no part: a huge count there
// sends the block filter and the block means down their general paths, and
// every result stays the one of the bounded fast paths.
TEST(LocalStat, UnusedBinDoesNotChangeTheStatistics) {
  std::mt19937 rng(5);
  for (int32_t rep = 0; rep < 12; ++rep) {
    LsRig a;
    LsRig b;
    for (LsRig* r : {&a, &b}) {
      r->taps(1 + rep % 3, 12, 3);
      r->with_dwg(1500, 2000, 2500);
      r->rsv1(14) = rep % 2;  // low-light means on every other case
      r->rsv1(8) = rep % 3 == 0;
      r->rsv0(14) = rep % 3;
    }
    for (int32_t blk = 0; blk < KVLLITE_LS_BLOCKS; ++blk)
      for (int32_t j = 0; j < 17; ++j) {
        const uint32_t v = rng() % (rep < 6 ? 4000u : 60000u);
        a.stat->bce_detail_hist[blk / 12][blk % 12][j] = v;
        b.stat->bce_detail_hist[blk / 12][blk % 12][j] = v;
      }
    b.stat->bce_detail_hist[rep % 9][rep % 12][18] = 0xFFFFFFF0u;
    a.run();
    b.run();
    ASSERT_EQ(std::memcmp(a.ls.get(), b.ls.get(), sizeof(*a.ls)), 0) << rep;
    ASSERT_EQ(std::memcmp(a.cst.get(), b.cst.get(), sizeof(*a.cst)), 0) << rep;
  }
}

}  // namespace

// A frame without statistics after one with them: every block measure the
// counts feed comes back to 0 (nothing of the earlier frame is left), and the
// record and state are the bytes of the same frame computed with the log
// lines on, which take the full path.
TEST(LocalStat, ZeroCountsAfterAFrameWithCounts) {
  const struct {
    uint32_t bins;
    int32_t t0, t1, t2;
  } cases[] = {{17, 2, 12, 2}, {17, -3, 20, -1}, {9, 1, 14, 1}};
  for (const auto& k : cases) {
    LsRig closed;
    LsRig open;
    std::mt19937 rng(k.bins + 7);
    for (LsRig* r : {&closed, &open}) {
      r->taps(k.t0, k.t1, k.t2);
      r->with_dwg(1200, 2000, 2800);
      r->rsv1(8) = 1;
      r->rsv1(9) = 1;
      r->rsv1(14) = 1;
      r->stat->fwbce_curve_bin_num = k.bins;
      for (uint32_t j = 0; j < k.bins; ++j)
        r->stat->bce_coarse_hist_x[j] = j + 1 < k.bins ? 4096u / (k.bins - 1) * j : 4095u;
    }
    for (int32_t blk = 0; blk < KVLLITE_LS_BLOCKS; ++blk)
      for (uint32_t j = 0; j < k.bins; ++j)
        closed.stat->bce_detail_hist[blk / 12][blk % 12][j] = open.stat->bce_detail_hist[blk / 12][blk % 12][j] =
            rng() % 3000u;
    closed.run();
    open.run();
    for (LsRig* r : {&closed, &open})
      for (auto& row : r->stat->bce_detail_hist)
        for (auto& blk : row) std::fill_n(blk, k.bins, 0u);
    kvllite_g_log_level.store(0);  // no line will print
    closed.run();
    kvllite_log_reset();
    {
      kvltest::LogOn on;
      open.run();
    }
    const auto& s = *closed.ls;
    for (int32_t blk = 0; blk < KVLLITE_LS_BLOCKS; ++blk) {
      for (uint32_t j = 0; j < k.bins; ++j) ASSERT_EQ(s.local_lpf_hist[blk / 12][blk % 12][j], 0) << blk;
      for (int32_t v : {s.fg_splitted_apl[blk], s.bg_splitted_apl[blk], s.bg_splitted_apl_smooth[blk],
                        s.bg_highlight_ratio[blk], s.bg_highlight_wt[blk], s.fg_lowlight_ratio[blk],
                        closed.cst->fg_lowlight_apl[blk / 12][blk % 12]})
        ASSERT_EQ(v, 0) << k.bins << " " << blk;
    }
    EXPECT_EQ(std::memcmp(closed.ls.get(), open.ls.get(), sizeof(*closed.ls)), 0) << k.bins << " " << k.t0;
    EXPECT_EQ(std::memcmp(closed.cst.get(), open.cst.get(), sizeof(*closed.cst)), 0) << k.bins << " " << k.t0;
  }
}

// One count in the last bin of the last block is enough for the block
// measures to run.
TEST(LocalStat, ACountInTheLastBlockIsSeen) {
  LsRig r;
  r.taps(0, 16, 0);
  r.with_dwg(1000, 2000, 3000);
  r.block_hist(8, 11, {{16, 100}});
  r.run();
  EXPECT_EQ(r.ls->local_lpf_hist[8][11][16], 100);
  EXPECT_GT(r.ls->fg_splitted_apl[107], 0);
  EXPECT_GT(r.ls->bg_splitted_apl[107], 0);
}
