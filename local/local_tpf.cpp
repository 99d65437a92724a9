#include "local/local_tpf.h"

void kvllite_init_local_tpf(kvllite_cmn_t*, kvllite_local_tpf_state_t*, kvllite_local_tpf_in_t*, kvllite_bce_blk_curves_t**, kvllite_flow_info_t*) {}

void kvllite_calc_local_tpf(kvllite_cmn_t*, kvllite_local_tpf_state_t*, kvllite_local_tpf_in_t*, kvllite_bce_blk_curves_t**, kvllite_flow_info_t*) {}
