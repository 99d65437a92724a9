/*
 * Moves a window over a grid of blocks and keeps, per registered map, a record with pointers to
 * the centre block and to four window corners. When a map holds running 2D sums, as
 * spfHelperPresum produces, four reads through such a record give the total of a window of
 * whatever size. The order is spfHelperInit, then the maps, then a centre, then the movers,
 * because Init empties the map lists and adding a map cancels the centre. Position, part and map
 * lists live in the helper struct, while the walk tables are computed at compile time and shared.
 */
#include "local/spf_helper.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "platform/log.h"

namespace {

constexpr int32_t kGx = KVLLITE_BLK_COLS_MAX;
constexpr int32_t kGy = KVLLITE_BLK_ROWS_MAX;
constexpr int32_t kBlocks = kGx * kGy;
constexpr int32_t kLutKs = 5;
constexpr int32_t kLutMaskAll = 0x1ff;


// Gives the inclusive block range of the window around (x, y). The NOPAD mode clips at the grid
// edge, so the window shrinks; the other mode shifts it inward and keeps all ks columns and rows,
// which needs a grid of at least ks blocks each way. With ks 5 and x 0 the columns are 0..2 when
// clipped and 0..4 when shifted.
constexpr kvllite_spf_window_t window_rule(int32_t x, int32_t y, int32_t gx, int32_t gy, int32_t ks, int32_t mode) {
  const int32_t r = ks >> 1;
  if (mode == SPF_BOUND_OVER_EDGE_NOPAD) {
    return {x - r < 0 ? 0 : x - r, x + r > gx - 1 ? gx - 1 : x + r, y - r < 0 ? 0 : y - r,
            y + r > gy - 1 ? gy - 1 : y + r};
  }
  int32_t wx = x - r < 0 ? 0 : x - r;
  if (wx > gx - ks) wx = gx - ks;
  int32_t wy = y - r < 0 ? 0 : y - r;
  if (wy > gy - ks) wy = gy - ks;
  return {wx, wx + ks - 1, wy, wy + ks - 1};
}

// Sorts a block by which grid edges its window touches, since that decides which corners lie
// outside. The limit is x <= r and not x < r: at x = r the window starts at column 0, so the
// column before it is already missing.
constexpr int32_t part_rule(int32_t x, int32_t y, int32_t gx, int32_t gy, int32_t r) {
  const int32_t cb = x <= r ? 0 : (x >= gx - r - 1 ? 2 : 1);  // left, middle, right
  const int32_t rb = y <= r ? 0 : (y >= gy - r - 1 ? 2 : 1);  // top, middle, bottom
  constexpr int32_t ids[3][3] = {{1, 5, 2}, {7, 9, 8}, {3, 6, 4}};
  return ids[rb][cb];
}

// First block and size of each part.
struct part_box {
  int32_t x0, y0, w, h;
};
// Inverse of part_rule: the rectangles must tile the grid without gap or overlap. With ks 5 and gx
// 12 the columns split into 3 + 6 + 3, so a change to the limits in one of the two functions has
// to be made in the other.
constexpr part_box part_rect(int32_t p, int32_t gx, int32_t gy, int32_t ks) {
  const int32_t r = ks >> 1;
  const int32_t e = r + 1;
  const int32_t mx = gx - ks - 1;
  const int32_t my = gy - ks - 1;
  switch (p) {
    case 1: return {0, 0, e, e};
    case 2: return {gx - r - 1, 0, e, e};
    case 3: return {0, gy - r - 1, e, e};
    case 4: return {gx - r - 1, gy - r - 1, e, e};
    case 5: return {r + 1, 0, mx, e};
    case 6: return {r + 1, gy - r - 1, mx, e};
    case 7: return {0, r + 1, e, my};
    case 8: return {gx - r - 1, r + 1, e, my};
    default: return {r + 1, r + 1, mx, my};
  }
}

// Both signs are tested before the index is formed, because a negative column would otherwise
// alias a real block: (-1, 1) would become kGx - 1, the end of row 0. Rows are kGx apart whatever
// the actual grid width.
constexpr int32_t corner_block(int32_t cx, int32_t cy) { return (cx < 0 || cy < 0) ? -1 : cy * kGx + cx; }

struct lut_set {
  int32_t t[KVLLITE_SPF_LUTS][kBlocks];
};

// Table 0 holds the part of each block. Tables 1..5 serve the NOPAD mode and 6..10 the on-edge
// mode, each group being the next block followed by the four corners. As this runs at compile
// time, a write past the end of the visiting order would stop the build.
constexpr lut_set make_luts() {
  lut_set s{};
  auto& t = s.t;
  for (int32_t b = 0; b < kBlocks; ++b) t[0][b] = part_rule(b % kGx, b / kGx, kGx, kGy, kLutKs >> 1);
  // Visiting order: parts 1..9, rows of a part top down, columns left to right.
  std::array<int32_t, kBlocks> order{};
  int32_t n = 0;
  for (int32_t p = 1; p <= 9; ++p) {
    const part_box pb = part_rect(p, kGx, kGy, kLutKs);
    for (int32_t y = pb.y0; y < pb.y0 + pb.h; ++y)
      for (int32_t x = pb.x0; x < pb.x0 + pb.w; ++x) order[n++] = y * kGx + x;
  }
  for (int32_t i = 0; i < kBlocks; ++i) {
    // Entries are filed under the block being left, not the one being entered, so a single index
    // fetches the next centre and its corners.
    const int32_t b = order[i];
    // The last block leads back to block 0, which makes the walk a closed cycle.
    const int32_t nx = i + 1 < kBlocks ? order[i + 1] : 0;
    t[1][b] = t[6][b] = nx;
    for (int32_t m = 0; m < 2; ++m) {
      const kvllite_spf_window_t w =
          window_rule(nx % kGx, nx / kGx, kGx, kGy, kLutKs, m == 0 ? SPF_BOUND_OVER_EDGE_NOPAD : SPF_BOUND_ON_EDGE);
      const int32_t base = m == 0 ? 2 : 7;
      // The corners suit running sums: window total = first - second - third + fourth, with a
      // missing corner counting as zero. For centre (3, 3) and ks 5 the window is 1..5 both ways,
      // giving corners (5, 5), (5, 0), (0, 5) and (0, 0).
      t[base + 0][b] = corner_block(w.x2, w.y2);
      t[base + 1][b] = corner_block(w.x2, w.y1 - 1);
      t[base + 2][b] = corner_block(w.x1 - 1, w.y2);
      t[base + 3][b] = corner_block(w.x1 - 1, w.y1 - 1);
    }
  }
  return s;
}

constexpr lut_set kLuts = make_luts();

// Places one record at centre (x, y) with the window corners of the given
// mode; a corner outside the grid points at block 0 and is not read.
void place(kvllite_spf_coord_t* c, int32_t* map, int32_t stride, int32_t x, int32_t y, const kvllite_spf_window_t& w) {
  auto at = [&](int32_t bx, int32_t by) {
    // The clamp keeps the pointer within kBlocks blocks of the map even when the position has run
    // past the last row.
    const int32_t b = (bx < 0 || by < 0) ? 0 : std::clamp(by * kGx + bx, 0, kBlocks - 1);
    return map + static_cast<ptrdiff_t>(b) * stride;
  };
  c->center = at(x, y);
  c->corner[0] = at(w.x2, w.y2);
  c->corner[1] = at(w.x2, w.y1 - 1);
  c->corner[2] = at(w.x1 - 1, w.y2);
  c->corner[3] = at(w.x1 - 1, w.y1 - 1);
}

// Recomputes the records of both map kinds from one window, so they stay in step. A 3D map has
// KVLLITE_BCE_PTS_MAX values per block, a 2D map one. The counts are clamped because they index
// fixed arrays.
void place_all(kvllite_spf_helper_t* h, int32_t x, int32_t y, int32_t mode) {
  const kvllite_spf_window_t w = window_rule(x, y, h->gx, h->gy, h->ks, mode);
  for (int32_t i = 0; i < std::clamp(h->num3, 0, KVLLITE_SPF_MAPS_MAX); ++i)
    if (h->coord3d[i] != nullptr) place(h->coord3d[i], h->map3d[i], KVLLITE_BCE_PTS_MAX, x, y, w);
  for (int32_t i = 0; i < std::clamp(h->num2, 0, KVLLITE_SPF_MAPS_MAX); ++i)
    if (h->coord2d[i] != nullptr) place(h->coord2d[i], h->map2d[i], 1, x, y, w);
}

// Takes y before x. A bad part or centre returns 0 and leaves the previous position, part and
// records as they were, though is_cs is already set. On success the result is the mask of the
// part.
int32_t set_part(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, int32_t y, int32_t x, int32_t p, int32_t mode) {
  h->is_cs = 1;
  const bool outside = x < 0 || y < 0 || x >= h->gx || y >= h->gy;
  if (p >= KVLLITE_SPF_PARTS || p < 0) {
    if (outside) KVL_LOGC(cmn, "Error: Unsupport spf center coord:(%d, %d)\n", x, y);
    KVL_LOGC(cmn, "Error: Unsupport spf part idx:%d\n", p);
    return 0;
  }
  if (outside) {
    KVL_LOGC(cmn, "Error: Unsupport spf center coord:(%d, %d)\n", x, y);
    return 0;
  }
  h->start_x = h->cur_x = x;
  h->start_y = h->cur_y = y;
  h->part = p;
  // Part 0 is stored before it is refused, so the next mover sees it and restarts from block (0,
  // 0).
  if (p == 0) {
    KVL_LOGC(cmn, "Error: Unsupport spf part idx:%d\n", p);
    return 0;
  }
  place_all(h, x, y, mode);
  return spf_part_mask[p];
}

// The common start of every mover: recover at block (0, 0) when no centre
// was set, and refuse an unknown part.
bool mover_ready(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h) {
  // Recovery only sets the starting centre; the mover then still makes its own step, so a first
  // move to the right ends at (1, 0). If the grid size is negative, recovery sets nothing, and a
  // part of 0 is then refused by the range test below.
  if (h->is_cs == 0 || h->part == 0) {
    KVL_LOGC(cmn, "Warning access coord before setting center, set center to [0][0]\n");
    spfHelperSetPart_wp(cmn, h);
  }
  if (h->part < 1 || h->part > 9) {
    KVL_LOGC(cmn, "Error: Unsupport spf part idx:%d\n", h->part);
    return false;
  }
  return true;
}

// The part is not derived from the new position, and the position is not compared with the grid.
// The caller counts its steps and sets a new centre when it enters another part, otherwise the
// returned mask still describes the old one.
int32_t move_to(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, int32_t x, int32_t y, int32_t mode) {
  h->cur_x = x;
  h->cur_y = y;
  place_all(h, x, y, mode);
  (void)cmn;
  return spf_part_mask[h->part];
}

// Logs the centre and the first and third corners for six 3D and four 2D slots. Unused slots yield
// null, so the fixed argument list can be filled however many maps are registered.
void trace_first_col(const kvllite_cmn_t* cmn, const kvllite_spf_helper_t* h) {
  auto c3 = [&](int32_t i, int32_t j) -> const void* {
    if (i >= h->num3 || h->coord3d[i] == nullptr) return nullptr;
    return j == 0 ? h->coord3d[i]->center : h->coord3d[i]->corner[j == 1 ? 0 : 2];
  };
  auto c2 = [&](int32_t i, int32_t j) -> const void* {
    if (i >= h->num2 || h->coord2d[i] == nullptr) return nullptr;
    return j == 0 ? h->coord2d[i]->center : h->coord2d[i]->corner[j == 1 ? 0 : 2];
  };
  KVL_LOGC(cmn, "gx:%d, gy:%d, part:%d, coord3D: %p/%p/%p | %p/%p/%p | %p/%p/%p | %p/%p/%p | %p/%p/%p | %p/%p/%p\n",
           h->cur_y, h->cur_x, h->part, c3(0, 0), c3(0, 1), c3(0, 2), c3(1, 0), c3(1, 1), c3(1, 2), c3(2, 0), c3(2, 1),
           c3(2, 2), c3(3, 0), c3(3, 1), c3(3, 2), c3(4, 0), c3(4, 1), c3(4, 2), c3(5, 0), c3(5, 1), c3(5, 2));
  KVL_LOGC(cmn, "gx:%d, gy:%d, part:%d, coord2D: %p/%p/%p | %p/%p/%p | %p/%p/%p | %p/%p/%p\n", h->cur_y, h->cur_x,
           h->part, c2(0, 0), c2(0, 1), c2(0, 2), c2(1, 0), c2(1, 1), c2(1, 2), c2(2, 0), c2(2, 1), c2(2, 2), c2(3, 0),
           c2(3, 1), c2(3, 2));
}

}  // namespace

