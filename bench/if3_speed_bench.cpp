// The older family's own per-frame steps on records shaped like a frame's:
// the register record adaptor (block curves of all 108 blocks, GTM curve,
// gain record) at weight 0, as the sample tuning runs it, and at a blend
// weight; the tuning translation of the sample array; the 64 TCY points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/cmn.h"
#include "core/if3_blocks.h"
#include "frame/hw_related.h"
#include "frame/if3_init.h"
#include "pipeline/flow_info.h"
#include "platform/config.h"
#include "platform/log.h"
#include "regout/if3_reg_adaptor.h"
#include "regout/if3_tcy_adaptor.h"
#include "sample_tuning.h"

namespace {

// Word buffers in place of the other stages' records.
struct words {
  explicit words(size_t bytes) : w(bytes / 4 + 1, 0) {}
  std::vector<int32_t> w;
};

struct if3_common {
  kvllite_cmn_t cmn{};
  kvllite_prop_info_t prop{};
  std::unique_ptr<kvllite_if3_param_sets_t> sets = std::make_unique<kvllite_if3_param_sets_t>();
  if3_common() {
    kvllite_g_log_level.store(0);
    cmn.m_hw_platform = KVLLITE_PLATFORM_V5;
    prop.kc_enable = 1;
    prop.hwgtm = 1;
    prop.hwbce = 1;
    cmn.m_kvllite_prop_info = &prop;
    kvllite_init_hw_related(&cmn);
    const kvllite_if3_tuning_in_t t = kvl_sample::if3_tuning_in(kvl_sample::variant::base);
    kvllite_if3_translate_set(&cmn, sets.get(), 0u, &t);
  }
};

// A 12 x 9 grid of rising TPF curves on the 17-bin register axis, the
// AI-tone curve and the KC curve of a frame.
struct reg_frame {
  if3_common c;
  words crop{64}, stat{24160}, met{820}, kc{516}, cae{2728}, aitone{728}, normal{34140}, tpf{14256};
  std::unique_ptr<kvllite_if3_reg_adaptor_state_t> st = std::make_unique<kvllite_if3_reg_adaptor_state_t>();
  std::vector<uint32_t> reg = std::vector<uint32_t>(KVLLITE_IF3_REG_WORDS);
  std::vector<uint32_t> gain = std::vector<uint32_t>(406);
  kvllite_flow_info_t flow{};
  explicit reg_frame(int32_t weight) {
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
    crop.w[0] = 4000;
    crop.w[1] = 3000;
    stat.w[0] = 12;
    stat.w[1] = 9;
    stat.w[5804] = 17;
    stat.w[5807] = 4;
    for (int i = 0; i < 17; ++i) stat.w[5808 + i] = i == 16 ? 4095 : 256 * i;
    for (int b = 0; b < 108; ++b) {
      stat.w[5486 + b] = 300 + 20 * b;
      for (int k = 0; k < 33; ++k) tpf.w[33 * b + k] = k >= 16 ? 4095 : (200 + b) * k;
    }
    for (int i = 0; i < 17; ++i) aitone.w[132 + i] = i == 16 ? 4095 : 250 * i;
    for (int i = 0; i < 17; ++i) aitone.w[165 + i] = 240 * i;
    for (int i = 0; i < 129; ++i) kc.w[i] = i == 128 ? 4095 : 32 * i + (i < 64 ? i : 128 - i);
    met.w[48] = weight;
  }
  void run() {
    void* in[8] = {crop.w.data(),   stat.w.data(),   met.w.data(),    kc.w.data(),
                   cae.w.data(),    aitone.w.data(), normal.w.data(), tpf.w.data()};
    void* out[2] = {reg.data(), gain.data()};
    adaptor_reg_calc(&c.cmn, st.get(), in, out, &flow);
  }
};

void BM_If3RegAdaptor(benchmark::State& state) {
  reg_frame f(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    f.run();
    benchmark::DoNotOptimize(f.reg.data());
  }
}
BENCHMARK(BM_If3RegAdaptor)->Arg(0)->Arg(512)->ArgName("weight");

void BM_If3TuningTranslate(benchmark::State& state) {
  if3_common c;
  const kvllite_if3_tuning_in_t t = kvl_sample::if3_tuning_in(kvl_sample::variant::base);
  for (auto _ : state) {
    kvllite_if3_translate_set(&c.cmn, c.sets.get(), 0u, &t);
    benchmark::DoNotOptimize(c.sets.get());
  }
}
BENCHMARK(BM_If3TuningTranslate);

void BM_If3TcyPoints(benchmark::State& state) {
  if3_common c;
  kvllite_tcy_adaptor_state_t st{};
  for (int i = 0; i < 17; ++i) st.eff_glb_curve[i] = i == 16 ? 4095 : 230 * i + 60;
  uint32_t tcy[KVLLITE_TCY_POINTS], tcy2[KVLLITE_TCY_POINTS];
  for (auto _ : state) {
    set_output_tcy(&c.cmn, &st, tcy, tcy2);
    benchmark::DoNotOptimize(tcy);
    benchmark::DoNotOptimize(tcy2);
  }
}
BENCHMARK(BM_If3TcyPoints);

}  // namespace
