#include "regout/pre_fills.h"

void kvllite_if4_csmcpre_calc(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*, const kvllite_flow_info_t*) {}
void kvllite_if4_cskvlpre_calc(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*,
                               const kvllite_flow_info_t*) {}
void kvllite_if4_smpre_calc(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*, const kvllite_flow_info_t*) {}
void kvllite_if4_traw0_sim_isp9_calc(const kvllite_cmn_t*, uint32_t*, void* const*, void* const*,
                                     const kvllite_flow_info_t*) {}
