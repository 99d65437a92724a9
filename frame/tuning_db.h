// Tuning-database access of the newer family: opening a camera's instance,
// the per-call query that refills the nine tuning groups of the handle, and
// the chip-specific correction after it.
#pragma once

#include <cstdint>

#include "kvllite_if4.h"

struct kvllite_if4_handle;
struct kvllite_cmn_t;

// Words of the groups this module reads or corrects.
inline constexpr uint32_t KVLLITE_FLOW_DB_CHECK_WORD = 2u;   // db_check_value
inline constexpr uint32_t KVLLITE_LOCAL_ALGO_VER_WORD = 0u;  // KVLAlgoVer[0]
inline constexpr uint32_t KVLLITE_LOCAL_CCC_MODE_WORD = 440u;
inline constexpr int32_t KVLLITE_LOCAL_CCC_MODE_FROM = 6;
inline constexpr int32_t KVLLITE_LOCAL_CCC_MODE_TO = 3;

void kvllite_if4_init_db(uint32_t cam_id, uint64_t user_id, const char* db_text0, const char* db_text1);
void kvllite_if4_query_db(kvllite_if4_handle* handle, kvllite_cmn_t* cmn, uint32_t cam_id, uint64_t user_id,
                          const kvllite_db_key_t* key);
void kvllite_if4_overwrite_db(kvllite_if4_handle* handle, kvllite_cmn_t* cmn);

// The init's tuning step: copies the seven built-in default groups into the
// handle and points all nine group pointers of the handle's common record at
// the handle's blocks. The gma and gmanvram blocks keep their content (zero in
// a fresh handle), so their readers never meet a null pointer.
void kvllite_if4_point_default_groups(kvllite_if4_handle* handle);
