#include "regout/if3_gtm_spline.h"

void adaptor_sipl_init(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*, const kvllite_flow_info_t*) {}
void adaptor_sipl_calc(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*, const kvllite_flow_info_t*) {}
void adaptor_sipl_action_normal(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*) {}
void adaptor_sipl_action_default(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*) {}
