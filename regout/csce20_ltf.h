// CSCE20 LTF register values of one scale layer.
#pragma once

#include "regout/csce20_target.h"

void set_ltf_regs(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                          kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);
