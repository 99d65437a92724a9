#include "global/dwg.h"

void kvllite_init_fwdwg(kvllite_cmn_t* /*cmn*/, kvllite_cg_state_t* /*state*/, const kvllite_dwg_in_t* /*in*/,
                        kvllite_dwg_out_block_t* /*out*/, const kvllite_flow_info_t* /*flow*/) {}

void kvllite_calc_fwdwg(kvllite_cmn_t* /*cmn*/, kvllite_cg_state_t* /*state*/, const kvllite_dwg_in_t* /*in*/,
                        kvllite_dwg_out_block_t* /*out*/, const kvllite_flow_info_t* /*flow*/) {}
