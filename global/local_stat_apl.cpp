// Splitted APLs, highlight and low-light ratios, the smoothed background APL
// map and the foreground APL shifts of the local statistics.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/override_table.h"
#include "global/cae.h"
#include "global/local_stat_steps.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/histogram.h"
#include "platform/interp.h"
#include "platform/lanes.h"
#include "platform/log.h"
#include "prepro/crop.h"
#include "prepro/stat.h"

namespace {

constexpr int32_t kWidthMode0 = 512;      // sampling width of mode 0 when the offset is 0
constexpr int32_t kIncreLastDefault = 3500;
constexpr int32_t kLowlightSpan = 512;    // low-light measure reaches 512 codes below FGT
constexpr int32_t kLowlightW = 569;
constexpr int32_t kHdrWMax = 717;         // 0.7 in Q10
constexpr int32_t kHdrRatioStart = 512;
constexpr int32_t kHdrRatioSpan = 302;
constexpr int32_t kWeightDiff = 4;
constexpr int32_t kRing[3] = {10, 6, 2};  // centre, distance 1, distance 2

// Background increment coefficients on the 17 bins.
constexpr int32_t kIncreBins = 17;
constexpr int32_t kIncreDefault[kIncreBins] = {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024,
                                       1024, 1500, 1850, 2048, 2250, 2500, 3072, 3500};

int32_t rnd(int64_t a, int64_t b) { return kvllite_rnd_div0(a, b); }

// rnd(a, 1024) for |a| below 2^63 - 512 (a product of two 32-bit values, or
// of one and a 32-bit difference with a code, stays there): half away from
// zero by shifts, without the division of the general divider.
inline int32_t rnd_q10(int64_t a) {
  const int64_t q = a >= 0 ? (a + 512) >> 10 : -((512 - a) >> 10);
  return kvllite_sat_i32(q);
}

// rnd(a, b) for 0 < b and |a| < 2^53: there the truncated double quotient
// is the integer one (a quotient that is no integer lies at least 1 / b from
// the next one, farther than half an ulp of it), and the remainder decides
// the rounding half away from zero.
inline int32_t rnd_exact(int64_t a, int64_t b) {
  const auto q = static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
  const int64_t r = a - q * b;
  const int64_t ar = r < 0 ? -r : r;
  return kvllite_sat_i32(2 * ar >= b ? (a < 0 ? q - 1 : q + 1) : q);
}

struct cuts_t {
  int32_t mode;
  int32_t off;
};
cuts_t read_cuts(const kvllite_ls_ctx_t& c) {
  const kvllite_tmp_param_t* t = c.cmn->p_tmp_param;
  // Without an override table the built-in defaults hold: mode 2, offset 0.
  return t != nullptr ? cuts_t{t->apl_sampling_area_mode, t->apl_sampling_area_bound_offset} : cuts_t{2, 0};
}

const int32_t* axis() { return kvllite_axis129; }

}  // namespace

void get_global_splitted_apl(const kvllite_ls_ctx_t& c) {
  const kvllite_cae_state_t* st = c.cae_state;
  const cuts_t k = read_cuts(c);
  const bool b = c.cae_out->is_bce_bg == 1;
  int32_t cut = 0;
  int32_t w = 0;
  switch (k.mode) {
    case 0:
      cut = b ? st->FGT : st->BGT;
      w = k.off != 0 ? k.off : kWidthMode0;
      break;
    case 1:
      cut = b ? st->BGT : st->FGT;
      w = kvllite_sat_i32(int64_t{st->BGT} - st->FGT + k.off);
      break;
    case 2:
      cut = st->FGT_BGT_AVG;
      w = kvllite_sat_i32(k.off + (int64_t{st->BGT} - st->FGT) / 2);
      break;
    case 3:
      cut = b ? KVLLITE_CODE_MAX : 0;
      w = KVLLITE_CODE_MAX;
      break;
    default:
      KVL_LOGC(c.cmn, "splitted mode is not set, bceint.rsvLut17[15]=%d\n", k.mode);
      cut = b ? st->FGT : st->BGT;
      w = 0;
      break;
  }
  KVL_LOGC(c.cmn, "FG/BG apl sampling area mode %d, apl_sampling_area_bound_offset = %d\n", k.mode,
           k.mode == 0 ? w : k.off);
  const uint32_t* h = c.stat->gtm_luma_hist;
  const int32_t* a = axis();

  const int32_t wf = kvllite_clamp_between(w, 0, kvllite_sat_i32(int64_t{KVLLITE_CODE_MAX} - cut));
  KVL_LOGC(c.cmn, "FG_cutting_idx = %d, FG_apl_sampling_area_width = %d\n", cut, wf);
  // With a width of 0 or more, bins at or below the cut all take the full
  // width as their weight: their counts are summed first and weighted once
  // (non-negative terms, so the sums are the bin-by-bin ones). A cut past
  // white leaves a negative width, whose weights vary on every bin.
  const int64_t wf0 = wf < 2 ? 1 : wf;
  int64_t n0 = 0;
  int64_t m0 = 0;
  int32_t i0 = 0;
  for (; wf >= 0 && i0 < KVLLITE_HIST_BINS && a[i0] <= cut && int64_t{a[i0]} < int64_t{cut} + wf; ++i0) {
    n0 += h[i0];
    m0 += int64_t{h[i0]} * a[i0];
  }
  int64_t sw = n0 * wf0;
  int64_t s = m0 * wf0;
  for (int32_t i = i0; i < KVLLITE_HIST_BINS; ++i) {
    if (int64_t{a[i]} >= int64_t{cut} + wf) break;
    const int32_t d = kvllite_clamp_between(kvllite_sat_i32(int64_t{a[i]} - cut), 0, wf);
    int64_t wt = int64_t{wf} - d;
    if (wt < 2) wt = 1;
    sw += h[i] * wt;
    s += h[i] * wt * a[i];
  }
  c.ls->FG_global_splitted_apl = sw == 0 ? kvllite_sat_i32(int64_t{cut} + wf) : rnd(s, sw);

  const int32_t wb = kvllite_clamp_between(w, 0, cut);
  KVL_LOGC(c.cmn, "BG_cutting_idx = %d, BG_apl_sampling_area_width = %d\n", cut, wb);
  const int64_t wb0 = wb < 2 ? 1 : wb;
  n0 = 0;
  m0 = 0;
  i0 = KVLLITE_HIST_BINS - 1;
  for (; wb >= 0 && i0 >= 0 && a[i0] >= cut && int64_t{a[i0]} > int64_t{cut} - wb; --i0) {
    n0 += h[i0];
    m0 += int64_t{h[i0]} * a[i0];
  }
  sw = n0 * wb0;
  s = m0 * wb0;
  for (int32_t i = i0; i >= 0; --i) {
    if (int64_t{a[i]} <= int64_t{cut} - wb) break;
    const int32_t d = kvllite_clamp_between(kvllite_sat_i32(int64_t{cut} - a[i]), 0, wb);
    int64_t wt = int64_t{wb} - d;
    if (wt < 2) wt = 1;
    sw += h[i] * wt;
    s += h[i] * wt * a[i];
  }
  c.ls->BG_global_splitted_apl = sw == 0 ? kvllite_sat_i32(int64_t{cut} - wb) : rnd(s, sw);
  KVL_LOGC(c.cmn, "FG_global_splitted_apl=%d, BG_global_splitted_apl=%d\n", c.ls->FG_global_splitted_apl,
           c.ls->BG_global_splitted_apl);
}

