// Every word of the records and tuning these stages read taken from a set
// of extreme values: the stages stay defined (run under UBSan and ASan) and
// the codes they hand on stay codes where the hardware takes them.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "core/block_curves.h"
#include "global/aitone_global.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "global/kc_fusion.h"
#include "global/kc_target.h"
#include "global/kc_tpf.h"
#include "global/local_stat.h"
#include "kc_test_rig.h"
#include "pipeline/flow_info.h"
#include "prepro/ae.h"
#include "prepro/crop.h"
#include "prepro/lut.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

// Words from a set of ends: kFull for what the host hands in, kTuned for
// tuning words and the records earlier stages computed (their producers keep
// them near the code range).
enum Range { kFull, kTuned };
struct Words {
  std::mt19937 rng;
  explicit Words(uint32_t seed) : rng(seed) {}
  int32_t next(Range range) {
    static constexpr int32_t kEnds[] = {INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX, -4096, -1,   0,  1,
                                        2,         3,             17,            33,        100,   1023, 1024, 2048,
                                        4095,      4096,          5000,          102400};
    const uint32_t r = rng();
    if (r % 3 == 0) return static_cast<int32_t>(rng() % 4200);
    const size_t skip = range == kFull ? 0 : 4;
    return kEnds[skip + (r / 3) % (std::size(kEnds) - skip)];
  }
  // Fills a record word by word; float fields read these bits as floats.
  template <class T>
  void fill(T* p, Range range) {
    int32_t* w = reinterpret_cast<int32_t*>(p);
    for (size_t i = 0; i < sizeof(T) / 4; ++i) w[i] = next(range);
  }
};

struct Fuzz : kvltest::TuningRig {
  std::unique_ptr<kvllite_prepro_metering_t> met = std::make_unique<kvllite_prepro_metering_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_prepro_lut_t> lut = std::make_unique<kvllite_prepro_lut_t>();
  std::unique_ptr<kvllite_cae_state_t> cst = std::make_unique<kvllite_cae_state_t>();
  std::unique_ptr<kvllite_cae_out_t> cae = std::make_unique<kvllite_cae_out_t>();
  std::unique_ptr<kvllite_local_stat_t> ls = std::make_unique<kvllite_local_stat_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> blk = std::make_unique<kvllite_bce_blk_curves_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> fused = std::make_unique<kvllite_bce_blk_curves_t>();
  kvllite_prepro_ae_t ae{};
  kvllite_dwg_out_t dwg{};
  kvllite_prepro_crop_t crop{};
  kvllite_flow_info_t flow{};
  kvllite_kc_target_slot_t tslot{};
  kvllite_kc_target_out_t target{};
  kvllite_kc_tpf_slot_t pslot{};
  kvllite_kc_tpf_out_t tpf{};
  kvllite_hwkc_t hwkc{};
  kvllite_aitone_slot_t aslot{};
  kvllite_aitone_out_t ait{};

