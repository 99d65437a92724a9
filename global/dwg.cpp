/*
 * Turns the frame's LTM axis, brightness statistics and crop data into the inverse-LTM curve and
 * the foreground and background thresholds. A call checks its pointers, then either leaves the
 * result as it stands (a dip0 pass with AITM or CSTM enabled) or runs the full chain: curve,
 * histogram input, target, state machine, anchor, thresholds, copy to the result. The steps hand
 * values on through one persistent state record, so their order matters: the thresholds need both
 * this frame's curve and the finished anchor. With missing input or the off switch set, full-scale
 * thresholds and an identity curve go out instead.
 */
#include "global/dwg.h"

#include <cstdio>
#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/override_table.h"
#include "global/cg_cam_evdiff.h"
#include "global/cg_measure.h"
#include "global/cg_state_machine.h"
#include "global/dwg_log.h"
#include "global/dwg_steps.h"
#include "global/iltm_curve.h"
#include "platform/curve_print.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "prepro/ae.h"
#include "prepro/crop.h"
#include "prepro/dbkey.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

// Points 1..21 are the linear levels of the 14-bit control points 512 ..
// 15360 (trunc(pow(c / 16384, 2.2) * 4095)); point 22 is the mean of its
// neighbours, the last point the top code.
const int32_t kvllite_iltm_axis_x[KVLLITE_ILTM_PT_NUM] = {0,   1,    4,    9,    15,   22,   31,   42,
                                                         68,  103,  193,  316,  473,  664,  891,  1154,
                                                         1456, 1795, 2174, 2593, 3052, 3552, 3823, 4095};
// 1048575 / (x[i + 1] - x[i]): the DWG block divides by multiplying.
const int32_t kvllite_iltm_axis_mult[KVLLITE_ILTM_SEG_NUM] = {
    1048575, 349525, 209715, 174762, 149796, 116508, 95325, 40329, 29959, 11650, 8525, 6678,
    5489,    4619,   3986,   3472,   3093,   2766,   2502,  2284,  2097,  3869,  3855};

