// CSCE20 luma-modulation x axes (MRGAC, LF, VAR_FN), AI face gains and the
// luma activity table.
#pragma once

#include <cstdint>

#include "regout/csce20_target.h"

// Inverse lookup of a monotone knot curve ux -> vy at level q.
int32_t kvllite_csce20_inv_lookup(const int32_t* ux, const int32_t* vy, int32_t n, int32_t q);

// Reciprocal intervals of a 9-knot axis: (num + |d|/2) / d rounded half away
// from zero, zero_value where two knots coincide.
void kvllite_csce20_recip_itv(const int32_t* x, int32_t n_knots, int32_t num, int32_t zero_value, int32_t* out);

void set_PACNACMOD_xaxis(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);
void set_AI_Face_Mod(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);
void set_luma_act(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);
