/*
 * Builds the tone curve of one layer and passes it to the dispatch. gen_cae_tone_curve settles the
 * mode, clears the layer's output arrays, lays out the uni axis and lets one mode function fill
 * the y values; cae_curve_dispatch then reads those arrays back, so it has to come last. Anchors
 * come from set_anchorX_anchorY through state arrays that both layers share. Normal and BTC sample
 * one Bezier curve, TOMID combines two around the mid anchor, and ATC interpolates linearly
 * between anchors or between points supplied by the pipe.
 */
#include "global/cae_curve_gen.h"

#include <cstdio>
#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/tuning_views.h"
#include "global/cae_anchors.h"
#include "global/cae_curve_dispatch.h"
#include "global/curve_lanes.h"
#include "platform/curve_gen.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/pipe.h"

namespace {

constexpr int32_t kGlobalDbMode = 0;    // GlobalRsvLut0[0]
constexpr int32_t kGlobalDbModeOn = 2;  // GlobalRsvLut0[2]
constexpr int32_t kSimForceBypassLtm = 7;  // sim_use_hint word of the forced LTM bypass
constexpr int32_t kBezierPts = 32;
constexpr int32_t kTomidPts = 33;

int32_t clamp_code(int32_t v) { return v < 0 ? 0 : (v > KVLLITE_CODE_MAX ? KVLLITE_CODE_MAX : v); }

// The y of the curve (xs, ys, n) at each of m ascending queries: at the
// first j with x < xs[j], the ends outside; held to the codes. The first
// knot above a query lies at or after the first knot above any smaller
// query (the knots before that one are at or below the smaller query), so
// the search goes on from the previous query's knot, whatever the order of
// the knots.
void lookup_lt_ascending(const int32_t* xs, const int32_t* ys, int32_t n, const int32_t* qx, int32_t m, int32_t* out) {
  // Starting at 1 keeps j - 1 a valid knot. Because j is not reset between queries, a descending
  // query list would give wrong segments.
  int32_t j = 1;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t x = qx[i];
    int32_t y = 0;
    if (x <= xs[0]) {
      y = ys[0];
    } else if (x >= xs[n - 1]) {
      y = ys[n - 1];
    } else {
      while (j < n && !(x < xs[j])) ++j;
      y = j < n ? interp_int(xs[j - 1], xs[j], ys[j - 1], ys[j], x) : ys[n - 1];
    }
    out[i] = clamp_code(y);
  }
}

// start + trunc(v * span / 4096): the Bezier samples of 0..4095 scaled into
// the span between two anchors.
int32_t scale_sample(int32_t start, int32_t v, int32_t span) {
  // The top sample stops just short of the far anchor: start 400, span 3600 and sample 4095 give
  // 3999. The product is taken in 64 bits, and a negative span, from anchors in falling order,
  // runs downwards.
  return kvllite_sat_i32(static_cast<int64_t>(start) + static_cast<int64_t>(v) * span / KVLLITE_CODE_SPAN);
}

void log_values(const kvllite_cmn_t* cmn, const char* title, const int32_t* v, int32_t n, const char* sep) {
  if (!kvllite_log_gate_open()) return;
  char text[2048];
  int32_t pos = 0;
  // The 16 spare bytes cover the longest number, the one-character separators used here and the
  // terminator; a much longer separator would need a larger reserve.
  for (int32_t i = 0; i < n && pos < static_cast<int32_t>(sizeof(text)) - 16; ++i) {
    pos += std::snprintf(text + pos, sizeof(text) - static_cast<std::size_t>(pos), "%d%s", v[i], sep);
  }
  KVL_LOGC(cmn, "%s%s\n\n", title, text);
}

