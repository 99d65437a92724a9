// Process-wide pool of per-camera handles, the camera-switch table and the one
// mutex that guards both and every controller block allocation and release.
#pragma once

#include <cstdint>
#include <mutex>

struct kvllite_if4_handle;
struct kvllite_cmn_t;

inline constexpr uint32_t KVLLITE_POOL_SLOT_NUM = 80u;
inline constexpr uint32_t KVLLITE_SYNC_ENTRY_NUM = 80u;
inline constexpr uint64_t KVLLITE_SYNC_USER_NONE = ~uint64_t{0};  // free camera-switch entry
inline constexpr int32_t KVLLITE_SYNC_CAM_NONE = -1;

// One slot of the pool: live while ref_cnt >= 1.
struct kvllite_pool_slot_t {
  uint32_t cam_id;
  uint64_t user_id;
  uint32_t idx;
  int32_t ref_cnt;  // init calls not yet matched by a delete call
  kvllite_if4_handle* data;
};

// Which camera last ran the dip calculation of a user id.
struct kvllite_sync_entry_t {
  uint64_t sync_user_id;     // KVLLITE_SYNC_USER_NONE when free
  int32_t cam_id;            // KVLLITE_SYNC_CAM_NONE until the first selection
  kvllite_pool_slot_t* slot; // null until the first selection
};

// Guarded by kvllite_pool_mutex.
extern kvllite_pool_slot_t g_handle_array[KVLLITE_POOL_SLOT_NUM];
extern kvllite_sync_entry_t g_sync_array[KVLLITE_SYNC_ENTRY_NUM];
// Statically initialised, non-recursive.
extern std::mutex kvllite_pool_mutex;

// Each takes and releases the pool mutex itself.
kvllite_if4_handle* memory_allocate(uint32_t cam_id, uint64_t user_id);
void memory_free(uint32_t cam_id, uint64_t user_id);
kvllite_if4_handle* memory_select(uint32_t cam_id, uint64_t user_id);
kvllite_if4_handle* memory_select_sync(uint32_t cam_id, uint64_t user_id);

// Allocate the still-missing controller blocks; 1 when this call completed
// the set (the controller inits are due), 0 otherwise.
uint32_t kvllite_if4_alg4_dip_controller_allocate(kvllite_if4_handle* handle, kvllite_cmn_t* cmn);
uint32_t kvllite_if4_alg4_dip3_controller_allocate(kvllite_if4_handle* handle, kvllite_cmn_t* cmn);
uint32_t kvllite_if4_alg4_p1_controller_allocate(kvllite_if4_handle* handle, kvllite_cmn_t* cmn);
void kvllite_if4_delete_dip_core_data(kvllite_if4_handle* handle, kvllite_cmn_t* cmn);
void kvllite_if4_delete_dip3_core_data(kvllite_if4_handle* handle, kvllite_cmn_t* cmn);
void kvllite_if4_delete_p1_core_data(kvllite_if4_handle* handle, kvllite_cmn_t* cmn);

// Tests: frees every handle with its controller blocks and dump buffers and
// restores the load-time pool, camera-switch table, override table and common
// tuning block. Not for use while cameras run.
void kvllite_pool_reset();
