// Per-frame costs of the second register-output share: the CSCE20 chain of
// one frame (bottom layer, layer 1 with a large label map, the upper layers)
// with the harrier packing of every layer, the osprey and harrier full-layer
// fills with the gain record, the KVLS fill and the RAC firmware.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "global/kc_fusion.h"
#include "global/kc_tpf.h"
#include "kvllite_if4.h"
#include "local/local_normal.h"
#include "pipeline/flow_info.h"
#include "platform/config.h"
#include "platform/log.h"
#include "prepro/aiseg.h"
#include "prepro/crop.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"
#include "regout/csce20_target.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_harrier.h"
#include "regout/kvl_osprey.h"
#include "regout/kvls_fill.h"
#include "regout/rac_fw.h"
#include "regout/virtual_global.h"

namespace {

// Owns the zeroed records of one frame and wires them together by raw pointers. Some of these lead
// to members of World itself (cv, hcrop, reg), so an instance has to stay where it was built and
// outlive the calls that use it.
struct World {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_aice_param_t> aice = std::make_unique<kvllite_aice_param_t>();
  std::unique_ptr<kvllite_aitm_param_t> aitm = std::make_unique<kvllite_aitm_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_global_param_t> glob = std::make_unique<kvllite_global_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_gmanvram_param_t> gman = std::make_unique<kvllite_gmanvram_param_t>();
  std::unique_ptr<kvllite_prop_info_t> prop = std::make_unique<kvllite_prop_info_t>();
  std::unique_ptr<kvllite_csce20_state_t> cst = std::make_unique<kvllite_csce20_state_t>();
  std::unique_ptr<kvllite_csce20_target_t> tgt = std::make_unique<kvllite_csce20_target_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_crop_t> crop = std::make_unique<kvllite_prepro_crop_t>();
  std::unique_ptr<kvllite_prepro_metering_t> mt = std::make_unique<kvllite_prepro_metering_t>();
  std::unique_ptr<kvllite_prepro_aiseg_t> seg = std::make_unique<kvllite_prepro_aiseg_t>();
  std::unique_ptr<kvllite_cae_out_t> cae = std::make_unique<kvllite_cae_out_t>();
  std::unique_ptr<kvllite_local_normal_out_t> ln = std::make_unique<kvllite_local_normal_out_t>();
  std::unique_ptr<kvllite_dwg_out_t> dwg = std::make_unique<kvllite_dwg_out_t>();
  std::unique_ptr<kvllite_kvl_fill_state_t> fst = std::make_unique<kvllite_kvl_fill_state_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> fg = std::make_unique<kvllite_bce_blk_curves_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> bg = std::make_unique<kvllite_bce_blk_curves_t>();
  std::unique_ptr<kvllite_hwkc_t> hwkc = std::make_unique<kvllite_hwkc_t>();
  std::unique_ptr<kvllite_kc_tpf_out_t> kc = std::make_unique<kvllite_kc_tpf_out_t>();
  std::unique_ptr<kvllite_ctrl_gain_t> gain = std::make_unique<kvllite_ctrl_gain_t>();
  std::vector<uint8_t> labels = std::vector<uint8_t>(1024 * 1024);
  uint8_t cv = 0;
  kvllite_if4_crop_t hcrop{};
  kvllite_csce20_in_t cin{};
  kvllite_csce20_out_t cout{};
  kvllite_kvl_fill_in_t kin{};
  kvllite_reg_out_t reg{};
  kvllite_kvl_fill_out_t kout{};
  std::vector<uint32_t> img = std::vector<uint32_t>(9409, 0u);

