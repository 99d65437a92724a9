// Summed-area window helper of the spatial filter: the registered maps, one
// coordinate record per map with pointers to the window centre and the four
// summed-area corners, and the walk over the grid in nine parts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/block_curves.h"

struct kvllite_cmn_t;
struct kvllite_prepro_stat_t;

inline constexpr int32_t KVLLITE_SPF_MAPS_MAX = 50;
inline constexpr int32_t KVLLITE_SPF_PARTS = 10;   // part ids 1..9, 0 does not exist
inline constexpr int32_t KVLLITE_SPF_LUTS = 11;

enum kvllite_spf_bound_mode_t : int32_t {
  SPF_BOUND_ON_EDGE = 0,
  SPF_BOUND_OVER_EDGE_NOPAD = 1,
};

// Mask bits of a part: 16 the centre, 8, 4, 2, 1 corner[0..3].
inline constexpr int32_t spf_part_mask[KVLLITE_SPF_PARTS] = {0, 24, 26, 28, 31, 26, 31, 28, 31, 31};

struct kvllite_spf_coord_t {
  int32_t* center;
  int32_t* corner[4];
};
static_assert(sizeof(kvllite_spf_coord_t) == 40);

struct kvllite_spf_helper_t {
  int32_t dark_sum;
  int32_t bright_sum;
  int32_t blend_ratio;
  int32_t dark_curve[KVLLITE_BCE_PTS_MAX];
  int32_t bright_curve[KVLLITE_BCE_PTS_MAX];
  int32_t blend_curve[KVLLITE_BCE_PTS_MAX];
  int32_t* map3d[KVLLITE_SPF_MAPS_MAX];
  int32_t* map2d[KVLLITE_SPF_MAPS_MAX];
  kvllite_spf_coord_t* coord3d[KVLLITE_SPF_MAPS_MAX];
  kvllite_spf_coord_t* coord2d[KVLLITE_SPF_MAPS_MAX];
  int32_t ks;
  int32_t ks_half;
  int32_t num3;
  int32_t num2;
  int32_t gx;
  int32_t gy;
  int32_t is_cs;
  int32_t part;
  int32_t start_x;
  int32_t start_y;
  int32_t cur_x;
  int32_t cur_y;
  int32_t bound_mode;
  int32_t lut_mask;
  const int32_t* lut_next;
  const int32_t* lut_corner[4];
  const int32_t* lut_part;
};
static_assert(sizeof(kvllite_spf_helper_t) == 2112);
static_assert(offsetof(kvllite_spf_helper_t, dark_curve) == 12);
static_assert(offsetof(kvllite_spf_helper_t, bright_curve) == 144);
static_assert(offsetof(kvllite_spf_helper_t, blend_curve) == 276);
static_assert(offsetof(kvllite_spf_helper_t, map3d) == 408);
static_assert(offsetof(kvllite_spf_helper_t, map2d) == 808);
static_assert(offsetof(kvllite_spf_helper_t, coord3d) == 1208);
static_assert(offsetof(kvllite_spf_helper_t, coord2d) == 1608);
static_assert(offsetof(kvllite_spf_helper_t, ks) == 2008);
static_assert(offsetof(kvllite_spf_helper_t, gx) == 2024);
static_assert(offsetof(kvllite_spf_helper_t, is_cs) == 2032);
static_assert(offsetof(kvllite_spf_helper_t, cur_x) == 2048);
static_assert(offsetof(kvllite_spf_helper_t, bound_mode) == 2056);
static_assert(offsetof(kvllite_spf_helper_t, lut_mask) == 2060);
static_assert(offsetof(kvllite_spf_helper_t, lut_next) == 2064);
static_assert(offsetof(kvllite_spf_helper_t, lut_corner) == 2072);
static_assert(offsetof(kvllite_spf_helper_t, lut_part) == 2104);

// The eleven walker tables for the 12 x 9 grid with kernel 5, indexed by the
// block index y * 12 + x: 0 part ids, 1 and 6 the next block in visiting
// order, 2..5 the NOPAD corners and 7..10 the ON_EDGE corners of the next
// block's window (-1 where a corner lies outside the grid).
extern const int32_t (&spf_walker_luts)[KVLLITE_SPF_LUTS][KVLLITE_BLK_ROWS_MAX * KVLLITE_BLK_COLS_MAX];

// Window of the centre (x, y): columns x1..x2, rows y1..y2.
struct kvllite_spf_window_t {
  int32_t x1, x2, y1, y2;
};
kvllite_spf_window_t spf_window(int32_t x, int32_t y, int32_t gx, int32_t gy, int32_t ks, int32_t mode);
// Partition id of a block by its column and row bands.
int32_t spf_part_of(int32_t x, int32_t y, int32_t gx, int32_t gy, int32_t r);

void spfHelperInit(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, const kvllite_prepro_stat_t* stat);
void spfHelperAddMap3D(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, int32_t* map, kvllite_spf_coord_t* coord);
void spfHelperAddMap2D(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, int32_t* map, kvllite_spf_coord_t* coord);
// Turns the curve map A and the weight map W (both 9 x 12 x 33) into
// summed-area tables in place; every block adds the anchor curve with
// weight aw.
void spfHelperPresum(kvllite_spf_helper_t* h, const kvllite_prepro_stat_t* stat, int32_t gy, int32_t gx, int32_t* A,
                     int32_t* W, int32_t aw);
int32_t spfHelperSetPart_nonpad_wp(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, int32_t y, int32_t x, int32_t part);
int32_t spfHelperSetPart_bound_wp(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, int32_t y, int32_t x, int32_t part);
int32_t spfHelperMoveRight_nonpad(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h);
int32_t spfHelperMoveRight_bound(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h);
int32_t spfHelperMove2FstCol_nonpad(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h);
int32_t spfHelperMove2FstCol_bound(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h);
int32_t spfHelperMoveDown_nonpad(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h);
int32_t spfHelperMoveDown_bound(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h);
void spfHelperMoveNext(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h);
void spfHelperSetPart_wp(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h);
