/*
 * Gathers one frame's statistics, tuning words and flow flags into a context and derives from them
 * the base strengths, strength tables and sigmas of a local contrast stage. kvllite_normal_ctx
 * builds the context, and per_frame_init runs the steps on it, leaving results in the state and
 * output records it points to. The steps depend on each other through that state: the thresholds
 * and base strengths come first, then the by-Y curve and the strength tables made from it, then
 * the block sigmas. The small helpers look up tuning tables by light value, dynamic range and
 * gain, mostly in Q10 where 1024 is one. The by-Y curve and paired resampling have fast paths that
 * fall back to a general form for unusual input.
 */
#include "local/contrast_prior_setup.h"

#include <algorithm>
#include <cstring>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "local/contrast_prior_vec.h"
#include "local/local_math.h"
#include "local/record_words.h"
#include "platform/interp.h"
#include "platform/log.h"

// Ascending knots for kvllite_gain_scalar. The two scalar tables below are read at the same index,
// so all three must keep the same length and order.
const int32_t kvllite_gain_axis[KVLLITE_GAIN_AXIS_N] = {1024, 2048, 4096, 6144, 8192, 10240, 12288, 14336, 20480};
const int32_t kvllite_beta_scalar_by_gain[KVLLITE_GAIN_AXIS_N] = {1024, 1229, 1403, 1454, 1536,
                                                                  1638, 1690, 1741, 1843};
const int32_t kvllite_pac_scalar_by_gain[KVLLITE_GAIN_AXIS_N] = {1024, 1331, 1741, 2048, 2048,
                                                                 2048, 2048, 2048, 2048};

namespace {
// Flat at one in Q10, so the light value has no effect here and the base pac follows the gain
// scalar and the dynamic-range strength.
constexpr int32_t kPacBaseByLv[KVL_LV_ENTRIES] = {
    1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024,
    1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024};
// Q10 factor of about 0.6, handed over as the fallback for the background beta factor.
constexpr int32_t kBgBetaFactorDefault = 614;
constexpr int32_t kNoDwgThreshold = KVLLITE_CODE_MAX;
constexpr int32_t kNoDwgDr = KVLLITE_Q10_ONE;
// Q10 ends of the ramp that widens a background block's left sigma: about 0.30 to 0.70 in mode 2
// and 0.80 to 0.95 in mode 1. They stand in for tuning words that are zero.
constexpr int32_t kSigmaLoM2 = 307, kSigmaHiM2 = 717, kSigmaLoM1 = 819, kSigmaHiM1 = 973;
// Cumulative histogram counts that mark the dark and the bright end of a block's content in
// liteKVL_calc_real_sigma.
constexpr int32_t kSigmaLoCount = 25, kSigmaHiCount = 230;

// Block maps are stored with a fixed row stride, so the index uses the maximum column count and
// not the number of columns in use.
int32_t block_of(int32_t r, int32_t col) { return r * KVLLITE_BLK_COLS_MAX + col; }

// n words copied 64 bytes a step, the last n % 16 by the library. The
// histograms are copied every frame; a plain loop of vector moves keeps the
// library's string-move path (one counted step per byte) out of the frame.
// The empty statement keeps the loop from being turned back into that call.
void copy_words(int32_t* dst, const int32_t* src, size_t n) {
  // For n = 37 the loop copies 32 words and the library call the last 5; when n is a multiple of
  // 16 that call copies nothing.
  const size_t whole = n - n % 16;
  for (size_t i = 0; i < whole; i += 16) {
    const kvl_v4i a = kvl_load4(src + i), b = kvl_load4(src + i + 4);
    const kvl_v4i d = kvl_load4(src + i + 8), e = kvl_load4(src + i + 12);
    kvl_store4(dst + i, a);
    kvl_store4(dst + i + 4, b);
    kvl_store4(dst + i + 8, d);
    kvl_store4(dst + i + 12, e);
    asm("" : "+r"(dst));
  }
  std::memcpy(dst + whole, src + whole, (n - whole) * sizeof(int32_t));
}
}  // namespace

// Only the two indices are clamped, since they address tables; the light value and its two bracket
// values pass through as the record holds them.
kvllite_lv_pos_t kvllite_lv_pos_read(const kvllite_prepro_metering_t* metering) {
  const int32_t* m = kvllite_words(metering);
  kvllite_lv_pos_t p{};
  p.full_lv = m[KVL_MET_W_FULL_LV];
  p.lv_l = m[KVL_MET_W_LV_L];
  p.lv_h = m[KVL_MET_W_LV_H];
  // The tables have 29 entries; a restored record may carry any index.
  p.idx_lo = std::clamp(m[KVL_MET_W_LV_IDX_LO], 0, KVL_LV_ENTRIES - 1);
  p.idx_hi = std::clamp(m[KVL_MET_W_LV_IDX_HI], 0, KVL_LV_ENTRIES - 1);
  return p;
}

int32_t kvllite_lv_interp(const kvllite_lv_pos_t& lv, const int32_t* table) {
  return interp_int(lv.lv_l, lv.lv_h, table[lv.idx_lo], table[lv.idx_hi], lv.full_lv);
}

