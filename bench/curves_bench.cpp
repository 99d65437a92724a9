// Per-frame costs of the curve primitives at the sizes the tone passes use:
// 129-point global curves, 17 and 33-point block curves on a 12 x 9 grid,
// 129-bin histograms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/curve_gen.h"
#include "platform/fixed_point.h"
#include "platform/histogram.h"
#include "platform/interp.h"
#include "regout/kvl_image.h"

namespace {

constexpr int32_t kGlobalPoints = KVLLITE_HIST_BINS;  // 129, step 32, last 4095

// The last knot is 128 * 32 = 4096 capped to 4095, so the final segment is 31 codes wide instead
// of 32. The curve keeps both ends in place, since 4095 * 4096 / 4096 = 4095, and lifts the
// middle: 2048 gives 3071.
struct GlobalCurve {
  std::vector<int32_t> xs, ys;
  GlobalCurve() : xs(kGlobalPoints), ys(kGlobalPoints) {
    for (int32_t k = 0; k < kGlobalPoints; ++k) {
      xs[k] = k * KVLLITE_HIST_BIN_STEP < KVLLITE_CODE_MAX ? k * KVLLITE_HIST_BIN_STEP : KVLLITE_CODE_MAX;
      ys[k] = (xs[k] * (8191 - xs[k])) / 4096;  // a concave tone curve
    }
  }
};

// Returns unsorted codes from 0 to KVLLITE_CODE_MAX, so a caller that needs a rising curve has to
// sort them. Equal seeds give equal sequences, which is how the two 129-knot lookup benchmarks get
// identical queries.
std::vector<int32_t> random_codes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> v(n);
  for (int32_t& c : v) c = static_cast<int32_t>(rng() % (KVLLITE_CODE_MAX + 1));
  return v;
}

void BM_LutInterpInt129(benchmark::State& state) {
  const GlobalCurve c;
  const std::vector<int32_t> xq = random_codes(4096, 1u);
  for (auto _ : state) {
    int32_t acc = 0;
    // Summing keeps every lookup live with a single sink per pass. At most 4096 * 4095 = 16773120
    // is reached, well inside int32_t.
    for (int32_t x : xq) acc += lut_interp_int(c.xs.data(), c.ys.data(), x, kGlobalPoints);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xq.size()));
}
BENCHMARK(BM_LutInterpInt129);

void BM_LutInterpIntGuess129(benchmark::State& state) {
  const GlobalCurve c;
  const std::vector<int32_t> xq = random_codes(4096, 1u);
  for (auto _ : state) {
    int32_t acc = 0;
    // The final 5 fits the knot spacing of 32 = 1 << 5: for x = 1000, 1000 >> 5 = 31 is the
    // segment from 992 to 1024. A curve with other spacing would need another value.
    for (int32_t x : xq) acc += lut_interp_int_guess(c.xs.data(), c.ys.data(), x, kGlobalPoints, 5);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xq.size()));
}
BENCHMARK(BM_LutInterpIntGuess129);

