#include "prepro/aiseg_scan.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KVL_AISEG_WIDE 1
#include <immintrin.h>
#else
#define KVL_AISEG_WIDE 0
#endif

namespace {

constexpr int32_t kCols = KVLLITE_BLK_COLS_MAX;
constexpr int32_t kSampleStride = 4;

// The four class flags of a label as four 16-bit lanes of one word: a row
// of at most 400 samples cannot carry a lane over.
constexpr int kLanePlant = 16;
constexpr int kLanePortrait = 32;
constexpr int kLaneSkin = 48;
constexpr uint64_t kLaneMask = 0xFFFFu;

// Adds the class lanes of one sampled row to its blocks: the samples of block
// c are the run of sampled columns up to run_end[c], every S-th label.
// Unrolled by eight, so that a sample costs one load and one add.
template <int32_t S>
void add_row_runs(const uint8_t* line, const int32_t* run_end, const uint64_t* lanes, uint64_t* block_row) {
  const uint8_t* p = line;
  for (int32_t c = 0, xi = 0; c < kCols; ++c) {
    int32_t k = run_end[c] - xi;
    xi = run_end[c];
    uint64_t a = block_row[c];
    for (; k >= 8; k -= 8, p += 8 * S) {
      a += lanes[p[0]];
      a += lanes[p[S]];
      a += lanes[p[2 * S]];
      a += lanes[p[3 * S]];
      a += lanes[p[4 * S]];
      a += lanes[p[5 * S]];
      a += lanes[p[6 * S]];
      a += lanes[p[7 * S]];
    }
    // The last k < 8 samples of the run, straight-line from the k-th.
    switch (k) {
      case 7: a += lanes[p[6 * S]]; [[fallthrough]];
      case 6: a += lanes[p[5 * S]]; [[fallthrough]];
      case 5: a += lanes[p[4 * S]]; [[fallthrough]];
      case 4: a += lanes[p[3 * S]]; [[fallthrough]];
      case 3: a += lanes[p[2 * S]]; [[fallthrough]];
      case 2: a += lanes[p[S]]; [[fallthrough]];
      case 1: a += lanes[p[0]]; break;
      default: break;
    }
    p += k * S;
    block_row[c] = a;
  }
}

}  // namespace

void aiseg_scan_table(const kvllite_aiseg_scan_t& s, int32_t (&counts)[4][KVLLITE_AISEG_BLOCKS]) {
  uint64_t lanes[256];
  for (int32_t label = 0; label < 256; ++label) {
    const uint8_t f = s.flags[label];
    lanes[label] = uint64_t{(f & KVLLITE_AISEG_FLAG_SKY) != 0u} |
                   uint64_t{(f & KVLLITE_AISEG_FLAG_PLANT) != 0u} << kLanePlant |
                   uint64_t{(f & KVLLITE_AISEG_FLAG_PORTRAIT) != 0u} << kLanePortrait |
                   uint64_t{(f & KVLLITE_AISEG_FLAG_SKIN) != 0u} << kLaneSkin;
  }
  // The lanes of one block row gather over its sampled rows: a row adds at
  // most 400 to a lane, so they are folded into the blocks at the end of the
  // block row or after kRowsPerFold rows, before a lane could carry over.
  constexpr int32_t kRowsPerFold = 0xFFFF / KVLLITE_AISEG_SAMPLES_MAX;
  uint64_t block_row[kCols] = {};
  int32_t rows_in = 0;
  const auto fold = [&](int32_t tab) {
    for (int32_t c = 0; c < kCols; ++c) {
      const uint64_t sums = block_row[c];
      const int32_t b = tab * kCols + c;
      counts[0][b] += static_cast<int32_t>(sums & kLaneMask);
      counts[1][b] += static_cast<int32_t>((sums >> kLanePlant) & kLaneMask);
      counts[2][b] += static_cast<int32_t>((sums >> kLanePortrait) & kLaneMask);
      counts[3][b] += static_cast<int32_t>((sums >> kLaneSkin) & kLaneMask);
      block_row[c] = 0;
    }
    rows_in = 0;
  };
  for (int32_t yi = 0; yi < s.nrows; ++yi) {
    const int64_t y = int64_t{yi} * s.stride;
    if (y >= s.height) break;
    const uint8_t* line = s.map + y * s.row_len;
    if (s.stride == 1) {
      add_row_runs<1>(line, s.run_end, lanes, block_row);
    } else {
      add_row_runs<kSampleStride>(line, s.run_end, lanes, block_row);
    }
    ++rows_in;
    if (yi + 1 == s.nrows || s.row_tab[yi + 1] != s.row_tab[yi] || rows_in == kRowsPerFold ||
        int64_t{yi + 1} * s.stride >= s.height)
      fold(s.row_tab[yi]);
  }
}

