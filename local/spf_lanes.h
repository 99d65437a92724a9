// Four-lane integer helpers for the SPF stage's per-point loops, on the
// GCC/Clang vector extensions (SSE2 here, NEON on the phone). Every lane
// gives what the scalar expression gives: the callers use them only where
// their operands are proven to stay in range, and keep the scalar path
// for the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace spf_lanes {

using v4i = kvl_v4i;

inline v4i vmin(v4i a, v4i b) { return kvl_select4(a < b, a, b); }
inline v4i vmax(v4i a, v4i b) { return kvl_select4(a > b, a, b); }

// trunc(num / den) per lane, for |num| < 2^31 and den != 0 with the
// quotient inside the 32-bit range. Both convert to double exactly, the
// quotient is correctly rounded, and a correctly rounded quotient of
// integers below 2^52 never reaches the next integer: the truncation is the
// integer quotient. (The four doubles stay local: two SSE2 or NEON halves.)
inline v4i div_trunc(v4i num, v4i den) {
  typedef double v4d __attribute__((vector_size(32)));
  return __builtin_convertvector(__builtin_convertvector(num, v4d) / __builtin_convertvector(den, v4d), v4i);
}

// trunc(num / den) per lane for num in [0, 2^22) and den in [2, 8], in
// single precision: num converts exactly, the quotient is below 2^21 (its
// half ulp at most 2^-4), and a quotient of integers that is not whole lies
// at least 1 / den >= 2^-3 below the next integer, so the correctly rounded
// quotient truncates to the integer one.
inline v4i div_trunc_small(v4i num, float den) {
  typedef float v4f __attribute__((vector_size(16)));
  const v4f d = {den, den, den, den};
  return __builtin_convertvector(__builtin_convertvector(num, v4f) / d, v4i);
}

// trunc(num / den) per lane for num in [0, 2^24) and den in [1, 2^24), in
// single precision: both convert exactly, and a quotient q of integers that
// is not whole lies at least 1 / den below the next integer, more than its
// rounding error (at most q * 2^-24 = num / den * 2^-24 < 1 / den), so the
// rounded quotient truncates to the integer one.
inline v4i div_trunc_f24(v4i num, v4i den) {
  typedef float v4f __attribute__((vector_size(16)));
  return __builtin_convertvector(__builtin_convertvector(num, v4f) / __builtin_convertvector(den, v4f), v4i);
}

// a * b per lane for operands within [0, 2^15). SSE2 has no 32-bit lane
// product (the generic one takes seven instructions there); its 16-bit
// multiply-add gives exactly a * b + 0 * 0 for such operands.
inline v4i mul_small(v4i a, v4i b) {
#if defined(__SSE2__)
  return reinterpret_cast<v4i>(_mm_madd_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#else
  return a * b;
#endif
}

// max(a, b) per lane for lanes within [0, 2^15): the upper halves are
// zero, so SSE2's 16-bit maximum gives the 32-bit one.
inline v4i vmax_small(v4i a, v4i b) {
#if defined(__SSE2__)
  return reinterpret_cast<v4i>(_mm_max_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#else
  return vmax(a, b);
#endif
}

// clamp(v, 0, 16) per lane, for any lanes: narrowing with signed
// saturation keeps every lane's order against 0 and 16.
inline v4i clamp_0_16(v4i v) {
#if defined(__SSE2__)
  const __m128i p = _mm_packs_epi32(reinterpret_cast<__m128i>(v), reinterpret_cast<__m128i>(v));
  const __m128i c = _mm_min_epi16(_mm_max_epi16(p, _mm_setzero_si128()), _mm_set1_epi16(16));
  return reinterpret_cast<v4i>(_mm_unpacklo_epi16(c, _mm_setzero_si128()));
#else
  return vmin(v & ~(v >> 31), kvl_splat4(16));
#endif
}

// clamp_0_16 of two vectors, narrowed together.
inline void clamp_0_16_x2(v4i a, v4i b, v4i* ca, v4i* cb) {
#if defined(__SSE2__)
  const __m128i p = _mm_packs_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b));
  const __m128i c = _mm_min_epi16(_mm_max_epi16(p, _mm_setzero_si128()), _mm_set1_epi16(16));
  *ca = reinterpret_cast<v4i>(_mm_unpacklo_epi16(c, _mm_setzero_si128()));
  *cb = reinterpret_cast<v4i>(_mm_unpackhi_epi16(c, _mm_setzero_si128()));
#else
  *ca = clamp_0_16(a);
  *cb = clamp_0_16(b);
#endif
}

// Whether every lane, read as unsigned, is below 2^bits (0 < bits < 32).
inline bool all_below_pow2(v4i v, int32_t bits) {
#if defined(__SSE2__)
  const __m128i hi = _mm_srl_epi32(reinterpret_cast<__m128i>(v), _mm_cvtsi32_si128(bits));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(hi, _mm_setzero_si128())) == 0xffff;
#else
  const kvl_v4u u = reinterpret_cast<kvl_v4u>(v) >> static_cast<uint32_t>(bits);
  return (u[0] | u[1] | u[2] | u[3]) == 0u;
#endif
}

// Copies n words, four lanes at a time: the block-curve sets the stage
// passes on unchanged (a library copy of that size is a byte loop on some
// targets).
inline void copy_words(int32_t* dst, const int32_t* src, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const v4i a = kvl_load4(src + i), b = kvl_load4(src + i + 4), c = kvl_load4(src + i + 8), d = kvl_load4(src + i + 12);
    kvl_store4(dst + i, a);
    kvl_store4(dst + i + 4, b);
    kvl_store4(dst + i + 8, c);
    kvl_store4(dst + i + 12, d);
  }
  for (; i < n; ++i) dst[i] = src[i];
}

// The lanes {*p0, *p1, *p2, *p3}. GCC assembles a brace-initialised vector
// of loads in general registers and on the stack; SSE2 takes four loads and
// three unpacks.
inline v4i gather(const int32_t* p0, const int32_t* p1, const int32_t* p2, const int32_t* p3) {
#if defined(__SSE2__)
  const __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(*p0), _mm_cvtsi32_si128(*p1));
  const __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(*p2), _mm_cvtsi32_si128(*p3));
  return reinterpret_cast<v4i>(_mm_unpacklo_epi64(ab, cd));
#else
  return v4i{*p0, *p1, *p2, *p3};
#endif
}

// The lanes {*p0, *p1, *p2, *p3} of a 16-bit table whose entries are all
// within [0, 2^15): SSE2 inserts each word into a zeroed lane.
inline v4i gather16(const int16_t* p0, const int16_t* p1, const int16_t* p2, const int16_t* p3) {
#if defined(__SSE2__)
  __m128i v = _mm_setzero_si128();
  v = _mm_insert_epi16(v, *p0, 0);
  v = _mm_insert_epi16(v, *p1, 2);
  v = _mm_insert_epi16(v, *p2, 4);
  v = _mm_insert_epi16(v, *p3, 6);
  return reinterpret_cast<v4i>(v);
#else
  return v4i{*p0, *p1, *p2, *p3};
#endif
}

// Bitwise or of the four lanes.
inline int32_t or_lanes(v4i v) { return v[0] | v[1] | v[2] | v[3]; }

}  // namespace spf_lanes