namespace {

// The by-Y curve and the increment coefficients are parts of the block APL
// step and log under its name.
constexpr const char* kLocalApl = "get_local_splitted_apl";

// The by-Y lookup glb curve that maps the statistics axis back through Y.
void by_y_lookup_curve(const kvllite_ls_ctx_t& c, int32_t Y[KVLLITE_LS_POINTS_129]) {
  const int32_t B = c.rsv0[18];
  const int32_t* a = axis();
  const int32_t* glb = c.ls->cae_glb_curve;
  const int32_t fgt = c.cae_state->FGT;
  if (B == 1 || c.flow->is_bypass_ltm == 1 || c.cmn->sim_use_hint[7] == 1) {
    std::copy(glb, glb + KVLLITE_LS_POINTS_129, Y);
  } else if (B == 0) {
    const int32_t y_thd = lut_interp_int(a, glb, fgt, KVLLITE_LS_POINTS_129);
    const int32_t s = fgt == 4096 ? 0 : rnd((int64_t{4096} - y_thd) * 1024, int64_t{4096} - fgt);
    KVL_LOGCN(c.cmn, kLocalApl, "by Y lookup glb anchor: (x_thd, y_thd)=(%d, %d)\n", fgt, y_thd);
    for (int32_t i = 0; i < KVLLITE_LS_POINTS_129; ++i) {
      int32_t v = 0;
      if (fgt == 0) {
        v = a[i] < 1 ? 0 : kvllite_sat_i32(y_thd + int64_t{rnd(int64_t{a[i]} * s, 1024)});
      } else if (a[i] <= fgt) {
        // 0 <= a[i] <= fgt here, so fgt > 0, and |a[i] y_thd| < 2^44.
        v = rnd_exact(int64_t{a[i]} * y_thd, fgt);
      } else {
        v = kvllite_sat_i32(y_thd + int64_t{rnd_q10((int64_t{a[i]} - fgt) * s)});
      }
      Y[i] = std::min(v, KVLLITE_CODE_MAX);
    }
  } else if (B == 2) {
    for (int32_t i = 0; i < KVLLITE_LS_POINTS_129; ++i) Y[i] = c.ls->cascade_glb_curve_257[2 * i];
  } else {
    std::copy(a, a + KVLLITE_LS_POINTS_129, Y);
    KVL_LOGCN(c.cmn, kLocalApl, "byY_lookup_curve DB is not set.\n");
  }
  KVL_LOGCN(c.cmn, kLocalApl,
          "by Y lookup glb(mode=%d): %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", B, Y[0],
          Y[8], Y[16], Y[24], Y[32], Y[40], Y[48], Y[56], Y[64], Y[72], Y[80], Y[88], Y[96], Y[104], Y[112], Y[120],
          Y[128]);
}

void incre_coef(const kvllite_ls_ctx_t& c, const int32_t Y[KVLLITE_LS_POINTS_129], int32_t K[KVLLITE_LS_BINS_MAX]) {
  const int32_t n = c.n;
  // 17 bins take the tuned table as it is; another bin set-up reads it at
  // its own positions.
  if (n == 17) std::copy(kIncreDefault, kIncreDefault + 17, K);
  else curve_resample_linear(kvllite_axis17, kIncreDefault, KVLLITE_AXIS17_PTS, c.x, K, n);
  const int32_t I = c.rsv0[14];
  const int32_t last = c.rsv0[15] == 0 ? kIncreLastDefault : c.rsv0[15];
  if (I == 2) {
    const int32_t y0 = (c.rsv1[12] <= 1024 && c.rsv1[12] != 0) ? c.rsv1[12] : 1024;
    const int32_t y3 = c.rsv1[13] > 1024 ? c.rsv1[13] : 1024;
    const int32_t px[4] = {0, 2048, 2560, 4095};
    const int32_t py[4] = {y0, 1024, 1024, y3};
    int32_t E[KVLLITE_LS_BINS_MAX];
    int32_t P[KVLLITE_LS_BINS_MAX];
    curve_resample_linear(px, py, 4, c.x, E, n);
    for (int32_t j = 0; j < n; ++j) P[j] = lut_interp_int(Y, axis(), c.x[j], KVLLITE_LS_POINTS_129);
    curve_resample_linear(P, E, n, c.x, K, n);
    K[n - 1] = last;
    KVL_LOGCN(c.cmn, kLocalApl, "BG hist_incre_coef (mode %d last bin %d), hist_str (%d, %d)\n", I, c.rsv0[15],
            c.rsv1[12], c.rsv1[13]);
  } else if (I == 1) {
    K[n - 1] = last;
    KVL_LOGCN(c.cmn, kLocalApl, "BG hist_incre_coef (mode %d last bin %d)\n", I, c.rsv0[15]);
  } else {
    KVL_LOGCN(c.cmn, kLocalApl, "BG hist incre mode not set properly.\n");
  }
  KVL_LOGCN(c.cmn, kLocalApl, "Final BG Hist_incre_coef: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", K[0],
          K[1], K[2], K[3], K[4], K[5], K[6], K[7], K[8], K[9], K[10], K[11], K[12], K[13], K[14], K[15], K[16]);
}

// The block means of 17 bins in two double lanes. With counts in 0..2^20
// (the filter's lanes bound them so), coefficients in 0..4095 and weights
// and weight-position products below 2^26 in magnitude, every product and
// partial sum is an integer below 2^53: the double sums are the integer
// ones, in any order. (K h + 512) >> 10, the rounding of a non-negative
// product below 2^32, is the integer nearest K h / 1024 + 2^-11: a multiple
// of 2^-10 below 2^22 moved by 2^-11, exact in double and never a tie, so a
// half rounds up. Adding and taking away 2^52 gives it in the default
// rounding.
constexpr int32_t kLanePairs = 9;  // bins 0..17, the 18th of weight 0
typedef double apl_v2d __attribute__((vector_size(16)));
using apl_v4i = kvl_v4i;
typedef int32_t apl_v4i_u __attribute__((vector_size(16), aligned(4), may_alias));

struct apl_lanes_t {
  apl_v2d wt_f[kLanePairs], wx_f[kLanePairs], wt_b[kLanePairs], wx_b[kLanePairs], wt_l[kLanePairs],
      wx_l[kLanePairs];
  apl_v2d k[kLanePairs];  // coefficients / 1024 (exact), 0 past bin 16
};

bool apl_weight_fits(int64_t wt, int64_t xp) {
  constexpr int64_t kMax = int64_t{1} << 26;
  if (wt > kMax || wt < -kMax || xp > KVLLITE_I32_MAX || xp < KVLLITE_I32_MIN) return false;
  const int64_t wx = wt * xp;
  return wx <= kMax && wx >= -kMax;
}

bool apl_lanes_setup(const int32_t* K, const int64_t* wt_f, const int64_t* xp_f, const int64_t* wt_b,
                     const int64_t* xp_b, const int64_t* wt_l, const int64_t* xp_l, apl_lanes_t* L) {
  double d[7][2 * kLanePairs] = {};
  for (int32_t j = 0; j < kIncreBins; ++j) {
    if (K[j] < 0 || K[j] > KVLLITE_CODE_MAX) return false;
    if (!apl_weight_fits(wt_f[j], xp_f[j]) || !apl_weight_fits(wt_b[j], xp_b[j]) ||
        !apl_weight_fits(wt_l[j], xp_l[j]))
      return false;
    d[6][j] = static_cast<double>(K[j]) * 0x1p-10;
    d[0][j] = static_cast<double>(wt_f[j]);
    d[1][j] = static_cast<double>(wt_f[j] * xp_f[j]);
    d[2][j] = static_cast<double>(wt_b[j]);
    d[3][j] = static_cast<double>(wt_b[j] * xp_b[j]);
    d[4][j] = static_cast<double>(wt_l[j]);
    d[5][j] = static_cast<double>(wt_l[j] * xp_l[j]);
  }
  for (int32_t p = 0; p < kLanePairs; ++p) {
    L->wt_f[p] = apl_v2d{d[0][2 * p], d[0][2 * p + 1]};
    L->wx_f[p] = apl_v2d{d[1][2 * p], d[1][2 * p + 1]};
    L->wt_b[p] = apl_v2d{d[2][2 * p], d[2][2 * p + 1]};
    L->wx_b[p] = apl_v2d{d[3][2 * p], d[3][2 * p + 1]};
    L->wt_l[p] = apl_v2d{d[4][2 * p], d[4][2 * p + 1]};
    L->wx_l[p] = apl_v2d{d[5][2 * p], d[5][2 * p + 1]};
    L->k[p] = apl_v2d{d[6][2 * p], d[6][2 * p + 1]};
  }
  return true;
}

// rnd(s, w) of the exact lane sums, whose magnitudes stay below 2^53.
inline int32_t apl_mean(apl_v2d s, apl_v2d sw) {
  const auto w = static_cast<int64_t>(sw[0] + sw[1]);
  const auto a = static_cast<int64_t>(s[0] + s[1]);
  if (w <= 0) return w == 0 ? 0 : rnd(a, w);
  return rnd_exact(a, w);
}

template <bool Low>
void apl_lanes_blocks(const kvllite_ls_ctx_t& c, const apl_lanes_t& L) {
  const int32_t* h = c.ls->local_lpf_hist[0][0];
  for (int32_t blk = 0; blk < KVLLITE_LS_BLOCKS; ++blk, h += KVLLITE_LS_BINS_MAX) {
    static_assert(KVLLITE_LS_BINS_MAX >= 20);
    apl_v2d sw_f = {0.0, 0.0}, s_f = {0.0, 0.0}, sw_b = {0.0, 0.0}, s_b = {0.0, 0.0};
    apl_v2d sw_l = {0.0, 0.0}, s_l = {0.0, 0.0};
    constexpr double kRound = 0x1p52;
    constexpr double kTieUp = 0x1p-11;
    apl_v4i hv = {};
#pragma GCC unroll 9
    for (int32_t p = 0; p < kLanePairs; ++p) {
      if ((p & 1) == 0) hv = *reinterpret_cast<const apl_v4i_u*>(h + 2 * p);
      const int32_t o = 2 * (p & 1);
      const apl_v2d hd = {static_cast<double>(hv[o]), static_cast<double>(hv[o + 1])};
      const apl_v2d gd = ((L.k[p] * hd + kTieUp) + kRound) - kRound;
      sw_f += L.wt_f[p] * hd;
      s_f += L.wx_f[p] * hd;
      sw_b += L.wt_b[p] * gd;
      s_b += L.wx_b[p] * gd;
      if constexpr (Low) {
        sw_l += L.wt_l[p] * hd;
        s_l += L.wx_l[p] * hd;
      }
    }
    if constexpr (Low) c.cae_state->fg_lowlight_apl[blk / KVLLITE_LS_COLS][blk % KVLLITE_LS_COLS] = apl_mean(s_l, sw_l);
    c.ls->fg_splitted_apl[blk] = apl_mean(s_f, sw_f);
    c.ls->bg_splitted_apl[blk] = apl_mean(s_b, sw_b);
  }
}

}  // namespace

