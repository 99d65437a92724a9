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

// trunc(k * log2(y + 1) / log2(gct + 1)); 0 when gct <= 0 or y + 1 <= 0, so a
// degenerate inverse-LTM end point never reaches a log of zero or below.
int32_t kvllite_csce20_log_scale(int32_t k, int32_t y, int32_t gct);

// 1023 x the sRGB encoding of code / 4095, nearest integer, halves away from
// zero (the linear branch below 0.0031308 in single precision).
int32_t kvllite_csce20_srgb10(int32_t code);
