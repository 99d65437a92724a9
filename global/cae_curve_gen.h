// CAE tone curve of one layer: the uni curve by curve-generation mode, then
// its dispatch onto the LTM output axis into the layer's 17-point curve.
#pragma once

#include <cstdint>

#include "global/cae.h"

inline constexpr int32_t KVLLITE_GEN_CURVE_MODE_NORMAL = 0;
inline constexpr int32_t KVLLITE_GEN_CURVE_MODE_BTC = 1;
inline constexpr int32_t KVLLITE_GEN_CURVE_MODE_TOMID = 2;
inline constexpr int32_t KVLLITE_GEN_CURVE_MODE_ATC = 3;

// Uni curve layout: x positions and the 0..max_x_gma ramp at them.
struct kvllite_cae_uni_axis_t {
  int32_t n;
  int32_t x[KVLLITE_CAE_UNI_MAX];
  int32_t ramp[KVLLITE_CAE_UNI_MAX];
};
// Layout by rsvLut40[18]: 1 -> 33 points, 2 -> 145, otherwise 17.
void cae_uni_axis(int32_t layout, int32_t max_x_gma, kvllite_cae_uni_axis_t* ax);

// Gamma form of the pipe's max_x (0 for max_x <= 0).
int32_t cae_max_x_gma(int32_t max_x);

// The layer's curve (index 0 foreground, 1 background); writes nothing when
// the pipe is invalid.
void gen_cae_tone_curve(kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_cae_in_t* in,
                        kvllite_cae_out_t* out, const kvllite_flow_info_t* flow, int32_t index);
