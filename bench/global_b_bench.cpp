// Per-frame costs of the KC stages, the AI-tone global curve and the local
// statistics at the sizes the passes run them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "frame/override_file.h"
#include "global/aitone_global.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "global/kc_fusion.h"
#include "global/kc_gamma.h"
#include "global/kc_target.h"
#include "global/kc_tpf.h"
#include "global/kc_tuning.h"
#include "global/local_stat.h"
#include "global/local_stat_steps.h"
#include "pipeline/flow_info.h"
#include "platform/axis.h"
#include "platform/config.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/crop.h"
#include "prepro/lut.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

// Every record of one pass, tuned so that every optional step runs.
struct Frame {
  // Frame owns these records, and cmn and the stage input blocks hold plain pointers to them, so
  // the Frame has to outlive every call.
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_kc2_param_t> kc2 = std::make_unique<kvllite_kc2_param_t>();
  std::unique_ptr<kvllite_global_param_t> global = std::make_unique<kvllite_global_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_gma_param_t> gma = std::make_unique<kvllite_gma_param_t>();
  std::unique_ptr<kvllite_gmanvram_param_t> gmanv = std::make_unique<kvllite_gmanvram_param_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_prepro_lut_t> lut = std::make_unique<kvllite_prepro_lut_t>();
  std::unique_ptr<kvllite_cae_state_t> cst = std::make_unique<kvllite_cae_state_t>();
  std::unique_ptr<kvllite_cae_out_t> cae = std::make_unique<kvllite_cae_out_t>();
  std::unique_ptr<kvllite_local_stat_t> ls = std::make_unique<kvllite_local_stat_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> tpf = std::make_unique<kvllite_bce_blk_curves_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> fused = std::make_unique<kvllite_bce_blk_curves_t>();
  kvllite_prop_info_t prop{};
  kvllite_prepro_metering_t met{};
  kvllite_prepro_ae_t ae{};
  kvllite_prepro_crop_t crop{};
  kvllite_dwg_out_t dwg{};
  kvllite_flow_info_t flow{};
  kvllite_kc_target_slot_t kslot{};
  kvllite_kc_target_out_t kout{};
  kvllite_kc_tpf_slot_t tslot{};
  kvllite_kc_tpf_out_t tout{};
  kvllite_hwkc_t hw{};
  kvllite_aitone_slot_t aslot{};
  kvllite_aitone_out_t aout{};

