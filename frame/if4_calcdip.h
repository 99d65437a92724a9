// Per-frame dip entry of the newer family: handle selection with the camera
// link, input and output-descriptor intake, database refresh, diagnostics,
// the pass dispatch, and the copy-back of the output items.
#pragma once

#include <cstdint>

#include "kvllite_if4.h"

struct kvllite_if4_handle;

void kvllite_if4_calcdip_run(const char* func, uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                             kvllite_if4_item_list_t* out);

// Word 16 of the flow group (FlowRsvLut0[13]) lets a full-size-only frame run
// without the CSEE condition.
inline constexpr uint32_t KVLLITE_FLOW_RSVLUT0_13_WORD = 16u;
// configuration word 35 at this value prints the per-frame FWKVL line.
inline constexpr int32_t KVLLITE_CAMERA_LOG_LEVEL_FWKVL = 3;

// is_kvl_f0_only of the call: the KVL pass runs on the full-size layer alone.
uint32_t kvllite_if4_kvl_f0_only(const kvllite_if4_calc_flow_t& flow, int32_t flow_rsvlut0_13);

// The pass dispatch of a call (after the database refresh, before the
// copy-back): the camera-switch step, then the passes the register buffers
// and the scale index choose. The passes themselves are the pipeline's.
void kvllite_if4_calcdip_dispatch(kvllite_if4_handle* handle, bool kvl_buf, bool aitm_buf);
