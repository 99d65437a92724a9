/*
 * Builds the face tone curve for one layer and decides per frame whether it is computed, reused or
 * left to the global result. kvllite_calc_local_face checks the flow enum, the bin grid, the face
 * detection and the tuning enable; local_face_action_normal then runs the weight half, the gain
 * half and the curve generator in that order, since the generator reads state that must be filled
 * by then. The generator shapes a Q10 gain (1024 is unity) around st->lcl_APL, applies it to the
 * axis and sends the result through the global cascade curve. The state object holds the
 * intermediate curves, log words and smoothing history.
 */
#include "local/local_face.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cmn.h"
#include "core/override_table.h"
#include "core/tuning_views.h"
#include "local/contrast_prior_setup.h"
#include "local/face_gain.h"
#include "local/face_weights.h"
#include "local/local_log.h"
#include "local/local_math.h"
#include "local/record_words.h"
#include "platform/curve_print.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/fd.h"

namespace {

constexpr int32_t kConstSigmaRight = 700;
constexpr int32_t kBgSigmaLeft = 1500;
// Backlight index ranges: the right sigmas ramp over 350 to 768, the betas over 350 to 500. The
// two helpers below hold their end value outside the range.
constexpr int32_t kDecayLo = 350, kDecayHi = 768, kBetaHi = 500;
constexpr int32_t kMinSigmaLeft = 256;
constexpr int32_t kFrontlitLo = 500, kFrontlitHi = 700;
// Q10 bright strengths of about 1.1 and 1.6. They lie 512 apart and the roll-off ramp in the curve
// generator divides by a literal 512, so the three must change together.
constexpr int32_t kBrightLow = 1126, kBrightHigh = 1638;
constexpr double kE = 2.718281828;
// exp(-1/2), the Gaussian factor at a distance of exactly one sigma.
constexpr double kExpMinusHalf = 0.6065306;
// 1024 * 1024: comparing a product of two Q10 values with it compares that product with unity.
constexpr int64_t kMoLimit = int64_t{1} << 20;

bool face_global_request(const kvllite_face_ctx_t& c) {
  const int32_t cfg5 = prop_info(c.cmn)->curve_global_mode;
  return c.cmn->sim_use_hint[KVL_SIM_GLB_ONLY] != 0u || c.t.word(KVL_LW_GLOBAL_ONLY) != 0 || cfg5 != 0 ||
         c.flow[KVL_FLOW_W_P2_GLB_ONLY] != 0u;
}

// The dynamic right sigma: raised toward hi by the position of p in [a, b].
int32_t dyn_sigma(int32_t s, int32_t hi_floor, int64_t p_num, int64_t p_den) {
  // A floor below s collapses the range to s, so the sigma is never lowered here. With s = 700, hi
  // = 1500 and p a quarter of the way along, the result is 900. For a positive p_den, a position
  // outside the range is clamped to s or hi.
  const int32_t hi = std::max(s, hi_floor);
  const int32_t v = kvllite_sat_i32(int64_t{s} + lcl_rnd(kvllite_mul_sat64(int64_t{hi} - s, p_num), p_den));
  return lcl_clamp(v, s, hi);
}

// Shrinks a right sigma to a quarter at a low backlight index and ramps it linearly back to full
// size. For s = 800 it gives 200 below 350, 200 + 600 * 209 / 418 = 500 at 559, and 800 above 768.
int32_t decay_sigma(int32_t s, int32_t bi) {
  const int32_t q = s / 4;
  if (bi < kDecayLo) return q;
  if (bi > kDecayHi) return s;
  return kvllite_sat_i32(q + int64_t{lcl_div((int64_t{s} - q) * (int64_t{bi} - kDecayLo), kDecayHi - kDecayLo)});
}

// Gives m up to index 350, b from 500 on and a straight line between. The divisor is negative,
// which turns the offset from m toward b: b = 1, m = 2.5, bi = 425 gives 2.5 + 75 * 1.5 / -150 =
// 1.75. m may also be smaller than b, and then beta is lowered.
float raise_beta(float b, float m, int32_t bi) {
  if (bi < kDecayLo) return m;
  if (bi > kBetaHi) return b;
  return m + static_cast<float>(bi - kDecayLo) * (m - b) / static_cast<float>(kDecayLo - kBetaHi);
}

}  // namespace

