// DWG register fill.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

inline constexpr uint32_t KVLLITE_DWG_IMAGE_WORDS = 381u;         // merlin, harrier
inline constexpr uint32_t KVLLITE_DWG_IMAGE_WORDS_OSPREY = 337u;  // osprey and unknown chips

// in[0]: kvllite_dwg_out_t; out[0]: the DWG kvllite_reg_out_t (mux set).
void kvllite_if4_dwg_calc(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                          const kvllite_flow_info_t* flow);
