// Pinned results of the global stages: a 64-bit FNV-1a hash of every output
// record and state after a few frames, on realistic fixtures and on seeded
// random valid frames. Any change in a result bit changes a hash; the pinned
// values were computed before the stages were tuned for speed, so a faster
// stage must keep them all.
//
// KVL_GOLDEN_PRINT=1 prints the hashes instead of checking them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "core/tuning_views.h"
#include "frame/override_file.h"
#include "global/aitone_global.h"
#include "global/cae.h"
#include "global/cg_cam_evdiff.h"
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
#include "platform/gamma.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/crop.h"
#include "prepro/dbkey.h"
#include "prepro/lut.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

// Running 64-bit FNV-1a state: each byte is XORed in and then the state is multiplied, with
// unsigned wrap-around. The result depends on the order of the records, so hashing the same
// records in another order gives another value.
struct Fnv {
  uint64_t h = 14695981039346656037ull;
  void add(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  template <class T>
  void rec(const T& v) {
    // Hashes the record as it lies in memory, padding included. Adding or moving a field therefore
    // changes the pins even when no computed value does.
    add(&v, sizeof(T));
  }
};

bool print_mode() {
  const char* e = std::getenv("KVL_GOLDEN_PRINT");
  // Just the first character counts, so any value that begins with 1 switches printing on.
  return e != nullptr && e[0] == '1';
}

void check(const char* name, int32_t seed, uint64_t got, uint64_t want) {
  // In print mode nothing is compared and the test passes. The lines have the form of the pin
  // tables, suffix included, so they can be copied into them.
  if (print_mode()) {
    std::printf("GOLDEN %s %d 0x%016llxull\n", name, seed, static_cast<unsigned long long>(got));
    return;
  }
  EXPECT_EQ(got, want) << name << " seed " << seed;
}

// Returns a record with every byte 0. The memset covers padding, which value initialisation need
// not clear and which Fnv::rec hashes.
template <class T>
std::unique_ptr<T> zeroed() {
  auto p = std::make_unique<T>();
  std::memset(static_cast<void*>(p.get()), 0, sizeof(T));
  return p;
}

// ---------------------------------------------------------------- group B

// The records of one pass with every optional step of the KC stages and the
// local statistics on; seed 0 is the hand-tuned fixture, other seeds draw
// the statistics, thresholds, crop and modes at random within their ranges.
struct FrameB {
  std::unique_ptr<kvllite_cmn_t> cmn = zeroed<kvllite_cmn_t>();
  std::unique_ptr<kvllite_common_param_t> common = zeroed<kvllite_common_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = zeroed<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_kc2_param_t> kc2 = zeroed<kvllite_kc2_param_t>();
  std::unique_ptr<kvllite_global_param_t> global = zeroed<kvllite_global_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = zeroed<kvllite_local_param_t>();
  std::unique_ptr<kvllite_gma_param_t> gma = zeroed<kvllite_gma_param_t>();
  std::unique_ptr<kvllite_gmanvram_param_t> gmanv = zeroed<kvllite_gmanvram_param_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = zeroed<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = zeroed<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_prepro_lut_t> lut = zeroed<kvllite_prepro_lut_t>();
  std::unique_ptr<kvllite_cae_state_t> cst = zeroed<kvllite_cae_state_t>();
  std::unique_ptr<kvllite_cae_out_t> cae = zeroed<kvllite_cae_out_t>();
  std::unique_ptr<kvllite_local_stat_t> ls = zeroed<kvllite_local_stat_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> tpf = zeroed<kvllite_bce_blk_curves_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> fused = zeroed<kvllite_bce_blk_curves_t>();
  std::unique_ptr<kvllite_kc_target_slot_t> kslot = zeroed<kvllite_kc_target_slot_t>();
  std::unique_ptr<kvllite_kc_target_out_t> kout = zeroed<kvllite_kc_target_out_t>();
  std::unique_ptr<kvllite_kc_tpf_slot_t> tslot = zeroed<kvllite_kc_tpf_slot_t>();
  std::unique_ptr<kvllite_kc_tpf_out_t> tout = zeroed<kvllite_kc_tpf_out_t>();
  std::unique_ptr<kvllite_hwkc_t> hw = zeroed<kvllite_hwkc_t>();
  std::unique_ptr<kvllite_aitone_slot_t> aslot = zeroed<kvllite_aitone_slot_t>();
  std::unique_ptr<kvllite_aitone_out_t> aout = zeroed<kvllite_aitone_out_t>();
  std::unique_ptr<kvllite_prepro_metering_t> met = zeroed<kvllite_prepro_metering_t>();
  std::unique_ptr<kvllite_prepro_ae_t> ae = zeroed<kvllite_prepro_ae_t>();
  std::unique_ptr<kvllite_prepro_crop_t> crop = zeroed<kvllite_prepro_crop_t>();
  std::unique_ptr<kvllite_dwg_out_t> dwg = zeroed<kvllite_dwg_out_t>();
  std::unique_ptr<kvllite_flow_info_t> flow = zeroed<kvllite_flow_info_t>();
  kvllite_prop_info_t prop{};
  std::mt19937 rng;

