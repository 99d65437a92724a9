// Word positions of the neighbouring records the local stages read. The
// records are arrays of 32-bit words whose positions are part of their dump
// formats, so the stages read them by these names.
#pragma once

#include <cstdint>

// CAE output.
inline constexpr int32_t KVL_CAE_W_FG_CURVE = 0;  // 17-point foreground target curve
inline constexpr int32_t KVL_CAE_W_IS_BCE_BG = 97;
inline constexpr int32_t KVL_CAE_W_FACE_GAIN_LNR = 680;

// Local statistics.
inline constexpr int32_t KVL_LS_W_HIST = 0;  // [108][33]
inline constexpr int32_t KVL_LS_HIST_WORDS = 3564;
inline constexpr int32_t KVL_LS_W_FG_APL = 3564;
inline constexpr int32_t KVL_LS_W_BG_APL1 = 3672;
inline constexpr int32_t KVL_LS_W_BG_APL2 = 3780;
inline constexpr int32_t KVL_LS_W_SCURVE_CENTER = 3888;
inline constexpr int32_t KVL_LS_W_BG_GLB_APL = 3889;
inline constexpr int32_t KVL_LS_W_CA_INDEX = 3890;
inline constexpr int32_t KVL_LS_W_HL_RATIO = 3998;
inline constexpr int32_t KVL_LS_W_ANCHOR_X_MID = 4323;
inline constexpr int32_t KVL_LS_W_ANCHOR_Y_MID = 4326;
inline constexpr int32_t KVL_LS_W_DISP_ANCHORS = 4334;  // 12 words
inline constexpr int32_t KVL_LS_W_GAIN_IDX = 4347;
inline constexpr int32_t KVL_LS_W_DR_IDX = 4348;
inline constexpr int32_t KVL_LS_W_CAE_GLB = 4349;      // [129]
inline constexpr int32_t KVL_LS_W_CASCADE257 = 4478;   // [257]
inline constexpr int32_t KVL_LS_W_CASCADE129 = 4735;   // [129]
inline constexpr int32_t KVL_LS_W_CASCADE_UPB = 4864;  // [129]
inline constexpr int32_t KVL_LS_W_ZOOM = 4993;

// DWG result.
inline constexpr int32_t KVL_DWG_W_FGT = 76;
inline constexpr int32_t KVL_DWG_W_BGT = 77;
inline constexpr int32_t KVL_DWG_W_AVG = 78;
inline constexpr int32_t KVL_DWG_W_DR = 79;

// Metering record.
inline constexpr int32_t KVL_MET_W_EVC_GAIN_APPLIED = 8;  // f32
inline constexpr int32_t KVL_MET_W_TPF_SPEED = 10;
inline constexpr int32_t KVL_MET_W_EVC_X = 11;  // [33]
inline constexpr int32_t KVL_MET_W_KNEE_IDX = 44;
inline constexpr int32_t KVL_MET_W_KNEE_VAL = 45;
inline constexpr int32_t KVL_MET_W_FULL_LV = 199;
inline constexpr int32_t KVL_MET_W_LV_IDX_LO = 200;
inline constexpr int32_t KVL_MET_W_LV_IDX_HI = 201;
inline constexpr int32_t KVL_MET_W_LV_L = 202;
inline constexpr int32_t KVL_MET_W_LV_H = 203;

// Segmentation record.
inline constexpr int32_t KVL_SEG_W_PORTRAIT = 8;
inline constexpr int32_t KVL_SEG_W_SKY = 116;
inline constexpr int32_t KVL_SEG_W_PLANT = 224;
inline constexpr int32_t KVL_SEG_W_SKIN = 332;
inline constexpr int32_t KVL_SEG_BYTE_READY = 1760;  // first byte of the 24-byte tail

// Flow information words.
inline constexpr int32_t KVL_FLOW_W_ENUM = 0;
inline constexpr int32_t KVL_FLOW_W_TPF_LOCK = 6;
inline constexpr int32_t KVL_FLOW_W_GLOBAL_ONLY = 11;
inline constexpr int32_t KVL_FLOW_W_SAT_1ST = 21;
inline constexpr int32_t KVL_FLOW_W_BYPASS_LTM = 23;
inline constexpr int32_t KVL_FLOW_W_P2_GLB_ONLY = 47;

// Common record hints.
inline constexpr int32_t KVL_SIM_GLB_ONLY = 2;    // sim_use_hint word: sim_glb_only_on
inline constexpr int32_t KVL_SIM_LTM_BYPASS = 7;  // sim_use_hint word: force_bypass_ltm
