// CSCE20 target: the register-value record of the CSCE20 block (packed by the
// harrier and merlin KVL images, the exif record and the CSKVLPRE image), the
// pass's persistent CSCE20 work record, the ten-pointer input table, and the
// per-layer dispatch that fills them.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_prepro_stat_t;
struct kvllite_prepro_crop_t;
struct kvllite_prepro_pipe_t;
struct kvllite_prepro_metering_t;
struct kvllite_prepro_aiseg_t;
struct kvllite_prepro_ae_t;
struct kvllite_prepro_yuv_stat_t;
struct kvllite_cae_out_t;
struct kvllite_local_normal_out_t;
struct kvllite_dwg_out_t;

inline constexpr int KVLLITE_CSCE20_KNOTS = 9;        // luma-modulation axes
inline constexpr int KVLLITE_CSCE20_ITV = 8;          // their reciprocal intervals
inline constexpr int KVLLITE_CSCE20_LAYERS = 10;      // per-scale-layer slots, scale index 0..9
inline constexpr int KVLLITE_CSCE20_AIMAP_ROWS = 36;
inline constexpr int KVLLITE_CSCE20_AIMAP_COLS = 48;
inline constexpr int KVLLITE_CSCE20_AIMAP_CELLS = KVLLITE_CSCE20_AIMAP_ROWS * KVLLITE_CSCE20_AIMAP_COLS;
inline constexpr int KVLLITE_CSCE20_EXP_KNOTS = 17;
inline constexpr int KVLLITE_CSCE20_EXP_LUT = 129;
inline constexpr int KVLLITE_CSCE20_DT_POINTS = 257;  // domain transfer curve samples
inline constexpr int KVLLITE_CSCE20_AXIS33 = 33;
inline constexpr int KVLLITE_CSCE20_LUT17 = 17;
inline constexpr int KVLLITE_CSCE20_VAR_KNOTS = 4;

// One PBC segment range: HI/LO bounds per channel in 8-bit levels, SLP the
// third byte stored with each pair.
struct kvllite_csce20_segm_range_t {
  int32_t Y_HI, Y_LO, Y_SLP;
  int32_t U_HI, U_LO, U_SLP;
  int32_t V_HI, V_LO, V_SLP;
};
static_assert(sizeof(kvllite_csce20_segm_range_t) == 36);

// One PBC segment gain quadruple.
struct kvllite_csce20_segm_gain_t {
  int32_t GAIN_HI, GAIN_LO, GAIN_SLP, GAIN;
};
static_assert(sizeof(kvllite_csce20_segm_gain_t) == 16);

