// CSCE20 exponential lookup tables: the fixed 17-point exp curve with its Q16
// multipliers, and the 129-entry NEG/POS exp tables.
#pragma once

#include "regout/csce20_target.h"

void set_div_multiplier(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);
void set_ac2g(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);

// The distance on the 0..1024 scale that entry j of the exp tables stands for.
int32_t kvllite_csce20_exp_xn(int32_t j);
