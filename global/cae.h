// CAE stage: the 17-point global target curves of the foreground and the
// background layer, from the tone anchors and curves the AE and LTM stages
// publish in the pipe record, with the log-domain copy the register fills
// read. Its records are dumped whole (tags 46, 92, 80), so their layouts are
// fixed here.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_prepro_ae_t;
struct kvllite_prepro_pipe_t;
struct kvllite_prepro_metering_t;
struct kvllite_prepro_stat_t;
struct kvllite_prepro_crop_t;
struct kvllite_prepro_fd_t;
struct kvllite_dwg_out_t;
struct kvllite_local_stat_t;

inline constexpr int32_t KVLLITE_CAE_PT_NUM = 17;    // points of the target curves
inline constexpr int32_t KVLLITE_CAE_UNI_MAX = 145;  // largest uni curve layout
inline constexpr int32_t KVLLITE_CAE_ANCHOR_NUM = 6;  // 0, dark, mid, bright, end, ATC sixth
inline constexpr int32_t KVLLITE_CAE_CUST_ANCHOR_NUM = 5;

// Input block, in the worker's slot order. The older family leaves the face
// record and the DWG result null, dip2 the face record (and possibly AE).
struct kvllite_cae_in_t {
  const kvllite_prepro_metering_t* metering;
  const kvllite_prepro_pipe_t* pipe;
  const kvllite_prepro_fd_t* fd;
  const kvllite_prepro_stat_t* stat;
  const kvllite_dwg_out_t* dwg_out;
  const kvllite_prepro_crop_t* crop;
  const kvllite_prepro_ae_t* ae;
};
static_assert(sizeof(kvllite_cae_in_t) == 7 * 8);
static_assert(offsetof(kvllite_cae_in_t, metering) == 0);
static_assert(offsetof(kvllite_cae_in_t, pipe) == 8);
static_assert(offsetof(kvllite_cae_in_t, fd) == 16);
static_assert(offsetof(kvllite_cae_in_t, stat) == 24);
static_assert(offsetof(kvllite_cae_in_t, dwg_out) == 32);
static_assert(offsetof(kvllite_cae_in_t, crop) == 40);
static_assert(offsetof(kvllite_cae_in_t, ae) == 48);

