// Cost of one frame through the newer family's exported calls as a host makes
// them: calcdip per scale layer, calctraw and calcp1, with the tone channel
// quiet. It grows with the passes behind these calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kvllite_if4.h"

namespace {

constexpr uint32_t kCam = 5;
constexpr uint64_t kUser = 77;
constexpr uint32_t kLayers = 3;
constexpr uint32_t kImageWords = 4096;

int quiet_print(int32_t, const char*, const char*, ...) { return 0; }
int no_prop(const char*, char*) { return 0; }

void BM_FrameThroughExportedCalls(benchmark::State& state) {
  kvllite_if4_init_flow_t init_flow{"v7", KVLLITE_CHIP_ID_HARRIER, 1};
  kvllite_if4_init_db_t init_db{"db_main", "db_aux"};
  kvllite_if4_init_function_t fns{quiet_print, nullptr, no_prop, nullptr};
  kvllite_if4_item_t init_items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                     {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db, &init_db},
                                     {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns}};
  const kvllite_if4_item_list_t init{3, init_items};
  kvllite_if4_initdip(kCam, kUser, &init);
  kvllite_if4_inittraw(kCam, kUser, &init);
  kvllite_if4_initp1(kCam, kUser, &init);

  std::vector<uint32_t> kvl_image(kImageWords), tcy_image(kImageWords);
  kvllite_reg_out_t kvlreg{kvl_image.data(), 0, 0};
  kvllite_if4_p1_out_t tcy{};
  tcy.reg = tcy_image.data();
  kvllite_db_key_t key{};
  kvllite_if4_calc_flow_t flow{};
  flow.cstm_scale_num = kLayers;
  kvllite_if4_item_t dip_in[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow},
                                 {KVLLITE_IF4_CALCDIP_IN_DB, sizeof key, &key}};
  kvllite_if4_item_t dip_out[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg}};
  const kvllite_if4_item_list_t in{2, dip_in};
  kvllite_if4_item_list_t out{1, dip_out};
  kvllite_if4_p1_flow_t p1_flow{};
  kvllite_if4_item_t p1_in_item{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof p1_flow, &p1_flow};
  kvllite_if4_item_t p1_out_item{KVLLITE_IF4_CALCP1_OUT_TCYREG, sizeof tcy, &tcy};
  const kvllite_if4_item_list_t p1_in{1, &p1_in_item};
  kvllite_if4_item_list_t p1_out{1, &p1_out_item};

  uint64_t req = 1;
  for (auto _ : state) {
    flow.mw_req_num = req++;
    for (uint32_t layer = kLayers; layer-- > 0;) {
      flow.cstm_scale_index = layer;
      kvllite_if4_calcdip(kCam, kUser, &in, nullptr, &out);
    }
    kvllite_if4_calctraw(kCam, kUser, nullptr, nullptr, nullptr);
    kvllite_if4_calcp1(kCam, kUser, &p1_in, nullptr, &p1_out);
    benchmark::DoNotOptimize(kvl_image.data());
  }
  kvllite_if4_deletetraw(kCam, kUser);
  kvllite_if4_deletep1(kCam, kUser);
  kvllite_if4_deletedip(kCam, kUser);
}
BENCHMARK(BM_FrameThroughExportedCalls);

}  // namespace
