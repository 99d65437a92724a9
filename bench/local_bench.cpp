// Per-frame costs of the local tone stages on the full 12 x 9 grid with
// 17-point curves: the normal stage (set-up and block loop apart, the loop
// on both layers), the face
// stage with one face, the blend with refine shifts and without a face, the
// SPF stage with kernel 5 and anchors and without a face and its post filter
// alone, TPF2.0 with exposure compensation and settled on an unchanged
// exposure, the five stages on both layers, and for scale one copy of a
// whole block-curve set (what the stages avoid where they can write in place).
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "core/cmn.h"
#include "frame/override_file.h"
#include "global/aitone_global.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "global/local_stat.h"
#include "local/contrast_prior_curves.h"
#include "local/contrast_prior_setup.h"
#include "local/curve_blend.h"
#include "local/local_face.h"
#include "local/local_normal.h"
#include "local/local_spf.h"
#include "local/local_tpf.h"
#include "local/record_words.h"
#include "pipeline/flow_info.h"
#include "platform/log.h"
#include "prepro/aiseg.h"
#include "prepro/crop.h"
#include "prepro/fd.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

// Times the local tone stages one by one and as a chain, on a synthetic frame held in one Bench.
// The Bench constructor fills the input records and tuning words, and make() then runs both layers
// once, so that the benchmarks start from stage states and outputs a full pass has already
// written. Within run_layer the normal, face, blend, SPF and TPF stages run in that order, because
// the later ones read what the earlier ones left in the same Layer. The background switch sits in
// the CAE record that both layers share, so it has to be set again when the work moves from one
// layer to the other.
template <typename T>
int32_t* W(T& rec) {
  return reinterpret_cast<int32_t*>(&rec);
}

// Returns 0 without reading the variadic arguments, so no formatting cost enters the timings.
int quiet_print(int32_t, const char*, const char*, ...) { return 0; }

// Knots are 256 apart, except that the last is 4095 and not 4096, the top of the 12-bit code
// range.
constexpr int32_t kAxis17[17] = {0,    256,  512,  768,  1024, 1280, 1536, 1792, 2048,
                                 2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095};

// State and output of each stage for one layer, in running order. The states persist between
// calls, so each layer needs its own set and the two must not be mixed.
struct Layer {
  kvllite_local_normal_state_t nstate{};
  kvllite_local_normal_out_t nout{};
  kvllite_local_face_state_t fstate{};
  kvllite_local_face_out_t fout{};
  kvllite_curve_blend_state_t bstate{};
  kvllite_bce_blk_curves_t blend{};
  kvllite_local_spf_state_t sstate{};
  kvllite_bce_blk_curves_t spf{};
  kvllite_local_tpf_state_t tstate{};
  kvllite_bce_blk_curves_t tpf{};
};

// cmn holds raw pointers to sibling members such as local, face and tmp. A Bench must therefore
// stay at one address: a copy would still point into the source object.
struct Bench {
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
  kvllite_prepro_fd_t fd{};
  kvllite_frame_common_t fc{};
  kvllite_aitone_out_t aitone{};
  kvllite_cae_out_t cae{};
  kvllite_local_stat_t ls{};
  kvllite_dwg_out_t dwg{};
  Layer layer[2];

