// The older family's pipeline with the module doubles, through its exported
// calls: the order of the adaptors and modules, the argument blocks they get
// (which input slots are left empty, which state each receives) and the flow
// words the controller derives from the calc input.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "frame/if3_blocks.h"
#include "kvl_lite_if3.h"
#include "pipeline/v3_controller_blocks.h"
#include "platform/log.h"
#include "tests/pipeline_doubles/trace.h"

namespace {

int quiet(int32_t, const char*, const char*) { return 0; }
int quiet_print(int32_t, const char*, const char*, ...) { return 0; }

struct KvlBlock {
  kvllite_alloc_size_t sz{};
  void* mem = nullptr;
  std::vector<int32_t> tuning = std::vector<int32_t>(KVLLITE_IF3_TUNING_WORDS, 0);
  std::unique_ptr<kvllite_if3_kvl_in_t> in = std::make_unique<kvllite_if3_kvl_in_t>();
  std::unique_ptr<kvllite_if3_kvl_out_t> out = std::make_unique<kvllite_if3_kvl_out_t>();
  std::vector<uint32_t> hist = std::vector<uint32_t>(129), curves = std::vector<uint32_t>(119);
  std::vector<uint8_t> blocks = std::vector<uint8_t>(40 * 108);
  std::vector<uint16_t> slm = std::vector<uint16_t>(32 * 24);
  std::vector<uint32_t> ae_pipe = std::vector<uint32_t>(572), ltm_pipe = std::vector<uint32_t>(253);

  KvlBlock() {
    kvl_lite_GetAllocateSizeKVL(&sz);
    mem = ::operator new(sz.size, std::align_val_t{sz.alignment});
    kvllite_if3_init_in_t init{};
    init.platform = "v5";
    init.print = quiet;
    init.print_logE = quiet;
    init.print_logPLU = quiet;
    init.tuning = {tuning.data(), KVLLITE_IF3_TUNING_WORDS, 1};
    kvl_lite_InitKVL(data(), &init);
    in->tuning = init.tuning;
    in->stat.kvlsho = hist.data();
    in->stat.kvlso = slm.data();
    in->stat.kvlsbo = blocks.data();
    in->stat.kvlsyo = curves.data();
    in->stat.slm_wd = 32;
    in->stat.slm_ht = 24;
    in->stat.blk_x_num = 12;
    in->stat.blk_y_num = 9;
    // LTM tones and thresholds: a valid pipe.
    const uint32_t tones[6] = {700, 1500, 3400, 720, 1600, 3500};
    for (int k = 0; k < 6; ++k) ltm_pipe[220 + k] = tones[k];
    in->ae_pipe = {ae_pipe.data(), static_cast<int32_t>(ae_pipe.size() * 4), 0};
    in->ltm_pipe = {ltm_pipe.data(), static_cast<int32_t>(ltm_pipe.size() * 4), 0};
  }
  ~KvlBlock() {
    kvl_lite_UninitKVL(data());
    ::operator delete(mem, std::align_val_t{sz.alignment});
  }
  KvlBlock(const KvlBlock&) = delete;
  KvlBlock& operator=(const KvlBlock&) = delete;
  kvllite_if3_kvl_data_t* data() const { return static_cast<kvllite_if3_kvl_data_t*>(mem); }
  const kvllite_v3_controller_t& ctrl() const { return data()->ctrl[0]; }
  void calc() { kvl_lite_CalcKVL(data(), in.get(), out.get()); }
};

class V3Trace : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(quiet_print);
    kvltrace::clear();
    kvltrace::watch_cae(nullptr);
  }
  void TearDown() override { kvllite_log_reset(); }
};

// Module of one call: name, input slots left null, the state it must get.
struct Step {
  const char* name;
  uint32_t null_slots;
  const void* state;
};