  // bins is the knot count, 17 or 33. Any value other than 33 gets the 17-knot spacing, so a new
  // size needs its own step and shift.
  explicit Frame(uint32_t bins) {
    kvllite_g_log_level.store(0);
    std::memset(cmn.get(), 0, sizeof(*cmn));
    std::memset(common.get(), 0, sizeof(*common));
    std::memset(flowp.get(), 0, sizeof(*flowp));
    std::memset(kc2.get(), 0, sizeof(*kc2));
    std::memset(global.get(), 0, sizeof(*global));
    std::memset(local.get(), 0, sizeof(*local));
    std::memset(gma.get(), 0, sizeof(*gma));
    std::memset(gmanv.get(), 0, sizeof(*gmanv));
    std::memset(pipe.get(), 0, sizeof(*pipe));
    std::memset(stat.get(), 0, sizeof(*stat));
    std::memset(lut.get(), 0, sizeof(*lut));
    std::memset(cst.get(), 0, sizeof(*cst));
    std::memset(cae.get(), 0, sizeof(*cae));
    std::memset(ls.get(), 0, sizeof(*ls));
    // These links come after the memsets; clearing cmn later would drop them all.
    cmn->p_common_param = common.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_kc2 = kc2.get();
    cmn->p_param_using_global = global.get();
    cmn->p_param_using_local = local.get();
    cmn->p_param_using_gma = gma.get();
    cmn->p_param_using_gmanvram = gmanv.get();
    cmn->p_tmp_param = &kvllite_tmp_param_default;
    prop.kc_enable = 1;
    // prop is a direct member, not a heap record, so moving a Frame would leave this pointer at
    // the old object. The benchmarks build each Frame in place.
    cmn->m_kvllite_prop_info = &prop;
    cmn->m_hw_related.knot_count = bins;
    flow.flow_enum = KVLLITE_FLOW_NORMAL;

    // Seeded with the knot count: repeated runs match, but the 17-knot and 33-knot cases work on
    // different random counts.
    std::mt19937 rng(bins);
    stat->fwbce_curve_bin_num = bins;
    // The shift is the base-2 logarithm of the step on the next line: 1 << 7 = 128 and 1 << 8 =
    // 256. Change the two together.
    stat->fwbce_curve_shift_bit = bins == 33 ? 7 : 8;
    const int32_t step = bins == 33 ? 128 : 256;
    for (uint32_t j = 0; j < bins; ++j) {
      // Both spacings end on 4096 (32 * 128 or 16 * 256), which is clipped to 4095, so the last
      // interval is one shorter than the others.
      stat->bce_coarse_hist_x[j] = std::min<uint32_t>(j * step, 4095u);
      met.bce_curve_evc_x[j] = static_cast<int32_t>(stat->bce_coarse_hist_x[j]);
    }
    for (uint32_t& h : stat->gtm_luma_hist) h = rng() % 1000;
    // Fills the first bins entries of each block; entries beyond them keep the zero from the
    // memset.
    for (auto& row : stat->bce_detail_hist)
      for (auto& blk : row)
        for (uint32_t j = 0; j < bins; ++j) blk[j] = rng() % 500;
    for (int32_t i = 0; i < 17; ++i) {
      const int32_t x = i < 16 ? 256 * i : 4095;
      cae->cae_curve_axis[i] = x;
      // The lift is largest at black and fades to nothing at white. For x = 1024 the foreground
      // adds 300 * 3071 / 4095 = 224 and gives 1248, while the background adds 74 and gives 1098.
      cae->cae_curve_fg[i] = cae->cae_curve_fg_copy[i] = std::min(x + 300 * (4095 - x) / 4095, 4095);
      cae->cae_curve_bg[i] = std::min(x + 100 * (4095 - x) / 4095, 4095);
    }
    std::memcpy(pipe->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, sizeof(pipe->ltm_x_axis));
    pipe->max_x = 4095;
    pipe->dark_tone = 500;
    pipe->dark_tone_th = 700;
    pipe->mid_tone = 1800;
    pipe->mid_tone_th = 2100;
    pipe->bright_tone = 3000;
    pipe->bright_tone_th = 3300;
    // The bright tones are the only background tones set here; the dark and mid ones stay zero.
    pipe->bright_tone_bg = 3000;
    pipe->bright_tone_th_bg = 3200;
    crop = kvllite_prepro_crop_t{};
    crop.kvl_width = 1920;
    crop.kvl_height = 1080;
    // A centred window of three quarters of each side: (1920 - 1440) / 2 = 240 and (1080 - 810) /
    // 2 = 135. The p2_ratio of 1.33 is close to 1920 / 1440.
    crop.crop_x_width = 1440;
    crop.crop_y_height = 810;
    crop.crop_x_start = 240;
    crop.crop_y_start = 135;
    crop.p2_ratio = 1.33;
    crop.total_user_ratio = 250;
    dwg.FGT = 1200;
    // The mean of the two targets around it: (1200 + 3000) / 2 = 2100. Keep it in step when either
    // changes.
    dwg.FGT_BGT_AVG = 2100;
    dwg.BGT = 3000;
    dwg.lfctrs_dr_idx = 1800;

    // Tuning: every mode of the local statistics on.
    int32_t* L = local->w;
    // Three filter taps 2, 12, 2, which add up to 16.
    common->w[6783] = 2;
    common->w[6784] = 12;
    common->w[6785] = 2;
    L[4] = 600;
    L[7] = 800;
    L[10] = 1024;
    // Five-entry tables laid end to end: words 12 to 16, 17 to 21 and 22 to 26, then 210 to 214
    // and 215 to 219. A longer loop would run each table into the next.
    for (int32_t k = 0; k < 5; ++k) {
      L[12 + k] = 1024 + 512 * k;
      L[17 + k] = 200 + 100 * k;
      L[22 + k] = 500 + 500 * k;
      L[210 + k] = 2 + 2 * k;
      L[215 + k] = 1100 + 100 * k;
    }
    L[209] = 1;
    L[246] = 1;
    for (int32_t k = 0; k < 6; ++k) L[247 + k] = 1000 + 10 * k;
    // Five tables of 145 entries back to back, words 734 to 1458. Table 2, entry 10 is word 1034
    // and gets 1024 + 100 + 3 = 1127; the remainder term keeps neighbouring entries from being all
    // equal.
    for (int32_t t = 0; t < 5; ++t)
      for (int32_t e = 0; e < 145; ++e) L[734 + 145 * t + e] = 1024 + 50 * t + e % 7;
    // r0, r1 and r2 are offsets into the same words as L, not separate storage.
    int32_t* r0 = L + KVLLITE_LOCAL_RSV0_BASE;
    int32_t* r1 = L + KVLLITE_LOCAL_RSV1_BASE;
    int32_t* r2 = L + KVLLITE_LOCAL_RSV2_BASE;
    r0[0] = 1;
    r0[12] = 1;
    r0[13] = 0;
    r0[14] = 2;
    r0[18] = 0;
    r1[8] = 1;
    r1[9] = 1;
    r1[11] = 1;
    r1[14] = 1;
    r2[8] = 1;
    met.full_lv = 120;
    met.full_lv_idx_low = 2;
    met.full_lv_idx_high = 3;
    met.full_lv_l = 20;
    met.full_lv_h = 30;

    // KC: DR stretch values and the dynamic target gamma of gma_switch 11.
    met.lv_dr_gctl_x = 300;
    met.lv_dr_mt_y = 520;
    met.kc_gctl_blend = 512;
    met.kc_mt_blend = 512;
    met.hist_low_pt = 260;
    met.glb_ref_pt = 1700;
    met.dr_mty_lut_bld_wgt = 300;
    met.tpf_speed = 30;
    met.bt_linear_reserve_x = 4094;
    for (int32_t& w : met.kc_curve_wt0) w = 512;
    for (int32_t& w : met.kc_curve_wt1) w = 512;
    int32_t* G = gmanv->w;
    G[KVLLITE_GMANV_GMA_SWITCH] = 11;
    // Both threshold lists rise strictly: -50 to 125 in steps of 25, and 500 to 2000 in steps of
    // 500.
    for (int32_t k = 0; k < 8; ++k) G[KVLLITE_GMANV_LV_THD8 + k] = -50 + 25 * k;
    for (int32_t k = 0; k < 4; ++k) G[KVLLITE_GMANV_DV_THD + k] = 500 * (k + 1);
    for (int32_t t = 0; t < 15; ++t) {
      // The 15 tables lie in two separate runs, five from TBL0 and ten from TBL5. Table 7, for
      // example, starts at TBL5 + 512 and holds the gamma axis raised by 70, capped at 4095.
      int32_t* tbl = G + (t < 5 ? KVLLITE_GMANV_TBL0 + 256 * t : KVLLITE_GMANV_TBL5 + 256 * (t - 5));
      for (int32_t i = 0; i < 256; ++i) tbl[i] = std::min(kvllite_kc_axes.gamma[i] + 10 * t, 4095);
    }
    G[KVLLITE_GMANV_TBL_LAST] = 4095;
    // This copy takes 257 entries, one more than each table above.
    for (int32_t i = 0; i < 257; ++i) G[KVLLITE_GMANV_REAL_GMA + i] = kvllite_kc_axes.gamma[i];
    gma->w[KVLLITE_GMA_TPF_SPEED] = 40;

    for (auto& row : tpf->curve)
      for (auto& blk : row)
        for (int32_t p = 0; p < 33; ++p) blk[p] = std::min(p * step, 4095);
    // Slope 1.5 until the cap: an axis value of 1000 gives 1500, and 2730 already gives 4095. The
    // fusion benchmark reads this curve as it stands, because it does not run the TPF stage first.
    for (int32_t i = 0; i < 129; ++i) tout.kc[i] = static_cast<uint32_t>(std::min(kvllite_axis129_at(i) * 3 / 2, 4095));
  }
};

