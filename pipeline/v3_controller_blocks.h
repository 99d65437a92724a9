// Older-family pass controller: one copy per parameter set inside the
// caller's KVL or TCY block. It holds everything its three stages exchange,
// so a calc allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/flow_info.h"
#include "pipeline/v3_stages.h"
#include "pipeline/v3_worker.h"

struct kvllite_cmn_t;

inline constexpr uint32_t KVLLITE_V3_FLOW_BYPASS = KVLLITE_FLOW_BYPASS;  // in force until the first calc decides

inline constexpr int KVLLITE_V3_POST_IN_NUM = KVL_V3QI_NUM;  // the TCY table uses its first 11 slots

struct kvllite_v3_controller_t {
  kvllite_cmn_t* p_cmn;                    // the block's common record
  kvllite_flow_info_t flow;                // word 0 the flow enum
  kvllite_preproc_v3_state_t prepro;
  void* prepro_in[KVL_V3PI_NUM];
  kvllite_preproc_v3_out_t prepro_out;
  kvllite_algorithm_v3_work_t work;
  void* alg_in[KVL_V3AI_NUM];
  kvllite_algorithm_v3_out_t alg_out;
  kvllite_postproc_v3_state_t postpro;
  void* post_in[KVLLITE_V3_POST_IN_NUM];
  void* post_out[KVLLITE_V3_POST_OUT_NUM];
};
static_assert(offsetof(kvllite_v3_controller_t, p_cmn) == 0);
static_assert(offsetof(kvllite_v3_controller_t, flow) == 8);