// The target record: 2,849 words in a fixed order, dumped whole. Word offsets
// in the trailing comments.
struct kvllite_csce20_target_t {
  int32_t KVL_D1A_MRGAC_LUMA_MOD_X[KVLLITE_CSCE20_KNOTS];              // 0
  int32_t KVL_D1A_MRGAC_LUMA_MOD_X_INV_ITV[KVLLITE_CSCE20_ITV];        // 9
  int32_t rsv17;                                                       // 17
  int32_t KVL_D1A_MRGAC2_LUMA_MOD_X[KVLLITE_CSCE20_KNOTS];             // 18
  int32_t KVL_D1A_MRGAC2_LUMA_MOD_X_INV_ITV[KVLLITE_CSCE20_ITV];       // 27
  int32_t rsv35;                                                       // 35
  int32_t KVL_D1A_MRGAC_LUMA_MOD_POS_Y[KVLLITE_CSCE20_KNOTS];          // 36
  int32_t KVL_D1A_MRGAC_LUMA_MOD_NEG_Y[KVLLITE_CSCE20_KNOTS];          // 45
  int32_t KVL_D1A_LF_LUMA_MOD_Y[KVLLITE_CSCE20_KNOTS];                 // 54
  int32_t KVL_D1A_LF_LUMA_MOD_X[KVLLITE_CSCE20_KNOTS];                 // 63
  int32_t KVL_D1A_LF_LUMA_MOD_X_INV_ITV[KVLLITE_CSCE20_ITV];           // 72
  int32_t rsv80;                                                       // 80
  int32_t KVL_D1A_VAR_FN_LUMA_MOD_X[KVLLITE_CSCE20_KNOTS];             // 81
  int32_t KVL_D1A_VAR_FN_LUMA_MOD_Y[KVLLITE_CSCE20_KNOTS];             // 90
  int32_t KVL_D1A_VAR_FN_LUMA_MOD_X_INV_ITV[KVLLITE_CSCE20_ITV];       // 99
  int32_t rsv107;                                                      // 107
  int32_t KVL_D1A_MRGAC3_LUMA_MOD_X[KVLLITE_CSCE20_KNOTS];             // 108
  int32_t KVL_D1A_MRGAC3_LUMA_MOD_X_INV_ITV[KVLLITE_CSCE20_ITV];       // 117
  int32_t rsv125;                                                      // 125
  int32_t luma_mod_y3[KVLLITE_CSCE20_KNOTS];                           // 126: never written
  int32_t luma_act[KVLLITE_CSCE20_LUT17];                              // 135
  kvllite_csce20_segm_range_t KVL_SEGM1;                               // 152
  kvllite_csce20_segm_range_t KVL_SEGM2;                               // 161
  kvllite_csce20_segm_range_t KVL_SEGM3;                               // 170
  int32_t FW_KVL_PREF1_EN[KVLLITE_CSCE20_LAYERS];                      // 179
  int32_t FW_KVL_PREF2_EN[KVLLITE_CSCE20_LAYERS];                      // 189
  kvllite_csce20_segm_gain_t KVL_SEGM1_GAIN;                           // 199
  kvllite_csce20_segm_gain_t KVL_SEGM2_GAIN;                           // 203
  kvllite_csce20_segm_gain_t KVL_SEGM3_GAIN;                           // 207
  int32_t ai_map[KVLLITE_CSCE20_AIMAP_ROWS][KVLLITE_CSCE20_AIMAP_COLS]; // 211: 64 = AC gain 1x
  int32_t lut_exp_x[KVLLITE_CSCE20_EXP_KNOTS];                         // 1939
  int32_t lut_exp_y[KVLLITE_CSCE20_EXP_KNOTS];                         // 1956
  int32_t x_diff_value[KVLLITE_CSCE20_EXP_KNOTS - 1];                  // 1973: Q16
  int32_t appro_curve_y[KVLLITE_CSCE20_DT_POINTS];                     // 1989
  int32_t LUT_EXP_NEG[KVLLITE_CSCE20_EXP_LUT];                         // 2246: Q12
  int32_t LUT_EXP_POS[KVLLITE_CSCE20_EXP_LUT];                         // 2375
  int32_t lut_exp_extra;                                               // 2504: never written
  int32_t rsv2505[131];                                                // 2505
  int32_t var_lut_x[KVLLITE_CSCE20_LAYERS][KVLLITE_CSCE20_VAR_KNOTS];  // 2636
  int32_t var_lut_y[KVLLITE_CSCE20_LAYERS][KVLLITE_CSCE20_VAR_KNOTS];  // 2676
  int32_t KVL_D1A_LTF_VAR_MULTIPLIER[KVLLITE_CSCE20_LAYERS][3];        // 2716
  int32_t halo_free_ac_sigma[KVLLITE_CSCE20_LAYERS];                   // 2746
  int32_t perfect_ac_sigma;                                            // 2756
  int32_t halo_free_ac_factor[KVLLITE_CSCE20_LAYERS];                  // 2757
  int32_t perfect_ac_factor;                                           // 2767
  int32_t halo_free_ac_mod[KVLLITE_CSCE20_LAYERS];                     // 2768
  int32_t perfect_ac_mod;                                              // 2778
  int32_t rsv2779[20];                                                 // 2779
  int32_t ai_gain_mrg;                                                 // 2799
  int32_t ltf_mux[2];                                                  // 2800
  int32_t lf_face_gain;                                                // 2802
  int32_t ac_gn[KVLLITE_CSCE20_LAYERS];                                // 2803
  int32_t ltf_var_aux;                                                 // 2813
  int32_t KVL_dbg_MRGAC_LUMA_MOD_Max_POS_Y[KVLLITE_CSCE20_KNOTS];      // 2814
  int32_t KVL_dbg_MRGAC_LUMA_MOD_Max_NEG_Y[KVLLITE_CSCE20_KNOTS];      // 2823
  int32_t x_axis[KVLLITE_CSCE20_LUT17];                                // 2832
};

