// KVL register image of the osprey chip (and of every chip id the dispatch
// does not name), full scale layers.
#pragma once

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_kvl_fill_state_t;
struct kvllite_kvl_fill_in_t;
struct kvllite_kvl_fill_out_t;

void kvllite_if4_kvl_calc_osprey(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                                 const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                                 const kvllite_flow_info_t* flow);
