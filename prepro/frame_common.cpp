/*
 * Copies the flow words a frame needs from the calc input into the shared frame record on every
 * flow but bypass, leaving the record as it was when a block is missing.
 */
#include "prepro/frame_common.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "kvl_lite_if3.h"
#include "platform/log.h"

void adaptor_common_init(kvllite_cmn_t* /*cmn*/, void* state, void** /*in*/, void** /*out*/,
                         kvllite_flow_info_t* /*flow*/) {
  if (state != nullptr) std::memset(state, 0, 2 * sizeof(uint32_t));
}

void adaptor_common_action_normal(kvllite_cmn_t* cmn, void* /*state*/, void** in, void** out,
                                  kvllite_flow_info_t* flow) {
  // A null flow is treated like bypass, so the record keeps its last values.
  if (flow == nullptr || flow->flow_enum == KVLLITE_FLOW_BYPASS) return;
  const auto* host = in != nullptr ? static_cast<const kvllite_if3_flow_in_t*>(in[0]) : nullptr;
  auto* fc = out != nullptr ? static_cast<kvllite_frame_common_t*>(out[0]) : nullptr;
  if (host == nullptr || fc == nullptr) {
    KVL_LOGC(cmn, "missing flow input or frame record, frame record unchanged\n");
    return;
  }
  fc->kvl_frame_no = static_cast<uint32_t>(host->kvl_frame_no);
  // Frame 0 counts as one-shot even with the host flag clear, and other non-zero flags are stored
  // as 1.
  fc->is_one_shot = (host->kvl_frame_no == 0 || host->is_one_shot != 0) ? 1u : 0u;
  KVL_LOGC(cmn, "kvl_frame_no:%d, is_one_shot:%d\n\n", fc->kvl_frame_no, fc->is_one_shot);
  fc->kvls_delay = static_cast<uint32_t>(host->kvls_delay);
}
