// Local normal stage: per block of the statistics grid a contrast-prior
// S-curve composed with the cascade global curve, plus the block maps and
// global curves the later stages, the fills and the exif record read. Runs
// once per layer (foreground, then background) with its own state and output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/block_curves.h"

// Declares the records and entry points of a stage that gives the blocks of a 9 x 12 grid their
// tone curves. kvllite_calc_local_normal picks a path from the flow's enum word and the grid's bin
// count: a computed pass, a fill with the CAE curve, or just an action word. The computed pass
// keeps its working values in the layer's state and leaves its results in the output record, whose
// action_taken tells readers which path ran. Both records are also addressed by word offset, so
// the asserts pin their layout, and moving a field means changing those readers too.
struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_prepro_stat_t;
struct kvllite_prepro_metering_t;
struct kvllite_prepro_pipe_t;
struct kvllite_prepro_crop_t;
struct kvllite_prepro_aiseg_t;
struct kvllite_aitone_out_t;
struct kvllite_cae_out_t;
struct kvllite_local_stat_t;
struct kvllite_dwg_out_t;

// Input block, in the workers' slot order. aiseg and dwg may be null.
struct kvllite_local_normal_in_t {
  kvllite_prepro_stat_t* stat;
  kvllite_aitone_out_t* aitone;  // not read
  kvllite_prepro_metering_t* metering;
  kvllite_prepro_pipe_t* pipe;
  kvllite_prepro_crop_t* crop;  // not read
  kvllite_prepro_aiseg_t* aiseg;
  // Must not be null: its background flag is read on every calc call, before the path is chosen.
  kvllite_cae_out_t* cae;
  // The computed pass needs it, as its must-log reads the anchors from it; the curve dump accepts
  // null and prints zeros.
  kvllite_local_stat_t* local_stat;
  kvllite_dwg_out_t* dwg;
};
static_assert(sizeof(kvllite_local_normal_in_t) == 9 * sizeof(void*));

// Output record, dumped whole (34,140 bytes).
struct kvllite_local_normal_out_t {
  // The global fills zero this, but a global request met inside the computed pass does not.
  int32_t local_hist[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX][KVLLITE_BCE_PTS_MAX];
  // Slots are 33 points wide whatever the bin count; a 17-point curve fills the first 17 and
  // leaves the rest of the slot as it was.
  kvllite_bce_blk_curves_t normal_out_curves;
  kvllite_bce_blk_map_t blk_apl;
  // Zeroed by the global fills; a global request inside the computed pass copies the grid's block
  // APL here instead.
  kvllite_bce_blk_map_t blk_splitted_apl;
  uint32_t reserved_7344[2];
  kvllite_bce_blk_map_t dark_shift_x;
  kvllite_bce_blk_map_t dark_shift_offset;
  uint32_t action_taken;
  uint32_t kvl_gain;  // Q10
  kvllite_bce_blk_map_t byY_value;
  // For a global request inside the computed pass, this and the three curves after glb_hist hold
  // one same curve: the CAE curve resampled to 129 points and raised to at least the identity.
  int32_t byY_lookup_curve[KVLLITE_AXIS129_PTS];
  int32_t glb_hist[KVLLITE_AXIS129_PTS];
  int32_t cascade_glb[KVLLITE_AXIS129_PTS];
  int32_t cascade_glb_upb[KVLLITE_AXIS129_PTS];
  int32_t cae_glb_curve[KVLLITE_AXIS129_PTS];
  int32_t dark_index;
  int32_t dark_offset;
  kvllite_bce_blk_map_t fg_dark_shift_x;
  kvllite_bce_blk_map_t fg_dark_shift_offset;
};
static_assert(sizeof(kvllite_local_normal_out_t) == 34140);
// 9 rows x 12 columns x 33 points = 3564 words of histogram come first.
static_assert(offsetof(kvllite_local_normal_out_t, normal_out_curves) == 4 * 3564);
static_assert(offsetof(kvllite_local_normal_out_t, blk_apl) == 4 * 7128);
static_assert(offsetof(kvllite_local_normal_out_t, blk_splitted_apl) == 4 * 7236);
static_assert(offsetof(kvllite_local_normal_out_t, reserved_7344) == 4 * 7344);
static_assert(offsetof(kvllite_local_normal_out_t, dark_shift_x) == 4 * 7346);
static_assert(offsetof(kvllite_local_normal_out_t, dark_shift_offset) == 4 * 7454);
static_assert(offsetof(kvllite_local_normal_out_t, action_taken) == 4 * 7562);
static_assert(offsetof(kvllite_local_normal_out_t, kvl_gain) == 4 * 7563);
static_assert(offsetof(kvllite_local_normal_out_t, byY_value) == 4 * 7564);
static_assert(offsetof(kvllite_local_normal_out_t, byY_lookup_curve) == 4 * 7672);
static_assert(offsetof(kvllite_local_normal_out_t, glb_hist) == 4 * 7801);
static_assert(offsetof(kvllite_local_normal_out_t, cascade_glb) == 4 * 7930);
static_assert(offsetof(kvllite_local_normal_out_t, cascade_glb_upb) == 4 * 8059);
static_assert(offsetof(kvllite_local_normal_out_t, cae_glb_curve) == 4 * 8188);
static_assert(offsetof(kvllite_local_normal_out_t, dark_index) == 4 * 8317);
static_assert(offsetof(kvllite_local_normal_out_t, dark_offset) == 4 * 8318);
static_assert(offsetof(kvllite_local_normal_out_t, fg_dark_shift_x) == 4 * 8319);
static_assert(offsetof(kvllite_local_normal_out_t, fg_dark_shift_offset) == 4 * 8427);

