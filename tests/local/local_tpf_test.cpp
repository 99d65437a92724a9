#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "alloc_counter.h"
#include "local/local_tpf.h"
#include "local/tpf_remap.h"
#include "local/local_math.h"
#include "local/local_tuning.h"
#include "local_fixture.h"
#include "platform/fixed_point.h"

using namespace lcltest;

namespace {

int quiet(int32_t, const char*, const char*, ...) { return 0; }

struct TpfScene {
  std::unique_ptr<Scene> s = make_scene();
  std::unique_ptr<kvllite_local_tpf_state_t> st = std::make_unique<kvllite_local_tpf_state_t>();
  kvllite_bce_blk_curves_t target{};
  kvllite_bce_blk_curves_t out{};
  TpfScene() {
    std::memset(st.get(), 0, sizeof(*st));
    for (int i = 0; i < 17; ++i) W(s->metering)[KVL_MET_W_EVC_X + i] = kAxis17[i];
    W(s->metering)[KVL_MET_W_KNEE_VAL] = 4094;
    W(s->metering)[KVL_MET_W_KNEE_IDX] = 16;
    W(s->metering)[KVL_MET_W_TPF_SPEED] = 50;
    set_target(0);
  }
  void set_target(int off) {
    for (auto& row : target.curve)
      for (auto& blk : row)
        for (int i = 0; i < 17; ++i) blk[i] = std::min(4095, kAxis17[i] + (i > 0 && i < 16 ? off : 0));
  }
  // with_ls false: a pass that has no local-statistics record (p1).
  void run(bool with_ls = true) {
    kvllite_local_tpf_in_t in{&s->stat, &s->crop, &s->pipe, &s->metering, &s->cae, &s->nout, &target,
                              with_ls ? &s->ls : nullptr};
    kvllite_bce_blk_curves_t* o = &out;
    kvllite_calc_local_tpf(&s->cmn, st.get(), &in, &o, &s->flow);
  }
};

class Tpf : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(record_print);
    kvllite_g_log_level = 65535;
    printed().clear();
  }
  void TearDown() override { kvllite_log_reset(); }
};

TEST_F(Tpf, FreshStateAndBypassAndOneShot) {
  {
    TpfScene t;
    t.s->lw(254) = 6;
    t.set_target(40);
    t.run();
    EXPECT_NE(find_printed("TPF2.0 dump data does not exist, set residual time to 1"), nullptr);
    EXPECT_NE(find_printed("KVL_MUST_LOG[tpf]: 6 19"), nullptr);
    EXPECT_EQ(std::memcmp(&t.out, &t.target, sizeof(t.out)), 0);
  }
  {
    TpfScene t;
    t.s->flow.flow_enum = 4;
    t.st->residual_time.val[1][1] = 3;
    std::vector<char> before(reinterpret_cast<char*>(t.st.get()), reinterpret_cast<char*>(t.st.get()) + sizeof(*t.st));
    t.run();
    EXPECT_EQ(std::memcmp(&t.out, &t.target, sizeof(t.out)), 0);
    EXPECT_EQ(std::memcmp(before.data(), t.st.get(), sizeof(*t.st)), 0);
  }
  {
    TpfScene t;
    t.s->lw(254) = 6;
    t.st->residual_time.val[2][2] = 5;
    t.st->mse.val[2][2] = 99;
    t.s->flow.flow_enum = 2;
    t.set_target(100);
    t.run();
    EXPECT_EQ(std::memcmp(&t.out, &t.target, sizeof(t.out)), 0);
    EXPECT_EQ(t.st->residual_time.val[2][2], 1);
    EXPECT_EQ(t.st->mse.val[2][2], 0);
  }
}

