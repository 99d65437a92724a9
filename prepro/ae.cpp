#include "prepro/ae.h"

#include "frame/cmn.h"
#include "pipeline/flow_info.h"

void kvllite_if4_ae_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void kvllite_if4_ae_calc(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void adaptor_ae_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void adaptor_ae_action_normal(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

int32_t kvllite_ae_choose_ev_idx(const kvllite_cmn_t* /*cmn*/, uint32_t /*ae_fusion_base*/, int32_t ne_ev_idx_x1000,
                                 int32_t /*se_ev_idx_x1000*/) {
  return ne_ev_idx_x1000;
}