// Fits Bezier samples between the dark anchor and an end anchor, adds fixed points at both ends,
// and interpolates the resulting 32 points at the uni positions. BTC works on anchors 0 to 3 and
// ends at the bright one, from where a straight segment leads to the code maximum. Normal mode
// works on all five and ends at the last.
void mode_normal_btc(kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_prepro_pipe_t* pipe, int32_t index,
                     bool btc, const kvllite_cae_uni_axis_t& ax, int32_t* uy) {
  if (btc) {
    KVL_LOGC(cmn, "GEN_CURVE_MODE_BTC\n\n");
  } else {
    KVL_LOGC(cmn, "GEN_CURVE_MODE_NORMAL\n\n");
  }
  set_anchorX_anchorY(cmn, st, pipe, index);
  const int32_t* aX = st->anchorX;
  const int32_t* aY = st->anchorY;
  int32_t bx[31] = {};
  int32_t by[31] = {};
  if (btc) {
    curve_lanes::bezier<3, 30>(aX, bx, KVLLITE_CODE_MAX);
    curve_lanes::bezier<3, 30>(aY, by, KVLLITE_CODE_MAX);
  } else {
    curve_lanes::bezier<4, 31>(aX, bx, KVLLITE_CODE_MAX);
    curve_lanes::bezier<4, 31>(aY, by, KVLLITE_CODE_MAX);
  }
  const int32_t endx = btc ? aX[3] : aX[4];
  const int32_t endy = btc ? aY[3] : aY[4];
  const int32_t spanx = kvllite_sat_i32(static_cast<int64_t>(endx) - aX[1]);
  const int32_t spany = kvllite_sat_i32(static_cast<int64_t>(endy) - aY[1]);
  int32_t ox[kBezierPts];
  int32_t oy[kBezierPts];
  ox[0] = 0;
  oy[0] = 0;
  // Thirty samples go into slots 1 to 30. The 31st sample of normal mode is only logged, since
  // slot 31 holds the fixed closing point; in BTC that entry keeps its initial zero.
  for (int32_t k = 0; k < 30; ++k) {
    ox[k + 1] = scale_sample(aX[1], bx[k], spanx);
    oy[k + 1] = scale_sample(aY[1], by[k], spany);
  }
  ox[31] = KVLLITE_CODE_MAX;
  oy[31] = KVLLITE_CODE_MAX;
  if (kvllite_log_gate_open()) {
    static constexpr int32_t kTmp[8] = {0, 5, 10, 15, 20, 25, 29, 30};
    for (int32_t i : kTmp) KVL_LOGC(cmn, "outputCurveTempX[%d]: %d, outputCurveTempY[%d]: %d\n\n", i, bx[i], i, by[i]);
    if (btc) {
      // The cubic curve is logged at its sampled points only, the closing point included.
      static constexpr int32_t kFinal[8] = {0, 5, 10, 15, 20, 25, 29, 31};
      for (int32_t i : kFinal) KVL_LOGC(cmn, "outputCurveX[%d]: %d, outputCurveY[%d]: %d\n\n", i, ox[i], i, oy[i]);
    } else {
      log_values(cmn, "outCurveX[32]: ", ox, kBezierPts, " ");
      log_values(cmn, "outCurveY[32]: ", oy, kBezierPts, " ");
    }
  }
  // The uni axis rises.
  lookup_lt_ascending(ox, oy, kBezierPts, ax.x, ax.n, uy);
}

