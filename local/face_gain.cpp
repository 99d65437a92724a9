/*
 * Turns the frame's face luma into the values that shape the face curve: a gain, a base beta and
 * PAC, a cascade curve, two strength tables and the luma the curve is centred on.
 * face_per_frame_init_gain runs the steps, which pass results on through the stage state, so their
 * order matters: the gain picks the tuning levels for beta and PAC, and PAC can then scale the
 * bright strengths. The backlight index and the face centres must already be in the state when it
 * starts. pre_fdy carries the smoothed luma from one frame to the next.
 */
#include "local/face_gain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/cmn.h"
#include "core/override_table.h"
#include "local/contrast_prior_setup.h"
#include "local/local_log.h"
#include "local/local_math.h"
#include "local/record_words.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/fd.h"

namespace {

// Steps of the frame analysis without a function of their own carry its name.
constexpr const char* kPerFrameInitName = "per_frame_init";

constexpr int32_t kFlowWordGtmOff0 = 28;
constexpr int32_t kFlowWordGtmOff1 = 8;
constexpr double kLinearGamma = 2.2;
constexpr int32_t kBgBetaFactorDefault = 614;
constexpr int32_t kOffsetStart = 563;  // full backlight offset at or below this index
constexpr int32_t kOffsetSpan = 256;   // none from 819 on
constexpr double kFdyAlpha = 0.09727;  // 99 % of a step in 45 frames: 1 - 0.01^(1/45)
constexpr int32_t kMaxBinShift = 12;

// Where the frame's face gain G sits among the five gain levels of the face
// tuning: the levels at or below and above it (the same level at either end)
// and their gains.
struct face_gain_bracket {
  int32_t G;
  int32_t lo;
  int32_t hi;
  int32_t gain_l;
  int32_t gain_h;
};

// Reads the floored linear gain from the state, so liteKVL_calc_face_gain has to run first in the
// frame; otherwise the levels of an earlier gain would be picked.
face_gain_bracket face_gain_pos(const kvllite_face_ctx_t& c) {
  const int32_t G = c.st->face_gain_wo_kccomp_lnr_pro;
  // The gain levels are searched by the rule of the DR thresholds.
  const kvllite_dr_pos_t p = kvllite_dr_pos(G, c.fw + 6);
  return {G, p.lo, p.hi, p.dr_l, p.dr_h};
}

}  // namespace

// Takes the gain from one of two sources and leaves it in the state in three forms: as found,
// linear, and linear with a floor. The floored form is for table lookups; c.out receives the
// linear one without the floor.
void liteKVL_calc_face_gain(kvllite_face_ctx_t& c) {
  kvllite_local_face_state_t* st = c.st;
  KVL_LOGC(c.cmn, "calc face gain\n");
  const int32_t* flw = c.cmn->p_param_using_flow != nullptr ? c.cmn->p_param_using_flow->w : nullptr;
  int32_t lin = 0;
  // Both flow words must be 1 to take the CAE gain; without flow parameters the gain is computed
  // from the curve.
  if (flw != nullptr && flw[kFlowWordGtmOff0] == 1 && flw[kFlowWordGtmOff1] == 1) {
    // This gain is linear already, so the power of the other branch must not be applied to it.
    // face_y_target is not refreshed on this path.
    const int32_t gain = kvllite_words(c.in->cae)[KVL_CAE_W_FACE_GAIN_LNR];
    st->face_gain = st->face_gain_wo_kccomp = gain;
    lin = gain;
    KVL_LOGC(c.cmn, "GTMDisable, face_gain(lnr)=%d\n", gain);
  } else {
    const int32_t fy = c.fd->face_y;
    st->face_y_target = lut_interp_int(kvllite_axis129, c.ls + KVL_LS_W_CAE_GLB, fy, KVLLITE_AXIS129_PTS);
    // Target luma over measured luma in Q10. A face at 256 that the global curve lifts to 512 gets
    // 2048, a gain of 2.0, and the 2.2 power below makes that about 4705 in linear terms.
    const int32_t gain = lcl_div(int64_t{st->face_y_target} * KVLLITE_Q10_ONE, fy);
    st->face_gain = st->face_gain_wo_kccomp = gain;
    // The gain in double: an integer quotient would send every gain below
    // 1.0 to 0.
    lin = kvllite_sat_f2i(std::pow(static_cast<double>(gain) / 1024.0, kLinearGamma) * 1024.0);
  }
  st->face_gain_wo_kccomp_lnr = lin;
  // Word 6 is the first of the gain levels searched by face_gain_pos, so the floor keeps the
  // lookup gain from falling below that level.
  st->face_gain_wo_kccomp_lnr_pro = std::max(lin, c.fw[6]);
  c.out->face_gain_lnr_x1024 = lin;
  KVL_LOGC(c.cmn,
           "BCE face gain:%d, BCE face gain wo KC comp:%d, BCE face gain wo KC comp lnr x1024:%d, BCE face gain wo KC "
           "comp lnr x1024 proc:%d, DRR Face Gain:%d\n",
           st->face_gain, st->face_gain_wo_kccomp, lin, st->face_gain_wo_kccomp_lnr_pro, 1024);
}

