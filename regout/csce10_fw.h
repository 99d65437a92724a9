// CSCE10 firmware: GTM control, merge control, GTM centre enable and luma AC
// strengths of the osprey tone block, from the aice tuning group.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_prepro_ae_t;
struct kvllite_frame_common_t;
struct kvllite_prepro_metering_t;
struct kvllite_cae_out_t;
struct kvllite_local_normal_out_t;

inline constexpr int KVLLITE_CSCE10_LV_BINS = 29;

// Input block, in the worker's order.
struct kvllite_csce10_in_t {
  const kvllite_prepro_ae_t* ae;                  // lv, iso: logged
  const kvllite_frame_common_t* common;           // not read
  const kvllite_prepro_metering_t* metering;      // full LV and its bins
  const kvllite_cae_out_t* cae_out;               // words 0..16: gtm_curve
  const kvllite_local_normal_out_t* normal_out;   // FG byY_lookup_curve
};
static_assert(sizeof(kvllite_csce10_in_t) == 5 * sizeof(void*));

// Work record (dumped): rebuilt from tuning on every run.
struct kvllite_csce10_state_t {
  uint32_t total_switch;
  uint32_t gtm_level[14][KVLLITE_CSCE10_LV_BINS];
  uint32_t mrg_level_a[6][KVLLITE_CSCE10_LV_BINS];
  uint32_t mrg_level_b[6][KVLLITE_CSCE10_LV_BINS];
  uint32_t luma_ac_param[8];
  uint32_t luma_ac_str_mode;
  uint32_t luma_ac_str_by_y[17];
};
static_assert(sizeof(kvllite_csce10_state_t) == 3124);
static_assert(offsetof(kvllite_csce10_state_t, gtm_level) == 4);
static_assert(offsetof(kvllite_csce10_state_t, mrg_level_a) == (1 + 14 * 29) * 4);
static_assert(offsetof(kvllite_csce10_state_t, mrg_level_b) == (1 + 20 * 29) * 4);
static_assert(offsetof(kvllite_csce10_state_t, luma_ac_param) == (1 + 26 * 29) * 4);
static_assert(offsetof(kvllite_csce10_state_t, luma_ac_str_mode) == (1 + 26 * 29 + 8) * 4);
static_assert(offsetof(kvllite_csce10_state_t, luma_ac_str_by_y) == (1 + 26 * 29 + 9) * 4);

// Register values (dumped); a run writes only its groups' words.
inline constexpr int KVLLITE_CSCE10_W_MRG_VAR_BLD_TH = 25;
inline constexpr int KVLLITE_CSCE10_W_MRG_VAR_BLD_TRANS_BIT = 26;
inline constexpr int KVLLITE_CSCE10_W_MRG_ST_MOD_TH = 27;
inline constexpr int KVLLITE_CSCE10_W_MRG_ST_MOD_SLP = 28;
inline constexpr int KVLLITE_CSCE10_W_GTM_CEN_EN = 29;
inline constexpr int KVLLITE_CSCE10_W_FIXED = 30;    // words 30..61
inline constexpr int KVLLITE_CSCE10_W_LUMA_AC = 62;  // four copies of nine, 62..97
struct kvllite_csce10_result_t {
  uint32_t gtm_ctrl[25];  // words 0..24
  uint32_t mrg[4];        // words 25..28
  uint32_t gtm_cen_en;    // word 29
  uint32_t fixed[32];     // words 30..61
  uint32_t luma_ac[4][9]; // words 62..97
};
static_assert(sizeof(kvllite_csce10_result_t) == 392);
static_assert(offsetof(kvllite_csce10_result_t, mrg) == 25 * 4);
static_assert(offsetof(kvllite_csce10_result_t, gtm_cen_en) == 29 * 4);
static_assert(offsetof(kvllite_csce10_result_t, fixed) == 30 * 4);
static_assert(offsetof(kvllite_csce10_result_t, luma_ac) == 62 * 4);

void kvllite_init_fwcsce10(const kvllite_cmn_t* cmn, kvllite_csce10_state_t* state, const kvllite_csce10_in_t* in,
                           void* const* out, const kvllite_flow_info_t* flow);
// out[0] is the result record.
void kvllite_calc_fwcsce10(const kvllite_cmn_t* cmn, kvllite_csce10_state_t* state, const kvllite_csce10_in_t* in,
                           void* const* out, const kvllite_flow_info_t* flow);
