// The inner kernels of the register output and preprocessing: block-curve
// words of a whole layer, the per-frame knot plan and its use on every
// block, the 33-to-17 histogram fold and a whole-record copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/record_copy.h"
#include "platform/interp.h"
#include "prepro/stat_isp7s.h"
#include "regout/bce_resample.h"
#include "regout/kvl_image.h"

namespace {

// Stands for the 12 x 9 block grid; the buffers below are sized as this count times the words per
// block.
constexpr int kBlocks = 108;

void BM_KvlPackCurvesLayer(benchmark::State& state) {
  std::vector<int32_t> codes(kBlocks * 18);
  // The modulo keeps each code within 12 bits while spreading them: i = 18 gives 4122 % 4096 = 26.
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<int32_t>((i * 229) % 4096);
  std::vector<uint32_t> img(800);
  for (auto _ : state) {
    kvllite_kvl_pack_curves(img.data(), 59, codes.data(), codes.size());
    benchmark::DoNotOptimize(img.data());
  }
}
BENCHMARK(BM_KvlPackCurvesLayer);

// The 33 query points lie at half the knot spacing, so even ones hit a knot (qx[2] = xs[1] = 256)
// and odd ones fall between two.
struct Axis {
  int32_t xs[17], qx[33];
  std::vector<int32_t> ys = std::vector<int32_t>(kBlocks * 33);
  Axis() {
    for (int i = 0; i < 17; ++i) xs[i] = i == 16 ? 4095 : 256 * i;
    for (int j = 0; j < 33; ++j) qx[j] = j == 32 ? 4095 : 128 * j;
    // Blocks are 33 values apart but the resampling reads 17 of them, so the values used end at 16
    // * 250 + 6 = 4006, inside 12 bits.
    for (size_t i = 0; i < ys.size(); ++i) ys[i] = static_cast<int32_t>((i % 33) * 250 + i % 7);
  }
};

// The adaptor's 108 blocks: the walk per block, and the plan once with its use per block.
void BM_BceResampleWalkPerBlock(benchmark::State& state) {
  Axis a;
  int32_t v[33];
  std::vector<uint32_t> reg(kBlocks * 33);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      curve_resample_linear_q8(a.xs, a.ys.data() + 33 * b, 17, a.qx, v, 33);
      // The shift drops the two lowest bits, so 4095 becomes 1023.
      for (int j = 0; j < 33; ++j) reg[33 * b + j] = static_cast<uint32_t>(kvllite_code12(v[j])) >> 2;
    }
    benchmark::DoNotOptimize(reg.data());
  }
}
BENCHMARK(BM_BceResampleWalkPerBlock);

void BM_BceResamplePlanned(benchmark::State& state) {
  Axis a;
  std::vector<uint32_t> reg(kBlocks * 33);
  for (auto _ : state) {
    kvllite_bce_resample_plan_t plan;
    // Needs only the two axes, not the curve values, so one plan serves all blocks. It is built
    // inside the loop, so its cost counts against the per-block walk.
    kvllite_bce_resample_plan_q8(a.xs, 17, a.qx, 33, &plan);
    for (int b = 0; b < kBlocks; ++b) kvllite_bce_resample_to_reg(plan, a.ys.data() + 33 * b, reg.data() + 33 * b);
    benchmark::DoNotOptimize(reg.data());
  }
}
BENCHMARK(BM_BceResamplePlanned);

void BM_StatFoldAllBlocks(benchmark::State& state) {
  std::vector<uint32_t> src(kBlocks * 33), bins(kBlocks * 33);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 37 % 1000);
  for (auto _ : state) {
    // The fold works in place, so the input is restored first; otherwise later iterations would
    // fold folded data. The timing includes this copy.
    bins = src;
    for (int b = 0; b < kBlocks; ++b) kvllite_stat_fold_33_to_17(bins.data() + 33 * b);
    benchmark::DoNotOptimize(bins.data());
  }
}
BENCHMARK(BM_StatFoldAllBlocks);

void BM_RecordCopy16K(benchmark::State& state) {
  // 16236 is no multiple of 16, so a copy in 16-byte steps has 12 bytes left over.
  std::vector<uint8_t> a(16236, 7), b(16236);
  for (auto _ : state) {
    kvllite_record_copy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_RecordCopy16K);

}  // namespace
