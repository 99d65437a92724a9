// Pre-block fills: CSMCPRE and CSKVLPRE (calcdip item 21) and SMPRE (traw1),
// and the traw0 face grid of the simulation path.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

inline constexpr uint32_t KVLLITE_CSMCPRE_IMAGE_WORDS = 2u;
inline constexpr uint32_t KVLLITE_CSKVLPRE_IMAGE_WORDS = 644u;
inline constexpr uint32_t KVLLITE_SMPRE_IMAGE_WORDS = 67u;

// in: not read; out[0]: the pre-block kvllite_reg_out_t (mux left).
void kvllite_if4_csmcpre_calc(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                              const kvllite_flow_info_t* flow);
// in[0]: kvllite_csce20_target_t, in[1]: metering, in[2]: segmentation;
// out[0]: the pre-block kvllite_reg_out_t (mux left).
void kvllite_if4_cskvlpre_calc(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                               const kvllite_flow_info_t* flow);
// in: not read; out[0]: the SMPRE kvllite_reg_out_t (mux set); flow may be null.
void kvllite_if4_smpre_calc(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                            const kvllite_flow_info_t* flow);
// traw0 face grid of the simulation path (not wired into a stage).
void kvllite_if4_traw0_sim_isp9_calc(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                                     const kvllite_flow_info_t* flow);
