/*
 * Checks the DWG stage, which turns luma histograms and tuning into an anchor, a pair of linear
 * thresholds and their gamma counterparts. The tests work on a rig of zeroed, linked records and
 * either call single steps or run a whole frame. Steps called singly share the state record, so
 * the order matters: the ILTM curve and the histogram tables must be in place before the
 * thresholds are worked out from the anchor. Whole frames keep state and output from one call to
 * the next, which the settling, random and restored-state tests depend on. The expected numbers
 * are worked by hand or stated as limits and orderings.
 */
#include "global/dwg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "core/cmn.h"
#include "frame/override_file.h"
#include "global/cg_cam_evdiff.h"
#include "global/cg_measure.h"
#include "global/cg_state_machine.h"
#include "global/dwg_steps.h"
#include "pipeline/flow_info.h"
#include "prepro/ae.h"
#include "prepro/crop.h"
#include "prepro/dbkey.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

// One pass's worth of DWG records and tuning, all zero to start.
struct DwgRig {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_aitm_param_t> aitm = std::make_unique<kvllite_aitm_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_cg_state_t> st = std::make_unique<kvllite_cg_state_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  kvllite_prepro_ae_t ae{};
  kvllite_prepro_metering_t met{};
  kvllite_prepro_crop_t crop{};
  kvllite_prepro_dbkey_t db{};
  kvllite_dwg_out_t out{};
  kvllite_flow_info_t flow{};
  kvllite_dwg_in_t in{};
  kvllite_dwg_out_block_t ob{};

  DwgRig() {
    // Clearing with memset sets the padding bytes to zero as well as the fields.
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    std::memset(aitm.get(), 0, sizeof(*aitm));
    std::memset(flowp.get(), 0, sizeof(*flowp));
    std::memset(local.get(), 0, sizeof(*local));
    std::memset(st.get(), 0, sizeof(*st));
    std::memset(stat.get(), 0, sizeof(*stat));
    std::memset(pipe.get(), 0, sizeof(*pipe));
    cmn->p_param_using_aitm = aitm.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_local = local.get();
    in = kvllite_dwg_in_t{&ae, pipe.get(), &met, stat.get(), &crop, &db};
    // The input and output blocks hold addresses of members of this same rig. A rig that was moved
    // would still point at the old object's ae, met, crop, db and out, so each test keeps its rig
    // in place.
    ob.dwg_out = &out;
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
    std::memcpy(pipe->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, sizeof(pipe->ltm_x_axis));
  }
  int32_t& w(int i) { return aitm->w[i]; }
  // Nothing is cleared between calls, so calling this repeatedly on one rig runs consecutive
  // frames with carried state.
  void calc() { kvllite_calc_fwdwg(cmn.get(), st.get(), &in, &ob, &flow); }
  // 1,000 counts in GTM bin 64; the stt band takes the whole histogram and
  // the target table is 3000 everywhere.
  void scene_bin64() {
    stat->gtm_luma_hist[64] = 1000;
    w(15) = 0;
    w(16) = 1024;
    // With the same value in all 64 cells, the interpolation gives 3000 whatever row and column
    // the scene selects.
    for (int i = 38; i < 102; ++i) w(i) = 3000;
  }
};

TEST(DwgIltm, LinearLtmAxisGivesTheFixedAxisBack) {
  DwgRig r;
  calc_dwg_iltm(r.cmn.get(), r.st.get(), r.pipe->ltm_x_axis);
  // Knots 0 to 21 come back unchanged. The last two are formed differently and are pinned by
  // number below.
  for (int k = 0; k <= 21; ++k) {
    EXPECT_EQ(r.st->iltm_curve_x[k], kvllite_iltm_axis_x[k]) << k;
    EXPECT_EQ(r.st->iltm_curve_y[k], kvllite_iltm_axis_x[k]) << k;
  }
  EXPECT_EQ(r.st->iltm_curve_y[22], 3822);  // mean of 3552 and 4092
  // 4095 / 4096 to the power 2.2 is about 0.99946; times 4095 that is 4092.8, cut to 4092.
  EXPECT_EQ(r.st->iltm_curve_y[23], 4092);  // (4095 / 4096)^2.2 * 4095
  EXPECT_EQ(r.st->iltm_curve_x[22], 3823);
  EXPECT_EQ(r.st->iltm_curve_x[23], 4095);
  for (int i = 0; i < KVLLITE_ILTM_SEG_NUM; ++i) {
    EXPECT_EQ(r.st->iltm_interval_div_multiplier[i], kvllite_iltm_axis_mult[i]) << i;
    // The multiplier is 2^20 - 1 over the interval width in integer division. For the interval
    // 1795..2174 the width is 379 and the result 2766.
    EXPECT_EQ(kvllite_iltm_axis_mult[i], 1048575 / (kvllite_iltm_axis_x[i + 1] - kvllite_iltm_axis_x[i]));
  }
}

