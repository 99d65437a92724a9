#include "regout/csce10_fill.h"

void kvllite_if4_csce10_calc(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*, const kvllite_flow_info_t*) {}
