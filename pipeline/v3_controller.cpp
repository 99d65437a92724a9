#include "pipeline/v3_controller.h"

#include <cstring>

#include "frame/cmn.h"
#include "frame/if3_blocks.h"

namespace {

uint32_t init_controller(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl) {
  if (cmn == nullptr || ctrl == nullptr) return 0u;
  // Every state, record and table starts at zero; only the binding to the
  // block's common record survives.
  std::memset(ctrl, 0, sizeof(*ctrl));
  ctrl->p_cmn = cmn;
  ctrl->flow_enum = KVLLITE_V3_FLOW_BYPASS;
  return 0u;
}

void begin_frame(kvllite_v3_controller_t* ctrl, int32_t req_num) {
  kvllite_cmn_t* cmn = ctrl->p_cmn;
  if (cmn == nullptr) return;
  // The host's request number is a signed word; widen it with its sign.
  cmn->mw_req_num = static_cast<uint64_t>(static_cast<int64_t>(req_num));
  kvllite_read_properties(cmn, cmn->m_kvllite_prop_info, 0u, cmn->m_hw_platform);
}

}  // namespace

uint32_t kvllite_init_control_v3(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl) {
  return init_controller(cmn, ctrl);
}

uint32_t kvllite_init_control_v3_tcy(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl) {
  return init_controller(cmn, ctrl);
}

uint32_t kvllite_calc_control_v3(kvllite_v3_controller_t* ctrl, kvllite_if3_kvl_in_t* in, kvllite_if3_kvl_out_t* out) {
  if (ctrl == nullptr || in == nullptr || out == nullptr) return 0u;
  begin_frame(ctrl, in->flow.req_num);
  return 0u;
}

uint32_t kvllite_calc_control_v3_tcy(kvllite_v3_controller_t* ctrl, kvllite_if3_tcy_in_t* in,
                                     kvllite_if3_tcy_out_t* out) {
  if (ctrl == nullptr || in == nullptr || out == nullptr) return 0u;
  begin_frame(ctrl, in->flow.req_num);
  return 0u;
}

uint32_t kvllite_controller_v3_get_dump_size(uint32_t) { return 0u; }
uint32_t kvllite_controller_v3_tcy_get_dump_size(uint32_t) { return 0u; }

int32_t do_kvls_main(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in, kvllite_if3_kvls_out_t* out) {
  if (data == nullptr || in == nullptr || out == nullptr) return 0;
  kvllite_cmn_t* cmn = &data->cmn;
  kvllite_read_properties(cmn, cmn->m_kvllite_prop_info, 0u, cmn->m_hw_platform);
  cmn->mw_req_num = static_cast<uint64_t>(static_cast<int64_t>(in->req_num));
  data->work.p_req_num = &in->req_num;
  data->work.p_geom = &in->geom;
  return 0;
}