  // Draws from lo to hi, both included: pick(3, 5) adds 0, 1 or 2 to 3. hi must not be below lo.
  // Each call takes one number from the generator, so adding, dropping or reordering a draw shifts
  // all later ones and with them the pinned hashes.
  int32_t pick(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1)); }

  // The bin count goes into the seed, so the 17-bin and 33-bin frames of one seed use different
  // random streams. Seed 0 has fixed settings, yet its histograms still come from the generator.
  FrameB(uint32_t bins, int32_t seed) : rng(static_cast<uint32_t>(seed) * 7919u + bins) {
    kvllite_g_log_level.store(0);
    const bool rnd = seed != 0;
    cmn->p_common_param = common.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_kc2 = kc2.get();
    cmn->p_param_using_global = global.get();
    cmn->p_param_using_local = local.get();
    cmn->p_param_using_gma = gma.get();
    cmn->p_param_using_gmanvram = gmanv.get();
    // This points to a shared default object, while the other parameter groups belong to the
    // frame.
    cmn->p_tmp_param = &kvllite_tmp_param_default;
    prop.kc_enable = 1;
    cmn->m_kvllite_prop_info = &prop;
    cmn->m_hw_related.knot_count = bins;
    flow->flow_enum = KVLLITE_FLOW_NORMAL;

    stat->fwbce_curve_bin_num = bins;
    // The shift has to match the knot distance below: 1 << 7 is 128 for 33 bins and 1 << 8 is 256
    // for 17.
    stat->fwbce_curve_shift_bit = bins == 33 ? 7 : 8;
    const int32_t step = bins == 33 ? 128 : 256;
    for (uint32_t j = 0; j < bins; ++j) {
      // The last knot would be 32 * 128 or 16 * 256, both 4096, so it is cut to the largest code.
      stat->bce_coarse_hist_x[j] = std::min<uint32_t>(j * step, 4095u);
      met->bce_curve_evc_x[j] = static_cast<int32_t>(stat->bce_coarse_hist_x[j]);
    }
    const uint32_t hmax = rnd ? 1u + rng() % 200000u : 1000u;
    for (uint32_t& h : stat->gtm_luma_hist) h = rng() % hmax;
    const uint32_t bmax = rnd ? 1u + rng() % 50000u : 500u;
    // Just the first bins entries of each block are filled; the others stay 0. In random frames
    // about one entry in five is empty on purpose.
    for (auto& row : stat->bce_detail_hist)
      for (auto& blk : row)
        for (uint32_t j = 0; j < bins; ++j) blk[j] = (rnd && rng() % 5 == 0) ? 0u : rng() % bmax;
    const int32_t lift_fg = rnd ? pick(-400, 900) : 300;
    const int32_t lift_bg = rnd ? pick(-400, 600) : 100;
    for (int32_t i = 0; i < 17; ++i) {
      const int32_t x = i < 16 ? 256 * i : 4095;
      cae->cae_curve_axis[i] = x;
      // The lift fades to nothing at 4095, and the factor (i > 0) keeps the first point at 0. For
      // x = 1024 and a lift of 300 the point is 1024 + 300 * 3071 / 4095 = 1248. The clamp matters
      // for the negative lifts of random frames.
      cae->cae_curve_fg[i] = cae->cae_curve_fg_copy[i] = std::clamp(x + lift_fg * (4095 - x) / 4095 * (i > 0), 0, 4095);
      cae->cae_curve_bg[i] = std::clamp(x + lift_bg * (4095 - x) / 4095 * (i > 0), 0, 4095);
    }
    cae->is_bce_bg = rnd ? rng() % 2 : 0;
    std::memcpy(pipe->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, sizeof(pipe->ltm_x_axis));
    pipe->max_x = 4095;
    pipe->dark_tone = 500;
    pipe->dark_tone_th = 700;
    pipe->mid_tone = 1800;
    pipe->mid_tone_th = 2100;
    pipe->bright_tone = 3000;
    pipe->bright_tone_th = 3300;
    pipe->bright_tone_bg = 3000;
    pipe->bright_tone_th_bg = 3200;
    crop->kvl_width = 1920;
    crop->kvl_height = 1080;
    // The size is drawn first and the start from what remains, so the crop stays inside 1920 x
    // 1080. The fixture's 1440 x 810 window is centred: (1920 - 1440) / 2 = 240 and (1080 - 810) /
    // 2 = 135.
    crop->crop_x_width = rnd ? pick(200, 1920) : 1440;
    crop->crop_y_height = rnd ? pick(100, 1080) : 810;
    crop->crop_x_start = rnd ? pick(0, 1920 - crop->crop_x_width) : 240;
    crop->crop_y_start = rnd ? pick(0, 1080 - crop->crop_y_height) : 135;
    crop->p2_ratio = rnd ? 1.0 + pick(0, 300) / 100.0 : 1.33;
    crop->total_user_ratio = rnd ? pick(100, 800) : 250;
    if (rnd) {
      const int32_t a = pick(0, 4095), b = pick(0, 4095);
      // Sorting the two draws keeps FGT at or below BGT, with the average between them.
      dwg->FGT = std::min(a, b);
      dwg->BGT = std::max(a, b);
      dwg->FGT_BGT_AVG = (dwg->FGT + dwg->BGT) / 2;
      dwg->lfctrs_dr_idx = pick(0, 4095);
    } else {
      dwg->FGT = 1200;
      dwg->FGT_BGT_AVG = 2100;
      dwg->BGT = 3000;
      dwg->lfctrs_dr_idx = 1800;
    }

    int32_t* L = local->w;
    // These three words are the taps of the bin filter that the filter-tap pins overwrite. The
    // fixture's 2, 12, 2 add up to 16; random draws can give other sums, zero included.
    common->w[6783] = rnd ? pick(0, 8) : 2;
    common->w[6784] = rnd ? pick(0, 16) : 12;
    common->w[6785] = rnd ? pick(0, 8) : 2;
    L[4] = 600;
    L[7] = 800;
    L[10] = 1024;
    // Each of these five-entry runs rises with k, so the runs that serve as axes are in ascending
    // order.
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
    // Five tables of 145 words each, from word 734 to 1458. They lie 50 apart and ripple with e %
    // 7, so reading a neighbouring table or cell gives a different value.
    for (int32_t t = 0; t < 5; ++t)
      for (int32_t e = 0; e < 145; ++e) L[734 + 145 * t + e] = 1024 + 50 * t + e % 7;
    int32_t* r0 = L + KVLLITE_LOCAL_RSV0_BASE;
    int32_t* r1 = L + KVLLITE_LOCAL_RSV1_BASE;
    int32_t* r2 = L + KVLLITE_LOCAL_RSV2_BASE;
    r0[0] = 1;
    r0[12] = rnd ? pick(0, 1) : 1;
    r0[13] = 0;
    r0[14] = rnd ? pick(0, 2) : 2;
    // For seed 0 the && stops before the generator is asked, so the fixture takes no draw here.
    r0[15] = rnd && rng() % 2 ? pick(1000, 4095) : 0;
    r0[18] = rnd ? pick(0, 3) : 0;
    r1[8] = rnd ? pick(0, 2) : 1;
    r1[9] = rnd ? pick(0, 1) : 1;
    r1[11] = 1;
    r1[12] = rnd ? pick(0, 1200) : 0;
    r1[13] = rnd ? pick(800, 2000) : 0;
    r1[14] = rnd ? pick(0, 1) : 1;
    r2[8] = 1;
    // The two indices and the two limits below stay fixed while full_lv varies, so random frames
    // put the level on either side of the limits 20 and 30.
    met->full_lv = rnd ? pick(-20, 180) : 120;
    met->full_lv_idx_low = 2;
    met->full_lv_idx_high = 3;
    met->full_lv_l = 20;
    met->full_lv_h = 30;

    met->lv_dr_gctl_x = rnd ? pick(0, 1000) : 300;
    met->lv_dr_mt_y = rnd ? pick(0, 2000) : 520;
    met->kc_gctl_blend = rnd ? pick(0, 1024) : 512;
    met->kc_mt_blend = rnd ? pick(0, 1024) : 512;
    met->hist_low_pt = rnd ? pick(0, 1000) : 260;
    met->glb_ref_pt = rnd ? pick(1000, 3000) : 1700;
    met->dr_mty_lut_bld_wgt = rnd ? pick(0, 1024) : 300;
    met->tpf_speed = rnd ? pick(0, 64) : 30;
    met->bt_linear_reserve_x = 4094;
    for (int32_t& w : met->kc_curve_wt0) w = rnd ? pick(0, 1024) : 512;
    for (int32_t& w : met->kc_curve_wt1) w = rnd ? pick(0, 1024) : 512;
    int32_t* G = gmanv->w;
    G[KVLLITE_GMANV_GMA_SWITCH] = 11;
    // Eight rising thresholds from -50 to 125.
    for (int32_t k = 0; k < 8; ++k) G[KVLLITE_GMANV_LV_THD8 + k] = -50 + 25 * k;
    for (int32_t k = 0; k < 4; ++k) G[KVLLITE_GMANV_DV_THD + k] = 500 * (k + 1);
    const int32_t gstep = rnd ? pick(1, 40) : 10;
    for (int32_t t = 0; t < 15; ++t) {
      // The 15 tables lie in two separate blocks: numbers 0 to 4 start at the first base, 5 to 14
      // at the second, with 256 words each.
      int32_t* tbl = G + (t < 5 ? KVLLITE_GMANV_TBL0 + 256 * t : KVLLITE_GMANV_TBL5 + 256 * (t - 5));
      // Table t is the gamma axis raised by gstep * t and capped at 4095, so a higher table is
      // never below a lower one at the same point.
      for (int32_t i = 0; i < 256; ++i) tbl[i] = std::min(kvllite_kc_axes.gamma[i] + gstep * t, 4095);
    }
    G[KVLLITE_GMANV_TBL_LAST] = 4095;
    for (int32_t i = 0; i < 257; ++i) G[KVLLITE_GMANV_REAL_GMA + i] = kvllite_kc_axes.gamma[i];
    gma->w[KVLLITE_GMA_TPF_SPEED] = 40;

    // Near-identity block curves. All 33 points are written for either bin count; with 17 bins the
    // step is 256, so points from 16 on sit at the cap of 4095.
    for (auto& row : tpf->curve)
      for (auto& blk : row)
        for (int32_t p = 0; p < 33; ++p) blk[p] = std::min(p * step + (rnd ? pick(0, 60) : 0), 4095);
    for (int32_t i = 0; i < 129; ++i)
      tout->kc[i] = static_cast<uint32_t>(std::min(kvllite_axis129_at(i) * 3 / 2, 4095));
  }
  // The next frame's statistics: a small drift of the histograms and the EV.
  void next_frame() {
    // Empty bins stay empty and take no draw, while filled ones grow by 0 to 6. The number of
    // draws therefore depends on how many bins are filled.
    for (auto& row : stat->bce_detail_hist)
      for (auto& blk : row)
        for (uint32_t& v : blk) v = v == 0 ? 0 : v + rng() % 7;
    for (uint32_t& h : stat->gtm_luma_hist) h += rng() % 11;
    // Fixed steps move the level points every frame, so the temporal parts of the stages have a
    // change to follow.
    met->lv_dr_mt_y += 40;
    met->lv_dr_gctl_x += 9;
  }
};

