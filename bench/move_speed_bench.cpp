// The refine shifts of the curve blend on the shapes a frame gives them:
// 108 blocks of sorted 17-point code curves on the uniform axis, each moved
// at one point by an offset. The mix follows a frame's: most blocks shifted
// by a few codes near the top, some by the dark offset in the middle, and a
// share by zero (a move that keeps the curve).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "core/block_curves.h"
#include "local/curve_blend.h"
#include "prepro/stat.h"

namespace {

struct ShiftScene {
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> start = std::make_unique<kvllite_bce_blk_curves_t>();
  int32_t x[KVLLITE_BCE_BLKS];
  int32_t offset[KVLLITE_BCE_BLKS];

  explicit ShiftScene(int32_t zero_share_pct) {
    int32_t* s = reinterpret_cast<int32_t*>(stat.get());
    s[0] = KVLLITE_BLK_COLS_MAX, s[1] = KVLLITE_BLK_ROWS_MAX;
    s[KVLLITE_STAT_W_BINS] = KVLLITE_BCE_PTS_17;
    s[KVLLITE_STAT_W_SHIFT] = 8;
    for (int32_t i = 0; i < KVLLITE_BCE_PTS_17; ++i) s[KVLLITE_STAT_W_AXIS + i] = std::min(256 * i, KVLLITE_CODE_MAX);
    std::mt19937 rng(5u);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) {
      int32_t* c = start->curve[b / KVLLITE_BLK_COLS_MAX][b % KVLLITE_BLK_COLS_MAX];
      for (int32_t i = 0; i < KVLLITE_BCE_PTS_17; ++i) c[i] = pick(0, 4095);
      std::sort(c, c + KVLLITE_BCE_PTS_17);
      const bool zero = pick(0, 99) < zero_share_pct;
      const bool dark = b % 5 < 2;
      x[b] = dark ? 1787 : pick(3300, 4066);
      offset[b] = zero ? 0 : (dark ? 22 : pick(1, 13));
    }
  }
};

// Arg: the share of zero shifts in percent.
void BM_BlockShiftGrid17(benchmark::State& state) {
  ShiftScene sc(static_cast<int32_t>(state.range(0)));
  auto work = std::make_unique<kvllite_bce_blk_curves_t>();
  kvllite_curve_blend_in_t in{sc.stat.get(), nullptr, nullptr, nullptr};
  for (auto _ : state) {
    *work = *sc.start;
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b)
      shift_block_curve_at_x(&in, work.get(), b / KVLLITE_BLK_COLS_MAX, b % KVLLITE_BLK_COLS_MAX, sc.x[b],
                             sc.offset[b]);
    benchmark::DoNotOptimize(work->curve[4][4][8]);
  }
}
BENCHMARK(BM_BlockShiftGrid17)->Arg(0)->Arg(30)->Arg(100)->ArgName("zero_pct");

}  // namespace