// Uses two overlapping cubics, one over anchors 0 to 3 and one over anchors 1 to 4. The uni axis
// is split at the mid anchor, the lower bins reading the front curve and the rest the back curve.
void mode_tomid(kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_prepro_pipe_t* pipe, int32_t index,
                const kvllite_cae_uni_axis_t& ax, int32_t* uy) {
  KVL_LOGC(cmn, "GEN_CURVE_MODE_TOMID\n\n");
  set_anchorX_anchorY(cmn, st, pipe, index);
  const int32_t* aX = st->anchorX;
  const int32_t* aY = st->anchorY;
  int32_t x1[kTomidPts] = {}, y1[kTomidPts] = {}, x2[kTomidPts] = {}, y2[kTomidPts] = {};
  curve_lanes::bezier<3, kTomidPts>(aX, x1, aX[3]);
  curve_lanes::bezier<3, kTomidPts>(aY, y1, aY[3]);
  curve_lanes::bezier<3, kTomidPts>(aX + 1, x2, aX[4]);
  curve_lanes::bezier<3, kTomidPts>(aY + 1, y2, aY[4]);
  KVL_LOGC(cmn,
           "[33x2] 5anchor_x:%d/%d/%d/%d/%d,anchor_y:%d/%d/%d/%d/%d,front_anchor_x:%d/%d/%d/%d,front_anchor_y:%d/%d/%d/"
           "%d,back_anchor_x:%d/%d/%d/%d,back_anchor_y:%d/%d/%d/%d \n\n",
           aX[0], aX[1], aX[2], aX[3], aX[4], aY[0], aY[1], aY[2], aY[3], aY[4], aX[0], aX[1], aX[2], aX[3], aY[0],
           aY[1], aY[2], aY[3], aX[1], aX[2], aX[3], aX[4], aY[1], aY[2], aY[3], aY[4]);
  log_values(cmn, "[Before] X1: ", x1, kTomidPts, " ");
  log_values(cmn, "[Before] Y1: ", y1, kTomidPts, " ");
  log_values(cmn, "[Before] X2: ", x2, kTomidPts, " ");
  log_values(cmn, "[Before] Y2: ", y2, kTomidPts, " ");
  // Both curves are moved with the mid anchor as their common pivot, each with its own outer x
  // values. This has to precede the lookups, which read the moved points.
  curve_move_pivot(aX[2], aY[2], aX[0], aX[3], x1, y1, kTomidPts);
  curve_move_pivot(aX[2], aY[2], aX[1], aX[4], x2, y2, kTomidPts);
  log_values(cmn, "[After] X1: ", x1, kTomidPts, " ");
  log_values(cmn, "[After] Y1: ", y1, kTomidPts, " ");
  log_values(cmn, "[After] X2: ", x2, kTomidPts, " ");
  log_values(cmn, "[After] Y2: ", y2, kTomidPts, " ");
  int32_t middle_bin = 0;
  // Finds the first bin at or past the mid anchor: with 256 between bins and a mid x of 1000, that
  // is bin 4 at 1024. If no bin gets that far the index stays 0, and the whole axis is read from
  // the back curve.
  for (int32_t i = 0; i < ax.n; ++i) {
    if (ax.x[i] >= aX[2]) {
      middle_bin = i;
      break;
    }
  }
  KVL_LOGC(cmn, "middle_bin:%d\n\n", middle_bin);
  lookup_lt_ascending(x1, y1, kTomidPts, ax.x, middle_bin, uy);
  // The bin at middle_bin itself belongs to the back curve. Both lookups together cover each bin
  // once, and with a split at 0 the first one has nothing to do.
  lookup_lt_ascending(x2, y2, kTomidPts, ax.x + middle_bin, ax.n - middle_bin, uy + middle_bin);
}

