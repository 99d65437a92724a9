#include "regout/kvl_merlin_common.h"

void kvllite_kvl_merlin_common(const kvllite_cmn_t*, uint32_t*, const kvllite_csce20_target_t*, int32_t, int32_t,
                               bool) {}
