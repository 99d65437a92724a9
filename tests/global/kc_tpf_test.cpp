/*
 * Runs the tone curve target stage and then the temporal filter on small synthetic frames, and
 * checks both the filtered curve and the previous-frame codes kept in the slot. The rig holds one
 * set of metering, statistics, slots and outputs for a test's whole life, so each frame starts
 * from what the last one left behind. Most tests seed that history with a reset frame, then change
 * the target, the speed or a mode word and look at how far the result moved.
 */
#include "global/kc_tpf.h"

#include <gtest/gtest.h>

#include "kc_test_rig.h"
#include "pipeline/flow_info.h"
#include "prepro/ae.h"
#include "prepro/metering.h"
#include "prepro/stat.h"

namespace {

using kvltest::axis129;

struct TpfRig : kvltest::TuningRig {
  kvllite_prepro_metering_t met{};
  kvllite_prepro_ae_t ae{};
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  kvllite_kc_target_slot_t tslot{};
  kvllite_kc_target_out_t target{};
  kvllite_kc_target_out_t* target_p = &target;
  kvllite_kc_tpf_slot_t slot{};
  kvllite_kc_tpf_out_t out{};
  kvllite_kc_tpf_out_t* out_p = &out;
  kvllite_flow_info_t flow{};
  kvllite_kc_target_in_t tin{};
  kvllite_kc_tpf_in_t in{};

