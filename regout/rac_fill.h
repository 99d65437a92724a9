// RAC register fill.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

inline constexpr uint32_t KVLLITE_RAC_IMAGE_WORDS = 13u;

// in[0]: kvllite_rac_result_t, in[1]: the calcdip FLOW item; out[0]: the RAC
// kvllite_reg_out_t (mux set).
void kvllite_if4_rac_calc(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                          const kvllite_flow_info_t* flow);