// Both versions read the same tables but store on different scales. With base and scalar at 1024
// and a strength of 512, and no background factor, version 0 stores a beta of 0.5 and version 1
// stores 512.0, so code that reads beta_base_face must know the version.
void get_face_base_beta(kvllite_face_ctx_t& c) {
  kvllite_local_face_state_t* st = c.st;
  const int32_t ver = c.t.word(kvllite_local_tuning_view::kRsv0 + 16);
  if (ver != 0 && ver != 1) return;
  const kvllite_lv_pos_t lv = kvllite_lv_pos_read(c.in->metering);
  const face_gain_bracket gb = face_gain_pos(c);
  const int32_t G = gb.G;
  // The tables of the two gain levels at the frame's light value, mixed by
  // the gain.
  const int32_t cs_l = kvllite_lv_interp(lv, c.fw + 11 + KVL_LV_ENTRIES * gb.lo);
  // Each gain level owns KVL_LV_ENTRIES consecutive words, so the level index selects the table
  // and lv the position inside it.
  const int32_t cs_h = kvllite_lv_interp(lv, c.fw + 11 + KVL_LV_ENTRIES * gb.hi);
  const int32_t p_l = kvllite_lv_interp(lv, c.fw + 190 + KVL_LV_ENTRIES * gb.lo);
  const int32_t p_h = kvllite_lv_interp(lv, c.fw + 190 + KVL_LV_ENTRIES * gb.hi);
  const int32_t Cs = interp_int(gb.gain_l, gb.gain_h, cs_l, cs_h, G);
  const int32_t P = interp_int(gb.gain_l, gb.gain_h, p_l, p_h, G);
  const int32_t base = kvllite_lv_interp(lv, c.fw + 342);
  const char* fn = ver == 0 ? "get_face_base_beta" : "get_face_base_beta_v2";
  KVL_LOGC_IN(fn, c.cmn, "full_lv:%d full_lv_l:%d full_lv_h:%d full_lv_idx_low:%d full_lv_idx_high:%d\n", lv.full_lv, lv.lv_l,
           lv.lv_h, lv.idx_lo, lv.idx_hi);
  KVL_LOGC_IN(fn, c.cmn, "gain:%d gain_l:%d gain_h:%d gain_idx_low:%d gain_idx_high:%d\n", G, gb.gain_l,
              gb.gain_h, gb.lo, gb.hi);
  // The default of 614 is about 0.6 in Q10, so a background frame gets roughly 60 % of the base.
  const int32_t bgf = c.t.or_default(kvllite_local_tuning_view::kRsv1 + 2, kBgBetaFactorDefault);
  if (ver == 0) {
    KVL_LOGC_IN("get_face_base_beta", c.cmn, "beta_str:%d base_ctrs_gain_l:%d base_ctrs_gain_h:%d\n", Cs, cs_l, cs_h);
    const int32_t S = kvllite_gain_scalar(G, kvllite_beta_scalar_by_gain);
    int32_t b = lcl_r10_mul(lcl_r10_mul(base, S), Cs);
    KVL_LOGC_IN("get_face_base_beta", c.cmn, "base_beta_int:%d beta_scalar:%d beta_str:%d\n", b, S, Cs);
    // In this version the background factor reaches beta alone; PAC is stored as interpolated.
    if (c.bg) b = lcl_r10_mul(b, bgf);
    KVL_LOGC_IN("get_face_base_beta", c.cmn, "base_pac:%d base_pac_gain_l:%d base_pac_gain_h:%d\n", P, p_l, p_h);
    st->beta_base_face = static_cast<float>(b) / 1024.0f;
    st->pac_base_face = P;
  } else {
    // With the LTM bypass flag set the gain has no say in the scalar, which stays at 1.0; version
    // 0 has no such exception.
    const int32_t S =
        c.flow[KVL_FLOW_W_BYPASS_LTM] == 1u ? KVLLITE_Q10_ONE : kvllite_gain_scalar(G, kvllite_beta_scalar_by_gain);
    int32_t b = lcl_r10_mul(base, S);
    KVL_LOGC_IN("get_face_base_beta_v2", c.cmn, "base_beta_int:%d beta_scalar:%d\n", b, S);
    // Applied before the strengths are multiplied in, so that beta and PAC are both reduced by it.
    if (c.bg) b = lcl_r10_mul(b, bgf);
    KVL_LOGC_IN("get_face_base_beta_v2", c.cmn, "nac_str:%d base_ctrs_gain_l:%d base_ctrs_gain_h:%d\n", Cs, cs_l, cs_h);
    KVL_LOGC_IN("get_face_base_beta_v2", c.cmn, "pac_str:%d base_pac_gain_l:%d base_pac_gain_h:%d\n", P, p_l, p_h);
    st->beta_base_face = static_cast<float>(lcl_r10_mul(Cs, b));
    st->pac_base_face = lcl_r10_mul(P, b);
  }
  KVL_LOGC_IN(kPerFrameInitName, c.cmn, "gain_idx: %d, beta_base_face: %.2f, pac_base_face: %d\n", G,
           static_cast<double>(st->beta_base_face), st->pac_base_face);
}

