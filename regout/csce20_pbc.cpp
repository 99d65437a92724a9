#include "regout/csce20_pbc.h"

void set_KVLPBC_values(const kvllite_cmn_t*, const kvllite_csce20_state_t*, const kvllite_prepro_yuv_stat_t*, kvllite_csce20_target_t* const*,
                       const kvllite_flow_info_t*) {}
