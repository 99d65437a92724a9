/*
 * Fills the frame's exposure record from the host's data, in a newer form that reads
 * kvllite_if4_ae_t and an older one that reads an array of words. Both move the exposure index
 * history up before they overwrite the current values, so the record has to persist from call to
 * call, and both share the choice between NE and SE index. The newer one also feeds the per-camera
 * request queues in its state and, on the first frame after a camera switch, has two EV ratios
 * computed from them.
 */
#include "prepro/ae.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/tuning_views.h"
#include "kvl_lite_if3.h"
#include "kvllite_if4.h"
#include "platform/log.h"

namespace {

// The previous and pre-previous exposure indices move up one place.
void shift_ev_history(kvllite_prepro_ae_t* rec) {
  // Oldest first, or the previous index would be lost: current 5000 and previous 4800 become
  // previous 5000 and pre-previous 4800. Callers run this before they store the new index.
  rec->pre_pre_ev_idx_x1000 = rec->pre_ev_idx_x1000;
  rec->pre_ev_idx_x1000 = rec->ev_idx_x1000;
}

}  // namespace

int32_t kvllite_ae_choose_ev_idx(const kvllite_cmn_t* cmn, uint32_t ae_fusion_base, int32_t ne_ev_idx_x1000,
                                 int32_t se_ev_idx_x1000) {
  // Either word at zero selects NE: a host word of 1 with the property at 0 still returns
  // ne_ev_idx_x1000.
  return (ae_fusion_base != 0u && prop_info(cmn)->ae_fusion_base != 0) ? se_ev_idx_x1000 : ne_ev_idx_x1000;
}

// Clears nothing: the history in the record and the queues in the state stay as the caller hands
// them over.
void kvllite_if4_ae_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/,
                         kvllite_flow_info_t* /*flow*/) {}

void kvllite_if4_ae_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow) {
  const auto* host = in != nullptr ? static_cast<const kvllite_if4_ae_t*>(in[0]) : nullptr;
  auto* rec = out != nullptr ? static_cast<kvllite_prepro_ae_t*>(out[0]) : nullptr;
  auto* st = static_cast<kvllite_prepro_ae_state_t*>(state);
  // Checked before the history moves, so a call without data does not push a repeated index into
  // it.
  if (host == nullptr || rec == nullptr) {
    KVL_LOGC(cmn, "missing AE item or record (%p, %p), exposure unchanged\n", static_cast<const void*>(host),
             static_cast<void*>(rec));
    return;
  }

  shift_ev_history(rec);
  // These copies must precede the assignments of req_num and mag_num below, which replace the
  // values of the last call.
  rec->pre_req_num = rec->req_num;
  rec->pre_mag_num = rec->mag_num;
  rec->pre_u4FaceState = rec->u4FaceState;
  KVL_LOGC(cmn, "pre_ev_idx_x1000:%d, pre_req_num:%d, pre_mag_num:%d, pre_u4FaceState:%d\n", rec->pre_ev_idx_x1000,
           rec->pre_req_num, rec->pre_mag_num, rec->pre_u4FaceState);

  rec->lv = host->lv;
  rec->iso = host->iso;
  KVL_LOGC(cmn, "out_ae->lv:%d\n", rec->lv);
  KVL_LOGC(cmn, "out_ae->iso:%d\n", rec->iso);

  rec->ev_idx_x1000 = kvllite_ae_choose_ev_idx(cmn, host->ae_fusion_base, host->ne_ev_idx_x1000,
                                               host->se_ev_idx_x1000);
  KVL_LOGC(cmn, "ae_fusion_base:%d(adb:%d), zero for NE(%d), one for SE(%d)\n", host->ae_fusion_base,
           prop_info(cmn)->ae_fusion_base, host->ne_ev_idx_x1000, host->se_ev_idx_x1000);

  rec->ap_ev_x1000 = host->ap_ev_x1000;
  rec->hdr_ratio = host->hdr_ratio;
  KVL_LOGC(cmn, "out_ae->hdr_ratio:%d\n", rec->hdr_ratio);
  rec->req_num = host->req_num;
  rec->mag_num = host->mag_num;
  KVL_LOGC(cmn, "out_ae->req_num(%d) mag_num(%d)\n", rec->req_num, rec->mag_num);
  rec->ae_stable = host->ae_stable;
  rec->bIsPlineMaxIndex = host->bIsPlineMaxIndex;
  rec->ae_reserved = 0;
  rec->ae_touch_enable = host->ae_touch_enable;

  // The gate spares the forty array reads when no log line would be printed.
  if (kvllite_log_gate_open()) {
    const uint32_t* r = host->ae_req_num_multicam;
    const uint32_t* g = host->ae_tonegain_multicam;
    const uint32_t* h = host->ae_hdr_ratio_multicam;
    const int32_t* e = host->ae_ne_ev_idx_multicam;
    KVL_LOGC(cmn, "ae_req_num_multicam: %u/%u/%u/%u/%u/%u/%u/%u/%u/%u\n", r[0], r[1], r[2], r[3], r[4], r[5], r[6],
             r[7], r[8], r[9]);
    KVL_LOGC(cmn, "ae_tonegain_multicam: %u/%u/%u/%u/%u/%u/%u/%u/%u/%u\n", g[0], g[1], g[2], g[3], g[4], g[5], g[6],
             g[7], g[8], g[9]);
    KVL_LOGC(cmn, "ae_hdr_ratio_multicam: %u/%u/%u/%u/%u/%u/%u/%u/%u/%u\n", h[0], h[1], h[2], h[3], h[4], h[5], h[6],
             h[7], h[8], h[9]);
    KVL_LOGC(cmn, "ae_ne_ev_idx_multicam: %d/%d/%d/%d/%d/%d/%d/%d/%d/%d\n", e[0], e[1], e[2], e[3], e[4], e[5], e[6],
             e[7], e[8], e[9]);
  }

  // The queues and the camera-switch ratios only with the multi-camera switch.
  if (st != nullptr && local_rsv2(cmn, 11) == 1) {
    // Queued before the ratios are formed, so that the search can find this frame's own request.
    // On frames without a switch the two ratios in the record keep their earlier values.
    kvllite_ae_req_enqueue(cmn, st->queues, host);
    if (flow != nullptr && flow->is_sat_1st_frame == 1u) kvllite_ae_switch_ratios(cmn, st->queues, rec);
  }

  KVL_LOGC(cmn, "lv:%d, ISO:%d, ev_idx_x1000:%d, ap_ev_x1000:%d\n", rec->lv, rec->iso, rec->ev_idx_x1000,
           rec->ap_ev_x1000);
  KVL_LOGC(cmn,
           "bIsPlineMaxIndex:%d, u4FaceRobustCnt:%d, u4FaceRobustTrustCnt:%d, ae_touch_enable:%d, "
           "u4FaceRobustStable:%d\n",
           rec->bIsPlineMaxIndex, rec->u4FaceRobustCnt, rec->u4FaceRobustTrustCnt, rec->ae_touch_enable,
           rec->u4FaceRobustStable);
  KVL_LOGC(cmn, "[precheck_preprocess_ae] %d/%d/%d/%d\n", rec->lv, rec->iso, rec->ev_idx_x1000,
           rec->pre_ev_idx_x1000);
}

