// Four-lane integer and single-precision vectors for the per-point work of
// the block curves (GCC and Clang vector extensions: SSE2 on x86-64, NEON on
// Arm64). Each lane does the IEEE operation a scalar would, in the same
// order, so a lane gives the scalar result bit for bit; comparisons give
// all-ones or all-zero lanes and selections are bitwise.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/lanes.h"

using kvl_v4f = float __attribute__((vector_size(16)));

inline constexpr int32_t KVL_V4_LANES = 4;

[[gnu::always_inline]] inline kvl_v4f kvl_v4f_splat(float a) { return kvl_v4f{a, a, a, a}; }
// Lanes of a where m is set, of b elsewhere.
[[gnu::always_inline]] inline kvl_v4f kvl_v4f_select(kvl_v4i m, kvl_v4f a, kvl_v4f b) {
  return reinterpret_cast<kvl_v4f>(kvl_select4(m, reinterpret_cast<kvl_v4i>(a), reinterpret_cast<kvl_v4i>(b)));
}
// The bits of a float vector as integer lanes, and back.
[[gnu::always_inline]] inline kvl_v4i kvl_v4f_bits(kvl_v4f v) { return reinterpret_cast<kvl_v4i>(v); }
[[gnu::always_inline]] inline kvl_v4f kvl_v4f_of_bits(kvl_v4i v) { return reinterpret_cast<kvl_v4f>(v); }
// kvl_select4(m, a, b) given flip = a ^ b: b with the bits that differ
// flipped where m is set, the same lanes in two steps when flip and b are
// fixed for a loop.
[[gnu::always_inline]] inline kvl_v4i kvl_select4_flip(kvl_v4i m, kvl_v4i flip, kvl_v4i b) { return b ^ (flip & m); }
// v, with its origin hidden from the optimiser: a flip passed through it
// is not recognised as a ^ b, so the two steps above are not turned back
// into the three of a select.
[[gnu::always_inline]] inline kvl_v4i kvl_v4i_opaque(kvl_v4i v) {
#if defined(__x86_64__) && defined(__SSE2__)
  __asm__("" : "+x"(v));
#elif defined(__aarch64__)
  __asm__("" : "+w"(v));
#endif
  return v;
}
// Lanes of v where m is set, +0.0 elsewhere.
[[gnu::always_inline]] inline kvl_v4f kvl_v4f_keep(kvl_v4i m, kvl_v4f v) {
  return reinterpret_cast<kvl_v4f>(reinterpret_cast<kvl_v4i>(v) & m);
}
// Conversions lane by lane: int to float rounds to nearest; float to int
// truncates and is exact only for values within the 32-bit range, which the
// callers ensure by clearing every other lane first.
[[gnu::always_inline]] inline kvl_v4f kvl_v4_to_float(kvl_v4i v) { return __builtin_convertvector(v, kvl_v4f); }
[[gnu::always_inline]] inline kvl_v4i kvl_v4_trunc_in_range(kvl_v4f v) { return __builtin_convertvector(v, kvl_v4i); }
// Lanes of v held to 0..hi, a NaN lane to 0 (the x86-64 maximum returns
// its second operand when either is NaN; the generic form's test fails).
[[gnu::always_inline]] inline kvl_v4f kvl_v4f_clamp0(kvl_v4f v, float hi) {
#if defined(__SSE2__)
  return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(hi));
#else
  const kvl_v4f z = kvl_v4f_splat(0.0f), h = kvl_v4f_splat(hi);
  const kvl_v4f a = kvl_v4f_select(v > z, v, z);
  return kvl_v4f_select(a < h, a, h);
#endif
}
// Lanes of v at least lo, for lanes that are not NaN.
[[gnu::always_inline]] inline kvl_v4f kvl_v4f_max(kvl_v4f v, float lo) {
#if defined(__SSE2__)
  return _mm_max_ps(v, _mm_set1_ps(lo));
#else
  const kvl_v4f l = kvl_v4f_splat(lo);
  return kvl_v4f_select(v > l, v, l);
#endif
}
// Whether any lane of a comparison mask is set.
[[gnu::always_inline]] inline bool kvl_v4i_any(kvl_v4i m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }
// The set lanes of a comparison mask as bits 0..3 (on x86-64 the sign-bit
// gather, elsewhere the lanes one by one).
[[gnu::always_inline]] inline uint32_t kvl_v4i_bits(kvl_v4i m) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(m))));
#else
  const kvl_v4i b = m & kvl_v4i{1, 2, 4, 8};
  return static_cast<uint32_t>(b[0] | b[1] | b[2] | b[3]);