// Passes no DWG record and no LUT record, and leaves the DCP gamma mode word at zero; the gamma
// switch benchmark below supplies all three.
void BM_KcTargetDr(benchmark::State& state) {
  Frame f(17);
  kvllite_kc_target_out_t* out = &f.kout;
  const kvllite_kc_target_in_t in{&f.met, &f.ae, f.cae.get(), nullptr, f.pipe.get(), nullptr};
  for (auto _ : state) {
    // The stage takes the address of a pointer to the output record, hence the local variable out.
    kvllite_calc_kc_target(f.cmn.get(), &f.kslot, &in, &out, &f.flow);
    benchmark::DoNotOptimize(f.kout.kc[64]);
  }
}
BENCHMARK(BM_KcTargetDr);

void BM_KcTargetGammaSwitch11(benchmark::State& state) {
  Frame f(17);
  // Set after the constructor, which clears gmanv and leaves this word at zero.
  f.gmanv->w[KVLLITE_GMANV_DCP_GMA_MODE] = 1;
  kvllite_kc_target_out_t* out = &f.kout;
  const kvllite_kc_target_in_t in{&f.met, &f.ae, f.cae.get(), &f.dwg, f.pipe.get(), f.lut.get()};
  for (auto _ : state) {
    kvllite_calc_kc_target(f.cmn.get(), &f.kslot, &in, &out, &f.flow);
    benchmark::DoNotOptimize(f.kout.kc[64]);
  }
}
BENCHMARK(BM_KcTargetGammaSwitch11);

