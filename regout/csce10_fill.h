// CSCE10 register fill: packs the firmware result into the KVL image.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

// in[0]: kvllite_csce10_result_t; out[0]: the KVL kvllite_reg_out_t (mux left).
// state: the fill's two-word slot (not used).
void kvllite_if4_csce10_calc(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                             const kvllite_flow_info_t* flow);
