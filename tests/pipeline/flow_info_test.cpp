// Flow collection and decision: pipe validity, the per-pass differences, the
// dip3 layer flags and the decision table, on small hand-made host records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/cmn.h"
#include "pipeline/flow_info.h"
#include "platform/config.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

// Runs hand-made host records through the flow collectors and checks the flags they produce, then
// checks which flow the decide functions choose from such flags. Scene owns every record and wires
// the pointers between them, so a test changes one field and calls collect, which rebuilds the
// source list and fills the flow info. The previous-frame record and the flow info live on between
// collects of one Scene, and several tests depend on that carry-over, so the order of their calls
// matters. Because Scene points into itself, a copy would still refer to the original's members.
struct Scene {
  kvllite_cmn_t cmn{};
  kvllite_prop_info_t prop{};
  kvllite_flow_param_t flow_group{};
  kvllite_common_param_t common{};
  kvllite_if4_calc_flow_t flow{};
  kvllite_if4_ae_t ae{};
  kvllite_if4_stat_t stat{};
  kvllite_ae_pipe_t aep{};
  kvllite_ltm_pipe_t ltmp{};
  kvllite_if4_aepipe_item_t aepipe{};
  kvllite_if4_ltmpipe_item_t ltmpipe{};
  kvllite_if4_custom_t custom{};
  kvllite_reg_out_t regs[4]{};
  uint32_t dummy_reg = 0u;
  uint32_t kvlsho = 0u, kvlsyo = 0u;
  uint8_t kvlsbo = 0u;
  kvllite_prev_frame_t prev{};
  kvllite_flow_info_t out{};

  Scene() {
    cmn.m_kvllite_prop_info = &prop;
    cmn.p_param_using_flow = &flow_group;
    cmn.p_common_param = &common;
    // Nonzero, so the plain scene is not taken for a first frame.
    flow.frame_no = 5u;
    stat.kvlsho = &kvlsho;
    stat.kvlsbo = &kvlsbo;
    stat.kvlsyo = &kvlsyo;
    // A usable frame: LTM tones set, exposure pipe with sane anchors.
    ltmp.anchor_tone[0] = 100;
    ltmp.anchor_tone[1] = 200;
    ltmp.anchor_tone[2] = 300;
    aep.tone_lnr[1] = 50;
    aepipe = {&aep, static_cast<int32_t>(sizeof(aep)), 0u};
    ltmpipe = {&ltmp, static_cast<int32_t>(sizeof(ltmp)), 0u};
  }
  kvllite_flow_sources_t sources() {
    kvllite_flow_sources_t s{};
    s.flow = &flow;
    s.ae = &ae;
    s.stat = &stat;
    s.aepipe = &aepipe;
    s.ltmpipe = &ltmpipe;
    s.custom = &custom;
    // The four output records are present, but their reg pointers start null, so an output counts
    // as missing until a test sets regs[i].reg.
    for (int i = 0; i < 4; ++i) s.out_reg[i] = &regs[i];
    return s;
  }
  // Returns a reference to the one shared result, so a second collect also changes what an earlier
  // reference shows. The result is not cleared between calls: a field that a pass leaves alone
  // keeps its old value.
  const kvllite_flow_info_t& collect(kvllite_flow_pass_t pass) {
    kvllite_flow_sources_t s = sources();
    kvllite_flow_collect(&cmn, pass, &prev, &out, &s);
    return out;
  }
};

class FlowInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvllite_g_log_level.store(65535u);
    // Drops lines captured by an earlier test, which could otherwise satisfy a has_line check
    // here.
    kvltest::clear_lines();
  }
  void TearDown() override { kvllite_log_reset(); }
};