TEST_F(Tpf, ResidualTimeRunsDownAfterAStep) {
  kvllite_log_install_print(quiet);
  TpfScene t;
  t.s->lw(254) = 6;
  t.s->stat = {};
  int32_t* sw = W(t.s->stat);
  sw[0] = 1, sw[1] = 1, sw[KVLLITE_STAT_W_BINS] = 17, sw[KVLLITE_STAT_W_SHIFT] = 8;
  for (int i = 0; i < 17; ++i) sw[KVLLITE_STAT_W_AXIS + i] = kAxis17[i];
  t.run();  // converged on the identity
  t.run();
  ASSERT_EQ(t.st->residual_time.val[0][0], 1);
  t.target.curve[0][0][8] += 12;
  const int want_r[] = {6, 5, 4, 3, 2, 1, 1};
  const int want_e[] = {12, 10, 8, 6, 4, 2, 0};
  for (int f = 0; f < 7; ++f) {
    t.run();
    EXPECT_EQ(t.st->residual_time.val[0][0], want_r[f]) << f;
    EXPECT_EQ(t.st->mse.val[0][0], want_e[f]) << f;
  }
  EXPECT_EQ(t.out.curve[0][0][8], t.target.curve[0][0][8]);
}

// The block error is the sum over the grid's points of the 64-bit distance
// between the compensated previous curve and the target, saturated to 32
// bits, for every block slot: signs mixed, distances past 2^31, and points
// beyond the grid's that must not count.
// The residual time of each block from its time and error, worked by hand
// for a convergence time of 6 and the default band of 19 %: settled blocks
// (times 0 and 1) take 6 on any error and 1 on none, whether or not some
// other block is still counting down; a counting block keeps counting
// inside its band (expected 50 * 2 / 3 = 33, band 26..39) and restarts
// outside it.
TEST_F(Tpf, ResidualTimeOfSettledAndCountingBlocks) {
  kvllite_log_install_print(quiet);
  struct blk_case {
    int32_t r, mse, mse_pre, want;
  };
  const blk_case settled[] = {{1, 0, 0, 1}, {1, 7, 0, 6}, {0, 0, 9, 1}, {0, 3, 9, 6}, {1, INT32_MAX, 5, 6}};
  const blk_case counting[] = {{3, 33, 50, 2}, {3, 26, 50, 2}, {3, 39, 50, 2}, {3, 25, 50, 6}, {3, 40, 50, 6}};
  for (const bool with_counting : {false, true}) {
    TpfScene t;
    t.s->lw(254) = 6;
    int32_t* R = &t.st->residual_time.val[0][0];
    int32_t* M = &t.st->mse.val[0][0];
    int32_t* P = &t.st->mse_pre.val[0][0];
    for (int b = 0; b < KVLLITE_BCE_BLKS; ++b) {
      const blk_case& c = settled[b % 5];
      R[b] = c.r, M[b] = c.mse, P[b] = c.mse_pre;
    }
    if (with_counting)
      for (int k = 0; k < 5; ++k) R[100 + k] = counting[k].r, M[100 + k] = counting[k].mse, P[100 + k] = counting[k].mse_pre;
    cal_residual_time(&t.s->cmn, t.st.get(), &t.s->flow);
    for (int b = 0; b < KVLLITE_BCE_BLKS; ++b) {
      const bool count = with_counting && b >= 100 && b < 105;
      EXPECT_EQ(R[b], count ? counting[b - 100].want : settled[b % 5].want) << with_counting << " " << b;
    }
  }
}

