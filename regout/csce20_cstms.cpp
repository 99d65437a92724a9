/*
 * Fills the frame-wide part of the CSCE20 state and target from the DWG result, the aice tuning
 * words and the pipe's LTM axis. csce20_set_cstms_info drives it: thresholds, snapshot and
 * constants go into the state first, then the 33-point axes, then the transfer curve that is built
 * from those axes, and last the steps of the other modules. The order matters because the later
 * steps read the state, not the inputs. Inputs that are absent leave defaults or the values of an
 * earlier frame in place.
 */
#include "regout/csce20_cstms.h"

#include <cmath>
#include <cstddef>

#include "core/cmn.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"
#include "regout/csce20_common.h"
#include "regout/csce20_exp.h"
#include "regout/csce20_log.h"
#include "regout/csce20_luma_mod.h"
#include "regout/csce20_pbc.h"

// Knot spacing is 256 up to 2048, 512 up to 3072 and 1024 from there to 16384.
const int32_t kvllite_csce20_r24[24] = {0,    256,   512,   768,   1024,  1280,  1536,  1792,
                                        2048, 2560,  3072,  4096,  5120,  6144,  7168,  8192,
                                        9216, 10240, 11264, 12288, 13312, 14336, 15360, 16384};
// The first 23 points are the knots of kvllite_csce20_r24 up to 15360. The last ten divide the
// final segment: nine steps of 113 reach 16377, and a short step of 7 ends on 16384.
const int32_t kvllite_csce20_q33[33] = {0,     256,   512,   768,   1024,  1280,  1536,  1792,  2048,
                                        2560,  3072,  4096,  5120,  6144,  7168,  8192,  9216,  10240,
                                        11264, 12288, 13312, 14336, 15360, 15473, 15586, 15699, 15812,
                                        15925, 16038, 16151, 16264, 16377, 16384};