const int32_t (&spf_walker_luts)[KVLLITE_SPF_LUTS][KVLLITE_BLK_ROWS_MAX * KVLLITE_BLK_COLS_MAX] = kLuts.t;

kvllite_spf_window_t spf_window(int32_t x, int32_t y, int32_t gx, int32_t gy, int32_t ks, int32_t mode) {
  return window_rule(x, y, gx, gy, ks, mode);
}

int32_t spf_part_of(int32_t x, int32_t y, int32_t gx, int32_t gy, int32_t r) { return part_rule(x, y, gx, gy, r); }

// Resets the helper for a frame. Maps have to be added afterwards, since both lists are emptied
// here, and blend_curve is left untouched.
void spfHelperInit(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, const kvllite_prepro_stat_t* stat) {
  const int32_t k3 = bceint_rsv(cmn, 30, 14);
  const int32_t bm = bceint_rsv(cmn, 42, 0);
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(stat);
  h->ks = k3 != 0 ? 3 : 5;
  h->ks_half = h->ks >> 1;
  h->gx = g.gx;
  h->gy = g.gy;
  // The tables were built for the largest grid and a width of 5, so any other grid or the width of
  // 3 clears the mask.
  if (h->gx == kGx && h->gy == kGy && k3 == 0) {
    KVL_LOGC(cmn, "speedup lut valid\n");
    h->lut_mask = kLutMaskAll;
  } else {
    KVL_LOGC(cmn, "speedup lut invalid %d*%d/%d\n", h->gy, h->gx, h->ks);
    h->lut_mask = 0;
  }
  h->lut_part = spf_walker_luts[0];
  // Only a mode of 0 selects the on-edge tables. Any other value takes the NOPAD group, which
  // agrees with the fallback for unknown modes below.
  const int32_t first = bm == 0 ? 7 : 2;
  h->lut_next = spf_walker_luts[bm == 0 ? 6 : 1];
  for (int32_t i = 0; i < 4; ++i) h->lut_corner[i] = spf_walker_luts[first + i];
  if (bm == 0) {
    h->bound_mode = SPF_BOUND_ON_EDGE;
    KVL_LOGC(cmn, "bound mode %d SPF_BOUND_ON_EDGE\n", bm);
  } else if (bm == 1) {
    h->bound_mode = SPF_BOUND_OVER_EDGE_NOPAD;
    KVL_LOGC(cmn, "bound mode %d SPF_BOUND_OVER_EDGE_NOPAD\n", bm);
  } else {
    KVL_LOGC(cmn, "Error: Unsupport bound mode %d, switch to %d SPF_BOUND_OVER_EDGE_NOPAD\n", bm, 1);
    h->bound_mode = SPF_BOUND_OVER_EDGE_NOPAD;
  }
  h->num3 = h->num2 = 0;
  std::memset(h->map3d, 0, sizeof(h->map3d));
  std::memset(h->map2d, 0, sizeof(h->map2d));
  std::memset(h->coord3d, 0, sizeof(h->coord3d));
  std::memset(h->coord2d, 0, sizeof(h->coord2d));
  h->start_x = h->start_y = h->cur_x = h->cur_y = h->is_cs = h->part = 0;
  KVL_LOGC(cmn, "ks:(%d/%d), gx:%d, gy:%d, num3:%d, num2:%d, part:%d, is_cs:%d\n", h->ks, h->ks_half, h->gx, h->gy,
           h->num3, h->num2, h->part, h->is_cs);
}

