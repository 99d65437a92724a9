#include "local/spf_post.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

void spf_post_mode_filter(const kvllite_prepro_stat_t* stat, const kvllite_bce_blk_curves_t* src,
                          kvllite_bce_blk_curves_t* dst, int32_t mode) {
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(stat);
  const int32_t n = std::clamp(g.bins, 0, KVLLITE_BCE_PTS_MAX);
  // The mode and the curve length hold for the whole frame: each block runs
  // one straight loop of its filter.
  const bool smooth = (mode == 0 || mode == 1) && n >= 3;
  // The five-tap mean needs two points on each side: the points next to the
  // ends take the three-tap mean.
  const bool five = mode == 0 && g.bin_bits == 5;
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