TEST(DwgIltm, Lut24EndsAndInside) {
  const int32_t* x = kvllite_iltm_axis_x;
  int32_t y[24];
  // Because y is twice x at each knot, every inside result must be twice the query. For 2000 the
  // interval gives 3590 + 758 * 205 / 379 = 4000. Queries outside the axis take the end values 0
  // and 8190.
  for (int i = 0; i < 24; ++i) y[i] = 2 * x[i];
  EXPECT_EQ(lut24_interp(x, y, -5), 0);
  EXPECT_EQ(lut24_interp(x, y, 4095), 8190);
  EXPECT_EQ(lut24_interp(x, y, 9999), 8190);
  EXPECT_EQ(lut24_interp(x, y, 891), 1782);       // on a knot
  EXPECT_EQ(lut24_interp(x, y, 2000), 4000);      // inside 1795..2174
}

TEST(DwgThresholds, AnchorThousandDefaultFactors) {
  DwgRig r;
  // The ILTM curve has to exist first, because the gamma thresholds are read from it with its axes
  // swapped.
  calc_dwg_iltm(r.cmn.get(), r.st.get(), r.pipe->ltm_x_axis);
  r.st->anchor = 1000.0f;
  cal_fgt_bgt(r.cmn.get(), r.st.get(), r.aitm->w, 0);
  EXPECT_EQ(r.st->fgt, 1000);
  // With zero tuning, bgt is four times fgt.
  EXPECT_EQ(r.st->bgt, 4000);
  EXPECT_EQ(r.st->fgt_mod, 0);  // coefficients 0
  // Passing y as the axis and x as the values looks up the inverse curve, which takes linear
  // levels to linear ones here because both curves nearly coincide.
  EXPECT_EQ(lut24_interp(r.st->iltm_curve_y, r.st->iltm_curve_x, 1000), 1000);
  EXPECT_EQ(lut24_interp(r.st->iltm_curve_y, r.st->iltm_curve_x, 4000), 4002);
  EXPECT_EQ(lut24_interp(r.st->iltm_curve_y, r.st->iltm_curve_x, 2500), 2500);
  EXPECT_EQ(r.st->FGT, 2157);
  EXPECT_EQ(r.st->BGT, 4052);
  // The average is the gamma of the linear midpoint (1000 + 4000) / 2 = 2500: 4095 * (2500 /
  // 4095)^(1 / 2.2) is about 3272. It is not the mean of 2157 and 4052, which would be 3104.
  EXPECT_EQ(r.st->FGT_BGT_AVG, 3272);
  // Bypassed LTM: the gamma thresholds open fully, the linear ones stay.
  cal_fgt_bgt(r.cmn.get(), r.st.get(), r.aitm->w, 1);
  EXPECT_EQ(r.st->fgt, 1000);
  EXPECT_EQ(r.st->FGT, 4095);
  EXPECT_EQ(r.st->BGT, 4095);
  EXPECT_EQ(r.st->FGT_BGT_AVG, 4095);
}

