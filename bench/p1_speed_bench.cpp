// Cost of calcp1 alone through the exported calls, per chip, on the sample
// tuning and the backlit scene: the p1 pass's own preprocessing, the dip0
// worker on the p1 records and the TCY packing. After a few whole frames
// (every dip layer, traw, p1) each iteration is one calcp1 of the next
// request: the p1 pass reads none of the dip passes' records. Tone log closed
// (the host's level 0) and, for comparison, open into a print that drops
// the lines.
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

constexpr uint64_t kUser = 91;

int drop_print(int32_t, const char*, const char*, ...) { return 0; }
bool g_log_open = false;
int p1_prop(const char* name, char* value) {
  if (g_log_open && std::strcmp(name, "vendor.debug.kvl.log.level") == 0) {
    return std::snprintf(value, KVLLITE_PROP_VALUE_MAX, "%d", 65535);
  }
  return 0;
}

using kvltest::chip_case;
constexpr const auto& kChips = kvltest::kChipCases;

void run_p1(benchmark::State& state, const chip_case& c, bool log_open) {
  g_log_open = log_open;
  huekit_standin_clear();
  kvl_sample::register_tuning(kvl_sample::variant::base);
  kvl_sample::scene s(kvl_sample::scene_id::backlit, kvl_sample::scene_options{});
  kvltest::host_camera cam(30u + c.chip, kUser, c.platform, c.chip, {drop_print, p1_prop, nullptr});
  cam.init();
  for (int f = 0; f < 4; ++f) {
    s.set_frame(f);
    cam.frame(s);
  }
  // The scene stays; each call is a new request of it, as in the frame
  // benchmarks.
  uint64_t req = s.request();
  for (auto _ : state) {
    ++req;
    s.p1_flow.mw_req_num = req;
    s.p1_flow.frame_no = static_cast<uint32_t>(req);
    s.ae.req_num = static_cast<uint32_t>(req);
    cam.calcp1(s);
  }
  cam.destroy();
  huekit_standin_clear();
  g_log_open = false;
}

void BM_CalcP1PerChip(benchmark::State& state) {
  const chip_case& c = kChips[static_cast<size_t>(state.range(0))];
  state.SetLabel(kvl_sample::register_map_of(c.chip).name);
  run_p1(state, c, false);
}
BENCHMARK(BM_CalcP1PerChip)->DenseRange(0, 3)->ArgName("chip")->Unit(benchmark::kMicrosecond);

void BM_CalcP1HarrierLogOpen(benchmark::State& state) { run_p1(state, kChips[3], true); }
BENCHMARK(BM_CalcP1HarrierLogOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