  Bench() {
    kvllite_log_reset();
    kvllite_log_install_print(quiet_print);
    kvllite_g_log_level = 1;
    cmn.p_param_using_local = &local;
    cmn.p_param_using_face = &face;
    cmn.p_common_param = &common;
    cmn.m_kvllite_prop_info = &prop;
    tmp.ac_decay_lut[1] = 768;
    tmp.ac_min = 1024;
    cmn.p_tmp_param = &tmp;
    flow.flow_enum = 1;
    // The fixed seed gives the same records on each run. The draws share one sequence, so adding
    // or moving one changes the values drawn after it.
    std::mt19937 rng(7);
    int32_t* s = W(stat);
    s[0] = 12, s[1] = 9, s[KVLLITE_STAT_W_BINS] = 17, s[KVLLITE_STAT_W_SHIFT] = 8, s[KVLLITE_STAT_W_STEP] = 256,
    s[KVLLITE_STAT_W_BIN_BITS] = 4;
    for (int i = 0; i < 17; ++i) s[KVLLITE_STAT_W_AXIS + i] = kAxis17[i];
    // The remainder by 257 gives 0 to 256, both ends included.
    for (int k = 0; k < 108; ++k) s[KVLLITE_STAT_W_BCE_APL + k] = static_cast<int32_t>(rng() % 257);
    for (int i = 0; i < 17; ++i) W(cae)[i] = kAxis17[i];
    int32_t* l = W(ls);
    for (int i = 0; i < 129; ++i) {
      // Evaluated from left to right this is 36 * i: 2304 at i = 64, 4068 at 113, and 4104 at 114,
      // where the clamp to 4095 starts to act.
      l[KVL_LS_W_CAE_GLB + i] = std::min(4095, 32 * i * 9 / 8);
      // An identity curve: only i = 128 reaches 4096 and is clamped.
      l[KVL_LS_W_CASCADE129 + i] = std::min(4095, 32 * i);
      l[KVL_LS_W_CASCADE_UPB + i] = 4095;
    }
    for (int i = 0; i < 257; ++i) l[KVL_LS_W_CASCADE257 + i] = std::min(4095, 16 * i);
    for (int k = 0; k < 108; ++k) {
      l[KVL_LS_W_FG_APL + k] = static_cast<int32_t>(rng() % 4096);
      l[KVL_LS_W_BG_APL1 + k] = static_cast<int32_t>(rng() % 4096);
      l[KVL_LS_W_BG_APL2 + k] = static_cast<int32_t>(rng() % 4096);
      // Blocks are 33 words apart although only 17 bins are filled, so block 1 starts at word 33
      // and words 17 to 32 of each block stay zero.
      for (int j = 0; j < 17; ++j) l[KVL_LS_W_HIST + 33 * k + j] = static_cast<int32_t>(rng() % 200);
    }
    l[KVL_LS_W_GAIN_IDX] = 3000;
    l[KVL_LS_W_ZOOM] = 1024;
    int32_t* m = W(metering);
    m[KVL_MET_W_FULL_LV] = 150, m[KVL_MET_W_LV_IDX_LO] = 15, m[KVL_MET_W_LV_IDX_HI] = 15;
    m[KVL_MET_W_LV_L] = 150, m[KVL_MET_W_LV_H] = 150, m[KVL_MET_W_TPF_SPEED] = 30;
    m[KVL_MET_W_KNEE_VAL] = 3891, m[KVL_MET_W_KNEE_IDX] = 16;
    // An axis 10 percent above the identity: 1024 becomes 1126, and 3584 becomes 3942. Knot 15
    // would be 4224 and is clamped, so the last two knots are both 4095.
    for (int i = 0; i < 17; ++i) m[KVL_MET_W_EVC_X + i] = std::min(4095, kAxis17[i] * 11 / 10);
    W(dwg)[KVL_DWG_W_FGT] = 1200, W(dwg)[KVL_DWG_W_BGT] = 2800;
    // Tuning that exercises every block step.
    for (int i = 403; i < 432; ++i) local.w[i] = 1500;
    // The runs filled here cover words 27 to 171, 173 to 206 and 258 to 402. The last one ends
    // just before the run that starts at 403, so none overwrites another.
    for (int i = 27; i < 27 + 145; ++i) local.w[i] = 1024;
    for (int i = 258; i < 258 + 145; ++i) local.w[i] = 1024;
    for (int i = 0; i < 17; ++i) local.w[173 + i] = local.w[190 + i] = 1200;
    local.w[5] = local.w[6] = local.w[8] = local.w[9] = 700;
    local.w[242] = 512, local.w[243] = 1300, local.w[245] = 2, local.w[254] = 8;
    local.w[432 + 6] = 4, local.w[432 + 8] = 6, local.w[476 + 1] = 1;
    face.w[0] = 1, face.w[1] = 7, face.w[4] = 800, face.w[5] = 600, face.w[337] = 3, face.w[385] = 1, face.w[391] = 1;
    for (int i = 342; i < 371; ++i) face.w[i] = 1024;
    fd.is_face = 1, fd.face_num = 1, fd.face_y = 1400, fd.face_kvl_in = 1, fd.face_find_cnt = 3;
    fd.fd_area[0] = {400, 700, 300, 600};
    for (int r = 2; r <= 4; ++r)
      for (int c = 4; c <= 6; ++c) fd.is_face_blk[r][c] = 1024;
    crop.kvl_width = 1200, crop.kvl_height = 900, crop.p2_ratio = 1.0;
    // The index comes to word 7895, and the one on the next line to 8146.
    common.w[7312 + 19 * 30 + 13] = 1;                          // SPF2.0
    common.w[7312 + 19 * 43 + 17] = 4;                          // anchor weight
    aitone.glb_curve_mid = 1800.0f, aitone.tp_g1 = 1500;
    for (Layer& ly : layer)
      for (int i = 0; i < 129; ++i) ly.nout.byY_lookup_curve[i] = std::min(4095, 32 * i);
  }
  // Writes into the shared CAE record. The stage inputs hold a pointer to that record, so an input
  // built earlier sees the new value too.
  void set_layer(int bg) { W(cae)[KVL_CAE_W_IS_BCE_BG] = bg; }
  kvllite_local_normal_in_t normal_in() {
    // The initialiser is positional, so the order has to follow the members of the input struct.
    // It holds only addresses inside this Bench, which must outlive it.
    return {&stat, &aitone, &metering, &pipe, &crop, &aiseg, &cae, &ls, &dwg};
  }
  // bg serves both as the switch value and as the index into layer, so it must be 0 or 1.
  void run_layer(int bg) {
    set_layer(bg);
    Layer& ly = layer[bg];
    kvllite_local_normal_in_t nin = normal_in();
    // The stages take the address of an output pointer, which is why each output gets a named
    // local here and below.
    kvllite_local_normal_out_t* no = &ly.nout;
    kvllite_calc_local_normal(&cmn, &ly.nstate, &nin, &no, &flow);
    // Needs the normal output written just above.
    kvllite_local_face_in_t fin{&stat, &pipe, &fd, &crop, &metering, &aiseg, &fc, &aitone, &cae, &dwg, &ly.nout, &ls};
    kvllite_local_face_out_t* fo = &ly.fout;
    kvllite_calc_local_face(&cmn, &ly.fstate, &fin, &fo, &flow);
    kvllite_curve_blend_in_t bin{&stat, &ly.nout, &ly.fout, &cae};
    kvllite_bce_blk_curves_t* bo = &ly.blend;
    kvllite_calc_curve_blend(&cmn, &ly.bstate, &bin, &bo, &flow);
    // Takes the blended curves as well as the normal and face outputs, so it can only follow those
    // three stages.
    kvllite_local_spf_in_t sin{&metering, &stat, &fd, &ly.nout, &ly.blend, &cae, &aitone, &ly.fout, &crop};
    kvllite_bce_blk_curves_t* so = &ly.spf;
    kvllite_calc_local_spf(&cmn, &ly.sstate, &sin, &so, &flow);
    kvllite_local_tpf_in_t tin{&stat, &crop, &pipe, &metering, &cae, &ly.nout, &ly.spf, &ls};
    kvllite_bce_blk_curves_t* to = &ly.tpf;
    // Goes last because it filters the SPF curves. tstate is kept between calls, so running a
    // layer again acts as its next frame.
    kvllite_calc_local_tpf(&cmn, &ly.tstate, &tin, &to, &flow);
  }
};