// Counting blocks over the whole 32-bit range of times, previous errors and
// error intervals (up to and past 2^30, where the band's products may reach
// the hold) against the band worked with the saturating steps.
TEST_F(Tpf, ResidualTimeBandMatchesTheSaturatingStepsOnExtremes) {
  kvllite_log_install_print(quiet);
  std::mt19937 rng(4711u);
  auto any = [&] { return std::uniform_int_distribution<int32_t>(INT32_MIN, INT32_MAX)(rng); };
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  const int32_t eis[] = {19, -19, (1 << 30), (1 << 30) + 1, -(1 << 30), -(1 << 30) - 1, INT32_MAX, INT32_MIN + 1};
  const int32_t edge[] = {INT32_MIN, INT32_MIN + 1, -2, 2, 3, INT32_MAX - 1, INT32_MAX};
  for (const int32_t ei : eis) {
    TpfScene t;
    t.s->lw(254) = 6;
    t.s->lw(255) = ei;
    const int32_t ei_used = lcl_or_default(ei, 19);
    int32_t* R = &t.st->residual_time.val[0][0];
    int32_t* M = &t.st->mse.val[0][0];
    int32_t* P = &t.st->mse_pre.val[0][0];
    int32_t want[KVLLITE_BCE_BLKS];
    R[0] = 5;  // one counting block keeps the frame off the settled path
    for (int b = 0; b < KVLLITE_BCE_BLKS; ++b) {
      if (b > 0) R[b] = b % 4 == 0 ? edge[pick(0, 6)] : (b % 4 == 1 ? pick(2, 20) : any());
      P[b] = b % 3 == 0 ? edge[pick(0, 6)] : any();
      M[b] = b % 2 == 0 ? P[b] : any();
      const int64_t r = R[b];
      int64_t lo = 0, hi = 0;
      if (r != 0 && r != 1) {
        const int64_t e = kvllite_div0_64(kvllite_mul_sat64(P[b], r - 1), r);
        lo = kvllite_div0_64(kvllite_mul_sat64(e, 100 - int64_t{ei_used}), 100);
        hi = kvllite_div0_64(kvllite_mul_sat64(e, 100 + int64_t{ei_used}), 100);
      }
      want[b] = (M[b] < lo || M[b] > hi) ? 6 : kvllite_sat_i32(std::max<int64_t>(r - 1, 1));
    }
    cal_residual_time(&t.s->cmn, t.st.get(), &t.s->flow);
    for (int b = 0; b < KVLLITE_BCE_BLKS; ++b) ASSERT_EQ(R[b], want[b]) << "ei " << ei << " block " << b;
  }
}

TEST_F(Tpf, BlockErrorIsTheExactSaturatedDistanceSum) {
  kvllite_log_install_print(quiet);
  TpfScene t;
  t.s->lw(254) = 6;
  t.s->stat = {};
  int32_t* sw = W(t.s->stat);
  sw[0] = 1, sw[1] = 1, sw[KVLLITE_STAT_W_BINS] = 17, sw[KVLLITE_STAT_W_SHIFT] = 8;
  for (int i = 0; i < 17; ++i) sw[KVLLITE_STAT_W_AXIS + i] = kAxis17[i];
  t.run();
  t.run();
  std::mt19937 rng(37);
  std::uniform_int_distribution<int32_t> small(-3000, 3000);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  int b = 0;
  for (auto& row : t.target.curve)
    for (auto& blk : row) {
      for (int i = 0; i < KVLLITE_BCE_PTS_MAX; ++i) blk[i] = i >= 17 ? INT32_MIN : (b % 3 == 2 ? any(rng) : small(rng));
      ++b;
    }
  t.run();
  const auto& pre = t.st->curve_smooth_pre_evc;
  for (int y = 0; y < KVLLITE_BLK_ROWS_MAX; ++y)
    for (int x = 0; x < KVLLITE_BLK_COLS_MAX; ++x) {
      int64_t want = 0;
      for (int i = 0; i < 17; ++i) want += std::llabs(int64_t{pre.curve[y][x][i]} - t.target.curve[y][x][i]);
      EXPECT_EQ(t.st->mse.val[y][x], static_cast<int32_t>(std::min<int64_t>(want, INT32_MAX))) << y << "," << x;
    }
}