TEST(DwgThresholds, ClampsAndCoefficients) {
  DwgRig r;
  calc_dwg_iltm(r.cmn.get(), r.st.get(), r.pipe->ltm_x_axis);
  // The expected values fit coefficients in sixteenths: 48 / 16 triples fgt and 16 / 16 leaves bgt
  // as it is. For anchor 20000, bgt_mod is 80000 although bgt itself stops at 32767, so it is
  // taken before that cut. Its own limit, 98301, is 3 * 32767.
  r.w(7) = 100;  // clamped to 48
  r.w(8) = 16;
  struct Case {
    float anchor;
    int32_t fgt, bgt, fgt_mod, bgt_mod;
  };
  const Case cases[] = {
      {0.0f, 0, 0, 0, 0},
      {1000.0f, 1000, 4000, 3000, 4000},
      {20000.0f, 20000, 32767, 60000, 80000},
      {1e30f, 32767, 32767, 98301, 98301},
      {-50.0f, 0, 0, 0, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    r.st->anchor = c.anchor;
    cal_fgt_bgt(r.cmn.get(), r.st.get(), r.aitm->w, 0);
    EXPECT_EQ(r.st->fgt, c.fgt) << c.anchor;
    EXPECT_EQ(r.st->bgt, c.bgt) << c.anchor;
    EXPECT_EQ(r.st->fgt_mod, c.fgt_mod) << c.anchor;
    EXPECT_EQ(r.st->bgt_mod, c.bgt_mod) << c.anchor;
  }
}

// Anchor 1000 on the linear ILTM: fgt' 1000, gamma 2157, GTM bin 67, fine
// bin 250. GTM table: 100 counts in bin 0, 300 in 60, 600 in 70 -> 400 of
// 1000 at or below bin 67 = 40 %. Small-map table: 1 count in bin 100, 2 in
// 600 -> trunc(1 * 100 / 3) = 33 %. An empty small-map table in mode 1 takes
// the GTM table's share.
TEST(DwgThresholds, AnchorPercentByTable) {
  DwgRig r;
  calc_dwg_iltm(r.cmn.get(), r.st.get(), r.pipe->ltm_x_axis);
  uint32_t h[KVLLITE_HIST_BINS] = {};
  h[0] = 100;
  h[60] = 300;
  h[70] = 600;
  cg_input_gtms(r.cmn.get(), r.st.get(), h);
  r.st->anchor = 1000.0f;
  cal_fgt_bgt(r.cmn.get(), r.st.get(), r.aitm->w, 0);
  EXPECT_EQ(r.st->anchor_percent, 40);

  r.w(KVLLITE_AITM_CG_INPUT_MODE) = KVLLITE_CG_INPUT_SLM;
  cal_fgt_bgt(r.cmn.get(), r.st.get(), r.aitm->w, 0);
  EXPECT_EQ(r.st->anchor_percent, 40);  // small-map table empty
  // This writes a cumulative table directly: 0 below bin 100, 1 up to bin 599 and 3 from there on.
  // Fine bin 250 therefore sees 1 of 3.
  for (int i = 100; i < KVLLITE_CG_FINE_BINS; ++i) r.st->slm_hist_cum[i] = i < 600 ? 1.0f : 3.0f;
  cal_fgt_bgt(r.cmn.get(), r.st.get(), r.aitm->w, 0);
  EXPECT_EQ(r.st->anchor_percent, 33);

  // With both tables empty there is no total to divide by, and the share is expected to be 0.
  std::memset(r.st->gtms_hist_cum, 0, sizeof(r.st->gtms_hist_cum));
  std::memset(r.st->slm_hist_cum, 0, sizeof(r.st->slm_hist_cum));
  cal_fgt_bgt(r.cmn.get(), r.st.get(), r.aitm->w, 0);
  EXPECT_EQ(r.st->anchor_percent, 0);
}

TEST(DwgMeasure, GtmBandLevelAndTarget) {
  DwgRig r;
  r.scene_bin64();
  calc_dwg_iltm(r.cmn.get(), r.st.get(), r.pipe->ltm_x_axis);
  cg_input_gtms(r.cmn.get(), r.st.get(), r.stat->gtm_luma_hist);
  // The average is in bins, the weighted sum over the count: 64000 / 1000 = 64.
  EXPECT_EQ(r.st->avg_brightness, 64);
  EXPECT_EQ(r.st->gtms_hist_cum[128], 1000);
  EXPECT_EQ(r.st->gtms_hist_weighted[64], 64000);
  // g = 64000 * 32 / 1000 = 2048, linear 891, on an ILTM knot.
  EXPECT_EQ(dwg_hist_range_level(KVLLITE_CG_INPUT_GTMS, r.st.get(), 0, 1024), 891);
  // A band that opens and closes inside the bin.
  EXPECT_EQ(dwg_hist_range_level(KVLLITE_CG_INPUT_GTMS, r.st.get(), 100, 200), 891);
  // Linear histogram: bin 64 at 1024 * 0.5^2.2 = 222.86.
  float sum = 0.0f;
  for (float v : r.st->hist_from_kvlso_float) sum += v;
  EXPECT_FLOAT_EQ(sum, 1000.0f);
  // Position 222.86 is shared between its two neighbours by distance: 0.86 of the 1,000 counts go
  // to bin 223 and 0.14 to bin 222.
  EXPECT_NEAR(r.st->hist_from_kvlso_float[222], 140.0f, 0.5f);
  EXPECT_NEAR(r.st->hist_from_kvlso_float[223], 860.0f, 0.5f);
}

TEST(DwgMeasure, GtmEndBinsLandInTheEndFineBins) {
  DwgRig r;
  r.stat->gtm_luma_hist[0] = 7;
  // Bin 128 maps to 1024 * 1.0 = 1024, one past the last fine bin, so its whole count has to land
  // in bin 1023.
  r.stat->gtm_luma_hist[128] = 9;
  cg_input_gtms(r.cmn.get(), r.st.get(), r.stat->gtm_luma_hist);
  EXPECT_FLOAT_EQ(r.st->hist_from_kvlso_float[0], 7.0f);
  EXPECT_FLOAT_EQ(r.st->hist_from_kvlso_float[1023], 9.0f);
}

TEST(DwgCalc, HandWorkedFrameBin64) {
  DwgRig r;
  r.scene_bin64();
  r.calc();
  EXPECT_EQ(r.st->avgy_stt, 891);
  EXPECT_EQ(r.out.target_lut, 3000);
  EXPECT_EQ(r.out.target, 364);  // 891 * 1227 / 3000
  EXPECT_FLOAT_EQ(r.out.anchor, 364.0f);
  EXPECT_EQ(r.out.step, 1);
  EXPECT_EQ(r.out.scene_change, 0);
  EXPECT_EQ(r.out.fgt, 364);
  // bgt is 4 * 364. The gamma values below belong to 364, 1456 and their midpoint 910.
  EXPECT_EQ(r.out.bgt, 1456);
  EXPECT_EQ(r.out.FGT, 1362);
  EXPECT_EQ(r.out.BGT, 2559);
  EXPECT_EQ(r.out.FGT_BGT_AVG, 2066);
  EXPECT_EQ(0, std::memcmp(r.out.iltm_curve_x, kvllite_iltm_axis_x, sizeof(r.out.iltm_curve_x)));
  // The cross data carries the frame on.
  EXPECT_FLOAT_EQ(r.st->cross.anchor, 364.0f);
  // The cross record keeps the anchor as a float and also as an integer.
  EXPECT_EQ(r.st->cross.sync_anchor, 364);
}

TEST(DwgCalc, AllZeroTuningAndRecords) {
  DwgRig r;
  // This also wipes the LTM axis that the rig's constructor had filled in.
  std::memset(r.pipe.get(), 0, sizeof(*r.pipe));
  r.calc();
  // The empty measures come out as 1, not 0, so a level can still be used as a divisor.
  EXPECT_EQ(r.st->avgy_dark, 1);
  EXPECT_EQ(r.st->avgy_mid, 1);
  EXPECT_EQ(r.st->avgy_stt, 1);
  EXPECT_EQ(r.st->avg_brightness, 1);
  EXPECT_EQ(r.out.target_lut, 1228);
  // 1 * 1227 / 1228 is just below 1, and the target is expected to be 1.
  EXPECT_EQ(r.out.target, 1);
  EXPECT_FLOAT_EQ(r.out.anchor, 1.0f);
  EXPECT_EQ(r.out.fgt, 1);
  EXPECT_EQ(r.out.bgt, 4);
  EXPECT_EQ(r.out.lfctrs_dr_idx, 0);
}

TEST(DwgCalc, MissingInputAndAitmOff) {
  DwgRig r;
  // One null input pointer is enough to take the fallback: both thresholds fully open and the
  // fixed ILTM axis as the curve.
  r.in.dbkey = nullptr;
  r.calc();
  EXPECT_EQ(r.out.fgt, 32767);
  EXPECT_EQ(r.out.bgt, 32767);
  EXPECT_EQ(r.out.FGT, 4095);
  EXPECT_EQ(0, std::memcmp(r.out.iltm_curve_y, kvllite_iltm_axis_x, sizeof(r.out.iltm_curve_y)));
  EXPECT_EQ(0, std::memcmp(r.out.iltm_interval_div_multiplier, kvllite_iltm_axis_mult,
                           sizeof(r.out.iltm_interval_div_multiplier)));
  EXPECT_EQ(r.out.target, 0);  // nothing else written

  DwgRig off;
  off.scene_bin64();
  off.w(KVLLITE_AITM_OFF) = 1;
  off.calc();
  // Unlike the missing-input path above, the switched-off path does set the target.
  EXPECT_EQ(off.out.target, 4095);
  EXPECT_EQ(off.out.fgt, 32767);
  EXPECT_EQ(off.out.FGT_BGT_AVG, 4095);
  EXPECT_EQ(0, std::memcmp(off.out.iltm_curve_y, off.out.iltm_curve_x, sizeof(off.out.iltm_curve_y)));
}

TEST(DwgCalc, Dip0WithAitmOrCustomKeepsTheCopiedResult) {
  DwgRig r;
  r.scene_bin64();
  r.flow.is_dip0_call = 1;
  r.flow.cstm_enable = 1;
  // The pattern makes a write to any byte of the output visible in the comparison below.
  std::memset(&r.out, 0x5A, sizeof(r.out));
  kvllite_dwg_out_t before = r.out;
  r.calc();
  EXPECT_EQ(0, std::memcmp(&before, &r.out, sizeof(before)));
  // is_dip0_call is still 1 here, so the DIP0 call alone does not skip the calculation.
  r.flow.cstm_enable = 0;
  r.calc();
  EXPECT_EQ(r.out.target, 364);
}

TEST(DwgTarget, TableEdgesAndDegenerateAxes) {
  DwgRig r;
  r.st->avgy_stt = 1227;
  r.st->avgy_dr_high = 2000;
  r.st->avgy_dr_low = 1000;  // dr 1000
  for (int i = 0; i < 8; ++i) {
    // dr 1000 falls exactly on column 2. The bv axis runs from -5000 in steps of 2000, so bv 0
    // lies halfway between row 2 (-1000) and row 3 (1000). The cell is 1000 + 100 * 2 + 10 * 2.5 =
    // 1225.
    r.w(KVLLITE_AITM_DR_AXIS + i) = 500 * i;        // 0..3500
    r.w(KVLLITE_AITM_BV_AXIS + i) = -5000 + 2000 * i;
    for (int j = 0; j < 8; ++j) r.w(KVLLITE_AITM_TARGET_TBL + 8 * j + i) = 1000 + 100 * i + 10 * j;
  }
  kvllite_cg_target_in_t tin{50, 0, 0, 0};  // bv 0
  get_target(r.cmn.get(), r.st.get(), r.aitm->w, tin);
  EXPECT_EQ(r.st->dr, 1000);
  EXPECT_EQ(r.st->bv, 0);
  EXPECT_EQ(r.st->target_lut, 1225);  // column 2, row 2.5
  // target_lut close to L keeps the level.
  EXPECT_EQ(r.st->target, 1227 * 1227 / 1225);
  // Beyond the last dr point: weight 1 on the last column.
  r.st->avgy_dr_high = 4095;
  // dr is now 4094, beyond the last point 3500, so column 7 gives 1000 + 700 + 25 = 1725. The
  // point counts are still 0 at this stage, so a count of 0 uses all eight points.
  r.st->avgy_dr_low = 1;
  get_target(r.cmn.get(), r.st.get(), r.aitm->w, tin);
  EXPECT_EQ(r.st->target_lut, 1725);
  // One-point axes and equal points: no index below 0, no division by 0.
  r.w(KVLLITE_AITM_DR_NUM) = 1;
  r.w(KVLLITE_AITM_BV_NUM) = 1;
  get_target(r.cmn.get(), r.st.get(), r.aitm->w, tin);
  EXPECT_EQ(r.st->target_lut, 1000);
  r.w(KVLLITE_AITM_DR_NUM) = 3;
  for (int i = 0; i < 8; ++i) r.w(KVLLITE_AITM_DR_AXIS + i) = 0;
  get_target(r.cmn.get(), r.st.get(), r.aitm->w, tin);
  EXPECT_EQ(r.st->target_lut, 1000);
  // Removed clamp, bypass.
  r.st->avgy_stt = 4095 * 8;
  // The level 32760 against a table value of 1000 gives about 40196, far above 4095, so the result
  // shows whether the clamp was applied. The bypass below still forces 4095 with the clamp
  // removed.
  r.w(KVLLITE_AITM_NO_TARGET_CLAMP) = 1;
  get_target(r.cmn.get(), r.st.get(), r.aitm->w, tin);
  EXPECT_GT(r.st->target, 4095);
  tin.is_bypass_ltm = 1;
  get_target(r.cmn.get(), r.st.get(), r.aitm->w, tin);
  EXPECT_EQ(r.st->target, 4095);
}

TEST(DwgInvariants, RandomFramesAndTuning) {
  std::mt19937 rng(17);
  auto U = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int iter = 0; iter < 200; ++iter) {
    DwgRig r;
    for (int i = 0; i < 129; ++i) r.stat->gtm_luma_hist[i] = static_cast<uint32_t>(U(0, 5000));
    // The steps add up to at most 22 * 300 = 6600, so the running sum is cut at 4000 and may
    // repeat there.
    int acc = 0;
    for (int i = 1; i < 23; ++i) {
      acc += U(1, 300);
      r.pipe->ltm_x_axis[i] = acc > 4000 ? 4000 : acc;
    }
    r.pipe->ltm_x_axis[23] = 4095;
    for (int i = 0; i < 24; ++i) {
      // Entry 0 keeps the rig's value, so this pass lifts any entry that fell below its left
      // neighbour and leaves the axis non-decreasing.
      if (i > 0 && r.pipe->ltm_x_axis[i] < r.pipe->ltm_x_axis[i - 1]) r.pipe->ltm_x_axis[i] = r.pipe->ltm_x_axis[i - 1];
    }
    for (int i = 5; i <= 8; ++i) r.w(i) = U(-100, 3000);
    // Words 9 to 20 are pairs of a lower and an upper band limit. Drawing the upper one from the
    // lower one upwards keeps these bands from being reversed.
    for (int i = 9; i <= 20; i += 2) {
      r.w(i) = U(0, 900);
      r.w(i + 1) = U(r.w(i), 1024);
    }
    for (int i = 38; i < 102; ++i) r.w(i) = U(0, 4000);
    for (int i = 0; i < 8; ++i) {
      r.w(22 + i) = i * 600;
      r.w(30 + i) = -6000 + i * 2500;
    }
    r.w(4) = U(0, 300);
    r.w(3) = U(0, 300);
    r.w(119) = U(0, 1);
    r.w(124) = U(0, 1);
    r.w(108) = U(0, 1);
    r.w(1) = U(0, 8);
    // Five frames on one rig also exercise the carried state. From frame to frame 17 of the 129
    // bins change.
    for (int f = 0; f < 5; ++f) {
      r.ae.lv = U(-50, 180);
      r.ae.ev_idx_x1000 = U(0, 12000);
      for (int i = 0; i < 129; i += 8) r.stat->gtm_luma_hist[i] = static_cast<uint32_t>(U(0, 5000));
      r.calc();
      const kvllite_dwg_out_t& o = r.out;
      EXPECT_GE(o.fgt, 0);
      EXPECT_LE(o.fgt, o.bgt);
      EXPECT_LE(o.bgt, 32767);
      EXPECT_GE(o.fgt_mod, 0);
      EXPECT_LE(o.fgt_mod, o.bgt_mod);
      EXPECT_LE(o.bgt_mod, 98301);
      EXPECT_LE(o.FGT, o.FGT_BGT_AVG);
      EXPECT_LE(o.FGT_BGT_AVG, o.BGT);
      EXPECT_LE(o.BGT, 4095);
      EXPECT_GE(o.target, 1);
      EXPECT_LE(o.target, 4095);
      EXPECT_TRUE(std::isfinite(o.anchor));
    }
  }
}

