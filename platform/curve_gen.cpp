#include "platform/curve_gen.h"

#include <algorithm>
#include <cstring>

#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "platform/lanes.h"

namespace {

// v held to the 32-bit range, then cut to y_max. Cutting first gives the same
// value with one hold fewer: y_max is a 32-bit value, so the cut already
// takes everything above the range to it.
inline void put_capped(int32_t* curve, int32_t i, int64_t v, int32_t y_max) {
  const int64_t c = v < y_max ? v : y_max;
  curve[i] = static_cast<int32_t>(c < KVLLITE_I32_MIN ? KVLLITE_I32_MIN : c);
}

// First index whose knot reaches x; 0 when none does.
int32_t first_knot_at_or_above(const int32_t* xs, int32_t n, int32_t x) {
  for (int32_t k = 0; k < n; ++k) {
    if (xs[k] >= x) return k;
  }
  return 0;
}

inline int32_t clamp_index(int32_t i, int32_t n) { return i < 0 ? 0 : (i > n - 1 ? n - 1 : i); }

}  // namespace

namespace {

// kvllite_div_half_away for d > 0, in a 32-bit division when the rounded
// magnitude and d fit 32 bits: the quotient is the same, at a fraction of
// the 64-bit division's cost.
inline int64_t div_half_away_pos(int64_t p, int64_t d) {
  const uint64_t mag = (p < 0 ? 0u - static_cast<uint64_t>(p) : static_cast<uint64_t>(p)) + static_cast<uint64_t>(d / 2);
  if (mag <= UINT32_MAX && d <= UINT32_MAX) {
    const int64_t q = static_cast<uint32_t>(mag) / static_cast<uint32_t>(d);
    return p < 0 ? -q : q;
  }
  return kvllite_div_half_away(p, d);
}

// Point spacing (y_max + 1) / (n - 1), n >= 2; 32-bit when y_max + 1 is not
// negative (it is at most 2^31 then).
inline int64_t point_step(int32_t y_max, int32_t n) {
  if (y_max >= -1) return static_cast<uint32_t>(static_cast<int64_t>(y_max) + 1) / static_cast<uint32_t>(n - 1);
  return (static_cast<int64_t>(y_max) + 1) / (n - 1);
}

// A factor of at most 2^29 times a value difference of two 32-bit numbers
// (below 2^33) stays within kvllite_mul_sat64's +-2^62, so the product needs
// no overflow test.
constexpr int64_t kPlainFactor = int64_t{1} << 29;

inline bool plain_factor(int64_t f) { return f <= kPlainFactor && f >= -kPlainFactor; }

// Up-walk write: ya + (half + p) / Q12, held to the 32-bit range and cut to y_max.
inline void put_rise(int32_t* curve, int32_t i, int64_t ya, int64_t p, int32_t y_max) {
  put_capped(curve, i, ya + (KVLLITE_Q12_HALF + p) / KVLLITE_Q12_ONE, y_max);
}

}  // namespace

namespace {

// The stretch, inline so that the moves, which run it twice per curve with
// y_max at the largest code, fold the cut and the spacing in.
__attribute__((always_inline)) inline void stretch(int32_t* curve, int32_t xa, int32_t xb, int32_t ya, int32_t i_from,
                                                   int32_t i_to, int32_t y_cur, int32_t y_new, int32_t n,
                                                   int32_t y_max) {
  // A curve without points has nothing to re-shape.
  if (n < 1) return;
  const int64_t ya64 = ya;

  if (xa <= xb) {
    // Indices beyond the curve are not points of it: the walk keeps to 0..n-1.
    const int32_t lo = std::max(i_from, 0);
    const int32_t hi = std::min(i_to, n - 1);
    if (lo > hi) return;
    const int64_t span = static_cast<int64_t>(y_cur) - ya;
    const int64_t rise = (static_cast<int64_t>(y_new) - ya) * KVLLITE_Q12_ONE;
    if (span < 1) {
      // The end is not above the fixed point: nothing to scale, draw a ramp.
      const int64_t step = (n == 1) ? 0 : point_step(y_max, n);
      const int64_t dx = static_cast<int64_t>(xb) - xa;
      const int64_t slope = (dx == 0) ? 0 : div_half_away_pos(rise, dx);
      // i * step stays within 0..y_max + 1, so i * step - xa is below 2^33.
      if (plain_factor(slope)) {
        for (int32_t i = lo; i <= hi; ++i) put_rise(curve, i, ya64, slope * (i * step - xa), y_max);
      } else {
        for (int32_t i = lo; i <= hi; ++i) put_rise(curve, i, ya64, kvllite_mul_sat64(slope, i * step - xa), y_max);
      }
    } else {
      const int64_t r = div_half_away_pos(rise, span);
      if (plain_factor(r)) {
        for (int32_t i = lo; i <= hi; ++i) put_rise(curve, i, ya64, (static_cast<int64_t>(curve[i]) - ya) * r, y_max);
      } else {
        for (int32_t i = lo; i <= hi; ++i) {
          put_rise(curve, i, ya64, kvllite_mul_sat64(static_cast<int64_t>(curve[i]) - ya, r), y_max);
        }
      }
    }
    return;
  }

  const int32_t hi = std::min(i_from, n - 1);
  const int32_t lo = std::max(i_to, 0);
  if (lo > hi) return;
  const int64_t span = ya64 - y_cur;
  const int64_t fall = (ya64 - y_new) * KVLLITE_Q12_ONE;
  const int64_t base = ya64 * KVLLITE_Q12_ONE + KVLLITE_Q12_HALF;
  if (span < 1) {
    const int64_t step = (n == 1) ? 0 : point_step(y_max, n);
    // xa > xb: the width is positive.
    const int64_t slope = div_half_away_pos(fall, static_cast<int64_t>(xa) - xb);
    if (plain_factor(slope)) {
      for (int32_t i = hi; i >= lo; --i) put_capped(curve, i, (base - slope * (xa - i * step)) / KVLLITE_Q12_ONE, y_max);
    } else {
      for (int32_t i = hi; i >= lo; --i) {
        put_capped(curve, i, (base - kvllite_mul_sat64(slope, xa - i * step)) / KVLLITE_Q12_ONE, y_max);
      }
    }
  } else {
    const int64_t r = div_half_away_pos(fall, span);
    if (plain_factor(r)) {
      for (int32_t i = hi; i >= lo; --i) put_capped(curve, i, (base - (ya64 - curve[i]) * r) / KVLLITE_Q12_ONE, y_max);
    } else {
      for (int32_t i = hi; i >= lo; --i) {
        put_capped(curve, i, (base - kvllite_mul_sat64(ya64 - curve[i], r)) / KVLLITE_Q12_ONE, y_max);
      }
    }
  }
}

}  // namespace