// Each pin table and the filter-tap table must have this many rows. A missing row would be filled
// with zeros by the language instead of being reported.
constexpr int32_t kSeeds = 6;
// Three frames let state written by one frame influence the next two.
constexpr int32_t kFrames = 3;

struct Pin {
  const char* name;
  uint64_t want[kSeeds];
};

// Takes a plain function pointer, so a lambda passed here must not capture anything.
void run_pins(const Pin& p, uint64_t (*fn)(int32_t)) {
  for (int32_t s = 0; s < kSeeds; ++s) check(p.name, s, fn(s), p.want[s]);
}

uint64_t local_stat_hash(uint32_t bins, int32_t seed) {
  FrameB f(bins, seed);
  // The input block holds raw pointers into the frame, so changes made by next_frame() reach the
  // following call without rebuilding it.
  const kvllite_cae_in_t in{f.met.get(), f.pipe.get(), nullptr, f.stat.get(), f.dwg.get(), f.crop.get(), f.ae.get()};
  Fnv h;
  for (int32_t k = 0; k < kFrames; ++k) {
    // The state record is passed in again each time and hashed with the result, so a difference in
    // carried state is caught even when the visible output still agrees. One hash covers all
    // frames and does not tell which one differed.
    local_stat_calc(f.cmn.get(), f.cst.get(), &in, f.cae.get(), f.ls.get(), f.flow.get());
    h.rec(*f.ls);
    h.rec(*f.cst);
    f.next_frame();
  }
  return h.h;
}

