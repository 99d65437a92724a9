// Fixed-size curve generators of the global stages, in four-lane float
// vectors: Bernstein sums over tables of weights formed at compile time, and
// weighted cubic and quadratic curves over tables of the powers of t. Every
// lane performs the scalar operations of the general curve helpers in their
// order, so each sample is the same float, and it is brought to an integer
// by the same truncation.
#pragma once

#include <cstdint>

#include "platform/fixed_point.h"
#include "platform/lanes.h"

namespace curve_lanes {

typedef float v4f __attribute__((vector_size(16)));
using v4i = kvl_v4i;
// Loads from the aligned tables and unaligned stores of results.
typedef float v4f_table __attribute__((vector_size(16), may_alias));
typedef int32_t v4i_u __attribute__((vector_size(16), aligned(4), may_alias));

// Four-lane groups that hold m samples.
constexpr int32_t groups_of(int32_t m) { return (m + 3) / 4; }

// kvllite_sat_f2i of the count first lanes, one by one.
void store_trunc_slow(const v4f* v, int32_t count, int32_t* out);

// kvllite_sat_f2i of the count first samples of groups_of(count) groups:
// when every lane of the groups lies in the 32-bit range, where truncation
// gives the same values, by vector conversion; otherwise lane by lane.
// -2^31 <= v < 2^31 is that range (NaN fails both tests).
template <int32_t Count>
inline void store_trunc(const v4f* v, int32_t* out) {
  constexpr int32_t G = groups_of(Count);
  constexpr int32_t kFull = Count / 4;
  v4i ok = (v[0] >= -2147483648.0f) & (v[0] < 2147483648.0f);
#pragma GCC unroll 17
  for (int32_t g = 1; g < G; ++g) ok &= (v[g] >= -2147483648.0f) & (v[g] < 2147483648.0f);
  ok &= __builtin_shufflevector(ok, ok, 2, 3, 0, 1);
  ok &= __builtin_shufflevector(ok, ok, 1, 0, 3, 2);
  if (ok[0] != 0) {
#pragma GCC unroll 16
    for (int32_t g = 0; g < kFull; ++g) *reinterpret_cast<v4i_u*>(out + 4 * g) = __builtin_convertvector(v[g], v4i);
    if constexpr (kFull < G) {
      const v4i r = __builtin_convertvector(v[kFull], v4i);
      for (int32_t k = 4 * kFull; k < Count; ++k) out[k] = r[k - 4 * kFull];
    }
    return;
  }
  store_trunc_slow(v, Count, out);
}

// Bernstein weights of degree D at the n - 1 first of n points, t = i / (n - 1):
// binom[j] * t^j * (1 - t)^(D - j) multiplied in that order, the powers built
// by repeated products. Lanes past the last point are 0.
template <int32_t D, int32_t N>
struct bezier_table_t {
  static constexpr int32_t kPoints = N - 1;
  static constexpr int32_t kGroups = groups_of(kPoints);
  alignas(16) float w[D + 1][kGroups * 4];
};

template <int32_t D, int32_t N>
constexpr bezier_table_t<D, N> make_bezier_table() {
  static_assert(D >= 2 && D <= 6 && N >= 2);
  constexpr float kBinom[5][7] = {
      {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}, {1, 5, 10, 10, 5, 1}, {1, 6, 15, 20, 15, 6, 1},
  };
  bezier_table_t<D, N> b{};
  for (int32_t i = 0; i < bezier_table_t<D, N>::kPoints; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(N - 1);
    const float s = 1.0f - t;
    float tp[D + 1] = {};
    float sp[D + 1] = {};
    tp[0] = 1.0f;
    sp[0] = 1.0f;
    for (int32_t j = 1; j <= D; ++j) {
      tp[j] = tp[j - 1] * t;
      sp[j] = sp[j - 1] * s;
    }
    for (int32_t j = 0; j <= D; ++j) b.w[j][i] = kBinom[D - 2][j] * tp[j] * sp[D - j];
  }
  return b;
}

template <int32_t D, int32_t N>
inline constexpr bezier_table_t<D, N> kBezierTable = make_bezier_table<D, N>();

// bezier_curve_gen(ctrl, D + 1, out, N, end): the sum 0 + w0 c0 + w1 c1 + ...
// in that order at each of the first N - 1 points, then the end value.
template <int32_t D, int32_t N>
void bezier(const int32_t* ctrl, int32_t* out, int32_t end) {
  using table_t = bezier_table_t<D, N>;
  constexpr int32_t G = table_t::kGroups;
  const table_t& tb = kBezierTable<D, N>;
  float c[D + 1];
  for (int32_t j = 0; j <= D; ++j) c[j] = static_cast<float>(ctrl[j]);
  v4f acc[G];
  for (int32_t g = 0; g < G; ++g) {
    v4f sum = {0.0f, 0.0f, 0.0f, 0.0f};
#pragma GCC unroll 7
    for (int32_t j = 0; j <= D; ++j) {
      sum += *reinterpret_cast<const v4f_table*>(&tb.w[j][4 * g]) * c[j];
    }
    acc[g] = sum;
  }
  store_trunc<table_t::kPoints>(acc, out);
  out[N - 1] = end;
}

// Powers of t = k / S at the points k = 0..S of a weighted curve, formed as
// the general helpers form them.
template <int32_t S>
struct weighted_table_t {
  static constexpr int32_t kGroups = groups_of(S + 1);
  alignas(16) float t[kGroups * 4];
  alignas(16) float s[kGroups * 4];
  alignas(16) float s3[kGroups * 4];    // s * s * s
  alignas(16) float ts2[kGroups * 4];   // t * (s * s)
  alignas(16) float t2s2[kGroups * 4];  // 2 * t * (s * s)
  alignas(16) float tt2s[kGroups * 4];  // 2 * (t * t) * s
  alignas(16) float t2s[kGroups * 4];   // (t * t) * s
  alignas(16) float t3[kGroups * 4];    // (t * t) * t
  alignas(16) float s2[kGroups * 4];    // s * s
  alignas(16) float ts[kGroups * 4];    // t * s
  alignas(16) float t2[kGroups * 4];    // t * t
};

template <int32_t S>
constexpr weighted_table_t<S> make_weighted_table() {
  static_assert(S >= 1);
  weighted_table_t<S> w{};
  for (int32_t k = 0; k < weighted_table_t<S>::kGroups * 4; ++k) {
    // Lanes past the last point repeat it: they are computed, never stored.
    const int32_t kk = k <= S ? k : S;
    const float t = static_cast<float>(kk) / static_cast<float>(S);
    const float s = 1.0f - t;
    const float s2 = s * s;
    const float t2 = t * t;
    w.t[k] = t;
    w.s[k] = s;
    w.s2[k] = s2;
    w.t2[k] = t2;
    w.s3[k] = s2 * s;
    w.ts2[k] = t * s2;
    w.t2s2[k] = 2.0f * t * s2;
    w.tt2s[k] = 2.0f * t2 * s;
    w.t2s[k] = t2 * s;
    w.t3[k] = t2 * t;
    w.ts[k] = t * s;
  }
  return w;
}

template <int32_t S>
inline constexpr weighted_table_t<S> kWeightedTable = make_weighted_table<S>();

inline v4f load4(const float* p) { return *reinterpret_cast<const v4f_table*>(p); }

// curve_gen_weighted_cubic(out_x, out_y, P0..P3, i0, i0 + S, w).
template <int32_t S>
void weighted_cubic(int32_t* out_x, int32_t* out_y, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2, int32_t x3, int32_t y3, int32_t i0, const int32_t w[4]) {
  using table_t = weighted_table_t<S>;
  constexpr int32_t G = table_t::kGroups;
  const table_t& tb = kWeightedTable<S>;
  const float w0 = static_cast<float>(w[0]), w1 = static_cast<float>(w[1]);
  const float w2 = static_cast<float>(w[2]), w3 = static_cast<float>(w[3]);
  const float fx0 = static_cast<float>(x0), fx1 = static_cast<float>(x1);
  const float fx2 = static_cast<float>(x2), fx3 = static_cast<float>(x3);
  const float fy0 = static_cast<float>(y0), fy1 = static_cast<float>(y1);
  const float fy2 = static_cast<float>(y2), fy3 = static_cast<float>(y3);
  v4f vx[G];
  v4f vy[G];
  for (int32_t g = 0; g < G; ++g) {
    const int32_t o = 4 * g;
    const v4f t = load4(tb.t + o);
    const v4f s = load4(tb.s + o);
    const v4f wa = s * w0 + t * w1;
    const v4f wb = s * w1 + t * w2;
    const v4f wc = s * w2 + t * w3;
    const v4f b0 = load4(tb.s3 + o) * w0 / wa;
    const v4f b1 = load4(tb.ts2 + o) * w1 / wa + load4(tb.t2s2 + o) * w1 / wb;
    const v4f b2 = load4(tb.tt2s + o) * w2 / wb + load4(tb.t2s + o) * w2 / wc;
    const v4f b3 = load4(tb.t3 + o) * w3 / wc;
    vx[g] = b3 * fx3 + (b0 * fx0 + b1 * fx1 + b2 * fx2);
    vy[g] = b3 * fy3 + (b0 * fy0 + b1 * fy1 + b2 * fy2);
  }
  store_trunc<S + 1>(vx, out_x + i0);
  store_trunc<S + 1>(vy, out_y + i0);
}

// curve_gen_weighted_quad(out_x, out_y, P0..P2, i0, i0 + S, w).
template <int32_t S>
void weighted_quad(int32_t* out_x, int32_t* out_y, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                   int32_t y2, int32_t i0, const int32_t w[3]) {
  using table_t = weighted_table_t<S>;
  constexpr int32_t G = table_t::kGroups;
  const table_t& tb = kWeightedTable<S>;
  const float w0 = static_cast<float>(w[0]), w1 = static_cast<float>(w[1]), w2 = static_cast<float>(w[2]);
  const float fx0 = static_cast<float>(x0), fx1 = static_cast<float>(x1), fx2 = static_cast<float>(x2);
  const float fy0 = static_cast<float>(y0), fy1 = static_cast<float>(y1), fy2 = static_cast<float>(y2);
  v4f vx[G];
  v4f vy[G];
  for (int32_t g = 0; g < G; ++g) {
    const int32_t o = 4 * g;
    const v4f t = load4(tb.t + o);
    const v4f s = load4(tb.s + o);
    const v4f wa = s * w0 + t * w1;
    const v4f wb = s * w1 + t * w2;
    const v4f ts = load4(tb.ts + o);
    const v4f b0 = load4(tb.s2 + o) * w0 / wa;
    const v4f b1 = ts * w1 / wa + ts * w1 / wb;
    const v4f b2 = load4(tb.t2 + o) * w2 / wb;
    vx[g] = b2 * fx2 + (b0 * fx0 + b1 * fx1);
    vy[g] = b2 * fy2 + (b0 * fy0 + b1 * fy1);
  }
  store_trunc<S + 1>(vx, out_x + i0);
  store_trunc<S + 1>(vy, out_y + i0);
}

// curve_resample_linear between the 17-point and the 129-point axes, which
// share their knots: every 17-point knot is every eighth 129-point one.
// Each returns false, and writes nothing, when its axis argument is not the
// shared axis (the caller then takes the general resampler).
//
// ys on the axis xs, sampled on the 129-point axis.
bool resample_axis17_to_129(const int32_t* xs, const int32_t* ys, int32_t* out);
// ys on the 129-point axis, sampled at the m queries qx: with qx the
// 17-point axis every query is a knot, whose value is taken as it is.
bool resample_axis129_to_17(const int32_t* ys, const int32_t* qx, int32_t m, int32_t* out);

}  // namespace curve_lanes