void curve_segment_stretch_q12(int32_t* curve, int32_t xa, int32_t xb, int32_t ya, int32_t i_from, int32_t i_to,
                               int32_t y_cur, int32_t y_new, int32_t n, int32_t y_max) {
  stretch(curve, xa, xb, ya, i_from, i_to, y_cur, y_new, n, y_max);
}

namespace {

using v4si = kvl_v4i;
using v4su = kvl_v4u;
// Truncating division by 4096 (toward zero, as the 64-bit steps divide).
inline v4si div_q12(v4si t) { return (t + ((t >> 31) & (KVLLITE_Q12_ONE - 1))) >> 12; }

// With every point and both anchors codes of 0..4095, a point's distance
// from an anchor is at most 4095, and with |r| at most this factor the
// scaled distance, its half and the far anchor's Q12 value (below 2^24)
// stay below 2^31: the steps of the whole-curve move are then exact in 32
// bits, and no value reaches the 32-bit hold.
constexpr int64_t kLaneFactorMax = (int64_t{1} << 19) - (int64_t{1} << 13);

inline bool code_range(int32_t v) { return v >= 0 && v <= KVLLITE_CODE_MAX; }

// True when points 0..N-1 are all codes: a code has no bit above the
// twelfth, read unsigned (a negative value has the sign bit).
template <int32_t N>
bool all_codes(const int32_t* curve) {
  constexpr int32_t kGroups = (N - 1) / 4;
  v4su high = {0, 0, 0, 0};
  for (int32_t g = 0; g < kGroups; ++g) high |= reinterpret_cast<v4su>(kvl_load4(curve + 4 * g)) >> 12;
  uint32_t any = (high[0] | high[1]) | (high[2] | high[3]);
  for (int32_t i = 4 * kGroups; i < N; ++i) any |= static_cast<uint32_t>(curve[i]) >> 12;
  return any == 0;
}

// The whole-curve move's steps in lanes (see kLaneFactorMax), taken only
// when every point is a code: false, and nothing written, otherwise. Points
// up to k rise from the first anchor, the others fall from the last. A group
// of four on one side takes that side's step only. The groups are read once,
// for the check and the steps. k < N - 1 here (x lies below the last knot,
// a code), so the last point always falls.
//
// A plain side needs neither the sign fix of the truncating division nor
// the cut: a rise from a first anchor at 0 with a factor of 0..1 (Q12) takes
// a code v to v r + half, within 0..4095 * 4096 + half, whose shift is at
// most 4095; so does a fall to a last anchor at the largest code with such a
// factor, base - (4095 - v) r lying in half..base. A rise from 0 with a
// larger factor (a curve pushed up) keeps v r + half at or above 0, so it
// needs the cut only.
enum class rise_kind { plain, lifted, general };

template <int32_t N, rise_kind kRise, bool kPlainFall>
bool move_lanes(int32_t* curve, int32_t k, int32_t x0, int32_t xl, int32_t r_a, int32_t r_b) {
  constexpr int32_t kGroups = (N - 1) / 4;
  static_assert(4 * kGroups == N - 1);
  v4si c[kGroups];
  v4su high = {0, 0, 0, 0};
#pragma GCC unroll 8
  for (int32_t g = 0; g < kGroups; ++g) {
    c[g] = kvl_load4(curve + 4 * g);
    high |= reinterpret_cast<v4su>(c[g]);
  }
  const int32_t c_last = curve[N - 1];
  const uint32_t any = ((high[0] | high[1]) | (high[2] | high[3])) | static_cast<uint32_t>(c_last);
  if ((any >> 12) != 0) return false;
  const v4si vx0 = kvl_splat4(x0);
  const v4si vxl = kvl_splat4(xl);
  const v4si vra = kvl_splat4(r_a);
  const v4si vrb = kvl_splat4(r_b);
  const v4si half = kvl_splat4(KVLLITE_Q12_HALF);
  const v4si base = kvl_splat4(xl * KVLLITE_Q12_ONE + KVLLITE_Q12_HALF);
  const v4si top = kvl_splat4(KVLLITE_CODE_MAX);
  const auto rise = [&](v4si v) {
    if constexpr (kRise == rise_kind::plain) {
      return (v * vra + half) >> 12;
    } else if constexpr (kRise == rise_kind::lifted) {
      const v4si r = (v * vra + half) >> 12;
      return kvl_select4(r > top, top, r);
    } else {
      const v4si r = vx0 + div_q12((v - vx0) * vra + half);
      return kvl_select4(r > top, top, r);
    }
  };
  const auto fall = [&](v4si v) {
    if constexpr (kPlainFall) {
      return (base - (vxl - v) * vrb) >> 12;
    } else {
      const v4si r = div_q12(base - (vxl - v) * vrb);
      return kvl_select4(r > top, top, r);
    }
  };
  const v4si lane = {0, 1, 2, 3};
#pragma GCC unroll 8
  for (int32_t g = 0; g < kGroups; ++g) {
    const int32_t first = 4 * g;
    v4si v;
    if (first + 3 <= k) {
      v = rise(c[g]);
    } else if (first > k) {
      v = fall(c[g]);
    } else {
      v = kvl_select4(lane + first <= kvl_splat4(k), rise(c[g]), fall(c[g]));
    }
    kvl_store4(curve + first, v);
  }
  const int32_t v = (xl * KVLLITE_Q12_ONE + KVLLITE_Q12_HALF - (xl - c_last) * r_b) / KVLLITE_Q12_ONE;
  curve[N - 1] = v < KVLLITE_CODE_MAX ? v : KVLLITE_CODE_MAX;
  return true;
}

// move_lanes with the plain form of each side that allows it.
template <int32_t N>
bool move_lanes_any(int32_t* curve, int32_t k, int32_t x0, int32_t xl, int32_t r_a, int32_t r_b) {
  const bool plain_rise = x0 == 0 && r_a >= 0 && r_a <= KVLLITE_Q12_ONE;
  const bool lifted_rise = x0 == 0 && r_a > KVLLITE_Q12_ONE;
  const bool plain_fall = xl == KVLLITE_CODE_MAX && r_b >= 0 && r_b <= KVLLITE_Q12_ONE;
  if (plain_fall) {
    if (plain_rise) return move_lanes<N, rise_kind::plain, true>(curve, k, x0, xl, r_a, r_b);
    if (lifted_rise) return move_lanes<N, rise_kind::lifted, true>(curve, k, x0, xl, r_a, r_b);
    return move_lanes<N, rise_kind::general, true>(curve, k, x0, xl, r_a, r_b);
  }
  if (plain_rise) return move_lanes<N, rise_kind::plain, false>(curve, k, x0, xl, r_a, r_b);
  if (lifted_rise) return move_lanes<N, rise_kind::lifted, false>(curve, k, x0, xl, r_a, r_b);
  return move_lanes<N, rise_kind::general, false>(curve, k, x0, xl, r_a, r_b);
}

}  // namespace

