#include "global/aitone_global.h"

void kvllite_init_aitone_global(kvllite_cmn_t*, kvllite_aitone_slot_t*, const kvllite_aitone_in_t*,
                                kvllite_aitone_out_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_aitone_global(kvllite_cmn_t*, kvllite_aitone_slot_t*, const kvllite_aitone_in_t*,
                                kvllite_aitone_out_t* const*, const kvllite_flow_info_t*) {}
