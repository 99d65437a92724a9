// Per-frame costs of the register fills of this share: the KVL image per chip
// and layer, the CSCE10 firmware and fill, DWG, RAC and pre-block fills, the
// exif record, the older family's KVL and TCY output adaptors, the gain
// record with the virtual global curve, the block luma words and the
// hand-over of the CSCE20 state between the dip pass blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/record_copy.h"
#include "global/dwg.h"
#include "kvllite_if4.h"
#include "pipeline/flow_info.h"
#include "pipeline/worker_steps.h"
#include "platform/log.h"
#include "regout/csce10_fill.h"
#include "regout/csce10_fw.h"
#include "regout/dwg_fill.h"
#include "regout/exif_if4.h"
#include "regout/if3_reg_adaptor.h"
#include "regout/if3_tcy_adaptor.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_osprey.h"
#include "regout/pre_fills.h"
#include "regout/rac_fill.h"
#include "regout/rac_records.h"
#include "regout/virtual_global.h"

namespace {

// Backs a record with zeroed 32-bit words, so a benchmark can set values by word index and hand
// the same memory over as a typed record through as(). The size is given in bytes and nothing
// checks it against the type asked for, so it has to cover that type.
struct Rec {
  std::vector<int32_t> w;
  // The added word covers a size that is no multiple of four and is a spare otherwise: 516 bytes
  // give 130 words, of which a 129-point curve takes 0 to 128.
  explicit Rec(size_t bytes) : w(bytes / 4 + 1, 0) {}
  template <class T>
  T* as() {
    return reinterpret_cast<T*>(w.data());
  }
};

// A frame's records with valid content: identity KC, rising block curves.
struct Frame {
  // The members from here on point at one another: cmn at the parameter blocks, in at the records,
  // out at reg and the gains. A copied or moved Frame would still hold addresses inside the old
  // object, so it is built in place or kept behind a unique_ptr.
  kvllite_cmn_t cmn{};
  kvllite_prop_info_t prop{};
  kvllite_common_param_t common{};
  kvllite_aice_param_t aice{};
  kvllite_aitm_param_t aitm{};
  kvllite_flow_param_t flowp{};
  kvllite_global_param_t global{};
  kvllite_local_param_t local{};
  kvllite_gmanvram_param_t gmanvram{};
  // Sizes are in bytes while the constructor indexes words: 14256 is 108 blocks of 33 words of 4
  // bytes.
  Rec stat{24160}, ls{24524}, pipe{5124}, cae{2728}, normal{34140}, hwkc{648}, fus_fg{14256}, fus_bg{14256},
      kc{516}, target{11396}, met{820}, aitone{728};
  kvllite_if4_crop_t crop{};
  kvllite_kvl_fill_slot_t slot{};
  kvllite_kvl_fill_in_t in{};
  kvllite_ctrl_gain_t gain{};
  kvllite_cust_gain_t cust{};
  uint32_t kvl_gain = 0;
  kvllite_reg_out_t reg{};
  kvllite_kvl_fill_out_t out{&reg, &gain, &cust, &kvl_gain};
  std::vector<uint32_t> image = std::vector<uint32_t>(9409, 0);
  kvllite_flow_info_t flow{};

