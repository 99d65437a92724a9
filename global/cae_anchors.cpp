/*
 * Turns tone anchors into the control points of the CAE curves, by two separate routes.
 * set_anchorX_anchorY picks the dark, mid and bright anchors of a layer, frames them with 0 and
 * the code maximum in the shared state, then optionally rebuilds them from linear gains and scales
 * them by ratios, in that order, so the scaling acts on the rebuilt anchors. anchor_process works
 * on a customization block in place, taking linear anchors and leaving gamma ones. Gains are Q10
 * integers in both.
 */
#include "global/cae_anchors.h"

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "platform/log.h"
#include "prepro/pipe.h"

namespace {

constexpr int32_t kGlobalAltFgAnchors = 1;  // GlobalRsvLut0[1]
constexpr int32_t kGlobalBtReverse = 3;     // GlobalRsvLut0[3]
constexpr int32_t kLocalZovAe = 3;
constexpr int32_t kLocalShiftAnchor = 246;
constexpr int32_t kLocalShiftRatios = 247;  // dt_x, mt_x, bt_x, dt_y, mt_y, bt_y
constexpr int64_t kZovMidProduct = 1257472;  // 1228 * 1024: linear mid level in Q10
constexpr int32_t kZovDarkMax = 1227;        // just below the mid level
constexpr int32_t kZovMidGamma = 2368;       // gamma code of linear 1228
constexpr int32_t kGainMax = 102400;         // 100.0 in Q10
constexpr uint32_t kLow22 = 0x3FFFFFu;

// Integer division where a zero divisor yields 0.
int64_t div0(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }

// The limits may come in either order; the smaller one is taken as the floor. The comparison runs
// in 64 bits and only the clamped result is saturated to 32.
int32_t clamp_between(int64_t v, int64_t a, int64_t b) {
  const int64_t lo = a < b ? a : b;
  const int64_t hi = a < b ? b : a;
  return kvllite_sat_i32(v < lo ? lo : (v > hi ? hi : v));
}

// The x conversions depend on max_x and the y conversions do not, so an x anchor has to go back to
// gamma with the same max_x it was linearized with.
int32_t x_to_lin(int32_t g, int32_t max_x) { return kvllite_linear_gx(g, max_x); }
int32_t y_to_lin(int32_t g) { return kvllite_linear_of(static_cast<double>(g)); }
int32_t x_to_gma(int32_t v, int32_t max_x) { return kvllite_gamma_gx(v, max_x); }
int32_t y_to_gma(int32_t v) { return kvllite_gamma_of(static_cast<double>(v)); }

}  // namespace