TEST_F(FlowInfo, PipeValidityCases) {
  struct Case {
    const char* what;
    void (*setup)(Scene&);
    uint32_t invalid;
  };
  const Case cases[] = {
      {"usable frame", [](Scene&) {}, 0u},
      {"ctrl_enable 2, count 0", [](Scene& s) { s.aep.ctrl_enable = 2u; }, 1u},
      {"ctrl_enable 2, one X and one Y point",
       [](Scene& s) {
         s.aep.ctrl_enable = 2u;
         // With ctrl_enable 2 the curve points are tested. The nonzero X at index 2 and the
         // nonzero Y at index 0 both lie inside the count of 3, and they need not share an index.
         s.aep.tone_curve_point_num = 3u;
         s.aep.tone_curve_x[2] = 7;
         s.aep.tone_curve_y[0] = 9;
         std::memset(s.ltmp.anchor_tone, 0, sizeof(s.ltmp.anchor_tone));  // tones ignored then
       },
       0u},
      {"all six LTM words 0", [](Scene& s) { std::memset(s.ltmp.anchor_tone, 0, 24); }, 1u},
      {"LTM tones 0 0 5, thresholds 0",
       [](Scene& s) {
         // 24 bytes are six 32-bit words, so this clears the three tones set by Scene and the
         // words behind them. One nonzero tone afterwards is enough to make the pipe usable again.
         std::memset(s.ltmp.anchor_tone, 0, 24);
         s.ltmp.anchor_tone[2] = 5;
       },
       0u},
      {"one negative LTM threshold", [](Scene& s) { s.ltmp.anchor_tone_th[1] = -1; }, 1u},
      {"custom anchors all 0",
       [](Scene& s) { s.custom.is_custom_anchor_point = 1u; }, 1u},
      {"custom anchors set",
       [](Scene& s) {
         // The scene's LTM tones are usable, yet custom anchors that are all 0 make the pipe
         // invalid, so with the switch on the custom values are the ones tested. One nonzero value
         // passes.
         s.custom.is_custom_anchor_point = 1u;
         s.custom.custom_anchor_y[2] = 4;
       },
       0u},
      {"bypass_ltm tests the AE tones", [](Scene& s) { s.flow.is_bypass_ltm = 1u; s.aep.tone_th_lnr[0] = -3; }, 1u},
      {"force_bypass_ltm hint tests the AE tones",
       [](Scene& s) {
         // The hint has the same effect as the is_bypass_ltm switch but comes from the common
         // record, not from the frame's flow input. The LTM tones are still good here, so the
         // invalid result must come from the cleared AE tones.
         s.cmn.sim_use_hint[KVLLITE_SIM_FORCE_BYPASS_LTM] = 1u;
         std::memset(s.aep.tone_lnr, 0, sizeof(s.aep.tone_lnr));
       },
       1u},
      {"missing exposure pipe", [](Scene& s) { s.aepipe.pipe = nullptr; }, 1u},
  };
  for (const Case& c : cases) {
    // A fresh scene for each case, since flags and previous-frame values would otherwise carry
    // over from the case before.
    Scene s;
    c.setup(s);
    EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_pipe_invalid, c.invalid) << c.what;
  }
  Scene s;
  s.custom.is_custom_anchor_point = 1u;
  // The switch alone sets this flag; the anchors are all 0, so the same call also reports the
  // invalid pipe that the log check expects.
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_p2only_and_globalonly, 1u);
  EXPECT_TRUE(kvltest::has_line("is_pipe_invalid 1"));
}

TEST_F(FlowInfo, PipeRecordsReadWithinTheirDeclaredSize) {
  // A pipe record that ends its allocation, with a point count far past the
  // curve: the count stops at the record's 257 points.
  std::vector<uint8_t> exact(sizeof(kvllite_ae_pipe_t));
  kvllite_ae_pipe_t pipe{};
  pipe.ctrl_enable = 2u;
  pipe.tone_curve_point_num = 0xFFFFFFFFu;
  // Index 256 is the last of the 257 points and the only nonzero one. The pipe is valid just if
  // the count is cut to exactly 257: a lower limit would miss the point, and a higher one would
  // read past the allocation.
  pipe.tone_curve_x[256] = 1;
  pipe.tone_curve_y[256] = 1;
  std::memcpy(exact.data(), &pipe, sizeof(pipe));
  Scene s;
  s.aepipe.pipe = reinterpret_cast<const kvllite_ae_pipe_t*>(exact.data());
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_pipe_invalid, 0u);

  // A declared size below the record: only that many bytes are read; the LTM
  // tones behind them read 0.
  const size_t short_size = offsetof(kvllite_ltm_pipe_t, anchor_tone);
  // The bytes that do exist are nonzero, so the invalid result comes from the tones behind the
  // declared size reading as 0. The vector holds no byte beyond that size.
  std::vector<uint8_t> shorter(short_size, 0x11);
  Scene t;
  t.ltmpipe.pipe = reinterpret_cast<const kvllite_ltm_pipe_t*>(shorter.data());
  t.ltmpipe.size = static_cast<int32_t>(short_size);
  EXPECT_EQ(t.collect(KVLLITE_FLOW_PASS_DIP0).is_pipe_invalid, 1u);
  EXPECT_EQ(t.out.is_isz_status, 0u);
}

