// KVL register image of the kestrel chip (every scale index).
#pragma once

#include "regout/kvl_fill.h"

void kvllite_if4_kvl_calc_kestrel(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state, const kvllite_kvl_fill_in_t* in,
                                  kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow);

// The hardware KC curve of kestrel: the KC TPF curve, or the 129-point
// identity when the hardware KC is off (KC fused into the block curves, KC
// switched off). kc may be null: the identity.
void kvllite_calc_kc_curve_isp8(const kvllite_cmn_t* cmn, const kvllite_kc_tpf_out_t* kc, int32_t* out129);

// Fuses the KC curve into the 17-point block curves of `blocks` blocks of s
// (stride 33), writing 33-point curves: even points the gained knots, odd
// points their means. One log line per call (per frame), not per block.
void kvllite_fuse_kc_bce_isp8(const kvllite_cmn_t* cmn, const int32_t* kc129, const int32_t* s, int32_t* out33,
                              int blocks);