// Picks a list of points and interpolates it linearly at the uni positions. ctrl_enable 1 takes
// the layer's anchors, and 2 takes the pipe's own gamma curve, which is used for both layers
// alike.
void mode_atc(kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_prepro_pipe_t* pipe,
              const kvllite_flow_info_t* flow, int32_t index, const kvllite_cae_uni_axis_t& ax, int32_t* uy) {
  KVL_LOGC(cmn, "GEN_CURVE_MODE_ATC\n\n");
  const int32_t* kx = nullptr;
  const int32_t* ky = nullptr;
  int32_t kn = 0;
  if (pipe->ctrl_enable == 1) {
    set_anchorX_anchorY(cmn, st, pipe, index);
    int32_t* aX = st->anchorX;
    int32_t* aY = st->anchorY;
    // Dropping the sixth point takes both the LTM bypass of the flow and the simulation hint;
    // either one alone leaves it in.
    const bool both_bypass = flow->is_bypass_ltm != 0u && cmn->sim_use_hint[kSimForceBypassLtm] != 0u;
    kn = 5;
    if (pipe->cae_curve_6p_en == 1 && !both_bypass) {
      const int32_t lo = aX[3] < aX[4] ? aX[3] : aX[4];
      const int32_t hi = aX[3] < aX[4] ? aX[4] : aX[3];
      int32_t g = pipe->real_gct_gma;
      // The new point goes between bright and the end, while aY[4] keeps the code maximum it
      // already has. With real_gct_gma at 3600 the curve reaches the maximum at x 3600 and stays
      // flat up to the added end point. The limits are sorted first because the bright anchor may
      // exceed the code maximum.
      aX[4] = g < lo ? lo : (g > hi ? hi : g);
      aX[5] = KVLLITE_CODE_MAX;
      aY[5] = KVLLITE_CODE_MAX;
      kn = 6;
      KVL_LOGC(cmn, "anchorX [6pt] %d %d %d %d %d %d\n\n", aX[0], aX[1], aX[2], aX[3], aX[4], aX[5]);
      KVL_LOGC(cmn, "anchorY [6pt] %d %d %d %d %d %d\n\n", aY[0], aY[1], aY[2], aY[3], aY[4], aY[5]);
    }
    kx = aX;
    ky = aY;
  } else if (pipe->ctrl_enable == 2) {
    KVL_LOGC(cmn, "cae curve mode. apply tone_curve_gma.\n");
    kx = pipe->tone_curve_gma_x;
    ky = pipe->tone_curve_gma_y;
    kn = pipe->tone_curve_point_num;
    // Holds the count within the pipe's arrays and at one point or more, so the resampling cannot
    // run past them or get an empty list.
    kn = kn < 1 ? 1 : (kn > KVLLITE_PIPE_TONE_POINTS ? KVLLITE_PIPE_TONE_POINTS : kn);
  } else {
    KVL_LOGC(cmn, "ctrl_enable invalid: %d\n\n", pipe->ctrl_enable);
    // Leaves uy at the zeros written by gen_cae_tone_curve; the dispatch still runs on that flat
    // curve.
    return;
  }
  curve_resample_linear(kx, ky, kn, ax.x, uy, ax.n);
}

}  // namespace

int32_t cae_max_x_gma(int32_t max_x) { return kvllite_gamma_of(static_cast<double>(max_x)); }

// x holds the code positions and ramp the same positions scaled to 0..mg, which the dispatch uses
// as LTM input. Entries past n stay 0. Both arrays need room for the 145 points of the largest
// layout.
void cae_uni_axis(int32_t layout, int32_t mg, kvllite_cae_uni_axis_t* ax) {
  std::memset(ax, 0, sizeof(*ax));
  if (layout == 1) {
    ax->n = 33;
    for (int32_t k = 0; k < 32; ++k) {
      ax->x[k] = 128 * k;
      ax->ramp[k] = static_cast<int32_t>(static_cast<int64_t>(k) * mg / 32);
    }
  } else if (layout == 2) {
    ax->n = 145;
    for (int32_t k = 0; k < 128; ++k) {
      // This layout is finer in the lower half: 128 bins of 16 reach 2032, then 16 bins of 128 run
      // from 2048 to 3968, and the closing point makes 145. The ramp follows the same split, with
      // divisors 256 and 32.
      ax->x[k] = 16 * k;
      ax->ramp[k] = static_cast<int32_t>(static_cast<int64_t>(k) * mg / 256);
    }
    for (int32_t j = 0; j < 16; ++j) {
      ax->x[128 + j] = 2048 + 128 * j;
      ax->ramp[128 + j] = mg / 2 + static_cast<int32_t>(static_cast<int64_t>(j) * mg / 32);
    }
  } else {
    ax->n = 17;
    for (int32_t k = 0; k < 16; ++k) {
      ax->x[k] = 256 * k;
      ax->ramp[k] = static_cast<int32_t>(static_cast<int64_t>(k) * mg / 16);
    }
  }
  // The regular grid would end at 4096; the last point is set to the highest code instead, and its
  // ramp to exactly mg.
  ax->x[ax->n - 1] = KVLLITE_CODE_MAX;
  ax->ramp[ax->n - 1] = mg;
}

