#include "regout/csce20_aimap_strips.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KVL_AIMAP_WIDE 1
#include <immintrin.h>
#else
#define KVL_AIMAP_WIDE 0
#endif

namespace {

int32_t cell_ratio(uint32_t count, uint32_t n) {
  constexpr uint32_t kOne = 1024u;
  if (count == 0u) return 0;  // also every empty cell, n = 0
  const uint32_t v = (count * kOne + n / 2u) / n;
  return static_cast<int32_t>(v > kOne - 1u ? kOne : v);
}

void cell_ratios_scalar(const uint64_t* cells, const int32_t* colcount, int32_t rowcount, int32_t ncells, int32_t* p0,
                        int32_t* p1, int32_t* p2) {
  for (int32_t c = 0; c < ncells; ++c) {
    const uint32_t n = static_cast<uint32_t>(rowcount) * static_cast<uint32_t>(colcount[c]);
    p0[c] = cell_ratio(static_cast<uint32_t>(cells[c] & 0xFFFFu), n);
    p1[c] = cell_ratio(static_cast<uint32_t>((cells[c] >> 16) & 0xFFFFu), n);
    p2[c] = cell_ratio(static_cast<uint32_t>((cells[c] >> 32) & 0xFFFFu), n);
  }
}

}  // namespace

namespace {

constexpr int32_t kStrip = 32;

}  // namespace

#if KVL_AIMAP_WIDE

bool csce20_wide_strips_available() {
  static const bool ok = __builtin_cpu_supports("avx2") != 0;
  return ok;
}

// Everything stays inside this one function, so no 32-byte vector crosses a
// call between code built for different lane widths.
__attribute__((target("avx2"))) void csce20_count_columns32(const uint8_t* row, int32_t w, int32_t rows, uint8_t* c0,
                                                            uint8_t* c1, uint8_t* c2) {
  const size_t stride = static_cast<size_t>(w);
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i two = _mm256_set1_epi8(2);
  const __m256i three = _mm256_set1_epi8(3);
  const __m256i ten = _mm256_set1_epi8(10);
  const size_t rest = static_cast<size_t>(rows & 3);
  const size_t quads = static_cast<size_t>(rows >> 2);
  // A width off the 32-column steps: the last strip ends at the last column
  // and rewrites the columns it shares with the one before with the same
  // counts.
  for (int32_t x0 = 0; x0 < w; x0 += kStrip) {
    const int32_t x = x0 + kStrip <= w ? x0 : w - kStrip;
    const uint8_t* p = row + x;
    __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0;
    // Subtracting an all-ones compare lane adds 1; min(L, 10) is 3 or 10
    // exactly for the class-0 labels.
    const auto add_row = [&](const uint8_t* q) __attribute__((always_inline, target("avx2"))) {
      const __m256i L = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
      a1 = _mm256_sub_epi8(a1, _mm256_cmpeq_epi8(L, one));
      a2 = _mm256_sub_epi8(a2, _mm256_cmpeq_epi8(L, two));
      const __m256i m = _mm256_min_epu8(L, ten);
      a0 = _mm256_sub_epi8(a0, _mm256_or_si256(_mm256_cmpeq_epi8(m, three), _mm256_cmpeq_epi8(m, ten)));
    };
    // Four rows a step, so that the loop's own instructions fall on 128
    // labels.
    for (size_t k = 0; k < rest; ++k, p += stride) add_row(p);
    for (size_t k = 0; k < quads; ++k, p += 4 * stride) {
      add_row(p);
      add_row(p + stride);
      add_row(p + 2 * stride);
      add_row(p + 3 * stride);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c0 + x), a0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c1 + x), a1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c2 + x), a2);
  }
}

namespace {

constexpr int32_t kMapMax = 1024;

// The first n lanes (0 <= n <= 32) all ones: 32 bytes read at 32 - n.
alignas(32) constexpr uint8_t kPrefixBytes[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

__attribute__((target("avx2"))) void csce20_count_cells32(const uint8_t* row, int32_t w, int32_t rows,
                                                          const int32_t* colcount, int32_t ncells, uint64_t* cells) {
  // Column counts, with the 32 bytes past the last column zeroed for the
  // whole-chunk reads of the run sums (masked off there as well).
  alignas(32) uint8_t col[3][kMapMax + kStrip];
  const int32_t width = w < kMapMax ? w : kMapMax;
  for (int32_t k = 0; k < 3; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(col[k] + width), _mm256_setzero_si256());
  csce20_count_columns32(row, width, rows, col[0], col[1], col[2]);
  const __m256i zero = _mm256_setzero_si256();
  for (int32_t b = 0, x0 = 0; b < ncells; x0 += colcount[b++]) {
    const int32_t n = colcount[b];
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPrefixBytes + kStrip - n));
    const __m256i s0 = _mm256_sad_epu8(_mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(col[0] + x0)), m), zero);
    const __m256i s1 = _mm256_sad_epu8(_mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(col[1] + x0)), m), zero);
    const __m256i s2 = _mm256_sad_epu8(_mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(col[2] + x0)), m), zero);
    const __m256i s = _mm256_add_epi64(_mm256_add_epi64(s0, _mm256_slli_epi64(s1, 16)), _mm256_slli_epi64(s2, 32));
    const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    cells[b] = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_add_epi64(h, _mm_unpackhi_epi64(h, h))));
  }
}

