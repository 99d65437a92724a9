// The fixed-size lane generators give the general curve helpers' samples,
// byte for byte, on random control points of the code range and beyond it.
#include "global/curve_lanes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "platform/axis.h"
#include "platform/curve_gen.h"
#include "platform/interp.h"

namespace {

// The buffers hold kCap + 4 = 68 words and the longest run asks for 65 points, so at least three
// words lie behind its last sample.
constexpr int32_t kCap = 64;
// Both buffers of a pair start with this fill and are compared whole, so a word written past the
// samples by one of the two functions shows up as a mismatch.
constexpr int32_t kSentinel = 0x5A5A5A5A;

// Control values: mostly codes, sometimes anything a restored record holds.
int32_t ctrl_value(std::mt19937& rng) {
  // Five draws in eight are codes 0..4095. The rest give any 32-bit word, a value in -4999..0, or
  // one below 2,000,000,000.
  switch (rng() % 8) {
    case 0: return static_cast<int32_t>(rng());
    case 1: return -static_cast<int32_t>(rng() % 5000);
    case 2: return static_cast<int32_t>(rng() % 2000000000u);
    default: return static_cast<int32_t>(rng() % 4096);
  }
}

int32_t weight_value(std::mt19937& rng) {
  // Zero and negative weights let a weighted sum vanish or change sign, which positive weights
  // alone would not do.
  switch (rng() % 8) {
    case 0: return 0;
    case 1: return -static_cast<int32_t>(rng() % 3000);
    case 2: return static_cast<int32_t>(rng());
    default: return static_cast<int32_t>(rng() % 4096);
  }
}

template <int32_t D, int32_t N>
void check_bezier(std::mt19937& rng) {
  for (int32_t rep = 0; rep < 400; ++rep) {
    int32_t c[D + 1];
    for (int32_t& v : c) v = ctrl_value(rng);
    // The end value is drawn apart from c[D], so the results agree only if both functions treat
    // the separate end argument alike.
    const int32_t end = ctrl_value(rng);
    std::array<int32_t, kCap + 4> ref;
    std::array<int32_t, kCap + 4> got;
    ref.fill(kSentinel);
    got.fill(kSentinel);
    bezier_curve_gen(c, D + 1, ref.data(), N, end);
    curve_lanes::bezier<D, N>(c, got.data(), end);
    // A failed ASSERT leaves just this function; the calling test goes on with its next size.
    ASSERT_EQ(0, std::memcmp(ref.data(), got.data(), sizeof(ref))) << "degree " << D << " points " << N;
  }
}

TEST(CurveLanes, BezierMatchesTheGeneralSum) {
  // One generator feeds the six calls in turn, so inserting or moving a call changes the control
  // values of those after it. The counts 30, 31 and 33 leave remainders 6, 7 and 1 over eight, so
  // uneven tails are covered too.
  std::mt19937 rng(7);
  check_bezier<3, 30>(rng);
  check_bezier<3, 31>(rng);
  check_bezier<3, 33>(rng);
  check_bezier<4, 31>(rng);
  check_bezier<5, 65>(rng);
  check_bezier<6, 65>(rng);
}

template <int32_t S>
void check_weighted(std::mt19937& rng) {
  for (int32_t rep = 0; rep < 400; ++rep) {
    int32_t p[8];
    for (int32_t& v : p) v = ctrl_value(rng);
    int32_t w[4];
    for (int32_t& v : w) v = weight_value(rng);
    // The general helper takes a first and a last index, the lane version a first index and the
    // fixed S, so starting at 0 or 1 checks that the offset is honoured.
    const int32_t i0 = static_cast<int32_t>(rng() % 2);
    std::array<int32_t, kCap + 4> rx, ry, gx, gy;
    rx.fill(kSentinel);
    ry.fill(kSentinel);
    gx.fill(kSentinel);
    gy.fill(kSentinel);
    curve_gen_weighted_cubic(rx.data(), ry.data(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], i0, i0 + S, w);
    curve_lanes::weighted_cubic<S>(gx.data(), gy.data(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], i0, w);
    ASSERT_EQ(0, std::memcmp(rx.data(), gx.data(), sizeof(rx))) << "cubic steps " << S;
    ASSERT_EQ(0, std::memcmp(ry.data(), gy.data(), sizeof(ry))) << "cubic steps " << S;
    // The quad runs start from the sentinel again, so their comparison does not depend on what the
    // cubic runs left behind.
    rx.fill(kSentinel);
    ry.fill(kSentinel);
    gx.fill(kSentinel);
    gy.fill(kSentinel);
    curve_gen_weighted_quad(rx.data(), ry.data(), p[0], p[1], p[2], p[3], p[4], p[5], i0, i0 + S, w);
    curve_lanes::weighted_quad<S>(gx.data(), gy.data(), p[0], p[1], p[2], p[3], p[4], p[5], i0, w);
    ASSERT_EQ(0, std::memcmp(rx.data(), gx.data(), sizeof(rx))) << "quad steps " << S;
    ASSERT_EQ(0, std::memcmp(ry.data(), gy.data(), sizeof(ry))) << "quad steps " << S;
  }
}

TEST(CurveLanes, WeightedCurvesMatchTheGeneralHelpers) {
  std::mt19937 rng(11);
  check_weighted<40>(rng);
  check_weighted<41>(rng);
  check_weighted<20>(rng);
}

// Samples that leave the 32-bit range saturate as the scalar rule does,
// also when only one lane of a group leaves it.
TEST(CurveLanes, OutOfRangeSamplesSaturate) {
  const int32_t c[6] = {0, KVLLITE_I32_MAX, KVLLITE_I32_MAX, KVLLITE_I32_MAX, KVLLITE_I32_MAX, 0};
  int32_t ref[65];
  int32_t got[65];
  bezier_curve_gen(c, 6, ref, 65, 7);
  curve_lanes::bezier<5, 65>(c, got, 7);
  EXPECT_EQ(0, std::memcmp(ref, got, sizeof(ref)));
  const int32_t w[4] = {0, 0, 0, 0};  // 0 / 0 in every weight: NaN samples read 0
  int32_t rx[43], ry[43], gx[43], gy[43];
  curve_gen_weighted_cubic(rx, ry, 1, 2, 3, 4, 5, 6, 7, 8, 0, 41, w);
  curve_lanes::weighted_cubic<41>(gx, gy, 1, 2, 3, 4, 5, 6, 7, 8, 0, w);
  // These buffers are not filled beforehand, so the comparison stops after 42 words, indices 0 to
  // 41 of a run of 41 steps from 0; the 43rd word has no set value.
  EXPECT_EQ(0, std::memcmp(rx, gx, sizeof(int32_t) * 42));
  EXPECT_EQ(0, std::memcmp(ry, gy, sizeof(int32_t) * 42));
}

// The shared-knot resamplers give the general walk's samples on any values,
// and leave the output alone when their axis is not the shared one.
TEST(CurveLanes, SharedKnotResamplesMatchTheGeneralWalk) {
  std::mt19937 rng(29);
  for (int32_t rep = 0; rep < 2000; ++rep) {
    int32_t ys[KVLLITE_AXIS129_PTS];
    for (int32_t& v : ys) v = ctrl_value(rng);
    int32_t want[KVLLITE_AXIS129_PTS];
    int32_t got[KVLLITE_AXIS129_PTS];
    curve_resample_linear(kvllite_axis17, ys, KVLLITE_AXIS17_PTS, kvllite_axis129, want, KVLLITE_AXIS129_PTS);
    ASSERT_TRUE(curve_lanes::resample_axis17_to_129(kvllite_axis17, ys, got));
    ASSERT_EQ(0, std::memcmp(want, got, sizeof want)) << "rep " << rep;
    curve_resample_linear(kvllite_axis129, ys, KVLLITE_AXIS129_PTS, kvllite_axis17, want, KVLLITE_AXIS17_PTS);
    ASSERT_TRUE(curve_lanes::resample_axis129_to_17(ys, kvllite_axis17, KVLLITE_AXIS17_PTS, got));
    // Here the resampler yields just 17 points. The words behind them are left over from the
    // 129-point direction and are not part of this result.
    ASSERT_EQ(0, std::memcmp(want, got, sizeof(int32_t) * KVLLITE_AXIS17_PTS)) << "rep " << rep;
  }
  std::array<int32_t, KVLLITE_AXIS17_PTS> other{};
  std::memcpy(other.data(), kvllite_axis17, sizeof(int32_t) * KVLLITE_AXIS17_PTS);
  // The copy has another address and one knot moved by 1, so it differs from the shared axis by
  // place and by content. The last refused call below has the right axis but a count one short.
  other[5] += 1;
  int32_t out[KVLLITE_AXIS129_PTS];
  for (int32_t& v : out) v = kSentinel;
  const int32_t* ys = kvllite_axis129;
  EXPECT_FALSE(curve_lanes::resample_axis17_to_129(other.data(), ys, out));
  EXPECT_FALSE(curve_lanes::resample_axis129_to_17(ys, other.data(), KVLLITE_AXIS17_PTS, out));
  EXPECT_FALSE(curve_lanes::resample_axis129_to_17(ys, kvllite_axis17, KVLLITE_AXIS17_PTS - 1, out));
  for (int32_t v : out) EXPECT_EQ(v, kSentinel);
}

}  // namespace