// Q10 gain at distance dx from the centre: 1024 + dx * beta * exp(-dx^2 / (2 * sigma^2)). For a
// positive beta it is below 1024 left of the centre and above it on the right, with the extremes
// one sigma away. dx = 100, beta = 1, sigma = 100 gives 1024 + 60.65, truncated to 1084. A sigma
// below 1 counts as 1, which keeps the division defined.
int32_t kvllite_face_gain_point(int32_t dx, float beta, int32_t sigma) {
  const double d = static_cast<double>(dx) / std::max(sigma, 1);
  // The gain is held in single precision: the sum with 1024 is rounded to
  // float before it is truncated, which moves the integer part where the
  // sum needs more than 24 bits.
  const float g = static_cast<float>(
      static_cast<double>(static_cast<float>(dx) * beta * static_cast<float>(std::pow(kE, -0.5 * d * d))) + 1024.0);
  // A strong beta far left of the centre can push the sum below zero, so the gain is cut off at 0.
  return std::max(kvllite_sat_f2i(static_cast<double>(g)), 0);
}

// Closed form of the lowest gain on the left side, the one at dx = -sl, rescaled so that amp
// becomes 1024. It needs no axis point at that position. amp must not be zero; the caller starts
// it at 1. With bl = 0.5, sl = 1000 and amp = 1024 the value is 1024 - 303.27, so 720.
int32_t kvllite_face_left_anchor(float bl, int32_t sl, int32_t amp) {
  // bl * sl is a single-precision product; the rest is double.
  const float bs = bl * static_cast<float>(sl);
  return kvllite_sat_f2i((static_cast<double>(bs) * -kExpMinusHalf + 1024.0) * 1024.0 / amp);
}