TEST_F(FlowInfo, InSensorZoomKeptWithoutPipes) {
  Scene s;
  s.ltmp.isz_status = 1u;
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_isz_status, 1u);
  s.aepipe.pipe = nullptr;
  s.ltmpipe.pipe = nullptr;
  // Cleared so that the 1 expected next cannot have come from the pipe record. With both pipes
  // missing, the value from the first collect stays in the flow info.
  s.ltmp.isz_status = 0u;
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_isz_status, 1u);
  EXPECT_TRUE(kvltest::has_line("aepipe or ltmpipe null"));
}

TEST_F(FlowInfo, Dip1BypassTestFollowsThePreviousCall) {
  Scene s;
  // The AE tones are unusable; the LTM tones are fine.
  std::memset(s.aep.tone_lnr, 0, sizeof(s.aep.tone_lnr));
  s.flow.is_bypass_ltm = 1u;
  // The two calls have the same input but different results: the first still goes by the bypass
  // state from before, and the second uses the bypass given in the first. A single call would not
  // show this delay.
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP1).is_pipe_invalid, 0u);  // still the LTM words
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP1).is_pipe_invalid, 1u);  // now the AE words
  EXPECT_EQ(s.out.is_dip0_call, 0u);
}

TEST_F(FlowInfo, SubsampleAndCache) {
  Scene s;
  s.ae.ae_subsample_enable = 1u;
  s.ae.lv = 70;
  s.prev.lv = 70;
  // Subsampling needs the enable switch; here the light value also equals the previous one, 70 and
  // 70.
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_subsample, 1u);
  s.ae.ae_fusion_base = 2u;
  s.ae.ae_exp_tbl_idx = 1u;
  s.ae.ae_exp_setting_tbl_ev[1] = 3u;
  // With ae_fusion_base 2 the exposure entry chosen by ae_exp_tbl_idx must match as well: entry 1
  // is 3 now and 0 in the previous frame, so subsampling is refused until the next step makes them
  // equal.
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_subsample, 0u);
  s.prev.ae_exp_setting_tbl_ev[1] = 3u;
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_subsample, 1u);
  s.ae.ae_exp_tbl_idx = 4u;  // past the table: no match
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_subsample, 0u);
  s.ae.ae_exp_tbl_idx = 1u;
  s.flow.no_subsample = 1u;
  // The host's no_subsample wins although every other condition is met again.
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_subsample, 0u);
  s.flow.no_subsample = 0u;
  s.prop.cache_disable = 1;
  s.ae.ae_cache_hit_enable = 1u;
  // With cache_disable set neither subsampling nor a cache hit is reported, although the exposure
  // entry matches and the AE input claims a hit. Clearing that one property brings the hit back.
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_subsample, 0u);
  EXPECT_EQ(s.out.is_cache, 0u);
  s.prop.cache_disable = 0;
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).is_cache, 1u);
}

