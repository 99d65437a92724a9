// Metering record: what many algorithm modules share for the frame (feature
// switches, light-value indices and per-LV tuning values, histogram
// percentiles and tone means, the reference point, the EV-change
// compensation gains and temporal speed, the LTM dark-contrast gain); and
// the metering preprocessor that derives it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fixed_point.h"
#include "prepro/stat.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

// Ten levels below LV 0 and the 19 from LV 0 to 18; index i stands for LV i - 10.
inline constexpr int32_t KVLLITE_FULL_LV_LEVELS = 29;  // LV -10..18
inline constexpr int32_t KVLLITE_FULL_LV_IDX_MAX = 28;
inline constexpr int32_t KVLLITE_LV_IDX_MAX = 18;
inline constexpr int32_t KVLLITE_METERING_LV_TABLES = 5;
inline constexpr int32_t KVLLITE_KC_CURVE_WT = 6;

// The record is 205 words of 4 bytes, and the number after each field is its word index. The byte
// offset is four times that: hist_cdf at word 55 lies at byte 220. Inserting or resizing a field
// moves all later ones, which the assertions below catch at compile time.
struct kvllite_prepro_metering_t {
  uint32_t is_gtm_linear;                               // 0
  uint32_t is_aitone_on;                                // 1
  uint32_t glb_mode;                                    // 2
  // Mean of the histogram between the middle-tone CDF levels for the current LV.
  int32_t glb_ref_pt;                                   // 3: 12-bit gamma code
  int32_t ltm_dark_contrast_gain;                       // 4: Q10, at least 1024
  int32_t anchor_mid_linear_est;                        // 5
  float evc_gain_gamma;                                 // 6
  float evc_gain_linear;                                // 7
  float evc_gain_applied;                               // 8: the gamma gain g^(1/2.2)
  float ap_evc_gain_gamma;                              // 9
  int32_t tpf_speed;                                    // 10: 0..100
  int32_t bce_curve_evc_x[KVLLITE_STAT_BINS_MAX];       // 11..43
  int32_t bt_linear_reserve_idx;                        // 44
  // 3891 with the reserve switched on, 4094 with it off.
  int32_t bt_linear_reserve_x;                          // 45
  int32_t tpf_burn_in_cnt;                              // 46
  int32_t tone_mode_exit_cnt;                           // 47
  // 0 at every LV while the tuning switch for its table is off.
  int32_t bce_lv_value;                                 // 48
  // Interpolated from entries of 0 to 255 after scaling by 16, so it stays within 0 to 4080, as
  // does lv_dr_mt_y.
  int32_t lv_dr_gctl_x;                                 // 49
  int32_t lv_dr_mt_y;                                   // 50
  // Luma code at which the normalised CDF passes 990 permille; hist_low_pt is the same for 10
  // permille.
  int32_t hist_high_pt;                                 // 51
  int32_t hist_low_pt;                                  // 52
  int32_t hist_high_permille;                           // 53
  int32_t hist_low_permille;                            // 54
  // Cumulative histogram scaled to the code range; both percentile points above are read from it,
  // so the three belong to the same frame.
  int32_t hist_cdf[KVLLITE_HIST_BINS];                  // 55..183: 0..4095
  int32_t dr_mty_lut_bld_wgt;                           // 184
  int32_t kc_gctl_blend;                                // 185
  int32_t kc_mt_blend;                                  // 186
  // Each weight is limited to 1 to 1024, so a zero in the tuning arrives as 1.
  int32_t kc_curve_wt0[KVLLITE_KC_CURVE_WT];            // 187..192
  int32_t kc_curve_wt1[KVLLITE_KC_CURVE_WT];            // 193..198
  // The light value plus 100, in tenths, held at 0 from below but not limited at the top; it can
  // therefore exceed full_lv_h.
  int32_t full_lv;                                      // 199
  int32_t full_lv_idx_low;                              // 200: 0..28
  int32_t full_lv_idx_high;                             // 201: 0..28
  // Light values of the two indices, index times 10: a full_lv of 157 lies between 150 and 160.
  // From 280 upward both are 280.
  int32_t full_lv_l;                                    // 202
  int32_t full_lv_h;                                    // 203
  // Mean of the histogram between the dark-tone CDF levels for the current LV.
  int32_t darkAvgY;                                     // 204
};

// The size and offsets are fixed, so a layout change must update these checks together with the
// word numbers above.
static_assert(sizeof(kvllite_prepro_metering_t) == 820);
static_assert(offsetof(kvllite_prepro_metering_t, glb_ref_pt) == 12);
static_assert(offsetof(kvllite_prepro_metering_t, ltm_dark_contrast_gain) == 16);
static_assert(offsetof(kvllite_prepro_metering_t, evc_gain_gamma) == 24);
static_assert(offsetof(kvllite_prepro_metering_t, ap_evc_gain_gamma) == 36);
static_assert(offsetof(kvllite_prepro_metering_t, tpf_speed) == 40);
static_assert(offsetof(kvllite_prepro_metering_t, bce_curve_evc_x) == 44);
static_assert(offsetof(kvllite_prepro_metering_t, bt_linear_reserve_idx) == 176);
static_assert(offsetof(kvllite_prepro_metering_t, bce_lv_value) == 192);
static_assert(offsetof(kvllite_prepro_metering_t, hist_high_pt) == 204);
static_assert(offsetof(kvllite_prepro_metering_t, hist_cdf) == 220);
static_assert(offsetof(kvllite_prepro_metering_t, dr_mty_lut_bld_wgt) == 736);
static_assert(offsetof(kvllite_prepro_metering_t, kc_curve_wt0) == 748);
static_assert(offsetof(kvllite_prepro_metering_t, kc_curve_wt1) == 772);
static_assert(offsetof(kvllite_prepro_metering_t, full_lv) == 796);
static_assert(offsetof(kvllite_prepro_metering_t, full_lv_idx_low) == 800);
static_assert(offsetof(kvllite_prepro_metering_t, full_lv_idx_high) == 804);
static_assert(offsetof(kvllite_prepro_metering_t, darkAvgY) == 816);

// Metering state; the pass dumps its first 608 bytes and its last word
// separately.
struct kvllite_prepro_metering_state_t {
  // Limited target taken from tuning; the record has its own tpf_speed field, which per_lv_tables
  // does not write.
  int32_t tpf_speed;  // target speed, 0..100
  // Selects the tone-range levels, while full_lv also tells negative light values apart.
  int32_t lv_pos;     // max(lv, 0)
  int32_t idx_low;
  int32_t idx_high;
  int32_t full_lv;
  int32_t full_lv_idx_low;
  int32_t full_lv_idx_high;
  // Rows 0 to 3 come from the kc2 entries and row 4 from the common block; columns run from LV -10
  // to 18. The rows are rebuilt on each calc before they are read.
  int32_t lv_tbl[KVLLITE_METERING_LV_TABLES][KVLLITE_FULL_LV_LEVELS];  // words 7..151
  int32_t rsv152;
};
static_assert(sizeof(kvllite_prepro_metering_state_t) == 612);
static_assert(offsetof(kvllite_prepro_metering_state_t, lv_tbl) == 7 * 4);
static_assert(offsetof(kvllite_prepro_metering_state_t, rsv152) == 608);

// Input block: [0] kvllite_frame_common_t, [1] exposure record, [2] pipe
// record, [3] statistics record; output block [0] the metering record; state
// the kvllite_prepro_metering_state_t. Both families.
void kvllite_init_metering(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
// All four inputs, the record and the state must be present, otherwise nothing is derived.
void kvllite_calc_metering(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
