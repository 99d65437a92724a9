// Dump frame replay: restores one frame of a dump buffer into a newer-family
// handle and its controllers, or into the older family's calc input, output
// and controller instances, so that the call can be rerun offline. Nothing
// inside the library calls these; the replay tool does.
#pragma once

#include <cstdint>

#include "dump/dump_buff.h"
#include "kvl_lite_if3.h"

struct kvllite_cmn_t;
struct kvllite_v3_controller_t;
struct kvllite_if4_places_t;

// Restores frame k (0 = oldest) of desc's buffer into handle: the API-input
// records of the frame's tag group, then the controllers' records through
// their own readers (a controller block not allocated is skipped). Pointer
// fields keep the handle's live pointers; a dumped null makes them null;
// contents are written only through live pointers. A header that does not
// fit the buffer, or k past the valid frames, restores nothing (logged).
void kvllite_if4_get_dump_data(const kvllite_dump_buff_t* desc, kvllite_if4_places_t* handle, uint32_t k);

// Older family: frame k of the block's buffer into the caller's KVL or TCY
// input and output records and the block's two controller instances
// (ctrl[0] and ctrl[1], one per parameter set; null restores none).
void kvllite_if3_get_dump_data(kvllite_cmn_t* cmn, const kvllite_dump_buff_t* desc, kvllite_v3_controller_t* ctrl,
                               kvllite_if3_kvl_in_t* in, kvllite_if3_kvl_out_t* out, uint32_t k);
void kvllite_if3_tcy_get_dump_data(kvllite_cmn_t* cmn, const kvllite_dump_buff_t* desc, kvllite_v3_controller_t* ctrl,
                                   kvllite_if3_tcy_in_t* in, kvllite_if3_tcy_out_t* out, uint32_t k);
