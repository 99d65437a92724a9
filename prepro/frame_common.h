// The older family's frame-common adaptor: frame number, one-shot flag and
// statistics delay of the frame from the flow words of the calc input.
#pragma once

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

// Input block [0] the flow words of the calc input (kvllite_if3_flow_in_t),
// output block [0] the kvllite_frame_common_t; the init clears its two-word
// slot.
void adaptor_common_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void adaptor_common_action_normal(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
