// The fixed-size curve generators of the global stages beside the general
// helpers they stand in for, and the local statistics of one 17-bin frame
// (block filter and block means on their bounded lanes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "core/tuning_views.h"
#include "frame/override_file.h"
#include "global/cae.h"
#include "global/curve_lanes.h"
#include "global/dwg.h"
#include "global/local_stat.h"
#include "pipeline/flow_info.h"
#include "platform/curve_gen.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/crop.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

void BM_Bezier65General(benchmark::State& state) {
  const int32_t px[6] = {0, 300, 1500, 2600, 3900, 4095};
  int32_t out[65];
  for (auto _ : state) {
    bezier_curve_gen(px, 6, out, 65, 4095);
    benchmark::DoNotOptimize(out);
  }
}

void BM_Bezier65Lanes(benchmark::State& state) {
  const int32_t px[6] = {0, 300, 1500, 2600, 3900, 4095};
  int32_t out[65];
  for (auto _ : state) {
    curve_lanes::bezier<5, 65>(px, out, 4095);
    benchmark::DoNotOptimize(out);
  }
}

void BM_WeightedCubic42General(benchmark::State& state) {
  const int32_t w[4] = {1, 3, 3, 1};
  int32_t x[43], y[43];
  for (auto _ : state) {
    curve_gen_weighted_cubic(x, y, 0, 0, 400, 300, 900, 800, 2048, 2048, 0, 41, w);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
  }
}

void BM_WeightedCubic42Lanes(benchmark::State& state) {
  const int32_t w[4] = {1, 3, 3, 1};
  int32_t x[43], y[43];
  for (auto _ : state) {
    curve_lanes::weighted_cubic<41>(x, y, 0, 0, 400, 300, 900, 800, 2048, 2048, 0, w);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
  }
}

struct LsFrame {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_global_param_t> global = std::make_unique<kvllite_global_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_cae_state_t> cst = std::make_unique<kvllite_cae_state_t>();
  std::unique_ptr<kvllite_cae_out_t> cae = std::make_unique<kvllite_cae_out_t>();
  std::unique_ptr<kvllite_local_stat_t> ls = std::make_unique<kvllite_local_stat_t>();
  kvllite_prepro_metering_t met{};
  kvllite_dwg_out_t dwg{};
  kvllite_prepro_crop_t crop{};
  kvllite_prepro_ae_t ae{};
  kvllite_flow_info_t flow{};
  kvllite_cae_in_t in{};

  // counts false: every block count zero, as the older family's second call
  // reports them (the block means, ratios and smoothing are then skipped).
  explicit LsFrame(bool counts = true) {
    kvllite_g_log_level.store(0);
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    std::memset(common.get(), 0, sizeof(*common));
    std::memset(flowp.get(), 0, sizeof(*flowp));
    std::memset(global.get(), 0, sizeof(*global));
    std::memset(local.get(), 0, sizeof(*local));
    std::memset(pipe.get(), 0, sizeof(*pipe));
    std::memset(stat.get(), 0, sizeof(*stat));
    std::memset(cst.get(), 0, sizeof(*cst));
    std::memset(cae.get(), 0, sizeof(*cae));
    std::memset(ls.get(), 0, sizeof(*ls));
    cmn->p_common_param = common.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_global = global.get();
    cmn->p_param_using_local = local.get();
    cmn->p_tmp_param = &kvllite_tmp_param_default;
    common->w[6783] = 2;  // filter taps 2, 12, 2
    common->w[6784] = 12;
    common->w[6785] = 2;
    local->w[KVLLITE_LOCAL_RSV1_BASE + 14] = 1;  // low-light means on
    local->w[KVLLITE_LOCAL_RSV1_BASE + 8] = 1;
    stat->fwbce_curve_bin_num = 17;
    stat->fwbce_curve_shift_bit = 8;
    for (int32_t i = 0; i < 17; ++i) stat->bce_coarse_hist_x[i] = i < 16 ? 256u * i : 4095u;
    std::mt19937 rng(3);
    for (auto& row : stat->bce_detail_hist)
      for (auto& blk : row)
        for (int32_t j = 0; j < 17; ++j) blk[j] = counts ? rng() % 20000 : 0u;
    for (int32_t i = 0; i < 17; ++i) cae->cae_curve_axis[i] = cae->cae_curve_fg[i] = i < 16 ? 256 * i : 4095;
    std::memcpy(pipe->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, sizeof(pipe->ltm_x_axis));
    pipe->max_x = 4095;
    pipe->dark_tone = 600;
    pipe->mid_tone = 1500;
    pipe->bright_tone = 3000;
    pipe->dark_tone_th = 800;
    pipe->mid_tone_th = 1800;
    pipe->bright_tone_th = 3200;
    dwg.FGT = 1500;
    dwg.BGT = 2600;
    dwg.FGT_BGT_AVG = 2050;
    crop.kvl_width = 1920;
    crop.kvl_height = 1080;
    crop.crop_x_width = 1920;
    crop.crop_y_height = 1080;
    crop.p2_ratio = 1.0;
    in = kvllite_cae_in_t{&met, pipe.get(), nullptr, stat.get(), &dwg, &crop, &ae};
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
  }
};

void BM_LocalStat17Bins(benchmark::State& state) {
  LsFrame f(state.range(0) != 0);
  for (auto _ : state) {
    local_stat_calc(f.cmn.get(), f.cst.get(), &f.in, f.cae.get(), f.ls.get(), &f.flow);
    benchmark::DoNotOptimize(f.ls->bg_splitted_apl_smooth[0]);
  }
}

}  // namespace

BENCHMARK(BM_Bezier65General);
BENCHMARK(BM_Bezier65Lanes);
BENCHMARK(BM_WeightedCubic42General);
BENCHMARK(BM_WeightedCubic42Lanes);
BENCHMARK(BM_LocalStat17Bins)->ArgName("counts")->Arg(1)->Arg(0);
