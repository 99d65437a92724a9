#include "global/kc_tpf.h"

void kvllite_init_kc_tpf(kvllite_cmn_t*, kvllite_kc_tpf_slot_t*, const kvllite_kc_tpf_in_t*,
                         kvllite_kc_tpf_out_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_kc_tpf(kvllite_cmn_t*, kvllite_kc_tpf_slot_t*, const kvllite_kc_tpf_in_t*,
                         kvllite_kc_tpf_out_t* const*, const kvllite_flow_info_t*) {}
