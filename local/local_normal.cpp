#include "local/local_normal.h"

void kvllite_init_local_normal(kvllite_cmn_t*, kvllite_local_normal_state_t*, kvllite_local_normal_in_t*, kvllite_local_normal_out_t**, kvllite_flow_info_t*) {}

void kvllite_calc_local_normal(kvllite_cmn_t*, kvllite_local_normal_state_t*, kvllite_local_normal_in_t*, kvllite_local_normal_out_t**, kvllite_flow_info_t*) {}

void local_normal_action_global_only(const kvllite_prepro_stat_t*, const kvllite_cae_out_t*,
                                     kvllite_local_normal_out_t*) {}
void local_normal_action_normal(kvllite_cmn_t*, kvllite_local_normal_state_t*, kvllite_local_normal_in_t*,
                                kvllite_local_normal_out_t**, kvllite_flow_info_t*) {}
void local_normal_must_log(const kvllite_cmn_t*, const kvllite_local_normal_state_t*, const kvllite_prepro_pipe_t*,
                           uint32_t, const kvllite_local_stat_t*) {}
