// The block statistics parsers (17-bin blocks; 33-bin blocks folded while
// parsed or after) and the shared-knot resampling of the AI tone curves
// beside the general resampler it stands in for.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/cmn.h"
#include "global/curve_lanes.h"
#include "platform/axis.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/stat.h"
#include "prepro/stat_isp7s.h"

namespace {

// Times block statistics parsing and tone-curve resampling, with input built before each timed
// loop. The parse benchmarks share a fixture that owns zeroed records and a full-grid byte buffer,
// and they differ in block size, generation and where the 33-to-17 fold happens. The resampling
// benchmarks are one template whose two flags pick the direction and the algorithm.
struct ParseFrame {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::vector<uint8_t> bo;
  std::vector<uint32_t> syo = std::vector<uint32_t>(17 + 3 * 33 + 3);

  explicit ParseFrame(int32_t block_bytes) {
    // Sets a process-wide level that is not restored, so it also holds for benchmarks run later.
    kvllite_g_log_level.store(0);
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    std::memset(stat.get(), 0, sizeof(kvllite_prepro_stat_t));
    stat->blk_x_num = KVLLITE_BLK_COLS_MAX;
    stat->blk_y_num = KVLLITE_BLK_ROWS_MAX;
    // Sized for the full 12 x 9 grid: 24-byte blocks give 2592 bytes, 40-byte blocks 4320. The
    // cast comes first so the product is formed in size_t.
    bo.resize(static_cast<std::size_t>(block_bytes) * KVLLITE_BLK_COLS_MAX * KVLLITE_BLK_ROWS_MAX);
    // The fixed seed gives both 33-bin benchmarks identical bytes, so their times compare
    // directly.
    std::mt19937 rng(5);
    for (uint8_t& b : bo) b = static_cast<uint8_t>(rng());
  }
  bool parse(kvllite_bces_gen_t gen, bool fold) {
    return bces_parse(cmn.get(), gen, bo.data(), syo.data(), KVLLITE_BLK_COLS_MAX, KVLLITE_BLK_ROWS_MAX,
                      stat.get(), fold);
  }
};

void BM_BcesParse17Bins(benchmark::State& state) {
  ParseFrame f(24);
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.parse(KVLLITE_BCES_ISP8S, false));
    benchmark::ClobberMemory();
  }
}

void BM_BcesParse33ThenFold(benchmark::State& state) {
  ParseFrame f(40);
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.parse(KVLLITE_BCES_ISP7S, false));
    // Folds in place inside the timed loop, so the figure covers parse plus a second pass over
    // every block.
    for (auto& row : f.stat->bce_detail_hist)
      for (auto& blk : row) kvllite_stat_fold_33_to_17(blk);
    benchmark::ClobberMemory();
  }
}

void BM_BcesParse33Folded(benchmark::State& state) {
  ParseFrame f(40);
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.parse(KVLLITE_BCES_ISP7S, true));
    benchmark::ClobberMemory();
  }
}

// Despite the name, the values are unordered codes in 0..4095; the fixed seed gives both
// algorithms the same curve.
void ramp_curve(int32_t* ys, int32_t n) {
  std::mt19937 rng(11);
  for (int32_t i = 0; i < n; ++i) ys[i] = static_cast<int32_t>(rng() % 4096);
}

// Resampling between the 17- and 129-point axes, which share their knots:
// the general walk against the shared-knot form, each way.
template <bool Up, bool Shared>
void BM_ResampleAxes(benchmark::State& state) {
  constexpr int32_t kIn = Up ? KVLLITE_AXIS17_PTS : KVLLITE_AXIS129_PTS;
  constexpr int32_t kOut = Up ? KVLLITE_AXIS129_PTS : KVLLITE_AXIS17_PTS;
  const int32_t* xs = Up ? kvllite_axis17 : kvllite_axis129;
  const int32_t* qs = Up ? kvllite_axis129 : kvllite_axis17;
  int32_t ys[kIn];
  int32_t out[kOut];
  ramp_curve(ys, kIn);
  for (auto _ : state) {
    // Chosen at compile time, so no branch is timed.
    if constexpr (!Shared) {
      curve_resample_linear(xs, ys, kIn, qs, out, kOut);
    } else if constexpr (Up) {
      benchmark::DoNotOptimize(curve_lanes::resample_axis17_to_129(kvllite_axis17, ys, out));
    } else {
      benchmark::DoNotOptimize(curve_lanes::resample_axis129_to_17(ys, kvllite_axis17, KVLLITE_AXIS17_PTS, out));
    }
    // Makes the output array observable, so the compiler cannot drop the resampling as unused
    // work.
    benchmark::DoNotOptimize(out);
  }
}

}  // namespace

BENCHMARK(BM_BcesParse17Bins);
BENCHMARK(BM_BcesParse33ThenFold);
BENCHMARK(BM_BcesParse33Folded);
// First flag true means 17 to 129 points; second true means the shared-knot form.
BENCHMARK(BM_ResampleAxes<true, false>)->Name("BM_Resample17To129General");
BENCHMARK(BM_ResampleAxes<true, true>)->Name("BM_Resample17To129SharedKnots");
BENCHMARK(BM_ResampleAxes<false, false>)->Name("BM_Resample129To17General");
BENCHMARK(BM_ResampleAxes<false, true>)->Name("BM_Resample129To17SharedKnots");
