// Per-frame cost of the pass controllers with the real modules behind them:
// one dip0 calc at scale index 1 (every stage), one at index 0 (register
// re-emission only), one dip3 calc on the bottom layer, and a dip0 level-2
// dump frame written and read back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "frame/hw_related.h"
#include "kvllite_if4.h"
#include "pipeline/controller_blocks.h"
#include "pipeline/pass_controllers.h"
#include "platform/config.h"
#include "platform/log.h"

namespace {

// Runs the controllers on host records that are prepared once and then reused for the whole timed
// loop. Items owns the records and buffers, and its constructor wires them into the in and out
// pointer tables that the init and calc calls take. A calc benchmark silences the log, builds an
// Items, initialises a zeroed controller with it, and then changes little more than the request
// number between calls. The tables and the common record hold addresses of the object's own
// members, so an Items has to stay where it was built; a copy would still point into the first
// object. The dump benchmark needs a controller but no Items.
struct Items {
  kvllite_cmn_t cmn{};
  kvllite_prop_info_t prop{};
  kvllite_if4_calc_flow_t flow{};
  kvllite_db_key_t db{};
  kvllite_if4_fd_t fd{};
  kvllite_if4_ae_t ae{};
  kvllite_if4_crop_t crop{};
  kvllite_if4_stat_t stat{};
  kvllite_if4_aiseg_t aiseg{};
  kvllite_if4_aepipe_item_t aepipe{};
  kvllite_if4_ltmpipe_item_t ltmpipe{};
  kvllite_if4_lut_t lut{};
  kvllite_if4_custom_t custom{};
  kvllite_if4_dbg0_t dbg0{};
  kvllite_if4_exif_t exif{};
  kvllite_if4_calcdip_rsv0_t rsv0{};
  kvllite_reg_out_t kvlreg{}, dwgreg{}, racreg{}, prereg{};
  kvllite_if4_calcdip_rsv1_t rsv1{};
  kvllite_ctrl_gain_t gain{};
  kvllite_cust_gain_t custgain{};
  uint32_t kvlgain = 0;
  kvllite_ae_pipe_t ae_pipe{};
  kvllite_ltm_pipe_t ltm_pipe{};
  std::vector<uint32_t> hist = std::vector<uint32_t>(4096, 64u), yo = std::vector<uint32_t>(4096, 16u);
  std::vector<uint8_t> bo = std::vector<uint8_t>(24 * 256, 32u);
  // 64 x 48 entries, the same size as slm_wd and slm_ht in the constructor; change them together.
  std::vector<uint16_t> slm = std::vector<uint16_t>(64 * 48, 512u);
  // The register items keep raw pointers into these four vectors, so resizing one after
  // construction would leave its reg pointer dangling.
  std::vector<uint32_t> kvl = std::vector<uint32_t>(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN);
  std::vector<uint32_t> dwg = std::vector<uint32_t>(KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN);
  std::vector<uint32_t> rac = std::vector<uint32_t>(KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY);
  std::vector<uint32_t> pre = std::vector<uint32_t>(KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_HARRIER);
  // All-zero tuning groups: the modules read them through the common record.
  kvllite_common_param_t common_param{};
  kvllite_aice_param_t aice{};
  kvllite_aitm_param_t aitm{};
  kvllite_flow_param_t flow_param{};
  kvllite_kc2_param_t kc2{};
  kvllite_global_param_t global{};
  kvllite_local_param_t local{};
  kvllite_face_param_t face{};
  kvllite_gma_param_t gma{};
  kvllite_gmanvram_param_t gmanvram{};
  // A record is known to the controllers by its slot number, since the tables are untyped.
  void* in[12];
  void* out[10];