// The global target curve record (dump tag 46). Fields a frame does not
// write keep their value.
struct kvllite_cae_out_t {
  int32_t cae_curve_fg[KVLLITE_CAE_PT_NUM];
  int32_t cae_curve_bg[KVLLITE_CAE_PT_NUM];
  int32_t cae_curve_fg_copy[KVLLITE_CAE_PT_NUM];
  int32_t cae_curve_axis[KVLLITE_CAE_PT_NUM];
  int32_t bg_bright_anchor_x_gma;
  int32_t bg_bright_anchor_y_gma;
  uint8_t cust_fg_en;
  uint8_t reserved_281[3];
  int32_t cust_fg_mt_x;
  int32_t cust_fg_bt_x;
  int32_t cust_fg_mt_y;
  int32_t cust_fg_bt_y;
  uint8_t cust_bg_en;
  uint8_t reserved_301[3];
  int32_t cust_bg_mt_x;
  int32_t cust_bg_bt_x;
  int32_t cust_bg_mt_y;
  int32_t cust_bg_bt_y;
  int32_t cae_curve_log[KVLLITE_CAE_PT_NUM];
  uint32_t is_bce_bg;  // block-curve layer, written by the workers only
  int32_t uni_curve_x[KVLLITE_CAE_UNI_MAX];
  int32_t uni_curve_y[KVLLITE_CAE_UNI_MAX];
  int32_t bin_num;
  int32_t bin_num_bg;
  int32_t uni_curve_x_bg[KVLLITE_CAE_UNI_MAX];
  int32_t uni_curve_y_bg[KVLLITE_CAE_UNI_MAX];
  int32_t face_lnr_gain;
  int32_t action_taken;
};
static_assert(sizeof(kvllite_cae_out_t) == 2728);
static_assert(offsetof(kvllite_cae_out_t, cae_curve_bg) == 68);
static_assert(offsetof(kvllite_cae_out_t, cae_curve_fg_copy) == 136);
static_assert(offsetof(kvllite_cae_out_t, cae_curve_axis) == 204);
static_assert(offsetof(kvllite_cae_out_t, bg_bright_anchor_x_gma) == 272);
static_assert(offsetof(kvllite_cae_out_t, bg_bright_anchor_y_gma) == 276);
static_assert(offsetof(kvllite_cae_out_t, cust_fg_en) == 280);
static_assert(offsetof(kvllite_cae_out_t, cust_fg_mt_x) == 284);
static_assert(offsetof(kvllite_cae_out_t, cust_fg_bt_x) == 288);
static_assert(offsetof(kvllite_cae_out_t, cust_fg_mt_y) == 292);
static_assert(offsetof(kvllite_cae_out_t, cust_fg_bt_y) == 296);
static_assert(offsetof(kvllite_cae_out_t, cust_bg_en) == 300);
static_assert(offsetof(kvllite_cae_out_t, cust_bg_mt_x) == 304);
static_assert(offsetof(kvllite_cae_out_t, cust_bg_bt_x) == 308);
static_assert(offsetof(kvllite_cae_out_t, cust_bg_mt_y) == 312);
static_assert(offsetof(kvllite_cae_out_t, cust_bg_bt_y) == 316);
static_assert(offsetof(kvllite_cae_out_t, cae_curve_log) == 320);
static_assert(offsetof(kvllite_cae_out_t, is_bce_bg) == 388);
static_assert(offsetof(kvllite_cae_out_t, uni_curve_x) == 392);
static_assert(offsetof(kvllite_cae_out_t, uni_curve_y) == 972);
static_assert(offsetof(kvllite_cae_out_t, bin_num) == 1552);
static_assert(offsetof(kvllite_cae_out_t, bin_num_bg) == 1556);
static_assert(offsetof(kvllite_cae_out_t, uni_curve_x_bg) == 1560);
static_assert(offsetof(kvllite_cae_out_t, uni_curve_y_bg) == 2140);
static_assert(offsetof(kvllite_cae_out_t, face_lnr_gain) == 2720);
static_assert(offsetof(kvllite_cae_out_t, action_taken) == 2724);

// Output pointer block: the CAE record and the local statistics (null in dip2).
struct kvllite_cae_out_block_t {
  kvllite_cae_out_t* cae_out;
  kvllite_local_stat_t* local_stat;
};
static_assert(sizeof(kvllite_cae_out_block_t) == 16);

// Customization block of one layer.
struct kvllite_cae_cust_t {
  uint8_t cust_en;  // set once customization ran for the layer; never cleared here
  uint8_t reserved_1[3];
  uint32_t cust_mode;
  int32_t tone_lnr[3];     // dark, mid, bright x: linear as copied, gamma after anchor_process
  int32_t tone_th_lnr[3];  // dark, mid, bright y: likewise
  uint8_t reserved_32[724];
  int32_t cust_result_curve[KVLLITE_CAE_PT_NUM];
  int32_t anchorX[KVLLITE_CAE_CUST_ANCHOR_NUM];
  int32_t anchorY[KVLLITE_CAE_CUST_ANCHOR_NUM];
};
static_assert(sizeof(kvllite_cae_cust_t) == 864);
static_assert(offsetof(kvllite_cae_cust_t, cust_mode) == 4);
static_assert(offsetof(kvllite_cae_cust_t, tone_lnr) == 8);
static_assert(offsetof(kvllite_cae_cust_t, tone_th_lnr) == 20);
static_assert(offsetof(kvllite_cae_cust_t, reserved_32) == 32);
static_assert(offsetof(kvllite_cae_cust_t, cust_result_curve) == 756);
static_assert(offsetof(kvllite_cae_cust_t, anchorX) == 824);
static_assert(offsetof(kvllite_cae_cust_t, anchorY) == 844);

