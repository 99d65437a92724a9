// Conversions between linear-light and gamma 12-bit codes with the power 2.2.
// The register images are built from the truncated results, so each variant
// keeps its precision (double or single), its divisor (the full scale the
// input is measured on: 4095, 4096, or the largest x of a pipe curve) and
// its output scale exactly as the curves were tuned with.
//
// Every conversion truncates toward zero through kvllite_sat_f2i. A negative
// input counts as 0 (pow of a negative base is not a number). Pure functions.
#pragma once

#include <cstdint>

// The exponents: 1 / 2.2 as a double (0.45454545454545453) and as a float
// (0.45454544).
inline constexpr double KVLLITE_GAMMA_EXP = 1.0 / 2.2;
inline constexpr double KVLLITE_LINEAR_EXP = 2.2;
inline constexpr float KVLLITE_GAMMA_EXP_F = static_cast<float>(1.0 / 2.2);
inline constexpr float KVLLITE_LINEAR_EXP_F = 2.2f;

// Full scales of the 12-bit domains.
inline constexpr double KVLLITE_GAMMA_SCALE = 4095.0;
inline constexpr double KVLLITE_GAMMA_SCALE_4096 = 4096.0;

// Linear to gamma, double precision: trunc(pow(v / divisor, 1 / 2.2) * out_scale).
int32_t kvllite_gamma_of(double v, double divisor = KVLLITE_GAMMA_SCALE, double out_scale = KVLLITE_GAMMA_SCALE);

// Gamma to linear, double precision: trunc(pow(g / divisor, 2.2) * out_scale).
int32_t kvllite_linear_of(double g, double divisor = KVLLITE_GAMMA_SCALE, double out_scale = KVLLITE_GAMMA_SCALE);

// The same in single precision (division, power and product all float).
int32_t kvllite_gamma_of_f(float v, float divisor = 4095.0f, float out_scale = 4095.0f);
int32_t kvllite_linear_of_f(float g, float divisor = 4095.0f, float out_scale = 4095.0f);

// The three forms of the pipe curves and anchors:
// gx: x of the exposure stage's tone curve, measured on that curve's own end
//     max_x (a max_x of 0 or less is taken as 4095: a curve that ends at 0
//     has no scale of its own);
// gy: y of that curve, on 4095;
// g4096: anchors given as linear words, on 4096.
int32_t kvllite_gamma_gx(int32_t v, int32_t max_x);
int32_t kvllite_gamma_gy(int32_t v);
int32_t kvllite_gamma_g4096(int32_t v);

// Gamma to linear of an x position on a curve that ends at max_x
// (trunc(pow(g / 4095, 2.2) * max_x)); max_x of 0 or less as 4095.
int32_t kvllite_linear_gx(int32_t g, int32_t max_x);
