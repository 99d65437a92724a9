/*
 * Carries the previous frame's block curves over to the current frame's conditions before they are
 * reused. curve_fov_remap handles a changed field of view: each block of the new window becomes
 * the overlap-weighted mean of the previous blocks it covers, gathered in work and then copied
 * back over prev. The get_evc_prev_curve functions handle a global curve E: they re-express a
 * block's previous curve over E's output codes, then stretch it on both sides of the knee K. For
 * that second path the frame data can be read once and shared by the blocks.
 */
#include "local/tpf_remap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/cmn.h"
#include "local/local_math.h"
#include "local/local_tuning.h"
#include "local/record_words.h"
#include "platform/curve_gen.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/crop.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"

namespace {

// Weights are in 32nds of a band, so a row weight times a column weight reaches 1024 for a fully
// covered block.
constexpr int64_t kFull = 32;  // a source row or column covered to its far edge
// Bound on the summed distance over the whole curve, not on the distance per point.
constexpr int32_t kEvcIdentityTol = 8;
constexpr int32_t kMaxBinShift = 12;

struct win {
  int64_t x, y, w, h;
};

// Overlap weights of one axis: n source bands of size s from origin o,
// destination span [a, b).
void axis_weights(int64_t o, int64_t total, int64_t s, int64_t a, int64_t b, int32_t n, int64_t lo_idx,
                  int64_t* w) {
  // Clears the array's full length, not just n, so bands the span does not touch keep weight 0.
  for (int32_t i = 0; i < KVLLITE_BLK_COLS_MAX; ++i) w[i] = 0;
  if (n < 1) return;
  // When the source lies wholly before or after the span, the nearest edge band takes all the
  // weight, so a block outside the old view inherits the border curve.
  if (o + total <= a) {
    w[n - 1] = kFull;
    return;
  }
  if (b <= o) {
    w[0] = kFull;
    return;
  }
  int64_t k = 0;
  if (lo_idx < 0) {
    w[0] = kFull;
    k = 1;
  } else {
    const int64_t k0 = std::min<int64_t>(lo_idx, n - 1);
    // The first band counts only from a to its far edge, the last one only up to b. With o = 0, s
    // = 100, a = 130 and b = 260, band 1 gets 70 * 32 / 100 = 22 and band 2 gets 60 * 32 / 100 =
    // 19. The floor of 1 keeps a thin sliver from rounding to nothing.
    w[k0] = std::max<int64_t>(((s - (a - o - lo_idx * s)) * kFull) / s, 1);
    k = k0 + 1;
  }
  while (k < n && o + k * s < b) {
    w[k] = (o + (k + 1) * s < b) ? kFull : std::max<int64_t>(((b - o - k * s) * kFull) / s, 1);
    ++k;
  }
}

}  // namespace

void curve_fov_remap_blk(const kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat, const kvllite_prepro_crop_t* crop,
                         const kvllite_bce_blk_curves_t* prev, kvllite_bce_blk_curves_t* work, int32_t r, int32_t c) {
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(stat);
  const int64_t gx = std::max(g.gx, 1);
  const int64_t gy = std::max(g.gy, 1);
  // Host windows are not checked: everything in 64 bits.
  const win dst{crop->fov_x_start, crop->fov_y_start, crop->fov_width, crop->fov_height};
  const win src{crop->pre_fov_x_start, crop->pre_fov_y_start, crop->pre_fov_width, crop->pre_fov_height};
  // Block sizes round to nearest: a width of 4000 over 12 columns gives 4006 / 12 = 333.
  const int64_t bw = (dst.w + gx / 2) / gx;
  const int64_t bh = (dst.h + gy / 2) / gy;
  const int64_t left = dst.x + c * bw, right = left + bw;
  const int64_t top = dst.y + r * bh, bottom = top + bh;
  // Source sizes are divisors below, so they stay at least 1: a width of 5 over 12 columns would
  // round to 0.
  const int64_t sw = std::max<int64_t>((src.w + gx / 2) / gx, 1);
  const int64_t sh = std::max<int64_t>((src.h + gy / 2) / gy, 1);
  const int64_t row_top = (top - src.y) / sh, row_bot = (bottom - src.y) / sh;
  const int64_t col_l = (left - src.x) / sw, col_r = (right - src.x) / sw;
  // The clamped ranges keep reads of prev inside the grid. A last index that only touches the
  // span's end is harmless, since its weight is 0.
  const int64_t r0 = std::clamp<int64_t>(row_top, 0, gy - 1), r1 = std::clamp<int64_t>(row_bot, 0, gy - 1);
  const int64_t c0 = std::clamp<int64_t>(col_l, 0, gx - 1), c1 = std::clamp<int64_t>(col_r, 0, gx - 1);
  int64_t wr[KVLLITE_BLK_COLS_MAX];
  int64_t wc[KVLLITE_BLK_COLS_MAX];
  axis_weights(src.y, src.h, sh, top, bottom, static_cast<int32_t>(gy), row_top, wr);
  axis_weights(src.x, src.w, sw, left, right, static_cast<int32_t>(gx), col_l, wc);
  for (int32_t p = 0; p < KVLLITE_BCE_PTS_MAX; ++p) {
    int64_t S = 0;
    int64_t W = 0;
    for (int64_t k = r0; k <= r1; ++k)
      for (int64_t l = c0; l <= c1; ++l) {
        const int64_t ww = wr[k] * wc[l];
        S += ww * prev->curve[k][l][p];
        W += ww;
      }
    if (W == 0) {
      work->curve[r][c][p] = 0;
      KVL_LOGC(cmn, "[%d][%d]unexpected: total weight of the curve_fov_remap_blk is 0\n", c, r);
    } else {
      // Dividing by the weights actually gathered normalises the mean, so the weights need not add
      // up to a fixed total.
      work->curve[r][c][p] = kvllite_sat_i32(S / W);
    }
  }
}