TEST(DwgScene, BrighterHistogramNeverLowersTheResult) {
  int32_t prev_target = 0, prev_fgt = 0, prev_band = 0;
  float prev_anchor = 0.0f;
  for (int shift = 0; shift <= 60; shift += 10) {
    DwgRig r;
    // The index wraps after 64, so all cells of the target table get 2500 and the table cannot
    // influence the comparison.
    for (int i = 0; i < 129; ++i) r.w(38 + (i % 64)) = 2500;
    r.w(15) = 256;
    r.w(16) = 768;
    // The same 40 counts move up as a block, so the total stays equal between shifts. The highest
    // bin reached is 59 + 60 = 119, inside the histogram.
    for (int i = 20; i < 60; ++i) r.stat->gtm_luma_hist[i + shift] = 100u + static_cast<uint32_t>(i);
    // Each shift starts from a fresh rig, and repeated equal frames let the temporal steps settle
    // before results are compared.
    for (int f = 0; f < 30; ++f) r.calc();  // settle
    EXPECT_GE(r.st->avgy_stt, prev_band);
    EXPECT_GE(r.out.target, prev_target);
    EXPECT_GE(r.out.anchor, prev_anchor);
    EXPECT_GE(r.out.fgt, prev_fgt);
    prev_band = r.st->avgy_stt;
    prev_target = r.out.target;
    prev_anchor = r.out.anchor;
    prev_fgt = r.out.fgt;
  }
}