#define KVLLITE_CSCE20_TGT_WORD(f, w) static_assert(offsetof(kvllite_csce20_target_t, f) == 4u * (w), #f)
KVLLITE_CSCE20_TGT_WORD(KVL_D1A_MRGAC_LUMA_MOD_X_INV_ITV, 9);
KVLLITE_CSCE20_TGT_WORD(KVL_D1A_MRGAC2_LUMA_MOD_X, 18);
KVLLITE_CSCE20_TGT_WORD(KVL_D1A_MRGAC_LUMA_MOD_POS_Y, 36);
KVLLITE_CSCE20_TGT_WORD(KVL_D1A_LF_LUMA_MOD_Y, 54);
KVLLITE_CSCE20_TGT_WORD(KVL_D1A_LF_LUMA_MOD_X, 63);
KVLLITE_CSCE20_TGT_WORD(KVL_D1A_VAR_FN_LUMA_MOD_X, 81);
KVLLITE_CSCE20_TGT_WORD(KVL_D1A_VAR_FN_LUMA_MOD_X_INV_ITV, 99);
KVLLITE_CSCE20_TGT_WORD(KVL_D1A_MRGAC3_LUMA_MOD_X, 108);
KVLLITE_CSCE20_TGT_WORD(luma_mod_y3, 126);
KVLLITE_CSCE20_TGT_WORD(luma_act, 135);
KVLLITE_CSCE20_TGT_WORD(KVL_SEGM1, 152);
KVLLITE_CSCE20_TGT_WORD(KVL_SEGM3, 170);
KVLLITE_CSCE20_TGT_WORD(FW_KVL_PREF1_EN, 179);
KVLLITE_CSCE20_TGT_WORD(FW_KVL_PREF2_EN, 189);
KVLLITE_CSCE20_TGT_WORD(KVL_SEGM1_GAIN, 199);
KVLLITE_CSCE20_TGT_WORD(KVL_SEGM3_GAIN, 207);
KVLLITE_CSCE20_TGT_WORD(ai_map, 211);
KVLLITE_CSCE20_TGT_WORD(lut_exp_x, 1939);
KVLLITE_CSCE20_TGT_WORD(lut_exp_y, 1956);
KVLLITE_CSCE20_TGT_WORD(x_diff_value, 1973);
KVLLITE_CSCE20_TGT_WORD(appro_curve_y, 1989);
KVLLITE_CSCE20_TGT_WORD(LUT_EXP_NEG, 2246);
KVLLITE_CSCE20_TGT_WORD(LUT_EXP_POS, 2375);
KVLLITE_CSCE20_TGT_WORD(lut_exp_extra, 2504);
KVLLITE_CSCE20_TGT_WORD(var_lut_x, 2636);
KVLLITE_CSCE20_TGT_WORD(var_lut_y, 2676);
KVLLITE_CSCE20_TGT_WORD(KVL_D1A_LTF_VAR_MULTIPLIER, 2716);
KVLLITE_CSCE20_TGT_WORD(halo_free_ac_sigma, 2746);
KVLLITE_CSCE20_TGT_WORD(perfect_ac_sigma, 2756);
KVLLITE_CSCE20_TGT_WORD(halo_free_ac_factor, 2757);
KVLLITE_CSCE20_TGT_WORD(halo_free_ac_mod, 2768);
KVLLITE_CSCE20_TGT_WORD(perfect_ac_mod, 2778);
KVLLITE_CSCE20_TGT_WORD(ai_gain_mrg, 2799);
KVLLITE_CSCE20_TGT_WORD(ltf_mux, 2800);
KVLLITE_CSCE20_TGT_WORD(lf_face_gain, 2802);
KVLLITE_CSCE20_TGT_WORD(ac_gn, 2803);
KVLLITE_CSCE20_TGT_WORD(ltf_var_aux, 2813);
KVLLITE_CSCE20_TGT_WORD(KVL_dbg_MRGAC_LUMA_MOD_Max_POS_Y, 2814);
KVLLITE_CSCE20_TGT_WORD(KVL_dbg_MRGAC_LUMA_MOD_Max_NEG_Y, 2823);
KVLLITE_CSCE20_TGT_WORD(x_axis, 2832);
#undef KVLLITE_CSCE20_TGT_WORD
static_assert(sizeof(kvllite_csce20_target_t) == 2849u * 4u);
static_assert(sizeof(kvllite_csce20_target_t) == 11396u);

