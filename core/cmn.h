// The common record: the first argument of every controller, stage and module.
// Newer family: inside the handle; older family: inside the caller's block.
#pragma once

#include <cstdint>

#include "core/tuning_groups.h"
#include "kvllite_common.h"
#include "platform/config.h"

inline constexpr uint32_t KVLLITE_HW_KNOTS_MAX = 33u;
inline constexpr uint64_t KVLLITE_REQ_NUM_NONE = ~uint64_t{0};  // request number after init

struct kvllite_hw_related_t {
  uint32_t first;        // always 129
  uint32_t knot_count;   // 33 on platform 800, else 17
  uint32_t x[KVLLITE_HW_KNOTS_MAX];
  uint32_t y[KVLLITE_HW_KNOTS_MAX];
  uint32_t last0;        // always 17
  uint32_t last1;        // always 17
};
static_assert(sizeof(kvllite_hw_related_t) == 4 * (2 + 33 + 33 + 2));

struct kvllite_cmn_t {
  uint32_t cam_id;
  uint64_t user_id;
  uint32_t m_inst_idx;
  uint64_t mw_req_num;
  uint32_t m_hw_platform;
  uint32_t m_chip_id;
  uint32_t m_load_type;
  uint32_t cam_type;
  uint32_t raw_type;
  uint32_t cam_view;
  kvllite_print_fn log_fn[4];
  kvllite_msg_print_fn print;
  kvllite_msg_print_fn print_copy;
  kvllite_msg_print_fn print_logE;
  kvllite_msg_print_fn print_logPLU;
  kvllite_prop_get_fn get_prop;
  kvllite_prop_set_fn set_prop;
  kvllite_common_param_t* p_common_param;
  kvllite_aice_param_t* p_param_using_aice;
  kvllite_aitm_param_t* p_param_using_aitm;
  kvllite_flow_param_t* p_param_using_flow;
  kvllite_kc2_param_t* p_param_using_kc2;
  kvllite_global_param_t* p_param_using_global;
  kvllite_local_param_t* p_param_using_local;
  kvllite_face_param_t* p_param_using_face;
  kvllite_gma_param_t* p_param_using_gma;
  kvllite_gmanvram_param_t* p_param_using_gmanvram;
  const kvllite_tmp_param_t* p_tmp_param;
  int32_t tone_groupkvllite_ParamID;
  kvllite_prop_info_t* m_kvllite_prop_info;
  uint32_t cb_ver;
  uint32_t m_build_stamp;
  kvllite_hw_related_t m_hw_related;
  // 1 keeps the older family from treating any frame as subsampled; no
  // operation sets it yet, so it reads 0 unless a caller writes it.
  uint32_t is_subsample_off;
  char m_log_text[1024];
  char m_msg_text[1024];
  uint32_t sim_use_hint[8];  // [0] use_dump_db, [5] sim_fw_f0_on, [7] force_bypass_ltm
  uint32_t m_dip_flow_mode;
  uint64_t sync_mw_req_num;
  uint32_t sync_src_cam_id;
  uint32_t is_kvl_f0_only;
};

inline constexpr int KVLLITE_SIM_USE_DUMP_DB = 0;
inline constexpr int KVLLITE_SIM_FW_F0_ON = 5;
// 1 makes the newer-family pipe test read the exposure pipe's tone words, as
// when the host bypasses its LTM stage.
inline constexpr int KVLLITE_SIM_FORCE_BYPASS_LTM = 7;
