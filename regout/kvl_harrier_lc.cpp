#include "regout/kvl_harrier_lc.h"

void kvl_harrier_local_contrast(const kvllite_cmn_t*, const kvllite_kvl_fill_in_t*, kvllite_kvl_fill_out_t*,
                                const kvllite_flow_info_t*, bool) {}
