#include "frame/camera_switch.h"

#include <cstring>
#include <mutex>
#include <thread>

#include "core/tuning_views.h"
#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "frame/if4_init.h"
#include "global/cg_cam_evdiff.h"
#include "kvllite_if4.h"
#include "platform/config.h"
#include "platform/log.h"
#include "prepro/ae.h"

namespace {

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

void kvllite_if4_calc_lock(kvllite_if4_handle* handle) {
  if (handle == nullptr) return;
  uint32_t expected = 0u;
  while (!handle->calc_lock.compare_exchange_weak(expected, 1u, std::memory_order_acquire)) {
    expected = 0u;
    std::this_thread::yield();
  }
}

void kvllite_if4_calc_unlock(kvllite_if4_handle* handle) {
  if (handle != nullptr) handle->calc_lock.store(0u, std::memory_order_release);
}

bool kvllite_if4_calc_try_lock(kvllite_if4_handle* handle) {
  uint32_t expected = 0u;
  return handle != nullptr && handle->calc_lock.compare_exchange_strong(expected, 1u, std::memory_order_acquire);
}

namespace {

void set_sat_flag(kvllite_if4_handle* h, bool dip3_layout, uint32_t v) {
  if (dip3_layout) {
    if (h->p_dip3_ctrl != nullptr) h->p_dip3_ctrl->flow.is_sat_1st_frame = v;
    return;
  }
  if (h->p_dip2_ctrl != nullptr) h->p_dip2_ctrl->flow.is_sat_1st_frame = v;
  if (h->p_dip1_ctrl != nullptr) h->p_dip1_ctrl->flow.is_sat_1st_frame = v;
  if (h->p_dip0_ctrl != nullptr) h->p_dip0_ctrl->flow.is_sat_1st_frame = v;
}

}  // namespace

uint32_t kvllite_if4_camera_switch_step(kvllite_if4_handle* handle, const char* func, bool kvl_buf, bool aitm_buf) {
  if (handle == nullptr) return 0u;
  kvllite_cmn_t* cmn = &handle->cmn;
  kvllite_collect_sync_info(handle);
  const kvllite_if4_calc_flow_t flow = kept_flow(handle);
  const bool dip3_layout = cmn->m_dip_flow_mode == 1u;
  KVL_LOGCN(cmn, func, "(sync_memory) %lu == %lu ?\n\n", static_cast<unsigned long>(handle->sync_mw_req_num),
             static_cast<unsigned long>(flow.mw_req_num));
  set_sat_flag(handle, dip3_layout, 0u);
  // Every layer call of the switch frame carries the same request number, so
  // the copies apply to the whole frame and to no later one.
  const bool applies = handle->sync_mw_req_num != 0u && handle->sync_mw_req_num == flow.mw_req_num;
  if (!applies) {
    KVL_LOGCN(cmn, func, "flow.is_sat_1st_frame 0\n\n");
    return 0u;
  }
  KVL_LOGCN(cmn, func, "copy data from sync_memory mw_req_num %lu\n\n",
             static_cast<unsigned long>(handle->sync_mw_req_num));
  KVL_LOGCN(cmn, func, "[precheck_handle] is_sat_1st_frame: %lu\n\n",
             static_cast<unsigned long>(handle->sync_mw_req_num));
  set_sat_flag(handle, dip3_layout, 1u);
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

namespace {

// The source's statistics record, read under the pool mutex and the
// source's calc lock; the guard releases the lock.
struct source_guard_t {
  kvllite_if4_handle* src = nullptr;
  ~source_guard_t() { kvllite_if4_calc_unlock(src); }
};

kvllite_if4_handle* take_source_locked(kvllite_if4_handle* handle, source_guard_t& g) {
  kvllite_if4_handle* src = copy_source_locked(handle);
  if (src == nullptr || !kvllite_if4_calc_try_lock(src)) return nullptr;
  g.src = src;
  return src;
}

template <typename C>
void publish_pass(kvllite_switch_pass_src_t* p, const C* c);
template <typename W>
void publish_bce(kvllite_switch_sources_t* p, const W& work);

// Copies the parts out of the blocks the state was published from; pool
// mutex held, the blocks not being written. False when a block has gone
// (nothing can be copied then).
bool take_parts_locked(kvllite_switch_sources_t* p, const kvllite_if4_handle* h) {
  if (p->dip3_layout != 0u) {
    const kvllite_if4_dip3_controller_t* c3 = h->p_dip3_ctrl;
    if (c3 == nullptr) return false;
    publish_pass(&p->main, c3);
    p->main.cross = c3->work.head.cg.cross;
    publish_bce(p, c3->work);
    p->precheck = c3->postproc.kvl.precheck;
    return true;
  }
  const kvllite_if4_dip0_controller_t* c0 = h->p_dip0_ctrl;
  const kvllite_if4_dip1_controller_t* c1 = h->p_dip1_ctrl;
  if (c0 == nullptr || c1 == nullptr) return false;
  publish_pass(&p->main, c0);
  publish_pass(&p->dip1, c1);
  p->dip1.cross = c1->work.cg.cross;
  publish_bce(p, c0->work);
  return true;
}

// Another live handle of this user id: a camera that could take a switch
// copy from this one. Pool mutex held.
bool other_camera_of_user_locked(const kvllite_if4_handle* handle) {
  for (const kvllite_pool_slot_t& s : g_handle_array) {
    if (s.ref_cnt >= 1 && s.data != nullptr && s.data != handle && s.data->user_id == handle->user_id) return true;
  }
  return false;
}

// The copy sources the previous camera published for this layout, its parts
// filled; pool mutex held through lock. While the source writes blocks whose
// parts were not taken out, the lock is let go until it publishes: that is
// the end of one of its calls, and it never waits for this camera.
const kvllite_switch_sources_t* published_source(const kvllite_if4_handle* handle, bool dip3_layout,
                                                 std::unique_lock<std::mutex>& lock) {
  for (;;) {
    kvllite_if4_handle* src = copy_source_locked(handle);
    if (src == nullptr) return nullptr;
    kvllite_switch_sources_t& p = src->switch_src;
    if (p.valid == 0u || (p.dip3_layout != 0u) != dip3_layout) return nullptr;
    if (p.writing == 0u) {
      if (p.live != 0u) {
        if (!take_parts_locked(&p, src)) return nullptr;
        p.live = 0u;
      }
      return &p;
    }
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
  }
}

template <typename C>
void publish_pass(kvllite_switch_pass_src_t* p, const C* c) {
  p->crop = c->preproc.crop;
  p->evc_curve_enable = c->pipe.evc_curve_enable;
  std::memcpy(p->ltm_x_axis, c->pipe.ltm_x_axis, sizeof(p->ltm_x_axis));
  std::memcpy(p->ae_queues, c->preproc.ae.queues, sizeof(p->ae_queues));
  p->kvlso = c->stat.kvlso;
  p->kvlso_wd = c->stat.kvlso_wd;
  p->kvlso_ht = c->stat.kvlso_ht;
}

template <typename W>
void publish_bce(kvllite_switch_sources_t* p, const W& work) {
  for (int l = 0; l < KVLLITE_LAYERS; ++l) {
    std::memcpy(p->tpf_dc[l], reinterpret_cast<const uint8_t*>(&work.tail.tpf[l]) + KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES,
                KVLLITE_LOCAL_TPF_STATE_DC_BYTES);
  }
  p->kc_tpf_dc = work.head.kc_tpf.dc;
}

// Previous p1 (4 words) and p2 (6 words) windows of the crop adaptor state.
constexpr size_t kCropWinOff = offsetof(kvllite_prepro_crop_state_t, fov_x_start);
constexpr size_t kCropWinBytes = 10u * 4u;

void copy_crop_windows(kvllite_prepro_crop_state_t* dst, const kvllite_prepro_crop_state_t* src) {
  std::memcpy(reinterpret_cast<uint8_t*>(dst) + kCropWinOff, reinterpret_cast<const uint8_t*>(src) + kCropWinOff,
              kCropWinBytes);
}

void log_crop(const kvllite_cmn_t* cmn, const char* pass, const kvllite_prepro_crop_state_t* c) {
  KVL_LOGC(cmn, "[precheck_handle] %s sync_p1_crop: %d %d %d %d\n\n", pass, c->fov_x_start, c->fov_y_start,
           c->fov_width, c->fov_height);
  KVL_LOGC(cmn, "[precheck_handle] %s sync_p2_crop: %d %d %d %d %d %d\n\n", pass, c->kvl_width, c->kvl_height,
           c->crop_x_start, c->crop_y_start, c->crop_x_width, c->crop_y_height);
}

// Steps 3..7 of the dip0 copy on one controller's pipe, exposure record and
// exposure adaptor state.
template <typename C>
void copy_pipe_ae(kvllite_if4_handle* h, C* dst, const kvllite_switch_pass_src_t* src, const char* pass) {
  kvllite_cmn_t* cmn = &h->cmn;
  // The tone-axis history switches on only where the tuning asks for it.
  constexpr int32_t kEvcSyncWord = 11;
  dst->pipe.evc_curve_enable = local_rsv2(cmn, kEvcSyncWord) == 1 ? src->evc_curve_enable : 0u;
  // The exposure index is this camera's own, as the exposure adaptor picks it.
  const kvllite_if4_ae_t& ae = h->calcdip_in_ae;
  dst->ae.ev_idx_x1000 = kvllite_ae_choose_ev_idx(cmn, ae.ae_fusion_base, ae.ne_ev_idx_x1000, ae.se_ev_idx_x1000);
  std::memcpy(dst->pipe.ltm_x_axis, src->ltm_x_axis, sizeof(dst->pipe.ltm_x_axis));
  std::memcpy(dst->preproc.ae.queues, src->ae_queues, sizeof(dst->preproc.ae.queues));
  KVL_LOGC(cmn, "[precheck_handle] %s sync evc_curve_enable %d\n\n", pass, static_cast<int>(dst->pipe.evc_curve_enable));
  const int32_t* x = dst->pipe.ltm_x_axis;
  KVL_LOGC(cmn, "[precheck_handle] %s sync ltm_x_axis:%d %d %d %d %d %d...\n\n", pass, x[0], x[1], x[2], x[3], x[4],
           x[5]);
}

// Steps 1..7 of the dip1 copy: the CG cross data from the source.
void copy_cross(const kvllite_cmn_t* cmn, kvllite_cg_cross_data_t* d, const kvllite_switch_pass_src_t* src) {
  const kvllite_cg_cross_data_t* s = &src->cross;
  d->sync_anchor = s->sync_anchor;
  KVL_LOGC(cmn, "[precheck_handle] sync_anchor:%d\n\n", d->sync_anchor);
  d->sync_avg_brightness = s->sync_avg_brightness;
  KVL_LOGC(cmn, "[precheck_handle] sync_avg_brightness:%d\n\n", d->sync_avg_brightness);
  const kvllite_prepro_crop_state_t& cs = src->crop;
  d->sync_in_crop_x_start = cs.fov_x_start;
  d->sync_in_crop_y_start = cs.fov_y_start;
  d->sync_in_crop_x_width = cs.fov_width;
  d->sync_in_crop_y_height = cs.fov_height;
  KVL_LOGC(cmn,
           "[precheck_handle] sync_in_crop_x_start/sync_in_crop_y_start/sync_in_crop_x_width/sync_in_crop_y_height:"
           "%d/%d/%d/%d\n\n",
           d->sync_in_crop_x_start, d->sync_in_crop_y_start, d->sync_in_crop_x_width, d->sync_in_crop_y_height);
  // The pointer, not the map behind it: the host keeps the source's map.
  d->sync_kvlso = src->kvlso;
  d->sync_slm_wd = src->kvlso_wd;
  d->sync_slm_ht = src->kvlso_ht;
  KVL_LOGC(cmn, "[precheck_handle] sync_kvlso:%p, sync_slm_wd:%u, sync_slm_ht:%u\n\n",
           static_cast<const void*>(d->sync_kvlso), d->sync_slm_wd, d->sync_slm_ht);
  std::memcpy(d->sync_hist_from_kvlso_float, s->sync_hist_from_kvlso_float, sizeof(d->sync_hist_from_kvlso_float));
  KVL_LOGC(cmn, "[precheck_handle] sync_hist_from_kvlso_float:%p\n\n",
           static_cast<const void*>(s->sync_hist_from_kvlso_float));
  std::memcpy(d->sync_iltm_curve_x, s->sync_iltm_curve_x, sizeof(d->sync_iltm_curve_x));
  const int32_t* x = d->sync_iltm_curve_x;
  KVL_LOGC(cmn,
           "[precheck_handle] sync_iltm_curve_x: %d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/"
           "%d\n\n",
           x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9], x[10], x[11], x[12], x[13], x[14], x[15], x[16],
           x[17], x[18], x[19], x[20], x[21], x[22], x[23]);
  std::memcpy(d->sync_iltm_curve_y, s->sync_iltm_curve_y, sizeof(d->sync_iltm_curve_y));
  const int32_t* y = d->sync_iltm_curve_y;
  KVL_LOGC(cmn,
           "[precheck_handle] sync_iltm_curve_y: %d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/"
           "%d\n\n",
           y[0], y[1], y[2], y[3], y[4], y[5], y[6], y[7], y[8], y[9], y[10], y[11], y[12], y[13], y[14], y[15], y[16],
           y[17], y[18], y[19], y[20], y[21], y[22], y[23]);
}

void sync_fail(kvllite_if4_handle* h, std::initializer_list<kvllite_flow_info_t*> flows) {
  KVL_LOGC(&h->cmn, "sync_memory fail\n\n");
  for (kvllite_flow_info_t* f : flows) {
    if (f != nullptr) f->is_sat_1st_frame = 0u;
  }
}

template <typename C>
kvllite_flow_info_t* flow_of(C* c) {
  return c != nullptr ? &c->flow : nullptr;
}

}  // namespace

void kvllite_if4_switch_publish(kvllite_if4_handle* handle) {
  if (handle == nullptr) return;
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  kvllite_switch_sources_t* p = &handle->switch_src;
  p->valid = 0u;
  p->live = 0u;
  p->writing = 0u;
  if (handle->cmn.m_dip_flow_mode == KVLLITE_DIP_FLOW_MODE_DIP3) {
    if (handle->p_dip3_ctrl == nullptr) return;
    p->dip3_layout = 1u;
  } else {
    if (handle->p_dip0_ctrl == nullptr || handle->p_dip1_ctrl == nullptr) return;
    p->dip3_layout = 0u;
  }
  p->live = 1u;
  p->valid = 1u;
}

void kvllite_if4_switch_begin_write(kvllite_if4_handle* handle) {
  if (handle == nullptr) return;
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  kvllite_switch_sources_t* p = &handle->switch_src;
  if (p->valid == 0u || p->live == 0u) return;
  if (!other_camera_of_user_locked(handle)) {
    // A camera of the user id that appears during the writes waits for the
    // publish that ends them.
    p->writing = 1u;
    return;
  }
  if (take_parts_locked(p, handle)) {
    p->live = 0u;
  } else {
    p->valid = 0u;
  }
}

void kvllite_if4_switch_end_write(kvllite_if4_handle* handle) {
  if (handle == nullptr) return;
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  handle->switch_src.writing = 0u;
}

void kvllite_if4_switch_unpublish_locked(kvllite_if4_handle* handle) {
  if (handle == nullptr) return;
  handle->switch_src.valid = 0u;
  handle->switch_src.live = 0u;
  handle->switch_src.writing = 0u;
}

void dip0_data_sync(kvllite_if4_handle* handle) {
  std::unique_lock<std::mutex> lock(kvllite_pool_mutex);
  const kvllite_switch_sources_t* src = published_source(handle, false, lock);
  kvllite_if4_dip0_controller_t* d0 = handle->p_dip0_ctrl;
  kvllite_if4_dip1_controller_t* d1 = handle->p_dip1_ctrl;
  if (src == nullptr || d0 == nullptr || d1 == nullptr) {
    sync_fail(handle, {flow_of(handle->p_dip0_ctrl), flow_of(handle->p_dip2_ctrl)});
    return;
  }
  kvllite_cmn_t* cmn = &handle->cmn;
  for (int l = 0; l < KVLLITE_LAYERS; ++l) {
    std::memcpy(reinterpret_cast<uint8_t*>(&d0->work.tail.tpf[l]) + KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES,
                src->tpf_dc[l], KVLLITE_LOCAL_TPF_STATE_DC_BYTES);
  }
  copy_crop_windows(&d0->preproc.crop, &src->main.crop);
  copy_crop_windows(&d1->preproc.crop, &src->dip1.crop);
  log_crop(cmn, "dip0", &d0->preproc.crop);
  copy_pipe_ae(handle, d0, &src->main, "dip0");
  d0->work.head.kc_tpf.dc = src->kc_tpf_dc;
}

void dip1_data_sync(kvllite_if4_handle* handle) {
  std::unique_lock<std::mutex> lock(kvllite_pool_mutex);
  const kvllite_switch_sources_t* src = published_source(handle, false, lock);
  kvllite_if4_dip1_controller_t* d1 = handle->p_dip1_ctrl;
  if (src == nullptr || d1 == nullptr) {
    sync_fail(handle, {flow_of(handle->p_dip1_ctrl)});
    return;
  }
  kvllite_cmn_t* cmn = &handle->cmn;
  copy_cross(cmn, &d1->work.cg.cross, &src->dip1);
  copy_crop_windows(&d1->preproc.crop, &src->dip1.crop);
  log_crop(cmn, "dip1", &d1->preproc.crop);
  copy_pipe_ae(handle, d1, &src->dip1, "dip1");
}

void dip3_bce_data_sync(kvllite_if4_handle* handle) {
  std::unique_lock<std::mutex> lock(kvllite_pool_mutex);
  const kvllite_switch_sources_t* src = published_source(handle, true, lock);
  kvllite_if4_dip3_controller_t* d3 = handle->p_dip3_ctrl;
  if (src == nullptr || d3 == nullptr) {
    sync_fail(handle, {flow_of(handle->p_dip3_ctrl)});
    return;
  }
  for (int l = 0; l < KVLLITE_LAYERS; ++l) {
    std::memcpy(reinterpret_cast<uint8_t*>(&d3->work.tail.tpf[l]) + KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES,
                src->tpf_dc[l], KVLLITE_LOCAL_TPF_STATE_DC_BYTES);
  }
  d3->work.head.kc_tpf.dc = src->kc_tpf_dc;
  d3->postproc.kvl.precheck = src->precheck;
}

void dip3_cstm_data_sync(kvllite_if4_handle* handle) {
  std::unique_lock<std::mutex> lock(kvllite_pool_mutex);
  const kvllite_switch_sources_t* src = published_source(handle, true, lock);
  kvllite_if4_dip3_controller_t* d3 = handle->p_dip3_ctrl;
  if (src == nullptr || d3 == nullptr) {
    sync_fail(handle, {flow_of(handle->p_dip3_ctrl)});
    return;
  }
  kvllite_cmn_t* cmn = &handle->cmn;
  copy_cross(cmn, &d3->work.head.cg.cross, &src->main);
  copy_crop_windows(&d3->preproc.crop, &src->main.crop);
  log_crop(cmn, "dip3", &d3->preproc.crop);
  copy_pipe_ae(handle, d3, &src->main, "dip3");
}

namespace {

// The handle whose common record this is; pool mutex held. The CG module
// knows only the common record, and a record outside the pool (a test's, a
// replay's) has no previous camera.
kvllite_if4_handle* handle_of_cmn_locked(const kvllite_cmn_t* cmn) {
  for (kvllite_pool_slot_t& s : g_handle_array) {
    if (s.ref_cnt >= 1 && s.data != nullptr && &s.data->cmn == cmn) return s.data;
  }
  return nullptr;
}

// The statistics record whose small map the switch copy took: dip1's in the
// dip0/1/2 layout, dip3's otherwise, as the copy itself chose.
const kvllite_prepro_stat_t* source_stat(const kvllite_if4_handle* handle, const kvllite_if4_handle* src) {
  if (handle->cmn.m_dip_flow_mode == KVLLITE_DIP_FLOW_MODE_DIP3) {
    return src->p_dip3_ctrl != nullptr ? &src->p_dip3_ctrl->stat : nullptr;
  }
  return src->p_dip1_ctrl != nullptr ? &src->p_dip1_ctrl->stat : nullptr;
}

}  // namespace

int32_t kvllite_sync_map_access(const kvllite_cmn_t* cmn, const kvllite_cg_cross_data_t* cross,
                                kvllite_cg_map_visit_fn visit, void* ctx) {
  if (cmn == nullptr || cross == nullptr || visit == nullptr || cross->sync_kvlso == nullptr) return 0;
  // Lock order: the caller's own calc lock (held by its calc), then the pool
  // mutex, then only a try on the source's calc lock. Nothing waits for a
  // calc lock while holding the pool mutex, so this cannot deadlock, and the
  // source's statistics record is never read while its own calc writes it.
  std::lock_guard<std::mutex> lock(kvllite_pool_mutex);
  kvllite_if4_handle* handle = handle_of_cmn_locked(cmn);
  if (handle == nullptr) return 0;
  source_guard_t g;
  const kvllite_if4_handle* src = take_source_locked(handle, g);
  if (src == nullptr) return 0;
  const kvllite_prepro_stat_t* st = source_stat(handle, src);
  // The host keeps a map until it sends another or deletes the camera: the
  // same pointer with the same size is still that camera's live map.
  if (st == nullptr || st->kvlso != cross->sync_kvlso || st->kvlso_wd != cross->sync_slm_wd ||
      st->kvlso_ht != cross->sync_slm_ht) {
    return 0;
  }
  visit(st->kvlso, st->kvlso_wd, st->kvlso_ht, ctx);
  return 1;
}

void kvllite_sync_register_map_access_locked() {
  // Guarded by kvllite_pool_mutex; the CG module reads its pointer atomically.
  static bool registered = false;
  if (registered) return;
  kvllite_cg_set_sync_map_access(kvllite_sync_map_access);
  registered = true;
}
