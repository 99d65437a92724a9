// CSCE20 luma-modulation x axes (MRGAC, LF, VAR_FN), AI face gains and the
// luma activity table.
#pragma once

#include <cstdint>

#include "regout/csce20_target.h"

void set_PACNACMOD_xaxis(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);
void set_AI_Face_Mod(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);
void set_luma_act(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);
