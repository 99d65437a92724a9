// Per-frame costs of the DWG stage (GTM input and 160 x 120 small-map input)
// and of the CAE stage (AI tone on, 145-point layout, TOMID and ATC).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "global/cae.h"
#include "global/cg_cam_evdiff.h"
#include "global/dwg.h"
#include "pipeline/flow_info.h"
#include "platform/gamma.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/crop.h"
#include "prepro/dbkey.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

// Times the DWG stage, the histogram accumulation and the CAE stage on fixed synthetic input.
// Frame owns one full set of records, clears them, links the tuning groups into cmn and fills in
// statistics, crop and tones. The run helpers set one mode value, wrap pointers to those records
// in the stage's input and output blocks, and call the stage in the timed loop. Each benchmark
// builds its own Frame before the loop, so setup is not timed and no record passes from one
// benchmark to another.
struct Frame {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_aitm_param_t> aitm = std::make_unique<kvllite_aitm_param_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_global_param_t> global = std::make_unique<kvllite_global_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_face_param_t> face = std::make_unique<kvllite_face_param_t>();
  std::unique_ptr<kvllite_cg_state_t> cg = std::make_unique<kvllite_cg_state_t>();
  std::unique_ptr<kvllite_cae_state_t> cae = std::make_unique<kvllite_cae_state_t>();
  std::unique_ptr<kvllite_cae_out_t> cae_out = std::make_unique<kvllite_cae_out_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  // 160 x 120 = 19200 samples; the size has to agree with kvlso_wd and kvlso_ht, which describe
  // this buffer in the constructor.
  std::vector<uint16_t> slm = std::vector<uint16_t>(160 * 120);
  kvllite_prepro_ae_t ae{};
  kvllite_prepro_metering_t met{};
  kvllite_prepro_crop_t crop{};
  kvllite_prepro_dbkey_t db{};
  kvllite_dwg_out_t dwg{};
  kvllite_flow_info_t flow{};

  Frame() {
    // Lines off: the figures are of the computation, not of the log sink.
    kvllite_g_log_level.store(0);
    aeutil_g_log_level.store(0);
    // Clearing by bytes suits these records only while they stay plain data; a member with its own
    // constructor would be overwritten.
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    std::memset(aitm.get(), 0, sizeof(*aitm));
    std::memset(common.get(), 0, sizeof(*common));
    std::memset(flowp.get(), 0, sizeof(*flowp));
    std::memset(global.get(), 0, sizeof(*global));
    std::memset(local.get(), 0, sizeof(*local));
    std::memset(face.get(), 0, sizeof(*face));
    std::memset(cg.get(), 0, sizeof(*cg));
    std::memset(cae.get(), 0, sizeof(*cae));
    std::memset(cae_out.get(), 0, sizeof(*cae_out));
    std::memset(stat.get(), 0, sizeof(*stat));
    std::memset(pipe.get(), 0, sizeof(*pipe));
    // cmn gets plain pointers while Frame keeps ownership. They are set after cmn is cleared,
    // since the memset would wipe them.
    cmn->p_param_using_aitm = aitm.get();
    cmn->p_common_param = common.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_global = global.get();
    cmn->p_param_using_local = local.get();
    cmn->p_param_using_face = face.get();
    // The fixed seed gives every run the same data. Histogram and map draw from one sequence, so
    // changing the number of histogram draws also changes the map.
    std::mt19937 rng(5);
    for (int i = 0; i < 129; ++i) stat->gtm_luma_hist[i] = rng() % 4000;
    for (uint16_t& v : slm) v = static_cast<uint16_t>(rng() % 4096);
    // stat borrows the storage of slm, so slm must not be resized after this.
    stat->kvlso = slm.data();
    stat->kvlso_wd = 160;
    stat->kvlso_ht = 120;
    kvllite_stat_write_defaults(stat.get());
    crop.kvl_width = 1920;
    crop.kvl_height = 1080;
    // A centred window: (1920 - 1600) / 2 = 160 and (1080 - 900) / 2 = 90.
    crop.crop_x_width = 1600;
    crop.crop_y_height = 900;
    crop.crop_x_start = 160;
    crop.crop_y_start = 90;
    std::memcpy(pipe->ltm_x_axis, KVLLITE_DEFAULT_LTM_X_AXIS, sizeof(pipe->ltm_x_axis));
    pipe->evc_curve_enable = 1;
    pipe->max_x = 4095;
    pipe->dark_tone = pipe->dark_tone_th = pipe->dark_tone_bg = pipe->dark_tone_th_bg = 1000;
    pipe->mid_tone = pipe->mid_tone_th = pipe->mid_tone_bg = pipe->mid_tone_th_bg = 2000;
    pipe->bright_tone = pipe->bright_tone_th = pipe->bright_tone_bg = pipe->bright_tone_th_bg = 3000;
    // Derived from the mid and bright tones above; change 2000 or 3000 there and these must
    // follow.
    pipe->mid_tone_lnr = kvllite_linear_of(2000);
    pipe->bright_tone_lnr = kvllite_linear_of(3000);
    pipe->ctrl_enable = 1;
    pipe->cae_curve_6p_en = 1;
    pipe->real_gct_gma = 3600;
    for (int i = 38; i < 102; ++i) aitm->w[i] = 2000 + i;
    aitm->w[10] = 512;
    aitm->w[12] = 256;
    aitm->w[14] = 1024;
    aitm->w[16] = 1024;
    common->w[KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * 40 + 18] = 2;  // 145-point layout
    met.is_aitone_on = 1;
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
  }
};