#if KVL_AISEG_WIDE

bool aiseg_scan_wide_available() {
  static const bool ok = __builtin_cpu_supports("avx2") != 0;
  return ok;
}

namespace {

constexpr int32_t kLanes = 32;
// Counts per sampled column as bytes, each times its class's flag bit (up
// to 8): a fold every 31 sampled rows at most.
constexpr int32_t kRowsPerByteFold = 255 / KVLLITE_AISEG_FLAG_SKIN;
constexpr int32_t kColsPadded = KVLLITE_AISEG_SAMPLES_MAX + 2 * kLanes;

// The first n lanes (0 <= n <= 32) all ones: 32 bytes read at 32 - n.
alignas(32) constexpr uint8_t kPrefixBytes[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The flags of a label as one pshufb lookup per populated group of 16 label
// values: label ^ key is below 16 exactly inside the group, and adding 0x70
// with saturation keeps those lanes' low nibble and sets bit 7 (a zero
// lookup) in every other lane.
struct group_tables_t {
  __m256i tab[16];
  __m256i key[16];
  int32_t n;
};

// The class counts of the sampled columns [x0, x0 + 32) over `rows` sampled
// rows from src, row_step bytes apart, times each class's flag bit, stored
// at col[k]. S is the sample stride; G the number of groups when known (1 or
// 2), 0 for any.
template <int32_t S, int32_t G>
__attribute__((target("avx2"), always_inline)) inline void count_chunk(const uint8_t* src, int64_t row_step,
                                                                       int32_t rows, const uint8_t* map_end,
                                                                       const group_tables_t& t, uint8_t* c0,
                                                                       uint8_t* c1, uint8_t* c2, uint8_t* c3) {
  constexpr size_t kChunkBytes = static_cast<size_t>(kLanes) * S;
  const __m256i bias = _mm256_set1_epi8(0x70);
  const __m256i sky = _mm256_set1_epi8(KVLLITE_AISEG_FLAG_SKY);
  const __m256i plant = _mm256_set1_epi8(KVLLITE_AISEG_FLAG_PLANT);
  const __m256i portrait = _mm256_set1_epi8(KVLLITE_AISEG_FLAG_PORTRAIT);
  const __m256i skin = _mm256_set1_epi8(KVLLITE_AISEG_FLAG_SKIN);
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  const __m256i tab0 = t.tab[0], key0 = t.key[0];
  const __m256i tab1 = G == 2 ? t.tab[1] : tab0, key1 = G == 2 ? t.key[1] : key0;
  __m256i a_sky = _mm256_setzero_si256(), a_plant = a_sky, a_portrait = a_sky, a_skin = a_sky;
  for (int32_t r = 0; r < rows; ++r, src += row_step) {
    // Straight from the map while the chunk's bytes lie inside it; the last
    // ones through a zeroed copy.
    alignas(32) uint8_t tail[kChunkBytes];
    const uint8_t* p = src;
    if (static_cast<size_t>(map_end - src) < kChunkBytes) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, src, static_cast<size_t>(map_end - src));
      p = tail;
    }
    const __m256i* q = reinterpret_cast<const __m256i*>(p);
    __m256i L;
    if constexpr (S == 1) {
      L = _mm256_loadu_si256(q);
    } else {
      // Every fourth byte; the lanes come out in 4-sample groups ordered
      // 0 2 4 6 1 3 5 7, put back once the counts are done.
      const __m256i a = _mm256_and_si256(_mm256_loadu_si256(q), low_byte);
      const __m256i b = _mm256_and_si256(_mm256_loadu_si256(q + 1), low_byte);
      const __m256i c = _mm256_and_si256(_mm256_loadu_si256(q + 2), low_byte);
      const __m256i d = _mm256_and_si256(_mm256_loadu_si256(q + 3), low_byte);
      L = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
    }
    __m256i f = _mm256_shuffle_epi8(tab0, _mm256_adds_epu8(_mm256_xor_si256(L, key0), bias));
    if constexpr (G == 2) {
      f = _mm256_or_si256(f, _mm256_shuffle_epi8(tab1, _mm256_adds_epu8(_mm256_xor_si256(L, key1), bias)));
    } else if constexpr (G == 0) {
      for (int32_t g = 1; g < t.n; ++g)
        f = _mm256_or_si256(f, _mm256_shuffle_epi8(t.tab[g], _mm256_adds_epu8(_mm256_xor_si256(L, t.key[g]), bias)));
    }
    a_sky = _mm256_add_epi8(a_sky, _mm256_and_si256(f, sky));
    a_plant = _mm256_add_epi8(a_plant, _mm256_and_si256(f, plant));
    a_portrait = _mm256_add_epi8(a_portrait, _mm256_and_si256(f, portrait));
    a_skin = _mm256_add_epi8(a_skin, _mm256_and_si256(f, skin));
  }
  if constexpr (S != 1) {
    const __m256i unshuffle = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    a_sky = _mm256_permutevar8x32_epi32(a_sky, unshuffle);
    a_plant = _mm256_permutevar8x32_epi32(a_plant, unshuffle);
    a_portrait = _mm256_permutevar8x32_epi32(a_portrait, unshuffle);
    a_skin = _mm256_permutevar8x32_epi32(a_skin, unshuffle);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(c0), a_sky);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(c1), a_plant);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(c2), a_portrait);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(c3), a_skin);
}

}  // namespace

