#include "prepro/metering.h"

#include "frame/cmn.h"
#include "pipeline/flow_info.h"

void kvllite_init_metering(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void kvllite_calc_metering(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