void curve_fov_remap(const kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat, const kvllite_prepro_crop_t* crop,
                     const kvllite_local_tuning_view& t, kvllite_bce_blk_curves_t* prev,
                     kvllite_bce_blk_curves_t* work, int32_t* fov_residual_time) {
  // A threshold of 0 switches the remap off. On this and the other early returns, prev and
  // fov_residual_time keep their values.
  const int32_t thd = t.rsv0(4);
  KVL_LOGC(cmn, "FOV remap thd:%d\n", thd);
  KVL_LOGC(cmn, "(dst_fov_w,dst_fov_h) = (%d, %d)   (src_fov_w,src_fov_h) = (%d, %d)\n", crop->fov_width,
           crop->fov_height, crop->pre_fov_width, crop->pre_fov_height);
  if (thd == 0) {
    KVL_LOGC(cmn, "FOV remap off since db\n");
    return;
  }
  if (crop->fov_width == 0 || crop->fov_height == 0 || crop->pre_fov_width == 0 || crop->pre_fov_height == 0) {
    KVL_LOGC(cmn, "FOV remap off since crop info lacking %d %d %d %d\n", crop->fov_width, crop->fov_height,
             crop->pre_fov_width, crop->pre_fov_height);
    return;
  }
  // The difference is taken in 64 bits because two 32-bit window values can lie further apart than
  // an int32_t holds.
  auto diff = [](int32_t a, int32_t b) { return std::llabs(int64_t{a} - b); };
  // All four differences must be below the threshold to skip: with thd 16, a width change of
  // exactly 16 already triggers the remap.
  if (diff(crop->pre_fov_width, crop->fov_width) < thd && diff(crop->pre_fov_height, crop->fov_height) < thd &&
      diff(crop->pre_fov_x_start, crop->fov_x_start) < thd && diff(crop->pre_fov_y_start, crop->fov_y_start) < thd) {
    KVL_LOGC(cmn, "FOV remap off since diff < %d\n", thd);
    return;
  }
  KVL_LOGC(cmn, "Doing FOV remap of previous curve, for temporal smoothing, LocalRsvLut0[4]: %d\n", thd);
  *fov_residual_time = t.rsv0(5);
  KVL_LOGC(cmn, "FOV remap residual time: %d\n", *fov_residual_time);
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(stat);
  // Each block may read several blocks of prev, so results go to work first; writing in place
  // would mix remapped curves into later blocks.
  for (int32_t r = 0; r < g.gy; ++r)
    for (int32_t c = 0; c < g.gx; ++c) curve_fov_remap_blk(cmn, stat, crop, prev, work, r, c);
  std::memcpy(prev, work, sizeof(*prev));
}

kvllite_evc_frame_t kvllite_evc_frame_read(const kvllite_prepro_stat_t* stat, const int32_t* E) {
  kvllite_evc_frame_t f{};
  f.g = kvllite_bce_grid_read(stat);
  f.n = std::min(f.g.bins, KVLLITE_BCE_PTS_MAX);
  // Only the pointer is kept, so E must outlive the returned frame.
  f.E = E;
  if (f.n < 1) return f;
  // The identity ramp reaches 4096 at the last point for both lengths (16 * 256 and 32 * 128),
  // before the cap at KVLLITE_CODE_MAX.
  const int32_t step = f.n == KVLLITE_BCE_PTS_17 ? 256 : 128;
  int64_t d = 0;
  for (int32_t i = 0; i < f.n; ++i) d += std::llabs(int64_t{E[i]} - std::min(i * step, KVLLITE_CODE_MAX));
  f.identity = d < kEvcIdentityTol;
  return f;
}

void get_evc_prev_curve(const kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat, const kvllite_prepro_pipe_t* pipe,
                        const kvllite_prepro_metering_t* metering, const int32_t* E,
                        const kvllite_bce_blk_curves_t* prev, kvllite_bce_blk_curves_t* out, int32_t x, int32_t y) {
  // Reads the frame data anew on each call; a loop over blocks can read it once and call the _in
  // form directly.
  get_evc_prev_curve_in(cmn, kvllite_evc_frame_read(stat, E), pipe, metering, prev, out, x, y);
}