namespace {

constexpr int32_t kDwgDefaultThd = 4095;  // thresholds without a DWG result
constexpr int32_t kDwgDefaultDr = 1024;
constexpr int32_t kIltmRecipNum = 1048575;  // 2^20 - 1 scale of the ILTM reciprocal intervals
constexpr int32_t kDt10Max = 1023;          // 10-bit domains of the transfer curve
constexpr double kIltmLogBase = 1.0038;     // log step of iltm_y_33_log
constexpr int kIltmPts = 24;

// The aice words that the later steps read, copied into consecutive snapshot
// fields: {word offset inside the snapshot, first aice word, count}.
struct aice_copy_t {
  // Both sides of a copy are runs of 32-bit words, so a count above 1 relies on the snapshot
  // fields after the named one being declared in the order of the aice words.
  uint16_t snap_word;
  uint16_t aice_word;
  uint16_t count;
};
// Turns a field's byte offset into an index of 32-bit words, the unit snapshot_aice counts in.
#define SNAP_WORD(f) static_cast<uint16_t>(offsetof(kvllite_csce20_aice_snap_t, f) / 4u)
// Each row carries its own offsets, so rows need not ascend: 1104 stands before 1084. Aice words
// between the rows, such as 963 to 966, are not copied.
constexpr aice_copy_t kAiceSnapshot[] = {
    {SNAP_WORD(KVL_D1A_LF_LUMA_MOD_Y_base), 929, 9},
    {SNAP_WORD(KVL_D1A_MRGAC_LUMA_MOD_POS_Y_base), 938, 9},
    {SNAP_WORD(KVL_D1A_MRGAC_LUMA_MOD_NEG_Y_base), 947, 9},
    {SNAP_WORD(ltf_var_aux), 956, 1},
    {SNAP_WORD(halo_free_ac_sigma_lut), 957, 6},
    {SNAP_WORD(perfect_ac_sigma), 967, 1},
    {SNAP_WORD(halo_free_ac_factor_lut), 968, 6},
    {SNAP_WORD(perfect_ac_factor), 978, 1},
    {SNAP_WORD(halo_free_ac_mod_lut), 979, 6},
    {SNAP_WORD(perfect_ac_mod), 989, 1},
    {SNAP_WORD(var_lut_x), 990, 40},
    {SNAP_WORD(var_lut_y), 1030, 40},
    {SNAP_WORD(ai_gain_mrg), 1080, 2},
    {SNAP_WORD(ltf_mux), 1082, 2},
    {SNAP_WORD(precision), 1104, 2},
    {SNAP_WORD(pbc_mode), 1084, 1},
    {SNAP_WORD(pbc_group1), 1085, 9},
    {SNAP_WORD(pbc_group2), 1094, 9},
};
#undef SNAP_WORD

constexpr int32_t kLutExpX[KVLLITE_CSCE20_EXP_KNOTS] = {0,   64,  128, 192,  320,  384,  512,  576, 704,
                                                       832, 960, 1216, 1472, 1728, 2240, 2752, 3776};
constexpr int32_t kLutExpY[KVLLITE_CSCE20_EXP_KNOTS] = {1023, 961, 903, 848, 749, 703, 621, 583, 514,
                                                       454,  401, 312, 243, 189, 114, 69,  0};
// Ordered from the widest layer entry down, as by_width in the LTF step reads it: 28 for the four
// widest entries, 0 for the two narrowest.
constexpr int32_t kAcGnLut[6] = {28, 28, 28, 28, 0, 0};
constexpr int32_t kSegmGain[4] = {255, 0, 40, 16};
constexpr int32_t kSegmPct[6] = {0, 100, 0, 100, 0, 100};

void set_gain(kvllite_csce20_segm_gain_t& g) {
  g.GAIN_HI = kSegmGain[0];
  g.GAIN_LO = kSegmGain[1];
  g.GAIN_SLP = kSegmGain[2];
  g.GAIN = kSegmGain[3];
}

// Rewrites the constants on every call, whatever inputs are present. set_div_multiplier reads
// lut_exp_x and lut_exp_y from the state and set_ltf_regs reads ac_gn_lut, so this has to run
// before both.
void set_constants(kvllite_csce20_state_t* st) {
  const int32_t act_x[3] = {72, 96, 120};
  for (int i = 0; i < 3; ++i) {
    st->luma_act_curve_x[i] = act_x[i];
    st->luma_act_curve_y[i] = 16;
  }
  st->luma_act_curve_slope[0] = 0;
  st->luma_act_curve_slope[1] = 0;
  st->FW_KVL_CSCE10_REF_LTM = 1;
  st->luma_act_mode = 0;
  kvllite_csce20_pbc_t& p = st->pbc_t;
  p.FW_KVL_CSMCS_EN = 1;
  p.yuv_range_mode = 1;
  p.range_expand_pct_y = 5;
  p.range_expand_pct_u = 5;
  p.range_expand_pct_v = 5;
  for (int i = 0; i < 6; ++i) {
    p.SEGM3_HIST_PCT[i] = kSegmPct[i];
    p.SEGM2_HIST_PCT[i] = kSegmPct[i];
    p.SEGM1_HIST_PCT[i] = kSegmPct[i];
  }
  for (int i = 0; i < KVLLITE_CSCE20_LAYERS; ++i) {
    const int32_t en = (i < 2) ? 1 : 0;
    p.FW_KVL_PREF1_EN[i] = en;
    p.FW_KVL_PREF2_EN[i] = en;
    p.FW_KVL_PREF3_EN[i] = en;
  }
  set_gain(p.KVL_SEGM1_GAIN);
  set_gain(p.KVL_SEGM2_GAIN);
  set_gain(p.KVL_SEGM3_GAIN);
  for (int i = 0; i < KVLLITE_CSCE20_EXP_KNOTS; ++i) {
    st->lut_exp_x[i] = kLutExpX[i];
    st->lut_exp_y[i] = kLutExpY[i];
  }
  for (int32_t& z : st->zero9) z = 0;
  for (int i = 0; i < 6; ++i) st->ac_gn_lut[i] = kAcGnLut[i];
}

// With no aice block the snapshot keeps its earlier content, and later steps go on working from
// that.
void snapshot_aice(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* st) {
  if (cmn->p_param_using_aice == nullptr) return;
  const int32_t* aice = cmn->p_param_using_aice->w;
  int32_t* snap = reinterpret_cast<int32_t*>(&st->aice);
  for (const aice_copy_t& c : kAiceSnapshot)
    for (int i = 0; i < c.count; ++i) snap[c.snap_word + i] = aice[c.aice_word + i];
}

}  // namespace