std::unique_ptr<Bench> make() {
  auto b = std::make_unique<Bench>();
  b->run_layer(0);
  // Layer 1 runs last and leaves the switch at 1, so a benchmark that works on layer 0 has to
  // account for that.
  b->run_layer(1);
  return b;
}

void BM_LocalNormalSetup(benchmark::State& state) {
  auto b = make();
  kvllite_local_normal_in_t in = b->normal_in();
  for (auto _ : state) {
    // The context is rebuilt in each iteration, so its cost is part of the set-up time.
    kvllite_normal_ctx_t c = kvllite_normal_ctx(&b->cmn, &b->layer[0].nstate, &b->layer[0].nout, &in, &b->flow);
    per_frame_init(c);
    benchmark::DoNotOptimize(b->layer[0].nstate.beta_base_lcl);
  }
}
BENCHMARK(BM_LocalNormalSetup);

void BM_LocalNormalBlockLoop(benchmark::State& state) {
  auto b = make();
  kvllite_local_normal_in_t in = b->normal_in();
  kvllite_normal_ctx_t c = kvllite_normal_ctx(&b->cmn, &b->layer[0].nstate, &b->layer[0].nout, &in, &b->flow);
  // Done once outside the loop, so that the timing holds the block loop alone.
  per_frame_init(c);
  for (auto _ : state) {
    generate_local_curve_liteKVL_contrast_prior(c);
    // Reads the middle knot of the last block, row 8 and column 11, which the loop has to reach.
    benchmark::DoNotOptimize(b->layer[0].nout.normal_out_curves.curve[8][11][8]);
  }
}
BENCHMARK(BM_LocalNormalBlockLoop);