  Items(uint32_t chip, uint32_t platform) {
    cmn.m_chip_id = chip;
    cmn.m_hw_platform = platform;
    // The call gets nothing but cmn, so the chip and platform ids are stored before it.
    kvllite_init_hw_related(&cmn);
    cmn.m_kvllite_prop_info = &prop;
    cmn.p_common_param = &common_param;
    cmn.p_param_using_aice = &aice;
    cmn.p_param_using_aitm = &aitm;
    cmn.p_param_using_flow = &flow_param;
    cmn.p_param_using_kc2 = &kc2;
    cmn.p_param_using_global = &global;
    cmn.p_param_using_local = &local;
    cmn.p_param_using_face = &face;
    cmn.p_param_using_gma = &gma;
    cmn.p_param_using_gmanvram = &gmanvram;
    prop.autodispatch_level = -1;
    stat.kvlsho = hist.data();
    stat.kvlso = slm.data();
    stat.kvlsbo = bo.data();
    stat.kvlsyo = yo.data();
    stat.slm_wd = 64;
    stat.slm_ht = 48;
    ltm_pipe.anchor_tone[1] = 1024;
    // A pipe item carries the address and byte size of its record, so a later change to ae_pipe or
    // ltm_pipe shows through without rebuilding the item.
    aepipe = {&ae_pipe, sizeof ae_pipe, 0};
    ltmpipe = {&ltm_pipe, sizeof ltm_pipe, 0};
    kvlreg.reg = kvl.data();
    dwgreg.reg = dwg.data();
    racreg.reg = rac.data();
    prereg.reg = pre.data();
    // Three layers by default, with the index left at zero; the benchmarks overwrite what they
    // need after construction.
    flow.cstm_scale_num = 3;
    flow.frame_no = 4;
    // The order here is the slot order the controllers expect, and the compiler cannot catch a
    // swap because every entry decays to void*. Just the addresses are copied into the members, so
    // flow fields set later reach the next call.
    void* const i[12] = {&db, &fd, &flow, &ae, &crop, &stat, &aiseg, &aepipe, &ltmpipe, &lut, &custom, &dbg0};
    void* const o[10] = {&exif, &rsv0, &kvlreg, &dwgreg, &racreg, &rsv1, &prereg, &gain, &custgain, &kvlgain};
    std::memcpy(in, i, sizeof in);
    std::memcpy(out, o, sizeof out);
  }
};

// Gives zero bytes from calloc without running a constructor, so T has to be a type for which
// all-zero memory is a usable start. The result is released with std::free, not delete.
template <typename T>
T* zeroed() {
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// The level is a process-wide atomic, so it stays at zero for the benchmarks that follow as well.
void quiet() { kvllite_g_log_level.store(0u); }

void BM_Dip0Calc(benchmark::State& state) {
  quiet();
  Items it(KVLLITE_CHIP_ID_OSPREY, KVLLITE_PLATFORM_V6);
  auto* c = zeroed<kvllite_if4_dip0_controller_t>();
  // Init stays outside the loop, so its cost is not timed and the controller carries its state
  // from one iteration to the next.
  kvllite_if4_alg4_dip0_controller_init(&it.cmn, c, it.in, it.out);
  it.flow.cstm_scale_index = static_cast<uint32_t>(state.range(0));
  uint64_t req = 1;
  for (auto _ : state) {
    // Numbers run 1, 2, 3 and so on, so an iteration does not repeat the request of the one
    // before; frame_no stays at 4.
    it.flow.mw_req_num = req++;
    kvllite_if4_alg4_dip0_controller_calc(&it.cmn, c, it.in, it.out);
    benchmark::DoNotOptimize(it.kvl.data());
  }
  std::free(c);
}
BENCHMARK(BM_Dip0Calc)->Arg(1)->Arg(0)->ArgName("scale_index");

void BM_Dip3CalcBottomLayer(benchmark::State& state) {
  quiet();
  Items it(KVLLITE_CHIP_ID_HARRIER, KVLLITE_PLATFORM_V7);
  it.flow.cstm_scale_num = 2;
  // With two layers, index 1 is the last one: cstm_scale_num - 1.
  it.flow.cstm_scale_index = 1;
  auto* c = zeroed<kvllite_if4_dip3_controller_t>();
  kvllite_if4_alg4_dip3_controller_init(&it.cmn, c, it.in, it.out);
  uint64_t req = 1;
  for (auto _ : state) {
    it.flow.mw_req_num = req++;
    // The flow info is collected before the calc on the same tables, and both calls are inside the
    // timed region.
    kvllite_if4_alg4_dip3_collect_flow_info(&it.cmn, c, it.in, it.out);
    kvllite_if4_alg4_dip3_controller_calc(&it.cmn, c, it.in, it.out);
    benchmark::DoNotOptimize(it.kvl.data());
  }
  std::free(c);
}
BENCHMARK(BM_Dip3CalcBottomLayer);

void BM_Dip0DumpLevel2WriteAndRead(benchmark::State& state) {
  quiet();
  auto* c = zeroed<kvllite_if4_dip0_controller_t>();
  // The level and second argument (2, 0) must match those of the write below, because n is both
  // the buffer size and the write limit.
  const uint32_t n = kvllite_if4_alg4_dip0_controller_get_dump_size(2, 0);
  std::vector<uint8_t> buf(n);
  // The read takes its level from this header, filled by hand here, so dump_level has to equal the
  // level that was written.
  kvllite_dump_header_t hdr{};
  hdr.struct_header_size = KVLLITE_DUMP_RECORD_HEADER_BYTES;
  hdr.dump_level = 2;
  for (auto _ : state) {
    uint8_t* end = kvllite_if4_alg4_dip0_controller_set_dump_data(buf.data(), buf.data() + n, c, 2, 0);
    // The length passed is what the write produced, end minus start, rather than the capacity n.
    kvllite_if4_alg4_dip0_controller_get_dump_data(buf.data(), &hdr, c, static_cast<uint32_t>(end - buf.data()));
    benchmark::DoNotOptimize(end);
  }
  // Counts n bytes per iteration once, although the iteration both writes and reads them.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
  std::free(c);
}
BENCHMARK(BM_Dip0DumpLevel2WriteAndRead);

}  // namespace
