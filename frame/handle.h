// The newer family's per-camera record: one per (camera id, user id), shared
// by the dip, traw and p1 pass families of that camera. Allocated zero-filled
// by memory_allocate and freed by memory_free; every item place keeps its last
// content until the host sends the item again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "dump/dump_buff.h"
#include "dump/if4_places.h"
#include "frame/camera_switch.h"
#include "frame/override_file.h"
#include "kvllite_if4.h"
#include "pipeline/controller_blocks.h"
#include "platform/config.h"

struct kvllite_pool_slot_t;

// The places the passes and the dump frames work on come first
// (kvllite_if4_places_t); the handle adds what ties it to the pool and to the
// other cameras.
struct kvllite_if4_handle : kvllite_if4_places_t {
  // Identity, written by memory_allocate from the pool slot.
  uint32_t cam_id;
  uint64_t user_id;
  uint32_t idx;
  uint32_t crossbuild_version;
  // Slot of the camera that ran the dip calculation of this user id before.
  kvllite_pool_slot_t* m_sync_handle;
  // Request number and source slot of the last detected camera switch.
  uint64_t sync_mw_req_num;
  kvllite_pool_slot_t* sync_slot;

  kvllite_common_param_t* p_common_param_default;

  // Held by calcdip around its pass dispatch and its controller inits; a
  // reader of this handle's blocks for another camera only try-locks it
  // (0 free, else held).
  std::atomic<uint32_t> calc_lock;
  // What a switch copy of another camera takes from this one; guarded by
  // kvllite_pool_mutex.
  kvllite_switch_sources_t switch_src;

  // This camera's consistent copy of the process-wide override table and
  // common tuning block: cmn.p_tmp_param and p_common_param_default point here.
  kvllite_shared_param_copy_t shared_param;
};
