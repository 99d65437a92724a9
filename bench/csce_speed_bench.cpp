// Per-call costs of the label-map scans and of the CSCE20 once-per-frame
// curve: the AI tone map at widths on and off the 16-column strips, the
// segmentation preprocessor's block shares on a sampled (1024 x 768) and
// unsampled (320 x 240, 64 x 48) maps, its sample scan in both forms, and the
// domain transfer curve.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "kvllite_if4.h"
#include "pipeline/flow_info.h"
#include "prepro/aiseg.h"
#include "prepro/aiseg_scan.h"
#include "regout/csce20_cstms.h"
#include "regout/csce20_target.h"

namespace {

// Sky in the top third, plant in the lower left, people and background.
std::vector<uint8_t> scene_labels(int32_t w, int32_t h) {
  std::vector<uint8_t> map(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::mt19937 rng(5);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t L = static_cast<uint8_t>(rng() % 20u);
      if (y < h / 3) L = 1;
      if (y > h / 2 && x < w / 4) L = 2;
      map[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = L;
    }
  return map;
}

void BM_CsceAiToneWidths(benchmark::State& state) {
  const auto w = static_cast<int32_t>(state.range(0));
  const auto h = static_cast<int32_t>(state.range(1));
  auto cmn = std::make_unique<kvllite_cmn_t>();
  auto aice = std::make_unique<kvllite_aice_param_t>();
  auto common = std::make_unique<kvllite_common_param_t>();
  auto tgt = std::make_unique<kvllite_csce20_target_t>();
  auto st = std::make_unique<kvllite_csce20_state_t>();
  auto seg = std::make_unique<kvllite_prepro_aiseg_t>();
  const std::vector<uint8_t> map = scene_labels(w, h);
  uint8_t cv = 0;
  cmn->p_param_using_aice = aice.get();
  cmn->p_common_param = common.get();
  aice->w[1070] = 1;
  seg->labelmap = map.data();
  seg->cvmap_p = &cv;
  seg->ai_map_width = w;
  seg->ai_map_height = h;
  kvllite_csce20_in_t in{};
  in.in_aiseg = seg.get();
  kvllite_csce20_out_t out{};
  out.out_target = tgt.get();
  kvllite_flow_info_t flow{};
  flow.flow_enum = KVLLITE_FLOW_NORMAL;
  for (auto _ : state) {
    set_AI_TONE_values(cmn.get(), st.get(), &in, &out, &flow);
    benchmark::DoNotOptimize(tgt->ai_map[17][23]);
  }
  state.counters["px"] = static_cast<double>(map.size());
}
BENCHMARK(BM_CsceAiToneWidths)
    ->Args({1024, 768})
    ->Args({1000, 750})
    ->Args({640, 480})
    ->Args({13, 36})
    ->ArgNames({"w", "h"});

void BM_AisegShares(benchmark::State& state) {
  const auto w = static_cast<int32_t>(state.range(0));
  const auto h = static_cast<int32_t>(state.range(1));
  auto cmn = std::make_unique<kvllite_cmn_t>();
  auto local = std::make_unique<kvllite_local_param_t>();
  auto face = std::make_unique<kvllite_face_param_t>();
  auto glob = std::make_unique<kvllite_global_param_t>();
  auto item = std::make_unique<kvllite_if4_aiseg_t>();
  auto rec = std::make_unique<kvllite_prepro_aiseg_t>();
  const std::vector<uint8_t> map = scene_labels(w, h);
  uint8_t cv = 0;
  cmn->p_param_using_local = local.get();
  cmn->p_param_using_face = face.get();
  cmn->p_param_using_global = glob.get();
  local->w[220] = 1;  // sky adjustment on: the shares are counted
  glob->w[5] = 1;     // label definition switch: portrait and skin too
  item->labelmap = map.data();
  item->cvmap_p = &cv;
  item->ai_map_width = w;
  item->ai_map_height = h;
  item->ai_map_size = w * h;
  item->semantic_class_ver = 17;
  void* ins[1] = {item.get()};
  void* outs[1] = {rec.get()};
  kvllite_flow_info_t flow{};
  flow.flow_enum = KVLLITE_FLOW_NORMAL;
  for (auto _ : state) {
    kvllite_if4_aiseg_calc(cmn.get(), nullptr, ins, outs, &flow);
    benchmark::DoNotOptimize(rec->sky_conf[4][6]);
  }
}
BENCHMARK(BM_AisegShares)->Args({1024, 768})->Args({320, 240})->Args({64, 48})->ArgNames({"w", "h"});

// The two forms of the sample scan on the same map and class table:
// form 0 the table walk, form 1 the 32-label steps (where the CPU has them).
void BM_AisegScanForms(benchmark::State& state) {
  const auto w = static_cast<int32_t>(state.range(0));
  const auto h = static_cast<int32_t>(state.range(1));
  const bool wide = state.range(2) != 0;
  if (wide && !aiseg_scan_wide_available()) {
    state.SkipWithError("no 32-byte lanes on this CPU");
    return;
  }
  const std::vector<uint8_t> map = scene_labels(w, h);
  const int32_t stride = w < KVLLITE_AISEG_SAMPLES_MAX ? 1 : 4;
  const int32_t ncols = std::min((w + stride - 1) / stride, KVLLITE_AISEG_SAMPLES_MAX);
  const int32_t nrows = std::min((h + stride - 1) / stride, KVLLITE_AISEG_SAMPLES_MAX);
  std::vector<uint8_t> row_tab(static_cast<size_t>(nrows));
  for (int32_t yi = 0; yi < nrows; ++yi) row_tab[static_cast<size_t>(yi)] = static_cast<uint8_t>(yi * 9 / nrows);
  int32_t run_end[KVLLITE_BLK_COLS_MAX];
  for (int32_t c = 0; c < KVLLITE_BLK_COLS_MAX; ++c) run_end[c] = (c + 1) * ncols / KVLLITE_BLK_COLS_MAX;
  // Version 17 with the label switch: sky, plant, portrait 3 and 10..19,
  // skin 10..12 and 15..19.
  uint8_t flags[256] = {};
  flags[1] = KVLLITE_AISEG_FLAG_SKY;
  flags[2] = KVLLITE_AISEG_FLAG_PLANT;
  flags[3] = KVLLITE_AISEG_FLAG_PORTRAIT;
  for (int L = 10; L <= 19; ++L)
    flags[L] = static_cast<uint8_t>(KVLLITE_AISEG_FLAG_PORTRAIT | ((L <= 12 || L >= 15) ? KVLLITE_AISEG_FLAG_SKIN : 0));
  const kvllite_aiseg_scan_t scan{map.data(), w, h, stride, ncols, nrows, row_tab.data(), run_end, flags};
  struct counts_t {
    int32_t v[4][KVLLITE_AISEG_BLOCKS];
  };
  auto counts = std::make_unique<counts_t>();
  for (auto _ : state) {
    if (wide) {
      aiseg_scan_wide(scan, counts->v);
    } else {
      aiseg_scan_table(scan, counts->v);
    }
    benchmark::DoNotOptimize(counts->v[0][0]);
  }
}
BENCHMARK(BM_AisegScanForms)
    ->Args({1024, 768, 0})
    ->Args({1024, 768, 1})
    ->Args({64, 48, 0})
    ->Args({64, 48, 1})
    ->ArgNames({"w", "h", "wide"});

void BM_CsceDomainTransferCurve(benchmark::State& state) {
  auto cmn = std::make_unique<kvllite_cmn_t>();
  auto tgt = std::make_unique<kvllite_csce20_target_t>();
  auto st = std::make_unique<kvllite_csce20_state_t>();
  // A concave inverse LTM on 24 knots, its last knot repeated to 33.
  for (int k = 0; k < KVLLITE_CSCE20_AXIS33; ++k) {
    const int kk = k < 23 ? k : 23;
    st->iltm_x_33[k] = kk * 4095 / 23;
    st->iltm_y_33[k] = (kk * 4095 / 23) * (8190 - kk * 4095 / 23) / 4095;
  }
  kvllite_csce20_in_t in{};
  kvllite_csce20_out_t out{};
  out.out_target = tgt.get();
  kvllite_flow_info_t flow{};
  for (auto _ : state) {
    set_domain_trans_curve_register(cmn.get(), st.get(), &in, &out, &flow);
    benchmark::DoNotOptimize(tgt->appro_curve_y[128]);
  }
}
BENCHMARK(BM_CsceDomainTransferCurve);

}  // namespace
