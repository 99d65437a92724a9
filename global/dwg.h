// DWG stage: the inverse-LTM curve, the CG brightness target with its state
// machine and anchor, and the foreground / background thresholds the DWG
// block and the tone modules after it read. Its records cross the stage
// boundary (and dump frames) whole, so their layouts are fixed here.
#pragma once

#include <cstddef>
#include <cstdint>

// Forward declarations are enough because this header only holds pointers to these types; code
// that reads their fields includes the defining headers itself.
struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_prepro_ae_t;
struct kvllite_prepro_pipe_t;
struct kvllite_prepro_metering_t;
struct kvllite_prepro_stat_t;
struct kvllite_prepro_crop_t;
struct kvllite_prepro_dbkey_t;

// The pointer fields of the cross data and the statistics record need 8 bytes.
static_assert(sizeof(void*) == 8, "the record layouts assume 64-bit pointers");

inline constexpr int32_t KVLLITE_ILTM_PT_NUM = 24;           // knots of the ILTM curve
// Must stay one less than KVLLITE_ILTM_PT_NUM, since segment i runs from knot i to knot i + 1.
inline constexpr int32_t KVLLITE_ILTM_SEG_NUM = 23;          // intervals between them
inline constexpr int32_t KVLLITE_CG_FINE_BINS = 1024;        // linear histogram, 4 levels a bin
inline constexpr int32_t KVLLITE_DWG_HIGH_BIT_MAX = 32767;   // 15-bit threshold fields
// The largest threshold times the largest coefficient, which is 48 in 1/16 steps (factor 3).
inline constexpr int32_t KVLLITE_DWG_MOD_MAX = 98301;        // 32767 * 48 / 16

// Input block, in the worker's slot order; every slot is required.
struct kvllite_dwg_in_t {
  // Supplies the light value, the current and earlier exposure index and the camera EV difference.
  const kvllite_prepro_ae_t* ae;
  // Supplies the LTM axis behind the ILTM curve, the linear mid anchor and the master and slave
  // FOV windows.
  const kvllite_prepro_pipe_t* pipe;
  // dwg.cpp reads no field of it, yet a null here still switches the frame to the AITM-off result.
  const kvllite_prepro_metering_t* metering;
  // Supplies the small map with its size, and the GTM luma histogram used when the small map is
  // not selected.
  const kvllite_prepro_stat_t* stat;
  // Supplies the image size, the crop and FOV windows and the zoom ratios.
  const kvllite_prepro_crop_t* crop;
  const kvllite_prepro_dbkey_t* dbkey;
};
// Together with the offsets below this fixes the slot order, so swapping or inserting a pointer
// fails to compile instead of feeding a stage the wrong record.
static_assert(sizeof(kvllite_dwg_in_t) == 6 * 8);
static_assert(offsetof(kvllite_dwg_in_t, ae) == 0);
static_assert(offsetof(kvllite_dwg_in_t, pipe) == 8);
static_assert(offsetof(kvllite_dwg_in_t, metering) == 16);
static_assert(offsetof(kvllite_dwg_in_t, stat) == 24);
static_assert(offsetof(kvllite_dwg_in_t, crop) == 32);
static_assert(offsetof(kvllite_dwg_in_t, dbkey) == 40);

