// CSCE20 PBC segment ranges, per-scale enables and segment gains.
#pragma once

#include "regout/csce20_target.h"

// rec24: slot 6 of the input table (the 24-byte record; may be null); target:
// the pointer to the target record pointer.
void set_KVLPBC_values(const kvllite_cmn_t* cmn, const kvllite_csce20_state_t* state, const kvllite_prepro_yuv_stat_t* rec24,
                       kvllite_csce20_target_t* const* target, const kvllite_flow_info_t* flow);
