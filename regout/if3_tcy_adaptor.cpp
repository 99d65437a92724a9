#include "regout/if3_tcy_adaptor.h"

void adaptor_tcy_init(const kvllite_cmn_t*, kvllite_tcy_adaptor_state_t*, void* const*, void* const*,
                      const kvllite_flow_info_t*) {}
void adaptor_tcy_calc(const kvllite_cmn_t*, kvllite_tcy_adaptor_state_t*, void* const*, void* const*,
                      const kvllite_flow_info_t*) {}
void adaptor_tcy_action_normal(const kvllite_cmn_t*, kvllite_tcy_adaptor_state_t*, void* const*, void* const*) {}
void adaptor_tcy_action_default(const kvllite_cmn_t*, kvllite_tcy_adaptor_state_t*, void* const*, void* const*) {}
void tcy_set_output_kc_log(const kvllite_cmn_t*, const kvllite_kc_tpf_out_t*, int32_t*) {}
void set_output_tcy(const kvllite_cmn_t*, const int32_t*, uint32_t*) {}
