#include "regout/kvl_merlin.h"

void kvllite_if4_kvl_calc_merlin(const kvllite_cmn_t*, kvllite_kvl_fill_state_t*, const kvllite_kvl_fill_in_t*,
                                 kvllite_kvl_fill_out_t*, const kvllite_flow_info_t*) {}
void kvllite_if4_kvl_calc_merlin_small(const kvllite_cmn_t*, const kvllite_kvl_fill_in_t*, kvllite_kvl_fill_out_t*,
                                       const kvllite_flow_info_t*) {}
