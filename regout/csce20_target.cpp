#include "regout/csce20_target.h"

void kvllite_init_csce20(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}

void kvllite_calc_csce20_target(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}

void set_PACNACMOD_yaxis(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}

void set_AI_TONE_values(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}