// Works in stages that feed each other: contrast strengths, then betas and sigmas, then the
// sampled gains G, then the luma curve L. The word in ver picks the shaping: 0 normalises G to its
// peak and stretches it to the bright strength, 1 scales G by the offset factor, and other values
// keep the sampled gains except for the last point.
void generate_local_curve_liteKVL_contrast_prior_face(kvllite_face_ctx_t& c) {
  kvllite_local_face_state_t* st = c.st;
  kvllite_local_face_out_t* out = c.out;
  // G and the two S curves in the state are sized for 17 points, so the bin count is limited to
  // that.
  const int32_t n = std::clamp(c.g.bins, 0, KVLLITE_BCE_PTS_17);
  const int32_t* x = c.g.axis;
  const int32_t ctr = st->lcl_APL;
  // Luma that the normal stage's curve gives at the centre; it drives the by-Y decay, the by-Y
  // sigma and the offset factor below.
  const int32_t by = lut_interp_int(kvllite_axis129, c.in->normal_out->byY_lookup_curve, ctr, KVLLITE_AXIS129_PTS);
  int32_t y_thd = c.t.or_default(kvllite_local_tuning_view::kRsv0 + 10, 4094);
  int32_t y_thd2 = c.t.or_default(kvllite_local_tuning_view::kRsv0 + 11, 4095);
  // Lower limit of the offset factor. Zero or a value above 1024 falls back to unity, which leaves
  // almost no reduction.
  int32_t os = (c.fw[381] != 0 && c.fw[381] <= KVLLITE_Q10_ONE) ? c.fw[381] : KVLLITE_Q10_ONE;
  // The background layer replaces these settings one at a time; a zero word keeps the value chosen
  // above.
  if (c.bg) {
    if (c.fw[384] != 0 && c.fw[384] <= KVLLITE_Q10_ONE) os = c.fw[384];
    if (c.t.rsv0(20) != 0) y_thd = c.t.rsv0(20);
    if (c.t.rsv0(21) != 0) y_thd2 = c.t.rsv0(21);
  }
  const int64_t dY = int64_t{y_thd2} - y_thd;
  KVL_LOGC(c.cmn, "isForeground=%d, FGT=%d, BGT=%d, AVG=%d, lcl_APL=%d\n", c.bg ? 0 : 1, st->FGT, st->BGT,
           st->FGT_BGT_AVG, ctr);
  int32_t sr = c.fw[4];
  int32_t sl = c.fw[5];
  int32_t csr = kConstSigmaRight;
  KVL_LOGC(c.cmn, "DB sigma_left=%d, sigma_right=%d, constant_sigma_right=%d\n", sl, sr, kConstSigmaRight);
  // The background option drops both tuned sigmas; the right one then spans the whole distance
  // from the centre to the code maximum.
  if (c.fw[380] == 1 && c.bg) {
    sl = kBgSigmaLeft;
    sr = csr = KVLLITE_CODE_MAX - ctr;
  }
  const int32_t ver = c.t.rsv0(16);
  float bl = st->beta_base_face;
  float br = st->beta_base_face;
  // In version 1 the bases are Q10 integers and left and right have separate sources; otherwise
  // one base serves both sides unscaled.
  if (ver == 1) {
    bl = st->beta_base_face / 1024.0f;
    br = static_cast<float>(st->pac_base_face) / 1024.0f;
  }
  KVL_LOGC(c.cmn, "beta_left=%.2f, beta_right=%.2f\n", static_cast<double>(bl), static_cast<double>(br));
  const int32_t ds = lut_interp_int(x, st->dark_contrast_strength, ctr, n);
  int32_t bs = lut_interp_int(x, st->bright_contrast_strength, ctr, n);
  const int32_t center_mode = c.t.word(KVL_LW_LEFT_ANCHOR);
  KVL_LOGC(c.cmn, "Dark Contrast Strength = %d / Bright Contrast Strength = %d\n", ds, bs);
  KVL_LOGC(c.cmn, "contrast center mode=%d\n", center_mode);

  const int32_t bi = st->backlight_index;
  const int32_t decay = c.fw[377];
  // Mode 0 decays by backlight index, mode 1 by luma, and mode 2 does both, with the second block
  // working on the result of the first.
  if (decay == 0 || decay == 2) {
    const kvllite_tmp_param_t* tp = c.cmn->p_tmp_param;
    const int32_t start = tp != nullptr ? tp->ac_decay_lut[0] : 0;
    const int32_t end = tp != nullptr ? tp->ac_decay_lut[1] : 768;
    const int32_t mn = tp != nullptr ? tp->ac_min : KVLLITE_Q10_ONE;
    const int32_t mx = bs;
    if (bi < start) {
      bs = mn;
    } else if (bi <= end) {
      // With start = 0, end = 768, min = 1024, strength 1536 and index 384 this gives 1024 + 512 *
      // 384 / 768 = 1280. Above end the strength stays as it is.
      bs = kvllite_sat_i32(mn + int64_t{lcl_div(kvllite_mul_sat64(int64_t{bs} - mn, int64_t{bi} - start),
                                               int64_t{end} - start)});
    }
    KVL_LOGC(c.cmn,
             "[AC decay v2] backlight_index=%d, decay start=%d, decay end=%d, min=%d, max=%d, final bright_str: %d\n",
             bi, start, end, mn, mx, bs);
  }
  if (decay == 1 || decay == 2) {
    if (by < y_thd) {
      // below the by-Y start the bright strength stays
    } else if (by > y_thd2) {
      bs = KVLLITE_Q10_ONE;
    } else {
      // Falls from the current strength to unity across the range: strength 1536, range 3000 to
      // 4000 and by = 3500 give 1536 - 512 * 500 / 1000 = 1280.
      bs = kvllite_sat_i32(bs - int64_t{lcl_div(kvllite_mul_sat64(int64_t{bs} - 1024, int64_t{by} - y_thd), dY)});
    }
    KVL_LOGC(c.cmn, "[AC decay v3] face_y=%d, decay start=%d, decay end=%d, final bright_str: %d\n", by, y_thd, y_thd2,
             bs);
  }
  // The bright strength reaches the right beta directly in version 1. In version 0 it becomes the
  // target peak of the stretched curve further down, so there it must not be below unity.
  if (ver == 1) {
    br = br * static_cast<float>(bs) / 1024.0f;
  } else if (ver == 0) {
    if (center_mode != 1) br = br * static_cast<float>(ds) / 1024.0f;
    bs = std::max(bs, KVLLITE_Q10_ONE);
  }
  bl = bl * static_cast<float>(ds) / 1024.0f;
  KVL_LOGC(c.cmn, "contrast strength after control by y beta_left=%.2f, beta_right=%.2f\n", static_cast<double>(bl),
           static_cast<double>(br));

  const int32_t dmode = c.fw[378];
  // Mode 1 widens the right sigmas by the luma position, mode 0 by where the centre lies between
  // FGT and BGT; other values leave them alone. The upper limit is the room between the range end
  // and the code span.
  if (dmode == 1) {
    const int32_t s0 = sr, c0 = csr;
    sr = dyn_sigma(sr, KVLLITE_CODE_SPAN - y_thd2, int64_t{by} - y_thd, dY);
    csr = dyn_sigma(csr, KVLLITE_CODE_SPAN - y_thd2, int64_t{by} - y_thd, dY);
    KVL_LOGC(c.cmn, "[Dynamic sigma(by Y)] start: %d, end: %d, min: %d, max: %d, sigma_right: %d\n", y_thd, y_thd2, s0,
             std::max(s0, KVLLITE_CODE_SPAN - y_thd2), sr);
    KVL_LOGC(c.cmn, "[Dynamic sigma(by Y)] start: %d, end: %d, min: %d, max: %d, constant_sigma_right: %d\n", y_thd,
             y_thd2, c0, std::max(c0, KVLLITE_CODE_SPAN - y_thd2), csr);
  } else if (dmode == 0) {
    const int32_t s0 = sr, c0 = csr;
    const int64_t pn = int64_t{ctr} - st->FGT;
    const int64_t pd = int64_t{st->BGT} - st->FGT;
    sr = dyn_sigma(sr, KVLLITE_CODE_SPAN - st->BGT, pn, pd);
    csr = dyn_sigma(csr, KVLLITE_CODE_SPAN - st->BGT, pn, pd);
    KVL_LOGC(c.cmn, "[Dynamic sigma] start: %d, end: %d, min: %d, max: %d, sigma_right: %d\n", st->FGT, st->BGT, s0,
             std::max(s0, KVLLITE_CODE_SPAN - st->BGT), sr);
    KVL_LOGC(c.cmn, "[Dynamic sigma] start: %d, end: %d, min: %d, max: %d, constant_sigma_right: %d\n", st->FGT,
             st->BGT, c0, std::max(c0, KVLLITE_CODE_SPAN - st->BGT), csr);
  }
  {
    // Runs for every dmode and after the widening, so the final sigma can be as small as a quarter
    // of the widened one.
    const int32_t s0 = sr, c0 = csr;
    sr = decay_sigma(sr, bi);
    csr = decay_sigma(csr, bi);
    KVL_LOGC(c.cmn, "[right sigma decay] start: %d, end: %d, min: %d, max: %d, sigma_right:%d\n", kDecayLo, kDecayHi,
             s0 / 4, s0, sr);
    KVL_LOGC(c.cmn, "[right sigma decay] start: %d, end: %d, min: %d, max: %d, constant_sigma_right:%d\n", kDecayLo,
             kDecayHi, c0 / 4, c0, csr);
  }
  {
    // A low backlight index strengthens the left side by up to 2.5 times, which deepens the dip
    // below the centre.
    const float m = 2.5f * bl;
    KVL_LOGC(c.cmn, "[left beta increase] start: %.2f, end: %.2f, max: %.2f, min: %.2f\n", 350.0, 500.0,
             static_cast<double>(m), static_cast<double>(bl));
    bl = raise_beta(bl, m, bi);
  }
  int32_t K = 0;
  if (ver == 0) {
    // The peak of the right side is proportional to beta times sigma. K fixes that product with
    // csr, and dividing by sr makes the width follow sr while the height stays. With brp = 0.6,
    // csr = 700 and sr = 1400 the new beta is about 0.3.
    const float brp = raise_beta(br, 3.0f * br, bi);
    K = kvllite_sat_f2i(static_cast<double>(brp * 1024.0f * static_cast<float>(csr)));
    br = static_cast<float>(lcl_div(K, sr)) / 1024.0f;
  } else if (ver == 1) {
    // Here m is half of br, so a low index weakens the right side. K is used for the log alone in
    // this version.
    const float brp = raise_beta(br, 0.5f * br, bi);
    br = brp;
    K = kvllite_sat_f2i(static_cast<double>(brp * 1024.0f * static_cast<float>(csr)));
  } else {
    K = kvllite_sat_f2i(static_cast<double>(br * 1024.0f * static_cast<float>(csr)));
  }
  KVL_LOGC(c.cmn, "constant sigma right=%d, sigma right from txt=%d, new_beta_right=%.2f\n", K, sr,
           static_cast<double>(br));
  if (c.fw[382] == 1) {
    KVL_LOGC(c.cmn, "Before backlight_offset correct sigma_right=%d, sigma_left=%d\n", sr, sl);
    // Moves a third of the offset from the left width to the right. It comes after beta was
    // derived from sr, so the shift changes the right peak height as well.
    const int32_t t = lcl_rnd(st->backlight_offset, 3);
    sr = kvllite_sat_i32(int64_t{sr} + t);
    sl = std::max(kvllite_sat_i32(int64_t{sl} - t), kMinSigmaLeft);
  }
  st->face_must_log[0] = ctr;
  st->face_must_log[1] = kvllite_sat_f2i(static_cast<double>(bl * 1024.0f));
  st->face_must_log[2] = sl;
  st->face_must_log[3] = kvllite_sat_f2i(static_cast<double>(br * 1024.0f));
  st->face_must_log[4] = sr;
  st->face_must_log[5] = bs;
  KVL_LOGC(c.cmn, "[gen Gain S] center(apl)=%d / [left] sigma=%d, beta=%.2f / [right] sigma=%d, beta=%.2f\n", ctr, sl,
           static_cast<double>(bl), sr, static_cast<double>(br));

  int32_t G[KVLLITE_BCE_PTS_17] = {};
  // Starting at 1 keeps the divisions by amp defined even if all gains are 0 or there are no
  // points.
  int32_t amp = 1;
  for (int32_t j = 0; j < n; ++j) {
    const bool right = x[j] > ctr;
    const int32_t sg = right ? sr : sl;
    const float be = right ? br : bl;
    G[j] = kvllite_face_gain_point(x[j] - ctr, be, sg);
    amp = std::max(amp, G[j]);
  }
  KVL_LOGC(c.cmn,
           "original gain S curve (amp=%d): %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", amp,
           G[0], G[1], G[2], G[3], G[4], G[5], G[6], G[7], G[8], G[9], G[10], G[11], G[12], G[13], G[14], G[15], G[16]);
  int32_t an = 0;
  int32_t ctrs = ctr;
  if (center_mode == 1) {
    // The anchor is the centre itself, with its gain interpolated from the samples and rescaled to
    // the peak.
    an = kvllite_sat_f2i(lut_interp_int(x, G, ctr, n) * 1024.0 / amp);
  } else {
    // The anchor is the bottom of the left dip, one sigma below the centre, so the stretch also
    // covers the rise from there to the centre.
    an = kvllite_face_left_anchor(bl, sl, amp);
    ctrs = kvllite_sat_i32(int64_t{ctr} - sl);
  }
  // Q10 slope that keeps the anchor fixed and lifts the normalised peak of 1024 to bs. an = 724
  // and bs = 1324 give s = 600 * 1024 / 300 = 2048, and the peak becomes 724 + 300 * 2 = 1324. The
  // lower bound of 1 covers an anchor at or above unity.
  const int32_t s = lcl_div(kvllite_mul_sat64(int64_t{bs} - an, KVLLITE_Q10_ONE),
                            std::max<int64_t>(int64_t{KVLLITE_Q10_ONE} - an, 1));
  const int64_t sr2 = 2 * int64_t{sr};
  int64_t end = 0;
  // Place where the roll-off is back at unity: two sigmas from the centre for a weak strength,
  // four for a strong one. bs = 1382 with sr = 500 gives 1000 + 1000 * 256 / 512 = 1500, three
  // sigmas.
  if (bs < kBrightLow) {
    end = ctr + sr2;
  } else if (bs < kBrightHigh) {
    end = ctr + sr2 + lcl_div(kvllite_mul_sat64(sr2, int64_t{bs} - kBrightLow), 512);
  } else {
    end = ctr + 2 * sr2;
  }
  end = std::min<int64_t>(end, KVLLITE_CODE_MAX);
  KVL_LOGC(c.cmn, "[Positive AC] ctrs_center=%d, bright_contrast_str=%d, amp_neg=%d, amp_pos=%d, top-down scalar=%d\n",
           ctrs, bs, an, bs, s);
  // Kept under 1024 so that the clamp range below is not empty.
  const int32_t o = std::min(os, KVLLITE_Q10_ONE - 1);
  // Falls from 1024 at y_thd to o at y_thd2. With o = 512, a range of 3000 to 4000 and by = 3500
  // it is 1024 - 500 * 512 / 1000 = 768.
  const int32_t f = lcl_clamp(1024 - int64_t{lcl_div(kvllite_mul_sat64(int64_t{by} - y_thd, 1024 - int64_t{o}), dY)},
                              o, 1024);
  KVL_LOGC(c.cmn, "[AC offset v2] start=%d end=%d min=%d max=%d, index=%d factor=%d\n", y_thd, y_thd2, o, 1024, by, f);
  const int64_t xr = int64_t{ctr} + sr;
  // Must be read before the loop below, which overwrites G in place.
  const int64_t P = int64_t{lut_interp_int(x, G, kvllite_sat_i32(xr), n)} * f;
  const int32_t A = lcl_r10(P);
  // Tells whether the scaled gain at xr, with half a unit added for rounding, stays under unity. A
  // gain of 1200 with f = 768 gives 921600, which is under 1048576, so the flag is set and A is
  // 900.
  const bool all_nac = P >= 0 ? P + 512 < kMoLimit : P - 512 < kMoLimit;
  KVL_LOGC(c.cmn, "ccc amp_acoffset: %d, isAllNAC: %d\n", A, all_nac ? 1 : 0);
  for (int32_t j = 0; j < n; ++j) {
    const int64_t xv = x[j];
    if (ver == 0) {
      int64_t g = kvllite_sat_f2i(G[j] * 1024.0 / amp);
      // Applies to points right of the anchor; those at or left of it keep the plain normalised
      // gain.
      if (xv > ctrs) g = an + int64_t{lcl_r10_mul(g - an, s)};
      // Past one sigma the bell shape gives way to a straight line from bs at xr down to unity at
      // end, and it stays at unity beyond.
      if (xv > xr)
        g = std::max<int64_t>(bs - int64_t{lcl_div(kvllite_mul_sat64(xv - xr, int64_t{bs} - 1024), end - xr)}, 1024);
      G[j] = kvllite_sat_i32(g);
    } else if (ver == 1) {
      int64_t g = lcl_r10_mul(G[j], f);
      if (xv > xr) {
        // If the gain at xr is already under unity, a line climbs from A to 1024 at the code span;
        // with A = 900 the halfway point is 962. Otherwise the bell stays, but may not drop below
        // unity.
        g = all_nac ? lcl_div((xv - xr) * (1024 - int64_t{A}), KVLLITE_CODE_SPAN - xr) + int64_t{A}
                    : std::max<int64_t>(g, 1024);
      }
      G[j] = kvllite_sat_i32(g);
    }
  }
  // Unity at the top point keeps the end of the axis mapped to itself, up to the code maximum.
  if (n > 0) G[n - 1] = KVLLITE_Q10_ONE;
  KVL_LOGC(c.cmn, "offset gain S curve: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", G[0],
           G[1], G[2], G[3], G[4], G[5], G[6], G[7], G[8], G[9], G[10], G[11], G[12], G[13], G[14], G[15], G[16]);
  std::memcpy(st->face_gain_s_curve, G, sizeof(st->face_gain_s_curve));

  const int32_t step = lcl_or_default(c.fw[393], 1);
  int32_t* L = out->face_out_curve;
  if (n > 0) L[0] = 0;
  for (int32_t j = 1; j < n; ++j) {
    // Formed in 64 bits: a large gain would wrap the 32-bit product.
    const int64_t y = std::min<int64_t>((int64_t{x[j]} * G[j]) >> 10, KVLLITE_CODE_MAX);
    // Forces the curve to rise by at least step below the centre and by 1 from there on. At the
    // code maximum the cap wins and the curve may run flat.
    const int64_t lo = std::min<int64_t>(int64_t{L[j - 1]} + (x[j] < ctr ? step : 1), KVLLITE_CODE_MAX);
    L[j] = static_cast<int32_t>(std::min<int64_t>(std::max(y, lo), KVLLITE_CODE_MAX));
  }
  // Saved before the cascade, because the loop further down rewrites L in place.
  std::memcpy(st->face_luma_s_curve, L, sizeof(st->face_luma_s_curve));
  KVL_LOGC(c.cmn, "gain on linear: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", L[0], L[1],
           L[2], L[3], L[4], L[5], L[6], L[7], L[8], L[9], L[10], L[11], L[12], L[13], L[14], L[15], L[16]);
  // Share of the unbounded cascade value: 0 up to index 500, 1024 from 700, so 512 at 600.
  const int32_t r = interp_int(kFrontlitLo, kFrontlitHi, 0, KVLLITE_Q10_ONE, bi);
  KVL_LOGC(c.cmn,
           "[frontlit woupb]switch:%d, start_index:%d, end_index:%d, start_ratio:%d, end_ratio:%d, backlight_index:%d, "
           "final_ratio:%d\n",
           c.fw[339], kFrontlitLo, kFrontlitHi, 0, 1024, bi, r);
  // L is an input code for the 129-point global curve, while the bound belongs to the axis
  // position: 17-point index j sits at 8 * j, and j = 16 reaches the last entry, 128. With the
  // switch on, Cg = 2000, U = 1600 and r = 512 give 1800; with it off the bound holds fully and
  // gives 1600. Point 0 stays 0.
  for (int32_t j = 1; j < n; ++j) {
    const int32_t Cg = kvllite_axis129_code_value(st->face_cascade_glb, L[j]);
    const int32_t U = st->face_cascade_glb_upb[8 * j];
    L[j] = c.fw[339] != 0 ? static_cast<int32_t>((int64_t{Cg} * r + int64_t{std::min(Cg, U)} * (1024 - r)) / 1024)
                          : std::min(Cg, U);
  }
  const int32_t* a = st->face_cascade_glb;
  KVL_LOGC(c.cmn, "cascade glb (17p): %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", a[0], a[8],
           a[16], a[24], a[32], a[40], a[48], a[56], a[64], a[72], a[80], a[88], a[96], a[104], a[112], a[120], a[128]);
  KVL_LOGC(c.cmn, "Face curve: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", L[0], L[1], L[2],
           L[3], L[4], L[5], L[6], L[7], L[8], L[9], L[10], L[11], L[12], L[13], L[14], L[15], L[16]);
  KVL_LOGC(c.cmn, "Out Curve: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", L[0], L[1], L[2],
           L[3], L[4], L[5], L[6], L[7], L[8], L[9], L[10], L[11], L[12], L[13], L[14], L[15], L[16]);
}

