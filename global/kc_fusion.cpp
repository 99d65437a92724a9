#include "global/kc_fusion.h"

void kvllite_init_kcfus(kvllite_cmn_t*, void*, const kvllite_kcfus_in_t*, const kvllite_kcfus_out_t*,
                        const kvllite_flow_info_t*) {}

void kvllite_calc_kcfus(kvllite_cmn_t*, void*, const kvllite_kcfus_in_t*, const kvllite_kcfus_out_t*,
                        const kvllite_flow_info_t*) {}