// The same sum on both grid sizes for targets whose distances stay small,
// sit just below a power of two under 2^32 / bins (the sum itself past
// 2^31), reach it in a single point of a single block, or are so large
// everywhere that a sum kept in 32 bits would wrap.
TEST_F(Tpf, BlockErrorNearTheWidthOfPartialSums) {
  kvllite_log_install_print(quiet);
  struct grid_case {
    int32_t bins;
    int32_t shift;
    int32_t bound;  // a power of two below 2^32 / bins
    int32_t wraps;  // a distance whose sum over the bins passes 2^32
  };
  const grid_case grids[] = {{17, 8, 1 << 27, 1 << 28}, {33, 7, 1 << 26, 1 << 27}};
  enum kind { kSmall, kBelowBound, kOnePointAtBound, kPastBound };
  for (const grid_case& gc : grids) {
    for (const kind k : {kSmall, kBelowBound, kOnePointAtBound, kPastBound}) {
      TpfScene t;
      t.s->lw(254) = 6;
      t.s->stat = {};
      int32_t* sw = W(t.s->stat);
      sw[0] = 1, sw[1] = 1, sw[KVLLITE_STAT_W_BINS] = gc.bins, sw[KVLLITE_STAT_W_SHIFT] = gc.shift;
      const int32_t step = KVLLITE_CODE_SPAN / (gc.bins - 1);
      for (int i = 0; i < gc.bins; ++i) sw[KVLLITE_STAT_W_AXIS + i] = std::min(i * step, KVLLITE_CODE_MAX);
      t.run();
      t.run();
      std::mt19937 rng(static_cast<uint32_t>(gc.bins * 10 + k));
      std::uniform_int_distribution<int32_t> small(0, 4095);
      for (auto& row : t.target.curve)
        for (auto& blk : row)
          for (int i = 0; i < KVLLITE_BCE_PTS_MAX; ++i)
            blk[i] = i >= gc.bins ? INT32_MIN
                     : k == kSmall ? small(rng)
                     : k == kPastBound ? gc.wraps + 4096 + small(rng)
                                       : gc.bound - 4096 - small(rng);
      if (k == kOnePointAtBound) t.target.curve[4][7][3] = gc.bound + 5000;
      t.run();
      const auto& pre = t.st->curve_smooth_pre_evc;
      for (int y = 0; y < KVLLITE_BLK_ROWS_MAX; ++y)
        for (int x = 0; x < KVLLITE_BLK_COLS_MAX; ++x) {
          int64_t want = 0;
          for (int i = 0; i < gc.bins; ++i) want += std::llabs(int64_t{pre.curve[y][x][i]} - t.target.curve[y][x][i]);
          ASSERT_EQ(t.st->mse.val[y][x], static_cast<int32_t>(std::min<int64_t>(want, INT32_MAX)))
              << gc.bins << " " << k << " " << y << "," << x;
        }
    }
  }
}

TEST_F(Tpf, LockModeComparesInnerPointsOnly) {
  kvllite_log_install_print(quiet);
  struct Case {
    int point, diff, lock;
  };
  for (Case c : {Case{5, 32, 1}, Case{5, 33, 0}, Case{0, 500, 1}, Case{16, 500, 1}}) {
    TpfScene t;
    t.s->flow.tuning_switch1 = 1;  // word 6: the older family's lock mode
    t.s->flow.flow_enum = 2;
    t.run();  // a one-shot puts the identity into curve_result
    t.s->flow.flow_enum = 1;
    t.target.curve[3][3][c.point] += c.diff;
    t.run();
    EXPECT_EQ(t.st->lock_map.val[3][3], c.lock) << c.point << " " << c.diff;
    if (c.lock == 1) {
      EXPECT_EQ(t.out.curve[3][3][5], kAxis17[5]);
    }
  }
}

TEST_F(Tpf, Tpf10SpeedEnds) {
  kvllite_log_install_print(quiet);
  for (int speed : {100, 0}) {
    TpfScene t;
    W(t.s->metering)[KVL_MET_W_TPF_SPEED] = speed;
    t.s->flow.flow_enum = 2;
    t.run();
    t.s->flow.flow_enum = 1;
    t.set_target(200);
    t.run();
    EXPECT_EQ(t.out.curve[4][4][5], speed == 100 ? kAxis17[5] + 200 : kAxis17[5]);
  }
}