namespace {

// 2^20 - 1, so even a segment one level wide yields a multiplier that fits in 20 bits.
constexpr int32_t kIltmDividend = 1048575;
// The kAitm constants from here to kAitmUseExtrinsic are word indexes into the AITM parameter
// array, not values.
constexpr int32_t kAitmFgtScale = 5;
constexpr int32_t kAitmBgtScale = 6;
constexpr int32_t kAitmFgtCoef = 7;
constexpr int32_t kAitmBgtCoef = 8;
constexpr int32_t kAitmSatCompensate = 0;
constexpr int32_t kAitmUseExtrinsic = 105;
// Scales are in 1/256 steps, so 2048 is a factor of 8.
constexpr int32_t kScaleMax = 2048;
// Coefficients are in 1/16 steps, so 48 is a factor of 3; KVLLITE_DWG_MOD_MAX is derived from the
// same 48 and has to change with it.
constexpr int32_t kCoefMax = 48;

// Has static storage, so the pointer kvllite_dwg_aitm returns into it stays valid for the whole
// run.
constexpr kvllite_aitm_param_t kZeroAitm{};

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Nearest integer, halves away from zero, saturated.
int32_t round_f(float v) { return kvllite_sat_f2i(v < 0.0f ? v - 0.5f : v + 0.5f); }

// Joins the values with slashes into one log line. It formats nothing while the log gate is
// closed.
void log_curve(const kvllite_cmn_t* cmn, const char* title, const int32_t* v, int32_t n) {
  if (!aeutil_log_gate_open()) return;
  char text[512];
  int32_t pos = 0;
  // Stopping 16 bytes before the end leaves room for the longest int32 (11 characters), a slash
  // and the terminator, so snprintf does not truncate and pos stays inside the buffer. A 24-point
  // curve needs at most 24 * 12 = 288 bytes, so it fits whole.
  for (int32_t i = 0; i < n && pos < static_cast<int32_t>(sizeof(text)) - 16; ++i) {
    pos += std::snprintf(text + pos, sizeof(text) - static_cast<std::size_t>(pos), i + 1 < n ? "%d/" : "%d", v[i]);
  }
  AEU_LOGC(cmn, "%s%s\n", title, text);
}

void print_int(const char* title, int32_t v) { curve_print_1d(title, &v, 1, 0); }

void print_float(const char* title, float v) {
  // The pointer is loaded once, so the null test and the writes below use the same file. Null
  // means nothing is printed.
  std::FILE* f = kvllite_g_curve_file.load(std::memory_order_acquire);
  if (f == nullptr) return;
  std::fprintf(f, "(%s)\n", title);
  std::fprintf(f, "%.2f\t", static_cast<double>(v));
  std::fprintf(f, "\n\n");
}

// Prints from the state, not from the result. After a bypassed dip0 pass these are therefore the
// values the state already held, and the AITM-off override of the thresholds does not show here.
void cg_prints(const kvllite_cg_state_t* st) {
  print_int("CG target", st->target);
  print_float("CG target_s", st->target_s);
  print_float("CG anchor", st->anchor);
  print_int("CG scene_change", st->scene_change);
  print_int("CG step", st->step);
  print_int("CG avgy_stt", st->avgy_stt);
  print_int("CG bv", st->bv);
  print_int("CG dr", st->dr);
  print_int("CG target_lut", st->target_lut);
  print_int("CG anchor_precent", st->anchor_percent);
  print_int("CG ev_idx", st->ev_idx);
  print_int("CG ev_idx_start", st->ev_idx_start);
  print_float("CG step_each", st->step_each);
  print_float("CG step_max", st->step_max);
  print_float("CG geometric", st->geometric);
}

// Copies the state into the result. lfctrs_dr_idx is not covered, because action_normal stores it
// directly, and neither are reserved_356 and reserved_376, which keep their old contents.
void fill_result(const kvllite_cg_state_t* st, kvllite_dwg_out_t* out) {
  out->fgt = st->fgt;
  out->bgt = st->bgt;
  out->fgt_mod = st->fgt_mod;
  out->bgt_mod = st->bgt_mod;
  out->reserved_300 = st->reserved_140;
  std::memcpy(out->iltm_curve_x, st->iltm_curve_x, sizeof(out->iltm_curve_x));
  std::memcpy(out->iltm_curve_y, st->iltm_curve_y, sizeof(out->iltm_curve_y));
  std::memcpy(out->iltm_interval_div_multiplier, st->iltm_interval_div_multiplier,
              sizeof(out->iltm_interval_div_multiplier));
  out->FGT = st->FGT;
  out->BGT = st->BGT;
  out->FGT_BGT_AVG = st->FGT_BGT_AVG;
  out->target = st->target;
  out->target_s = st->target_s;
  out->anchor = st->anchor;
  out->scene_change = st->scene_change;
  out->step = st->step;
  out->avgy_stt = st->avgy_stt;
  out->bv = st->bv;
  out->dr = st->dr;
  out->target_lut = st->target_lut;
  out->ev_idx = st->ev_idx;
  out->ev_idx_start = st->ev_idx_start;
  out->step_each = st->step_each;
  out->step_max = st->step_max;
}

kvllite_cg_fov_win_t fov_win(const kvllite_pipe_fov_win_t& w) {
  // The initialiser is positional: left, right, bottom, top, then the full size. Reordering the
  // members of kvllite_cg_fov_win_t would swap edges without a compile error, since nothing here
  // names them.
  return kvllite_cg_fov_win_t{w.left, w.right, w.bottom, w.top, w.full_width, w.full_height};
}

}  // namespace

// Lets callers index the parameters without a null test. With the zero block, cal_fgt_bgt falls
// back to scales 256 and 1024, both coefficients are 0 and the AITM-off switch is clear.
const int32_t* kvllite_dwg_aitm(const kvllite_cmn_t* cmn) {
  return cmn->p_param_using_aitm != nullptr ? cmn->p_param_using_aitm->w : kZeroAitm.w;
}

