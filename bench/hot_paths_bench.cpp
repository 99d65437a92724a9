// Per-call costs of the hot spots of a real frame, each on its own: the CSCE20
// AI tone map from a label map (48 x 36 and 1024 x 768), 129-point lookups on
// the uniform axis and on a curve taken as the axis, the "[PLU]" line of the
// KVL fill with the host dropping it, the tuning query with a full answer,
// the normalised CDF of every block's local histogram, and the isp7s fold of
// every block's 33 bins to 17.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "frame/handle.h"
#include "frame/tuning_db.h"
#include "global/local_stat.h"
#include "huekit_standin.h"
#include "pipeline/flow_info.h"
#include "platform/histogram.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/aiseg.h"
#include "prepro/stat.h"
#include "prepro/stat_isp7s.h"
#include "regout/csce20_target.h"
#include "regout/kvl_fill.h"

namespace {

// ---- CSCE20 AI tone map ------------------------------------------------------

struct AiToneWorld {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_aice_param_t> aice = std::make_unique<kvllite_aice_param_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_csce20_target_t> tgt = std::make_unique<kvllite_csce20_target_t>();
  std::unique_ptr<kvllite_csce20_state_t> st = std::make_unique<kvllite_csce20_state_t>();
  std::unique_ptr<kvllite_prepro_aiseg_t> seg = std::make_unique<kvllite_prepro_aiseg_t>();
  std::vector<uint8_t> map;
  uint8_t cv = 0;
  kvllite_csce20_in_t in{};
  kvllite_csce20_out_t out{};
  kvllite_flow_info_t flow{};

  AiToneWorld(int32_t w, int32_t h) : map(static_cast<size_t>(w) * static_cast<size_t>(h)) {
    cmn->p_param_using_aice = aice.get();
    cmn->p_common_param = common.get();
    aice->w[1070] = 1;
    // Sky in the top third, plant in the lower left, people and background.
    std::mt19937 rng(5);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t L = static_cast<uint8_t>(rng() % 16u);
        if (y < h / 3) L = 1;
        if (y > h / 2 && x < w / 4) L = 2;
        map[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = L;
      }
    seg->labelmap = map.data();
    seg->cvmap_p = &cv;
    seg->ai_map_width = w;
    seg->ai_map_height = h;
    in.in_aiseg = seg.get();
    out.out_target = tgt.get();
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
  }
};

void BM_Csce20AiTone(benchmark::State& state) {
  AiToneWorld w(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    set_AI_TONE_values(w.cmn.get(), w.st.get(), &w.in, &w.out, &w.flow);
    benchmark::DoNotOptimize(w.tgt->ai_map[17][23]);
  }
}
BENCHMARK(BM_Csce20AiTone)->Args({48, 36})->Args({1024, 768})->ArgNames({"w", "h"});

// ---- 129-point lookups -------------------------------------------------------

std::vector<int32_t> random_codes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> v(n);
  for (int32_t& c : v) c = static_cast<int32_t>(rng() % 4096u);
  return v;
}

// A concave tone curve on the 129-point axis.
std::vector<int32_t> tone_curve() {
  std::vector<int32_t> y(KVLLITE_AXIS129_PTS);
  for (int32_t k = 0; k < KVLLITE_AXIS129_PTS; ++k) y[k] = (kvllite_axis129[k] * (8191 - kvllite_axis129[k])) / 4096;
  return y;
}

// Codes through a curve on the shared axis table (the common case).
void BM_LutInterpAxis129(benchmark::State& state) {
  const std::vector<int32_t> ys = tone_curve();
  const std::vector<int32_t> xq = random_codes(4096, 1u);
  for (auto _ : state) {
    int32_t acc = 0;
    for (int32_t x : xq) acc += lut_interp_int(kvllite_axis129, ys.data(), x, KVLLITE_AXIS129_PTS);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xq.size()));
}
BENCHMARK(BM_LutInterpAxis129);

// The inverse lookup: the curve is the axis, the queries walk it.
void BM_LutInterpInverse129(benchmark::State& state) {
  const std::vector<int32_t> ys = tone_curve();
  const std::vector<int32_t> xq = random_codes(4096, 2u);
  for (auto _ : state) {
    int32_t acc = 0;
    for (int32_t x : xq) acc += lut_interp_int(ys.data(), kvllite_axis129, x, KVLLITE_AXIS129_PTS);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xq.size()));
}
BENCHMARK(BM_LutInterpInverse129);

// ---- "[PLU]" line of the KVL fill, dropped by the host --------------------------