void gen_cae_tone_curve(kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_cae_in_t* in,
                        kvllite_cae_out_t* out, const kvllite_flow_info_t* flow, int32_t index) {
  const kvllite_prepro_pipe_t* pipe = in->pipe;
  int32_t mode = pipe->gen_curve_mode;
  // The unsigned cast turns negative modes into large numbers, so one comparison catches both
  // sides of 0..3.
  if (static_cast<uint32_t>(mode) > 3u) {
    KVL_LOGC(cmn, "unrecognized gen_curve_mode: %d\n\n", mode);
    mode = KVLLITE_GEN_CURVE_MODE_NORMAL;
  }
  KVL_LOGC(cmn, "in_pipe gen_curve_mode: %d\n\n", mode);
  // Returning here, before the arrays are cleared, leaves the layer's earlier curve and point
  // count in place.
  if (flow->is_pipe_invalid == 1u) {
    KVL_LOGC(cmn, "is_pipe_invalid: %d, skip gen_cae_tone_curve\n\n", static_cast<int32_t>(flow->is_pipe_invalid));
    return;
  }
  KVL_LOGC(cmn, "In cae\n\n");
  KVL_LOGC(cmn, "ltm_curve %p\n\n", static_cast<const void*>(pipe->ltm_curve));
  log_values(cmn, "ltm_curve: ", pipe->ltm_curve, KVLLITE_PIPE_CURVE17, " ");
  if (global_word(cmn, kGlobalDbModeOn) == 1) {
    KVL_LOGC(cmn, "control GEN_CURVE_MODE by DB\n");
    const int32_t db = global_word(cmn, kGlobalDbMode);
    static constexpr const char* kNames[4] = {"GEN_CURVE_MODE_NORMAL", "GEN_CURVE_MODE_BTC", "GEN_CURVE_MODE_TOMID",
                                              "GEN_CURVE_MODE_ATC"};
    // A tuning value outside 0..3 is only logged, and the mode settled from the pipe stays in
    // force.
    if (db >= 0 && db <= 3) {
      mode = db;
      KVL_LOGC(cmn, "%s, GlobalRsvLut0[0]=%d\n\n", kNames[db], db);
    } else {
      KVL_LOGC(cmn, "GlobalRsvLut0[0]=%d, unexpected!!! \n\n", db);
    }
  }

  int32_t* ux = index == 0 ? out->uni_curve_x : out->uni_curve_x_bg;
  int32_t* uy = index == 0 ? out->uni_curve_y : out->uni_curve_y_bg;
  // The full arrays are cleared because a layout may use fewer points than the one before, and the
  // logs below print the whole length.
  std::memset(ux, 0, sizeof(int32_t) * KVLLITE_CAE_UNI_MAX);
  std::memset(uy, 0, sizeof(int32_t) * KVLLITE_CAE_UNI_MAX);
  const int32_t mg = cae_max_x_gma(pipe->max_x);
  kvllite_cae_uni_axis_t ax;
  // The uni axis must exist before the mode runs, as the mode functions fill exactly ax.n values
  // of uy at the positions in ax.x.
  cae_uni_axis(bceint_rsv(cmn, 40, 18), mg, &ax);
  std::memcpy(ux, ax.x, sizeof(int32_t) * static_cast<std::size_t>(ax.n));
  if (index == 0) {
    out->bin_num = ax.n;
  } else {
    out->bin_num_bg = ax.n;
  }
  KVL_LOGC(cmn, "CAE bin_num: %d, max_x_gma:%d\n\n", ax.n, mg);
  KVL_LOGC(cmn, "gen_curve_mode: %d\n\n", mode);

  switch (mode) {
    case KVLLITE_GEN_CURVE_MODE_BTC:
      mode_normal_btc(cmn, st, pipe, index, true, ax, uy);
      break;
    case KVLLITE_GEN_CURVE_MODE_TOMID:
      mode_tomid(cmn, st, pipe, index, ax, uy);
      break;
    case KVLLITE_GEN_CURVE_MODE_ATC:
      mode_atc(cmn, st, pipe, flow, index, ax, uy);
      break;
    default:
      mode_normal_btc(cmn, st, pipe, index, false, ax, uy);
      break;
  }
  log_values(cmn, "[CENTRAL uni_curve_x]: ", ux, KVLLITE_CAE_UNI_MAX, ",");
  log_values(cmn, "[CENTRAL uni_curve_y]: ", uy, KVLLITE_CAE_UNI_MAX, ",");
  // Takes the same ax and mg as the mode function did, so ramp positions and uni y values keep
  // matching indices.
  cae_curve_dispatch(cmn, st, in, out, index, ax, mg);
}
