// Block-curve resampling for the register output: every block of a frame is
// resampled on the same statistics axis at the same hardware knots, so where
// each knot falls (its segment and offset) is worked out once per frame and
// only the per-block values are computed per block. The values are those of
// curve_resample_linear_q8, exactly.
#pragma once

#include <cstdint>

// The knots of one frame, in two lists: knots that take a knot value ys[k]
// as it is (no offset into a segment), and knots that take ys[k] moved toward
// ys[k + 1] by (|ys[k + 1] - ys[k]| t + 128) >> 8 with 0 < t <= 256. usable
// is false where some knot needs the general segment rule (queries out of
// order or outside the axis): the caller then resamples each block with
// curve_resample_linear_q8 itself.
inline constexpr int KVLLITE_BCE_KNOTS_MAX = 33;
struct kvllite_bce_resample_plan_t {
  bool usable;
  bool halves;  // the register case: 17 knot values at the even knots, midpoints (t = 128) at the odd ones
  int32_t m;
  int32_t n_copy, n_lerp;
  uint8_t copy_j[KVLLITE_BCE_KNOTS_MAX];
  uint8_t copy_k[KVLLITE_BCE_KNOTS_MAX];
  uint8_t lerp_j[KVLLITE_BCE_KNOTS_MAX];
  uint8_t lerp_k[KVLLITE_BCE_KNOTS_MAX];
  int32_t lerp_t[KVLLITE_BCE_KNOTS_MAX];
};

// The plan of curve_resample_linear_q8(xs, ., n, qx, ., m) for 1 <= n and
// 1 <= m <= 33.
void kvllite_bce_resample_plan_q8(const int32_t* xs, int32_t n, const int32_t* qx, int32_t m,
                                  kvllite_bce_resample_plan_t* plan);

// The resampled curve of ys with the plan, each value clamped to 0..4095 and
// shifted to its 10-bit register field.
void kvllite_bce_resample_to_reg(const kvllite_bce_resample_plan_t& plan, const int32_t* ys, uint32_t* dst);

// The register row of the halves plan for a curve of 17 codes that never
// falls and stays within 0..4095 (a monotone-normalized block curve): the
// fields of kvllite_bce_resample_to_reg, without its clamp. The midpoint of
// a rise from a to b is a + ceil((b - a) / 2) = (a + b + 1) >> 1.
void kvllite_bce_rising_halves_to_reg(const int32_t* ys, uint32_t* dst);
