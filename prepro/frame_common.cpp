#include "prepro/frame_common.h"

#include "frame/cmn.h"
#include "pipeline/flow_info.h"

void adaptor_common_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void adaptor_common_action_normal(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