void get_local_splitted_apl(const kvllite_ls_ctx_t& c) {
  // Every weight is positive, so zero counts give zero weight sums in every
  // block, and a block without weight takes 0 for each of its means. The
  // by-Y curve and the coefficients then only feed the log lines.
  if (c.hist_zero && !kvllite_log_gate_open()) {
    std::fill_n(c.ls->fg_splitted_apl, KVLLITE_LS_BLOCKS, 0);
    std::fill_n(c.ls->bg_splitted_apl, KVLLITE_LS_BLOCKS, 0);
    if (c.rsv1[14] == 1) std::fill_n(c.cae_state->fg_lowlight_apl[0], KVLLITE_LS_BLOCKS, 0);
    return;
  }
  const kvllite_cae_state_t* st = c.cae_state;
  const cuts_t k = read_cuts(c);
  int32_t cf = 0;
  int32_t cb = 0;
  int32_t w = 0;
  switch (static_cast<uint32_t>(k.mode)) {
    case 0:
      cf = st->BGT;
      cb = st->FGT;
      w = k.off != 0 ? k.off : kWidthMode0;
      break;
    case 1:
      cf = st->FGT;
      cb = st->BGT;
      w = kvllite_sat_i32(int64_t{st->BGT} - st->FGT + k.off);
      break;
    case 2:
      cf = cb = st->FGT_BGT_AVG;
      w = kvllite_sat_i32(k.off + (int64_t{st->BGT} - st->FGT) / 2);
      break;
    case 3:
      cf = 0;
      cb = KVLLITE_CODE_MAX;
      w = KVLLITE_CODE_MAX;
      break;
    default:
      KVL_LOGC(c.cmn, "splitted mode is not set, bceint.rsvLut17[15]=%d\n", k.mode);
      cf = st->BGT;
      cb = st->FGT;
      w = 0;
      break;
  }
  const int32_t wf = kvllite_clamp_between(w, 0, kvllite_sat_i32(int64_t{KVLLITE_CODE_MAX} - cf));
  const int32_t wb = kvllite_clamp_between(w, 0, cb);
  int32_t Y[KVLLITE_LS_POINTS_129];
  by_y_lookup_curve(c, Y);
  int32_t K[KVLLITE_LS_BINS_MAX] = {};
  incre_coef(c, Y, K);

  const int32_t n = c.n;
  const int32_t rf = rnd(wf, 9);
  const int32_t rb = rnd(wb, 9);
  const int32_t fgt = st->FGT;
  const bool lowlight = c.rsv1[14] == 1;
  const int32_t f_hi = kvllite_sat_i32(int64_t{cf} + wf);
  const int32_t b_lo = kvllite_sat_i32(int64_t{cb} - wb);
  // The sampling weights and clamped positions depend on the bin only: one
  // table per frame serves all 108 blocks.
  int64_t wt_f[KVLLITE_LS_BINS_MAX];
  int64_t xp_f[KVLLITE_LS_BINS_MAX];
  int64_t wt_b[KVLLITE_LS_BINS_MAX];
  int64_t xp_b[KVLLITE_LS_BINS_MAX];
  int64_t wt_l[KVLLITE_LS_BINS_MAX];
  int64_t xp_l[KVLLITE_LS_BINS_MAX];
  for (int32_t j = 0; j < n; ++j) {
    const int32_t df = kvllite_clamp_between(kvllite_sat_i32(int64_t{c.x[j]} - cf), 0, wf);
    const int64_t tf = int64_t{wf} - df + rf;
    wt_f[j] = tf < 2 ? 1 : tf;
    xp_f[j] = kvllite_clamp_between(c.x[j], 0, f_hi);
    const int32_t db = kvllite_clamp_between(kvllite_sat_i32(int64_t{cb} - c.x[j]), 0, wb);
    const int64_t tb = int64_t{wb} - db + rb;
    wt_b[j] = tb < 2 ? 1 : tb;
    xp_b[j] = kvllite_clamp_between(c.x[j], b_lo, KVLLITE_CODE_MAX);
    int64_t t = int64_t{c.x[j]} + kLowlightSpan - fgt;
    if (t < 1 || t > 511) t = t > 0 ? kLowlightSpan : 0;
    const int64_t tl = kLowlightW - t;
    wt_l[j] = tl < 2 ? 1 : tl;
    xp_l[j] = kvllite_clamp_between(c.x[j], 0, fgt);
  }
  if (n == kIncreBins && c.lpf_small) {
    apl_lanes_t L;
    if (apl_lanes_setup(K, wt_f, xp_f, wt_b, xp_b, wt_l, xp_l, &L)) {
      if (lowlight) apl_lanes_blocks<true>(c, L);
      else apl_lanes_blocks<false>(c, L);
      return;
    }
  }
  // The three weighted means of a block in one pass over its bins: integer
  // sums, so the order of the terms does not change them.
  // The block loop with the bin count as a constant for the usual 17 bins.
  const auto blocks = [&](auto bins) {
    const int32_t m = bins;
    // Row and column walk with the block index: no divide per block.
    int32_t row = 0;
    int32_t col = 0;
    for (int32_t blk = 0; blk < KVLLITE_LS_BLOCKS; ++blk) {
      const int32_t* h = c.ls->local_lpf_hist[row][col];
      int64_t sw_f = 0;
      int64_t s_f = 0;
      int64_t sw_b = 0;
      int64_t s_b = 0;
      int64_t sw_l = 0;
      int64_t s_l = 0;
      if (lowlight) {
        for (int32_t j = 0; j < m; ++j) {
          const int64_t pf = wt_f[j] * h[j];
          sw_f += pf;
          s_f += pf * xp_f[j];
          const int64_t pb = rnd_q10(int64_t{K[j]} * h[j]) * wt_b[j];
          sw_b += pb;
          s_b += pb * xp_b[j];
          const int64_t pl = wt_l[j] * h[j];
          sw_l += pl;
          s_l += pl * xp_l[j];
        }
        c.cae_state->fg_lowlight_apl[row][col] = sw_l == 0 ? 0 : rnd(s_l, sw_l);
      } else {
        for (int32_t j = 0; j < m; ++j) {
          const int64_t pf = wt_f[j] * h[j];
          sw_f += pf;
          s_f += pf * xp_f[j];
          const int64_t pb = rnd_q10(int64_t{K[j]} * h[j]) * wt_b[j];
          sw_b += pb;
          s_b += pb * xp_b[j];
        }
      }
      c.ls->fg_splitted_apl[blk] = sw_f == 0 ? 0 : rnd(s_f, sw_f);
      c.ls->bg_splitted_apl[blk] = sw_b == 0 ? 0 : rnd(s_b, sw_b);
      if (++col == KVLLITE_LS_COLS) {
        col = 0;
        ++row;
      }
    }
  };
  if (n == kIncreBins) {
    blocks(std::integral_constant<int32_t, kIncreBins>{});
  } else {
    blocks(n);
  }
}