  World() {
    kvllite_log_reset();
    aeutil_g_log_level.store(0);
    kvllite_g_log_level.store(0);
    // cmn only borrows the parameter blocks; World owns them, so they live as long as cmn does.
    cmn->p_param_using_aice = aice.get();
    cmn->p_param_using_aitm = aitm.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_global = glob.get();
    cmn->p_param_using_local = local.get();
    cmn->p_common_param = common.get();
    cmn->p_param_using_gmanvram = gman.get();
    cmn->m_kvllite_prop_info = prop.get();
    cmn->m_hw_related.knot_count = 17;
    cmn->m_hw_related.last1 = 17;
    prop->hwbce = 1;
    aice->w[1070] = 1;
    aice->w[1104] = 1;
    aice->w[1105] = 1000;
    for (int i = 0; i < 29; ++i) aice->w[900 + i] = 1024;
    for (int i = 0; i < 17; ++i) {
      const int32_t a = i == 16 ? 4095 : 256 * i;
      // Lifts the ramp towards the top: an input of 0 becomes 4095 / 4 = 1023, 256 becomes 4863 /
      // 4 = 1215, and 4095 stays 4095.
      cae->cae_curve_fg[i] = cae->cae_curve_axis[i] = cae->cae_curve_log[i] = (a * 3 + 4095) / 4;
      // Has to come after the chained assignment, which also puts the lifted value into the axis;
      // this restores the plain ramp there, while the other two curves keep the lift.
      cae->cae_curve_axis[i] = a;
    }
    for (int i = 0; i < 24; ++i) {
      pipe->ltm_x_axis[i] = KVLLITE_LINEAR_LTM_X_AXIS[i];
      // With y at 150 per point against x at 170, the curve runs below the diagonal, reaching 3300
      // at x = 3740, and meets it again at the end point 4095.
      dwg->iltm_curve_x[i] = i == 23 ? 4095 : 170 * i;
      dwg->iltm_curve_y[i] = i == 23 ? 4095 : 150 * i;
    }
    pipe->max_x = 4095;
    // The three curves take the same axis table, so they agree with each other at each of the 129
    // points.
    for (int i = 0; i < 129; ++i) {
      ln->byY_lookup_curve[i] = kvllite_axis129_tab.v[i];
      hwkc->hw_kc[i] = static_cast<uint32_t>(kvllite_axis129_tab.v[i]);
      kc->kc[i] = static_cast<uint32_t>(kvllite_axis129_tab.v[i]);
    }
    // The first 17 points are the ramp 0, 256, up to 3840 and then 4095, matching the knot count
    // of 17. The other 16 points repeat 4095, so a record holds no undefined or falling tail.
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c)
        for (int p = 0; p < 33; ++p) fg->curve[r][c][p] = bg->curve[r][c][p] = p < 16 ? 256 * p : 4095;
    // Labels stay within 0 to 11. A step of 7 shares no factor with 12, so 12 neighbouring pixels
    // of a row carry all twelve labels, and the row number shifts the pattern: row 0 starts at 0,
    // row 1 at 7169 % 12 = 5. The map thus has no flat areas.
    for (size_t i = 0; i < labels.size(); ++i) labels[i] = static_cast<uint8_t>((i * 7 + i / 1024) % 12);
    seg->labelmap = labels.data();
    seg->cvmap_p = &cv;
    // Width times height has to match the size of labels, since the record carries only a bare
    // pointer to them.
    seg->ai_map_width = 1024;
    seg->ai_map_height = 1024;
    crop->kvl_width_fn = 1000;
    // Filled by position, so the order has to follow the members of the input type; the two null
    // entries hold the places of inputs not supplied here.
    cin = {stat.get(), crop.get(), pipe.get(), mt.get(), seg.get(), nullptr, nullptr, cae.get(), ln.get(), dwg.get()};
    // The chain writes its target into tgt, and kin.in_csce20_target below names the same record,
    // so a fill called after the chain picks up the result without a copy.
    cout.out_target = tgt.get();
    // Only entry 0 is set; entry 1 stays null from the value initialisation of kin.
    kin.in_local_normal[0] = ln.get();
    kin.in_kcfus_bce_result[0] = fg.get();
    kin.in_kcfus_bce_result[1] = bg.get();
    kin.in_kcfus = hwkc.get();
    kin.in_kc_tpf = kc.get();
    kin.in_stat = stat.get();
    kin.in_pipe = pipe.get();
    kin.in_cae = cae.get();
    kin.in_csce20_target = tgt.get();
    // The f1 sizes are half of the full ones in both directions, 2000 x 1500 against 4000 x 3000.
    hcrop.kvl_width = 4000;
    hcrop.kvl_height = 3000;
    hcrop.kvl_width_f1 = 2000;
    hcrop.kvl_height_f1 = 1500;
    kin.in_crop = &hcrop;
    // Fills write to img through this pointer, so the vector must not be resized afterwards.
    reg.reg = img.data();
    // The output members not set here stay null.
    kout.reg_out = &reg;
    kout.ctrl_gain = gain.get();
  }
};

// One frame of the CSCE20 chain, T 4: bottom layer (index 3 here as in the
// dip3 flow), layer 2, layer 1 with a 1024 x 1024 label map, layer 0; each
// layer packed into the harrier image as the fill does.
void BM_Csce20ChainFrame(benchmark::State& state) {
  // Built once before the loop, so the CSCE20 state in cst carries over both the layers of a frame
  // and the iterations.
  World w;
  kvllite_flow_info_t flow{};
  flow.flow_enum = KVLLITE_FLOW_NORMAL;
  flow.total_scale_no = 4;
  flow.csce_enable = 1;
  // The order runs from the smallest layer up to the full one, and the shared state makes it
  // matter: what a layer leaves in cst is there for the next.
  const int32_t layers[4] = {3, 2, 1, 0};
  for (auto _ : state) {
    for (int32_t s : layers) {
      flow.scale_index = s;
      // Index 3 is the bottom because the flow has four layers; a changed layer count needs this
      // test and the layers array changed with it.
      flow.is_bottom_layer_calckvl = (s == 3) ? 1u : 0u;
      // Target and packing have to alternate per layer: there is one tgt for all four, so
      // computing the next layer first would lose the words of this one.
      kvllite_calc_csce20_target(w.cmn.get(), w.cst.get(), &w.cin, &w.cout, &flow);
      // Layers 3 and 2 go to the small packing, which takes no fill state; layers 1 and 0 go to
      // the full packing, which gets fst.
      if (s >= 2) {
        kvllite_if4_kvl_calc_harrier_small(w.cmn.get(), &w.kin, &w.kout, &flow);
      } else {
        kvllite_if4_kvl_calc_harrier(w.cmn.get(), w.fst.get(), &w.kin, &w.kout, &flow);
      }
    }
    benchmark::DoNotOptimize(w.img.data());
  }
}
BENCHMARK(BM_Csce20ChainFrame);

