#include "prepro/stat.h"

#include "frame/cmn.h"
#include "pipeline/flow_info.h"

void kvllite_if4_stat_isp8s_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void kvllite_if4_stat_isp8s_calc(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void kvllite_if4_stat_isp9_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void kvllite_if4_stat_isp9_calc(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void kvllite_stat_write_defaults(kvllite_prepro_stat_t* /*stat*/) {}
void gtms_parse_isp8(const kvllite_cmn_t* /*cmn*/, const uint32_t* /*kvlsho*/, kvllite_prepro_stat_t* /*stat*/) {}
