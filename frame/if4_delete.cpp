#include "frame/if4_delete.h"

#include "dump/dump_files.h"
#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "platform/log.h"

namespace {

bool no_family_left(const kvllite_if4_handle* h) {
  for (uint32_t f = 0; f < KVLLITE_IF4_FAMILY_NUM; ++f) {
    if (kvllite_if4_family_refs(h, static_cast<kvllite_if4_family_t>(f)) != 0u) return false;
  }
  return true;
}

// Whether a dip calc left blocks or dump buffers on the handle.
bool dip_data_left(const kvllite_if4_handle* h) {
  const kvllite_dump_buff_t* const bufs[] = {&h->rpx_dump_aice,        &h->rpx_dump_aitm,
                                             &h->rpx_dump_kvl,         &h->algodata_dump_kvl,
                                             &h->algodata_dump_kvl_dc, &h->algodata_dump_aitm,
                                             &h->algodata_dump_aitm_dc};
  for (const kvllite_dump_buff_t* b : bufs) {
    if (b->buf != nullptr) return true;
  }
  return h->p_dip0_ctrl != nullptr || h->p_dip1_ctrl != nullptr || h->p_dip2_ctrl != nullptr ||
         h->p_dip3_ctrl != nullptr;
}

}  // namespace

void kvllite_if4_delete_run(kvllite_if4_family_t family, const char* func, uint32_t cam_id, uint64_t user_id) {
  kvllite_if4_handle* h = memory_select(cam_id, user_id);
  if (h != nullptr) {
    // A delete must match an init of its own family: otherwise it would free
    // blocks and drop a reference that another family still relies on.
    if (!kvllite_if4_family_release(h, family)) {
      KVL_IF4_LOGS(func, "algo data invalid, cam_id:%d\n\n", static_cast<int>(cam_id));
      return;
    }
    kvllite_cmn_t* cmn = &h->cmn;
    switch (family) {
      case kvllite_if4_family_t::dip:
        // With dbg_dump_before_delete and buf_enable both set, the ALGODATA
        // rings (main, dc, AITM main, AITM dc) go to files before their
        // buffers are freed.
        if (h->kvllite_prop_info.dbg_dump_before_delete != 0 && h->kvllite_prop_info.buf_enable != 0) {
          kvllite_if4_dump_dbg_buff(h);
          kvllite_if4_dump_dbg_buff_dc(h);
          kvllite_if4_dump_dbg_buff_aitm(h);
          kvllite_if4_dump_dbg_buff_aitm_dc(h);
        }
        kvllite_if4_delete_dip_core_data(h, cmn);
        kvllite_if4_delete_dip3_core_data(h, cmn);
        break;
      case kvllite_if4_family_t::traw:
        break;  // the traw states live inside the handle and go with it
      case kvllite_if4_family_t::p1:
        kvllite_if4_delete_p1_core_data(h, cmn);
        break;
    }
    // The last reference takes the handle with it. Blocks that a calc brought
    // back after their own family's delete would outlive it: they go now.
    if (no_family_left(h)) {
      if (family != kvllite_if4_family_t::dip && dip_data_left(h)) {
        kvllite_if4_delete_dip_core_data(h, cmn);
        kvllite_if4_delete_dip3_core_data(h, cmn);
      }
      if (family != kvllite_if4_family_t::p1 && h->p_p1_ctrl != nullptr) kvllite_if4_delete_p1_core_data(h, cmn);
    }
  }
  // Also without a handle: the database drops the camera's instance.
  memory_free(cam_id, user_id);
}