void get_highlowlight_hist_ratio(const kvllite_ls_ctx_t& c) {
  const kvllite_cae_state_t* st = c.cae_state;
  const int32_t n = c.n;
  const int32_t fgt = st->FGT;
  if (c.rsv1[8] == 1) {
    KVL_LOGC(c.cmn, "BG APL weighting mode: content-aware\n");
    const int32_t R = kvllite_sat_i32(int64_t{st->FGT_BGT_AVG} - fgt);
    const int64_t u = R < 2 ? 1 : R;
    // Bins from the top down to the first one below code 1, and their
    // highlight depth: both the same for every block.
    int32_t lo = n;
    int64_t dh[KVLLITE_LS_BINS_MAX];
    for (int32_t j = n - 1; j >= 0 && c.x[j] >= 1; --j) {
      lo = j;
      int64_t d = 0;
      if (c.x[j] > fgt) {
        d = kvllite_clamp_between(kvllite_sat_i32(int64_t{c.x[j]} - fgt), 0, R);
        if (d < 2) d = 1;
      }
      dh[j] = d;
    }
    // Zero counts give zero sums: a ratio of 0 and its weight rnd(0, 64) = 0.
    if (c.hist_zero) {
      std::fill_n(c.ls->bg_highlight_ratio, KVLLITE_LS_BLOCKS, 0);
      std::fill_n(c.ls->bg_highlight_wt, KVLLITE_LS_BLOCKS, 0);
    }
    const int32_t blocks = c.hist_zero ? 0 : KVLLITE_LS_BLOCKS;
    for (int32_t blk = 0; blk < blocks; ++blk) {
      const int32_t* h = c.ls->local_lpf_hist[blk / KVLLITE_LS_COLS][blk % KVLLITE_LS_COLS];
      int64_t sw = 0;
      int64_t s = 0;
      for (int32_t j = n - 1; j >= lo; --j) {
        sw += h[j] * u;
        s += h[j] * dh[j];
      }
      const int32_t ratio = sw == 0 ? 0 : rnd(kvllite_mul_sat64(s, 1024), sw);
      c.ls->bg_highlight_ratio[blk] = ratio;
      c.ls->bg_highlight_wt[blk] = rnd(ratio, 64);
    }
  }
  if (c.rsv1[14] == 1) {
    KVL_LOGC(c.cmn, "FG APL weighting mode: content-aware\n");
    int32_t hi = 0;
    int64_t dl[KVLLITE_LS_BINS_MAX];
    for (int32_t j = 0; j < n && c.x[j] <= KVLLITE_CODE_MAX; ++j) {
      hi = j + 1;
      dl[j] = c.x[j] < fgt ? std::min<int64_t>(int64_t{fgt} - c.x[j], kLowlightSpan) : 0;
    }
    if (c.hist_zero) std::fill_n(c.ls->fg_lowlight_ratio, KVLLITE_LS_BLOCKS, 0);
    const int32_t blocks = c.hist_zero ? 0 : KVLLITE_LS_BLOCKS;
    for (int32_t blk = 0; blk < blocks; ++blk) {
      const int32_t* h = c.ls->local_lpf_hist[blk / KVLLITE_LS_COLS][blk % KVLLITE_LS_COLS];
      int64_t sw = 0;
      int64_t s = 0;
      for (int32_t j = 0; j < hi; ++j) {
        sw += int64_t{h[j]} * kLowlightSpan;
        s += int64_t{h[j]} * dl[j];
      }
      c.ls->fg_lowlight_ratio[blk] = sw == 0 ? 0 : rnd(kvllite_mul_sat64(s, 1024), sw);
    }
  }
}