namespace {

// curve_move_point_at with the anchors at the first and last of N knots, for
// the common case: x inside the table at or above 0 and the curve's value
// there strictly between the anchors' values, factors that need no product
// hold. The stretch toward the first knot then covers points 0..k and the
// one toward the last k + 1..N - 1: disjoint, each point read only by its
// own step, so the two run in any order with the same result. False (and
// nothing written) outside that case.
template <int32_t N>
bool move_whole_curve(int32_t x, int32_t y_cur, int32_t y_new, const int32_t* xs, int32_t* curve) {
  const int32_t x0 = xs[0];
  const int32_t xl = xs[N - 1];
  if (x < 0 || x < x0 || x >= xl) return false;
  const int64_t span_a = static_cast<int64_t>(y_cur) - x0;
  const int64_t span_b = static_cast<int64_t>(xl) - y_cur;
  if (span_a < 1 || span_b < 1) return false;
  if (y_new == y_cur) {
    // Both factors are then exactly one in Q12 (the span times 4096, plus
    // less than one span, over the span): a point at or above both the
    // first knot and 0 and at most the largest code keeps its value.
    if (x0 <= 0) {
      if (all_codes<N>(curve)) return true;
    } else {
      const uint32_t floor_v = static_cast<uint32_t>(x0);
      const uint32_t width = static_cast<uint32_t>(KVLLITE_CODE_MAX) - floor_v;
      int32_t i = 0;
      while (i < N && static_cast<uint32_t>(curve[i]) - floor_v <= width) ++i;
      if (i == N) return true;
    }
  }
  const int64_t r_a = div_half_away_pos((static_cast<int64_t>(y_new) - x0) * KVLLITE_Q12_ONE, span_a);
  const int64_t r_b = div_half_away_pos((static_cast<int64_t>(xl) - y_new) * KVLLITE_Q12_ONE, span_b);
  if (!plain_factor(r_a) || !plain_factor(r_b)) return false;
  constexpr int32_t kStep = KVLLITE_CODE_SPAN / (N - 1);
  const int32_t k = x / kStep;
  const int32_t end_a = k < N - 1 ? k : N - 1;
  if (code_range(x0) && code_range(xl) && r_a >= -kLaneFactorMax && r_a <= kLaneFactorMax &&
      r_b >= -kLaneFactorMax && r_b <= kLaneFactorMax &&
      move_lanes_any<N>(curve, k, x0, xl, static_cast<int32_t>(r_a), static_cast<int32_t>(r_b))) {
    return true;
  }
  // (c - x0) r + half and c r + (half - x0 r) are the same sum, all terms
  // below 2^61 with a plain factor; so for the fall toward the last knot.
  const int64_t a_off = KVLLITE_Q12_HALF - static_cast<int64_t>(x0) * r_a;
  for (int32_t i = 0; i <= end_a; ++i) {
    put_capped(curve, i, x0 + (static_cast<int64_t>(curve[i]) * r_a + a_off) / KVLLITE_Q12_ONE, KVLLITE_CODE_MAX);
  }
  const int64_t b_off = static_cast<int64_t>(xl) * KVLLITE_Q12_ONE + KVLLITE_Q12_HALF - static_cast<int64_t>(xl) * r_b;
  for (int32_t i = N - 1; i > k; --i) {
    put_capped(curve, i, (static_cast<int64_t>(curve[i]) * r_b + b_off) / KVLLITE_Q12_ONE, KVLLITE_CODE_MAX);
  }
  return true;
}

constexpr int32_t kPts17 = 17;
constexpr int32_t kPts33 = 33;

}  // namespace