// Returns before any work while the log gate is closed, so nothing else may depend on it. Each
// optional input is tested on its own; the state axes are printed even when this frame brought no
// DWG result, and then show the kept values.
void print_general_debug(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                         kvllite_csce20_out_t*, const kvllite_flow_info_t*) {
  if (!aeutil_log_gate_open()) return;
  if (in->in_pipe != nullptr) AEU_LOG_VALUES(cmn, "ltm_x_24:", in->in_pipe->ltm_x_axis, kIltmPts, "/");
  AEU_LOG_VALUES(cmn, "ltm_x_33:", state->ltm_x_33, KVLLITE_CSCE20_AXIS33, "/");
  AEU_LOG_VALUES(cmn, "iltm_x_33:", state->iltm_x_33, KVLLITE_CSCE20_AXIS33, "/");
  AEU_LOG_VALUES(cmn, "iltm_y_33:", state->iltm_y_33, KVLLITE_CSCE20_AXIS33, "/");
  if (in->in_cae != nullptr) {
    AEU_LOG_VALUES(cmn, "gtm_curve:", in->in_cae->cae_curve_fg, KVLLITE_CSCE20_LUT17, "/");
    AEU_LOG_VALUES(cmn, "gtm_curve_bg:", in->in_cae->cae_curve_bg, KVLLITE_CSCE20_LUT17, "/");
  }
  if (const kvllite_dwg_out_t* dwg = in->in_dwg; dwg != nullptr) {
    AEU_LOG_VALUES(cmn, "dwg_iltm_curve_x:", dwg->iltm_curve_x, kIltmPts, "/");
    AEU_LOG_VALUES(cmn, "dwg_iltm_curve_y:", dwg->iltm_curve_y, kIltmPts, "/");
    const int32_t thd[4] = {dwg->fgt, dwg->bgt, dwg->fgt_mod, dwg->bgt_mod};
    AEU_LOG_VALUES(cmn, "dwg_THD:", thd, 4, "/");
    AEU_LOG_VALUES(cmn, "hist_dwg_fgt:", &dwg->FGT, 1, "/");
    AEU_LOG_VALUES(cmn, "hist_dwg_bgt:", &dwg->BGT, 1, "/");
    AEU_LOG_VALUES(cmn, "hist_dwg_fgt_bgt_avg:", &dwg->FGT_BGT_AVG, 1, "/");
  }
  if (in->in_stat != nullptr) {
    // Samples every eighth histogram bin, 0, 8, ..., 128, not sums of eight.
    int32_t bins[KVLLITE_CSCE20_LUT17];
    for (int i = 0; i < KVLLITE_CSCE20_LUT17; ++i)
      bins[i] = static_cast<int32_t>(in->in_stat->gtm_luma_hist[8 * i]);
    AEU_LOG_VALUES(cmn, "glb_hist:", bins, KVLLITE_CSCE20_LUT17, "/");
  }
}

