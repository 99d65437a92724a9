// CSCE20 frame-wide register values: DWG thresholds, the aice snapshot, fixed
// constants, the 33-point LTM and inverse-LTM axes and the domain transfer
// curve from the sRGB-encoded to the log-encoded 10-bit domain.
#pragma once

#include <cstdint>

#include "regout/csce20_target.h"

// 24-knot LTM reference grid (0..16384) and the 33-point query axis.
extern const int32_t kvllite_csce20_r24[24];
extern const int32_t kvllite_csce20_q33[33];

// The step of the bottom layer: sub-steps 1 to 14 in order.
void csce20_set_cstms_info(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);

// Sub-step 6: debug lines only.
void print_general_debug(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);

// Sub-step 8: appro_curve_y from the ILTM axes of the state.
void set_domain_trans_curve_register(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);