inline constexpr int32_t KVLLITE_BLK_PARAM_WORDS = 8;
inline constexpr int32_t KVLLITE_BLK_DBG_WORDS = 15;

// Persistent state of one layer, dumped whole (26,996 bytes).
struct kvllite_local_normal_state_t {
  // Columns in use, at most 12; rows in use follow, at most 9. The debug text clamps both before
  // walking the blocks.
  int32_t blk_x_num;
  int32_t blk_y_num;
  int32_t FGT;
  int32_t BGT;
  int32_t FGT_BGT_AVG;
  int32_t DR;
  int32_t reserved_6[3];
  // Stored 17 points per block, unlike the output curves' 33, so the two arrays cannot share an
  // index stride: 9 x 12 x 17 = 1836 words.
  int32_t gain_s_curve[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX][KVLLITE_BCE_PTS_17];
  int32_t dbg_curve[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX][KVLLITE_BCE_PTS_17];
  int32_t dark_contrast_strength[KVLLITE_BCE_PTS_17];
  int32_t bright_contrast_strength[KVLLITE_BCE_PTS_17];
  kvllite_bce_blk_map_t byY_dark_str;
  kvllite_bce_blk_map_t byY_bright_str;
  int32_t beta_base_lcl;
  int32_t pac_base_lcl;
  kvllite_bce_blk_map_t backlight_index;
  kvllite_bce_blk_map_t real_sigma_left;
  kvllite_bce_blk_map_t real_sigma_right;
  int32_t glb_param[8];
  // Indexed by row * 12 + column even when fewer columns are in use: row 2, column 3 is slot 27.
  // The must-log prints all 108 x 8 = 864 words, slots outside the grid included.
  int32_t blk_param[KVLLITE_BCE_BLKS][KVLLITE_BLK_PARAM_WORDS];
  int32_t blk_dbg[KVLLITE_BCE_BLKS][KVLLITE_BLK_DBG_WORDS];
};
static_assert(sizeof(kvllite_local_normal_state_t) == 26996);
static_assert(offsetof(kvllite_local_normal_state_t, FGT) == 4 * 2);
static_assert(offsetof(kvllite_local_normal_state_t, DR) == 4 * 5);
static_assert(offsetof(kvllite_local_normal_state_t, gain_s_curve) == 4 * 9);
static_assert(offsetof(kvllite_local_normal_state_t, dbg_curve) == 4 * 1845);
static_assert(offsetof(kvllite_local_normal_state_t, dark_contrast_strength) == 4 * 3681);
static_assert(offsetof(kvllite_local_normal_state_t, bright_contrast_strength) == 4 * 3698);
static_assert(offsetof(kvllite_local_normal_state_t, byY_dark_str) == 4 * 3715);
static_assert(offsetof(kvllite_local_normal_state_t, byY_bright_str) == 4 * 3823);
static_assert(offsetof(kvllite_local_normal_state_t, beta_base_lcl) == 4 * 3931);
static_assert(offsetof(kvllite_local_normal_state_t, pac_base_lcl) == 4 * 3932);
static_assert(offsetof(kvllite_local_normal_state_t, backlight_index) == 4 * 3933);
static_assert(offsetof(kvllite_local_normal_state_t, real_sigma_left) == 4 * 4041);
static_assert(offsetof(kvllite_local_normal_state_t, real_sigma_right) == 4 * 4149);
static_assert(offsetof(kvllite_local_normal_state_t, glb_param) == 4 * 4257);
static_assert(offsetof(kvllite_local_normal_state_t, blk_param) == 4 * 4265);
static_assert(offsetof(kvllite_local_normal_state_t, blk_dbg) == 4 * 5129);