// Everything stays inside this file's AVX2 functions, so no 32-byte vector
// crosses a call between code built for different lane widths.
__attribute__((target("avx2"))) void aiseg_scan_wide(const kvllite_aiseg_scan_t& s,
                                                     int32_t (&counts)[4][KVLLITE_AISEG_BLOCKS]) {
  group_tables_t t;
  t.n = 0;
  for (int32_t g = 0; g < 16; ++g) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.flags + 16 * g));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF) continue;
    t.tab[t.n] = _mm256_broadcastsi128_si256(v);
    t.key[t.n] = _mm256_set1_epi8(static_cast<char>(16 * g));
    ++t.n;
  }
  if (t.n == 0) {
    t.tab[0] = _mm256_setzero_si256();
    t.key[0] = _mm256_setzero_si256();
    t.n = 1;
  }
  const uint8_t* const map_end = s.map + s.row_len * s.height;
  const int64_t row_step = s.row_len * s.stride;
  const int32_t kind = (s.stride == 1 ? 0 : 3) + (t.n <= 2 ? t.n : 0);

  // Per class and sampled column, the count over the rows of one fold times
  // the class's flag bit; the padding past the last column is read (and
  // masked off) by the run sums.
  alignas(32) uint8_t col[4][kColsPadded];
  std::memset(col, 0, sizeof col);

  int32_t yi = 0;
  while (yi < s.nrows && int64_t{yi} * s.stride < s.height) {
    int32_t yj = yi + 1;
    while (yj < s.nrows && s.row_tab[yj] == s.row_tab[yi] && int64_t{yj} * s.stride < s.height &&
           yj - yi < kRowsPerByteFold)
      ++yj;
    for (int32_t x0 = 0; x0 < s.ncols; x0 += kLanes) {
      const uint8_t* src = s.map + int64_t{yi} * row_step + int64_t{x0} * s.stride;
      const int32_t rows = yj - yi;
      uint8_t* const c0 = col[0] + x0;
      uint8_t* const c1 = col[1] + x0;
      uint8_t* const c2 = col[2] + x0;
      uint8_t* const c3 = col[3] + x0;
      switch (kind) {
        case 1: count_chunk<1, 1>(src, row_step, rows, map_end, t, c0, c1, c2, c3); break;
        case 2: count_chunk<1, 2>(src, row_step, rows, map_end, t, c0, c1, c2, c3); break;
        case 0: count_chunk<1, 0>(src, row_step, rows, map_end, t, c0, c1, c2, c3); break;
        case 4: count_chunk<kSampleStride, 1>(src, row_step, rows, map_end, t, c0, c1, c2, c3); break;
        case 5: count_chunk<kSampleStride, 2>(src, row_step, rows, map_end, t, c0, c1, c2, c3); break;
        default: count_chunk<kSampleStride, 0>(src, row_step, rows, map_end, t, c0, c1, c2, c3); break;
      }
    }
    // The sampled columns of block c are the run up to run_end[c].
    const int32_t tab = s.row_tab[yi];
    // Two classes share one 64-bit lane of the sums, as 32-bit fields: a
    // field holds at most 31 rows x 8 x 400 columns.
    for (int32_t c = 0, start = 0; c < kCols; ++c) {
      const int32_t end = s.run_end[c];
      __m256i sum01 = _mm256_setzero_si256(), sum23 = sum01;
      for (int32_t off = start; off < end; off += kLanes) {
        const int32_t n = end - off < kLanes ? end - off : kLanes;
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPrefixBytes + kLanes - n));
        const auto part = [&](int32_t k) __attribute__((always_inline, target("avx2"))) {
          const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col[k] + off));
          return _mm256_sad_epu8(_mm256_and_si256(v, m), _mm256_setzero_si256());
        };
        sum01 = _mm256_add_epi64(sum01, _mm256_add_epi64(part(0), _mm256_slli_epi64(part(1), 32)));
        sum23 = _mm256_add_epi64(sum23, _mm256_add_epi64(part(2), _mm256_slli_epi64(part(3), 32)));
      }
      const __m256i pairs = _mm256_add_epi64(_mm256_unpacklo_epi64(sum01, sum23), _mm256_unpackhi_epi64(sum01, sum23));
      const __m128i both = _mm_add_epi64(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
      const uint64_t s01 = static_cast<uint64_t>(_mm_cvtsi128_si64(both));
      const uint64_t s23 = static_cast<uint64_t>(_mm_extract_epi64(both, 1));
      const int32_t b = tab * kCols + c;
      constexpr uint64_t kField = 0xFFFFFFFFu;
      // Each count was gathered times its flag bit: 1, 2, 4, 8.
      counts[0][b] += static_cast<int32_t>(s01 & kField);
      counts[1][b] += static_cast<int32_t>((s01 >> 32) >> 1);
      counts[2][b] += static_cast<int32_t>((s23 & kField) >> 2);
      counts[3][b] += static_cast<int32_t>((s23 >> 32) >> 3);
      start = end;
    }
    yi = yj;
  }
}

#else

bool aiseg_scan_wide_available() { return false; }

void aiseg_scan_wide(const kvllite_aiseg_scan_t& s, int32_t (&counts)[4][KVLLITE_AISEG_BLOCKS]) {
  aiseg_scan_table(s, counts);
}

#endif
