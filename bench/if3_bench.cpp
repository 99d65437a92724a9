// One older-family frame through the exported calls on the sample tuning
// array and a sample scene (isp7s statistics, exposure words, crop, both
// pipes): kvl_lite_CalcKVLS, kvl_lite_CalcKVL and kvl_lite_CalcTCY on blocks
// allocated as a host does, without and with the dump frame; and the KVL and
// TCY calcs alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "kvl_lite_if3.h"
#include "sample_tuning.h"
#include "scenes.h"

namespace {

// Times the three exported calc calls on memory a host would own, one frame per iteration. A Host
// sizes and zeroes three blocks through the library's size queries, initialises each from one
// shared init record and fills the input records once from a fixed scene. From then on next()
// changes only the request and frame numbers, and the calc methods hand the same blocks and inputs
// to the library. Whatever a calc keeps in its block therefore carries over to the next iteration.
// Init must come before the first calc, and Uninit before the blocks are freed.
int quiet_msg(int32_t, const char*, const char*) { return 0; }
// Returns 0 and leaves the buffer behind the second argument unwritten.
int no_prop(const char*, char*) { return 0; }
int no_set(const char*, const char*) { return 0; }

// Owns one raw allocation. Copying is deleted because two copies would free the same memory.
struct Block {
  explicit Block(uint32_t (*query)(kvllite_alloc_size_t*)) {
    query(&sz);
    // The aligned form of new has to be paired with the aligned delete in the destructor, given
    // the same alignment; sz is kept for that reason.
    mem = ::operator new(sz.size, std::align_val_t{sz.alignment});
    std::memset(mem, 0, sz.size);
  }
  ~Block() { ::operator delete(mem, std::align_val_t{sz.alignment}); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  kvllite_alloc_size_t sz{};
  void* mem;
};

struct Host {
  kvllite_if3_tuning_in_t tuning = kvl_sample::if3_tuning_in(kvl_sample::variant::base);
  kvllite_if3_init_in_t init{};
  kvl_sample::scene scene;
  Block kvls{kvl_lite_GetAllocateSizeKVLS}, kvl{kvl_lite_GetAllocateSizeKVL}, tcy{kvl_lite_GetAllocateSizeTCY};
  std::unique_ptr<kvllite_if3_kvls_out_t> kvls_out = std::make_unique<kvllite_if3_kvls_out_t>();
  std::unique_ptr<kvllite_if3_kvl_out_t> kvl_out = std::make_unique<kvllite_if3_kvl_out_t>();
  std::unique_ptr<kvllite_if3_tcy_out_t> tcy_out = std::make_unique<kvllite_if3_tcy_out_t>();
  kvllite_if3_kvls_in_t kvls_in{};
  kvllite_if3_kvl_in_t kvl_in{};
  kvllite_if3_tcy_in_t tcy_in{};