// Mixes the cascade curve with the straight line of the axis. At ratio 256, an axis point of 400
// with a cascade value of 800 gives (400 * 256 + 800 * 768) / 1024 = 700; ratio 0 keeps the
// cascade and 1024 gives the straight line.
void liteKVL_face_cascade_glb_fallback(kvllite_face_ctx_t& c) {
  kvllite_local_face_state_t* st = c.st;
  int32_t ratio = c.fw[371];
  // Holds the ratio to 0..1024, so the two shares below stay non-negative and add up to 1024.
  if (ratio < 1 || ratio > 1023) ratio = ratio > 0 ? KVLLITE_Q10_ONE : 0;
  const int32_t* cas = c.ls + KVL_LS_W_CASCADE129;
  for (int32_t i = 0; i < KVLLITE_AXIS129_PTS; ++i) {
    st->face_cascade_glb[i] =
        ratio == 0 ? cas[i]
                   : kvllite_sat_i32((int64_t{kvllite_axis129[i]} * ratio + int64_t{cas[i]} * (KVLLITE_Q10_ONE - ratio)) /
                                     KVLLITE_Q10_ONE);
  }
  // The upper-bound curve is copied as it is; the ratio does not touch it.
  std::memcpy(st->face_cascade_glb_upb, c.ls + KVL_LS_W_CASCADE_UPB, sizeof(st->face_cascade_glb_upb));
  const int32_t* a = st->face_cascade_glb;
  const int32_t* u = st->face_cascade_glb_upb;
  KVL_LOGC(c.cmn, "face_cascade_fallback_ratio:%d\n", ratio);
  KVL_LOGC(c.cmn, "face_cascade_glb: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", a[0], a[8], a[16], a[24],
           a[32], a[40], a[48], a[56], a[64], a[72], a[80], a[88], a[96], a[104], a[112], a[120], a[128]);
  KVL_LOGC(c.cmn, "face_cascade_glb_upb: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", u[0], u[8], u[16],
           u[24], u[32], u[40], u[48], u[56], u[64], u[72], u[80], u[88], u[96], u[104], u[112], u[120], u[128]);
}