// The first number printed is 1 for any layer other than background. The curve generator fills
// words 0 to 5; words 6 and 7 are not written there.
void local_face_must_log(const kvllite_cmn_t* cmn, const kvllite_local_face_state_t* st, int32_t is_bce_bg) {
  const int32_t* v = st->face_must_log;
  KVL_MUST_LOGC(cmn, "KVL_MUST_LOG[face]: %d %d %d %d %d %d %d %d %d\n", is_bce_bg != 1 ? 1 : 0, v[0], v[1], v[2], v[3],
                v[4], v[5], v[6], v[7]);
}

void local_face_action_normal(kvllite_cmn_t* cmn, kvllite_local_face_state_t* state, const kvllite_local_face_in_t* in,
                              kvllite_local_face_out_t* const* out, const kvllite_flow_info_t* flow) {
  kvllite_face_ctx_t c = kvllite_face_ctx(cmn, state, *out, in, flow);
  c.out->action_taken = KVLLITE_LOCAL_ACT_COMPUTED;
  // A global-only request still counts as computed, but takes the foreground curve from the CAE
  // words and skips the weight, gain and curve steps.
  if (face_global_request(c)) {
    KVL_LOGC(cmn, "global-only mode\n");
    std::memcpy(c.out->face_out_curve, kvllite_words(in->cae) + KVL_CAE_W_FG_CURVE,
                sizeof(int32_t) * static_cast<size_t>(std::clamp(c.g.bins, 0, KVLLITE_BCE_PTS_MAX)));
  } else {
    face_per_frame_init_weights(c);
    face_per_frame_init_gain(c);
    generate_local_curve_liteKVL_contrast_prior_face(c);
  }
  local_face_must_log(cmn, state, c.is_bce_bg);
}