// The DWG result (dump tag 50). Fields a frame does not write keep their value.
struct kvllite_dwg_out_t {
  // Linear levels from 0 to the top code, the same axis each frame; with AITM off it is copied
  // from kvllite_iltm_axis_x.
  int32_t iltm_curve_x[KVLLITE_ILTM_PT_NUM];
  int32_t iltm_curve_y[KVLLITE_ILTM_PT_NUM];
  // Entry i is 1048575 divided by the width of segment i, rounded down, so a reader can multiply
  // instead of divide.
  int32_t iltm_interval_div_multiplier[KVLLITE_ILTM_SEG_NUM];
  // Linear threshold, the anchor times its scale, limited to 0..32767. With AITM off both fgt and
  // bgt are 32767.
  int32_t fgt;
  // Never below fgt, because cal_fgt_bgt uses fgt as its lower limit.
  int32_t bgt;
  // fgt times its coefficient in 1/16 steps, limited to 0..98301. Switching AITM off does not
  // reset it or bgt_mod.
  int32_t fgt_mod;
  int32_t bgt_mod;
  int32_t reserved_300;  // copy of a CG state word nothing computes
  // Gamma code of fgt after the curve lookup, unlike the linear fgt above; the two names differ
  // only in case. It is the top code when LTM is bypassed or AITM is off.
  int32_t FGT;
  int32_t BGT;
  // Comes from the mean of the linear fgt and bgt, mapped and then gamma coded, so it is generally
  // not the mean of FGT and BGT.
  int32_t FGT_BGT_AVG;
  // The return value of cal_stt, stored straight into the result; the CG state has no copy of it.
  int32_t lfctrs_dr_idx;
  int32_t target;
  float target_s;
  float anchor;
  int32_t scene_change;
  int32_t step;
  int32_t avgy_stt;
  int32_t bv;
  int32_t dr;
  int32_t target_lut;
  // Not written by the stage; it holds the place between target_lut and ev_idx.
  int32_t reserved_356;
  int32_t ev_idx;
  int32_t ev_idx_start;
  float step_each;
  float step_max;
  int32_t reserved_376[3];
};
static_assert(sizeof(kvllite_dwg_out_t) == 388);
static_assert(offsetof(kvllite_dwg_out_t, iltm_curve_y) == 96);
static_assert(offsetof(kvllite_dwg_out_t, iltm_interval_div_multiplier) == 192);
// The three curve tables take 24 + 24 + 23 = 71 words, which is 284 bytes.
static_assert(offsetof(kvllite_dwg_out_t, fgt) == 284);
static_assert(offsetof(kvllite_dwg_out_t, bgt) == 288);
static_assert(offsetof(kvllite_dwg_out_t, fgt_mod) == 292);
static_assert(offsetof(kvllite_dwg_out_t, bgt_mod) == 296);
static_assert(offsetof(kvllite_dwg_out_t, reserved_300) == 300);
static_assert(offsetof(kvllite_dwg_out_t, FGT) == 304);
static_assert(offsetof(kvllite_dwg_out_t, BGT) == 308);
static_assert(offsetof(kvllite_dwg_out_t, FGT_BGT_AVG) == 312);
static_assert(offsetof(kvllite_dwg_out_t, lfctrs_dr_idx) == 316);
static_assert(offsetof(kvllite_dwg_out_t, target) == 320);
static_assert(offsetof(kvllite_dwg_out_t, target_s) == 324);
static_assert(offsetof(kvllite_dwg_out_t, anchor) == 328);
static_assert(offsetof(kvllite_dwg_out_t, scene_change) == 332);
static_assert(offsetof(kvllite_dwg_out_t, step) == 336);
static_assert(offsetof(kvllite_dwg_out_t, avgy_stt) == 340);
static_assert(offsetof(kvllite_dwg_out_t, bv) == 344);
static_assert(offsetof(kvllite_dwg_out_t, dr) == 348);
static_assert(offsetof(kvllite_dwg_out_t, target_lut) == 352);
static_assert(offsetof(kvllite_dwg_out_t, reserved_356) == 356);
static_assert(offsetof(kvllite_dwg_out_t, ev_idx) == 360);
static_assert(offsetof(kvllite_dwg_out_t, ev_idx_start) == 364);
static_assert(offsetof(kvllite_dwg_out_t, step_each) == 368);
static_assert(offsetof(kvllite_dwg_out_t, step_max) == 372);
static_assert(offsetof(kvllite_dwg_out_t, reserved_376) == 376);

// Output pointer block: one pointer.
struct kvllite_dwg_out_block_t {
  // The record calc_fwdwg writes into. If it is null the call returns without computing anything.
  kvllite_dwg_out_t* dwg_out;
};
static_assert(sizeof(kvllite_dwg_out_block_t) == 8);

