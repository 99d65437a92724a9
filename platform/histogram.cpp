#include "platform/histogram.h"

#include <cmath>

#include "platform/interp.h"

namespace {

// 64 x 64-bit products of the 64-bit targets the library is built for.
__extension__ typedef unsigned __int128 u128;

// Frame assumed when the host gives no frame or ROI size.
constexpr int32_t kDefaultFrameW = 1920;
constexpr int32_t kDefaultFrameH = 1080;
// An ROI narrower than this many blocks is widened ...
constexpr int64_t kMinRoiBlocks = 4;
// ... to a window of this many blocks around its centre.
constexpr float kHalfWindowBlocks = 1.5f;

// (cum * |scale| + total / 2) / total for cum <= total: the quotient is at
// most |scale|, but the product can pass 64 bits on very large counts.
uint64_t scaled_level(uint64_t cum, uint64_t scale_mag, uint64_t total) {
  uint64_t p = 0;
  if (!__builtin_mul_overflow(cum, scale_mag, &p) && p <= UINT64_MAX - total / 2) return (p + total / 2) / total;
  const u128 wide = static_cast<u128>(cum) * scale_mag + total / 2;
  return static_cast<uint64_t>(wide / total);
}

// The 64-bit sum of n 32-bit counts (a frame's counts pass 2^31 long before
// 2^64), four running sums at a time. N > 0 fixes n at compile time for the
// common block-histogram sizes.
template <int32_t N>
uint64_t count_sum(const uint32_t* hist, int32_t n_in) {
  const int32_t n = N > 0 ? N : n_in;
  uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += hist[i];
    s1 += hist[i + 1];
    s2 += hist[i + 2];
    s3 += hist[i + 3];
  }
  for (; i < n; ++i) s0 += hist[i];
  return (s0 + s1) + (s2 + s3);
}

// The rounded levels when total * scale_mag + total / 2 fits in 64 bits:
// every cum <= total then does too, so no bin needs the wide form.
// Word is the width the sums are formed in: 32 bits when total and
// total * scale_mag + total / 2 fit there (every count sum and level's sum
// is then at most those), where the division gives the same quotient at a
// fraction of the 64-bit one's cost.
template <bool Neg, int32_t N, typename Word = uint64_t>
void cdf_walk(const uint32_t* hist, int32_t* out, int32_t n_in, uint64_t scale_mag64, uint64_t total64) {
  const int32_t n = N > 0 ? N : n_in;
  const Word scale_mag = static_cast<Word>(scale_mag64);
  const Word total = static_cast<Word>(total64);
  const Word half = total / 2;
  Word cum = 0;
  auto level = [&](Word c) {
    const int64_t q = static_cast<int64_t>((c * scale_mag + half) / total);
    return static_cast<int32_t>(Neg ? -q : q);
  };
  // Two bins a step: the loop's own count and test once per pair.
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    cum += hist[i];
    out[i] = level(cum);
    cum += hist[i + 1];
    out[i + 1] = level(cum);
  }
  if (i < n) out[i] = level(cum + hist[i]);
}

// Block histograms come with 17 or 33 bins.
constexpr int32_t kBlockBins17 = 17;
constexpr int32_t kBlockBins33 = 33;

template <int32_t N>
void cdf_normalized(const uint32_t* hist, int32_t* out, int32_t n, int32_t scale) {
  const uint64_t total = count_sum<N>(hist, n);
  if (total == 0) {
    for (int32_t i = 0; i < n; ++i) out[i] = 0;
    return;
  }
  const uint64_t scale_mag = scale < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(scale)) : static_cast<uint64_t>(scale);
  // Half of total goes with the sign of the product: half away from zero.
  uint64_t top = 0;
  if (!__builtin_mul_overflow(total, scale_mag, &top) && top <= UINT64_MAX - total / 2) {
    if (total <= UINT32_MAX && top <= UINT32_MAX - total / 2) {
      if (scale < 0) {
        cdf_walk<true, N, uint32_t>(hist, out, n, scale_mag, total);
      } else {
        cdf_walk<false, N, uint32_t>(hist, out, n, scale_mag, total);
      }
      return;
    }
    if (scale < 0) {
      cdf_walk<true, N>(hist, out, n, scale_mag, total);
    } else {
      cdf_walk<false, N>(hist, out, n, scale_mag, total);
    }
    return;
  }
  uint64_t cum = 0;
  for (int32_t i = 0; i < n; ++i) {
    cum += hist[i];
    const int64_t q = static_cast<int64_t>(scaled_level(cum, scale_mag, total));
    out[i] = static_cast<int32_t>(scale < 0 ? -q : q);
  }
}

}  // namespace

