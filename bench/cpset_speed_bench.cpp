// The per-call set-up steps shared by the block curves and the face curves:
// the by-Y curve from its anchor, its inverse lookups at the bin axis, the
// two strength curves resampled on the inverted axis, and the per-block
// by-Y values, each beside the general form it replaces.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "local/contrast_prior_setup.h"
#include "platform/axis.h"
#include "platform/interp.h"

namespace {

constexpr int32_t kBins = KVLLITE_BCE_PTS_17;
constexpr int32_t kBlocks = 108;

// Inputs shared by the set-up benchmarks, built before timing starts and only read inside the
// loops.
struct SetupScene {
  int32_t by_y[KVLLITE_AXIS129_PTS];
  int32_t bins[kBins];
  int32_t dark[kBins];
  int32_t bright[kBins];
  int32_t apl[kBlocks];
  SetupScene() {
    kvllite_by_y_curve(1600, 2200, by_y);
    for (int32_t i = 0; i < kBins; ++i) {
      // Knots run 0, 256, ... 3840, and the last is 4095 rather than 4096 so that it stays a valid
      // code.
      bins[i] = i + 1 < kBins ? i * KVLLITE_Q8_ONE : KVLLITE_CODE_MAX;
      // Dark climbs from 1024 to 1664 while bright falls from 1400 to 1000, so the two cross
      // between knots 5 and 6.
      dark[i] = 1024 + 40 * i;
      bright[i] = 1400 - 25 * i;
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> code(0, KVLLITE_CODE_MAX);
    for (int32_t& a : apl) a = code(rng);
  }
};

void BM_CpsetByYCurve(benchmark::State& state) {
  int32_t y[KVLLITE_AXIS129_PTS];
  int32_t x = 1600;
  for (auto _ : state) {
    // Makes the compiler assume x may have changed, so it cannot fold the curve into a constant or
    // compute it once outside the loop.
    benchmark::DoNotOptimize(x);
    kvllite_by_y_curve(x, 2200, y);
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(BM_CpsetByYCurve);

void BM_CpsetInverseLookups(benchmark::State& state) {
  const SetupScene s;
  int32_t xs[kBins];
  const bool table = state.range(0) != 0;
  for (auto _ : state) {
    if (table) {
      // Swapping the roles of the two tables inverts the curve: by_y serves as the x knots and the
      // axis as the values, which needs by_y to be non-decreasing.
      for (int32_t i = 0; i < kBins; ++i) xs[i] = lut_interp_int(s.by_y, kvllite_axis129, s.bins[i], KVLLITE_AXIS129_PTS);
    } else {
      kvllite_axis129_inverse(s.by_y, s.bins, xs, kBins);
    }
    benchmark::DoNotOptimize(xs);
  }
}
BENCHMARK(BM_CpsetInverseLookups)->ArgName("table")->Arg(0)->Arg(1);

void BM_CpsetStrengthResample(benchmark::State& state) {
  const SetupScene s;
  int32_t xs[kBins];
  // Computed once up front, so the loop times the resampling alone.
  kvllite_axis129_inverse(s.by_y, s.bins, xs, kBins);
  int32_t a[kBins];
  int32_t b[kBins];
  const bool single = state.range(0) != 0;
  for (auto _ : state) {
    if (single) {
      curve_resample_linear(xs, s.dark, kBins, s.bins, a, kBins);
      curve_resample_linear(xs, s.bright, kBins, s.bins, b, kBins);
    } else {
      // Both curves share the knots xs and the queries s.bins, which is what lets a single call
      // produce a and b.
      kvllite_resample_pair(xs, s.dark, s.bright, kBins, s.bins, a, b, kBins);
    }
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_CpsetStrengthResample)->ArgName("single")->Arg(0)->Arg(1);

void BM_CpsetBlockByYValues(benchmark::State& state) {
  const SetupScene s;
  int32_t v[kBlocks];
  const bool table = state.range(0) != 0;
  for (auto _ : state) {
    // Both forms read the same 108 random codes, and the choice between them stays fixed for the
    // whole run.
    for (int32_t k = 0; k < kBlocks; ++k)
      v[k] = table ? kvllite_axis129_value(s.by_y, s.apl[k]) : kvllite_axis129_code_value(s.by_y, s.apl[k]);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_CpsetBlockByYValues)->ArgName("table")->Arg(0)->Arg(1);

}  // namespace