namespace {

// Eight cells a step in single precision: with n < 2^14, k * 1024 + n / 2
// and n are below 2^24, so both convert exactly, and where the quotient is
// not an integer it lies at least 1 / n (> 2^-14) from one, more than the
// rounding of a quotient up to 1024 (2^-15 at most): truncating it gives the
// integer quotient.
__attribute__((target("avx2"))) void cell_ratios_wide(const uint64_t* cells, const int32_t* colcount,
                                                      int32_t rowcount, int32_t ncells, int32_t* p0, int32_t* p1,
                                                      int32_t* p2) {
  const __m256i field = _mm256_set1_epi64x(0xFFFF);
  const __m256i one = _mm256_set1_epi32(1024);
  // Two vectors of four packed cells give the dwords c0 c4 c1 c5 c2 c6 c3 c7.
  const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i rc = _mm256_set1_epi32(rowcount);
  int32_t* const out[3] = {p0, p1, p2};
  for (int32_t c = 0; c + 8 <= ncells; c += 8) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + c));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + c + 4));
    const __m256i n = _mm256_mullo_epi32(rc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colcount + c)));
    const __m256 fn = _mm256_cvtepi32_ps(n);
    const __m256i half = _mm256_srli_epi32(n, 1);
    for (int32_t k = 0; k < 3; ++k) {
      const __m256i a = _mm256_and_si256(_mm256_srli_epi64(lo, 16 * k), field);
      const __m256i b = _mm256_and_si256(_mm256_srli_epi64(hi, 16 * k), field);
      const __m256i count = _mm256_permutevar8x32_epi32(_mm256_or_si256(a, _mm256_slli_epi64(b, 32)), order);
      const __m256 num = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_slli_epi32(count, 10), half));
      const __m256i q = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_div_ps(num, fn)), one);
      const __m256i empty = _mm256_cmpeq_epi32(count, _mm256_setzero_si256());
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[k] + c), _mm256_andnot_si256(empty, q));
    }
  }
}

}  // namespace

void csce20_cell_ratios(const uint64_t* cells, const int32_t* colcount, int32_t rowcount, int32_t ncells, int32_t* p0,
                        int32_t* p1, int32_t* p2) {
  if (csce20_wide_strips_available() && ncells % 8 == 0) {
    cell_ratios_wide(cells, colcount, rowcount, ncells, p0, p1, p2);
  } else {
    cell_ratios_scalar(cells, colcount, rowcount, ncells, p0, p1, p2);
  }
}

#else

bool csce20_wide_strips_available() { return false; }

void csce20_cell_ratios(const uint64_t* cells, const int32_t* colcount, int32_t rowcount, int32_t ncells, int32_t* p0,
                        int32_t* p1, int32_t* p2) {
  cell_ratios_scalar(cells, colcount, rowcount, ncells, p0, p1, p2);
}

void csce20_count_columns32(const uint8_t* row, int32_t w, int32_t rows, uint8_t* c0, uint8_t* c1, uint8_t* c2) {
  const size_t stride = static_cast<size_t>(w);
  for (int32_t x = 0; x < w; ++x) {
    uint8_t n0 = 0, n1 = 0, n2 = 0;
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t L = row[stride * static_cast<size_t>(y) + static_cast<size_t>(x)];
      n0 = static_cast<uint8_t>(n0 + (L == 3 || L >= 10 ? 1 : 0));
      n1 = static_cast<uint8_t>(n1 + (L == 1 ? 1 : 0));
      n2 = static_cast<uint8_t>(n2 + (L == 2 ? 1 : 0));
    }
    c0[x] = n0;
    c1[x] = n1;
    c2[x] = n2;
  }
}

void csce20_count_cells32(const uint8_t* row, int32_t w, int32_t rows, const int32_t* colcount, int32_t ncells,
                          uint64_t* cells) {
  for (int32_t b = 0, x0 = 0; b < ncells; x0 += colcount[b++]) {
    uint64_t n[3] = {};
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = x0; x < x0 + colcount[b]; ++x) {
        const uint8_t L = row[static_cast<size_t>(w) * static_cast<size_t>(y) + static_cast<size_t>(x)];
        n[0] += (L == 3 || L >= 10) ? 1u : 0u;
        n[1] += L == 1 ? 1u : 0u;
        n[2] += L == 2 ? 1u : 0u;
      }
    cells[b] = n[0] | n[1] << 16 | n[2] << 32;
  }
}

#endif
