#include "platform/interp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/block_curves.h"
#include "platform/fixed_point.h"

namespace {

constexpr int32_t kMin = KVLLITE_I32_MIN;
constexpr int32_t kMax = KVLLITE_I32_MAX;

struct InterpCase {
  int32_t x0, x1, y0, y1, x, want;
};

TEST(InterpInt, HandCases) {
  const InterpCase cases[] = {
      {0, 256, 0, 4095, 1, 16},  // 16.0 rounds to 16
      {0, 256, 0, 10, 1, 1},     // 0.04 would round to 0: the minimum step
      {0, 256, 10, 0, 1, 9},     // the same step downward
      {0, 4, 0, 2, 1, 1},        // 0.5 rounds up
      {0, 4, 0, 6, 1, 2},        // 1.5 rounds up
      {0, 4, 6, 0, 1, 4},        // 1.5 rounds up in magnitude downward
      {0, 256, 0, 10, 128, 5},
      {10, 20, 100, 200, 10, 100},  // x = x0
      {10, 20, 100, 200, 20, 200},  // x = x1
      {10, 20, 100, 200, -5, 100},  // below
      {10, 20, 100, 200, 99, 200},  // above
      {5, 5, 1, 9, 5, 1},           // x0 = x1: y0 at x0 ...
      {5, 5, 1, 9, 4, 1},
      {5, 5, 1, 9, 6, 9},  // ... y1 above
      {10, 0, 1, 9, 5, 1},   // x0 > x1: x <= x0 wins
      {10, 0, 1, 9, 11, 9},
      {0, 10, 7, 7, 5, 7},  // flat
      {-100, 100, -50, 50, 0, 0},
      {0, 100, 40, 60, 0, 40},  // the temporal blend: speed 0 keeps the previous value
      {0, 100, 40, 60, 100, 60},
      {0, 100, 40, 60, 30, 46},
  };
  for (const InterpCase& c : cases) {
    EXPECT_EQ(interp_int(c.x0, c.x1, c.y0, c.y1, c.x), c.want)
        << c.x0 << " " << c.x1 << " " << c.y0 << " " << c.y1 << " " << c.x;
  }
}

TEST(InterpInt, WideRangesDoNotWrap) {
  // t * |y1 - y0| passes 2^31 here; the intended rounded value comes back.
  EXPECT_EQ(interp_int(0, 2000000, 0, 4000000, 1999999), 3999998);
  EXPECT_EQ(interp_int(0, 2000000, 0, 4000001, 1000001), 2000003);
  // Whole 32-bit spans: d and |y1 - y0| are 2^32 - 1.
  EXPECT_EQ(interp_int(kMin, kMax, kMin, kMax, 0), 0);
  EXPECT_EQ(interp_int(kMin, kMax, kMax, kMin, 1), -2);
  EXPECT_EQ(interp_int(kMin, kMax, kMin, kMax, kMax - 1), kMax - 1);
}

// Random 12-bit segments: the result stays between the ends, leaves y0 inside
// the interval, never moves against the segment as x grows, and equals the
// exact ratio rounded half up (which double arithmetic gives exactly at these
// sizes).
TEST(InterpInt, PropertiesOnRandomSegments) {
  std::mt19937 rng(20240611u);
  std::uniform_int_distribution<int32_t> code(0, KVLLITE_CODE_MAX);
  for (int iter = 0; iter < 2000; ++iter) {
    int32_t x0 = code(rng), x1 = code(rng);
    if (x0 == x1) continue;
    if (x0 > x1) std::swap(x0, x1);
    const int32_t y0 = code(rng), y1 = code(rng);
    int32_t prev = y0;
    for (int32_t x = x0 - 3; x <= x1 + 3; ++x) {
      const int32_t v = interp_int(x0, x1, y0, y1, x);
      ASSERT_GE(v, std::min(y0, y1));
      ASSERT_LE(v, std::max(y0, y1));
      if (y1 >= y0) {
        ASSERT_GE(v, prev);
      } else {
        ASSERT_LE(v, prev);
      }
      prev = v;
      if (x > x0 && x < x1 && y0 != y1) {
        ASSERT_NE(v, y0);
        const double exact = static_cast<double>(x - x0) * std::abs(y1 - y0) / (x1 - x0);
        const int32_t step = std::max<int32_t>(1, static_cast<int32_t>(std::floor(exact + 0.5)));
        ASSERT_EQ(v, y1 > y0 ? y0 + step : y0 - step);
      }
    }
  }
}

TEST(InterpBilinear, HandCases) {
  // Centre of a 2 x 2 cell: the mean of the four corners.
  EXPECT_FLOAT_EQ(interp_bilinear_f(1, 1, 0, 0, 2, 2, 0, 2, 4, 6), 3.0f);
  // Outside the rectangle the point is clamped to (2, 0): q10.
  EXPECT_FLOAT_EQ(interp_bilinear_f(5, -1, 0, 0, 2, 2, 0, 2, 4, 6), 2.0f);
  // x0 = 2.3 and x1 = 2.9 truncate to one column: the x0 column's values are
  // interpolated in y and q10, q11 are never used.
  EXPECT_FLOAT_EQ(interp_bilinear_f(2.6f, 1, 2.3f, 0, 2.9f, 4, 10, 1000, 30, 1000), 15.0f);
  // Both steps skipped, also for equal bounds (no division by zero).
  EXPECT_FLOAT_EQ(interp_bilinear_f(1, 1, 1, 1, 1, 1, 7, 8, 9, 10), 7.0f);
  EXPECT_FLOAT_EQ(interp_bilinear_f(0.5f, 0.5f, 0.2f, 0.1f, 0.7f, 0.9f, 7, 8, 9, 10), 7.0f);
  // Reversed x bounds: q00 stays the value at x0.
  EXPECT_FLOAT_EQ(interp_bilinear_f(2, 0, 2, 0, 0, 2, 5, 9, 0, 0), 5.0f);
}

struct ResampleCase {
  const char* what;
  std::vector<int32_t> xs, ys, qx, want;
};

TEST(CurveResampleLinear, HandCases) {
  const ResampleCase cases[] = {
      {"rise, fall, knots and both ends",
       {10, 20, 40},
       {100, 200, 100},
       {0, 10, 15, 20, 25, 30, 39, 40, 50},
       {100, 100, 150, 200, 175, 150, 105, 100, 100}},
      {"no minimum step", {0, 256}, {0, 10}, {1, 12, 13}, {0, 0, 1}},
      {"equal knots are stepped over", {0, 10, 10, 20}, {0, 100, 300, 400}, {5, 10, 15}, {50, 300, 350}},
      {"one knot", {7}, {42}, {-5, 7, 100}, {42, 42, 42}},
      {"every query past the table", {0, 10}, {3, 9}, {10, 11, 5000}, {9, 9, 9}},
      {"wide values do not wrap", {0, 2000000}, {0, 4000000}, {1999999}, {3999998}},
      {"whole 32-bit span", {kMin, kMax}, {kMin, kMax}, {0}, {0}},
  };
  for (const ResampleCase& c : cases) {
    std::vector<int32_t> out(c.qx.size(), -777);
    curve_resample_linear(c.xs.data(), c.ys.data(), static_cast<int32_t>(c.xs.size()), c.qx.data(), out.data(),
                          static_cast<int32_t>(out.size()));
    EXPECT_EQ(out, c.want) << c.what;
  }
}

TEST(CurveResampleLinearQ8, HandCases) {
  const ResampleCase cases[] = {
      // The second segment is 512 wide but the step still divides by 256.
      {"wide segment divides by 256", {0, 256, 768}, {0, 100, 300}, {128, 512, 767, 768}, {50, 300, 499, 300}},
      // Below xs[0] the first segment is extended, truncating toward zero:
      // (100 * -256 + 128) / 256 = -99.5 -> -99.
      {"below the first knot", {256, 512}, {100, 200}, {0, 255, 256}, {1, 100, 100}},
      {"falling segment", {0, 256}, {100, 0}, {1, 128, 300}, {100, 50, 0}},
      {"zero-width segment gives its end", {0, 0, 256}, {10, 20, 30}, {-5, 0, 128}, {20, 20, 25}},
      {"one knot", {3}, {8}, {0, 99}, {8, 8}},
      // |dy| * t passes 2^32 on a segment far wider than 256: the value is
      // held at the top of the range instead of wrapping.
      {"far query saturates", {0, kMax}, {0, kMax}, {kMax - 1}, {kMax}},
  };
  for (const ResampleCase& c : cases) {
    std::vector<int32_t> out(c.qx.size(), -777);
    curve_resample_linear_q8(c.xs.data(), c.ys.data(), static_cast<int32_t>(c.xs.size()), c.qx.data(), out.data(),
                             static_cast<int32_t>(out.size()));
    EXPECT_EQ(out, c.want) << c.what;
  }
}

TEST(CurveResample, EmptyTableAndNoQueries) {
  // An empty table would be read at ys[-1]: the outputs become 0 instead.
  const int32_t qx[3] = {0, 1, 2};
  std::vector<int32_t> out(3, -777);
  curve_resample_linear(nullptr, nullptr, 0, qx, out.data(), 3);
  EXPECT_EQ(out, (std::vector<int32_t>{0, 0, 0}));
  out.assign(3, -777);
  curve_resample_linear_q8(nullptr, nullptr, -4, qx, out.data(), 3);
  EXPECT_EQ(out, (std::vector<int32_t>{0, 0, 0}));
  // No queries: nothing is read or written.
  curve_resample_linear(nullptr, nullptr, 5, nullptr, nullptr, 0);
  curve_resample_linear_q8(nullptr, nullptr, 5, nullptr, nullptr, -1);
}

// A curve resampled onto its own axis comes back unchanged, and between the
// knots it never leaves the range of the two neighbours.
TEST(CurveResampleLinear, OwnAxisRoundTripAndBounds) {
  std::mt19937 rng(77u);
  std::uniform_int_distribution<int32_t> code(0, KVLLITE_CODE_MAX);
  std::uniform_int_distribution<int32_t> gap(1, 64);
  for (int iter = 0; iter < 300; ++iter) {
    const int32_t n = 2 + static_cast<int32_t>(rng() % 128);
    std::vector<int32_t> xs(n), ys(n);
    int32_t x = -static_cast<int32_t>(rng() % 100);
    for (int32_t i = 0; i < n; ++i) {
      xs[i] = x;
      x += gap(rng);
      ys[i] = code(rng);
    }
    std::vector<int32_t> out(n);
    curve_resample_linear(xs.data(), ys.data(), n, xs.data(), out.data(), n);
    ASSERT_EQ(out, ys);

    std::vector<int32_t> qx;
    for (int32_t q = xs[0]; q <= xs[n - 1]; ++q) qx.push_back(q);
    std::vector<int32_t> dense(qx.size());
    curve_resample_linear(xs.data(), ys.data(), n, qx.data(), dense.data(), static_cast<int32_t>(qx.size()));
    for (size_t j = 0; j < qx.size(); ++j) {
      const auto k = std::upper_bound(xs.begin(), xs.end(), qx[j]) - xs.begin();  // first knot above
      const int32_t a = ys[std::max<ptrdiff_t>(k - 1, 0)];
      const int32_t b = ys[std::min<ptrdiff_t>(k, n - 1)];
      ASSERT_GE(dense[j], std::min(a, b));
      ASSERT_LE(dense[j], std::max(a, b));
    }
  }
}

TEST(CurveResampleLinear, MonotoneCurveStaysMonotone) {
  std::mt19937 rng(5u);
  for (int iter = 0; iter < 200; ++iter) {
    const int32_t n = 2 + static_cast<int32_t>(rng() % 40);
    std::vector<int32_t> xs(n), ys(n);
    for (int32_t i = 0; i < n; ++i) {
      xs[i] = i * 100;
      ys[i] = static_cast<int32_t>(rng() % (KVLLITE_CODE_MAX + 1));
    }
    std::sort(ys.begin(), ys.end());
    std::vector<int32_t> qx;
    for (int32_t q = -50; q < n * 100 + 50; q += 7) qx.push_back(q);
    std::vector<int32_t> out(qx.size());
    curve_resample_linear(xs.data(), ys.data(), n, qx.data(), out.data(), static_cast<int32_t>(qx.size()));
    ASSERT_TRUE(std::is_sorted(out.begin(), out.end()));
  }
}

TEST(LutInterpInt, HandCases) {
  const int32_t xs[5] = {0, 32, 64, 96, 128};
  const int32_t ys[5] = {0, 10, 50, 60, 100};
  struct {
    int32_t x, want;
  } cases[] = {
      {32, 10}, {64, 50}, {96, 60},  // inner knots exactly
      {-5, 0},  {0, 0},   {128, 100}, {200, 100},
      {48, 30},  // 10 + 20.0
      {97, 61},  // 1.25 rounds to 1
      {127, 99},
  };
  for (const auto& c : cases) EXPECT_EQ(lut_interp_int(xs, ys, c.x, 5), c.want) << c.x;
  EXPECT_EQ(lut_interp_int(xs, ys, 50, 1), 0);  // one knot
  EXPECT_EQ(lut_interp_int(nullptr, nullptr, 50, 0), 0);
  EXPECT_EQ(lut_interp_int(nullptr, nullptr, 50, -3), 0);
  // Inverted use: a rising curve as xs gives the level where it reaches x.
  EXPECT_EQ(lut_interp_int(ys, xs, 55, 5), 80);
}

// The guessed segment and the bisection agree, on the uniform 129-point axis
// (step 32, last point 4095) the guess is made for and on an uneven axis
// where it mostly misses; a shift outside the word goes to the bisection.
TEST(LutInterpIntGuess, AgreesWithBisection) {
  std::vector<int32_t> uniform(KVLLITE_HIST_BINS), uneven(KVLLITE_HIST_BINS), ys(KVLLITE_HIST_BINS);
  std::mt19937 rng(9u);
  for (int32_t k = 0; k < KVLLITE_HIST_BINS; ++k) {
    uniform[k] = std::min(k * KVLLITE_HIST_BIN_STEP, KVLLITE_CODE_MAX);
    uneven[k] = k * k / 4 + k;
    ys[k] = static_cast<int32_t>(rng() % (KVLLITE_CODE_MAX + 1));
  }
  for (int32_t x = -40; x <= 4200; ++x) {
    for (const auto* axis : {&uniform, &uneven}) {
      const int32_t want = lut_interp_int(axis->data(), ys.data(), x, KVLLITE_HIST_BINS);
      ASSERT_EQ(lut_interp_int_guess(axis->data(), ys.data(), x, KVLLITE_HIST_BINS, 5), want) << x;
      ASSERT_EQ(lut_interp_int_guess(axis->data(), ys.data(), x, KVLLITE_HIST_BINS, 40), want) << x;
      ASSERT_EQ(lut_interp_int_guess(axis->data(), ys.data(), x, KVLLITE_HIST_BINS, -1), want) << x;
    }
  }
  EXPECT_EQ(lut_interp_int_guess(nullptr, nullptr, 3, 0, 5), 0);
  const int32_t one = 17;
  EXPECT_EQ(lut_interp_int_guess(&one, &one, 3, 1, 5), 17);
}

TEST(LutInterpIntF, HandCases) {
  const int32_t xs[3] = {0, 10, 20};
  const int32_t ys[3] = {0, 100, 0};
  EXPECT_FLOAT_EQ(lut_interp_int_f(xs, ys, 3, 5.0f), 50.5f);    // (500 + 5) / 10
  EXPECT_FLOAT_EQ(lut_interp_int_f(xs, ys, 3, 2.5f), 25.5f);    // (250 + 5) / 10
  EXPECT_FLOAT_EQ(lut_interp_int_f(xs, ys, 3, 15.0f), 49.5f);   // 100 - (500 + 5) / 10
  EXPECT_FLOAT_EQ(lut_interp_int_f(xs, ys, 3, 10.0f), 100.0f);  // knot
  EXPECT_FLOAT_EQ(lut_interp_int_f(xs, ys, 3, -1.0f), 0.0f);
  EXPECT_FLOAT_EQ(lut_interp_int_f(xs, ys, 3, 99.0f), 0.0f);
  EXPECT_FLOAT_EQ(lut_interp_int_f(xs, ys, 1, 5.0f), 0.0f);
  EXPECT_FLOAT_EQ(lut_interp_int_f(nullptr, nullptr, 0, 5.0f), 0.0f);
  // Truncating the rising result gives interp_int's rounding.
  for (int32_t x = 1; x < 10; ++x) {
    EXPECT_EQ(static_cast<int32_t>(lut_interp_int_f(xs, ys, 3, static_cast<float>(x))), lut_interp_int(xs, ys, x, 3));
  }
}

TEST(LutInterpTenths, HandCasesAndIndexBounds) {
  std::vector<int32_t> lut(19);
  for (int32_t k = 0; k < 19; ++k) lut[k] = 100 * k;
  // 30 % of the way from lut[12] to lut[13].
  EXPECT_EQ(lut_interp_tenths(123, 120, 130, lut.data(), 19), 1230);
  lut[13] = 1300 + 55;
  EXPECT_EQ(lut_interp_tenths(123, 120, 130, lut.data(), 19), 1200 + 47);  // (3 * 155 + 5) / 10 = 47
  // Indices past either end read the end entry, never beyond the table.
  EXPECT_EQ(lut_interp_tenths(255, 250, 260, lut.data(), 19), 1800);
  EXPECT_EQ(lut_interp_tenths(-5, -10, 0, lut.data(), 19), 0);
  EXPECT_EQ(lut_interp_tenths(5, 0, 10, nullptr, 0), 0);
}

TEST(ScaleDownRounded, HandCases) {
  struct {
    int32_t v, num, den, want;
  } cases[] = {
      {100, 3, 2, 100},  // never scales up
      {100, 2, 2, 100},
      {100, 0, 0, 100},   // den <= num
      {100, -1, 0, 0},    // den 0
      {100, 2, 3, 67},    // 66.67
      {-100, 2, 3, -67},  // half away from zero, downward too
      {1, 1, 2, 1},       // 0.5 -> 1
      {-1, 1, 2, -1},     // -0.5 -> -1
      {3, 1, 2, 2},       // 1.5 -> 2
      {5, 1, 4, 1},       // 1.25 -> 1
      {100, -5, -3, 167},  // both negative: 166.67
      // num * v passes 2^31: the 64-bit product gives the intended value.
      {2000000000, 1000000000, 2000000000, 1000000000},
      {-2000000000, 3, 7, -857142857},
      // A negative num can scale past the 32-bit range: the end is held.
      {kMax, kMin, 1, kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(scale_down_rounded(c.v, c.num, c.den), c.want) << c.v << " " << c.num << " " << c.den;
}

TEST(SatF2I, DefinedForEveryFloat) {
  EXPECT_EQ(kvllite_sat_f2i(2.9), 2);
  EXPECT_EQ(kvllite_sat_f2i(-2.9), -2);
  EXPECT_EQ(kvllite_sat_f2i(std::nan("")), 0);
  EXPECT_EQ(kvllite_sat_f2i(INFINITY), kMax);
  EXPECT_EQ(kvllite_sat_f2i(-INFINITY), kMin);
  EXPECT_EQ(kvllite_sat_f2i(3e9f), kMax);
  EXPECT_EQ(kvllite_sat_f2i(-3e9f), kMin);
  EXPECT_EQ(kvllite_sat_f2i(2147483647.5), kMax);
  EXPECT_EQ(kvllite_sat_f2i(-2147483648.5), kMin);
}

}  // namespace

// The walks and the lookup as they stood before their fast paths: every
// output of the current ones must match these bit for bit, on valid and
// invalid tables alike.
namespace {
namespace ref {

inline uint64_t abs_diff(int64_t a, int64_t b) {
  return a > b ? static_cast<uint64_t>(a - b) : static_cast<uint64_t>(b - a);
}

inline uint64_t magnitude(int64_t v) { return v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

int32_t segment_value(int32_t ya, int32_t yb, int64_t t, int64_t bias, int64_t d) {
  const uint64_t mag = abs_diff(yb, ya);
  uint64_t qmag = 0;
  bool qneg = false;
  if (t >= 0 && bias >= 0 && d > 0) {
    qmag = (mag * static_cast<uint64_t>(t) + static_cast<uint64_t>(bias)) / static_cast<uint64_t>(d);
  } else {
    const uint64_t p = mag * magnitude(t);
    const bool pneg = t < 0 && p != 0;
    const uint64_t b = magnitude(bias);
    uint64_t nmag = 0;
    bool nneg = false;
    if (pneg == (bias < 0)) {
      nmag = p + b;
      nneg = pneg;
    } else if (p >= b) {
      nmag = p - b;
      nneg = pneg;
    } else {
      nmag = b - p;
      nneg = bias < 0;
    }
    qmag = nmag / magnitude(d);
    qneg = qmag != 0 && (nneg != (d < 0));
  }
  constexpr uint64_t kFar = uint64_t{1} << 33;
  if (qmag > kFar) qmag = kFar;
  int64_t q = qneg ? -static_cast<int64_t>(qmag) : static_cast<int64_t>(qmag);
  if (yb < ya) q = -q;
  return kvllite_sat_i32(static_cast<int64_t>(ya) + q);
}

void curve_resample_linear(const int32_t* xs, const int32_t* ys, int32_t n, const int32_t* qx, int32_t* out,
                           int32_t m) {
  if (m < 1) return;
  if (n < 1) {
    for (int32_t j = 0; j < m; ++j) out[j] = 0;
    return;
  }
  int32_t j = 0;
  for (int32_t i = 1; i < n && j < m;) {
    const int32_t q = qx[j];
    if (q < xs[0]) {
      out[j++] = ys[0];
    } else if (q < xs[i]) {
      const int64_t d = static_cast<int64_t>(xs[i]) - xs[i - 1];
      out[j++] = (d == 0) ? ys[i] : segment_value(ys[i - 1], ys[i], static_cast<int64_t>(q) - xs[i - 1], d / 2, d);
    } else {
      ++i;
    }
  }
  for (; j < m; ++j) out[j] = ys[n - 1];
}

void curve_resample_linear_q8(const int32_t* xs, const int32_t* ys, int32_t n, const int32_t* qx, int32_t* out,
                              int32_t m) {
  if (m < 1) return;
  if (n < 1) {
    for (int32_t j = 0; j < m; ++j) out[j] = 0;
    return;
  }
  int32_t j = 0;
  for (int32_t i = 1; i < n && j < m;) {
    const int32_t q = qx[j];
    if (q < xs[i]) {
      out[j++] = (xs[i] == xs[i - 1])
                     ? ys[i]
                     : segment_value(ys[i - 1], ys[i], static_cast<int64_t>(q) - xs[i - 1], KVLLITE_Q8_HALF,
                                     KVLLITE_Q8_ONE);
    } else {
      ++i;
    }
  }
  for (; j < m; ++j) out[j] = ys[n - 1];
}

int64_t interp_int_wide(int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t x) {
  if (x <= x0) return y0;
  if (x >= x1) return y1;
  if (y0 == y1) return y1;
  const uint64_t d = static_cast<uint64_t>(x1 - x0);
  const uint64_t t = static_cast<uint64_t>(x - x0);
  uint64_t q = (t * abs_diff(y1, y0) + d / 2) / d;
  if (q == 0) q = 1;
  return y1 > y0 ? y0 + static_cast<int64_t>(q) : y0 - static_cast<int64_t>(q);
}

inline int32_t lut_bisect(const int32_t* xs, int32_t x, int32_t n) {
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
  return lo;
}

int32_t lut_interp_int(const int32_t* xs, const int32_t* ys, int32_t x, int32_t n) {
  if (n < 1) return 0;
  if (n == 1) return ys[0];
  const int32_t lo = lut_bisect(xs, x, n);
  return interp_int(xs[lo], xs[lo + 1], ys[lo], ys[lo + 1], x);
}

}  // namespace ref

// Tables of every shape the helpers meet or might: uniform register axes,
// uniform axes off by one knot, sorted with repeats, unsorted, and values
// at the ends of the 32-bit range.
struct TableGen {
  std::mt19937 rng{20261227u};

  int32_t pick(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
  int32_t any() {
    static constexpr int32_t kEdges[] = {kMin, kMin + 1, -1, 0, 1, 4095, 4096, kMax - 1, kMax};
    switch (pick(0, 3)) {
      case 0:
        return kEdges[pick(0, 8)];
      case 1:
        return pick(kMin, kMax);
      default:
        return pick(-300, 4400);
    }
  }

  std::vector<int32_t> axis(int32_t n) {
    static constexpr int32_t kSteps[] = {1, 8, 16, 32, 128, 256, 512, 4096 / 16};
    std::vector<int32_t> xs(static_cast<size_t>(n));
    const int32_t kind = pick(0, 5);
    if (kind <= 1) {
      // Uniform, from 0 or from anywhere, with the odd last knot the 17-point
      // register axes carry (4095 instead of 4096).
      const int32_t step = (pick(0, 3) == 0) ? pick(1, 70000) : kSteps[pick(0, 7)];
      int64_t x = (kind == 0) ? 0 : pick(-100000, 100000);
      for (auto& v : xs) {
        v = kvllite_sat_i32(x);
        x += step;
      }
      if (n > 1 && pick(0, 2) == 0) xs.back() -= 1;
      if (n > 2 && pick(0, 3) == 0) xs[static_cast<size_t>(pick(0, n - 1))] += pick(-3, 3);
    } else if (kind == 2) {
      for (auto& v : xs) v = pick(-50, 4200);
      std::sort(xs.begin(), xs.end());
    } else if (kind == 3) {
      for (auto& v : xs) v = any();
      std::sort(xs.begin(), xs.end());
    } else {
      for (auto& v : xs) v = (kind == 4) ? pick(-50, 4200) : any();
    }
    return xs;
  }

  std::vector<int32_t> values(int32_t n) {
    std::vector<int32_t> ys(static_cast<size_t>(n));
    const bool wide = pick(0, 3) == 0;
    for (auto& v : ys) v = wide ? any() : pick(0, 4095);
    return ys;
  }

  int32_t size() {
    static constexpr int32_t kSizes[] = {0, 1, 2, 3, 5, 17, 33, 129, 257};
    return (pick(0, 2) == 0) ? pick(0, 300) : kSizes[pick(0, 8)];
  }

  std::vector<int32_t> queries(const std::vector<int32_t>& xs, int32_t m) {
    std::vector<int32_t> q(static_cast<size_t>(m));
    int32_t lo = -100, hi = 4200;
    if (!xs.empty()) {
      lo = *std::min_element(xs.begin(), xs.end());
      hi = *std::max_element(xs.begin(), xs.end());
    }
    const int64_t pad = (static_cast<int64_t>(hi) - lo) / 8 + 2;
    const int32_t qlo = kvllite_sat_i32(lo - pad), qhi = kvllite_sat_i32(hi + pad);
    for (auto& v : q) v = (pick(0, 15) == 0) ? any() : pick(qlo, qhi);
    if (pick(0, 4) != 0) std::sort(q.begin(), q.end());
    return q;
  }
};

TEST(CurveHelpersFastPaths, ResampleMatchesTheReferenceWalks) {
  TableGen g;
  for (int32_t round = 0; round < 20000; ++round) {
    const int32_t n = g.size();
    const std::vector<int32_t> xs = g.axis(n);
    const std::vector<int32_t> ys = g.values(n);
    const int32_t m = g.pick(0, 3) == 0 ? g.pick(0, 3) : g.pick(1, 300);
    const std::vector<int32_t> q = g.queries(xs, m);
    std::vector<int32_t> want(static_cast<size_t>(m) + 1, 12345), got(static_cast<size_t>(m) + 1, 12345);
    ref::curve_resample_linear(xs.data(), ys.data(), n, q.data(), want.data(), m);
    curve_resample_linear(xs.data(), ys.data(), n, q.data(), got.data(), m);
    ASSERT_EQ(got, want) << "linear round " << round << " n " << n << " m " << m;
    ref::curve_resample_linear_q8(xs.data(), ys.data(), n, q.data(), want.data(), m);
    curve_resample_linear_q8(xs.data(), ys.data(), n, q.data(), got.data(), m);
    ASSERT_EQ(got, want) << "q8 round " << round << " n " << n << " m " << m;
  }
}

// The shared axes themselves as knots, where the walk takes each query's
// segment from its shift: sorted and unsorted queries over and past the
// axis, sparse and dense, on code and wide curves.
TEST(CurveHelpersFastPaths, ResampleOnTheSharedAxesMatchesTheReferenceWalks) {
  TableGen g;
  struct axis_case_t {
    const int32_t* xs;
    int32_t n;
  };
  const axis_case_t axes[] = {{kvllite_axis17, KVLLITE_AXIS17_PTS},
                              {kvllite_axis129, KVLLITE_AXIS129_PTS},
                              {kvllite_axis257, KVLLITE_AXIS257_PTS}};
  for (const axis_case_t& a : axes) {
    for (int32_t round = 0; round < 3000; ++round) {
      const std::vector<int32_t> ys = g.values(a.n);
      const int32_t m = g.pick(0, 1) == 0 ? g.pick(1, 20) : g.pick(1, 600);
      std::vector<int32_t> q(static_cast<size_t>(m));
      for (auto& v : q) v = g.pick(0, 9) == 0 ? g.any() : g.pick(-20, 4120);
      if (g.pick(0, 4) != 0) std::sort(q.begin(), q.end());
      std::vector<int32_t> want(static_cast<size_t>(m) + 1, 12345), got(static_cast<size_t>(m) + 1, 12345);
      ref::curve_resample_linear(a.xs, ys.data(), a.n, q.data(), want.data(), m);
      curve_resample_linear(a.xs, ys.data(), a.n, q.data(), got.data(), m);
      ASSERT_EQ(got, want) << "n " << a.n << " round " << round << " m " << m;
    }
    // Every code and the next one past the axis, in order.
    const std::vector<int32_t> ys = g.values(a.n);
    std::vector<int32_t> q(4098);
    for (int32_t x = 0; x < 4098; ++x) q[static_cast<size_t>(x)] = x - 1;
    std::vector<int32_t> want(q.size()), got(q.size());
    ref::curve_resample_linear(a.xs, ys.data(), a.n, q.data(), want.data(), static_cast<int32_t>(q.size()));
    curve_resample_linear(a.xs, ys.data(), a.n, q.data(), got.data(), static_cast<int32_t>(q.size()));
    ASSERT_EQ(got, want) << "n " << a.n;
  }
}

TEST(CurveHelpersFastPaths, LookupMatchesTheReferenceBisection) {
  TableGen g;
  for (int32_t round = 0; round < 20000; ++round) {
    const int32_t n = g.size();
    const std::vector<int32_t> xs = g.axis(n);
    const std::vector<int32_t> ys = g.values(n);
    const std::vector<int32_t> q = g.queries(xs, 40);
    for (int32_t x : q) {
      ASSERT_EQ(lut_interp_int(xs.data(), ys.data(), x, n), ref::lut_interp_int(xs.data(), ys.data(), x, n))
          << "round " << round << " n " << n << " x " << x;
    }
    // Every knot and its neighbours: where a guessed segment is one off.
    for (int32_t k = 0; k < n; ++k) {
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const int32_t x = kvllite_sat_i32(static_cast<int64_t>(xs[static_cast<size_t>(k)]) + dx);
        ASSERT_EQ(lut_interp_int(xs.data(), ys.data(), x, n), ref::lut_interp_int(xs.data(), ys.data(), x, n))
            << "round " << round << " n " << n << " x " << x;
      }
    }
  }
}

// The shared 129- and 257-point axes take their segment from a shift: every
// code and the ends of the 32-bit range, on curves of 12-bit codes and of any
// 32-bit values.
TEST(CurveHelpersFastPaths, SharedAxesMatchTheReferenceBisection) {
  TableGen g;
  struct axis_case_t {
    const int32_t* xs;
    int32_t n;
  };
  const axis_case_t axes[] = {{kvllite_axis129, KVLLITE_AXIS129_PTS}, {kvllite_axis257, KVLLITE_AXIS257_PTS}};
  for (const axis_case_t& a : axes) {
    for (int32_t round = 0; round < 40; ++round) {
      const std::vector<int32_t> ys = g.values(a.n);
      for (int32_t x = -40; x <= 4140; ++x) {
        const int32_t want = ref::lut_interp_int(a.xs, ys.data(), x, a.n);
        ASSERT_EQ(lut_interp_int(a.xs, ys.data(), x, a.n), want) << "n " << a.n << " x " << x;
        ASSERT_EQ(lut_interp_int_guess(a.xs, ys.data(), x, a.n, a.n == KVLLITE_AXIS129_PTS ? 5 : 4), want) << x;
      }
      for (int32_t x : {kMin, kMin + 1, -1, kMax - 1, kMax})
        ASSERT_EQ(lut_interp_int(a.xs, ys.data(), x, a.n), ref::lut_interp_int(a.xs, ys.data(), x, a.n)) << x;
    }
    // Fewer points than the axis holds: the bisection on the first n knots.
    const std::vector<int32_t> ys = g.values(a.n);
    for (int32_t x = -40; x <= 4140; x += 7)
      ASSERT_EQ(lut_interp_int(a.xs, ys.data(), x, 17), ref::lut_interp_int(a.xs, ys.data(), x, 17)) << x;
  }
}

// A uniform axis from 0 (any step 2^s, the last knot free, as the 17- and
// 33-point statistics axes keep it at 4095) is found once and then looked
// up by shift: every code and the ends of the 32-bit range give the
// bisection's value; an axis off the pattern anywhere before its last knot
// is not taken for uniform.
TEST(CurveHelpersFastPaths, UniformAxisLookupMatchesTheReferenceBisection) {
  TableGen g;
  for (int32_t n : {2, 3, 17, 33, 129}) {
    for (int32_t shift : {0, 4, 7, 8, 12}) {
      if ((static_cast<int64_t>(n) - 2) << shift > kMax) continue;
      std::vector<int32_t> xs(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) xs[static_cast<size_t>(i)] = i << shift;
      for (int32_t last : {xs[static_cast<size_t>(n - 1)], KVLLITE_CODE_MAX, xs[static_cast<size_t>(n - 2)], kMin}) {
        xs[static_cast<size_t>(n - 1)] = last;
        const int32_t s = lut_uniform_shift(xs.data(), n);
        ASSERT_TRUE(s >= 0) << "n " << n << " shift " << shift;
        const std::vector<int32_t> ys = g.values(n);
        const int32_t span = (n - 1) << shift;
        for (int32_t x = -40; x <= span + 40; x += (span > 8000 ? 13 : 1)) {
          ASSERT_EQ(lut_interp_int_uniform(xs.data(), ys.data(), x, n, s), ref::lut_interp_int(xs.data(), ys.data(), x, n))
              << "n " << n << " shift " << shift << " x " << x;
        }
        for (int32_t x : {kMin, kMin + 1, -1, kMax - 1, kMax})
          ASSERT_EQ(lut_interp_int_uniform(xs.data(), ys.data(), x, n, s), ref::lut_interp_int(xs.data(), ys.data(), x, n));
      }
      if (n < 5) continue;
      // One inner knot off the pattern, or an axis not from 0.
      std::vector<int32_t> off(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) off[static_cast<size_t>(i)] = i << shift;
      off[static_cast<size_t>(n / 2)] += 1;
      EXPECT_EQ(lut_uniform_shift(off.data(), n), -1) << n;
      for (int32_t i = 0; i < n; ++i) off[static_cast<size_t>(i)] = (i << shift) + 1;
      EXPECT_EQ(lut_uniform_shift(off.data(), n), -1) << n;
    }
  }
  const int32_t three[3] = {0, 6, 12};  // a step that is no power of two
  EXPECT_EQ(lut_uniform_shift(three, 3), -1);
  EXPECT_EQ(lut_uniform_shift(three, 1), -1);
}

// Register axes (256 codes apart, the last knot 4095 or 4096) with ascending
// queries take a direct segment index in the q8 walk: queries below the
// axis, on every knot, between knots and past the end, and runs that turn
// back once.
TEST(CurveHelpersFastPaths, RegisterAxisWalkMatchesTheReference) {
  TableGen g;
  for (int32_t round = 0; round < 400; ++round) {
    const int32_t n = round % 2 == 0 ? 17 : g.pick(2, 40);
    std::vector<int32_t> xs(static_cast<size_t>(n));
    const int32_t from = round % 3 == 0 ? 0 : g.pick(-1000, 1000);
    for (int32_t k = 0; k < n; ++k) xs[static_cast<size_t>(k)] = from + 256 * k;
    xs.back() -= g.pick(0, 255);
    const std::vector<int32_t> ys = g.values(n);
    std::vector<int32_t> q(static_cast<size_t>(g.pick(1, 80)));
    for (auto& v : q) v = g.pick(from - 600, from + 256 * n + 300);
    std::sort(q.begin(), q.end());
    // Some runs turn back once: the walk goes on from where the ascending
    // run left it.
    if (round % 4 == 1 && q.size() > 2) std::swap(q[static_cast<size_t>(g.pick(0, static_cast<int32_t>(q.size()) - 1))], q.back());
    const int32_t m = static_cast<int32_t>(q.size());
    std::vector<int32_t> want(q.size()), got(q.size());
    ref::curve_resample_linear_q8(xs.data(), ys.data(), n, q.data(), want.data(), m);
    curve_resample_linear_q8(xs.data(), ys.data(), n, q.data(), got.data(), m);
    ASSERT_EQ(got, want) << "round " << round;
    for (int32_t k = 0; k < 33; ++k) q[static_cast<size_t>(k % m)] = from + 128 * k;
    std::sort(q.begin(), q.end());
    ref::curve_resample_linear_q8(xs.data(), ys.data(), n, q.data(), want.data(), m);
    curve_resample_linear_q8(xs.data(), ys.data(), n, q.data(), got.data(), m);
    ASSERT_EQ(got, want) << "knot queries, round " << round;
  }
}

TEST(CurveHelpersFastPaths, TwoPointRuleMatchesTheReference) {
  TableGen g;
  for (int32_t round = 0; round < 200000; ++round) {
    const int32_t x0 = g.any(), x1 = g.any(), y0 = g.any(), y1 = g.any();
    const int32_t x = (g.pick(0, 1) == 0) ? g.any() : kvllite_sat_i32((int64_t{x0} + x1) / 2 + g.pick(-3, 3));
    ASSERT_EQ(interp_int(x0, x1, y0, y1, x), static_cast<int32_t>(ref::interp_int_wide(x0, x1, y0, y1, x)))
        << x0 << " " << x1 << " " << y0 << " " << y1 << " " << x;
    // The unsigned 32-bit range of histogram counts and levels.
    const int64_t u0 = static_cast<uint32_t>(g.any()), u1 = static_cast<uint32_t>(g.any());
    const int64_t v0 = static_cast<uint32_t>(g.any()), v1 = static_cast<uint32_t>(g.any());
    const int64_t u = static_cast<uint32_t>(g.any());
    ASSERT_EQ(interp_int_wide(u0, u1, v0, v1, u), ref::interp_int_wide(u0, u1, v0, v1, u));
  }
}

}  // namespace
