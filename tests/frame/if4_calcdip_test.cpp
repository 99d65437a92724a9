#include "frame/if4_calcdip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "huekit_standin.h"
#include "kvllite_if4.h"
#include "support/if4_fixture.h"
#include "support/log_capture.h"

namespace {

// The switches the full-size-only rule reads, in the FLOW record's terms.
struct F0Case {
  const char* what;
  uint32_t scale_index, scale_num;
  uint32_t csce, aice, lensblur, aiclr_disable, csee_disable;
  int32_t rsvlut0_13;  // FlowRsvLut0[13] of the flow group in use
  uint32_t want;
};

// Worked from the rule: at scale index 0 only, either a one-layer frame, or
// csce, aice and lens blur all off with aiclr disabled and (csee disabled or
// FlowRsvLut0[13] exactly 1).
const F0Case kF0Cases[] = {
    {"one layer: on whatever the switches", 0, 1, 1, 1, 1, 0, 0, 0, 1},
    {"one layer but not the full-size call", 1, 1, 0, 0, 0, 1, 1, 0, 0},
    {"three layers, every condition met", 0, 3, 0, 0, 0, 1, 1, 0, 1},
    {"same switches at scale index 1", 1, 3, 0, 0, 0, 1, 1, 0, 0},
    {"same switches at scale index 2", 2, 3, 0, 0, 0, 1, 1, 0, 0},
    {"csee on, FlowRsvLut0[13] 1 stands in", 0, 3, 0, 0, 0, 1, 0, 1, 1},
    {"csee on, FlowRsvLut0[13] 0", 0, 3, 0, 0, 0, 1, 0, 0, 0},
    {"csee on, FlowRsvLut0[13] 2 is not 1", 0, 3, 0, 0, 0, 1, 0, 2, 0},
    {"aiclr not disabled", 0, 3, 0, 0, 0, 0, 1, 1, 0},
    {"csce on", 0, 3, 1, 0, 0, 1, 1, 1, 0},
    {"aice on", 0, 3, 0, 1, 0, 1, 1, 1, 0},
    {"lens blur on", 0, 3, 0, 0, 1, 1, 1, 1, 0},
    {"any non-zero disable word counts", 0, 2, 0, 0, 0, 7, 9, 0, 1},
    {"layer count 0 still takes the second rule", 0, 0, 0, 0, 0, 1, 1, 0, 1},
    {"layer count 0, second rule not met", 0, 0, 0, 0, 0, 0, 1, 0, 0},
};

kvllite_if4_calc_flow_t flow_of(const F0Case& c) {
  kvllite_if4_calc_flow_t f{};
  f.cstm_scale_index = c.scale_index;
  f.cstm_scale_num = c.scale_num;
  f.csce_enable = c.csce;
  f.aice_enable = c.aice;
  f.lensblur_enable = c.lensblur;
  f.aiclr_disable = c.aiclr_disable;
  f.csee_disable = c.csee_disable;
  return f;
}

TEST(If4CalcdipRule, KvlF0OnlyTable) {
  for (const F0Case& c : kF0Cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kvllite_if4_kvl_f0_only(flow_of(c), c.rsvlut0_13), c.want);
  }
}

class If4Calcdip : public kvltest::If4Fixture {
 protected:
  static constexpr uint32_t kCam = 2;
  static constexpr uint64_t kUser = 8;

  void SetUp() override {
    kvltest::If4Fixture::SetUp();
    huekit_standin_clear();
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof flow_, &flow_},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns_, &fns_}};
    const kvllite_if4_item_list_t in{2, items};
    kvllite_if4_initdip(kCam, kUser, &in);
    h_ = memory_select(kCam, kUser);
    ASSERT_NE(h_, nullptr);
    kvltest::clear_lines();
  }
  void TearDown() override {
    huekit_standin_clear();
    kvltest::If4Fixture::TearDown();
  }
  void calc(const kvllite_if4_calc_flow_t& flow) {
    kvllite_if4_calc_flow_t copy = flow;
    kvllite_if4_item_t item{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof copy, &copy};
    const kvllite_if4_item_list_t in{1, &item};
    kvllite_if4_calcdip(kCam, kUser, &in, nullptr, nullptr);
  }
  static uint32_t queries() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < huekit_standin_call_count(); ++i) {
      huekit_standin_call_t c{};
      if (huekit_standin_get_call(i, &c) != 0 && c.kind == HUEKIT_CALL_QUERY) ++n;
    }
    return n;
  }

  kvllite_if4_handle* h_ = nullptr;
};

// Every call of the entry decides the value again, from its own FLOW copy and
// the flow group in use at that point.
TEST_F(If4Calcdip, KvlF0OnlyIsDecidedAtEveryCallFromTheFlowGroupInUse) {
  for (const F0Case& c : kF0Cases) {
    SCOPED_TRACE(c.what);
    h_->param_flow.w[KVLLITE_FLOW_RSVLUT0_13_WORD] = c.rsvlut0_13;
    h_->cmn.is_kvl_f0_only = 1u - c.want;  // a stale value must not survive
    calc(flow_of(c));
    EXPECT_EQ(h_->cmn.is_kvl_f0_only, c.want);
  }
}

