#include "regout/kvl_fill.h"

void kvllite_if4_kvl_calc(const kvllite_cmn_t*, kvllite_kvl_fill_state_t*, const kvllite_kvl_fill_in_t*,
                          kvllite_kvl_fill_out_t*, const kvllite_flow_info_t*) {}
void kvllite_kvl_osprey_small(const kvllite_cmn_t*, kvllite_kvl_fill_out_t*, const kvllite_flow_info_t*) {}
void fill_out_gain1(const kvllite_cmn_t*, const kvllite_kvl_fill_in_t*, kvllite_kvl_fill_out_t*,
                    const kvllite_flow_info_t*) {}
void fill_out_gain2(const kvllite_cmn_t*, const kvllite_kvl_fill_in_t*, kvllite_kvl_fill_out_t*,
                    const kvllite_flow_info_t*) {}
void kvllite_kvl_bplu_precheck(const kvllite_cmn_t*, kvllite_kvl_fill_state_t*, kvllite_kvl_bplu_precheck_t*,
                               const kvllite_kvl_fill_in_t*) {}