namespace {
// Stores the two pointers without copying the data, so map and record must outlive their use
// through the helper. All checks run before the return, so one bad call can log several errors,
// and a refused map changes nothing.
void add_map(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, int32_t* map, kvllite_spf_coord_t* coord, bool is3d) {
  int32_t& num = is3d ? h->num3 : h->num2;
  bool ok = true;
  if (num >= KVLLITE_SPF_MAPS_MAX || num < 0) {
    if (is3d) {
      KVL_LOGC(cmn, "Error: 3D Map buffer full!\n");
    } else {
      KVL_LOGC(cmn, "Error: 2D Map buffer full!\n");
    }
    ok = false;
  }
  if (map == nullptr) {
    KVL_LOGC(cmn, "Error: map is nullptr_t!\n");
    ok = false;
  }
  if (coord == nullptr) {
    KVL_LOGC(cmn, "Error: coord is nullptr_t!\n");
    ok = false;
  }
  if (!ok) return;
  (is3d ? h->map3d : h->map2d)[num] = map;
  (is3d ? h->coord3d : h->coord2d)[num] = coord;
  // Until a centre is set, the record points at the start of the map, which keeps its pointers
  // valid.
  coord->center = map;
  for (auto& c : coord->corner) c = map;
  ++num;
  // The new record has not been placed yet, so a centre set earlier no longer holds for all maps.
  h->is_cs = 0;
  if (is3d) {
    KVL_LOGC(cmn, "3d map %p added, coord %p, ks:(%d/%d), gx:%d, gy:%d, num3:%d, num2:%d, part:%d, is_cs:%d\n",
             static_cast<void*>(map), static_cast<void*>(coord), h->ks, h->ks_half, h->gx, h->gy, h->num3, h->num2,
             h->part, h->is_cs);
  } else {
    KVL_LOGC(cmn, "2d map %p added, coord %p, ks:(%d/%d), gx:%d, gy:%d, num3:%d, num2:%d, part:%d, is_cs:%d\n",
             static_cast<void*>(map), static_cast<void*>(coord), h->ks, h->ks_half, h->gx, h->gy, h->num3, h->num2,
             h->part, h->is_cs);
  }
}
}  // namespace