// FlowRsvLut0[13] is read after this frame's query: the word the database
// gives decides, not the one in the group before.
TEST_F(If4Calcdip, KvlF0OnlyReadsTheFlowGroupAfterTheQuery) {
  h_->param_flow.w[KVLLITE_FLOW_RSVLUT0_13_WORD] = 0;
  kvllite_flow_param_t flow_group{};
  flow_group.w[KVLLITE_FLOW_RSVLUT0_13_WORD] = 1;
  kvllite_db_result_t answer{};
  answer.flow = &flow_group;
  answer.flow_size = static_cast<int32_t>(sizeof flow_group);
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &answer);

  const F0Case csee_on{"", 0, 3, 0, 0, 0, 1, 0, 0, 0};
  calc(flow_of(csee_on));
  EXPECT_EQ(h_->param_flow.w[KVLLITE_FLOW_RSVLUT0_13_WORD], 1);
  EXPECT_EQ(h_->cmn.is_kvl_f0_only, 1u);
}

// With use_dump_db set the database is not asked, and both KVLAlgoVer lines
// show the group of init.
TEST_F(If4Calcdip, UseDumpDbSkipsTheQuery) {
  h_->param_local.w[0] = 4321;
  kvllite_local_param_t local_group{};
  local_group.w[0] = 55;
  kvllite_db_result_t answer{};
  answer.local = &local_group;
  answer.local_size = static_cast<int32_t>(sizeof local_group);
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &answer);

  h_->cmn.sim_use_hint[KVLLITE_SIM_USE_DUMP_DB] = 1u;
  calc(kvllite_if4_calc_flow_t{});
  EXPECT_EQ(queries(), 0u);
  EXPECT_EQ(kvltest::count_lines("KVLAlgoVer[0]: 4321"), 2) << kvltest::dump_lines();
  EXPECT_TRUE(kvltest::has_line("sim_use_hint use_dump_db:1"));

  // Without it the query runs and the second line shows the answer.
  h_->cmn.sim_use_hint[KVLLITE_SIM_USE_DUMP_DB] = 0u;
  kvltest::clear_lines();
  calc(kvllite_if4_calc_flow_t{});
  EXPECT_EQ(queries(), 1u);
  EXPECT_EQ(kvltest::count_lines("KVLAlgoVer[0]: 4321"), 1) << kvltest::dump_lines();
  EXPECT_EQ(kvltest::count_lines("KVLAlgoVer[0]: 55"), 1) << kvltest::dump_lines();
}

// The scenario and diagnostics lines of a call show the kept records; the
// statistics words behind the host's pointers are printed only where a
// pointer is given.
TEST_F(If4Calcdip, DiagnosticLinesShowTheKeptRecords) {
  kvllite_if4_calc_flow_t flow{};
  flow.mw_req_num = 31;
  kvllite_db_key_t key{};
  uint32_t* words = reinterpret_cast<uint32_t*>(&key);
  for (uint32_t i = 0; i < KVLLITE_DB_KEY_WORDS; ++i) words[i] = 100u + i;
  kvllite_if4_crop_t crop{};
  crop.kvl_width_fn = 4000;
  crop.kvl_height_fn = 3000;
  crop.edzp_crop_x_start = 1;
  crop.edzp_crop_y_start = 2;
  crop.edzp_crop_x_width = 3;
  crop.edzp_crop_y_height = 4;
  const uint32_t yuv_stat[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const uint64_t apl = 123456789012ull;
  kvllite_if4_stat_t stat{};
  stat.csmcsd2o_yuv_statistics = yuv_stat;
  stat.traw_apl = &apl;
  stat.yuv_ai_in_size_w = 64;
  stat.yuv_ai_in_size_h = 48;
  kvllite_if4_item_t items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow},
                                {KVLLITE_IF4_CALCDIP_IN_DB, sizeof key, &key},
                                {KVLLITE_IF4_CALCDIP_IN_CROP, sizeof crop, &crop},
                                {KVLLITE_IF4_CALCDIP_IN_STAT, sizeof stat, &stat}};
  const kvllite_if4_item_list_t in{4, items};
  kvllite_if4_calcdip(kCam, kUser, &in, nullptr, nullptr);
  EXPECT_TRUE(kvltest::has_line("[kvllite_if4_calcdip][2][8][31]")) << kvltest::dump_lines();
  EXPECT_TRUE(kvltest::has_line(
      "action:100 app:101 custom:102, customFeature:103 feature:104 flash:105 flashDevice:106 project:107 "
      "sensor:108 sensorFeature:109 sensorMode:110 YUVSize:111 zoom:112 standard:113 stage:114 cameraModule:115 "
      "fps:116 db_customFeature2:117\n\n"))
      << kvltest::dump_lines();
  EXPECT_TRUE(kvltest::has_line("[archi_crop] kvl_width_fn:4000, kvl_height_fn:3000, edzp_crop_x_start:1, "
                                "edzp_crop_y_start:2, edzp_crop_x_width:3, edzp_crop_y_height:4\n"));
  EXPECT_TRUE(kvltest::has_line("[archi_stat] csmcsd2o_yuv_statistics:10 11 12 13 14 15 16 17 18 19\n"));
  EXPECT_TRUE(kvltest::has_line("[archi_stat] traw_apl:123456789012\n"));
  EXPECT_TRUE(kvltest::has_line("yuv_ai_in_size_w:64, yuv_ai_in_size_h:48\n"));
  EXPECT_EQ(kvltest::count_lines("[archi_stat] yuv_ai_in:"), 0) << "no segmentation input given";
}

}  // namespace
