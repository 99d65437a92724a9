#include "global/local_stat.h"

void local_stat_calc(kvllite_cmn_t*, kvllite_cae_state_t*, const kvllite_cae_in_t*, const kvllite_cae_out_t*,
                     kvllite_local_stat_t*, const kvllite_flow_info_t*) {}