std::vector<Step> expected_steps(const kvllite_v3_controller_t& c, bool init) {
  const kvllite_preproc_v3_state_t& p = c.prepro;
  const kvllite_algorithm_v3_work_t& w = c.work;
  const kvllite_postproc_v3_state_t& q = c.postpro;
  auto n = [init](const char* i, const char* k) { return init ? i : k; };
  return {
      // Preprocessing: common, AE, pipe, statistics, crop, metering.
      {n("adaptor_common_init", "adaptor_common_action_normal"), 0u, p.common},
      {n("adaptor_ae_init", "adaptor_ae_action_normal"), 0u, p.ae},
      {n("adaptor_pipe_init", "adaptor_pipe_calc"), 0u, p.pipe},
      {n("adaptor_stat_init", "adaptor_stat_action_normal"), 0u, p.stat},
      {n("adaptor_crop_init", "adaptor_crop_action_normal"), 0u, p.crop},
      {n("kvllite_init_metering", "kvllite_calc_metering"), 0u, &p.metering},
      // Worker. CAE: metering, pipe, -, statistics, -, crop, AE.
      {n("kvllite_init_cae", "kvllite_calc_cae"), (1u << 2) | (1u << 4), &w.cae},
      // KC target: metering, AE, CAE output, -, pipe, -.
      {n("kvllite_init_kc_target", "kvllite_calc_kc_target"), (1u << 3) | (1u << 5), &w.kc_target},
      // KC TPF: metering, KC target output, statistics, -.
      {n("kvllite_init_kc_tpf", "kvllite_calc_kc_tpf"), 1u << 3, &w.kc_tpf},
      // AI tone: pipe, statistics, metering, CAE output.
      {n("kvllite_init_aitone_global", "kvllite_calc_aitone_global"), 0u, &w.aitone},
      // Local normal: statistics, AI tone, metering, pipe, crop, -, CAE
      // output, CAE statistics, -.
      {n("kvllite_init_local_normal", "kvllite_calc_local_normal"), (1u << 5) | (1u << 8), &w.normal},
      // Blend: statistics, local normal, -, CAE output.
      {n("kvllite_init_curve_blend", "kvllite_calc_curve_blend"), 1u << 2, &w.blend},
      // SPF: metering, statistics, -, local normal, blend, CAE output, AI
      // tone, -, crop.
      {n("kvllite_init_local_spf", "kvllite_calc_local_spf"), (1u << 2) | (1u << 7), &w.spf},
      // TPF: all eight slots given.
      {n("kvllite_init_local_tpf", "kvllite_calc_local_tpf"), 0u, &w.tpf},
      // Postprocessing: register record, spline, exif.
      {n("adaptor_reg_init", "adaptor_reg_calc"), 0u, &q.kvl.reg},
      {n("adaptor_sipl_init", "adaptor_sipl_calc"), 0u, q.spline},
      {n("adaptor_exif_init", "adaptor_exif_calc"), 0u, q.exif},
  };
}

void expect_steps(const std::vector<kvltrace::call_t>& calls, size_t from, const std::vector<Step>& want,
                  uint32_t flow, const char* what) {
  ASSERT_GE(calls.size(), from + want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    const kvltrace::call_t& c = calls[from + i];
    EXPECT_EQ(c.name, want[i].name) << what << " step " << i;
    EXPECT_EQ(c.null_slots, want[i].null_slots) << what << " " << c.name;
    EXPECT_EQ(c.state, want[i].state) << what << " " << c.name;
    EXPECT_EQ(c.flow_enum, flow) << what << " " << c.name;
  }
}

TEST_F(V3Trace, InitAndCalcRunEveryStageInOrderWithTheirBlocks) {
  KvlBlock b;
  // The init prepares both controllers, the other raw type's first, so that
  // a calc of either raw type runs on an initialised controller (the block
  // is raw host memory); each stage sees flow 4.
  const auto& calls = kvltrace::calls();
  ASSERT_EQ(calls.size(), 2u * 17u);
  expect_steps(calls, 0, expected_steps(b.data()->ctrl[1], true), 4u, "init, set 1");
  expect_steps(calls, 17, expected_steps(b.data()->ctrl[0], true), 4u, "init, set 0");
  kvltrace::clear();
  b.in->flow.kvl_frame_no = 0;
  b.calc();
  ASSERT_EQ(kvltrace::calls().size(), 17u);
  expect_steps(kvltrace::calls(), 0, expected_steps(b.ctrl(), false), 2u, "first calc");
  // Raw type 1 runs the second controller; frame number 5 is no first frame.
  kvltrace::clear();
  b.in->flow.raw_type = KVLLITE_IF3_RAW_TYPE_SET1;
  b.in->flow.kvl_frame_no = 5;
  b.calc();
  expect_steps(kvltrace::calls(), 0, expected_steps(b.data()->ctrl[1], false), 1u, "raw type 1");
}