// Finds the segment of five ascending thresholds that holds dr. Segments are closed below and open
// above, so dr equal to t[1] belongs to segment 1. From t[4] upwards both ends are the last row, a
// segment of zero width that interpolates a value with itself.
kvllite_dr_pos_t kvllite_dr_pos(int32_t dr, const int32_t* t) {
  for (int32_t i = 0; i < 4; ++i) {
    if (t[i] <= dr && dr < t[i + 1]) return {i, i + 1, t[i], t[i + 1]};
  }
  return {4, 4, t[4], t[4]};
}

// Interpolates by light value inside the two dynamic-range rows first, then between the two
// results by dr. The stride is the distance in words from one row to the next.
int32_t kvllite_dr_mix(const kvllite_dr_pos_t& d, int32_t dr, const kvllite_lv_pos_t& lv, const int32_t* base,
                       int32_t stride) {
  return interp_int(d.dr_l, d.dr_h, kvllite_lv_interp(lv, base + stride * d.lo),
                    kvllite_lv_interp(lv, base + stride * d.hi), dr);
}

// Scalar of a gain, linear between knots and held at the first and last entry outside them. For
// gain 3072 and the beta table, i = 1 and j = 2, and 174 * 1024 / 2049, just under 87, is added to
// 1229.
int32_t kvllite_gain_scalar(int32_t gain, const int32_t* s) {
  int32_t i = 0;
  int32_t j = 0;
  if (gain >= kvllite_gain_axis[KVLLITE_GAIN_AXIS_N - 1]) {
    i = j = KVLLITE_GAIN_AXIS_N - 1;
  } else if (gain >= kvllite_gain_axis[0]) {
    while (i + 1 < KVLLITE_GAIN_AXIS_N && gain >= kvllite_gain_axis[i + 1]) ++i;
    // The last knot was ruled out above, so i is at most 7 here and j stays inside the table.
    j = i + 1;
  }
  const int64_t num = (int64_t{gain} - kvllite_gain_axis[i]) * (int64_t{s[j]} - s[i]);
  // The added 1 keeps the divisor above zero when i equals j, where the numerator is 0 and s[i]
  // comes out unchanged. Inside a segment it makes the step very slightly smaller than a true
  // linear one.
  return kvllite_sat_i32(s[i] + int64_t{lcl_div(num, int64_t{kvllite_gain_axis[j]} - kvllite_gain_axis[i] + 1)});
}

namespace {

// The by-Y curve: a line from the origin to the anchor (x_thd, y_thd), then
// slope s (Q10) on to the top code, held at the top code.
void by_y_curve_any(int32_t x_thd, int32_t y_thd, int32_t s, int32_t* y) {
  for (int32_t i = 0; i < KVLLITE_AXIS129_PTS; ++i) {
    const int64_t a = kvllite_axis129[i];
    int64_t v = 0;
    // Without a positive anchor there is no first part to divide by x_thd: the origin maps to 0
    // and every later point lies on the sloped line that starts at y_thd.
    if (x_thd <= 0) {
      v = a < 1 ? 0 : int64_t{y_thd} + lcl_r10_mul(a, s);
    } else if (a <= x_thd) {
      v = lcl_rnd(a * y_thd, x_thd);
    } else {
      v = int64_t{y_thd} + lcl_r10_mul(a - x_thd, s);
    }
    y[i] = kvllite_sat_i32(std::min<int64_t>(v, KVLLITE_CODE_MAX));
  }
}

// An anchor inside the code range (0 < x_thd <= 4095, 0 <= y_thd <= 4096),
// the usual case: every operand is non-negative, so each rounding (halves
// away from zero) is a plain add-half-and-truncate, and the first part's
// products stay within 32 bits.
bool by_y_codes_in_range(int32_t x_thd, int32_t y_thd) {
  return x_thd > 0 && x_thd <= KVLLITE_CODE_MAX && y_thd >= 0 && y_thd <= KVLLITE_CODE_SPAN;
}

// by_y_curve_any for an anchor by_y_codes_in_range accepts: then s >= 0, a
// rise t * s stays below 4095 * 2^22, and the same values come out.
void by_y_curve_codes(int32_t x_thd, int32_t y_thd, int32_t s, int32_t* y) {
  const uint32_t num_y = static_cast<uint32_t>(y_thd);
  const uint32_t den = static_cast<uint32_t>(x_thd);
  // The axis ascends: the points up to the anchor come first.
  int32_t i = 0;
  for (; i < KVLLITE_AXIS129_PTS && kvllite_axis129[i] <= x_thd; ++i) {
    // round(a y / x) = (2 a y + x) / (2 x) with a y < 2^24; an anchor at
    // 4096 reaches past the top code.
    const uint32_t v = (2u * static_cast<uint32_t>(kvllite_axis129[i]) * num_y + den) / (2u * den);
    y[i] = static_cast<int32_t>(std::min<uint32_t>(v, KVLLITE_CODE_MAX));
  }
  // Goes on at the first point above the anchor, so the difference is positive and adding half
  // before the shift rounds correctly.
  for (; i < KVLLITE_AXIS129_PTS; ++i) {
    const int64_t v = int64_t{y_thd} + ((int64_t{kvllite_axis129[i] - x_thd} * s + KVLLITE_Q10_ONE / 2) >> 10);
    y[i] = static_cast<int32_t>(std::min<int64_t>(v, KVLLITE_CODE_MAX));
  }
}

}  // namespace

