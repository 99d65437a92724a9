// Per-layer costs of the newer family's register output that a frame pays
// on every chip: the harrier KVL image of a full and of a small layer (its
// local-contrast half is a fixed word map over the CSCE20 target), the gain
// record with the virtual global curve, the block luma words, and the
// hand-over of the CSCE20 state between the dip pass blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/record_copy.h"
#include "kvllite_if4.h"
#include "pipeline/worker_steps.h"
#include "platform/log.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_osprey.h"
#include "regout/virtual_global.h"

namespace {

struct Rec {
  std::vector<int32_t> w;
  explicit Rec(size_t bytes) : w(bytes / 4 + 1, 0) {}
  template <class T>
  T* as() {
    return reinterpret_cast<T*>(w.data());
  }
};

// One layer's records with valid content: identity KC, rising block curves,
// a CSCE20 target of small words.
struct Layer {
  kvllite_cmn_t cmn{};
  kvllite_prop_info_t prop{};
  kvllite_common_param_t common{};
  kvllite_aice_param_t aice{};
  kvllite_aitm_param_t aitm{};
  kvllite_flow_param_t flowp{};
  kvllite_global_param_t global{};
  kvllite_local_param_t local{};
  kvllite_gmanvram_param_t gmanvram{};
  Rec stat{24160}, ls{24524}, pipe{5124}, cae{2728}, normal{34140}, hwkc{648}, fus_fg{14256}, fus_bg{14256},
      kc{516}, target{11396};
  kvllite_kvl_fill_slot_t slot{};
  kvllite_kvl_fill_in_t in{};
  kvllite_ctrl_gain_t gain{};
  kvllite_cust_gain_t cust{};
  uint32_t kvl_gain = 0;
  kvllite_reg_out_t reg{};
  kvllite_kvl_fill_out_t out{&reg, &gain, &cust, &kvl_gain};
  std::vector<uint32_t> image = std::vector<uint32_t>(9409, 0);
  kvllite_flow_info_t flow{};

