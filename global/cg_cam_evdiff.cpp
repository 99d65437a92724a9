/*
 * Computes cam_cam_evdiff, the factor by which the current camera B is brighter than the previous
 * camera A, each measured through its own ILTM curve. calc_cam_cam_evdiff compares the histograms
 * already stored in the state, while cal_cam_roi_evdiff compares the area both views share, using
 * the small maps. In the second path windows become pixel rectangles, are moved to a common origin
 * and clipped, and one camera's map is measured under the overlap while the other's is averaged
 * whole. A's map is read only inside a visitor run by the registered accessor. A missing
 * measurement becomes a mean of 0, which turns into the neutral ratio 1.
 */
#include "global/cg_cam_evdiff.h"

#include <atomic>
#include <cmath>

#include "global/dwg_log.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "prepro/stat.h"

namespace {

// Null until an accessor is registered, and null means that A's map counts as missing.
std::atomic<kvllite_cg_sync_map_access_fn> g_sync_map_access{nullptr};

constexpr int32_t kFallbackW = 1920;  // image extent when the caller gives none
constexpr int32_t kFallbackH = 1080;

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Takes its arguments in the order of hist_accumulate, so the pairs a0..a1 and b0..b1 are the
// first and second axis there too.
void log_rect(const kvllite_cmn_t* cmn, int32_t n, int32_t m, int32_t e1, int32_t e2, int32_t a0, int32_t a1,
              int32_t b0, int32_t b1) {
  AEU_LOGC(cmn, "[hist_algo] src_height: %d, src_width: %d, origin_y: %d, origin_x: %d\n", n, m, 0, 0);
  AEU_LOGC(cmn, "[hist_algo] src_top: %d, src_bottom: %d, src_left: %d, src_right: %d\n", 0, e1, 0, e2);
  AEU_LOGC(cmn, "[hist_algo] dst_top: %d, dst_bottom: %d, dst_left: %d, dst_right: %d\n", a0, a1, b0, b1);
  AEU_LOGC(cmn,
           "[hist_algo] src_top:%d,src_bottom:%d,src_left:%d,src_right:%d,dst_top:%d,dst_bottom:%d,dst_left:%d,"
           "dst_right:%d\n",
           0, e1, 0, e2, a0, a1, b0, b1);
}

// Cell range of [c0, c1) on an axis of cells of size s, clamped to 0..n-1.
void cell_range(int32_t c0, int32_t c1, float s, int32_t n, int32_t* i0, int32_t* i1) {
  *i0 = clampi(kvllite_sat_f2i(std::floor(static_cast<float>(c0) / s)), 0, n - 1);
  // c1 is exclusive, so the last cell is the ceiling minus one: with s = 10, c0 = 23 and c1 = 47
  // the range is cells 2 to 4. The subtraction is done in 64 bits because the saturated conversion
  // may return the smallest int32.
  const int64_t last = static_cast<int64_t>(kvllite_sat_f2i(std::ceil(static_cast<float>(c1) / s))) - 1;
  *i1 = last < 0 ? 0 : (last > n - 1 ? n - 1 : static_cast<int32_t>(last));
}

// Covered shares of the first and last cell of [c0, c1).
void edge_shares(int32_t c0, int32_t c1, float s, float* r0, float* r1) {
  // A share is the part of a cell's width that lies inside the range. With s = 10 and the range
  // 23..78, the first cell gets (10 - 3) / 10 = 0.7 and the last 8 / 10 = 0.8; with the four full
  // cells between them that makes 5.5 cells, which is 55 / 10.
  const float f0 = static_cast<float>(c0);
  const float f1 = static_cast<float>(c1);
  // fmod keeps the sign of its first operand, so negative coordinates are measured from their
  // magnitude. For c0 = -3 and s = 10 the cell is -10..0 and 0.3 of it is covered.
  if (c0 < 0 && std::fmod(-f0, s) != 0.0f) {
    *r0 = std::fmod(-f0, s) / s;
  } else {
    *r0 = (s - std::fmod(f0, s)) / s;
  }
  // The mirror case of the start: an end at -3 covers -10..-3 of its cell, a share of 0.7.
  if (c1 < 0 && std::fmod(-f1, s) != 0.0f) {
    *r1 = 1.0f - std::fmod(-f1, s) / s;
  } else {
    // An end exactly on a cell border has remainder 0 but covers its last cell fully, because
    // cell_range puts that border in the cell before it.
    const float rem = std::fmod(f1, s);
    *r1 = rem == 0.0f ? 1.0f : rem / s;
  }
}

// Widens an axis whose cell range spans fewer than 4 cells to three cells
// around its middle, so that a tiny rectangle still measures a stable level.
bool protect_range(const kvllite_cmn_t* cmn, const char* what, int32_t* c0, int32_t* c1, int32_t extent, float s,
                   int32_t n, int32_t* i0, int32_t* i1) {
  // The test is on the index difference, so a range of four cells, with difference 3, is replaced
  // as well; five cells or more are left as they are.
  if (*i1 - *i0 >= 4) return false;
  // The sum is formed in 64 bits so that two large coordinates cannot overflow. With s = 10 and
  // 23..47 the middle is 35, the new range is 20..50 and the cells are 2 to 4. Near the image
  // border the clamp to 0..extent can leave fewer.
  const int32_t mid = static_cast<int32_t>((static_cast<int64_t>(*c0) + *c1) / 2);
  *c0 = clampi(kvllite_sat_f2i(static_cast<float>(mid) - 1.5f * s), 0, extent);
  *c1 = clampi(kvllite_sat_f2i(static_cast<float>(mid) + 1.5f * s), 0, extent);
  // The indices must follow the new coordinates, and the caller's bounds are changed too, because
  // edge_shares reads them afterwards.
  cell_range(*c0, *c1, s, n, i0, i1);
  AEU_LOGC(cmn, "%s range protection\n", what);
  return true;
}

// Adds the weight w of the cell in column i and row j to the bin of its level. The sampler takes
// the row before the column, hence the swapped order in the call.
void add_cell(const uint16_t* map, int32_t n, int32_t i, int32_t j, float w, float* hist) {
  uint32_t level = kvllite_slm_sample(map, static_cast<uint32_t>(n), static_cast<uint32_t>(j),
                                      static_cast<uint32_t>(i));
  // Each bin holds four levels, which matches cg_hist_iltm_mean reading bin k as level 4k. Level
  // 403 goes to bin 100, and levels past the last bin are counted in it.
  uint32_t bin = level >> 2;
  if (bin > KVLLITE_CG_FINE_BINS - 1) bin = KVLLITE_CG_FINE_BINS - 1;
  hist[bin] += w;
}

// Mean of every cell of a map through an ILTM curve; 0 when missing.
float map_iltm_mean(const uint16_t* map, uint32_t wd, uint32_t ht, const int32_t* iltm_x, const int32_t* iltm_y) {
  // Returning 0 here lets ratio_or_one treat an absent or empty map as no measurement, and it also
  // keeps the final division from having a zero count.
  if (map == nullptr || wd == 0 || ht == 0) return 0.0f;
  float sum = 0.0f;
  for (uint32_t r = 0; r < ht; ++r) {
    for (uint32_t c = 0; c < wd; ++c) {
      // The curve is applied to each cell before averaging. Since the curve need not be linear,
      // the curve value of the average level could differ from this mean.
      sum += static_cast<float>(
          lut_interp_int(iltm_x, iltm_y, static_cast<int32_t>(kvllite_slm_sample(map, wd, r, c)), KVLLITE_ILTM_PT_NUM));
    }
  }
  // The cell count is multiplied in 64 bits so that wd * ht cannot wrap.
  return sum / static_cast<float>(static_cast<uint64_t>(wd) * ht);
}

// Returns b / a, for example 1.5 for b = 600 and a = 400. A zero or non-finite mean on either side
// gives 1, meaning no brightness difference, so a failed measurement does not shift the result.
float ratio_or_one(float b, float a) {
  if (!(a != 0.0f) || !(b != 0.0f) || !std::isfinite(a) || !std::isfinite(b)) return 1.0f;
  const float r = b / a;
  // Two finite means can still overflow when a is tiny, so the quotient is checked as well.
  return std::isfinite(r) ? r : 1.0f;
}

// Pixel edges with bottom and right exclusive, as cell_range expects of its upper bound.
struct Rect {
  int32_t top, bottom, left, right;
};

// A window in 1/4096 of an image of w x h pixels.
Rect window_pixels(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t img_w, int32_t img_h) {
  // With an image 4000 wide, x0 = 1024 and w = 2048 give left = 1000 and right = 3000. The far
  // edges are scaled from x0 + w and y0 + h, summed in 64 bits, rather than by adding a separately
  // truncated size.
  const float sx = static_cast<float>(img_w) / 4096.0f;
  const float sy = static_cast<float>(img_h) / 4096.0f;
  Rect r;
  r.top = kvllite_sat_f2i(static_cast<float>(y0) * sy);
  r.bottom = kvllite_sat_f2i(static_cast<float>(static_cast<int64_t>(y0) + h) * sy);
  r.left = kvllite_sat_f2i(static_cast<float>(x0) * sx);
  r.right = kvllite_sat_f2i(static_cast<float>(static_cast<int64_t>(x0) + w) * sx);
  return r;
}

// A window in 1/4096 mapped into an alignment window.
Rect window_mapped(int32_t x0, int32_t y0, int32_t w, int32_t h, const kvllite_cg_fov_win_t& win) {
  // The alignment window's edges are inclusive, so its size needs the + 1. For left = 500 and
  // right = 1523 the width is 1024, and a window with x0 = 1024 and w = 2048 maps to 756..1268.
  const float fh = static_cast<float>(static_cast<int64_t>(win.bottom) - win.top + 1);
  const float fw = static_cast<float>(static_cast<int64_t>(win.right) - win.left + 1);
  Rect r;
  r.top = kvllite_sat_f2i(static_cast<float>(y0) / 4096.0f * fh + static_cast<float>(win.top));
  r.bottom = kvllite_sat_f2i(static_cast<float>(static_cast<int64_t>(y0) + h) / 4096.0f * fh +
                             static_cast<float>(win.top));
  r.left = kvllite_sat_f2i(static_cast<float>(x0) / 4096.0f * fw + static_cast<float>(win.left));
  r.right = kvllite_sat_f2i(static_cast<float>(static_cast<int64_t>(x0) + w) / 4096.0f * fw +
                            static_cast<float>(win.left));
  return r;
}

// Both rectangles moved by the reference rectangle's top-left corner.
void shift_to_origin(Rect* ref, Rect* mapped) {
  // The corner is copied first because ref is overwritten before mapped is moved, and both must
  // move by the same amount. A reference of 200..800 and a mapped range of 350..600 become 0..600
  // and 150..400.
  const int32_t dy = ref->top;
  const int32_t dx = ref->left;
  *ref = Rect{0, kvllite_sat_i32(static_cast<int64_t>(ref->bottom) - dy), 0,
              kvllite_sat_i32(static_cast<int64_t>(ref->right) - dx)};
  mapped->top = kvllite_sat_i32(static_cast<int64_t>(mapped->top) - dy);
  mapped->bottom = kvllite_sat_i32(static_cast<int64_t>(mapped->bottom) - dy);
  mapped->left = kvllite_sat_i32(static_cast<int64_t>(mapped->left) - dx);
  mapped->right = kvllite_sat_i32(static_cast<int64_t>(mapped->right) - dx);
}

// The mapped rectangle held inside the shifted reference rectangle.
void protect(const Rect& ref, Rect* mapped) {
  // The lower limits below are plain zeros, so this must run after shift_to_origin has put the
  // reference corner at (0, 0).
  if (mapped->bottom > ref.bottom) mapped->bottom = ref.bottom;
  if (mapped->right > ref.right) mapped->right = ref.right;
  if (mapped->top < 0) mapped->top = 0;
  if (mapped->left < 0) mapped->left = 0;
}

// Carries the inputs and the result through the accessor's untyped ctx pointer. The mean starts at
// 0 and stays there if the visitor does not run.
struct TeleCtx {
  const kvllite_cmn_t* cmn;
  const kvllite_cg_cross_data_t* cross;
  int32_t img_w, img_h;
  Rect rect;
  float mean;
};

// Measures A's map under the overlap rectangle while the accessor keeps the map valid. The pointer
// is not kept; only the mean leaves through the context.
void tele_visit(const uint16_t* map, uint32_t wd, uint32_t ht, void* p) {
  TeleCtx* c = static_cast<TeleCtx*>(p);
  float hist[KVLLITE_CG_FINE_BINS] = {};
  // The first axis of hist_accumulate is horizontal, so left and right come before top and bottom.
  hist_accumulate(c->cmn, map, static_cast<int32_t>(wd), static_cast<int32_t>(ht), c->img_w, c->img_h, c->rect.left,
                  c->rect.right, c->rect.top, c->rect.bottom, hist);
  c->mean = cg_hist_iltm_mean(hist, c->cross->sync_iltm_curve_x, c->cross->sync_iltm_curve_y);
}

struct WideCtx {
  const kvllite_cg_cross_data_t* cross;
  float mean;
};

// When switching to the wide camera, A's whole map is the overlap, so no rectangle is needed.
void wide_visit(const uint16_t* map, uint32_t wd, uint32_t ht, void* p) {
  WideCtx* c = static_cast<WideCtx*>(p);
  c->mean = map_iltm_mean(map, wd, ht, c->cross->sync_iltm_curve_x, c->cross->sync_iltm_curve_y);
}

}  // namespace

