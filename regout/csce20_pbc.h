// CSCE20 PBC segment ranges, per-scale enables and segment gains.
#pragma once

#include <cstdint>

#include "regout/csce20_target.h"

// rec24: slot 6 of the input table (the 24-byte record; may be null); target:
// the pointer to the target record pointer.
void set_KVLPBC_values(const kvllite_cmn_t* cmn, const kvllite_csce20_state_t* state, const kvllite_prepro_yuv_stat_t* rec24,
                       kvllite_csce20_target_t* const* target, const kvllite_flow_info_t* flow);

// Widening of a (lo, hi) range by pct percent (held to 0..100), each side
// moving out by half the growth, the result held to 0..255.
void kvllite_pbc_widen(int32_t lo, int32_t hi, int32_t pct, int32_t* out_lo, int32_t* out_hi);

// Words of the YUV statistics buffer the statistics path reads.
inline constexpr int KVLLITE_PBC_YUV_STAT_WORDS = 510;
