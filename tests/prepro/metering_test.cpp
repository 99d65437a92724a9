/*
 * Runs the metering calculation frame by frame and checks the light-value indices, histogram
 * points, curve positions, speed and reference point it writes. Each run() passes the frame, AE,
 * pipe and statistics records, while m_ and st_ persist between calls, so repeated runs act as
 * successive frames and a count in m_ goes on from the last one. Tuning words sit in the
 * environment's tables under plain indices and must be set before the run that reads them. The
 * last test sweeps random frames and checks ranges and ordering instead of exact values.
 */
#include "prepro/metering.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "prepro/ae.h"
#include "prepro/metering_evc.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"
#include "platform/interp.h"
#include "prepro_fixture.h"

namespace {

using kvltest::PreproTest;

class MeteringTest : public PreproTest {
 protected:
  kvllite_frame_common_t fc_{};
  kvllite_prepro_ae_t ae_{};
  std::unique_ptr<kvllite_prepro_pipe_t> pipe_ = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat_ = std::make_unique<kvllite_prepro_stat_t>();
  kvllite_prepro_metering_t m_{};
  kvllite_prepro_metering_state_t st_{};

  void SetUp() override {
    PreproTest::SetUp();
    std::memset(pipe_.get(), 0, sizeof(*pipe_));
    std::memset(stat_.get(), 0, sizeof(*stat_));
    // The defaults have to follow the memset, which would wipe them.
    kvllite_stat_write_defaults(stat_.get());
    pipe_->max_x = 4095;
    fc_.kvl_frame_no = 5;
  }
  void run() {
    void* in[4] = {&fc_, &ae_, pipe_.get(), stat_.get()};
    void* out[1] = {&m_};
    kvllite_calc_metering(cmn(), &st_, in, out, flow());
  }
  // The word is a percentage: 80 ends in a tpf_speed of 80, and the random frames feed -100 to 199
  // to exercise the limits 0 and 100.
  void set_tpf_target(int32_t v) { env_.common->w[7291] = v; }
};

TEST_F(MeteringTest, InitSeedsOnlyTheDarkContrastGain) {
  // The 0x5A fill marks words that init does not write: glb_ref_pt must still show the pattern
  // afterwards.
  std::memset(&m_, 0x5A, sizeof(m_));
  void* out[1] = {&m_};
  kvllite_init_metering(cmn(), &st_, nullptr, out, flow());
  EXPECT_EQ(m_.ltm_dark_contrast_gain, 1024);
  EXPECT_EQ(m_.glb_ref_pt, 0x5A5A5A5A);
}

TEST_F(MeteringTest, UnnamedStepsLogUnderTheMeteringBody) {
  run();
  EXPECT_EQ(kvltest::step_of("] bt_linear_reserve_ratio:"), "metering_action_normal");
  EXPECT_EQ(kvltest::step_of("] max_x:"), "metering_action_normal");
  EXPECT_EQ(kvltest::step_of("] LV: "), "get_lv_nvram_info");
}

TEST_F(MeteringTest, LightValueIndices) {
  // Ten units of lv make one index step. lv_low and lv_high are the neighbouring steps held to
  // 0..18, so 95 gives 9 and 10. full is lv + 100 with a floor of 0, so 95 becomes 195 with
  // indices 19 and 20. The upper limit of 28 applies to the indices only: lv 300 still stores 400.
  // Below the range the pair is 0 and 1, not 0 twice.
  struct {
    int32_t lv, lv_low, lv_high, full, full_low, full_high;
  } const cases[] = {
      {-150, 0, 1, 0, 0, 1}, {300, 18, 18, 400, 28, 28}, {185, 18, 18, 285, 28, 28},
      {-5, 0, 1, 95, 9, 10}, {95, 9, 10, 195, 19, 20},
  };
  for (const auto& c : cases) {
    ae_.lv = c.lv;
    run();
    EXPECT_EQ(st_.idx_low, c.lv_low) << c.lv;
    EXPECT_EQ(st_.idx_high, c.lv_high) << c.lv;
    EXPECT_EQ(m_.full_lv, c.full) << c.lv;
    EXPECT_EQ(m_.full_lv_idx_low, c.full_low) << c.lv;
    EXPECT_EQ(m_.full_lv_idx_high, c.full_high) << c.lv;
    EXPECT_EQ(m_.full_lv_l, c.full_low * 10);
    EXPECT_EQ(m_.full_lv_h, c.full_high * 10);
  }
}

TEST_F(MeteringTest, PerLvTablesWithNearAndFarEnables) {
  // One entry takes words 0 to 30: far enable, five far values, near enable, five near values,
  // then the 19 table words.
  int32_t* kc2 = env_.kc2->w;
  for (int32_t i = 0; i < 19; ++i) kc2[12 + i] = 100 + i;  // entry 0 (row 0) table
  for (int32_t i = 0; i < 5; ++i) {
    kc2[7 + i] = 50 + i;  // near values
    kc2[1 + i] = 10 + i;  // far values
  }
  // The level is (lv + 100) / 10. Levels 0 to 4 read the far values, 5 to 9 the near values and 10
  // upward the table, so lv -30 is level 7 and reads near value 7 - 5 = 2. A disabled range takes
  // the first value of the next enabled one above it. At lv -75 the scaled neighbours 192 and 208
  // average to 200.
  struct {
    int32_t near, far, lv, want;  // want: lv_dr_gctl_x (row 0 times 16)
  } const cases[] = {
      {0, 0, -80, 100 * 16},  // level 2: table[0]
      {1, 0, -80, 50 * 16},   // first near value below the near levels
      {1, 1, -80, 12 * 16},   // far value 2
      {1, 1, -30, 52 * 16},   // level 7: near value 2
      {1, 1, 50, 105 * 16},   // level 15: table[5]
      {1, 1, -75, (12 * 16 + 13 * 16) / 2},  // between levels 2 and 3
  };
  for (const auto& c : cases) {
    kc2[0] = c.far;
    kc2[6] = c.near;
    ae_.lv = c.lv;
    run();
    EXPECT_EQ(m_.lv_dr_gctl_x, c.want) << c.near << c.far << " lv " << c.lv;
  }
  // Row 4 from the common block; its enable 0 gives 0 at every light value.
  env_.common->w[8408] = 500;
  ae_.lv = 40;
  run();
  EXPECT_EQ(m_.bce_lv_value, 0);
  env_.common->w[8407] = 1;
  run();
  // The words of this row start at level 5. LV 40 is level 14 and falls exactly on word 14 - 5 =
  // 9, so word 10 has no weight in the result.
  EXPECT_EQ(m_.bce_lv_value, interp_int(140, 150, env_.common->w[8408 + 9], env_.common->w[8408 + 10], 140));
  ae_.lv = -100;
  run();
  EXPECT_EQ(m_.bce_lv_value, 500);  // no extension: word 8408 below LV -5
  // Clamps of the copied kc2 words: weights 1..1024, blend 0..1024.
  kc2[124] = 0;
  kc2[130] = 5000;
  kc2[136] = -3;
  run();
  EXPECT_EQ(m_.kc_curve_wt0[0], 1);
  EXPECT_EQ(m_.kc_gctl_blend, 1024);
  EXPECT_EQ(m_.kc_curve_wt1[5], 1);
}

TEST_F(MeteringTest, HistogramPercentiles) {
  // Without counts the CDF stays 0 and reaches neither threshold, so both points end at the top of
  // the scale.
  run();  // all-zero histogram
  for (int i = 0; i < 129; ++i) EXPECT_EQ(m_.hist_cdf[i], 0);
  EXPECT_EQ(m_.hist_low_pt, 4095);
  EXPECT_EQ(m_.hist_high_pt, 4095);

  stat_->gtm_luma_hist[0] = 1000;
  run();
  EXPECT_EQ(m_.hist_cdf[0], 4095);
  EXPECT_EQ(m_.hist_low_pt, 0);
  EXPECT_EQ(m_.hist_high_pt, 0);

  // With 129 equal bins the CDF is 4095 * (i + 1) / 129, rounded: 31.74 gives 32 and 63.49 gives
  // 63. The 10 per mille threshold is about 41, which lies between 32 at x 0 and 63 at x 32, so
  // the low point is 9 * 32 / 31, about 9. The 990 threshold is about 4054 and gives 4032 + 22 *
  // 32 / 31, about 4055.
  for (auto& b : stat_->gtm_luma_hist) b = 4096;
  run();
  EXPECT_EQ(m_.hist_cdf[0], 32);
  EXPECT_EQ(m_.hist_cdf[1], 63);
  EXPECT_EQ(m_.hist_cdf[126], 4032);
  EXPECT_EQ(m_.hist_cdf[127], 4063);
  EXPECT_EQ(m_.hist_cdf[128], 4095);
  EXPECT_EQ(m_.hist_low_pt, 9);
  EXPECT_EQ(m_.hist_high_pt, 4055);
  EXPECT_EQ(m_.hist_low_permille, 10);
  EXPECT_EQ(m_.hist_high_permille, 990);
}

TEST_F(MeteringTest, EvcGainFromTheExposureStep) {
  // A step of 1000 is one stop. The linear gain is 2^(-delta / 1000) and the gamma gain is that
  // value to the power 1 / 2.2, so 1000 gives 0.5 and 0.7297.
  struct {
    int32_t delta;
    float linear, gamma;
  } const cases[] = {{1000, 0.5f, 0.72974002f}, {500, 0.70710677f, 0.85424823f}, {0, 1.0f, 1.0f}};
  for (const auto& c : cases) {
    ae_.pre_ev_idx_x1000 = 2000;
    ae_.ev_idx_x1000 = 2000 + c.delta;
    run();
    EXPECT_EQ(m_.evc_gain_linear, c.linear) << c.delta;
    EXPECT_EQ(m_.evc_gain_gamma, c.gamma) << c.delta;
    EXPECT_EQ(m_.evc_gain_applied, c.gamma) << c.delta;
  }
  // A brighter exposure pushes bin 12 (3072) past the bright-tone reserve.
  ae_.ev_idx_x1000 = 1000;
  run();
  // The step of -1000 gives a gamma gain of 2^(1 / 2.2) = 1.3704, so 3072 moves to 4210 and 2816
  // to 3859. The gain path does not stop positions at 4095.
  EXPECT_EQ(m_.bce_curve_evc_x[12], 4210);
  EXPECT_EQ(m_.bce_curve_evc_x[11], 3859);
  EXPECT_EQ(m_.bt_linear_reserve_idx, 12);
}

TEST_F(MeteringTest, ResetFramesAndTheSwitchFrame) {
  ae_.pre_ev_idx_x1000 = 0;
  ae_.ev_idx_x1000 = 1000;
  // Flow 2 makes a reset frame: the step of 1000 is ignored, the gain stays 1 and the curve keeps
  // the histogram's own positions.
  flow()->flow_enum = 2;
  run();
  EXPECT_EQ(m_.evc_gain_linear, 1.0f);
  EXPECT_EQ(m_.tpf_speed, 100);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(m_.bce_curve_evc_x[i], static_cast<int32_t>(stat_->bce_coarse_hist_x[i]));
  flow()->flow_enum = 1;
  // A target of 100 drops the gain on a normal frame as well, although the exposure step is still
  // 1000.
  set_tpf_target(100);
  run();
  EXPECT_EQ(m_.evc_gain_linear, 1.0f);
  // The first frame after a switch is never a reset; with the switch on the
  // gain is the product of the two camera ratios.
  flow()->flow_enum = 2;
  flow()->is_sat_1st_frame = 1;
  run();
  EXPECT_EQ(m_.evc_gain_linear, 0.5f);
  env_.set_local_rsv2(11, 1);
  ae_.sat_different_cam_ev_diff_lnr = 2.0f;
  ae_.sat_different_frame_ev_diff_lnr = 0.25f;
  run();
  EXPECT_EQ(m_.evc_gain_linear, 0.5f);
  // The earlier 2.0 * 0.25 equals the 0.5 that the exposure step gives by itself; 3.0 * 0.25 =
  // 0.75 is the case that tells the two sources apart.
  ae_.sat_different_cam_ev_diff_lnr = 3.0f;
  run();
  EXPECT_EQ(m_.evc_gain_linear, 0.75f);
  ae_.sat_different_cam_ev_diff_lnr = std::numeric_limits<float>::infinity();
  run();
  EXPECT_EQ(m_.evc_gain_linear, 1.0f);  // not a number to rescale curves by
}

TEST_F(MeteringTest, DarkSceneSuppression) {
  env_.set_local_rsv2(6, 100);
  env_.set_local_rsv2(7, 200);
  ae_.ev_idx_x1000 = 1000;  // g = 0.5
  // Dark-tone CDF range 0..1000 per mille at every LV: the dark mean is the
  // histogram's mean.
  for (int i = 0; i < 19; ++i) env_.common->w[6324 + i] = 1000;
  // The two words bound the transition. Means of 0 and 96 lie below 100 and bring the gain to 1,
  // 224 lies above 200 and keeps 0.5, and 160 gives 1 - 0.5 * 60 / 100 = 0.7.
  struct {
    int32_t bin, want_x1000;  // all counts in one bin set darkAvgY to 32 bin
  } const cases[] = {{0, 1000}, {3, 1000}, {5, 700}, {7, 500}};
  for (const auto& c : cases) {
    std::memset(stat_->gtm_luma_hist, 0, sizeof(stat_->gtm_luma_hist));
    stat_->gtm_luma_hist[c.bin] = 1000;
    run();
    EXPECT_EQ(m_.darkAvgY, c.bin * 32);
    EXPECT_FLOAT_EQ(m_.evc_gain_linear, c.want_x1000 / 1000.0f) << c.bin;
  }
  // Between the two words the gain moves linearly: darkAvgY 150 gives 0.75.
  EXPECT_EQ(static_cast<float>(interp_int(100, 200, 1000, 500, 150)) / 1000.0f, 0.75f);
}

TEST_F(MeteringTest, BurnInAfterToneModeExitAndToneModeHeld) {
  env_.set_bceint(41, 18, 10);
  set_tpf_target(80);
  pipe_->pre_tone_mode = 1;
  pipe_->tone_mode = 0;
  std::vector<int32_t> speeds;
  // Ten burn-in frames toward 80 add 8 per frame; the eleventh run shows that the speed then stays
  // at the target.
  for (int i = 0; i < 11; ++i) {
    run();
    speeds.push_back(m_.tpf_speed);
    // The change from tone mode 1 to 0 may be seen by one frame only. Left at 1, every later frame
    // would look like a new exit.
    pipe_->pre_tone_mode = 0;
  }
  const std::vector<int32_t> want = {8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 80};
  EXPECT_EQ(speeds, want);
  // Tone mode held over both frames gives speed 0, and this outranks the 100 that a reset frame
  // gets otherwise.
  pipe_->tone_mode = 1;
  pipe_->pre_tone_mode = 1;
  run();
  EXPECT_EQ(m_.tpf_speed, 0);
  flow()->flow_enum = 2;
  run();
  EXPECT_EQ(m_.tpf_speed, 0);  // also on reset frames
}

TEST_F(MeteringTest, RestoredBurnInCountWithANegativeLengthStaysDefined) {
  // UBSan: a burn-in count restored from a dump while the tuning gives a
  // burn-in length at the end of the 32-bit range: the frames-done value of
  // the log line saturates instead of wrapping.
  env_.set_bceint(41, 18, KVLLITE_I32_MIN);
  // The record is input as well as output here: the run reads this count and writes it back one
  // lower.
  m_.tpf_burn_in_cnt = 10;
  run();
  EXPECT_EQ(m_.tpf_burn_in_cnt, 9);
  EXPECT_TRUE(kvltest::has_line("non-face TPF speed burn-in -2147483648 of -2147483648 frames")) << kvltest::dump_lines();
}

TEST_F(MeteringTest, EvcPositionsThroughTheLtmAxes) {
  ae_.pre_ev_idx_x1000 = 0;
  ae_.ev_idx_x1000 = 500;  // e = 0.85424823
  run();
  // 256 * 0.85424823 is 218.69, a value that separates rounding (219) from truncation (218).
  EXPECT_EQ(m_.bce_curve_evc_x[1], 219);  // gain path: rounds
  pipe_->evc_curve_enable = 1;
  pipe_->pre_evc_curve_enable = 1;
  // Both frames get the same axis, so only the exposure gain moves the position and the two paths
  // differ just in rounding.
  std::memcpy(pipe_->ltm_x_axis, KVLLITE_EVC_X_AXIS, sizeof(pipe_->ltm_x_axis));
  std::memcpy(pipe_->pre_ltm_x_axis, KVLLITE_EVC_X_AXIS, sizeof(pipe_->pre_ltm_x_axis));
  run();
  EXPECT_EQ(m_.bce_curve_evc_x[1], 218);  // LTM path: truncates
  EXPECT_EQ(m_.bce_curve_evc_x[0], 0);
  // A brighter step past this frame's axis end gives 4096.
  ae_.ev_idx_x1000 = -1000;
  run();
  EXPECT_EQ(m_.bce_curve_evc_x[16], 4096);
}

TEST_F(MeteringTest, ReferencePointModes) {
  // Mode 2 without a mid tone: 800 * 1024 / 1024, then gamma without a curve.
  env_.set_bceint(36, 15, 2);
  run();
  EXPECT_EQ(m_.anchor_mid_linear_est, 800);
  // Without a curve the estimate only passes the gamma: 4095 * (800 / 4095)^(1 / 2.2) is about
  // 1949.
  EXPECT_EQ(m_.glb_ref_pt, 1949);
  EXPECT_EQ(m_.ltm_dark_contrast_gain, 1024);
  EXPECT_TRUE(kvltest::has_line("LTM curve error"));
  // Through an LTM curve min(512 i, 4095).
  for (int i = 0; i < 17; ++i) pipe_->ltm_curve[i] = std::min(512 * i, 4095);
  run();
  // 1949 lies between 1792 and 2048, where the curve rises from 3584 to 4095: 3584 + 157 * 511 /
  // 256 = 3897. The gain follows as 1024 * 4095 / 3897 = 1076.
  EXPECT_EQ(m_.glb_ref_pt, 3897);
  EXPECT_EQ(m_.ltm_dark_contrast_gain, 1076);
  // Mode 1 with its words below 1 takes 1024/6144/625/85.
  std::memset(pipe_->ltm_curve, 0, sizeof(pipe_->ltm_curve));
  // The curve had to be cleared first, or the estimate of 625 would pass through it after the
  // gamma.
  env_.set_bceint(36, 15, 1);
  run();
  EXPECT_EQ(m_.anchor_mid_linear_est, 625);
  EXPECT_EQ(m_.glb_ref_pt, 1742);
}

TEST_F(MeteringTest, ZeroReferencePointHasNoGainToDivide) {
  pipe_->ltm_curve[5] = 100;  // a curve, whose start is 0
  pipe_->max_x = 0;
  pipe_->anchor_mid = 0;
  // An estimate of 0 reads the curve at its start and gives a reference point of 0, for which the
  // gain stays at the neutral 1024.
  run();
  EXPECT_EQ(m_.glb_ref_pt, 0);
  EXPECT_EQ(m_.ltm_dark_contrast_gain, 1024);
  EXPECT_TRUE(kvltest::has_line("LTM curve error"));
}

TEST_F(MeteringTest, FlowFourAndMissingInputsLeaveTheRecord) {
  // The fill makes any written byte show up in the comparison. One null input out of four is
  // enough to keep the record as it was.
  std::memset(&m_, 0x33, sizeof(m_));
  const kvllite_prepro_metering_t before = m_;
  flow()->flow_enum = 4;
  run();
  EXPECT_EQ(0, std::memcmp(&m_, &before, sizeof(m_)));
  flow()->flow_enum = 1;
  void* in[4] = {&fc_, &ae_, nullptr, stat_.get()};
  void* out[1] = {&m_};
  kvllite_calc_metering(cmn(), &st_, in, out, flow());
  EXPECT_EQ(0, std::memcmp(&m_, &before, sizeof(m_)));
  EXPECT_TRUE(kvltest::has_line("flow 4"));
}

TEST_F(MeteringTest, RestoredBinCountBoundsTheLoops) {
  // A count of 1000 is held to 33 bins, which makes 32 the highest index; a count of 0 leaves the
  // index at 0.
  stat_->fwbce_curve_bin_num = 1000;
  ae_.ev_idx_x1000 = 100;
  run();
  EXPECT_EQ(kvllite_metering_bin_count(stat_.get()), 33);
  EXPECT_LE(m_.bt_linear_reserve_idx, 32);
  stat_->fwbce_curve_bin_num = 0;
  run();
  EXPECT_EQ(m_.bt_linear_reserve_idx, 0);
}

TEST_F(MeteringTest, RandomFramesKeepTheRecordInRange) {
  std::mt19937 rng(21);
  for (int iter = 0; iter < 200; ++iter) {
    for (auto& b : stat_->gtm_luma_hist) b = rng() % 5000;
    // Values from -200 to 399 run past both ends of the index range.
    ae_.lv = static_cast<int32_t>(rng() % 600) - 200;
    // The old index has to be saved before the new one is drawn, so that each frame sees a real
    // step from its predecessor.
    ae_.pre_ev_idx_x1000 = ae_.ev_idx_x1000;
    ae_.ev_idx_x1000 = static_cast<int32_t>(rng() % 20000);
    set_tpf_target(static_cast<int32_t>(rng() % 300) - 100);
    for (int i = 0; i < 17; ++i) pipe_->ltm_curve[i] = (rng() % 2) ? static_cast<int32_t>(rng() % 4096) : 0;
    env_.set_bceint(36, 15, static_cast<int32_t>(rng() % 3));
    flow()->flow_enum = 1 + rng() % 2;
    run();
    for (int i = 1; i < 129; ++i) ASSERT_GE(m_.hist_cdf[i], m_.hist_cdf[i - 1]);
    ASSERT_LE(m_.hist_low_pt, m_.hist_high_pt);
    ASSERT_GE(m_.full_lv_idx_low, 0);
    ASSERT_LE(m_.full_lv_idx_high, 28);
    ASSERT_GE(m_.tpf_speed, 0);
    ASSERT_LE(m_.tpf_speed, 100);
    ASSERT_GE(m_.ltm_dark_contrast_gain, 1024);
  }
}

}  // namespace