  // The statistics axis is 0, 256, ..., 3840, 4095: the last knot would be 4096, one past the
  // largest code, so it is set by hand. The shift of 8 matches the 256-code spacing.
  TpfRig() {
    std::memset(stat.get(), 0, sizeof(*stat));
    stat->fwbce_curve_bin_num = 17;
    stat->fwbce_curve_shift_bit = 8;
    for (int32_t i = 0; i < 17; ++i) {
      stat->bce_coarse_hist_x[i] = i < 16 ? 256u * i : 4095u;
      met.bce_curve_evc_x[i] = static_cast<int32_t>(stat->bce_coarse_hist_x[i]);  // no exposure change
    }
    for (int32_t& w : met.kc_curve_wt0) w = 1;
    for (int32_t& w : met.kc_curve_wt1) w = 1;
    met.lv_dr_gctl_x = 256;
    met.lv_dr_mt_y = 400;
    met.kc_gctl_blend = 512;
    met.kc_mt_blend = 512;
    met.tpf_speed = 50;
    // Both input records point at members of this same object, so a rig must stay where it was
    // built.
    tin = kvllite_kc_target_in_t{&met, &ae, nullptr, nullptr, nullptr, nullptr};
    in = kvllite_kc_tpf_in_t{&met, &target, stat.get(), nullptr};
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
  }
  // One frame: the target stage, then the filter.
  void frame(int32_t gctl, int32_t mt, uint32_t flow_enum = KVLLITE_FLOW_NORMAL) {
    // With dr_mty_lut_bld_wgt and the tuning words at 0, these two codes reach the target as
    // gctl_x and mt_y unchanged, which lets tests state expected codes directly.
    met.hist_low_pt = gctl;
    met.glb_ref_pt = mt;
    flow.flow_enum = flow_enum;
    kvllite_calc_kc_target(cmn.get(), &tslot, &tin, &target_p, &flow);
    kvllite_calc_kc_tpf(cmn.get(), &slot, &in, &out_p, &flow);
  }
  bool out_is_target() const {
    for (int32_t i = 0; i < 129; ++i)
      if (out.kc[i] != static_cast<uint32_t>(target.kc[i])) return false;
    return true;
  }
};

TEST(KcTpf, ResetFlowTakesTheTarget) {
  TpfRig r;
  r.frame(300, 1600, KVLLITE_FLOW_RESET);
  EXPECT_TRUE(r.out_is_target());
  EXPECT_EQ(r.slot.dc.dr_mt_y_iir, 1600);
  EXPECT_EQ(r.slot.dc.dr_gctl_x_iir, 300);
}

TEST(KcTpf, StepLimitOfGainControl) {
  for (int32_t lim : {0, 1}) {
    TpfRig r;
    r.set_bceint(41, 4, lim);
    // The history is seeded by hand instead of by a reset frame. At speed 50 the free blend gives
    // (1024 + 2000) / 2 = 1512; with the limit on, the same frame stops at 1047.
    r.slot.dc.dr_gctl_x_iir = 1024;
    r.slot.dc.dr_mt_y_iir = 2000;
    r.frame(2000, 2000);
    EXPECT_EQ(r.slot.dc.dr_gctl_x_iir, lim ? 1047 : 1512);
    EXPECT_EQ(r.slot.dc.dr_mt_y_iir, 2000);
    EXPECT_EQ(r.slot.state.gctl_x_pre_evc, 1024);
  }
}

TEST(KcTpf, SpeedEnds) {
  TpfRig r;
  r.frame(300, 1600, KVLLITE_FLOW_RESET);
  r.met.tpf_speed = 100;
  r.frame(500, 1800);
  EXPECT_TRUE(r.out_is_target());
  EXPECT_EQ(r.slot.dc.dr_mt_y_iir, 1800);
  r.met.tpf_speed = 0;
  r.frame(300, 1500);
  EXPECT_EQ(r.slot.dc.dr_mt_y_iir, 1800);
  EXPECT_EQ(r.slot.dc.dr_gctl_x_iir, 500);
  for (int32_t i = 0; i < 129; ++i) EXPECT_EQ(r.out.kc[i], static_cast<uint32_t>(r.slot.state.dr_curve[i]));
}

TEST(KcTpf, DrrHoldKeepsTheLastResult) {
  TpfRig r;
  r.flow.drr_smooth_enable = 1;  // the older family's DRR smooth enable
  r.frame(300, 1600, KVLLITE_FLOW_RESET);
  const kvllite_kc_tpf_out_t held = r.out;
  r.frame(302, 1603);  // within the thresholds everywhere
  EXPECT_EQ(r.slot.state.drr_smooth_state, 1);
  EXPECT_EQ(std::memcmp(&held, &r.out, sizeof(held)), 0);
  // The history still moves to the new target while the output is held; a 50 percent blend would
  // have left the gain-control code at 301.
  EXPECT_EQ(r.slot.dc.dr_mt_y_iir, 1603);
  EXPECT_EQ(r.slot.dc.dr_gctl_x_iir, 302);
  r.frame(900, 2000);  // far away: smoothing again
  EXPECT_EQ(r.slot.state.drr_smooth_state, 0);
  EXPECT_NE(std::memcmp(&held, &r.out, sizeof(held)), 0);
}

TEST(KcTpf, GammaModeBypassesTheFilter) {
  TpfRig r;
  r.frame(300, 1600, KVLLITE_FLOW_RESET);
  r.gmanv->w[KVLLITE_GMANV_DCP_GMA_MODE] = 1;
  for (int32_t k = 0; k < 3; ++k) {
    r.target.kc[5] = 1000 + k;  // whatever the target stage wrote
    // The filter is called alone because frame() would run the target stage again and overwrite
    // kc[5].
    kvllite_calc_kc_tpf(r.cmn.get(), &r.slot, &r.in, &r.out_p, &r.flow);
    EXPECT_EQ(r.out.kc[5], 1000u + k);
    EXPECT_EQ(r.slot.dc.dr_mt_y_iir, 1600);
  }
}

TEST(KcTpf, CorrectionTableIsOneShot) {
  TpfRig r;
  r.frame(300, 1600, KVLLITE_FLOW_RESET);
  r.kc2->w[KVLLITE_KC2_CORR_EN] = 1;
  r.frame(700, 1900);
  EXPECT_TRUE(r.out_is_target());
  // A smoothed step at speed 50 would have stopped at (300 + 700) / 2 = 500.
  EXPECT_EQ(r.slot.dc.dr_gctl_x_iir, 700);
}

TEST(KcTpf, SaturationFirstFrameSmoothsWithoutEvc) {
  TpfRig r;
  r.frame(300, 1600, KVLLITE_FLOW_RESET);
  // A halving EV curve would move the previous values, but not on this frame.
  for (int32_t i = 0; i < 17; ++i) r.met.bce_curve_evc_x[i] /= 2;
  r.flow.is_sat_1st_frame = 1;
  r.frame(500, 1800, KVLLITE_FLOW_RESET);
  EXPECT_EQ(r.slot.state.mt_y_pre_evc, 1600);
  // Smoothing runs despite the reset flow: (1600 + 1800) / 2 = 1700. The next frame maps that 1700
  // through the halved curve to 850.
  EXPECT_EQ(r.slot.dc.dr_mt_y_iir, 1700);
  r.flow.is_sat_1st_frame = 0;
  r.frame(500, 1800);
  EXPECT_EQ(r.slot.state.mt_y_pre_evc, 850);
}

TEST(KcTpf, BypassFlowChangesNothing) {
  TpfRig r;
  r.frame(300, 1600, KVLLITE_FLOW_RESET);
  const kvllite_kc_tpf_slot_t before = r.slot;
  const kvllite_kc_tpf_out_t out = r.out;
  r.frame(900, 2000, KVLLITE_FLOW_BYPASS);
  EXPECT_EQ(std::memcmp(&before, &r.slot, sizeof(before)), 0);
  EXPECT_EQ(std::memcmp(&out, &r.out, sizeof(out)), 0);
}

// A constant target is reached exactly after finitely many frames (the
// percentage blend moves at least one code) and then held bit for bit.
TEST(KcTpf, ConvergesToAConstantTarget) {
  for (int32_t speed : {10, 50}) {
    TpfRig r;
    r.met.tpf_speed = speed;
    r.frame(200, 1200, KVLLITE_FLOW_RESET);
    // Stays -1 if 400 frames are not enough, so the assertion below stops the test before the hold
    // check.
    int32_t reached = -1;
    for (int32_t f = 0; f < 400; ++f) {
      r.frame(700, 2000);
      if (r.out_is_target()) {
        reached = f;
        break;
      }
    }
    ASSERT_GE(reached, 0) << speed;
    const kvllite_kc_tpf_out_t at = r.out;
    for (int32_t f = 0; f < 5; ++f) {
      r.frame(700, 2000);
      EXPECT_EQ(std::memcmp(&at, &r.out, sizeof(at)), 0);
    }
  }
}

TEST(KcTpf, CodesOutsideTheRangeOfARestoredState) {
  TpfRig r;
  r.flow.drr_smooth_enable = 1;
  r.frame(300, 1600, KVLLITE_FLOW_RESET);
  for (int32_t& v : r.slot.dc.dr_stretch_curve_result) v = 5000;
  r.slot.dc.dr_gctl_x_iir = 5000;
  r.frame(300, 1600);
  // The bound is the restored 5000, not 4095, since a blend may start from there. The codes are
  // unsigned, so a negative one would wrap and fail here too.
  for (uint32_t v : r.out.kc) EXPECT_LE(v, 5000u);
}

}  // namespace
