// Curve generation and shaping: weighted Bezier-type curves, Bernstein
// polynomials, bending a curve through a new point, forcing monotony, and the
// gamma-to-linear gain ratio. Pure functions on caller-owned arrays; float
// work in single precision, float-to-integer by truncation toward zero.
#pragma once

#include <cstdint>

// Re-shapes curve[i_from..i_to] (stepping down when xa > xb) between the
// fixed point (xa, ya) and the moving end at xb whose value y_cur must become
// y_new. Point i sits at i * (y_max + 1) / (n - 1). A span that does not rise
// from the fixed point is regenerated as a ramp, otherwise it is rescaled in
// Q12. Written values are cut to y_max (no lower cut). Points outside the
// curve's n are not touched.
void curve_segment_stretch_q12(int32_t* curve, int32_t xa, int32_t xb, int32_t ya, int32_t i_from, int32_t i_to,
                               int32_t y_cur, int32_t y_new, int32_t n, int32_t y_max);

// Moves the curve value at pivot_x to target, bending both sides between lo_x
// and hi_x, which keep their values.
void curve_move_pivot(int32_t pivot_x, int32_t target, int32_t lo_x, int32_t hi_x, const int32_t* xs,
                      int32_t* curve, int32_t n);

// Moves the curve value at x to y_new with the ends anchored on the identity
// line at the knots i_lo and i_hi.
void curve_move_point(int32_t x, int32_t y_new, int32_t i_lo, int32_t i_hi, const int32_t* xs, int32_t* curve,
                      int32_t n);

// curve_move_point for a caller that already holds y_cur, the value
// lut_interp_int gives at x on the unchanged curve.
void curve_move_point_at(int32_t x, int32_t y_cur, int32_t y_new, int32_t i_lo, int32_t i_hi, const int32_t* xs,
                         int32_t* curve, int32_t n);

// 21 samples of a weighted quadratic through three points; the second level
// blends without weights.
void bezier_rational_quad_21(const int32_t px[3], const int32_t py[3], const int32_t w[3], int32_t out_x[21],
                             int32_t out_y[21]);

// Weighted quadratic from P0 to P2 written at indices i0..i1 (nothing when
// i1 <= i0).
void curve_gen_weighted_quad(int32_t* out_x, int32_t* out_y, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2, int32_t i0, int32_t i1, const int32_t w[3]);

// Weighted cubic from P0 to P3 written at indices i0..i1 (nothing when
// i1 <= i0).
void curve_gen_weighted_cubic(int32_t* out_x, int32_t* out_y, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t i0, int32_t i1,
                              const int32_t w[4]);

// Bernstein polynomial of degree k - 1 over k control values (3 <= k <= 7,
// else nothing is written), sampled at n points; the last sample is end.
void bezier_curve_gen(const int32_t* ctrl, int32_t k, int32_t* out, int32_t n, int32_t end);

// bezier_curve_gen on an x and a y control set with the same k and n: the
// same values as two single calls, the powers of t formed once.
void bezier_curve_gen_xy(const int32_t* ctrl_x, const int32_t* ctrl_y, int32_t k, int32_t* out_x, int32_t* out_y,
                         int32_t n, int32_t end_x, int32_t end_y);

// out[0] = 0, every drop becomes a rise by one, then the curve is scaled so
// that its last value is target (rounding half away from zero).
void curve_monotonic_normalize(const int32_t* in, int32_t n, int32_t target, int32_t* out);

// Ratio in Q10 of the linear-light levels of two gamma-2.2 codes, the
// denominator scaled by gain / 4095.
int32_t gamma_gain_ratio_q10(int32_t gain, int32_t code_num, int32_t code_den);
