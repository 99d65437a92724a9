// Cost of one full frame through the newer family's exported calls per chip,
// as a host makes them, on the sample tuning and a sample scene that gives
// every input item (faces, exposure, crop, statistics, segmentation map,
// both pipes, LUTs) and asks for every output item (register images, gain,
// custom gain, KVL gain, dump descriptor, exif): calcdip on every scale
// layer (bottom up), then calctraw and calcp1. Dumps off; once more with the
// RPX dump at level 2; and harrier with CSCE on and a 1024 x 768 AI map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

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

struct chip_case {
  const char* platform;
  uint32_t chip;
};
// Each chip on the platform whose statistics its KVL pass reads.
constexpr chip_case kChips[] = {{"v6", KVLLITE_CHIP_ID_KESTREL},
                                {"v6", KVLLITE_CHIP_ID_OSPREY},
                                {"v7", KVLLITE_CHIP_ID_MERLIN},
                                {"v7", KVLLITE_CHIP_ID_HARRIER}};

struct run_case {
  chip_case chip;
  kvl_sample::variant tuning = kvl_sample::variant::base;
  bool dump = false;
  bool csce = false;
  int32_t map_w = 64, map_h = 48;
};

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
  for (auto _ : state) {
    ++req;
    s.flow.mw_req_num = s.traw_flow.mw_req_num = s.p1_flow.mw_req_num = req;
    s.flow.frame_no = s.p1_flow.frame_no = static_cast<uint32_t>(req);
    s.ae.req_num = static_cast<uint32_t>(req);
    cam.frame(s);
    benchmark::DoNotOptimize(cam.kvl());
  }
  state.counters["dump_bytes"] = static_cast<double>(cam.dump().size);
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
