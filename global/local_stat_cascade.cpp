// Cascade global curve and its upper bound of the local statistics.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/cmn.h"
#include "core/contrast_prior_tables.h"
#include "core/flow_info.h"
#include "global/cae.h"
#include "global/curve_lanes.h"
#include "global/local_stat_steps.h"
#include "platform/axis.h"
#include "platform/curve_gen.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/pipe.h"

namespace {

constexpr int32_t kBz = 65;           // Bezier samples of the cascade curves
constexpr int32_t kFixY = 2300;       // brightness where the cascade curve meets the glb curve
constexpr int32_t kFixedDarkX = 256;  // largest x of the fixed dark point
constexpr int32_t kLocalSigmaL = 4;
constexpr int32_t kLocalSigmaR = 7;
constexpr int32_t kLocalStrMul = 10;
constexpr int32_t kLocalGainThd = 12;  // t0..t4
constexpr int32_t kLocalStr = 17;      // s0..s4
constexpr int32_t kLocalDarkDiv = 207;
constexpr int32_t kUpbOffset = 12285;  // 3 * 4095: three quarters toward white
constexpr float kExpMinusHalf = 0.6065306f;

// Squares of the 129-point axis; the last entry is 4096 squared.
constexpr int64_t axis_sq(int32_t i) { return i < 128 ? int64_t{32 * i} * (32 * i) : int64_t{4096} * 4096; }

int32_t rnd(int64_t a, int64_t b) { return kvllite_rnd_div0(a, b); }

void log_17(kvllite_cmn_t* cmn, const char* fn, const char* what, const int32_t* v, int32_t step) {
  KVL_LOGCN(cmn, fn, "%s: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", what, v[0], v[step],
          v[2 * step], v[3 * step], v[4 * step], v[5 * step], v[6 * step], v[7 * step], v[8 * step], v[9 * step],
          v[10 * step], v[11 * step], v[12 * step], v[13 * step], v[14 * step], v[15 * step], v[16 * step]);
}

// curve_resample_linear of the 65-point curve (64 i, v[i]) at the 257 points
// 16 j, each then held at least on the identity (16 j). Four queries fall in
// each 64-code segment, t = 0, 16, 32, 48 codes into it, so the walk's
// (|rise| t + 32) / 64 is (|rise| r + 2) / 4 for r = t / 16; the value stays
// between the segment's ends.
void resample_65_to_257(const int32_t v[kBz], int32_t out[KVLLITE_LS_POINTS_257]) {
  static_assert(KVLLITE_LS_POINTS_257 == 4 * (kBz - 1) + 1);
  out[0] = v[0];
  for (int32_t k = 0; k + 1 < kBz; ++k) {
    const int64_t ya = v[k];
    const int64_t yb = v[k + 1];
    const int64_t mag = yb > ya ? yb - ya : ya - yb;
    const int64_t s = yb < ya ? -1 : 1;
    const int32_t base = 4 * k;
    if (k > 0) out[base] = std::max(v[k], 16 * base);
    out[base + 1] = std::max(static_cast<int32_t>(ya + s * ((mag + 2) >> 2)), 16 * (base + 1));
    out[base + 2] = std::max(static_cast<int32_t>(ya + s * ((2 * mag + 2) >> 2)), 16 * (base + 2));
    out[base + 3] = std::max(static_cast<int32_t>(ya + s * ((3 * mag + 2) >> 2)), 16 * (base + 3));
  }
  out[KVLLITE_LS_POINTS_257 - 1] = std::max(v[kBz - 1], 16 * (KVLLITE_LS_POINTS_257 - 1));
}

void cascade_global_calc(const kvllite_ls_ctx_t& c, int32_t p2x, int32_t p2y, int32_t p3x, int32_t p3y, int32_t p1x,
                         int32_t p1y, int32_t p4x, int32_t p4y) {
  kvllite_cmn_t* cmn = c.cmn;
  kvllite_local_stat_t* ls = c.ls;
  const int32_t* a129 = kvllite_axis129;
  const int32_t* a65 = kvllite_ls_axes.a65;
  const int32_t px[6] = {0, p1x, p2x, p3x, p4x, KVLLITE_CODE_MAX};
  const int32_t py[6] = {0, p1y, p2y, p3y, p4y, KVLLITE_CODE_MAX};
  KVL_LOGC(cmn, "bz_ptx: %d %d %d %d\n", p1x, p2x, p3x, p4x);
  KVL_LOGC(cmn, "bz_pty: %d %d %d %d\n", p1y, p2y, p3y, p4y);
  // The upper bound runs on the same x control points: their samples serve
  // both curves.
  int32_t UX[kBz];
  curve_lanes::bezier<5, kBz>(px, UX, KVLLITE_CODE_MAX);
  int32_t X[kBz];
  int32_t Y[kBz];
  std::copy(UX, UX + kBz, X);
  curve_lanes::bezier<5, kBz>(py, Y, KVLLITE_CODE_MAX);
  if (c.pipe->ctrl_enable == 2 && c.pipe->tone_curve_point_num == 7) {
    KVL_LOGC(cmn, "7 point mode\n");
    curve_lanes::bezier<6, kBz>(ls->tone_curve_gma_x_dispatch, X, KVLLITE_CODE_MAX);
    curve_lanes::bezier<6, kBz>(ls->tone_curve_gma_y_dispatch, Y, KVLLITE_CODE_MAX);
  }
  const int32_t* glb = ls->cae_glb_curve;
  const int32_t fix_y2x = lut_interp_int(glb, a129, kFixY, KVLLITE_LS_POINTS_129);
  const int32_t cas = lut_interp_int(X, Y, fix_y2x, kBz);
  const int32_t tgt = lut_interp_int(a129, glb, fix_y2x, KVLLITE_LS_POINTS_129);
  KVL_LOGC(cmn, "fix_y=%d, fix_y2x=%d, fdytar_casglb=%d, fdytar_kvlglb=%d\n", kFixY, fix_y2x, cas, tgt);
  int32_t V[kBz];
  curve_resample_linear(X, Y, kBz, a65, V, kBz);
  for (int32_t i = 1; i < kBz; ++i) {
    if (a65[i] > fix_y2x)
      V[i] = kvllite_sat_i32(tgt + kvllite_div0_64(int64_t{V[i] - int64_t{cas}} * (4096 - int64_t{tgt}),
                                                    4096 - int64_t{cas}));
    else
      V[i] = kvllite_sat_i32(kvllite_div0_64(int64_t{V[i]} * tgt, cas));
  }
  resample_65_to_257(V, ls->cascade_glb_curve_257);

  int32_t uy[6] = {0, 0, 0, 0, 0, KVLLITE_CODE_MAX};
  for (int32_t k = 1; k <= 4; ++k) uy[k] = kvllite_sat_i32((int64_t{py[k]} + kUpbOffset) / 4);
  KVL_LOGC(cmn, "upb_bz_ptx: %d %d %d %d\n", px[1], px[2], px[3], px[4]);
  KVL_LOGC(cmn, "upb_bz_pty: %d %d %d %d\n", uy[1], uy[2], uy[3], uy[4]);
  int32_t UY[kBz];
  curve_lanes::bezier<5, kBz>(uy, UY, KVLLITE_CODE_MAX);
  int32_t* upb = ls->cascade_glb_upb;
  curve_resample_linear(UX, UY, kBz, a129, upb, KVLLITE_LS_POINTS_129);
  for (int32_t i = 1; i < KVLLITE_LS_POINTS_129; ++i) upb[i] = std::clamp(upb[i], a129[i], KVLLITE_CODE_MAX);
}

// Steps shared by both modes after the cascade curve: the bypass-LTM
// replacement and the logs.
void cascade_finish(const kvllite_ls_ctx_t& c, const char* fn) {
  kvllite_local_stat_t* ls = c.ls;
  if (c.flow->is_bypass_ltm != 0)
    curve_resample_linear(kvllite_axis129, ls->cae_glb_curve, KVLLITE_LS_POINTS_129, kvllite_axis257,
                          ls->cascade_glb_curve_257, KVLLITE_LS_POINTS_257);
  log_17(c.cmn, fn, "cascade glb (17p)", ls->cascade_glb_curve_257, 16);
  if (kvllite_log_gate_open()) {
    // ", -2147483648" per point: with the LTM bypassed the points are the
    // CAE curve's, whatever range a restored record gave it.
    char line[KVLLITE_LS_POINTS_129 * 13 + 1];
    size_t pos = 0;
    for (int32_t i = 0; i < KVLLITE_LS_POINTS_129 && pos < sizeof(line); ++i)
      pos += static_cast<size_t>(snprintf(line + pos, sizeof(line) - pos, i == 0 ? "%d" : ", %d",
                                          ls->cascade_glb_curve_257[2 * i]));
    KVL_LOGCN(c.cmn, fn, "cascade glb (129p): %s\n", line);
  }
}

void liteKVL_init_global(const kvllite_ls_ctx_t& c) {
  kvllite_cmn_t* cmn = c.cmn;
  kvllite_local_stat_t* ls = c.ls;
  const int32_t* L = c.local;
  const int32_t* a = kvllite_axis129;
  // The centre is the FG splitted APL of the previous computing frame.
  const int32_t ctr = ls->FG_global_splitted_apl;
  const int32_t g = ls->gain_index_kvl;
  const int32_t* t = L + kLocalGainThd;
  const int32_t* s = L + kLocalStr;
  int64_t m = 0;
  if (g < t[0]) {
    m = s[0];
  } else {
    int32_t i = 0;
    while (i < 4 && g >= t[i + 1]) ++i;
    if (i == 4) {
      m = s[4];
    } else {
      const int64_t den = int64_t{t[i + 1]} - t[i];
      m = s[i] + (den == 0 ? 0 : (int64_t{s[i + 1]} - s[i]) * (int64_t{g} - t[i]) / den);
    }
  }
  const int32_t str = kvllite_sat_i32(m);
  KVL_LOGC(cmn, "gain_thd:%d %d %d %d %d ctrts_str:%d %d %d %d %d, ctrs_str_mod:%d\n", t[0], t[1], t[2], t[3], t[4],
           s[0], s[1], s[2], s[3], s[4], str);
  const int32_t beta = kvllite_sat_i32(int64_t{str} * L[kLocalStrMul] / KVLLITE_Q10_ONE);
  const int32_t sl = L[kLocalSigmaL];
  const int32_t sr = L[kLocalSigmaR];
  KVL_LOGC(cmn, "center=%d, beta_left=%d, sigma_left=%d, beta_right=%d, sigma_right=%d\n", ctr, beta, sl, beta, sr);

  int32_t cc[KVLLITE_LS_POINTS_129];
  // Tuning words can saturate the product; adding 1.0 must not wrap past it.
  const int32_t peak = kvllite_sat_i32(
      int64_t{kvllite_sat_f2i(static_cast<float>(beta) * 0x1p-10f * static_cast<float>(sr) * kExpMinusHalf)} +
      KVLLITE_Q10_ONE);
  for (int32_t i = 0; i < KVLLITE_LS_POINTS_129; ++i) {
    const int64_t x = a[i];
    // The doubling is done in float: sig * sig of a 32-bit sigma fits 64 bits, twice it may not, and
    // scaling by two does not change the float's rounding.
    const int64_t sig = x > ctr ? sr : sl;
    const float e = static_cast<float>(-(int64_t{ctr} * ctr + axis_sq(i) - 2 * int64_t{ctr} * x)) /
                    (2.0f * static_cast<float>(sig * sig));
    // A zero sigma (all-zero tuning) gives no finite exponent: no contrast.
    int32_t k = std::isfinite(e) ? kvllite_sat_f2i((static_cast<double>(e) + 5.0) * 100.0) : 0;
    if (k < 1 || k > 499) k = k > 0 ? 500 : 0;
    const float prod = static_cast<float>((x - ctr) * int64_t{gauss_weight_table[k]});
    const int64_t gi = std::max<int64_t>(
        0, int64_t{kvllite_sat_f2i(prod * 0x1p-12f * static_cast<float>(beta) * 0x1p-10f)} + KVLLITE_Q10_ONE);
    const int64_t gp = x <= int64_t{ctr} + sr ? kvllite_div0_64(gi * KVLLITE_Q10_ONE, peak) : KVLLITE_Q10_ONE;
    // An unsigned product: a negative gain reads as a huge one and ends at white.
    const uint64_t p = uint64_t{static_cast<uint32_t>(kvllite_sat_i32(gp))} * static_cast<uint64_t>(x);
    cc[i] = p >= uint64_t{KVLLITE_CODE_MAX} * 1024u ? KVLLITE_CODE_MAX : static_cast<int32_t>(p >> 10);
  }
  log_17(cmn, __func__, "glb contrast curve", cc, 8);
  log_17(cmn, __func__, "glb curve", ls->cae_glb_curve, 8);

  const int32_t ref_y = lut_interp_int(a, ls->cae_glb_curve, ctr, KVLLITE_LS_POINTS_129);
  const int32_t ref_x = lut_interp_int(a, cc, ctr, KVLLITE_LS_POINTS_129);
  const int32_t xd = ls->dispatched_anchor_x_gma[0];
  const int32_t yd = ls->dispatched_anchor_y_gma[0];
  const int32_t xm = ls->dispatched_anchor_x_gma[1];
  const int32_t ym = ls->dispatched_anchor_y_gma[1];
  KVL_LOGC(cmn, "Dark tone: (%d, %d); Mid tone: (%d, %d)\n", xd, yd, xm, ym);
  const int32_t gain_c = ref_x == 0 ? 0 : rnd(int64_t{ref_y} * 1024, ref_x);
  const int64_t dark_q20 =
      yd == 0 ? (int64_t{1} << 20) : xd == 0 ? 0 : int64_t{rnd(int64_t{yd} * 1024, xd)} * 1024;
  const int32_t mid_q10 = ym == 0 ? KVLLITE_Q10_ONE : rnd(int64_t{ym} * 1024, xm);
  const int32_t r = ((ym != 0 && xm == 0) || mid_q10 == 0) ? 0 : rnd(dark_q20, mid_q10);
  const int32_t den = L[kLocalDarkDiv] == 0 ? KVLLITE_Q10_ONE : L[kLocalDarkDiv];
  const int32_t x_f = std::min(ref_x, kFixedDarkX);
  const int32_t y_f = std::min(rnd(int64_t{r} * x_f, den), ref_y);
  const int32_t bgt = c.cae_state->BGT;
  const int32_t x_b = bgt;
  const int32_t y_b = std::max(lut_interp_int(a, ls->cae_glb_curve, bgt, KVLLITE_LS_POINTS_129), bgt);
  const int32_t xbt = ls->dispatched_anchor_x_gma_bg[2];
  const int32_t gain_bt =
      xbt == 0 ? 0 : kvllite_sat_i32(int64_t{ls->dispatched_anchor_y_gma_bg[2]} * KVLLITE_Q10_ONE / xbt);
  const int32_t y_cb =
      kvllite_clamp_between(kvllite_sat_i32(int64_t{gain_bt} * y_b / KVLLITE_Q10_ONE), y_b, KVLLITE_CODE_MAX);
  KVL_LOGC(cmn, "BG custom bright gain: %d cust_bt_pt = (%d, %d)\n", gain_bt, y_b, y_cb);
  const int32_t dark_x = gain_c == 0 ? 0 : rnd(int64_t{ref_x} * 1024, gain_c);
  const int32_t dark_y = gain_c == 0 ? 0 : rnd(int64_t{rnd(int64_t{ref_y} * 1024, gain_c)} * r, 1024);
  KVL_LOGC(cmn, "fixed_dark: (%d, %d) / dark: (%d, %d) / ref: (%d -> %d, %d) / bright: (%d, %d)\n", x_f, y_f, dark_x,
           dark_y, ctr, ref_x, ref_y, x_b, y_b);
  cascade_global_calc(c, ref_x, ref_y, x_b, y_b, x_f, y_f, y_b, y_cb);
  cascade_finish(c, __func__);
}

void liteKVL_init_global_anchor_mode(const kvllite_ls_ctx_t& c) {
  kvllite_local_stat_t* ls = c.ls;
  const int32_t* G = c.cmn->p_param_using_global->w;
  int32_t p4x = ls->dispatched_anchor_x_gma[2];
  int32_t p4y = ls->dispatched_anchor_y_gma[2];
  const int32_t p3x = ls->dispatched_anchor_x_gma[1];
  const int32_t p3y = ls->dispatched_anchor_y_gma[1];
  if (G[1] == 1) {
    p4x = ls->dispatched_anchor_x_gma_bg[2];
    p4y = ls->dispatched_anchor_y_gma_bg[2];
    if (G[3] == 1) {
      KVL_LOGC(c.cmn, "BT-reverse protection on\n");
      p4x = kvllite_clamp_between(p4x, p3x, KVLLITE_CODE_MAX);
      p4y = kvllite_clamp_between(p4y, p3y, KVLLITE_CODE_MAX);
    }
  }
  cascade_global_calc(c, ls->dispatched_anchor_x_gma[0], ls->dispatched_anchor_y_gma[0], p3x, p3y, 0, 0, p4x, p4y);
  cascade_finish(c, __func__);
}

}  // namespace

void cascade_global_by_mode(const kvllite_ls_ctx_t& c) {
  // The mode lines are lines of the calculation itself.
  static constexpr const char* kStepName = "local_stat_calc";
  const int32_t mode = c.rsv0[13];
  if (mode == 0) {
    KVL_LOGCN(c.cmn, kStepName, "cascade_global_mode = 0\n");
    liteKVL_init_global(c);
  } else if (mode == 1) {
    KVL_LOGCN(c.cmn, kStepName, "cascade_global_mode = 1\n");
    liteKVL_init_global_anchor_mode(c);
  } else {
    KVL_LOGCN(c.cmn, kStepName, "cascade_global_mode is not set.\n");
    liteKVL_init_global(c);
  }
}