namespace {

// The ring-weighted box means in four 32-bit lanes, for weights in 0..256
// and APLs in -16384..16384: every weighted sum (at most 90 weights of a
// block) then stays below 2^29 in magnitude and every weight sum below
// 2^15, so the 32-bit sums are the 64-bit ones, and their quotient, a
// 32-bit one computed in double, truncates to the integer quotient. False,
// and nothing written, outside those bounds.
constexpr int32_t kSmoothOwnMax = 256;
constexpr int32_t kSmoothAplMax = 16384;
typedef double smooth_v2d __attribute__((vector_size(16)));
typedef int32_t smooth_v2i __attribute__((vector_size(8)));

inline kvl_v4i smooth_quot(kvl_v4i num, kvl_v4i den) {
  const smooth_v2d n0 = __builtin_convertvector(__builtin_shufflevector(num, num, 0, 1), smooth_v2d);
  const smooth_v2d n1 = __builtin_convertvector(__builtin_shufflevector(num, num, 2, 3), smooth_v2d);
  const smooth_v2d d0 = __builtin_convertvector(__builtin_shufflevector(den, den, 0, 1), smooth_v2d);
  const smooth_v2d d1 = __builtin_convertvector(__builtin_shufflevector(den, den, 2, 3), smooth_v2d);
  const smooth_v2i q0 = __builtin_convertvector(n0 / d0, smooth_v2i);
  const smooth_v2i q1 = __builtin_convertvector(n1 / d1, smooth_v2i);
  return __builtin_shufflevector(q0, q1, 0, 1, 2, 3);
}

bool smooth_lanes(const int32_t* bg, const int64_t* own, const float (*cov)[KVLLITE_LS_COLS], bool rings,
                  int32_t* out) {
  constexpr int32_t kPad = 2;
  constexpr int32_t kRowW = KVLLITE_LS_COLS + 2 * kPad;
  constexpr int32_t kPr = KVLLITE_LS_ROWS + 2 * kPad;
  constexpr int32_t kVecs = KVLLITE_LS_COLS / 4;
  static_assert(KVLLITE_LS_COLS % 4 == 0);
  int32_t keep[KVLLITE_LS_BLOCKS];  // all ones where the block keeps its own APL
  int32_t prod[KVLLITE_LS_BLOCKS];
  int32_t wt[KVLLITE_LS_BLOCKS];
  bool out_of_bounds = false;
  for (int32_t i = 0; i < KVLLITE_LS_BLOCKS; ++i) {
    out_of_bounds |= static_cast<uint64_t>(own[i]) > uint64_t{kSmoothOwnMax};
    out_of_bounds |= static_cast<uint32_t>(int64_t{bg[i]} + kSmoothAplMax) > uint32_t{2 * kSmoothAplMax};
  }
  if (out_of_bounds) return false;
  const float* cv = cov[0];
  for (int32_t i = 0; i < KVLLITE_LS_BLOCKS; ++i) {
    wt[i] = static_cast<int32_t>(own[i]);
    prod[i] = wt[i] * bg[i];
    keep[i] = cv[i] == 0.0f ? -1 : 0;
  }
  // Row box sums over a zero-padded row; the two rows above and below the
  // grid stay zero for the column sums.
  kvl_v4i hw5[kPr][kVecs] = {};
  kvl_v4i hs5[kPr][kVecs] = {};
  kvl_v4i hw3[kPr][kVecs] = {};
  kvl_v4i hs3[kPr][kVecs] = {};
  for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r) {
    int32_t pw[kRowW] = {};
    int32_t ps[kRowW] = {};
    std::copy(wt + r * KVLLITE_LS_COLS, wt + (r + 1) * KVLLITE_LS_COLS, pw + kPad);
    std::copy(prod + r * KVLLITE_LS_COLS, prod + (r + 1) * KVLLITE_LS_COLS, ps + kPad);
    for (int32_t g = 0; g < kVecs; ++g) {
      const int32_t* w = pw + 4 * g;
      const int32_t* q = ps + 4 * g;
      const kvl_v4i w3 = kvl_load4(w + 1) + kvl_load4(w + 2) + kvl_load4(w + 3);
      const kvl_v4i s3 = kvl_load4(q + 1) + kvl_load4(q + 2) + kvl_load4(q + 3);
      hw3[r + kPad][g] = w3;
      hs3[r + kPad][g] = s3;
      hw5[r + kPad][g] = w3 + kvl_load4(w) + kvl_load4(w + 4);
      hs5[r + kPad][g] = s3 + kvl_load4(q) + kvl_load4(q + 4);
    }
  }
  const kvl_v4i zero = kvl_splat4(0);
  const kvl_v4i one = kvl_splat4(1);
  for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r) {
    for (int32_t g = 0; g < kVecs; ++g) {
      const int32_t i = r * KVLLITE_LS_COLS + 4 * g;
      kvl_v4i uw = hw5[r][g] + hw5[r + 1][g] + hw5[r + 2][g] + hw5[r + 3][g] + hw5[r + 4][g];
      kvl_v4i us = hs5[r][g] + hs5[r + 1][g] + hs5[r + 2][g] + hs5[r + 3][g] + hs5[r + 4][g];
      if (rings) {
        const kvl_v4i w3 = hw3[r + 1][g] + hw3[r + 2][g] + hw3[r + 3][g];
        const kvl_v4i s3 = hs3[r + 1][g] + hs3[r + 2][g] + hs3[r + 3][g];
        uw = static_cast<int32_t>(kRing[2]) * uw + static_cast<int32_t>(kRing[1] - kRing[2]) * w3 +
             static_cast<int32_t>(kRing[0] - kRing[1]) * kvl_load4(wt + i);
        us = static_cast<int32_t>(kRing[2]) * us + static_cast<int32_t>(kRing[1] - kRing[2]) * s3 +
             static_cast<int32_t>(kRing[0] - kRing[1]) * kvl_load4(prod + i);
      }
      const kvl_v4i self = kvl_load4(bg + i);
      const kvl_v4i none = uw == zero;
      const kvl_v4i q = smooth_quot(us, kvl_select4(none, one, uw));
      kvl_store4(out + i, kvl_select4(none | kvl_load4(keep + i), self, q));
    }
  }
  return true;
}

}  // namespace

