// The contrast-prior block curves of one layer on the full 12 x 9 grid:
// on the usual 17-point axis (the vector gains and the index-range emit
// loop), on an axis one code off it (the point-by-point form the block loop
// keeps for any other axis), the background layer, and the frame set-up.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "core/cmn.h"
#include "core/override_table.h"
#include "global/aitone_global.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "global/local_stat.h"
#include "local/contrast_prior_curves.h"
#include "local/contrast_prior_setup.h"
#include "local/local_normal.h"
#include "local/record_words.h"
#include "pipeline/flow_info.h"
#include "platform/axis.h"
#include "platform/log.h"
#include "prepro/aiseg.h"
#include "prepro/crop.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

// Views a record as an array of 32-bit words so the scene can fill it by word index. The pointer
// aliases the record itself, and nothing checks an index against the record's size.
template <typename T>
int32_t* words_of(T& rec) {
  return reinterpret_cast<int32_t*>(&rec);
}

int silent_print(int32_t, const char*, const char*, ...) { return 0; }

// Holds every record the curve code reads or writes. The cmn, tmp and in members store addresses
// of sibling members, so a copied or moved scene would still point into the old one; the
// benchmarks therefore create it once on the heap and leave it in place.
struct CpScene {
  kvllite_local_param_t local{};
  kvllite_face_param_t face{};
  kvllite_common_param_t common{};
  kvllite_prop_info_t prop{};
  kvllite_tmp_param_t tmp{};
  kvllite_cmn_t cmn{};
  kvllite_flow_info_t flow{};
  kvllite_prepro_stat_t stat{};
  kvllite_prepro_metering_t metering{};
  kvllite_prepro_pipe_t pipe{};
  kvllite_prepro_crop_t crop{};
  kvllite_prepro_aiseg_t aiseg{};
  kvllite_aitone_out_t aitone{};
  kvllite_cae_out_t cae{};
  kvllite_local_stat_t ls{};
  kvllite_dwg_out_t dwg{};
  kvllite_local_normal_state_t st{};
  kvllite_local_normal_out_t out{};
  kvllite_local_normal_in_t in{};