void spfHelperAddMap3D(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, int32_t* map, kvllite_spf_coord_t* coord) {
  add_map(cmn, h, map, coord, true);
}
void spfHelperAddMap2D(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, int32_t* map, kvllite_spf_coord_t* coord) {
  add_map(cmn, h, map, coord, false);
}

// Replaces curves A and weights W in place by running sums over all blocks up and to the left, A
// becoming the sum of W * A. With A 3 and W 2 everywhere and aw 0, block (0, 0) gets 6, its right
// and lower neighbours 12, and (1, 1) gets 6 + 12 + 12 - 6 = 24. A second run on the same arrays
// would sum the sums.
void spfHelperPresum(kvllite_spf_helper_t* h, const kvllite_prepro_stat_t* stat, int32_t gy, int32_t gx, int32_t* A,
                     int32_t* W, int32_t aw) {
  const int32_t bins = std::clamp(kvllite_bce_grid_read(stat).bins, 0, KVLLITE_BCE_PTS_MAX);
  gy = std::clamp(gy, 0, kGy);
  gx = std::clamp(gx, 0, kGx);
  auto idx = [](int32_t x, int32_t y, int32_t k) { return (y * kGx + x) * KVLLITE_BCE_PTS_MAX + k; };
  for (int32_t y = 0; y < gy; ++y) {
    for (int32_t x = 0; x < gx; ++x) {
      for (int32_t k = 0; k < bins; ++k) {
        // Sums in 64 bits, narrowed once: identical for tuning inside the
        // design, held instead of wrapped beyond it.
        int64_t a = int64_t{W[idx(x, y, k)]} * A[idx(x, y, k)];
        // The block's own values are read before they are overwritten, while the left and upper
        // neighbours must already be sums; the row by row order guarantees both.
        int64_t w = W[idx(x, y, k)];
        if (x > 0) a += A[idx(x - 1, y, k)], w += W[idx(x - 1, y, k)];
        if (y > 0) a += A[idx(x, y - 1, k)], w += W[idx(x, y - 1, k)];
        // The upper left area is contained in both the left and the upper sum, so it is taken off
        // once.
        if (x > 0 && y > 0) a -= A[idx(x - 1, y - 1, k)], w -= W[idx(x - 1, y - 1, k)];
        // Adds blend_curve with weight aw once per block, so it spreads through the sums like a
        // further curve: a window of 9 blocks carries it with weight 9 * aw. The curve has to be
        // filled before this call.
        if (aw != 0) {
          a += int64_t{aw} * h->blend_curve[k];
          w += aw;
        }
        A[idx(x, y, k)] = kvllite_sat_i32(a);
        W[idx(x, y, k)] = kvllite_sat_i32(w);
      }
    }
  }
}