void hist_cdf_normalized(const uint32_t* hist, int32_t* out, int32_t n, int32_t scale) {
  if (n < 1) return;
  if (n == kBlockBins17) {
    cdf_normalized<kBlockBins17>(hist, out, n, scale);
  } else if (n == kBlockBins33) {
    cdf_normalized<kBlockBins33>(hist, out, n, scale);
  } else {
    cdf_normalized<0>(hist, out, n, scale);
  }
}

void hist_cdf_permille_129(const uint32_t hist[KVLLITE_HIST_BINS], int32_t out[KVLLITE_HIST_BINS], uint32_t* total) {
  // 64-bit running sum: in 32 bits, sum * 1000 wraps from about two million
  // counts on, well within a frame's histogram.
  uint64_t cum[KVLLITE_HIST_BINS];
  uint64_t sum = 0;
  for (int32_t k = 0; k < KVLLITE_HIST_BINS; ++k) {
    sum += hist[k];
    cum[k] = sum;
  }
  const uint64_t t = sum < 1 ? 1 : sum;
  // The count is reported in 32 bits; a larger one is held at the top.
  *total = t > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(t);
  for (int32_t k = 0; k < KVLLITE_HIST_BINS; ++k) {
    out[k] = static_cast<int32_t>(kvllite_div_half_up(static_cast<int64_t>(cum[k]) * KVLLITE_PERMILLE, static_cast<int64_t>(t)));
  }
}

namespace {

struct weighted_sum_t {
  uint64_t s;  // sum of count x code
  uint64_t w;  // sum of counts, 64-bit: a frame's counts pass 2^32
};

// Sample at cumulative level L between bins j and j + 1, interpolated in both
// count and code.
void add_boundary_sample(weighted_sum_t* acc, const uint32_t* hist, const int32_t* cdf, int32_t j, uint32_t level) {
  if (j >= KVLLITE_HIST_LAST_BIN) return;
  const int64_t c0 = static_cast<uint32_t>(cdf[j]);
  const int64_t c1 = static_cast<uint32_t>(cdf[j + 1]);
  const int64_t h0 = hist[j];
  const int64_t h1 = hist[j + 1];
  const int64_t p0 = static_cast<int64_t>(KVLLITE_HIST_BIN_STEP) * j;
  const int64_t p1 = p0 + KVLLITE_HIST_BIN_STEP;
  const int64_t L = level;
  int64_t weight = 0;
  int64_t pos = 0;
  if (c0 < L && L < c1) {
    weight = interp_int_wide(c0, c1, h0, h1, L);
    pos = interp_int_wide(c0, c1, p0, p1, L);
  } else if (L <= c0) {
    weight = h0;
    pos = p0;
  } else {
    weight = h1;
    pos = p1;
  }
  acc->s += static_cast<uint64_t>(weight) * static_cast<uint64_t>(pos);
  acc->w += static_cast<uint64_t>(weight);
}

}  // namespace

