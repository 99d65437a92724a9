// The platform curve helpers under the block-curve stages, on the shapes a
// frame gives them: whole-curve moves of 17-point block curves (offsets of
// a few codes, so both sides' factors sit near one), lookups by bisection on
// tables of 17 and 129 knots that are not the shared axes, the sorted
// resample walk on a shared axis and on a curve's own knots, and the gamma
// conversions of whole codes (kept) and of values between codes (formed).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/axis.h"
#include "platform/curve_gen.h"
#include "platform/gamma.h"
#include "platform/interp.h"

namespace {

constexpr int32_t kBlocks = 108;

std::vector<int32_t> sorted_codes(std::mt19937& rng, int32_t n, int32_t lo, int32_t hi) {
  std::uniform_int_distribution<int32_t> d(lo, hi);
  std::vector<int32_t> v(static_cast<size_t>(n));
  for (auto& x : v) x = d(rng);
  std::sort(v.begin(), v.end());
  return v;
}

void BM_CurveMoveWholeCurve17(benchmark::State& state) {
  std::mt19937 rng(17u);
  std::vector<std::vector<int32_t>> curves;
  for (int32_t b = 0; b < kBlocks; ++b) curves.push_back(sorted_codes(rng, 17, 0, 4095));
  std::uniform_int_distribution<int32_t> xd(200, 3900);
  std::uniform_int_distribution<int32_t> od(-40, 40);
  std::vector<int32_t> xs(static_cast<size_t>(kBlocks)), off(static_cast<size_t>(kBlocks));
  for (int32_t b = 0; b < kBlocks; ++b) xs[static_cast<size_t>(b)] = xd(rng), off[static_cast<size_t>(b)] = od(rng);
  for (auto _ : state) {
    for (int32_t b = 0; b < kBlocks; ++b) {
      std::vector<int32_t>& c = curves[static_cast<size_t>(b)];
      const int32_t x = xs[static_cast<size_t>(b)];
      const int32_t y = lut_interp_int_uniform(kvllite_axis17, c.data(), x, 17, 8);
      const int32_t y_new = std::clamp(y + off[static_cast<size_t>(b)], 0, 4095);
      curve_move_point_at(x, y, y_new, 0, 16, kvllite_axis17, c.data(), 17);
      off[static_cast<size_t>(b)] = -off[static_cast<size_t>(b)];
    }
    benchmark::DoNotOptimize(curves.front().data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_CurveMoveWholeCurve17);

// Lookups on a private copy of a knot table (no shift path): 17 and 129
// knots take the fixed halves, 100 the general bisection.
void BM_LutInterpIntBisect(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  std::mt19937 rng(29u);
  std::vector<int32_t> xs = sorted_codes(rng, n, 0, 4095);
  xs.front() = 0;
  xs.back() = 4095;
  const std::vector<int32_t> ys = sorted_codes(rng, n, 0, 4095);
  std::uniform_int_distribution<int32_t> qd(0, 4095);
  std::vector<int32_t> q(256);
  for (auto& v : q) v = qd(rng);
  for (auto _ : state) {
    int32_t acc = 0;
    for (int32_t x : q) acc += lut_interp_int(xs.data(), ys.data(), x, n);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
}
BENCHMARK(BM_LutInterpIntBisect)->Arg(17)->Arg(129)->Arg(100);

// 0: the 129-point global curve read at 17 points (knots on the shared axis);
// 1: a 17-knot curve read at the 129 shared-axis points (segment runs).
void BM_ResampleSorted(benchmark::State& state) {
  std::mt19937 rng(41u);
  const bool to17 = state.range(0) == 0;
  const std::vector<int32_t> y129 = sorted_codes(rng, 129, 0, 4095);
  std::vector<int32_t> x17 = sorted_codes(rng, 17, 1, 4094);
  x17.front() = 0;
  x17.back() = 4095;
  const std::vector<int32_t> y17 = sorted_codes(rng, 17, 0, 4095);
  std::vector<int32_t> q17(17);
  for (int32_t i = 0; i < 17; ++i) q17[static_cast<size_t>(i)] = std::min(256 * i, 4095);
  std::vector<int32_t> out(129);
  for (auto _ : state) {
    if (to17) {
      curve_resample_linear(kvllite_axis129, y129.data(), 129, q17.data(), out.data(), 17);
    } else {
      curve_resample_linear(x17.data(), y17.data(), 17, kvllite_axis129, out.data(), 129);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ResampleSorted)->Arg(0)->Arg(1);

// 0: whole codes on the full scale (kept after their first call);
// 1: values between codes (each a pow).
void BM_GammaConversions(benchmark::State& state) {
  const bool whole = state.range(0) == 0;
  std::vector<double> v(64);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i * 61) + (whole ? 0.0 : 0.25);
  for (auto _ : state) {
    int32_t acc = 0;
    for (double x : v) acc += kvllite_gamma_of(x) + kvllite_linear_of(x);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()) * 2);
}
BENCHMARK(BM_GammaConversions)->Arg(0)->Arg(1);

}  // namespace