// The setters and step movers take the window mode from the function called, not from bound_mode,
// so a sweep should stay within one family, nonpad or bound, to keep its windows consistent.
int32_t spfHelperSetPart_nonpad_wp(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, int32_t y, int32_t x,
                                   int32_t part) {
  return set_part(cmn, h, y, x, part, SPF_BOUND_OVER_EDGE_NOPAD);
}
int32_t spfHelperSetPart_bound_wp(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h, int32_t y, int32_t x,
                                  int32_t part) {
  return set_part(cmn, h, y, x, part, SPF_BOUND_ON_EDGE);
}
int32_t spfHelperMoveRight_nonpad(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h) {
  if (!mover_ready(cmn, h)) return 0;
  return move_to(cmn, h, h->cur_x + 1, h->cur_y, SPF_BOUND_OVER_EDGE_NOPAD);
}
int32_t spfHelperMoveRight_bound(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h) {
  if (!mover_ready(cmn, h)) return 0;
  return move_to(cmn, h, h->cur_x + 1, h->cur_y, SPF_BOUND_ON_EDGE);
}
// Returns to the column of the last set centre and keeps the row, so a sweep over a part pairs it
// with a move down to begin the next row.
int32_t spfHelperMove2FstCol_nonpad(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h) {
  if (!mover_ready(cmn, h)) return 0;
  const int32_t m = move_to(cmn, h, h->start_x, h->cur_y, SPF_BOUND_OVER_EDGE_NOPAD);
  trace_first_col(cmn, h);
  return m;
}
int32_t spfHelperMove2FstCol_bound(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h) {
  if (!mover_ready(cmn, h)) return 0;
  return move_to(cmn, h, h->start_x, h->cur_y, SPF_BOUND_ON_EDGE);
}
int32_t spfHelperMoveDown_nonpad(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h) {
  if (!mover_ready(cmn, h)) return 0;
  return move_to(cmn, h, h->cur_x, h->cur_y + 1, SPF_BOUND_OVER_EDGE_NOPAD);
}
int32_t spfHelperMoveDown_bound(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h) {
  if (!mover_ready(cmn, h)) return 0;
  return move_to(cmn, h, h->cur_x, h->cur_y + 1, SPF_BOUND_ON_EDGE);
}

