// Pipe record: the exposure stage's and the local-tone-mapping stage's pipe
// results merged into one core record, with two frames of history of the LTM
// axis; and the pipe preprocessors of both families that fill it.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_ae_pipe_t;
struct kvllite_ltm_pipe_t;

inline constexpr int32_t KVLLITE_LTM_AXIS_POINTS = 24;
inline constexpr int32_t KVLLITE_PIPE_CURVE17 = 17;
inline constexpr int32_t KVLLITE_PIPE_TONE_POINTS = 257;
inline constexpr int32_t KVLLITE_PIPE_FOV_WORDS = 17;
inline constexpr int32_t KVLLITE_PIPE_LTM_AUX_WORDS = 16;

// The axis of an invalid pipe: i * 4096 / 23 rounded half up, last point 4095.
inline constexpr int32_t KVLLITE_DEFAULT_LTM_X_AXIS[KVLLITE_LTM_AXIS_POINTS] = {
    0, 178, 356, 534, 712, 890, 1069, 1247, 1425, 1603, 1781, 1959,
    2137, 2315, 2493, 2671, 2849, 3027, 3206, 3384, 3562, 3740, 3918, 4095};

// The axis of the overwrite modes (bypass LTM, custom anchors).
inline constexpr int32_t KVLLITE_LINEAR_LTM_X_AXIS[KVLLITE_LTM_AXIS_POINTS] = {
    0, 64, 128, 192, 256, 320, 384, 448, 512, 640, 768, 1024,
    1280, 1536, 1792, 2048, 2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095};

// Bytes of the host pipe structures that the older family copies.
inline constexpr std::size_t KVLLITE_AE_PIPE_COPY_BYTES = 2288;   // 572 words
inline constexpr std::size_t KVLLITE_LTM_PIPE_COPY_BYTES = 1012;  // 253 words

// A field-of-view window of the LTM stage's alignment record.
struct kvllite_pipe_fov_win_t {
  int32_t cam_id;
  int32_t rsv1;
  int32_t left;
  int32_t right;
  int32_t bottom;
  int32_t top;
  int32_t full_width;
  int32_t full_height;
};

struct kvllite_pipe_fov_align_t {
  int32_t is_sync_happend;
  kvllite_pipe_fov_win_t master_fov_win;
  kvllite_pipe_fov_win_t slave_fov_win;
};
static_assert(sizeof(kvllite_pipe_fov_align_t) == 4 * KVLLITE_PIPE_FOV_WORDS);