TEST(DwgDump, RestoredStateContinuesBitIdentically) {
  DwgRig a;
  DwgRig b;
  a.scene_bin64();
  b.scene_bin64();
  a.w(4) = 50;
  b.w(4) = 50;
  auto frame = [&](DwgRig& r, int k) {
    // Seeding from the frame number alone gives both rigs the same input for the same k, no matter
    // how many frames either has run. Bins not written here hold the same scene values in both.
    std::mt19937 g(static_cast<uint32_t>(k));
    r.ae.ev_idx_x1000 = 4000 + static_cast<int>(g() % 3000);
    for (int i = 0; i < 129; i += 4) r.stat->gtm_luma_hist[i] = g() % 2000;
    r.calc();
  };
  for (int k = 0; k < 7; ++k) frame(a, k);
  // Records 50, 97 and 85 of frame k into a fresh pass.
  std::memcpy(&b.out, &a.out, sizeof(kvllite_dwg_out_t));
  // Just the dumped leading bytes and the cross record are copied. The rest of b's state stays
  // zero, so equal results below show that later frames depend on nothing outside these records.
  std::memcpy(b.st.get(), a.st.get(), KVLLITE_CG_STATE_DUMP_BYTES);
  std::memcpy(&b.st->cross, &a.st->cross, sizeof(kvllite_cg_cross_data_t));
  for (int k = 7; k < 27; ++k) {
    frame(a, k);
    frame(b, k);
    // Checking after each frame names the first one that diverges.
    ASSERT_EQ(0, std::memcmp(&a.out, &b.out, sizeof(kvllite_dwg_out_t))) << k;
    ASSERT_EQ(0, std::memcmp(&a.st->cross, &b.st->cross, sizeof(kvllite_cg_cross_data_t))) << k;
  }
}

}  // namespace