// Pairs the sRGB-encoded ILTM x knots with the log-encoded y knots, both on 0..1023, and samples
// the resulting polyline. It reads only the state axes, so these must be filled first. The y scale
// is relative to the last ILTM knot, gct; when gct is not positive, every y knot becomes 0.
void set_domain_trans_curve_register(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state,
                                     const kvllite_csce20_in_t*, kvllite_csce20_out_t* out,
                                     const kvllite_flow_info_t*) {
  constexpr int N = KVLLITE_CSCE20_AXIS33;
  const int32_t gct = state->iltm_y_33[N - 1];
  int32_t xs[N];
  int32_t ys[N];
  // The ILTM tail repeats its last knot: a knot equal to the one before has
  // the same encoding, so the power and log of each distinct knot run once.
  for (int k = 0; k < N; ++k) {
    if (k > 0 && state->iltm_x_33[k] == state->iltm_x_33[k - 1]) {
      xs[k] = xs[k - 1];
    } else {
      xs[k] = kvllite_csce20_srgb10(state->iltm_x_33[k]);
    }
    if (k > 0 && state->iltm_y_33[k] == state->iltm_y_33[k - 1]) {
      ys[k] = ys[k - 1];
    } else {
      const int32_t y = kvllite_csce20_log_scale(kDt10Max, state->iltm_y_33[k], gct);
      // The clamp catches knots above gct, whose scaled log would pass 1023.
      ys[k] = y < 0 ? 0 : (y > kDt10Max ? kDt10Max : y);
    }
  }
  xs[1] = static_cast<int32_t>((int64_t{xs[0]} + xs[2]) >> 1);  // 64-bit: knots of a restored DWG may be anything

  // Only the sample points 0, 4, ..., 1020, 1023 of the 1024-point curve are
  // kept, so only they are computed. The middle segment of x, the smallest
  // c in 1..N-3 with x < xs[c + 1], never falls as x grows (a knot above a
  // larger x is above a smaller one too), whatever order the knots are in:
  // one pointer walks it for the ascending samples.
  int c = 1;
  // Callers must pass x in ascending order, because c keeps its place between calls and never
  // moves back.
  const auto curve_at = [&](int32_t x) {
    int s;
    // Tested first, so everything from the last knot up uses the final segment. The DWG tail
    // repeats one knot, so that segment has zero width and the curve stays flat at the tail value.
    if (x >= xs[N - 1]) {
      s = N - 2;
    } else if (x <= xs[0] || x < xs[1]) {
      s = 0;
    } else {
      while (c <= N - 3 && x >= xs[c + 1]) ++c;
      s = c <= N - 3 ? c : N - 2;
    }
    // A zero-width segment yields its left y and avoids a division by zero. Otherwise the step is
    // cut toward zero: between (100, 200) and (104, 210), x = 101 gives 200 + 10 / 4 = 202.
    if (xs[s + 1] == xs[s]) return ys[s];
    const int64_t num = (int64_t{ys[s + 1]} - ys[s]) * (int64_t{x} - xs[s]);
    return static_cast<int32_t>(ys[s] + num / (int64_t{xs[s + 1]} - xs[s]));
  };
  kvllite_csce20_target_t* t = out->out_target;
  for (int j = 0; j < KVLLITE_CSCE20_DT_POINTS - 1; ++j) t->appro_curve_y[j] = curve_at(4 * j);
  t->appro_curve_y[KVLLITE_CSCE20_DT_POINTS - 1] = curve_at(kDt10Max);
  AEU_LOG_VALUES(cmn, "appro_curve_y[0:9]: ", &t->appro_curve_y[0], 10, ",");
  AEU_LOG_VALUES(cmn, "appro_curve_y[100:109]: ", &t->appro_curve_y[100], 10, ",");
  AEU_LOG_VALUES(cmn, "appro_curve_y[247:256]: ", &t->appro_curve_y[247], 10, ",");
}