  void fill_all(Words& w) {
    w.fill(met.get(), kTuned);
    w.fill(pipe.get(), kFull);
    w.fill(stat.get(), kFull);
    // Hardware counts stay below the pixels of a frame; the bin axis is the
    // preprocessor's own set-up (the bin count may be anything).
    for (uint32_t& v : stat->gtm_luma_hist) v %= 1u << 24;
    for (auto& row : stat->bce_detail_hist)
      for (auto& b : row)
        for (uint32_t& v : b) v %= 1u << 24;
    const bool b33 = w.rng() % 2 == 0;
    stat->fwbce_curve_shift_bit = b33 ? 7 : 8;
    for (int32_t i = 0; i < 33; ++i) stat->bce_coarse_hist_x[i] = b33 ? std::min(128u * i, 4095u) : std::min(256u * i, 4095u);
    w.fill(lut.get(), kFull);
    w.fill(cst.get(), kTuned);
    w.fill(cae.get(), kTuned);
    w.fill(ls.get(), kTuned);
    // The local curves hand on codes.
    for (auto& row : blk->curve)
      for (auto& b : row)
        for (int32_t& v : b) v = static_cast<int32_t>(w.rng() % 4096);
    w.fill(&ae, kFull);
    w.fill(&dwg, kTuned);
    w.fill(&crop, kFull);
    w.fill(&tslot, kTuned);
    w.fill(&target, kTuned);
    w.fill(&pslot, kTuned);
    w.fill(&aslot, kTuned);
    w.fill(&ait, kTuned);
    w.fill(common.get(), kTuned);
    w.fill(flowp.get(), kTuned);
    w.fill(kc2.get(), kTuned);
    w.fill(global.get(), kTuned);
    w.fill(local.get(), kTuned);
    w.fill(gma.get(), kTuned);
    w.fill(gmanv.get(), kTuned);
    // Mode words from their own small ranges, so that every path runs.
    const auto pick = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(w.rng() % (hi - lo + 1)); };
    gmanv->w[KVLLITE_GMANV_GMA_SWITCH] = pick(7, 13);
    gmanv->w[KVLLITE_GMANV_DCP_GMA_MODE] = pick(0, 2);
    gmanv->w[KVLLITE_GMANV_DV_SRC] = pick(0, 1);
    kc2->w[KVLLITE_KC2_CORR_EN] = pick(0, 2);
    flowp->w[KVLLITE_FLOW_KC_ENABLE] = pick(0, 2);
    flowp->w[28] = pick(0, 1);
    local->w[KVLLITE_LOCAL_KC_FUS_MODE] = pick(-1, 3);
    local->w[11] = pick(-1, 3);
    local->w[209] = pick(-1, 2);
    local->w[246] = pick(0, 1);
    local->w[KVLLITE_LOCAL_RSV0_BASE + 0] = pick(0, 1);
    local->w[KVLLITE_LOCAL_RSV0_BASE + 13] = pick(-1, 2);
    local->w[KVLLITE_LOCAL_RSV0_BASE + 14] = pick(0, 3);
    local->w[KVLLITE_LOCAL_RSV0_BASE + 18] = pick(0, 3);
    local->w[KVLLITE_LOCAL_RSV1_BASE + 8] = pick(0, 2);
    local->w[KVLLITE_LOCAL_RSV1_BASE + 9] = pick(0, 1);
    local->w[KVLLITE_LOCAL_RSV1_BASE + 11] = pick(0, 3);
    local->w[KVLLITE_LOCAL_RSV1_BASE + 14] = pick(0, 1);
    local->w[KVLLITE_LOCAL_RSV2_BASE + 8] = pick(-1, 2);
    set_bceint(36, 18, pick(-1, 6));
    set_bceint(40, 12, pick(0, 1));
    set_bceint(40, 14, pick(0, 1));
    set_bceint(40, 15, pick(-1, 3));
    set_bceint(41, 6, pick(1, 2));
    set_bceint(30, 0, pick(0, 1));
    set_bceint(30, 16, pick(0, 4));
    set_bceint(33, 15, pick(0, 2));
    set_bceint(41, 4, pick(0, 1));
    met->is_aitone_on = pick(0, 1);
    met->is_gtm_linear = pick(0, 1);
    cae->cust_bg_en = static_cast<uint8_t>(pick(0, 1));
    // The crop record's ratios are doubles: keep them numbers.
    crop.sensor_ratio = crop.p1_ratio = crop.p2_ratio = 1.0 + (w.rng() % 100) / 10.0;
    cmn->m_hw_related.knot_count = static_cast<uint32_t>(w.next(kFull));
    prop.kc_enable = w.rng() % 2;
  }
  void run(uint32_t flow_enum, uint32_t word5) {
    flow.flow_enum = flow_enum;
    flow.drr_smooth_enable = word5;
    flow.is_bypass_ltm = word5;
    const kvllite_cae_in_t cin{met.get(), pipe.get(), nullptr, stat.get(), &dwg, &crop, &ae};
    local_stat_calc(cmn.get(), cst.get(), &cin, cae.get(), ls.get(), &flow);
    const kvllite_kc_target_in_t tin{met.get(), &ae, cae.get(), word5 ? &dwg : nullptr, pipe.get(), lut.get()};
    kvllite_kc_target_out_t* tp = &target;
    kvllite_calc_kc_target(cmn.get(), &tslot, &tin, &tp, &flow);
    const kvllite_kc_tpf_in_t pin{met.get(), &target, stat.get(), lut.get()};
    kvllite_kc_tpf_out_t* pp = &tpf;
    kvllite_calc_kc_tpf(cmn.get(), &pslot, &pin, &pp, &flow);
    const kvllite_kcfus_in_t fin{blk.get(), &tpf};
    const kvllite_kcfus_out_t fout{fused.get(), &hwkc};
    kvllite_calc_kcfus(cmn.get(), nullptr, &fin, &fout, &flow);
    const kvllite_aitone_in_t ain{pipe.get(), stat.get(), met.get(), cae.get()};
    kvllite_aitone_out_t* ap = &ait;
    kvllite_calc_aitone_global(cmn.get(), &aslot, &ain, &ap, &flow);
  }
};

TEST(KcFuzz, ExtremeWordsEverywhere) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    Words w(seed);
    Fuzz f;
    f.fill_all(w);
    // Every other frame with the log lines formatted.
    std::optional<kvltest::LogOn> log;
    if (seed % 2 == 1) log.emplace();
    for (uint32_t fl : {KVLLITE_FLOW_RESET, KVLLITE_FLOW_NORMAL, KVLLITE_FLOW_NORMAL}) f.run(fl, seed % 2);
    // The register codes the fills take: the fused block knots.
    const int32_t n = f.cmn->m_hw_related.knot_count == 33 ? 33 : 17;
    for (const auto& row : f.fused->curve)
      for (const auto& b : row)
        for (int32_t p = 0; p < n; ++p) {
          ASSERT_GE(b[p], 0) << seed;
          ASSERT_LE(b[p], 4095) << seed;
        }
  }
}

}  // namespace
