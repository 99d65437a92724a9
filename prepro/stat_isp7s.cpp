#include "prepro/stat_isp7s.h"

#include "frame/cmn.h"
#include "pipeline/flow_info.h"

void adaptor_stat_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void adaptor_stat_action_normal(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void kvllite_stat_fold_33_to_17(uint32_t /*bins*/[33]) {}