// The block loop of the background layer: the per-block beta ramps between
// the thresholds and the right sigma from the APL.
void BM_LocalNormalBlockLoopBg(benchmark::State& state) {
  auto b = make();
  // Set before the context is built and the per-frame set-up runs, so that both work with the
  // background value.
  b->set_layer(1);
  kvllite_local_normal_in_t in = b->normal_in();
  kvllite_normal_ctx_t c = kvllite_normal_ctx(&b->cmn, &b->layer[1].nstate, &b->layer[1].nout, &in, &b->flow);
  per_frame_init(c);
  for (auto _ : state) {
    generate_local_curve_liteKVL_contrast_prior(c);
    benchmark::DoNotOptimize(b->layer[1].nout.normal_out_curves.curve[8][11][8]);
  }
}
BENCHMARK(BM_LocalNormalBlockLoopBg);

void BM_LocalFaceMode7(benchmark::State& state) {
  auto b = make();
  Layer& ly = b->layer[0];
  // make() ended on layer 1, so the switch goes back to 0 to match the layer picked above.
  b->set_layer(0);
  kvllite_local_face_in_t fin{&b->stat, &b->pipe, &b->fd, &b->crop, &b->metering, &b->aiseg, &b->fc,
                              &b->aitone, &b->cae, &b->dwg, &ly.nout, &b->ls};
  kvllite_local_face_out_t* fo = &ly.fout;
  for (auto _ : state) {
    kvllite_calc_local_face(&b->cmn, &ly.fstate, &fin, &fo, &b->flow);
    benchmark::DoNotOptimize(ly.fout.face_out_curve[8]);
  }
}
BENCHMARK(BM_LocalFaceMode7);

void BM_CurveBlendRefine2(benchmark::State& state) {
  auto b = make();
  Layer& ly = b->layer[0];
  b->set_layer(0);
  kvllite_curve_blend_in_t bin{&b->stat, &ly.nout, &ly.fout, &b->cae};
  kvllite_bce_blk_curves_t* bo = &ly.blend;
  for (auto _ : state) {
    // The normal and face outputs stay as make() left them. Only the blend runs again, on equal
    // inputs in each iteration.
    kvllite_calc_curve_blend(&b->cmn, &ly.bstate, &bin, &bo, &b->flow);
    benchmark::DoNotOptimize(ly.blend.curve[4][4][8]);
  }
}
BENCHMARK(BM_CurveBlendRefine2);

void BM_LocalSpfK5Anchors(benchmark::State& state) {
  auto b = make();
  Layer& ly = b->layer[0];
  b->set_layer(0);
  kvllite_local_spf_in_t sin{&b->metering, &b->stat, &b->fd, &ly.nout, &ly.blend, &b->cae, &b->aitone, &ly.fout, &b->crop};
  kvllite_bce_blk_curves_t* so = &ly.spf;
  for (auto _ : state) {
    // Reads blend and writes spf, so the source does not drift from one iteration to the next.
    kvllite_calc_local_spf(&b->cmn, &ly.sstate, &sin, &so, &b->flow);
    benchmark::DoNotOptimize(ly.spf.curve[4][4][8]);
  }
}
BENCHMARK(BM_LocalSpfK5Anchors);

