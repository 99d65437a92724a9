#include "platform/interp.h"

#include <cmath>
#include <cstring>

#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/lanes.h"

namespace {

constexpr int kQ8Shift = 8;
static_assert(KVLLITE_Q8_ONE == 1 << kQ8Shift);

inline uint64_t abs_diff(int64_t a, int64_t b) {
  return a > b ? static_cast<uint64_t>(a - b) : static_cast<uint64_t>(b - a);
}

inline uint64_t magnitude(int64_t v) { return v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// ya moved in the direction of yb by trunc((|yb - ya| t + bias) / d). The
// table values and queries are 32-bit, so |yb - ya| and |t| stay below 2^32
// and their product below 2^64: it is formed exactly as a magnitude and a
// sign. A result beyond the 32-bit range (only from queries far outside
// their segment) is held at the nearest end instead of wrapping.
int32_t segment_value(int32_t ya, int32_t yb, int64_t t, int64_t bias, int64_t d) {
  const uint64_t mag = abs_diff(yb, ya);
  uint64_t qmag = 0;
  bool qneg = false;
  if (t >= 0 && bias >= 0 && d > 0) {
    // Queries inside or past the start of their segment: the common case.
    qmag = (mag * static_cast<uint64_t>(t) + static_cast<uint64_t>(bias)) / static_cast<uint64_t>(d);
  } else {
    const uint64_t p = mag * magnitude(t);
    const bool pneg = t < 0 && p != 0;
    const uint64_t b = magnitude(bias);
    uint64_t nmag = 0;
    bool nneg = false;
    if (pneg == (bias < 0)) {
      nmag = p + b;
      nneg = pneg;
    } else if (p >= b) {
      nmag = p - b;
      nneg = pneg;
    } else {
      nmag = b - p;
      nneg = bias < 0;
    }
    qmag = nmag / magnitude(d);
    qneg = qmag != 0 && (nneg != (d < 0));
  }
  // Beyond 2^33 the result is out of the 32-bit range whatever ya is.
  constexpr uint64_t kFar = uint64_t{1} << 33;
  if (qmag > kFar) qmag = kFar;
  int64_t q = qneg ? -static_cast<int64_t>(qmag) : static_cast<int64_t>(qmag);
  if (yb < ya) q = -q;
  return kvllite_sat_i32(static_cast<int64_t>(ya) + q);
}

}  // namespace

float interp_bilinear_f(float x, float y, float x0, float y0, float x1, float y1, float q00, float q10,
                        float q01, float q11) {
  const float xlo = x0 < x1 ? x0 : x1;
  const float xhi = x0 < x1 ? x1 : x0;
  const float ylo = y0 < y1 ? y0 : y1;
  const float yhi = y0 < y1 ? y1 : y0;
  if (x < xlo) x = xlo;
  if (x > xhi) x = xhi;
  if (y < ylo) y = ylo;
  if (y > yhi) y = yhi;

  // Bounds that truncate to the same integer are one grid column (row): the
  // step is skipped, which also keeps equal bounds from dividing by zero.
  float r0 = q00;
  float r1 = q01;
  if (kvllite_sat_f2i(x0) != kvllite_sat_f2i(x1)) {
    const float wa = (x1 - x) / (x1 - x0);
    const float wb = (x - x0) / (x1 - x0);
    r0 = wa * q00 + wb * q10;
    r1 = wa * q01 + wb * q11;
  }
  if (kvllite_sat_f2i(y0) != kvllite_sat_f2i(y1)) {
    return ((y1 - y) / (y1 - y0)) * r0 + ((y - y0) / (y1 - y0)) * r1;
  }
  return r0;
}

namespace {

constexpr int32_t kAxis17Shift = 8;   // 0, 256, ..., 3840, 4095
constexpr int32_t kAxis129Shift = 5;  // 0, 32, ..., 4064, 4095
constexpr int32_t kAxis257Shift = 4;  // 0, 16, ..., 4096

// Four 32-bit lanes; the compilers map them to SSE2 or NEON.
using v4si = kvl_v4i;

inline v4si load4(const int32_t* p) {
  v4si v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// True when v[k - 1] <= v[k] for k = 1..n - 1: four pairs at a time, lanes
// set where a pair breaks the order.
bool in_order(const int32_t* v, int32_t n) {
  v4si bad = {0, 0, 0, 0};
  int32_t k = 0;
  for (; k + 4 < n; k += 4) bad |= load4(v + k) > load4(v + k + 1);
  bool ok = ((bad[0] | bad[1]) | (bad[2] | bad[3])) == 0;
  for (++k; k < n; ++k) ok &= v[k - 1] <= v[k];
  return ok;
}

// The walk for the usual input, decided once per call: knots and queries
// non-decreasing and an output that overlaps no input. Each query then
// lies in the segment that holds it, xs[i - 1] <= q < xs[i] (or before the
// first knot, or at or past the last; a segment of no width holds none),
// where the knot-by-knot walk below gives ya moved toward yb by
// (|yb - ya| t + d / 2) / d with 0 <= t < d: the same value, with one
// compare per query and per knot passed. A segment of
// width and rise below 2^16 keeps that sum within 32 bits and divides in
// 32 bits. False (and nothing written) for any other input.
bool resample_sorted(const int32_t* xs, const int32_t* ys, int32_t n, const int32_t* qx, int32_t* out, int32_t m) {
  if (n < 2) return false;
  const auto overlaps = [&](const int32_t* p, int32_t k) {
    const auto a = reinterpret_cast<uintptr_t>(out);
    const auto b = reinterpret_cast<uintptr_t>(p);
    return a < b + sizeof(int32_t) * static_cast<size_t>(k) && b < a + sizeof(int32_t) * static_cast<size_t>(m);
  };
  if (overlaps(xs, n) || overlaps(ys, n) || overlaps(qx, m)) return false;
  // On a shared axis itself (ascending by construction) the segment of a
  // query is its shift, held below the last knot, which lies above every
  // query the walk takes: the knot the walk would stop at, without the walk.
  int32_t axis_shift = -1;
  if (xs == kvllite_axis129 && n == KVLLITE_AXIS129_PTS) axis_shift = kAxis129Shift;
  if (xs == kvllite_axis257 && n == KVLLITE_AXIS257_PTS) axis_shift = kAxis257Shift;
  if (xs == kvllite_axis17 && n == KVLLITE_AXIS17_PTS) axis_shift = kAxis17Shift;
  if ((axis_shift < 0 && !in_order(xs, n)) || !in_order(qx, m)) return false;
  const int32_t x_first = xs[0];
  const int32_t x_last = xs[n - 1];
  int32_t j = 0;
  for (; j < m && qx[j] < x_first; ++j) out[j] = ys[0];
  int32_t e = m;
  while (e > j && qx[e - 1] >= x_last) out[--e] = ys[n - 1];
  if (j == e) return true;
  // Queries j..e - 1 lie in [x_first, x_last): the walk stops at i <= n - 1.
  int32_t i = 1;
  int32_t x0 = 0;
  int32_t x1 = 0;
  uint32_t uya = 0;
  uint64_t mag = 0;
  uint32_t d = 1;
  uint64_t half = 0;
  uint32_t sign = 0;
  bool narrow = true;
  const auto enter = [&](int32_t q) {
    if (axis_shift >= 0) {
      const int32_t g = q >> axis_shift;
      i = (g < n - 2 ? g : n - 2) + 1;
    } else {
      while (xs[i] <= q) ++i;
    }
    x0 = xs[i - 1];
    x1 = xs[i];
    const int32_t ya = ys[i - 1];
    const int32_t yb = ys[i];
    d = static_cast<uint32_t>(x1) - static_cast<uint32_t>(x0);
    half = d / 2;
    const uint32_t rise = yb < ya ? static_cast<uint32_t>(ya) - static_cast<uint32_t>(yb)
                                  : static_cast<uint32_t>(yb) - static_cast<uint32_t>(ya);
    mag = rise;
    // ya - qt as ya + ((qt ^ s) - s), s all ones for a falling segment:
    // the value lies between ya and yb, so the 32-bit sum is exact.
    sign = yb < ya ? ~0u : 0u;
    uya = static_cast<uint32_t>(ya);
    constexpr uint32_t kNarrow = 0xffffu;
    narrow = d <= kNarrow && rise <= kNarrow;
  };
  // Segment by segment: the queries a segment holds (x0 <= q < x1, the
  // queries ascending) are taken in one run with its rule fixed, a narrow
  // rising or falling one in 32 bits.
  while (j < e) {
    enter(qx[j]);
    const uint32_t ux0 = static_cast<uint32_t>(x0);
    if (narrow) {
      const auto rise32 = static_cast<uint32_t>(mag);
      const auto half32 = static_cast<uint32_t>(half);
      if (sign == 0u) {
        do {
          out[j] = static_cast<int32_t>(uya + ((static_cast<uint32_t>(qx[j]) - ux0) * rise32 + half32) / d);
          ++j;
        } while (j < e && qx[j] < x1);
      } else {
        do {
          out[j] = static_cast<int32_t>(uya - ((static_cast<uint32_t>(qx[j]) - ux0) * rise32 + half32) / d);
          ++j;
        } while (j < e && qx[j] < x1);
      }
    } else {
      do {
        const uint64_t t = static_cast<uint32_t>(qx[j]) - ux0;
        const auto qt = static_cast<uint32_t>((mag * t + half) / d);
        out[j] = static_cast<int32_t>(uya + ((qt ^ sign) - sign));
        ++j;
      } while (j < e && qx[j] < x1);
    }
  }
  return true;
}

}  // namespace

// The walk runs segment by segment: the queries that stay in a segment are
// taken in one inner loop, with what they share computed once. The state
// machine is the knot-by-knot walk's: at segment i a query either yields a
// value (and the next query comes) or moves the walk to segment i + 1.
//
// A query inside its segment (x0 <= q < x1, the case of ascending queries)
// moves ya toward yb by at most |yb - ya|: the value stays between the two
// knots, needs no range hold, and its scaled rise fits 64 bits; any other
// query takes the general rule.
void curve_resample_linear(const int32_t* xs, const int32_t* ys, int32_t n, const int32_t* qx, int32_t* out,
                           int32_t m) {
  if (m < 1) return;
  // An empty table has no value to give: 0, as lut_interp_int gives.
  if (n < 1) {
    for (int32_t j = 0; j < m; ++j) out[j] = 0;
    return;
  }
  if (resample_sorted(xs, ys, n, qx, out, m)) return;
  const int32_t x_first = xs[0];
  int32_t j = 0;
  for (int32_t i = 1; i < n && j < m; ++i) {
    const int32_t x1 = xs[i];
    // A query at or past the segment's end (and not below the first knot)
    // only moves the walk on: the segment's values are not needed.
    if (qx[j] >= x1 && qx[j] >= x_first) continue;
    const int32_t x0 = xs[i - 1];
    const int32_t ya = ys[i - 1];
    const int32_t yb = ys[i];
    // With ascending queries d > t >= 0 here; a zero-width segment is
    // reached only by a query out of order and takes the segment's end
    // value, as in the q8 walk.
    const int64_t d = static_cast<int64_t>(x1) - x0;
    const uint64_t mag = abs_diff(yb, ya);
    const bool down = yb < ya;
    for (; j < m; ++j) {
      const int32_t q = qx[j];
      if (q < x_first) {
        out[j] = ys[0];
        continue;
      }
      if (q >= x1) break;
      const int64_t t = static_cast<int64_t>(q) - x0;
      if (d == 0) {
        out[j] = yb;
      } else if (t >= 0 && t < d) {
        // 0 <= t < d < 2^32 and |rise| < 2^32: the product is exact and the
        // quotient at most |rise|. A 32-bit numerator and width divide in 32
        // bits, several times cheaper and the same quotient.
        const uint64_t num = mag * static_cast<uint64_t>(t) + static_cast<uint64_t>(d / 2);
        const uint64_t qt = (num <= UINT32_MAX && d <= UINT32_MAX)
                                ? static_cast<uint32_t>(num) / static_cast<uint32_t>(d)
                                : num / static_cast<uint64_t>(d);
        out[j] = static_cast<int32_t>(down ? static_cast<int64_t>(ya) - static_cast<int64_t>(qt)
                                           : static_cast<int64_t>(ya) + static_cast<int64_t>(qt));
      } else {
        out[j] = segment_value(ya, yb, t, d / 2, d);
      }
    }
  }
  for (; j < m; ++j) out[j] = ys[n - 1];
}

namespace {

// The walk on a register axis itself: knots 256 codes apart from xs[0] (the
// last one may sit closer, as 4095 after 3840) and ascending queries. There
// the walk's segment of a query at or past xs[0] is its distance from xs[0]
// in steps of 256, and it lies at most 255 codes into it, so the value stays
// between the knots. It writes the values of the ascending run of queries
// from the start and returns their number with the segment the walk has
// reached, for the walk to go on from there; on any other axis it writes
// nothing.
struct q8_walk_state_t {
  int32_t j;  // queries done
  int32_t i;  // the walk's segment
};

q8_walk_state_t q8_uniform_walk(const int32_t* xs, const int32_t* ys, int32_t n, const int32_t* qx, int32_t* out,
                                int32_t m) {
  for (int32_t k = 1; k + 1 < n; ++k)
    if (static_cast<int64_t>(xs[k]) - xs[k - 1] != KVLLITE_Q8_ONE) return {0, 1};
  const int64_t last = static_cast<int64_t>(xs[n - 1]) - xs[n - 2];
  if (last <= 0 || last > KVLLITE_Q8_ONE) return {0, 1};
  const int32_t x_first = xs[0];
  const int32_t x_last = xs[n - 1];
  int32_t j = 0;
  int32_t i = 1;
  int32_t prev = INT32_MIN;
  // Below xs[0] the first segment extends, in the general rule.
  for (; j < m && qx[j] < x_first && qx[j] >= prev; ++j) {
    prev = qx[j];
    out[j] = segment_value(ys[0], ys[1], static_cast<int64_t>(prev) - x_first, KVLLITE_Q8_HALF, KVLLITE_Q8_ONE);
  }
  for (; j < m; ++j) {
    const int32_t q = qx[j];
    if (q < prev) return {j, i};
    if (q >= x_last) return {j, n};
    prev = q;
    const int64_t from_first = static_cast<int64_t>(q) - x_first;
    const int32_t k = static_cast<int32_t>(from_first >> kQ8Shift);
    i = k + 1;
    const int32_t ya = ys[k];
    const int32_t yb = ys[k + 1];
    const uint64_t t = static_cast<uint64_t>(from_first & (KVLLITE_Q8_ONE - 1));
    const int64_t qt = static_cast<int64_t>((abs_diff(yb, ya) * t + KVLLITE_Q8_HALF) >> kQ8Shift);
    out[j] = static_cast<int32_t>(yb < ya ? static_cast<int64_t>(ya) - qt : static_cast<int64_t>(ya) + qt);
  }
  return {j, i};
}

}  // namespace

void curve_resample_linear_q8(const int32_t* xs, const int32_t* ys, int32_t n, const int32_t* qx, int32_t* out,
                              int32_t m) {
  if (m < 1) return;
  if (n < 1) {
    for (int32_t j = 0; j < m; ++j) out[j] = 0;
    return;
  }
  // The register axes step by 256 codes: the division is by 256 even on a
  // wider segment, and a query below xs[0] extends the first segment. A
  // segment holds few queries here, so the walk goes query by query.
  const q8_walk_state_t run = n >= 2 ? q8_uniform_walk(xs, ys, n, qx, out, m) : q8_walk_state_t{0, 1};
  int32_t j = run.j;
  for (int32_t i = run.i; i < n && j < m;) {
    const int32_t q = qx[j];
    const int32_t x1 = xs[i];
    if (q >= x1) {
      ++i;
      continue;
    }
    const int32_t x0 = xs[i - 1];
    const int32_t ya = ys[i - 1];
    const int32_t yb = ys[i];
    const int64_t t = static_cast<int64_t>(q) - x0;
    if (x1 == x0) {
      out[j] = yb;
    } else if (t >= 0 && t <= KVLLITE_Q8_ONE && t < static_cast<int64_t>(x1) - x0) {
      // Inside the segment and at most 256 codes in: the value stays between
      // the knots, and dividing the exact scaled rise by 256 is the shift.
      const int64_t qt = static_cast<int64_t>((abs_diff(yb, ya) * static_cast<uint64_t>(t) + KVLLITE_Q8_HALF) >> kQ8Shift);
      out[j] = static_cast<int32_t>(yb < ya ? static_cast<int64_t>(ya) - qt : static_cast<int64_t>(ya) + qt);
    } else {
      out[j] = segment_value(ya, yb, t, KVLLITE_Q8_HALF, KVLLITE_Q8_ONE);
    }
    ++j;
  }
  for (; j < m; ++j) out[j] = ys[n - 1];
}

namespace {

// Last knot lo with xs[lo] <= x for x inside the table (a knot equal to x
// becomes lo); 0 below it and n - 2 above it. n >= 2.
//
// Which half a query falls in is not predictable and a missed branch costs
// more than the compare, so each halving is taken as a select. The two
// compilers turn different forms of the same halving into selects: GCC the
// conditional with an even branch probability, Clang the masks.
//
// With n - 1 a power of two every halving splits the range [lo, hi] in two
// equal halves, so mid is lo plus half the range: the same steps as a sum of
// halves, each taken where its knot is at or below x, without the mid and
// hi bookkeeping (the same index for any table, ascending or not).
template <int32_t H>
inline int32_t lut_halves(const int32_t* xs, int32_t x) {
  int32_t at = 0;
#pragma GCC unroll 8
  for (int32_t h = H; h > 0; h >>= 1) at += xs[at + h] <= x ? h : 0;
  return at;
}

inline int32_t lut_bisect(const int32_t* xs, int32_t x, int32_t n) {
  switch (n) {
    case 3:
      return lut_halves<1>(xs, x);
    case 5:
      return lut_halves<2>(xs, x);
    case 9:
      return lut_halves<4>(xs, x);
    case 17:
      return lut_halves<8>(xs, x);
    case 33:
      return lut_halves<16>(xs, x);
    case 65:
      return lut_halves<32>(xs, x);
    case 129:
      return lut_halves<64>(xs, x);
    case 257:
      return lut_halves<128>(xs, x);
    default:
      break;
  }
  int32_t lo = 0;
  int32_t hi = n - 1;
  while (hi > lo + 1) {
    // 0 <= lo < hi: the unsigned sum cannot wrap, and halving it is
    // lo + (hi - lo) / 2.
    const int32_t mid = static_cast<int32_t>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
#if defined(__clang__)
    const int32_t above = -static_cast<int32_t>(xs[mid] > x);
    hi = (mid & above) | (hi & ~above);
    lo = (lo & above) | (mid & ~above);
#else
    const bool above = xs[mid] > x;
    hi = __builtin_expect_with_probability(above, 1, 0.5) ? mid : hi;
    lo = above ? lo : mid;
#endif
  }
  return lo;
}

// The segment the bisection finds on a strictly ascending axis of step
// 2^shift from 0: the knot at or below x, held to 0 .. n - 2.
inline int32_t uniform_segment(int32_t x, int32_t shift, int32_t n) {
  const int32_t g = x >> shift;
  return g < 0 ? 0 : (g > n - 2 ? n - 2 : g);
}


}  // namespace

int32_t lut_interp_int(const int32_t* xs, const int32_t* ys, int32_t x, int32_t n) {
  if (n < 1) return 0;
  if (n == 1) return ys[0];
  // The shared lookup axes, known by their address: the segment is a shift
  // of the query instead of seven or eight halvings.
  if (xs == kvllite_axis129 && n == KVLLITE_AXIS129_PTS)
    return uniform_segment_value(xs, ys, x, uniform_segment(x, kAxis129Shift, n), kAxis129Shift);
  if (xs == kvllite_axis257 && n == KVLLITE_AXIS257_PTS)
    return uniform_segment_value(xs, ys, x, uniform_segment(x, kAxis257Shift, n), kAxis257Shift);
  const int32_t lo = lut_bisect(xs, x, n);
  return interp_int(xs[lo], xs[lo + 1], ys[lo], ys[lo + 1], x);
}

int32_t lut_uniform_shift(const int32_t* xs, int32_t n) {
  if (n < 2 || xs[0] != 0) return -1;
  if (n == 2) return 0;
  const int32_t s1 = xs[1];
  if (s1 <= 0 || (s1 & (s1 - 1)) != 0) return -1;
  const int32_t shift = __builtin_ctz(static_cast<uint32_t>(s1));
  // The knots up to n - 2 must be representable: (n - 2) << shift fits.
  if ((static_cast<int64_t>(n) - 2) << shift > KVLLITE_I32_MAX) return -1;
  for (int32_t i = 2; i <= n - 2; ++i)
    if (xs[i] != (i << shift)) return -1;
  return shift;
}

float lut_interp_int_f(const int32_t* xs, const int32_t* ys, int32_t n, float x) {
  if (n < 1) return 0.0f;
  if (n == 1) return static_cast<float>(ys[0]);
  int32_t lo = 0;
  int32_t hi = n - 1;
  while (hi > lo + 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (static_cast<float>(xs[mid]) > x) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  const float xa = static_cast<float>(xs[lo]);
  const float ya = static_cast<float>(ys[lo]);
  const float xb = static_cast<float>(xs[lo + 1]);
  const float yb = static_cast<float>(ys[lo + 1]);
  if (x <= xa) return ya;
  if (x >= xb) return yb;
  if (ya == yb) return yb;
  // The 0.5 term is the integer rule's half-code bias; a result that has not
  // left the start value takes the integer rule's minimum step of one code.
  constexpr float kMinStepF = 1e-7f;
  if (yb > ya) {
    const float y = ya + ((x - xa) * (yb - ya) + 0.5f * (xb - xa)) / (xb - xa);
    return (std::fabs(y - ya) < kMinStepF) ? ya + 1.0f : y;
  }
  const float y = ya - ((x - xa) * (ya - yb) + 0.5f * (xb - xa)) / (xb - xa);
  return (std::fabs(y - ya) < kMinStepF) ? ya - 1.0f : y;
}

int32_t lut_interp_int_guess(const int32_t* xs, const int32_t* ys, int32_t x, int32_t n, int32_t shift) {
  // An empty table has no value: 0, as lut_interp_int gives.
  if (n < 1) return 0;
  // The shared 129-point axis is ascending: its shift gives the segment the
  // guess would, without the checks.
  if (xs == kvllite_axis129 && n == KVLLITE_AXIS129_PTS && shift == kAxis129Shift)
    return uniform_segment_value(xs, ys, x, uniform_segment(x, kAxis129Shift, n), kAxis129Shift);
  if (x <= xs[0]) return ys[0];
  if (x >= xs[n - 1]) return ys[n - 1];
  // A shift outside the word cannot predict a segment: go to the bisection,
  // which gives the value the right guess would.
  if (shift >= 0 && shift < 32) {
    int32_t g = x >> shift;
    if (g < 0) g = 0;
    if (g > n - 1) g = n - 1;
    const int32_t g1 = (g + 1 < n - 1) ? g + 1 : n - 1;
    if (xs[g] <= x && x <= xs[g1]) return interp_int(xs[g], xs[g1], ys[g], ys[g1], x);
  }
  return lut_interp_int(xs, ys, x, n);
}

int32_t lut_interp_tenths(int32_t x, int32_t a, int32_t b, const int32_t* lut, int32_t n) {
  // No table to read: 0, as lut_interp_int gives for an empty table.
  if (n < 1) return 0;
  int32_t ia = a / 10;
  int32_t ib = b / 10;
  if (ia < 0) ia = 0;
  if (ia > n - 1) ia = n - 1;
  if (ib < 0) ib = 0;
  if (ib > n - 1) ib = n - 1;
  return interp_int(a, b, lut[ia], lut[ib], x);
}

int32_t scale_down_rounded(int32_t v, int32_t num, int32_t den) {
  if (den <= num) return v;
  if (den == 0) return 0;
  // 64-bit product: num * v wraps in 32 bits for large values. A negative
  // num can scale up past the 32-bit range; that end is held.
  const int64_t p = static_cast<int64_t>(num) * v;
  return kvllite_sat_i32(kvllite_div_half_away(p, den));
}
