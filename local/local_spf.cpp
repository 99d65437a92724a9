#include "local/local_spf.h"

void kvllite_init_local_spf(kvllite_cmn_t*, kvllite_local_spf_state_t*, const kvllite_local_spf_in_t*, kvllite_bce_blk_curves_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_local_spf(kvllite_cmn_t*, kvllite_local_spf_state_t*, const kvllite_local_spf_in_t*, kvllite_bce_blk_curves_t* const*, const kvllite_flow_info_t*) {}
