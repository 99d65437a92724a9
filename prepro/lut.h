// Lookup-table record: the gamma tables another ISP stage publishes (TGGM,
// TCC and a per-frame target gamma table), this frame's and the previous
// frame's, for the KC stages.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

inline constexpr int32_t KVLLITE_PREPRO_LUT_ENTRIES = 256;
// TGGM entries arrive with the 12-bit code in their top bits.
inline constexpr uint32_t KVLLITE_TGGM_SHIFT = 20u;

struct kvllite_prepro_lut_half_t {
  uint32_t TGGM[KVLLITE_PREPRO_LUT_ENTRIES];  // 12-bit codes
  uint32_t TGGM_END_VAR;
  uint32_t TCC[KVLLITE_PREPRO_LUT_ENTRIES];
  uint32_t TCC_END_VAR;
  uint32_t pf_target_set;  // non-zero: pf_target is valid for this frame
  uint32_t pf_target[KVLLITE_PREPRO_LUT_ENTRIES];
  uint32_t PF_TARGET_END_VAR;
};
static_assert(sizeof(kvllite_prepro_lut_half_t) == 772 * 4);
static_assert(offsetof(kvllite_prepro_lut_half_t, TGGM_END_VAR) == 256 * 4);
static_assert(offsetof(kvllite_prepro_lut_half_t, TCC) == 257 * 4);
static_assert(offsetof(kvllite_prepro_lut_half_t, TCC_END_VAR) == 513 * 4);
static_assert(offsetof(kvllite_prepro_lut_half_t, pf_target_set) == 514 * 4);
static_assert(offsetof(kvllite_prepro_lut_half_t, pf_target) == 515 * 4);
static_assert(offsetof(kvllite_prepro_lut_half_t, PF_TARGET_END_VAR) == 771 * 4);

struct kvllite_prepro_lut_t {
  kvllite_prepro_lut_half_t prev;  // the previous frame's tables
  kvllite_prepro_lut_half_t cur;   // this frame's tables
};
static_assert(sizeof(kvllite_prepro_lut_t) == 6176);
static_assert(offsetof(kvllite_prepro_lut_t, cur) == 3088);

// Input block [0] the dip LUT item (kvllite_if4_lut_t) or null, [1] a LUT
// pointer block (kvllite_lut_ptr_block_t, the p1 item) or null; output block
// [0] the record. Works on flows 1 to 3.
void kvllite_if4_lut_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void kvllite_if4_lut_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
