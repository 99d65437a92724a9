#include "regout/if3_reg_adaptor.h"

void adaptor_reg_init(const kvllite_cmn_t*, kvllite_if3_reg_adaptor_state_t*, void* const*, void* const*,
                      const kvllite_flow_info_t*) {}
void adaptor_reg_calc(const kvllite_cmn_t*, kvllite_if3_reg_adaptor_state_t*, void* const*, void* const*,
                      const kvllite_flow_info_t*) {}
void adaptor_reg_action_normal(const kvllite_cmn_t*, kvllite_if3_reg_adaptor_state_t*, void* const*, void* const*) {}
void adaptor_reg_action_default(const kvllite_cmn_t*, kvllite_if3_reg_adaptor_state_t*, void* const*, void* const*) {}