void kvllite_by_y_curve(int32_t x_thd, int32_t y_thd, int32_t* y) {
  // The slope that takes the line from the anchor to 4096 at input 4096. For (1024, 1536) it is
  // 2560 * 1024 / 3072, rounded to 853 in Q10.
  const int32_t s = lcl_rnd((int64_t{KVLLITE_CODE_SPAN} - y_thd) * KVLLITE_Q10_ONE, int64_t{KVLLITE_CODE_SPAN} - x_thd);
  if (by_y_codes_in_range(x_thd, y_thd)) {
    by_y_curve_codes(x_thd, y_thd, s, y);
  } else {
    by_y_curve_any(x_thd, y_thd, s, y);
  }
}

// Reads the curve backwards: its values act as the x knots and the axis as the y values, so each
// output is the input code at which the curve reaches the query. This needs a curve that does not
// fall.
void kvllite_axis129_inverse(const int32_t* curve, const int32_t* qx, int32_t* out, int32_t m) {
  for (int32_t j = 0; j < m; ++j) {
    const int32_t x = qx[j];
    // lut_interp_int's halvings for a 129-point table, in line: each step
    // moves on where the knot it reads is at or below the query, so the
    // segment is the one the bisection picks on any curve, flat or not.
    int32_t g = 0;
#pragma GCC unroll 8
    for (int32_t h = (KVLLITE_AXIS129_PTS - 1) / 2; h > 0; h >>= 1) g += curve[g + h] <= x ? h : 0;
    // The steps 64, 32, down to 1 add up to at most 127, so g + 1 never passes the last point,
    // 128.
    out[j] = interp_int(curve[g], curve[g + 1], kvllite_axis129[g], kvllite_axis129[g + 1], x);
  }
}

void kvllite_resample_pair(const int32_t* xs, const int32_t* ya, const int32_t* yb, int32_t n, const int32_t* qx,
                           int32_t* out_a, int32_t* out_b, int32_t m) {
  // The general form, one curve at a time. It rewrites both outputs from the start, so it can be
  // called after the walk has already written some values.
  const auto single = [&] {
    curve_resample_linear(xs, ya, n, qx, out_a, m);
    curve_resample_linear(xs, yb, n, qx, out_b, m);
  };
  // The walk needs at least two knots and one query. Equal neighbouring knots still count as
  // sorted.
  bool sorted = n >= 2 && m >= 1;
  for (int32_t i = 1; sorted && i < n; ++i) sorted = xs[i - 1] <= xs[i];
  if (!sorted) return single();
  // Knots and queries ascending: one walk finds every query's segment
  // [xs[i - 1], xs[i]) for both curves (never an empty one), and each value
  // is the start value moved by (|rise| t + half of the width) / width. A
  // query below the one before leaves the walk to the general form, which
  // writes every output again.
  const auto value = [](int32_t y0, int32_t y1, uint64_t t, uint64_t d) {
    const uint64_t mag = y1 > y0 ? static_cast<uint64_t>(int64_t{y1} - y0) : static_cast<uint64_t>(int64_t{y0} - y1);
    const uint64_t num = mag * t + d / 2;
    // Takes a 32-bit division when both operands fit, which gives the same quotient as the 64-bit
    // one.
    const uint64_t q = (num <= UINT32_MAX && d <= UINT32_MAX) ? static_cast<uint32_t>(num) / static_cast<uint32_t>(d)
                                                               : num / d;
    return static_cast<int32_t>(y1 < y0 ? int64_t{y0} - static_cast<int64_t>(q) : int64_t{y0} + static_cast<int64_t>(q));
  };
  const int32_t x_first = xs[0];
  const int32_t x_last = xs[n - 1];
  int32_t i = 1;
  for (int32_t j = 0; j < m; ++j) {
    const int32_t q = qx[j];
    if (j > 0 && q < qx[j - 1]) return single();
    if (q < x_first) {
      out_a[j] = ya[0];
      out_b[j] = yb[0];
    } else if (q >= x_last) {
      // Must be tested before the walk: with q below the last knot, the search for a larger knot
      // is sure to stop inside the array.
      out_a[j] = ya[n - 1];
      out_b[j] = yb[n - 1];
    } else {
      while (xs[i] <= q) ++i;
      // The walk steps over equal knots, so xs[i] is above q and x0 is not, which keeps the width
      // d above zero. The index i carries over to the next query.
      const int32_t x0 = xs[i - 1];
      const uint64_t t = static_cast<uint64_t>(int64_t{q} - x0);
      const uint64_t d = static_cast<uint64_t>(int64_t{xs[i]} - x0);
      out_a[j] = value(ya[i - 1], ya[i], t, d);
      out_b[j] = value(yb[i - 1], yb[i], t, d);
    }
  }
}