#include "platform/log.h"
#include "support/log_capture.h"

namespace {

TEST(DwgLog, UtilityChannelLinesWithTheRecordPrefix) {
  aeutil_platform_cb_table.print.store(kvltest::capture_print);
  aeutil_g_log_level.store(1);
  kvltest::clear_lines();
  DwgRig r;
  // The camera id is the first number in the line prefix, which is why the prefix expected below
  // reads [3][0][0].
  r.cmn->cam_id = 3;
  r.in.crop = nullptr;
  r.calc();
  EXPECT_EQ(kvltest::count_lines("[kvllite_calc_fwdwg][3][0][0]"), 1) << kvltest::dump_lines();
  EXPECT_TRUE(kvltest::has_line("[precheck_cg] CG input pointer NULL"));
  EXPECT_TRUE(kvltest::has_line("hardcode FGT&BGT to turn off AICE"));
  // The early exit on a null input leaves out this banner, while the DIP0 exit further down prints
  // it.
  EXPECT_FALSE(kvltest::has_line("------------------------------------ [kvllite_calc_fwdwg]"));
  for (const kvltest::Line& l : kvltest::lines()) EXPECT_EQ(l.tag, "aeutil_algo");
  kvltest::clear_lines();
  DwgRig d;
  d.flow.is_dip0_call = 1;
  d.flow.aitm_enable = 1;
  d.calc();
  EXPECT_TRUE(kvltest::has_line("DIP0 call CG, bypass CG"));
  EXPECT_TRUE(kvltest::has_line("------------------------------------ [kvllite_calc_fwdwg]"));
  kvltest::clear_lines();
  DwgRig p;
  p.flowp->w[12] = 1;
  p.flow.capture_intent = 2;
  p.calc();
  EXPECT_TRUE(kvltest::has_line("for live-photo mode (capture_intent = 2), no set dc"));
  EXPECT_TRUE(kvltest::has_line("DWG out: FGT="));
  // The callback and level are process-wide and would reach later tests. The checks above are
  // EXPECTs, so a failed one does not skip this reset.
  kvllite_log_reset();
}

}  // namespace

