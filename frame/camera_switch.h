// Link between the cameras of one user id: which camera last ran the dip
// calculation, the detection of a camera switch, and the places where the
// pass state of the previous camera is taken over. Everything here reads
// another camera's handle and so runs under the pool mutex.
#pragma once

#include <cstdint>

#include "pipeline/controller_blocks.h"

struct kvllite_pool_slot_t;
struct kvllite_if4_handle;
struct kvllite_cmn_t;
struct kvllite_cg_cross_data_t;

// FlowRsvLut0[2] of the flow group: non-zero keeps switches from being taken.
inline constexpr uint32_t KVLLITE_FLOW_RSVLUT0_BASE_WORD = 3u;  // FlowRsvLut0[k] is word 3 + k
inline constexpr uint32_t KVLLITE_FLOW_SYNC_OFF_WORD = KVLLITE_FLOW_RSVLUT0_BASE_WORD + 2u;
// A camera that never takes part in a switch (neither source nor target).
inline constexpr uint32_t KVLLITE_SYNC_EXCLUDED_CAM = 1u;

// One pass controller's part of what a switch copy takes over.
struct kvllite_switch_pass_src_t {
  kvllite_prepro_crop_state_t crop;
  uint32_t evc_curve_enable;
  int32_t ltm_x_axis[KVLLITE_LTM_AXIS_POINTS];
  kvllite_ae_req_queue_t ae_queues[KVLLITE_AE_QUEUE_CAMS];
  kvllite_cg_cross_data_t cross;
  const uint16_t* kvlso;  // the pointer only: the map is the host's
  uint32_t kvlso_wd;
  uint32_t kvlso_ht;
};

// What another camera's switch copy takes from this camera, as this camera's
// blocks stood at the end of its last dip calculation (or their init).
// Publishing only marks the blocks as the published state (live); the parts
// below are copied out of the blocks when a copy reads them, or before the
// camera's next calculation writes the blocks while another camera of the
// user id could read them. A lone camera so copies nothing per frame. All
// flags and parts are guarded by the pool mutex.
struct kvllite_switch_sources_t {
  uint32_t valid;        // 0: nothing published since the blocks came into being
  uint32_t dip3_layout;  // the layout the blocks were published from
  uint32_t live;         // 1: the blocks hold the published state, the parts below do not
  uint32_t writing;      // 1: live, and the blocks are being written: a copy waits for the publish
  kvllite_switch_pass_src_t main;  // dip0, or dip3
  kvllite_switch_pass_src_t dip1;  // dip1 of the dip0/1/2 layout
  uint8_t tpf_dc[KVLLITE_LAYERS][KVLLITE_LOCAL_TPF_STATE_DC_BYTES];
  kvllite_kc_tpf_dc_t kc_tpf_dc;
  kvllite_kvl_bplu_precheck_t precheck;  // dip3
};

// Publishes this camera's controller blocks as its copy sources; takes the
// pool mutex. The caller holds this handle's calc lock (the blocks are its).
void kvllite_if4_switch_publish(kvllite_if4_handle* handle);
// Called with the calc lock held before anything writes the blocks of a
// published state: the parts are copied out now when another camera of the
// user id could copy during the writes, else copies wait for the next
// publish (or kvllite_if4_switch_end_write). Takes the pool mutex.
void kvllite_if4_switch_begin_write(kvllite_if4_handle* handle);
// Ends a write step that published nothing and left the blocks as they were.
void kvllite_if4_switch_end_write(kvllite_if4_handle* handle);
// Forgets them (the blocks are freed); pool mutex held.
void kvllite_if4_switch_unpublish_locked(kvllite_if4_handle* handle);

// Called by memory_select_sync with the pool mutex held, for the live slot
// whose handle it is about to return: the handle's m_sync_handle becomes the
// slot that ran the user id's previous dip calculation, and the user id's
// entry now names this slot.
void kvllite_sync_link_locked(kvllite_pool_slot_t* slot);

// The handle of a linked slot, when the slot is still live and holds the
// handle of camera cam_id with this handle's user id; null otherwise (a slot
// freed, or reused by another pair, also one of the same user id). Pool mutex
// held.
kvllite_if4_handle* kvllite_sync_source_locked(const kvllite_if4_handle* handle, kvllite_pool_slot_t* slot,
                                               int32_t cam_id);

// Detects a camera switch on this frame and records it (request number and
// source slot). Takes the pool mutex.
void kvllite_collect_sync_info(kvllite_if4_handle* handle);

// The camera-switch step that opens the pass dispatch: detection, then, on the
// frame of a recorded switch, the copies of the previous camera's pass state
// for the passes this call runs. func is the dispatch mode's log name.
// Returns 1 when the switch applies to this call (the controllers' first-frame
// flag), else 0.
uint32_t kvllite_if4_camera_switch_step(kvllite_if4_handle* handle, const char* func, bool kvl_buf, bool aitm_buf);

// Pass-state copies from the previous camera's published copy sources. Each
// takes the pool mutex and the source from sync_slot. No source, nothing
// published for this layout, or no block here: "sync_memory fail" and the
// operation's controllers lose their first-frame flag. Only a camera that
// appeared while a lone source was writing its blocks waits, for the end of
// that one call of the source.
void dip0_data_sync(kvllite_if4_handle* handle);
void dip1_data_sync(kvllite_if4_handle* handle);
void dip3_bce_data_sync(kvllite_if4_handle* handle);
void dip3_cstm_data_sync(kvllite_if4_handle* handle);

// The per-handle calc lock: calcdip holds it around its dispatch and around
// the controller inits (at init or deferred to the calc).
void kvllite_if4_calc_lock(kvllite_if4_handle* handle);
void kvllite_if4_calc_unlock(kvllite_if4_handle* handle);
// One attempt; true when taken.
bool kvllite_if4_calc_try_lock(kvllite_if4_handle* handle);

// The CG module's access to the previous camera's small map (the accessor
// type of global/cg_cam_evdiff.h). Takes the pool mutex, finds the source of
// this camera's recorded switch and try-locks its calc lock; when that
// source's statistics record still holds cross->sync_kvlso with the same
// width and height, runs visit on the map under both locks and returns 1,
// else returns 0 (the map counts as missing).
int32_t kvllite_sync_map_access(const kvllite_cmn_t* cmn, const kvllite_cg_cross_data_t* cross,
                                void (*visit)(const uint16_t* map, uint32_t wd, uint32_t ht, void* ctx), void* ctx);
// Hands kvllite_sync_map_access to the CG module once; pool mutex held (the
// first init of any camera).
void kvllite_sync_register_map_access_locked();
