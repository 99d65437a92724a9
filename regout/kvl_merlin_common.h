// Fields of the merlin KVL image shared by every layer: fixed fields, CSCE20
// target fields, the per-layer constant words, HPX down-sample bits and the
// layer enables.
#pragma once

#include <cstdint>

#include "regout/kvl_fill.h"

// The group for the flow's layer, written after the body's own words. target
// may be null: the target fields then keep their values (logged). full adds
// the CSCE20 arrays that only the full layers carry. fname names the lines.
void kvllite_kvl_merlin_common(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_out_t* out,
                               const kvllite_csce20_target_t* target, const kvllite_flow_info_t* flow, bool full,
                               const char* fname);