void curve_move_pivot(int32_t pivot_x, int32_t target, int32_t lo_x, int32_t hi_x, const int32_t* xs,
                      int32_t* curve, int32_t n) {
  if (n < 1) return;
  // All three values come from the unchanged curve.
  const int32_t y_p = lut_interp_int(xs, curve, pivot_x, n);
  const int32_t y_lo = lut_interp_int(xs, curve, lo_x, n);
  const int32_t y_hi = lut_interp_int(xs, curve, hi_x, n);
  const int32_t k_p = first_knot_at_or_above(xs, n, pivot_x);
  const int32_t k_lo = first_knot_at_or_above(xs, n, lo_x);
  const int32_t k_hi = first_knot_at_or_above(xs, n, hi_x);
  curve_segment_stretch_q12(curve, lo_x, pivot_x, y_lo, k_lo, k_p - 1, y_p, target, n, KVLLITE_CODE_MAX);
  curve_segment_stretch_q12(curve, hi_x, pivot_x, y_hi, k_hi, k_p, y_p, target, n, KVLLITE_CODE_MAX);
}

void curve_move_point(int32_t x, int32_t y_new, int32_t i_lo, int32_t i_hi, const int32_t* xs, int32_t* curve,
                      int32_t n) {
  if (n < 1) return;
  curve_move_point_at(x, lut_interp_int(xs, curve, x, n), y_new, i_lo, i_hi, xs, curve, n);
}

void curve_move_point_at(int32_t x, int32_t y_cur, int32_t y_new, int32_t i_lo, int32_t i_hi, const int32_t* xs,
                         int32_t* curve, int32_t n) {
  if (n < 1) return;
  if (i_lo == 0 && i_hi == n - 1) {
    if (n == kPts17 && move_whole_curve<kPts17>(x, y_cur, y_new, xs, curve)) return;
    if (n == kPts33 && move_whole_curve<kPts33>(x, y_cur, y_new, xs, curve)) return;
  }
  // The anchor knots are read from xs: an index outside the table takes the
  // table's nearest end.
  i_lo = clamp_index(i_lo, n);
  i_hi = clamp_index(i_hi, n);
  int64_t k = 0;
  if (n > 1) {
    const int32_t step = KVLLITE_CODE_SPAN / (n - 1);
    // Past 4097 points the uniform step truncates to 0: x is then taken at
    // the curve's last point.
    k = (step == 0) ? n - 1 : x / step;
  }
  // The stretch keeps to the curve's points 0..n-1: any end index below 0
  // writes what -1 writes, any above n - 1 what n writes. Holding both ends
  // there keeps k + 1 from overflowing and changes no written point.
  const int32_t k_lo_end = static_cast<int32_t>(std::clamp<int64_t>(k, -1, n));
  const int32_t k_hi_end = static_cast<int32_t>(std::clamp<int64_t>(k + 1, -1, n));
  stretch(curve, xs[i_lo], x, xs[i_lo], i_lo, k_lo_end, y_cur, y_new, n, KVLLITE_CODE_MAX);
  stretch(curve, xs[i_hi], x, xs[i_hi], i_hi, k_hi_end, y_cur, y_new, n, KVLLITE_CODE_MAX);
}