uint32_t hist_mean_in_cdf_range(const uint32_t hist[KVLLITE_HIST_BINS], const int32_t cdf[KVLLITE_HIST_BINS],
                                uint32_t level_a, uint32_t level_b) {
  // Levels and cumulative values compare as unsigned, like the levels.
  const uint32_t lo = level_a < level_b ? level_a : level_b;
  const uint32_t hi = level_a < level_b ? level_b : level_a;
  auto c = [cdf](int32_t k) { return static_cast<uint32_t>(cdf[k]); };

  int32_t k_lo = 0;
  uint64_t fallback = 0;
  for (int32_t k = 0; k < KVLLITE_HIST_BINS; ++k) {
    if (c(k) < lo) continue;
    if (c(k) == lo) {
      k_lo = k;
      fallback = static_cast<uint64_t>(KVLLITE_HIST_BIN_STEP) * k;
    } else if (k > 0) {
      k_lo = k - 1;
      const uint64_t step = c(k) - c(k - 1);
      const uint64_t frac =
          (step == 0) ? 0 : (static_cast<uint64_t>(lo - c(k - 1)) * KVLLITE_Q10_ONE + step / 2) / step;
      // The boundary's code in Q10 bins, rounded half up to a code.
      fallback = (((static_cast<uint64_t>(k - 1) * KVLLITE_Q10_ONE + frac) * KVLLITE_HIST_BIN_STEP) +
                  KVLLITE_Q10_HALF) >> 10;
    }
    break;
  }

  int32_t k_hi = 0;
  for (int32_t k = 0; k < KVLLITE_HIST_BINS; ++k) {
    if (c(k) < hi) continue;
    if (c(k) == hi) {
      k_hi = k;
    } else if (k > 0) {
      k_hi = k - 1;
    }
    break;
  }

  weighted_sum_t acc{0, 0};
  add_boundary_sample(&acc, hist, cdf, k_lo, lo);
  add_boundary_sample(&acc, hist, cdf, k_hi, hi);
  for (int32_t k = k_lo + 1; k <= k_hi; ++k) {
    acc.s += static_cast<uint64_t>(KVLLITE_HIST_BIN_STEP) * k * hist[k];
    acc.w += hist[k];
  }
  if (acc.w == 0) return static_cast<uint32_t>(fallback);
  return static_cast<uint32_t>(acc.s / acc.w);
}

void find_bin_index_array(const int32_t* values, int32_t n, const int32_t* thresholds, int32_t m, int32_t* out) {
  for (int32_t i = 0; i < n; ++i) {
    int32_t bin = m - 1;
    for (int32_t j = 1; j < m; ++j) {
      if (values[i] < thresholds[j]) {
        bin = j - 1;
        break;
      }
    }
    out[i] = bin;
  }
}

namespace {

inline int32_t clamp_i64(int64_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : static_cast<int32_t>(v));
}

inline float clamp_f(float v, float lo, float hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

// First block holding the edge at e (block size b).
inline int64_t first_block(float e, float b) { return kvllite_sat_f2i(std::floor(e / b)); }

// Last block holding the edge at e: an edge on a block boundary belongs to
// the block on its left.
inline int64_t last_block(float e, float b) {
  if (e >= 0.0f) return static_cast<int64_t>(kvllite_sat_f2i(std::ceil(e / b))) - 1;
  return static_cast<int64_t>(kvllite_sat_f2i(std::floor(e / b))) - 1;
}

// Covered fraction of the first block (start edge e) and of the last block
// (end edge e), remainders in double precision.
inline float start_fraction(float e, float b) {
  const double bd = b;
  if (e < 0.0f) {
    const double rem = std::fmod(-static_cast<double>(e), bd);
    if (rem != 0.0) return static_cast<float>(rem / bd);
  }
  return static_cast<float>((bd - std::fmod(static_cast<double>(e), bd)) / bd);
}

inline float end_fraction(float e, float b) {
  const double bd = b;
  if (e < 0.0f) return static_cast<float>(1.0 - std::fmod(-static_cast<double>(e), bd) / bd);
  const double rem = std::fmod(static_cast<double>(e), bd);
  return rem == 0.0 ? 1.0f : static_cast<float>(rem / bd);
}

struct roi_span_t {
  float e0, e1;    // ROI edges relative to the frame
  int32_t b0, b1;  // first and last block
};

// One axis: blocks of the ROI on a grid of `grid` blocks over `size`, widened
// to three blocks around the centre when it covers fewer than four.
roi_span_t roi_axis(int64_t e0, int64_t e1, int64_t size, int32_t grid) {
  const float fsize = static_cast<float>(size);
  const float b = fsize / static_cast<float>(grid);
  roi_span_t s{static_cast<float>(e0), static_cast<float>(e1), 0, 0};
  s.b0 = clamp_i64(first_block(s.e0, b), 0, grid - 1);
  s.b1 = clamp_i64(last_block(s.e1, b), 0, grid - 1);
  if (static_cast<int64_t>(s.b1) - s.b0 < kMinRoiBlocks) {
    const float centre = static_cast<float>((e0 + e1) / 2);
    s.e0 = clamp_f(centre - kHalfWindowBlocks * b, 0.0f, fsize);
    s.e1 = clamp_f(centre + kHalfWindowBlocks * b, 0.0f, fsize);
    s.b0 = clamp_i64(first_block(s.e0, b), 0, grid - 1);
    s.b1 = clamp_i64(last_block(s.e1, b), 0, grid - 1);
  }
  return s;
}

}  // namespace

