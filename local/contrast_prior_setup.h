// Frame set-up of the contrast-prior curves: grid and copied statistics, DWG
// thresholds, backlight index, base beta and base PAC from the light value,
// the dynamic range and the gain index, the by-Y lookup curve, the contrast
// strength LUTs and the adaptive sigma maps. The LV, DR and gain-scalar
// interpolations are shared with the face stage.
#pragma once

#include <cstdint>

#include <algorithm>

#include "core/block_curves.h"
#include "local/local_normal.h"
#include "local/local_tuning.h"
#include "platform/interp.h"

struct kvllite_prepro_metering_t;

// The light-value position of the frame in the 29-entry LV tables.
struct kvllite_lv_pos_t {
  int32_t full_lv;
  int32_t lv_l;
  int32_t lv_h;
  int32_t idx_lo;  // 0..28
  int32_t idx_hi;  // 0..28
};
kvllite_lv_pos_t kvllite_lv_pos_read(const kvllite_prepro_metering_t* metering);
// LV(T): the 29-entry table T at the frame's light value.
int32_t kvllite_lv_interp(const kvllite_lv_pos_t& lv, const int32_t* table);

// DR interval of dr among the thresholds t[0..4].
struct kvllite_dr_pos_t {
  int32_t lo;
  int32_t hi;
  int32_t dr_l;
  int32_t dr_h;
};
kvllite_dr_pos_t kvllite_dr_pos(int32_t dr, const int32_t* thresholds);
// DRmix: the LV-interpolated tables of levels lo and hi (level i at
// base + stride * i) mixed by dr.
int32_t kvllite_dr_mix(const kvllite_dr_pos_t& d, int32_t dr, const kvllite_lv_pos_t& lv, const int32_t* base,
                       int32_t stride);
// A gain-indexed scalar table (nine entries on the gain axis).
int32_t kvllite_gain_scalar(int32_t gain, const int32_t* table);

inline constexpr int32_t KVLLITE_GAIN_AXIS_N = 9;
extern const int32_t kvllite_gain_axis[KVLLITE_GAIN_AXIS_N];
extern const int32_t kvllite_beta_scalar_by_gain[KVLLITE_GAIN_AXIS_N];
extern const int32_t kvllite_pac_scalar_by_gain[KVLLITE_GAIN_AXIS_N];

// Everything the set-up and the block loop of one layer share.
struct kvllite_normal_ctx_t {
  kvllite_cmn_t* cmn;
  kvllite_local_normal_state_t* st;
  kvllite_local_normal_out_t* out;
  const kvllite_local_normal_in_t* in;
  const uint32_t* flow;
  kvllite_bce_grid_t g;
  kvllite_local_tuning_view t;
  const int32_t* ls;    // local statistics words
  const int32_t* cae;   // CAE output words
  const int32_t* apl;   // the layer's splitted APL map (12-bit)
  bool bg;
  uint32_t is_bce_bg;
};

kvllite_normal_ctx_t kvllite_normal_ctx(kvllite_cmn_t* cmn, kvllite_local_normal_state_t* st,
                                        kvllite_local_normal_out_t* out, const kvllite_local_normal_in_t* in,
                                        const kvllite_flow_info_t* flow);

// The stage's own global-only request (simulation hint, local word 0,
// configuration word 5, p2-only global-only flow word).
bool kvllite_normal_global_request(const kvllite_normal_ctx_t& c);

// Steps 1 and 3..10 of the set-up (the global-only branch is the caller's).
void per_frame_init(kvllite_normal_ctx_t& c);

// lut_interp_int on the shared 129- and 257-point axes, inline for the
// per-block lookups of the set-up and the block loop: the segment the
// bisection finds is x >> shift held to the table, and the shared axes'
// segment rule gives the value on it (the ends outside the axis too).
inline int32_t kvllite_uniform_axis_value(const int32_t* axis, const int32_t* ys, int32_t x, int32_t shift,
                                          int32_t n) {
  return uniform_segment_value(axis, ys, x, std::clamp(x >> shift, 0, n - 2), shift);
}
inline constexpr int32_t KVLLITE_AXIS129_SHIFT = 5;  // 0, 32, ..., 4064, 4095
inline constexpr int32_t KVLLITE_AXIS257_SHIFT = 4;  // 0, 16, ..., 4096
inline int32_t kvllite_axis129_value(const int32_t* ys, int32_t x) {
  return kvllite_uniform_axis_value(kvllite_axis129, ys, x, KVLLITE_AXIS129_SHIFT, KVLLITE_AXIS129_PTS);
}
inline int32_t kvllite_axis257_value(const int32_t* ys, int32_t x) {
  return kvllite_uniform_axis_value(kvllite_axis257, ys, x, KVLLITE_AXIS257_SHIFT, KVLLITE_AXIS257_PTS);
}

// kvllite_axis129_value with the codes below 4064 first: there the query
// 32 g + t lies on a full segment of 32, t == 0 is the knot's value, and the
// rule's quotient is a shift. Inline for the per-block lookups.
inline int32_t kvllite_axis129_code_value(const int32_t* ys, int32_t x) {
  if (static_cast<uint32_t>(x) >= 4064u) return kvllite_axis129_value(ys, x);
  const uint32_t g = static_cast<uint32_t>(x) >> 5;
  const uint32_t t = static_cast<uint32_t>(x) & 31u;
  const int32_t y0 = ys[g];
  const int32_t y1 = ys[g + 1];
  if (t == 0 || y0 == y1) return t == 0 ? y0 : y1;
  const uint64_t dy = y1 > y0 ? static_cast<uint64_t>(int64_t{y1} - y0) : static_cast<uint64_t>(int64_t{y0} - y1);
  const uint64_t q = std::max<uint64_t>((uint64_t{t} * dy + 16u) >> 5, 1u);
  return static_cast<int32_t>(y1 > y0 ? y0 + static_cast<int64_t>(q) : y0 - static_cast<int64_t>(q));
}

// out[j] = lut_interp_int(curve, kvllite_axis129, qx[j], 129) for j < m: the
// codes of the shared axis at which a 129-point curve reaches the queries,
// for any curve (the same bisection, without a call and its checks per query).
void kvllite_axis129_inverse(const int32_t* curve, const int32_t* qx, int32_t* out, int32_t m);

// curve_resample_linear of two curves on the same knots at the same
// queries: out_a from ya, out_b from yb, with the same values (the outputs
// must not overlap the inputs).
void kvllite_resample_pair(const int32_t* xs, const int32_t* ya, const int32_t* yb, int32_t n, const int32_t* qx,
                           int32_t* out_a, int32_t* out_b, int32_t m);

// The by-Y lookup curve on the 129-point axis through the anchor
// (x_thd, y_thd): round(a y_thd / x_thd) up to the anchor, then y_thd plus
// the slope to (4096, 4096) in Q10, held at 4095 (x_thd <= 0: the slope
// from the origin, 0 at 0).
void kvllite_by_y_curve(int32_t x_thd, int32_t y_thd, int32_t* y);
