// Contrast-prior block curves: per block an S-curve gain around the block
// APL, shaped above the centre, turned into a monotone local tone curve and
// composed with the cascade global curve; then the frame's dark tone shift.
#pragma once

#include <cstdint>

#include "local/contrast_prior_setup.h"

struct kvllite_contrast_prior_param_t {
  int32_t center;
  int32_t beta_left;
  int32_t sigma_left;
  int32_t beta_right;
  int32_t sigma_right;
  int32_t bright_strength;  // Q10
};

void generate_local_curve_liteKVL_contrast_prior(kvllite_normal_ctx_t& c);
// The zoom-in change to the betas of one block (bY its by-Y luma).
void zoom_in_contrast_adjustment(const kvllite_normal_ctx_t& c, int32_t bY, kvllite_contrast_prior_param_t& p);
void dark_tone_shift_calc(kvllite_normal_ctx_t& c);

// Shared by the face curve: the S-curve gain of one point, single precision
// exactly as the block loop forms it.
int32_t kvllite_scurve_gain(int32_t d, int32_t d2, int32_t sigma, int32_t beta);
// The local tone curve value of a gain at x through the log tables.
int32_t kvllite_x_times_gain(int32_t g, int32_t x);