void local_apl_smoothing_5x5(const kvllite_ls_ctx_t& c) {
  KVL_LOGC(c.cmn, "weight_diff: %d\n", kWeightDiff);
  const kvllite_prepro_crop_t* cr = c.crop;
  float cov[KVLLITE_LS_ROWS][KVLLITE_LS_COLS] = {};
  roi_to_block_weight_map(cov, KVLLITE_LS_COLS, KVLLITE_LS_ROWS, 0, cr->kvl_width, 0, cr->kvl_height, cr->crop_x_start,
                          kvllite_sat_i32(int64_t{cr->crop_x_start} + cr->crop_x_width), cr->crop_y_start,
                          kvllite_sat_i32(int64_t{cr->crop_y_start} + cr->crop_y_height));
  for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r)
    for (int32_t col = 0; col < KVLLITE_LS_COLS; ++col) c.ls->p2_fov_wt[r * KVLLITE_LS_COLS + col] = cov[r][col];
  KVL_LOGC(c.cmn, "p2_fov_wt crop:%.1f %.1f %.1f\n", cr->sensor_ratio, cr->p1_ratio, cr->p2_ratio);
  for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r) {
    const float* m = cov[r];
    KVL_LOGC(c.cmn, "p2_fov_wt(%d): %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", r,
             static_cast<double>(m[0]), static_cast<double>(m[1]), static_cast<double>(m[2]),
             static_cast<double>(m[3]), static_cast<double>(m[4]), static_cast<double>(m[5]),
             static_cast<double>(m[6]), static_cast<double>(m[7]), static_cast<double>(m[8]),
             static_cast<double>(m[9]), static_cast<double>(m[10]), static_cast<double>(m[11]));
  }
  const bool all = c.rsv0[12] == 0 || std::fabs(static_cast<float>(cr->p2_ratio) - 1.0f) < 0.05f;
  if (all) {
    KVL_LOGC(c.cmn, "set p2_fov_wt to 1\n");
    for (auto& row : cov)
      for (float& v : row) v = 1.0f;
  }
  const int32_t mode = c.rsv1[8];
  const int32_t* bg = c.ls->bg_splitted_apl;
  // A field of zero APLs smooths to zeros: every weighted sum is 0, and a
  // block without weight keeps its own 0.
  if (std::all_of(bg, bg + KVLLITE_LS_BLOCKS, [](int32_t v) { return v == 0; })) {
    std::fill_n(c.ls->bg_splitted_apl_smooth, KVLLITE_LS_BLOCKS, 0);
    return;
  }
  // Each neighbour's weight is its own factor (0 outside the field of view)
  // times the ring factor of its distance; the own factor does not depend
  // on the block it smooths.
  int64_t own[KVLLITE_LS_BLOCKS];
  for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r) {
    for (int32_t col = 0; col < KVLLITE_LS_COLS; ++col) {
      const int32_t i = r * KVLLITE_LS_COLS + col;
      own[i] = cov[r][col] == 0.0f ? 0 : mode == 1 ? int64_t{c.ls->bg_highlight_wt[i]} : 1;
    }
  }
  const bool rings = mode == 1 || mode == 0;
  if (smooth_lanes(bg, own, cov, rings, c.ls->bg_splitted_apl_smooth)) return;
  // The ring weights 10, 6, 2 by distance are 2 on the 5x5 box, 4 more on
  // the 3x3 box and 4 more on the centre; without rings every weight is 1 on
  // the 5x5 box. Box sums of a zero-padded grid are the clipped neighbourhood
  // sums, built row then column. Unsigned words wrap as the direct sum would
  // and give its value wherever that one fits.
  constexpr uint64_t kBox5 = kRing[2];
  constexpr uint64_t kBox3 = kRing[1] - kRing[2];
  constexpr uint64_t kCentre = kRing[0] - kRing[1];
  constexpr int32_t kPad = 2;
  constexpr int32_t kPr = KVLLITE_LS_ROWS + 2 * kPad;
  uint64_t hw5[kPr][KVLLITE_LS_COLS] = {};
  uint64_t hs5[kPr][KVLLITE_LS_COLS] = {};
  uint64_t hw3[kPr][KVLLITE_LS_COLS] = {};
  uint64_t hs3[kPr][KVLLITE_LS_COLS] = {};
  for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r) {
    uint64_t pw[KVLLITE_LS_COLS + 2 * kPad] = {};
    uint64_t ps[KVLLITE_LS_COLS + 2 * kPad] = {};
    for (int32_t col = 0; col < KVLLITE_LS_COLS; ++col) {
      const int32_t idx = r * KVLLITE_LS_COLS + col;
      pw[col + kPad] = static_cast<uint64_t>(own[idx]);
      ps[col + kPad] = static_cast<uint64_t>(int64_t{bg[idx]} * own[idx]);
    }
    for (int32_t col = 0; col < KVLLITE_LS_COLS; ++col) {
      const uint64_t w3 = pw[col + 1] + pw[col + 2] + pw[col + 3];
      const uint64_t s3 = ps[col + 1] + ps[col + 2] + ps[col + 3];
      hw3[r + kPad][col] = w3;
      hs3[r + kPad][col] = s3;
      hw5[r + kPad][col] = w3 + pw[col] + pw[col + 4];
      hs5[r + kPad][col] = s3 + ps[col] + ps[col + 4];
    }
  }
  for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r) {
    const int32_t p = r + kPad;
    for (int32_t col = 0; col < KVLLITE_LS_COLS; ++col) {
      const int32_t idx = r * KVLLITE_LS_COLS + col;
      const int32_t self = bg[idx];
      int32_t res = self;
      if (cov[r][col] != 0.0f) {
        const uint64_t w5 = hw5[p - 2][col] + hw5[p - 1][col] + hw5[p][col] + hw5[p + 1][col] + hw5[p + 2][col];
        const uint64_t s5 = hs5[p - 2][col] + hs5[p - 1][col] + hs5[p][col] + hs5[p + 1][col] + hs5[p + 2][col];
        uint64_t uw = w5;
        uint64_t us = s5;
        if (rings) {
          const uint64_t w3 = hw3[p - 1][col] + hw3[p][col] + hw3[p + 1][col];
          const uint64_t s3 = hs3[p - 1][col] + hs3[p][col] + hs3[p + 1][col];
          uw = kBox5 * w5 + kBox3 * w3 + kCentre * static_cast<uint64_t>(own[idx]);
          us = kBox5 * s5 + kBox3 * s3 + kCentre * static_cast<uint64_t>(int64_t{self} * own[idx]);
        }
        const auto sw = static_cast<int64_t>(uw);
        const auto sum = static_cast<int64_t>(us);
        res = sw == 0 ? self : kvllite_sat_i32(sum / sw);
      }
      c.ls->bg_splitted_apl_smooth[idx] = res;
    }
  }
}

