// Named tuning words read by the KC stages and the AI-tone stage beside the
// shared views (bceint arrays, local and kc2 words): the gamma tables and the
// few group words they switch on.
#pragma once

#include <cstdint>

#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "core/tuning_views.h"
#include "platform/log.h"

// gmanvramParam words.
inline constexpr int32_t KVLLITE_GMANV_GMA_SWITCH = 1024;
inline constexpr int32_t KVLLITE_GMANV_LV_THD = 1025;       // five
inline constexpr int32_t KVLLITE_GMANV_TBL0 = 1030;         // tables 0..4, 256 words each
inline constexpr int32_t KVLLITE_GMANV_TBL5 = 3590;         // tables 5..14
inline constexpr int32_t KVLLITE_GMANV_DV_SRC = 6150;       // 0: DWG DR index, else tone gain
inline constexpr int32_t KVLLITE_GMANV_DV_THD = 6151;       // three or four
inline constexpr int32_t KVLLITE_GMANV_LV_THD8 = 6156;      // eight
inline constexpr int32_t KVLLITE_GMANV_DCP_GMA_MODE = 6165;  // dcpGmaMode[0]
inline constexpr int32_t KVLLITE_GMANV_REAL_GMA = 6166;     // 257 words
inline constexpr int32_t KVLLITE_GMANV_TBL_LAST = 6423;
inline constexpr int32_t KVLLITE_GMA_TPF_SPEED = 68;        // gma group
inline constexpr int32_t KVLLITE_KC2_CORR_EN = 158;          // KcCorrectionLUT enable
inline constexpr int32_t KVLLITE_KC2_CORR_LUT = 159;         // 129 words
inline constexpr int32_t KVLLITE_FLOW_KC_ENABLE = 0;         // KCEnable[0]
inline constexpr int32_t KVLLITE_LOCAL_KC_FUS_MODE = 244;    // LFKcFusMode[0]

// A missing group reads as all-zero tuning, as the other views do.
inline int32_t kvllite_dcp_gma_mode(const kvllite_cmn_t* cmn) {
  const kvllite_gmanvram_param_t* p = cmn->p_param_using_gmanvram;
  return p != nullptr ? p->w[KVLLITE_GMANV_DCP_GMA_MODE] : 0;
}
inline int32_t kvllite_kc_corr_enable(const kvllite_cmn_t* cmn) { return kc2_word(cmn, KVLLITE_KC2_CORR_EN); }