TEST_F(Tpf, NonGlobalFilterTakesThePreviousGlobalCurveWhenZero) {
  kvllite_log_install_print(quiet);
  TpfScene t;
  t.s->lw(254) = 4;
  t.s->rsv2(9) = 1;
  for (int i = 0; i < 129; ++i) t.s->lsw()[KVL_LS_W_CAE_GLB + i] = 0;
  for (int i = 0; i < 33; ++i) t.st->glb_curve_pre[i] = i;
  for (int i = 0; i < 33; ++i) t.st->glb_curve[i] = i;  // rolled into glb_curve_pre
  t.st->residual_time.val[0][0] = 1;
  t.run();
  for (int i = 0; i < 17; ++i) EXPECT_EQ(t.st->glb_curve[i], i);
  // A one-shot keeps the pure-local part in step with the reset result.
  t.s->flow.flow_enum = 2;
  t.set_target(30);
  t.run();
  EXPECT_EQ(t.st->curve_result_pure_local.curve[2][2][5], t.target.curve[2][2][5] - t.st->glb_curve[5]);
}

// Without local statistics the non-global filter has no global curve to
// read: it keeps the previous one, in the filter and in a one-shot, and says so.
TEST_F(Tpf, NonGlobalFilterWithoutLocalStatisticsKeepsThePreviousGlobalCurve) {
  TpfScene t;
  t.s->lw(254) = 4;
  t.s->rsv2(9) = 1;
  for (int i = 0; i < 33; ++i) t.st->glb_curve[i] = 2 * i;  // rolled into glb_curve_pre
  t.set_target(40);
  t.run(false);
  EXPECT_NE(find_printed("no local statistics, previous global curve kept"), nullptr);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(t.st->glb_curve[i], 2 * i) << i;
  // Fresh residual times of 1: pure = target - glb, result = pure + glb.
  EXPECT_EQ(t.st->curve_result_pure_local.curve[4][7][8], t.target.curve[4][7][8] - 16);
  EXPECT_EQ(std::memcmp(&t.out, &t.target, sizeof t.out), 0);
  t.s->flow.flow_enum = 2;
  t.set_target(10);
  t.run(false);
  EXPECT_EQ(t.st->curve_result_pure_local.curve[1][3][5], t.target.curve[1][3][5] - 10);
}

TEST_F(Tpf, ConvergesOnAStaticTarget) {
  kvllite_log_install_print(quiet);
  std::mt19937 rng(100);
  for (int gen = 0; gen < 2; ++gen) {
    TpfScene t;
    t.s->lw(254) = gen == 0 ? std::uniform_int_distribution<int>(1, 30)(rng) : 0;
    W(t.s->metering)[KVL_MET_W_TPF_SPEED] = std::uniform_int_distribution<int>(10, 100)(rng);
    t.run();
    for (auto& row : t.target.curve)
      for (auto& blk : row) {
        int v = 0;
        for (int i = 0; i < 17; ++i) {
          v += std::uniform_int_distribution<int>(0, 250)(rng);
          blk[i] = std::min(v, 4095);
        }
      }
    kvllite_bce_blk_curves_t prev_diff{};
    for (int f = 0; f < 200; ++f) {
      t.run();
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
          for (int i = 0; i < 17; ++i) {
            const int d = std::abs(t.out.curve[y][x][i] - t.target.curve[y][x][i]);
            if (f > 0) {
              ASSERT_LE(d, prev_diff.curve[y][x][i]) << gen << " f" << f;
            }
            prev_diff.curve[y][x][i] = d;
            if (i > 0) {
              ASSERT_GE(t.out.curve[y][x][i], t.out.curve[y][x][i - 1]);
            }
          }
    }
    std::vector<char> st(reinterpret_cast<char*>(t.st.get()), reinterpret_cast<char*>(t.st.get()) + sizeof(*t.st));
    const kvllite_bce_blk_curves_t o = t.out;
    t.run();
    EXPECT_EQ(std::memcmp(&o, &t.out, sizeof(o)), 0);
    EXPECT_EQ(std::memcmp(st.data(), t.st.get(), sizeof(*t.st)), 0);
    if (gen == 1) {
      const int w = W(t.s->metering)[KVL_MET_W_TPF_SPEED];
      for (int i = 0; i < 17; ++i) EXPECT_LE(prev_diff.curve[2][2][i], 100 / w);
    }
  }
}

