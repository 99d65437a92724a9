#include "regout/dwg_fill.h"

void kvllite_if4_dwg_calc(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*, const kvllite_flow_info_t*) {}