struct kvllite_prepro_pipe_t {
  uint32_t evc_curve_enable;                           // word 0
  uint32_t pre_evc_curve_enable;                       // 1
  uint32_t prepre_evc_curve_enable;                    // 2: older family only
  int32_t ltm_x_axis[KVLLITE_LTM_AXIS_POINTS];         // 3..26
  int32_t pre_ltm_x_axis[KVLLITE_LTM_AXIS_POINTS];     // 27..50
  int32_t prepre_ltm_x_axis[KVLLITE_LTM_AXIS_POINTS];  // 51..74
  int32_t cust_enable;                                 // 75
  int32_t cust_curve[KVLLITE_PIPE_CURVE17];            // 76..92: not written
  int32_t pipe_size;                                   // 93: older family only
  int32_t mid_tone;                                    // 94: anchors in gamma
  int32_t dark_tone;                                   // 95
  int32_t bright_tone;                                 // 96
  int32_t mid_tone_th;                                 // 97
  int32_t dark_tone_th;                                // 98
  int32_t bright_tone_th;                              // 99
  int32_t ltm_curve[KVLLITE_PIPE_CURVE17];             // 100..116
  int32_t anchor_mid;                                  // 117
  int32_t ctrl_enable;                                 // 118: 2 = CAE curve mode
  int32_t max_x;                                       // 119
  int32_t anchor_mid_linear;                           // 120
  int32_t dark_tone_lnr;                               // 121: anchors in linear
  int32_t mid_tone_lnr;                                // 122
  int32_t bright_tone_lnr;                             // 123
  int32_t dark_tone_th_lnr;                            // 124
  int32_t mid_tone_th_lnr;                             // 125
  int32_t bright_tone_th_lnr;                          // 126
  int32_t is_face;                                     // 127
  int32_t is_person;                                   // 128
  int32_t dark_tone_bg;                                // 129: background anchors, gamma
  int32_t mid_tone_bg;                                 // 130
  int32_t bright_tone_bg;                              // 131
  int32_t dark_tone_th_bg;                             // 132
  int32_t mid_tone_th_bg;                              // 133
  int32_t bright_tone_th_bg;                           // 134
  int32_t tone_bg_lnr[3];                              // 135..137
  int32_t tone_th_bg_lnr[3];                           // 138..140
  int32_t cust_curve_bg[KVLLITE_PIPE_CURVE17];         // 141..157: not written
  int32_t tone_mode;                                   // 158
  int32_t pre_tone_mode;                               // 159
  int32_t pipe_face_word_v3;                           // 160: older family only
  int32_t ae_dr;                                       // 161
  int32_t rsv162[2];                                   // 162..163: not written
  int32_t gen_curve_mode;                              // 164
  int32_t ai_tone_en;                                  // 165: older family only
  int32_t rsv166;                                      // 166: not written
  int32_t ae_aux_word;                                 // 167
  int32_t version;                                     // 168
  int32_t ae_face_cust;                                // 169
  int32_t pipe_face_word;                              // 170
  int32_t face_v_wt[3];                                // 171..173
  int32_t ae_face_h_v[3];                              // 174..176
  int32_t ae_face_l_v[3];                              // 177..179
  int32_t ae_face_v[3];                                // 180..182
  int32_t ltm_aux_word;                                // 183
  kvllite_pipe_fov_align_t rt_fov_algin;               // 184..200
  int32_t ltm_aux_head;                                // 201
  int32_t ltm_aux_a[KVLLITE_PIPE_LTM_AUX_WORDS];       // 202..217
  int32_t ltm_aux_b[KVLLITE_PIPE_LTM_AUX_WORDS];       // 218..233
  int32_t ltm_aux_tail;                                // 234
  int32_t rsv235[2];                                   // 235..236: not written
  int32_t real_gct_gma;                                // 237
  int32_t cae_curve_6p_en;                             // 238
  int32_t tone_curve_point_num;                        // 239: 1..257
  int32_t tone_curve_dt_idx;                           // 240
  int32_t tone_curve_mt_idx;                           // 241
  int32_t tone_curve_bt_idx;                           // 242
  int32_t tone_curve_lnr_x[KVLLITE_PIPE_TONE_POINTS];  // 243..499
  int32_t tone_curve_lnr_y[KVLLITE_PIPE_TONE_POINTS];  // 500..756
  int32_t tone_curve_gma_x[KVLLITE_PIPE_TONE_POINTS];  // 757..1013
  int32_t tone_curve_gma_y[KVLLITE_PIPE_TONE_POINTS];  // 1014..1270
  uint32_t ae_face_stat;                               // 1271
  int32_t ae_face_r[3];                                // 1272..1274
  int32_t ae_face_g[3];                                // 1275..1277
  int32_t ae_face_b[3];                                // 1278..1280
};

