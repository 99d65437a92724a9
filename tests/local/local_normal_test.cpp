/*
 * Runs the local-stage entry on built scenes and checks its action code, curves, state and log
 * lines, and tests the prior tables, set-up helpers and gain function directly. A typical test
 * builds a scene, overwrites a few record words, calls run_normal and reads nout and nstate.
 * Recorded lines go to one shared list and the log level is global, so the fixture resets both
 * before each of its tests. Output and state persist inside a scene, which the multi-frame tests
 * depend on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "alloc_counter.h"
#include "core/contrast_prior_tables.h"
#include "local/contrast_prior_curves.h"
#include "local/contrast_prior_setup.h"
#include "local_fixture.h"
#include "platform/curve_print.h"

using namespace lcltest;

namespace {

// At log level 0 the must-log lines still reach the callback, with enable 0, so record_print
// collects them even in tests that never raise the level. The log is reset on both sides of a test
// because callback and level are process-wide.
class LocalNormal : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(record_print);
    kvllite_g_log_level = 0;
    printed().clear();
  }
  void TearDown() override { kvllite_log_reset(); }
};

// Used where recording would get in the way: record_print stores each line in a growing vector,
// which allocates and would spoil an allocation count.
int quiet_print(int32_t, const char*, const char*, ...) { return 0; }

// Reads blank-separated integers after the first tag and stops at the first thing that is not one.
// A missing tag gives -1, so it can be told from a tag with no values, which gives 0.
int count_values(const std::string& text, const std::string& tag) {
  const size_t p = text.find(tag);
  if (p == std::string::npos) return -1;
  std::istringstream is(text.substr(p + tag.size()));
  int n = 0;
  long long v = 0;
  while (is >> v) ++n;
  return n;
}

TEST(ContrastPriorTables, EntriesFollowTheirRules) {
  // Starts at 1 because log10(0) does not exist; entry 0 of each table is fixed at 0 and checked
  // separately.
  for (int i = 1; i < 4096; ++i) {
    const long double l = 1024.0L * std::log10(static_cast<long double>(i));
    // The tiny offset keeps exact results from being floored one too low: 1024 * log10(1000) is
    // 3072, but may be computed as slightly less.
    ASSERT_EQ(log10_q10_table[i], static_cast<int>(std::floor(l + 1e-12L))) << i;
    const long double e = std::pow(10.0L, static_cast<long double>(i) / 1024.0L);
    ASSERT_EQ(exp10_q10_table[i], static_cast<int>(std::floor(e + 1e-12L))) << i;
  }
  // The index counts hundredths of the exponent, shifted by 5: e = 500 gives exp(0) = 4096, e =
  // 450 gives exp(-0.5) = 2484. This table is rounded, while the other two are floored.
  for (int e = 1; e <= 500; ++e)
    ASSERT_EQ(gauss_weight_table[e], static_cast<int>(std::lround(4096.0L * std::exp(e / 100.0L - 5.0L)))) << e;
  EXPECT_EQ(log10_q10_table[0], 0);
  EXPECT_EQ(exp10_q10_table[0], 0);
  EXPECT_EQ(gauss_weight_table[0], 0);
  // Decades are exact and the two tables invert each other there.
  EXPECT_EQ(log10_q10_table[10], 1024);
  EXPECT_EQ(log10_q10_table[100], 2048);
  EXPECT_EQ(log10_q10_table[1000], 3072);
  EXPECT_EQ(exp10_q10_table[1024], 10);
  EXPECT_EQ(exp10_q10_table[2048], 100);
  EXPECT_EQ(exp10_q10_table[3072], 1000);
  EXPECT_EQ(gauss_weight_table[1], 28);
  EXPECT_EQ(gauss_weight_table[250], 336);
  EXPECT_EQ(gauss_weight_table[499], 4055);
  EXPECT_EQ(gauss_weight_table[500], 4096);
  EXPECT_EQ(log10_q10_table[2], 308);
  EXPECT_EQ(log10_q10_table[1024], 3082);
  EXPECT_EQ(log10_q10_table[4095], 3698);
  // Away from the decades the round trip loses a unit: log10(2) is stored as 308, and
  // 10^(308/1024) is 1.9988, which floors to 1. Index 309 is the first to give 2.
  EXPECT_EQ(exp10_q10_table[308], 1);
  EXPECT_EQ(exp10_q10_table[309], 2);
  EXPECT_EQ(exp10_q10_table[4095], 9977);
  EXPECT_EQ(axis17_square_table[16], 4095u * 4095u);
}

TEST_F(LocalNormal, EntryByFlowTouchesOnlyTheActionWord) {
  struct Case {
    uint32_t flow;
    uint32_t global_only;
    int32_t bins;
    uint32_t action;
    bool only_action;
  };
  // The global-only row fills the curves and reports 2. Flow 3 reports 3, and flows 4 and 9 report
  // 5, as do flows 1 and 2 when the bin count is 40; these rows must leave the rest of the output
  // alone.
  const Case cases[] = {{1, 1, 17, 2, false}, {3, 0, 17, 3, true}, {4, 0, 17, 5, true},
                        {9, 0, 17, 5, true},  {1, 0, 40, 5, true}, {2, 0, 40, 5, true}};
  for (const Case& cs : cases) {
    auto s = make_scene(5, 3);
    W(s->stat)[KVLLITE_STAT_W_BINS] = cs.bins;
    s->flow.flow_enum = cs.flow;
    s->flow.is_global_only = cs.global_only;
    for (int i = 0; i < 17; ++i) W(s->cae)[i] = 100 + 200 * i;
    // A non-zero pattern makes both kinds of error visible: a stray write changes it, and a block
    // that the fill skipped still holds it.
    std::memset(&s->nout, 0x5A, sizeof(s->nout));
    const std::vector<int32_t> before(W(s->nout), W(s->nout) + sizeof(s->nout) / 4);
    s->run_normal();
    EXPECT_EQ(s->nout.action_taken, cs.action) << cs.flow;
    if (cs.only_action) {
      // Word 7562 is action_taken, the one word these flows may change.
      for (size_t i = 0; i < before.size(); ++i)
        if (i != 7562) {
          ASSERT_EQ(W(s->nout)[i], before[i]) << "flow " << cs.flow << " word " << i;
        }
    } else {
      // The global-only fill writes every one of the 108 blocks, not only the 5 x 3 grid.
      for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 12; ++c)
          for (int i = 0; i < 17; ++i) ASSERT_EQ(s->nout.normal_out_curves.curve[r][c][i], 100 + 200 * i);
      // Block [8][11] lies outside the 5 x 3 grid and held the pattern before, so zeros here show
      // that the clearing covers the full array too.
      EXPECT_EQ(s->nout.local_hist[8][11][32], 0);
      EXPECT_EQ(s->nout.blk_splitted_apl.val[8][11], 0);
    }
  }
}

// The global-only fill leaves an already clear histogram set alone and clears
// one with a single stray word anywhere, on every later frame as well.
TEST_F(LocalNormal, GlobalOnlyClearsAnyLeftoverHistogramWord) {
  auto s = make_scene(5, 3);
  W(s->stat)[KVLLITE_STAT_W_BINS] = 17;
  s->flow.flow_enum = 1;
  s->flow.is_global_only = 1;
  std::memset(&s->nout, 0, sizeof(s->nout));
  const size_t words = sizeof(s->nout.local_hist) / 4;
  // The positions are the first word, one near the middle and the last, so a check that samples
  // only part of the array would miss one of them. The stray value has only its sign bit set,
  // which a test for positive counts would overlook.
  for (size_t stray : {size_t{0}, size_t{1781}, words - 1}) {
    s->run_normal();
    (&s->nout.local_hist[0][0][0])[stray] = static_cast<int32_t>(0x80000000u);
    s->run_normal();
    for (size_t i = 0; i < words; ++i) ASSERT_EQ((&s->nout.local_hist[0][0][0])[i], 0) << "stray " << stray;
  }
}

// The curve dump of a pass without local statistics (p1, always global-only)
// prints them as zeros instead of reading through the empty slot.
TEST_F(LocalNormal, CurveDumpWithoutLocalStatisticsPrintsZeros) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  kvllite_g_curve_file.store(f);
  kvllite_g_log_level = 65535;
  // The high level lets many more lines through, and this test reads the dump file, not the
  // recorded lines.
  kvllite_log_install_print(quiet_print);
  auto s = make_scene(5, 3);
  s->flow.flow_enum = 1;
  s->flow.is_global_only = 1;
  kvllite_local_normal_in_t in = s->normal_in(false, false);
  // run_normal builds its own input record, so the entry is called directly here to pass a null
  // local_stat.
  in.local_stat = nullptr;
  kvllite_local_normal_out_t* o = &s->nout;
  kvllite_calc_local_normal(&s->cmn, &s->nstate, &in, &o, &s->flow);
  // Detached before the file is read and closed; otherwise the global would keep a closed stream
  // for later tests.
  kvllite_g_curve_file.store(nullptr);
  std::fflush(f);
  // C requires a reposition or flush between writing and reading the same stream, and reading has
  // to start at the beginning.
  std::rewind(f);
  std::string text;
  for (int ch = std::fgetc(f); ch != EOF; ch = std::fgetc(f)) text.push_back(static_cast<char>(ch));
  std::fclose(f);
  EXPECT_EQ(s->nout.action_taken, KVLLITE_LOCAL_ACT_GLOBAL);
  EXPECT_NE(text.find("(liteKVL dr index)\n0\t\n"), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find("(liteKVL cascade glb)\n0\t0\t"), std::string::npos);
}

TEST_F(LocalNormal, ThirtyThreePointLayoutGetsTheCaeCurveOnItsAxis) {
  auto s = make_scene(12, 9);
  int32_t* st = W(s->stat);
  st[KVLLITE_STAT_W_BINS] = 33;
  // The 33-point axis halves the 256 step to 128, so its even points fall on the 17-point axis and
  // its odd points between two of them.
  for (int i = 0; i < 33; ++i) st[KVLLITE_STAT_W_AXIS + i] = i == 32 ? 4095 : 128 * i;
  for (int i = 0; i < 17; ++i) W(s->cae)[i] = 2 * kAxis17[i] / 3;
  s->run_normal();
  EXPECT_EQ(s->nout.action_taken, 2u);
  for (int r : {0, 8})
    for (int c : {0, 11}) {
      EXPECT_EQ(s->nout.normal_out_curves.curve[r][c][0], 0);
      EXPECT_EQ(s->nout.normal_out_curves.curve[r][c][2], 2 * 256 / 3);  // an axis point of both
      // Point 3 sits at 384, between 256 and 512. The curve holds 170 and 341 there, so the
      // rounded mean is 512 / 2 = 256.
      EXPECT_EQ(s->nout.normal_out_curves.curve[r][c][3], (170 + 341 + 1) / 2);  // midway, rounded
      EXPECT_EQ(s->nout.normal_out_curves.curve[r][c][32], 2 * 4095 / 3);
    }
}

TEST(ContrastPriorSetup, IntervalsAndScalars) {
  const int32_t t[5] = {10, 20, 30, 40, 50};
  // 5 lies below the first entry, yet it takes the last position, not the first: both indices are
  // 4 and dr_l is 50.
  const kvllite_dr_pos_t below = kvllite_dr_pos(5, t);
  EXPECT_EQ(below.lo, 4);
  EXPECT_EQ(below.hi, 4);
  EXPECT_EQ(below.dr_l, 50);
  const kvllite_dr_pos_t mid = kvllite_dr_pos(25, t);
  EXPECT_EQ(mid.lo, 1);
  EXPECT_EQ(mid.hi, 2);
  EXPECT_EQ(kvllite_dr_pos(50, t).lo, 4);
  EXPECT_EQ(kvllite_gain_scalar(1023, kvllite_beta_scalar_by_gain), 1024);
  EXPECT_EQ(kvllite_gain_scalar(1024, kvllite_beta_scalar_by_gain), 1024);
  // 512 * 205 is 104960, and dividing by 1025 gives 102 after truncation. Below 1024 the scalar
  // holds at 1024, and from 20480 on it stays at 1843.
  EXPECT_EQ(kvllite_gain_scalar(1536, kvllite_beta_scalar_by_gain), 1126);  // 1024 + 512 * 205 / 1025
  EXPECT_EQ(kvllite_gain_scalar(20480, kvllite_beta_scalar_by_gain), 1843);
  EXPECT_EQ(kvllite_gain_scalar(1 << 30, kvllite_beta_scalar_by_gain), 1843);

  kvllite_prepro_metering_t m{};
  int32_t table[29];
  for (int i = 0; i < 29; ++i) table[i] = 100 + i;
  // Indices -1 and 29 lie just outside the 29-entry table and are clamped to 0 and 28. A level of
  // 10 on the span 0 to 10 then takes the upper entry, 128, and a level of 0 the lower one, 100.
  W(m)[KVL_MET_W_LV_IDX_LO] = -1;
  W(m)[KVL_MET_W_LV_IDX_HI] = 29;
  W(m)[KVL_MET_W_LV_L] = 0;
  W(m)[KVL_MET_W_LV_H] = 10;
  W(m)[KVL_MET_W_FULL_LV] = 10;
  const kvllite_lv_pos_t lv = kvllite_lv_pos_read(&m);
  EXPECT_EQ(lv.idx_lo, 0);
  EXPECT_EQ(lv.idx_hi, 28);
  EXPECT_EQ(kvllite_lv_interp(lv, table), 128);
  W(m)[KVL_MET_W_FULL_LV] = 0;
  EXPECT_EQ(kvllite_lv_interp(kvllite_lv_pos_read(&m), table), 100);
}

TEST_F(LocalNormal, ByYModeZeroWithoutDwgIsALineToTheCaeEnd) {
  auto s = make_scene();
  // Scales the identity so that it ends at 3000. Without a dwg record the state falls back to FGT
  // 4095 and DR 1024.
  for (int i = 0; i < 129; ++i) s->lsw()[KVL_LS_W_CAE_GLB + i] = kvllite_axis129[i] * 3000 / 4095;
  s->run_normal();
  EXPECT_EQ(s->nstate.FGT, 4095);
  EXPECT_EQ(s->nstate.DR, 1024);
  EXPECT_EQ(s->nout.byY_lookup_curve[64], 1500);  // rnd(2048 * 3000 / 4095)
  EXPECT_EQ(s->nout.byY_lookup_curve[128], 3000);
  EXPECT_EQ(s->nout.kvl_gain, 1536u);  // 1500 * 1024 / 1000
}

TEST(ContrastPriorCurves, GainIsUnitAtTheCentre) {
  // At distance zero the strength of 5000 has no effect, since the gain is 1024 plus or minus a
  // term that grows with the distance.
  EXPECT_EQ(kvllite_scurve_gain(0, 0, 2 * 600 * 600, 5000), 1024);
  // One sigma to the right: weight 4096 exp(-1/2) = 2484 at e = 450.
  EXPECT_EQ(kvllite_scurve_gain(600, 360000, 720000, 1024), 1024 + static_cast<int>(600.0f * 2484 / 4096));
  // The term is 600 * 2484 / 4096 = 363.87, truncated to 363 before it is subtracted, so the two
  // sides are symmetric: 1387 and 661.
  EXPECT_EQ(kvllite_scurve_gain(-600, 360000, 720000, 1024), 1024 - static_cast<int>(600.0f * 2484 / 4096));
  EXPECT_EQ(kvllite_scurve_gain(100, 10000, 0, 1024), 1024);  // zero sigma: unit gain
}

TEST_F(LocalNormal, AllZeroTuningGivesTheCascadeOfTheIdentity) {
  auto s = make_scene();
  s->run_normal();
  // Action 1 means that local curves were built. With any other action the checks below would say
  // nothing about the tuning, so the test stops here.
  ASSERT_EQ(s->nout.action_taken, 1u);
  for (int k = 0; k < 108; ++k) {
    EXPECT_EQ(s->nstate.blk_param[k][1], 0);
    EXPECT_EQ(s->nstate.blk_param[k][3], 0);
  }
  EXPECT_EQ(s->nstate.gain_s_curve[0][0][1], 255);
  const int32_t* c = s->nout.normal_out_curves.curve[4][7];
  EXPECT_EQ(c[0], 0);
  // The gain curve holds 255 at point 1, one below the axis value of 256. 255 / 16 is 15, and
  // entry 15 of the cascade is 16 * 15 = 240. In the same way 1008 is 16 * 63.
  EXPECT_EQ(c[1], 240);
  EXPECT_EQ(c[4], 1008);
  EXPECT_EQ(c[16], 4095);
  EXPECT_EQ(s->nout.blk_splitted_apl.val[0][0], 128);
  EXPECT_EQ(s->nout.dark_index, 1500);
  EXPECT_EQ(s->nout.dark_offset, 0);
}

TEST_F(LocalNormal, PacDecayModeZeroByHighlightMass) {
  struct Case {
    int lo_bin, hi_bin;
    int32_t bright;
  };
  // FGT 1000 and BGT 3000 put c at 2000 with half 1000.
  const Case cases[] = {{1, 7, 2048}, {12, 16, 1024}};
  for (const Case& cs : cases) {
    auto s = make_scene();
    W(s->dwg)[KVL_DWG_W_FGT] = 1000;
    W(s->dwg)[KVL_DWG_W_BGT] = 3000;
    // Fills five runs of 29 words with 1024, the unit value.
    for (int i = 258; i < 258 + 5 * 29; ++i) s->lw(i) = 1024;
    for (int i = 0; i < 17; ++i) s->lw(190 + i) = 2048;
    for (int k = 0; k < 108; ++k)
      for (int j = 0; j < 33; ++j) s->lsw()[KVL_LS_W_HIST + 33 * k + j] = (j >= cs.lo_bin && j <= cs.hi_bin) ? 7 : 0;
    s->run_normal(true);
    EXPECT_EQ(s->nstate.byY_bright_str.val[2][3], cs.bright) << cs.lo_bin;
    // Blocks are stored 12 to a row whatever the grid width, so row 2, column 3 is entry 27.
    EXPECT_EQ(s->nstate.blk_dbg[2 * 12 + 3][7], cs.bright == 2048 ? 0 : 1024);
  }
}

// Random tuning inside the design's ranges.
void random_tuning(Scene& s, std::mt19937& rng) {
  std::uniform_int_distribution<int> beta(0, 3000), sig(200, 1500), str(512, 2048), bound(900, 1400);
  for (int i = 403; i < 432; ++i) s.lw(i) = beta(rng);
  for (int i = 27; i < 27 + 145; ++i) s.lw(i) = 1024;
  for (int i = 258; i < 258 + 145; ++i) s.lw(i) = 1024;
  for (int i = 0; i < 17; ++i) {
    s.lw(173 + i) = str(rng);
    s.lw(190 + i) = str(rng);
  }
  for (int i : {5, 6, 8, 9}) s.lw(i) = sig(rng);
  s.lw(242) = 512;
  s.lw(243) = bound(rng);
  s.lw(245) = 1;
  s.rsv0(6) = std::uniform_int_distribution<int>(0, 6)(rng);
  s.rsv0(8) = std::uniform_int_distribution<int>(0, 6)(rng);
  // Kept to 0 and 1 because 2 is not a valid base-beta version and would leave the base values of
  // the previous frame in force.
  s.rsv0(16) = std::uniform_int_distribution<int>(0, 1)(rng);
  s.rsv0(18) = std::uniform_int_distribution<int>(0, 2)(rng);
  s.rsv1(1) = std::uniform_int_distribution<int>(0, 3)(rng);
  // This word is the minimum slope that the random-scene test reads back and checks.
  s.rsv1(7) = std::uniform_int_distribution<int>(1, 40)(rng);
  s.rsv2(1) = std::uniform_int_distribution<int>(0, 2)(rng);
}

TEST_F(LocalNormal, RandomScenesGiveBoundedMonotoneCurves) {
  std::mt19937 rng(21);
  for (int iter = 0; iter < 40; ++iter) {
    auto s = make_scene(std::uniform_int_distribution<int>(1, 12)(rng), std::uniform_int_distribution<int>(1, 9)(rng));
    randomize(*s, rng);
    random_tuning(*s, rng);
    s->set_bg(iter % 2 == 1);
    W(s->dwg)[KVL_DWG_W_FGT] = 1200;
    W(s->dwg)[KVL_DWG_W_BGT] = 2800;
    s->run_normal(true);
    ASSERT_EQ(s->nout.action_taken, 1u);
    // The bound has 129 points against 17 in the output, so output point j is compared with entry
    // 8 * j.
    const int32_t* upb = s->lsw() + KVL_LS_W_CASCADE_UPB;
    const int32_t min_slope = s->rsv1(7);
    for (int r = 0; r < s->nstate.blk_y_num; ++r)
      for (int c = 0; c < s->nstate.blk_x_num; ++c) {
        const int32_t* o = s->nout.normal_out_curves.curve[r][c];
        const int32_t* y = s->nstate.gain_s_curve[r][c];
        const int32_t apl = s->nstate.blk_param[r * 12 + c][0];
        ASSERT_EQ(o[0], 0);
        ASSERT_EQ(o[16], 4095);
        for (int j = 1; j < 16; ++j) {
          // The bound wins over monotony. If the previous point is 3000 and the bound 2900, the
          // next may be anything from 2900 to 3001, so the limits are ordered with min and max
          // instead of assuming which is larger.
          const int32_t lo = std::min(o[j - 1] + 1, upb[8 * j]);
          const int32_t hi = std::max(o[j - 1] + 1, upb[8 * j]);
          ASSERT_GE(o[j], lo);
          ASSERT_LE(o[j], hi);
          // Where the bound is fully open the curve must rise strictly, until it has reached 4095.
          if (upb[8 * j] == 4095 && o[j - 1] < 4095) {
            ASSERT_GT(o[j], o[j - 1]);
          }
        }
        for (int j = 1; j < 17; ++j) {
          // The minimum slope applies only below the block's apl and only while the sum fits in
          // 4095. From apl upwards a rise of 1 is enough.
          if (kAxis17[j] < apl && y[j - 1] + min_slope <= 4095) {
            ASSERT_GE(y[j], y[j - 1] + min_slope) << iter;
          }
          if (kAxis17[j] >= apl && y[j - 1] < 4095) {
            ASSERT_GT(y[j], y[j - 1]);
          }
        }
      }
  }
}

TEST_F(LocalNormal, ExtremeTuningStaysDefined) {
  // The grid of 13 x 10 exceeds the 12 x 9 blocks that the records hold, so the stage has to clamp
  // it, as checked below.
  auto s = make_scene(13, 10);
  // Every word becomes -1, which puts table values, strengths and modes out of range at once. The
  // words that select a path are then set again one by one.
  std::memset(&s->local, 0xFF, sizeof(s->local));
  s->rsv1(7) = 4000;
  s->rsv0(16) = 0;
  // Far beyond the 29-entry level tables, so the read has to be clamped.
  W(s->metering)[KVL_MET_W_LV_IDX_LO] = 1000;
  W(s->metering)[KVL_MET_W_LV_IDX_HI] = 1000;
  s->lsw()[KVL_LS_W_GAIN_IDX] = 0x7FFFFFFF;
  s->lsw()[KVL_LS_W_DR_IDX] = -5;
  for (int mode : {0, 1, 2, 3, 4, 5, 6}) {
    s->rsv0(6) = mode;
    s->rsv0(8) = mode;
    s->flow.is_global_only = 0;
    s->lw(0) = 0;
    s->run_normal(true, true);
    EXPECT_EQ(s->nstate.blk_x_num, 12);
    EXPECT_EQ(s->nstate.blk_y_num, 9);
    EXPECT_EQ(s->nout.normal_out_curves.curve[8][11][16], 4095);
  }
}

TEST_F(LocalNormal, MustLogLinesCarryTheirValuesAndEnable) {
  for (uint32_t level : {1u, 0u}) {
    for (bool bg : {false, true}) {
      printed().clear();
      kvllite_g_log_level = level;
      auto s = make_scene();
      s->set_bg(bg);
      s->run_normal();
      const Printed* glb = find_printed("KVL_MUST_LOG[bce_glb]: ");
      const Printed* lcl = find_printed("KVL_MUST_LOG[bce_lcl]: ");
      ASSERT_NE(glb, nullptr);
      ASSERT_NE(lcl, nullptr);
      EXPECT_EQ(glb->enable, level != 0 ? 1 : 0);
      EXPECT_EQ(lcl->enable, level != 0 ? 1 : 0);
      // One flag, 12 pipe words, 12 local statistics words and 8 global parameters make 33. The
      // block line has one flag and 108 x 8 = 864 values, 865 in all.
      EXPECT_EQ(count_values(glb->text, "KVL_MUST_LOG[bce_glb]: "), 33);
      EXPECT_EQ(count_values(lcl->text, "KVL_MUST_LOG[bce_lcl]: "), 865);
      EXPECT_NE(glb->text.find("[local_normal_must_log]"), std::string::npos);
      // The first value is the inverse of the background flag: 1 when it is clear, 0 when it is
      // set.
      EXPECT_EQ(glb->text.substr(glb->text.find(": ") + 2, 1), bg ? "0" : "1");
      EXPECT_EQ(find_printed("BCE_DBG") != nullptr, false);  // gated at 65535
    }
  }
  printed().clear();
  kvllite_g_log_level = 65535;
  auto s = make_scene();
  s->run_normal();
  EXPECT_NE(find_printed("BCE_DBG: 1 "), nullptr);
}

TEST_F(LocalNormal, DumpRoundTripContinuesBitForBit) {
  std::mt19937 rng(48);
  auto a = make_scene();
  auto b = make_scene();
  random_tuning(*a, rng);
  std::memcpy(&b->local, &a->local, sizeof(a->local));
  // The frames are drawn in advance so that both scenes can later be fed the same statistics.
  std::vector<std::vector<int32_t>> ls_frames;
  for (int f = 0; f < 8; ++f) {
    randomize(*a, rng);
    ls_frames.emplace_back(a->lsw(), a->lsw() + sizeof(a->ls) / 4);
  }
  auto load = [&](Scene& s, int f) { std::memcpy(&s.ls, ls_frames[f].data(), sizeof(s.ls)); };
  // Only the first scene runs these frames. If anything beyond nout and nstate carried over, the
  // second would differ from it after the copy.
  for (int f = 0; f < 4; ++f) {
    load(*a, f);
    a->run_normal();
  }
  // Restore tags 48 and 94 into a zeroed block.
  std::memcpy(&b->nout, &a->nout, sizeof(a->nout));
  std::memcpy(&b->nstate, &a->nstate, sizeof(a->nstate));
  // An invalid base-beta version keeps the restored base values in force.
  kvllite_log_install_print(quiet_print);
  a->rsv0(16) = 2;
  b->rsv0(16) = 2;
  for (int f = 4; f < 8; ++f) {
    load(*a, f);
    load(*b, f);
    // Created after the statistics are loaded, so the guard covers just the two passes.
    AllocGuard g;
    a->run_normal();
    b->run_normal();
    EXPECT_EQ(g.count(), 0);
    ASSERT_EQ(std::memcmp(&a->nout, &b->nout, sizeof(a->nout)), 0) << f;
    ASSERT_EQ(std::memcmp(&a->nstate, &b->nstate, sizeof(a->nstate)), 0) << f;
  }
}

}  // namespace

namespace {

// The must-log lines carry each value exactly as "%d" prints it, the ends
// of the 32-bit range included, separated by single blanks: as a text built
// by the stage (level on) and as the arguments a print that formats a line
// it was told to drop receives (level 0).
TEST_F(LocalNormal, MustLogTextMatchesTheDecimalFormatOfEveryValue) {
  for (const uint32_t level : {1u, 0u}) {
    SCOPED_TRACE(level);
    kvllite_g_log_level = level;
    printed().clear();
    auto s = make_scene();
    auto st = std::make_unique<kvllite_local_normal_state_t>();
    // Includes INT32_MIN, whose magnitude does not fit int32_t, so a formatter that simply negates
    // it would go wrong.
    const int32_t vals[] = {0, -1, 7, -4095, 4095, 1024, INT32_MIN, INT32_MAX, 123456789, -99};
    // Ten values are spread over eight per block, so neighbouring blocks start at different
    // values, 0 and then 123456789, and swapped blocks would show.
    int32_t i = 0;
    for (auto& blk : st->blk_param)
      for (int32_t& v : blk) v = vals[i++ % 10];
    for (int32_t k = 0; k < 8; ++k) st->glb_param[k] = vals[(k + 3) % 10];
    // These are the first and last of the 12 pipe words in the line; the next pair marks the ends
    // of the statistics words.
    W(s->pipe)[95] = INT32_MIN, W(s->pipe)[134] = -12;
    s->lsw()[4334] = INT32_MAX, s->lsw()[4345] = -3;
    // Called directly, since a full pass would overwrite the values planted in the state.
    local_normal_must_log(&s->cmn, st.get(), &s->pipe, 1u, &s->ls);
    std::string lcl = "KVL_MUST_LOG[bce_lcl]: 0";
    for (const auto& blk : st->blk_param)
      for (int32_t v : blk) lcl += " " + std::to_string(v);
    std::string glb = "KVL_MUST_LOG[bce_glb]: 0";
    // The word order is part of the line format and is not ascending, so it must match the
    // printing order exactly.
    for (int32_t w : {95, 94, 96, 129, 130, 131, 98, 97, 99, 132, 133, 134}) glb += " " + std::to_string(W(s->pipe)[w]);
    for (int32_t w : {4334, 4335, 4336, 4340, 4341, 4342, 4337, 4338, 4339, 4343, 4344, 4345})
      glb += " " + std::to_string(s->lsw()[w]);
    for (int32_t v : st->glb_param) glb += " " + std::to_string(v);
    const Printed* pl = find_printed("KVL_MUST_LOG[bce_lcl]: ");
    const Printed* pg = find_printed("KVL_MUST_LOG[bce_glb]: ");
    ASSERT_NE(pl, nullptr);
    ASSERT_NE(pg, nullptr);
    // The newline makes the match fail if more values follow.
    EXPECT_NE(pl->text.find(lcl + "\n"), std::string::npos);
    EXPECT_NE(pg->text.find(glb + "\n"), std::string::npos);
    EXPECT_EQ(pl->enable, level != 0u ? 1 : 0);
    EXPECT_EQ(pg->enable, level != 0u ? 1 : 0);
  }
}

}  // namespace

namespace {

// Every line of the frame set-up and the block loop carries the name of the
// step that prints it.
TEST_F(LocalNormal, LogLinesCarryTheNamesOfTheirSteps) {
  kvllite_g_log_level = 65535;
  struct Case {
    int32_t version;  // base-beta version word
    const char* needle;
    const char* prefix;
  };
  // The version picks the base-beta step: 0 logs from get_local_base_beta, 1 from the v2 step, and
  // 2 only gets the unexpected-mode line.
  const Case cases[] = {
      {0, "blk_x_num: ", "[per_frame_init]["},
      {0, "FGT: ", "[local_normal_set_cstms_info]["},
      {0, "[PAC_decay_mode: ", "[liteKVL_calc_backlight_index_normal]["},
      {0, "beta_str:", "[get_local_base_beta]["},
      {0, "full_lv:", "[get_local_base_beta]["},
      {1, "nac_str:", "[get_local_base_beta_v2]["},
      {1, "dr:", "[get_local_base_beta_v2]["},
      {2, "(*LocalRsvLut0)[16] unexpected mode: 2", "[per_frame_init]["},
      {0, "dr_index: ", "[per_frame_init]["},
      {0, "by Y lookup glb(mode=", "[liteKVL_init_global_param]["},
      {0, "Dark Contrast Stength: ", "[liteKVL_init_global_param]["},
      {0, "[Adaptive Sigma] expand mode", "[liteKVL_calc_real_sigma]["},
      {0, "Contrast protection check: ", "[generate_local_curve_liteKVL_contrast_prior]["},
      {0, "AC offset mode: 0, offset str: 1024", "[generate_local_curve_liteKVL_contrast_prior]["},
      {0, "(dark_index,fix_dark_y)=", "[dark_tone_shift_calc]["},
  };
  for (const Case& k : cases) {
    // Cleared for each row, or a line left by an earlier version could satisfy the search.
    printed().clear();
    auto s = make_scene();
    s->rsv0(16) = k.version;
    s->rsv0(8) = 6;  // adaptive sigma
    s->run_normal();
    const Printed* p = find_printed(k.needle);
    ASSERT_NE(p, nullptr) << k.needle;
    // rfind with position 0 can match only at the start, so the step name must open the line.
    EXPECT_EQ(p->text.rfind(k.prefix, 0), 0u) << p->text;
  }
}

}  // namespace
