#include "global/cae.h"

void kvllite_init_cae(kvllite_cmn_t* /*cmn*/, kvllite_cae_state_t* /*state*/, const kvllite_cae_in_t* /*in*/,
                      kvllite_cae_out_block_t* /*out*/, const kvllite_flow_info_t* /*flow*/) {}

void kvllite_calc_cae(kvllite_cmn_t* /*cmn*/, kvllite_cae_state_t* /*state*/, const kvllite_cae_in_t* /*in*/,
                      kvllite_cae_out_block_t* /*out*/, const kvllite_flow_info_t* /*flow*/) {}