// Pairs each fixed linear level in x with the linearised LTM axis position in y, then derives one
// multiplier per segment. cal_fgt_bgt looks its thresholds up in this curve, so it has to run
// later in the same frame.
void calc_dwg_iltm(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t ltm_x_axis[KVLLITE_ILTM_PT_NUM]) {
  int32_t* x = st->iltm_curve_x;
  int32_t* y = st->iltm_curve_y;
  x[0] = 0;
  y[0] = 0;
  // The LTM axis is measured on 4096 (its top is one past the last code).
  for (int32_t k = 1; k <= 21; ++k) {
    // The axis is read one entry ahead: point 1 takes ltm_x_axis[2] and point 21 takes
    // ltm_x_axis[22]. Entries 0 and 1 are not used, as the curve is pinned to the origin.
    x[k] = kvllite_iltm_axis_x[k];
    y[k] = kvllite_linear_of(static_cast<double>(ltm_x_axis[k + 1]), KVLLITE_GAMMA_SCALE_4096);
  }
  x[23] = KVLLITE_CODE_MAX;
  y[23] = kvllite_linear_of(static_cast<double>(ltm_x_axis[23]), KVLLITE_GAMMA_SCALE_4096);
  // Needs points 21 and 23, so it comes after both. For x this gives (3552 + 4095) / 2 = 3823, the
  // same value as in the fixed axis table. The 64-bit sum keeps large y values from overflowing.
  x[22] = static_cast<int32_t>((static_cast<int64_t>(x[21]) + x[23]) / 2);
  y[22] = static_cast<int32_t>((static_cast<int64_t>(y[21]) + y[23]) / 2);
  for (int32_t i = 0; i < KVLLITE_ILTM_SEG_NUM; ++i) {
    int32_t d = x[i + 1] - x[i];
    // Guards the division against a segment of zero width. An ordinary one, such as 3552 to 3823,
    // gives 1048575 / 271 = 3869.
    if (d == 0) d = 1;
    st->iltm_interval_div_multiplier[i] = kIltmDividend / d;
  }
  AEU_LOGC(cmn, "ILTM_TBL\n");
  AEU_LOGC(cmn, "ILTM_CURVE_X, ILTM_CURVE_Y\n");
  log_curve(cmn, "iltm_curve_x: ", x, KVLLITE_ILTM_PT_NUM);
  log_curve(cmn, "iltm_curve_y: ", y, KVLLITE_ILTM_PT_NUM);
  if (x[0] != 0) AEU_LOGC(cmn, "WARNING: ILTM_CURVE_X[0] != 0\n");
  if (x[23] != KVLLITE_CODE_MAX) AEU_LOGC(cmn, "WARNING: ILTM_CURVE_X[LTM_CTRL_PT_NUM-1] != 4095\n");
  AEU_LOGC(cmn, "ILTM_INTERVAL_DIV_MULTIPLIER_TBL\n");
  log_curve(cmn, "iltm_interval_div_multiplier: ", st->iltm_interval_div_multiplier, KVLLITE_ILTM_SEG_NUM);
  AEU_LOGC(cmn, "\n");
}

