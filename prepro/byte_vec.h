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

inline void kvl_store_u8x16(uint8_t* p, kvl_u8x16 v) { std::memcpy(p, &v, sizeof v); }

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

// The first n lanes (0 <= n <= 16) set to 0xFF: 16 bytes read at 16 - n.
alignas(16) inline constexpr uint8_t kvl_prefix_bytes[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
inline kvl_u8x16 kvl_prefix_mask(int32_t n) { return kvl_load_u8x16(kvl_prefix_bytes + 16 - n); }

// The sums of bytes [0, len) of a, b and c, packed as kvl_masked_sums3_generic does;
// len <= 256 keeps every field below 65536. Whole 16-byte chunks are read:
// each array must be readable up to len rounded up to 16.
inline uint64_t kvl_run_sums3_generic(const uint8_t* a, const uint8_t* b, const uint8_t* c, int32_t len) {
  uint64_t s = 0;
  for (int32_t off = 0; off < len; off += 16) {
    const kvl_u8x16 m = kvl_lane_range_mask(0, len - off);
    s += kvl_masked_sums3_generic(kvl_load_u8x16(a + off), kvl_load_u8x16(b + off), kvl_load_u8x16(c + off), m);
  }
  return s;
}

// The same for 0 <= len <= 32, straight-line over two chunks; each array
// must be readable for 32 bytes.
inline uint64_t kvl_run_sums3_upto32(const uint8_t* a, const uint8_t* b, const uint8_t* c, int32_t len) {
#if defined(__SSE2__)
  const __m128i z = _mm_setzero_si128();
  const int32_t n0 = len < 16 ? len : 16;
  const __m128i m0 = reinterpret_cast<__m128i>(kvl_prefix_mask(n0));
  const __m128i m1 = reinterpret_cast<__m128i>(kvl_prefix_mask(len - n0));
  const auto run = [&](const uint8_t* p) {
    const __m128i lo = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), m0);
    const __m128i hi = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), m1);
    return _mm_add_epi64(_mm_sad_epu8(lo, z), _mm_sad_epu8(hi, z));
  };
  __m128i s = _mm_add_epi64(_mm_add_epi64(run(a), _mm_slli_epi64(run(b), 16)), _mm_slli_epi64(run(c), 32));
  s = _mm_add_epi64(s, _mm_unpackhi_epi64(s, s));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(s));
#else
  return kvl_run_sums3_generic(a, b, c, len);
#endif
}
