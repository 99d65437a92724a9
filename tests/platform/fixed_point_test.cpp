#include "platform/fixed_point.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

struct DivCase {
  int64_t a, b, trunc, rnd;
};

// One table for the zero-divisor division and the rounding division.
TEST(FixedPointDivision, TruncatingAndRoundingWithTheZeroRule) {
  const DivCase cases[] = {
      {7, 2, 3, 4},      // 3.5: truncates to 3, rounds away from zero to 4
      {-7, 2, -3, -4},   // the same halves, negative
      {7, -2, -3, -4},
      {-7, -2, 3, 4},
      {5, 3, 1, 2},      // 1.67
      {4, 3, 1, 1},      // 1.33
      {-5, 3, -1, -2},
      {1, 4, 0, 0},      // 0.25
      {2, 4, 0, 1},      // 0.5 rounds up in magnitude
      {-2, 4, 0, -1},
      {0, 5, 0, 0},
      {9, 0, 0, 0},      // zero divisor: 0
      {-9, 0, 0, 0},
      {0, 0, 0, 0},
  };
  for (const DivCase& c : cases) {
    EXPECT_EQ(kvllite_div0_64(c.a, c.b), c.trunc) << c.a << "/" << c.b;
    EXPECT_EQ(kvllite_rnd_div0_64(c.a, c.b), c.rnd) << c.a << "/" << c.b;
    EXPECT_EQ(kvllite_div0(static_cast<int32_t>(c.a), static_cast<int32_t>(c.b)), c.trunc);
    EXPECT_EQ(kvllite_rnd_div0(c.a, c.b), c.rnd);
  }
}

TEST(FixedPointDivision, ExtremesSaturateInsteadOfTrapping) {
  EXPECT_EQ(kvllite_div0(KVLLITE_I32_MIN, -1), KVLLITE_I32_MAX);
  EXPECT_EQ(kvllite_div0(KVLLITE_I32_MIN, 1), KVLLITE_I32_MIN);
  EXPECT_EQ(kvllite_div0_64(kI64Min, -1), kI64Max);
  EXPECT_EQ(kvllite_rnd_div0_64(kI64Min, -1), kI64Max);
  // No overflow in the rounding term for operands near the 64-bit ends.
  EXPECT_EQ(kvllite_rnd_div0_64(kI64Max, 2), kI64Max / 2 + 1);
  EXPECT_EQ(kvllite_rnd_div0_64(kI64Min, 2), kI64Min / 2);
  EXPECT_EQ(kvllite_rnd_div0_64(kI64Max, kI64Max), 1);
  // A 64-bit quotient outside 32 bits saturates in the 32-bit form.
  EXPECT_EQ(kvllite_rnd_div0(int64_t{1} << 40, 1), KVLLITE_I32_MAX);
  EXPECT_EQ(kvllite_rnd_div0(-(int64_t{1} << 40), 1), KVLLITE_I32_MIN);
}

// The wrapping register steps keep the low 32 bits, where the saturating
// form keeps the nearest end.
TEST(FixedPointLow32, WrapsWhereSaturationHolds) {
  struct {
    int64_t v;
    int32_t low, sat;
  } const cases[] = {
      {0, 0, 0},
      {-1, -1, -1},
      {int64_t{1} << 31, KVLLITE_I32_MIN, KVLLITE_I32_MAX},
      {-(int64_t{1} << 31) - 1, KVLLITE_I32_MAX, KVLLITE_I32_MIN},
      {(int64_t{1} << 32) + 5, 5, KVLLITE_I32_MAX},
      {kI64Min, 0, KVLLITE_I32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kvllite_low32(c.v), c.low) << c.v;
    EXPECT_EQ(kvllite_sat_i32(c.v), c.sat) << c.v;
  }
}

TEST(FixedPointClamp, EitherBoundOrder) {
  struct {
    int32_t v, a, b, want;
  } const cases[] = {
      {5, 0, 10, 5},   {-1, 0, 10, 0},  {11, 0, 10, 10},
      {5, 10, 0, 5},   {-1, 10, 0, 0},  {11, 10, 0, 10},  // reversed bounds span the same range
      {3, 7, 7, 7},    {KVLLITE_I32_MIN, KVLLITE_I32_MAX, -1, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(kvllite_clamp_between(c.v, c.a, c.b), c.want) << c.v;
}

}  // namespace