// The scale index stays 0 from the value initialisation. The CSCE20 chain does not run here, so
// tgt is still all zero when the fill receives it.
void BM_OspreyFullLayerWithGain(benchmark::State& state) {
  World w;
  kvllite_flow_info_t flow{};
  flow.flow_enum = KVLLITE_FLOW_NORMAL;
  flow.total_scale_no = 4;
  flow.host_words[1] = 1;  // virtual global curve on
  flow.host_words[3] = 256;
  for (auto _ : state) {
    kvllite_if4_kvl_calc_osprey(w.cmn.get(), w.fst.get(), &w.kin, &w.kout, &flow);
    // Takes the same inputs and outputs as the fill before it, so the timing covers both the
    // register image and the gain record of one layer.
    fill_out_gain0(w.cmn.get(), &w.kin, &w.kout, &flow);
    benchmark::DoNotOptimize(w.img.data());
  }
}
BENCHMARK(BM_OspreyFullLayerWithGain);

void BM_HarrierFullLayerWithGain(benchmark::State& state) {
  World w;
  kvllite_flow_info_t flow{};
  flow.flow_enum = KVLLITE_FLOW_NORMAL;
  flow.total_scale_no = 4;
  // Layer 1 still belongs to the full packing, as in the chain above, where the small one starts
  // at layer 2.
  flow.scale_index = 1;
  flow.host_words[1] = 1;
  flow.host_words[3] = 256;
  w.flowp->w[6] = 1;  // with the KC gains
  for (auto _ : state) {
    kvllite_if4_kvl_calc_harrier(w.cmn.get(), w.fst.get(), &w.kin, &w.kout, &flow);
    fill_out_gain0(w.cmn.get(), &w.kin, &w.kout, &flow);
    benchmark::DoNotOptimize(w.img.data());
  }
}
BENCHMARK(BM_HarrierFullLayerWithGain);

// Only cmn and the register output come from World; the crop, flow and tuning records are local
// and reach the fill through in and out.
void BM_KvlsFill(benchmark::State& state) {
  World w;
  kvllite_if4_kvls_crop_t c{};
  c.kvls_width = 4000;
  c.kvls_height = 3000;
  // The window widths and heights equal those of the input, so the case is a fill of the whole
  // picture without cropping.
  c.tg_width = 4000;
  c.crop_window_x_width = 4000;
  c.crop_window_y_height = 3000;
  kvllite_if4_traw_flow_t tf{};
  kvllite_kvls_itune_crop_t it{};
  // The output reaches the record in two steps, out to holder and holder to it, so both locals
  // have to live through the loop.
  kvllite_if4_traw_itune_out_t holder{&it};
  kvllite_kvls_in_t in{&c, &tf};
  kvllite_kvls_out_t out{&w.reg, &holder};
  for (auto _ : state) {
    kvllite_if4_kvls_calc(w.cmn.get(), nullptr, &in, &out);
    benchmark::DoNotOptimize(w.img.data());
  }
}
BENCHMARK(BM_KvlsFill);

void BM_RacFirmware(benchmark::State& state) {
  World w;
  // The constructor sets only kvl_width_fn in this record, so the sizes and ratios are supplied
  // here, before the loop, and stay fixed over the iterations.
  w.crop->kvl_width = 4000;
  w.crop->p1_crop_x_width = 3000;
  w.crop->p1_ratio = 1.3;
  w.crop->p2_ratio = 1.1;
  // Kept outside the loop, so state the firmware stores is seen again by the next iteration.
  kvllite_rac_state_t st{};
  kvllite_rac_result_t res{};
  kvllite_rac_in_t in{w.crop.get()};
  kvllite_rac_out_t out{&res};
  kvllite_flow_info_t flow{};
  for (auto _ : state) {
    kvllite_calc_fwrac(w.cmn.get(), &st, &in, &out, &flow);
    benchmark::DoNotOptimize(res.kernel17_cpys[8]);
  }
}
BENCHMARK(BM_RacFirmware);

}  // namespace
