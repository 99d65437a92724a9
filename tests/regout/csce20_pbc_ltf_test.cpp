/*
 * Checks two register-setting steps, set_KVLPBC_values and set_ltf_regs, against integers worked
 * out by hand. Each fixture owns a state, which carries the settings, and a target, which receives
 * the results; a test edits the state or the input record, calls run() and reads the target. The
 * Pbc tests cover the fixed defaults, ranges from histograms and ranges from packed extremes, and
 * PbcWiden calls the widening helper on its own. Several tests call run() repeatedly on one
 * fixture, so later steps build on settings, buffer words and target values left by earlier ones,
 * and their order matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/cmn.h"
#include "pipeline/flow_info.h"
#include "prepro/crop.h"
#include "prepro/stat.h"
#include "regout/csce20_log.h"
#include "regout/csce20_ltf.h"
#include "regout/csce20_pbc.h"
#include "regout/csce20_target.h"
#include "support/log_capture.h"

namespace {

using Range = std::vector<int32_t>;

// Reads nine int32_t starting at Y_HI, so the struct must keep them contiguous: high, low and a
// third value for Y, then for U, then for V.
Range range(const kvllite_csce20_segm_range_t& r) { return Range(&r.Y_HI, &r.Y_HI + 9); }
Range gain(const kvllite_csce20_segm_gain_t& g) { return {g.GAIN_HI, g.GAIN_LO, g.GAIN_SLP, g.GAIN}; }

class Pbc : public ::testing::Test {
 protected:
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_csce20_state_t> st = std::make_unique<kvllite_csce20_state_t>();
  std::unique_ptr<kvllite_csce20_target_t> tgt = std::make_unique<kvllite_csce20_target_t>();
  std::vector<uint32_t> buf = std::vector<uint32_t>(KVLLITE_PBC_YUV_STAT_WORDS, 0u);
  kvllite_prepro_yuv_stat_t rec{};
  kvllite_csce20_target_t* tp = nullptr;

  // Sets up the histogram path: enable on, range mode 1 and a record with data. Even percentile
  // slots are the low ends (0), odd ones the high ends (100). The configured gain ends in 16, so
  // it can be told from the default 32.
  void SetUp() override {
    tp = tgt.get();
    kvllite_csce20_pbc_t& p = st->pbc_t;
    p.FW_KVL_CSMCS_EN = 1;
    p.yuv_range_mode = 1;
    p.range_expand_pct_y = p.range_expand_pct_u = p.range_expand_pct_v = 5;
    for (int i = 0; i < 6; ++i) p.SEGM1_HIST_PCT[i] = p.SEGM2_HIST_PCT[i] = p.SEGM3_HIST_PCT[i] = (i % 2) ? 100 : 0;
    for (int i = 0; i < 10; ++i) p.FW_KVL_PREF1_EN[i] = p.FW_KVL_PREF2_EN[i] = p.FW_KVL_PREF3_EN[i] = i < 2;
    p.KVL_SEGM1_GAIN = p.KVL_SEGM2_GAIN = p.KVL_SEGM3_GAIN = {255, 0, 40, 16};
    for (int i = 0; i < 9; ++i) {
      st->aice.pbc_group1[i] = 10 + i;
      st->aice.pbc_group2[i] = 20 + i;
    }
    rec.yuv_statistic = buf.data();
  }
  void run(const kvllite_prepro_yuv_stat_t* r) { set_KVLPBC_values(cmn.get(), st.get(), r, &tp, nullptr); }
  // Returns the statistic word for bin k: bins start at word 30 and take 15 words each, and a
  // layer's channels sit at offset 0, 9 or 12. For example, hist(31, 2, 0) is word 30 + 465 + 12 =
  // 507.
  uint32_t& hist(int k, int layer, int ch) {
    const int col[3] = {0, 9, 12};
    return buf[30 + 15 * k + col[layer] + ch];
  }
};

TEST_F(Pbc, DefaultPath) {
  const Range def12 = {255, 0, 24, 150, 90, 24, 150, 132, 24};
  const Range g1 = {10, 11, 12, 13, 14, 15, 16, 17, 18};
  const Range g2 = {20, 21, 22, 23, 24, 25, 26, 27, 28};
  struct Case {
    int32_t mode;
    Range s1, s2;
  };
  // Mode 1 gives group 1 to both segments, mode 2 gives group 1 to SEGM1 and group 2 to SEGM2; the
  // other values tried, negative included, fall back to the fixed ranges.
  const Case modes[] = {{0, def12, def12}, {1, g1, g1}, {2, g1, g2}, {3, def12, def12}, {-1, def12, def12}};
  kvllite_prepro_yuv_stat_t null_ptr{};
  // Three ways into the default path: no record, a record whose data pointer is null, and a valid
  // record with the enable off. The results must not depend on which one it was.
  for (int how = 0; how < 3; ++how) {
    for (const Case& c : modes) {
      st->aice.pbc_mode = c.mode;
      st->pbc_t.FW_KVL_CSMCS_EN = how == 2 ? 0 : 1;
      run(how == 0 ? nullptr : (how == 1 ? &null_ptr : &rec));
      EXPECT_EQ(range(tgt->KVL_SEGM1), c.s1) << how << " " << c.mode;
      EXPECT_EQ(range(tgt->KVL_SEGM2), c.s2) << how << " " << c.mode;
      EXPECT_EQ(range(tgt->KVL_SEGM3), (Range{200, 30, 32, 130, 100, 32, 150, 132, 32}));
      EXPECT_EQ(gain(tgt->KVL_SEGM1_GAIN), (Range{255, 0, 40, 32}));
      EXPECT_EQ(gain(tgt->KVL_SEGM2_GAIN), (Range{255, 0, 40, 32}));
      EXPECT_EQ(gain(tgt->KVL_SEGM3_GAIN), (Range{1, 0, 255, 32}));
      // The enables still come from the state on this path: SetUp turns on only indices 0 and 1.
      EXPECT_EQ(tgt->FW_KVL_PREF1_EN[1], 1);
      EXPECT_EQ(tgt->FW_KVL_PREF2_EN[2], 0);
    }
  }
}

TEST_F(Pbc, HistogramPath) {
  // All bins zero.
  run(&rec);
  // With no counts the low end stays 255 and the high end is bin 0's upper edge, 8 here and 4 for
  // the other two segments. Widening this inverted pair by 5 percent pulls the high end down, 8 to
  // 3 and 4 to 0.
  EXPECT_EQ(range(tgt->KVL_SEGM1), (Range{3, 255, 40, 3, 255, 40, 3, 255, 40}));
  EXPECT_EQ(range(tgt->KVL_SEGM2), (Range{0, 255, 40, 0, 255, 40, 0, 255, 40}));
  EXPECT_EQ(range(tgt->KVL_SEGM3), (Range{0, 255, 32, 0, 255, 32, 0, 255, 32}));
  EXPECT_EQ(gain(tgt->KVL_SEGM1_GAIN), (Range{255, 0, 40, 16}));
  // SEGM3 does not take the gain set in SetUp; it gets the same fixed values as on the default
  // path.
  EXPECT_EQ(gain(tgt->KVL_SEGM3_GAIN), (Range{1, 0, 255, 32}));
  // Counts in bins 3..10: UP 100 % is reached at bin 10; LO 0 % passes at bin 3.
  for (int l = 0; l < 3; ++l)
    for (int k = 3; k <= 10; ++k) hist(k, l, 0) = 100 | 0xC0000000u;  // bits 31..30 are not counts
  // Without expansion the stored ends are the plain bin edges, so the sums below can be checked
  // directly.
  st->pbc_t.range_expand_pct_y = 0;
  run(&rec);
  EXPECT_EQ(tgt->KVL_SEGM3.Y_LO, 20);  // 8 * 3 - 4
  EXPECT_EQ(tgt->KVL_SEGM3.Y_HI, 84);  // 8 * 10 + 4
  EXPECT_EQ(tgt->KVL_SEGM1.Y_LO, 16);  // 8 * 3 - 8
  EXPECT_EQ(tgt->KVL_SEGM1.Y_HI, 88);  // 8 * 10 + 8
  // The last bin: l5's upper end is held to 255.
  for (int l = 0; l < 3; ++l) hist(31, l, 0) = 5;
  run(&rec);
  // 8 * 31 + 8 = 256 is over the limit and is held, while SEGM3's 8 * 31 + 4 = 252 fits.
  EXPECT_EQ(tgt->KVL_SEGM1.Y_HI, 255);
  EXPECT_EQ(tgt->KVL_SEGM3.Y_HI, 252);
  // A LO percentile of 100: never exceeded, lo stays 255; against up 252
  // the widening (d = -3, t = -2, half 1) stores 254.
  st->pbc_t.SEGM3_HIST_PCT[0] = 100;
  run(&rec);
  EXPECT_EQ(tgt->KVL_SEGM3.Y_LO, 254);
  EXPECT_EQ(tgt->KVL_SEGM3.Y_HI, 253);
  // Negative percentiles give a zero threshold.
  st->pbc_t.SEGM3_HIST_PCT[0] = -40;
  run(&rec);
  EXPECT_EQ(tgt->KVL_SEGM3.Y_LO, 20);
}

TEST_F(Pbc, MinMaxPath) {
  st->pbc_t.yuv_range_mode = 0;
  // V fills the bits below 13, U starts at bit 13 and Y at bit 21, so U must stay under 256 and V
  // under 8192 or the fields would overlap.
  auto pack = [](uint32_t y, uint32_t u, uint32_t v) { return (y << 21) | (u << 13) | v; };
  buf[20] = pack(204, 204, 400);  // l5 maximum
  buf[21] = pack(28, 28, 300);    // l5 minimum
  run(&rec);
  EXPECT_EQ(tgt->KVL_SEGM1.Y_HI, 209);
  EXPECT_EQ(tgt->KVL_SEGM1.Y_LO, 23);
  // The V extremes 400 and 300 both lie above 255, so both ends are stored as 255.
  EXPECT_EQ(tgt->KVL_SEGM1.V_HI, 255);
  EXPECT_EQ(tgt->KVL_SEGM1.V_LO, 255);
  // Log order: the SEGM1 and SEGM2 range lines, then l1, l4, l5 by channel.
  aeutil_platform_cb_table.print.store(kvltest::capture_print);
  aeutil_g_log_level.store(1);
  kvltest::clear_lines();
  run(&rec);
  // Keeps only the range lines, dropping gains and enables, and cuts each to 12 characters so that
  // the comparison is about order and not values.
  std::vector<std::string> got;
  for (const kvltest::Line& l : kvltest::lines())
    if (l.text.find("FW_CSKVL: ") != std::string::npos && l.text.find("_GAIN") == std::string::npos &&
        l.text.find("PREF") == std::string::npos)
      got.push_back(l.text.substr(l.text.find("FW_CSKVL: ") + 10, 12));
  const std::vector<std::string> want = {"KVL_SEGM1_Y_", "KVL_SEGM2_Y_", "y_min_l1/y_m", "u_min_l1/u_m", "v_min_l1/v_m",
                                         "y_min_l4/y_m", "u_min_l4/u_m", "v_min_l4/v_m", "y_min_l5/y_m", "u_min_l5/u_m",
                                         "v_min_l5/v_m"};
  EXPECT_EQ(got, want) << kvltest::dump_lines();
  EXPECT_TRUE(kvltest::has_line("y_min_l5/y_max_l5/y_min_l5_d/y_max_l5_d = 28,204,23,209 "));
  kvllite_log_reset();
  // Any other range mode: the ranges stay, the gains are written.
  st->pbc_t.yuv_range_mode = 4;
  // Both markers differ from what a write would leave: the min/max path stored 209 here, and the
  // configured gain is 16.
  tgt->KVL_SEGM1.Y_HI = 77;
  tgt->KVL_SEGM2_GAIN.GAIN = 0;
  run(&rec);
  EXPECT_EQ(tgt->KVL_SEGM1.Y_HI, 77);
  EXPECT_EQ(tgt->KVL_SEGM2_GAIN.GAIN, 16);
}

TEST(PbcWiden, Rule) {
  // Columns are low, high, percent, then the expected low and high. 5 percent of 204 - 28 = 176 is
  // 8.8 and moves each end by 5. A negative percentage changes nothing, and 500 percent on a width
  // of 20 adds only 10 at each end.
  const int32_t cases[][5] = {{28, 204, 5, 23, 209}, {255, 4, 5, 255, 0}, {255, 8, 5, 255, 3}, {0, 255, 100, 0, 255},
                              {100, 100, 5, 100, 100}, {100, 120, -5, 100, 120}, {100, 120, 500, 90, 130}};
  for (const auto& c : cases) {
    int32_t lo = 0, hi = 0;
    kvllite_pbc_widen(c[0], c[1], c[2], &lo, &hi);
    EXPECT_EQ(lo, c[3]) << c[0] << " " << c[1] << " " << c[2];
    EXPECT_EQ(hi, c[4]) << c[0] << " " << c[1] << " " << c[2];
  }
}

// ---- LTF ------------------------------------------------------------------

class Ltf : public ::testing::Test {
 protected:
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_csce20_state_t> st = std::make_unique<kvllite_csce20_state_t>();
  std::unique_ptr<kvllite_csce20_target_t> tgt = std::make_unique<kvllite_csce20_target_t>();
  kvllite_prepro_crop_t crop{};
  kvllite_csce20_in_t in{};
  kvllite_csce20_out_t out{};
  kvllite_flow_info_t flow{};
  void SetUp() override {
    in.in_crop = &crop;
    out.out_target = tgt.get();
    // Tables stored from the width-8192 entry down to width 0.
    const int32_t desc[6] = {60, 50, 40, 30, 20, 10};
    // Index 0 belongs to the widest entry. The tables differ by an offset or sign, so a value
    // taken from the wrong table shows up in the expectations.
    for (int i = 0; i < 6; ++i) {
      st->aice.halo_free_ac_sigma_lut[i] = desc[i];
      st->aice.halo_free_ac_factor_lut[i] = desc[i] + 1;
      st->aice.halo_free_ac_mod_lut[i] = -desc[i];
      st->ac_gn_lut[i] = desc[i] + 2;
    }
  }
  void run() { set_ltf_regs(cmn.get(), st.get(), &in, &out, &flow); }
};

TEST_F(Ltf, VarMultipliers) {
  struct Case {
    int32_t d, m;
  };
  // The expected values equal 2^34 / d rounded, cut to the low 32 bits, read as signed and held to
  // at least 1. For d = 3, 5726623061 wraps to 1431655765; for d = 5, 3435973837 reads as negative
  // and becomes 1; for d = 4 the low bits are 0, which also gives 1. A zero difference gives 1.
  const Case cases[] = {{1024, 1 << 24}, {2047, 8392706}, {4095, 4195328}, {3, 1431655765}, {9, 1908874354},
                        {16, 1 << 30},   {1, 1},          {2, 1},          {4, 1},          {5, 1},
                        {6, 1},          {7, 1},          {8, 1},          {-5, 858993459}, {-6, 1431655765},
                        {-1024, 1},      {0, 1}};
  for (const Case& c : cases) {
    st->aice.var_lut_x[0][0] = 100;
    st->aice.var_lut_x[0][1] = 100 + c.d;
    run();
    EXPECT_EQ(tgt->KVL_D1A_LTF_VAR_MULTIPLIER[0][0], c.m) << c.d;
  }
  EXPECT_EQ(tgt->var_lut_x[0][1], 100);  // the knots are copied into the layer slot
}

TEST_F(Ltf, ValuesByLayerWidth) {
  struct Case {
    uint32_t w;
    int32_t sigma;
  };
  // Ascending widths 0, 64, 256, 1024, 4096, 8192 take 10, 20, ..., 60.
  const Case cases[] = {{0, 10}, {0xFFFFFFFBu, 10}, {64, 20}, {160, 25}, {8192, 60}, {20000, 60}, {1024, 40}};
  // Width 160 is halfway between 64 and 256, hence 25. Widths past 8192 hold the last value, and
  // 0xFFFFFFFB acts as -5, taking the width-0 value instead of the widest one.
  for (const Case& c : cases) {
    crop.kvl_width_fn = c.w;
    run();
    EXPECT_EQ(tgt->halo_free_ac_sigma[0], c.sigma) << c.w;
    EXPECT_EQ(tgt->halo_free_ac_factor[0], c.sigma + 1) << c.w;
    EXPECT_EQ(tgt->halo_free_ac_mod[0], -c.sigma) << c.w;
    EXPECT_EQ(tgt->ac_gn[0], c.sigma + 2) << c.w;
    EXPECT_EQ(st->dl_acgn[0], c.sigma + 2);
  }
  // A sigma of 0 or below is held at 1; factor and mod pass as they are.
  for (int i = 0; i < 6; ++i) st->aice.halo_free_ac_sigma_lut[i] = -3;
  st->aice.perfect_ac_sigma = 0;
  st->aice.perfect_ac_factor = -7;
  run();
  EXPECT_EQ(tgt->halo_free_ac_sigma[0], 1);
  EXPECT_EQ(tgt->perfect_ac_sigma, 1);
  EXPECT_EQ(tgt->perfect_ac_factor, -7);
}

// The full-frame line is written with or without a crop record (0 x 0
// without one), so the line list of the step is the same either way.
TEST_F(Ltf, FullFrameLineWithAndWithoutACrop) {
  aeutil_platform_cb_table.print.store(kvltest::capture_print);
  aeutil_g_log_level.store(1);
  crop.kvl_width = 4000;
  crop.kvl_height = 3000;
  kvltest::clear_lines();
  run();
  EXPECT_EQ(kvltest::count_lines("] f0 height:3000, f0 width:4000\n"), 1);
  in.in_crop = nullptr;
  kvltest::clear_lines();
  run();
  EXPECT_EQ(kvltest::count_lines("] f0 height:0, f0 width:0\n"), 1);
  EXPECT_EQ(kvltest::count_lines("] fn height:0, f0 width:0\n"), 1);
  // The level is global and outlives the fixture, so it is set back to 0 to keep later tests from
  // printing.
  aeutil_g_log_level.store(0);
  kvltest::clear_lines();
}

TEST_F(Ltf, ScaleIndexOutsideTheSlots) {
  for (int i = 0; i < 10; ++i) tgt->ac_gn[i] = 1000 + i;
  flow.scale_index = 12;
  run();
  // Index 12 is held to the last slot. The expected 12 is not the index but the width-0 table
  // value, 10 + 2.
  EXPECT_EQ(tgt->ac_gn[9], 12);
  flow.scale_index = -1;
  run();
  EXPECT_EQ(tgt->ac_gn[0], 12);
  // The slots in between keep their markers, so an index outside the range writes only to the
  // nearest end slot.
  for (int i = 1; i < 9; ++i) EXPECT_EQ(tgt->ac_gn[i], 1000 + i);
  st->aice.ltf_mux[0] = 3;
  st->aice.ltf_var_aux = 99;
  run();
  EXPECT_EQ(tgt->ltf_mux[0], 3);
  EXPECT_EQ(tgt->ltf_var_aux, 99);
}

}  // namespace
