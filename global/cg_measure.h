// Brightness measurement of the CG part of the DWG stage: the frame's
// histograms by input mode, the band levels taken back to the linear input
// domain through the ILTM curve, the dynamic-range indices and the CG target.
#pragma once

#include <cstdint>

#include "global/dwg.h"

inline constexpr int32_t KVLLITE_CG_INPUT_GTMS = 0;  // 129-bin gamma histogram
inline constexpr int32_t KVLLITE_CG_INPUT_SLM = 1;   // small light map, cropped
inline constexpr int32_t KVLLITE_CG_BAND_FULL = 1024;  // band limits in 1/1024 of the count
inline constexpr int32_t KVLLITE_CG_TARGET_LUT_DEFAULT = 1228;
inline constexpr int32_t KVLLITE_CG_TARGET_GMA_DEFAULT = 2368;  // gamma code of linear 1228

// The aitm words of the measurement.
inline constexpr int32_t KVLLITE_AITM_TARGET_GMA = 21;
inline constexpr int32_t KVLLITE_AITM_DR_AXIS = 22;
inline constexpr int32_t KVLLITE_AITM_BV_AXIS = 30;
inline constexpr int32_t KVLLITE_AITM_TARGET_TBL = 38;
inline constexpr int32_t KVLLITE_AITM_DR_NUM = 102;
inline constexpr int32_t KVLLITE_AITM_BV_NUM = 103;
inline constexpr int32_t KVLLITE_AITM_CG_INPUT_MODE = 106;
inline constexpr int32_t KVLLITE_AITM_OFF = 123;
inline constexpr int32_t KVLLITE_AITM_NO_TARGET_CLAMP = 125;

// Small-map input of a frame.
struct kvllite_cg_slm_in_t {
  const uint16_t* map;
  uint32_t wd;
  uint32_t ht;
  int32_t img_w;  // KVL input image
  int32_t img_h;
  int32_t x0, x1, y0, y1;  // crop rectangle, end exclusive
};

// GTM mode tables from the 129-bin histogram, the mean bin (returned, also
// in avg_brightness) and the linear 1024-bin histogram of the frame.
int32_t hist_gtms(const uint32_t hist[129]);
void cg_input_gtms(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const uint32_t hist[129]);
// Small-map mode tables.
void cg_input_slm(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const kvllite_cg_slm_in_t& slm);

// Level of the band between the cumulative fractions lo / 1024 and hi / 1024,
// through the ILTM curve, at least 1.
int32_t dwg_hist_range_level(int32_t mode, const kvllite_cg_state_t* st, int32_t lo, int32_t hi);

// All band levels of cal_stt; returns lfctrs_dr_idx.
int32_t cal_stt(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm, int32_t mode);

// trunc(pow(g / 4095, 2.2) * 4095) of the aitm target level (0 means 2368).
int32_t get_high_bit_linear_X_from_low_bit_gamma_Y(int32_t gamma_word);

// Frame values the target reads.
struct kvllite_cg_target_in_t {
  int32_t lv;
  int32_t kelo_nice_en;
  int32_t anchor_mid_linear;
  uint32_t is_bypass_ltm;
};
// bv, dr, target_lut, target_raw and target into the state.
void get_target(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm,
                const kvllite_cg_target_in_t& in);
