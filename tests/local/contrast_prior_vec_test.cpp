#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/contrast_prior_tables.h"
#include "local/contrast_prior_vec.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The double-lane quotient truncates as the integer one, also where the
// quotient sits just below or on an integer and for the widest operands.
TEST(ContrastPriorLanes, QuotientTruncatesAsTheIntegerOne) {
  const int32_t cases[][2] = {{kMax, 1},         {kMax, kMax},       {kMax - 1, kMax}, {-kMax, 3},
                              {kMax, 1024},      {0, 7},             {7, -2},          {-7, 2},
                              {1 << 30, 3},      {1, kMax},          {-1, kMax},       {kMax, 65537},
                              {2147481600, 1025}, {2145386496, 1048575}, {(1 << 21) * 1023 - 1, (1 << 21) - 1}};
  for (const auto& c : cases) {
    const kvl_v4i a = {c[0], -c[0], c[0] - 1, c[0] / 2};
    const kvl_v4i q = kvl_v4i_div_exact(a, c[1]);
    for (int32_t l = 0; l < KVL_V4_LANES; ++l) EXPECT_EQ(q[l], a[l] / c[1]) << a[l] << " / " << c[1];
  }
  std::mt19937 rng(5);
  for (int32_t i = 0; i < 20000; ++i) {
    const int32_t b = static_cast<int32_t>(rng() % 0x7ffffffeu) + 1;
    // Just below a multiple of b where that stays in range.
    const int32_t below = static_cast<int32_t>(std::min<int64_t>(int64_t{b} * 3 - 1, kMax));
    const kvl_v4i a = {static_cast<int32_t>(rng()), static_cast<int32_t>(rng() >> 1), below, -(b - 1)};
    const kvl_v4i q = kvl_v4i_div_exact(a, b);
    for (int32_t l = 0; l < KVL_V4_LANES; ++l) ASSERT_EQ(q[l], a[l] / b) << a[l] << " / " << b;
  }
}

// trunc(a s) and trunc((x - x0) m / d), each held to integer bounds, against
// the 64-bit integer forms the block curves take them for.
TEST(ContrastPriorLanes, ScaledAndRampQuotientsHeldToTheirBounds) {
  std::mt19937 rng(9);
  for (int32_t i = 0; i < 20000; ++i) {
    const int32_t ratio = static_cast<int32_t>(rng() % (1u << 21));
    const int32_t q2 = static_cast<int32_t>(rng());
    const kvl_v4i d = {static_cast<int32_t>(rng() % (1u << 22)) - (1 << 21), 0, -ratio, (1 << 21) - 1 - ratio};
    const kvl_v4i t = kvl_v4i_scale_trunc_clamp(d, q2 / 1024.0, -ratio, 4095.0 - ratio);
    for (int32_t l = 0; l < KVL_V4_LANES; ++l) {
      const int64_t v = int64_t{d[l]} * q2 / 1024;
      const int64_t want = v < -ratio ? -ratio : (v > 4095 - ratio ? 4095 - ratio : v);
      ASSERT_EQ(t[l], want) << d[l] << " * " << q2;
    }
    const int64_t xr = static_cast<int64_t>(rng() % 4096u) - (1 << 21) * static_cast<int64_t>(rng() % 2u);
    const int64_t m = static_cast<int64_t>(rng() % (1u << 21)) - 1024;
    const int64_t span = static_cast<int64_t>(rng() % (1u << 22)) + 1;
    const double x[4] = {4095.0, static_cast<double>(rng() % 4096u), static_cast<double>(xr + 1), 0.0};
    const int32_t bright = static_cast<int32_t>(m + 1024);
    const kvl_v4i r = kvl_v4i_ramp_trunc_clamp(x, static_cast<double>(xr), static_cast<double>(m),
                                               static_cast<double>(span), bright - 4095.0, bright - 1024.0);
    for (int32_t l = 0; l < KVL_V4_LANES; ++l) {
      const int64_t q = (static_cast<int64_t>(x[l]) - xr) * m / span;
      const int64_t want = q < bright - 4095 ? bright - 4095 : (q > bright - 1024 ? bright - 1024 : q);
      ASSERT_EQ(r[l], want) << x[l] << " " << xr << " " << m << " " << span;
    }
  }
}

// Below 0 or NaN gives 0, from the top on the top, else the value.
TEST(ContrastPriorLanes, FloatLimitsMapNanToZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const kvl_v4f v = kvl_v4f_clamp0(kvl_v4f{nan, -inf, 499.99f, 7e9f}, 500.0f);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 499.99f);
  EXPECT_EQ(v[3], 500.0f);
  const kvl_v4f m = kvl_v4f_max(kvl_v4f{-1e9f, -1024.5f, -1023.5f, 3.0f}, -1024.0f);
  EXPECT_EQ(m[0], -1024.0f);
  EXPECT_EQ(m[1], -1024.0f);
  EXPECT_EQ(m[2], -1023.5f);
  EXPECT_EQ(m[3], 3.0f);
}

// The two-step side select and the lane maximum agree with the plain select
// and a scalar maximum, on extreme lanes (the maximum at each position,
// ties, both ends of the range) and on random ones.
TEST(ContrastPriorLanes, FlipSelectAndMaximumMatchThePlainForms) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t fixed[][KVL_V4_LANES] = {{kMin, kMin, kMin, kMin}, {kMax, kMin, 0, -1}, {kMin, kMax, -1, 0},
                                         {0, -1, kMax, kMin},      {-1, 0, kMin, kMax}, {5, 5, 5, 5},
                                         {-7, -3, -3, -9}};
  std::vector<kvl_v4i> cases;
  for (const auto& f : fixed) cases.push_back(kvl_v4i{f[0], f[1], f[2], f[3]});
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> any(kMin, kMax);
  for (int32_t i = 0; i < 200; ++i) cases.push_back(kvl_v4i{any(rng), any(rng), any(rng), any(rng)});
  for (size_t i = 0; i + 1 < cases.size(); ++i) {
    const kvl_v4i a = cases[i], b = cases[i + 1];
    int32_t m = a[0];
    for (int32_t l = 1; l < KVL_V4_LANES; ++l) m = std::max(m, a[l]);
    EXPECT_EQ(kvl_v4i_hmax(a), m) << i;
    const kvl_v4i mask = a > b;
    const kvl_v4i got = kvl_select4_flip(mask, kvl_v4i_opaque(a ^ b), b);
    for (int32_t l = 0; l < KVL_V4_LANES; ++l) EXPECT_EQ(got[l], mask[l] != 0 ? a[l] : b[l]) << i << " " << l;
  }
}

// The widened exponent table is the plain one at the held index, and the
// single-precision weights are the integer ones.
TEST(ContrastPriorTables, WidenedAndFloatCopiesMatchTheTables) {
  for (int32_t k = 0; k < KVLLITE_EXP10_WIDE_ENTRIES; ++k) {
    const int32_t v = std::clamp(k - KVLLITE_EXP10_WIDE_LOW, 0, KVLLITE_LOG_TABLE_ENTRIES - 1);
    ASSERT_EQ(exp10_q10_wide.v[k], exp10_q10_table[v]) << k;
  }
  for (int32_t e = 0; e < KVLLITE_GAUSS_ENTRIES; ++e)
    ASSERT_EQ(gauss_weight_float.v[e], static_cast<float>(gauss_weight_table[e])) << e;
}

}  // namespace