void bezier_rational_quad_21(const int32_t px[3], const int32_t py[3], const int32_t w[3], int32_t out_x[21],
                             int32_t out_y[21]) {
  constexpr int32_t kSamples = 21;
  const float x0 = static_cast<float>(px[0]), x1 = static_cast<float>(px[1]), x2 = static_cast<float>(px[2]);
  const float y0 = static_cast<float>(py[0]), y1 = static_cast<float>(py[1]), y2 = static_cast<float>(py[2]);
  const float w0 = static_cast<float>(w[0]), w1 = static_cast<float>(w[1]), w2 = static_cast<float>(w[2]);
  for (int32_t k = 0; k < kSamples; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(kSamples - 1);
    const float s = 1.0f - t;
    const float wa = s * w0 + t * w1;
    const float wb = s * w1 + t * w2;
    // The first level is truncated to integers before the second blends it.
    const float x01 = static_cast<float>(kvllite_sat_f2i((s * x0 * w0 + t * x1 * w1) / wa));
    const float y01 = static_cast<float>(kvllite_sat_f2i((s * y0 * w0 + t * y1 * w1) / wa));
    const float x12 = static_cast<float>(kvllite_sat_f2i((s * x1 * w1 + t * x2 * w2) / wb));
    const float y12 = static_cast<float>(kvllite_sat_f2i((s * y1 * w1 + t * y2 * w2) / wb));
    out_x[k] = kvllite_sat_f2i(s * x01 + t * x12);
    out_y[k] = kvllite_sat_f2i(s * y01 + t * y12);
  }
}

namespace {

// Four single-precision lanes: the same IEEE operations as the scalar
// code, lane by lane, so each lane's value is the scalar one.
typedef float v4sf __attribute__((vector_size(16)));

// The parameters of the samples k..k + 3 of steps, each t formed as alone.
inline v4sf sample_t4(int64_t k, int64_t steps) {
  const v4sf fk = {static_cast<float>(k), static_cast<float>(k + 1), static_cast<float>(k + 2),
                   static_cast<float>(k + 3)};
  return fk / static_cast<float>(steps);
}

// One sample of the weighted quadratic (F a float or four lanes of them):
// one text for both, so that the lanes keep the scalar order of operations.
struct quad_coef_t {
  float w0, w1, w2, fx0, fx1, fx2, fy0, fy1, fy2;
};
template <typename F>
inline void weighted_quad_at(const quad_coef_t& q, F t, F& ox, F& oy) {
  const F s = 1.0f - t;
  const F wa = s * q.w0 + t * q.w1;
  const F wb = s * q.w1 + t * q.w2;
  const F s2 = s * s;
  const F t2 = t * t;
  const F b0 = s2 * q.w0 / wa;
  const F b1 = t * s * q.w1 / wa + t * s * q.w1 / wb;
  const F b2 = t2 * q.w2 / wb;
  ox = b2 * q.fx2 + (b0 * q.fx0 + b1 * q.fx1);
  oy = b2 * q.fy2 + (b0 * q.fy0 + b1 * q.fy1);
}

struct cubic_coef_t {
  float w0, w1, w2, w3, fx0, fx1, fx2, fx3, fy0, fy1, fy2, fy3;
};
template <typename F>
inline void weighted_cubic_at(const cubic_coef_t& q, F t, F& ox, F& oy) {
  const F s = 1.0f - t;
  const F wa = s * q.w0 + t * q.w1;
  const F wb = s * q.w1 + t * q.w2;
  const F wc = s * q.w2 + t * q.w3;
  const F s2 = s * s;
  const F s3 = s2 * s;
  const F t2 = t * t;
  const F t3 = t2 * t;
  const F b0 = s3 * q.w0 / wa;
  const F b1 = t * s2 * q.w1 / wa + 2.0f * t * s2 * q.w1 / wb;
  const F b2 = 2.0f * t2 * s * q.w2 / wb + t2 * s * q.w2 / wc;
  const F b3 = t3 * q.w3 / wc;
  ox = b3 * q.fx3 + (b0 * q.fx0 + b1 * q.fx1 + b2 * q.fx2);
  oy = b3 * q.fy3 + (b0 * q.fy0 + b1 * q.fy1 + b2 * q.fy2);
}

// Samples 0..steps written at i0 + k: four at a time, then one by one.
template <typename Coef, void (*At4)(const Coef&, v4sf, v4sf&, v4sf&), void (*At1)(const Coef&, float, float&, float&)>
void weighted_samples(const Coef& q, int64_t steps, int32_t* out_x, int32_t* out_y, int32_t i0) {
  int64_t k = 0;
  for (; k + 3 <= steps; k += 4) {
    v4sf ox;
    v4sf oy;
    At4(q, sample_t4(k, steps), ox, oy);
    for (int32_t l = 0; l < 4; ++l) {
      out_x[i0 + k + l] = kvllite_sat_f2i(ox[l]);
      out_y[i0 + k + l] = kvllite_sat_f2i(oy[l]);
    }
  }
  for (; k <= steps; ++k) {
    float ox = 0.0f;
    float oy = 0.0f;
    At1(q, static_cast<float>(k) / static_cast<float>(steps), ox, oy);
    out_x[i0 + k] = kvllite_sat_f2i(ox);
    out_y[i0 + k] = kvllite_sat_f2i(oy);
  }
}

}  // namespace

