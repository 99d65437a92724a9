// Local face stage: one face tone curve per frame and layer, the Q10 block
// weights with which the blend takes it instead of the normal curves, their
// temporal smoothing, the face gain and the smoothed face luma.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/block_curves.h"
#include "local/local_normal.h"

struct kvllite_prepro_fd_t;
struct kvllite_frame_common_t;

// Input block, in the workers' slot order. aiseg and dwg may be null.
struct kvllite_local_face_in_t {
  kvllite_prepro_stat_t* stat;
  kvllite_prepro_pipe_t* pipe;  // not read
  kvllite_prepro_fd_t* fd;
  kvllite_prepro_crop_t* crop;
  kvllite_prepro_metering_t* metering;
  kvllite_prepro_aiseg_t* aiseg;
  kvllite_frame_common_t* frame_common;  // not read
  kvllite_aitone_out_t* aitone;  // not read
  kvllite_cae_out_t* cae;
  kvllite_dwg_out_t* dwg;
  kvllite_local_normal_out_t* normal_out;
  kvllite_local_stat_t* local_stat;
};
static_assert(sizeof(kvllite_local_face_in_t) == 12 * sizeof(void*));

// Output record of one layer (253 words).
struct kvllite_local_face_out_t {
  kvllite_bce_blk_map_t face_curve_weight;  // Q10
  int32_t face_out_curve[KVLLITE_BCE_PTS_MAX];
  uint32_t action_taken;
  kvllite_bce_blk_map_t face_curve_weight_smooth;
  int32_t face_gain_lnr_x1024;
  int32_t face_byY;
  int32_t face_fdy;
};
static_assert(sizeof(kvllite_local_face_out_t) == 1012);
static_assert(offsetof(kvllite_local_face_out_t, face_out_curve) == 4 * 108);
static_assert(offsetof(kvllite_local_face_out_t, action_taken) == 4 * 141);
static_assert(offsetof(kvllite_local_face_out_t, face_curve_weight_smooth) == 4 * 142);
static_assert(offsetof(kvllite_local_face_out_t, face_gain_lnr_x1024) == 4 * 250);
static_assert(offsetof(kvllite_local_face_out_t, face_byY) == 4 * 251);
static_assert(offsetof(kvllite_local_face_out_t, face_fdy) == 4 * 252);

inline constexpr int32_t KVLLITE_FACE_MAX = 3;

// Persistent state of one layer: words 0..4266 are the main dump record
// (tag 98), words 4267..4379 the dc block (tag 86) that the worker places
// right behind it.
struct kvllite_local_face_state_t {
  int32_t blk_x_num;
  int32_t blk_y_num;
  int32_t reserved_2[3693];
  int32_t FGT;
  int32_t BGT;
  int32_t FGT_BGT_AVG;
  int32_t dark_contrast_strength[KVLLITE_BCE_PTS_17];
  int32_t bright_contrast_strength[KVLLITE_BCE_PTS_17];
  int32_t face_gain_s_curve[KVLLITE_BCE_PTS_17];
  int32_t face_luma_s_curve[KVLLITE_BCE_PTS_17];
  int32_t lcl_APL;
  int32_t face_gain_wo_kccomp;
  int32_t face_gain_wo_kccomp_lnr;
  int32_t face_gain_wo_kccomp_lnr_pro;
  float beta_base_face;
  int32_t pac_base_face;
  int32_t face_cascade_glb[KVLLITE_AXIS129_PTS];
  int32_t face_cascade_glb_upb[KVLLITE_AXIS129_PTS];
  int32_t face_must_log[8];
  kvllite_bce_blk_map_t face_weight_work;
  int32_t face_cnt;
  int32_t face_gain;
  int32_t face_y_target;
  int32_t face_cen_x[KVLLITE_FACE_MAX];
  int32_t face_cen_y[KVLLITE_FACE_MAX];
  int32_t bg_apl;
  int32_t backlight_index;
  int32_t backlight_offset;
  int32_t conv_frame_applied;
  kvllite_bce_blk_map_t is_face_blk_ratio;
  // dc block
  int32_t reserved_4267;
  kvllite_bce_blk_map_t pre_face_curve_weight;
  int32_t pre_fdy;
  int32_t pre_face_num;
  int32_t face_num_stable_cnt;
  int32_t pre_bg_apl;
};
inline constexpr std::size_t KVLLITE_LOCAL_FACE_STATE_MAIN_BYTES = 17068;
inline constexpr std::size_t KVLLITE_LOCAL_FACE_STATE_DC_BYTES = 452;
static_assert(sizeof(kvllite_local_face_state_t) ==
              KVLLITE_LOCAL_FACE_STATE_MAIN_BYTES + KVLLITE_LOCAL_FACE_STATE_DC_BYTES);