// The CG values a computing frame hands to the next one, to the dip0 pass
// and, at a camera switch, to the other camera (dump tag 85).
struct kvllite_cg_cross_data_t {
  // The fields from here to avg_brightness are the ones logged at the start of each computation,
  // ahead of any change to them.
  int32_t ev_idx;
  float target_s;
  int32_t step;
  int32_t scene_change;
  int32_t ev_idx_start;
  int32_t stt;
  int32_t stt_start;
  float anchor;
  int32_t stt0_start;
  int32_t stt1_start;
  int32_t avg_brightness;
  int32_t sync_anchor;
  int32_t sync_avg_brightness;
  int32_t sync_in_crop_x_start;  // the other camera's KVL window, 1/4096 of its image
  int32_t sync_in_crop_y_start;
  int32_t sync_in_crop_x_width;
  int32_t sync_in_crop_y_height;
  // Fills the four bytes before the pointer, which needs an 8-byte boundary; 18 words end at 72.
  // Naming the gap keeps it from being hidden padding.
  int32_t reserved_68;
  const uint16_t* sync_kvlso;  // the other camera's small map; never dereferenced from a dump
  uint32_t sync_slm_wd;
  uint32_t sync_slm_ht;
  float sync_hist_from_kvlso_float[KVLLITE_CG_FINE_BINS];
  // Here y comes before x, the reverse of the state and the result. Copying both curves as one
  // block between these records would swap the axes.
  int32_t sync_iltm_curve_y[KVLLITE_ILTM_PT_NUM];
  int32_t sync_iltm_curve_x[KVLLITE_ILTM_PT_NUM];
  float step_max;
  int32_t stable_count_ev;
  int32_t stable_count_stt;
  // Rounds the size up to 4392, a multiple of 8, as the pointer member requires.
  int32_t reserved_4388;
};
static_assert(sizeof(kvllite_cg_cross_data_t) == 4392);
static_assert(offsetof(kvllite_cg_cross_data_t, target_s) == 4);
static_assert(offsetof(kvllite_cg_cross_data_t, step) == 8);
static_assert(offsetof(kvllite_cg_cross_data_t, scene_change) == 12);
static_assert(offsetof(kvllite_cg_cross_data_t, ev_idx_start) == 16);
static_assert(offsetof(kvllite_cg_cross_data_t, stt) == 20);
static_assert(offsetof(kvllite_cg_cross_data_t, stt_start) == 24);
static_assert(offsetof(kvllite_cg_cross_data_t, anchor) == 28);
static_assert(offsetof(kvllite_cg_cross_data_t, stt0_start) == 32);
static_assert(offsetof(kvllite_cg_cross_data_t, stt1_start) == 36);
static_assert(offsetof(kvllite_cg_cross_data_t, avg_brightness) == 40);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_anchor) == 44);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_avg_brightness) == 48);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_in_crop_x_start) == 52);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_in_crop_y_start) == 56);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_in_crop_x_width) == 60);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_in_crop_y_height) == 64);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_kvlso) == 72);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_slm_wd) == 80);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_slm_ht) == 84);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_hist_from_kvlso_float) == 88);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_iltm_curve_y) == 4184);
static_assert(offsetof(kvllite_cg_cross_data_t, sync_iltm_curve_x) == 4280);
static_assert(offsetof(kvllite_cg_cross_data_t, step_max) == 4376);
static_assert(offsetof(kvllite_cg_cross_data_t, stable_count_ev) == 4380);
static_assert(offsetof(kvllite_cg_cross_data_t, stable_count_stt) == 4384);

