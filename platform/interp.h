// Integer interpolation and lookup on knot tables of 12-bit codes. Their
// rounding reaches the register images, so every rule here is exact; none of
// them keeps state, allocates or logs, and any thread may call them.
//
// A knot table is xs[n], ys[n] with xs ascending (not checked). "Half of d"
// is d / 2 truncated toward zero.
#pragma once

#include <cstdint>

// The shared two-point rule for operands of the unsigned 32-bit range too
// (histogram counts and levels); requires |x1 - x0| < 2^32 and
// |y1 - y0| < 2^32. Inline, with interp_int: most callers run it per point
// or per block.
inline int64_t interp_int_wide(int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t x) {
  if (x <= x0) return y0;
  if (x >= x1) return y1;
  if (y0 == y1) return y1;
  // 0 < t < d < 2^32 and |y1 - y0| < 2^32: the product fits 64 bits
  // unsigned, where a 32-bit one would wrap on wide ranges.
  const uint64_t d = static_cast<uint64_t>(x1 - x0);
  const uint64_t t = static_cast<uint64_t>(x - x0);
  const uint64_t dy = y1 > y0 ? static_cast<uint64_t>(y1 - y0) : static_cast<uint64_t>(y0 - y1);
  const uint64_t num = t * dy + d / 2;
  // Segments of 12-bit codes keep num and d within 32 bits, where the
  // quotient is the same from a much cheaper division.
  uint64_t q = (num <= UINT32_MAX && d <= UINT32_MAX) ? static_cast<uint32_t>(num) / static_cast<uint32_t>(d) : num / d;
  // Inside an interval the result always leaves the start value.
  if (q == 0) q = 1;
  return y1 > y0 ? y0 + static_cast<int64_t>(q) : y0 - static_cast<int64_t>(q);
}

// The shared two-point rule: x <= x0 gives y0, x >= x1 gives y1 (so x0 >= x1
// never divides), y0 == y1 gives y1; inside, y0 moved toward y1 by
// (t |y1 - y0| + half of d) / d with t = x - x0, d = x1 - x0, but by at
// least one code.
inline int32_t interp_int(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t x) {
  // The result lies between y0 and y1, so it fits 32 bits.
  return static_cast<int32_t>(interp_int_wide(x0, x1, y0, y1, x));
}

// interp_int on the segment [xs[g], xs[g + 1]] of a uniform axis of step
// 2^shift: a full-width segment divides by a shift, which gives the same
// quotient as the division of the shared rule (the numerator is unsigned).
// The odd last segment of the 129-point axis (4064 to 4095) takes the rule.
// Inline: the lookups on the shared axes and the per-block loops that read
// them directly run it per query.
inline int32_t uniform_segment_value(const int32_t* xs, const int32_t* ys, int32_t x, int32_t g, int32_t shift) {
  const int32_t x0 = xs[g];
  const int32_t x1 = xs[g + 1];
  const int32_t y0 = ys[g];
  const int32_t y1 = ys[g + 1];
  if (x <= x0) return y0;
  if (x >= x1) return y1;
  if (y0 == y1) return y1;
  const int32_t d = x1 - x0;
  if (d != (int32_t{1} << shift)) return interp_int(x0, x1, y0, y1, x);
  const uint64_t t = static_cast<uint64_t>(static_cast<int64_t>(x) - x0);
  const uint64_t dy = y1 > y0 ? static_cast<uint64_t>(int64_t{y1} - y0) : static_cast<uint64_t>(int64_t{y0} - y1);
  uint64_t q = (t * dy + static_cast<uint64_t>(d / 2)) >> shift;
  if (q == 0) q = 1;
  return static_cast<int32_t>(y1 > y0 ? y0 + static_cast<int64_t>(q) : y0 - static_cast<int64_t>(q));
}

// The shift s when xs is a uniform axis from 0, xs[i] = i << s for every
// knot but the last (which the register axes keep at the largest code), -1
// for any other table or for n < 2. Callers that look up many curves on one
// axis find it once.
int32_t lut_uniform_shift(const int32_t* xs, int32_t n);

// lut_interp_int on an axis for which lut_uniform_shift gave shift >= 0: the
// segment the bisection finds is the query's shift there, held to 0..n - 2
// (the bisection never reads the last knot), so the value is the same.
inline int32_t lut_interp_int_uniform(const int32_t* xs, const int32_t* ys, int32_t x, int32_t n, int32_t shift) {
  const int32_t g = x >> shift;
  return uniform_segment_value(xs, ys, x, g < 0 ? 0 : (g > n - 2 ? n - 2 : g), shift);
}

// Single-precision bilinear interpolation; q00 at (x0, y0), q10 at (x1, y0),
// q01 at (x0, y1), q11 at (x1, y1). A step is skipped when its two bounds
// truncate to the same integer.
float interp_bilinear_f(float x, float y, float x0, float y0, float x1, float y1, float q00, float q10,
                        float q01, float q11);

// Resamples the knot curve at m non-decreasing queries, rounding half up in
// magnitude with no minimum step. Below xs[0]: ys[0]; at or past the last
// knot: ys[n - 1].
void curve_resample_linear(const int32_t* xs, const int32_t* ys, int32_t n, const int32_t* qx, int32_t* out,
                           int32_t m);

// The same walk for axes of 256-code segments: the step divides by 256
// whatever the real width, and queries below xs[0] extend the first segment.
void curve_resample_linear_q8(const int32_t* xs, const int32_t* ys, int32_t n, const int32_t* qx, int32_t* out,
                              int32_t m);

// Value at x of the knot table by bisection and interp_int; the end values
// outside the table, ys[0] for n == 1, 0 for n < 1. On the shared 129- and
// 257-point axes (kvllite_axis129, kvllite_axis257 themselves) the segment
// comes from a shift, with the same result.
int32_t lut_interp_int(const int32_t* xs, const int32_t* ys, int32_t x, int32_t n);

// Float twin of lut_interp_int: carries the half-code bias so that a caller
// that truncates gets interp_int's rounding.
float lut_interp_int_f(const int32_t* xs, const int32_t* ys, int32_t n, float x);

// lut_interp_int that first tries the segment of a uniform axis of step
// 2^shift.
int32_t lut_interp_int_guess(const int32_t* xs, const int32_t* ys, int32_t x, int32_t n, int32_t shift);

// Reads a table indexed by tenths: interp_int(a, b, lut[a / 10], lut[b / 10], x),
// the indices held inside the table.
int32_t lut_interp_tenths(int32_t x, int32_t a, int32_t b, const int32_t* lut, int32_t n);

// v * num / den rounded half away from zero; only ever scales down
// (den <= num gives v), den == 0 gives 0.
int32_t scale_down_rounded(int32_t v, int32_t num, int32_t den);