// Filter taps at the edges of the 64-bit range of the bin filter: just below
// the bound (largest sums in 64 bits), just above it, and far beyond it.
uint64_t local_stat_taps_hash(int32_t seed) {
  static constexpr int32_t kTaps[kSeeds][3] = {{1 << 28, -(1 << 29), (1 << 28) - 1},
                                               {-(1 << 29), (1 << 28) - 1, -(1 << 28)},
                                               {1 << 29, 1 << 29, 1},
                                               {2147483647, 2147483647, 2147483647},
                                               {-2147483647 - 1, 2147483647, -2147483647 - 1},
                                               {7, -3, 1 << 20}};
  // Adding 100 takes these frames away from the plain local-statistics seeds and makes seed 0 a
  // random frame too. Even seeds use 17 bins and odd ones 33.
  FrameB f(seed % 2 == 0 ? 17 : 33, seed + 100);
  // Counts divisible by 3 are mirrored to the top of the 32-bit range: 30 becomes 4294967265 and 0
  // becomes the largest value. Large and small counts then meet under the same taps.
  for (auto& row : f.stat->bce_detail_hist)
    for (auto& blk : row)
      for (uint32_t& v : blk) v = v % 3 == 0 ? 0xffffffffu - v : v;
  // This has to follow the frame's constructor, which writes its own taps to the same words.
  for (int32_t k = 0; k < 3; ++k) f.common->w[6783 + k] = kTaps[seed][k];
  const kvllite_cae_in_t in{f.met.get(), f.pipe.get(), nullptr, f.stat.get(), f.dwg.get(), f.crop.get(), f.ae.get()};
  local_stat_calc(f.cmn.get(), f.cst.get(), &in, f.cae.get(), f.ls.get(), f.flow.get());
  Fnv h;
  // Just the filtered histogram is hashed, after a single frame, so these pins isolate the filter
  // from the other local statistics.
  h.rec(f.ls->local_lpf_hist);
  return h.h;
}

// Runs target, TPF and fusion in turn. Each stage reads the previous one's output through the
// shared records, so the order of the three calls is part of the pinned result. The gma11 flag
// sets the gamma mode word and supplies the DWG and LUT records, which are null otherwise.
uint64_t kc_hash(int32_t seed, bool gma11) {
  FrameB f(17, seed);
  if (gma11) f.gmanv->w[KVLLITE_GMANV_DCP_GMA_MODE] = 1;
  // The stages take the address of an output pointer, so named local pointers are needed here.
  kvllite_kc_target_out_t* kout = f.kout.get();
  kvllite_kc_tpf_out_t* tout = f.tout.get();
  const kvllite_kc_target_in_t kin{f.met.get(),  f.ae.get(),   f.cae.get(),
                                   gma11 ? f.dwg.get() : nullptr, f.pipe.get(), gma11 ? f.lut.get() : nullptr};
  const kvllite_kc_tpf_in_t tin{f.met.get(), f.kout.get(), f.stat.get(), nullptr};
  // Both words must be set before the loop, since the stages read their tuning on the first frame
  // already.
  f.flowp->w[KVLLITE_FLOW_KC_ENABLE] = 1;
  f.local->w[KVLLITE_LOCAL_KC_FUS_MODE] = 2;
  const kvllite_kcfus_in_t fin{f.tpf.get(), f.tout.get()};
  const kvllite_kcfus_out_t fout{f.fused.get(), f.hw.get()};
  Fnv h;
  for (int32_t k = 0; k < kFrames; ++k) {
    kvllite_calc_kc_target(f.cmn.get(), f.kslot.get(), &kin, &kout, f.flow.get());
    h.rec(*f.kout);
    // The slots carry each stage's state from frame to frame; hashing them catches a drift that
    // has not yet reached an output.
    h.rec(*f.kslot);
    kvllite_calc_kc_tpf(f.cmn.get(), f.tslot.get(), &tin, &tout, f.flow.get());
    h.rec(*f.tout);
    h.rec(*f.tslot);
    kvllite_calc_kcfus(f.cmn.get(), nullptr, &fin, &fout, f.flow.get());
    h.rec(*f.fused);
    h.rec(*f.hw);
    f.next_frame();
  }
  return h.h;
}

