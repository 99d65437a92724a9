// Parameter sets of the older family: defaults and the fixed word map from
// the caller's tuning array into the groups.
#pragma once

#include <cstdint>

#include "core/tuning_groups.h"
#include "kvl_lite_if3.h"

struct kvllite_cmn_t;

// Fills every given group with its default; a null group is logged and skipped.
void init_tuning_param(kvllite_cmn_t* cmn, kvllite_common_param_t* common, kvllite_aice_param_t* aice,
                       kvllite_aitm_param_t* aitm, kvllite_flow_param_t* flow, kvllite_kc2_param_t* kc2,
                       kvllite_global_param_t* global, kvllite_local_param_t* local, kvllite_face_param_t* face,
                       kvllite_gma_param_t* gma, kvllite_gmanvram_param_t* gmanvram);

// Copies the mapped words of the caller's array into the groups (when the
// array is usable) and points the common record at the given set.
void kvllite_translate_tuning_param(kvllite_cmn_t* cmn, const kvllite_if3_tuning_in_t* tuning,
                                    kvllite_common_param_t* common, kvllite_aice_param_t* aice,
                                    kvllite_aitm_param_t* aitm, kvllite_flow_param_t* flow, kvllite_kc2_param_t* kc2,
                                    kvllite_global_param_t* global, kvllite_local_param_t* local,
                                    kvllite_face_param_t* face, kvllite_gma_param_t* gma,
                                    kvllite_gmanvram_param_t* gmanvram);

// ---- the word map ------------------------------------------------------------

// The groups the tuning array reaches.
enum kvllite_if3_map_group_t : uint8_t {
  KVLLITE_IF3_MAP_COMMON,
  KVLLITE_IF3_MAP_FLOW,
  KVLLITE_IF3_MAP_KC2,
  KVLLITE_IF3_MAP_GLOBAL,
  KVLLITE_IF3_MAP_LOCAL,
  KVLLITE_IF3_MAP_GROUP_COUNT
};

// A run of array words copied word by word onto a run of group words.
struct kvllite_if3_map_entry_t {
  uint16_t src_first;  // first array word
  uint16_t src_last;   // last array word, inclusive
  kvllite_if3_map_group_t group;
  uint16_t dst_first;  // first group word
};

inline constexpr int KVLLITE_IF3_MAP_ENTRIES = 61;
// Every mapped array word lies below this index.
inline constexpr uint32_t KVLLITE_IF3_MAP_SRC_END = 7170u;
extern const kvllite_if3_map_entry_t kvllite_if3_tuning_map[KVLLITE_IF3_MAP_ENTRIES];

// Capacity in 32-bit words of each mapped group.
inline constexpr uint32_t kvllite_if3_map_group_words(kvllite_if3_map_group_t g) {
  switch (g) {
    case KVLLITE_IF3_MAP_COMMON: return KVLLITE_COMMON_PARAM_BYTES / 4;
    case KVLLITE_IF3_MAP_FLOW: return KVLLITE_FLOW_PARAM_BYTES / 4;
    case KVLLITE_IF3_MAP_KC2: return KVLLITE_KC2_PARAM_BYTES / 4;
    case KVLLITE_IF3_MAP_GLOBAL: return KVLLITE_GLOBAL_PARAM_BYTES / 4;
    case KVLLITE_IF3_MAP_LOCAL: return KVLLITE_LOCAL_PARAM_BYTES / 4;
    default: return 0u;
  }
}
