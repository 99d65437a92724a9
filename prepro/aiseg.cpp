#include "prepro/aiseg.h"

#include "frame/cmn.h"
#include "pipeline/flow_info.h"

void kvllite_if4_aiseg_calc(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

