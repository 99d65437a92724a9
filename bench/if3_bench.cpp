// One older-family frame through the exported calls: kvl_lite_CalcKVL and
// kvl_lite_CalcTCY on blocks allocated as a host does, without and with the
// dump frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kvl_lite_if3.h"
#include "kvllite_if4.h"

namespace {

int quiet_msg(int32_t, const char*, const char*) { return 0; }
int no_prop(const char*, char*) { return 0; }
int no_set(const char*, const char*) { return 0; }

struct Block {
  explicit Block(uint32_t (*query)(kvllite_alloc_size_t*)) {
    query(&sz);
    mem = ::operator new(sz.size, std::align_val_t{sz.alignment});
    std::memset(mem, 0, sz.size);
  }
  ~Block() { ::operator delete(mem, std::align_val_t{sz.alignment}); }
  kvllite_alloc_size_t sz{};
  void* mem;
};

struct Scene {
  std::vector<int32_t> tuning = std::vector<int32_t>(KVLLITE_IF3_TUNING_WORDS, 0);
  kvllite_ae_pipe_t ae{};
  kvllite_ltm_pipe_t ltm{};
  kvllite_if3_init_in_t init{};
  Scene() {
    init.platform = "v6";
    init.print = quiet_msg;
    init.print_logE = quiet_msg;
    init.print_logPLU = quiet_msg;
    init.get_prop = no_prop;
    init.set_prop = no_set;
    init.tuning = {tuning.data(), KVLLITE_IF3_TUNING_WORDS, 1};
    ltm.anchor_tone[0] = 500;
    ltm.anchor_tone[1] = 1500;
    ltm.anchor_tone[2] = 3000;
  }
};

void BM_CalcKVL(benchmark::State& state) {
  Scene s;
  Block b(kvl_lite_GetAllocateSizeKVL);
  auto* data = static_cast<kvllite_if3_kvl_data_t*>(b.mem);
  kvl_lite_InitKVL(data, &s.init);
  auto out = std::make_unique<kvllite_if3_kvl_out_t>();
  kvllite_if3_kvl_in_t in{};
  in.tuning = s.init.tuning;
  in.flow.dump_enable = static_cast<int32_t>(state.range(0));
  in.ae_pipe = {&s.ae, static_cast<int32_t>(sizeof(s.ae)), 0};
  in.ltm_pipe = {&s.ltm, static_cast<int32_t>(sizeof(s.ltm)), 0};
  int32_t frame = 0;
  for (auto _ : state) {
    in.flow.req_num = frame;
    in.flow.kvl_frame_no = frame++;
    benchmark::DoNotOptimize(kvl_lite_CalcKVL(data, &in, out.get()));
  }
  kvl_lite_UninitKVL(data);
}
BENCHMARK(BM_CalcKVL)->Arg(0)->Arg(1);

void BM_CalcTCY(benchmark::State& state) {
  Scene s;
  Block b(kvl_lite_GetAllocateSizeTCY);
  auto* data = static_cast<kvllite_if3_tcy_data_t*>(b.mem);
  kvl_lite_InitTCY(data, &s.init);
  auto out = std::make_unique<kvllite_if3_tcy_out_t>();
  kvllite_if3_tcy_in_t in{};
  in.tuning = s.init.tuning;
  in.flow.dump_enable = static_cast<int32_t>(state.range(0));
  in.ae_pipe = {&s.ae, static_cast<int32_t>(sizeof(s.ae)), 0};
  in.ltm_pipe = {&s.ltm, static_cast<int32_t>(sizeof(s.ltm)), 0};
  int32_t frame = 0;
  for (auto _ : state) {
    in.flow.req_num = frame;
    in.flow.kvl_frame_no = frame++;
    benchmark::DoNotOptimize(kvl_lite_CalcTCY(data, &in, out.get()));
  }
  kvl_lite_UninitTCY(data);
}
BENCHMARK(BM_CalcTCY)->Arg(0)->Arg(1);

}  // namespace