TEST_F(FlowInfo, ResetTerms) {
  struct Case {
    kvllite_flow_pass_t pass;
    // Inputs of one case. The previous duties are 0 in a new scene, so a duty of 9 counts as a
    // change and 0 does not.
    uint32_t duty_valid, duty, status, lut6, one_shot;
    uint32_t reset;
  };
  const Case cases[] = {
      {KVLLITE_FLOW_PASS_DIP0, 1u, 0u, 5u, 0u, 0u, 0u},  // unchanged duties, flash status ignored
      {KVLLITE_FLOW_PASS_DIP0, 0u, 0u, 5u, 0u, 0u, 1u},
      {KVLLITE_FLOW_PASS_DIP0, 1u, 9u, 0u, 0u, 0u, 1u},  // duty changed
      {KVLLITE_FLOW_PASS_DIP0, 1u, 0u, 0u, 1u, 1u, 1u},  // one-shot tuning term
      {KVLLITE_FLOW_PASS_DIP1, 1u, 0u, 0u, 1u, 1u, 0u},  // dip1 has the duty terms only
      {KVLLITE_FLOW_PASS_DIP3, 1u, 0u, 0u, 1u, 1u, 0u},  // dip3: tuning terms need the KVL buffer
  };
  for (const Case& c : cases) {
    Scene s;
    s.flow.is_duty_valid = c.duty_valid;
    s.flow.flash_duty = c.duty;
    s.flow.flash_status = c.status;
    s.flow.is_one_shot = c.one_shot;
    // The lut6 column goes into word 9 of the flow parameters; in the dip0 pass it forces a reset
    // together with is_one_shot.
    s.flow_group.w[3 + 6] = static_cast<int32_t>(c.lut6);
    EXPECT_EQ(s.collect(c.pass).is_reset, c.reset) << c.pass << " " << c.duty_valid << c.duty << c.status;
  }
  Scene s;
  s.flow.is_one_shot = 1u;
  s.flow_group.w[3 + 6] = 1;
  // The same terms as in the last table row, but with a KVL buffer attached, which turns the
  // expected reset from 0 to 1.
  s.regs[0].reg = &s.dummy_reg;
  s.flow.is_duty_valid = 1u;
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP3).is_reset, 1u);
}

TEST_F(FlowInfo, CaptureAndFirstFrame) {
  Scene s;
  s.flow.capture_intent = 2u;
  const kvllite_flow_info_t& f = s.collect(KVLLITE_FLOW_PASS_DIP0);
  EXPECT_EQ(f.is_capture, 1u);
  // Checked before the next collect, because f and g refer to the same shared result.
  EXPECT_EQ(decide_flow_if4_alg4_dip0(&f), KVLLITE_FLOW_RESET);
  // Records the capture as the previous frame. The next frame has no capture intent and a frame
  // number of 5, yet it counts as a first frame and resets again.
  kvllite_prev_frame_save(&s.prev, &s.flow, &s.ae);
  s.flow.capture_intent = 0u;
  const kvllite_flow_info_t& g = s.collect(KVLLITE_FLOW_PASS_DIP0);
  EXPECT_EQ(g.is_capture, 0u);
  EXPECT_EQ(g.is_1st_frame, 1u);
  EXPECT_EQ(decide_flow_if4_alg4_dip0(&g), KVLLITE_FLOW_RESET);
  // dip0 never writes capture_intent; the other dip passes copy it.
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).capture_intent, 0u);
  s.flow.capture_intent = 7u;
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP0).capture_intent, 0u);
  EXPECT_EQ(s.collect(KVLLITE_FLOW_PASS_DIP2).capture_intent, 7u);
}

