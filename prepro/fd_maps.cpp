/*
 * Turns the face boxes in st->fd_area into maps over a fixed grid of image blocks: how much of
 * each block is face, a 3x3 mean of that, a version limited in its change per frame, and the
 * distance to the nearest face with a weight derived from it. kvllite_fd_maps runs the steps in an
 * order that matters, because enlarge_face_blk changes the boxes in place and the coverage map is
 * rewritten by several steps. Results go to the record rec, while st also carries the coverage of
 * the previous frame.
 */
#include "prepro/fd_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/tuning_views.h"
#include "kvllite_if4.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/log_values.h"

namespace {

constexpr int32_t kRows = KVLLITE_BLK_ROWS_MAX;
constexpr int32_t kCols = KVLLITE_BLK_COLS_MAX;

// Face group words.
constexpr int32_t kBlendWeightMode = 1;
constexpr int32_t kRtSmth = 337;
constexpr int32_t kEnlrgMode = 340;
// Largest high threshold of the small-face factor: 5 blocks.
constexpr int32_t kSmallFaceHiMax = 5120;
// Largest change of the limited face coverage per frame.
constexpr int32_t kRtSmthStep = 256;
constexpr int32_t kLostFramesClear = 3;

// The count in the record is held to the size of the per-face arrays, since the loops here index
// them with it.
int32_t face_count(const kvllite_fd_ctx_t* c) {
  const int32_t n = c->rec->face_num;
  return n < 0 ? 0 : (n > KVLLITE_FD_AREAS ? KVLLITE_FD_AREAS : n);
}

// Never below 1, so that dividing by it stays defined when the image is narrower than the grid.
// block_h does the same for the height.
int32_t block_w(const kvllite_fd_ctx_t* c) {
  const int32_t bw = c->kvl_width / kCols;
  return bw < 2 ? 1 : bw;
}

int32_t block_h(const kvllite_fd_ctx_t* c) {
  const int32_t bh = c->kvl_height / kRows;
  return bh < 2 ? 1 : bh;
}

int32_t max_i(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t min_i(int32_t a, int32_t b) { return a < b ? a : b; }

// The margin terms of the rotation table.
enum margin_t : uint8_t { kBw, kBh, kMaxFhBh, kFhPlusBh, kFwPlusBw, kMaxFwBw };

// Margins {left, top, right, bottom} at the rotation indices 0, 3, 6, 9, 12:
// the enlargement reaches toward where the body of a rotated face lies.
constexpr margin_t kRotationRows[5][4] = {
    {kBw, kMaxFhBh, kBw, kFhPlusBh},  // 0: upright
    {kFwPlusBw, kBh, kMaxFwBw, kBh},  // 3
    {kBw, kFhPlusBh, kBw, kMaxFhBh},  // 6: upside down
    {kMaxFwBw, kBh, kFwPlusBw, kBh},  // 9
    {kBw, kMaxFhBh, kBw, kFhPlusBh},  // 12: as 0
};
constexpr int32_t kRotationStep = 3;
constexpr int32_t kRotationMax = 12;

// The two sums are formed in 64 bits and saturated, because face sizes come from box edges that
// can span the whole 32-bit range.
int32_t margin_value(margin_t m, int32_t fw, int32_t fh, int32_t bw, int32_t bh) {
  switch (m) {
    case kBw: return bw;
    case kBh: return bh;
    case kMaxFhBh: return max_i(fh, bh);
    case kFhPlusBh: return kvllite_sat_i32(int64_t{fh} + bh);
    case kFwPlusBw: return kvllite_sat_i32(int64_t{fw} + bw);
    case kMaxFwBw: return max_i(fw, bw);
  }
  return 0;
}

// Only the near edges are raised to 0 and only the far edges are lowered to the image size. A box
// wholly left of the image thus keeps its negative right edge; get_is_face_blk_ratio then finds no
// overlap for it.
void limit_area(kvllite_fd_area_t* a, int32_t w, int32_t h) {
  if (a->left < 0) a->left = 0;
  if (a->top < 0) a->top = 0;
  if (a->right > w) a->right = w;
  if (a->bottom > h) a->bottom = h;
}

void grow(kvllite_fd_area_t* a, int32_t l, int32_t t, int32_t r, int32_t b) {
  a->left = kvllite_sat_i32(int64_t{a->left} - l);
  a->top = kvllite_sat_i32(int64_t{a->top} - t);
  a->right = kvllite_sat_i32(int64_t{a->right} + r);
  a->bottom = kvllite_sat_i32(int64_t{a->bottom} + b);
}

// Saturates instead of overflowing, and is negative for a box whose edges are swapped.
int32_t span(int32_t a, int32_t b) { return kvllite_sat_i32(int64_t{b} - a); }

void small_face_scaling(const kvllite_fd_ctx_t* c) {
  if (bceint_rsv(c->cmn, 41, 10) != 1) return;
  // Maps the small-face factor 0..1024 to a scale of 512..1024, so that small faces lose at most
  // half of their coverage. A factor of 512 gives a scale of 768, which turns a coverage of 1000
  // into 750.
  const int32_t s = interp_int(0, KVLLITE_Q10_ONE, KVLLITE_Q10_HALF, KVLLITE_Q10_ONE, c->rec->small_face_term);
  for (auto& row : c->rec->is_face_blk)
    for (int32_t& v : row) v = static_cast<int32_t>((int64_t{v} * s + KVLLITE_Q10_HALF) >> 10);
}

void face_blk_mean(const kvllite_fd_ctx_t* c) {
  kvllite_prepro_fd_t* rec = c->rec;
  // The clipped 3x3 box as row sums, then column sums of those: the same
  // integer sum over the same blocks.
  int64_t row3[kRows][kCols];
  for (int32_t r = 0; r < kRows; ++r) {
    const int32_t* b = rec->is_face_blk[r];
    for (int32_t col = 0; col < kCols; ++col) {
      int64_t t = b[col];
      if (col > 0) t += b[col - 1];
      if (col + 1 < kCols) t += b[col + 1];
      row3[r][col] = t;
    }
  }
  for (int32_t r = 0; r < kRows; ++r) {
    // Counts the blocks that really lie in the clipped box: 9 inside the grid, 6 along an edge and
    // 4 in a corner. Dividing by that count keeps the border from being darkened.
    const int32_t nr = 1 + (r > 0 ? 1 : 0) + (r + 1 < kRows ? 1 : 0);
    for (int32_t col = 0; col < kCols; ++col) {
      int64_t sum = row3[r][col];
      if (r > 0) sum += row3[r - 1][col];
      if (r + 1 < kRows) sum += row3[r + 1][col];
      const int32_t n = nr * (1 + (col > 0 ? 1 : 0) + (col + 1 < kCols ? 1 : 0));
      // The division truncates: a single full block of 1024 gives 113 to an inner neighbour and
      // 256 to the corner block it lies in.
      rec->is_face_blk_mean[r][col] = static_cast<int32_t>(sum / n);
    }
  }
}

void face_rate_limit(const kvllite_fd_ctx_t* c) {
  const int32_t mode = face_word(c->cmn, kRtSmth);
  KVL_LOG("[%s][%d] LFFaceRtSmth mode:%d\n", "kvllite_if4_fd_calc", __LINE__, mode);
  // In other modes neither the coverage, the history nor is_face_blk_smooth is written here.
  if (mode != 1) return;
  kvllite_prepro_fd_t* rec = c->rec;
  kvllite_prepro_fd_state_t* st = c->st;
  // After a reset the current coverage becomes the history at once, without a limited ramp from
  // the frames before.
  if (c->flow->flow_enum == KVLLITE_FLOW_RESET) {
    std::memcpy(st->prev_is_face_blk, rec->is_face_blk, sizeof(st->prev_is_face_blk));
  } else if (rec->face_num < 1 && rec->face_lost_cnt > kLostFramesClear) {
    // Once the face has been gone for more than kLostFramesClear frames the history is cleared, so
    // the next face ramps up from 0 and not from an old position.
    std::memset(st->prev_is_face_blk, 0, sizeof(st->prev_is_face_blk));
  } else {
    for (int32_t r = 0; r < kRows; ++r) {
      for (int32_t col = 0; col < kCols; ++col) {
        const int64_t d64 = int64_t{rec->is_face_blk[r][col]} - st->prev_is_face_blk[r][col];
        // With a history of 0, a block that jumps to 1024 is let through as 256, 512, 768 and 1024
        // over four frames. Falling coverage is slowed in the same way.
        const int32_t d = d64 < -kRtSmthStep ? -kRtSmthStep : (d64 > kRtSmthStep ? kRtSmthStep : static_cast<int32_t>(d64));
        const int32_t v = kvllite_sat_i32(int64_t{st->prev_is_face_blk[r][col]} + d);
        rec->is_face_blk[r][col] = v;
        // The limited value is stored, not the measured one, so the next frame steps on from what
        // was actually put out.
        st->prev_is_face_blk[r][col] = v;
      }
    }
  }
  // All three branches leave the result in the history, so one copy serves them.
  std::memcpy(rec->is_face_blk_smooth, st->prev_is_face_blk, sizeof(rec->is_face_blk_smooth));
}

}  // namespace

// Writes the margins in the order left, top, right, bottom. An index outside 0..12 has no table
// row and gets one block on each side.
void kvllite_fd_rotation_margins(int32_t rip, int32_t fw, int32_t fh, int32_t bw, int32_t bh, int32_t out[4]) {
  if (rip < 0 || rip > kRotationMax) {
    out[0] = bw;
    out[1] = bh;
    out[2] = bw;
    out[3] = bh;
    return;
  }
  // Index 12 gives a = 4 with no rest, so row a + 1 is not read past the end of the table.
  const int32_t a = rip / kRotationStep;
  const int32_t rest = rip % kRotationStep;
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t ma = margin_value(kRotationRows[a][k], fw, fh, bw, bh);
    if (rest == 0) {
      out[k] = ma;
    } else {
      const int32_t mb = margin_value(kRotationRows[a + 1][k], fw, fh, bw, bh);
      // Between two rows the margins are interpolated. With rip = 4, fw = 100 and bw = 50, the
      // left margin lies a third of the way from 150 (row 3) to 50 (row 6), about 117.
      out[k] = interp_int(a * kRotationStep, (a + 1) * kRotationStep, ma, mb, rip);
    }
  }
}