void curve_gen_weighted_quad(int32_t* out_x, int32_t* out_y, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2, int32_t i0, int32_t i1, const int32_t w[3]) {
  if (i1 <= i0) return;
  const int64_t steps = static_cast<int64_t>(i1) - i0;
  const quad_coef_t q{static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2]),
                      static_cast<float>(x0),   static_cast<float>(x1),   static_cast<float>(x2),
                      static_cast<float>(y0),   static_cast<float>(y1),   static_cast<float>(y2)};
  weighted_samples<quad_coef_t, weighted_quad_at<v4sf>, weighted_quad_at<float>>(q, steps, out_x, out_y, i0);
}

void curve_gen_weighted_cubic(int32_t* out_x, int32_t* out_y, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t i0, int32_t i1,
                              const int32_t w[4]) {
  if (i1 <= i0) return;
  const int64_t steps = static_cast<int64_t>(i1) - i0;
  const cubic_coef_t q{static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2]),
                       static_cast<float>(w[3]), static_cast<float>(x0),   static_cast<float>(x1),
                       static_cast<float>(x2),   static_cast<float>(x3),   static_cast<float>(y0),
                       static_cast<float>(y1),   static_cast<float>(y2),   static_cast<float>(y3)};
  weighted_samples<cubic_coef_t, weighted_cubic_at<v4sf>, weighted_cubic_at<float>>(q, steps, out_x, out_y, i0);
}

namespace {

constexpr int32_t kBezierMinCtrl = 3;
constexpr int32_t kBezierMaxCtrl = 7;

// Binomial weights of degrees 2 to 6.
constexpr float kBezierBinom[kBezierMaxCtrl - kBezierMinCtrl + 1][kBezierMaxCtrl] = {
    {1, 2, 1},          {1, 3, 3, 1},           {1, 4, 6, 4, 1},
    {1, 5, 10, 10, 5, 1}, {1, 6, 15, 20, 15, 6, 1},
};

// The Bernstein weights of one degree at point i of n, its loops of known
// length: w[j] = binom[j] * t^j * (1 - t)^(Degree - j), multiplied in that
// order, so a sum of w[j] * c[j] keeps the order of the products.
template <int32_t Degree>
void bezier_weights(int32_t i, int32_t n, float (&w)[Degree + 1]) {
  const float* binom = kBezierBinom[Degree + 1 - kBezierMinCtrl];
  const float t = static_cast<float>(i) / static_cast<float>(n - 1);
  const float s = 1.0f - t;
  float tp[Degree + 1];
  float sp[Degree + 1];
  tp[0] = 1.0f;
  sp[0] = 1.0f;
  for (int32_t j = 1; j <= Degree; ++j) {
    tp[j] = tp[j - 1] * t;
    sp[j] = sp[j - 1] * s;
  }
  for (int32_t j = 0; j <= Degree; ++j) w[j] = binom[j] * tp[j] * sp[Degree - j];
}

// The Bernstein weights of bezier_weights for the four points i..i + 3, the
// products formed in the same order.
template <int32_t Degree>
void bezier_weights4(int32_t i, int32_t n, v4sf (&w)[Degree + 1]) {
  const float* binom = kBezierBinom[Degree + 1 - kBezierMinCtrl];
  const v4sf fi = {static_cast<float>(i), static_cast<float>(i + 1), static_cast<float>(i + 2),
                   static_cast<float>(i + 3)};
  const float den = static_cast<float>(n - 1);
  const v4sf t = fi / den;
  const v4sf s = 1.0f - t;
  v4sf tp[Degree + 1];
  v4sf sp[Degree + 1];
  tp[0] = v4sf{1.0f, 1.0f, 1.0f, 1.0f};
  sp[0] = tp[0];
  for (int32_t j = 1; j <= Degree; ++j) {
    tp[j] = tp[j - 1] * t;
    sp[j] = sp[j - 1] * s;
  }
  for (int32_t j = 0; j <= Degree; ++j) w[j] = binom[j] * tp[j] * sp[Degree - j];
}

// The Bernstein sum of one degree over n points, four points at a time and
// the rest one by one; the conversion is the scalar one per point.
template <int32_t Degree>
void bezier_points(const int32_t* ctrl, int32_t* out, int32_t n) {
  float c[Degree + 1];
  for (int32_t j = 0; j <= Degree; ++j) c[j] = static_cast<float>(ctrl[j]);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4sf w[Degree + 1];
    bezier_weights4<Degree>(i, n, w);
    v4sf sum = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t j = 0; j <= Degree; ++j) sum += w[j] * c[j];
    for (int32_t l = 0; l < 4; ++l) out[i + l] = kvllite_sat_f2i(sum[l]);
  }
  for (; i < n; ++i) {
    float w[Degree + 1];
    bezier_weights<Degree>(i, n, w);
    float sum = 0.0f;
    for (int32_t j = 0; j <= Degree; ++j) sum += w[j] * c[j];
    out[i] = kvllite_sat_f2i(sum);
  }
}