// The release store pairs with the acquire load in cal_cam_roi_evdiff, so a thread that sees the
// pointer also sees what was written before it was registered. Passing null makes A's map count as
// missing again.
void kvllite_cg_set_sync_map_access(kvllite_cg_sync_map_access_fn fn) {
  g_sync_map_access.store(fn, std::memory_order_release);
}

// Each cell under the rectangle is counted with the share of its area that is covered. The steps
// depend on each other: bounds are replaced first, then cell sizes and index ranges are found,
// short ranges are widened, and only then are the edge shares taken. On an early return hist is
// left unchanged.
void hist_accumulate(const kvllite_cmn_t* cmn, const uint16_t* map, int32_t n, int32_t m, int32_t e1, int32_t e2,
                     int32_t a0, int32_t a1, int32_t b0, int32_t b1, float* hist) {
  if (map == nullptr) {
    AEU_LOGC(cmn, "small map unavailable\n\n");
    return;
  }
  AEU_LOGC(cmn, "Before\n");
  log_rect(cmn, n, m, e1, e2, a0, a1, b0, b1);
  // A zero far edge triggers this as much as a zero extent does. Extents and far edges are
  // replaced together so that they stay consistent, while a0 and b0 keep the caller's values.
  if (e1 == 0 || e2 == 0 || a1 == 0 || b1 == 0) {
    e1 = kFallbackW;
    e2 = kFallbackH;
    a1 = kFallbackW;
    b1 = kFallbackH;
    AEU_LOGC(cmn, "After error handling\n");
    log_rect(cmn, n, m, e1, e2, a0, a1, b0, b1);
  }
  if (n <= 0 || m <= 0) {
    AEU_LOGC(cmn, "Error: src_height or src_width is 0\n");
    return;
  }
  // Image pixels per map cell on each axis; the check above keeps n and m from being zero here. An
  // image 1920 wide over 64 cells gives 30 pixels per cell.
  const float s1 = static_cast<float>(e1) / static_cast<float>(n);
  const float s2 = static_cast<float>(e2) / static_cast<float>(m);
  if (!(s1 > 0.0f) || !(s2 > 0.0f)) return;  // a negative extent covers nothing
  int32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
  cell_range(a0, a1, s1, n, &i0, &i1);
  cell_range(b0, b1, s2, m, &j0, &j1);
  AEU_LOGC(cmn, "[hist_algo] y_idx:%d~%d x_idx:%d~%d\n", i0, i1, j0, j1);
  // The axes are widened independently, so a narrow but tall rectangle changes only in its short
  // direction.
  if (protect_range(cmn, "y", &a0, &a1, e1, s1, n, &i0, &i1)) {
    AEU_LOGC(cmn, "[hist_algo] y_idx:%d~%d x_idx:%d~%d\n", i0, i1, j0, j1);
  }
  if (protect_range(cmn, "x", &b0, &b1, e2, s2, m, &j0, &j1)) {
    AEU_LOGC(cmn, "[hist_algo] y_idx:%d~%d x_idx:%d~%d\n", i0, i1, j0, j1);
  }
  float r0 = 0.0f, r1 = 0.0f, c0 = 0.0f, c1 = 0.0f;
  // These read a0..b1 after a possible widening, so the shares belong to the final index ranges.
  edge_shares(a0, a1, s1, &r0, &r1);
  edge_shares(b0, b1, s2, &c0, &c1);
  AEU_LOGC(cmn, "[hist_algo] ratio_row1:%.2f  ratio_rown:%.2f  ratio_column1:%.2f  ratio_columnn:%.2f\n", r0, r1, c0,
           c1);
  // Corners, edges, inner cells; a single-cell range takes both ends.
  add_cell(map, n, i0, j0, r0 * c0, hist);
  // A corner cell is cut on both axes, so its weight is the product of two shares: 0.7 across and
  // 0.8 down give 0.56 of a cell.
  add_cell(map, n, i1, j0, r1 * c0, hist);
  add_cell(map, n, i0, j1, r0 * c1, hist);
  add_cell(map, n, i1, j1, r1 * c1, hist);
  // Cells between the corners are cut on one axis only and take that axis's share alone.
  for (int32_t j = j0 + 1; j < j1; ++j) {
    add_cell(map, n, i0, j, r0, hist);
    add_cell(map, n, i1, j, r1, hist);
  }
  for (int32_t i = i0 + 1; i < i1; ++i) {
    add_cell(map, n, i, j0, c0, hist);
    add_cell(map, n, i, j1, c1, hist);
    // Inner cells of this column in the same order, one map row apart.
    const uint16_t* p = map + static_cast<size_t>(j0 + 1) * static_cast<uint32_t>(n) + static_cast<uint32_t>(i);
    // Stepping by n moves down one row in the row-major map. These cells are fully covered and
    // count as 1, and their binning must stay the same as in add_cell.
    for (int32_t j = j0 + 1; j < j1; ++j, p += n) {
      uint32_t bin = static_cast<uint32_t>(*p) >> 2;
      if (bin > KVLLITE_CG_FINE_BINS - 1) bin = KVLLITE_CG_FINE_BINS - 1;
      hist[bin] += 1.0f;
    }
  }
}