// The strengths are tuned against the output of the byY curve, while the face curve needs them on
// its input axis. So the curve is inverted to find the input of each tuning point, and both tables
// are resampled from those inputs onto the grid axis.
void liteKVL_init_dark_bright_lut(kvllite_face_ctx_t& c) {
  kvllite_local_face_state_t* st = c.st;
  const int32_t* byY = c.in->normal_out->byY_lookup_curve;
  KVL_LOGC(c.cmn, "init dark & bright contrast lut and sterngth\n");
  const int32_t tmp_byY = c.cmn->p_tmp_param != nullptr ? c.cmn->p_tmp_param->byY_lookup_curve : 0;
  KVL_LOGC(c.cmn, "by Y lookup glb(mode=%d): %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n",
           tmp_byY, byY[0], byY[8], byY[16], byY[24], byY[32], byY[40], byY[48], byY[56], byY[64], byY[72], byY[80],
           byY[88], byY[96], byY[104], byY[112], byY[120], byY[128]);
  c.out->face_byY = lut_interp_int(kvllite_axis129, byY, c.fd->face_y, KVLLITE_AXIS129_PTS);
  KVL_LOGC(c.cmn, "face_byY:%d\n", c.out->face_byY);
  // Bounds the loops and helper calls below to the 17 entries of the local arrays.
  const int32_t bins = std::clamp(c.g.bins, 0, KVLLITE_BCE_PTS_17);
  int32_t D[KVLLITE_BCE_PTS_17];
  int32_t B[KVLLITE_BCE_PTS_17];
  const bool ver0 = c.t.word(kvllite_local_tuning_view::kRsv0 + 16) == 0;
  for (int32_t i = 0; i < KVLLITE_BCE_PTS_17; ++i) {
    D[i] = c.fw[156 + i];
    // In version 0 PAC has not been multiplied in yet, so the bright strengths are scaled here and
    // get_face_base_beta must have run before.
    B[i] = ver0 ? lcl_r10_mul(c.fw[173 + i], st->pac_base_face) : c.fw[173 + i];
  }
  // This option replaces the plain tables for the bins in use. The new bright values come straight
  // from the tuning, so the PAC scaling above does not carry over to them.
  if (c.t.word(kvllite_local_tuning_view::kRsv1 + 10) == 1) {
    const face_gain_bracket gp = face_gain_pos(c);
    KVL_LOGC(c.cmn, "By Y -> By Y & Face gain\n");
    KVL_LOGC(c.cmn, "gain:%d gain_l:%d gain_h:%d gain_idx_low:%d gain_idx_high:%d\n", gp.G, gp.gain_l, gp.gain_h,
             gp.lo, gp.hi);
    for (int32_t i = 0; i < bins; ++i) {
      // Five dark tables of 17 words start at word 515 and the bright ones follow at 515 + 5 * 17
      // = 600; the two bracketing levels are mixed by the gain.
      D[i] = interp_int(gp.gain_l, gp.gain_h, c.fw[515 + 17 * gp.lo + i], c.fw[515 + 17 * gp.hi + i], gp.G);
      B[i] = interp_int(gp.gain_l, gp.gain_h, c.fw[600 + 17 * gp.lo + i], c.fw[600 + 17 * gp.hi + i], gp.G);
    }
  }
  int32_t qx[KVLLITE_BCE_PTS_17] = {};
  // Tuning entry i belongs to the curve output i * KVLLITE_Q8_ONE.
  for (int32_t i = 0; i < bins; ++i) qx[i] = KVLLITE_Q8_ONE * i;
  int32_t xs[KVLLITE_BCE_PTS_17] = {};
  kvllite_axis129_inverse(byY, qx, xs, bins);
  kvllite_resample_pair(xs, D, B, bins, c.g.axis, st->dark_contrast_strength, st->bright_contrast_strength, bins);
  const int32_t* a = st->dark_contrast_strength;
  const int32_t* b = st->bright_contrast_strength;
  KVL_LOGC(c.cmn, "Dark Contrast Stength: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", a[0],
           a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16]);
  KVL_LOGC(c.cmn,
           "Bright Contrast Stength (base: %d): %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n",
           st->pac_base_face, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
           b[14], b[15], b[16]);
}