// The CAE stage's persistent state (dump tag 92); the local statistics own
// its tail from byte 2388.
struct kvllite_cae_state_t {
  int32_t anchorX[KVLLITE_CAE_ANCHOR_NUM];
  int32_t anchorY[KVLLITE_CAE_ANCHOR_NUM];
  int32_t kvl_curve_fg[KVLLITE_CAE_PT_NUM];
  int32_t kvl_curve_bg[KVLLITE_CAE_PT_NUM];
  int32_t tgt_curve_fg[KVLLITE_CAE_PT_NUM];
  int32_t tgt_curve_bg[KVLLITE_CAE_PT_NUM];
  int32_t log_query_axis[KVLLITE_CAE_PT_NUM];
  int32_t last_curve_fg[KVLLITE_CAE_PT_NUM];
  int32_t pair_curve_bg[KVLLITE_CAE_PT_NUM];
  int32_t pair_curve_fg[KVLLITE_CAE_PT_NUM];
  int32_t cae_curve_fg_copy_log[KVLLITE_CAE_PT_NUM];
  kvllite_cae_cust_t cust_fg;
  kvllite_cae_cust_t cust_bg;
  // Written by the local statistics.
  int32_t FGT;
  int32_t BGT;
  int32_t FGT_BGT_AVG;
  int32_t DR;
  uint8_t reserved_2404[440];
  int32_t fg_lowlight_apl[9][12];
};
static_assert(sizeof(kvllite_cae_state_t) == 3276);
static_assert(offsetof(kvllite_cae_state_t, anchorY) == 24);
static_assert(offsetof(kvllite_cae_state_t, kvl_curve_fg) == 48);
static_assert(offsetof(kvllite_cae_state_t, kvl_curve_bg) == 116);
static_assert(offsetof(kvllite_cae_state_t, tgt_curve_fg) == 184);
static_assert(offsetof(kvllite_cae_state_t, tgt_curve_bg) == 252);
static_assert(offsetof(kvllite_cae_state_t, log_query_axis) == 320);
static_assert(offsetof(kvllite_cae_state_t, last_curve_fg) == 388);
static_assert(offsetof(kvllite_cae_state_t, pair_curve_bg) == 456);
static_assert(offsetof(kvllite_cae_state_t, pair_curve_fg) == 524);
static_assert(offsetof(kvllite_cae_state_t, cae_curve_fg_copy_log) == 592);
static_assert(offsetof(kvllite_cae_state_t, cust_fg) == 660);
static_assert(offsetof(kvllite_cae_state_t, cust_bg) == 1524);
static_assert(offsetof(kvllite_cae_state_t, FGT) == 2388);
static_assert(offsetof(kvllite_cae_state_t, BGT) == 2392);
static_assert(offsetof(kvllite_cae_state_t, FGT_BGT_AVG) == 2396);
static_assert(offsetof(kvllite_cae_state_t, DR) == 2400);
static_assert(offsetof(kvllite_cae_state_t, reserved_2404) == 2404);
static_assert(offsetof(kvllite_cae_state_t, fg_lowlight_apl) == 2844);

// The word after the CAE state in the work memory (dump tag 80); the stage
// never writes it.
struct kvllite_cae_dc_t {
  uint32_t reserved0;
};
static_assert(sizeof(kvllite_cae_dc_t) == 4);

// Stage entry points (five arguments, no result).
void kvllite_init_cae(kvllite_cmn_t* cmn, kvllite_cae_state_t* state, const kvllite_cae_in_t* in,
                      kvllite_cae_out_block_t* out, const kvllite_flow_info_t* flow);
void kvllite_calc_cae(kvllite_cmn_t* cmn, kvllite_cae_state_t* state, const kvllite_cae_in_t* in,
                      kvllite_cae_out_block_t* out, const kvllite_flow_info_t* flow);