void BM_KcTpf(benchmark::State& state) {
  Frame f(17);
  kvllite_kc_target_out_t* kout = &f.kout;
  kvllite_kc_tpf_out_t* tout = &f.tout;
  const kvllite_kc_target_in_t kin{&f.met, &f.ae, f.cae.get(), nullptr, f.pipe.get(), nullptr};
  const kvllite_kc_tpf_in_t in{&f.met, &f.kout, f.stat.get(), nullptr};
  // Runs the target stage once, untimed, because the TPF input points at kout, which would
  // otherwise still be zero.
  kvllite_calc_kc_target(f.cmn.get(), &f.kslot, &kin, &kout, &f.flow);
  int32_t k = 0;
  for (auto _ : state) {
    // Alternate the previous values so the regular smoothing runs every time.
    f.tslot.dc.dr_mt_y_iir = 1500 + (k & 1) * 200;
    // Even k gives 1500 and 200, odd k gives 1700 and 240, replacing whatever the previous call
    // left in these two fields.
    f.tslot.dc.dr_gctl_x_iir = 200 + (k & 1) * 40;
    ++k;
    kvllite_calc_kc_tpf(f.cmn.get(), &f.tslot, &in, &tout, &f.flow);
    benchmark::DoNotOptimize(f.tout.kc[64]);
  }
}
BENCHMARK(BM_KcTpf);

void BM_KcFusionLayer(benchmark::State& state) {
  // The benchmark argument sets the knot count, and through Frame the curve spacing and shift as
  // well.
  const uint32_t knots = static_cast<uint32_t>(state.range(0));
  Frame f(knots);
  // The flow word is set here because Frame sets kc_enable in prop alone.
  f.flowp->w[KVLLITE_FLOW_KC_ENABLE] = 1;
  f.local->w[KVLLITE_LOCAL_KC_FUS_MODE] = 2;
  const kvllite_kcfus_in_t in{f.tpf.get(), &f.tout};
  const kvllite_kcfus_out_t out{f.fused.get(), &f.hw};
  for (auto _ : state) {
    kvllite_calc_kcfus(f.cmn.get(), nullptr, &in, &out, &f.flow);
    benchmark::DoNotOptimize(f.fused->curve[4][5][6]);
  }
}
BENCHMARK(BM_KcFusionLayer)->Arg(17)->Arg(33);

void BM_AiToneGlobal(benchmark::State& state) {
  Frame f(17);
  f.met.is_aitone_on = 1;
  const int32_t mode = static_cast<int32_t>(state.range(0));
  // The offset selects word 18 of LUT block 36; the benchmark argument, 0 or 3, is written there
  // as the mode.
  f.common->w[KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * 36 + 18] = mode;
  f.common->w[KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * 40 + 12] = 1;
  f.common->w[KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * 29 + 7] = 1100;
  kvllite_aitone_out_t* out = &f.aout;
  const kvllite_aitone_in_t in{f.pipe.get(), f.stat.get(), &f.met, f.cae.get()};
  for (auto _ : state) {
    kvllite_calc_aitone_global(f.cmn.get(), &f.aslot, &in, &out, &f.flow);
    benchmark::DoNotOptimize(f.aout.glb_curve[64]);
  }
}
BENCHMARK(BM_AiToneGlobal)->Arg(0)->Arg(3);

void BM_LocalStatCalc(benchmark::State& state) {
  Frame f(static_cast<uint32_t>(state.range(0)));
  const kvllite_cae_in_t in{&f.met, f.pipe.get(), nullptr, f.stat.get(), &f.dwg, &f.crop, &f.ae};
  for (auto _ : state) {
    // cst and ls are reused without clearing, so each iteration starts from what the one before
    // left in them.
    local_stat_calc(f.cmn.get(), f.cst.get(), &in, f.cae.get(), f.ls.get(), &f.flow);
    benchmark::DoNotOptimize(f.ls->zoom_ehcmt);
  }
}
// 17 and 33 are the two sizes whose step and shift Frame works out correctly.
BENCHMARK(BM_LocalStatCalc)->Arg(17)->Arg(33);

}  // namespace