// First-order smoothing of lcl_APL over time, with pre_fdy as its memory. When it is switched off,
// neither value changes.
void fdy_smooth(kvllite_face_ctx_t& c) {
  kvllite_local_face_state_t* st = c.st;
  KVL_LOGC(c.cmn, "FDY smooth mechanism: %d\n", c.fw[385]);
  if (c.fw[385] != 1) return;
  if (c.flow[KVL_FLOW_W_ENUM] == 2u) {
    KVL_LOGC(c.cmn, "oneshot: fdy without smoothness\n");
    // A one-shot frame has no usable predecessor, so it keeps its own luma and seeds the history
    // with it.
    st->pre_fdy = st->lcl_APL;
    return;
  }
  const int32_t thd = lcl_or_default(c.fw[388], 100);
  const int32_t pre = st->pre_fdy;
  int32_t e = 0;
  if (c.fd->face_find_cnt == 1) {
    // The centre block of face 0; option 2 does not refresh the centres, so
    // they are held to the grid here.
    const int32_t cy = std::clamp(st->face_cen_y[0], 0, std::max(c.g.gy - 1, 0));
    const int32_t cx = std::clamp(st->face_cen_x[0], 0, std::max(c.g.gx - 1, 0));
    // On the first frame with a face there is no earlier face luma to continue from, so the
    // smoothing starts from the foreground APL of the block under the face. Rows are
    // KVLLITE_BLK_COLS_MAX apart even if the grid uses fewer columns.
    e = c.ls[KVL_LS_W_FG_APL + cy * KVLLITE_BLK_COLS_MAX + cx];
  } else {
    // The earlier luma is first passed through the metering curve, so that it is compared with the
    // new luma at the current frame's exposure.
    e = lut_interp_int_guess(c.g.axis, kvllite_words(c.in->metering) + KVL_MET_W_EVC_X, pre, c.g.bins,
                             std::clamp(c.g.shift, 0, kMaxBinShift));
  }
  // With this option on, a difference below the threshold is taken over at once instead of being
  // approached slowly.
  if (std::llabs(int64_t{st->lcl_APL} - e) < thd && c.fw[387] == 1) {
    st->pre_fdy = st->lcl_APL;
    return;
  }
  // For a target of 2000 and a start of 1000 this gives 2000 * 0.09727 + 1000 * 0.90273, so 1097
  // after one frame.
  st->pre_fdy = kvllite_sat_f2i(st->lcl_APL * kFdyAlpha + e * (1.0 - kFdyAlpha));
  KVL_LOGC(c.cmn, "target_ratio: %.2f, alpha: %.5f\n", 0.99, kFdyAlpha);
  KVL_LOGC(c.cmn,
           "face_find_cnt: %d, convergence_frame: %d, previous fdy: %d, previous fdy evc: %d, target fdy: %d, smooth "
           "fdy: %d\n",
           c.fd->face_find_cnt, lcl_or_default(c.fw[386], 45), pre, e, st->lcl_APL, st->pre_fdy);
  // Comes after the log lines, which still print the unsmoothed target from lcl_APL.
  st->lcl_APL = st->pre_fdy;
}

void face_per_frame_init_gain(kvllite_face_ctx_t& c) {
  kvllite_local_face_state_t* st = c.st;
  liteKVL_calc_face_gain(c);
  get_face_base_beta(c);
  liteKVL_face_cascade_glb_fallback(c);
  liteKVL_init_dark_bright_lut(c);
  const int32_t fy = c.fd->face_y;
  if (c.fw[382] == 1) {
    const int32_t mx = lcl_or_default(c.fw[383], 256);
    // The darker the face against its background, the larger the offset. With a maximum of 256,
    // index 691 gives 256 - 256 * 128 / 256 = 128; the clamp holds the full offset below the start
    // and 0 beyond the end.
    const int32_t off = lcl_clamp(
        int64_t{mx} - lcl_div(kvllite_mul_sat64(mx, int64_t{st->backlight_index} - kOffsetStart), kOffsetSpan), 0, mx);
    st->backlight_offset = off;
    st->lcl_APL = kvllite_sat_i32(int64_t{fy} - off);
    KVL_LOGC_IN(kPerFrameInitName, c.cmn, "Backlight offset on, start:%d end:%d min:%d max:%d, FDY=%d=%d-%d\n", kOffsetStart,
             kOffsetStart + kOffsetSpan, 0, mx, st->lcl_APL, fy, off);
  } else {
    st->lcl_APL = fy;
  }
  // Smoothing follows the backlight offset, so a jump in the offset is softened too, and c.out
  // gets the smoothed result.
  fdy_smooth(c);
  c.out->face_fdy = st->lcl_APL;
}