TEST_F(Tpf, FovRemapDecision) {
  struct Case {
    int thd, dst_w, dx;
    bool remap;
    const char* msg;
  };
  const Case cases[] = {{0, 4096, 10, false, "FOV remap off since db"},
                        {8, 0, 10, false, "FOV remap off since crop info lacking"},
                        {8, 4096, 7, false, "FOV remap off since diff < 8"},
                        {8, 4096, 8, true, "Doing FOV remap of previous curve"}};
  for (const Case& c : cases) {
    TpfScene t;
    t.s->rsv0(4) = c.thd;
    t.s->rsv0(5) = 17;
    kvllite_prepro_crop_t& cr = t.s->crop;
    cr.fov_x_start = c.dx, cr.fov_y_start = 0, cr.fov_width = c.dst_w, cr.fov_height = 4096;
    cr.pre_fov_x_start = 0, cr.pre_fov_y_start = 0, cr.pre_fov_width = 4096, cr.pre_fov_height = 4096;
    printed().clear();
    const kvllite_local_tuning_view tv(&t.s->cmn);
    int32_t frt = -1;
    curve_fov_remap(&t.s->cmn, &t.s->stat, &t.s->crop, tv, &t.st->curve_pre_result, &t.st->curve_smooth_pre_evc, &frt);
    EXPECT_NE(find_printed(c.msg), nullptr) << c.msg;
    EXPECT_EQ(frt, c.remap ? 17 : -1);
  }
}

TEST_F(Tpf, ZoomInKeepsConstantCurvesAndWeighsPartialRows) {
  kvllite_log_install_print(quiet);
  TpfScene t;
  for (auto& row : t.st->curve_pre_result.curve)
    for (auto& blk : row)
      for (int i = 0; i < 33; ++i) blk[i] = 777 + i;
  kvllite_prepro_crop_t& cr = t.s->crop;
  cr.fov_x_start = 1024, cr.fov_y_start = 1024, cr.fov_width = 2048, cr.fov_height = 2048;
  cr.pre_fov_x_start = 0, cr.pre_fov_y_start = 0, cr.pre_fov_width = 4096, cr.pre_fov_height = 4096;
  t.s->rsv0(4) = 1;
  const kvllite_local_tuning_view tv(&t.s->cmn);
  int32_t frt = 0;
  curve_fov_remap(&t.s->cmn, &t.s->stat, &t.s->crop, tv, &t.st->curve_pre_result, &t.st->curve_smooth_pre_evc, &frt);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      for (int i = 0; i < 33; ++i) ASSERT_EQ(t.st->curve_pre_result.curve[y][x][i], 777 + i);
  // A block whose top lies less than one source row above the old window:
  // source rows of 455 from 100, destination rows of 600 from 0. Row 0
  // weighs (555 * 32) / 455 = 39 (between 33 and 63), row 1 (45 * 32) / 455
  // = 3; the columns match and weigh 32.
  kvllite_bce_blk_curves_t prev{}, work{};
  for (int x = 0; x < 12; ++x) prev.curve[0][x][0] = 1000, prev.curve[1][x][0] = 2000;
  cr.pre_fov_y_start = 100, cr.pre_fov_height = 4096;
  cr.fov_y_start = 0, cr.fov_height = 5400;
  cr.fov_x_start = 0, cr.fov_width = 4096, cr.pre_fov_x_start = 0, cr.pre_fov_width = 4096;
  curve_fov_remap_blk(&t.s->cmn, &t.s->stat, &t.s->crop, &prev, &work, 0, 0);
  EXPECT_EQ(work.curve[0][0][0], (39 * 1000 + 3 * 2000) / 42);
}

