// Older-family algorithm worker: the global analysis and one layer of block
// curves (CAE, KC target, KC temporal filter, AI-tone global, local normal,
// blend, SPF, TPF), shared by the KVL and TCY controllers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/block_curves.h"
#include "global/aitone_global.h"
#include "global/cae.h"
#include "global/kc_target.h"
#include "global/kc_tpf.h"
#include "global/local_stat.h"
#include "local/curve_blend.h"
#include "local/local_normal.h"
#include "local/local_spf.h"
#include "local/local_tpf.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_dump_header_t;

// Work memory: each module state followed by its dc block.
struct kvllite_algorithm_v3_work_t {
  // A slot type holds a state and its dc block in one member. Modules without one have the two as
  // neighbouring members, which gives the same layout.
  kvllite_kc_target_slot_t kc_target;  // 60 + 1,032
  kvllite_kc_tpf_slot_t kc_tpf;        // 576 + 524
  kvllite_cae_state_t cae;             // 3,276
  kvllite_cae_dc_t cae_dc;             // 4
  kvllite_aitone_slot_t aitone;        // 2,672 + 8
  kvllite_local_normal_state_t normal; // 26,996
  kvllite_local_normal_dc_t normal_dc; // 4
  kvllite_local_spf_state_t spf;       // 146,368
  kvllite_local_spf_dc_t spf_dc;       // 4
  kvllite_curve_blend_state_t blend;   // 4
  kvllite_curve_blend_dc_t blend_dc;   // 4
  // Both parts are in this one member, so the dump records reach the dc part by adding the size of
  // the first part to the member's offset.
  kvllite_local_tpf_state_t tpf;       // 29,644 first part, 29,512 dc part
};
// The dump records address this memory by offset, so the layout is pinned. Each value is the one
// before plus the sizes between: CAE starts at 1,092 + 576 + 524 = 2,192. A member that changes
// size stops the build here.
static_assert(offsetof(kvllite_algorithm_v3_work_t, kc_tpf) == 1092);
static_assert(offsetof(kvllite_algorithm_v3_work_t, cae) == 2192);
static_assert(offsetof(kvllite_algorithm_v3_work_t, cae_dc) == 5468);
static_assert(offsetof(kvllite_algorithm_v3_work_t, aitone) == 5472);
static_assert(offsetof(kvllite_algorithm_v3_work_t, normal) == 8152);
static_assert(offsetof(kvllite_algorithm_v3_work_t, normal_dc) == 35148);
static_assert(offsetof(kvllite_algorithm_v3_work_t, spf) == 35152);
static_assert(offsetof(kvllite_algorithm_v3_work_t, spf_dc) == 181520);
static_assert(offsetof(kvllite_algorithm_v3_work_t, blend) == 181524);
static_assert(offsetof(kvllite_algorithm_v3_work_t, blend_dc) == 181528);
static_assert(offsetof(kvllite_algorithm_v3_work_t, tpf) == 181532);
// The sum, 240,688, also shows that there is no padding at the end.
static_assert(sizeof(kvllite_algorithm_v3_work_t) == 181532 + 29644 + 29512);

// Output area: nine consecutive records.
struct kvllite_algorithm_v3_out_t {
  // The members are in tag order, not in run order: CAE is stored third but computed first, since
  // KC target reads it.
  kvllite_kc_target_out_t kc_target;  // 912, tag 44
  kvllite_kc_tpf_out_t kc_tpf;        // 516, tag 45
  kvllite_cae_out_t cae;              // 2,728, tag 46
  kvllite_aitone_out_t aitone;        // 728, tag 47
  kvllite_local_normal_out_t normal;  // 34,140, tag 48
  kvllite_bce_blk_curves_t blend;     // 14,256, tag 52
  kvllite_bce_blk_curves_t spf;       // 14,256, tag 53
  kvllite_bce_blk_curves_t tpf;       // 14,256, tag 54
  // Second output of the CAE step, read by local normal and TPF.
  kvllite_local_stat_t cae_stat;      // 24,524, tag 185
};
// Pins the output layout in the same way, for example blend at 4,884 + 34,140 = 39,024.
static_assert(offsetof(kvllite_algorithm_v3_out_t, kc_tpf) == 912);
static_assert(offsetof(kvllite_algorithm_v3_out_t, cae) == 1428);
static_assert(offsetof(kvllite_algorithm_v3_out_t, aitone) == 4156);
static_assert(offsetof(kvllite_algorithm_v3_out_t, normal) == 4884);
static_assert(offsetof(kvllite_algorithm_v3_out_t, blend) == 39024);
static_assert(offsetof(kvllite_algorithm_v3_out_t, spf) == 53280);
static_assert(offsetof(kvllite_algorithm_v3_out_t, tpf) == 67536);
static_assert(offsetof(kvllite_algorithm_v3_out_t, cae_stat) == 81792);
static_assert(sizeof(kvllite_algorithm_v3_out_t) == 81792 + 24524);

// In table slots (8): 0 common record, 1 AE, 2 unused, 3 frame common,
// 4 crop, 5 statistics, 6 pipe, 7 metering.
enum kvllite_v3_alg_in_t : uint32_t {
  // The worker reads slots 1 and 4 to 7. The others still count, because callers fill the table by
  // position and a removed enumerator would shift those behind it.
  KVL_V3AI_CMN, KVL_V3AI_AE, KVL_V3AI_UNUSED, KVL_V3AI_COMMON, KVL_V3AI_CROP, KVL_V3AI_STAT, KVL_V3AI_PIPE,
  KVL_V3AI_METERING, KVL_V3AI_NUM
};

// Both totals include 12 bytes per record and are checked against the record tables at build time,
// so a changed state size has to be carried over here.
inline constexpr uint32_t KVLLITE_V3_WORKER_DUMP_SMALL = 31188u;
inline constexpr uint32_t KVLLITE_V3_WORKER_DUMP_FULL = 240880u;

void kvllite_algorithm_v3_init(kvllite_cmn_t* cmn, kvllite_algorithm_v3_work_t* work, void** in,
                               kvllite_algorithm_v3_out_t* out, kvllite_flow_info_t* flow);
void kvllite_algorithm_v3_calc(kvllite_cmn_t* cmn, kvllite_algorithm_v3_work_t* work, void** in,
                               kvllite_algorithm_v3_out_t* out, kvllite_flow_info_t* flow);
// Returns the position for the next writer, which is pos itself when nothing is dumped.
uint8_t* kvllite_algorithm_v3_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_algorithm_v3_work_t* work,
                                            uint32_t dump_level, uint32_t index);
void kvllite_algorithm_v3_get_dump_data(void* context, const uint8_t* frame, const kvllite_dump_header_t* header,
                                        kvllite_algorithm_v3_work_t* work, uint32_t index, uint32_t frame_len);
// Returns 0 for a level that is not dumped, in line with the writer leaving pos where it was.
uint32_t kvllite_algorithm_v3_get_dump_size(uint32_t dump_level);
