#include "regout/rac_fill.h"

void kvllite_if4_rac_calc(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*, const kvllite_flow_info_t*) {}