float cg_hist_iltm_mean(const float* hist, const int32_t* iltm_x, const int32_t* iltm_y) {
  float sum = 0.0f;
  float cnt = 0.0f;
  for (int32_t k = 0; k < KVLLITE_CG_FINE_BINS; ++k) {
    // An empty bin adds nothing to either sum, so the curve lookup is skipped.
    if (hist[k] == 0.0f) continue;
    sum += hist[k] * static_cast<float>(lut_interp_int(iltm_x, iltm_y, 4 * k, KVLLITE_ILTM_PT_NUM));
    cnt += hist[k];
  }
  // An empty histogram gives 0, which ratio_or_one later turns into the neutral ratio.
  return cnt == 0.0f ? 0.0f : sum / cnt;
}

// Needs both cameras' fine histograms and curves to be in the state already. It leaves is_to_wide
// as it was.
void calc_cam_cam_evdiff(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st) {
  const kvllite_cg_cross_data_t& x = st->cross;
  AEU_LOGC(cmn, "[SAT_debug] (Before iltm) A avg_brightness <-> B avg_brightness = %d <-> %d\n",
           x.sync_avg_brightness, st->avg_brightness);
  // A's histogram goes through A's curve and B's through B's, so the ratio compares levels after
  // tone mapping and not raw input.
  const float a_avg = cg_hist_iltm_mean(x.sync_hist_from_kvlso_float, x.sync_iltm_curve_x, x.sync_iltm_curve_y);
  const float b_avg = cg_hist_iltm_mean(st->hist_from_kvlso_float, st->iltm_curve_x, st->iltm_curve_y);
  AEU_LOGC(cmn, "[SAT_debug] ( After iltm) A avg_brightness <-> B avg_brightness = %.2f <-> %.2f\n", a_avg, b_avg);
  st->cam_cam_evdiff = ratio_or_one(b_avg, a_avg);
  AEU_LOGC(cmn, "[SAT_debug] cam_cam_evdiff(%.2f) = b_avg_brightness(%.2f) / a_avg_brightness(%.2f)\n",
           st->cam_cam_evdiff, b_avg, a_avg);
}