// Both layers write the same anchorX and anchorY, and the curve modes read them through pointers,
// so the anchors of one layer hold only until the next call for either layer.
void set_anchorX_anchorY(const kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_prepro_pipe_t* pipe,
                         int32_t index) {
  int32_t x[3], y[3];
  if (index == 1) {
    x[0] = pipe->dark_tone_bg; x[1] = pipe->mid_tone_bg; x[2] = pipe->bright_tone_bg;
    y[0] = pipe->dark_tone_th_bg; y[1] = pipe->mid_tone_th_bg; y[2] = pipe->bright_tone_th_bg;
  } else if (global_word(cmn, kGlobalAltFgAnchors) == 1) {
    KVL_LOGC(cmn, "set_anchorX_anchorY_v2\n\n");
    x[0] = pipe->dark_tone; x[1] = pipe->mid_tone; x[2] = pipe->bright_tone_bg;
    y[0] = pipe->dark_tone_th; y[1] = pipe->mid_tone_th; y[2] = pipe->bright_tone_th_bg;
    if (global_word(cmn, kGlobalBtReverse) == 1) {
      // The bright anchor comes from the background here and can lie below the foreground mid
      // anchor; the clamp lifts it at least to mid. With mid 2000, a bright of 1500 becomes 2000
      // while 3000 stays. A mid above the code maximum swaps the two limits.
      x[2] = clamp_between(x[2], x[1] < KVLLITE_CODE_MAX ? x[1] : KVLLITE_CODE_MAX, x[1] > KVLLITE_CODE_MAX ? x[1] : KVLLITE_CODE_MAX);
      y[2] = clamp_between(y[2], y[1] < KVLLITE_CODE_MAX ? y[1] : KVLLITE_CODE_MAX, y[1] > KVLLITE_CODE_MAX ? y[1] : KVLLITE_CODE_MAX);
      KVL_LOGC(cmn, "BT-reverse protection on\n");
    }
  } else {
    x[0] = pipe->dark_tone; x[1] = pipe->mid_tone; x[2] = pipe->bright_tone;
    y[0] = pipe->dark_tone_th; y[1] = pipe->mid_tone_th; y[2] = pipe->bright_tone_th;
  }
  int32_t* aX = st->anchorX;
  int32_t* aY = st->anchorY;
  // The stages below rewrite slots 1 to 3 only, so the end points set here stay.
  aX[0] = 0; aX[1] = x[0]; aX[2] = x[1]; aX[3] = x[2]; aX[4] = KVLLITE_CODE_MAX;
  aY[0] = 0; aY[1] = y[0]; aY[2] = y[1]; aY[3] = y[2]; aY[4] = KVLLITE_CODE_MAX;
  KVL_LOGC(cmn, "anchorX %d %d %d %d %d\n\n", aX[0], aX[1], aX[2], aX[3], aX[4]);
  KVL_LOGC(cmn, "anchorY %d %d %d %d %d\n\n", aY[0], aY[1], aY[2], aY[3], aY[4]);
  const int32_t max_x = pipe->max_x;

  if (local_word(cmn, kLocalZovAe) == 1) {
    KVL_LOGC(cmn, "Using ZOV AE for CAE curve.\n\n");
    const int32_t dx = x_to_lin(aX[1], max_x), mx = x_to_lin(aX[2], max_x), bx = x_to_lin(aX[3], max_x);
    const int32_t dy = y_to_lin(aY[1]), my = y_to_lin(aY[2]), by = y_to_lin(aY[3]);
    KVL_LOGC(cmn, "anchorX (gma -> lnr): %d %d %d\n\n", dx, mx, bx);
    KVL_LOGC(cmn, "anchorY (gma -> lnr): %d %d %d\n\n", dy, my, by);
    // Q10 gain that takes the linear mid x to the mid y: 400 to 800 gives 2048. A zero mx and a
    // ratio under 1/1024 both give 0, and the 1 put in its place keeps the later divisions by
    // mid_gain valid.
    int64_t mid_gain = div0(static_cast<int64_t>(my) * KVLLITE_Q10_ONE, mx);
    if (mid_gain == 0) {
      KVL_LOGC(cmn, "Warning: mid_gain (lnr domain) is less than 1/1024, please check input anchor and max_x\n\n");
      mid_gain = 1;
    }
    // A host anchor far outside the codes can push the gain product past 64
    // bits; held at the far limit, the dark gain then stays 1.0.
    const int64_t t = kvllite_mul_sat64(mid_gain, dx) / KVLLITE_Q10_ONE;
    // t is the dark x after the mid gain alone, and the dark gain supplies what is still missing
    // up to dy. With dx 100, mid gain 2048 and dy 300, t is 200 and the dark gain 1536, or 1.5. A
    // t of 0 under a positive dy gives a gain of 0, and both new dark coordinates then become 0.
    const int64_t dark_gain = t < dy ? div0(static_cast<int64_t>(dy) * KVLLITE_Q10_ONE, t) : KVLLITE_Q10_ONE;
    KVL_LOGC(cmn, "dark_gain:%d, mid_gain:%d\n\n", kvllite_sat_i32(dark_gain), kvllite_sat_i32(mid_gain));
    // Places the anchors anew around a mid y of linear 1228 while keeping both gains. Gains of
    // 2048 and 1536 give mid x 614, dark y 818 and dark x 272; 272 times 2.0 times 1.5 leads back
    // to about 818. The bright anchor is left alone.
    const int64_t new_mx = kZovMidProduct / mid_gain;
    int64_t new_dy = div0(kZovMidProduct, dark_gain);
    // A dark gain of 1.0 would give 1228, level with the mid y; the cap keeps the dark anchor just
    // under it.
    if (new_dy > kZovDarkMax) new_dy = kZovDarkMax;
    const int64_t new_dx = div0(new_dy * KVLLITE_Q10_ONE / mid_gain * KVLLITE_Q10_ONE, dark_gain);
    aX[1] = x_to_gma(kvllite_sat_i32(new_dx), max_x);
    aX[2] = x_to_gma(kvllite_sat_i32(new_mx), max_x);
    aY[1] = y_to_gma(kvllite_sat_i32(new_dy));
    aY[2] = kZovMidGamma;
    KVL_LOGC(cmn, "ZOV AE anchorX %d %d %d %d %d\n\n", aX[0], aX[1], aX[2], aX[3], aX[4]);
    KVL_LOGC(cmn, "ZOV AE anchorY %d %d %d %d %d\n\n", aY[0], aY[1], aY[2], aY[3], aY[4]);
  } else {
    KVL_LOGC(cmn, "ZOV AE off.\n\n");
  }

  if (local_word(cmn, kLocalShiftAnchor) == 1) {
    KVL_LOGC(cmn, "shift anchor on\n\n");
    int32_t lx[3], ly[3];
    for (int32_t k = 0; k < 3; ++k) {
      lx[k] = x_to_lin(aX[k + 1], max_x);
      ly[k] = y_to_lin(aY[k + 1]);
    }
    KVL_LOGC(cmn, "anchorX (gma->lnr) %d %d %d\n\n", lx[0], lx[1], lx[2]);
    KVL_LOGC(cmn, "anchorY (gma->lnr) %d %d %d\n\n", ly[0], ly[1], ly[2]);
    int32_t r[6];
    for (int32_t k = 0; k < 6; ++k) {
      // A ratio word of 0 counts as 1.0, so unset words leave their anchor unscaled; 512 would
      // halve the linear value.
      const int32_t w = local_word(cmn, kLocalShiftRatios + k);
      r[k] = w == 0 ? KVLLITE_Q10_ONE : w;
    }
    KVL_LOGC(cmn, "anchor ratio: dt_x=%d, mt_x=%d, bt_x=%d, dt_y=%d, mt_y=%d, bt_y=%d\n\n", r[0], r[1], r[2], r[3],
             r[4], r[5]);
    // Each anchor is held at least one code under the next, so the three stay
    // strictly increasing.
    auto shift = [](int32_t* v, const int32_t* q) {
      // Bright goes first because it sets the ceiling for mid, which in turn sets the one for
      // dark. With bright at 1000, a mid of 600 at ratio 2048 would reach 1200 and is held at 999.
      int64_t b = static_cast<int64_t>(q[2]) * v[2] / KVLLITE_Q10_ONE;
      if (b < 0) b = 0;
      const int32_t bright = kvllite_sat_i32(b);
      const int32_t mid = clamp_between(static_cast<int64_t>(q[1]) * v[1] / KVLLITE_Q10_ONE, 0,
                                        static_cast<int64_t>(bright) - 1);
      const int32_t dark = clamp_between(static_cast<int64_t>(q[0]) * v[0] / KVLLITE_Q10_ONE, 0,
                                         static_cast<int64_t>(mid) - 1);
      v[0] = dark;
      v[1] = mid;
      v[2] = bright;
    };
    shift(lx, r);
    shift(ly, r + 3);
    KVL_LOGC(cmn, "new anchorX (lnr) 0, %d, %d, %d, 4095\n\n", lx[0], lx[1], lx[2]);
    KVL_LOGC(cmn, "new anchorY (lnr) 0, %d, %d, %d, 4095\n\n", ly[0], ly[1], ly[2]);
    for (int32_t k = 0; k < 3; ++k) {
      aX[k + 1] = x_to_gma(lx[k], max_x);
      aY[k + 1] = y_to_gma(ly[k]);
    }
    KVL_LOGC(cmn, "new anchorX (gma) 0, %d, %d, %d, 4095\n\n", aX[1], aX[2], aX[3]);
    KVL_LOGC(cmn, "new anchorY (gma) 0, %d, %d, %d, 4095\n\n", aY[1], aY[2], aY[3]);
  }
}