// Runs the AiTone stage over the drifting frames; the mode word is the one setting that differs
// between its two pin tables.
uint64_t aitone_hash(int32_t seed, int32_t mode) {
  FrameB f(17, seed);
  f.met->is_aitone_on = 1;
  // The tuning group is addressed as runs of KVLLITE_BCEINT_LUT_WORDS words, so this is word 18 of
  // run 36, counted from 0.
  f.common->w[KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * 36 + 18] = mode;
  f.common->w[KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * 40 + 12] = 1;
  f.common->w[KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * 29 + 7] = 1100;
  kvllite_aitone_out_t* out = f.aout.get();
  const kvllite_aitone_in_t in{f.pipe.get(), f.stat.get(), f.met.get(), f.cae.get()};
  Fnv h;
  for (int32_t k = 0; k < kFrames; ++k) {
    kvllite_calc_aitone_global(f.cmn.get(), f.aslot.get(), &in, &out, f.flow.get());
    h.rec(*f.aout);
    h.rec(*f.aslot);
    f.next_frame();
  }
  return h.h;
}

// ---------------------------------------------------------------- group A

struct FrameA {
  std::unique_ptr<kvllite_cmn_t> cmn = zeroed<kvllite_cmn_t>();
  std::unique_ptr<kvllite_aitm_param_t> aitm = zeroed<kvllite_aitm_param_t>();
  std::unique_ptr<kvllite_common_param_t> common = zeroed<kvllite_common_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = zeroed<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_global_param_t> global = zeroed<kvllite_global_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = zeroed<kvllite_local_param_t>();
  std::unique_ptr<kvllite_face_param_t> face = zeroed<kvllite_face_param_t>();
  std::unique_ptr<kvllite_cg_state_t> cg = zeroed<kvllite_cg_state_t>();
  std::unique_ptr<kvllite_cae_state_t> cae = zeroed<kvllite_cae_state_t>();
  std::unique_ptr<kvllite_cae_out_t> cae_out = zeroed<kvllite_cae_out_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = zeroed<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = zeroed<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_ae_t> ae = zeroed<kvllite_prepro_ae_t>();
  std::unique_ptr<kvllite_prepro_metering_t> met = zeroed<kvllite_prepro_metering_t>();
  std::unique_ptr<kvllite_prepro_crop_t> crop = zeroed<kvllite_prepro_crop_t>();
  std::unique_ptr<kvllite_prepro_dbkey_t> db = zeroed<kvllite_prepro_dbkey_t>();
  std::unique_ptr<kvllite_dwg_out_t> dwg = zeroed<kvllite_dwg_out_t>();
  std::unique_ptr<kvllite_flow_info_t> flow = zeroed<kvllite_flow_info_t>();
  // Owns the small map that stat->kvlso points into. Later code changes its values in place;
  // resizing it could move the storage and leave that pointer dangling.
  std::vector<uint16_t> slm;
  std::mt19937 rng;

  int32_t pick(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1)); }

  // Builds a frame for the DWG, histogram and CAE pins. Unlike FrameB it has a small map of its
  // own and the default LTM axis in place of the linear one.
  explicit FrameA(int32_t seed) : rng(5u + static_cast<uint32_t>(seed) * 104729u) {
    kvllite_g_log_level.store(0);
    aeutil_g_log_level.store(0);
    const bool rnd = seed != 0;
    cmn->p_param_using_aitm = aitm.get();
    cmn->p_common_param = common.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_global = global.get();
    cmn->p_param_using_local = local.get();
    cmn->p_param_using_face = face.get();
    const uint32_t wd = rnd ? static_cast<uint32_t>(pick(16, 200)) : 160u;
    const uint32_t ht = rnd ? static_cast<uint32_t>(pick(12, 150)) : 120u;
    slm.resize(static_cast<size_t>(wd) * ht);
    for (int i = 0; i < 129; ++i) stat->gtm_luma_hist[i] = rng() % 4000;
    const uint32_t lo = rnd ? rng() % 2000 : 0;
    // Values run from lo to 4095. Random frames have lo up to 1999, so some maps have no dark
    // samples at all.
    for (uint16_t& v : slm) v = static_cast<uint16_t>(lo + rng() % (4096 - lo));
    stat->kvlso = slm.data();
    stat->kvlso_wd = wd;
    stat->kvlso_ht = ht;
    kvllite_stat_write_defaults(stat.get());
    crop->kvl_width = 1920;
    crop->kvl_height = 1080;
    crop->crop_x_width = rnd ? pick(100, 1920) : 1600;
    crop->crop_y_height = rnd ? pick(60, 1080) : 900;
    crop->crop_x_start = rnd ? pick(0, 1920 - crop->crop_x_width) : 160;
    crop->crop_y_start = rnd ? pick(0, 1080 - crop->crop_y_height) : 90;
    std::memcpy(pipe->ltm_x_axis, KVLLITE_DEFAULT_LTM_X_AXIS, sizeof(pipe->ltm_x_axis));
    pipe->evc_curve_enable = 1;
    pipe->max_x = 4095;
    const int32_t dt = rnd ? pick(300, 1500) : 1000;
    // Each tone starts at least 100 above the one before. dt ends at 1500 and mt at 2800, so the
    // ranges 2800 and 3900 always leave room for the next draw.
    const int32_t mt = rnd ? pick(dt + 100, 2800) : 2000;
    const int32_t bt = rnd ? pick(mt + 100, 3900) : 3000;
    // The four variants of each tone start out equal, so they do not disagree within a fresh
    // frame.
    pipe->dark_tone = pipe->dark_tone_th = pipe->dark_tone_bg = pipe->dark_tone_th_bg = dt;
    pipe->mid_tone = pipe->mid_tone_th = pipe->mid_tone_bg = pipe->mid_tone_th_bg = mt;
    pipe->bright_tone = pipe->bright_tone_th = pipe->bright_tone_bg = pipe->bright_tone_th_bg = bt;
    // The linear tones are derived from the same mt and bt, which keeps both forms consistent.
    pipe->mid_tone_lnr = kvllite_linear_of(mt);
    pipe->bright_tone_lnr = kvllite_linear_of(bt);
    pipe->ctrl_enable = 1;
    pipe->cae_curve_6p_en = 1;
    pipe->real_gct_gma = rnd ? pick(3000, 4095) : 3600;
    // The target table varies from cell to cell, so its interpolation matters; random frames add
    // up to 500 either way.
    for (int i = 38; i < 102; ++i) aitm->w[i] = 2000 + i + (rnd ? pick(-500, 500) : 0);
    // Words 10, 12, 14 and 16 are upper band limits. Their lower limits stay 0, so each of these
    // bands starts at the bottom of the histogram.
    aitm->w[10] = 512;
    aitm->w[12] = 256;
    aitm->w[14] = 1024;
    aitm->w[16] = 1024;
    common->w[KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * 40 + 18] = 2;
    met->is_aitone_on = 1;
    flow->flow_enum = KVLLITE_FLOW_NORMAL;
  }
};