TEST_F(FlowInfo, Dip3LayerFlags) {
  struct Case {
    uint32_t aitm, aice, cstm, csce, f0_only, scale_num;
    int32_t scale_index;
    // Expected flags: calckvl for the KVL calculation and calcaitmd for the AITMD one. In the
    // legacy layout they can fall on different layers of the same frame.
    uint32_t calckvl, calcaitmd;
  };
  // The bottom layer is the one whose index is the layer count minus 1, so index 3 of 4. In
  // unsigned arithmetic 0x80000000 - 1 is 0x7fffffff and would match the index in that row, but no
  // match is expected there.
  const Case cases[] = {
      // new layout (aice on), 4 layers: both flags on the bottom layer only
      {1u, 1u, 0u, 0u, 0u, 4u, 3, 1u, 1u},
      {1u, 1u, 0u, 0u, 0u, 4u, 1, 0u, 0u},
      // legacy layout: the KVL flag on scale index 1
      {1u, 0u, 0u, 0u, 0u, 4u, 1, 1u, 0u},
      {1u, 0u, 0u, 0u, 0u, 4u, 3, 0u, 1u},
      // legacy with f0-only: every layer with a KVL buffer
      {0u, 0u, 0u, 0u, 1u, 3u, 0, 1u, 0u},
      {0u, 0u, 0u, 0u, 1u, 3u, 2, 1u, 1u},
      // csce on: new layout
      {0u, 0u, 1u, 1u, 0u, 2u, 1, 1u, 1u},
      // a layer count past the 32-bit signed range has no bottom layer
      {1u, 1u, 0u, 0u, 0u, 0x80000000u, 0x7fffffff, 0u, 0u},
      {1u, 1u, 0u, 0u, 0u, 0x80000000u, -1, 0u, 0u},
  };
  for (const Case& c : cases) {
    Scene s;
    // Buffers 0 and 1 are attached and 2 is left null, which gives the valid flags checked below.
    s.regs[0].reg = &s.dummy_reg;
    s.regs[1].reg = &s.dummy_reg;
    s.flow.aitm_enable = c.aitm;
    s.flow.aice_enable = c.aice;
    s.flow.cstm_enable = c.cstm;
    s.flow.csce_enable = c.csce;
    s.cmn.is_kvl_f0_only = c.f0_only;
    s.flow.cstm_scale_num = c.scale_num;
    // The cast turns -1 into 0xFFFFFFFF, the form in which the host field carries such an index.
    s.flow.cstm_scale_index = static_cast<uint32_t>(c.scale_index);
    // Cleared inside the loop so that a warning from an earlier f0-only row cannot satisfy the
    // check of a later row.
    kvltest::clear_lines();
    const kvllite_flow_info_t& f = s.collect(KVLLITE_FLOW_PASS_DIP3);
    EXPECT_EQ(f.is_bottom_layer_calckvl, c.calckvl) << c.scale_index << " aice " << c.aice << " f0 " << c.f0_only;
    EXPECT_EQ(f.is_bottom_layer_calcAITMD, c.calcaitmd) << c.scale_index << " aice " << c.aice;
    EXPECT_EQ(f.is_out_reg0_valid, 1u);
    EXPECT_EQ(f.is_out_reg2_valid, 0u);
    // The warning belongs to f0-only mode with more than one layer, so rows without that mode must
    // stay silent.
    EXPECT_EQ(kvltest::has_line("WARN is_kvl_f0_only"), c.f0_only == 1u && c.scale_num != 1u);
  }
}