// bezier_points for two control sets at once: the weights are formed once
// and each sum keeps its own order, so both results match two single calls.
template <int32_t Degree>
void bezier_points_xy(const int32_t* ctrl_x, const int32_t* ctrl_y, int32_t* out_x, int32_t* out_y, int32_t n) {
  float cx[Degree + 1];
  float cy[Degree + 1];
  for (int32_t j = 0; j <= Degree; ++j) {
    cx[j] = static_cast<float>(ctrl_x[j]);
    cy[j] = static_cast<float>(ctrl_y[j]);
  }
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4sf w[Degree + 1];
    bezier_weights4<Degree>(i, n, w);
    v4sf sum_x = {0.0f, 0.0f, 0.0f, 0.0f};
    v4sf sum_y = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t j = 0; j <= Degree; ++j) {
      sum_x += w[j] * cx[j];
      sum_y += w[j] * cy[j];
    }
    for (int32_t l = 0; l < 4; ++l) {
      out_x[i + l] = kvllite_sat_f2i(sum_x[l]);
      out_y[i + l] = kvllite_sat_f2i(sum_y[l]);
    }
  }
  for (; i < n; ++i) {
    float w[Degree + 1];
    bezier_weights<Degree>(i, n, w);
    float sum_x = 0.0f;
    float sum_y = 0.0f;
    for (int32_t j = 0; j <= Degree; ++j) {
      sum_x += w[j] * cx[j];
      sum_y += w[j] * cy[j];
    }
    out_x[i] = kvllite_sat_f2i(sum_x);
    out_y[i] = kvllite_sat_f2i(sum_y);
  }
}

}  // namespace

void bezier_curve_gen_xy(const int32_t* ctrl_x, const int32_t* ctrl_y, int32_t k, int32_t* out_x, int32_t* out_y,
                         int32_t n, int32_t end_x, int32_t end_y) {
  if (k < kBezierMinCtrl || k > kBezierMaxCtrl) return;
  if (n < 1) return;
  if (n > 1) {
    switch (k - 1) {
      case 2:
        bezier_points_xy<2>(ctrl_x, ctrl_y, out_x, out_y, n);
        break;
      case 3:
        bezier_points_xy<3>(ctrl_x, ctrl_y, out_x, out_y, n);
        break;
      case 4:
        bezier_points_xy<4>(ctrl_x, ctrl_y, out_x, out_y, n);
        break;
      case 5:
        bezier_points_xy<5>(ctrl_x, ctrl_y, out_x, out_y, n);
        break;
      default:
        bezier_points_xy<6>(ctrl_x, ctrl_y, out_x, out_y, n);
        break;
    }
  }
  out_x[n - 1] = end_x;
  out_y[n - 1] = end_y;
}

void bezier_curve_gen(const int32_t* ctrl, int32_t k, int32_t* out, int32_t n, int32_t end) {
  if (k < kBezierMinCtrl || k > kBezierMaxCtrl) return;
  // Without a point there is no last sample to write.
  if (n < 1) return;
  // One point is only the end value: its t = 0 / 0 is never formed.
  if (n > 1) {
    switch (k - 1) {
      case 2:
        bezier_points<2>(ctrl, out, n);
        break;
      case 3:
        bezier_points<3>(ctrl, out, n);
        break;
      case 4:
        bezier_points<4>(ctrl, out, n);
        break;
      case 5:
        bezier_points<5>(ctrl, out, n);
        break;
      default:
        bezier_points<6>(ctrl, out, n);
        break;
    }
  }
  out[n - 1] = end;
}

