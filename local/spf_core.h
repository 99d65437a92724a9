// Core window filter of the SPF stage: per point a range-weighted mean of the
// same point of every curve in the window, the block's own value with its
// centre weight, and the anchor curve.
#pragma once

#include <cstdint>

#include "local/spf_records.h"

// The seven parameters of one range LUT: floor, left peak, right peak, left
// shift, right shift, left width, right width.
struct kvllite_spf_range_param_t {
  int32_t p[7];
};
// Value of the 14-node range curve at the distance d.
int32_t spf_range_lut(const kvllite_spf_range_param_t& prm, int32_t d);

// The maximum neighbour weights of the frame.
struct kvllite_spf_wt_max_t {
  int32_t wt1;
  int32_t wt2;
  int32_t bnd1;
  int32_t bnd2;
};
kvllite_spf_wt_max_t spf_wt_max(const kvllite_cmn_t* cmn, const kvllite_prepro_crop_t* crop);

void SPFCORE(kvllite_cmn_t* cmn, kvllite_local_spf_state_t* st, const kvllite_local_spf_in_t* in,
             kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow);
