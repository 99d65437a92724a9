// Cost of one full frame through the newer family's exported calls per chip,
// as a host makes them, on the sample tuning and a sample scene that gives
// every input item (faces, exposure, crop, statistics, segmentation map,
// both pipes, LUTs) and asks for every output item (register images, gain,
// custom gain, KVL gain, dump descriptor, exif): calcdip on every scale
// layer (bottom up), then calctraw and calcp1. Dumps off; once more with the
// RPX dump at level 2; and harrier with CSCE on and a 1024 x 768 AI map.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "huekit_standin.h"
#include "kvllite_if4.h"
#include "sample_tuning.h"
#include "scenes.h"
#include "support/host_camera.h"

namespace {

constexpr uint64_t kUser = 77;

int quiet_print(int32_t, const char*, const char*, ...) { return 0; }
int g_dump_level = 0;
int bench_prop(const char* name, char* value) {
  if (std::strcmp(name, "vendor.debug.kvl.dump.level") == 0 && g_dump_level != 0) {
    return std::snprintf(value, KVLLITE_PROP_VALUE_MAX, "%d", g_dump_level);
  }
  return 0;
}

using kvltest::chip_case;
constexpr const auto& kChips = kvltest::kChipCases;

struct run_case {
  chip_case chip;
  kvl_sample::variant tuning = kvl_sample::variant::base;
  bool dump = false;
  bool csce = false;
  int32_t map_w = 64, map_h = 48;
};

// Every byte one frame hands to the library or gets back: the input records
// of each call, the buffers they point at (statistics, maps, LUTs, pipes)
// once per call that sends them, and every output buffer once per layer
// (traw and p1 write theirs once a frame; counting them per layer makes the
// copy a little dearer, never cheaper).
size_t frame_bytes(const kvl_sample::scene& s, const kvltest::host_camera& cam) {
  const size_t layers = s.options().layers;
  const size_t dip_records = sizeof s.flow + sizeof s.key + sizeof s.fd + sizeof s.ae + sizeof s.crop + sizeof s.stat +
                             sizeof s.aiseg + sizeof s.aepipe + sizeof s.ltmpipe + sizeof s.lut + sizeof s.dbg0 +
                             sizeof s.custom;
  const size_t pointed = 4u * s.hist.size() + s.blocks.size() + 4u * s.block_yo.size() + 2u * s.slm.size() +
                         s.labels.size() + s.confidence.size() + 4u * (s.tggm.size() + s.tiggm.size() + s.tcc.size()) +
                         sizeof s.ae_pipe + sizeof s.ltm_pipe;
  const size_t traw = sizeof s.traw_flow + sizeof s.key + sizeof s.fd + sizeof s.kvls_crop + sizeof s.crop;
  const size_t p1 = sizeof s.p1_flow + sizeof s.key + sizeof s.ae + sizeof s.aepipe + sizeof s.ltmpipe +
                    sizeof s.p1_lut + sizeof s.ae_pipe + sizeof s.ltm_pipe;
  return layers * (dip_records + pointed + cam.output_bytes().size()) + traw + p1;
}

// Seconds for one plain copy of n bytes, best of a few runs, measured in
// the same process right after the frames so both see the same machine.
double memcpy_seconds(size_t n) {
  std::vector<uint8_t> src(n, 0x5a), dst(n);
  double best = 1e9;
  for (int run = 0; run < 64; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    if (dt.count() < best) best = dt.count();
    src[static_cast<size_t>(run) % n] ^= 1u;
  }
  return best;
}

// One timed frame, out of line so a profiler can count the steady frames
// by this name apart from the warm-up ones.
[[gnu::noinline]] void timed_frame(kvltest::host_camera& cam, kvl_sample::scene& s) { cam.frame(s); }

void run_frames(benchmark::State& state, const run_case& rc, uint32_t cam_id) {
  g_dump_level = rc.dump ? 2 : 0;
  huekit_standin_clear();
  kvl_sample::register_tuning(rc.tuning);
  kvl_sample::scene_options so;
  so.csce = rc.csce;
  so.map_w = rc.map_w;
  so.map_h = rc.map_h;
  so.dump = rc.dump;
  // The backlit room: a face, a window of sky labels, dark and bright blocks.
  kvl_sample::scene s(kvl_sample::scene_id::backlit, so);
  kvltest::host_camera cam(cam_id, kUser, rc.chip.platform, rc.chip.chip, {quiet_print, bench_prop, nullptr});
  cam.init();
  // A few frames first, so the timed ones run the steady path.
  for (int f = 0; f < 4; ++f) {
    s.set_frame(f);
    cam.frame(s);
  }
  uint64_t req = s.request();
  const auto loop_start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ++req;
    s.flow.mw_req_num = s.traw_flow.mw_req_num = s.p1_flow.mw_req_num = req;
    s.flow.frame_no = s.p1_flow.frame_no = static_cast<uint32_t>(req);
    s.ae.req_num = static_cast<uint32_t>(req);
    timed_frame(cam, s);
    benchmark::DoNotOptimize(cam.kvl());
  }
  const auto loop_end = std::chrono::steady_clock::now();
  state.counters["dump_bytes"] = static_cast<double>(cam.dump().size);
  // The frame's cost against copying its bytes once (the floor of any host
  // round trip): CPU seconds per frame over the same-run copy time.
  const size_t bytes = frame_bytes(s, cam);
  const double copy = memcpy_seconds(bytes);
  state.counters["frame_bytes"] = static_cast<double>(bytes);
  state.counters["memcpy_us"] = copy * 1e6;
  if (state.iterations() > 0 && copy > 0.0) {
    const std::chrono::duration<double> loop = loop_end - loop_start;
    state.counters["x_memcpy"] = loop.count() / static_cast<double>(state.iterations()) / copy;
  }
  cam.destroy();
  huekit_standin_clear();
  g_dump_level = 0;
}

void BM_FullFramePerChip(benchmark::State& state) {
  const auto i = static_cast<size_t>(state.range(0));
  run_case rc;
  rc.chip = kChips[i];
  state.SetLabel(kvl_sample::register_map_of(rc.chip.chip).name);
  run_frames(state, rc, 5u + static_cast<uint32_t>(i));
}
BENCHMARK(BM_FullFramePerChip)->DenseRange(0, 3)->ArgName("chip")->Unit(benchmark::kMicrosecond);

void BM_FullFrameOspreyRpxLevel2(benchmark::State& state) {
  run_case rc;
  rc.chip = kChips[1];
  rc.dump = true;
  run_frames(state, rc, 9u);
}
BENCHMARK(BM_FullFrameOspreyRpxLevel2)->Unit(benchmark::kMicrosecond);

void BM_FullFrameHarrierCsceAiMap(benchmark::State& state) {
  run_case rc;
  rc.chip = kChips[3];
  rc.tuning = kvl_sample::variant::csce;
  rc.csce = true;
  rc.map_w = 1024;
  rc.map_h = 768;
  run_frames(state, rc, 10u);
}
BENCHMARK(BM_FullFrameHarrierCsceAiMap)->Unit(benchmark::kMicrosecond);

}  // namespace