// Exposure compensation of one block, worked out by hand on a previous curve
// of 1.25 x the identity (cut at 4095), block APL 128 (anchor input 2048),
// knee 3891. Knots at E[i] carry min(P[i], K), then (K, K) and (4095, 4095);
// the compensated curve is read at the axis, the stretch keeps the value at
// the anchor and moves the points up to the knee index so that the value at
// the knee becomes K, and the top points so that 4095 stays at 4095. Point x
// of the stretch is i * 256, so the knee value K = 3891 (between points 15
// and 16) is reached only at point 12 onward in the darker case, and not
// exactly at input K.
TEST_F(Tpf, ExposureCompensation) {
  kvllite_log_install_print(quiet);
  TpfScene t;
  kvllite_bce_blk_curves_t prev{}, out{};
  for (int i = 0; i < 17; ++i) prev.curve[2][3][i] = std::min(4095, kAxis17[i] * 5 / 4);
  int32_t E[33] = {};
  // Within 8 (summed) of the identity: the previous curve passes unchanged.
  for (int i = 0; i < 17; ++i) E[i] = kAxis17[i] + (i == 4 ? 7 : 0);
  get_evc_prev_curve(&t.s->cmn, &t.s->stat, &t.s->pipe, &t.s->metering, E, &prev, &out, 3, 2);
  EXPECT_EQ(std::memcmp(out.curve[2][3], prev.curve[2][3], sizeof(out.curve[2][3])), 0);

  struct Case {
    const char* what;
    int e_num, e_den;  // E = min(4095, axis * num / den)
    int knee_idx;
    float gain;        // anchor A = 2048 * gain + 0.5
    int32_t want[17];
  };
  const Case cases[] = {
      // E[16] = 3685 <= K: all 17 knots, then (K, K), (4095, 4095). Point 1:
      // 320 + (320 * 26 + 115) / 230 = 356; point 11 on knots (2764, 3840),
      // (2995, 3891): 3840 + (51 * 52 + 115) / 231 = 3851. Anchor 3072 is
      // point 12 (value 3891), the knee read 3932: points 12..15 are scaled
      // by 0 above the anchor value and stay 3891.
      {"darker, anchor below the knee", 9, 10, 16, 1.5f,
       {0, 356, 712, 1067, 1423, 1778, 2134, 2489, 2845, 3200, 3556, 3851, 3891, 3891, 3891, 3891, 4095}},
      // Anchor 4096 lies above the knee: the lower stretch starts at input 0
      // and scales points 0..15 by round(3891 * 4096 / 3932) = 4053 / 4096.
      {"darker, anchor above the knee", 9, 10, 16, 2.0f,
       {0, 352, 705, 1056, 1408, 1759, 2112, 2463, 2815, 3166, 3519, 3811, 3850, 3850, 3850, 3850, 4095}},
      // E = 1.5 x axis passes K between E[10] = 3840 and E[11] = 4095; with
      // the knee index at the last point, knots E[0..15] (each cut at K),
      // then (K, yK) and (4095, 4095).
      {"brighter, knee index at the end", 3, 2, 16, 1.5f,
       {0, 213, 427, 640, 853, 1067, 1280, 1493, 1707, 1920, 2133, 2347, 2560, 2906, 3254, 3600, 4095}},
      // The first E past K is point 11: knots E[0..10] uncut, (K, yK),
      // (4095, 4095); the same curve as above on this fixture.
      {"brighter, knee index 11", 3, 2, 11, 1.5f,
       {0, 213, 427, 640, 853, 1067, 1280, 1493, 1707, 1920, 2133, 2347, 2560, 2906, 3254, 3600, 4095}},
  };
  for (const Case& c : cases) {
    W(t.s->metering)[KVL_MET_W_KNEE_VAL] = 3891;
    W(t.s->metering)[KVL_MET_W_KNEE_IDX] = c.knee_idx;
    std::memcpy(W(t.s->metering) + KVL_MET_W_EVC_GAIN_APPLIED, &c.gain, 4);
    for (int i = 0; i < 17; ++i) E[i] = std::min(4095, kAxis17[i] * c.e_num / c.e_den);
    get_evc_prev_curve(&t.s->cmn, &t.s->stat, &t.s->pipe, &t.s->metering, E, &prev, &out, 3, 2);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(out.curve[2][3][i], c.want[i]) << c.what << " point " << i;
  }

  // Any words: only the addressed block (its indices clamped to the grid) is
  // written.
  std::mt19937 rng(118);
  for (int iter = 0; iter < 300; ++iter) {
    for (int i = 0; i < 33; ++i) E[i] = static_cast<int32_t>(rng());
    W(t.s->metering)[KVL_MET_W_KNEE_VAL] = static_cast<int32_t>(rng());
    W(t.s->metering)[KVL_MET_W_KNEE_IDX] = static_cast<int32_t>(rng());
    const float g = std::uniform_real_distribution<float>(-1e10f, 1e10f)(rng);
    std::memcpy(W(t.s->metering) + KVL_MET_W_EVC_GAIN_APPLIED, &g, 4);
    for (auto& row : out.curve)
      for (auto& blk : row) std::fill(blk, blk + 33, -7);
    const int x = iter % 20 - 4, y = iter % 13;
    get_evc_prev_curve(&t.s->cmn, &t.s->stat, &t.s->pipe, &t.s->metering, E, &prev, &out, x, y);
    const int bx = std::clamp(x, 0, 11), by = std::clamp(y, 0, 8);
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c) {
        if (r == by && c == bx) continue;
        for (int i = 0; i < 33; ++i) ASSERT_EQ(out.curve[r][c][i], -7) << iter << " block " << r << "," << c;
      }
  }
}