// PBC parameter block, rewritten with fixed values on every bottom layer.
struct kvllite_csce20_pbc_t {
  int32_t FW_KVL_CSMCS_EN;      // 0 forces the default path
  int32_t yuv_range_mode;       // 0 layer min/max words, 1 histogram percentiles
  int32_t range_expand_pct_y;
  int32_t range_expand_pct_u;
  int32_t range_expand_pct_v;
  int32_t SEGM3_HIST_PCT[6];    // LO Y, UP Y, LO U, UP U, LO V, UP V (layer l1)
  int32_t SEGM2_HIST_PCT[6];    // layer l4
  int32_t SEGM1_HIST_PCT[6];    // layer l5
  int32_t FW_KVL_PREF1_EN[KVLLITE_CSCE20_LAYERS];
  int32_t FW_KVL_PREF2_EN[KVLLITE_CSCE20_LAYERS];
  int32_t FW_KVL_PREF3_EN[KVLLITE_CSCE20_LAYERS];  // logged only
  kvllite_csce20_segm_gain_t KVL_SEGM1_GAIN;
  kvllite_csce20_segm_gain_t KVL_SEGM2_GAIN;
  kvllite_csce20_segm_gain_t KVL_SEGM3_GAIN;        // logged only
};
static_assert(sizeof(kvllite_csce20_pbc_t) == 65u * 4u);

// Tuning words snapshotted from the aice group on every bottom layer, in the
// order the later steps read them.
struct kvllite_csce20_aice_snap_t {
  int32_t KVL_D1A_LF_LUMA_MOD_Y_base[KVLLITE_CSCE20_KNOTS];
  int32_t KVL_D1A_MRGAC_LUMA_MOD_POS_Y_base[KVLLITE_CSCE20_KNOTS];
  int32_t KVL_D1A_MRGAC_LUMA_MOD_NEG_Y_base[KVLLITE_CSCE20_KNOTS];
  int32_t ltf_var_aux;
  int32_t halo_free_ac_sigma_lut[6];
  int32_t perfect_ac_sigma;
  int32_t halo_free_ac_factor_lut[6];
  int32_t perfect_ac_factor;
  int32_t halo_free_ac_mod_lut[6];
  int32_t perfect_ac_mod;
  int32_t var_lut_x[KVLLITE_CSCE20_LAYERS][KVLLITE_CSCE20_VAR_KNOTS];
  int32_t var_lut_y[KVLLITE_CSCE20_LAYERS][KVLLITE_CSCE20_VAR_KNOTS];
  int32_t ai_gain_mrg;
  int32_t lf_face_gain;
  int32_t ltf_mux[2];
  int32_t precision;
  int32_t gma;  // gamma x 1000
  int32_t pbc_mode;
  int32_t pbc_group1[9];
  int32_t pbc_group2[9];
};
static_assert(sizeof(kvllite_csce20_aice_snap_t) == 154u * 4u);

