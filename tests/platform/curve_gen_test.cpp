/*
 * Checks the integer curve tools on three levels: hand-worked cases with traceable numbers, random
 * properties such as range, order and exact end points, and a comparison with slow reference
 * copies kept in namespace ref. The reference tests draw shapes from ShapeGen, give the reference
 * and the library function the same start data, and compare whole output arrays. Arrays are
 * usually pre-filled with a marker or a copied start curve, so a write outside the allowed indices
 * shows up as a difference. Inside ref, unqualified calls reach the reference helpers; in the
 * tests the same names without ref:: reach the library.
 */
#include "platform/curve_gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "platform/fixed_point.h"
#include "platform/interp.h"

namespace {

constexpr int32_t kKnots = 17;  // step 256 on the 12-bit scale

std::vector<int32_t> axis17() {
  std::vector<int32_t> xs(kKnots);
  for (int32_t i = 0; i < kKnots; ++i) xs[i] = 256 * i;
  return xs;
}

// Curve whose value equals its x, except at the last knot: 256 * 16 = 4096 is capped to 4095.
// Tests that anchor at x = 4096 therefore see a curve value one lower than the axis value.
std::vector<int32_t> identity17() {
  std::vector<int32_t> c(kKnots);
  for (int32_t i = 0; i < kKnots; ++i) c[i] = std::min(256 * i, KVLLITE_CODE_MAX);
  return c;
}

// One call of the stretch and its result. (xa, ya) is the anchor that stays, xb the x of the point
// that moves from y_cur to y_new. xa <= xb selects the forward walk with i_from <= i_to; otherwise
// the walk runs down, so i_from is the larger index.
struct StretchCase {
  const char* what;
  std::vector<int32_t> curve;
  int32_t xa, xb, ya, i_from, i_to, y_cur, y_new;
  std::vector<int32_t> want;
};

TEST(CurveSegmentStretchQ12, HandCases) {
  const std::vector<int32_t> zeros(kKnots, 0);
  std::vector<int32_t> rise = zeros;
  for (int32_t i = 0; i <= 4; ++i) rise[i] = 100 * i;
  std::vector<int32_t> top = zeros;
  for (int32_t i = 12; i <= 16; ++i) top[i] = std::min(256 * i, KVLLITE_CODE_MAX);
  std::vector<int32_t> flat_top = zeros;
  for (int32_t i = 12; i <= 16; ++i) flat_top[i] = KVLLITE_CODE_MAX;

  // Works on its own copy of c, so zeros can be the base of several expected curves. Values beyond
  // the listed ones keep the base content, which also checks that the stretch stops at i_to.
  auto with = [](std::vector<int32_t> c, int32_t from, std::vector<int32_t> vals) {
    std::copy(vals.begin(), vals.end(), c.begin() + from);
    return c;
  };
  // In the backward rescale the distances are measured down from 4095: r = 511 * 4096 / 1023
  // rounds to 2046. Knot 12 lies 1023 below the anchor, and (4095 * 4096 + 2048 - 1023 * 2046) /
  // 4096 truncates to 3584. The backward ramp starts from a flat curve, where y_cur equals ya, and
  // so takes its slope from xa - xb instead.
  const StretchCase cases[] = {
      // y_cur = ya: a straight ramp from (0, 0) to (1024, 512), slope 2048 in Q12.
      {"forward ramp", zeros, 0, 1024, 0, 0, 4, 0, 512, with(zeros, 0, {0, 128, 256, 384, 512})},
      // r = 8192: the rise doubles.
      {"forward rescale", rise, 0, 1024, 0, 0, 4, 400, 800, with(zeros, 0, {0, 200, 400, 600, 800})},
      // 5000 is cut to y_max.
      {"forward cut to y_max", rise, 0, 1024, 0, 0, 4, 400, 5000, with(zeros, 0, {0, 1250, 2500, 3750, 4095})},
      {"backward rescale", top, 4096, 3072, 4095, 16, 12, 3072, 3584,
       with(zeros, 12, {3584, 3712, 3840, 3968, 4095})},
      {"backward ramp", flat_top, 4096, 3072, 4095, 16, 12, 4095, 3583,
       with(zeros, 12, {3583, 3711, 3839, 3967, 4095})},
      {"forward empty range", rise, 0, 1024, 0, 4, 3, 400, 800, rise},
      {"backward empty range", top, 4096, 3072, 4095, 12, 16, 3072, 3584, top},
  };
  for (const StretchCase& c : cases) {
    // The stretch works in place, so each case runs on a copy of its input.
    std::vector<int32_t> curve = c.curve;
    curve_segment_stretch_q12(curve.data(), c.xa, c.xb, c.ya, c.i_from, c.i_to, c.y_cur, c.y_new, kKnots,
                              KVLLITE_CODE_MAX);
    EXPECT_EQ(curve, c.want) << c.what;
  }
}

TEST(CurveSegmentStretchQ12, IndicesOutsideTheCurveAreNotTouched) {
  // Exactly 17 points: a walk past either end would be caught by the
  // sanitizer build.
  std::array<int32_t, kKnots> curve{};
  // The index range -3..40 is cut to 0..16. The slope is 4095 * 4096 / 4096 = 4095, so knot 8 gets
  // (2048 * 4095 + 2048) / 4096 = 2048.
  curve_segment_stretch_q12(curve.data(), 0, 4096, 0, -3, 40, 0, 4095, kKnots, KVLLITE_CODE_MAX);
  EXPECT_EQ(curve[0], 0);
  EXPECT_EQ(curve[8], 2048);
  EXPECT_EQ(curve[16], KVLLITE_CODE_MAX);  // 4096 cut to 4095
  std::array<int32_t, kKnots> back{};
  // The same ramp walked down from the anchor (4096, 4095), with 99..-7 cut to 16..0.
  curve_segment_stretch_q12(back.data(), 4096, 0, 4095, 99, -7, 4095, 0, kKnots, KVLLITE_CODE_MAX);
  EXPECT_EQ(back[16], 4095);
  EXPECT_EQ(back[0], 0);
  curve_segment_stretch_q12(nullptr, 0, 10, 0, 0, 5, 0, 5, 0, KVLLITE_CODE_MAX);  // no points: nothing
}

TEST(CurveMovePivot, HandCases) {
  const std::vector<int32_t> xs = axis17();
  {
    // Target equal to the value at the pivot: a strictly rising curve stays.
    std::vector<int32_t> curve = identity17();
    // The target is looked up before the call, so both sides get a factor of exactly 4096, which
    // is one in Q12, and no knot may move by even one code.
    curve_move_pivot(2048, lut_interp_int(xs.data(), curve.data(), 2048, kKnots), 0, 4096, xs.data(), curve.data(),
                     kKnots);
    EXPECT_EQ(curve, identity17());
  }
  {
    // Flat from 0 to the pivot: that side is regenerated as a ramp to the
    // target; the rising side is rescaled so that 0 maps to 1024.
    std::vector<int32_t> curve(kKnots, 0);
    for (int32_t i = 9; i < kKnots; ++i) curve[i] = std::min(512 * (i - 8), KVLLITE_CODE_MAX);
    // Lower side: the current value at the pivot equals the anchor value 0, so the slope is 1024 *
    // 4096 / 2048 = 2048, or 128 per knot. Upper side: r = 3071 * 4096 / 4095 rounds to 3072, and
    // knot 9 goes from 512 to 1408. The pivot's own knot 8 is written by the upper walk.
    curve_move_pivot(2048, 1024, 0, 4096, xs.data(), curve.data(), kKnots);
    EXPECT_EQ(curve, (std::vector<int32_t>{0, 128, 256, 384, 512, 640, 768, 896, 1024, 1408, 1792, 2176, 2560, 2944,
                                           3328, 3712, 4095}));
  }
  {
    // Lift at 1024 to 1500 between 256 and 3072: outside that span the curve
    // keeps its values.
    std::vector<int32_t> curve = identity17();
    // Lower factor: (1500 - 256) * 4096 / 768 rounds to 6635, so knot 2 becomes 256 + 415 = 671.
    // Upper factor: (3072 - 1500) * 4096 / 2048 = 3144, so knot 5 becomes 1697. Knots 1 and 12 are
    // the anchors and map to themselves.
    curve_move_pivot(1024, 1500, 256, 3072, xs.data(), curve.data(), kKnots);
    EXPECT_EQ(curve, (std::vector<int32_t>{0, 256, 671, 1085, 1500, 1697, 1893, 2090, 2286, 2483, 2679, 2876, 3072,
                                           3328, 3584, 3840, 4095}));
  }
}

TEST(CurveMovePoint, HandCasesAndAnchorBounds) {
  const std::vector<int32_t> xs = axis17();
  const std::vector<int32_t> want = {0,    288,  576,  864,  1152, 1440, 1728, 2016, 2304,
                                     2528, 2752, 2976, 3200, 3424, 3648, 3872, 4095};
  std::vector<int32_t> curve = identity17();
  // Knots 0..8 are scaled by 2304 / 2048, so 256 becomes 288. Knots 16..9 are scaled about the
  // anchor value 4096, taken from the axis: the factor is 1792 / 2048, and knot 9 becomes 4096 -
  // 1792 * 0.875 = 2528. Knot 16 stays at 4095 although it lies one below its anchor.
  curve_move_point(2048, 2304, 0, 16, xs.data(), curve.data(), kKnots);
  EXPECT_EQ(curve, want);
  // Anchor knots outside the table take its ends instead of reading past it.
  curve = identity17();
  curve_move_point(2048, 2304, -5, 99, xs.data(), curve.data(), kKnots);
  EXPECT_EQ(curve, want);
  // The anchor value is the knot's x, not the curve's value there.
  curve = identity17();
  curve[0] = 200;
  curve_move_point(2048, 2304, 0, 16, xs.data(), curve.data(), kKnots);
  EXPECT_EQ(curve[8], 2304);
  EXPECT_EQ(curve[0], 225);  // (2048 + 200 * 4608) / 4096 from the anchor (0, 0)
}

// k = x / (4096 / (n - 1)) may fall outside the curve's points on an axis
// that is not the uniform one; the two walks then write only what their
// bounds allow. Both cases leave the curve as it is: with x = -3000 on a
// 5-point axis k = -2, so the upper walk runs from i_hi = 0 to k + 1 = -1;
// with x = 5200, k = 5 and the lower walk runs down from i_lo = 4 to 5.
TEST(CurveMovePoint, WalkEndsOutsideTheCurve) {
  // The walk direction follows from comparing the anchor's x with x, not from whether it is the
  // lower or upper anchor. In the first case both anchors are -4096, left of x, so both walks run
  // forward from 0 to an end of -1. In the second both are 6000, so both run down from 4 to an end
  // of 5. Division truncates toward zero, hence -3000 / 1024 = -2.
  struct {
    const char* what;
    std::vector<int32_t> xs;
    int32_t x, i_lo, i_hi;
  } cases[] = {
      {"k below -1", {-4096, -2048, 0, 2048, 4096}, -3000, 0, 0},
      {"k above n - 1", {0, 1500, 3000, 4500, 6000}, 5200, 4, 4},
  };
  for (const auto& c : cases) {
    const std::vector<int32_t> before = {0, 1000, 2000, 3000, 4000};
    std::vector<int32_t> curve = before;
    curve_move_point(c.x, 3000, c.i_lo, c.i_hi, c.xs.data(), curve.data(), 5);
    EXPECT_EQ(curve, before) << c.what;
  }
}

TEST(BezierRationalQuad21, EqualWeightsFollowThePlainQuadratic) {
  const int32_t px[3] = {0, 2048, 4095};
  const int32_t py[3] = {0, 4095, 4095};
  const int32_t w[3] = {1, 1, 1};
  int32_t ox[21], oy[21];
  bezier_rational_quad_21(px, py, w, ox, oy);
  EXPECT_EQ(ox[0], 0);
  EXPECT_EQ(oy[0], 0);
  EXPECT_EQ(ox[20], 4095);
  EXPECT_EQ(oy[20], 4095);
  EXPECT_EQ(ox[10], 2047);  // trunc(0.5 * 1024 + 0.5 * 3071)
  EXPECT_EQ(oy[10], 3071);  // trunc(0.5 * 2047 + 0.5 * 4095)
  for (int k = 0; k <= 20; ++k) {
    const double t = k / 20.0, s = 1.0 - t;
    // Plain quadratic Bernstein form in double, without intermediate truncation. With equal
    // weights the rational curve reduces to it, so only the integer conversions can cause a
    // difference.
    const double bx = s * s * px[0] + 2 * s * t * px[1] + t * t * px[2];
    const double by = s * s * py[0] + 2 * s * t * py[1] + t * t * py[2];
    // Two truncations, each below one code.
    EXPECT_LE(std::abs(ox[k] - bx), 2.0) << k;
    EXPECT_LE(std::abs(oy[k] - by), 2.0) << k;
  }
}

TEST(BezierRationalQuad21, ZeroWeightsStayDefined) {
  // 0 / 0 in the first level goes through the saturating conversion.
  const int32_t px[3] = {0, 2048, 4095};
  const int32_t w[3] = {0, 0, 0};
  int32_t ox[21], oy[21];
  // px serves as both the x and the y control array; the inputs are only read, so sharing it is
  // fine.
  bezier_rational_quad_21(px, px, w, ox, oy);
  for (int k = 0; k <= 20; ++k) EXPECT_EQ(ox[k], 0);
}

TEST(CurveGenWeighted, WritesOnlyItsIndicesAndHitsTheEnds) {
  const int32_t w3[3] = {1, 3, 1};
  const int32_t w4[4] = {1, 2, 2, 1};
  std::vector<int32_t> ox(14, -1), oy(14, -1);
  // Indices 2..11 are inclusive, giving ten samples. The -1 entries on both sides reveal a write
  // outside them, since no code is negative.
  curve_gen_weighted_quad(ox.data(), oy.data(), 0, 0, 1000, 3000, 4095, 4095, 2, 11, w3);
  EXPECT_EQ(ox[0], -1);
  EXPECT_EQ(ox[1], -1);
  EXPECT_EQ(ox[12], -1);
  EXPECT_EQ(ox[2], 0);
  EXPECT_EQ(oy[2], 0);
  EXPECT_EQ(ox[11], 4095);
  EXPECT_EQ(oy[11], 4095);
  // The end iterator is exclusive, so begin + 12 covers indices 2 to 11. The control points rise
  // in x and y and the weights are positive, so the samples may not fall.
  EXPECT_TRUE(std::is_sorted(ox.begin() + 2, ox.begin() + 12));
  EXPECT_TRUE(std::is_sorted(oy.begin() + 2, oy.begin() + 12));

  std::vector<int32_t> cx(14, -1), cy(14, -1);
  // The span 1..13 ends on the last element of the 14-element arrays, leaving only index 0 as a
  // marker.
  curve_gen_weighted_cubic(cx.data(), cy.data(), 0, 0, 1000, 2500, 3000, 3900, 4095, 4095, 1, 13, w4);
  EXPECT_EQ(cx[0], -1);
  EXPECT_EQ(cx[1], 0);
  EXPECT_EQ(cy[1], 0);
  EXPECT_EQ(cx[13], 4095);
  EXPECT_EQ(cy[13], 4095);
  for (int32_t i = 1; i <= 13; ++i) {
    EXPECT_GE(cy[i], 0);
    EXPECT_LE(cy[i], KVLLITE_CODE_MAX);
  }

  // i1 <= i0 writes nothing.
  std::vector<int32_t> none(4, -1);
  // Both an equal pair (3, 3) and a reversed pair (3, 1) must return without writing the single
  // sample that i0 alone might suggest.
  curve_gen_weighted_quad(none.data(), none.data(), 0, 0, 1, 1, 2, 2, 3, 3, w3);
  curve_gen_weighted_cubic(none.data(), none.data(), 0, 0, 1, 1, 2, 2, 3, 3, 3, 1, w4);
  EXPECT_EQ(none, std::vector<int32_t>(4, -1));
}

// The weights of each generator sum to 1, so control points within
// 0..4095 and positive weights give codes within 0..4095, and the first and
// last samples are the end points exactly.
TEST(CurveGenWeighted, CodesStayInRangeAndEndsAreExact) {
  std::mt19937 rng(41u);
  std::uniform_int_distribution<int32_t> code(0, KVLLITE_CODE_MAX);
  std::uniform_int_distribution<int32_t> weight(1, 4 * KVLLITE_Q10_ONE);
  auto in_range = [](int32_t v) { return v >= 0 && v <= KVLLITE_CODE_MAX; };
  for (int iter = 0; iter < 300; ++iter) {
    // Eight codes read as x, y pairs: the cubic uses four points, the quadratic the first three
    // and ends at p[4], p[5]. The quadratic likewise reads only the first three weights.
    int32_t p[8];
    for (int32_t& v : p) v = code(rng);
    const int32_t w[4] = {weight(rng), weight(rng), weight(rng), weight(rng)};
    // Gives 1 to 64 steps, so steps + 1 samples. Zero steps would write nothing and leave the end
    // checks without meaning.
    const int32_t steps = 1 + static_cast<int32_t>(rng() % 64);
    std::vector<int32_t> qx(steps + 1), qy(steps + 1), cx(steps + 1), cy(steps + 1);
    curve_gen_weighted_quad(qx.data(), qy.data(), p[0], p[1], p[2], p[3], p[4], p[5], 0, steps, w);
    curve_gen_weighted_cubic(cx.data(), cy.data(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 0, steps, w);
    for (int32_t k = 0; k <= steps; ++k) {
      ASSERT_TRUE(in_range(qx[k]) && in_range(qy[k]) && in_range(cx[k]) && in_range(cy[k])) << iter << " " << k;
    }
    ASSERT_EQ(qx[0], p[0]);
    ASSERT_EQ(qy[0], p[1]);
    ASSERT_EQ(qx[steps], p[4]);
    ASSERT_EQ(qy[steps], p[5]);
    ASSERT_EQ(cx[0], p[0]);
    ASSERT_EQ(cy[0], p[1]);
    ASSERT_EQ(cx[steps], p[6]);
    ASSERT_EQ(cy[steps], p[7]);

    int32_t rx[21], ry[21];
    // Here the same values are read as separate arrays: x from p[0..2] and y from p[3..5], which
    // is why the expected end points are p[0], p[3] and p[2], p[5].
    bezier_rational_quad_21(p, p + 3, w, rx, ry);
    for (int32_t k = 0; k < 21; ++k) ASSERT_TRUE(in_range(rx[k]) && in_range(ry[k])) << iter << " " << k;
    ASSERT_EQ(rx[0], p[0]);
    ASSERT_EQ(ry[0], p[3]);
    ASSERT_EQ(rx[20], p[2]);
    ASSERT_EQ(ry[20], p[5]);
  }
}

TEST(BezierCurveGen, HandCases) {
  const int32_t ctrl[8] = {0, 2048, 4095, 4095, 4095, 4095, 4095, 4095};
  std::vector<int32_t> out(KVLLITE_HIST_BINS, -1);
  // Degrees outside the supported range must leave the whole output alone, including the last
  // element that a valid call sets to the end value.
  bezier_curve_gen(ctrl, 8, out.data(), KVLLITE_HIST_BINS, 4095);
  bezier_curve_gen(ctrl, 2, out.data(), KVLLITE_HIST_BINS, 4095);
  EXPECT_EQ(out, std::vector<int32_t>(KVLLITE_HIST_BINS, -1));  // k outside 3..7: untouched

  bezier_curve_gen(ctrl, 3, out.data(), KVLLITE_HIST_BINS, 4000);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[64], 2047);  // 0.5 * 2048 + 0.25 * 4095 = 2047.75
  EXPECT_EQ(out[128], 4000);  // the end replaces the last sample

  int32_t one = -1;
  // With n = 1 the parameter i / (n - 1) would be 0 / 0, so no sample is evaluated and the end
  // value is the sole output.
  bezier_curve_gen(ctrl, 3, &one, 1, 77);  // one point: only the end value
  EXPECT_EQ(one, 77);
  bezier_curve_gen(ctrl, 3, nullptr, 0, 77);  // no point: nothing
}

// Control values within 0..4095 give codes within 0..4095 for every degree.
TEST(BezierCurveGen, CodesStayInRange) {
  std::mt19937 rng(31u);
  for (int iter = 0; iter < 300; ++iter) {
    // Picks 3 to 7 control values, every supported count; ctrl holds the largest of these.
    const int32_t k = 3 + static_cast<int32_t>(rng() % 5);
    int32_t ctrl[7];
    for (int32_t j = 0; j < k; ++j) ctrl[j] = static_cast<int32_t>(rng() % (KVLLITE_CODE_MAX + 1));
    const int32_t n = (iter % 3 == 0) ? 17 : (iter % 3 == 1 ? 33 : KVLLITE_HIST_BINS);
    std::vector<int32_t> out(n);
    // The end value is the last control value, which is what the curve reaches at t = 1, so the
    // replaced last sample stays within the range being tested.
    bezier_curve_gen(ctrl, k, out.data(), n, ctrl[k - 1]);
    for (int32_t v : out) {
      ASSERT_GE(v, 0);
      ASSERT_LE(v, KVLLITE_CODE_MAX);
    }
  }
}

struct NormalizeCase {
  const char* what;
  std::vector<int32_t> in;
  int32_t target;
  std::vector<int32_t> want;
};

TEST(CurveMonotonicNormalize, HandCases) {
  // In the first case 3 after 5 becomes 6 and the next 3 becomes 7, one above the value before it.
  // That gives 0, 5, 6, 7, 10, and scaling by 20 / 10 yields the expected curve. Equal neighbours
  // are not raised, so an all-zero curve has a last value of 0 and stays unscaled.
  const NormalizeCase cases[] = {
      {"drops become rises, then scaled", {0, 5, 3, 3, 10}, 20, {0, 10, 12, 14, 20}},
      {"already at the target", {9, 5, 3}, 6, {0, 5, 6}},
      {"first value ignored", {50, 10, 20}, 40, {0, 20, 40}},
      {"all zero stays zero", {0, 0, 0}, 100, {0, 0, 0}},
      {"half away from zero", {0, 1, 3}, 2, {0, 1, 2}},
      {"negative target", {0, 1, 3}, -2, {0, -1, -2}},
      // out[i] * target passes 2^31.
      {"wide values", {0, 100000, 200000}, 100000, {0, 50000, 100000}},
      {"one point is the start, 0", {7}, 9, {0}},
  };
  for (const NormalizeCase& c : cases) {
    // The output starts at -1, so a point left unwritten cannot pass for a valid 0.
    std::vector<int32_t> out(c.in.size(), -1);
    curve_monotonic_normalize(c.in.data(), static_cast<int32_t>(c.in.size()), c.target, out.data());
    EXPECT_EQ(out, c.want) << c.what;
  }
  curve_monotonic_normalize(nullptr, 0, 5, nullptr);  // no points: nothing
}

TEST(CurveMonotonicNormalize, RandomCurvesBecomeMonotoneAndEndOnTarget) {
  std::mt19937 rng(12u);
  for (int iter = 0; iter < 500; ++iter) {
    const int32_t n = 2 + static_cast<int32_t>(rng() % 128);
    std::vector<int32_t> in(n), out(n);
    for (int32_t& v : in) v = static_cast<int32_t>(rng() % (KVLLITE_CODE_MAX + 1));
    const int32_t target = 1 + static_cast<int32_t>(rng() % KVLLITE_CODE_MAX);
    curve_monotonic_normalize(in.data(), n, target, out.data());
    ASSERT_EQ(out[0], 0);
    ASSERT_TRUE(std::is_sorted(out.begin(), out.end()));
    // The last value is 0 only when nothing after the first point rises above 0. There is then
    // nothing to scale to the target; in the other cases the last point must land on it exactly.
    if (out[n - 1] != 0) {
      ASSERT_EQ(out[n - 1], target);
    }
    ASSERT_LE(out[n - 1], target);
  }
}

TEST(GammaGainRatioQ10, HandCases) {
  // The expected values follow lin(num) * 1024 / (lin(den) * gain / 4095), with lin the table
  // lookup. For 1592 against 4096 that is 512 * 1024 / 4096 = 128. For num 4096 and den 4095, 4096
  // * 1024 / 4093 = 1024.75 gives 1025.
  struct {
    int32_t gain, num, den, want;
  } cases[] = {
      {4095, 2048, 2048, 1024},  // equal codes, unit gain
      {4095, 3000, 3000, 1024},
      {4095, 0, 2048, 0},
      // Against the top of the scale (lin 4096) a knot's code gives y / 4:
      // the table's knots 240 -> 8, 1592 -> 512, 2181 -> 1024, 2989 -> 2048.
      {4095, 240, 4096, 2},
      {4095, 1592, 4096, 128},
      {4095, 2181, 4096, 256},
      {4095, 2989, 4096, 512},
      // lin(4095) = 3968 + 128 * 58 / 59 = 4093.
      {4095, 4096, 4095, 1025},
      // lin(100) * 1 is below 4095: the denominator is 1.
      {1, 240, 100, 8192},
      // lin * gain passes 2^31: 4096 * 2000000 / 4095 = 2000488.
      {2000000, 4096, 4096, 2},
      // A negative code counts as beyond the table.
      {4095, -1, 4096, 1024},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gamma_gain_ratio_q10(c.gain, c.num, c.den), c.want) << c.gain << " " << c.num << " " << c.den;
  }
}

}  // namespace