namespace {

// Reads in->fd without a check, so the caller must have tested it. Detection data is printed for
// the foreground layer alone, which avoids a second copy from the background pass.
void face_dumps(const kvllite_local_face_state_t* st, const kvllite_local_face_out_t* out,
                const kvllite_local_face_in_t* in, int32_t is_bce_bg) {
  std::FILE* f = kvllite_g_curve_file.load(std::memory_order_relaxed);
  if (f == nullptr) return;
  const int32_t second = is_bce_bg != 0 ? 1 : 0;
  const kvllite_prepro_fd_t* fd = in->fd;
  if (second == 0) {
    curve_print_1d("Face Y gamma", &fd->face_y, 1, 0);
    curve_print_1d("Face Y linear", &fd->face_v, 1, 0);
    curve_print_1d("Face Y gamma", &fd->face_y, 1, 0);
    std::fputs("(FD Info)\n", f);
    for (int32_t k = 0; k < KVLLITE_FD_AREAS; ++k)
      std::fprintf(f, "%d: %d %d %d %d \n", k, fd->fd_area[k].top, fd->fd_area[k].bottom, fd->fd_area[k].left,
                   fd->fd_area[k].right);
    std::fputs("\n(FD Info before enlarge)\n", f);
    for (int32_t k = 0; k < KVLLITE_FD_AREAS; ++k)
      std::fprintf(f, "%d: %d %d %d %d \n", k, fd->fd_area_bak[k].top, fd->fd_area_bak[k].bottom,
                   fd->fd_area_bak[k].left, fd->fd_area_bak[k].right);
    std::fputs("\n", f);
  }
  curve_print_1d("Face Y target", &st->face_y_target, 1, 0);
  curve_print_1d("Face gain", &st->face_gain, 1, 0);
  curve_print_1d("Face gain wo KCcomp", &st->face_gain_wo_kccomp, 1, 0);
  curve_print_1d("Face gain wo KCcomp x1024", &st->face_gain_wo_kccomp_lnr, 1, 0);
  curve_print_1d("Face gain wo KCcomp x1024_pro", &st->face_gain_wo_kccomp_lnr_pro, 1, 0);
  curve_print_1d("face cascade glb", st->face_cascade_glb, KVLLITE_AXIS129_PTS, second);
  curve_print_1d("face cascade glb upb", st->face_cascade_glb_upb, KVLLITE_AXIS129_PTS, second);
  curve_print_1d("liteKVL face gain s curve", st->face_gain_s_curve, KVLLITE_BCE_PTS_17, second);
  curve_print_1d("liteKVL face luma s curve", st->face_luma_s_curve, KVLLITE_BCE_PTS_17, second);
  curve_print_1d("liteKVL face out curve", out->face_out_curve, KVLLITE_BCE_PTS_17, second);
  curve_print_2d("liteKVL face curve weight", &out->face_curve_weight.val[0][0], 1,
                 std::clamp(st->blk_y_num, 0, KVLLITE_BLK_ROWS_MAX), std::clamp(st->blk_x_num, 0, KVLLITE_BLK_COLS_MAX),
                 second);
  curve_print_1d("Face backlight index", &st->backlight_index, 1, 0);
}

}  // namespace

