/*
 * Fills the luma-modulation knots, the AI face gains and the luma activity table of the target
 * record. The axis code reads curves backwards: it looks up the input at which a curve reaches
 * each of nine fixed output levels, then stores those inputs as 8-bit knots with their reciprocal
 * intervals. MRGAC and LF knots come from the CAE curve, VAR_FN knots from appro_curve_y in the
 * target record itself, so that curve has to be filled beforehand. set_PACNACMOD_yaxis samples its
 * contrast curve at the LF and MRGAC knots, so these must be in place before it runs.
 */
#include "regout/csce20_luma_mod.h"

#include <cmath>

#include "core/cmn.h"
#include "global/cae.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "prepro/pipe.h"
#include "regout/csce20_common.h"
#include "regout/csce20_log.h"

namespace {

constexpr int K = KVLLITE_CSCE20_KNOTS;
constexpr int N17 = KVLLITE_CSCE20_LUT17;
constexpr int N257 = KVLLITE_CSCE20_DT_POINTS;
constexpr int32_t kRecipQ14 = 16384;      // reciprocal intervals of the 9-knot axes
constexpr int32_t kVarFnZeroItv = 4096;   // VAR_FN axis: the value of a zero interval
constexpr int32_t kLumaActValue = 16;     // luma activity with luma_act_mode 0
constexpr int32_t kLumaActSlopeQ = 48;    // scale of the CAE-against-LTM slope

// Even steps of 512, except that the last level stops at 4095, the top 12-bit code.
constexpr int32_t kMrgacLevels[K] = {0, 512, 1024, 1536, 2048, 2560, 3072, 3584, 4095};
constexpr int32_t kVarFnLevels[K] = {0, 256, 408, 532, 644, 748, 844, 936, 1023};
// The loop that applies these factors covers knots 2 to 7 only, so changing entry 0, 1 or 8 has no
// effect.
constexpr double kVarFnBoost[K] = {1.0, 1.0, 1.2, 1.5, 1.5, 1.5, 1.2, 1.1, 1.0};
// The 12-bit LTM reference grid.
constexpr int32_t kR24c[24] = {0,    64,   128,  192,  256,  320,  384,  448,  512,  640,  768,  1024,
                               1280, 1536, 1792, 2048, 2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095};

// 12-bit or 10-bit position to an 8-bit register position.
int32_t to_reg8(int32_t v, int shift) {
  // Adds half a step before the shift, so the result is rounded to nearest. The clamp is needed at
  // the top: 4095 with shift 4 gives (4095 + 8) >> 4 = 256, which is held to 255.
  return kvllite_clamp_between(static_cast<int32_t>((int64_t{v} + (1 << (shift - 1))) >> shift), 0, 255);
}

int32_t d257(int j) { return j < N257 - 1 ? 4 * j : 1023; }

// The count is up to the caller: knot rows pass K, interval rows pass K - 1.
void copy9(int32_t* dst, const int32_t* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] = src[i];
}

}  // namespace