// Scales the anchor into linear thresholds, maps them through the ILTM curve, finds the histogram
// share up to the foreground level and converts the mapped values to gamma codes. It reads
// st->anchor, so CG_anchor_postprocess must have finished with it.
void cal_fgt_bgt(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm, uint32_t is_bypass_ltm) {
  // A scale of 0 means not set: the foreground then uses 256 (factor 1) and the background 1024
  // (factor 4). An anchor of 100 gives fgt 100 and bgt 400. Negative scales become 0.
  const int32_t fs = clampi(aitm[kAitmFgtScale] == 0 ? 256 : aitm[kAitmFgtScale], 0, kScaleMax);
  const int32_t bs = clampi(aitm[kAitmBgtScale] == 0 ? 1024 : aitm[kAitmBgtScale], 0, kScaleMax);
  const int32_t fc = clampi(aitm[kAitmFgtCoef], 0, kCoefMax);
  const int32_t bc = clampi(aitm[kAitmBgtCoef], 0, kCoefMax);
  AEU_LOGC(cmn, "fgt_scale_factor: %d, bgt_scale_factor: %d, fgt_coefficient: %d, bgt_coefficient: %d\n", fs, bs, fc,
           bc);
  const float a = st->anchor;
  int32_t fgt = round_f(a * static_cast<float>(fs) / 256.0f);
  int32_t bgt = round_f(a * static_cast<float>(bs) / 256.0f);
  // The _mod values are taken from the rounded thresholds before those are limited to 15 bits.
  // With fgt 100 and a coefficient of 24 the result is 24 * 100 / 16 = 150.
  int32_t fgt_mod = round_f(static_cast<float>(fc) * static_cast<float>(fgt) / 16.0f);
  int32_t bgt_mod = round_f(static_cast<float>(bc) * static_cast<float>(bgt) / 16.0f);
  fgt = clampi(fgt, 0, KVLLITE_DWG_HIGH_BIT_MAX);
  // The lower bound is fgt, which keeps bgt from falling below it. With anchor 1000 and scales 256
  // and 128, bgt would be 500 and is raised to 1000. The _mod pair is ordered the same way below.
  bgt = clampi(bgt, fgt, KVLLITE_DWG_HIGH_BIT_MAX);
  fgt_mod = clampi(fgt_mod, 0, KVLLITE_DWG_MOD_MAX);
  bgt_mod = clampi(bgt_mod, fgt_mod, KVLLITE_DWG_MOD_MAX);
  st->fgt = fgt;
  st->bgt = bgt;
  st->fgt_mod = fgt_mod;
  st->bgt_mod = bgt_mod;
  AEU_LOGC(cmn, "fgt: %d, bgt: %d, fgt_mod: %d, bgt_mod: %d\n", fgt, bgt, fgt_mod, bgt_mod);
  const int32_t avg = (fgt + bgt) / 2;
  AEU_LOGC(cmn, "Linear Raw - fgt: %d, bgt: %d, fgt_bgt_avg: %d\n", fgt, bgt, avg);
  // The mapped values go into new variables; st->fgt and st->bgt stay linear thresholds from
  // before the curve.
  const int32_t fgt_l = lut24_interp(st->iltm_curve_y, st->iltm_curve_x, fgt);
  const int32_t bgt_l = lut24_interp(st->iltm_curve_y, st->iltm_curve_x, bgt);
  const int32_t avg_l = lut24_interp(st->iltm_curve_y, st->iltm_curve_x, avg);
  AEU_LOGC(cmn, "After LTM - fgt: %d, bgt: %d, fgt_bgt_avg: %d\n", fgt_l, bgt_l, avg_l);

  // The small-map table counts only when it holds a histogram; otherwise the
  // share comes from the GTM table (0 when that is empty too).
  st->anchor_percent = 0;
  // The last cumulative bin holds the total, which is both the test for an empty table and the
  // divisor.
  const float slm_total = st->slm_hist_cum[KVLLITE_CG_FINE_BINS - 1];
  if (aitm[KVLLITE_AITM_CG_INPUT_MODE] == KVLLITE_CG_INPUT_SLM && slm_total != 0.0f) {
    // Four linear levels share a bin, so level 800 falls in bin 200 and 4095 in bin 1023. If 30 of
    // 120 counts lie at or below that bin, the share is 25.
    const int32_t i = clampi(fgt_l >> 2, 0, KVLLITE_CG_FINE_BINS - 1);
    st->anchor_percent = kvllite_sat_f2i(st->slm_hist_cum[i] * 100.0f / slm_total);
  } else {
    const int64_t total = st->gtms_hist_cum[KVLLITE_HIST_LAST_BIN];
    if (total != 0) {
      // This histogram is indexed by gamma code, 32 codes a bin, so the linear level is converted
      // first. 4095 >> 5 is 127; a code above KVLLITE_CODE_MAX goes to the last bin.
      const int32_t g = kvllite_gamma_of(static_cast<double>(fgt_l));
      const int32_t i = g > KVLLITE_CODE_MAX ? KVLLITE_HIST_LAST_BIN : clampi(g >> 5, 0, KVLLITE_HIST_LAST_BIN);
      // The count is read as unsigned and widened to 64 bits, so multiplying by 100 cannot
      // overflow.
      const uint64_t cum = static_cast<uint32_t>(st->gtms_hist_cum[i]);
      st->anchor_percent = kvllite_sat_i32(static_cast<int64_t>(cum * 100u / static_cast<uint32_t>(total)));
    }
  }
  AEU_LOGC(cmn, "(after ltm) anchor_percent: %d\n", st->anchor_percent);

  // An LTM bypass overrides just the three gamma codes; the linear thresholds and anchor_percent
  // above are kept.
  if (is_bypass_ltm != 0u) {
    st->FGT = st->BGT = st->FGT_BGT_AVG = KVLLITE_CODE_MAX;
  } else {
    st->FGT = kvllite_gamma_of(static_cast<double>(clampi(fgt_l, 0, KVLLITE_CODE_MAX)));
    st->BGT = kvllite_gamma_of(static_cast<double>(clampi(bgt_l, 0, KVLLITE_CODE_MAX)));
    st->FGT_BGT_AVG = kvllite_gamma_of(static_cast<double>(clampi(avg_l, 0, KVLLITE_CODE_MAX)));
  }
  AEU_LOGC(cmn, "After 2.2 gamma in KVLS - fgt: %d, bgt: %d, fgt_bgt_avg: %d\n", st->FGT, st->BGT, st->FGT_BGT_AVG);
}

