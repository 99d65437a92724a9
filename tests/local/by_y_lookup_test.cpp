// The by-Y lookup curve built from its anchor, and the inverse lookups of
// that curve on the shared 129-point axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "local/contrast_prior_setup.h"
#include "local/local_math.h"
#include "platform/interp.h"

namespace {

// The curve point by point with the library's general rounding helpers.
std::vector<int32_t> by_y_reference(int32_t x_thd, int32_t y_thd) {
  const int32_t s = lcl_rnd((int64_t{KVLLITE_CODE_SPAN} - y_thd) * KVLLITE_Q10_ONE, int64_t{KVLLITE_CODE_SPAN} - x_thd);
  std::vector<int32_t> y(KVLLITE_AXIS129_PTS);
  for (int32_t i = 0; i < KVLLITE_AXIS129_PTS; ++i) {
    const int64_t a = kvllite_axis129[i];
    int64_t v = 0;
    if (x_thd <= 0) {
      v = a < 1 ? 0 : int64_t{y_thd} + lcl_r10_mul(a, s);
    } else if (a <= x_thd) {
      v = lcl_rnd(a * y_thd, x_thd);
    } else {
      v = int64_t{y_thd} + lcl_r10_mul(a - x_thd, s);
    }
    y[static_cast<size_t>(i)] = kvllite_sat_i32(std::min<int64_t>(v, KVLLITE_CODE_MAX));
  }
  return y;
}

std::vector<int32_t> by_y(int32_t x_thd, int32_t y_thd) {
  std::vector<int32_t> y(KVLLITE_AXIS129_PTS, -7);
  kvllite_by_y_curve(x_thd, y_thd, y.data());
  return y;
}

TEST(ByYCurve, HandValuesThroughTheAnchor) {
  // Anchor (1024, 2048): slope round(2048 * 1024 / 3072) = 683 above it.
  const std::vector<int32_t> y = by_y(1024, 2048);
  EXPECT_EQ(y[0], 0);
  EXPECT_EQ(y[1], 64);     // 32 * 2048 / 1024
  EXPECT_EQ(y[32], 2048);  // the anchor itself
  EXPECT_EQ(y[64], 2731);  // 2048 + round(1024 * 683 / 1024)
  EXPECT_EQ(y[128], 4095); // 2048 + round(3071 * 683 / 1024) = 4096, held
  // A half rounds up: 32 * 5 / 64 = 2.5 on the anchor (64, 5).
  EXPECT_EQ(by_y(64, 5)[1], 3);
}

TEST(ByYCurve, SameAsTheGeneralRuleForEveryAnchor) {
  // The edges of the usual range and the anchors outside it (a restored
  // threshold may carry anything).
  const int32_t xs[] = {-5000, -1, 0, 1, 2, 31, 32, 33, 2047, 4063, 4064, 4094, 4095, 4096, 4097, 70000};
  const int32_t ys[] = {-70000, -1, 0, 1, 2, 1000, 4094, 4095, 4096, 4097, 1 << 20, 2147483647};
  for (const int32_t x : xs) {
    for (const int32_t v : ys) {
      SCOPED_TRACE(::testing::Message() << "anchor " << x << ", " << v);
      EXPECT_EQ(by_y(x, v), by_y_reference(x, v));
    }
  }
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> code(0, KVLLITE_CODE_SPAN);
  for (int k = 0; k < 3000; ++k) {
    const int32_t x = code(rng);
    const int32_t v = code(rng);
    ASSERT_EQ(by_y(x, v), by_y_reference(x, v)) << "anchor " << x << ", " << v;
  }
}

TEST(ByYInverse, PicksTheBisectionsSegmentOnAnyCurve) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> code(0, KVLLITE_CODE_MAX);
  std::uniform_int_distribution<int32_t> wide(-70000, 70000);
  std::vector<int32_t> curve(KVLLITE_AXIS129_PTS);
  for (int t = 0; t < 400; ++t) {
    const int kind = t % 5;
    for (int32_t i = 0; i < KVLLITE_AXIS129_PTS; ++i) {
      int32_t v = 0;
      switch (kind) {
        case 0:  // rising with long flat stretches
          v = (i == 0 ? 0 : curve[static_cast<size_t>(i - 1)]) + (code(rng) % 4 == 0 ? code(rng) % 80 : 0);
          break;
        case 1:  // entirely flat
          v = 2000;
          break;
        case 2:  // falling
          v = KVLLITE_CODE_MAX - 30 * i;
          break;
        case 3:  // no order at all
          v = code(rng);
          break;
        default:  // wide values, beyond the code range
          v = wide(rng);
          break;
      }
      curve[static_cast<size_t>(i)] = v;
    }
    // The bin axis, then queries in any order with the ends outside.
    std::vector<int32_t> q(KVLLITE_BCE_PTS_17);
    for (size_t j = 0; j < q.size(); ++j) q[j] = static_cast<int32_t>(j) * KVLLITE_Q8_ONE;
    if (t % 2 == 1) {
      for (int32_t& v : q) v = code(rng) % 3 == 0 ? wide(rng) : code(rng);
      q[0] = curve[static_cast<size_t>(code(rng) % KVLLITE_AXIS129_PTS)];  // a knot exactly
    }
    std::vector<int32_t> got(q.size(), -7);
    kvllite_axis129_inverse(curve.data(), q.data(), got.data(), static_cast<int32_t>(q.size()));
    for (size_t j = 0; j < q.size(); ++j) {
      ASSERT_EQ(got[j], lut_interp_int(curve.data(), kvllite_axis129, q[j], KVLLITE_AXIS129_PTS))
          << "curve kind " << kind << ", query " << q[j];
    }
  }
}