// Steps along the visiting order of the tables, part by part and not row by row across the grid,
// and updates the part itself. It does not look at lut_mask, so the caller must use it only on the
// full grid with a width of 5. start_x is not updated either, so a later return to the first
// column uses the centre set before the walk.
void spfHelperMoveNext(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h) {
  if (h->is_cs == 0 || h->part == 0) {
    KVL_LOGC(cmn, "Warning access coord before setting center, set center to [0][0]\n");
    spfHelperSetPart_wp(cmn, h);
  }
  // The helper's own tables, whatever a restored dump left in the pointers.
  const int32_t bm = h->bound_mode == SPF_BOUND_ON_EDGE ? 0 : 1;
  const int32_t* next = spf_walker_luts[bm == 0 ? 6 : 1];
  const int32_t* part = spf_walker_luts[0];
  // The clamp keeps the table index in range if the stored position lies outside the grid.
  const int32_t b = std::clamp(h->cur_y * kGx + h->cur_x, 0, kBlocks - 1);
  const int32_t n = next[b];
  const int32_t p = part[n];
  if (p >= KVLLITE_SPF_PARTS) {
    KVL_LOGC(cmn, "Unsupport spf part idx:%d\n", p);
    return;
  }
  h->part = p;
  h->cur_x = n % kGx;
  h->cur_y = n / kGx;
  const int32_t first = bm == 0 ? 7 : 2;
  auto set = [&](kvllite_spf_coord_t* c, int32_t* map, int32_t stride) {
    c->center = map + static_cast<ptrdiff_t>(n) * stride;
    for (int32_t i = 0; i < 4; ++i) {
      // Indexed by the old block b, while the centre above uses the new block n, because the
      // tables store the corners of the block to come. A negative entry falls back to block 0.
      const int32_t cb = spf_walker_luts[first + i][b];
      c->corner[i] = map + static_cast<ptrdiff_t>(cb < 0 ? 0 : cb) * stride;
    }
  };
  for (int32_t i = 0; i < std::clamp(h->num3, 0, KVLLITE_SPF_MAPS_MAX); ++i)
    if (h->coord3d[i] != nullptr) set(h->coord3d[i], h->map3d[i], KVLLITE_BCE_PTS_MAX);
  for (int32_t i = 0; i < std::clamp(h->num2, 0, KVLLITE_SPF_MAPS_MAX); ++i)
    if (h->coord2d[i] != nullptr) set(h->coord2d[i], h->map2d[i], 1);
}

