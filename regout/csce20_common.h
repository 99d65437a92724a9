// Arithmetic that several CSCE20 steps share: the log scale and sRGB encoding
// of the domain transfer curve, the inverse lookup of a knot curve and the
// reciprocal intervals of an axis. The steps call these; these call no step.
#pragma once

#include <cstdint>

// trunc(k * log2(y + 1) / log2(gct + 1)); 0 when gct <= 0 or y + 1 <= 0, so a
// degenerate inverse-LTM end point never reaches a log of zero or below.
int32_t kvllite_csce20_log_scale(int32_t k, int32_t y, int32_t gct);

// 1023 x the sRGB encoding of code / 4095, nearest integer, halves away from
// zero (the linear branch below 0.0031308 in single precision).
int32_t kvllite_csce20_srgb10(int32_t code);

// Inverse lookup of a monotone knot curve ux -> vy at level q.
int32_t kvllite_csce20_inv_lookup(const int32_t* ux, const int32_t* vy, int32_t n, int32_t q);

// Reciprocal intervals of a 9-knot axis: (num + |d|/2) / d rounded half away
// from zero, zero_value where two knots coincide.
void kvllite_csce20_recip_itv(const int32_t* x, int32_t n_knots, int32_t num, int32_t zero_value, int32_t* out);