namespace {

// Host records and tuning at the ends of their ranges, over several frames
// with switches, resets and both input modes: every float-to-int and every
// index stays defined (run under the sanitizers), the limits hold.
// Stands in for the camera-switch service: the previous camera's map is live.
int32_t live_sync_map(const kvllite_cmn_t*, const kvllite_cg_cross_data_t* cross, kvllite_cg_map_visit_fn visit,
                      void* ctx) {
  // Without a map the visitor is not called and 0 is returned; 1 means it was called once.
  if (cross->sync_kvlso == nullptr) return 0;
  visit(cross->sync_kvlso, cross->sync_slm_wd, cross->sync_slm_ht, ctx);
  return 1;
}

TEST(DwgInvariants, ExtremeRecordsAndTuning) {
  // The hook is global to the process, so it is taken out again at the end of the test.
  kvllite_cg_set_sync_map_access(live_sync_map);
  std::mt19937 rng(1717);
  const int32_t ends[] = {std::numeric_limits<int32_t>::min(), -4096, -1, 0, 1, 2, 4095, 4096, 32768,
                          std::numeric_limits<int32_t>::max()};
  auto E = [&]() {
    // One draw in three is an arbitrary 32-bit word; the others come from the list of limits.
    return (rng() % 3 == 0) ? static_cast<int32_t>(rng()) : ends[rng() % (sizeof(ends) / sizeof(ends[0]))];
  };
  const float fends[] = {0.0f, -1.0f, 1.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
  // The map covers the largest size drawn below, 64 by 48, so smaller sizes, zero included, stay
  // inside it.
  std::vector<uint16_t> map(64 * 48);
  for (uint16_t& v : map) v = static_cast<uint16_t>(rng());
  for (int iter = 0; iter < 150; ++iter) {
    DwgRig r;
    for (int i = 0; i < 145; ++i) r.w(i) = (rng() % 2 == 0) ? E() : static_cast<int32_t>(rng() % 64);
    // The mode words are drawn again after the general fill, to keep them within the modes meant
    // to run.
    r.w(KVLLITE_AITM_CG_INPUT_MODE) = static_cast<int32_t>(rng() % 3);
    r.w(105) = static_cast<int32_t>(rng() % 2);  // overlap method at a switch
    r.local->w[487] = static_cast<int32_t>(rng() % 2);
    r.flowp->w[12] = static_cast<int32_t>(rng() % 2);
    if (iter % 2 == 1) {
      // As dump records 97 and 85 may restore them: any words, any floats.
      int32_t* sw = reinterpret_cast<int32_t*>(r.st.get());
      for (size_t i = 0; i < sizeof(kvllite_cg_state_t) / 4; ++i) sw[i] = E();
      // The fill above also overwrote this pointer with arbitrary words, and following it would
      // read wild memory.
      r.st->cross.sync_kvlso = nullptr;
    }
    for (int f = 0; f < 6; ++f) {
      for (int i = 0; i < 24; ++i) r.pipe->ltm_x_axis[i] = E();
      r.pipe->anchor_mid_linear = E();
      r.pipe->rsv235[1] = (rng() % 4 == 0) ? E() : 0;
      r.ae.lv = E();
      r.ae.ev_idx_x1000 = E();
      // The modulus must equal the number of entries in fends, which is 7.
      r.ae.sat_different_cam_ev_diff_lnr = fends[rng() % 7];
      for (int i = 0; i < 129; ++i) r.stat->gtm_luma_hist[i] = static_cast<uint32_t>(E());
      r.stat->kvlso = (rng() % 3 == 0) ? nullptr : map.data();
      r.stat->kvlso_wd = static_cast<uint32_t>(rng() % 65);
      r.stat->kvlso_ht = static_cast<uint32_t>(rng() % 49);
      r.crop.crop_x_width = E();
      r.crop.crop_y_height = E();
      r.crop.crop_x_start = E();
      r.crop.crop_y_start = E();
      r.crop.kvl_width = E();
      r.crop.kvl_height = E();
      r.crop.fov_x_start = E();
      r.crop.fov_y_start = E();
      r.crop.fov_width = E();
      r.crop.fov_height = E();
      r.crop.total_user_ratio = E();
      r.db.db_action = static_cast<uint32_t>(E());
      r.db.db_fps = static_cast<uint32_t>(E());
      r.flow.is_sat_1st_frame = rng() % 3 == 0 ? 1u : 0u;
      r.flow.is_reset = rng() % 5 == 0 ? 1u : 0u;
      r.flow.is_capture = rng() % 5 == 0 ? 1u : 0u;
      r.flow.capture_intent = static_cast<uint32_t>(rng() % 3);
      r.flow.is_bypass_ltm = rng() % 4 == 0 ? 1u : 0u;
      r.st->cross.sync_anchor = E();
      r.st->cross.sync_kvlso = (rng() % 3 == 0) ? nullptr : map.data();
      r.st->cross.sync_slm_wd = static_cast<uint32_t>(rng() % 65);
      r.st->cross.sync_slm_ht = static_cast<uint32_t>(rng() % 49);
      r.st->cross.sync_in_crop_x_start = E();
      r.st->cross.sync_in_crop_y_start = E();
      r.st->cross.sync_in_crop_x_width = E();
      r.st->cross.sync_in_crop_y_height = E();
      for (kvllite_pipe_fov_win_t* w : {&r.pipe->rt_fov_algin.master_fov_win, &r.pipe->rt_fov_algin.slave_fov_win}) {
        w->left = E();
        w->right = E();
        w->bottom = E();
        w->top = rng() % 2 == 0 ? 0 : E();
        w->full_width = E();
        // The limit on bottom keeps bottom + 1 from overflowing at the largest int32 value.
        // Together with top = 0 this makes windows that span the full height, which independent
        // draws would hardly produce.
        w->full_height = (rng() % 2 == 0 && w->bottom < 1000000) ? w->bottom + 1 : E();
      }
      r.calc();
      const kvllite_dwg_out_t& o = r.out;
      EXPECT_GE(o.fgt, 0);
      EXPECT_LE(o.fgt, o.bgt);
      EXPECT_LE(o.bgt, 32767);
      EXPECT_GE(o.fgt_mod, 0);
      EXPECT_LE(o.fgt_mod, o.bgt_mod);
      EXPECT_LE(o.bgt_mod, 98301);
      EXPECT_GE(o.FGT, 0);
      EXPECT_LE(o.BGT, 4095);
      if (iter % 2 == 0) {  // a restored GTM table may hold any counts
        EXPECT_GE(r.st->anchor_percent, 0);
        EXPECT_LE(r.st->anchor_percent, 100);
      }
      // With the clamp switched off the target may leave 1..4095, so the limits are checked just
      // for a tuning word of 0.
      if (r.w(KVLLITE_AITM_NO_TARGET_CLAMP) == 0) {
        EXPECT_GE(o.target, 1);
        EXPECT_LE(o.target, 4095);
      }
    }
  }
  kvllite_cg_set_sync_map_access(nullptr);
}

}  // namespace