void BM_LocalTpf20Evc(benchmark::State& state) {
  auto b = make();
  Layer& ly = b->layer[0];
  b->set_layer(0);
  kvllite_local_tpf_in_t tin{&b->stat, &b->crop, &b->pipe, &b->metering, &b->cae, &ly.nout, &ly.spf, &b->ls};
  kvllite_bce_blk_curves_t* to = &ly.tpf;
  for (auto _ : state) {
    // The metering record keeps the shifted EVC axis from the constructor, so each call
    // compensates an exposure step again, on the state the previous call left.
    kvllite_calc_local_tpf(&b->cmn, &ly.tstate, &tin, &to, &b->flow);
    benchmark::DoNotOptimize(ly.tpf.curve[4][4][8]);
  }
}
BENCHMARK(BM_LocalTpf20Evc);

// Without a face record every block takes the shared range tables and the
// normal curve passes the blend unchanged.
void BM_LocalSpfNoFace(benchmark::State& state) {
  auto b = make();
  Layer& ly = b->layer[0];
  b->set_layer(0);
  // The detection record and the face output are both null. The other inputs match the case with
  // anchors, so the gap between the two timings shows what the face inputs cost.
  kvllite_local_spf_in_t sin{&b->metering, &b->stat, nullptr, &ly.nout, &ly.blend, &b->cae, &b->aitone, nullptr, &b->crop};
  kvllite_bce_blk_curves_t* so = &ly.spf;
  for (auto _ : state) {
    kvllite_calc_local_spf(&b->cmn, &ly.sstate, &sin, &so, &b->flow);
    benchmark::DoNotOptimize(ly.spf.curve[4][4][8]);
  }
}
BENCHMARK(BM_LocalSpfNoFace);

// The SPF post filter alone on the full grid of 17-point curves: 0 the box
// mean, 1 the [1 2 1] filter, 2 the running maximum.
void BM_SpfPostMode(benchmark::State& state) {
  auto b = make();
  Layer& ly = b->layer[0];
  const int32_t mode = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    // Source and destination are different sets, so repeated calls filter the same curves and not
    // their own result.
    spf_post_mode_filter(&b->stat, &ly.blend, &ly.spf, mode);
    benchmark::DoNotOptimize(ly.spf.curve[4][4][8]);
  }
}
BENCHMARK(BM_SpfPostMode)->Arg(0)->Arg(1)->Arg(2);

void BM_CurveBlendNoFaceWeight(benchmark::State& state) {
  auto b = make();
  Layer& ly = b->layer[0];
  b->set_layer(0);
  // Has to follow make(), whose face stage writes the weights. That stage does not run again here,
  // so they stay zero through the loop.
  std::memset(&ly.fout.face_curve_weight, 0, sizeof(ly.fout.face_curve_weight));
  kvllite_curve_blend_in_t bin{&b->stat, &ly.nout, &ly.fout, &b->cae};
  kvllite_bce_blk_curves_t* bo = &ly.blend;
  for (auto _ : state) {
    kvllite_calc_curve_blend(&b->cmn, &ly.bstate, &bin, &bo, &b->flow);
    benchmark::DoNotOptimize(ly.blend.curve[4][4][8]);
  }
}
BENCHMARK(BM_CurveBlendNoFaceWeight);

