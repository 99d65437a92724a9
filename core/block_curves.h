// Block-curve records shared by the five local stages, the KC fusion and the
// register fills, and the one reader of the statistics grid they all use.
// Block (r, c) always sits at element r * 12 + c, whatever grid is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/axis.h"
#include "platform/fixed_point.h"

struct kvllite_prepro_stat_t;

inline constexpr int32_t KVLLITE_BCE_PTS_MAX = 33;   // slots per block curve
inline constexpr int32_t KVLLITE_BCE_PTS_17 = 17;    // the layout every local stage computes in
inline constexpr int32_t KVLLITE_BCE_PTS_33 = 33;    // the statistics record's second layout
inline constexpr int32_t KVLLITE_BCE_BLKS = KVLLITE_BLK_ROWS_MAX * KVLLITE_BLK_COLS_MAX;  // 108

// One value per block, 9 x 12.
struct kvllite_bce_blk_map_t {
  int32_t val[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];
};
static_assert(sizeof(kvllite_bce_blk_map_t) == 432);

// One curve per block: 9 x 12 x 33 12-bit codes, the first bins points used.
struct kvllite_bce_blk_curves_t {
  int32_t curve[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX][KVLLITE_BCE_PTS_MAX];
};
static_assert(sizeof(kvllite_bce_blk_curves_t) == 14256);

// Words of the statistics record the local stages read.
inline constexpr int32_t KVLLITE_STAT_W_BLK_X = 0;
inline constexpr int32_t KVLLITE_STAT_W_BLK_Y = 1;
inline constexpr int32_t KVLLITE_STAT_W_GLB_HIST = 2;  // 129 words
inline constexpr int32_t KVLLITE_STAT_W_BCE_APL = 5486;  // 108 words
inline constexpr int32_t KVLLITE_STAT_W_BINS = 5804;
inline constexpr int32_t KVLLITE_STAT_W_SHIFT = 5805;
inline constexpr int32_t KVLLITE_STAT_W_STEP = 5806;
inline constexpr int32_t KVLLITE_STAT_W_BIN_BITS = 5807;
inline constexpr int32_t KVLLITE_STAT_W_AXIS = 5808;  // 33 words

// The statistics grid as every local stage reads it. gx and gy are held to
// the capacity of the records (0..12 x 0..9), so a stage may index its maps
// with them directly. valid: the 17-point layout the stages compute in.
struct kvllite_bce_grid_t {
  int32_t gx;
  int32_t gy;
  int32_t bins;      // the record's point count as given
  int32_t shift;     // axis index of a 12-bit x is x >> shift
  int32_t step;
  int32_t bin_bits;
  const int32_t* axis;  // 33 slots, bins of them used
  const int32_t* apl;   // 108-word APL plane, 12 per row
  const int32_t* glb_hist;
  bool valid;  // bins == 17
};

// Words of a record read as signed 32-bit words.
template <typename T>
inline const int32_t* kvllite_words(const T* rec) {
  return reinterpret_cast<const int32_t*>(rec);
}
template <typename T>
inline int32_t* kvllite_words_mut(T* rec) {
  return reinterpret_cast<int32_t*>(rec);
}

kvllite_bce_grid_t kvllite_bce_grid_read(const kvllite_prepro_stat_t* stat);

// The first n points of one block curve; the record's two layouts copy a
// size the compiler knows, without a library call per block.
inline void kvllite_bce_copy_points(int32_t* dst, const int32_t* src, int32_t n) {
  if (n == KVLLITE_BCE_PTS_17) {
    std::memcpy(dst, src, sizeof(int32_t) * KVLLITE_BCE_PTS_17);
  } else if (n == KVLLITE_BCE_PTS_33) {
    std::memcpy(dst, src, sizeof(int32_t) * KVLLITE_BCE_PTS_33);
  } else {
    std::memcpy(dst, src, sizeof(int32_t) * static_cast<size_t>(n));
  }
}

// The points of a curve set that a pass over the gx x gy grid and its first
// n points does not reach (the points past n of every grid block, every
// block outside the grid), copied from src: with the pass writing the rest,
// dst ends as it would after copying src whole first.
void kvllite_bce_copy_outside(const kvllite_bce_blk_curves_t& src, int32_t gx, int32_t gy, int32_t n,
                              kvllite_bce_blk_curves_t* dst);
