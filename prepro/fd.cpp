#include "prepro/fd.h"

#include "frame/cmn.h"
#include "pipeline/flow_info.h"

void kvllite_if4_fd_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void kvllite_if4_fd_calc(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

