// Fields of the merlin KVL image shared by every layer: the CSCE20 target
// fields, HPX words, the full-size words and the per-layer patterns.
#pragma once

#include <cstdint>

#include "regout/kvl_fill.h"

// Writes the common fields for scale index s of total_scale_no T; target may
// be null (the target fields then keep their values). full selects the words
// only the full layers carry.
void kvllite_kvl_merlin_common(const kvllite_cmn_t* cmn, uint32_t* img, const kvllite_csce20_target_t* target, int32_t s,
                               int32_t total, bool full);
