// Integer forms of the block-curve arithmetic, on the shared zero-safe
// helpers: a division whose divisor tuning or a restored record can make 0
// yields 0, and Q10 products are formed in 64 bits and brought back
// saturated, so extreme tuning gives a held value rather than a wrapped one.
#pragma once

#include <cstdint>

#include "platform/fixed_point.h"

// trunc(a / b), 0 when b is 0, saturated to 32 bits.
constexpr int32_t lcl_div(int64_t a, int64_t b) { return kvllite_sat_i32(kvllite_div0_64(a, b)); }
// a / b to the nearest integer, halves away from zero; 0 when b is 0.
constexpr int32_t lcl_rnd(int64_t a, int64_t b) { return kvllite_rnd_div0(a, b); }
// R(t): t / 1024 to the nearest integer, halves away from zero.
constexpr int32_t lcl_r10(int64_t t) { return kvllite_rnd_div0(t, KVLLITE_Q10_ONE); }
// R(a * b) with the product formed without overflow.
inline int32_t lcl_r10_mul(int64_t a, int64_t b) { return lcl_r10(kvllite_mul_sat64(a, b)); }
// v limited to the interval between a and b, whichever bound is smaller.
constexpr int32_t lcl_clamp(int64_t v, int64_t a, int64_t b) {
  return kvllite_clamp_between(kvllite_sat_i32(v), kvllite_sat_i32(a), kvllite_sat_i32(b));
}
