// Curve blend: per block the normal curve mixed with the layer's face curve
// by the block's face weight, then pulled toward the CAE global curve at the
// refine points; without a usable face the normal curves pass through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/block_curves.h"
#include "local/local_face.h"
#include "local/local_normal.h"

// Input block, in the workers' slot order; face_out may be null.
struct kvllite_curve_blend_in_t {
  kvllite_prepro_stat_t* stat;
  kvllite_local_normal_out_t* normal_out;
  kvllite_local_face_out_t* face_out;
  kvllite_cae_out_t* cae;
};
static_assert(sizeof(kvllite_curve_blend_in_t) == 4 * sizeof(void*));

// The stage keeps nothing between frames; the worker still reserves its
// state and dc words (dump tags 99 and 87).
struct kvllite_curve_blend_state_t {
  uint32_t reserved;
};
struct kvllite_curve_blend_dc_t {
  uint32_t reserved;
};
static_assert(sizeof(kvllite_curve_blend_state_t) == 4);
static_assert(sizeof(kvllite_curve_blend_dc_t) == 4);

void kvllite_init_curve_blend(kvllite_cmn_t* cmn, kvllite_curve_blend_state_t* state, const kvllite_curve_blend_in_t* in,
                              kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow);
void kvllite_calc_curve_blend(kvllite_cmn_t* cmn, kvllite_curve_blend_state_t* state, const kvllite_curve_blend_in_t* in,
                              kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow);

void shift_final_curve_to_CAE_after_curve_blend(kvllite_cmn_t* cmn, const kvllite_curve_blend_in_t* in,
                                                kvllite_bce_blk_curves_t* const* out);
// Moves one block curve through (x, its value at x + offset).
void shift_block_curve_at_x(const kvllite_curve_blend_in_t* in, kvllite_bce_blk_curves_t* curves, int32_t row,
                            int32_t col, int32_t x, int32_t offset);
void copy_bce_block_curves(const kvllite_prepro_stat_t* stat, const kvllite_local_normal_out_t* normal_out,
                           kvllite_bce_blk_curves_t* out);
