// Integer forms of the block-curve arithmetic, on the shared zero-safe
// helpers: a division whose divisor tuning or a restored record can make 0
// yields 0, and Q10 products are formed in 64 bits and brought back
// saturated, so extreme tuning gives a held value rather than a wrapped one.
#pragma once

#include <cstdint>

#include "platform/fixed_point.h"

// trunc(a / b), 0 when b is 0, saturated to 32 bits.
// Operands of the 32-bit range divide in 32 bits, the same quotient at a
// fraction of the cost; b = -1 stays on the 64-bit path, which holds the
// one quotient that does not fit (the most negative value by -1).
constexpr int32_t lcl_div(int64_t a, int64_t b) {
  if (a == static_cast<int32_t>(a) && b == static_cast<int32_t>(b) && b != 0 && b != -1) {
    return static_cast<int32_t>(a) / static_cast<int32_t>(b);
  }
  return kvllite_sat_i32(kvllite_div0_64(a, b));
}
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
// A tuning word whose 0 means "not tuned": v, or def when v is 0.
constexpr int32_t lcl_or_default(int32_t v, int32_t def) { return v != 0 ? v : def; }
