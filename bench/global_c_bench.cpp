// Per-frame costs of the local statistics step (108 block histograms, ring
// smoothing of the background APL map), of the DR stretch curve of the KC
// target, of the face block maps and of the segmentation counts on a small
// map read at unit stride.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "core/tuning_views.h"
#include "frame/override_file.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "global/kc_target.h"
#include "global/local_stat.h"
#include "kvllite_if4.h"
#include "pipeline/flow_info.h"
#include "platform/axis.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/aiseg.h"
#include "prepro/crop.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

constexpr int32_t kLpfTapWord = 6783;

// Every tuning group present and zero unless a case sets a word.
struct Rig {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_global_param_t> global = std::make_unique<kvllite_global_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_face_param_t> face = std::make_unique<kvllite_face_param_t>();
  kvllite_flow_info_t flow{};

  Rig() {
    // Lines off: the figures are of the computation, not of the log sink.
    kvllite_g_log_level.store(0);
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    std::memset(common.get(), 0, sizeof(*common));
    std::memset(flowp.get(), 0, sizeof(*flowp));
    std::memset(global.get(), 0, sizeof(*global));
    std::memset(local.get(), 0, sizeof(*local));
    std::memset(face.get(), 0, sizeof(*face));
    cmn->p_common_param = common.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_global = global.get();
    cmn->p_param_using_local = local.get();
    cmn->p_param_using_face = face.get();
    cmn->p_tmp_param = &kvllite_tmp_param_default;
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
  }
};

// 17-bin histograms of 108 blocks, taps 2, 12, 2, content-aware background
// weighting (mode 1 rings) and a p2 window with the field-of-view weights on.
void BM_LocalStatCalc108Blocks(benchmark::State& state) {
  Rig r;
  auto stat = std::make_unique<kvllite_prepro_stat_t>();
  auto pipe = std::make_unique<kvllite_prepro_pipe_t>();
  auto cst = std::make_unique<kvllite_cae_state_t>();
  auto cae = std::make_unique<kvllite_cae_out_t>();
  auto ls = std::make_unique<kvllite_local_stat_t>();
  std::memset(stat.get(), 0, sizeof(*stat));
  std::memset(pipe.get(), 0, sizeof(*pipe));
  std::memset(cst.get(), 0, sizeof(*cst));
  std::memset(cae.get(), 0, sizeof(*cae));
  std::memset(ls.get(), 0, sizeof(*ls));
  r.common->w[kLpfTapWord] = 2;
  r.common->w[kLpfTapWord + 1] = 12;
  r.common->w[kLpfTapWord + 2] = 2;
  r.local->w[KVLLITE_LOCAL_RSV1_BASE + 8] = 1;
  r.local->w[KVLLITE_LOCAL_RSV0_BASE + 12] = 1;
  stat->fwbce_curve_bin_num = 17;
  stat->fwbce_curve_shift_bit = 8;
  for (int32_t i = 0; i < 17; ++i) stat->bce_coarse_hist_x[i] = i < 16 ? 256u * i : 4095u;
  for (int32_t i = 0; i < 17; ++i) cae->cae_curve_axis[i] = cae->cae_curve_fg[i] = i < 16 ? 256 * i : 4095;
  std::mt19937 rng(11);
  for (auto& row : stat->bce_detail_hist)
    for (auto& blk : row)
      for (int32_t j = 0; j < 17; ++j) blk[j] = rng() % 3000;
  std::memcpy(pipe->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, sizeof(pipe->ltm_x_axis));
  pipe->max_x = 4095;
  kvllite_prepro_metering_t met{};
  kvllite_prepro_crop_t crop{};
  kvllite_prepro_ae_t ae{};
  crop.kvl_width = 1920;
  crop.kvl_height = 1080;
  crop.crop_x_start = 240;
  crop.crop_x_width = 1440;
  crop.crop_y_start = 135;
  crop.crop_y_height = 810;
  crop.p2_ratio = 1.33;
  crop.total_user_ratio = 100;
  kvllite_dwg_out_t dwg{};
  dwg.FGT = 1200;
  dwg.FGT_BGT_AVG = 2000;
  dwg.BGT = 2800;
  kvllite_cae_in_t in{&met, pipe.get(), nullptr, stat.get(), &dwg, &crop, &ae};
  for (auto _ : state) {
    local_stat_calc(r.cmn.get(), cst.get(), &in, cae.get(), ls.get(), &r.flow);
    benchmark::DoNotOptimize(ls->bg_splitted_apl_smooth[50]);
  }
}
BENCHMARK(BM_LocalStatCalc108Blocks);

// The DR stretch curve: a weighted cubic through the gain-control and
// mid-tone points, looked up at the 129 axis points.
void BM_KcBuildDrCurve(benchmark::State& state) {
  Rig r;
  int32_t lut_x[KVLLITE_DR_LUT_POINTS];
  int32_t lut_y[KVLLITE_DR_LUT_POINTS];
  for (int32_t i = 0; i < KVLLITE_DR_LUT_POINTS; ++i) {
    lut_x[i] = i * 4095 / (KVLLITE_DR_LUT_POINTS - 1);
    lut_y[i] = lut_x[i] + (lut_x[i] * (4095 - lut_x[i])) / 8190;
  }
  const int32_t knot_x[KVLLITE_DR_KNOTS] = {0, 600, 1800, 3200, 4095};
  const int32_t knot_y[KVLLITE_DR_KNOTS] = {0, 800, 2100, 3300, 4095};
  const int32_t wt[4] = {1024, 1024, 1024, 1024};
  const kvllite_dr_build_in_t in{700, 2600, lut_x, lut_y, knot_x, knot_y, 1024, 0, 512, wt};
  int32_t curve[KVLLITE_KC_POINTS];
  kvllite_dr_build_out_t out{};
  out.curve = curve;
  for (auto _ : state) {
    build_dr_curve(r.cmn.get(), &in, &out, "bench", false);
    benchmark::DoNotOptimize(curve[64]);
  }
}
BENCHMARK(BM_KcBuildDrCurve);

// Sky, plant, portrait and skin counts of a 64 x 48 label map (every label
// sampled) with the switched label set.
void BM_AisegSmallMapUnitStride(benchmark::State& state) {
  Rig r;
  r.local->w[220] = 1;  // sky switch
  r.local->w[231] = 1;  // plant switch
  r.global->w[5] = 1;   // label definition switch
  constexpr int32_t kW = 64;
  constexpr int32_t kH = 48;
  std::vector<uint8_t> labels(kW * kH);
  std::vector<uint8_t> conf(kW * kH, 200);
  std::mt19937 rng(3);
  for (uint8_t& v : labels) v = static_cast<uint8_t>(rng() % 32);
  kvllite_if4_aiseg_t item{};
  item.labelmap = labels.data();
  item.cvmap_p = conf.data();
  item.ai_map_width = kW;
  item.ai_map_height = kH;
  item.ai_map_size = kW * kH;
  item.semantic_class_ver = 20;
  auto rec = std::make_unique<kvllite_prepro_aiseg_t>();
  std::memset(rec.get(), 0, sizeof(*rec));
  void* in[1] = {&item};
  void* out[1] = {rec.get()};
  for (auto _ : state) {
    kvllite_if4_aiseg_calc(r.cmn.get(), nullptr, in, out, &r.flow);
    benchmark::DoNotOptimize(rec->sky_conf[4][4]);
  }
}
BENCHMARK(BM_AisegSmallMapUnitStride);

}  // namespace
