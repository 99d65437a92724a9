// Cost of one full frame through the newer family's exported calls per chip,
// as a host makes them: calcdip on every scale layer (bottom up) with every
// register buffer and statistics present, then calctraw and calcp1; dumps
// off, and once more with the RPX dump at level 2.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kvllite_if4.h"

namespace {

constexpr uint64_t kUser = 77;
constexpr uint32_t kLayers = 3;

int quiet_print(int32_t, const char*, const char*, ...) { return 0; }
int g_dump_level = 0;
int bench_prop(const char* name, char* value) {
  if (std::strcmp(name, "vendor.debug.kvl.dump.level") == 0 && g_dump_level != 0) {
    return std::snprintf(value, 92, "%d", g_dump_level);
  }
  return 0;
}

struct chip_case_t {
  const char* platform;
  uint32_t chip;
};
constexpr chip_case_t kChips[] = {{"v5", KVLLITE_CHIP_ID_KESTREL},
                                  {"v6", KVLLITE_CHIP_ID_OSPREY},
                                  {"v7", KVLLITE_CHIP_ID_MERLIN},
                                  {"v7", KVLLITE_CHIP_ID_HARRIER}};

void run_frames(benchmark::State& state, const chip_case_t& c, uint32_t cam, bool dump) {
  g_dump_level = dump ? 2 : 0;
  kvllite_if4_init_flow_t init_flow{c.platform, c.chip, 1};
  kvllite_if4_init_db_t init_db{"db_main", "db_aux"};
  kvllite_if4_init_function_t fns{quiet_print, nullptr, bench_prop, nullptr};
  kvllite_if4_item_t init_items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                     {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db, &init_db},
                                     {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns}};
  const kvllite_if4_item_list_t init{3, init_items};
  kvllite_if4_initdip(cam, kUser, &init);
  kvllite_if4_inittraw(cam, kUser, &init);
  kvllite_if4_initp1(cam, kUser, &init);

  std::vector<uint32_t> kvl(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN), dwg(KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN),
      rac(KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY), pre(KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_HARRIER),
      kvls(KVLLITE_IF4_KVLS_IMAGE_MIN_WORDS), smpre(KVLLITE_IF4_SMPRE_IMAGE_MIN_WORDS),
      tcy_img(KVLLITE_IF4_TCY_REG_WORDS);
  std::vector<uint32_t> hist(4096, 64u), yo(4096, 16u);
  std::vector<uint8_t> bo(24 * 256, 32u);
  std::vector<uint16_t> slm(64 * 48, 512u);
  kvllite_reg_out_t kvlreg{kvl.data(), 0, 0}, dwgreg{dwg.data(), 0, 0}, racreg{rac.data(), 0, 0},
      prereg{pre.data(), 0, 0}, kvlsreg{kvls.data(), 0, 0}, smprereg{smpre.data(), 0, 0};
  kvllite_if4_p1_out_t tcy{tcy_img.data()};
  kvllite_db_key_t key{};
  kvllite_if4_calc_flow_t flow{};
  flow.cstm_scale_num = kLayers;
  kvllite_if4_stat_t stat{};
  stat.kvlsho = hist.data();
  stat.kvlso = slm.data();
  stat.kvlsbo = bo.data();
  stat.kvlsyo = yo.data();
  stat.slm_wd = 64;
  stat.slm_ht = 48;
  kvllite_ae_pipe_t ae_pipe{};
  kvllite_ltm_pipe_t ltm_pipe{};
  ltm_pipe.anchor_tone[1] = 1024;
  kvllite_if4_aepipe_item_t aepipe{&ae_pipe, sizeof ae_pipe, 0};
  kvllite_if4_ltmpipe_item_t ltmpipe{&ltm_pipe, sizeof ltm_pipe, 0};
  kvllite_if4_dump_buff_t dump_item{};
  kvllite_if4_item_t dip_in[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow},
                                 {KVLLITE_IF4_CALCDIP_IN_DB, sizeof key, &key},
                                 {KVLLITE_IF4_CALCDIP_IN_STAT, sizeof stat, &stat},
                                 {KVLLITE_IF4_CALCDIP_IN_AEPIPE, sizeof aepipe, &aepipe},
                                 {KVLLITE_IF4_CALCDIP_IN_LTMPIPE, sizeof ltmpipe, &ltmpipe}};
  kvllite_if4_item_t dip_out[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg},
                                  {KVLLITE_IF4_CALCDIP_OUT_DWGREG, sizeof dwgreg, &dwgreg},
                                  {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof racreg, &racreg},
                                  {KVLLITE_IF4_CALCDIP_OUT_PREREG, sizeof prereg, &prereg},
                                  {KVLLITE_IF4_CALCDIP_OUT_DUMP, sizeof dump_item, &dump_item}};
  const kvllite_if4_item_list_t in{5, dip_in};
  kvllite_if4_item_list_t out{5, dip_out};
  kvllite_if4_traw_flow_t traw_flow{};
  kvllite_if4_item_t traw_in_item{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof traw_flow, &traw_flow};
  kvllite_if4_item_t traw_out_items[] = {{KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, sizeof kvlsreg, &kvlsreg},
                                         {KVLLITE_IF4_CALCTRAW_OUT_SMPREREG, sizeof smprereg, &smprereg}};
  const kvllite_if4_item_list_t traw_in{1, &traw_in_item};
  kvllite_if4_item_list_t traw_out{2, traw_out_items};
  kvllite_if4_p1_flow_t p1_flow{};
  kvllite_if4_item_t p1_in_item{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof p1_flow, &p1_flow};
  kvllite_if4_item_t p1_out_item{KVLLITE_IF4_CALCP1_OUT_TCYREG, sizeof tcy, &tcy};
  const kvllite_if4_item_list_t p1_in{1, &p1_in_item};
  kvllite_if4_item_list_t p1_out{1, &p1_out_item};

  uint64_t req = 1;
  for (auto _ : state) {
    flow.mw_req_num = req;
    flow.frame_no = static_cast<uint32_t>(req);
    flow.dump_enable = dump ? 1u : 0u;
    traw_flow.mw_req_num = req;
    p1_flow.mw_req_num = req;
    p1_flow.frame_no = static_cast<uint32_t>(req);
    ++req;
    for (uint32_t layer = kLayers; layer-- > 0;) {
      flow.cstm_scale_index = layer;
      kvllite_if4_calcdip(cam, kUser, &in, nullptr, &out);
    }
    kvllite_if4_calctraw(cam, kUser, &traw_in, nullptr, &traw_out);
    kvllite_if4_calcp1(cam, kUser, &p1_in, nullptr, &p1_out);
    benchmark::DoNotOptimize(kvl.data());
    benchmark::DoNotOptimize(tcy_img.data());
  }
  state.counters["dump_bytes"] = static_cast<double>(dump_item.size);
  kvllite_if4_deletetraw(cam, kUser);
  kvllite_if4_deletep1(cam, kUser);
  kvllite_if4_deletedip(cam, kUser);
  g_dump_level = 0;
}

void BM_FullFramePerChip(benchmark::State& state) {
  const auto i = static_cast<size_t>(state.range(0));
  state.SetLabel(kChips[i].platform);
  run_frames(state, kChips[i], 5u + static_cast<uint32_t>(i), false);
}
BENCHMARK(BM_FullFramePerChip)->DenseRange(0, 3)->ArgName("chip");

void BM_FullFrameOspreyRpxLevel2(benchmark::State& state) { run_frames(state, kChips[1], 9u, true); }
BENCHMARK(BM_FullFrameOspreyRpxLevel2);

}  // namespace
