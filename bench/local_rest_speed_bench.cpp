// Per-frame costs of the local stages after the normal curves and of the
// helpers under them, at the sizes a frame uses: the refine shift of the
// curve blend over a 12 x 9 grid of 17-point block curves, the whole-curve
// move and the uniform-axis lookup it runs per block, the block cumulative
// histograms, the Bernstein curves of the global cascade and its linear
// resampling of 65 knots at 257 points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/block_curves.h"
#include "platform/axis.h"
#include "platform/curve_gen.h"
#include "platform/fixed_point.h"
#include "platform/histogram.h"
#include "platform/interp.h"

namespace {

constexpr int32_t kPts = KVLLITE_BCE_PTS_17;

// Rising block curves of 12-bit codes with their queries and offsets, as the
// refine step sees them: a third of the blocks with no offset.
struct BlockSet {
  std::vector<int32_t> curves;  // kPts per block
  std::vector<int32_t> x, offset;
  explicit BlockSet(uint32_t seed) : curves(KVLLITE_BCE_BLKS * kPts), x(KVLLITE_BCE_BLKS), offset(KVLLITE_BCE_BLKS) {
    std::mt19937 rng(seed);
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) {
      int32_t* c = &curves[static_cast<size_t>(b * kPts)];
      for (int32_t i = 0; i < kPts; ++i) c[i] = static_cast<int32_t>(rng() % (KVLLITE_CODE_MAX + 1));
      std::sort(c, c + kPts);
      c[0] = 0;
      c[kPts - 1] = KVLLITE_CODE_MAX;
      x[static_cast<size_t>(b)] = static_cast<int32_t>(rng() % KVLLITE_CODE_MAX);
      offset[static_cast<size_t>(b)] = b % 3 == 0 ? 0 : static_cast<int32_t>(rng() % 41) - 10;
    }
  }
};

void BM_WholeCurveMoveGrid17(benchmark::State& state) {
  const BlockSet src(11u);
  std::vector<int32_t> work = src.curves;
  for (auto _ : state) {
    std::copy(src.curves.begin(), src.curves.end(), work.begin());
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) {
      int32_t* c = &work[static_cast<size_t>(b * kPts)];
      const int32_t x = src.x[static_cast<size_t>(b)];
      const int32_t y = lut_interp_int_uniform(kvllite_axis17, c, x, kPts, 8);
      const int32_t y_new = std::clamp(y + src.offset[static_cast<size_t>(b)], 0, KVLLITE_CODE_MAX);
      curve_move_point_at(x, y, y_new, 0, kPts - 1, kvllite_axis17, c, kPts);
    }
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * KVLLITE_BCE_BLKS);
}
BENCHMARK(BM_WholeCurveMoveGrid17);

void BM_LutInterpUniform17(benchmark::State& state) {
  const BlockSet src(12u);
  const int32_t shift = lut_uniform_shift(kvllite_axis17, kPts);
  for (auto _ : state) {
    int32_t acc = 0;
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b)
      acc += lut_interp_int_uniform(kvllite_axis17, &src.curves[static_cast<size_t>(b * kPts)],
                                    src.x[static_cast<size_t>(b)], kPts, shift);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * KVLLITE_BCE_BLKS);
}
BENCHMARK(BM_LutInterpUniform17);

// The same lookups by bisection, for comparison.
void BM_LutInterpBisect17(benchmark::State& state) {
  const BlockSet src(12u);
  for (auto _ : state) {
    int32_t acc = 0;
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b)
      acc += lut_interp_int(kvllite_axis17, &src.curves[static_cast<size_t>(b * kPts)], src.x[static_cast<size_t>(b)],
                            kPts);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * KVLLITE_BCE_BLKS);
}
BENCHMARK(BM_LutInterpBisect17);

void BM_BlockCdfGrid17(benchmark::State& state) {
  std::mt19937 rng(13u);
  std::vector<uint32_t> hist(KVLLITE_BCE_BLKS * kPts);
  for (uint32_t& h : hist) h = rng() % 600;
  std::vector<int32_t> out(hist.size());
  for (auto _ : state) {
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b)
      hist_cdf_normalized(&hist[static_cast<size_t>(b * kPts)], &out[static_cast<size_t>(b * kPts)], kPts,
                          KVLLITE_CODE_MAX);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * KVLLITE_BCE_BLKS);
}
BENCHMARK(BM_BlockCdfGrid17);

// The cascade's Bernstein curves: 65 samples of degree 5, and a paired set
// of degree 4 over 31.
void BM_BezierCascade(benchmark::State& state) {
  const int32_t px[6] = {0, 600, 1500, 2600, 3500, KVLLITE_CODE_MAX};
  const int32_t py[6] = {0, 900, 2000, 2900, 3700, KVLLITE_CODE_MAX};
  int32_t ux[65], uy[65], bx[31], by[31];
  for (auto _ : state) {
    bezier_curve_gen(px, 6, ux, 65, KVLLITE_CODE_MAX);
    bezier_curve_gen(py, 6, uy, 65, KVLLITE_CODE_MAX);
    bezier_curve_gen_xy(px, py, 5, bx, by, 31, KVLLITE_CODE_MAX, KVLLITE_CODE_MAX);
    benchmark::DoNotOptimize(ux);
    benchmark::DoNotOptimize(uy);
    benchmark::DoNotOptimize(bx);
    benchmark::DoNotOptimize(by);
  }
}
BENCHMARK(BM_BezierCascade);

// A rising 65-knot curve resampled on the 257-point axis (ordered input),
// and the same knots at queries out of order, which take the general walk.
void BM_ResampleLinear65To257(benchmark::State& state) {
  const bool ordered = state.range(0) != 0;
  int32_t xs[65], ys[65], q[KVLLITE_AXIS257_PTS], out[KVLLITE_AXIS257_PTS];
  std::mt19937 rng(14u);
  for (int32_t i = 0; i < 65; ++i) {
    xs[i] = std::min(64 * i, KVLLITE_CODE_MAX);
    ys[i] = static_cast<int32_t>(rng() % (KVLLITE_CODE_MAX + 1));
  }
  std::sort(ys, ys + 65);
  for (int32_t j = 0; j < KVLLITE_AXIS257_PTS; ++j) q[j] = kvllite_axis257[j];
  if (!ordered) std::swap(q[10], q[200]);
  for (auto _ : state) {
    curve_resample_linear(xs, ys, 65, q, out, KVLLITE_AXIS257_PTS);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * KVLLITE_AXIS257_PTS);
}
BENCHMARK(BM_ResampleLinear65To257)->Arg(1)->Arg(0);

}  // namespace
