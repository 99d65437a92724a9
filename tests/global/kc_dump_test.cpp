// The KC records and states carry everything the KC stages keep between
// frames: a chain restored from a dump frame continues bit for bit.
#include <gtest/gtest.h>

#include "core/block_curves.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "global/kc_fusion.h"
#include "global/kc_target.h"
#include "global/kc_tpf.h"
#include "kc_test_rig.h"
#include "pipeline/flow_info.h"
#include "prepro/ae.h"
#include "prepro/lut.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

// One KC chain with its own inputs, outputs and slots, so two instances share no frame state and
// can be compared field by field. History lives in kslot and tslot, plus whatever the stages read
// back from kout and tout; the remaining members are inputs or are written by the fusion step.
struct Chain : kvltest::TuningRig {
  kvllite_prepro_metering_t met{};
  kvllite_prepro_ae_t ae{};
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_cae_out_t> cae = std::make_unique<kvllite_cae_out_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_lut_t> lut = std::make_unique<kvllite_prepro_lut_t>();
  kvllite_dwg_out_t dwg{};
  kvllite_kc_target_slot_t kslot{};
  kvllite_kc_target_out_t kout{};
  kvllite_kc_tpf_slot_t tslot{};
  kvllite_kc_tpf_out_t tout{};
  std::unique_ptr<kvllite_bce_blk_curves_t> blk = std::make_unique<kvllite_bce_blk_curves_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> fused = std::make_unique<kvllite_bce_blk_curves_t>();
  kvllite_hwkc_t hw{};
  kvllite_flow_info_t flow{};

  // Setup depends on gamma alone, so two chains built with the same flag start with equal inputs
  // and tuning.
  explicit Chain(bool gamma) {
    std::memset(stat.get(), 0, sizeof(*stat));
    std::memset(cae.get(), 0, sizeof(*cae));
    std::memset(pipe.get(), 0, sizeof(*pipe));
    std::memset(lut.get(), 0, sizeof(*lut));
    stat->fwbce_curve_bin_num = 17;
    stat->fwbce_curve_shift_bit = 8;
    // Bins are 1 << 8 = 256 codes wide: bin 15 starts at 3840, and the last entry is 4095 instead
    // of 4096 to stay a 12-bit code. The cae curve equals its axis, which makes it an identity.
    for (int32_t i = 0; i < 17; ++i) {
      stat->bce_coarse_hist_x[i] = i < 16 ? 256u * i : 4095u;
      cae->cae_curve_axis[i] = cae->cae_curve_fg[i] = i < 16 ? 256 * i : 4095;
    }
    for (int32_t& w : met.kc_curve_wt0) w = 300;
    for (int32_t& w : met.kc_curve_wt1) w = 500;
    met.lv_dr_gctl_x = 280;
    met.lv_dr_mt_y = 450;
    met.kc_gctl_blend = 600;
    met.kc_mt_blend = 400;
    met.tpf_speed = 20;
    set_bceint(41, 4, 1);
    flowp->w[KVLLITE_FLOW_KC_ENABLE] = 1;
    local->w[KVLLITE_LOCAL_KC_FUS_MODE] = 2;
    // Identity at a 256-code step reaches 4095 at knot 16, so knots 17 to 32 are flat.
    for (auto& row : blk->curve)
      for (auto& b : row)
        for (int32_t p = 0; p < 33; ++p) b[p] = std::min(256 * p, 4095);
    if (gamma) {
      gmanv->w[KVLLITE_GMANV_DCP_GMA_MODE] = 1;
      gmanv->w[KVLLITE_GMANV_GMA_SWITCH] = 9;
      // Thresholds are 0, 30, 60, 90 and 120, one for each 256-entry table stored back to back
      // from TBL0. Table t is lifted by 40 * t, so picking another table changes the result.
      for (int32_t k = 0; k < 5; ++k) gmanv->w[KVLLITE_GMANV_LV_THD + k] = 30 * k;
      for (int32_t t = 0; t < 5; ++t)
        for (int32_t i = 0; i < 256; ++i) gmanv->w[KVLLITE_GMANV_TBL0 + 256 * t + i] = std::min(16 * i + 40 * t, 4095);
      gmanv->w[KVLLITE_GMANV_TBL_LAST] = 4095;
      for (int32_t i = 0; i < 257; ++i) gmanv->w[KVLLITE_GMANV_REAL_GMA + i] = std::min(16 * i, 4095);
      gma->w[KVLLITE_GMA_TPF_SPEED] = 30;
    }
  }
  // Metering is a pure function of f, with no random source or counter, so both chains see the
  // same inputs for the same frame number. At f = 10, hist_low_pt is 200 + 370 % 300 = 270.
  void frame(int32_t f) {
    met.hist_low_pt = 200 + (f * 37) % 300;
    met.glb_ref_pt = 1300 + (f * 91) % 700;
    met.full_lv = 100 + (f * 13) % 130;
    // The scale cycles through 1000, 1040 and 1080 per mille; at f = 10 it is 1040, so x = 1024
    // becomes 1064 after integer division.
    for (int32_t i = 0; i < 17; ++i)
      met.bce_curve_evc_x[i] = std::min(static_cast<int32_t>(stat->bce_coarse_hist_x[i]) * (1000 + f % 3 * 40) / 1000, 4095);
    // Only frame 0 resets. REUSE falls on frames 5, 12 and 19, so the flow that leans on earlier
    // results is exercised both before and after the restore at frame 10.
    flow.flow_enum = f == 0 ? KVLLITE_FLOW_RESET : (f % 7 == 5 ? KVLLITE_FLOW_REUSE : KVLLITE_FLOW_NORMAL);
    const kvllite_kc_target_in_t kin{&met, &ae, cae.get(), &dwg, pipe.get(), lut.get()};
    const kvllite_kc_tpf_in_t tin{&met, &kout, stat.get(), lut.get()};
    kvllite_kc_target_out_t* ko = &kout;
    kvllite_kc_tpf_out_t* to = &tout;
    // The order matters: tin points at kout and fin at tout, so each stage reads what the previous
    // one wrote in this same frame.
    kvllite_calc_kc_target(cmn.get(), &kslot, &kin, &ko, &flow);
    kvllite_calc_kc_tpf(cmn.get(), &tslot, &tin, &to, &flow);
    const kvllite_kcfus_in_t fin{blk.get(), &tout};
    const kvllite_kcfus_out_t fout{fused.get(), &hw};
    kvllite_calc_kcfus(cmn.get(), nullptr, &fin, &fout, &flow);
  }
  // The record points at the live object and copies nothing, so v must outlive it; the same helper
  // therefore describes both the source and the destination of a restore.
  template <class T>
  static kvltest::DumpRec rec(uint32_t tag, T& v) {
    return {tag, &v, static_cast<uint32_t>(sizeof(T))};
  }
};

