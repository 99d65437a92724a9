#include "local/spf_post.h"

#include <algorithm>
#include <cstring>

#include "local/spf_lanes.h"

namespace {

int32_t mean3(const int32_t* in, int32_t j) {
  return static_cast<int32_t>((int64_t{in[j - 1]} + in[j] + in[j + 1] + 2) / 3);
}
int32_t mean5(const int32_t* in, int32_t j) {
  return static_cast<int32_t>((int64_t{in[j - 2]} + in[j - 1] + in[j] + in[j + 1] + in[j + 2] + 4) / 5);
}
int32_t tap121(const int32_t* in, int32_t j) {
  return static_cast<int32_t>((int64_t{in[j - 1]} + 2 * int64_t{in[j]} + in[j + 1] + 2) / 4);
}

// The smoothing filters of one curve in 32-bit lanes, for values in
// [0, 2^28): every sum is then non-negative and fits, and the quotients are
// the truncated ones of the 64-bit rule.
// mean3_short: the three-point mean of values below 2^13, whose sums stay
// below 2^15: floor(s * 21846 / 2^16) is floor(s / 3) there, since
// 21846 = (2^16 + 2) / 3 adds 2 s / (3 * 2^16) < 1/3 to s / 3, less than its
// distance to the next whole number.
enum class smooth_kind { tap121, mean3, mean5, mean3_short };
constexpr int32_t kShortBits = 13;
constexpr int32_t kThirdQ16 = 21846;

// Values below 2^19 keep every sum below 2^22: the quotients are taken in
// single precision then.
constexpr int32_t kFloatBits = 19;

template <int32_t N, smooth_kind K, bool F>
void smooth_lanes(const int32_t* in, int32_t* out) {
  using namespace spf_lanes;
  static_assert(K != smooth_kind::mean3_short || !F);
  constexpr int32_t kFirst = K == smooth_kind::mean5 ? 2 : 1;
  constexpr int32_t kLast = K == smooth_kind::mean5 ? N - 3 : N - 2;
  // On 17-point curves the last lanes may run past kLast (up to the end
  // point, reading slots that still belong to the curve's 33): the points
  // after kLast are written again below.
  constexpr int32_t kVecLast = N == KVLLITE_BCE_PTS_17 ? N - 1 : kLast;
  int32_t j = kFirst;
#pragma GCC unroll 8
  for (; j + 3 <= kVecLast; j += 4) {
    const v4i l = kvl_load4(in + j - 1), c = kvl_load4(in + j), r = kvl_load4(in + j + 1);
    if constexpr (K == smooth_kind::tap121) {
      kvl_store4(out + j, (l + c + c + r + kvl_splat4(2)) >> 2);
    } else if constexpr (K == smooth_kind::mean3) {
      const v4i sum = l + c + r + kvl_splat4(2);
      kvl_store4(out + j, F ? div_trunc_small(sum, 3.0f) : div_trunc(sum, kvl_splat4(3)));
    } else if constexpr (K == smooth_kind::mean3_short) {
      kvl_store4(out + j, mul_small(l + c + r + kvl_splat4(2), kvl_splat4(kThirdQ16)) >> 16);
    } else {
      const v4i sum = kvl_load4(in + j - 2) + l + c + r + kvl_load4(in + j + 2) + kvl_splat4(4);
      kvl_store4(out + j, F ? div_trunc_small(sum, 5.0f) : div_trunc(sum, kvl_splat4(5)));
    }
  }
  for (; j <= kLast; ++j) {
    if constexpr (K == smooth_kind::tap121) {
      out[j] = (in[j - 1] + 2 * in[j] + in[j + 1] + 2) >> 2;
    } else if constexpr (K == smooth_kind::mean3 || K == smooth_kind::mean3_short) {
      out[j] = (in[j - 1] + in[j] + in[j + 1] + 2) / 3;
    } else {
      out[j] = (in[j - 2] + in[j - 1] + in[j] + in[j + 1] + in[j + 2] + 4) / 5;
    }
  }
  if constexpr (K == smooth_kind::mean5) {
    out[1] = (in[0] + in[1] + in[2] + 2) / 3;
    out[N - 2] = (in[N - 3] + in[N - 2] + in[N - 1] + 2) / 3;
  }
  out[0] = in[0];
  out[N - 1] = in[N - 1];
}

template <int32_t N, smooth_kind K, bool F>
void smooth_grid(const kvllite_bce_blk_curves_t* src, kvllite_bce_blk_curves_t* dst, int32_t gx, int32_t gy) {
  for (int32_t y = 0; y < gy; ++y)
    for (int32_t x = 0; x < gx; ++x) smooth_lanes<N, K, F>(src->curve[y][x], dst->curve[y][x]);
}

template <smooth_kind K, bool F>
void smooth_grid_n(const kvllite_bce_blk_curves_t* src, kvllite_bce_blk_curves_t* dst, int32_t gx, int32_t gy,
                   bool n17) {
  (n17 ? smooth_grid<17, K, F> : smooth_grid<33, K, F>)(src, dst, gx, gy);
}

// The lanes for the grid's curves when all their points are in [0, 2^28).
// known_max: a bound on the points known to the caller (below 2^28), or -1
// to check the values here.
bool smooth_in_lanes(const kvllite_bce_blk_curves_t* src, kvllite_bce_blk_curves_t* dst, int32_t gx, int32_t gy,
                     int32_t n, smooth_kind kind, int32_t known_max) {
  if (n != KVLLITE_BCE_PTS_17 && n != KVLLITE_BCE_PTS_33) return false;
  using namespace spf_lanes;
  int32_t bits = known_max;
  if (known_max < 0) {
    v4i acc = kvl_splat4(0);
    int32_t tail = 0;
    for (int32_t y = 0; y < gy; ++y)
      for (int32_t x = 0; x < gx; ++x) {
        const int32_t* c = src->curve[y][x];
        for (int32_t k = 0; k + 4 <= n; k += 4) acc |= kvl_load4(c + k);
        tail |= c[n - 1];
      }
    bits = or_lanes(acc) | tail;
    if ((bits >> 28) != 0) return false;
  }
  const bool n17 = n == KVLLITE_BCE_PTS_17;
  const bool f = (bits >> kFloatBits) == 0;
  switch (kind) {
    case smooth_kind::tap121:
      smooth_grid_n<smooth_kind::tap121, false>(src, dst, gx, gy, n17);
      break;
    case smooth_kind::mean3:
      if ((bits >> kShortBits) == 0) {
        smooth_grid_n<smooth_kind::mean3_short, false>(src, dst, gx, gy, n17);
      } else {
        (f ? smooth_grid_n<smooth_kind::mean3, true> : smooth_grid_n<smooth_kind::mean3, false>)(src, dst, gx, gy,
                                                                                                n17);
      }
      break;
    case smooth_kind::mean3_short:
      break;
    case smooth_kind::mean5:
      (f ? smooth_grid_n<smooth_kind::mean5, true> : smooth_grid_n<smooth_kind::mean5, false>)(src, dst, gx, gy, n17);
      break;
  }
  return true;
}

}  // namespace