void adaptor_ae_init(kvllite_cmn_t* /*cmn*/, void* state, void** /*in*/, void** /*out*/,
                     kvllite_flow_info_t* /*flow*/) {
  // Clears just two words, the whole slot of the older family; the newer family's larger state
  // must not be assumed here.
  if (state != nullptr) std::memset(state, 0, 2 * sizeof(uint32_t));
}

void adaptor_ae_action_normal(kvllite_cmn_t* cmn, void* /*state*/, void** in, void** out,
                              kvllite_flow_info_t* flow) {
  // A bypassed frame returns before the shift, so neither the exposure nor its history changes.
  if (flow == nullptr || flow->flow_enum == KVLLITE_FLOW_BYPASS) return;
  const auto* host = in != nullptr ? static_cast<const kvllite_if3_ae_in_t*>(in[0]) : nullptr;
  auto* rec = out != nullptr ? static_cast<kvllite_prepro_ae_t*>(out[0]) : nullptr;
  if (host == nullptr || rec == nullptr) {
    KVL_LOGC(cmn, "missing exposure input or record, exposure unchanged\n");
    return;
  }
  shift_ev_history(rec);
  KVL_LOGC(cmn, "pre_ev_idx_x1000:%d\n\n", rec->pre_ev_idx_x1000);
  rec->lv = host->w[KVLLITE_IF3_AE_LV];
  const int32_t fusion = host->w[KVLLITE_IF3_AE_FUSION_BASE];
  const int32_t ne = host->w[KVLLITE_IF3_AE_NE_EV_IDX_X1000];
  const int32_t se = host->w[KVLLITE_IF3_AE_SE_EV_IDX_X1000];
  // The cast keeps every nonzero word nonzero, so a fusion word of -1 also counts as set.
  rec->ev_idx_x1000 = kvllite_ae_choose_ev_idx(cmn, static_cast<uint32_t>(fusion), ne, se);
  KVL_LOGC(cmn, "ae_fusion_base:%d(adb:%d), zero for NE(%d), one for SE(%d) \n\n", fusion,
           prop_info(cmn)->ae_fusion_base, ne, se);
  // Only lv, the exposure indices and this offset are written here; ISO, request numbers and HDR
  // ratio keep what the record held.
  rec->ap_ev_x1000 = host->w[KVLLITE_IF3_AE_AP_EV_X1000];
  KVL_LOGC(cmn, "lv:%d, ev_idx_x1000:%d, ap_ev_x1000:%d\n\n", rec->lv, rec->ev_idx_x1000, rec->ap_ev_x1000);
}