  // Static because it runs in the constructor's initialiser list, before the Host is complete.
  static kvl_sample::scene_options options() {
    kvl_sample::scene_options so;
    so.layers = 1;
    return so;
  }
  explicit Host(bool dump) : scene(kvl_sample::scene_id::backlit, options()) {
    init.platform = "v5";  // the platform of the isp7s statistics layout
    init.print = quiet_msg;
    init.print_logE = quiet_msg;
    init.print_logPLU = quiet_msg;
    init.get_prop = no_prop;
    init.set_prop = no_set;
    init.tuning = tuning;
    kvl_lite_InitKVLS(static_cast<kvllite_if3_kvls_data_t*>(kvls.mem), &init);
    kvl_lite_InitKVL(static_cast<kvllite_if3_kvl_data_t*>(kvl.mem), &init);
    kvl_lite_InitTCY(static_cast<kvllite_if3_tcy_data_t*>(tcy.mem), &init);
    // The scene is set once, before its records are copied below; later frames repeat the same
    // content.
    scene.set_frame(0);
    kvls_in.tuning = tuning;
    kvls_in.geom = scene.if3_geom;
    kvl_in.tuning = tuning;
    kvl_in.flow = scene.if3_flow;
    // Has to be set before tcy_in.flow is copied from this flow, so that KVL and TCY get the same
    // dump switch.
    kvl_in.flow.dump_enable = dump ? 1 : 0;
    kvl_in.ae = scene.if3_ae;
    kvl_in.crop = scene.if3_crop;
    kvl_in.stat = scene.if3_stat;
    kvl_in.ae_pipe = scene.if3_ae_pipe;
    kvl_in.ltm_pipe = scene.if3_ltm_pipe;
    tcy_in.tuning = tuning;
    tcy_in.flow = kvl_in.flow;
    tcy_in.ae = scene.if3_ae;
    tcy_in.ae_pipe = scene.if3_ae_pipe;
    tcy_in.ltm_pipe = scene.if3_ltm_pipe;
  }
  // The body runs before the member destructors, so the blocks are still allocated while the
  // library uninitialises them.
  ~Host() {
    kvl_lite_UninitKVLS(static_cast<kvllite_if3_kvls_data_t*>(kvls.mem));
    kvl_lite_UninitKVL(static_cast<kvllite_if3_kvl_data_t*>(kvl.mem));
    kvl_lite_UninitTCY(static_cast<kvllite_if3_tcy_data_t*>(tcy.mem));
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  // Frame 5 gives request 1005 and frame number 5 in both flows.
  void next(int32_t frame) {
    kvls_in.req_num = kvl_in.flow.req_num = tcy_in.flow.req_num = 1000 + frame;
    kvl_in.flow.kvl_frame_no = tcy_in.flow.kvl_frame_no = frame;
  }
  uint32_t calc_kvls() {
    return kvl_lite_CalcKVLS(static_cast<kvllite_if3_kvls_data_t*>(kvls.mem), &kvls_in, kvls_out.get());
  }
  uint32_t calc_kvl() { return kvl_lite_CalcKVL(static_cast<kvllite_if3_kvl_data_t*>(kvl.mem), &kvl_in, kvl_out.get()); }
  uint32_t calc_tcy() { return kvl_lite_CalcTCY(static_cast<kvllite_if3_tcy_data_t*>(tcy.mem), &tcy_in, tcy_out.get()); }
  // One frame, kept out of line so a profiler can count it by this name.
  [[gnu::noinline]] void frame() {
    benchmark::DoNotOptimize(calc_kvls());
    benchmark::DoNotOptimize(calc_kvl());
    benchmark::DoNotOptimize(calc_tcy());
  }
};

void BM_If3FullFrame(benchmark::State& state) {
  // Set-up stays outside the timed loop. The library may call this function several times, and
  // each call starts a new Host at frame 0.
  Host h(state.range(0) != 0);
  int32_t frame = 0;
  for (auto _ : state) {
    h.next(frame++);
    h.frame();
  }
}
BENCHMARK(BM_If3FullFrame)->Arg(0)->Arg(1)->ArgName("dump")->Unit(benchmark::kMicrosecond);

// No KVLS or TCY calc runs on this Host, so the time is that of KVL alone.
void BM_CalcKVL(benchmark::State& state) {
  Host h(state.range(0) != 0);
  int32_t frame = 0;
  for (auto _ : state) {
    h.next(frame++);
    benchmark::DoNotOptimize(h.calc_kvl());
  }
}
BENCHMARK(BM_CalcKVL)->Arg(0)->Arg(1)->ArgName("dump")->Unit(benchmark::kMicrosecond);

// TCY runs on its own initialised block with no KVL calc before it.
void BM_CalcTCY(benchmark::State& state) {
  Host h(state.range(0) != 0);
  int32_t frame = 0;
  for (auto _ : state) {
    h.next(frame++);
    benchmark::DoNotOptimize(h.calc_tcy());
  }
}
BENCHMARK(BM_CalcTCY)->Arg(0)->Arg(1)->ArgName("dump")->Unit(benchmark::kMicrosecond);

}  // namespace