// Runs the sub-steps in a fixed order. The DWG, pipe, CAE and statistics inputs may each be null
// here; what a missing DWG or pipe means for the state is decided in steps 1, 4 and 5.
void csce20_set_cstms_info(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                           kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow) {
  const kvllite_dwg_out_t* dwg = in->in_dwg;
  // 1. DWG thresholds.
  if (dwg != nullptr) {
    state->FGT = dwg->FGT;
    state->BGT = dwg->BGT;
    state->FGT_BGT_AVG = dwg->FGT_BGT_AVG;
    state->DR = dwg->lfctrs_dr_idx;  // the dynamic-range word after FGT_BGT_AVG
  } else {
    AEU_LOGC(cmn, "in_dwg is null, set default.\n");
    state->FGT = kDwgDefaultThd;
    state->BGT = kDwgDefaultThd;
    state->FGT_BGT_AVG = kDwgDefaultThd;
    state->DR = kDwgDefaultDr;
  }
  AEU_LOGC(cmn, "FGT: %d, BGT: %d, FGT_BGT_AVG: %d DR: %d\n", state->FGT, state->BGT, state->FGT_BGT_AVG, state->DR);
  // 2, 3. Tuning snapshot and fixed register constants.
  snapshot_aice(cmn, state);
  set_constants(state);
  // 4. The LTM axis on the 33-point query axis.
  if (in->in_pipe != nullptr) {
    for (int i = 0; i < KVLLITE_CSCE20_AXIS33; ++i)
      state->ltm_x_33[i] = lut_interp_int(kvllite_csce20_r24, in->in_pipe->ltm_x_axis, kvllite_csce20_q33[i], kIltmPts);
  } else {
    AEU_LOGC(cmn, "in_pipe is null, ltm_x_33 kept\n");
  }
  // 5. ILTM axes. Without a DWG result the previous frame's axes, log ratio
  // and transfer curve stay in force (zero before the first frame).
  if (dwg != nullptr) {
    for (int k = 0; k < KVLLITE_CSCE20_AXIS33; ++k) {
      // The DWG curve has 24 knots, so indices 23 to 32 all take knot 23.
      const int s = k < kIltmPts - 1 ? k : kIltmPts - 1;
      state->iltm_x_33[k] = dwg->iltm_curve_x[s];
      state->iltm_y_33[k] = dwg->iltm_curve_y[s];
    }
    for (int k = 0; k < KVLLITE_CSCE20_AXIS33 - 1; ++k) {
      int64_t d = int64_t{state->iltm_x_33[k + 1]} - state->iltm_x_33[k];
      // The repeated tail knots differ by 0; dividing by 1 instead gives them the full 1048575.
      // Knots 256 apart give 1048575 / 256 = 4095, cut from 4095.99.
      if (d == 0) d = 1;
      state->iltm_x_33_inv_itv[k] = static_cast<int32_t>(kIltmRecipNum / d);
    }
    const int32_t gct = state->iltm_y_33[KVLLITE_CSCE20_AXIS33 - 1];
    // Dividing by this changes a base-2 log to base 1.0038: y = 1023 has log2(1024) = 10 and
    // becomes 1827.
    const double log_base = std::log2(kIltmLogBase);
    for (int k = 0; k < KVLLITE_CSCE20_AXIS33; ++k) {
      const int64_t y1 = int64_t{state->iltm_y_33[k]} + 1;
      state->iltm_y_33_log[k] =
          (gct <= 0 || y1 <= 0) ? 0 : kvllite_sat_f2i(std::log2(static_cast<double>(y1)) / log_base);
    }
  } else {
    AEU_LOGC(cmn, "in_dwg is null, previous iltm axes, log_norm_ratio and appro_curve_y kept\n");
  }
  // 6. Debug lines.
  print_general_debug(cmn, state, in, out, flow);
  if (dwg != nullptr) {
    // 7. Log normalisation: 1.0 whenever the ILTM end point is positive; the
    // exp tables take their degenerate values otherwise.
    state->log_norm_ratio = (state->iltm_y_33[KVLLITE_CSCE20_AXIS33 - 1] > 0) ? 1.0 : 0.0;
    // 8. Domain transfer curve.
    set_domain_trans_curve_register(cmn, state, in, out, flow);
  }
  // 9..14.
  set_PACNACMOD_xaxis(cmn, state, in, out, flow);
  set_AI_Face_Mod(cmn, state, in, out, flow);
  set_luma_act(cmn, state, in, out, flow);
  set_KVLPBC_values(cmn, state, in->in_yuvstat_rec, &out->out_target, flow);
  // These two read values settled above: the exp knots from set_constants, and the ILTM end point,
  // log_norm_ratio and aice snapshot. Moving them earlier would build tables from the previous
  // frame's state.
  set_div_multiplier(cmn, state, in, out, flow);
  set_ac2g(cmn, state, in, out, flow);
}
