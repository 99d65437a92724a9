#include "regout/csce10_fw.h"

void kvllite_init_fwcsce10(const kvllite_cmn_t*, kvllite_csce10_state_t*, const kvllite_csce10_in_t*, void* const*,
                           const kvllite_flow_info_t*) {}
void kvllite_calc_fwcsce10(const kvllite_cmn_t*, kvllite_csce10_state_t*, const kvllite_csce10_in_t*, void* const*,
                           const kvllite_flow_info_t*) {}
