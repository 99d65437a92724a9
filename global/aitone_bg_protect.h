// Portrait background protection of the AI-tone global curve: the
// background 17-point curve is raised toward the face curve so that the
// face-to-background gain stays within a limit, copied from it, or made to
// follow it up to the turning point and rejoin the background along a
// Bezier segment.
#pragma once

#include "global/aitone_global.h"

// Limits v into [min(r, 1), max(r, 1)], r being bt_linear_reserve_x.
int32_t aitone_limit_r(int32_t v, int32_t r);

// Reshapes gtm_curve_face and gtm_curve_bg (and the work curves) of the
// state; reads tp_g1 and glb_curve_mid of the output record.
void aitone_bg_protect(kvllite_cmn_t* cmn, kvllite_aitone_slot_t* slot, const kvllite_aitone_in_t* in,
                       const kvllite_aitone_out_t* out);