// Every block curve of a 12 x 9 grid resampled from 17 onto 33 knots, as the
// register bodies of the 33-knot platform do.
template <void (*Resample)(const int32_t*, const int32_t*, int32_t, const int32_t*, int32_t*, int32_t)>
void BM_ResampleBlocks(benchmark::State& state) {
  constexpr int32_t kBlocks = KVLLITE_BLK_ROWS_MAX * KVLLITE_BLK_COLS_MAX;
  std::vector<int32_t> xs17(17), xs33(33);
  // Both axes end at 4096 here, not 4095, so the last query falls on the last knot. Even queries
  // hit a knot and odd ones lie halfway between two.
  for (int32_t i = 0; i < 17; ++i) xs17[i] = 256 * i;
  for (int32_t i = 0; i < 33; ++i) xs33[i] = 128 * i;
  const std::vector<int32_t> ys = random_codes(static_cast<size_t>(kBlocks) * 17, 2u);
  std::vector<int32_t> out(static_cast<size_t>(kBlocks) * 33);
  for (auto _ : state) {
    // Each block owns a slice of 17 inputs and 33 outputs; block 107 ends exactly at the end of
    // out.
    for (int32_t b = 0; b < kBlocks; ++b) Resample(xs17.data(), ys.data() + b * 17, 17, xs33.data(), out.data() + b * 33, 33);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_ResampleBlocks<curve_resample_linear>)->Name("BM_ResampleBlocks/linear");
BENCHMARK(BM_ResampleBlocks<curve_resample_linear_q8>)->Name("BM_ResampleBlocks/q8");

void BM_CurveResample129To4096(benchmark::State& state) {
  const GlobalCurve c;
  std::vector<int32_t> qx(KVLLITE_CODE_SPAN), out(KVLLITE_CODE_SPAN);
  // One query per code puts about 32 queries in each segment, the opposite load to
  // BM_CurveResample129To17.
  for (int32_t i = 0; i < KVLLITE_CODE_SPAN; ++i) qx[i] = i;
  for (auto _ : state) {
    curve_resample_linear(c.xs.data(), c.ys.data(), kGlobalPoints, qx.data(), out.data(), KVLLITE_CODE_SPAN);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CurveResample129To4096);

void BM_HistogramWalk(benchmark::State& state) {
  std::mt19937 rng(4u);
  std::vector<uint32_t> hist(KVLLITE_HIST_BINS);
  // Even 129 bins of 199999 add up to under 26 million, so the 32-bit total cannot wrap.
  for (uint32_t& h : hist) h = rng() % 200000;
  std::vector<int32_t> cdf(KVLLITE_HIST_BINS);
  for (auto _ : state) {
    uint32_t total = 0;
    // Has to come first, because both mean calls below read the cdf it fills.
    hist_cdf_permille_129(hist.data(), cdf.data(), &total);
    uint32_t m = hist_mean_in_cdf_range(hist.data(), cdf.data(), 50, 950);
    m += hist_mean_in_cdf_range(hist.data(), cdf.data(), 400, 600);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_HistogramWalk);

void BM_HistCdfNormalized129(benchmark::State& state) {
  std::mt19937 rng(6u);
  std::vector<uint32_t> hist(KVLLITE_HIST_BINS);
  for (uint32_t& h : hist) h = rng() % 200000;
  std::vector<int32_t> out(KVLLITE_HIST_BINS);
  for (auto _ : state) {
    hist_cdf_normalized(hist.data(), out.data(), KVLLITE_HIST_BINS, KVLLITE_CODE_MAX);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HistCdfNormalized129);

// A 129-point curve read at the 17 block-curve knots: the walk passes most
// segments without a query in them.
void BM_CurveResample129To17(benchmark::State& state) {
  const GlobalCurve c;
  int32_t qx[17], out[17];
  // The last query is capped at 4095 to stay on the curve's last knot; the others are 256 apart
  // and so skip eight segments at a time.
  for (int32_t i = 0; i < 17; ++i) qx[i] = i == 16 ? KVLLITE_CODE_MAX : 256 * i;
  for (auto _ : state) {
    curve_resample_linear(c.xs.data(), c.ys.data(), kGlobalPoints, qx, out, 17);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CurveResample129To17);

// One point of every 17-knot block curve of a 12 x 9 grid moved, as the
// dark shift after the curve blend does.
void BM_BlockPointMoves(benchmark::State& state) {
  constexpr int32_t kBlocks = KVLLITE_BLK_ROWS_MAX * KVLLITE_BLK_COLS_MAX;
  int32_t xs[17];
  for (int32_t i = 0; i < 17; ++i) xs[i] = i == 16 ? KVLLITE_CODE_MAX : 256 * i;
  std::vector<int32_t> start = random_codes(static_cast<size_t>(kBlocks) * 17, 3u);
  // Sorts each block's 17 codes separately, so every curve is non-decreasing by itself with no
  // order between blocks.
  for (int32_t b = 0; b < kBlocks; ++b) std::sort(start.begin() + b * 17, start.begin() + (b + 1) * 17);
  const std::vector<int32_t> at = random_codes(kBlocks, 4u);
  std::vector<int32_t> curves = start;
  for (auto _ : state) {
    for (int32_t b = 0; b < kBlocks; ++b) {
      int32_t* k = curves.data() + b * 17;
      // The current height is read before the move because the move rewrites k in place. The
      // target is 64 codes higher, capped at the top: 4050 goes to 4095, not 4114.
      const int32_t y = lut_interp_int(xs, k, at[b], 17);
      curve_move_point_at(at[b], y, std::min(y + 64, KVLLITE_CODE_MAX), 0, 16, xs, k, 17);
    }
    benchmark::DoNotOptimize(curves.data());
    benchmark::ClobberMemory();
    // The moves build on each other, so without this reset the curves would climb pass after pass
    // towards the cap and the workload would drift. Pausing the timer keeps the copy out of the
    // result.
    state.PauseTiming();
    curves = start;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_BlockPointMoves);

// Bezier curves of four and six control points at the sizes the global
// curve passes draw.
void BM_BezierCurve(benchmark::State& state) {
  const int32_t k = static_cast<int32_t>(state.range(0));
  // Only the first k entries are handed over, so four points end at 2300 and six at 3800; k must
  // not exceed the seven entries here.
  const int32_t ctrl[7] = {0, 700, 1500, 2300, 3100, 3800, 4095};
  std::vector<int32_t> out(129);
  for (auto _ : state) {
    bezier_curve_gen(ctrl, k, out.data(), 129, KVLLITE_CODE_MAX);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BezierCurve)->Arg(4)->Arg(6)->ArgName("ctrl");

// An x and a y Bezier curve with the same control count and size, as the
// global tone curve draws them: two single calls against the paired one.
void BM_BezierCurveXY(benchmark::State& state) {
  const bool paired = state.range(0) != 0;
  const int32_t cx[5] = {0, 600, 1900, 3200, 4095};
  const int32_t cy[5] = {0, 900, 2100, 3500, 4095};
  int32_t ox[31];
  int32_t oy[31];
  for (auto _ : state) {
    // Both branches draw the same two 31-point curves from the same controls, so the results
    // differ only in how the calls are made.
    if (paired) {
      bezier_curve_gen_xy(cx, cy, 5, ox, oy, 31, KVLLITE_CODE_MAX, KVLLITE_CODE_MAX);
    } else {
      bezier_curve_gen(cx, 5, ox, 31, KVLLITE_CODE_MAX);
      bezier_curve_gen(cy, 5, oy, 31, KVLLITE_CODE_MAX);
    }
    benchmark::DoNotOptimize(ox);
    benchmark::DoNotOptimize(oy);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BezierCurveXY)->Arg(0)->Arg(1)->ArgName("paired");

// Both 18-slot curve sets of the 108 blocks packed into register words.
void BM_PackBlockCurves(benchmark::State& state) {
  constexpr size_t kCodes = 108u * 18u;
  const std::vector<int32_t> codes = random_codes(kCodes, 5u);
  std::vector<uint32_t> img(2 * kCodes / 3 + 8);
  for (auto _ : state) {
    kvllite_kvl_pack_curves(img.data(), 0, codes.data(), kCodes);
    // The second set starts at word 1944 / 3 = 648, right behind the first at three codes per
    // word. The image therefore needs 1296 words, and it has 8 to spare.
    kvllite_kvl_pack_curves(img.data(), kCodes / 3, codes.data(), kCodes);
    benchmark::DoNotOptimize(img.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PackBlockCurves);

void BM_RoiWeightMap(benchmark::State& state) {
  float map[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX] = {};
  for (auto _ : state) {
    // Blocks are 160 x 120 pixels here, and none of the region's edges (301, 1207, 77, 845) falls
    // on a block border, so all four sides cut through blocks.
    roi_to_block_weight_map(map, 12, 9, 0, 1920, 0, 1080, 301, 1207, 77, 845);
    benchmark::DoNotOptimize(map);
  }
}
BENCHMARK(BM_RoiWeightMap);

}  // namespace

// Defines the program's main function, so a second use in the same executable would fail to link.
BENCHMARK_MAIN();
