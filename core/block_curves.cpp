#include "core/block_curves.h"

#include <algorithm>

kvllite_bce_grid_t kvllite_bce_grid_read(const kvllite_prepro_stat_t* stat) {
  kvllite_bce_grid_t g{};
  const int32_t* w = kvllite_words(stat);
  // The record bounds the grid at intake; the clamp keeps every map index of
  // the stages inside the 12 x 9 arrays even for a restored dump.
  g.gx = std::clamp(w[KVLLITE_STAT_W_BLK_X], 0, KVLLITE_BLK_COLS_MAX);
  g.gy = std::clamp(w[KVLLITE_STAT_W_BLK_Y], 0, KVLLITE_BLK_ROWS_MAX);
  g.bins = w[KVLLITE_STAT_W_BINS];
  g.shift = w[KVLLITE_STAT_W_SHIFT];
  g.step = w[KVLLITE_STAT_W_STEP];
  g.bin_bits = w[KVLLITE_STAT_W_BIN_BITS];
  g.axis = w + KVLLITE_STAT_W_AXIS;
  g.apl = w + KVLLITE_STAT_W_BCE_APL;
  g.glb_hist = w + KVLLITE_STAT_W_GLB_HIST;
  g.valid = (g.bins == KVLLITE_BCE_PTS_17);
  return g;
}

void kvllite_bce_copy_outside(const kvllite_bce_blk_curves_t& src, int32_t gx, int32_t gy, int32_t n,
                              kvllite_bce_blk_curves_t* dst) {
  for (int32_t y = 0; y < KVLLITE_BLK_ROWS_MAX; ++y)
    for (int32_t x = 0; x < KVLLITE_BLK_COLS_MAX; ++x) {
      const int32_t from = (y < gy && x < gx) ? std::clamp(n, 0, KVLLITE_BCE_PTS_MAX) : 0;
      for (int32_t k = from; k < KVLLITE_BCE_PTS_MAX; ++k) dst->curve[y][x][k] = src.curve[y][x][k];
    }
}