namespace {

void post_mode_filter(const kvllite_prepro_stat_t* stat, const kvllite_bce_blk_curves_t* src,
                      kvllite_bce_blk_curves_t* dst, int32_t mode, int32_t known_max) {
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(stat);
  const int32_t n = std::clamp(g.bins, 0, KVLLITE_BCE_PTS_MAX);
  // The mode and the curve length hold for the whole frame: each block runs
  // one straight loop of its filter.
  const bool smooth = (mode == 0 || mode == 1) && n >= 3;
  // The five-tap mean needs two points on each side: the points next to the
  // ends take the three-tap mean.
  const bool five = mode == 0 && g.bin_bits == 5;
  if (smooth && smooth_in_lanes(src, dst, g.gx, g.gy, n,
                                mode == 1 ? smooth_kind::tap121 : five ? smooth_kind::mean5 : smooth_kind::mean3,
                                known_max))
    return;
  for (int32_t y = 0; y < g.gy; ++y) {
    for (int32_t x = 0; x < g.gx; ++x) {
      const int32_t* in = src->curve[y][x];
      int32_t* out = dst->curve[y][x];
      if (!smooth) {
        std::memcpy(out, in, sizeof(int32_t) * KVLLITE_BCE_PTS_MAX);
        if (mode == 2)
          for (int32_t j = 1; j < n; ++j) out[j] = std::max(out[j], out[j - 1]);
        continue;
      }
      out[0] = in[0];
      out[n - 1] = in[n - 1];
      if (mode == 1) {
        for (int32_t j = 1; j < n - 1; ++j) out[j] = tap121(in, j);
      } else if (five) {
        out[1] = mean3(in, 1);
        for (int32_t j = 2; j <= n - 3; ++j) out[j] = mean5(in, j);
        out[n - 2] = mean3(in, n - 2);
      } else {
        // The three-point sums roll along the curve: each point is read once.
        int64_t c = in[1];
        int64_t pair = int64_t{in[0]} + c;
        for (int32_t j = 1; j < n - 1; ++j) {
          const int64_t r = in[j + 1];
          out[j] = static_cast<int32_t>((pair + r + 2) / 3);
          pair = c + r;
          c = r;
        }
      }
    }
  }
}

}  // namespace

void spf_post_mode_filter(const kvllite_prepro_stat_t* stat, const kvllite_bce_blk_curves_t* src,
                          kvllite_bce_blk_curves_t* dst, int32_t mode) {
  post_mode_filter(stat, src, dst, mode, -1);
}

void spf_post_mode_filter_small(const kvllite_prepro_stat_t* stat, const kvllite_bce_blk_curves_t* src,
                                kvllite_bce_blk_curves_t* dst, int32_t mode, int32_t max_value) {
  post_mode_filter(stat, src, dst, mode, std::clamp(max_value, 0, (int32_t{1} << 28) - 1));
}