TEST_F(FlowInfo, DecisionTable) {
  struct Case {
    const char* what;
    void (*set)(kvllite_flow_info_t&);
    // Expected flow per decision function; dip0 also serves dip3, and dip1 also serves dip2. The
    // value 2 is the reset flow and 4 the bypass flow, as the named constants in the other tests
    // show.
    uint32_t dip0, dip1, p1_0, v3;
  };
  // The dip1 column stays at 1 throughout, so none of these flags moves that pass. Elsewhere the
  // flags differ by function: a capture or camera switch resets dip0 and p1_0 but not v3, and mock
  // bypasses p1_0 and v3 but not dip0. Force bypass acts on the value 1 and not on 2.
  const Case cases[] = {
      {"plain", [](kvllite_flow_info_t&) {}, 1u, 1u, 1u, 1u},
      {"pipe invalid", [](kvllite_flow_info_t& f) { f.is_pipe_invalid = 1u; }, 4u, 1u, 4u, 4u},
      {"mock", [](kvllite_flow_info_t& f) { f.is_mock = 1u; }, 1u, 1u, 4u, 4u},
      {"force bypass", [](kvllite_flow_info_t& f) { f.is_force_bypass = 1u; }, 1u, 1u, 4u, 4u},
      {"force bypass 2", [](kvllite_flow_info_t& f) { f.is_force_bypass = 2u; }, 1u, 1u, 1u, 1u},
      {"first frame", [](kvllite_flow_info_t& f) { f.is_1st_frame = 1u; }, 2u, 1u, 2u, 2u},
      {"capture", [](kvllite_flow_info_t& f) { f.is_capture = 1u; }, 2u, 1u, 2u, 1u},
      {"camera switch", [](kvllite_flow_info_t& f) { f.is_sat_1st_frame = 1u; }, 2u, 1u, 2u, 1u},
      {"subsample", [](kvllite_flow_info_t& f) { f.is_subsample = 1u; }, 3u, 1u, 3u, 3u},
      {"subsample in-sensor zoom",
       [](kvllite_flow_info_t& f) {
         // In-sensor zoom cancels subsampling for dip0 and dip3, which fall back to 1; p1_0 and v3
         // keep flow 3.
         f.is_subsample = 1u;
         f.is_isz_status = 1u;
       },
       1u, 1u, 3u, 3u},
      {"cache and reset",
       [](kvllite_flow_info_t& f) {
         // With both set the reset wins, so a cached result is not reused in a frame that asks for
         // a reset.
         f.is_cache = 1u;
         f.is_reset = 1u;
       },
       2u, 1u, 2u, 2u},
  };
  for (const Case& c : cases) {
    kvllite_flow_info_t f{};
    c.set(f);
    EXPECT_EQ(decide_flow_if4_alg4_dip0(&f), c.dip0) << c.what;
    // Compared with the dip0 column on purpose: a change to one of the two functions alone shows
    // up here.
    EXPECT_EQ(decide_flow_if4_alg4_dip3(&f), c.dip0) << c.what;
    EXPECT_EQ(decide_flow_if4_alg4_dip1(&f), c.dip1) << c.what;
    EXPECT_EQ(decide_flow_if4_alg4_dip2(&f), c.dip1) << c.what;
    EXPECT_EQ(decide_flow_if4_alg4_p1_0(&f), c.p1_0) << c.what;
    EXPECT_EQ(decide_flow_v3(&f), c.v3) << c.what;
  }
  EXPECT_TRUE(kvltest::has_line("[decide_flow_if4_alg4_p1_0]"));
}

TEST_F(FlowInfo, P1AndOlderFamilyWords) {
  Scene s;
  kvllite_if4_p1_flow_t p1{};
  p1.is_capture = 3u;
  p1.flash_status = 6u;
  // The slots are untyped, so their order is the contract: a pointer in the wrong place would
  // compile and be read as another record. The first and last slots are left empty.
  void* in[6] = {nullptr, &p1, &s.ae, &s.aepipe, &s.ltmpipe, nullptr};
  kvllite_flow_info_t f{};
  f.is_reset = 1u;  // p1_0 never writes it
  kvllite_if4_alg4_p1_0_collect_flow_info(&s.cmn, &f, in);
  EXPECT_EQ(f.is_1st_frame, 1u);
  // The input 3 comes out as 1: the flag tells whether there is a capture, not which kind.
  EXPECT_EQ(f.is_capture, 1u);
  EXPECT_EQ(f.is_stat_null, 1u);
  EXPECT_EQ(f.is_global_only, 1u);
  EXPECT_EQ(f.flash_status, 6u);
  EXPECT_EQ(f.is_reset, 1u);
  EXPECT_EQ(f.is_pipe_invalid, 0u);  // neither pipe has all six tone words at 0

  kvllite_if3_flow_in_t fw{};
  kvllite_if3_ae_in_t aw{};
  kvllite_if3_stat_in_t st{};
  // Frame number 3 keeps the first-frame flag at 0 below.
  fw.kvl_frame_no = 3;
  fw.is_one_shot = 1;
  aw.w[2] = 1;
  // Set against an AE input that asks for subsampling in word 2, to show which of the two is
  // obeyed.
  s.cmn.is_subsample_off = 1u;
  const kvllite_if3_pipe_in_t ae3{&s.aep, -1, 0};
  const kvllite_if3_pipe_in_t ltm3{nullptr, 0, 0};
  kvllite_flow_info_t g{};
  controller_v3_collect_flow_info(&s.cmn, &g, &fw, &aw, &st, &ae3, &ltm3);
  EXPECT_EQ(g.is_1st_frame, 0u);
  EXPECT_EQ(g.is_subsample, 0u);  // the subsample-off word wins
  EXPECT_EQ(g.is_stat_null, 1u);
  EXPECT_EQ(g.is_kvls_unavail, 1u);
  EXPECT_EQ(g.is_global_only, 1u);
  EXPECT_EQ(g.is_pipe_invalid, 1u);  // a missing LTM pipe reads as zeros
  EXPECT_EQ(g.is_reset, 1u);
  // The flow info has both an invalid pipe and a reset at this point, and the bypass takes
  // precedence.
  EXPECT_EQ(decide_flow_v3(&g), KVLLITE_FLOW_BYPASS);
  // The statistics record is present but its buffers are null, and no hint announced that, so the
  // collector has to log it.
  EXPECT_TRUE(kvltest::has_line("Stat null but no kvls_unavail hint"));
}