static_assert(sizeof(kvllite_prepro_pipe_t) == 5124);
static_assert(offsetof(kvllite_prepro_pipe_t, ltm_x_axis) == 12);
static_assert(offsetof(kvllite_prepro_pipe_t, pre_ltm_x_axis) == 108);
static_assert(offsetof(kvllite_prepro_pipe_t, prepre_ltm_x_axis) == 204);
static_assert(offsetof(kvllite_prepro_pipe_t, cust_enable) == 300);
static_assert(offsetof(kvllite_prepro_pipe_t, cust_curve) == 304);
static_assert(offsetof(kvllite_prepro_pipe_t, pipe_size) == 372);
static_assert(offsetof(kvllite_prepro_pipe_t, mid_tone) == 376);
static_assert(offsetof(kvllite_prepro_pipe_t, bright_tone_th) == 396);
static_assert(offsetof(kvllite_prepro_pipe_t, ltm_curve) == 400);
static_assert(offsetof(kvllite_prepro_pipe_t, anchor_mid) == 468);
static_assert(offsetof(kvllite_prepro_pipe_t, ctrl_enable) == 472);
static_assert(offsetof(kvllite_prepro_pipe_t, max_x) == 476);
static_assert(offsetof(kvllite_prepro_pipe_t, anchor_mid_linear) == 480);
static_assert(offsetof(kvllite_prepro_pipe_t, dark_tone_lnr) == 484);
static_assert(offsetof(kvllite_prepro_pipe_t, dark_tone_th_lnr) == 496);
static_assert(offsetof(kvllite_prepro_pipe_t, is_face) == 508);
static_assert(offsetof(kvllite_prepro_pipe_t, dark_tone_bg) == 516);
static_assert(offsetof(kvllite_prepro_pipe_t, dark_tone_th_bg) == 528);
static_assert(offsetof(kvllite_prepro_pipe_t, tone_bg_lnr) == 540);
static_assert(offsetof(kvllite_prepro_pipe_t, tone_th_bg_lnr) == 552);
static_assert(offsetof(kvllite_prepro_pipe_t, cust_curve_bg) == 564);
static_assert(offsetof(kvllite_prepro_pipe_t, tone_mode) == 632);
static_assert(offsetof(kvllite_prepro_pipe_t, pipe_face_word_v3) == 640);
static_assert(offsetof(kvllite_prepro_pipe_t, ae_dr) == 644);
static_assert(offsetof(kvllite_prepro_pipe_t, gen_curve_mode) == 656);
static_assert(offsetof(kvllite_prepro_pipe_t, ai_tone_en) == 660);
static_assert(offsetof(kvllite_prepro_pipe_t, ae_aux_word) == 668);
static_assert(offsetof(kvllite_prepro_pipe_t, version) == 672);
static_assert(offsetof(kvllite_prepro_pipe_t, face_v_wt) == 684);
static_assert(offsetof(kvllite_prepro_pipe_t, ae_face_h_v) == 696);
static_assert(offsetof(kvllite_prepro_pipe_t, ae_face_l_v) == 708);
static_assert(offsetof(kvllite_prepro_pipe_t, ae_face_v) == 720);
static_assert(offsetof(kvllite_prepro_pipe_t, ltm_aux_word) == 732);
static_assert(offsetof(kvllite_prepro_pipe_t, rt_fov_algin) == 736);
static_assert(offsetof(kvllite_prepro_pipe_t, ltm_aux_head) == 804);
static_assert(offsetof(kvllite_prepro_pipe_t, ltm_aux_a) == 808);
static_assert(offsetof(kvllite_prepro_pipe_t, ltm_aux_b) == 872);
static_assert(offsetof(kvllite_prepro_pipe_t, ltm_aux_tail) == 936);
static_assert(offsetof(kvllite_prepro_pipe_t, real_gct_gma) == 948);
static_assert(offsetof(kvllite_prepro_pipe_t, cae_curve_6p_en) == 952);
static_assert(offsetof(kvllite_prepro_pipe_t, tone_curve_point_num) == 956);
static_assert(offsetof(kvllite_prepro_pipe_t, tone_curve_dt_idx) == 960);
static_assert(offsetof(kvllite_prepro_pipe_t, tone_curve_lnr_x) == 972);
static_assert(offsetof(kvllite_prepro_pipe_t, tone_curve_lnr_y) == 2000);
static_assert(offsetof(kvllite_prepro_pipe_t, tone_curve_gma_x) == 3028);
static_assert(offsetof(kvllite_prepro_pipe_t, tone_curve_gma_y) == 4056);
static_assert(offsetof(kvllite_prepro_pipe_t, ae_face_stat) == 5084);
static_assert(offsetof(kvllite_prepro_pipe_t, ae_face_r) == 5088);
static_assert(offsetof(kvllite_prepro_pipe_t, ae_face_g) == 5100);
static_assert(offsetof(kvllite_prepro_pipe_t, ae_face_b) == 5112);

// Newer family. Input block: [0] AEPIPE item (kvllite_if4_aepipe_item_t),
// [1] LTMPIPE item (kvllite_if4_ltmpipe_item_t), [2] CUSTOM item
// (kvllite_if4_custom_t) or null; output block: [0] the pipe record.
void kvllite_if4_pipe_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void kvllite_if4_pipe_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);

// Older family. Input block: [0] the AE pipe pair, [1] the LTM pipe pair
// (each a kvllite_if3_pipe_in_t: structure pointer and size); output block:
// [0] the pipe record. The init clears its two-word state slot.
void adaptor_pipe_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void adaptor_pipe_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void adaptor_pipe_action_normal(kvllite_cmn_t* cmn, const void* ae_pair, const void* ltm_pair,
                                kvllite_prepro_pipe_t* pipe, const kvllite_flow_info_t* flow);

// Where a point curve with non-decreasing y reaches the levels 409, 1842 and
// 3071: out_x gets the crossing x of each (the level itself when the curve
// does not cross it), out_level the three levels. n is taken at most 257.
void curve_inverse_at_levels(const int32_t* x, const int32_t* y, int32_t n, int32_t out_x[3], int32_t out_level[3]);

// Field copies of the host pipe structures for the older family: words
// 0..571 of the exposure pipe and 0..252 of the LTM pipe; either pointer null
// does nothing.
void copy_ae_pipe(kvllite_ae_pipe_t* dst, const kvllite_ae_pipe_t* src);
void copy_ltm_pipe(kvllite_ltm_pipe_t* dst, const kvllite_ltm_pipe_t* src);