void get_small_face_ratio(const kvllite_fd_ctx_t* c) {
  kvllite_prepro_fd_t* rec = c->rec;
  const int32_t t_lo = bceint_rsv(c->cmn, 29, 11);
  const int32_t t_hi = bceint_rsv(c->cmn, 29, 12);
  // Without a face, a face luma or a positive threshold the factor is set to 1.0 in Q10, which
  // leaves the coverage unscaled.
  if (rec->face_num < 1 || rec->face_y < 1 || (t_lo < 1 && t_hi < 1)) {
    rec->small_face_term = KVLLITE_Q10_ONE;
    KVL_LOGC(c->cmn, "small_face_term=%d(off)\n", rec->small_face_term);
    return;
  }
  int32_t max_w = 0;
  int32_t max_h = 0;
  for (int32_t k = 0; k < face_count(c); ++k) {
    const kvllite_fd_area_t& a = c->st->fd_area[k];
    // Width and height are maximised separately, so the two may come from different faces.
    max_w = max_i(max_w, span(a.left, a.right));
    max_h = max_i(max_h, span(a.top, a.bottom));
  }
  // The factor reached at the lower threshold, held to 1..1024 so that both ramps below stay
  // within the Q10 range at their ends.
  const int32_t rate = kvllite_clamp_between(bceint_rsv(c->cmn, 29, 13), 1, KVLLITE_Q10_ONE);
  // Tuning may give the lower threshold above the upper one: the upper
  // bound then wins rather than the span between them.
  const int32_t lo = std::min(std::max(t_lo, 0), t_hi);
  const int32_t hi = std::min(std::max(t_hi, t_lo), kSmallFaceHiMax);
  const int64_t bw = block_w(c);
  const int64_t bh = block_h(c);
  // Thresholds are given in Q10 blocks and turned into pixels here: with blocks 100 pixels wide,
  // 2048 means 200 pixels.
  const int32_t x_lo = kvllite_sat_i32(bw * lo / KVLLITE_Q10_ONE);
  const int32_t x_hi = kvllite_sat_i32(bw * hi / KVLLITE_Q10_ONE);
  const int32_t y_lo = kvllite_sat_i32(bh * lo / KVLLITE_Q10_ONE);
  const int32_t y_hi = kvllite_sat_i32(bh * hi / KVLLITE_Q10_ONE);
  // Two ramps meet at t0: from 1 to rate below it, and from rate to 1024 between t0 and t1. With
  // t0 = 100, t1 = 300 and rate = 512, a size of 200 gives 768.
  const auto term = [&](int32_t size, int32_t t0, int32_t t1) {
    return size > t0 ? interp_int(t0, t1, rate, KVLLITE_Q10_ONE, size) : interp_int(0, t0, 1, rate, size);
  };
  const int32_t term_w = term(max_w, x_lo, x_hi);
  const int32_t term_h = term(max_h, y_lo, y_hi);
  // Rounded mean of both directions, so a face that is wide but low gets a factor in between.
  rec->small_face_term = (term_w + term_h + 1) >> 1;
  KVL_LOGC(c->cmn, "small_face_term=%d, max_face_w=%d, max_face_h=%d, blk_x_thd=(%d/%d), blk_y_thd=(%d/%d)\n",
           rec->small_face_term, max_w, max_h, x_lo, x_hi, y_lo, y_hi);
}