// Bundles the caller's records for the steps below. The context holds pointers into them, so they
// must outlive it. The flow record is read as plain 32-bit words.
kvllite_normal_ctx_t kvllite_normal_ctx(kvllite_cmn_t* cmn, kvllite_local_normal_state_t* st,
                                        kvllite_local_normal_out_t* out, const kvllite_local_normal_in_t* in,
                                        const kvllite_flow_info_t* flow)
{
  kvllite_normal_ctx_t c{cmn, st, out, in, reinterpret_cast<const uint32_t*>(flow), kvllite_bce_grid_read(in->stat),
                         kvllite_local_tuning_view(cmn), kvllite_words(in->local_stat), kvllite_words(in->cae),
                         nullptr, false, 0u};
  c.is_bce_bg = static_cast<uint32_t>(c.cae[KVL_CAE_W_IS_BCE_BG]);
  c.bg = (c.is_bce_bg == 1u);
  // Selects the block APL map that the later steps read through c.apl. A foreground frame has one
  // choice; a background frame takes the first map if the tuning word is 1 and the second for any
  // other value.
  if (!c.bg) {
    c.apl = c.ls + KVL_LS_W_FG_APL;
  } else {
    c.apl = c.ls + (c.t.word(KVL_LW_BG_APL_MAP) == 1 ? KVL_LS_W_BG_APL1 : KVL_LS_W_BG_APL2);
  }
  return c;
}

// True as soon as one of four sources asks for it: the simulation hint, the tuning word, the
// property setting or the flow flag.
bool kvllite_normal_global_request(const kvllite_normal_ctx_t& c) {
  const int32_t cfg5 = prop_info(c.cmn)->curve_global_mode;
  return c.cmn->sim_use_hint[KVL_SIM_GLB_ONLY] != 0u || c.t.word(KVL_LW_GLOBAL_ONLY) != 0 || cfg5 != 0 ||
         c.flow[KVL_FLOW_W_P2_GLB_ONLY] != 0u;
}