void get_evc_prev_curve_in(const kvllite_cmn_t* cmn, const kvllite_evc_frame_t& f, const kvllite_prepro_pipe_t* pipe,
                           const kvllite_prepro_metering_t* metering, const kvllite_bce_blk_curves_t* prev,
                           kvllite_bce_blk_curves_t* out, int32_t x, int32_t y) {
  x = std::clamp(x, 0, KVLLITE_BLK_COLS_MAX - 1);
  y = std::clamp(y, 0, KVLLITE_BLK_ROWS_MAX - 1);
  const kvllite_bce_grid_t& g = f.g;
  const int32_t* E = f.E;
  const int32_t* P = prev->curve[y][x];
  int32_t* O = out->curve[y][x];
  const int32_t n = f.n;
  const int32_t* mw = kvllite_words(metering);
  const int32_t K = mw[KVL_MET_W_KNEE_VAL];
  // With E practically the identity there is nothing to undo, and the previous curve passes
  // through unchanged, without the knee stretches below.
  if (n < 1 || f.identity) {
    std::memcpy(O, P, sizeof(int32_t) * KVLLITE_BCE_PTS_MAX);
    return;
  }
  const int32_t kI = std::clamp(mw[KVL_MET_W_KNEE_IDX], 0, n - 1);
  // Two spare slots: the first case below keeps all n points and appends the knee and the end
  // point.
  int32_t X[KVLLITE_BCE_PTS_MAX + 2];
  int32_t Y[KVLLITE_BCE_PTS_MAX + 2];
  int32_t m = 0;
  // The knots pair E[i] with P[i], so the resampled curve is addressed by E's output code instead
  // of the bin position. Here E never passes the knee, so (K, K) and the full-code end point are
  // added.
  if (E[n - 1] <= K) {
    for (int32_t i = 0; i < n; ++i) X[i] = E[i], Y[i] = std::min(P[i], K);
    X[n] = K, Y[n] = K, X[n + 1] = KVLLITE_CODE_MAX, Y[n + 1] = KVLLITE_CODE_MAX;
    m = n + 2;
  } else {
    // The previous curve's value where E reaches K; it becomes the knee knot.
    const int32_t yK = lut_interp_int(E, P, K, n);
    if (kI >= n - 1) {
      for (int32_t i = 0; i < n - 1; ++i) X[i] = E[i], Y[i] = std::min(P[i], K);
      X[n - 1] = K, Y[n - 1] = lcl_clamp(yK, 0, K), X[n] = KVLLITE_CODE_MAX, Y[n] = KVLLITE_CODE_MAX;
      m = n + 1;
    } else {
      // Points from the knee index on are dropped in favour of the knee and the end point: kI = 20
      // leaves 20 + 2 = 22 knots.
      for (int32_t i = 0; i < kI; ++i) X[i] = E[i], Y[i] = P[i];
      X[kI] = K, Y[kI] = std::min(yK, K), X[kI + 1] = KVLLITE_CODE_MAX, Y[kI + 1] = KVLLITE_CODE_MAX;
      m = kI + 2;
    }
  }
  curve_resample_linear(X, Y, m, g.axis, O, n);
  const int32_t shift = std::clamp(g.shift, 0, kMaxBinShift);
  const int32_t A0 = g.apl[y * KVLLITE_BLK_COLS_MAX + x] * 16;
  int32_t A = 0;
  const int32_t* pw = kvllite_words(pipe);
  if (pw[0] == 1 && pw[1] == 1) {
    A = lut_interp_int_guess(g.axis, E, A0, n, shift);
    KVL_LOGC(cmn, "[y:%d][x:%d] pipe info evc triggered - previous anchors: apl_prev: %d/%d\n", y, x, A0, A);
  } else {
    float gain = 0.0f;
    // The metering record is read as integer words, so the float's bits are copied rather than
    // converted.
    std::memcpy(&gain, mw + KVL_MET_W_EVC_GAIN_APPLIED, sizeof(gain));
    A = kvllite_sat_f2i(A0 * static_cast<double>(gain) + 0.5);
  }
  // yk here and ya below must be sampled before the stretches, which modify O.
  const int32_t yk = lut_interp_int_guess(g.axis, O, K, n, shift);
  int32_t kk = 0;
  for (int32_t i = 0; i < n; ++i)
    if (g.axis[i] >= K) {
      kk = i;
      break;
    }
  // An anchor above the knee would leave no segment below it, so the stretch then starts from code
  // 0.
  const int32_t Ap = A > K ? 0 : A;
  int32_t ka = 0;
  for (int32_t i = 0; i < n; ++i)
    if (g.axis[i] >= Ap) {
      ka = i;
      break;
    }
  const int32_t ya = lut_interp_int_guess(g.axis, O, Ap, n, shift);
  // The two calls split the points at kk: ka to kk - 1 below the knee, kk to n - 1 from it upward.
  // Both are given yk as the present knee value and K as the wanted one, so the halves meet at (K,
  // K).
  curve_segment_stretch_q12(O, Ap, K, ya, ka, kk - 1, yk, K, n, KVLLITE_CODE_MAX);
  curve_segment_stretch_q12(O, KVLLITE_CODE_MAX, K, KVLLITE_CODE_MAX, n - 1, kk, yk, K, n, KVLLITE_CODE_MAX);
}
