// Steps of the CAE stage reachable by the tests.
#pragma once

#include <cstdint>

#include "global/cae.h"

// The curve of the 17 knots (xs, ys), extended by (0, 0) and (4095, 4095),
// at 17 query levels; the end queries are copied.
void eval_curve17_at_x(const int32_t* xs, const int32_t* ys, const int32_t* qx, int32_t* out);

// The frame's computation (flows 1 and 2).
void gen_cae_curve_action_normal(kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_cae_in_t* in,
                                 kvllite_cae_out_block_t* out, const kvllite_flow_info_t* flow);