// TPF2.0 on an unchanged exposure (the EVC axis is the identity) and an
// unchanged target: the blocks settle at residual time 1, the state's
// previous curves are copied once and the output is written as the filter
// goes.
void BM_LocalTpf20Settled(benchmark::State& state) {
  auto b = make();
  // Replaces the shifted axis only after make() has run with it, so the state still holds curves
  // from the earlier exposure.
  for (int i = 0; i < 17; ++i) W(b->metering)[KVL_MET_W_EVC_X + i] = kAxis17[i];
  Layer& ly = b->layer[0];
  b->set_layer(0);
  kvllite_local_tpf_in_t tin{&b->stat, &b->crop, &b->pipe, &b->metering, &b->cae, &ly.nout, &ly.spf, &b->ls};
  kvllite_bce_blk_curves_t* to = &ly.tpf;
  // Twenty untimed frames let the filter move from the old exposure to the new one, which keeps
  // that transition out of the timing.
  for (int i = 0; i < 20; ++i) kvllite_calc_local_tpf(&b->cmn, &ly.tstate, &tin, &to, &b->flow);
  for (auto _ : state) {
    kvllite_calc_local_tpf(&b->cmn, &ly.tstate, &tin, &to, &b->flow);
    benchmark::DoNotOptimize(ly.tpf.curve[4][4][8]);
  }
}
BENCHMARK(BM_LocalTpf20Settled);

// One copy of a whole 9 x 12 x 33 block-curve set.
void BM_BlockCurveSetCopy(benchmark::State& state) {
  auto src = std::make_unique<kvllite_bce_blk_curves_t>();
  auto dst = std::make_unique<kvllite_bce_blk_curves_t>();
  for (auto _ : state) {
    // The set is 9 x 12 x 33 = 3564 entries, or 14256 bytes at 32 bits each.
    std::memcpy(dst.get(), src.get(), sizeof(*dst));
    benchmark::DoNotOptimize(dst->curve[4][4][8]);
    // Makes the compiler treat the whole destination as observed, so the copy cannot shrink to the
    // one element read above.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlockCurveSetCopy);

void BM_LocalPassBothLayers(benchmark::State& state) {
  auto b = make();
  for (auto _ : state) {
    // The switch and the stage input records are set up again inside run_layer, so that small cost
    // is counted too.
    b->run_layer(0);
    b->run_layer(1);
    benchmark::DoNotOptimize(b->layer[1].tpf.curve[4][4][8]);
  }
}
BENCHMARK(BM_LocalPassBothLayers);

// The must-log lines of the local normal stage as a host sees them: with the
// log level 0 and a print that drops the line (range 0), or with the level on
// and a print that formats it into a line buffer (range 1).
int format_print(int32_t enable, const char*, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A zero enable returns before any formatting. A line longer than 16383 characters is cut to fit
// the buffer, while the return value is still the full length.
int format_print(int32_t enable, const char*, const char* format, ...) {
  if (enable == 0) return 0;
  char line[16384];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  // Marks the buffer as used, so that the formatting is not optimised away.
  benchmark::DoNotOptimize(line[0]);
  return n;
}

void BM_LocalNormalMustLog(benchmark::State& state) {
  auto b = make();
  const bool formatted = state.range(0) != 0;
  // Level and print are process-wide, and the Bench constructor sets both, so they can only be
  // chosen after make().
  kvllite_g_log_level = formatted ? 1u : 0u;
  kvllite_log_install_print(formatted ? format_print : quiet_print);
  for (auto _ : state) {
    local_normal_must_log(&b->cmn, &b->layer[0].nstate, &b->pipe, 0u, &b->ls);
    benchmark::ClobberMemory();
  }
  // Puts back the values the Bench constructor installs, so that the formatting print does not
  // stay in place for later benchmarks.
  kvllite_g_log_level = 1u;
  kvllite_log_install_print(quiet_print);
}
BENCHMARK(BM_LocalNormalMustLog)->Arg(0)->Arg(1)->ArgName("formatted");

// The global-only fill on a record the previous fill already cleared.
void BM_LocalNormalGlobalOnly(benchmark::State& state) {
  auto b = make();
  kvllite_local_normal_out_t* o = &b->layer[0].nout;
  // make() left full curves in this record. This untimed call does the first clear, so that each
  // timed call meets the same, already cleared content.
  local_normal_action_global_only(&b->stat, &b->cae, o);
  for (auto _ : state) {
    local_normal_action_global_only(&b->stat, &b->cae, o);
    benchmark::DoNotOptimize(o->normal_out_curves.curve[8][11][16]);
  }
}
BENCHMARK(BM_LocalNormalGlobalOnly);

}  // namespace