void curve_monotonic_normalize(const int32_t* in, int32_t n, int32_t target, int32_t* out) {
  if (n < 1) return;
  out[0] = 0;
  for (int32_t i = 1; i < n; ++i) {
    if (in[i] >= out[i - 1]) {
      out[i] = in[i];
    } else {
      // A drop becomes a rise by one; at the top of the range it stays level
      // rather than wrapping to the bottom.
      out[i] = (out[i - 1] == KVLLITE_I32_MAX) ? KVLLITE_I32_MAX : out[i - 1] + 1;
    }
  }
  const int32_t last = out[n - 1];
  if (last == target) return;
  if (last == 0) {
    for (int32_t i = 0; i < n; ++i) out[i] = 0;
    return;
  }
  // 0 <= out[i] <= last, so the scaled values lie between 0 and target; the
  // product is 64-bit because out[i] * target wraps in 32.
  for (int32_t i = 0; i < n; ++i) {
    out[i] = static_cast<int32_t>(kvllite_div_half_away(static_cast<int64_t>(out[i]) * target, last));
  }
  out[n - 1] = target;
}

namespace {

constexpr int32_t kGammaKnots = 145;

// Linear levels of the knots: steps of 8 up to 512, 16 up to 1024, 32 up to
// 2048 and 128 up to 4096, fine where the gamma curve is steep.
struct gamma_levels_t {
  uint32_t y[kGammaKnots];
};
constexpr gamma_levels_t make_gamma_levels() {
  gamma_levels_t g{};
  int32_t k = 0;
  for (uint32_t v = 0; v <= 512; v += 8) g.y[k++] = v;
  for (uint32_t v = 528; v <= 1024; v += 16) g.y[k++] = v;
  for (uint32_t v = 1056; v <= 2048; v += 32) g.y[k++] = v;
  for (uint32_t v = 2176; v <= 4096; v += 128) g.y[k++] = v;
  return g;
}
constexpr gamma_levels_t kGammaY = make_gamma_levels();
static_assert(kGammaY.y[kGammaKnots - 1] == 4096u && kGammaY.y[64] == 512u && kGammaY.y[96] == 1024u &&
              kGammaY.y[128] == 2048u);

// Gamma-2.2 code of each level: round(4096 * (y / 4096)^(1 / 2.2)).
constexpr uint32_t kGammaX[kGammaKnots] = {
    0,    240,  329,  396,  451,  500,  543,  582,  619,  653,  685,  715,  744,  771,  798,  823,
    848,  871,  894,  916,  938,  959,  980,  1000, 1019, 1038, 1057, 1075, 1093, 1111, 1128, 1145,
    1162, 1178, 1194, 1210, 1225, 1241, 1256, 1271, 1286, 1300, 1314, 1328, 1342, 1356, 1370, 1383,
    1397, 1410, 1423, 1436, 1448, 1461, 1473, 1486, 1498, 1510, 1522, 1534, 1546, 1557, 1569, 1580,
    1592, 1614, 1636, 1658, 1679, 1700, 1721, 1741, 1762, 1782, 1801, 1821, 1840, 1859, 1877, 1896,
    1914, 1932, 1950, 1967, 1985, 2002, 2019, 2036, 2053, 2069, 2086, 2102, 2118, 2134, 2150, 2166,
    2181, 2212, 2242, 2272, 2301, 2330, 2358, 2386, 2414, 2441, 2468, 2495, 2521, 2547, 2572, 2598,
    2623, 2647, 2672, 2696, 2720, 2743, 2767, 2790, 2813, 2836, 2858, 2881, 2903, 2924, 2946, 2968,
    2989, 3073, 3153, 3232, 3308, 3382, 3455, 3525, 3594, 3661, 3727, 3792, 3855, 3917, 3978, 4037,
    4096,
};

// Linear light of a 12-bit gamma code (unsigned, so a negative code counts as
// beyond the table).
uint32_t gamma_code_to_linear(uint32_t c) {
  if (c >= static_cast<uint32_t>(KVLLITE_CODE_SPAN)) return static_cast<uint32_t>(KVLLITE_CODE_SPAN);
  // First knot k whose successor lies above c; x[0] = 0 <= c < x[144].
  const uint32_t* next = std::upper_bound(kGammaX + 1, kGammaX + kGammaKnots, c);
  const int32_t k = static_cast<int32_t>(next - kGammaX) - 1;
  return kGammaY.y[k] + (kGammaY.y[k + 1] - kGammaY.y[k]) * (c - kGammaX[k]) / (kGammaX[k + 1] - kGammaX[k]);
}

}  // namespace

int32_t gamma_gain_ratio_q10(int32_t gain, int32_t code_num, int32_t code_den) {
  constexpr int64_t kGainOne = KVLLITE_CODE_MAX;  // gain is in 1/4095
  // lin * gain reaches 2^43: 64-bit, where 32 bits would wrap.
  const int64_t scaled = static_cast<int64_t>(gamma_code_to_linear(static_cast<uint32_t>(code_den))) * gain;
  const int64_t den = (scaled < kGainOne) ? 1 : scaled / kGainOne;
  const int64_t num = static_cast<int64_t>(gamma_code_to_linear(static_cast<uint32_t>(code_num))) * KVLLITE_Q10_ONE;
  return kvllite_sat_i32(kvllite_div_half_away(num, den));
}