  CpScene(bool bg, int32_t axis_nudge) {
    kvllite_log_reset();
    kvllite_log_install_print(silent_print);
    kvllite_g_log_level = 1;
    cmn.p_param_using_local = &local;
    cmn.p_param_using_face = &face;
    cmn.p_common_param = &common;
    cmn.m_kvllite_prop_info = &prop;
    tmp.ac_decay_lut[1] = 768;
    tmp.ac_min = 1024;
    cmn.p_tmp_param = &tmp;
    flow.flow_enum = 1;
    // The fixed seed and draw order do not depend on bg or axis_nudge, so all variants get the
    // same random values and differ only in the flag or the one axis knot.
    std::mt19937 rng(11);
    int32_t* s = words_of(stat);
    // These words describe one axis and have to change together: 17 knots bound 16 = 1 << 4
    // segments of 256 = 1 << 8 codes.
    s[KVLLITE_STAT_W_BLK_X] = 12, s[KVLLITE_STAT_W_BLK_Y] = 9, s[KVLLITE_STAT_W_BINS] = 17;
    s[KVLLITE_STAT_W_SHIFT] = 8, s[KVLLITE_STAT_W_STEP] = 256, s[KVLLITE_STAT_W_BIN_BITS] = 4;
    for (int i = 0; i < 17; ++i) s[KVLLITE_STAT_W_AXIS + i] = kvllite_axis17[i];
    // A nudge of 1 shifts the middle knot alone, which is enough to stop the axis matching
    // kvllite_axis17.
    s[KVLLITE_STAT_W_AXIS + 8] += axis_nudge;
    for (int k = 0; k < 108; ++k) s[KVLLITE_STAT_W_BCE_APL + k] = static_cast<int32_t>(rng() % 257);
    int32_t* c = words_of(cae);
    for (int i = 0; i < 17; ++i) c[KVL_CAE_W_FG_CURVE + i] = kvllite_axis17[i];
    c[KVL_CAE_W_IS_BCE_BG] = bg ? 1 : 0;
    int32_t* l = words_of(ls);
    for (int i = 0; i < 129; ++i) {
      // Multiplying before dividing keeps the 9/8 slope exact: entry 1 is 36, entry 113 is 4068,
      // and from entry 114 (4104) on the cap holds it at 4095.
      l[KVL_LS_W_CAE_GLB + i] = std::min(4095, 32 * i * 9 / 8);
      l[KVL_LS_W_CASCADE129 + i] = std::min(4095, 32 * i);
      l[KVL_LS_W_CASCADE_UPB + i] = std::min(4095, 32 * i + 700);
    }
    for (int i = 0; i < 257; ++i) l[KVL_LS_W_CASCADE257 + i] = std::min(4095, 18 * i);
    for (int k = 0; k < 108; ++k) {
      l[KVL_LS_W_FG_APL + k] = static_cast<int32_t>(rng() % 4096);
      l[KVL_LS_W_BG_APL1 + k] = static_cast<int32_t>(rng() % 4096);
      l[KVL_LS_W_BG_APL2 + k] = static_cast<int32_t>(rng() % 4096);
      // Rows lie 33 words apart although only 17 bins are filled; the other 16 words of each row
      // stay zero from the value initialization.
      for (int j = 0; j < 17; ++j) l[KVL_LS_W_HIST + 33 * k + j] = static_cast<int32_t>(rng() % 200);
    }
    l[KVL_LS_W_GAIN_IDX] = 3000;
    l[KVL_LS_W_ZOOM] = 1024;
    l[KVL_LS_W_ANCHOR_X_MID] = 1000;
    l[KVL_LS_W_ANCHOR_Y_MID] = 1500;
    int32_t* m = words_of(metering);
    m[KVL_MET_W_FULL_LV] = 150, m[KVL_MET_W_LV_IDX_LO] = 15, m[KVL_MET_W_LV_IDX_HI] = 15;
    m[KVL_MET_W_LV_L] = 150, m[KVL_MET_W_LV_H] = 150;
    words_of(dwg)[KVL_DWG_W_FGT] = 1200, words_of(dwg)[KVL_DWG_W_BGT] = 2800;
    // Tuning through the common mode with PAC decay, the background beta
    // ramp, zoom and the dark shift on.
    for (int i = 403; i < 432; ++i) local.w[i] = 1500;
    for (int i = 27; i < 27 + 145; ++i) local.w[i] = 1024;
    // This run ends at word 402, directly before the run of 1500s that starts at 403.
    for (int i = 258; i < 258 + 145; ++i) local.w[i] = 1024;
    for (int i = 0; i < 17; ++i) local.w[173 + i] = local.w[190 + i] = 1200;
    local.w[5] = local.w[6] = local.w[8] = local.w[9] = 700;
    local.w[209] = 1, local.w[242] = 512, local.w[243] = 1300, local.w[245] = 2;
    local.w[432 + 6] = 2;
    for (int i = 0; i < 129; ++i) out.byY_lookup_curve[i] = std::min(4095, 32 * i);
    in = {&stat, &aitone, &metering, &pipe, &crop, &aiseg, &cae, &ls, &dwg};
  }
  // Passes the addresses of the scene's own members, so the scene has to outlive the context, and
  // what per_frame_init stores in st is still there for the next call.
  kvllite_normal_ctx_t ctx() { return kvllite_normal_ctx(&cmn, &st, &out, &in, &flow); }
};

void run_blocks(benchmark::State& state, bool bg, int32_t axis_nudge) {
  auto s = std::make_unique<CpScene>(bg, axis_nudge);
  kvllite_normal_ctx_t c = s->ctx();
  // Runs once ahead of the timed loop, so the block figures leave out the set-up cost that
  // BM_ContrastPriorSetup measures.
  per_frame_init(c);
  for (auto _ : state) {
    generate_local_curve_liteKVL_contrast_prior(c);
    // Row 8, column 11 is the last block of the 9 x 12 grid, and knot 8 is the one the nudge
    // moves.
    benchmark::DoNotOptimize(s->out.normal_out_curves.curve[8][11][8]);
  }
}

void BM_ContrastPriorBlocksFg(benchmark::State& state) { run_blocks(state, false, 0); }
BENCHMARK(BM_ContrastPriorBlocksFg);
void BM_ContrastPriorBlocksBg(benchmark::State& state) { run_blocks(state, true, 0); }
BENCHMARK(BM_ContrastPriorBlocksBg);
void BM_ContrastPriorBlocksOtherAxis(benchmark::State& state) { run_blocks(state, false, 1); }
BENCHMARK(BM_ContrastPriorBlocksOtherAxis);

void BM_ContrastPriorSetup(benchmark::State& state) {
  auto s = std::make_unique<CpScene>(false, 0);
  for (auto _ : state) {
    // The context is rebuilt in each pass, so its construction counts as part of the set-up time.
    kvllite_normal_ctx_t c = s->ctx();
    per_frame_init(c);
    benchmark::DoNotOptimize(s->st.beta_base_lcl);
  }
}
BENCHMARK(BM_ContrastPriorSetup);

}  // namespace