static_assert(offsetof(kvllite_local_face_state_t, FGT) == 4 * 3695);
static_assert(offsetof(kvllite_local_face_state_t, dark_contrast_strength) == 4 * 3698);
static_assert(offsetof(kvllite_local_face_state_t, bright_contrast_strength) == 4 * 3715);
static_assert(offsetof(kvllite_local_face_state_t, face_gain_s_curve) == 4 * 3732);
static_assert(offsetof(kvllite_local_face_state_t, face_luma_s_curve) == 4 * 3749);
static_assert(offsetof(kvllite_local_face_state_t, lcl_APL) == 4 * 3766);
static_assert(offsetof(kvllite_local_face_state_t, beta_base_face) == 4 * 3770);
static_assert(offsetof(kvllite_local_face_state_t, face_cascade_glb) == 4 * 3772);
static_assert(offsetof(kvllite_local_face_state_t, face_cascade_glb_upb) == 4 * 3901);
static_assert(offsetof(kvllite_local_face_state_t, face_must_log) == 4 * 4030);
static_assert(offsetof(kvllite_local_face_state_t, face_weight_work) == 4 * 4038);
static_assert(offsetof(kvllite_local_face_state_t, face_cnt) == 4 * 4146);
static_assert(offsetof(kvllite_local_face_state_t, face_cen_x) == 4 * 4149);
static_assert(offsetof(kvllite_local_face_state_t, face_cen_y) == 4 * 4152);
static_assert(offsetof(kvllite_local_face_state_t, bg_apl) == 4 * 4155);
static_assert(offsetof(kvllite_local_face_state_t, conv_frame_applied) == 4 * 4158);
static_assert(offsetof(kvllite_local_face_state_t, is_face_blk_ratio) == 4 * 4159);
static_assert(offsetof(kvllite_local_face_state_t, reserved_4267) == KVLLITE_LOCAL_FACE_STATE_MAIN_BYTES);
static_assert(offsetof(kvllite_local_face_state_t, pre_face_curve_weight) == 4 * 4268);
static_assert(offsetof(kvllite_local_face_state_t, pre_fdy) == 4 * 4376);
static_assert(offsetof(kvllite_local_face_state_t, pre_bg_apl) == 4 * 4379);

void local_face_action_normal(kvllite_cmn_t* cmn, kvllite_local_face_state_t* state, const kvllite_local_face_in_t* in,
                              kvllite_local_face_out_t* const* out, const kvllite_flow_info_t* flow);
// One point of the face S-curve gain, dx = x - centre: the Gaussian lobe
// of width sigma and strength beta on 1024.
int32_t kvllite_face_gain_point(int32_t dx, float beta, int32_t sigma);
// The gain one left sigma below the centre on the scale of amp.
int32_t kvllite_face_left_anchor(float bl, int32_t sl, int32_t amp);
void local_face_must_log(const kvllite_cmn_t* cmn, const kvllite_local_face_state_t* st, int32_t is_bce_bg);

void kvllite_init_local_face(kvllite_cmn_t* cmn, kvllite_local_face_state_t* state, const kvllite_local_face_in_t* in,
                             kvllite_local_face_out_t* const* out, const kvllite_flow_info_t* flow);
void kvllite_calc_local_face(kvllite_cmn_t* cmn, kvllite_local_face_state_t* state, const kvllite_local_face_in_t* in,
                             kvllite_local_face_out_t* const* out, const kvllite_flow_info_t* flow);
