// Second half of the CAE tone curve: the GTM-disabled face gain and the
// uni curve re-expressed on the LTM output axis as the layer's 17 points.
#pragma once

#include <cstdint>

#include "global/cae.h"
#include "global/cae_curve_gen.h"

// The LTM output levels, the level table of a valid LTM axis.
extern const int32_t kvllite_ltm_level_table[24];

// face_lnr_gain of the GTM-disabled case from the layer's uni curve.
void cal_face_v_GTMDisable(const kvllite_cmn_t* cmn, const kvllite_prepro_pipe_t* pipe, const kvllite_prepro_ae_t* ae,
                           const int32_t* uni_x, const int32_t* uni_y, int32_t n, kvllite_cae_out_t* out);

// The dispatch: writes the layer's kvl/tgt curve (and cust_result_curve).
void cae_curve_dispatch(kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_cae_in_t* in,
                        kvllite_cae_out_t* out, int32_t index, const kvllite_cae_uni_axis_t& ax, int32_t max_x_gma);