void fg_apl_shifts(const kvllite_ls_ctx_t& c) {
  kvllite_local_stat_t* ls = c.ls;
  if (c.rsv1[9] == 1) {
    KVL_LOGC(c.cmn, "HDR FG APL shift mode: %d\n", c.rsv1[9]);
    for (int32_t b = 0; b < KVLLITE_LS_BLOCKS; ++b) {
      const int64_t t = int64_t{kHdrWMax} * (int64_t{ls->bg_highlight_ratio[b]} - kHdrRatioStart);
      const int64_t w = std::clamp<int64_t>(t / kHdrRatioSpan, 0, kHdrWMax);
      ls->fg_splitted_apl[b] =
          rnd((KVLLITE_Q10_ONE - w) * ls->fg_splitted_apl[b] + w * ls->bg_splitted_apl_smooth[b], KVLLITE_Q10_ONE);
    }
  }
  if (c.rsv1[14] == 1) {
    KVL_LOGC(c.cmn, "FG content-aware mode on\n");
    for (int32_t b = 0; b < KVLLITE_LS_BLOCKS; ++b) {
      const int32_t low = c.cae_state->fg_lowlight_apl[b / KVLLITE_LS_COLS][b % KVLLITE_LS_COLS];
      const int64_t d = int64_t{ls->fg_splitted_apl[b]} - low;
      const int32_t idx = rnd(std::max<int64_t>(0, d - 128) * ls->fg_lowlight_ratio[b], 1024);
      ls->fg_content_aware_idx[b] = idx;
      const int64_t s = std::clamp<int64_t>((int64_t{idx} - 100) * d / 50, std::min<int64_t>(0, d),
                                            std::max<int64_t>(0, d));
      ls->fg_splitted_apl[b] = kvllite_sat_i32(ls->fg_splitted_apl[b] - s);
    }
  }
}