// Runs only if the tuning word or one of three blend modes asks for it; otherwise the boxes stay
// as they are. It widens st->fd_area in place, so a second call would widen the boxes again.
void enlarge_face_blk(const kvllite_fd_ctx_t* c) {
  const int32_t blend_mode = face_word(c->cmn, kBlendWeightMode);
  if (bceint_rsv(c->cmn, 42, 17) != 1 && blend_mode != 4 && blend_mode != 6 && blend_mode != 7) return;
  const int32_t mode = face_word(c->cmn, kEnlrgMode);
  const int32_t bw = block_w(c);
  const int32_t bh = block_h(c);
  if (mode == 1 || mode == 2 || mode == 3) {
    KVL_LOGC(c->cmn, "Enlarge enlarge face box by fd_w/fd_h (LFFDEnlrgMode == %d)\n", mode);
  }
  for (int32_t k = 0; k < face_count(c); ++k) {
    kvllite_fd_area_t* a = &c->st->fd_area[k];
    const int32_t fw = span(a->left, a->right);
    const int32_t fh = span(a->top, a->bottom);
    // One block on each side is the margin for modes other than 1, 2 and 3.
    int32_t m[4] = {bw, bh, bw, bh};
    if (mode == 2 || mode == 3) {
      kvllite_fd_rotation_margins(c->st->fd_rip[k], fw, fh, bw, bh, m);
      KVL_LOGC(c->cmn, "landmark_rip[%d] = %d, size_l/t/r/b = %d/%d/%d/%d\n", k, c->st->fd_rip[k], m[0], m[1], m[2],
               m[3]);
    } else if (mode == 1) {
      // The face's own size goes on both sides, but at least one block. A face 200 wide with
      // blocks of 50 grows to 600 before it is clipped to the image.
      m[0] = m[2] = max_i(fw, bw);
      m[1] = m[3] = max_i(fh, bh);
    }
    KVL_LOGC(c->cmn, "Before enlarge dn->fd_area[%d].left: %d, top: %d, right:%d, bottom:%d \n", k, a->left, a->top,
             a->right, a->bottom);
    grow(a, m[0], m[1], m[2], m[3]);
    limit_area(a, c->kvl_width, c->kvl_height);
    KVL_LOGC(c->cmn, "After  enlarge dn->fd_area[%d].left: %d, top: %d, right:%d, bottom:%d \n", k, a->left, a->top,
             a->right, a->bottom);
  }
}

