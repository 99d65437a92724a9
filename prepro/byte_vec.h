// Sixteen-byte vectors for the label-map scans, written with the GCC/Clang
// vector extensions so that one source gives SSE2 here and NEON on the
// phone. Labels are read unaligned through memcpy, which both compilers turn
// into one vector load.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

typedef uint8_t kvl_u8x16 __attribute__((vector_size(16)));
typedef uint16_t kvl_u16x8 __attribute__((vector_size(16)));
typedef uint32_t kvl_u32x4 __attribute__((vector_size(16)));
typedef uint64_t kvl_u64x2 __attribute__((vector_size(16)));

inline kvl_u8x16 kvl_load_u8x16(const uint8_t* p) {
  kvl_u8x16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline kvl_u8x16 kvl_splat_u8x16(uint8_t b) { return kvl_u8x16{b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b}; }

// Lane-wise minimum; the portable form is what targets without SSE2 build.
inline kvl_u8x16 kvl_min_u8x16_generic(kvl_u8x16 a, kvl_u8x16 b) { return a < b ? a : b; }

inline kvl_u8x16 kvl_min_u8x16(kvl_u8x16 a, kvl_u8x16 b) {
#if defined(__SSE2__)
  return reinterpret_cast<kvl_u8x16>(_mm_min_epu8(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#else
  return kvl_min_u8x16_generic(a, b);
#endif
}

// Lanes lo <= k < hi set to 0xFF, the others 0.
inline kvl_u8x16 kvl_lane_range_mask(int lo, int hi) {
  const kvl_u8x16 lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const kvl_u8x16 vlo = kvl_splat_u8x16(static_cast<uint8_t>(lo < 0 ? 0 : (lo > 16 ? 16 : lo)));
  const kvl_u8x16 vhi = kvl_splat_u8x16(static_cast<uint8_t>(hi < 0 ? 0 : (hi > 16 ? 16 : hi)));
  return reinterpret_cast<kvl_u8x16>((lane >= vlo) & (lane < vhi));
}

// The byte sums of a, b and c under one lane mask, packed as 16-bit fields
// (a's sum in bits 0..15, b's in 16..31, c's in 32..47): a sum of 16 bytes
// is at most 4080, so no field carries into the next. Portable form.
inline uint64_t kvl_masked_sums3_generic(kvl_u8x16 a, kvl_u8x16 b, kvl_u8x16 c, kvl_u8x16 m) {
  const auto widen = [](kvl_u8x16 v) {
    kvl_u16x8 s16 = reinterpret_cast<kvl_u16x8>(v);
    s16 = (s16 & 0xFFu) + (s16 >> 8);
    kvl_u32x4 s32 = reinterpret_cast<kvl_u32x4>(s16);
    s32 = (s32 & 0xFFFFu) + (s32 >> 16);
    kvl_u64x2 s64 = reinterpret_cast<kvl_u64x2>(s32);
    return (s64 & 0xFFFFFFFFu) + (s64 >> 32);
  };
  const kvl_u64x2 s = widen(a & m) + (widen(b & m) << 16) + (widen(c & m) << 32);
  return s[0] + s[1];
}

inline uint64_t kvl_masked_sums3(kvl_u8x16 a, kvl_u8x16 b, kvl_u8x16 c, kvl_u8x16 m) {
#if defined(__SSE2__)
  // One sum-of-absolute-differences against zero adds each half's 8 bytes.
  const __m128i z = _mm_setzero_si128();
  const __m128i mm = reinterpret_cast<__m128i>(m);
  const __m128i sa = _mm_sad_epu8(_mm_and_si128(reinterpret_cast<__m128i>(a), mm), z);
  const __m128i sb = _mm_sad_epu8(_mm_and_si128(reinterpret_cast<__m128i>(b), mm), z);
  const __m128i sc = _mm_sad_epu8(_mm_and_si128(reinterpret_cast<__m128i>(c), mm), z);
  __m128i s = _mm_add_epi64(_mm_add_epi64(sa, _mm_slli_epi64(sb, 16)), _mm_slli_epi64(sc, 32));
  s = _mm_add_epi64(s, _mm_unpackhi_epi64(s, s));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(s));
#else
  return kvl_masked_sums3_generic(a, b, c, m);
#endif
}
