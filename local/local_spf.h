// Spatial filter stage of the block curves: the background shortcut, the
// summed-area helper set-up, the anchor curve of the dark and bright blocks,
// the core window filter and the post filter along each curve.
#pragma once

#include <cstdint>

#include "local/spf_post.h"
#include "local/spf_records.h"

void local_spf_action_normal(kvllite_cmn_t* cmn, kvllite_local_spf_state_t* state, const kvllite_local_spf_in_t* in,
                             kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow);
// Dark and bright anchor curves from the blocks whose share of pixels at or
// below the picker level (or above it) passes 1600 of 4096.
void anchor_curves_picker(const kvllite_cmn_t* cmn, kvllite_local_spf_state_t* state, const kvllite_local_spf_in_t* in);
// The anchor curve: dark below the AI-tone turning point, bright above, with
// a Bezier transition.
void anchor_curve_blend(const kvllite_cmn_t* cmn, kvllite_local_spf_state_t* state, const kvllite_local_spf_in_t* in);

void kvllite_init_local_spf(kvllite_cmn_t* cmn, kvllite_local_spf_state_t* state, const kvllite_local_spf_in_t* in,
                            kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow);
void kvllite_calc_local_spf(kvllite_cmn_t* cmn, kvllite_local_spf_state_t* state, const kvllite_local_spf_in_t* in,
                            kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow);