// Sets up nothing. The smoothing history is cleared in kvllite_calc_local_face when a frame cannot
// use the face curve.
void kvllite_init_local_face(kvllite_cmn_t*, kvllite_local_face_state_t*, const kvllite_local_face_in_t*,
                             kvllite_local_face_out_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_local_face(kvllite_cmn_t* cmn, kvllite_local_face_state_t* state, const kvllite_local_face_in_t* in,
                             kvllite_local_face_out_t* const* out, const kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  kvllite_local_face_out_t* o = *out;
  const uint32_t* fw = reinterpret_cast<const uint32_t*>(flow);
  const int32_t is_bce_bg = kvllite_words(in->cae)[KVL_CAE_W_IS_BCE_BG];
  // A missing tuning block reads as disabled, so the compute path is entered only when the block
  // exists.
  const int32_t* ftw = cmn->p_param_using_face != nullptr ? cmn->p_param_using_face->w : nullptr;
  const int32_t en = ftw != nullptr ? ftw[0] : 0;
  KVL_LOGC(cmn, "is_bce_bg %d\n", is_bce_bg);
  KVL_LOGC(cmn, "LFFaceEn:%d\n", en);
  const uint32_t fe = fw[KVL_FLOW_W_ENUM];
  if (fe == 1u || fe == 2u) {
    const kvllite_prepro_fd_t* fd = in->fd;
    const bool bins_ok = kvllite_bce_grid_read(in->stat).valid;
    if (!bins_ok) KVL_LOGC(cmn, "bins %d unsupported by the face curve\n", kvllite_bce_grid_read(in->stat).bins);
    // The null test on fd has to stand before fd->is_face. The extra test for enum 2 depends on
    // usable being true, which already implies a valid fd.
    bool usable = bins_ok && fd != nullptr && fw[KVL_FLOW_W_GLOBAL_ONLY] == 0u && fd->is_face != 0 && en != 0;
    if (fe == 2u) usable = usable && fd->face_num != 0;
    if (usable) {
      local_face_action_normal(cmn, state, in, out, flow);
    } else {
      o->action_taken = KVLLITE_LOCAL_ACT_GLOBAL;
      // Zero weights remove the face curve's share. Clearing the previous map and the face
      // counters as well keeps old weights from being blended in when a face returns.
      std::memset(&o->face_curve_weight, 0, sizeof(o->face_curve_weight));
      std::memset(&o->face_curve_weight_smooth, 0, sizeof(o->face_curve_weight_smooth));
      std::memset(&state->pre_face_curve_weight, 0, sizeof(state->pre_face_curve_weight));
      state->face_num_stable_cnt = 0;
      state->pre_face_num = 0;
    }
  } else if (fe == 3u) {
    // Outputs and history are left untouched, so the caller keeps the results of the earlier
    // frame.
    o->action_taken = KVLLITE_LOCAL_ACT_REUSE;
  } else {
    o->action_taken = KVLLITE_LOCAL_ACT_OTHER;
  }
  KVL_LOGC(cmn, "action_taken: %d\n", static_cast<int32_t>(o->action_taken));
  if (kvllite_log_on()) {
    if (in->fd != nullptr) face_dumps(state, o, in, is_bce_bg);
    KVL_BANNER_END();
  }
}