// Overrides the thresholds and the curve in the result but leaves its other fields, fgt_mod and
// bgt_mod included, as they are. In the state only iltm_curve_y changes.
void switch_AITM_off(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, kvllite_dwg_out_t* out) {
  out->fgt = KVLLITE_DWG_HIGH_BIT_MAX;
  out->bgt = KVLLITE_DWG_HIGH_BIT_MAX;
  out->FGT = out->BGT = out->FGT_BGT_AVG = KVLLITE_CODE_MAX;
  AEU_LOGC(cmn, "hardcode FGT&BGT to turn off AICE\n");
  // The fixed axis stands for the x of the state, which is all zero until a
  // frame has computed it: the AITM-off curve is the identity on that axis.
  for (int32_t i = 0; i < KVLLITE_ILTM_PT_NUM; ++i) {
    st->iltm_curve_y[i] = kvllite_iltm_axis_x[i];
    AEU_LOGC(cmn, "hardcode iltm_curve_y[%d]: %d\n", i, st->iltm_curve_y[i]);
  }
  std::memcpy(out->iltm_curve_y, st->iltm_curve_y, sizeof(out->iltm_curve_y));
  std::memcpy(out->iltm_curve_x, kvllite_iltm_axis_x, sizeof(out->iltm_curve_x));
  std::memcpy(out->iltm_interval_div_multiplier, kvllite_iltm_axis_mult, sizeof(out->iltm_interval_div_multiplier));
}

