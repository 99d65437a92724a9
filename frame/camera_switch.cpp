#include "frame/camera_switch.h"

#include <cstring>
#include <mutex>

#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "kvllite_if4.h"
#include "platform/log.h"

namespace {

// Lines under a given name (the dispatch mode's log name).
#define KVL_SW_LOG(func, cmn, fmt, ...)                                                                 \
  KVL_LOG("[%s][%u][%lu][%lu][%d] " fmt, (func), static_cast<unsigned>((cmn)->cam_id),                \
          static_cast<unsigned long>((cmn)->user_id), static_cast<unsigned long>((cmn)->mw_req_num), \
          __LINE__ __VA_OPT__(, ) __VA_ARGS__)

kvllite_if4_calc_flow_t kept_flow(const kvllite_if4_handle* handle) {
  return handle->calcdip_in_flow;
}

kvllite_sync_entry_t* find_entry_locked(uint64_t user_id) {
  for (kvllite_sync_entry_t& e : g_sync_array) {
    if (e.sync_user_id == user_id && e.sync_user_id != KVLLITE_SYNC_USER_NONE) return &e;
  }
  return nullptr;
}

// Camera that each handle's m_sync_handle names, as the user id's entry gave
// it when the link was made; indexed by the linking handle's pool slot. A
// slot address alone cannot tell the camera that ran before from a pair that
// took the slot over since. Guarded by kvllite_pool_mutex.
int32_t g_link_cam[KVLLITE_POOL_SLOT_NUM];

int32_t linked_cam_locked(const kvllite_if4_handle* handle) {
  return handle->idx < KVLLITE_POOL_SLOT_NUM ? g_link_cam[handle->idx] : KVLLITE_SYNC_CAM_NONE;
}

// The source of a pass-state copy: the slot recorded at the switch, still
// holding the handle of the camera switched from (sync_src_cam_id).
kvllite_if4_handle* copy_source_locked(const kvllite_if4_handle* handle) {
  kvllite_if4_handle* src =
      kvllite_sync_source_locked(handle, handle->sync_slot, static_cast<int32_t>(handle->cmn.sync_src_cam_id));
  if (src == nullptr || src == handle || src->cam_id == handle->cam_id) return nullptr;
  return src;
}

}  // namespace

kvllite_if4_handle* kvllite_sync_source_locked(const kvllite_if4_handle* handle, kvllite_pool_slot_t* slot,
                                               int32_t cam_id) {
  if (handle == nullptr || slot == nullptr || cam_id == KVLLITE_SYNC_CAM_NONE) return nullptr;
  // A slot keeps its address for the life of the pool, but it may have been
  // freed or handed to another pair since the link was made.
  if (slot->ref_cnt < 1 || slot->data == nullptr) return nullptr;
  if (slot->user_id != handle->user_id || slot->data->user_id != handle->user_id) return nullptr;
  if (slot->data->cam_id != slot->cam_id || static_cast<int32_t>(slot->cam_id) != cam_id) return nullptr;
  return slot->data;
}

void kvllite_sync_link_locked(kvllite_pool_slot_t* slot) {
  if (slot == nullptr || slot->data == nullptr) return;
  kvllite_if4_handle* handle = slot->data;
  kvllite_sync_entry_t* entry = find_entry_locked(handle->user_id);
  if (entry == nullptr) {
    // The user id's entry went with the last handle of another camera: a link
    // made before must not outlive it, since that slot may be reused.
    handle->m_sync_handle = nullptr;
    return;
  }
  // The line belongs to the handle selection that makes the link.
  KVL_LOG("[%s][%d] [%u][%lu][%u] sync_user_id:%lu from cam %d to %d\n\n", "memory_select_sync", __LINE__,
          static_cast<unsigned>(slot->cam_id), static_cast<unsigned long>(slot->user_id),
          static_cast<unsigned>(slot->idx), static_cast<unsigned long>(handle->user_id), entry->cam_id,
          static_cast<int>(handle->cam_id));
  const bool live = kvllite_sync_source_locked(handle, entry->slot, entry->cam_id) != nullptr;
  handle->m_sync_handle = live ? entry->slot : nullptr;
  if (handle->idx < KVLLITE_POOL_SLOT_NUM) g_link_cam[handle->idx] = live ? entry->cam_id : KVLLITE_SYNC_CAM_NONE;
  entry->slot = slot;
  entry->cam_id = static_cast<int32_t>(handle->cam_id);
}