// The pass's persistent CSCE20 work record (22,888 bytes; the dip entry copies
// it whole between passes, so its layout is shared by dip0, dip2 and dip3).
struct kvllite_csce20_state_t {
  uint32_t dump_words[2];  // the worker's dump records; no CSCE20 step writes them
  int32_t aiseg_ratio_map[3][KVLLITE_CSCE20_AIMAP_ROWS][KVLLITE_CSCE20_AIMAP_COLS];  // Q10
  int32_t luma_act_curve_x[3];
  int32_t luma_act_curve_y[3];
  int32_t luma_act_curve_slope[2];
  int32_t FW_KVL_CSCE10_REF_LTM;
  int32_t luma_act_mode;
  kvllite_csce20_pbc_t pbc_t;
  int32_t lut_exp_x[KVLLITE_CSCE20_EXP_KNOTS];
  int32_t lut_exp_y[KVLLITE_CSCE20_EXP_KNOTS];
  int32_t zero9[9];  // always written as 0
  int32_t ac_gn_lut[6];
  kvllite_csce20_aice_snap_t aice;
  double log_norm_ratio;
  int32_t ltm_x_33[KVLLITE_CSCE20_AXIS33];
  int32_t iltm_x_33[KVLLITE_CSCE20_AXIS33];
  int32_t iltm_y_33[KVLLITE_CSCE20_AXIS33];
  int32_t iltm_x_33_inv_itv[KVLLITE_CSCE20_AXIS33 - 1];
  int32_t iltm_y_33_log[KVLLITE_CSCE20_AXIS33];
  int32_t FGT;
  int32_t BGT;
  int32_t FGT_BGT_AVG;
  int32_t DR;
  int32_t dl_sigma[KVLLITE_CSCE20_LAYERS];
  int32_t dl_factor[KVLLITE_CSCE20_LAYERS];
  int32_t dl_mod[KVLLITE_CSCE20_LAYERS];
  int32_t dl_acgn[KVLLITE_CSCE20_LAYERS];
  uint8_t rsv22696[192];  // to the region size the pipeline fixed
};
static_assert(offsetof(kvllite_csce20_state_t, aiseg_ratio_map) == 8);
static_assert(offsetof(kvllite_csce20_state_t, luma_act_curve_x) == 4u * 5186u);
static_assert(offsetof(kvllite_csce20_state_t, pbc_t) == 4u * 5196u);
static_assert(offsetof(kvllite_csce20_state_t, lut_exp_x) == 4u * 5261u);
static_assert(offsetof(kvllite_csce20_state_t, ac_gn_lut) == 4u * 5304u);
static_assert(offsetof(kvllite_csce20_state_t, aice) == 4u * 5310u);
static_assert(offsetof(kvllite_csce20_state_t, log_norm_ratio) == 21856u);
static_assert(offsetof(kvllite_csce20_state_t, ltm_x_33) == 21864u);
static_assert(offsetof(kvllite_csce20_state_t, FGT) == 22520u);
static_assert(offsetof(kvllite_csce20_state_t, dl_sigma) == 22536u);
static_assert(offsetof(kvllite_csce20_state_t, rsv22696) == 22696u);
static_assert(sizeof(kvllite_csce20_state_t) == 22888u);

// The ten input record pointers, in the workers' slot order.
struct kvllite_csce20_in_t {
  const kvllite_prepro_stat_t* in_stat;              // 0
  const kvllite_prepro_crop_t* in_crop;              // 1
  const kvllite_prepro_pipe_t* in_pipe;              // 2
  const kvllite_prepro_metering_t* in_metering;      // 3
  const kvllite_prepro_aiseg_t* in_aiseg;            // 4
  const kvllite_prepro_ae_t* in_ae;                  // 5: read by nobody
  const kvllite_prepro_yuv_stat_t* in_yuvstat_rec;   // 6: the 24-byte record; null in dip2
  const kvllite_cae_out_t* in_cae;                   // 7
  const kvllite_local_normal_out_t* in_local_normal; // 8: foreground; null in dip2
  const kvllite_dwg_out_t* in_dwg;                   // 9
};
static_assert(sizeof(kvllite_csce20_in_t) == 80);
static_assert(offsetof(kvllite_csce20_in_t, in_yuvstat_rec) == 48);
static_assert(offsetof(kvllite_csce20_in_t, in_dwg) == 72);

// Output table: entry 0 the pass's target record (dump tag 49).
struct kvllite_csce20_out_t {
  kvllite_csce20_target_t* out_target;
};
static_assert(sizeof(kvllite_csce20_out_t) == 8);

// Init hook: does nothing.
void kvllite_init_csce20(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                         kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);

// Once per scale layer: the state refresh on the bottom layer, the luma
// modulation Y values and AI map on layer 1, the layer's LTF values always.
void kvllite_calc_csce20_target(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state,
                                const kvllite_csce20_in_t* in, kvllite_csce20_out_t* out,
                                const kvllite_flow_info_t* flow);

// Layer-1 steps, exposed for the tests.
void set_PACNACMOD_yaxis(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                         kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);
void set_AI_TONE_values(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                        kvllite_csce20_out_t* out, const kvllite_flow_info_t* flow);
