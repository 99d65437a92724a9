// dip1, dip2, dip3 and p1_0 passes against recording doubles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pipeline_doubles/dip_fixture.h"

namespace {

using kvltest::DipItems;
using Names = std::vector<std::string>;

bool ran(const char* name) { return kvltrace::find(name) != nullptr; }

// The dip3 worker's halves by register buffers, bottom-layer words, enables,
// scale index and full-size-only.
TEST(Dip3Trace, HalfSelectionMatrix) {
  struct row_t {
    uint32_t chip, kvl, aitmd, bottom_aitmd, bottom_kvl, aitm_en, cstm_en, csce_en, f0;
    int32_t idx;
    bool dwg, rac, cae, kvl_half, csce20;
    uint32_t prepared = 1;  // an earlier call prepared the frame group
  };
  const uint32_t M = KVLLITE_CHIP_ID_MERLIN, O = KVLLITE_CHIP_ID_OSPREY;
  const row_t rows[] = {
      {M, 0, 0, 1, 1, 0, 0, 1, 0, 1, false, false, false, false, false},  // neither buffer
      {M, 0, 1, 1, 0, 0, 0, 1, 0, 2, true, true, true, false, false},     // AITM on the bottom layer
      {M, 0, 1, 1, 0, 0, 0, 1, 0, 2, false, true, true, false, false, 0},  // ... before any frame group
      {M, 0, 1, 1, 0, 1, 0, 1, 0, 2, true, true, true, false, false, 0},   // ... preparing it (aitm_enable)
      {M, 1, 0, 0, 0, 0, 0, 1, 0, 1, false, false, false, true, true},    // KVL at index 1, not bottom
      {M, 1, 0, 0, 1, 1, 0, 0, 0, 1, false, false, false, true, false},   // bottom KVL with aitm_enable
      {M, 1, 0, 0, 1, 0, 0, 0, 0, 1, true, false, true, true, false},     // bottom KVL, enables off
      {M, 1, 0, 0, 0, 0, 0, 1, 0, 2, false, false, false, false, true},   // KVL at index 2: CSCE20 only
      {M, 1, 0, 0, 0, 0, 0, 0, 1, 0, false, false, false, true, false},   // full-size only at index 0
      {O, 1, 1, 1, 1, 0, 0, 1, 0, 1, true, true, true, true, false},      // osprey: never CSCE20
  };
  for (const row_t& r : rows) {
    kvltest::CaptureLog log;
    DipItems items(r.chip);
    auto c = kvltest::zeroed_block<kvllite_if4_dip3_controller_t>();
    kvllite_if4_alg4_dip3_controller_link(c.get(), items.in, items.out);
    kvltrace::watch_cae(&c->cae);
    c->cae.is_bce_bg = 7;
    kvllite_flow_info_t& f = c->flow;
    f.is_out_reg0_valid = r.kvl;
    f.is_out_reg1_valid = r.aitmd;
    f.is_bottom_layer_calcAITMD = r.bottom_aitmd;
    f.is_bottom_layer_calckvl = r.bottom_kvl;
    f.aitm_enable = r.aitm_en;
    f.cstm_enable = r.cstm_en;
    f.csce_enable = r.csce_en;
    f.is_kvl_f0_only = r.f0;
    f.scale_index = r.idx;
    c->work.inputs_prepared = r.prepared;
    kvllite_alg4_dip3_calc(&items.cmn, &c->work, c->alg_in, c->alg_out, &c->flow);
    SCOPED_TRACE(testing::Message() << "kvl " << r.kvl << " aitmd " << r.aitmd << " idx " << r.idx << " chip " << r.chip);
    EXPECT_EQ(ran("kvllite_calc_fwdwg"), r.dwg);
    EXPECT_EQ(ran("kvllite_calc_fwrac"), r.rac);
    EXPECT_EQ(ran("kvllite_calc_cae"), r.cae);
    EXPECT_EQ(ran("kvllite_calc_kc_target"), r.kvl_half);
    EXPECT_EQ(ran("kvllite_calc_fwcsce10"), r.kvl_half);
    EXPECT_EQ(kvltrace::find("kvllite_calc_local_tpf", 1) != nullptr, r.kvl_half);
    EXPECT_EQ(ran("kvllite_calc_csce20_target"), r.csce20);
    // is_bce_bg is always set to 0 first; 1 after the foreground layer.
    EXPECT_EQ(c->cae.is_bce_bg, r.kvl_half ? 1u : 0u);
    if (r.rac) {
      EXPECT_EQ(kvltrace::find("kvllite_calc_fwrac")->state, &c->work.rac);
    }
  }
}

struct Dip3 {
  DipItems items;
  decltype(kvltest::zeroed_block<kvllite_if4_dip3_controller_t>()) c = kvltest::zeroed_block<kvllite_if4_dip3_controller_t>();
  uint32_t kvl_img[2048] = {};
  Dip3() : items(KVLLITE_CHIP_ID_MERLIN, KVLLITE_PLATFORM_V7) {
    items.kvlreg.reg = kvl_img;
    kvllite_if4_alg4_dip3_controller_init(&items.cmn, c.get(), items.in, items.out);
  }
  void calc(uint32_t idx) {
    items.flow.cstm_scale_index = idx;
    kvllite_if4_alg4_dip3_collect_flow_info(&items.cmn, c.get(), items.in, items.out);
    kvllite_if4_alg4_dip3_controller_calc(&items.cmn, c.get(), items.in, items.out);
  }
};

TEST(Dip3Trace, PreviousFrameOnlyOnScaleIndexZero) {
  kvltest::CaptureLog log;
  Dip3 p;
  p.items.ae.lv = 55;
  p.calc(2);
  EXPECT_EQ(p.c->prev.lv, 0);
  p.calc(1);
  EXPECT_EQ(p.c->prev.lv, 0);
  p.calc(0);
  EXPECT_EQ(p.c->prev.lv, 55);
  // No statistics: only postprocessing.
  kvltrace::clear();
  p.items.set_stat(false);
  p.calc(1);
  EXPECT_FALSE(ran("kvllite_if4_crop_calc"));
  EXPECT_TRUE(ran("kvllite_if4_kvl_calc"));
}

size_t count(const std::string& name) {
  size_t n = 0;
  while (kvltrace::find(name, n) != nullptr) ++n;
  return n;
}

// Three layers per frame, bottom layer first, both register buffers, the AITM
// and custom switches off: the frame group is prepared on layer 1 only, so
// the bottom layer's DWG/CG reads what the previous frame's layer 1 prepared
// and, in the first frame, nothing has been prepared yet.
TEST(Dip3Trace, BottomLayerDwgWaitsForPreparedInputs) {
  kvltest::CaptureLog log;
  Dip3 p;
  std::vector<uint32_t> dwg_img(1024);
  p.items.dwgreg.reg = dwg_img.data();
  for (int frame = 0; frame < 3; ++frame) {
    for (uint32_t idx = 3; idx-- > 0;) {
      kvltrace::clear();
      p.calc(idx);
      SCOPED_TRACE(testing::Message() << "frame " << frame << " layer " << idx);
      EXPECT_EQ(count("kvllite_if4_crop_calc"), idx == 1 ? 1u : 0u);  // the frame group once per frame
      const bool dwg = idx == 1 || (idx == 2 && frame > 0);
      EXPECT_EQ(count("kvllite_calc_fwdwg"), dwg ? 1u : 0u);
      EXPECT_EQ(count("kvllite_calc_cae"), idx == 0 ? 0u : 1u);  // CAE and RAC still run on the bottom layer
      EXPECT_EQ(count("kvllite_calc_fwrac"), idx == 2 ? 1u : 0u);
      if (dwg) {
        const kvltrace::call_t* d = kvltrace::find("kvllite_calc_fwdwg");
        EXPECT_EQ(d->state, &p.c->work.head.cg);
      }
    }
  }
}

TEST(Dip12Trace, FlowOneWithoutPipesAndDcSetContents) {
  kvltest::CaptureLog log;
  DipItems items(KVLLITE_CHIP_ID_KESTREL);
  items.set_pipes(false);
  auto c1 = kvltest::zeroed_block<kvllite_if4_dip1_controller_t>();
  auto c2 = kvltest::zeroed_block<kvllite_if4_dip2_controller_t>();
  kvllite_if4_alg4_dip1_controller_init(&items.cmn, c1.get(), items.dip1_in, items.dip1_out);
  kvllite_if4_alg4_dip2_controller_init(&items.cmn, c2.get(), items.dip2_in, items.dip2_out);
  EXPECT_EQ(c1->flow.flow_enum, 2u);
  EXPECT_EQ(c2->flow.flow_enum, 0u);
  EXPECT_EQ(c2->flow.total_scale_no, 0);
  kvltrace::clear();
  kvllite_if4_alg4_dip1_controller_calc(&items.cmn, c1.get(), items.dip1_in, items.dip1_out);
  EXPECT_EQ(kvltrace::find("kvllite_if4_crop_calc")->flow_enum, 1u);
  EXPECT_EQ(kvltrace::find("kvllite_calc_fwdwg")->flow_enum, 2u);  // after metering
  kvllite_if4_alg4_dip2_controller_calc(&items.cmn, c2.get(), items.dip2_in, items.dip2_out);
  EXPECT_EQ(c2->flow.flow_enum, 1u);
  EXPECT_EQ(c1->flow.is_pipe_invalid, 1u);

  // dip1's dc set starts with the controller's pair and holds the worker's.
  const uint32_t n = kvllite_if4_alg4_dip1_controller_get_dump_size(0, 1);
  std::vector<uint8_t> buf(n);
  uint8_t* end = kvllite_if4_alg4_dip1_controller_set_dump_data(buf.data(), buf.data() + n, c1.get(), 0, 1);
  ASSERT_EQ(static_cast<uint32_t>(end - buf.data()), n);
  std::vector<std::pair<uint32_t, uint32_t>> tags;
  for (uint8_t* p = buf.data(); p < end;) {
    huelite_dump_struct_header_t h{};
    std::memcpy(&h, p, 12);
    tags.emplace_back(h.type_tag, h.data_size);
    p += 12 + h.data_size;
  }
  ASSERT_GE(tags.size(), 4u);
  EXPECT_EQ(tags[0], (std::pair<uint32_t, uint32_t>{183, 60}));
  EXPECT_EQ(tags[1], (std::pair<uint32_t, uint32_t>{211, 196}));
  EXPECT_NE(std::find(tags.begin(), tags.end(), std::pair<uint32_t, uint32_t>{80, 4}), tags.end());
  EXPECT_NE(std::find(tags.begin(), tags.end(), std::pair<uint32_t, uint32_t>{85, 4392}), tags.end());
  // dip2 on kestrel computes nothing.
  EXPECT_FALSE(ran("kvllite_calc_cae"));
}

TEST(P1Trace, SubsampleFrameRunsReuseAndPostSeesSecondDecision) {
  kvltest::CaptureLog log;
  kvllite_cmn_t cmn{};
  kvllite_prop_info_t prop{};
  cmn.m_chip_id = KVLLITE_CHIP_ID_OSPREY;
  cmn.m_kvllite_prop_info = &prop;
  kvllite_if4_p1_flow_t flow{};
  flow.frame_no = 9;
  kvllite_db_key_t db{};
  kvllite_if4_ae_t ae{};
  ae.ae_subsample_enable = 1;
  kvllite_ae_pipe_t ae_pipe{};
  kvllite_ltm_pipe_t ltm_pipe{};
  ae_pipe.tone_lnr[0] = 3;  // exposure tone words
  reinterpret_cast<int32_t*>(&ae_pipe)[32] = 3;
  ltm_pipe.anchor_tone[0] = 7;
  ltm_pipe.isz_status = 1;
  kvllite_if4_aepipe_item_t aep{&ae_pipe, sizeof ae_pipe, 0};
  kvllite_if4_ltmpipe_item_t ltp{&ltm_pipe, sizeof ltm_pipe, 0};
  kvllite_lut_ptr_block_t lut{};
  uint32_t tcy[32] = {};
  kvllite_if4_p1_out_t out_item{tcy};
  void* in[6] = {&db, &flow, &ae, &aep, &ltp, &lut};
  void* out[1] = {&out_item};
  auto c = kvltest::zeroed_block<kvllite_if4_p1_0_controller_t>();
  kvllite_if4_alg4_p1_0_controller_init(&cmn, c.get(), in, out);
  EXPECT_EQ(c->flow.flow_enum, 0u);
  kvltrace::clear();
  kvllite_if4_alg4_p1_0_controller_calc(&cmn, c.get(), in, out);
  EXPECT_EQ(c->flow.is_stat_null, 1u);
  ASSERT_NE(kvltrace::find("kvllite_if4_ae_calc"), nullptr);
  EXPECT_EQ(kvltrace::find("kvllite_if4_ae_calc")->flow_enum, 3u);
  EXPECT_NE(kvltrace::find("kvllite_calc_fwdwg"), nullptr);  // the worker runs without statistics
  EXPECT_EQ(kvltrace::find("adaptor_tcy_calc")->flow_enum, c->flow.flow_enum);
  EXPECT_EQ(kvltest::count_lines("[flow info] flow "), 2);
}

}  // namespace