TEST_F(Tpf, RoundTripOfBothRecords) {
  kvllite_log_install_print(quiet);
  std::mt19937 rng(88);
  TpfScene a, b;
  for (TpfScene* t : {&a, &b}) {
    t->s->lw(254) = 8;
    t->s->rsv2(9) = 1;
    for (int i = 0; i < 17; ++i) W(t->s->metering)[KVL_MET_W_EVC_X + i] = std::min(4095, kAxis17[i] * 11 / 10);
    W(t->s->metering)[KVL_MET_W_KNEE_VAL] = 3891;
  }
  std::vector<int> offs;
  for (int f = 0; f < 12; ++f) offs.push_back(std::uniform_int_distribution<int>(0, 300)(rng));
  for (int f = 0; f < 6; ++f) {
    a.set_target(offs[f]);
    a.run();
  }
  // Tags 100 and 88 are the two parts of the state; 54 the output.
  std::memcpy(b.st.get(), a.st.get(), KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES);
  std::memcpy(reinterpret_cast<char*>(b.st.get()) + KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES,
              reinterpret_cast<char*>(a.st.get()) + KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES, KVLLITE_LOCAL_TPF_STATE_DC_BYTES);
  b.out = a.out;
  for (int f = 6; f < 12; ++f) {
    a.set_target(offs[f]);
    b.set_target(offs[f]);
    AllocGuard g;
    a.run();
    b.run();
    EXPECT_EQ(g.count(), 0);
    ASSERT_EQ(std::memcmp(&a.out, &b.out, sizeof(a.out)), 0);
    ASSERT_EQ(std::memcmp(a.st.get(), b.st.get(), sizeof(*a.st)), 0);
  }
}

}  // namespace

namespace {

// Lines of the shared compensation and global-curve steps carry the name
// of the filter generation that runs them.
TEST_F(Tpf, StepLinesCarryTheFilterGenerationsName) {
  for (int32_t ct : {6, 0}) {
    printed().clear();
    TpfScene t;
    t.s->lw(254) = ct;
    t.s->rsv2(9) = 1;  // non-global TPF2.0
    t.run();           // fresh state: residual times set to 1
    t.s->flow.is_sat_1st_frame = 1;
    t.run();
    const char* fn = ct != 0 ? "[bce_temporal_smooth_v2][" : "[bce_temporal_smooth][";
    const Printed* evc = find_printed("not doing evc");
    ASSERT_NE(evc, nullptr);
    EXPECT_EQ(evc->text.rfind(fn, 0), 0u) << evc->text;
    if (ct != 0) {
      const Printed* ng = find_printed("non-global tpf");
      const Printed* pc = find_printed("[precheck_tpf] glb_curve: ");
      ASSERT_NE(ng, nullptr);
      ASSERT_NE(pc, nullptr);
      EXPECT_EQ(ng->text.rfind(fn, 0), 0u) << ng->text;
      EXPECT_EQ(pc->text.rfind(fn, 0), 0u) << pc->text;
    }
  }
}

}  // namespace
