// The older family's statistics adaptor (isp7s): 40-byte blocks with 33-bin
// histograms, folded to 17 bins when the record's set-up asks for 17, then
// the statistics-delay compensation.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_prepro_stat_t;

// The init clears its two-word slot and writes the record's defaults (output
// block [0]). The action's input block: [0] the statistics segment
// (kvllite_if3_stat_in_t), [1] kvllite_frame_common_t, [2] exposure record,
// [3] pipe record; output block [0] the statistics record.
void adaptor_stat_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void adaptor_stat_action_normal(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);

// Folds one block's 33 bins to 17 (even bins whole, odd bins halved, rounded
// up, into both neighbours); bins 17..32 become 0.
void kvllite_stat_fold_33_to_17(uint32_t bins[33]);
