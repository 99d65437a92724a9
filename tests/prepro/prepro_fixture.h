// Fixture of the preprocessor tests: a common record with zero-filled tuning
// groups and configuration (the all-zero tuning), flow information, and the
// tone channel's gated lines captured.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "pipeline/flow_info.h"
#include "platform/config.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace kvltest {

// Owns the groups that cmn points to. cmn->m_kvllite_prop_info holds the address of the prop
// member inside this object, so a PreproEnv must stay where it was built: a move would leave that
// pointer on the old object.
struct PreproEnv {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_kc2_param_t> kc2 = std::make_unique<kvllite_kc2_param_t>();
  std::unique_ptr<kvllite_face_param_t> face = std::make_unique<kvllite_face_param_t>();
  std::unique_ptr<kvllite_global_param_t> global = std::make_unique<kvllite_global_param_t>();
  kvllite_prop_info_t prop{};
  kvllite_flow_info_t flow{};

  // The memset sets the raw bytes of each group, padding included, and must come before the
  // pointers and ids are stored in cmn, as it would wipe them.
  PreproEnv() {
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    std::memset(common.get(), 0, sizeof(kvllite_common_param_t));
    std::memset(local.get(), 0, sizeof(kvllite_local_param_t));
    std::memset(kc2.get(), 0, sizeof(kvllite_kc2_param_t));
    std::memset(face.get(), 0, sizeof(kvllite_face_param_t));
    std::memset(global.get(), 0, sizeof(kvllite_global_param_t));
    cmn->cam_id = 1;
    cmn->mw_req_num = 10;
    // Isp7sTest replaces this with 800, because adaptor_stat_action_normal refuses 802 with a log
    // line.
    cmn->m_hw_platform = 802;
    cmn->p_common_param = common.get();
    cmn->p_param_using_local = local.get();
    cmn->p_param_using_kc2 = kc2.get();
    cmn->p_param_using_face = face.get();
    cmn->p_param_using_global = global.get();
    cmn->m_kvllite_prop_info = &prop;
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
  }
  // Word k of table number lut, in tables of KVLLITE_BCEINT_LUT_WORDS words each. The index is not
  // range checked.
  void set_bceint(int32_t lut, int32_t k, int32_t v) {
    common->w[KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * lut + k] = v;
  }
  void set_local_rsv0(int32_t k, int32_t v) { local->w[KVLLITE_LOCAL_RSV0_BASE + k] = v; }
  void set_local_rsv2(int32_t k, int32_t v) { local->w[KVLLITE_LOCAL_RSV2_BASE + k] = v; }
};

// The name in the "[%s]" prefix field of the first captured line that holds
// needle, or "(no line)".
inline std::string step_of(std::string_view needle) {
  for (const auto& l : lines()) {
    // The text must start with '['. For "[unpack_stat] ..." the ']' is at 12, so 11 characters
    // from position 1 are returned.
    if (l.text.find(needle) != std::string::npos) return l.text.substr(1, l.text.find(']') - 1);
  }
  return "(no line)";
}

class PreproTest : public ::testing::Test {
 protected:
  PreproEnv env_;
  kvllite_cmn_t* cmn() { return env_.cmn.get(); }
  kvllite_flow_info_t* flow() { return &env_.flow; }

  // The reset comes first, so it cannot undo the print hook and level stored after it. Derived
  // fixtures must call this before their own setup.
  void SetUp() override {
    kvllite_log_reset();
    kvllite_platform_cb_table.print.store(capture_print);
    kvllite_g_log_level.store(KVLLITE_LOG_LEVEL_GATE);
    clear_lines();
  }
  void TearDown() override { kvllite_log_reset(); }
};

}  // namespace kvltest