  Layer(uint32_t chip, int32_t scale) {
    kvllite_g_log_level.store(0);  // the tone log closed, as on a host at run level
    cmn.m_chip_id = chip;
    cmn.m_hw_platform = 900;
    cmn.m_load_type = 1;
    prop.kc_enable = prop.hwgtm = prop.hwbce = prop.camera_dbginfo = 1;
    prop.camera_log_level = -1;
    cmn.m_kvllite_prop_info = &prop;
    cmn.p_common_param = &common;
    cmn.p_param_using_aice = &aice;
    cmn.p_param_using_aitm = &aitm;
    cmn.p_param_using_flow = &flowp;
    cmn.p_param_using_global = &global;
    cmn.p_param_using_local = &local;
    cmn.p_param_using_gmanvram = &gmanvram;
    cmn.m_hw_related.first = 129;
    cmn.m_hw_related.knot_count = 17;
    for (uint32_t i = 0; i < 17; ++i) cmn.m_hw_related.y[i] = 256 * i;
    cmn.m_hw_related.last0 = cmn.m_hw_related.last1 = 17;
    flowp.w[0] = 1;
    std::mt19937 rng(5);
    for (int i = 0; i < 129; ++i) hwkc.w[i] = kc.w[i] = i == 128 ? 4095 : 32 * i;
    for (int b = 0; b < 108; ++b)
      for (int k = 0; k < 17; ++k) fus_fg.w[33 * b + k] = fus_bg.w[33 * b + k] = k == 16 ? 4095 : 240 * k + rng() % 16;
    for (size_t i = 0; i < target.w.size(); ++i) target.w[i] = static_cast<int32_t>(rng() % 256);
    for (int i = 0; i < 17; ++i) cae.w[i] = cae.w[80 + i] = i == 16 ? 4095 : 256 * i;
    stat.w[5804] = 17;
    for (int i = 0; i < 17; ++i) stat.w[5808 + i] = i == 16 ? 4095 : 256 * i;
    pipe.w[119] = 4095;
    in.in_kc_tpf = kc.as<kvllite_kc_tpf_out_t>();
    in.in_local_normal[0] = in.in_local_normal[1] = normal.as<kvllite_local_normal_out_t>();
    in.in_local_result[0] = fus_fg.as<kvllite_bce_blk_curves_t>();
    in.in_local_stat = ls.as<kvllite_local_stat_t>();
    in.in_pipe = pipe.as<kvllite_prepro_pipe_t>();
    in.in_stat = stat.as<kvllite_prepro_stat_t>();
    in.in_cae = cae.as<kvllite_cae_out_t>();
    in.in_csce20_target = target.as<kvllite_csce20_target_t>();
    in.in_kcfus_bce_result[0] = fus_fg.as<kvllite_bce_blk_curves_t>();
    in.in_kcfus_bce_result[1] = fus_bg.as<kvllite_bce_blk_curves_t>();
    in.in_kcfus = hwkc.as<kvllite_hwkc_t>();
    reg.reg = image.data();
    flow.flow_enum = 1;
    flow.total_scale_no = 3;
    flow.scale_index = scale;
  }
};

void harrier_layer(benchmark::State& st, int32_t scale) {
  auto l = std::make_unique<Layer>(KVLLITE_CHIP_ID_HARRIER, scale);
  for (auto _ : st) {
    kvllite_if4_kvl_calc(&l->cmn, &l->slot.state, &l->slot.precheck, &l->in, &l->out, &l->flow);
    benchmark::DoNotOptimize(l->image.data());
  }
}
void BM_KvlHarrierFull(benchmark::State& st) { harrier_layer(st, 0); }
void BM_KvlHarrierSmall(benchmark::State& st) { harrier_layer(st, 2); }
BENCHMARK(BM_KvlHarrierFull);
BENCHMARK(BM_KvlHarrierSmall);

// The gain record with the 33-point virtual global curve from the CAE's
// uni curve.
void BM_GainWithVirtualGlobal(benchmark::State& st) {
  auto l = std::make_unique<Layer>(KVLLITE_CHIP_ID_HARRIER, 0);
  auto* cae = l->cae.as<kvllite_cae_out_t>();
  cae->bin_num = 65;
  for (int i = 0; i < 65; ++i) {
    cae->uni_curve_x[i] = i == 64 ? 4095 : 64 * i;
    cae->uni_curve_y[i] = i == 64 ? 4095 : 64 * i + (i * 37) % 50;
  }
  l->flow.host_words[1] = 1;  // virtual global on, gamma domain, default count
  l->flow.host_words[2] = 1;
  for (auto _ : st) {
    fill_out_gain0(&l->cmn, &l->in, &l->out, &l->flow);
    benchmark::DoNotOptimize(&l->gain);
  }
}
BENCHMARK(BM_GainWithVirtualGlobal);

void BM_KvlBlockLumaWords(benchmark::State& st) {
  std::vector<uint32_t> img(2000);
  int32_t luma[108];
  for (int b = 0; b < 108; ++b) luma[b] = (b * 41) % 300 - 20;
  for (auto _ : st) {
    kvllite_kvl_tc_pack_luma(img.data(), luma);
    benchmark::DoNotOptimize(img.data());
  }
}
BENCHMARK(BM_KvlBlockLumaWords);

// The CSCE20 state a dip pass block takes over from another each frame.
void BM_Csce20StateHandOver(benchmark::State& st) {
  auto a = std::make_unique<kvllite_csce20_state_t>();
  auto b = std::make_unique<kvllite_csce20_state_t>();
  for (auto _ : st) {
    kvllite_record_copy(b.get(), a.get(), sizeof(kvllite_csce20_state_t));
    benchmark::DoNotOptimize(b.get());
  }
}
BENCHMARK(BM_Csce20StateHandOver);

}  // namespace
