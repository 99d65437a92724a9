#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/interp.h"
#include "prepro/stat_isp7s.h"
#include "regout/bce_resample.h"
#include "regout/kvl_image.h"

namespace {

// The register values curve_resample_linear_q8 gives, clamped and cut to
// 10 bits as the adaptor stores them.
void reference(const int32_t* xs, const int32_t* ys, int32_t n, const int32_t* qx, int32_t m, uint32_t* dst) {
  int32_t v[33];
  curve_resample_linear_q8(xs, ys, n, qx, v, m);
  for (int32_t j = 0; j < m; ++j) dst[j] = static_cast<uint32_t>(kvllite_code12(v[j])) >> 2;
}

// Register axes (256-code steps, a shorter last one), uneven axes and knots
// of every kind: wherever the plan takes a case, it gives the walk's values.
TEST(BceResamplePlan, MatchesTheWalkOnRandomAxesAndKnots) {
  std::mt19937 g(7);
  int planned = 0;
  for (int it = 0; it < 20000; ++it) {
    const int32_t n = 1 + static_cast<int32_t>(g() % 33), m = 1 + static_cast<int32_t>(g() % 33);
    int32_t xs[33], ys[33], qx[33];
    const int32_t x0 = it % 2 == 0 ? 0 : static_cast<int32_t>(g() % 600) - 300;
    const bool uniform = it % 3 != 0;
    for (int32_t i = 0; i < n; ++i) xs[i] = uniform ? x0 + 256 * i : (i ? xs[i - 1] : x0) + static_cast<int32_t>(g() % 300);
    if (uniform && n > 1 && g() % 2 == 0) xs[n - 1] -= 1 + static_cast<int32_t>(g() % 255);
    for (int32_t i = 0; i < n; ++i)
      ys[i] = it % 4 == 0 ? static_cast<int32_t>(g()) : static_cast<int32_t>(g() % 6000) - 1000;
    for (int32_t j = 0; j < m; ++j)
      qx[j] = it % 5 == 0 ? static_cast<int32_t>(g() % 9000) - 500
                          : (j ? qx[j - 1] : static_cast<int32_t>(g() % 200) - 20) + static_cast<int32_t>(g() % 300);
    kvllite_bce_resample_plan_t plan;
    kvllite_bce_resample_plan_q8(xs, n, qx, m, &plan);
    if (!plan.usable) continue;
    ++planned;
    uint32_t want[33], got[33];
    reference(xs, ys, n, qx, m, want);
    kvllite_bce_resample_to_reg(plan, ys, got);
    ASSERT_EQ(std::memcmp(want, got, sizeof(uint32_t) * static_cast<size_t>(m)), 0) << it;
  }
  EXPECT_GT(planned, 10000);
}

// The hardware case: 17 bins of 256 codes (the last to 4095) and 33 knots
// 128 codes apart; a knot below the axis needs the general rule.
TEST(BceResamplePlan, RegisterAxisAndItsLimits) {
  int32_t xs[17], ys[17], qx[33];
  for (int i = 0; i < 17; ++i) {
    xs[i] = i == 16 ? 4095 : 256 * i;
    ys[i] = 4095 - 250 * i;
  }
  for (int j = 0; j < 33; ++j) qx[j] = j == 32 ? 4095 : 128 * j;
  kvllite_bce_resample_plan_t plan;
  kvllite_bce_resample_plan_q8(xs, 17, qx, 33, &plan);
  ASSERT_TRUE(plan.usable);
  uint32_t want[33], got[33];
  reference(xs, ys, 17, qx, 33, want);
  kvllite_bce_resample_to_reg(plan, ys, got);
  EXPECT_EQ(std::memcmp(want, got, sizeof want), 0);
  EXPECT_EQ(got[1], static_cast<uint32_t>(4095 - 125) >> 2);  // half way down the first segment
  qx[0] = -1;
  kvllite_bce_resample_plan_q8(xs, 17, qx, 33, &plan);
  EXPECT_FALSE(plan.usable);
}

// The four-word packer against one clamped word at a time, in range and out.
TEST(KvlPackCurves, WholeGroupsMatchTheWordRule) {
  std::mt19937 g(11);
  std::vector<int32_t> codes(1944);
  std::vector<uint32_t> got(700), want(700);
  for (int it = 0; it < 300; ++it) {
    const size_t n = it % 3 == 0 ? 1944 : (it % 3 == 1 ? 18 : g() % 1944);
    for (size_t i = 0; i < n; ++i)
      codes[i] = it % 4 == 0 ? static_cast<int32_t>(g() % 9000) - 2000 : static_cast<int32_t>(g() % 4096);
    std::fill(got.begin(), got.end(), 0xA5A5A5A5u);
    want = got;
    kvllite_kvl_pack_curves(got.data(), 1, codes.data(), n);
    const size_t whole = n / 3;
    for (size_t k = 0; k < whole; ++k)
      want[1 + k] = kvllite_kvl_curve_word(codes[3 * k], codes[3 * k + 1], codes[3 * k + 2]);
    if (3 * whole < n) want[1 + whole] = kvllite_kvl_curve_word(codes[3 * whole], 3 * whole + 1 < n ? codes[3 * whole + 1] : 0, 0);
    ASSERT_EQ(got, want) << it;
  }
}

// The fold of 33 fine bins, worked by hand on one case and checked against
// the rule on wrapping counts.
TEST(StatFold, CoarseBinsTakeHalvesOfTheOddNeighbours) {
  uint32_t bins[33];
  for (int i = 0; i < 33; ++i) bins[i] = static_cast<uint32_t>(i);
  kvllite_stat_fold_33_to_17(bins);
  EXPECT_EQ(bins[0], 0u + 1u);             // 0 + ceil(1 / 2)
  EXPECT_EQ(bins[1], 2u + 1u + 2u);        // 2 + ceil(1 / 2) + ceil(3 / 2)
  EXPECT_EQ(bins[16], 32u + 16u);          // 32 + ceil(31 / 2)
  for (int i = 17; i < 33; ++i) EXPECT_EQ(bins[i], 0u);
  std::mt19937 g(5);
  for (int it = 0; it < 1000; ++it) {
    uint32_t a[33], want[33];
    for (int i = 0; i < 33; ++i) a[i] = it % 2 ? g() : 0xFFFFFFFFu - g() % 4;
    uint32_t half[16];
    for (int k = 0; k < 16; ++k) half[k] = (a[2 * k + 1] >> 1) + (a[2 * k + 1] & 1u);
    want[0] = a[0] + half[0];
    for (int k = 1; k < 16; ++k) want[k] = a[2 * k] + half[k - 1] + half[k];
    want[16] = a[32] + half[15];
    for (int i = 17; i < 33; ++i) want[i] = 0;
    kvllite_stat_fold_33_to_17(a);
    ASSERT_EQ(std::memcmp(a, want, sizeof a), 0) << it;
  }
}

}  // namespace