void kvllite_collect_sync_info(kvllite_if4_handle* handle) {
  if (handle == nullptr) return;
  kvllite_cmn_t* cmn = &handle->cmn;
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  if (handle->m_sync_handle == nullptr) {
    KVL_LOGC(cmn, "data->m_sync_handle for zoom is null\n\n");
    return;
  }
  // The slot may have been freed, or taken by another pair, since the link.
  const kvllite_if4_handle* src_handle =
      kvllite_sync_source_locked(handle, handle->m_sync_handle, linked_cam_locked(handle));
  if (src_handle == nullptr) {
    KVL_LOGC(cmn, "data->m_sync_handle->data is null\n\n");
    return;
  }
  const int32_t src = static_cast<int32_t>(src_handle->cam_id);
  const int32_t dst = static_cast<int32_t>(handle->cam_id);
  const kvllite_if4_calc_flow_t flow = kept_flow(handle);
  const int32_t sync_off =
      cmn->p_param_using_flow != nullptr ? cmn->p_param_using_flow->w[KVLLITE_FLOW_SYNC_OFF_WORD] : 0;
  const int32_t excluded = static_cast<int32_t>(KVLLITE_SYNC_EXCLUDED_CAM);
  // Capture and lens-blur frames keep their own state: taking another
  // camera's filters there would show in the still image.
  const bool is_switch = src != KVLLITE_SYNC_CAM_NONE && src != excluded && dst != excluded && src != dst &&
                         flow.is_capture == 0u && flow.lensblur_enable == 0u && sync_off == 0;
  if (is_switch) {
    cmn->sync_src_cam_id = static_cast<uint32_t>(src);
    handle->sync_mw_req_num = flow.mw_req_num;
    cmn->sync_mw_req_num = flow.mw_req_num;
    handle->sync_slot = handle->m_sync_handle;
    KVL_LOGC(cmn, "sync_memory mw_req_num: %lu\n\n", static_cast<unsigned long>(flow.mw_req_num));
  }
  KVL_LOGC(cmn, "[%u][%lu][%u] sync(%d), src(%d)->dst(%d), user_id:%lu \n", static_cast<unsigned>(handle->cam_id),
           static_cast<unsigned long>(handle->user_id), static_cast<unsigned>(handle->idx), is_switch ? 1 : 0, src,
           dst, static_cast<unsigned long>(handle->user_id));
}

uint32_t kvllite_if4_camera_switch_step(kvllite_if4_handle* handle, const char* func, bool kvl_buf, bool aitm_buf) {
  if (handle == nullptr) return 0u;
  kvllite_cmn_t* cmn = &handle->cmn;
  kvllite_collect_sync_info(handle);
  const kvllite_if4_calc_flow_t flow = kept_flow(handle);
  KVL_SW_LOG(func, cmn, "(sync_memory) %lu == %lu ?\n\n", static_cast<unsigned long>(handle->sync_mw_req_num),
             static_cast<unsigned long>(flow.mw_req_num));
  // Every layer call of the switch frame carries the same request number, so
  // the copies apply to the whole frame and to no later one.
  const bool applies = handle->sync_mw_req_num != 0u && handle->sync_mw_req_num == flow.mw_req_num;
  if (!applies) {
    KVL_SW_LOG(func, cmn, "flow.is_sat_1st_frame 0\n\n");
    return 0u;
  }
  KVL_SW_LOG(func, cmn, "copy data from sync_memory mw_req_num %lu\n\n",
             static_cast<unsigned long>(handle->sync_mw_req_num));
  KVL_SW_LOG(func, cmn, "[precheck_handle] is_sat_1st_frame: %lu\n\n",
             static_cast<unsigned long>(handle->sync_mw_req_num));
  const bool dip3_layout = cmn->m_dip_flow_mode == 1u;
  const bool bottom_layer = flow.cstm_scale_num - flow.cstm_scale_index == 1u;
  if (aitm_buf && bottom_layer) {
    if (dip3_layout) {
      dip3_cstm_data_sync(handle);
    } else {
      dip1_data_sync(handle);
    }
  }
  if (kvl_buf && (flow.cstm_scale_index == 1u || cmn->is_kvl_f0_only != 0u)) {
    if (dip3_layout) {
      dip3_bce_data_sync(handle);
    } else {
      dip0_data_sync(handle);
    }
  }
  return 1u;
}

// The four copies below find their source here; the fields they take over
// (filter memories, crop windows, request queues, tone-axis history, DWG
// cross data, dip3 register memory) are members of the controller blocks and
// are copied once the pass pipeline lays those blocks out.

void dip0_data_sync(kvllite_if4_handle* handle) {
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  if (copy_source_locked(handle) == nullptr) KVL_LOGC(&handle->cmn, "sync_memory fail\n\n");
}

void dip1_data_sync(kvllite_if4_handle* handle) {
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  if (copy_source_locked(handle) == nullptr) KVL_LOGC(&handle->cmn, "sync_memory fail\n\n");
}

void dip3_bce_data_sync(kvllite_if4_handle* handle) {
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  if (copy_source_locked(handle) == nullptr) KVL_LOGC(&handle->cmn, "sync_memory fail\n\n");
}

void dip3_cstm_data_sync(kvllite_if4_handle* handle) {
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  if (copy_source_locked(handle) == nullptr) KVL_LOGC(&handle->cmn, "sync_memory fail\n\n");
}
