// Per-call costs of the frame's big record moves, each on its own: the
// camera-switch publish that ends every dip calculation (a lone camera, and
// one with a second camera of its user id, whose next writes first take the
// published state out of the blocks), the KC fusion of one layer's block
// curves with KC off (the curves handed on whole) and on, and the copy-back
// of calcdip's ten output items.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "frame/camera_switch.h"
#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "frame/item_intake.h"
#include "global/kc_fusion.h"
#include "global/kc_tpf.h"
#include "global/kc_tuning.h"
#include "huekit_standin.h"
#include "kvllite_if4.h"
#include "pipeline/flow_info.h"
#include "sample_tuning.h"
#include "scenes.h"
#include "support/host_camera.h"

namespace {

// ---- switch publish ------------------------------------------------------------

constexpr uint64_t kSwitchUser = 91;
int quiet_print(int32_t, const char*, const char*, ...) { return 0; }
int no_prop(const char*, char*) { return 0; }

// What each dip calculation does around its passes: the write step that
// opens them and the publish that ends them, under the calc lock.
void BM_SwitchPublishPerCalc(benchmark::State& state) {
  huekit_standin_clear();
  kvl_sample::register_tuning(kvl_sample::variant::base);
  kvl_sample::scene s(kvl_sample::scene_id::backlit, kvl_sample::scene_options{});
  kvltest::host_camera a(3, kSwitchUser, "v7", KVLLITE_CHIP_ID_HARRIER, {quiet_print, no_prop, nullptr});
  kvltest::host_camera b(4, kSwitchUser, "v7", KVLLITE_CHIP_ID_HARRIER, {quiet_print, no_prop, nullptr});
  a.init();
  a.frame(s);
  const bool pair = state.range(0) != 0;
  if (pair) b.init();
  kvllite_if4_handle* h = memory_select(3, kSwitchUser);
  for (auto _ : state) {
    kvllite_if4_calc_lock(h);
    kvllite_if4_switch_begin_write(h);
    kvllite_if4_switch_publish(h);
    kvllite_if4_calc_unlock(h);
    benchmark::DoNotOptimize(h->switch_src.valid);
  }
  if (pair) b.destroy();
  a.destroy();
  huekit_standin_clear();
}
BENCHMARK(BM_SwitchPublishPerCalc)->Arg(0)->Arg(1)->ArgName("second_camera");

// ---- KC fusion -------------------------------------------------------------------

struct KcFusionWorld {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_gmanvram_param_t> gmanv = std::make_unique<kvllite_gmanvram_param_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> tpf = std::make_unique<kvllite_bce_blk_curves_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> fused = std::make_unique<kvllite_bce_blk_curves_t>();
  kvllite_prop_info_t prop{};
  kvllite_kc_tpf_out_t kc{};
  kvllite_hwkc_t hw{};
  kvllite_kcfus_in_t in{};
  kvllite_kcfus_out_t out{};
  kvllite_flow_info_t flow{};

  explicit KcFusionWorld(bool on) {
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    std::memset(flowp.get(), 0, sizeof(*flowp));
    std::memset(local.get(), 0, sizeof(*local));
    std::memset(gmanv.get(), 0, sizeof(*gmanv));
    prop.kc_enable = 1;
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_local = local.get();
    cmn->p_param_using_gmanvram = gmanv.get();
    cmn->m_kvllite_prop_info = &prop;
    cmn->m_hw_related.knot_count = 17;
    flowp->w[KVLLITE_FLOW_KC_ENABLE] = 1;
    local->w[KVLLITE_LOCAL_KC_FUS_MODE] = on ? 1 : 0;
    for (auto& row : tpf->curve)
      for (auto& blk : row)
        for (int32_t p = 0; p < KVLLITE_BCE_PTS_MAX; ++p) blk[p] = p < 17 ? std::min(256 * p, 4095) : 0;
    for (int32_t i = 0; i < KVLLITE_KC_POINTS; ++i) kc.kc[i] = static_cast<uint32_t>(std::min(36 * i, 4095));
    in = kvllite_kcfus_in_t{tpf.get(), &kc};
    out = kvllite_kcfus_out_t{fused.get(), &hw};
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
  }
};

void BM_KcFusionLayer(benchmark::State& state) {
  KcFusionWorld w(state.range(0) != 0);
  for (auto _ : state) {
    kvllite_calc_kcfus(w.cmn.get(), nullptr, &w.in, &w.out, &w.flow);
    benchmark::DoNotOptimize(w.fused->curve[4][4][8]);
  }
}
BENCHMARK(BM_KcFusionLayer)->Arg(0)->Arg(1)->ArgName("kc_on");

// ---- output item copy-back -----------------------------------------------------------

// calcdip's output places and a host list asking for every item.
struct CopyBackWorld {
  std::unique_ptr<kvllite_if4_handle> h = std::make_unique<kvllite_if4_handle>();
  std::vector<uint8_t> host = std::vector<uint8_t>(64u * 1024u);
  std::vector<kvllite_if4_item_t> items;
  std::vector<kvllite_item_row_t> rows;

  CopyBackWorld() {
    rows = {
        KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_KVLREG, &h->calcdip_out_kvlreg),
        KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_DWGREG, &h->calcdip_out_dwgreg),
        KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_RACREG, &h->calcdip_out_racreg),
        KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_GAIN, &h->calcdip_out_gain),
        KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN, &h->calcdip_out_custgain),
        KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_KVLGAIN, &h->calcdip_out_kvlgain),
        KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_DUMP, &h->calcdip_out_dump),
        KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_EXIF, &h->calcdip_out_exif),
        KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_RSV0, &h->calcdip_out_rsv0),
        KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_PREREG, &h->calcdip_out_prereg),
    };
    size_t at = 0;
    for (const kvllite_item_row_t& r : rows) {
      items.push_back({r.type, r.expected, host.data() + at});
      at += (r.expected + 63u) & ~size_t{63};
    }
  }
};

void BM_CalcdipCopyBack(benchmark::State& state) {
  auto w = std::make_unique<CopyBackWorld>();
  const kvllite_if4_item_list_t list{static_cast<uint32_t>(w->items.size()), w->items.data()};
  for (auto _ : state) {
    kvllite_items_copy_back(&w->h->cmn, &list, w->rows.data(), w->rows.size(), "bench");
    benchmark::DoNotOptimize(w->host.data());
  }
}
BENCHMARK(BM_CalcdipCopyBack);

}  // namespace