// Frame by frame: the flow words the controller writes from the calc input,
// and the flow every stage receives.
TEST_F(V3Trace, FlowWordsFromTheCalcInput) {
  KvlBlock b;
  struct Frame {
    const char* what;
    int32_t frame_no, one_shot, hint, is_mock, ae_subsample, ae_cache;
    bool null_yo, ltm_tones;
    uint32_t flow, first, reset, cache, subsample, mock, stat_null, pipe_invalid, kvls_unavail, global_only;
  };
  const Frame frames[] = {
      {"frame 0", 0, 0, 0, 0, 0, 0, false, true, 2u, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {"normal", 1, 0, 0, 0, 0, 0, false, true, 1u, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"one-shot reset", 2, 1, 0, 0, 0, 0, false, true, 2u, 0, 1, 0, 0, 0, 0, 0, 0, 0},
      {"AE cache", 3, 0, 0, 0, 0, 1, false, true, 3u, 0, 0, 1, 0, 0, 0, 0, 0, 0},
      {"AE subsample", 4, 0, 0, 0, 1, 0, false, true, 3u, 0, 0, 0, 1, 0, 0, 0, 0, 0},
      {"mock", 5, 0, 0, 1, 0, 0, false, true, 4u, 0, 0, 0, 0, 1, 0, 0, 0, 0},
      {"LTM tones all 0", 6, 0, 0, 0, 0, 0, false, false, 4u, 0, 0, 0, 0, 0, 0, 1, 0, 0},
      {"statistics hint", 7, 0, 1, 0, 0, 0, false, true, 1u, 0, 0, 0, 0, 0, 0, 0, 1, 1},
      {"curve buffer missing", 8, 0, 0, 0, 0, 0, true, true, 1u, 0, 0, 0, 0, 0, 1, 0, 1, 1},
      {"mock over reset", 0, 1, 0, 1, 0, 0, false, true, 4u, 1, 1, 0, 0, 1, 0, 0, 0, 0},
  };
  for (const Frame& f : frames) {
    b.in->flow.kvl_frame_no = f.frame_no;
    b.in->flow.is_one_shot = f.one_shot;
    b.in->flow.is_kvls_unavail = f.hint;
    b.in->flow.is_mock = f.is_mock;
    b.in->ae.w[2] = f.ae_subsample;
    b.in->ae.w[3] = f.ae_cache;
    b.in->stat.kvlsyo = f.null_yo ? nullptr : b.curves.data();
    for (int k = 0; k < 6; ++k) b.ltm_pipe[220 + k] = f.ltm_tones ? 700u + 100u * k : 0u;
    kvltrace::clear();
    b.calc();
    const kvllite_flow_info_t& fl = b.ctrl().flow;
    EXPECT_EQ(fl.flow_enum, f.flow) << f.what;
    EXPECT_EQ(fl.is_1st_frame, f.first) << f.what;
    EXPECT_EQ(fl.is_reset, f.reset) << f.what;
    EXPECT_EQ(fl.is_cache, f.cache) << f.what;
    EXPECT_EQ(fl.is_subsample, f.subsample) << f.what;
    EXPECT_EQ(fl.is_mock, f.mock) << f.what;
    EXPECT_EQ(fl.is_stat_null, f.stat_null) << f.what;
    EXPECT_EQ(fl.is_pipe_invalid, f.pipe_invalid) << f.what;
    EXPECT_EQ(fl.is_kvls_unavail, f.kvls_unavail) << f.what;
    EXPECT_EQ(fl.is_global_only, f.global_only) << f.what;
    // No stage is skipped by the controller; each sees the decided flow.
    ASSERT_EQ(kvltrace::calls().size(), 17u) << f.what;
    for (const kvltrace::call_t& c : kvltrace::calls()) EXPECT_EQ(c.flow_enum, f.flow) << f.what << " " << c.name;
  }
}

}  // namespace
