// KVL register image of the merlin chip: full layers (scale index 0, 1) and
// small layers (2 and above).
#pragma once

#include "regout/kvl_fill.h"

void kvllite_if4_kvl_calc_merlin(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state, const kvllite_kvl_fill_in_t* in,
                                 kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow);
void kvllite_if4_kvl_calc_merlin_small(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in,
                                       kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow);