// The dc block that follows the state in the worker memory (dump tag 82);
// the stage carries nothing in it.
struct kvllite_local_normal_dc_t {
  uint32_t reserved;
};
static_assert(sizeof(kvllite_local_normal_dc_t) == 4);

// Action words of the local stages' outputs.
inline constexpr uint32_t KVLLITE_LOCAL_ACT_COMPUTED = 1u;
// Set by the global fills only. A global request found inside the computed pass still reports
// COMPUTED, so this word alone does not tell whether the curves are local.
inline constexpr uint32_t KVLLITE_LOCAL_ACT_GLOBAL = 2u;
// Only the action word is written, so the record must still hold the curves of an earlier pass.
inline constexpr uint32_t KVLLITE_LOCAL_ACT_REUSE = 3u;
// Given for an unsupported bin count or another flow enum; the curves are not updated.
inline constexpr uint32_t KVLLITE_LOCAL_ACT_OTHER = 5u;

// Has an empty body, so it resets neither state nor output.
void kvllite_init_local_normal(kvllite_cmn_t* cmn, kvllite_local_normal_state_t* state,
                               const kvllite_local_normal_in_t* in, kvllite_local_normal_out_t* const* out,
                               const kvllite_flow_info_t* flow);
void kvllite_calc_local_normal(kvllite_cmn_t* cmn, kvllite_local_normal_state_t* state,
                               const kvllite_local_normal_in_t* in, kvllite_local_normal_out_t* const* out,
                               const kvllite_flow_info_t* flow);

// The global-only fill: every one of the 9 x 12 block slots takes the CAE
// curve.
void local_normal_action_global_only(const kvllite_prepro_stat_t* stat, const kvllite_cae_out_t* cae,
                                     kvllite_local_normal_out_t* out);
// Expects a valid grid that is not 33-point, which the calc entry checks first. The per-frame
// setup runs before the curves, the dark tone shift after them, and the must-log last so that it
// prints the finished parameters.
void local_normal_action_normal(kvllite_cmn_t* cmn, kvllite_local_normal_state_t* state,
                                const kvllite_local_normal_in_t* in, kvllite_local_normal_out_t* const* out,
                                const kvllite_flow_info_t* flow);
// The leading flag is inverted: 1 unless is_bce_bg is 1. The two must-log lines go out at any log
// level, while the per-block debug text needs the open gate and is cut at 9999 characters.
void local_normal_must_log(const kvllite_cmn_t* cmn, const kvllite_local_normal_state_t* state,
                           const kvllite_prepro_pipe_t* pipe, uint32_t is_bce_bg,
                           const kvllite_local_stat_t* local_stat);
