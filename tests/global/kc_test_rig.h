// A common record with every tuning group present and all zero, for the KC,
// AI-tone and local statistics tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "frame/cmn.h"
#include "frame/override_file.h"
#include "frame/tuning_groups.h"
#include "global/kc_tuning.h"
#include "platform/config.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace kvltest {

struct TuningRig {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_kc2_param_t> kc2 = std::make_unique<kvllite_kc2_param_t>();
  std::unique_ptr<kvllite_global_param_t> global = std::make_unique<kvllite_global_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_gma_param_t> gma = std::make_unique<kvllite_gma_param_t>();
  std::unique_ptr<kvllite_gmanvram_param_t> gmanv = std::make_unique<kvllite_gmanvram_param_t>();
  kvllite_prop_info_t prop{};

  TuningRig() {
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    std::memset(common.get(), 0, sizeof(*common));
    std::memset(flowp.get(), 0, sizeof(*flowp));
    std::memset(kc2.get(), 0, sizeof(*kc2));
    std::memset(global.get(), 0, sizeof(*global));
    std::memset(local.get(), 0, sizeof(*local));
    std::memset(gma.get(), 0, sizeof(*gma));
    std::memset(gmanv.get(), 0, sizeof(*gmanv));
    prop.kc_enable = 1;
    cmn->p_common_param = common.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_kc2 = kc2.get();
    cmn->p_param_using_global = global.get();
    cmn->p_param_using_local = local.get();
    cmn->p_param_using_gma = gma.get();
    cmn->p_param_using_gmanvram = gmanv.get();
    cmn->p_tmp_param = &kvllite_tmp_param_default;
    cmn->m_kvllite_prop_info = &prop;
    cmn->m_hw_related.knot_count = 17;
  }
  void set_bceint(int32_t lut, int32_t k, int32_t v) {
    common->w[KVLLITE_BCEINT_BASE_WORD + KVLLITE_BCEINT_LUT_WORDS * lut + k] = v;
  }
};

// Routes the tone channel into the capture for the life of the object.
struct LogOn {
  LogOn() {
    kvllite_log_install_print(capture_print);
    kvllite_g_log_level.store(KVLLITE_LOG_LEVEL_GATE);
    clear_lines();
  }
  ~LogOn() { kvllite_log_reset(); }
};

// The 129-point axis 0, 32, ..., 4064, 4095.
constexpr int32_t axis129(int32_t i) { return i < 128 ? 32 * i : 4095; }

}  // namespace kvltest