namespace {

void local_normal_set_cstms_info(kvllite_normal_ctx_t& c) {
  kvllite_local_normal_state_t* st = c.st;
  if (c.in->dwg != nullptr) {
    const int32_t* d = kvllite_words(c.in->dwg);
    st->FGT = d[KVL_DWG_W_FGT];
    st->BGT = d[KVL_DWG_W_BGT];
    st->FGT_BGT_AVG = d[KVL_DWG_W_AVG];
    st->DR = d[KVL_DWG_W_DR];
  } else {
    KVL_LOGC(c.cmn, "in_dwg is null, set default.\n");
    // All thresholds go to the top code, so a by-Y curve built from FGT has its anchor there.
    st->FGT = st->BGT = st->FGT_BGT_AVG = kNoDwgThreshold;
    st->DR = kNoDwgDr;
  }
  KVL_LOGC(c.cmn, "FGT: %d, BGT: %d, FGT_BGT_AVG: %d DR: %d\n", st->FGT, st->BGT, st->FGT_BGT_AVG, st->DR);
}

// Per-block ratio, in Q10, of the frame's own APL map to the second background map. Modes other
// than 1, 2, 3, 4 and 6 write 0 for each block in use, so no old value stays there.
void liteKVL_calc_backlight_index_normal(kvllite_normal_ctx_t& c) {
  const int32_t mode = c.t.rsv0(6);
  const int32_t* m = c.ls + KVL_LS_W_BG_APL2;
  const int32_t* n = c.ls + (c.bg ? KVL_LS_W_BG_APL1 : KVL_LS_W_FG_APL);
  const bool on = mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 6;
  for (int32_t r = 0; r < c.g.gy; ++r) {
    for (int32_t col = 0; col < c.g.gx; ++col) {
      const int32_t k = block_of(r, col);
      int32_t bi = 0;
      if (on) {
        bi = lcl_div(int64_t{n[k]} * KVLLITE_Q10_ONE, m[k]);
        // Limits the ratio to 0 through 1024: 300 over 400 stays 768, while 500 over 400 gives
        // 1280 and becomes 1024.
        if (bi < 1 || bi > 1023) bi = bi > 0 ? KVLLITE_Q10_ONE : 0;
      }
      c.st->backlight_index.val[r][col] = bi;
    }
  }
  const auto& b = c.st->backlight_index.val;
  KVL_LOG("[%s][%d] [PAC_decay_mode: %d] backlight_index[0][0]:%d [3][3]:%d [5][5]:%d\n", __func__, __LINE__, mode,
          b[0][0], b[3][3], b[5][5]);
}

struct base_pair {
  int32_t beta;
  int32_t pac;
};

// The frame's position in the light-value, dynamic-range and gain tables,
// read the same way by both base-beta versions.
struct base_inputs {
  kvllite_lv_pos_t lv;
  int32_t dr;
  int32_t gain;
  kvllite_dr_pos_t d;
  int32_t bg_factor;
  int32_t lv_beta;
};

// The dynamic-range thresholds come from the tuning words, while dr and gain come from the local
// statistics. The background factor is read here in both cases, but the callers apply it only to
// background frames.
base_inputs base_inputs_read(const kvllite_normal_ctx_t& c) {
  base_inputs b{};
  b.lv = kvllite_lv_pos_read(c.in->metering);
  b.dr = c.ls[KVL_LS_W_DR_IDX];
  b.gain = c.ls[KVL_LS_W_GAIN_IDX];
  b.d = kvllite_dr_pos(b.dr, c.t.w + KVL_LW_DR_T0);
  b.bg_factor = c.t.or_default(kvllite_local_tuning_view::kRsv1 + 2, kBgBetaFactorDefault);
  b.lv_beta = kvllite_lv_interp(b.lv, c.t.w + KVL_LW_BASE_BETA);
  return b;
}

// Forms beta and pac separately, each from its own light-value table, gain scalar and
// dynamic-range strength. With a light-value beta of 2048, a scalar of 1536 and a strength of 512,
// beta is 1536.
base_pair get_local_base_beta(const kvllite_normal_ctx_t& c) {
  const base_inputs in = base_inputs_read(c);
  const kvllite_lv_pos_t& lv = in.lv;
  const kvllite_dr_pos_t& d = in.d;
  const int32_t dr = in.dr;
  const int32_t* w = c.t.w;
  KVL_LOGC(c.cmn, "full_lv:%d full_lv_l:%d full_lv_h:%d full_lv_idx_low:%d full_lv_idx_high:%d\n", lv.full_lv,
           lv.lv_l, lv.lv_h, lv.idx_lo, lv.idx_hi);
  KVL_LOGC(c.cmn, "dr:%d dr_l:%d dr_h:%d dr_idx_low:%d dr_idx_high:%d\n", dr, d.dr_l, d.dr_h, d.lo, d.hi);
  const int32_t beta_str = kvllite_dr_mix(d, dr, lv, w + KVL_LW_BASE_CTRS, KVL_LV_ENTRIES);
  KVL_LOGC(c.cmn, "beta_str:%d base_ctrs_dr_l:%d base_ctrs_dr_h:%d\n", beta_str,
           kvllite_lv_interp(lv, w + KVL_LW_BASE_CTRS + KVL_LV_ENTRIES * d.lo),
           kvllite_lv_interp(lv, w + KVL_LW_BASE_CTRS + KVL_LV_ENTRIES * d.hi));
  const int32_t scalar = kvllite_gain_scalar(in.gain, kvllite_beta_scalar_by_gain);
  int32_t bb = lcl_r10_mul(lcl_r10_mul(in.lv_beta, scalar), beta_str);
  KVL_LOGC(c.cmn, "base_beta:%d beta_scalar:%d beta_str:%d\n", bb, scalar, beta_str);
  // The background factor touches beta only; the pac below is built without it. At 614 a beta of
  // 1536 becomes 921.
  if (c.bg) bb = lcl_r10_mul(bb, in.bg_factor);
  const int32_t pac_str = kvllite_dr_mix(d, dr, lv, w + KVL_LW_BASE_PAC, KVL_LV_ENTRIES);
  KVL_LOGC(c.cmn, "pac_str:%d base_pac_dr_l:%d base_pac_dr_h:%d\n", pac_str,
           kvllite_lv_interp(lv, w + KVL_LW_BASE_PAC + KVL_LV_ENTRIES * d.lo),
           kvllite_lv_interp(lv, w + KVL_LW_BASE_PAC + KVL_LV_ENTRIES * d.hi));
  const int32_t pac_scalar = kvllite_gain_scalar(in.gain, kvllite_pac_scalar_by_gain);
  const int32_t bp = lcl_r10_mul(lcl_r10_mul(kvllite_lv_interp(lv, kPacBaseByLv), pac_scalar), pac_str);
  KVL_LOGC(c.cmn, "base_pac:%d pac_scalar:%d pac_str:%d\n", bp, pac_scalar, pac_str);
  return {bb, bp};
}

// Unlike get_local_base_beta, both results scale one common base beta, so the gain scalar and the
// background factor act on pac as well as on beta. The pac gain table is not used.
base_pair get_local_base_beta_v2(const kvllite_normal_ctx_t& c) {
  const base_inputs in = base_inputs_read(c);
  const kvllite_lv_pos_t& lv = in.lv;
  const kvllite_dr_pos_t& d = in.d;
  const int32_t dr = in.dr;
  const int32_t* w = c.t.w;
  KVL_LOGC(c.cmn, "full_lv:%d full_lv_l:%d full_lv_h:%d full_lv_idx_low:%d full_lv_idx_high:%d\n", lv.full_lv,
           lv.lv_l, lv.lv_h, lv.idx_lo, lv.idx_hi);
  KVL_LOGC(c.cmn, "dr:%d dr_l:%d dr_h:%d dr_idx_low:%d dr_idx_high:%d\n", dr, d.dr_l, d.dr_h, d.lo, d.hi);
  // With the bypass flag set, the gain has no influence and the scalar is one.
  const int32_t scalar = c.flow[KVL_FLOW_W_BYPASS_LTM] == 1u ? KVLLITE_Q10_ONE
                                                             : kvllite_gain_scalar(in.gain, kvllite_beta_scalar_by_gain);
  int32_t bb = lcl_r10_mul(in.lv_beta, scalar);
  if (c.bg) bb = lcl_r10_mul(bb, in.bg_factor);
  KVL_LOGC(c.cmn, "base_beta:%d beta_scalar(invariant str):%d\n", bb, scalar);
  const int32_t nac_str = kvllite_dr_mix(d, dr, lv, w + KVL_LW_BASE_CTRS, KVL_LV_ENTRIES);
  KVL_LOGC(c.cmn, "nac_str:%d base_ctrs_dr_l:%d base_ctrs_dr_h:%d\n", nac_str,
           kvllite_lv_interp(lv, w + KVL_LW_BASE_CTRS + KVL_LV_ENTRIES * d.lo),
           kvllite_lv_interp(lv, w + KVL_LW_BASE_CTRS + KVL_LV_ENTRIES * d.hi));
  const int32_t pac_str = kvllite_dr_mix(d, dr, lv, w + KVL_LW_BASE_PAC, KVL_LV_ENTRIES);
  KVL_LOGC(c.cmn, "pac_str:%d base_pac_dr_l:%d base_pac_dr_h:%d\n", pac_str,
           kvllite_lv_interp(lv, w + KVL_LW_BASE_PAC + KVL_LV_ENTRIES * d.lo),
           kvllite_lv_interp(lv, w + KVL_LW_BASE_PAC + KVL_LV_ENTRIES * d.hi));
  return {lcl_r10_mul(nac_str, bb), lcl_r10_mul(pac_str, bb)};
}

// Builds the by-Y curve, then moves the dark and bright strength tables through its inverse. It
// reads FGT and pac_base_lcl from the state, so both must be set before the call.
void liteKVL_init_global_param(kvllite_normal_ctx_t& c) {
  // By-Y lookup curve.
  const int32_t mode = c.t.rsv0(18);
  const int32_t* glb = c.ls + KVL_LS_W_CAE_GLB;
  int32_t* y = c.out->byY_lookup_curve;
  const bool bypass = c.flow[KVL_FLOW_W_BYPASS_LTM] == 1u || c.cmn->sim_use_hint[KVL_SIM_LTM_BYPASS] == 1u;
  // A bypass overrides the tuned mode and takes the global curve as it is.
  if (mode == 1 || bypass) {
    std::memcpy(y, glb, sizeof(int32_t) * KVLLITE_AXIS129_PTS);
  } else if (mode == 0) {
    const int32_t x_thd = c.st->FGT;
    // The anchor height is read off the global curve at FGT, so the two-part curve meets the
    // global one at that point.
    const int32_t y_thd = lut_interp_int(kvllite_axis129, glb, x_thd, KVLLITE_AXIS129_PTS);
    KVL_LOGC(c.cmn, "by Y lookup glb anchor: (x_thd, y_thd)=(%d, %d)\n", x_thd, y_thd);
    kvllite_by_y_curve(x_thd, y_thd, y);
  } else if (mode == 2) {
    const int32_t* cas = c.ls + KVL_LS_W_CASCADE257;
    // Every second point of the 257-point curve gives the 129 points; the last, i = 128, reads
    // entry 256.
    for (int32_t i = 0; i < KVLLITE_AXIS129_PTS; ++i) y[i] = cas[2 * i];
  } else {
    // An unknown mode falls back to the identity curve, so the strength tables keep their own
    // scale.
    std::memcpy(y, kvllite_axis129, sizeof(int32_t) * KVLLITE_AXIS129_PTS);
    KVL_LOGC(c.cmn, "byY_lookup_curve DB is not set.\n");
  }
  KVL_LOGC(c.cmn, "by Y lookup glb(mode=%d): %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", mode, y[0], y[8],
           y[16], y[24], y[32], y[40], y[48], y[56], y[64], y[72], y[80], y[88], y[96], y[104], y[112], y[120],
           y[128]);

  // Contrast strength LUTs on the by-Y scale.
  const int32_t bins = c.g.bins;
  const int32_t* x = c.g.axis;
  const int32_t* w = c.t.w;
  int32_t dark[KVLLITE_BCE_PTS_17] = {};
  int32_t bright[KVLLITE_BCE_PTS_17] = {};
  if (c.t.rsv1(10) == 1) {
    KVL_LOGC(c.cmn, "By Y -> By Y & DR\n");
    const int32_t dr = c.ls[KVL_LS_W_DR_IDX];
    const kvllite_dr_pos_t d = kvllite_dr_pos(dr, w + KVL_LW_DR_T0);
    KVL_LOGC(c.cmn, "dr:%d dr_l:%d dr_h:%d dr_idx_low:%d dr_idx_high:%d\n", dr, d.dr_l, d.dr_h, d.lo, d.hi);
    for (int32_t i = 0; i < bins; ++i) {
      // The rows are 17 words apart whatever the number of bins, so a shorter axis uses just the
      // start of each row.
      dark[i] = interp_int(d.dr_l, d.dr_h, w[KVL_LW_DARK_STR_DR + 17 * d.lo + i], w[KVL_LW_DARK_STR_DR + 17 * d.hi + i],
                           dr);
      bright[i] = interp_int(d.dr_l, d.dr_h, w[KVL_LW_BRIGHT_STR_DR + 17 * d.lo + i],
                             w[KVL_LW_BRIGHT_STR_DR + 17 * d.hi + i], dr);
    }
  } else {
    for (int32_t i = 0; i < bins; ++i) {
      dark[i] = w[KVL_LW_DARK_STR + i];
      bright[i] = w[KVL_LW_BRIGHT_STR + i];
    }
  }
  int32_t bright2[KVLLITE_BCE_PTS_17] = {};
  int32_t xs[KVLLITE_BCE_PTS_17] = {};
  for (int32_t i = 0; i < bins; ++i) {
    // Word 16 is also the base-beta version chosen in per_frame_init. Under version 1 the bright
    // strengths stay unscaled here; otherwise pac_base_lcl multiplies them.
    bright2[i] = c.t.rsv0(16) == 1 ? bright[i] : lcl_r10_mul(bright[i], c.st->pac_base_lcl);
  }
  // The tables are given over the curve's output, but the stored ones are over its input. If the
  // curve maps 1024 to 2048, the entry tuned for 2048 moves to knot 1024, and the resampling then
  // brings both tables back to the common axis.
  kvllite_axis129_inverse(c.out->byY_lookup_curve, x, xs, bins);
  kvllite_resample_pair(xs, dark, bright2, bins, x, c.st->dark_contrast_strength, c.st->bright_contrast_strength, bins);
  const int32_t* a = c.st->dark_contrast_strength;
  const int32_t* b = c.st->bright_contrast_strength;
  KVL_LOGC(c.cmn, "Dark Contrast Stength: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", a[0], a[1], a[2],
           a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16]);
  KVL_LOGC(c.cmn, "Bright Contrast Stength (base: %d): %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n",
           c.st->pac_base_lcl, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
           b[13], b[14], b[15], b[16]);
}