TEST(StrengthResample, BothCurvesAsTheSingleResample) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<int32_t> code(0, KVLLITE_CODE_MAX);
  std::uniform_int_distribution<int32_t> wide(-(1 << 30), 1 << 30);
  for (int t = 0; t < 600; ++t) {
    const int32_t n = 1 + t % KVLLITE_BCE_PTS_17;
    const int32_t m = t % 7 == 0 ? 0 : 1 + (t / 3) % KVLLITE_BCE_PTS_17;
    std::vector<int32_t> xs(static_cast<size_t>(n)), ya(xs.size()), yb(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
      // Knots with repeats and plateaus as inverse lookups of a flat curve
      // give, now and then out of order; strengths in 12 bits or wide.
      xs[i] = t % 3 == 0 ? code(rng) : code(rng) / 512 * 512;
      ya[i] = t % 4 == 0 ? wide(rng) : code(rng);
      yb[i] = code(rng) % 3 == 0 ? ya[i] : code(rng);
    }
    if (t % 5 != 0) std::sort(xs.begin(), xs.end());
    std::vector<int32_t> q(static_cast<size_t>(m));
    for (int32_t& v : q) v = code(rng) % 5 == 0 ? wide(rng) : code(rng);
    if (t % 6 != 0) std::sort(q.begin(), q.end());
    std::vector<int32_t> a(q.size() + 1, -7), b(q.size() + 1, -7), ra(a), rb(b);
    kvllite_resample_pair(xs.data(), ya.data(), yb.data(), n, q.data(), a.data(), b.data(), m);
    curve_resample_linear(xs.data(), ya.data(), n, q.data(), ra.data(), m);
    curve_resample_linear(xs.data(), yb.data(), n, q.data(), rb.data(), m);
    ASSERT_EQ(a, ra) << "case " << t;
    ASSERT_EQ(b, rb) << "case " << t;
  }
}

TEST(ByYValue, CodeFirstLookupMatchesTheTableLookup) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> code(0, KVLLITE_CODE_MAX);
  std::uniform_int_distribution<int32_t> wide(-2147483647, 2147483647);
  std::vector<int32_t> ys(KVLLITE_AXIS129_PTS);
  for (int t = 0; t < 60; ++t) {
    // Rising codes, flat pairs, and full-range values whose rise needs 32 bits.
    for (size_t i = 0; i < ys.size(); ++i) {
      ys[i] = t % 3 == 0 ? wide(rng) : (t % 3 == 1 ? static_cast<int32_t>(i) / 4 * 100 : code(rng));
    }
    for (int32_t x = -40; x <= KVLLITE_CODE_SPAN + 40; ++x) {
      ASSERT_EQ(kvllite_axis129_code_value(ys.data(), x),
                lut_interp_int(kvllite_axis129, ys.data(), x, KVLLITE_AXIS129_PTS))
          << "table " << t << ", code " << x;
    }
  }
}

}  // namespace