uint64_t dwg_hash(int32_t seed, int32_t mode) {
  FrameA f(seed);
  // The mode word selects the histogram source: 0 for the GTM table, 1 for the small map.
  f.aitm->w[106] = mode;
  kvllite_dwg_in_t in{f.ae.get(), f.pipe.get(), f.met.get(), f.stat.get(), f.crop.get(), f.db.get()};
  kvllite_dwg_out_block_t ob{f.dwg.get()};
  Fnv h;
  int32_t ev = 5000;
  for (int32_t k = 0; k < kFrames; ++k) {
    f.ae->ev_idx_x1000 = ev;
    // Toggles one bit, so the EV index goes 5000, 5064, 5000 over the three frames.
    ev ^= 64;
    kvllite_calc_fwdwg(f.cmn.get(), f.cg.get(), &in, &ob, f.flow.get());
    h.rec(*f.dwg);
    h.rec(*f.cg);
    // Brightens the map for the next frame, with wrap-around at 12 bits: 4095 becomes 36. The
    // stage sees it because the statistics point at this storage.
    for (uint16_t& v : f.slm) v = static_cast<uint16_t>((v + 37) & 4095);
  }
  return h.h;
}

// The small-map path with random band limits of the level measures (some
// reversed, some empty).
uint64_t dwg_bands_hash(int32_t seed) {
  FrameA f(seed + 50);
  f.aitm->w[106] = 1;
  // The limits are drawn independently, so the lower one can lie above or on the upper one.
  for (int32_t k = 9; k <= 20; ++k) f.aitm->w[k] = f.pick(0, 1024);
  // Seeds 1 and 4 also exchange the first pair.
  if (seed % 3 == 1) std::swap(f.aitm->w[9], f.aitm->w[10]);
  kvllite_dwg_in_t in{f.ae.get(), f.pipe.get(), f.met.get(), f.stat.get(), f.crop.get(), f.db.get()};
  kvllite_dwg_out_block_t ob{f.dwg.get()};
  Fnv h;
  for (int32_t k = 0; k < kFrames; ++k) {
    f.ae->ev_idx_x1000 = 5000 + 64 * k;
    kvllite_calc_fwdwg(f.cmn.get(), f.cg.get(), &in, &ob, f.flow.get());
    h.rec(*f.dwg);
    h.rec(*f.cg);
    // Scatters the samples instead of shifting them, staying within 12 bits: 4095 gives 12296, and
    // that masks to 8.
    for (uint16_t& v : f.slm) v = static_cast<uint16_t>((v * 3 + 11) & 4095);
  }
  return h.h;
}

uint64_t hist_hash(int32_t seed) {
  FrameA f(seed);
  Fnv h;
  const int32_t wd = static_cast<int32_t>(f.stat->kvlso_wd);
  const int32_t ht = static_cast<int32_t>(f.stat->kvlso_ht);
  // Whole frame, the bench window, and a few random windows (some tiny, so the
  // range protection runs, some reaching outside the image).
  int32_t rects[6][6] = {{1920, 1080, 0, 1920, 0, 1080}, {1920, 1080, 160, 1760, 90, 990}};
  for (int32_t r = 2; r < 6; ++r) {
    // A row holds two extents, then the start and end along the first, then along the second.
    // Starts may be 50 below 0 and ends 50 beyond the extent.
    const int32_t e1 = f.pick(100, 4000), e2 = f.pick(100, 3000);
    const int32_t a0 = f.pick(-50, e1), b0 = f.pick(-50, e2);
    rects[r][0] = e1;
    rects[r][1] = e2;
    rects[r][2] = a0;
    // Row 3 gets windows just 1 to 20 wide. In the other rows the end is drawn from the start
    // upwards, so a window can be empty but not reversed.
    rects[r][3] = r == 3 ? a0 + f.pick(1, 20) : f.pick(a0, e1 + 50);
    rects[r][4] = b0;
    rects[r][5] = r == 3 ? b0 + f.pick(1, 20) : f.pick(b0, e2 + 50);
  }
  for (const auto& q : rects) {
    // The accumulator adds to what the array holds, so each call needs a zeroed one.
    float hist[1024] = {};
    hist_accumulate(f.cmn.get(), f.slm.data(), wd, ht, q[0], q[1], q[2], q[3], q[4], q[5], hist);
    h.add(hist, sizeof(hist));
    // Transposed extents too: the accumulator's first axis is the rows.
    std::memset(hist, 0, sizeof(hist));
    // Map size, extents and windows are exchanged together, so the window still fits the swapped
    // shape.
    hist_accumulate(f.cmn.get(), f.slm.data(), ht, wd, q[1], q[0], q[4], q[5], q[2], q[3], hist);
    h.add(hist, sizeof(hist));
  }
  return h.h;
}