// Derives how far each block's curve reaches to the left and right of its APL. Unless tuning word
// 8 is 6 and the mode is 0, 1 or 2, it returns early and the sigmas in the state keep their
// earlier values.
void liteKVL_calc_real_sigma(kvllite_normal_ctx_t& c) {
  if (c.t.rsv0(8) != 6) return;
  const int32_t m = c.t.rsv2(1);
  // A zero tuning word means a scale of one.
  const int32_t scale = c.t.rsv2(c.bg ? 3 : 2) != 0 ? c.t.rsv2(c.bg ? 3 : 2) : KVLLITE_Q10_ONE;
  int32_t a = KVLLITE_Q10_ONE;
  int32_t b = KVLLITE_Q10_ONE;
  if (m == 2) {
    a = c.t.rsv2(4) != 0 ? c.t.rsv2(4) : kSigmaLoM2;
    b = c.t.rsv2(5) != 0 ? c.t.rsv2(5) : kSigmaHiM2;
  } else if (m == 1) {
    a = c.t.rsv2(4) != 0 ? c.t.rsv2(4) : kSigmaLoM1;
    b = c.t.rsv2(5) != 0 ? c.t.rsv2(5) : kSigmaHiM1;
  }
  KVL_LOGC(c.cmn, "[Adaptive Sigma] expand mode: %d, LocalRsvLut2[2-5]: %d/%d/%d/%d\n", m, c.t.rsv2(2), c.t.rsv2(3),
           c.t.rsv2(4), c.t.rsv2(5));
  if (m < 0 || m > 2) return;
  const int32_t bins = c.g.bins;
  const int32_t* x = c.g.axis;
  // The search may run one past the last point; that axis slot counts as 0.
  auto xat = [&](int32_t j) { return j < bins ? x[j] : 0; };
  const auto* hist = reinterpret_cast<const uint32_t*>(c.ls + KVL_LS_W_HIST);
  const int32_t FGT = c.st->FGT;
  const int32_t BGT = c.st->BGT;
  for (int32_t r = 0; r < c.g.gy; ++r) {
    for (int32_t col = 0; col < c.g.gx; ++col) {
      const int32_t k = block_of(r, col);
      const int32_t apl = c.apl[k];
      // The tuned widths are cut to the room there is: an APL of 300 allows at most 300 on the
      // left, and the right side at most 4096 minus the APL.
      const int32_t base_l = std::min(apl, c.t.word(c.bg ? KVL_LW_SIGMA_L_BG : KVL_LW_SIGMA_L_FG));
      const int32_t base_r = kvllite_sat_i32(std::min<int64_t>(int64_t{KVLLITE_CODE_SPAN} - apl,
                                                               c.t.word(c.bg ? KVL_LW_SIGMA_R_BG : KVL_LW_SIGMA_R_FG)));
      int32_t left = 0;
      int32_t right = 0;
      if (m == 0) {
        // In mode 0 words 2 to 5 are the sigmas themselves, a pair for foreground and a pair for
        // background. In the other modes the same words hold the scales and the ramp ends.
        left = c.t.rsv2(c.bg ? 4 : 2);
        right = c.t.rsv2(c.bg ? 5 : 3);
      } else {
        const uint32_t* h = hist + k * KVLLITE_BCE_PTS_MAX;
        auto hv = [&](int32_t j) -> int64_t { return j < KVLLITE_BCE_PTS_MAX ? int64_t{h[j]} : 0; };
        int64_t s = 0;
        // The sum starts at bin 1, so the count in bin 0 is left out of both searches.
        int32_t j = 1;
        for (; j < bins; ++j) {
          s += hv(j);
          if (s > kSigmaLoCount) break;
        }
        // Places the 26th count between two axis points. If the sum goes from 20 to 32 in bin j,
        // the result lies halfway between x[j - 1] and x[j].
        const int32_t lo = kvllite_sat_i32(interp_int_wide(s - hv(j), s, xat(j - 1), xat(j), kSigmaLoCount + 1));
        // The upper search goes on from the same bin with the same running sum. If that sum has
        // already reached 230, both ends are interpolated in one bin.
        int32_t j2 = j;
        while (s < kSigmaHiCount && j2 + 1 < bins) {
          ++j2;
          s += hv(j2);
        }
        const int32_t hi = kvllite_sat_i32(interp_int_wide(s - hv(j2), s, xat(j2 - 1), xat(j2), kSigmaHiCount));
        // Distances from the APL to the two ends, scaled. An APL outside the two ends makes one of
        // them negative, which the lower limits further down correct.
        left = lcl_r10_mul(int64_t{apl} - lo, scale);
        right = lcl_r10_mul(int64_t{hi} - apl, scale);
      }
      if (c.bg && (m == 1 || m == 2)) {
        int32_t p = 0;
        if (m == 2) {
          // Shows where the left end, apl - left, lies between FGT and BGT. With FGT 1000, BGT
          // 2000, APL 1800 and left 300, p is 512.
          p = lcl_rnd((int64_t{apl} - FGT - left) * KVLLITE_Q10_ONE, int64_t{BGT} - FGT);
          p = std::clamp(p, 0, KVLLITE_Q10_ONE);
          if (p < 1 || p > 1023) p = p > 0 ? KVLLITE_Q10_ONE : 0;
        } else {
          // Mode 1 takes the ratio from a per-block map in the statistics and does not use the
          // thresholds.
          p = c.ls[KVL_LS_W_HL_RATIO + k];
        }
        // Ramps from the base width at p = a to the histogram width at p = b. With a = 307, b =
        // 717, p = 512, a base of 200 and a left of 400, the result is 300.
        left = lcl_clamp(int64_t{base_l} + lcl_rnd((int64_t{p} - a) * (int64_t{left} - base_l), int64_t{b} - a),
                         base_l, left);
      }
      // The base widths are a lower limit in all cases but one: a background frame in mode 0 keeps
      // its tuned sigmas exactly.
      if (!(c.bg && m == 0)) {
        left = std::max(left, base_l);
        right = std::max(right, base_r);
      }
      c.st->real_sigma_left.val[r][col] = left;
      c.st->real_sigma_right.val[r][col] = right;
    }
  }
}

}  // namespace

