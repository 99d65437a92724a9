// Control side of the tuning-database stand-in: tests and the host tool
// register answers, set the parameter id and read back every call the tone
// library made, in order. The stand-in never opens the database texts.
#pragma once

#include <cstdint>

#include "huekit.h"

extern "C" {

enum huekit_standin_call_kind_t : int32_t {
  HUEKIT_CALL_INIT = 1,
  HUEKIT_CALL_QUERY = 2,
  HUEKIT_CALL_PARAM_ID = 3,
  HUEKIT_CALL_DELETE = 4,
};

inline constexpr uint32_t HUEKIT_STANDIN_TEXT_MAX = 256u;  // database texts kept per call
inline constexpr uint32_t HUEKIT_STANDIN_LOG_MAX = 65536u; // calls kept; later ones are counted only

// One recorded call with its arguments. Records passed by pointer are copied
// (up to their record size); the database texts are copied as text.
struct huekit_standin_call_t {
  int32_t kind;              // huekit_standin_call_kind_t
  uint32_t cam_id;
  uint32_t size;             // size argument (init, query, delete)
  uint32_t mode;             // query mode argument
  uint64_t user_id;          // param-id call
  uint32_t module_id;        // param-id call
  int32_t record_given;      // the record pointer was not null
  kvllite_huekit_key_t key;  // query and delete
  kvllite_huekit_init_t init;  // open request; its text pointers are cleared
  int32_t db_text0_given;
  int32_t db_text1_given;
  char db_text0[HUEKIT_STANDIN_TEXT_MAX];
  char db_text1[HUEKIT_STANDIN_TEXT_MAX];
  int32_t answered;          // query: an answer was returned
};

// Registers the answer to queries in mode whose key equals *key in all 88
// bytes (the mode word included). A null key answers every query in that mode
// that no exact registration matches. The group data is copied: max(0, size)
// bytes of each non-null group pointer; a null group pointer stays null with
// its size as given. A later registration for the same key replaces it; the
// replaced answer stays readable until huekit_standin_clear.
HUEKIT_API void huekit_standin_register_answer(const kvllite_huekit_key_t* key, uint32_t mode,
                                                const kvllite_db_result_t* answer);
// Parameter id reported for (cam_id, user_id); 0 for a pair never set.
HUEKIT_API void huekit_standin_set_param_id(uint32_t cam_id, uint64_t user_id, int32_t param_id);
// Forgets answers, parameter ids and the call log.
HUEKIT_API void huekit_standin_clear(void);
// Forgets the call log only.
HUEKIT_API void huekit_standin_clear_calls(void);
// Number of calls made since the last clear (also those beyond the kept log).
HUEKIT_API uint32_t huekit_standin_call_count(void);
// Copies call index (0 = oldest kept) into out; 0 when there is no such call.
HUEKIT_API int32_t huekit_standin_get_call(uint32_t index, huekit_standin_call_t* out);
}
