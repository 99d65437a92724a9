// Older family's register record adaptor: block curves, GTM and HFE curves,
// APL maps and the platform-800 F1 layer into kvllite_if3_reg_t, then the
// gain record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvl_lite_if3.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

// Word positions of kvllite_if3_reg_t (one value per register field).
inline constexpr int KVLLITE_IF3_REG_F0_BLK_NUM_X = 0;
inline constexpr int KVLLITE_IF3_REG_F0_BLK_NUM_Y = 1;
inline constexpr int KVLLITE_IF3_REG_F1_BLK_NUM_X = 2;
inline constexpr int KVLLITE_IF3_REG_F1_BLK_NUM_Y = 3;
inline constexpr int KVLLITE_IF3_REG_FIXED_CTRL_A = 4;     // 13 words
inline constexpr int KVLLITE_IF3_REG_HFE_GLB_CURVE = 17;   // 17 words
inline constexpr int KVLLITE_IF3_REG_LUMA_COEF = 34;       // 3 words
inline constexpr int KVLLITE_IF3_REG_FIXED_CTRL_B = 37;    // 14 words
inline constexpr int KVLLITE_IF3_REG_HW_GTM_CURVE = 51;    // 129 words
inline constexpr int KVLLITE_IF3_REG_BCE_CURVE_F0 = 180;   // 108 x 33 words
inline constexpr int KVLLITE_IF3_REG_BCE_CURVE_F1 = 3744;  // 108 x 33 words
inline constexpr int KVLLITE_IF3_REG_FIXED_CTRL_C = 7308;  // 27 words
inline constexpr int KVLLITE_IF3_REG_BCE_APL_F0 = 7335;    // 108 words
inline constexpr int KVLLITE_IF3_REG_BCE_APL_F1 = 7443;    // 108 words
inline constexpr int KVLLITE_IF3_REG_F1_FROM_F0 = 7551;
inline constexpr int KVLLITE_IF3_REG_FIXED_CTRL_D = 7552;  // 2 words
inline constexpr int KVLLITE_IF3_REG_WORDS = 7554;
static_assert(sizeof(kvllite_if3_reg_t) == KVLLITE_IF3_REG_WORDS * 4);

// Adaptor state at the start of the KVL postprocessing state.
struct kvllite_if3_reg_adaptor_state_t {
  int32_t bce_pp_curve[9][12][33];  // block curves after the post-process, 12-bit
  uint32_t bce_glb_weight;          // Q10
  int32_t gtm_log[17];              // log-domain KC curve
};
static_assert(sizeof(kvllite_if3_reg_adaptor_state_t) == 14328);
static_assert(offsetof(kvllite_if3_reg_adaptor_state_t, bce_glb_weight) == 3564 * 4);
static_assert(offsetof(kvllite_if3_reg_adaptor_state_t, gtm_log) == 3565 * 4);

// in: crop segment, statistics, metering, KC TPF, CAE, AI-tone global, local
// normal, TPF curves; out: kvllite_if3_reg_t, gain record (1,624 bytes).
void adaptor_reg_init(const kvllite_cmn_t* cmn, kvllite_if3_reg_adaptor_state_t* state, void* const* in, void* const* out,
                      const kvllite_flow_info_t* flow);
void adaptor_reg_calc(const kvllite_cmn_t* cmn, kvllite_if3_reg_adaptor_state_t* state, void* const* in, void* const* out,
                      const kvllite_flow_info_t* flow);
void adaptor_reg_action_normal(const kvllite_cmn_t* cmn, kvllite_if3_reg_adaptor_state_t* state, void* const* in,
                               void* const* out);
void adaptor_reg_action_default(const kvllite_cmn_t* cmn, kvllite_if3_reg_adaptor_state_t* state, void* const* in,
                                void* const* out);