void get_is_face_blk_ratio(const kvllite_fd_ctx_t* c) {
  kvllite_prepro_fd_t* rec = c->rec;
  const kvllite_fd_area_t& f0 = c->st->fd_area[0];
  const float pw = c->kvl_width != 0 ? static_cast<float>(span(f0.left, f0.right)) / static_cast<float>(c->kvl_width) : 0.0f;
  const float ph =
      c->kvl_height != 0 ? static_cast<float>(span(f0.top, f0.bottom)) / static_cast<float>(c->kvl_height) : 0.0f;
  KVL_LOGC(c->cmn, "[FDDBG] (l/r/t/b)=(%4d/%4d/%4d/%4d),fd(w/h)=(%4d/%4d) perc(w/h)=(%.2f/%.2f) img(w/h)=(%4d/%4d)\n",
           f0.left, f0.right, f0.top, f0.bottom, span(f0.left, f0.right), span(f0.top, f0.bottom),
           static_cast<double>(pw), static_cast<double>(ph), c->kvl_width, c->kvl_height);
  // Uses the plain quotients, not block_w and block_h, so it is 0 when the image has fewer pixels
  // than the grid has blocks in a direction. The division further down tests for that.
  const int64_t area = int64_t{c->kvl_width / kCols} * (c->kvl_height / kRows);
  const int32_t bw = block_w(c);
  const int32_t bh = block_h(c);
  for (int32_t k = 0; k < face_count(c); ++k) {
    const kvllite_fd_area_t& a = c->st->fd_area[k];
    // Block ranges held to the grid: pixels past the last full block column
    // or row are not counted (no share lands in the next row).
    const int32_t bx0 = kvllite_clamp_between(a.left / bw, 0, kCols - 1);
    const int32_t bx1 = kvllite_clamp_between(a.right / bw, 0, kCols - 1);
    const int32_t by0 = kvllite_clamp_between(a.top / bh, 0, kRows - 1);
    const int32_t by1 = kvllite_clamp_between(a.bottom / bh, 0, kRows - 1);
    if (bx0 > bx1 || by0 > by1) continue;
    for (int32_t r = by0; r <= by1; ++r) {
      for (int32_t col = bx0; col <= bx1; ++col) {
        // Overlap of block and box in pixels. The outer maximum holds it at 0 where the two do not
        // meet, which matters for blocks that were only reached through the clamped ranges above.
        const int64_t ov_w =
            std::max<int64_t>(std::min<int64_t>(int64_t{col + 1} * bw, a.right) - std::max<int64_t>(int64_t{col} * bw, a.left), 0);
        const int64_t ov_h =
            std::max<int64_t>(std::min<int64_t>(int64_t{r + 1} * bh, a.bottom) - std::max<int64_t>(int64_t{r} * bh, a.top), 0);
        // The overlap never exceeds the block area, but for the largest host
        // images its Q10 product passes 64 bits: it is formed in 128.
        const __int128 ov = static_cast<__int128>(ov_w * ov_h) * KVLLITE_Q10_ONE;
        // Rounded Q10 share of the block: an overlap of 4000 pixels in a block of 100 by 80 gives
        // 4000 * 1024 / 8000 = 512.
        const __int128 q = area == 0 ? 0 : (ov + area / 2) / area;
        const int32_t share = q > KVLLITE_I32_MAX ? KVLLITE_I32_MAX
                              : (q < KVLLITE_I32_MIN ? KVLLITE_I32_MIN : static_cast<int32_t>(q));
        // Overlapping faces do not add up; the largest share wins. The map is not cleared in this
        // function, so the values it holds on entry act as a lower bound.
        rec->is_face_blk[r][col] = max_i(rec->is_face_blk[r][col], share);
      }
    }
  }
}