TEST(KcDump, ChainContinuesBitIdenticalAfterARestore) {
  for (bool gamma : {false, true}) {
    Chain a(gamma);
    Chain b(gamma);
    for (int32_t f = 0; f < 10; ++f) a.frame(f);
    const kvltest::DumpRec src[] = {Chain::rec(44, a.kout), Chain::rec(90, a.kslot.state), Chain::rec(78, a.kslot.dc),
                                    Chain::rec(45, a.tout), Chain::rec(91, a.tslot.state), Chain::rec(79, a.tslot.dc)};
    // Tags and order mirror src, but the pointers lead into b. Neither hw nor the fused curves are
    // listed, so b has to recompute them.
    const kvltest::DumpRec dst[] = {Chain::rec(44, b.kout), Chain::rec(90, b.kslot.state), Chain::rec(78, b.kslot.dc),
                                    Chain::rec(45, b.tout), Chain::rec(91, b.tslot.state), Chain::rec(79, b.tslot.dc)};
    ASSERT_EQ(kvltest::dump_round_trip(src, dst), 6u);
    // Chain b has run no frame before this loop and never sees the reset of frame 0, so any
    // history missing from the six records shows up as a mismatch here.
    for (int32_t f = 10; f < 20; ++f) {
      a.frame(f);
      b.frame(f);
      ASSERT_EQ(std::memcmp(&a.kout, &b.kout, sizeof(a.kout)), 0) << gamma << " " << f;
      // The whole slot is compared although only its state and dc parts were dumped, so history
      // kept elsewhere in the slot would also be caught.
      ASSERT_EQ(std::memcmp(&a.kslot, &b.kslot, sizeof(a.kslot)), 0) << f;
      ASSERT_EQ(std::memcmp(&a.tout, &b.tout, sizeof(a.tout)), 0) << f;
      ASSERT_EQ(std::memcmp(&a.tslot, &b.tslot, sizeof(a.tslot)), 0) << f;
      ASSERT_EQ(std::memcmp(&a.hw, &b.hw, sizeof(a.hw)), 0) << f;
    }
  }
}

}  // namespace
