// Database-key record: the action and frame-rate words of the scenario key,
// kept for the DWG stage.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

struct kvllite_prepro_dbkey_t {
  uint32_t db_action;  // key word 0
  uint32_t db_fps;     // key word 16
};
static_assert(sizeof(kvllite_prepro_dbkey_t) == 8);
static_assert(offsetof(kvllite_prepro_dbkey_t, db_fps) == 4);

// Input block [0] the scenario key (kvllite_db_key_t), output block [0] the
// record. Runs on every flow.
void kvllite_if4_dbkey_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void kvllite_if4_dbkey_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