// The camera with the narrower view is averaged over its whole map, and the other is measured only
// where that view falls. The result is B over A in both directions.
void cal_cam_roi_evdiff(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const kvllite_cg_roi_in_t& in) {
  const kvllite_cg_cross_data_t& x = st->cross;
  const kvllite_cg_fov_win_t& mw = in.master;
  const kvllite_cg_fov_win_t& sw = in.slave;
  AEU_LOGC(cmn, "master_fov (top,bottom,left,right)=(%d,%d,%d,%d)/(%d,%d)\n", mw.top, mw.bottom, mw.left, mw.right,
           mw.full_height, mw.full_width);
  AEU_LOGC(cmn, "slave_fov  (top,bottom,left,right)=(%d,%d,%d,%d)/(%d,%d)\n", sw.top, sw.bottom, sw.left, sw.right,
           sw.full_height, sw.full_width);
  AEU_LOGC(cmn, "A in_crop (top,bottom,left,right)=(%d,%d,%d,%d)/(4096,4096)\n", x.sync_in_crop_y_start,
           kvllite_sat_i32(static_cast<int64_t>(x.sync_in_crop_y_start) + x.sync_in_crop_y_height),
           x.sync_in_crop_x_start,
           kvllite_sat_i32(static_cast<int64_t>(x.sync_in_crop_x_start) + x.sync_in_crop_x_width));
  AEU_LOGC(cmn, "B in_crop (top,bottom,left,right)=(%d,%d,%d,%d)/(4096,4096)\n", in.kvl_y0,
           kvllite_sat_i32(static_cast<int64_t>(in.kvl_y0) + in.kvl_h), in.kvl_x0,
           kvllite_sat_i32(static_cast<int64_t>(in.kvl_x0) + in.kvl_w));
  // The master window lies in A's image with inclusive edges. If it spans the full height, for
  // example top 0 and bottom 2999 of 3000, B is taken to be the wider camera. The sum is done in
  // 64 bits.
  st->is_to_wide = (static_cast<int64_t>(mw.bottom) + 1 - mw.top == mw.full_height) ? 1 : 0;
  // Loaded once, so the null check and the call use the same pointer even if another thread
  // registers a new accessor in between.
  const kvllite_cg_sync_map_access_fn access = g_sync_map_access.load(std::memory_order_acquire);
  float a_avg = 0.0f;
  float b_avg = 0.0f;
  if (st->is_to_wide != 0) {
    AEU_LOGC(cmn, "To wide\n");
    Rect b = window_pixels(in.kvl_x0, in.kvl_y0, in.kvl_w, in.kvl_h, sw.full_width, sw.full_height);
    AEU_LOGC(cmn, "p1 crop B (top,bottom,left,right)=(%d,%d,%d,%d)/(%d,%d)\n", b.top, b.bottom, b.left, b.right,
             sw.full_height, sw.full_width);
    Rect a = window_mapped(x.sync_in_crop_x_start, x.sync_in_crop_y_start, x.sync_in_crop_x_width,
                           x.sync_in_crop_y_height, sw);
    AEU_LOGC(cmn, "extrinsic*p1_crop A (top,bottom,left,right)=(%d,%d,%d,%d)/(%d,%d)\n", a.top, a.bottom, a.left,
             a.right, sw.full_height, sw.full_width);
    AEU_LOGC(cmn, "After shifting to (0,0)\n");
    // B's map starts at the corner of B's crop, so A's rectangle must be relative to that corner
    // before it can select cells.
    shift_to_origin(&b, &a);
    AEU_LOGC(cmn, "p1 crop B (top,bottom,left,right)=(%d,%d,%d,%d)\n", b.top, b.bottom, b.left, b.right);
    AEU_LOGC(cmn, "extrinsic_p1_crop (top,bottom,left,right)=(%d,%d,%d,%d)\n", a.top, a.bottom, a.left, a.right);
    protect(b, &a);
    AEU_LOGC(cmn, "[protect] p1 crop B (top,bottom,left,right)=(%d,%d,%d,%d)\n", b.top, b.bottom, b.left, b.right);
    AEU_LOGC(cmn, "[protect] extrinsic_p1_crop (top,bottom,left,right)=(%d,%d,%d,%d)\n", a.top, a.bottom, a.left,
             a.right);
    // The mapped rectangle lies in B's p1-crop rectangle, so that rectangle
    // is the image the map spans.
    float hist[KVLLITE_CG_FINE_BINS] = {};
    // After the shift, b.right and b.bottom are the width and height of B's crop, which serve as
    // the image extents.
    hist_accumulate(cmn, in.map, static_cast<int32_t>(in.map_wd), static_cast<int32_t>(in.map_ht), b.right, b.bottom,
                    a.left, a.right, a.top, a.bottom, hist);
    b_avg = cg_hist_iltm_mean(hist, st->iltm_curve_x, st->iltm_curve_y);
    WideCtx ctx{&x, 0.0f};
    // Without an accessor, or when it returns 0, a_avg stays 0 and the ratio below becomes 1.
    if (access != nullptr && access(cmn, &x, wide_visit, &ctx) != 0) a_avg = ctx.mean;
    st->cam_cam_evdiff = ratio_or_one(b_avg, a_avg);
    AEU_LOGC(cmn, "cam_cam_evdiff(%.2f) = b_avg_brightness(%.0f) / a_avg_brightness(%.0f)\n", st->cam_cam_evdiff,
             b_avg, a_avg);
  } else {
    AEU_LOGC(cmn, "To tele\n");
    Rect a = window_pixels(x.sync_in_crop_x_start, x.sync_in_crop_y_start, x.sync_in_crop_x_width,
                           x.sync_in_crop_y_height, mw.full_width, mw.full_height);
    AEU_LOGC(cmn, "p1 crop A (top,bottom,left,right)=(%d,%d,%d,%d)/(%d,%d)\n", a.top, a.bottom, a.left, a.right,
             mw.full_height, mw.full_width);
    // The roles are swapped here: A's crop is the reference, and B's window is placed in A's image
    // through the master window.
    Rect b = window_mapped(in.kvl_x0, in.kvl_y0, in.kvl_w, in.kvl_h, mw);
    AEU_LOGC(cmn, "extrinsic*p1_crop B (top,bottom,left,right)=(%d,%d,%d,%d)/(%d,%d)\n", b.top, b.bottom, b.left,
             b.right, mw.full_height, mw.full_width);
    AEU_LOGC(cmn, "After shifting to (0,0)\n");
    shift_to_origin(&a, &b);
    AEU_LOGC(cmn, "p1 crop A (top,bottom,left,right)=(%d,%d,%d,%d)\n", a.top, a.bottom, a.left, a.right);
    AEU_LOGC(cmn, "extrinsic_p1_crop (top,bottom,left,right)=(%d,%d,%d,%d)\n", b.top, b.bottom, b.left, b.right);
    protect(a, &b);
    AEU_LOGC(cmn, "[protect] p1 crop A (top,bottom,left,right)=(%d,%d,%d,%d)\n", a.top, a.bottom, a.left, a.right);
    AEU_LOGC(cmn, "[protect] extrinsic_p1_crop (top,bottom,left,right)=(%d,%d,%d,%d)\n", b.top, b.bottom, b.left,
             b.right);
    // A's crop already starts at (0, 0), so its right and bottom edges are passed as the extents
    // its map spans.
    TeleCtx ctx{cmn, &x, a.right, a.bottom, b, 0.0f};
    if (access != nullptr && access(cmn, &x, tele_visit, &ctx) != 0) a_avg = ctx.mean;
    // B's own map needs no accessor, since the caller supplies it directly, and B's whole view is
    // the overlap.
    b_avg = map_iltm_mean(in.map, in.map_wd, in.map_ht, st->iltm_curve_x, st->iltm_curve_y);
    st->cam_cam_evdiff = ratio_or_one(b_avg, a_avg);
    AEU_LOGC(cmn, "[SAT_debug] cam_cam_evdiff(%.2f) = b_avg_brightness(%.0f) / a_avg_brightness(%.0f)\n",
             st->cam_cam_evdiff, b_avg, a_avg);
  }
}