void set_PACNACMOD_xaxis(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                         kvllite_csce20_out_t* out, const kvllite_flow_info_t*) {
  kvllite_csce20_target_t* t = out->out_target;
  if (in->in_cae != nullptr) {
    const int32_t* cae = in->in_cae->cae_curve_fg;
    // MRGAC axis: where the CAE curve reaches fixed output levels.
    int32_t new_x[K];
    int32_t new_y[K];
    int32_t itv[K - 1];
    for (int k = 0; k < K; ++k) {
      const int32_t q = kMrgacLevels[k];
      const int32_t v = kvllite_csce20_inv_lookup(cae, kvllite_axis17, N17, q);
      // Only the stored knot is rounded to 8 bits; the ratio below still uses the full 12-bit
      // position.
      new_x[k] = to_reg8(v, 4);
      const int64_t den = int64_t{v} + 1;
      // Output over input with 32 as unity, for the log only. The + 1 keeps position 0 from
      // dividing by zero and pulls the result slightly down: q = 2048 reached at v = 2048 gives
      // 65536 / 2049 = 31.
      new_y[k] = (den == 0) ? 0 : static_cast<int32_t>((int64_t{q} * 32) / den);
    }
    // Level 0 always yields a ratio of 0, so the first entry is replaced by unity.
    new_y[0] = 32;
    // Neighbouring knots can round to the same 8-bit value where the curve is steep. Such an empty
    // interval gets 0 here, but kVarFnZeroItv on the VAR_FN axis.
    kvllite_csce20_recip_itv(new_x, K, kRecipQ14, 0, itv);
    AEU_LOG_VALUES(cmn, "[set_PACNACMOD_xaxis] gtm_curve: ", cae, N17, ",");
    AEU_LOG_VALUES(cmn, "[set_PACNACMOD_xaxis] new_x: ", new_x, K, ",");
    AEU_LOG_VALUES(cmn, "[set_PACNACMOD_xaxis] new_y: ", new_y, K, ",");
    AEU_LOG_VALUES(cmn, "[set_PACNACMOD_xaxis] inverse_interval: ", itv, K - 1, ",");
    // LF axis.
    int32_t lf_x[K];
    int32_t lf_itv[K - 1];
    for (int k = 0; k < K; ++k)
      lf_x[k] = to_reg8(kvllite_csce20_inv_lookup(cae, kvllite_axis17, N17, 1024 + 304 * k), 4);
    kvllite_csce20_recip_itv(lf_x, K, kRecipQ14, 0, lf_itv);
    // The three MRGAC axes share one set of knots, while LF has its own, taken at levels 1024 to
    // 3456 in steps of 304.
    copy9(t->KVL_D1A_MRGAC_LUMA_MOD_X, new_x, K);
    copy9(t->KVL_D1A_MRGAC_LUMA_MOD_X_INV_ITV, itv, K - 1);
    copy9(t->KVL_D1A_MRGAC2_LUMA_MOD_X, new_x, K);
    copy9(t->KVL_D1A_MRGAC2_LUMA_MOD_X_INV_ITV, itv, K - 1);
    copy9(t->KVL_D1A_LF_LUMA_MOD_X, lf_x, K);
    copy9(t->KVL_D1A_LF_LUMA_MOD_X_INV_ITV, lf_itv, K - 1);
    copy9(t->KVL_D1A_MRGAC3_LUMA_MOD_X, new_x, K);
    copy9(t->KVL_D1A_MRGAC3_LUMA_MOD_X_INV_ITV, itv, K - 1);
  } else {
    // Nothing is written in this case, so the target record keeps whatever MRGAC and LF axes it
    // held. The VAR_FN axis below does not need the CAE curve and is still updated.
    AEU_LOGC(cmn, "in_cae is null, MRGAC and LF axes kept\n");
  }

  // Turning point of the domain transfer curve (log only).
  const int32_t gct = state->iltm_y_33[KVLLITE_CSCE20_AXIS33 - 1];
  // The sRGB transfer function, applied to the 12-bit position and scaled to 10 bits.
  const double tp = 1023.0 * (1.055 * std::pow(state->iltm_x_33[22] / 4095.0, 1.0 / 2.4) - 0.055);
  const int32_t dt_tp_x = kvllite_sat_f2i(tp < 0.0 ? tp - 0.5 : tp + 0.5);
  const int32_t dt_tp_y = kvllite_clamp_between(kvllite_csce20_log_scale(1023, state->iltm_y_33[22], gct), 0, 1023);
  AEU_LOGS("[set_PACNACMOD_xaxis] DT_TP_X/DT_TP_Y full: %d/%d, \n", dt_tp_x, dt_tp_y);
  AEU_LOGS("[set_PACNACMOD_xaxis] DT_TP_X/DT_TP_Y: %d/%d, \n", dt_tp_x >> 2, dt_tp_y >> 2);

  // VAR_FN axis: where the transfer curve reaches fixed log-domain levels.
  int32_t d257_axis[N257];
  for (int j = 0; j < N257; ++j) d257_axis[j] = d257(j);
  AEU_LOG_VALUES(nullptr, "dt_curve_x_full: ", d257_axis, K, ",");
  AEU_LOG_VALUES(nullptr, "dt_curve_y_full: ", t->appro_curve_y, K, ",");
  int32_t v[K];
  int32_t vx[K];
  int64_t s[K];
  for (int k = 0; k < K; ++k) {
    // Positions stay in 10 bits in v for the slopes; vx is the 8-bit copy that goes to the
    // register. Slopes taken from vx would suffer from its coarser rounding.
    v[k] = kvllite_csce20_inv_lookup(t->appro_curve_y, d257_axis, N257, kVarFnLevels[k]);
    vx[k] = to_reg8(v[k], 2);
  }
  for (int k = 0; k < K; ++k) {
    // The slope at a knot spans two knots on either side, cut short at the ends, with 32 as unity.
    // For k = 4 the levels differ by 844 - 408 = 436, so a curve that also moves 436 in x gives
    // 436 * 32 / 436 = 32. A span with no width gives 0.
    const int i2 = k + 2 < K - 1 ? k + 2 : K - 1;
    const int i1 = k - 2 > 0 ? k - 2 : 0;
    const int64_t n = int64_t{kVarFnLevels[i2] - kVarFnLevels[i1]} * 32;
    const int64_t d = int64_t{v[i2]} - v[i1];
    s[k] = (d == 0) ? 0 : kvllite_div_half_away(n, d);
    AEU_LOGS("[fix non uni y slp2] indx:%d, indx2:%d, indx1:%d, x2:%d, x1:%d\n", k, i2, i1, kVarFnLevels[i2],
             kVarFnLevels[i1]);
  }
  // The boost comes before the smoothing, so a raised slope also spreads into its neighbours,
  // including the end knots.
  for (int k = 2; k <= 7; ++k) s[k] = kvllite_sat_f2i(static_cast<double>(s[k]) * kVarFnBoost[k]);
  int32_t tv[K];
  // Five-tap smoothing with weights 61, 242, 383, 242, 61, which add up to 989. At the ends the
  // missing taps repeat the border slope: 383 + 242 + 61 = 686 for the first knot and 242 + 61 =
  // 303 for the second. Each row still sums to 989, so equal slopes pass through unchanged. The
  // zeros are placeholders for knots 2 to 6, computed in the loop.
  const int64_t sm[K] = {
      686 * s[0] + 242 * s[1] + 61 * s[2],
      303 * s[0] + 383 * s[1] + 242 * s[2] + 61 * s[3],
      0, 0, 0, 0, 0,
      61 * s[5] + 242 * s[6] + 383 * s[7] + 303 * s[8],
      61 * s[6] + 242 * s[7] + 686 * s[8],
  };
  for (int k = 0; k < K; ++k) {
    int64_t sum = sm[k];
    if (k >= 2 && k <= 6) sum = 61 * s[k - 2] + 242 * s[k - 1] + 383 * s[k] + 242 * s[k + 1] + 61 * s[k + 2];
    tv[k] = kvllite_sat_i32(sum / 989);
  }
  int32_t vitv[K - 1];
  kvllite_csce20_recip_itv(vx, K, kRecipQ14, kVarFnZeroItv, vitv);
  const int32_t zeros[K] = {};
  AEU_LOG_VALUES(nullptr, "dt_curve_x: ", v, K, ",");
  AEU_LOG_VALUES(nullptr, "dt_curve_y: ", zeros, K, ",");
  AEU_LOG_VALUES(nullptr, "var_mod_x: ", vx, K, ",");
  AEU_LOG_VALUES(nullptr, "var_mod_y: ", tv, K, ",");
  AEU_LOG_VALUES(nullptr, "inverse_interval for var_mod: ", vitv, K - 1, ",");
  copy9(t->KVL_D1A_VAR_FN_LUMA_MOD_X, vx, K);
  copy9(t->KVL_D1A_VAR_FN_LUMA_MOD_Y, tv, K);
  copy9(t->KVL_D1A_VAR_FN_LUMA_MOD_X_INV_ITV, vitv, K - 1);
}