// The DWG stage's persistent state. The first KVLLITE_CG_STATE_DUMP_BYTES
// are dump tag 97, the cross data dump tag 85; the word between is in neither.
struct kvllite_cg_state_t {
  int32_t target_raw;
  // Set each computing frame from the AE exposure index, after get_target and before the state
  // machine.
  int32_t ev_idx;
  float compensate;
  int32_t stt_ratio;
  int32_t ae_ratio;
  int32_t ratio;
  int32_t target;
  float target_s;
  int32_t step;
  int32_t scene_change;
  int32_t ev_idx_start;
  int32_t is_ev_stable;
  // Takes avgy_mid each computing frame; stt0 takes avgy_dark and stt1 takes avgy_bright in the
  // same place.
  int32_t stt;
  int32_t stt_start;
  int32_t is_stt_stable;
  // A linear level with a fraction. The thresholds are this value times their scales, so it must
  // be final before cal_fgt_bgt runs.
  float anchor;
  int32_t stt0;
  int32_t stt0_start;
  int32_t stt0_ratio;
  int32_t stt1;
  int32_t stt1_start;
  int32_t stt1_ratio;
  int32_t ratio0;
  int32_t ratio1;
  int32_t avgy_mid;
  int32_t avgy_dark;
  int32_t avgy_bright;
  int32_t avgy_stt;
  int32_t avgy_dr_high;
  int32_t avgy_dr_low;
  int32_t ev_idx_prev2;
  int32_t fgt;
  int32_t bgt;
  int32_t fgt_mod;
  int32_t bgt_mod;
  int32_t reserved_140;  // never computed; copied into the DWG result
  float slm_hist_weighted[KVLLITE_CG_FINE_BINS];
  // Running sum of the small-map histogram, whose last bin is the total. A total of 0 makes
  // cal_fgt_bgt use the GTM table instead.
  float slm_hist_cum[KVLLITE_CG_FINE_BINS];
  int32_t gtms_hist_weighted[129];
  // Running sum over 129 bins, read as unsigned when the share is taken; the last bin is again the
  // total.
  int32_t gtms_hist_cum[129];
  // All zero until a frame has computed the curve, so switch_AITM_off sends out the fixed axis
  // rather than this one.
  int32_t iltm_curve_x[KVLLITE_ILTM_PT_NUM];
  // Also overwritten by switch_AITM_off, which sets it to the identity on the fixed axis.
  int32_t iltm_curve_y[KVLLITE_ILTM_PT_NUM];
  int32_t iltm_interval_div_multiplier[KVLLITE_ILTM_SEG_NUM];
  int32_t FGT;
  int32_t BGT;
  int32_t FGT_BGT_AVG;
  // Takes 4096 bytes, so hist_from_kvlso_float starts at 13760. Removing or resizing it would
  // shift the later fields in the dump.
  int32_t reserved_9664[1024];
  float hist_from_kvlso_float[KVLLITE_CG_FINE_BINS];
  int32_t reserved_17856[1024];
  int32_t avg_brightness;
  float cam_cam_evdiff;
  // Copied from AITM word 0; use_camera_extrinsic below comes from word 105.
  int32_t sat_compensate_mode;
  int32_t use_camera_extrinsic;
  int32_t is_to_wide;
  int32_t bv;
  int32_t dr;
  int32_t target_lut;
  // Percentage of the histogram at or below the mapped foreground threshold, or 0 if neither table
  // holds counts. It is printed but not copied into the result.
  int32_t anchor_percent;
  float step_each;
  float step_max;
  int32_t stable_count_ev;
  int32_t stable_count_stt;
  float target_s_diff;
  int32_t stt_diff;
  int32_t step_factor;
  float geometric;
  // Moves cross to offset 22024, a multiple of 8, which the pointer inside it needs.
  int32_t reserved_22020;  // not dumped
  kvllite_cg_cross_data_t cross;
};
// Ends just before reserved_22020. The offset check on that field ties the two together, so a new
// field ahead of it breaks the build until this size is updated.
inline constexpr std::size_t KVLLITE_CG_STATE_DUMP_BYTES = 22020;
// 22024 bytes up to cross plus its 4392.
static_assert(sizeof(kvllite_cg_state_t) == 26416);
static_assert(offsetof(kvllite_cg_state_t, ev_idx) == 4);
static_assert(offsetof(kvllite_cg_state_t, compensate) == 8);
static_assert(offsetof(kvllite_cg_state_t, stt_ratio) == 12);
static_assert(offsetof(kvllite_cg_state_t, ae_ratio) == 16);
static_assert(offsetof(kvllite_cg_state_t, ratio) == 20);
static_assert(offsetof(kvllite_cg_state_t, target) == 24);
static_assert(offsetof(kvllite_cg_state_t, target_s) == 28);
static_assert(offsetof(kvllite_cg_state_t, step) == 32);
static_assert(offsetof(kvllite_cg_state_t, scene_change) == 36);
static_assert(offsetof(kvllite_cg_state_t, ev_idx_start) == 40);
static_assert(offsetof(kvllite_cg_state_t, is_ev_stable) == 44);
static_assert(offsetof(kvllite_cg_state_t, stt) == 48);
static_assert(offsetof(kvllite_cg_state_t, stt_start) == 52);
static_assert(offsetof(kvllite_cg_state_t, is_stt_stable) == 56);
static_assert(offsetof(kvllite_cg_state_t, anchor) == 60);
static_assert(offsetof(kvllite_cg_state_t, stt0) == 64);
static_assert(offsetof(kvllite_cg_state_t, stt0_start) == 68);
static_assert(offsetof(kvllite_cg_state_t, stt0_ratio) == 72);
static_assert(offsetof(kvllite_cg_state_t, stt1) == 76);
static_assert(offsetof(kvllite_cg_state_t, stt1_start) == 80);
static_assert(offsetof(kvllite_cg_state_t, stt1_ratio) == 84);
static_assert(offsetof(kvllite_cg_state_t, ratio0) == 88);
static_assert(offsetof(kvllite_cg_state_t, ratio1) == 92);
static_assert(offsetof(kvllite_cg_state_t, avgy_mid) == 96);
static_assert(offsetof(kvllite_cg_state_t, avgy_dark) == 100);
static_assert(offsetof(kvllite_cg_state_t, avgy_bright) == 104);
static_assert(offsetof(kvllite_cg_state_t, avgy_stt) == 108);
static_assert(offsetof(kvllite_cg_state_t, avgy_dr_high) == 112);
static_assert(offsetof(kvllite_cg_state_t, avgy_dr_low) == 116);
static_assert(offsetof(kvllite_cg_state_t, ev_idx_prev2) == 120);
static_assert(offsetof(kvllite_cg_state_t, fgt) == 124);
static_assert(offsetof(kvllite_cg_state_t, bgt) == 128);
static_assert(offsetof(kvllite_cg_state_t, fgt_mod) == 132);
static_assert(offsetof(kvllite_cg_state_t, bgt_mod) == 136);
static_assert(offsetof(kvllite_cg_state_t, reserved_140) == 140);
static_assert(offsetof(kvllite_cg_state_t, slm_hist_weighted) == 144);
static_assert(offsetof(kvllite_cg_state_t, slm_hist_cum) == 4240);
static_assert(offsetof(kvllite_cg_state_t, gtms_hist_weighted) == 8336);
static_assert(offsetof(kvllite_cg_state_t, gtms_hist_cum) == 8852);
static_assert(offsetof(kvllite_cg_state_t, iltm_curve_x) == 9368);
static_assert(offsetof(kvllite_cg_state_t, iltm_curve_y) == 9464);
static_assert(offsetof(kvllite_cg_state_t, iltm_interval_div_multiplier) == 9560);
static_assert(offsetof(kvllite_cg_state_t, FGT) == 9652);
static_assert(offsetof(kvllite_cg_state_t, BGT) == 9656);
static_assert(offsetof(kvllite_cg_state_t, FGT_BGT_AVG) == 9660);
static_assert(offsetof(kvllite_cg_state_t, reserved_9664) == 9664);
static_assert(offsetof(kvllite_cg_state_t, hist_from_kvlso_float) == 13760);
static_assert(offsetof(kvllite_cg_state_t, reserved_17856) == 17856);
static_assert(offsetof(kvllite_cg_state_t, avg_brightness) == 21952);
static_assert(offsetof(kvllite_cg_state_t, cam_cam_evdiff) == 21956);
static_assert(offsetof(kvllite_cg_state_t, sat_compensate_mode) == 21960);
static_assert(offsetof(kvllite_cg_state_t, use_camera_extrinsic) == 21964);
static_assert(offsetof(kvllite_cg_state_t, is_to_wide) == 21968);
static_assert(offsetof(kvllite_cg_state_t, bv) == 21972);
static_assert(offsetof(kvllite_cg_state_t, dr) == 21976);
static_assert(offsetof(kvllite_cg_state_t, target_lut) == 21980);
static_assert(offsetof(kvllite_cg_state_t, anchor_percent) == 21984);
static_assert(offsetof(kvllite_cg_state_t, step_each) == 21988);
static_assert(offsetof(kvllite_cg_state_t, step_max) == 21992);
static_assert(offsetof(kvllite_cg_state_t, stable_count_ev) == 21996);
static_assert(offsetof(kvllite_cg_state_t, stable_count_stt) == 22000);
static_assert(offsetof(kvllite_cg_state_t, target_s_diff) == 22004);
static_assert(offsetof(kvllite_cg_state_t, stt_diff) == 22008);
static_assert(offsetof(kvllite_cg_state_t, step_factor) == 22012);
static_assert(offsetof(kvllite_cg_state_t, geometric) == 22016);
static_assert(offsetof(kvllite_cg_state_t, reserved_22020) == KVLLITE_CG_STATE_DUMP_BYTES);
static_assert(offsetof(kvllite_cg_state_t, cross) == 22024);

// Stage entry points (five arguments, no result). Init does nothing: the
// state and the result start zeroed with their controller block.
void kvllite_init_fwdwg(kvllite_cmn_t* cmn, kvllite_cg_state_t* state, const kvllite_dwg_in_t* in,
                        kvllite_dwg_out_block_t* out, const kvllite_flow_info_t* flow);
// Computes one frame. state has to persist between calls, since steps build on earlier values. A
// null cmn, state, out, out->dwg_out or flow ends the call with nothing written, whereas a null in
// or input slot gives the AITM-off result.
void kvllite_calc_fwdwg(kvllite_cmn_t* cmn, kvllite_cg_state_t* state, const kvllite_dwg_in_t* in,
                        kvllite_dwg_out_block_t* out, const kvllite_flow_info_t* flow);