// Measures the distance of each block centre to the nearest face centre in units of that face's
// longer side, then turns it into a weight through the three distance and weight pairs from
// tuning. Larger faces therefore reach further.
void get_face_dist_map(const kvllite_fd_ctx_t* c) {
  kvllite_prepro_fd_t* rec = c->rec;
  const int32_t d0 = bceint_rsv(c->cmn, 0, 5);
  const int32_t d1 = bceint_rsv(c->cmn, 0, 6);
  const int32_t d2 = bceint_rsv(c->cmn, 0, 7);
  const int32_t w0 = bceint_rsv(c->cmn, 0, 8);
  const int32_t w1 = bceint_rsv(c->cmn, 0, 9);
  const int32_t w2 = bceint_rsv(c->cmn, 0, 10);
  KVL_LOGC(c->cmn, "face_decay: %d, %d, %d, %d, %d, %d\n", d0, d1, d2, w0, w1, w2);
  const int32_t gw = c->kvl_width / kCols;
  const int32_t gh = c->kvl_height / kRows;
  const int32_t hw = c->kvl_width / (2 * kCols);
  const int32_t hh = c->kvl_height / (2 * kRows);
  const int32_t faces = rec->face_num < 1 ? 0 : face_count(c);
  // Per face, the squared distances of its centre to every block column and
  // row centre and its size: the block loop only adds and compares.
  // dx^2 + dy^2 in double: exact for every centre inside a real image (below
  // 2^53), and without overflow for any box the host sends.
  double dx2[KVLLITE_FD_AREAS][kCols];
  double dy2[KVLLITE_FD_AREAS][kRows];
  int64_t size[KVLLITE_FD_AREAS];
  for (int32_t k = 0; k < faces; ++k) {
    const kvllite_fd_area_t& a = c->st->fd_area[k];
    const int64_t cx = (int64_t{a.left} + a.right) / 2;
    const int64_t cy = (int64_t{a.top} + a.bottom) / 2;
    for (int32_t col = 0; col < kCols; ++col) {
      // The block centre is its left edge col * gw plus half a block hw.
      const int64_t dx = cx - int64_t{col} * gw - hw;
      dx2[k][col] = static_cast<double>(dx) * static_cast<double>(dx);
    }
    for (int32_t r = 0; r < kRows; ++r) {
      const int64_t dy = cy - int64_t{r} * gh - hh;
      dy2[k][r] = static_cast<double>(dy) * static_cast<double>(dy);
    }
    // Absolute values keep the size positive for swapped edges, and the floor of 1 below prevents
    // a division by zero for an empty box.
    size[k] = std::max<int64_t>(std::llabs(int64_t{a.right} - a.left), std::llabs(int64_t{a.bottom} - a.top));
    if (size[k] < 2) size[k] = 1;
  }
  for (int32_t r = 0; r < kRows; ++r) {
    for (int32_t col = 0; col < kCols; ++col) {
      // Without faces this start value stays in place, so the block counts as infinitely far and,
      // for ordinary thresholds, gets the outermost weight w2.
      int32_t best = KVLLITE_I32_MAX;
      for (int32_t k = 0; k < faces; ++k) {
        const float sq = static_cast<float>(dx2[k][col] + dy2[k][r]);
        const int64_t root = kvllite_sat_f2i(std::sqrt(static_cast<double>(sq)));
        // Distance in Q10 face sizes: 300 pixels from a face of size 200 gives 300 * 1024 / 200 =
        // 1536, or one and a half faces.
        const int32_t dist = kvllite_sat_i32(root * KVLLITE_Q10_ONE / size[k]);
        best = min_i(best, dist);
      }
      rec->face_dist_map[r][col] = best;
      int32_t w = 0;
      // The order of these tests means that each interpolation has a positive width: the first is
      // reached only with d0 < best < d1, the second only with d1 <= best < d2. Equal thresholds
      // thus never divide by zero.
      if (best <= d0) {
        w = w0;
      } else if (best >= d2) {
        w = w2;
      } else if (best < d1) {
        w = interp_int(d0, d1, w0, w1, best);
      } else {
        w = interp_int(d1, d2, w1, w2, best);
      }
      // Weights are capped at 1.0 in Q10; there is no lower bound here.
      rec->face_glb_perc_map[r][col] = min_i(w, KVLLITE_Q10_ONE);
    }
  }
}

void kvllite_fd_maps(const kvllite_fd_ctx_t* c) {
  // Has to come first, because it must measure the faces before they are enlarged; otherwise the
  // added margins would make small faces look large.
  get_small_face_ratio(c);
  // The record keeps both forms of the boxes: this copy from before the enlargement and fd_area
  // from after it.
  std::memcpy(c->rec->fd_area_bak, c->st->fd_area, sizeof(c->rec->fd_area_bak));
  KVL_LOGCN(c->cmn, "kvllite_if4_fd_calc", "fd_area backup\n");
  enlarge_face_blk(c);
  std::memcpy(c->rec->fd_area, c->st->fd_area, sizeof(c->rec->fd_area));
  get_is_face_blk_ratio(c);
  // Scaling comes before the mean so that the mean is taken from the reduced coverage. The rate
  // limit follows the mean, so is_face_blk_mean reflects the unlimited coverage of this frame.
  small_face_scaling(c);
  face_blk_mean(c);
  face_rate_limit(c);
  get_face_dist_map(c);
}