// Fills the frame's outputs and state in a fixed order. The thresholds are set first because the
// by-Y curve and the sigmas read them, and the base strengths come before the tables they scale.
void per_frame_init(kvllite_normal_ctx_t& c) {
  kvllite_local_normal_state_t* st = c.st;
  kvllite_local_normal_out_t* out = c.out;
  st->blk_x_num = c.g.gx;
  st->blk_y_num = c.g.gy;
  KVL_LOGC(c.cmn, "blk_x_num: %d, blk_y_num: %d\n", st->blk_x_num, st->blk_y_num);
  KVL_LOGC(c.cmn, "BCE ALGO USE %d Bins.\n", c.g.bins);
  // Q10 gain of the middle anchor, its y over its x: 1536 over 1024 gives 1536.
  out->kvl_gain = static_cast<uint32_t>(
      lcl_div(int64_t{c.ls[KVL_LS_W_ANCHOR_Y_MID]} * KVLLITE_Q10_ONE, c.ls[KVL_LS_W_ANCHOR_X_MID]));
  std::memcpy(out->blk_apl.val, c.g.apl, sizeof(out->blk_apl));
  for (int32_t r = 0; r < c.g.gy; ++r)
    for (int32_t col = 0; col < c.g.gx; ++col) out->blk_splitted_apl.val[r][col] = c.apl[block_of(r, col)] >> 4;
  // Copies the whole output array, not just the blocks and bins in use, so the source must be laid
  // out the same way and be as large.
  copy_words(&out->local_hist[0][0][0], c.ls + KVL_LS_W_HIST, sizeof(out->local_hist) / sizeof(int32_t));

  local_normal_set_cstms_info(c);
  liteKVL_calc_backlight_index_normal(c);
  // With any version other than 0 or 1 the base strengths in the state are not written, and the
  // steps below work with the values already there.
  const int32_t ver = c.t.rsv0(16);
  if (ver == 0 || ver == 1) {
    const base_pair b = ver == 0 ? get_local_base_beta(c) : get_local_base_beta_v2(c);
    st->beta_base_lcl = b.beta;
    st->pac_base_lcl = b.pac;
  } else {
    KVL_LOGC(c.cmn, "(*LocalRsvLut0)[16] unexpected mode: %d\n", ver);
  }
  KVL_LOGC(c.cmn, "dr_index: %d, beta_base_lcl: %d, pac_base_lcl: %d\n", c.ls[KVL_LS_W_DR_IDX], st->beta_base_lcl,
           st->pac_base_lcl);
  // Must follow the base strengths, since pac_base_lcl may scale the bright table.
  liteKVL_init_global_param(c);
  liteKVL_calc_real_sigma(c);

  if (prop_info(c.cmn)->camera_dbginfo != 0) {
    // Debug output over all block slots, also those beyond the grid in use. It has to run after
    // the by-Y curve is built.
    for (int32_t k = 0; k < KVLLITE_BCE_BLKS; ++k)
      (&out->byY_value.val[0][0])[k] = kvllite_axis129_code_value(out->byY_lookup_curve, c.apl[k]);
  }
}