  explicit Frame(uint32_t chip) {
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
    // The fixed seed gives the same curves in each run, which keeps timings comparable.
    std::mt19937 rng(5);
    // Points lie 32 apart; the last would be 128 * 32 = 4096, one past the 12-bit range, so it is
    // set to 4095.
    for (int i = 0; i < 129; ++i) hwkc.w[i] = kc.w[i] = i == 128 ? 4095 : 32 * i;
    // A block takes 33 words, of which the first 17 are filled and the rest stay zero. The random
    // part is at most 15, below the step of 240, so a curve keeps rising: point 15 reaches at most
    // 3615 before 4095 at point 16. The chained assignment draws once per point, so both records
    // hold identical curves.
    for (int b = 0; b < 108; ++b)
      for (int k = 0; k < 17; ++k) fus_fg.w[33 * b + k] = fus_bg.w[33 * b + k] = k == 16 ? 4095 : 240 * k + rng() % 16;
    // One 17-point ramp is stored twice, from word 0 and from word 80.
    for (int i = 0; i < 17; ++i) cae.w[i] = cae.w[80 + i] = i == 16 ? 4095 : 256 * i;
    stat.w[5804] = 17;
    for (int i = 0; i < 17; ++i) stat.w[5808 + i] = i == 16 ? 4095 : 256 * i;
    pipe.w[119] = 4095;
    crop.kvl_width = crop.kvl_width_f1 = 400;
    crop.kvl_height = crop.kvl_height_f1 = 360;
    in.in_kc_tpf = kc.as<kvllite_kc_tpf_out_t>();
    // Both entries name the same record, which the constructor leaves all zero.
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
    // The fills write through this raw pointer, so image has to keep its size from here on; a
    // reallocation would leave reg on freed memory.
    reg.reg = image.data();
    flow.flow_enum = 1;
    flow.total_scale_no = 5;
  }
};

// Builds the frame outside the timed loop and passes the same slot on each call, so state the fill
// keeps there carries from one iteration to the next as it would between frames.
void kvl_fill(benchmark::State& st, uint32_t chip, int32_t scale, bool crop) {
  Frame f(chip);
  f.flow.scale_index = scale;
  // A null pointer stands for the case without a crop; otherwise the fill gets the 400 x 360 sizes
  // set for both layers.
  if (!crop) f.in.in_crop = nullptr;
  else f.in.in_crop = &f.crop;
  for (auto _ : st) {
    kvllite_if4_kvl_calc(&f.cmn, &f.slot.state, &f.slot.precheck, &f.in, &f.out, &f.flow);
    benchmark::DoNotOptimize(f.image.data());
  }
}

// This case and the next differ only in the crop, so their difference is the cost of passing one
// at layer 0.
void BM_KvlMerlinFull(benchmark::State& st) { kvl_fill(st, KVLLITE_CHIP_ID_MERLIN, 0, false); }
void BM_KvlMerlinResampled(benchmark::State& st) { kvl_fill(st, KVLLITE_CHIP_ID_MERLIN, 0, true); }
void BM_KvlMerlinF1(benchmark::State& st) { kvl_fill(st, KVLLITE_CHIP_ID_MERLIN, 1, true); }
void BM_KvlMerlinSmall(benchmark::State& st) { kvl_fill(st, KVLLITE_CHIP_ID_MERLIN, 3, false); }
void BM_KvlOspreySmall(benchmark::State& st) { kvl_fill(st, KVLLITE_CHIP_ID_OSPREY, 3, false); }
void BM_KvlKestrel(benchmark::State& st) { kvl_fill(st, KVLLITE_CHIP_ID_KESTREL, 0, false); }
void BM_KvlKestrelSmall(benchmark::State& st) { kvl_fill(st, KVLLITE_CHIP_ID_KESTREL, 2, false); }
BENCHMARK(BM_KvlMerlinFull);
BENCHMARK(BM_KvlMerlinResampled);
BENCHMARK(BM_KvlMerlinF1);
BENCHMARK(BM_KvlMerlinSmall);
BENCHMARK(BM_KvlOspreySmall);
BENCHMARK(BM_KvlKestrel);
BENCHMARK(BM_KvlKestrelSmall);

// Times both steps as a pair: res is the firmware's output slot and the fill's input slot, so
// nothing is copied between them.
void BM_Csce10FirmwareAndFill(benchmark::State& st) {
  Frame f(KVLLITE_CHIP_ID_OSPREY);
  f.met.w[199] = 50;
  f.met.w[202] = 40;
  f.met.w[203] = 60;
  kvllite_csce10_state_t cs{};
  kvllite_csce10_result_t res{};
  kvllite_csce10_in_t in{nullptr, nullptr, f.met.as<kvllite_prepro_metering_t>(), f.cae.as<kvllite_cae_out_t>(),
                         f.normal.as<kvllite_local_normal_out_t>()};
  void* fw_out[1] = {&res};
  void* fill_in[1] = {&res};
  void* fill_out[1] = {&f.reg};
  for (auto _ : st) {
    kvllite_calc_fwcsce10(&f.cmn, &cs, &in, fw_out, &f.flow);
    // Has to follow the firmware call; run first, it would pack the result of the iteration
    // before, and zeros on the first one.
    kvllite_if4_csce10_calc(&f.cmn, nullptr, fill_in, fill_out, &f.flow);
    benchmark::DoNotOptimize(f.image.data());
  }
}
BENCHMARK(BM_Csce10FirmwareAndFill);

// Three fills run in turn on one register image, since they share the out array. The dwg, rac and
// host records are value-initialised, so the packing is timed on zero input.
void BM_DwgRacPreFills(benchmark::State& st) {
  Frame f(KVLLITE_CHIP_ID_MERLIN);
  kvllite_dwg_out_t dwg{};
  kvllite_rac_result_t rac{};
  kvllite_if4_calc_flow_t host{};
  void* dwg_in[1] = {&dwg};
  void* rac_in[2] = {&rac, &host};
  void* out[1] = {&f.reg};
  void* pre_in[3] = {f.target.w.data(), f.met.w.data(), nullptr};
  for (auto _ : st) {
    kvllite_if4_dwg_calc(&f.cmn, nullptr, dwg_in, out, &f.flow);
    kvllite_if4_rac_calc(&f.cmn, nullptr, rac_in, out, &f.flow);
    kvllite_if4_cskvlpre_calc(&f.cmn, nullptr, pre_in, out, &f.flow);
    benchmark::DoNotOptimize(f.image.data());
  }
}
BENCHMARK(BM_DwgRacPreFills);

void BM_ExifIf4(benchmark::State& st) {
  Frame f(KVLLITE_CHIP_ID_OSPREY);
  Rec face(1012), dwg(388), kct(912), fd(5564), pcrop(136), db(76);
  std::vector<uint32_t> rec(324);
  // The slots are untyped and found by position, so a swapped pair would compile and be read as
  // the wrong record. Slots 0 and 1 share one record.
  void* in[14] = {f.normal.w.data(), f.normal.w.data(), face.w.data(), dwg.w.data(), f.met.w.data(),
                  f.pipe.w.data(),   kct.w.data(),      fd.w.data(),   pcrop.w.data(), db.w.data(),
                  &f.gain,           f.cae.w.data(),    f.hwkc.w.data(), f.target.w.data()};
  void* out[1] = {rec.data()};
  for (auto _ : st) {
    kvllite_if4_exif_calc(&f.cmn, nullptr, in, out, &f.flow);
    benchmark::DoNotOptimize(rec.data());
  }
}
BENCHMARK(BM_ExifIf4);

// Reuses the common frame but replaces its platform value and its 17-knot axis before the loop;
// the adaptor state s lives outside the loop and is carried over the iterations.
void BM_If3RegAdaptorF1(benchmark::State& st) {
  Frame f(KVLLITE_CHIP_ID_KESTREL);
  f.cmn.m_hw_platform = 800;
  // Count and knots change together: 33 knots 128 apart cover the same 0 to 4096 as the
  // constructor's 17 knots 256 apart.
  f.cmn.m_hw_related.knot_count = 33;
  for (uint32_t i = 0; i < 33; ++i) f.cmn.m_hw_related.y[i] = 128 * i;
  f.common.w[7639] = 1;
  // 12 by 9 gives the 108 blocks for which the constructor filled curves.
  f.stat.w[0] = 12;
  f.stat.w[1] = 9;
  f.stat.w[5807] = 4;
  int32_t crop[8] = {1280, 720};
  kvllite_if3_reg_adaptor_state_t s{};
  std::vector<uint32_t> reg(7554), gain(406);
  void* in[8] = {crop, f.stat.w.data(), f.met.w.data(), f.kc.w.data(), f.cae.w.data(), f.aitone.w.data(),
                 f.normal.w.data(), f.fus_fg.w.data()};
  void* out[2] = {reg.data(), gain.data()};
  for (auto _ : st) {
    adaptor_reg_calc(&f.cmn, &s, in, out, &f.flow);
    benchmark::DoNotOptimize(reg.data());
  }
}
BENCHMARK(BM_If3RegAdaptorF1);

void BM_TcyAdaptor(benchmark::State& st) {
  Frame f(KVLLITE_CHIP_ID_OSPREY);
  kvllite_tcy_adaptor_state_t s{};
  std::vector<uint32_t> tcy(64), tcy2(64);
  void* in[2] = {f.kc.w.data(), f.cae.w.data()};
  void* out[2] = {tcy.data(), tcy2.data()};
  for (auto _ : st) {
    adaptor_tcy_calc(&f.cmn, &s, in, out, &f.flow);
    benchmark::DoNotOptimize(tcy.data());
  }
}
BENCHMARK(BM_TcyAdaptor);

// Harrier's KVL image of a full and of a small layer of three: its
// local-contrast half is a fixed word map over the CSCE20 target, here of
// small words.
std::unique_ptr<Frame> harrier_frame(int32_t scale) {
  // The heap object keeps its address when the unique_ptr is returned, which the pointers inside
  // Frame depend on.
  auto l = std::make_unique<Frame>(KVLLITE_CHIP_ID_HARRIER);
  std::mt19937 rng(7);
  for (size_t i = 0; i < l->target.w.size(); ++i) l->target.w[i] = static_cast<int32_t>(rng() % 256);
  l->flow.total_scale_no = 3;
  l->flow.scale_index = scale;
  return l;
}

// Layer indices run from 0 to 2 here because harrier_frame sets three layers, so index 2 is the
// smallest one.
void harrier_layer(benchmark::State& st, int32_t scale) {
  auto l = harrier_frame(scale);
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
  auto l = harrier_frame(0);
  auto* cae = l->cae.as<kvllite_cae_out_t>();
  cae->bin_num = 65;
  // The added 0 to 49 stays below the step of 64, so y rises strictly while not being a straight
  // line: points 1 and 2 are 101 and 152, and point 63 is 4063, still under the closing 4095.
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
  // The values run past both ends of a byte, so the packer also meets such input: block 0 gives
  // -20 and block 7 gives 287 - 20 = 267.
  for (int b = 0; b < 108; ++b) luma[b] = (b * 41) % 300 - 20;
  for (auto _ : st) {
    kvllite_kvl_tc_pack_luma(img.data(), luma);
    benchmark::DoNotOptimize(img.data());
  }
}
BENCHMARK(BM_KvlBlockLumaWords);

// The CSCE20 state a dip pass block takes over from another each frame.
void BM_Csce20StateHandOver(benchmark::State& st) {
  // Both records are allocated once outside the loop, so only the copy of the whole state is
  // timed.
  auto a = std::make_unique<kvllite_csce20_state_t>();
  auto b = std::make_unique<kvllite_csce20_state_t>();
  for (auto _ : st) {
    kvllite_record_copy(b.get(), a.get(), sizeof(kvllite_csce20_state_t));
    benchmark::DoNotOptimize(b.get());
  }
}
BENCHMARK(BM_Csce20StateHandOver);

}  // namespace