#endif
}
// Two double lanes. trunc(a / b) of two integers below 2^31 in magnitude is
// exact through them: the rounding error of the quotient is below
// 2^-22 / |b|, less than the distance 1 / |b| of any non-integer quotient
// from the nearest integer, so the truncation never crosses one.
using kvl_v2d = double __attribute__((vector_size(16)));
using kvl_v2i = int32_t __attribute__((vector_size(8)));
// trunc(a / b) lane by lane for a, b below 2^31 in magnitude, b != 0.
[[gnu::always_inline]] inline kvl_v4i kvl_v4i_div_exact(kvl_v4i a, double b) {
#if defined(__SSE2__)
  const __m128i v = reinterpret_cast<__m128i>(a);
  const __m128d vb = _mm_set1_pd(b);
  const __m128d lo = _mm_div_pd(_mm_cvtepi32_pd(v), vb);
  const __m128d hi = _mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xee)), vb);
  return reinterpret_cast<kvl_v4i>(_mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi)));
#else
  const kvl_v2d vb = {b, b};
  const kvl_v2i lo = __builtin_shufflevector(a, a, 0, 1);
  const kvl_v2i hi = __builtin_shufflevector(a, a, 2, 3);
  const kvl_v2i qlo = __builtin_convertvector(__builtin_convertvector(lo, kvl_v2d) / vb, kvl_v2i);
  const kvl_v2i qhi = __builtin_convertvector(__builtin_convertvector(hi, kvl_v2d) / vb, kvl_v2i);
  return __builtin_shufflevector(qlo, qhi, 0, 1, 2, 3);
#endif
}
// trunc(v) held to lo..hi for v = a s lane by lane, where every a s is a
// double exactly (as for |a s| < 2^53 with s a power of two times an
// integer) and lo, hi are integers within the 32-bit range: the double
// limits first, so the truncation fits, and trunc(clamp(v)) = clamp(trunc(v))
// for integer bounds.
[[gnu::always_inline]] inline kvl_v4i kvl_v4i_scale_trunc_clamp(kvl_v4i a, double s, double lo, double hi) {
#if defined(__SSE2__)
  const __m128i v = reinterpret_cast<__m128i>(a);
  const __m128d vs = _mm_set1_pd(s), vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
  const __m128d l = _mm_min_pd(_mm_max_pd(_mm_mul_pd(_mm_cvtepi32_pd(v), vs), vlo), vhi);
  const __m128d h = _mm_min_pd(_mm_max_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xee)), vs), vlo), vhi);
  return reinterpret_cast<kvl_v4i>(_mm_unpacklo_epi64(_mm_cvttpd_epi32(l), _mm_cvttpd_epi32(h)));
#else
  const kvl_v2d vs = {s, s}, vlo = {lo, lo}, vhi = {hi, hi};
  auto half = [&](kvl_v2i x) {
    kvl_v2d d = __builtin_convertvector(x, kvl_v2d) * vs;
    d = d < vlo ? vlo : d;
    d = d > vhi ? vhi : d;
    return __builtin_convertvector(d, kvl_v2i);
  };
  return __builtin_shufflevector(half(__builtin_shufflevector(a, a, 0, 1)), half(__builtin_shufflevector(a, a, 2, 3)),
                                 0, 1, 2, 3);
#endif
}
// trunc((x - x0) m / d) held to lo..hi for the four doubles at x, where
// every x - x0 and (x - x0) m is an integer below 2^53 in magnitude and d
// a positive integer (so the truncated quotient is the exact one), and lo,
// hi integers within the 32-bit range.
[[gnu::always_inline]] inline kvl_v4i kvl_v4i_ramp_trunc_clamp(const double* x, double x0, double m, double d,
                                                              double lo, double hi) {
#if defined(__SSE2__)
  const __m128d v0 = _mm_set1_pd(x0), vm = _mm_set1_pd(m), vd = _mm_set1_pd(d);
  const __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
  const __m128d a = _mm_div_pd(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(x), v0), vm), vd);
  const __m128d b = _mm_div_pd(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(x + 2), v0), vm), vd);
  const __m128i qa = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(a, vlo), vhi));
  const __m128i qb = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(b, vlo), vhi));
  return reinterpret_cast<kvl_v4i>(_mm_unpacklo_epi64(qa, qb));
#else
  kvl_v4i r;
  for (int32_t i = 0; i < KVL_V4_LANES; ++i) {
    double q = (x[i] - x0) * m / d;
    q = q < lo ? lo : (q > hi ? hi : q);
    r[i] = static_cast<int32_t>(q);
  }
  return r;
#endif
}
[[gnu::always_inline]] inline int32_t kvl_v4i_hmax(kvl_v4i v) {
#if defined(__SSE2__)
  // The halves, then the pairs, compared in the lanes.
  const kvl_v4i h = __builtin_shufflevector(v, v, 2, 3, 0, 1);
  const kvl_v4i a = kvl_select4(v > h, v, h);
  const kvl_v4i p = __builtin_shufflevector(a, a, 1, 0, 3, 2);
  return kvl_select4(a > p, a, p)[0];
#else
  int32_t m = v[0];
  for (int32_t i = 1; i < KVL_V4_LANES; ++i) m = v[i] > m ? v[i] : m;
  return m;
#endif
}
[[gnu::always_inline]] inline int32_t kvl_v4i_hmin(kvl_v4i v) {
  int32_t m = v[0];
  for (int32_t i = 1; i < KVL_V4_LANES; ++i) m = v[i] < m ? v[i] : m;
  return m;
}
