// RAC firmware: the two Gaussian smoothing kernels of the RAC block from the
// frame's digital zoom.
#pragma once

#include "regout/rac_records.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

// Init hook of the module: does nothing.
void kvllite_init_fwrac(const kvllite_cmn_t* cmn, kvllite_rac_state_t* state, const kvllite_rac_in_t* in,
                        kvllite_rac_out_t* out, const kvllite_flow_info_t* flow);

// Computes all 14 coefficients on every call (the flow is not read).
void kvllite_calc_fwrac(const kvllite_cmn_t* cmn, kvllite_rac_state_t* state, const kvllite_rac_in_t* in,
                        kvllite_rac_out_t* out, const kvllite_flow_info_t* flow);

// The kernel coefficients for one crop geometry and zoom (the calc's core,
// also used by tests): Base = kvl_width * 1024 / p1_crop_x_width.
void kvllite_rac_kernels(int32_t kvl_width, int32_t p1_crop_x_width, double p1_zoom, double p2_zoom,
                         int32_t k9[KVLLITE_RAC_K9_TAPS], int32_t k17[KVLLITE_RAC_K17_TAPS]);
