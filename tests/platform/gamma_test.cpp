#include "platform/gamma.h"

#include "platform/fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Gamma, HandValuesOnBothScales) {
  // trunc(4095 * (v / d)^(1/2.2)), worked out in double precision.
  EXPECT_EQ(kvllite_gamma_g4096(1000), 2157);
  EXPECT_EQ(kvllite_gamma_g4096(2000), 2956);
  EXPECT_EQ(kvllite_gamma_g4096(3000), 3554);
  EXPECT_EQ(kvllite_gamma_gy(409), 1437);
  EXPECT_EQ(kvllite_gamma_gy(1842), 2848);
  EXPECT_EQ(kvllite_gamma_gy(3071), 3592);
  EXPECT_EQ(kvllite_gamma_gy(800), 1949);
  EXPECT_EQ(kvllite_gamma_gy(0), 0);
  EXPECT_EQ(kvllite_gamma_gy(4095), 4095);
  // Linear: trunc(4095 * (g / 4095)^2.2).
  EXPECT_EQ(kvllite_linear_of(1000), 184);
  EXPECT_EQ(kvllite_linear_of(2048), 891);
  EXPECT_EQ(kvllite_linear_of(4095), 4095);
  EXPECT_EQ(kvllite_linear_of_f(1949.0f), 799);
  EXPECT_EQ(kvllite_gamma_of_f(1000.0f), 2157);
}

TEST(Gamma, CurveScaleAndDegenerateInputs) {
  // gx measures on the curve's own end; its end maps to 4095.
  EXPECT_EQ(kvllite_gamma_gx(2000, 2000), 4095);
  EXPECT_EQ(kvllite_gamma_gx(409, 4095), 1437);
  // A curve ending at 0 (or below) has no scale: 4095 stands in.
  EXPECT_EQ(kvllite_gamma_gx(409, 0), 1437);
  EXPECT_EQ(kvllite_gamma_gx(409, -7), 1437);
  // Past the scale the code may exceed 4095; callers clamp where they need.
  EXPECT_EQ(kvllite_gamma_of(2048, 2000), 4139);
  EXPECT_EQ(kvllite_linear_gx(2048, 2000), 435);
  // Negative bases count as 0; NaN gives 0.
  EXPECT_EQ(kvllite_gamma_gy(-5), 0);
  EXPECT_EQ(kvllite_linear_of(-100.0), 0);
  EXPECT_EQ(kvllite_gamma_of(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(kvllite_gamma_of_f(-1.0f), 0);
}

TEST(Gamma, MonotoneAndRoundTripsWithinTruncation) {
  int32_t prev_g = -1;
  int32_t prev_l = -1;
  for (int32_t v = 0; v <= 4095; ++v) {
    const int32_t g = kvllite_gamma_gy(v);
    const int32_t l = kvllite_linear_of(v);
    ASSERT_GE(g, prev_g);
    ASSERT_GE(l, prev_l);
    ASSERT_GE(g, 0);
    ASSERT_LE(g, 4095);
    prev_g = g;
    prev_l = l;
    // Gamma then linear never gains a code (both truncate).
    ASSERT_LE(kvllite_linear_of(g), v);
  }
}

}  // namespace

// The conversions keep the results of whole codes on the full scales: the
// first call forms them and later calls read them back, both equal to the
// formula itself, on every code and on the values next to a code.
TEST(GammaMemo, KeptResultsMatchTheFormula) {
  struct scale_case {
    double divisor;
    double out_scale;
  };
  const scale_case cases[] = {{4095.0, 4095.0}, {4096.0, 4095.0}, {4095.0, 2000.0}, {3000.0, 4095.0}};
  for (const scale_case& sc : cases) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t c = 0; c <= 4095; ++c) {
        const double v = c;
        const int32_t g = kvllite_sat_f2i(std::pow(v / sc.divisor, 1.0 / 2.2) * sc.out_scale);
        const int32_t l = kvllite_sat_f2i(std::pow(v / sc.divisor, 2.2) * sc.out_scale);
        ASSERT_EQ(kvllite_gamma_of(v, sc.divisor, sc.out_scale), g) << c;
        ASSERT_EQ(kvllite_linear_of(v, sc.divisor, sc.out_scale), l) << c;
      }
    }
    // Off-code values never take a kept whole-code result.
    const double near[] = {0.5, 1000.25, 4094.999, 4095.5, -0.0};
    for (const double v : near) {
      const double b = v > 0.0 ? v / sc.divisor : 0.0;
      EXPECT_EQ(kvllite_gamma_of(v, sc.divisor, sc.out_scale),
                kvllite_sat_f2i(std::pow(b, 1.0 / 2.2) * sc.out_scale))
          << v;
      EXPECT_EQ(kvllite_linear_of(v, sc.divisor, sc.out_scale), kvllite_sat_f2i(std::pow(b, 2.2) * sc.out_scale))
          << v;
    }
  }
}