uint64_t cae_hash(int32_t seed, int32_t mode) {
  FrameA f(seed);
  f.pipe->gen_curve_mode = mode;
  kvllite_dwg_in_t din{f.ae.get(), f.pipe.get(), f.met.get(), f.stat.get(), f.crop.get(), f.db.get()};
  kvllite_dwg_out_block_t dob{f.dwg.get()};
  // CAE reads the DWG output through its input block, so that record has to be computed first. It
  // stays the same over the CAE frames.
  kvllite_calc_fwdwg(f.cmn.get(), f.cg.get(), &din, &dob, f.flow.get());
  kvllite_cae_in_t in{f.met.get(), f.pipe.get(), nullptr, f.stat.get(), f.dwg.get(), f.crop.get(), f.ae.get()};
  kvllite_cae_out_block_t ob{f.cae_out.get(), nullptr};
  // Initialisation happens once; the state then carries through all three frames.
  kvllite_init_cae(f.cmn.get(), f.cae.get(), &in, &ob, f.flow.get());
  Fnv h;
  for (int32_t k = 0; k < kFrames; ++k) {
    kvllite_calc_cae(f.cmn.get(), f.cae.get(), &in, &ob, f.flow.get());
    h.rec(*f.cae_out);
    h.rec(*f.cae);
    // Moves just this one of the mid tones. The value is raised twice before the last frame, by 40
    // in all, and so stays below bright_tone, which starts at least 100 higher.
    f.pipe->mid_tone += 20;
  }
  return h.h;
}

// ---------------------------------------------------------------- pins

// The KC encode reads fixed query points on fixed axes through the two-point
// window of their interval; that window gives the full interpolation's value
// for any curve on the axis.
TEST(GoldenStage, FixedAxisWindowsMatchTheFullInterpolation) {
  std::mt19937 rng(11);
  // Returns the left knot of the interval that holds x. A query on an inner knot takes the
  // interval that starts there. The bound lo + 2 < n stops at the last interval, so lo + 1 is a
  // valid index even for x at or beyond the end.
  const auto window = [](const int32_t* xs, int32_t n, int32_t x) {
    int32_t lo = 0;
    while (lo + 2 < n && xs[lo + 1] <= x) ++lo;
    return lo;
  };
  for (int32_t t = 0; t < 20; ++t) {
    int32_t ys[KVLLITE_TGT_GMA_POINTS];
    int32_t v = 0;
    // Even rounds give non-decreasing curves with steps of 0 to 39, capped at 4095. Odd rounds
    // give arbitrary values, so the match does not rest on a rising curve.
    for (int32_t& y : ys) y = t % 2 == 0 ? (v = std::min(4095, v + static_cast<int32_t>(rng() % 40))) : rng() % 4096;
    for (int32_t k = 0; k < KVLLITE_KC_POINTS; ++k) {
      const float x = static_cast<float>(kvllite_kc_axes.kc[k]);
      const int32_t w = window(kvllite_kc_axes.gamma, KVLLITE_TGT_GMA_POINTS, kvllite_kc_axes.kc[k]);
      EXPECT_EQ(lut_interp_int_f(kvllite_kc_axes.gamma, ys, KVLLITE_TGT_GMA_POINTS, x),
                lut_interp_int_f(kvllite_kc_axes.gamma + w, ys + w, 2, x))
          << k;
      // The same k and the first 17 entries of ys serve the second axis pair.
      const float x2 = static_cast<float>(kvllite_axis129[k]);
      const int32_t w2 = window(kvllite_axis17, 17, kvllite_axis129[k]);
      EXPECT_EQ(lut_interp_int_f(kvllite_axis17, ys, 17, x2), lut_interp_int_f(kvllite_axis17 + w2, ys + w2, 2, x2))
          << k;
    }
  }
}