// Runs the whole CG chain for one frame. Each step reads what earlier ones left in st, so the
// calls cannot be reordered freely. The caller has already checked the input pointers.
void action_normal(kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const kvllite_dwg_in_t* in, kvllite_dwg_out_t* out,
                   const kvllite_flow_info_t* flow) {
  const int32_t* aitm = kvllite_dwg_aitm(cmn);
  const kvllite_prepro_ae_t* ae = in->ae;
  const kvllite_prepro_pipe_t* pipe = in->pipe;
  const kvllite_prepro_stat_t* stat = in->stat;
  const kvllite_prepro_crop_t* crop = in->crop;

  calc_dwg_iltm(cmn, st, pipe->ltm_x_axis);

  const int32_t mode = aitm[KVLLITE_AITM_CG_INPUT_MODE];
  AEU_LOGC(cmn, "CgInputMode: %d\n", mode);
  // Only this exact mode selects the small map; any other value uses the GTM histogram.
  if (mode == KVLLITE_CG_INPUT_SLM) {
    kvllite_cg_slm_in_t slm{};
    slm.map = stat->kvlso;
    slm.wd = stat->kvlso_wd;
    slm.ht = stat->kvlso_ht;
    slm.img_w = crop->kvl_width;
    slm.img_h = crop->kvl_height;
    slm.x0 = crop->crop_x_start;
    // The window end is start plus width. The sum is done in 64 bits and saturated, so extreme
    // crop values cannot wrap around.
    slm.x1 = kvllite_sat_i32(static_cast<int64_t>(crop->crop_x_start) + crop->crop_x_width);
    slm.y0 = crop->crop_y_start;
    slm.y1 = kvllite_sat_i32(static_cast<int64_t>(crop->crop_y_start) + crop->crop_y_height);
    cg_input_slm(cmn, st, slm);
  } else {
    cg_input_gtms(cmn, st, stat->gtm_luma_hist);
  }
  out->lfctrs_dr_idx = cal_stt(cmn, st, aitm, mode);

  kvllite_cg_target_in_t tin{};
  tin.lv = ae->lv;
  tin.kelo_nice_en = cmn->p_tmp_param != nullptr ? cmn->p_tmp_param->kelo_nice_en : 0;
  tin.anchor_mid_linear = pipe->anchor_mid_linear;
  tin.is_bypass_ltm = flow->is_bypass_ltm;
  get_target(cmn, st, aitm, tin);
  // From here the state takes this frame's exposure index and brightness levels, so they are in
  // place when the state machine runs.
  st->ev_idx = ae->ev_idx_x1000;
  st->stt = st->avgy_mid;
  st->stt0 = st->avgy_dark;
  st->stt1 = st->avgy_bright;
  st->ev_idx_prev2 = ae->pre_pre_ev_idx_x1000;
  st->sat_compensate_mode = aitm[kAitmSatCompensate];
  st->use_camera_extrinsic = aitm[kAitmUseExtrinsic];
  AEU_LOGC(cmn, "sat_compensate_mode: %d, use_camera_extrinsic:%d\n", st->sat_compensate_mode,
           st->use_camera_extrinsic);

  kvllite_cg_sm_in_t sm{};
  sm.db_action = in->dbkey->db_action;
  sm.db_fps = in->dbkey->db_fps;
  sm.pipe_word236 = pipe->rsv235[1];
  sm.anchor_mid_linear = pipe->anchor_mid_linear;
  sm.sat_cam_ev_diff = ae->sat_different_cam_ev_diff_lnr;
  sm.user_ratio_x100 = crop->total_user_ratio;
  sm.zoom[0] = crop->sensor_ratio;
  sm.zoom[1] = crop->p1_ratio;
  sm.zoom[2] = crop->p2_ratio;
  sm.zoom[3] = crop->total_ratio;
  sm.roi.master = fov_win(pipe->rt_fov_algin.master_fov_win);
  sm.roi.slave = fov_win(pipe->rt_fov_algin.slave_fov_win);
  sm.roi.kvl_x0 = crop->fov_x_start;
  sm.roi.kvl_y0 = crop->fov_y_start;
  sm.roi.kvl_w = crop->fov_width;
  sm.roi.kvl_h = crop->fov_height;
  sm.roi.map = stat->kvlso;
  sm.roi.map_wd = stat->kvlso_wd;
  sm.roi.map_ht = stat->kvlso_ht;
  cg_state_machine_run(cmn, st, aitm, flow, sm);
  // Order matters from here: the anchor is adjusted after the state machine, and cal_fgt_bgt then
  // derives the thresholds from it.
  CG_anchor_postprocess(cmn, st, aitm, crop->total_user_ratio);
  cal_fgt_bgt(cmn, st, aitm, flow->is_bypass_ltm);
  fill_result(st, out);
  // Has to follow fill_result, which would otherwise overwrite the fixed values with the computed
  // ones.
  if (aitm[KVLLITE_AITM_OFF] != 0) switch_AITM_off(cmn, st, out);
  AEU_LOGC(cmn, "DWG out: FGT=%d, BGT=%d, FGT_BGT_AVG=%d\n", out->FGT, out->BGT, out->FGT_BGT_AVG);
}

