// KVL register image of the harrier chip: the full layers (scale index 0 and
// 1: tone-curve half, then the local-contrast half) and the small layers.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_kvl_fill_state_t;
struct kvllite_kvl_fill_in_t;
struct kvllite_kvl_fill_out_t;

void kvllite_if4_kvl_calc_harrier(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                                  const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                                  const kvllite_flow_info_t* flow);

void kvllite_if4_kvl_calc_harrier_small(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in,
                                        kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow);

// Block resize of the full layers: the 12-column grid narrowed to x_cols
// columns (9 rows kept), the fill state's curves and block luma resampled
// bilinearly, the image's curve and luma words packed.
void kvllite_kvl_harrier_resize(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                                const kvllite_kvl_fill_in_t* in, const kvllite_flow_info_t* flow, uint32_t* img,
                                int x_cols);