TEST(GoldenStage, LocalStat17) {
  // The rows belong to seeds 0 to 5 in this order; the first one is the fixed fixture.
  static constexpr Pin p{"local_stat_17",
    {
      0xa9723489b523eb91ull,
      0x452d38d383224b20ull,
      0x996c428b706a34bdull,
      0xe091f28600ae9310ull,
      0xe8ebc7b5d0765e28ull,
      0xc49c5b55687ee260ull}};
  run_pins(p, [](int32_t s) { return local_stat_hash(17, s); });
}
TEST(GoldenStage, LocalStat33) {
  static constexpr Pin p{"local_stat_33",
    {
      0x19d904ce069fe16cull,
      0xe894ca91fa6af578ull,
      0xb0666ea07a56938eull,
      0xa01397859a4c4721ull,
      0xe11465b880751677ull,
      0x07ed9deb73e4621eull}};
  run_pins(p, [](int32_t s) { return local_stat_hash(33, s); });
}
TEST(GoldenStage, LocalStatFilterTaps) {
  static constexpr Pin p{"local_stat_taps",
    {
      0x016118d5341d9846ull,
      0x02108b8bcbeed310ull,
      0xab5560b5306e7a35ull,
      0x6593d4b9773d2535ull,
      0x6acc60127065de62ull,
      0x6bd17888171eaf48ull}};
  // The function already has the signature run_pins expects, so it needs no wrapping lambda.
  run_pins(p, local_stat_taps_hash);
}
TEST(GoldenStage, KcChainDr) {
  static constexpr Pin p{"kc_dr",
    {
      0x82b208ab0101995aull,
      0x95f7ba732387031cull,  // a frame whose DR curve fell at the mid-tone point
      0x030017cf33f76ad9ull,  // the same
      0x943d5f0913612bfaull,
      0x3537597e0ce046d4ull,
      0xe796dfcb0a704e25ull}};
  run_pins(p, [](int32_t s) { return kc_hash(s, false); });
}
TEST(GoldenStage, KcChainGammaSwitch11) {
  static constexpr Pin p{"kc_gma11",
    {
      0x13768adf8bee7e96ull,
      0x8ad9576c0b3e455aull,
      0xc2b6e61531fc795bull,
      0x85cee52b688ed662ull,
      0xe6985aa2ef25deacull,
      0xe64d16f982c7b7c8ull}};
  run_pins(p, [](int32_t s) { return kc_hash(s, true); });
}
TEST(GoldenStage, AiToneGlobal) {
  static constexpr Pin p0{"aitone_0",
    {
      0xde65c8e774348747ull,
      0x32b87d5b0ba3a72cull,
      0x04587fcbb8808677ull,
      0x84724e47189b03cfull,
      0xdbf9da07479d160eull,
      0x1d199c545c878e72ull}};
  static constexpr Pin p3{"aitone_3",
    {
      0xbf58eb1c2d847f18ull,
      0x06994f790adac89cull,
      0xa0ae7b8139172395ull,
      0xc1ee97c495bf0da0ull,
      0x5f44ad588583b52eull,
      0x898d8d9b028fb0a1ull}};
  // Both modes run on the same frames for a given seed, so the two tables differ through the mode
  // word alone.
  run_pins(p0, [](int32_t s) { return aitone_hash(s, 0); });
  run_pins(p3, [](int32_t s) { return aitone_hash(s, 3); });
}
TEST(GoldenStage, DwgGtmsAndSmallMap) {
  static constexpr Pin p0{"dwg_gtms",
    {
      0x95798142eed94fa4ull,
      0x9f5a1726d48608c2ull,
      0x93d3f19abff01bf1ull,
      0x4f72d1c76b502c1bull,
      0x4186b022b2f705d9ull,
      0x53bc5ee4e1ba50c6ull}};
  static constexpr Pin p1{"dwg_slm",
    {
      0xe3d3b0623a451a5aull,
      0x070071d07d393d21ull,
      0xeab2bc23a66b0766ull,
      0x916a94309dc15ddcull,
      0x507708e38b41639eull,
      0x750c17ff97cf794eull}};
  // The frames are again the same for both tables, and just the input mode differs.
  run_pins(p0, [](int32_t s) { return dwg_hash(s, 0); });
  run_pins(p1, [](int32_t s) { return dwg_hash(s, 1); });
}
TEST(GoldenStage, DwgSmallMapBands) {
  static constexpr Pin p{"dwg_slm_bands",
    {
      0xad1ca3ed23e2b52cull,
      0x1ddc3e369c5e9f07ull,
      0x1729b11f05a41f44ull,
      0xa4f52e8bdf6d62f6ull,
      0x47a9e48d449b3764ull,
      0x1a46cdf46c49fec9ull}};
  run_pins(p, dwg_bands_hash);
}
TEST(GoldenStage, HistAccumulate) {
  static constexpr Pin p{"hist_accumulate",
    {
      0xc44acc8f4215b7adull,
      0x26b448dd80b4c799ull,
      0xe7750d85f7b554d6ull,
      0xcee01860693f9840ull,
      0x52525a01e0966da5ull,
      0xe142a998ee6cb624ull}};
  run_pins(p, hist_hash);
}
TEST(GoldenStage, CaeTomidAndAtc) {
  static constexpr Pin p2{"cae_tomid",
    {
      0xac362c0ddef0baa5ull,
      0xda1ec24ccd740525ull,
      0x4546441b0abd005dull,
      0xc0679c0bc3787de7ull,
      0xc43a96b06a396620ull,
      0xad67a1463e5808e6ull}};
  static constexpr Pin p3{"cae_atc",
    {
      0xb24b07e4fc1e9ca8ull,
      0x716d2165aaa238c5ull,
      0x0ade7bb181841017ull,
      0xf27719e708dec4fbull,
      0x281b5bc868ef4774ull,
      0xbf6785afa70d022cull}};
  // Mode 2 and mode 3 also share their frames, along with the DWG result computed before the CAE
  // stage.
  run_pins(p2, [](int32_t s) { return cae_hash(s, 2); });
  run_pins(p3, [](int32_t s) { return cae_hash(s, 3); });
}

}  // namespace
