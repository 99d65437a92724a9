// Older-family pass controller: one copy per parameter set inside the
// caller's KVL or TCY block. Only the part the entry points rely on is laid
// out here; the controller's stages, records and tables are added with the
// pass pipeline.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;

inline constexpr uint32_t KVLLITE_V3_FLOW_BYPASS = 4u;  // flow in force until the first calc decides

struct kvllite_v3_controller_t {
  kvllite_cmn_t* p_cmn;  // the block's common record
  uint32_t flow_enum;    // word 0 of the controller's flow information
  uint32_t rsv;
};