// The older family's pipe mode is the custom-enable word of the AE pipe,
// not its version word.
TEST_F(FlowInfo, OlderFamilyPipeModeFromTheCustomEnableWord) {
  struct Case {
    // Only the value 1 turns the mode on: a cust_enable of 2 gives 0, and a version of 1 alone has
    // no effect.
    uint32_t version, cust_enable, want;
  } const cases[] = {{1u, 0u, 0u}, {0u, 1u, 1u}, {1u, 1u, 1u}, {0u, 2u, 0u}};
  for (const Case& c : cases) {
    Scene s;
    s.aep.version = c.version;
    s.aep.cust_enable = c.cust_enable;
    const kvllite_if3_pipe_in_t ae3{&s.aep, static_cast<int32_t>(sizeof(s.aep)), 0};
    kvllite_flow_info_t g{};
    // Flow, AE, statistics and LTM pipe are all null, so the collector must cope with missing
    // inputs and the mode can come from the AE pipe alone.
    controller_v3_collect_flow_info(&s.cmn, &g, nullptr, nullptr, nullptr, &ae3, nullptr);
    EXPECT_EQ(g.is_ae_pipe_mode, c.want) << c.version << " " << c.cust_enable;
  }
}

TEST_F(FlowInfo, FrameCommonAndPreviousFrame) {
  kvllite_if4_calc_flow_t fl{};
  fl.frame_no = 9u;
  fl.stat_delay = 2u;
  kvllite_frame_common_t fc{};
  kvllite_frame_common_fill(&fc, &fl);
  EXPECT_EQ(fc.kvl_frame_no, 9u);
  // One-shot follows from the frame number: 9 gives 0, while number 0 gives 1 in the second fill,
  // although the flow's own is_one_shot was never set.
  EXPECT_EQ(fc.is_one_shot, 0u);
  EXPECT_EQ(fc.kvls_delay, 2u);
  fl.frame_no = 0u;
  kvllite_frame_common_fill(&fc, &fl);
  EXPECT_EQ(fc.is_one_shot, 1u);

  kvllite_if4_ae_t ae{};
  ae.lv = 11;
  ae.ne_ev_idx_x1000 = 12;
  ae.se_ev_idx_x1000 = 13;
  ae.rsv66[2] = 14u;  // AE word 68, the last carried word
  ae.ap_ev_x1000 = -15;
  fl.flash_dutyLt = 16u;
  kvllite_prev_frame_t prev{};
  kvllite_prev_frame_save(&prev, &fl, &ae);
  EXPECT_EQ(prev.lv, 11);
  EXPECT_EQ(prev.ne_ev_idx_x1000, 12);
  EXPECT_EQ(prev.se_ev_idx_x1000, 13);
  // Word 68 is the second of the two words carried here, 67 and 68, so it lands at index 1.
  EXPECT_EQ(prev.ae_word67_68[1], 14u);
  EXPECT_EQ(prev.ap_ev, -15);
  // The flash duty is taken from the flow record and the other checked values from the AE record,
  // so the save needs both from the same frame.
  EXPECT_EQ(prev.flash_dutyLt, 16u);
}

}  // namespace