int drop_print(int32_t, const char*, const char*, ...) { return 0; }

// The BPLU precheck of scale layer 0, its four ungated lines handed to a host
// print that drops them (range 0) or to no print at all (range 1).
void BM_BpluPrecheck(benchmark::State& state) {
  auto st = std::make_unique<kvllite_kvl_fill_state_t>();
  auto pre = std::make_unique<kvllite_kvl_bplu_precheck_t>();
  auto stat = std::make_unique<kvllite_prepro_stat_t>();
  auto ls = std::make_unique<kvllite_local_stat_t>();
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c)
      for (int k = 0; k < 18; ++k) {
        st->fg_curve[r][c][k] = 230 * k + r + c;
        st->bg_curve[r][c][k] = 200 * k + r;
      }
  kvllite_kvl_fill_in_t in{};
  in.in_stat = stat.get();
  in.in_local_stat = ls.get();
  kvllite_cmn_t cmn{};
  cmn.mw_req_num = 1234;
  kvllite_platform_cb_table.print.store(state.range(0) == 0 ? drop_print : nullptr);
  for (auto _ : state) {
    kvllite_kvl_bplu_precheck(&cmn, st.get(), pre.get(), &in);
    benchmark::DoNotOptimize(pre->glb_output);
  }
  kvllite_log_reset();
}
BENCHMARK(BM_BpluPrecheck)->Arg(0)->Arg(1)->ArgName("no_print");

// ---- tuning query ----------------------------------------------------------------

// Five queries of one frame (three dip layers, traw, p1) with a full answer.
void BM_TuningQueryFrame(benchmark::State& state) {
  auto h = std::make_unique<kvllite_if4_handle>();
  kvllite_if4_point_default_groups(h.get());
  std::vector<uint8_t> data(32768, 7u);
  kvllite_db_result_t r{};
  r.aice = r.aitm = r.flow = r.kc2 = r.global = r.local = r.face = r.gma = r.gmanvram = data.data();
  r.aice_size = r.aitm_size = r.flow_size = r.kc2_size = r.global_size = r.local_size = r.face_size = r.gma_size =
      r.gmanvram_size = 32768;
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &r);
  const kvllite_db_key_t key{};
  kvllite_platform_cb_table.print.store(drop_print);
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      kvllite_if4_query_db(h.get(), &h->cmn, 3u, 9u, &key);
      kvllite_if4_overwrite_db(h.get(), &h->cmn);
    }
    huekit_standin_clear_calls();
    benchmark::DoNotOptimize(h->param_local.w[0]);
  }
  huekit_standin_clear();
  kvllite_log_reset();
}
BENCHMARK(BM_TuningQueryFrame);

// ---- Block-grid CDFs -----------------------------------------------------------

// The smoothing pass's per-frame walk: a 4095-scaled CDF of each of the 108
// blocks' 17-bin local histograms, a quarter of the bins empty.
void BM_HistCdfNormalizedBlockGrid(benchmark::State& state) {
  std::mt19937 rng(21u);
  std::vector<uint32_t> hist(static_cast<size_t>(KVLLITE_BCE_BLKS) * KVLLITE_BCE_PTS_17);
  for (uint32_t& h : hist) h = rng() % 4 == 0 ? 0u : rng() % 3000u;
  std::vector<int32_t> out(hist.size());
  for (auto _ : state) {
    for (size_t b = 0; b < static_cast<size_t>(KVLLITE_BCE_BLKS); ++b) {
      const size_t at = b * KVLLITE_BCE_PTS_17;
      hist_cdf_normalized(&hist[at], &out[at], KVLLITE_BCE_PTS_17, KVLLITE_CODE_MAX);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HistCdfNormalizedBlockGrid);

// ---- isp7s 33-to-17 fold -------------------------------------------------------

// Every block of a 9 x 12 grid folded once, as the older family's statistics
// step does each frame.
void BM_Isp7sFold108Blocks(benchmark::State& state) {
  std::mt19937 rng(23u);
  std::vector<uint32_t> src(static_cast<size_t>(KVLLITE_BCE_BLKS) * 33);
  for (uint32_t& h : src) h = rng() % 256u;
  std::vector<uint32_t> work(src.size());
  for (auto _ : state) {
    work = src;
    for (size_t b = 0; b < static_cast<size_t>(KVLLITE_BCE_BLKS); ++b) kvllite_stat_fold_33_to_17(&work[b * 33]);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Isp7sFold108Blocks);

}  // namespace
