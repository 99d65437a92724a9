// Init calls of the newer family: the dip, traw and p1 inits share one handle
// per (cam_id, user_id), take the init items, install the host's callbacks,
// read the configuration, open the tuning database, load the default groups,
// read the override file and prepare the family's pass controllers.
#pragma once

#include <cstdint>

#include "kvllite_if4.h"
#include "platform/log.h"

struct kvllite_if4_handle;
struct kvllite_cmn_t;

// Lines of the entry points carry the exported function's name.
#define KVL_IF4_LOG(func, cmn, fmt, ...)                                                               \
  KVL_LOG("[%s][%u][%lu][%lu][%d] " fmt, (func), static_cast<unsigned>((cmn)->cam_id),                \
          static_cast<unsigned long>((cmn)->user_id), static_cast<unsigned long>((cmn)->mw_req_num), \
          __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define KVL_IF4_LOG_ALWAYS(func, cmn, fmt, ...)                                                        \
  KVL_LOG_ALWAYS("[%s][%u][%lu][%lu][%d] " fmt, (func), static_cast<unsigned>((cmn)->cam_id),         \
                 static_cast<unsigned long>((cmn)->user_id),                                           \
                 static_cast<unsigned long>((cmn)->mw_req_num), __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define KVL_IF4_LOGS(func, fmt, ...) KVL_LOG("[%s][%d] " fmt, (func), __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define KVL_IF4_BANNER_BEGIN(func)                                                                   \
  KVL_LOG("[%s][%d] ++++++++++++++++++++++++++++++++++++ [%s] ++++++++++++++++++++++++++++++++++++\n\n", \
          (func), __LINE__, (func))
#define KVL_IF4_BANNER_END(func)                                                                     \
  KVL_LOG("[%s][%d] ------------------------------------ [%s] ------------------------------------\n\n", \
          (func), __LINE__, (func))

// The three pass families of a camera.
enum class kvllite_if4_family_t : uint32_t { dip = 0, traw = 1, p1 = 2 };
inline constexpr uint32_t KVLLITE_IF4_FAMILY_NUM = 3u;

// Dip flow modes: one controller per layer kind, or the combined dip3.
inline constexpr uint32_t KVLLITE_DIP_FLOW_MODE_DIP012 = 0u;
inline constexpr uint32_t KVLLITE_DIP_FLOW_MODE_DIP3 = 1u;

// core_data_delay_malloc: 2 always defers the controller blocks to the first
// calc; 0 defers them for user id 0 only.
inline constexpr int32_t KVLLITE_DELAY_MALLOC_AUTO = 0;
inline constexpr int32_t KVLLITE_DELAY_MALLOC_ALWAYS = 2;

// The value of vendor.debug.tone.log.enable that selects the info print.
inline constexpr int32_t KVLLITE_TONE_LOG_USE_INFO = 2;

// Words of the flow group read by the inits and the dip entry
// (FlowRsvLut0[k] is word 3 + k).
inline constexpr uint32_t KVLLITE_FLOW_RSVLUT0_4_WORD = 7u;

// The scenario-key line every calc prints before its tuning-database query.
void kvllite_if4_log_db_key(const char* func, const kvllite_cmn_t* cmn, const kvllite_db_key_t& key);
// Word 0 of the local group in use (logged as KVLAlgoVer[0]); 0 without a group.
int32_t kvllite_if4_local_algo_ver(const kvllite_cmn_t* cmn);

void kvllite_if4_init_run(kvllite_if4_family_t family, const char* func, uint32_t cam_id, uint64_t user_id,
                          const kvllite_if4_item_list_t* in);

// First-use set-up of the dip controllers: allocates the blocks of the flow
// mode that are still missing and initialises them once, when this call
// completed the set.
void kvllite_if4_controller_init(kvllite_if4_handle* handle, kvllite_cmn_t* cmn, uint32_t flow_mode);

// Fills the hardware-related words of the common record from m_hw_platform.
void kvllite_if4_init_hw_related_setting(kvllite_cmn_t* cmn);

// Inits of a family not yet matched by its deletes. A delete of a family
// whose count is 0 is refused: it would drop another family's reference.
uint32_t kvllite_if4_family_refs(const kvllite_if4_handle* handle, kvllite_if4_family_t family);
// Whether the family's init ever ran on the handle (its pointer tables are
// wired). A calc of a family without it is refused; after the family's own
// delete, with other references left, its calcs go on and bring their blocks
// back.
bool kvllite_if4_family_wired(const kvllite_if4_handle* handle, kvllite_if4_family_t family);
// Takes one count of the family at its delete; false (nothing taken) when the
// family holds none.
bool kvllite_if4_family_release(const kvllite_if4_handle* handle, kvllite_if4_family_t family);
// Forgets every count (tests, with kvllite_pool_reset).
void kvllite_if4_family_reset();