void roi_to_block_weight_map(float map[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX], int32_t grid_w, int32_t grid_h,
                             int32_t frame_x0, int32_t frame_x1, int32_t frame_y0, int32_t frame_y1, int32_t roi_x0,
                             int32_t roi_x1, int32_t roi_y0, int32_t roi_y1) {
  // Without blocks there is nothing to cover (and no block size to divide by).
  if (grid_w < 1 || grid_h < 1) return;
  int64_t w = static_cast<int64_t>(frame_x1) - frame_x0;
  int64_t h = static_cast<int64_t>(frame_y1) - frame_y0;
  const int64_t x0 = static_cast<int64_t>(roi_x0) - frame_x0;
  int64_t x1 = static_cast<int64_t>(roi_x1) - frame_x0;
  const int64_t y0 = static_cast<int64_t>(roi_y0) - frame_y0;
  int64_t y1 = static_cast<int64_t>(roi_y1) - frame_y0;
  if (w == 0 || h == 0 || x1 == 0 || y1 == 0) {
    w = kDefaultFrameW;
    h = kDefaultFrameH;
    x1 = kDefaultFrameW;
    y1 = kDefaultFrameH;
  }
  const roi_span_t cs = roi_axis(x0, x1, w, grid_w);
  const roi_span_t rs = roi_axis(y0, y1, h, grid_h);
  const float bw = static_cast<float>(w) / static_cast<float>(grid_w);
  const float bh = static_cast<float>(h) / static_cast<float>(grid_h);

  // The map is always 12 x 9, whatever grid the statistics use.
  const int32_t c0 = clamp_i64(cs.b0, 0, KVLLITE_BLK_COLS_MAX - 1);
  const int32_t c1 = clamp_i64(cs.b1, 0, KVLLITE_BLK_COLS_MAX - 1);
  const int32_t r0 = clamp_i64(rs.b0, 0, KVLLITE_BLK_ROWS_MAX - 1);
  const int32_t r1 = clamp_i64(rs.b1, 0, KVLLITE_BLK_ROWS_MAX - 1);

  const float fx0 = start_fraction(cs.e0, bw);
  const float fx1 = end_fraction(cs.e1, bw);
  const float fy0 = start_fraction(rs.e0, bh);
  const float fy1 = end_fraction(rs.e1, bh);

  for (int32_t r = r0 + 1; r < r1; ++r) {
    for (int32_t c = c0 + 1; c < c1; ++c) map[r][c] += 1.0f;
  }
  map[r0][c0] += fx0 * fy0;
  map[r0][c1] += fx1 * fy0;
  map[r1][c0] += fx0 * fy1;
  map[r1][c1] += fx1 * fy1;
  for (int32_t r = r0 + 1; r < r1; ++r) {
    map[r][c0] += fx0;
    map[r][c1] += fx1;
  }
  for (int32_t c = c0 + 1; c < c1; ++c) {
    map[r0][c] += fy0;
    map[r1][c] += fy1;
  }
}