// Fallback centre at block (0, 0) in part 1. With ks 5 the first corner lands on (2, 2), the same
// block as the clipped window of the NOPAD mode gives there.
void spfHelperSetPart_wp(const kvllite_cmn_t* cmn, kvllite_spf_helper_t* h) {
  if (h->gx < 0 || h->gy < 0) {
    KVL_LOGC(cmn, "Error: Unsupport spf center coord:(%d, %d)\n", 0, 0);
    return;
  }
  h->is_cs = 1;
  h->start_x = h->start_y = h->cur_x = h->cur_y = 0;
  h->part = 1;
  const int32_t r = h->ks_half;
  const kvllite_spf_window_t w{-r, r, -r, r};  // corners 1..3 fall outside and are not read
  for (int32_t i = 0; i < std::clamp(h->num3, 0, KVLLITE_SPF_MAPS_MAX); ++i)
    if (h->coord3d[i] != nullptr) place(h->coord3d[i], h->map3d[i], KVLLITE_BCE_PTS_MAX, 0, 0, w);
  for (int32_t i = 0; i < std::clamp(h->num2, 0, KVLLITE_SPF_MAPS_MAX); ++i)
    if (h->coord2d[i] != nullptr) place(h->coord2d[i], h->map2d[i], 1, 0, 0, w);
}
