/*
 * Hands out one reference-counted handle per camera id and user id from a fixed array, and
 * allocates and frees the controller blocks that hang off it. memory_allocate takes or reuses a
 * slot and registers the user id for camera switches, the select calls find the live slot again,
 * and memory_free drops one reference and frees the handle with the last. The controller functions
 * work on a handle already obtained. Slots, switch table and blocks share one non-recursive mutex,
 * so a helper that expects it held must not lock again. Blocks have to go before the handle, which
 * does not free them itself.
 */
#include "frame/handle_pool.h"

#include <cstdlib>
#include <cstring>

#include "frame/camera_switch.h"
#include "frame/handle.h"
#include "huekit.h"
#include "platform/log.h"

namespace {

// Pool and controller lines name the operation that prints them, also when a
// helper below does the printing for it.
#define KVL_POOL_LOG_ALWAYS(func, fmt, ...) \
  KVL_LOG_ALWAYS("[%s][%d] " fmt, (func), __LINE__ __VA_OPT__(, ) __VA_ARGS__)
// Reads three fields through cmn, so it needs a non-null record. __LINE__ is the line in the
// helper that prints, while func names the operation that called it.
#define KVL_POOL_LOGC_ALWAYS(func, cmn, fmt, ...)                                                     \
  KVL_LOG_ALWAYS("[%s][%u][%lu][%lu][%d] " fmt, (func), static_cast<unsigned>((cmn)->cam_id),        \
                 static_cast<unsigned long>((cmn)->user_id), static_cast<unsigned long>((cmn)->mw_req_num), \
                 __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// The one free state, written on release and on reset. register_sync_user recognises a free entry
// by these same two sentinels, so both places must agree.
constexpr kvllite_sync_entry_t kSyncEntryFree{KVLLITE_SYNC_USER_NONE, KVLLITE_SYNC_CAM_NONE, nullptr};

constexpr unsigned long handle_size() { return static_cast<unsigned long>(sizeof(kvllite_if4_handle)); }

// Caller holds the mutex.
kvllite_pool_slot_t* find_live_slot(uint32_t cam_id, uint64_t user_id) {
  // ref_cnt has to be part of the match: a released slot holds camera 0 and user 0, and would
  // otherwise be found for a request with those ids.
  for (kvllite_pool_slot_t& s : g_handle_array)
    if (s.ref_cnt >= 1 && s.cam_id == cam_id && s.user_id == user_id) return &s;
  return nullptr;
}

// Caller holds the mutex.
void register_sync_user(const kvllite_pool_slot_t& slot, const char* func) {
  const uint64_t user = slot.user_id;
  // The whole table is searched for the user id before a free entry is taken. Cameras with the
  // same user id thus share one entry, and a gap in front of an existing entry does not lead to a
  // second one.
  for (const kvllite_sync_entry_t& e : g_sync_array) {
    if (e.sync_user_id == user) {
      KVL_POOL_LOG_ALWAYS(func, "[%u][%lu][%u] sync_user_id:%lu already registered\n\n", slot.cam_id,
                          static_cast<unsigned long>(slot.user_id), slot.idx, static_cast<unsigned long>(user));
      return;
    }
  }
  for (kvllite_sync_entry_t& e : g_sync_array) {
    // Both fields are tested because a registered entry keeps its camera at the free value until
    // the first selection; cam_id alone would let a second user id overwrite it.
    if (e.cam_id == KVLLITE_SYNC_CAM_NONE && e.sync_user_id == KVLLITE_SYNC_USER_NONE) {
      e.sync_user_id = user;
      KVL_POOL_LOG_ALWAYS(func, "[%u][%lu][%u] sync_user_id:%lu 1st register\n\n", slot.cam_id,
                          static_cast<unsigned long>(slot.user_id), slot.idx, static_cast<unsigned long>(user));
      return;
    }
  }
  // A full table registers nothing; the camera-switch link is then not made
  // for this user id.
}

// Outcome of one allocate operation over its blocks.
struct alloc_result {
  // Both flags can be set in one operation, when one block succeeds and a later one does not.
  bool allocated = false;
  bool failed = false;
  // 1 when something was allocated and nothing failed: the inits are due.
  uint32_t inits_due() const { return allocated && !failed ? 1u : 0u; }
};

// One controller block, typed so that the handle's pointer is written as what
// it is. Caller holds the mutex.
template <typename T>
void allocate_block(const char* func, const kvllite_cmn_t* cmn, T*& block, const char* name, alloc_result& r) {
  // A block that exists keeps its content and sets neither flag, so repeating an allocate call on
  // a complete set reports no inits due.
  if (block != nullptr) return;
  const unsigned long size = static_cast<unsigned long>(sizeof(T));
  KVL_POOL_LOGC_ALWAYS(func, cmn, "Allocating memory for %s data: %lu\n\n", name, size);
  block = static_cast<T*>(std::calloc(1, sizeof(T)));
  if (block == nullptr) {
    KVL_POOL_LOGC_ALWAYS(func, cmn, "Allocating memory for %s data: %lu FAILED\n\n", name, size);
    // A failure does not stop the operation: the remaining blocks are still tried, and the pointer
    // left null makes the next allocate call try this one again.
    r.failed = true;
  } else {
    r.allocated = true;
  }
}

// Caller holds the mutex.
template <typename T>
void free_block(const char* func, const kvllite_cmn_t* cmn, T*& block, const char* name) {
  // block is a reference to the handle's own pointer. Setting it to null below makes a second
  // delete do nothing and lets a later allocate see the block as missing.
  if (block == nullptr) return;
  KVL_POOL_LOGC_ALWAYS(func, cmn, "Freeing memory of %s controller data: %lu\n\n", name,
                       static_cast<unsigned long>(sizeof(T)));
  std::free(block);
  block = nullptr;
}

// The common record only supplies the log prefix; without one the short
// prefix serves.
bool handle_missing(const char* func, const kvllite_if4_handle* handle, const kvllite_cmn_t* cmn) {
  // Returns true when the caller has to give up. It runs before the lock is taken and touches no
  // pool state.
  if (handle != nullptr) return false;
  if (cmn != nullptr)
    KVL_POOL_LOGC_ALWAYS(func, cmn, "handle data null\n\n");
  else
    KVL_POOL_LOG_ALWAYS(func, "handle data null\n\n");
  return true;
}

// Caller holds the mutex.
void release_dip_dump_buffers(kvllite_if4_handle* h) {
  // This descriptor is only cleared; no buffer is released through it, unlike the seven below.
  h->calcdip_out_dump = kvllite_dump_buff_t{0, nullptr};
  kvllite_if4_delete_dump_buff(&h->rpx_dump_aice);
  kvllite_if4_delete_dump_buff(&h->rpx_dump_aitm);
  kvllite_if4_delete_dump_buff(&h->rpx_dump_kvl);
  kvllite_if4_delete_dump_buff(&h->algodata_dump_kvl);
  kvllite_if4_delete_dump_buff(&h->algodata_dump_kvl_dc);
  kvllite_if4_delete_dump_buff(&h->algodata_dump_aitm);
  kvllite_if4_delete_dump_buff(&h->algodata_dump_aitm_dc);
}

}  // namespace

// Two calls for the same ids return the same handle with a count of 2, so it takes two memory_free
// calls to release it. The result is null when the pool is full, when the allocation fails or when
// a live slot has no handle; none of these raises the count, so they need no matching free.
kvllite_if4_handle* memory_allocate(uint32_t cam_id, uint64_t user_id) {
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  kvllite_pool_slot_t* slot = find_live_slot(cam_id, user_id);
  if (slot != nullptr) {
    if (slot->data == nullptr) {
      KVL_LOGS_ALWAYS("[%u][%lu][%u] data pointer invalid\n\n", slot->cam_id, static_cast<unsigned long>(slot->user_id),
                      slot->idx);
      return nullptr;
    }
    KVL_LOGS_ALWAYS("[%u][%lu][%u] no allo: ref_cnt:%d %p\n\n", slot->cam_id, static_cast<unsigned long>(slot->user_id),
                    slot->idx, slot->ref_cnt, static_cast<void*>(slot->data));
  } else {
    // The first slot without references wins, so low indices are reused first.
    for (kvllite_pool_slot_t& s : g_handle_array) {
      if (s.ref_cnt == 0) {
        slot = &s;
        break;
      }
    }
    if (slot == nullptr) {
      KVL_LOGS_ALWAYS("g_handle_array full, init allocation fail\n\n");
      return nullptr;
    }
    // The identity is filled in before the handle exists so that the log lines below can print it.
    slot->cam_id = cam_id;
    slot->user_id = user_id;
    slot->idx = static_cast<uint32_t>(slot - g_handle_array);
    if (slot->data == nullptr) {
      KVL_LOGS_ALWAYS("[%u][%lu][%u] kvllite_if4_handle malloc, size: %lu\n\n", slot->cam_id,
                      static_cast<unsigned long>(slot->user_id), slot->idx, handle_size());
      slot->data = static_cast<kvllite_if4_handle*>(std::calloc(1, sizeof(kvllite_if4_handle)));
      if (slot->data == nullptr) {
        // The slot stays free; the init reports the empty result.
        KVL_LOGS_ALWAYS("[%u][%lu][%u] kvllite_if4_handle malloc FAILED\n\n", slot->cam_id,
                        static_cast<unsigned long>(slot->user_id), slot->idx);
        // Only the identity has to be undone, because ref_cnt is not raised until the end.
        slot->cam_id = 0;
        slot->user_id = 0;
        slot->idx = 0;
        return nullptr;
      }
    } else {
      KVL_LOGS_ALWAYS("[%u][%lu][%u] Warning, data pointer exist\n\n", slot->cam_id,
                      static_cast<unsigned long>(slot->user_id), slot->idx);
    }
    slot->data->cam_id = slot->cam_id;
    slot->data->user_id = slot->user_id;
    slot->data->idx = slot->idx;
    KVL_LOGS_ALWAYS("[%u][%lu][%u] allo: ref_cnt:%d %p\n\n", slot->cam_id, static_cast<unsigned long>(slot->user_id),
                    slot->idx, slot->ref_cnt, static_cast<void*>(slot->data));
  }
  // Reached by a new slot (0 to 1) and by a reused one (n to n + 1). The log lines above therefore
  // show the count before this call.
  ++slot->ref_cnt;
  register_sync_user(*slot, __func__);
  kvllite_sync_register_map_access_locked();
  return slot->data;
}

void memory_free(uint32_t cam_id, uint64_t user_id) {
  // The database instance is dropped outside the lock, at every delete call.
  kvllite_huekit_key_t drop{};
  drop.user_id = user_id;
  drop.query_mode = HUEKIT_QUERY_BY_KEY;
  (void)huekit_db_delete(cam_id, &drop, KVLLITE_HUEKIT_KEY_BYTES);
  KVL_LOGS_ALWAYS("[%d][%lu][DB_TEST_KVLLITE_DELETE]\n\n", static_cast<int>(cam_id), static_cast<unsigned long>(user_id));

  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  kvllite_pool_slot_t* slot = find_live_slot(cam_id, user_id);
  if (slot == nullptr) return;
  // before holds the old count: with 2 one reference remains and nothing is torn down, with 1 the
  // slot has just become free and the cleanup below runs.
  const int32_t before = slot->ref_cnt--;
  if (before != 1) return;

  // Stopping at the first match is enough, since registration keeps at most one entry per user id.
  for (kvllite_sync_entry_t& e : g_sync_array) {
    if (e.sync_user_id == user_id) {
      KVL_LOGS_ALWAYS("[%u][%lu][%u] remove sync_user_id:%lu in g_sync_array\n\n", slot->cam_id,
                      static_cast<unsigned long>(slot->user_id), slot->idx, static_cast<unsigned long>(user_id));
      e = kSyncEntryFree;
      break;
    }
  }
  if (slot->data == nullptr) {
    KVL_LOGS_ALWAYS("[%u][%lu][%u] Warning, data pointer unexist\n\n", slot->cam_id,
                    static_cast<unsigned long>(slot->user_id), slot->idx);
    return;
  }
  KVL_LOGS_ALWAYS("[%u][%lu][%u] kvllite_if4_handle delete %p size: %lu\n\n", slot->cam_id,
                  static_cast<unsigned long>(slot->user_id), slot->idx, static_cast<void*>(slot->data), handle_size());
  slot->cam_id = 0;
  slot->user_id = 0;
  slot->idx = 0;
  // Only the handle's own memory goes here. The controller blocks and dump buffers must have been
  // released through the core data delete functions before, as the pointers to them are lost with
  // it.
  std::free(slot->data);
  slot->data = nullptr;
}

// Takes no reference: the pointer stays valid only while an earlier memory_allocate for these ids
// is still unmatched by a free.
kvllite_if4_handle* memory_select(uint32_t cam_id, uint64_t user_id) {
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  kvllite_pool_slot_t* slot = find_live_slot(cam_id, user_id);
  if (slot == nullptr) return nullptr;
  if (slot->data == nullptr) {
    KVL_LOGS("[%u][%lu][%u] Error, data pointer invalid\n\n", slot->cam_id, static_cast<unsigned long>(slot->user_id),
             slot->idx);
    return nullptr;
  }
  return slot->data;
}

kvllite_if4_handle* memory_select_sync(uint32_t cam_id, uint64_t user_id) {
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  kvllite_pool_slot_t* slot = find_live_slot(cam_id, user_id);
  if (slot == nullptr) {
    KVL_LOGS("[%u][%lu] select not found\n", cam_id, static_cast<unsigned long>(user_id));
    return nullptr;
  }
  if (slot->data == nullptr) {
    KVL_LOGS("[%u][%lu][%u] Error, data pointer invalid\n\n", slot->cam_id, static_cast<unsigned long>(slot->user_id),
             slot->idx);
    return nullptr;
  }
  // The link is made in the same locked section as the lookup; otherwise the slot could be freed
  // and taken by another camera in between.
  kvllite_sync_link_locked(slot);
  return slot->data;
}

uint32_t kvllite_if4_alg4_dip_controller_allocate(kvllite_if4_handle* handle, kvllite_cmn_t* cmn) {
  if (handle_missing(__func__, handle, cmn)) return 0u;
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  // If dip0 and dip1 succeed and dip2 fails, the result is 0. A second call skips the first two,
  // allocates dip2 and returns 1, so the inits run once the set is whole.
  alloc_result r;
  allocate_block(__func__, cmn, handle->p_dip0_ctrl, "dip0", r);
  allocate_block(__func__, cmn, handle->p_dip1_ctrl, "dip1", r);
  allocate_block(__func__, cmn, handle->p_dip2_ctrl, "dip2", r);
  return r.inits_due();
}

uint32_t kvllite_if4_alg4_dip3_controller_allocate(kvllite_if4_handle* handle, kvllite_cmn_t* cmn) {
  if (handle_missing(__func__, handle, cmn)) return 0u;
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  alloc_result r;
  allocate_block(__func__, cmn, handle->p_dip3_ctrl, "dip3", r);
  return r.inits_due();
}

uint32_t kvllite_if4_alg4_p1_controller_allocate(kvllite_if4_handle* handle, kvllite_cmn_t* cmn) {
  if (handle_missing(__func__, handle, cmn)) return 0u;
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  alloc_result r;
  allocate_block(__func__, cmn, handle->p_p1_ctrl, "p1_0", r);
  return r.inits_due();
}

void kvllite_if4_delete_dip_core_data(kvllite_if4_handle* handle, kvllite_cmn_t* cmn) {
  if (handle_missing(__func__, handle, cmn)) return;
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  release_dip_dump_buffers(handle);
  KVL_LOGC(cmn, "dump data deallocated\n\n");
  // Withdrawn within the same locked section as the frees, so a camera that gets the mutex
  // afterwards no longer finds this one offered as a source.
  kvllite_if4_switch_unpublish_locked(handle);
  free_block(__func__, cmn, handle->p_dip0_ctrl, "dip0");
  free_block(__func__, cmn, handle->p_dip1_ctrl, "dip1");
  free_block(__func__, cmn, handle->p_dip2_ctrl, "dip2");
}

void kvllite_if4_delete_dip3_core_data(kvllite_if4_handle* handle, kvllite_cmn_t* cmn) {
  if (handle_missing(__func__, handle, cmn)) return;
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  // Clears just the output descriptor; the other dump buffers are released by the dip variant.
  handle->calcdip_out_dump = kvllite_dump_buff_t{0, nullptr};
  KVL_LOGC(cmn, "dump data deallocated\n\n");
  kvllite_if4_switch_unpublish_locked(handle);
  free_block(__func__, cmn, handle->p_dip3_ctrl, "dip3");
}

void kvllite_if4_delete_p1_core_data(kvllite_if4_handle* handle, kvllite_cmn_t* cmn) {
  if (handle_missing(__func__, handle, cmn)) return;
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  free_block(__func__, cmn, handle->p_p1_ctrl, "p1_0");
}

void kvllite_pool_reset() {
  {
    std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
    for (kvllite_pool_slot_t& s : g_handle_array) {
      kvllite_if4_handle* h = s.data;
      if (h != nullptr) {
        // Buffers and blocks go before the handle because their pointers live in it. Plain free is
        // enough: it accepts null, there is no common record to log with, and the pointers vanish
        // with the handle.
        release_dip_dump_buffers(h);
        std::free(h->p_dip0_ctrl);
        std::free(h->p_dip1_ctrl);
        std::free(h->p_dip2_ctrl);
        std::free(h->p_dip3_ctrl);
        std::free(h->p_p1_ctrl);
        std::free(h);
      }
      // Also zeroes ref_cnt, so handles obtained before the reset are void and need no
      // memory_free.
      s = kvllite_pool_slot_t{};
    }
    // Free entries hold sentinels, not zeros; a zeroed entry would look like user id 0 registered
    // for camera 0.
    for (kvllite_sync_entry_t& e : g_sync_array) e = kSyncEntryFree;
  }
  kvllite_shared_param_reset();
}