// The stretch and the two point moves as they stood before their fast
// paths: every output of the current ones must match these bit for bit.
namespace {
namespace ref {

// Binary search for the segment containing x. With n >= 2 it ends with hi = lo + 1, so both knots
// exist even when x lies outside the axis or the axis is unsorted. A knot equal to x becomes the
// left end of its segment unless it is the last knot.
inline int32_t lut_interp_int(const int32_t* xs, const int32_t* ys, int32_t x, int32_t n) {
  if (n < 1) return 0;
  if (n == 1) return ys[0];
  int32_t lo = 0;
  int32_t hi = n - 1;
  while (hi > lo + 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (xs[mid] > x) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return interp_int(xs[lo], xs[lo + 1], ys[lo], ys[lo + 1], x);
}

// Saturates to 32 bits before the cap, so a huge 64-bit value cannot wrap into a small one. Only
// the top is limited: negative results are stored as they are.
inline void put_capped(int32_t* curve, int32_t i, int64_t v, int32_t y_max) {
  const int32_t c = kvllite_sat_i32(v);
  curve[i] = c < y_max ? c : y_max;
}

// Linear search, so on an unsorted axis the first match counts. An x above every knot gives 0, not
// n: a pivot there makes the lower walk end at -1 and write nothing.
int32_t first_knot_at_or_above(const int32_t* xs, int32_t n, int32_t x) {
  for (int32_t k = 0; k < n; ++k) {
    if (xs[k] >= x) return k;
  }
  return 0;
}

inline int32_t clamp_index(int32_t i, int32_t n) { return i < 0 ? 0 : (i > n - 1 ? n - 1 : i); }

void curve_segment_stretch_q12(int32_t* curve, int32_t xa, int32_t xb, int32_t ya, int32_t i_from, int32_t i_to,
                               int32_t y_cur, int32_t y_new, int32_t n, int32_t y_max) {
  if (n < 1) return;
  // The x of a point is implied by its index: i * step on a uniform axis of y_max + 1 codes, 4096
  // / 16 = 256 for 17 points. The sum is taken in 64 bits because y_max may be the largest 32-bit
  // value. One point has no spacing and gets 0.
  const int64_t step = (n == 1) ? 0 : (static_cast<int64_t>(y_max) + 1) / (n - 1);
  const int64_t ya64 = ya;

  if (xa <= xb) {
    const int32_t lo = std::max(i_from, 0);
    const int32_t hi = std::min(i_to, n - 1);
    // span is how far the moving point now lies above the anchor. When it is 0 or negative there
    // is no positive distance to scale, so the old shape is dropped and a straight ramp is
    // written.
    const int64_t span = static_cast<int64_t>(y_cur) - ya;
    const int64_t rise = (static_cast<int64_t>(y_new) - ya) * KVLLITE_Q12_ONE;
    if (span < 1) {
      const int64_t dx = static_cast<int64_t>(xb) - xa;
      // xa may equal xb on this side, which would divide by zero; the ramp then stays at ya. The
      // backward side needs no such guard because it runs only when xa > xb.
      const int64_t slope = (dx == 0) ? 0 : kvllite_div_half_away(rise, dx);
      for (int32_t i = lo; i <= hi; ++i) {
        // The slope can reach about 2^44 and the distance about 2^32, so the plain product could
        // leave 64 bits.
        const int64_t p = kvllite_mul_sat64(slope, i * step - xa);
        put_capped(curve, i, ya64 + (KVLLITE_Q12_HALF + p) / KVLLITE_Q12_ONE, y_max);
      }
    } else {
      const int64_t r = kvllite_div_half_away(rise, span);
      for (int32_t i = lo; i <= hi; ++i) {
        // Reads the old curve[i] just before overwriting it. No point depends on another, so the
        // walk direction does not alter the result.
        const int64_t p = kvllite_mul_sat64(static_cast<int64_t>(curve[i]) - ya, r);
        put_capped(curve, i, ya64 + (KVLLITE_Q12_HALF + p) / KVLLITE_Q12_ONE, y_max);
      }
    }
    return;
  }

  const int32_t hi = std::min(i_from, n - 1);
  const int32_t lo = std::max(i_to, 0);
  // Mirror of the forward side: distances are measured downwards from the anchor, so span and fall
  // are positive when the moving point lies below it.
  const int64_t span = ya64 - y_cur;
  const int64_t fall = (ya64 - y_new) * KVLLITE_Q12_ONE;
  // Folds the anchor value and the rounding half into one term, so the division applies to the
  // whole value. The forward side divides only the offset and adds ya afterwards; the two can
  // round differently for negative results, so each side must keep its own form.
  const int64_t base = ya64 * KVLLITE_Q12_ONE + KVLLITE_Q12_HALF;
  if (span < 1) {
    const int64_t slope = kvllite_div_half_away(fall, static_cast<int64_t>(xa) - xb);
    for (int32_t i = hi; i >= lo; --i) {
      const int64_t p = kvllite_mul_sat64(slope, xa - i * step);
      put_capped(curve, i, (base - p) / KVLLITE_Q12_ONE, y_max);
    }
  } else {
    const int64_t r = kvllite_div_half_away(fall, span);
    for (int32_t i = hi; i >= lo; --i) {
      const int64_t p = kvllite_mul_sat64(ya64 - curve[i], r);
      put_capped(curve, i, (base - p) / KVLLITE_Q12_ONE, y_max);
    }
  }
}

// Stretches the curve on both sides of the pivot so that its value there becomes target. The three
// values and three knots are read first, because the first stretch changes the curve: looking up
// y_p or y_hi after it could return moved values. The lower walk stops at k_p - 1, leaving the
// pivot knot to the upper walk.
void curve_move_pivot(int32_t pivot_x, int32_t target, int32_t lo_x, int32_t hi_x, const int32_t* xs,
                      int32_t* curve, int32_t n) {
  if (n < 1) return;
  const int32_t y_p = lut_interp_int(xs, curve, pivot_x, n);
  const int32_t y_lo = lut_interp_int(xs, curve, lo_x, n);
  const int32_t y_hi = lut_interp_int(xs, curve, hi_x, n);
  const int32_t k_p = first_knot_at_or_above(xs, n, pivot_x);
  const int32_t k_lo = first_knot_at_or_above(xs, n, lo_x);
  const int32_t k_hi = first_knot_at_or_above(xs, n, hi_x);
  curve_segment_stretch_q12(curve, lo_x, pivot_x, y_lo, k_lo, k_p - 1, y_p, target, n, KVLLITE_CODE_MAX);
  curve_segment_stretch_q12(curve, hi_x, pivot_x, y_hi, k_hi, k_p, y_p, target, n, KVLLITE_CODE_MAX);
}

// Moves the point at x to y_new between two anchor knots. Unlike the pivot move, it takes each
// anchor's value from the axis, and finds the split index by division rather than by searching xs.
// Knots up to k go to the first walk, those from k + 1 to the second.
void curve_move_point(int32_t x, int32_t y_new, int32_t i_lo, int32_t i_hi, const int32_t* xs, int32_t* curve,
                      int32_t n) {
  if (n < 1) return;
  i_lo = clamp_index(i_lo, n);
  i_hi = clamp_index(i_hi, n);
  const int32_t y_cur = lut_interp_int(xs, curve, x, n);
  int64_t k = 0;
  if (n > 1) {
    const int32_t step = KVLLITE_CODE_SPAN / (n - 1);
    // With more than 4097 points the integer step is 0, so the division is skipped and the split
    // is put at the last point.
    k = (step == 0) ? n - 1 : x / step;
  }
  // Limits the walk ends to one place outside the curve before narrowing to 32 bits; k + 1 could
  // otherwise exceed the range when x is the largest integer and the step is 1. The values -1 and
  // n still let the stretch treat a walk as empty or cut it.
  const int32_t k_lo_end = static_cast<int32_t>(std::clamp<int64_t>(k, -1, n));
  const int32_t k_hi_end = static_cast<int32_t>(std::clamp<int64_t>(k + 1, -1, n));
  curve_segment_stretch_q12(curve, xs[i_lo], x, xs[i_lo], i_lo, k_lo_end, y_cur, y_new, n, KVLLITE_CODE_MAX);
  curve_segment_stretch_q12(curve, xs[i_hi], x, xs[i_hi], i_hi, k_hi_end, y_cur, y_new, n, KVLLITE_CODE_MAX);
}


// The Bernstein sum with loops over the degree, as first written.
void bezier_curve_gen(const int32_t* ctrl, int32_t k, int32_t* out, int32_t n, int32_t end) {
  // Row k - 3 holds the binomial coefficients for degree k - 1; unused trailing entries are zero
  // and are not read.
  static constexpr float kBinom[5][7] = {
      {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}, {1, 5, 10, 10, 5, 1}, {1, 6, 15, 20, 15, 6, 1},
  };
  if (k < 3 || k > 7 || n < 1) return;
  const float* binom = kBinom[k - 3];
  const int32_t degree = k - 1;
  for (int32_t i = 0; n > 1 && i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
    const float s = 1.0f - t;
    float tp[7];
    float sp[7];
    tp[0] = 1.0f;
    sp[0] = 1.0f;
    // Powers are built by repeated multiplication. Float rounding depends on that order, and the
    // comparison allows no tolerance, so a rewrite with another order could change a truncated
    // code.
    for (int32_t j = 1; j <= degree; ++j) {
      tp[j] = tp[j - 1] * t;
      sp[j] = sp[j - 1] * s;
    }
    float sum = 0.0f;
    for (int32_t j = 0; j <= degree; ++j) sum += binom[j] * tp[j] * sp[degree - j] * static_cast<float>(ctrl[j]);
    out[i] = kvllite_sat_f2i(sum);
  }
  // Written after the loop so that it replaces the evaluated last sample, and outside it so that n
  // = 1 still gets its value.
  out[n - 1] = end;
}

// The weighted curves one sample at a time, as first written.
void curve_gen_weighted_quad(int32_t* out_x, int32_t* out_y, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2, int32_t i0, int32_t i1, const int32_t w[3]) {
  if (i1 <= i0) return;
  const int64_t steps = static_cast<int64_t>(i1) - i0;
  const float w0 = static_cast<float>(w[0]), w1 = static_cast<float>(w[1]), w2 = static_cast<float>(w[2]);
  const float fx0 = static_cast<float>(x0), fx1 = static_cast<float>(x1), fx2 = static_cast<float>(x2);
  const float fy0 = static_cast<float>(y0), fy1 = static_cast<float>(y1), fy2 = static_cast<float>(y2);
  for (int64_t k = 0; k <= steps; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(steps);
    const float s = 1.0f - t;
    // wa and wb are the blended weights of the two first-level segments. The three factors sum to
    // s + t = 1: with weights 1, 3, 1 at t = 0.5 both blends are 2, and the factors are 0.125,
    // 0.75 and 0.125. At t = 0 only b0 remains, as w0 / w0 = 1, which makes the first end exact; t
    // = 1 does the same for b2.
    const float wa = s * w0 + t * w1;
    const float wb = s * w1 + t * w2;
    const float b0 = s * s * w0 / wa;
    const float b1 = t * s * w1 / wa + t * s * w1 / wb;
    const float b2 = t * t * w2 / wb;
    // The grouping, with the last term added to the sum of the earlier ones, is part of the
    // reference, since float addition is not associative. If wa or wb is 0 the factors may be
    // infinite or NaN, and the saturating conversion still gives a defined integer.
    out_x[i0 + k] = kvllite_sat_f2i(b2 * fx2 + (b0 * fx0 + b1 * fx1));
    out_y[i0 + k] = kvllite_sat_f2i(b2 * fy2 + (b0 * fy0 + b1 * fy1));
  }
}

void curve_gen_weighted_cubic(int32_t* out_x, int32_t* out_y, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t i0, int32_t i1,
                              const int32_t w[4]) {
  if (i1 <= i0) return;
  const int64_t steps = static_cast<int64_t>(i1) - i0;
  const float w0 = static_cast<float>(w[0]), w1 = static_cast<float>(w[1]);
  const float w2 = static_cast<float>(w[2]), w3 = static_cast<float>(w[3]);
  const float fx[4] = {static_cast<float>(x0), static_cast<float>(x1), static_cast<float>(x2), static_cast<float>(x3)};
  const float fy[4] = {static_cast<float>(y0), static_cast<float>(y1), static_cast<float>(y2), static_cast<float>(y3)};
  for (int64_t k = 0; k <= steps; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(steps);
    const float s = 1.0f - t;
    // Three segment blends, one for each pair of neighbouring weights. The terms over wa, wb and
    // wc sum to s^2, 2ts and t^2, so the four factors again total 1 for positive weights.
    const float wa = s * w0 + t * w1;
    const float wb = s * w1 + t * w2;
    const float wc = s * w2 + t * w3;
    const float s2 = s * s;
    const float t2 = t * t;
    const float b0 = s2 * s * w0 / wa;
    const float b1 = t * s2 * w1 / wa + 2.0f * t * s2 * w1 / wb;
    const float b2 = 2.0f * t2 * s * w2 / wb + t2 * s * w2 / wc;
    const float b3 = t2 * t * w3 / wc;
    out_x[i0 + k] = kvllite_sat_f2i(b3 * fx[3] + (b0 * fx[0] + b1 * fx[1] + b2 * fx[2]));
    out_y[i0 + k] = kvllite_sat_f2i(b3 * fy[3] + (b0 * fy[0] + b1 * fy[1] + b2 * fy[2]));
  }
}

}  // namespace ref

// Source of random inputs for the comparison tests. Each test creates its own, so every one starts
// from the same seed and does not depend on test order. Adding or moving a draw changes all inputs
// that follow. The distribution's mapping is left to the standard library, so round numbers need
// not match between platforms.
struct ShapeGen {
  std::mt19937 rng{1227u};
  int32_t pick(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
  // A quarter of the draws are edge values, a quarter span all 32-bit integers, and half lie
  // around the code range. The index bound 8 must follow the length of kEdges.
  int32_t any() {
    static constexpr int32_t kEdges[] = {KVLLITE_I32_MIN, KVLLITE_I32_MIN + 1, -1, 0, 1, 4095, 4096,
                                         KVLLITE_I32_MAX - 1, KVLLITE_I32_MAX};
    switch (pick(0, 3)) {
      case 0:
        return kEdges[pick(0, 8)];
      case 1:
        return pick(KVLLITE_I32_MIN, KVLLITE_I32_MAX);
      default:
        return pick(-300, 4400);
    }
  }
  // Mostly a valid code, with one draw in eight taken from any() so that overflow and sign
  // handling are also exercised.
  int32_t code() { return pick(0, 7) == 0 ? any() : pick(0, 4095); }
  int32_t size() {
    // Includes 4097 and 4098 because the spacing 4096 / (n - 1) is 1 for the first and 0 for the
    // second. The bound 10 below must match the length of this list.
    static constexpr int32_t kSizes[] = {0, 1, 2, 3, 5, 17, 33, 129, 257, 4097, 4098};
    return pick(0, 2) == 0 ? pick(0, 70) : kSizes[pick(0, 10)];
  }
  std::vector<int32_t> axis(int32_t n) {
    std::vector<int32_t> xs(static_cast<size_t>(n));
    // Kind 0 is the uniform axis capped at the largest code, 1 the same without a cap, 2 random
    // values near the code range, 3 arbitrary integers. Half of the random axes are sorted; the
    // rest stay unordered, so both versions must also agree on a meaningless axis.
    const int32_t kind = pick(0, 3);
    // Keeps the step at 1 or more, so a uniform axis still rises when it has more points than
    // there are codes.
    const int32_t step = n > 1 ? std::max(1, KVLLITE_CODE_SPAN / (n - 1)) : 1;
    for (int32_t i = 0; i < n; ++i) {
      xs[static_cast<size_t>(i)] = kind == 0 ? std::min(step * i, KVLLITE_CODE_MAX)
                                   : kind == 1 ? step * i
                                   : kind == 2 ? pick(-100, 4300)
                                               : any();
    }
    if (kind >= 2 && pick(0, 1) == 0) std::sort(xs.begin(), xs.end());
    return xs;
  }
  std::vector<int32_t> curve(int32_t n) {
    std::vector<int32_t> c(static_cast<size_t>(n));
    // One curve in five draws from any(); the others hold codes and are sorted half of the time,
    // giving both rising and irregular shapes.
    const bool wide = pick(0, 4) == 0;
    for (auto& v : c) v = wide ? any() : pick(0, 4095);
    if (!wide && pick(0, 1) == 0) std::sort(c.begin(), c.end());
    return c;
  }
};

TEST(CurveHelpersFastPaths, StretchAndMovesMatchTheReference) {
  ShapeGen g;
  for (int32_t round = 0; round < 30000; ++round) {
    const int32_t n = g.size();
    const std::vector<int32_t> xs = g.axis(n);
    const std::vector<int32_t> start = g.curve(n);
    std::vector<int32_t> want = start, got = start;
    switch (round % 3) {
      case 0: {
        const int32_t xa = g.code(), xb = g.code(), ya = g.code(), y_cur = g.code(), y_new = g.code();
        // Mostly up to three places outside the curve, which tests the cut at both ends, and
        // sometimes any 32-bit value.
        const int32_t i_from = g.pick(0, 5) == 0 ? g.any() : g.pick(-3, n + 3);
        const int32_t i_to = g.pick(0, 5) == 0 ? g.any() : g.pick(-3, n + 3);
        const int32_t y_max = g.pick(0, 3) == 0 ? g.code() : KVLLITE_CODE_MAX;
        ref::curve_segment_stretch_q12(want.data(), xa, xb, ya, i_from, i_to, y_cur, y_new, n, y_max);
        curve_segment_stretch_q12(got.data(), xa, xb, ya, i_from, i_to, y_cur, y_new, n, y_max);
        break;
      }
      case 1: {
        const int32_t x = g.code(), y_new = g.code();
        const int32_t i_lo = g.pick(0, 5) == 0 ? g.any() : g.pick(-2, n + 2);
        const int32_t i_hi = g.pick(0, 5) == 0 ? g.any() : g.pick(-2, n + 2);
        ref::curve_move_point(x, y_new, i_lo, i_hi, xs.data(), want.data(), n);
        curve_move_point(x, y_new, i_lo, i_hi, xs.data(), got.data(), n);
        // The same move from a value the caller looked up beforehand.
        std::vector<int32_t> at = start;
        // The value must come from the curve before the move, as the reference looks it up before
        // its first stretch. An empty curve has nothing to look up, so 0 is passed.
        const int32_t y_cur = n < 1 ? 0 : lut_interp_int(xs.data(), at.data(), x, n);
        curve_move_point_at(x, y_cur, y_new, i_lo, i_hi, xs.data(), at.data(), n);
        ASSERT_EQ(at, want) << "round " << round << " n " << n;
        break;
      }
      default: {
        const int32_t p = g.code(), t = g.code(), lo = g.code(), hi = g.code();
        ref::curve_move_pivot(p, t, lo, hi, xs.data(), want.data(), n);
        curve_move_pivot(p, t, lo, hi, xs.data(), got.data(), n);
        break;
      }
    }
    ASSERT_EQ(got, want) << "round " << round << " n " << n;
  }
}

// Zero and negative weights (divisions by zero give infinities and NaN that
// the conversion defines), spans of every length around the four-sample
// groups, codes and values of the whole 32-bit range.
TEST(CurveHelpersFastPaths, WeightedCurvesMatchTheReference) {
  ShapeGen g;
  for (int32_t round = 0; round < 20000; ++round) {
    const int32_t i0 = g.pick(0, 5);
    // The span may be empty or reversed, down to i0 - 3, so the early return is compared as well.
    const int32_t i1 = i0 + (g.pick(0, 5) == 0 ? g.pick(-3, 9) : g.pick(0, 300));
    // i1 is inclusive, so a non-negative i1 leaves seven spare elements behind it. They keep the
    // marker -7 unless a grouped write runs past the end.
    const size_t size = static_cast<size_t>(std::max(i1, 0)) + 8;
    int32_t w[4];
    // One weight in six comes from any() and may be negative or extreme; of the others one in
    // seven is 0.
    for (int32_t& v : w) v = g.pick(0, 5) == 0 ? g.any() : (g.pick(0, 6) == 0 ? 0 : g.pick(1, 2048));
    int32_t p[8];
    for (int32_t& v : p) v = g.code();
    std::vector<int32_t> want_x(size, -7), want_y(size, -7), got_x(size, -7), got_y(size, -7);
    if (round % 2 == 0) {
      ref::curve_gen_weighted_quad(want_x.data(), want_y.data(), p[0], p[1], p[2], p[3], p[4], p[5], i0, i1, w);
      curve_gen_weighted_quad(got_x.data(), got_y.data(), p[0], p[1], p[2], p[3], p[4], p[5], i0, i1, w);
    } else {
      ref::curve_gen_weighted_cubic(want_x.data(), want_y.data(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], i0,
                                    i1, w);
      curve_gen_weighted_cubic(got_x.data(), got_y.data(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], i0, i1, w);
    }
    ASSERT_EQ(got_x, want_x) << "round " << round << " span " << i0 << ".." << i1;
    ASSERT_EQ(got_y, want_y) << "round " << round << " span " << i0 << ".." << i1;
  }
}

TEST(CurveHelpersFastPaths, BezierMatchesTheReferenceSum) {
  ShapeGen g;
  for (int32_t round = 0; round < 20000; ++round) {
    // Includes 2 and 8, which are outside the supported counts. The reference returns before
    // reading ctrl for them, so seven entries are enough.
    const int32_t k = g.pick(2, 8);
    const int32_t n = g.pick(0, 3) == 0 ? g.pick(0, 5) : g.pick(6, 300);
    int32_t ctrl[7];
    for (int32_t& c : ctrl) c = g.code();
    const int32_t end = g.code();
    // One element more than n: it must stay -7, and it keeps the array non-empty when n is 0.
    std::vector<int32_t> want(static_cast<size_t>(n) + 1, -7), got = want;
    ref::bezier_curve_gen(ctrl, k, want.data(), n, end);
    bezier_curve_gen(ctrl, k, got.data(), n, end);
    ASSERT_EQ(got, want) << "round " << round << " k " << k << " n " << n;
  }
}

TEST(CurveHelpersFastPaths, PairedBezierMatchesTwoReferenceSums) {
  ShapeGen g;
  for (int32_t round = 0; round < 20000; ++round) {
    const int32_t k = g.pick(2, 8);
    const int32_t n = g.pick(0, 3) == 0 ? g.pick(0, 5) : g.pick(6, 300);
    int32_t cx[7];
    int32_t cy[7];
    for (int32_t& c : cx) c = g.code();
    for (int32_t& c : cy) c = g.code();
    const int32_t ex = g.code();
    const int32_t ey = g.code();
    std::vector<int32_t> want_x(static_cast<size_t>(n) + 1, -7), want_y = want_x, got_x = want_x, got_y = want_x;
    ref::bezier_curve_gen(cx, k, want_x.data(), n, ex);
    ref::bezier_curve_gen(cy, k, want_y.data(), n, ey);
    // The paired call must give the same codes as two independent sums, so sharing work between x
    // and y may not change the rounding of either.
    bezier_curve_gen_xy(cx, cy, k, got_x.data(), got_y.data(), n, ex, ey);
    ASSERT_EQ(got_x, want_x) << "round " << round << " k " << k << " n " << n;
    ASSERT_EQ(got_y, want_y) << "round " << round << " k " << k << " n " << n;
  }
}

}  // namespace

// Whole-curve moves on the block-curve axes, where the lane steps run: code
// curves (sorted or not), anchors at 0 and the largest code or inside, and
// targets near the current value so that one side's factor sits at or just
// around one, against the reference walk.
TEST(CurveHelpersFastPaths, WholeCurveMovesMatchTheReference) {
  ShapeGen g;
  for (const int32_t n : {17, 33}) {
    for (int32_t round = 0; round < 20000; ++round) {
      std::vector<int32_t> xs(static_cast<size_t>(n));
      const int32_t step = KVLLITE_CODE_SPAN / (n - 1);
      for (int32_t i = 0; i < n; ++i) xs[static_cast<size_t>(i)] = std::min(step * i, KVLLITE_CODE_MAX);
      // The move uses the axis value as the anchor's y, so this puts the lower anchor above 0. On
      // the 33-point axis it can even pass the next knot at 128. The line below moves the upper
      // anchor in the same way.
      if (round % 4 == 1) xs[0] = g.pick(1, 200);
      if (round % 4 == 2) xs[static_cast<size_t>(n - 1)] = g.pick(3800, 4094);
      std::vector<int32_t> start(static_cast<size_t>(n));
      for (auto& v : start) v = g.pick(0, 4095);
      if (round % 3 != 0) std::sort(start.begin(), start.end());
      // Applied after sorting, this puts one value above the largest code into an otherwise valid
      // curve, so the cap and any shortcut that assumes codes are tested too.
      if (round % 50 == 0) start[static_cast<size_t>(g.pick(0, n - 1))] = g.pick(4096, 5000);
      const int32_t x = g.pick(0, 4095);
      const int32_t y_cur = lut_interp_int(xs.data(), start.data(), x, n);
      // Four rounds in five move the point by at most 3. From 2000 to 2001 above an anchor at 0
      // the factor is 2001 * 4096 / 2000, rounded to 4098, just above one.
      const int32_t d = round % 5 == 0 ? g.pick(-4095, 4095) : g.pick(-3, 3);
      const int32_t y_new = std::clamp(y_cur + d, 0, KVLLITE_CODE_MAX);
      std::vector<int32_t> want = start, got = start;
      ref::curve_move_point(x, y_new, 0, n - 1, xs.data(), want.data(), n);
      // Takes the value looked up above, while the reference does its own lookup, so agreement
      // also covers that lookup.
      curve_move_point_at(x, y_cur, y_new, 0, n - 1, xs.data(), got.data(), n);
      ASSERT_EQ(got, want) << "n " << n << " round " << round;
    }
  }
}