void set_AI_Face_Mod(const kvllite_cmn_t*, kvllite_csce20_state_t* state, const kvllite_csce20_in_t*,
                     kvllite_csce20_out_t* out, const kvllite_flow_info_t*) {
  AEU_LOGS("ai_gain_mrg db: %d\n", state->aice.ai_gain_mrg);
  AEU_LOGS("lf_face_gain db: %d\n", state->aice.lf_face_gain);
  out->out_target->ai_gain_mrg = state->aice.ai_gain_mrg;
  out->out_target->lf_face_gain = state->aice.lf_face_gain;
}

void set_luma_act(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                  kvllite_csce20_out_t* out, const kvllite_flow_info_t*) {
  // 1. The uniform LTM curve on the pipe's axis.
  int32_t uni[N17] = {};
  if (in->in_pipe != nullptr) {
    const int32_t max_x = in->in_pipe->max_x;
    // g is 0 for every max_x below 4095; pow is not needed (nor defined for
    // a negative max_x) there.
    const int64_t g = (max_x < KVLLITE_CODE_MAX) ? 0 : kvllite_sat_f2i(std::pow(max_x / 4095.0, 1.0 / 2.2));
    int32_t q[N17];
    // With g = 1 the queries run evenly from 0 to 4095, rounded down: k = 1 gives 4095 / 16 = 255.
    // With g = 0 every query is 0.
    for (int k = 0; k < N17; ++k) q[k] = kvllite_sat_i32((int64_t{k} * KVLLITE_CODE_MAX * g) / 16);
    curve_resample_linear(in->in_pipe->ltm_x_axis, kR24c, 24, q, uni, N17);
  } else {
    AEU_LOGC(cmn, "in_pipe is null, ltm_uni_curve 0\n");
  }
  // 2. Slopes of the activity curve's knots.
  const int32_t* X = state->luma_act_curve_x;
  const int32_t* Y = state->luma_act_curve_y;
  for (int i = 0; i < 2; ++i) {
    // Slopes are magnitudes in units of 1/64, so the direction of a segment is lost: a fall of 50
    // over 100 gives 50 * 64 / 100 = 32. Two knots at the same x give 0. The result is kept in the
    // state, not in the target record.
    const int64_t dx = std::llabs(int64_t{X[i + 1]} - X[i]);
    state->luma_act_curve_slope[i] =
        dx == 0 ? 0 : kvllite_sat_i32((std::llabs(int64_t{Y[i]} - Y[i + 1]) * 64) / dx);
  }
  // 3, 4. Steepness of the CAE curve against the LTM curve (log only).
  if (in->in_cae != nullptr) {
    const int32_t* cae = in->in_cae->cae_curve_fg;
    for (int i = 0; i < N17 - 1; ++i)
      AEU_LOGC(cmn, "CAE curve[%d] = %d, CAE ltm_uni_curve[%d] = %d\n", i, cae[i], i, uni[i]);
    AEU_LOGC(cmn, "FW_KVL_CSCE10_REF_LTM = %d\n", state->FW_KVL_CSCE10_REF_LTM);
    for (int i = 0; i < N17 - 1; ++i) {
      const int32_t x0 = lut_interp_int(uni, kvllite_axis17, 256 * i, N17);
      const int32_t x1 = lut_interp_int(uni, kvllite_axis17, 256 * (i + 1), N17);
      const int32_t y0 = lut_interp_int(kvllite_axis17, cae, 256 * i, N17);
      const int32_t y1 = lut_interp_int(kvllite_axis17, cae, 256 * (i + 1), N17);
      int32_t S;
      if (x1 == x0) {
        S = kLumaActSlopeQ;
        AEU_LOGC(cmn, "Warning! dynamic_interval in set_luma_act is 0!!!!!!!\n");
      } else {
        // A value of 48 means that both differences are equal. The product is formed in 64 bits
        // and the quotient saturated, since x1 - x0 may be as small as 1.
        S = kvllite_sat_i32(((int64_t{y1} - y0) * kLumaActSlopeQ) / (int64_t{x1} - x0));
      }
      AEU_LOGC(cmn, "i=%d, x0=%d, x1=%d, y0=%d, y1=%d, S= %d \n", i, x0, x1, y0, y1, S);
      AEU_LOGC(cmn, "S[%d] = %d, luma_act[%d] = %d \n", i, S, i, 0);
    }
  }
  // 5. The table (luma_act_mode 0).
  for (int i = 0; i < N17; ++i) out->out_target->luma_act[i] = kLumaActValue;
  AEU_LOG_VALUES(cmn, "luma_act:", out->out_target->luma_act, N17, "/");
}
