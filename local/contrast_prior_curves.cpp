#include "local/contrast_prior_curves.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/cmn.h"
#include "core/contrast_prior_tables.h"
#include "core/override_table.h"
#include "local/contrast_prior_vec.h"
#include "local/local_math.h"
#include "local/record_words.h"
#include "platform/axis.h"
#include "platform/interp.h"
#include "platform/log.h"

namespace {

constexpr int32_t kYThdDefault = 4094;
constexpr int32_t kYThd2Default = 4095;
constexpr int32_t kSigmaFloor = 600;
constexpr int32_t kSigmaKnee = 3496;
constexpr int32_t kBrightLow = 1126;   // 1.1 in Q10: end of the right lobe at 2 sigma
constexpr int32_t kBrightHigh = 1638;  // 1.6 in Q10: end at 4 sigma
constexpr int32_t kFixDarkYDefault = 1500;
constexpr int32_t kDecayLutLoDefault = 0, kDecayLutHiDefault = 768;
constexpr int64_t kMoLimit = int64_t{1} << 20;
constexpr double kExpMinusHalf = 0.6065306;  // exp(-1/2): the Gaussian at one sigma
constexpr int32_t kLogIdxMax = KVLLITE_LOG_TABLE_ENTRIES - 1;
constexpr float kGainSatFrom = 2147482624.0f;  // 2^31 - 1024, exact in single precision
constexpr float kTwoPowMinus22 = 1.0f / 4194304.0f;

// The segment of x on a knot table of n >= 2 points, by the lookup's own
// bisection, so that two tables on the same axis share one search.
inline int32_t knot_segment(const int32_t* xs, int32_t x, int32_t n) {
  int32_t lo = 0;
  int32_t hi = n - 1;
  while (hi > lo + 1) {
    const int32_t mid = static_cast<int32_t>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
    if (xs[mid] > x) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return lo;
}
// lcl_div for a divisor known to be at least 1: the same quotient without
// the checks for 0 and -1.
inline int32_t div_by_positive(int64_t a, int32_t b) {
  if (a == static_cast<int32_t>(a)) return static_cast<int32_t>(a) / b;
  return kvllite_sat_i32(a / b);
}
inline int32_t knot_value_at(const int32_t* xs, const int32_t* ys, int32_t x, int32_t lo) {
  return interp_int(xs[lo], xs[lo + 1], ys[lo], ys[lo + 1], x);
}
inline int32_t knot_value(const int32_t* xs, const int32_t* ys, int32_t x, int32_t n) {
  if (n < 2) return lut_interp_int(xs, ys, x, n);
  return knot_value_at(xs, ys, x, knot_segment(xs, x, n));
}
// knot_value on a table of 5 points: the bisection's two halvings.
inline int32_t knot_value5(const int32_t* xs, const int32_t* ys, int32_t x) {
  const int32_t half = xs[2] > x ? 0 : 2;
  const int32_t lo = xs[half + 1] > x ? half : half + 1;
  return knot_value_at(xs, ys, x, lo);
}

// The shared segment rule on a full-width segment of a uniform axis of
// step 2^shift: ys[g] and ys[g + 1] at x0 and x0 + 2^shift, the query
// x0 + t with 0 <= t < 2^shift. t == 0 is the query at x0 (its value);
// x1 is never reached; the quotient of the rule is the shift.
[[gnu::always_inline]] inline int32_t full_segment_value(const int32_t* ys, uint32_t g, int32_t t, int32_t shift) {
  const int32_t y0 = ys[g];
  if (t == 0) return y0;
  const int32_t y1 = ys[g + 1];
  if (y0 == y1) return y1;
  const uint64_t dy = y1 > y0 ? static_cast<uint64_t>(int64_t{y1} - y0) : static_cast<uint64_t>(int64_t{y0} - y1);
  uint64_t q = (static_cast<uint64_t>(t) * dy + (uint64_t{1} << (shift - 1))) >> shift;
  if (q == 0) q = 1;
  return static_cast<int32_t>(y1 > y0 ? y0 + static_cast<int64_t>(q) : y0 - static_cast<int64_t>(q));
}
// The 129-point axis: codes below 4064 lie on its full segments of 32.
inline int32_t axis129_at(const int32_t* ys, int32_t x) {
  if (static_cast<uint32_t>(x) < 4064u) return full_segment_value(ys, static_cast<uint32_t>(x) >> 5, x & 31, 5);
  return kvllite_axis129_value(ys, x);
}
// The 257-point axis (0, 16, ..., 4096): every code lies on a full segment.
inline int32_t axis257_at(const int32_t* ys, int32_t x) {
  if (static_cast<uint32_t>(x) < 4096u) return full_segment_value(ys, static_cast<uint32_t>(x) >> 4, x & 15, 4);
  return kvllite_axis257_value(ys, x);
}
// knot_value_at on the 17-point axis at its segment: codes below 3840 lie
// on its full segments of 256.
inline int32_t axis17_at(const int32_t* ys, int32_t x, int32_t seg) {
  if (static_cast<uint32_t>(x) < 3840u) return full_segment_value(ys, static_cast<uint32_t>(x) >> 8, x & 255, 8);
  return knot_value_at(kvllite_axis17, ys, x, seg);
}

struct frame_consts {
  int32_t y_thd, y_thd2, offs, min_slope, dY, Bm, r1, k1, r2, k2, mid, L1024;
  int32_t ac_lo, ac_hi, ac_min;
  int32_t offs_logged;  // the offset strength before its 1023 limit, as logged
};

frame_consts make_consts(const kvllite_normal_ctx_t& c) {
  const kvllite_local_tuning_view& t = c.t;
  frame_consts f{};
  f.y_thd = lcl_or_default(t.rsv0(10), kYThdDefault);
  f.y_thd2 = lcl_or_default(t.rsv0(11), kYThd2Default);
  f.offs = (t.rsv0(17) != 0 && t.rsv0(17) <= KVLLITE_Q10_ONE) ? t.rsv0(17) : KVLLITE_Q10_ONE;
  f.min_slope = lcl_or_default(t.rsv1(7), 1);
  if (c.bg) {
    if (t.rsv0(20) != 0) f.y_thd = t.rsv0(20);
    if (t.rsv0(21) != 0) f.y_thd2 = t.rsv0(21);
    if (t.rsv1(16) != 0) f.min_slope = t.rsv1(16);
    if (t.rsv1(0) != 0 && t.rsv1(0) <= KVLLITE_Q10_ONE) f.offs = t.rsv1(0);
  }
  f.offs_logged = f.offs;
  const int32_t FGT = c.st->FGT;
  const int32_t BGT = c.st->BGT;
  f.dY = kvllite_sat_i32(int64_t{f.y_thd2} - f.y_thd);
  f.Bm = std::max(BGT, kvllite_sat_i32(int64_t{FGT} + 1));
  f.r1 = kvllite_sat_i32(int64_t{KVLLITE_CODE_SPAN} - f.Bm);
  f.k1 = kvllite_sat_i32(int64_t{kSigmaKnee} - f.Bm);
  if (f.r1 < kSigmaFloor + 1) f.r1 = kSigmaFloor, f.k1 = 0;
  f.r2 = kvllite_sat_i32(int64_t{KVLLITE_CODE_SPAN} - f.y_thd2);
  f.k2 = kvllite_sat_i32(int64_t{kSigmaKnee} - f.y_thd2);
  if (f.r2 < kSigmaFloor + 1) f.r2 = kSigmaFloor, f.k2 = 0;
  f.mid = std::max(lcl_div(int64_t{BGT} + KVLLITE_CODE_MAX, 2), kvllite_sat_i32(int64_t{FGT} + 1));
  f.offs = std::min(f.offs, KVLLITE_Q10_ONE - 1);
  f.L1024 = log10_q10_table[KVLLITE_Q10_ONE];
  const kvllite_tmp_param_t* tp = c.cmn->p_tmp_param;
  f.ac_lo = tp != nullptr ? tp->ac_decay_lut[0] : kDecayLutLoDefault;
  f.ac_hi = tp != nullptr ? tp->ac_decay_lut[1] : kDecayLutHiDefault;
  f.ac_min = tp != nullptr ? tp->ac_min : KVLLITE_Q10_ONE;
  return f;
}

// Highlight measure D of a block: the histogram mass above the midpoint of
// the two thresholds, weighted by its distance, against all the mass. The
// weight of each bin and the bins the sum runs over depend only on the axis
// and the thresholds, so they are read once per layer.
struct highlight_weights {
  int32_t j_end;  // the sums run over j = bins - 1 down to j_end + 1
  bool bins1to16;  // over bins 1..16 exactly (17 bins, bin 0 alone at 0)
  int64_t t[KVLLITE_BCE_PTS_MAX];
  // t of bins 1..16 in 32 bits (each is 0..2^31 - 1: at most half the span
  // of the two thresholds, held to 32 bits), for the lane sums.
  alignas(16) uint32_t t16[KVLLITE_BCE_PTS_17 - 1];
  int64_t w0;
};

highlight_weights highlight_weights_read(const kvllite_normal_ctx_t& c) {
  const int32_t FGT = c.st->FGT;
  const int32_t BGT = c.st->BGT;
  const int32_t half = lcl_div(int64_t{BGT} - FGT, 2);
  const int64_t cc = int64_t{BGT} - half;
  const int32_t* x = c.g.axis;
  highlight_weights hw{};
  hw.w0 = std::max(half, 1);
  const int32_t top = std::min(c.g.bins, KVLLITE_BCE_PTS_MAX) - 1;
  hw.j_end = 0;
  for (int32_t j = top; j >= 1; --j) {
    if (x[j] < 1) {
      hw.j_end = j;
      break;
    }
    if (x[j] > cc) {
      int64_t t = (int64_t{BGT} - FGT >= 2) ? std::min<int64_t>(x[j] - cc, half) : 0;
      hw.t[j] = std::max<int64_t>(t, 1);
    }
  }
  hw.bins1to16 = top == KVLLITE_BCE_PTS_17 - 1 && hw.j_end == 0;
  for (int32_t j = 1; j < KVLLITE_BCE_PTS_17; ++j) hw.t16[j - 1] = static_cast<uint32_t>(hw.t[j]);
  return hw;
}

// The two sums over bins 1..16, one term each.
template <size_t... J>
[[gnu::always_inline]] inline void highlight_sums16(const uint32_t* h, const int64_t* t, int64_t& mass, int64_t& num,
                                                   std::index_sequence<J...>) {
  ((mass += int64_t{h[J + 1]}, num += int64_t{h[J + 1]} * t[J + 1]), ...);
}

// A numerator up to this size times unity is below the 64-bit product's
// limit of 2^62, where the checked product would hold it.
constexpr int64_t kRatioNumFast = int64_t{1} << 52;

[[gnu::always_inline]] inline int32_t highlight_ratio(const kvllite_normal_ctx_t& c, const highlight_weights& hw,
                                                     int32_t k) {
  const auto* h = reinterpret_cast<const uint32_t*>(c.ls + KVL_LS_W_HIST) + k * KVLLITE_BCE_PTS_MAX;
  int64_t num = 0;
  // Every bin weighs w0 in the denominator: the mass is summed first and
  // weighted once (the same integer, since the sum of products fits).
  int64_t mass = 0;
  if (hw.bins1to16) {
    // The same integers summed in another order.
#if defined(__SSE2__)
    // Two 32 x 32 -> 64-bit products a step (bins and weights are both
    // below 2^32), summed in 64-bit lanes: the bits of the signed sums.
    const __m128i zero = _mm_setzero_si128();
    __m128i vnum = zero, vmass = zero;
#pragma GCC unroll 4
    for (int32_t g = 0; g < KVLLITE_BCE_PTS_17 - 1; g += KVL_V4_LANES) {
      __m128i hv;
      std::memcpy(&hv, h + 1 + g, sizeof hv);
      const __m128i tv = _mm_load_si128(reinterpret_cast<const __m128i*>(hw.t16 + g));
      vnum = _mm_add_epi64(vnum, _mm_mul_epu32(hv, tv));
      vnum = _mm_add_epi64(vnum, _mm_mul_epu32(_mm_srli_epi64(hv, 32), _mm_srli_epi64(tv, 32)));
      vmass = _mm_add_epi64(vmass, _mm_add_epi64(_mm_unpacklo_epi32(hv, zero), _mm_unpackhi_epi32(hv, zero)));
    }
    uint64_t ln[2], lm[2];
    std::memcpy(ln, &vnum, sizeof ln);
    std::memcpy(lm, &vmass, sizeof lm);
    num = static_cast<int64_t>(ln[0] + ln[1]);
    mass = static_cast<int64_t>(lm[0] + lm[1]);
#else
    highlight_sums16(h, hw.t, mass, num, std::make_index_sequence<KVLLITE_BCE_PTS_17 - 1>{});
#endif
  } else {
    for (int32_t j = std::min(c.g.bins, KVLLITE_BCE_PTS_MAX) - 1; j > hw.j_end; --j) {
      mass += int64_t{h[j]};
      num += int64_t{h[j]} * hw.t[j];
    }
  }
  const int64_t den = mass * hw.w0;
  // The usual case, a ratio of two positive integers whose scaled numerator
  // stays below the product's limit: the rounding is q + 1 exactly when
  // twice the remainder reaches the divisor, as the signed rule gives.
  if (num >= 0 && num <= kRatioNumFast && den > 0) {
    const int64_t a = num * KVLLITE_Q10_ONE;
    const int64_t q = a / den;
    const int64_t r = a - q * den;
    return kvllite_sat_i32(r >= den - r ? q + 1 : q);
  }
  return lcl_rnd(kvllite_mul_sat64(num, KVLLITE_Q10_ONE), den);
}

}  // namespace

namespace {

// The block loop's form of scurve_gain below. fs2: s2 as a float; fb22:
// beta as a float times 2^-22, both once per block side. The product
// w (2^-12) beta (2^-10) is w beta rounded once and scaled by powers of two
// (every nonzero factor is at least 1 in magnitude, so no step leaves the
// normal range), which is w times beta 2^-22 rounded once: the same float.
inline int32_t scurve_gain_f(int32_t d, int32_t d2, int32_t s2, float fs2, float fb22) {
  // trunc(f) lies in 1..499 exactly when 1 <= f < 500, so the index is
  // taken from f by comparison (NaN fails both and gives 0, as a zero s2).
  int32_t e = 0;
  if (s2 != 0) {
    const float q = static_cast<float>(-d2) / fs2;
    const float f = (q + 5.0f) * 100.0f;
    if (f >= 500.0f) {
      e = KVLLITE_GAUSS_ENTRIES - 1;
    } else if (f >= 1.0f) {
      e = static_cast<int32_t>(f);
    }
  }
  const float p = static_cast<float>(d * int32_t{gauss_weight_table[e]}) * fb22;
  // max(sat(trunc(p) + 1024), 0) with the float-to-integer rule, decided on
  // p: at or below -1025 the sum is negative; from 2^31 - 1024 (a float) on
  // it saturates; in between the truncation and the sum fit. p is never NaN:
  // both factors are finite (below 2^31 and 2^9), so is their product.
  if (p <= -1025.0f) return 0;
  if (p >= kGainSatFrom) return KVLLITE_I32_MAX;
  return static_cast<int32_t>(p) + KVLLITE_Q10_ONE;
}

inline int32_t scurve_gain(int32_t d, int32_t d2, int32_t s2, int32_t beta) {
  // trunc(f) lies in 1..499 exactly when 1 <= f < 500, so the index is
  // taken from f by comparison (NaN fails both and gives 0, as a zero s2).
  int32_t e = 0;
  if (s2 != 0) {
    const float q = static_cast<float>(-d2) / static_cast<float>(s2);
    const float f = (q + 5.0f) * 100.0f;
    if (f >= 500.0f) {
      e = KVLLITE_GAUSS_ENTRIES - 1;
    } else if (f >= 1.0f) {
      e = static_cast<int32_t>(f);
    }
  }
  const float p = static_cast<float>(d * int32_t{gauss_weight_table[e]}) * (1.0f / 4096.0f) *
                  static_cast<float>(beta) * (1.0f / 1024.0f);
  const int32_t g = kvllite_sat_i32(int64_t{kvllite_sat_f2i(p)} + KVLLITE_Q10_ONE);
  return std::max(g, 0);
}

// The logarithm of a code, the table read at its nearest end outside 0..4095.
inline int32_t log10_of_code(int32_t x) { return log10_q10_table[std::clamp(x, 0, kLogIdxMax)]; }

// x times the Q10 gain g, with the logarithm of x already looked up.
inline int32_t log_x_times_gain(int32_t g, int32_t log_x) {
  // The tables cover codes 0..4095; a gain or sum outside that reads the end.
  const int32_t gi = std::clamp(g, 0, kLogIdxMax);
  const int32_t sum = int32_t{log10_q10_table[gi]} - log10_q10_table[KVLLITE_Q10_ONE] + log_x;
  const int32_t v = std::clamp<int32_t>(static_cast<int16_t>(sum), 0, kLogIdxMax);
  return exp10_q10_table[v];
}

inline int32_t x_times_gain(int32_t g, int32_t x) { return log_x_times_gain(g, log10_of_code(x)); }

// The same for a 64-bit gain, with log_rel the logarithm of x less that of
// unity (the same sum: every term is a 16-bit table entry). The gain is held
// to the table's range directly, which is where a gain brought back to 32
// bits first would land too.
inline int32_t log_x_rel_times_gain64(int64_t g, int32_t log_rel) {
  const int32_t gi = static_cast<int32_t>(std::clamp<int64_t>(g, 0, kLogIdxMax));
  const int32_t sum = int32_t{log10_q10_table[gi]} + log_rel;
  const int32_t v = std::clamp<int32_t>(static_cast<int16_t>(sum), 0, kLogIdxMax);
  return exp10_q10_table[v];
}

// The block loop on the usual 17-point axis (0, 256, ..., 3840, 4095) with
// the block APL a code: every distance d from the APL lies in -4095..4095,
// so d, d^2 (below 2^24) and d times a Gaussian weight (at most 4096) are
// exact in single precision and the 32-bit square is the saturated one.
constexpr int32_t kPts = KVLLITE_BCE_PTS_17;
constexpr int32_t kGroups = (kPts + KVL_V4_LANES - 1) / KVL_V4_LANES;
constexpr int32_t kPadded = kGroups * KVL_V4_LANES;
// The axis padded to whole vectors with 0 (a padding lane repeats point 0),
// as integers and as doubles.
template <typename T>
struct padded_axis17 {
  alignas(16) T v[kPadded];
};
template <typename T>
constexpr padded_axis17<T> make_padded_axis17() {
  padded_axis17<T> a{};
  for (int32_t j = 0; j < kPts; ++j) a.v[j] = static_cast<T>(kvllite_axis17_at(j));
  return a;
}
constexpr padded_axis17<int32_t> kAxis17Padded = make_padded_axis17<int32_t>();
constexpr padded_axis17<double> kAxis17Double = make_padded_axis17<double>();
// A gain of this size or less times unity still fits 32 bits.
constexpr int32_t kGainSmall = (int32_t{1} << 21) - 1;
// The minimum slope the fast emit accepts: sixteen steps of it stay far
// inside 32 bits.
constexpr int32_t kMinSlopeFast = int32_t{1} << 20;

bool is_axis17(const kvllite_normal_ctx_t& c) {
  if (c.g.bins != kPts) return false;
  for (int32_t j = 0; j < kPts; ++j) {
    const int64_t xj = c.g.axis[j];
    if (xj != kvllite_axis17_at(j) || static_cast<int64_t>(axis17_square_table[j]) != xj * xj) return false;
  }
  return true;
}

// The segment of x on the 17-point axis, as the bisection finds it.
inline int32_t axis17_segment(int32_t x) { return std::clamp(x >> 8, 0, kPts - 2); }

// The number of points 1..16 of the 17-point axis at or below v.
inline int32_t axis17_count_le(int64_t v) {
  if (v < 0) return 0;
  if (v >= KVLLITE_CODE_MAX) return kPts - 1;
  return std::min(static_cast<int32_t>(v >> 8), kPts - 2);
}

// The gains of a block whose betas are at most 2^18 in magnitude: |p| is at
// most 4095 4096 2^-4, so every gain lies in 0..2^20 + 1024, and the
// adaptive bounds keep that inside 0..2^21 when the upper one is not
// negative and the lower one not above 2^21.
constexpr int32_t kBetaSmall = int32_t{1} << 18;
bool gains_small(int32_t beta_left, int32_t beta_right, bool adaptive, int32_t gain_lo, int32_t gain_hi) {
  if (beta_left < -kBetaSmall || beta_left > kBetaSmall || beta_right < -kBetaSmall || beta_right > kBetaSmall)
    return false;
  return !adaptive || (std::max(gain_lo, gain_hi) >= 0 && std::min(gain_lo, gain_hi) <= kGainSmall);
}

// scurve_gain_f on every point, four at a time; gains (after the adaptive
// bounds when on) into gain[0..kPadded). Returns the largest gain right of
// the APL, at least unity.
[[gnu::always_inline]] inline int32_t scurve_gains_axis17(int32_t apl, float fs2l, float fs2r, float fbl, float fbr,
                                                         bool adaptive, int32_t gain_lo, int32_t gain_hi, int32_t* gain) {
  const kvl_v4i va = kvl_splat4(apl);
  alignas(16) int32_t e[kPadded];
  // Per group the distances, their side and their single-precision values,
  // kept for the second pass.
  kvl_v4i right[kGroups];
  kvl_v4f fdist[kGroups];
  // The two sides' operands as one side and the bits that tell them apart,
  // so that each group takes its side in two steps.
  const kvl_v4i s2l_bits = kvl_v4f_bits(kvl_v4f_splat(fs2l));
  const kvl_v4i s2_flip = kvl_v4i_opaque(kvl_v4f_bits(kvl_v4f_splat(fs2r)) ^ s2l_bits);
#pragma GCC unroll 5
  for (int32_t g = 0; g < kGroups; ++g) {
    const kvl_v4i d = kvl_load4(kAxis17Padded.v + KVL_V4_LANES * g) - va;
    const kvl_v4f fd = kvl_v4_to_float(d);
    right[g] = d > 0;
    fdist[g] = fd;
    const kvl_v4f fs2 = kvl_v4f_of_bits(kvl_select4_flip(right[g], s2_flip, s2l_bits));
    // float(-d2) / s2: NaN or minus infinity for a zero s2 (d2 >= 0), which
    // give entry 0 below, as the scalar form's s2 test.
    const kvl_v4f q = -(fd * fd) / fs2;
    const kvl_v4f f = (q + 5.0f) * 100.0f;
    // The entry by comparison, as trunc(f held to 0..500): below 1 (or NaN)
    // it is 0, from 500 on the last, in between trunc(f).
    kvl_store4(e + KVL_V4_LANES * g,
               kvl_v4_trunc_in_range(kvl_v4f_clamp0(f, static_cast<float>(KVLLITE_GAUSS_ENTRIES - 1))));
  }
  // The weights as floats (the integer conversion they would take, exact).
  // The padding lanes' gains are never read (nor right of the APL, so not
  // in the peak): their weight is 0 rather than looked up.
  const float* const wt = gauss_weight_float.v;
  kvl_v4i vmax = kvl_splat4(KVLLITE_Q10_ONE);
  const kvl_v4i blo = kvl_splat4(std::min(gain_lo, gain_hi));
  const kvl_v4i bhi = kvl_splat4(std::max(gain_lo, gain_hi));
  const kvl_v4i bl_bits = kvl_v4f_bits(kvl_v4f_splat(fbl));
  const kvl_v4i b_flip = kvl_v4i_opaque(kvl_v4f_bits(kvl_v4f_splat(fbr)) ^ bl_bits);
  // The bounds test is fixed for the block: each setting has its own loop.
  auto gains = [&](auto bounded) {
#pragma GCC unroll 5
    for (int32_t g = 0; g < kGroups; ++g) {
      const kvl_v4f fb = kvl_v4f_of_bits(kvl_select4_flip(right[g], b_flip, bl_bits));
      const uint32_t* eg = reinterpret_cast<const uint32_t*>(e) + KVL_V4_LANES * g;
      const kvl_v4f fw = g < kGroups - 1 ? kvl_v4f{wt[eg[0]], wt[eg[1]], wt[eg[2]], wt[eg[3]]}
                                         : kvl_v4f{wt[eg[0]], 0.0f, 0.0f, 0.0f};
      const kvl_v4f p = (fdist[g] * fw) * fb;
      // At or below -1025 the gain is 0, as it is for p held to -1024 (so is
      // every p in -1025..-1024, whose truncation is -1024); from 2^31 - 1024
      // on it saturates.
      const kvl_v4i sat = p >= kGainSatFrom;
      const kvl_v4i g0 = kvl_v4_trunc_in_range(kvl_v4f_keep(~sat, kvl_v4f_max(p, -1024.0f))) + KVLLITE_Q10_ONE;
      kvl_v4i gv = g0 | (sat & KVLLITE_I32_MAX);
      vmax = kvl_select4(right[g] & (gv > vmax), gv, vmax);
      if constexpr (decltype(bounded)::value) {
        gv = kvl_select4(gv < blo, blo, gv);
        gv = kvl_select4(gv > bhi, bhi, gv);
      }
      kvl_store4(gain + KVL_V4_LANES * g, gv);
    }
  };
  if (adaptive) {
    gains(std::true_type{});
  } else {
    gains(std::false_type{});
  }
  return kvl_v4i_hmax(vmax);
}

// What the common mode's emit loop needs of a block.
struct emit_block {
  int32_t apl;
  int64_t xr;  // apl + sigma right: above it the gain falls to the end
  int32_t xl;  // the anchor left of it
  int32_t maxR;
  int32_t ratio;
  int32_t q2;
  int32_t bright;
  int64_t end_span;
  int32_t min_slope;
};

// The common mode's emit loop on the 17-point axis, for gains in 0..2^21
// and a minimum slope of at most 2^20 in magnitude. The axis is sorted, so
// the point tests of the loop become index ranges; the gains are formed
// first, held to the table range where the loop's products take them, then
// their products, and the two running bounds apply from the first point
// they change (upb17: the upper bound at the points).
[[gnu::always_inline]] inline void emit_axis17(const emit_block& b, const int32_t* gain, const int64_t* log_off, const int32_t* cas257,
                 const int32_t* upb17, int32_t* gs, int32_t* oc) {
  const int32_t cR = axis17_count_le(b.xr);
  const int32_t cL = axis17_count_le(b.xl);
  const int32_t cA = axis17_count_le(int64_t{b.apl} - 1);
  const int32_t nN = std::min(cR, cL);
  // Gain over its peak at every point: the gain times unity fits 32 bits
  // (the gain is below 2^21) and both are positive, so the quotient is the
  // 64-bit one; held to the table's last index, it is the index of the
  // points up to the anchor, and the others replace it below.
  alignas(16) int32_t gq[kPadded];
  alignas(16) int32_t gi[kPadded];
  const double peak = b.maxR;
  const kvl_v4i vcap = kvl_splat4(KVLLITE_CODE_MAX);
#pragma GCC unroll 5
  for (int32_t i = 0; i < kPadded; i += KVL_V4_LANES) {
    const kvl_v4i q = kvl_v4i_div_exact(kvl_load4(gain + i) << 10, peak);
    kvl_store4(gq + i, q);
    kvl_store4(gi + i, kvl_select4(q > vcap, vcap, q));
  }
  int32_t j = nN + 1;
  // Raised from the anchor: |gq - ratio| < 2^21 and |q2| < 2^31, so the
  // product is exact; a quotient past 32 bits, which the loop saturates,
  // lands past the table's end either way (0 <= ratio < 2^21).
  // In double lanes, four points a step from the first: (gq - ratio) q2
  // 2^-10 is exact (below 2^42), and ratio + trunc(v) held to 0..4095 is
  // ratio + trunc(v) with v first held to -ratio..4095 - ratio. Lanes past
  // the range keep their index.
  if (j <= cR) {
    const kvl_v4i vratio = kvl_splat4(b.ratio);
    const double s = static_cast<double>(b.q2) * (1.0 / KVLLITE_Q10_ONE);
    const double lo = -static_cast<double>(b.ratio), hi = static_cast<double>(kLogIdxMax - b.ratio);
    const kvl_v4i vlast = kvl_splat4(cR);
    for (; j <= cR; j += KVL_V4_LANES) {
      const kvl_v4i g = kvl_v4i_scale_trunc_clamp(kvl_load4(gq + j) - vratio, s, lo, hi) + vratio;
      const kvl_v4i in = kvl_v4i{0, 1, 2, 3} + j <= vlast;
      kvl_store4(gi + j, kvl_select4(in, g, kvl_load4(gi + j)));
    }
    j = cR + 1;
  }
  // Falling to the end. bright >= 1024 in the common mode.
  const int64_t bm = int64_t{b.bright} - KVLLITE_Q10_ONE;
  if (b.end_span > 0 && bm <= kGainSmall && b.xr >= -kGainSmall && b.bright >= 0 && j < kPts) {
    // In double lanes, as above: bright - trunc(q) held to 1024..4095 is
    // bright less trunc(q) held to bright - 4095..bright - 1024. Lanes past
    // the last point are padding.
    const double lo = static_cast<double>(b.bright) - kLogIdxMax;
    const double hi = static_cast<double>(b.bright) - KVLLITE_Q10_ONE;
    const kvl_v4i vb = kvl_splat4(b.bright);
    for (; j < kPts; j += KVL_V4_LANES) {
      const kvl_v4i t = kvl_v4i_ramp_trunc_clamp(kAxis17Double.v + j, static_cast<double>(b.xr), static_cast<double>(bm),
                                                 static_cast<double>(b.end_span), lo, hi);
      kvl_store4(gi + j, vb - t);
    }
  } else if (b.end_span > 0 && bm <= kGainSmall && b.xr >= -kGainSmall) {
    // (x - xr) (bright - 1024) < 2^42, the quotient is not negative: the
    // saturating steps do nothing.
    for (; j < kPts; ++j) {
      const int64_t g = std::max<int64_t>(b.bright - (kAxis17Padded.v[j] - b.xr) * bm / b.end_span, KVLLITE_Q10_ONE);
      gi[j] = static_cast<int32_t>(std::min<int64_t>(g, kLogIdxMax));
    }
  } else {
    for (; j < kPts; ++j) {
      const int64_t g = std::max<int64_t>(
          b.bright - int64_t{lcl_div(kvllite_mul_sat64(kAxis17Padded.v[j] - b.xr, bm), b.end_span)}, KVLLITE_Q10_ONE);
      gi[j] = static_cast<int32_t>(std::min<int64_t>(g, kLogIdxMax));
    }
  }
  // The products x times gain from the gain held to the table range: log10
  // of 0..4095 is 0..3698 and the logarithm of points 1..16 less that of
  // unity lies within -620..620, so the sum is a 16-bit value, read from the
  // widened table at the point's offset without limiting. y0[0] stands for
  // point 0; the vector tests below read points 0..16 only, so the padding
  // is never set.
  // Written to the gain curve directly (gs[0] stands for point 0); the
  // vector tests below read points 0..16 only.
  int32_t* const y0 = gs;
  y0[0] = 0;
#pragma GCC unroll 16
  for (j = 1; j < kPts; ++j) y0[j] = exp10_q10_wide.v[log_off[j] + int64_t{log10_q10_table[static_cast<uint32_t>(gi[j])]}];
  // The gain curve rises at least by the minimum slope below the centre,
  // then by 1, and stays within the codes: up to the first point whose
  // product does not (its lower bound above it, or it above 4095), each
  // point keeps its product; from there the bounds apply point by point.
  const kvl_v4i vca = kvl_splat4(cA);
  const kvl_v4i slope_flip = kvl_splat4(b.min_slope ^ 1);
  uint32_t bad = 0;
#pragma GCC unroll 4
  for (int32_t i = 1; i < kPts; i += KVL_V4_LANES) {
    const kvl_v4i idx = kvl_v4i{0, 1, 2, 3} + i;
    const kvl_v4i slope = kvl_select4_flip(idx <= vca, slope_flip, kvl_splat4(1));
    const kvl_v4i cur = kvl_load4(y0 + i);
    const kvl_v4i before = kvl_load4(y0 + i - 1);
    bad |= kvl_v4i_bits((cur < before + slope) | (cur > KVLLITE_CODE_MAX)) << (i - 1);
  }
  const int32_t fy = bad != 0 ? 1 + __builtin_ctz(bad) : kPts;
  int32_t prev = y0[fy - 1];
  for (j = fy; j < kPts; ++j) {
    prev = kvllite_clamp_between(y0[j], prev + (j <= cA ? b.min_slope : 1), KVLLITE_CODE_MAX);
    y0[j] = prev;
  }
  // The output curve reads the cascade at each point, rising by at least 1
  // and held under the upper bound: likewise the values keep up to the first
  // that does not rise (o_i > o_(i-1), o_0 = 0, tested without the +1 so
  // that no lane wraps) or passes the bound. The last point is left to the
  // caller, which pins it to the top code: points 0..15 are written here.
  // The indices are of values that are never negative: the products are
  // table entries and the running bounds only raise them or keep them.
  constexpr int32_t kOut = kPts - 1;
  constexpr uint32_t kLast257 = KVLLITE_AXIS257_PTS - 1;
  int32_t* const o = oc;
  o[0] = 0;
  if (fy == kPts) {
    // Every point kept its product, a code: its index is at most 255.
#pragma GCC unroll 16
    for (j = 1; j < kOut; ++j) o[j] = cas257[static_cast<uint32_t>(y0[j]) >> 4];
  } else {
#pragma GCC unroll 16
    for (j = 1; j < kOut; ++j) o[j] = cas257[std::min(static_cast<uint32_t>(y0[j]) >> 4, kLast257)];
  }
  uint32_t obad = 0;
#pragma GCC unroll 4
  for (int32_t i = 1; i < kOut; i += KVL_V4_LANES) {
    // The last group's fourth lane is point 16, not yet written: its bit is
    // dropped below.
    const kvl_v4i cur = kvl_load4(o + i);
    obad |= kvl_v4i_bits((cur <= kvl_load4(o + i - 1)) | (cur > kvl_load4(upb17 + i))) << (i - 1);
  }
  obad &= (1u << (kOut - 1)) - 1u;
  const int32_t fo = obad != 0 ? 1 + __builtin_ctz(obad) : kOut;
  int32_t oprev = o[fo - 1];
  for (j = fo; j < kOut; ++j) {
    int32_t lo = 0;
    if (__builtin_add_overflow(oprev, 1, &lo)) lo = KVLLITE_I32_MAX;
    oprev = kvllite_clamp_between(o[j], lo, upb17[j]);
    o[j] = oprev;
  }
}

}  // namespace

int32_t kvllite_scurve_gain(int32_t d, int32_t d2, int32_t s2, int32_t beta) { return scurve_gain(d, d2, s2, beta); }

int32_t kvllite_x_times_gain(int32_t g, int32_t x) { return x_times_gain(g, x); }

namespace {
// The zoom-in words of a layer, read once.
struct zoom_words {
  int32_t z;     // the zoom ratio of the frame
  bool ramp;     // the ratio eased toward a target by by-Y
  int32_t target, y_lo, y_hi;
  int32_t mode;  // which betas it scales
};
zoom_words zoom_words_read(const kvllite_normal_ctx_t& c) {
  const kvllite_local_tuning_view& t = c.t;
  return {c.ls[KVL_LS_W_ZOOM], t.rsv1(18) == 1, t.rsv1(19), t.rsv1(20), t.rsv1(21), t.rsv1(17)};
}
[[gnu::always_inline]] inline void zoom_in_adjust(const kvllite_normal_ctx_t& c, const zoom_words& zw, int32_t bY,
                                                  kvllite_contrast_prior_param_t& p) {
  int32_t z = zw.z;
  if (zw.ramp) {
    const int32_t step = lcl_div(kvllite_mul_sat64(int64_t{bY} - zw.y_lo, int64_t{z} - zw.target),
                                 int64_t{zw.y_hi} - zw.y_lo);
    z = lcl_clamp(int64_t{z} - step, z, zw.target);
  }
  const int32_t mode = zw.mode;
  if (mode == 0 || mode == 1) p.beta_left = lcl_div(int64_t{z} * p.beta_left, KVLLITE_Q10_ONE);
  if (mode == 0 || mode == 2) p.beta_right = lcl_div(int64_t{z} * p.beta_right, KVLLITE_Q10_ONE);
  if (mode < 0 || mode > 2)
    KVL_LOGCN(c.cmn, "zoom_in_contrast_adjustment", "zoom in adjust mode is not set properly. (*LocalRsvLut1)[17]=%d\n",
              mode);
}

// 2 s s saturated to 32 bits; below 2^15 in magnitude it fits them.
inline int32_t twice_square_sat(int32_t s) {
  if (static_cast<uint32_t>(s) + 32767u <= 65534u) return 2 * s * s;
  return kvllite_sat_i32(kvllite_mul_sat64(2 * int64_t{s}, s));
}
}  // namespace

void zoom_in_contrast_adjustment(const kvllite_normal_ctx_t& c, int32_t bY, kvllite_contrast_prior_param_t& p) {
  zoom_in_adjust(c, zoom_words_read(c), bY, p);
}

void generate_local_curve_liteKVL_contrast_prior(kvllite_normal_ctx_t& c) {
  kvllite_local_normal_state_t* st = c.st;
  kvllite_local_normal_out_t* out = c.out;
  const kvllite_local_tuning_view& t = c.t;
  const frame_consts f = make_consts(c);
  KVL_LOGC(c.cmn,
           "Contrast protection check: y_thd=%d->%d, pac_decay=%d, dynamic_sigma=%d, dynamic_beta=%d, "
           "highlight_recover=%d, min_slp=%d, tanned-protect=%d/%d\n",
           f.y_thd, f.y_thd2, t.rsv0(6), t.rsv0(8), t.rsv0(9), t.rsv1(1), f.min_slope, t.rsv1(14), t.rsv1(15));
  KVL_LOGC(c.cmn, "AC offset mode: %d, offset str: %d\n", t.rsv0(16), f.offs_logged);
  const int32_t bins = c.g.bins;
  const int32_t* x = c.g.axis;
  const int32_t FGT = st->FGT;
  const int32_t* cas257 = c.ls + KVL_LS_W_CASCADE257;
  const int32_t* upb = c.ls + KVL_LS_W_CASCADE_UPB;
  const int32_t* caeglb = c.ls + KVL_LS_W_CAE_GLB;
  const int32_t mode16 = t.rsv0(16);
  const int32_t pac_mode = t.rsv0(6);
  const int32_t sig_mode = t.rsv0(8);
  const int32_t* seg = c.in->aiseg != nullptr ? kvllite_words(c.in->aiseg) : nullptr;
  const bool seg_ready =
      seg != nullptr && reinterpret_cast<const uint8_t*>(c.in->aiseg)[KVL_SEG_BYTE_READY] != 0;
  const highlight_weights hw = highlight_weights_read(c);
  // The axis is the same for every block: its logarithms are read once,
  // less the logarithm of unity that every product subtracts.
  int32_t log_axis_rel[KVLLITE_BCE_PTS_MAX] = {};
  for (int32_t j = 0; j < std::min(bins, KVLLITE_BCE_PTS_MAX); ++j) log_axis_rel[j] = log10_of_code(x[j]) - f.L1024;
  // The same at its offset into the widened exponent table, for the emit
  // loop of the usual axis (points 1..16, offsets within -620..620).
  int64_t log_axis_off[kPts] = {};
  for (int32_t j = 0; j < std::min(bins, kPts); ++j) log_axis_off[j] = KVLLITE_EXP10_WIDE_LOW + log_axis_rel[j];
  // On the usual axis the block loop takes the vector gains, the segment
  // by shift and, in the common mode, the index-range emit loop.
  const bool axis17 = is_axis17(c);
  // The upper bound of the output curve at the points, in vector order.
  alignas(16) int32_t upb17[kPadded] = {};
  for (int32_t j = 0; j < kPts; ++j) upb17[j] = upb[8 * j];
  const bool emit17 = axis17 && mode16 == 0 && f.min_slope >= -kMinSlopeFast && f.min_slope <= kMinSlopeFast;

  // Per-layer words, read once: the stores of the loop go to the state and
  // output records, which the compiler must otherwise assume may alias them.
  const bool bg = c.bg;
  const int32_t gx = c.g.gx, gy = c.g.gy;
  const int32_t w_sigma_l = t.word(bg ? KVL_LW_SIGMA_L_BG : KVL_LW_SIGMA_L_FG);
  const int32_t w_sigma_r = t.word(bg ? KVL_LW_SIGMA_R_BG : KVL_LW_SIGMA_R_FG);
  const int32_t w_sigma_r_fg = t.word(KVL_LW_SIGMA_R_FG);
  const int32_t w_dyn_beta = t.rsv0(9);
  const int32_t w_sigma_target = t.rsv1(4);
  const int32_t w_zoom_on = t.word(KVL_LW_ZOOM_ON);
  const int32_t w_sky_on = t.word(KVL_LW_SKY_ON);
  const int32_t w_plant_on = t.word(KVL_LW_PLANT_ON);
  const int32_t w_bound_lo = t.word(KVL_LW_BETA_BOUND_LO);
  const int32_t w_bound_hi = t.word(KVL_LW_BETA_BOUND_HI);
  const int32_t w_tan_on = t.rsv1(14);
  const int32_t w_tan_str = t.rsv1(15);
  const int32_t w_left_anchor = t.word(KVL_LW_LEFT_ANCHOR);
  const int32_t w_dark_shift = t.word(KVL_LW_DARK_SHIFT);
  const int32_t w_bg_apl2 = t.rsv0(7);
  const int32_t w_highlight = t.rsv1(1);
  const int32_t beta_base = st->beta_base_lcl;
  const int32_t pac_base = st->pac_base_lcl;
  const zoom_words zw = zoom_words_read(c);

  for (int32_t r = 0; r < gy; ++r) {
    for (int32_t col = 0; col < gx; ++col) {
      const int32_t k = r * KVLLITE_BLK_COLS_MAX + col;
      const int32_t apl = c.apl[k];
      kvllite_contrast_prior_param_t p{};
      p.center = apl;
      const int32_t bY = axis129_at(out->byY_lookup_curve, apl);
      const int32_t bb = beta_base;
      const int32_t sel = mode16 != 0 ? pac_base : beta_base;
      p.sigma_left = w_sigma_l;
      p.sigma_right = bg ? KVLLITE_CODE_MAX - apl : w_sigma_r_fg;
      int32_t dark = 0;
      int32_t bright = 0;
      if (bins >= 2) {
        if (axis17) {
          const int32_t seg_apl = axis17_segment(apl);
          dark = axis17_at(st->dark_contrast_strength, apl, seg_apl);
          bright = axis17_at(st->bright_contrast_strength, apl, seg_apl);
        } else {
          const int32_t seg_apl = knot_segment(x, apl, bins);
          dark = knot_value_at(x, st->dark_contrast_strength, apl, seg_apl);
          bright = knot_value_at(x, st->bright_contrast_strength, apl, seg_apl);
        }
      } else {
        dark = lut_interp_int(x, st->dark_contrast_strength, apl, bins);
        bright = lut_interp_int(x, st->bright_contrast_strength, apl, bins);
      }
      const int32_t bi = st->backlight_index.val[r][col];
      int32_t D = 0;
      int32_t q = 0;

      // PAC decay of the bright strength.
      if (pac_mode == 0 || pac_mode == 2) {
        D = highlight_ratio(c, hw, k);
        if (D > 255)
          bright = D <= KVLLITE_Q10_ONE
                       ? kvllite_sat_i32(bright - int64_t{lcl_div((int64_t{D} - 256) * (int64_t{bright} - 1024), 768)})
                       : KVLLITE_Q10_ONE;
      }
      if (pac_mode == 1 || pac_mode == 2 || pac_mode == 3) {
        if (bi < f.ac_lo) {
          bright = f.ac_min;
        } else if (bi <= f.ac_hi) {
          bright = kvllite_sat_i32(f.ac_min + int64_t{lcl_div((int64_t{bright} - f.ac_min) * (int64_t{bi} - f.ac_lo),
                                                              int64_t{f.ac_hi} - f.ac_lo)});
        }
        if (pac_mode == 3) {
          D = bY;
          if (bY < f.y_thd) {
            // below the by-Y threshold the bright strength stays
          } else if (bY > f.y_thd2) {
            bright = KVLLITE_Q10_ONE;
          } else {
            bright = kvllite_sat_i32(bright - int64_t{lcl_div(kvllite_mul_sat64(int64_t{bright} - 1024,
                                                                                int64_t{bY} - f.y_thd), f.dY)});
          }
        }
      }
      if (!bg && pac_mode >= 4 && pac_mode <= 6) {
        const int32_t sb = lcl_r10_mul(t.or_default(kvllite_local_tuning_view::kRsv1 + 3, KVLLITE_Q10_ONE), bright);
        if (pac_mode == 4) {
          D = highlight_ratio(c, hw, k);
          q = lcl_rnd(int64_t{D} * KVLLITE_Q10_ONE, bi);
          if (q >= 1251) {
            bright = sb;
          } else if (q >= 700) {
            bright = kvllite_sat_i32(bright - int64_t{lcl_div((int64_t{bright} - sb) * (int64_t{q} - 700), 550)});
          }
        } else if (pac_mode == 5) {
          D = highlight_ratio(c, hw, k);
          if (D > 255)
            bright = D <= KVLLITE_Q10_ONE
                         ? kvllite_sat_i32(bright - int64_t{lcl_div((int64_t{bright} - sb) * (int64_t{D} - 256), 768)})
                         : sb;
        } else {
          bright = bi <= 511 ? sb
                             : kvllite_sat_i32(sb + int64_t{lcl_div((int64_t{bright} - sb) * (int64_t{bi} - 512), 256)});
        }
      }

      p.beta_left = lcl_div(int64_t{dark} * bb, KVLLITE_Q10_ONE);
      if (mode16 == 1) {
        p.beta_right = lcl_div(int64_t{bright} * sel, KVLLITE_Q10_ONE);
      } else if (mode16 == 0) {
        p.beta_right = sel;
        bright = std::max(bright, KVLLITE_Q10_ONE);
      } else {
        KVL_LOGC(c.cmn, "(*LocalRsvLut0)[16] unexpected mode: %d\n", mode16);
        p.beta_right = sel;
      }
      st->byY_dark_str.val[r][col] = dark;
      st->byY_bright_str.val[r][col] = bright;

      if (sig_mode >= 2 && sig_mode <= 6) {
        p.sigma_left = std::min(apl, p.sigma_left);
        p.sigma_right = kvllite_sat_i32(std::min<int64_t>(int64_t{KVLLITE_CODE_SPAN} - apl,
                                                          w_sigma_r));
      }
      if (bg && (w_dyn_beta == 0 || w_dyn_beta == 1)) {
        int32_t lo = 0, hb = 0;
        int64_t tt = 0, n = 0;
        if (w_dyn_beta == 1) {
          lo = lcl_div(int64_t{dark} * bb, 4096);
          tt = int64_t{bY} - f.y_thd;
          hb = lcl_div(p.beta_right, 4);
          n = f.dY;
        } else {
          lo = lcl_div(int64_t{dark} * bb, 16384);
          tt = int64_t{apl} - FGT;
          hb = lcl_div(p.beta_right, 16);
          n = int64_t{f.mid} - FGT;
        }
        p.beta_left =
            lcl_clamp(lo + int64_t{lcl_div(kvllite_mul_sat64(int64_t{p.beta_left} - lo, tt), n)}, lo, p.beta_left);
        p.beta_right =
            lcl_clamp(hb + int64_t{lcl_div(kvllite_mul_sat64(int64_t{p.beta_right} - hb, tt), n)}, hb, p.beta_right);
      }
      if (!bg) {
        if (sig_mode == 0) {
          const int32_t v = lcl_div(kvllite_mul_sat64(int64_t{apl} - FGT, f.k1), int64_t{f.Bm} - FGT);
          p.sigma_right = v < 1 ? kSigmaFloor : std::min(kvllite_sat_i32(int64_t{v} + kSigmaFloor), f.r1);
        } else if (sig_mode == 1) {
          const int32_t v = lcl_div(kvllite_mul_sat64(int64_t{bY} - f.y_thd, f.k2), f.dY);
          p.sigma_right = v < 1 ? kSigmaFloor : std::min(kvllite_sat_i32(int64_t{v} + kSigmaFloor), f.r2);
        } else if (sig_mode >= 3 && sig_mode <= 5) {
          const int32_t T = lcl_clamp(w_sigma_target, p.sigma_right, int64_t{KVLLITE_CODE_SPAN} - apl);
          const int64_t dT = int64_t{T} - p.sigma_right;
          int64_t v = 0;
          if (sig_mode == 3) v = int64_t{p.sigma_right} + lcl_div(kvllite_mul_sat64(dT, int64_t{q} - 700), 700);
          if (sig_mode == 4) v = int64_t{p.sigma_right} + lcl_div(kvllite_mul_sat64(dT, int64_t{D} - 256), 768);
          if (sig_mode == 5) v = int64_t{T} - lcl_div(kvllite_mul_sat64(dT, int64_t{bi} - 512), 256);
          p.sigma_right = lcl_clamp(v, p.sigma_right, T);
        }
      }
      const int32_t beta_left0 = p.beta_left;
      const int32_t beta_right0 = p.beta_right;
      if (w_zoom_on >= 1) zoom_in_adjust(c, zw, bY, p);
      if (seg_ready) {
        const int32_t sky = seg[KVL_SEG_W_SKY + k];
        const int32_t plant = seg[KVL_SEG_W_PLANT + k];
        if (w_sky_on > 0) {
          const int32_t wv = knot_value5(t.w + KVL_LW_SKY_ON + 1, t.w + KVL_LW_SKY_ON + 6, sky);
          p.beta_left = lcl_div(int64_t{wv} * p.beta_left, KVLLITE_Q10_ONE);
          p.beta_right = lcl_div(int64_t{wv} * p.beta_right, KVLLITE_Q10_ONE);
        }
        if (w_plant_on > 0) {
          const int32_t wv = knot_value5(t.w + KVL_LW_PLANT_ON + 1, t.w + KVL_LW_PLANT_ON + 6, plant);
          p.beta_left = lcl_div(int64_t{wv} * p.beta_left, KVLLITE_Q10_ONE);
          p.beta_right = lcl_div(int64_t{wv} * p.beta_right, KVLLITE_Q10_ONE);
        }
        st->blk_dbg[k][11] = sky;
        st->blk_dbg[k][12] = plant;
        st->blk_dbg[k][13] = seg[KVL_SEG_W_PORTRAIT + k];
        st->blk_dbg[k][14] = seg[KVL_SEG_W_SKIN + k];
      }
      p.beta_left = lcl_clamp(p.beta_left, lcl_div(int64_t{beta_left0} * w_bound_lo, 1024),
                              lcl_div(int64_t{beta_left0} * w_bound_hi, 1024));
      p.beta_right = lcl_clamp(p.beta_right, lcl_div(int64_t{beta_right0} * w_bound_lo, 1024),
                               lcl_div(int64_t{beta_right0} * w_bound_hi, 1024));
      if (!bg && w_tan_on == 1) {
        const int32_t s = lcl_or_default(w_tan_str, KVLLITE_Q10_ONE);
        const int64_t tan = int64_t{c.ls[KVL_LS_W_CA_INDEX + k]} - 100;
        const int32_t s2 = kvllite_sat_i32(std::min<int64_t>(2 * int64_t{p.sigma_left}, apl));
        const int32_t sl = lcl_clamp(
            p.sigma_left + int64_t{lcl_div(kvllite_mul_sat64(tan, int64_t{s2} - p.sigma_left), 50)}, p.sigma_left, s2);
        const int32_t fq = lcl_clamp(1024 - int64_t{lcl_div(kvllite_mul_sat64(1024 - int64_t{s}, tan), 50)}, s, 1024);
        const int64_t bsf = kvllite_mul_sat64(kvllite_mul_sat64(p.beta_left, p.sigma_left), fq);
        p.beta_left = lcl_rnd(lcl_r10(bsf), sl);
        p.sigma_left = sl;
      }
      int32_t gain_lo = 0, gain_hi = 0;
      const bool adaptive = sig_mode == 6;
      if (adaptive) {
        const int32_t a = lcl_r10(kvllite_sat_f2i(static_cast<double>(p.beta_left) * p.sigma_left * kExpMinusHalf));
        const int32_t b = lcl_r10(kvllite_sat_f2i(static_cast<double>(p.sigma_right) * p.beta_right * kExpMinusHalf));
        gain_lo = kvllite_sat_i32(int64_t{KVLLITE_Q10_ONE} - a);
        gain_hi = kvllite_sat_i32(int64_t{KVLLITE_Q10_ONE} + b);
        p.sigma_right = st->real_sigma_right.val[r][col];
        p.sigma_left = std::max(p.sigma_left, st->real_sigma_left.val[r][col]);
      }
      p.bright_strength = bright;
      int32_t* bp = st->blk_param[k];
      bp[0] = p.center, bp[1] = p.beta_left, bp[2] = p.sigma_left, bp[3] = p.beta_right, bp[4] = p.sigma_right;
      bp[5] = bright;
      int32_t* bd = st->blk_dbg[k];
      bd[0] = apl, bd[1] = p.beta_left, bd[2] = p.beta_right, bd[3] = p.sigma_left, bd[4] = p.sigma_right;
      bd[5] = dark, bd[6] = bright, bd[7] = D, bd[8] = bi;

      // S-curve gains on the axis.
      int32_t* gs = st->gain_s_curve[r][col];
      const int32_t s2r = twice_square_sat(p.sigma_right);
      const int32_t s2l = twice_square_sat(p.sigma_left);
      int32_t maxR = KVLLITE_Q10_ONE;
      const int64_t apl2 = int64_t{apl} * apl;
      const float fs2r = static_cast<float>(s2r), fs2l = static_cast<float>(s2l);
      const float fbr = static_cast<float>(p.beta_right) * kTwoPowMinus22;
      const float fbl = static_cast<float>(p.beta_left) * kTwoPowMinus22;
      const int32_t xl = w_left_anchor == 1 ? apl : kvllite_sat_i32(int64_t{apl} - p.sigma_left);
      const bool fast = axis17 && apl >= 0 && apl <= KVLLITE_CODE_MAX;
      alignas(16) int32_t gain[kPadded];
      int32_t gl = 0;
      if (fast) {
        maxR = scurve_gains_axis17(apl, fs2l, fs2r, fbl, fbr, adaptive, gain_lo, gain_hi, gain);
        gl = axis17_at(gain, xl, axis17_segment(xl));
      } else {
        for (int32_t j = 0; j < bins; ++j) {
          const int32_t xj = x[j];
          const int32_t d = xj - apl;
          const int32_t d2 = kvllite_sat_i32(int64_t{axis17_square_table[j]} - 2 * int64_t{apl} * xj + apl2);
          int32_t g = 0;
          if (d > 0) {
            g = scurve_gain_f(d, d2, s2r, fs2r, fbr);
            maxR = std::max(maxR, g);
          } else {
            g = scurve_gain_f(d, d2, s2l, fs2l, fbl);
          }
          gs[j] = g;
        }
        // The peak above is taken before the adaptive bounds, so they apply in
        // a pass of their own, kept out of the loop when they are off.
        if (adaptive) {
          for (int32_t j = 0; j < bins; ++j) gs[j] = kvllite_clamp_between(gs[j], gain_lo, gain_hi);
        }
        gl = knot_value(x, gs, xl, bins);
      }
      const int32_t ratio = div_by_positive(int64_t{gl} * KVLLITE_Q10_ONE, maxR);  // maxR >= unity
      const int32_t dn = std::max(KVLLITE_Q10_ONE - ratio, 1);
      const int32_t q2 = div_by_positive((int64_t{bright} - ratio) * KVLLITE_Q10_ONE, dn);
      const int64_t sr2 = 2 * int64_t{p.sigma_right};
      int64_t end = 0;
      if (bright < kBrightLow) {
        end = apl + sr2;
      } else if (bright < kBrightHigh) {
        // |sr2| <= 2^32 and 0 <= bright - 1.1 < 512: the product is far from
        // saturating, and a quotient by 512 is the checked one held to 32 bits.
        end = apl + sr2 + kvllite_sat_i32(sr2 * (int64_t{bright} - kBrightLow) / 512);
      } else {
        end = apl + 2 * sr2;
      }
      end = std::min<int64_t>(end, KVLLITE_CODE_MAX);
      const int64_t xr = int64_t{apl} + p.sigma_right;
      int32_t* oc = out->normal_out_curves.curve[r][col];
      if (fast && emit17 && gains_small(p.beta_left, p.beta_right, adaptive, gain_lo, gain_hi)) {
        // The last gain is pinned to unity, as below.
        gain[kPts - 1] = KVLLITE_Q10_ONE;
        emit_axis17({apl, xr, xl, maxR, ratio, q2, bright, end - xr, f.min_slope}, gain, log_axis_off, cas257, upb17, gs,
                    oc);
      } else {
        if (fast) std::memcpy(gs, gain, sizeof(int32_t) * kPts);
        const int32_t off = lcl_clamp(
            1024 - int64_t{lcl_div(kvllite_mul_sat64(int64_t{bY} - f.y_thd, 1024 - int64_t{f.offs}), f.dY)}, f.offs, 1024);
        const int64_t Mo = int64_t{off} * maxR;
        const int32_t Mr = lcl_r10(Mo);
        gs[0] = 0;
        oc[0] = 0;
        const int32_t h = w_highlight;
        // The previous point of both curves, kept out of memory: the stores
        // below may alias any 32-bit word the loop reads.
        int32_t gs_prev = 0;
        int32_t oc_prev = 0;
        // Both curves from the gain of point j: the gain curve takes x times
        // the gain, rising at least by the minimum slope below the centre, and
        // the output curve reads the cascade there, rising by at least 1.
        const int32_t min_slope = f.min_slope;
        auto emit = [&](int32_t j, int64_t xv, int64_t g) {
          int32_t y = log_x_rel_times_gain64(g, log_axis_rel[j]);
          const int64_t prev = gs_prev;
          const int64_t lower = prev + (xv < apl ? min_slope : 1);
          y = lcl_clamp(y, lower, KVLLITE_CODE_MAX);
          gs[j] = y;
          gs_prev = y;
          // The cascade curve has 257 points; a steep minimum slope can lift y
          // past its last entry. y is never negative: the product table holds
          // 0..9977, and the lower bound only raises it or lies below it.
          const int32_t o = cas257[std::min(y >> 4, KVLLITE_AXIS257_PTS - 1)];
          const int32_t u = upb[8 * j];
          oc_prev = lcl_clamp(o, int64_t{oc_prev} + 1, u);
          oc[j] = oc_prev;
        };
        // The last gain is pinned to unity once the first point is done: it is
        // written to its slot here (the anchor gain above has read it), and the
        // point then takes its curve value in that slot.
        if (bins - 1 > 1) gs[bins - 1] = KVLLITE_Q10_ONE;
        // The mode is fixed for the block: the common mode has its own loop,
        // free of the other modes' tests.
        if (mode16 == 0) {
          const int64_t bright_m1024 = int64_t{bright} - 1024;
          const int64_t end_span = end - xr;
          for (int32_t j = 1; j < bins; ++j) {
            int64_t g = gs[j];
            const int64_t xv = x[j];
            if (xv > xr) {
              g = std::max<int64_t>(bright - int64_t{lcl_div(kvllite_mul_sat64(xv - xr, bright_m1024), end_span)}, 1024);
            } else {
              g = div_by_positive(g * KVLLITE_Q10_ONE, maxR);  // maxR starts at unity and only grows
              if (xv > xl) g = ratio + int64_t{lcl_div(kvllite_mul_sat64(g - ratio, q2), KVLLITE_Q10_ONE)};
            }
            emit(j, xv, g);
          }
        } else {
          for (int32_t j = 1; j < bins; ++j) {
            int64_t g = gs[j];
            const int64_t xv = x[j];
            if (mode16 == 1) {
              if (h < 2) {
                g = lcl_r10_mul(g, off);
                if (Mo + 512 < kMoLimit) {
                  if (xv > xr && h == 0) {
                    g = lcl_div((xv - xr) * (1024 - int64_t{Mr}), KVLLITE_CODE_SPAN - xr) + int64_t{Mr};
                  }
                  if (xv > apl && h == 1) {
                    g = std::min<int64_t>(
                        g + lcl_div((xv - apl) * (1024 - int64_t{Mr}), int64_t{KVLLITE_CODE_SPAN} - apl), 1024);
                  }
                } else if (xv > xr) {
                  g = std::max<int64_t>(g, 1024);
                }
              } else if (h == 2 || h == 3) {
                const int64_t n = h == 2 ? int64_t{p.sigma_right} : int64_t{KVLLITE_CODE_SPAN} - apl;
                const int32_t fq = lcl_clamp(off + int64_t{lcl_div(kvllite_mul_sat64(xv - apl, 1024 - int64_t{off}), n)},
                                             off, 1024);
                g = lcl_r10_mul(fq, g);
              } else {
                KVL_LOGC(c.cmn, "(*LocalRsvLut1)[1] unexpected mode: %d\n", h);
              }
            } else {
              KVL_LOGC(c.cmn, "(*LocalRsvLut0)[16] unexpected mode: %d\n", mode16);
            }
            emit(j, xv, g);
          }
        }
      }
      if (w_dark_shift > 0) {
        const int32_t* a2 = c.ls + (w_bg_apl2 != 0 ? KVL_LS_W_BG_APL2 : KVL_LS_W_BG_APL1);
        const int32_t* afg = c.ls + KVL_LS_W_FG_APL;
        const int32_t ax = a2[k];
        const int32_t ao = axis129_at(caeglb, ax) - axis257_at(cas257, ax);
        const int32_t fx = afg[k];
        const int32_t fo = axis129_at(caeglb, fx) - axis257_at(cas257, fx);
        out->dark_shift_x.val[r][col] = ax;
        out->dark_shift_offset.val[r][col] = ao;
        out->fg_dark_shift_x.val[r][col] = fx;
        out->fg_dark_shift_offset.val[r][col] = fo;
        const bool use_fg = !bg && w_dark_shift == 3;
        bp[6] = bd[9] = use_fg ? fx : ax;
        bp[7] = bd[10] = use_fg ? fo : ao;
      }
      oc[bins - 1] = KVLLITE_CODE_MAX;
    }
  }
}

void dark_tone_shift_calc(kvllite_normal_ctx_t& c) {
  kvllite_local_normal_out_t* out = c.out;
  const int32_t* caeglb = c.ls + KVL_LS_W_CAE_GLB;
  const int32_t* cas257 = c.ls + KVL_LS_W_CASCADE257;
  const int32_t fix = lcl_or_default(c.t.rsv0(19), kFixDarkYDefault);
  out->dark_index = lut_interp_int(caeglb, kvllite_axis129, fix, KVLLITE_AXIS129_PTS);
  const int32_t cae = lut_interp_int(kvllite_axis129, caeglb, out->dark_index, KVLLITE_AXIS129_PTS);
  const int32_t cas = lut_interp_int(kvllite_axis257, cas257, out->dark_index, KVLLITE_AXIS257_PTS);
  out->dark_offset = cae - cas;
  KVL_LOGC(c.cmn, "(dark_index,fix_dark_y)=(%d,%d), cae_dark_target:%d, cascade_dark_target:%d, offset:%d\n",
           out->dark_index, fix, cae, cas, out->dark_offset);
  std::memcpy(out->cascade_glb, c.ls + KVL_LS_W_CASCADE129, sizeof(out->cascade_glb));
  std::memcpy(out->cascade_glb_upb, c.ls + KVL_LS_W_CASCADE_UPB, sizeof(out->cascade_glb_upb));
  std::memcpy(out->cae_glb_curve, caeglb, sizeof(out->cae_glb_curve));
}