// The block must hold linear anchors on entry. As they are overwritten with gamma codes, a second
// call without refilling it would take those codes for linear values. The gains are worked out on
// both paths but shape the anchors only under the restraint.
void anchor_process(const kvllite_cmn_t* cmn, const kvllite_prepro_pipe_t* pipe, kvllite_cae_cust_t* cust) {
  const bool restraint = bceint_rsv(cmn, 41, 0) != 0 && bceint_rsv(cmn, 41, 2) == 1;
  if (restraint) KVL_LOGC(cmn, "slope restraint on, rsvLut41[2]=1\n\n");
  const int32_t dx = cust->tone_lnr[0], mx = cust->tone_lnr[1], bx = cust->tone_lnr[2];
  const int32_t dy = cust->tone_th_lnr[0], my = cust->tone_th_lnr[1], by = cust->tone_th_lnr[2];
  // The anchors travel in 22-bit fields.
  const int64_t m_dx = static_cast<uint32_t>(dx) & kLow22;
  const int64_t m_mx = static_cast<uint32_t>(mx) & kLow22;
  const int64_t m_bx = static_cast<uint32_t>(bx) & kLow22;
  int64_t mid_gain = KVLLITE_Q10_ONE;
  // A target at or below the anchor, or a zero anchor, leaves the gain at 1.0, which also avoids a
  // division by zero. From 400 to 800 the gain is 2048; ratios above 100 are held at kGainMax.
  if (my > m_mx && m_mx != 0) {
    mid_gain = static_cast<int64_t>(my) * KVLLITE_Q10_ONE / m_mx;
    mid_gain = mid_gain < KVLLITE_Q10_ONE ? KVLLITE_Q10_ONE : (mid_gain > kGainMax ? kGainMax : mid_gain);
  }
  const uint32_t t = static_cast<uint32_t>(static_cast<uint32_t>(mid_gain) * static_cast<uint32_t>(m_dx)) >> 10;
  int64_t dark_gain = KVLLITE_Q10_ONE;
  if (dy > static_cast<int64_t>(t) && t != 0) {
    dark_gain = static_cast<int64_t>(dy) * KVLLITE_Q10_ONE / t;
    dark_gain = dark_gain < KVLLITE_Q10_ONE ? KVLLITE_Q10_ONE : (dark_gain > kGainMax ? kGainMax : dark_gain);
  }
  const int32_t end = pipe->max_x > KVLLITE_CODE_MAX ? pipe->max_x : KVLLITE_CODE_MAX;
  int64_t ax[5], ay[5];
  if (restraint) {
    // The old mid x becomes the new mid y, and dividing by the gains yields the other coordinates.
    // With mid x 400 and gains 2048 and 1536, dark lands at (88, 266) and mid at (200, 400).
    // Bright sits at equal x and y, so its own target is not used.
    int64_t y1 = m_mx * KVLLITE_Q10_ONE / dark_gain;
    // With a dark gain of 1.0 the dark y would equal the mid y; this holds it one below.
    if (y1 > m_mx - 1) y1 = m_mx - 1;
    ay[0] = 0; ay[1] = y1; ay[2] = m_mx; ay[3] = m_bx; ay[4] = KVLLITE_CODE_MAX;
    ax[0] = 0;
    ax[1] = y1 * KVLLITE_Q10_ONE / mid_gain * KVLLITE_Q10_ONE / dark_gain;
    ax[2] = m_mx * KVLLITE_Q10_ONE / mid_gain;
    ax[3] = m_bx;
    ax[4] = end;
    KVL_LOGC(cmn, "slope restraint: on\n\n");
  } else {
    ax[0] = 0; ax[1] = dx; ax[2] = mx; ax[3] = bx; ax[4] = end;
    ay[0] = 0; ay[1] = dy; ay[2] = my; ay[3] = by; ay[4] = KVLLITE_CODE_MAX;
    KVL_LOGC(cmn, "slope restraint: off\n\n");
  }
  KVL_LOGC(cmn, "tone_lnr   : %d %d %d\n\n", kvllite_sat_i32(ax[1]), kvllite_sat_i32(ax[2]), kvllite_sat_i32(ax[3]));
  KVL_LOGC(cmn, "tone_th_lnr: %d %d %d\n\n", kvllite_sat_i32(ay[1]), kvllite_sat_i32(ay[2]), kvllite_sat_i32(ay[3]));
  for (int32_t k = 0; k < 4; ++k) {
    cust->anchorX[k] = kvllite_gamma_of(static_cast<double>(ax[k]), static_cast<double>(end));
  }
  // The last x is set directly instead of being converted, so the axis closes on the code maximum
  // even when end is larger.
  cust->anchorX[4] = KVLLITE_CODE_MAX;
  for (int32_t k = 0; k < 5; ++k) cust->anchorY[k] = kvllite_gamma_of(static_cast<double>(ay[k]));
  for (int32_t k = 0; k < 3; ++k) {
    cust->tone_lnr[k] = cust->anchorX[k + 1];
    cust->tone_th_lnr[k] = cust->anchorY[k + 1];
  }
}