void kvllite_init_fwdwg(kvllite_cmn_t* /*cmn*/, kvllite_cg_state_t* /*state*/, const kvllite_dwg_in_t* /*in*/,
                        kvllite_dwg_out_block_t* /*out*/, const kvllite_flow_info_t* /*flow*/) {}

void kvllite_calc_fwdwg(kvllite_cmn_t* cmn, kvllite_cg_state_t* state, const kvllite_dwg_in_t* in,
                        kvllite_dwg_out_block_t* out, const kvllite_flow_info_t* flow) {
  // Without these pointers there is nowhere to write a result or no flow to follow, so the call
  // returns with nothing changed.
  if (cmn == nullptr || state == nullptr || out == nullptr || out->dwg_out == nullptr || flow == nullptr) return;
  kvllite_dwg_out_t* res = out->dwg_out;
  AEU_BANNER_BEGIN();
  // One missing slot is enough to give up the computation. The result then gets the AITM-off
  // values, while its remaining fields keep what they held.
  if (in == nullptr || in->ae == nullptr || in->pipe == nullptr || in->metering == nullptr || in->stat == nullptr ||
      in->crop == nullptr || in->dbkey == nullptr) {
    AEU_LOGC(cmn, "[precheck_cg] CG input pointer NULL\n");
    switch_AITM_off(cmn, state, res);
    return;
  }
  AEU_LOGC(cmn,
           "[precheck_cg] lv/ev_idx/kvlso/kvlso_wd/kvlso_ht/kvl_width/kvl_height/crop_x_width/crop_y_height/"
           "crop_x_start/crop_y_start/db_action/db_fps\n");
  AEU_LOGC(cmn, "[precheck_cg] %d/%d/%p/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d\n", in->ae->lv, in->ae->ev_idx_x1000,
           static_cast<const void*>(in->stat->kvlso), static_cast<int32_t>(in->stat->kvlso_wd),
           static_cast<int32_t>(in->stat->kvlso_ht), in->crop->kvl_width, in->crop->kvl_height,
           in->crop->crop_x_width, in->crop->crop_y_height, in->crop->crop_x_start, in->crop->crop_y_start,
           static_cast<int32_t>(in->dbkey->db_action), static_cast<int32_t>(in->dbkey->db_fps));
  // Logged before the computation, so these are the cross values as they stood on entry.
  const kvllite_cg_cross_data_t& x = state->cross;
  AEU_LOGC(cmn,
           "[precheck_cg_dc] ev_idx:%d/target_s:%.2f/step:%d/scene_change:%d/ev_idx_start:%d/stt:%d/stt_start:%d/"
           "anchor:%.2f/stt0_start:%d/stt1_start:%d/avg_brightness:%d/\n",
           x.ev_idx, static_cast<double>(x.target_s), x.step, x.scene_change, x.ev_idx_start, x.stt, x.stt_start,
           static_cast<double>(x.anchor), x.stt0_start, x.stt1_start, x.avg_brightness);
  // A dip0 call is bypassed only if AITM or CSTM is enabled; the result block is then not touched.
  // With both disabled, a dip0 call computes like any other.
  if (flow->is_dip0_call != 0u && (flow->aitm_enable != 0u || flow->cstm_enable != 0u)) {
    AEU_LOGC(cmn, "DIP0 call CG, bypass CG\n");
  } else {
    action_normal(cmn, state, in, res, flow);
  }
  cg_prints(state);
  AEU_BANNER_END();
}