void run_dwg(benchmark::State& state, int32_t mode) {
  Frame f;
  f.aitm->w[106] = mode;
  kvllite_dwg_in_t in{&f.ae, f.pipe.get(), &f.met, f.stat.get(), &f.crop, &f.db};
  kvllite_dwg_out_block_t ob{&f.dwg};
  int32_t ev = 5000;
  for (auto _ : state) {
    f.ae.ev_idx_x1000 = ev;
    // Flips one bit, so the index alternates between 5000 and 5064 and successive calls never see
    // the same exposure value.
    ev ^= 64;
    kvllite_calc_fwdwg(f.cmn.get(), f.cg.get(), &in, &ob, &f.flow);
    benchmark::DoNotOptimize(f.dwg.FGT);
  }
}

void BM_DwgGtms(benchmark::State& state) { run_dwg(state, 0); }
void BM_DwgSmallMap160x120(benchmark::State& state) { run_dwg(state, 1); }

void BM_HistAccumulate160x120(benchmark::State& state) {
  Frame f;
  float hist[1024];
  for (auto _ : state) {
    // Cleared inside the timed loop so that counts do not pile up over iterations; the figure
    // therefore includes this memset.
    std::memset(hist, 0, sizeof(hist));
    // The window is passed as start and end, not start and size: 160 + 1600 = 1760 and 90 + 900 =
    // 990.
    hist_accumulate(f.cmn.get(), f.slm.data(), 160, 120, 1920, 1080, 160, 1760, 90, 990, hist);
    benchmark::DoNotOptimize(hist[100]);
  }
}

void run_cae(benchmark::State& state, int32_t mode) {
  Frame f;
  f.pipe->gen_curve_mode = mode;
  // The DWG stage is not run here, so f.dwg is still all zero when CAE receives it.
  kvllite_cae_in_t in{&f.met, f.pipe.get(), nullptr, f.stat.get(), &f.dwg, &f.crop, &f.ae};
  kvllite_cae_out_block_t ob{f.cae_out.get(), nullptr};
  // Initialised once, outside the timing; the same state record then serves every iteration.
  kvllite_init_cae(f.cmn.get(), f.cae.get(), &in, &ob, &f.flow);
  for (auto _ : state) {
    kvllite_calc_cae(f.cmn.get(), f.cae.get(), &in, &ob, &f.flow);
    benchmark::DoNotOptimize(f.cae_out->cae_curve_fg[8]);
  }
}

void BM_CaeTomid145AiTone(benchmark::State& state) { run_cae(state, 2); }
void BM_CaeAtc145AiTone(benchmark::State& state) { run_cae(state, 3); }

}  // namespace

BENCHMARK(BM_DwgGtms);
BENCHMARK(BM_DwgSmallMap160x120);
BENCHMARK(BM_HistAccumulate160x120);
BENCHMARK(BM_CaeTomid145AiTone);
BENCHMARK(BM_CaeAtc145AiTone);
