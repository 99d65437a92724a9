// Post filter of the SPF stage along each grid block's curve: box means, the
// [1 2 1] filter or a running maximum. Both the stage's background shortcut
// and the core filter end in it.
#pragma once

#include <cstdint>

#include "core/block_curves.h"

struct kvllite_prepro_stat_t;

// src and dst are different records.
void spf_post_mode_filter(const kvllite_prepro_stat_t* stat, const kvllite_bce_blk_curves_t* src,
                          kvllite_bce_blk_curves_t* dst, int32_t mode);
// The same for a src whose grid blocks' first bins points are known to lie
// in [0, max_value], max_value below 2^28 (the core filter's results on its
// 32-bit path): the check of the values is skipped.
void spf_post_mode_filter_small(const kvllite_prepro_stat_t* stat, const kvllite_bce_blk_curves_t* src,
                                kvllite_bce_blk_curves_t* dst, int32_t mode, int32_t max_value);
