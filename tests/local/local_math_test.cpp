/*
 * Checks the block-curve division against a reference that takes the 64-bit quotient, covers a
 * zero divisor and saturates to 32 bits. Hand-picked limits are tried in all pairs first, then
 * random pairs from a fixed seed.
 */
#include "local/local_math.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

// The block-curve division as the 64-bit zero-safe quotient brought back
// saturated: its 32-bit path must agree with it for every operand pair.
int32_t lcl_div_ref(int64_t a, int64_t b) { return kvllite_sat_i32(kvllite_div0_64(a, b)); }

TEST(LclDiv, AgreesWithTheWideQuotient) {
  // The list holds both sides of the 32-bit limits. INT32_MIN / -1 is 2147483648, one too large
  // for int32_t, and INT64_MIN / -1 does not even fit 64 bits.
  constexpr int64_t kEdges[] = {std::numeric_limits<int64_t>::min(),
                                int64_t{KVLLITE_I32_MIN} - 1,
                                KVLLITE_I32_MIN,
                                KVLLITE_I32_MIN + 1,
                                -4096,
                                -2,
                                -1,
                                0,
                                1,
                                2,
                                1024,
                                KVLLITE_I32_MAX - 1,
                                KVLLITE_I32_MAX,
                                int64_t{KVLLITE_I32_MAX} + 1,
                                std::numeric_limits<int64_t>::max()};
  for (int64_t a : kEdges) {
    for (int64_t b : kEdges) EXPECT_EQ(lcl_div(a, b), lcl_div_ref(a, b)) << a << " / " << b;
  }
  std::mt19937_64 rng(77);
  for (int32_t i = 0; i < 200000; ++i) {
    // Shifting by 0 to 63 spreads the operands over all magnitudes; unshifted 64-bit draws would
    // hardly ever fit 32 bits.
    const int shift_a = static_cast<int>(rng() % 64), shift_b = static_cast<int>(rng() % 64);
    const int64_t a = static_cast<int64_t>(rng()) >> shift_a;
    const int64_t b = static_cast<int64_t>(rng()) >> shift_b;
    ASSERT_EQ(lcl_div(a, b), lcl_div_ref(a, b)) << a << " / " << b;
  }
}

}  // namespace
