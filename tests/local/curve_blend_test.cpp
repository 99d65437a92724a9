#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "core/block_curves.h"
#include "local/curve_blend.h"
#include "local_fixture.h"
#include "platform/curve_gen.h"
#include "platform/interp.h"

namespace {

// The block shift as first written: the value at x by a walk over the axis,
// then the move of that point.
void ref_shift(const kvllite_prepro_stat_t* stat, kvllite_bce_blk_curves_t* curves, int32_t row, int32_t col, int32_t x,
               int32_t offset) {
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(stat);
  const int32_t n = std::clamp(g.bins, 1, KVLLITE_BCE_PTS_MAX);
  const int32_t* X = g.axis;
  int32_t* K = curves->curve[row][col];
  int32_t y = 0;
  if (x <= X[0]) {
    y = K[0];
  } else if (x >= X[n - 1]) {
    y = K[n - 1];
  } else {
    int32_t k = 1;
    while (k < n - 1 && X[k] <= x) ++k;
    y = interp_int(X[k - 1], X[k], K[k - 1], K[k], x);
  }
  const int32_t y_new = std::clamp<int64_t>(int64_t{y} + offset, 0, KVLLITE_CODE_MAX);
  curve_move_point(x, y_new, 0, n - 1, X, K, n);
}

// Ascending, level-stepped and unsorted axes, point counts in and out of
// the record's range, queries on, between and beyond the knots, zero shifts.
TEST(CurveBlendShift, BlockShiftMatchesTheWalkOnEveryAxis) {
  std::mt19937 rng(1228u);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  auto stat = std::make_unique<kvllite_prepro_stat_t>();
  auto want = std::make_unique<kvllite_bce_blk_curves_t>();
  auto got = std::make_unique<kvllite_bce_blk_curves_t>();
  kvllite_curve_blend_in_t in{stat.get(), nullptr, nullptr, nullptr};
  int32_t* s = lcltest::W(*stat);
  for (int32_t round = 0; round < 20000; ++round) {
    const int32_t bins = pick(0, 9) == 0 ? pick(-3, 40) : (pick(0, 1) ? 17 : 33);
    s[KVLLITE_STAT_W_BINS] = bins;
    const int32_t kind = pick(0, 3);
    const int32_t step = 4096 / std::max(1, std::min(bins, KVLLITE_BCE_PTS_MAX) - 1);
    for (int32_t i = 0; i < KVLLITE_BCE_PTS_MAX; ++i) {
      s[KVLLITE_STAT_W_AXIS + i] = kind == 0   ? std::min(step * i, KVLLITE_CODE_MAX)
                                   : kind == 1 ? 256 * (i / 2)
                                               : pick(-100, 4300);
    }
    if (kind == 2) std::sort(s + KVLLITE_STAT_W_AXIS, s + KVLLITE_STAT_W_AXIS + KVLLITE_BCE_PTS_MAX);
    const int32_t r = pick(0, KVLLITE_BLK_ROWS_MAX - 1), c = pick(0, KVLLITE_BLK_COLS_MAX - 1);
    for (int32_t i = 0; i < KVLLITE_BCE_PTS_MAX; ++i) want->curve[r][c][i] = pick(0, 9) == 0 ? pick(-500, 4600) : pick(0, 4095);
    if (pick(0, 1)) std::sort(want->curve[r][c], want->curve[r][c] + KVLLITE_BCE_PTS_MAX);
    // Flat runs at the code ends put the value at x on an end now and then.
    if (pick(0, 4) == 0) std::fill_n(want->curve[r][c], pick(1, 16), 0);
    if (pick(0, 4) == 0) std::fill_n(want->curve[r][c] + pick(1, 32), 1, KVLLITE_CODE_MAX);
    std::copy(want->curve[r][c], want->curve[r][c] + KVLLITE_BCE_PTS_MAX, got->curve[r][c]);
    const int32_t x = pick(0, 3) == 0 ? s[KVLLITE_STAT_W_AXIS + pick(0, 32)] : pick(-50, 4200);
    // A zero shift on a share of the rounds: it may leave the curve alone.
    const int32_t offset = pick(0, 3) == 0 ? 0 : pick(-600, 600);
    ref_shift(stat.get(), want.get(), r, c, x, offset);
    shift_block_curve_at_x(&in, got.get(), r, c, x, offset);
    ASSERT_TRUE(std::equal(want->curve[r][c], want->curve[r][c] + KVLLITE_BCE_PTS_MAX, got->curve[r][c]))
        << "round " << round << " bins " << bins << " kind " << kind;
  }
}

}  // namespace
