#include "local/local_tpf.h"

void kvllite_init_local_tpf(kvllite_cmn_t*, kvllite_local_tpf_state_t*, const kvllite_local_tpf_in_t*, kvllite_bce_blk_curves_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_local_tpf(kvllite_cmn_t*, kvllite_local_tpf_state_t*, const kvllite_local_tpf_in_t*, kvllite_bce_blk_curves_t* const*, const kvllite_flow_info_t*) {}
