/*
 * Runs one traw or p1 frame on the handle that belongs to a camera and user pair. Both entries
 * keep one order: select the handle, copy the input items into its fields, store the request
 * number, take the output descriptors, refresh the tuning, then call the controllers. The handle
 * and its cmn block carry the state between these steps, so a step reads what an earlier one left
 * there and not the host's lists. Neither entry has a copy-back step after its controllers.
 */
#include "frame/if4_calc_traw_p1.h"

#include <cstring>

#include "frame/tuning_db.h"
#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "frame/if4_init.h"
#include "frame/item_intake.h"
#include "frame/override_file.h"
#include "pipeline/pass_controllers.h"
#include "platform/config.h"
#include "platform/log.h"

namespace {

// The handle of the pair when the family's init ran on it; null otherwise
// (with the line a host sees for a missing handle).
kvllite_if4_handle* select_family(const char* func, uint32_t cam_id, uint64_t user_id, kvllite_if4_family_t family) {
  kvllite_if4_handle* h = memory_select(cam_id, user_id);
  // The null test comes first so that the family check is not handed a missing handle. A pair that
  // has a handle but was initialised only for another family is refused in the same way.
  if (h == nullptr || !kvllite_if4_family_wired(h, family)) {
    KVL_IF4_LOGS(func, "algo data invalid, cam_id:%d\n\n", static_cast<int>(cam_id));
    return nullptr;
  }
  return h;
}

// Prints the request number out of cmn, so the caller must have stored this frame's number there
// first; both entries do so right after the input intake.
void log_req_and_key(const char* func, const kvllite_cmn_t* cmn, const kvllite_db_key_t& k) {
  KVL_IF4_LOG(func, cmn, "cam %d user %lu mw_req_num %lu \n", static_cast<int>(cmn->cam_id),
              static_cast<unsigned long>(cmn->user_id), static_cast<unsigned long>(cmn->mw_req_num));
  kvllite_if4_log_db_key(func, cmn, k);
}

}  // namespace

// Returns nothing: a refused pair shows only as a log line, its item lists stay unread and the end
// banner is not printed.
void kvllite_if4_calctraw_run(const char* func, uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                              kvllite_if4_item_list_t* out) {
  KVL_IF4_BANNER_BEGIN(func);
  kvllite_if4_handle* h = select_family(func, cam_id, user_id, kvllite_if4_family_t::traw);
  if (h == nullptr) return;
  kvllite_cmn_t* cmn = &h->cmn;
  KVL_IF4_LOG(func, cmn, "cam_id %d user_id %lu \n", static_cast<int>(cam_id), static_cast<unsigned long>(user_id));

  const kvllite_item_row_t in_rows[] = {
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCTRAW_IN_FLOW, &h->calctraw_in_flow),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCTRAW_IN_DB, &h->calctraw_in_db),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCTRAW_IN_FD, &h->calctraw_in_fd),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCTRAW_IN_CROP, &h->calctraw_in_crop),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCTRAW_IN_CROP2, &h->calctraw_in_crop2),
  };
  kvllite_items_take(cmn, in, in_rows, sizeof(in_rows) / sizeof(in_rows[0]), {func, true, false});
  // The number arrives inside the flow item, so this cannot move above the intake.
  cmn->mw_req_num = h->calctraw_in_flow.mw_req_num;

  const kvllite_item_row_t out_rows[] = {
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, &h->calctraw_out_kvlsreg),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCTRAW_OUT_SMPREREG, &h->calctraw_out_smprereg),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCTRAW_OUT_TRAW0, &h->calctraw_out_traw0),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCTRAW_OUT_ITUNE, &h->calctraw_out_itune_crop),
  };
  // Besides the buffers, this intake settles which passes run: the two reg pointers tested below
  // come from these descriptors.
  kvllite_items_take(cmn, out, out_rows, sizeof(out_rows) / sizeof(out_rows[0]), {func, true, true});

  const auto& key = h->calctraw_in_db;
  log_req_and_key(func, cmn, key);
  KVL_IF4_LOG(func, cmn, "KVLAlgoVer[0]: %d\n", kvllite_if4_local_algo_ver(cmn));
  // The query goes first and the override second, because the override is meant to win; in the
  // reverse order the query could replace the overridden values. The version line is printed on
  // both sides, so a log shows what the two steps changed.
  kvllite_if4_query_db(h, cmn, cam_id, user_id, &key);
  kvllite_if4_overwrite_db(h, cmn);
  KVL_IF4_LOG(func, cmn, "KVLAlgoVer[0]: %d\n", kvllite_if4_local_algo_ver(cmn));
  kvllite_shared_param_refresh(&h->shared_param);
  // Set again on each frame before the controllers, which receive it through cmn.
  cmn->p_common_param = h->p_common_param_default;

  // A pass runs only into an image the host gave (now or in an earlier call).
  if (h->calctraw_out_kvlsreg.reg != nullptr) {
    kvllite_if4_alg4_traw0_controller_calc(cmn, &h->traw0_ctrl, h->traw0_in, h->traw0_out);
  }
  if (h->calctraw_out_smprereg.reg != nullptr) {
    // The two tests are independent, so a call may run both passes, one or none. With a null
    // KVLSREG pointer and a set SMPREREG pointer, only traw1 runs. The TRAW0 and ITUNE descriptors
    // do not gate a pass.
    kvllite_if4_alg4_traw1_controller_calc(cmn, &h->traw1_ctrl, h->traw1_in, h->traw1_out);
  }
  KVL_IF4_BANNER_END(func);
}

void kvllite_if4_calcp1_run(const char* func, uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                            kvllite_if4_item_list_t* out) {
  KVL_IF4_BANNER_BEGIN(func);
  kvllite_if4_handle* h = select_family(func, cam_id, user_id, kvllite_if4_family_t::p1);
  if (h == nullptr) return;
  kvllite_cmn_t* cmn = &h->cmn;

  // 2. Per-frame configuration; 3. the p1 block deferred at init.
  kvllite_read_properties(&cmn->get_prop, &h->kvllite_prop_info, 0u, cmn->m_hw_platform);
  // Init follows only an allocate call that returns 1 and leaves a block behind. On another result
  // init is skipped and the call carries on, which is why the pointer is tested again before the
  // pass.
  if (kvllite_if4_alg4_p1_controller_allocate(h, cmn) == 1u && h->p_p1_ctrl != nullptr) {
    kvllite_if4_alg4_p1_0_controller_init(cmn, h->p_p1_ctrl, h->p1_0_in, h->p1_0_out);
  }
  const kvllite_prop_info_t& prop = h->kvllite_prop_info;
  KVL_IF4_LOG(func, cmn,
              "prop value check dump_level %d dbg_dump_level %d autover_luma %d dbg_dump_db_action %d "
              "core_data_delay_malloc %d\n\n",
              prop.dump_level, prop.dbg_dump_level, prop.autover_luma, prop.dbg_dump_db_action,
              prop.core_data_delay_malloc);

  const kvllite_item_row_t in_rows[] = {
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCP1_IN_FLOW, &h->calcp1_in_flow),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCP1_IN_DB, &h->calcp1_in_db),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCP1_IN_AE, &h->calcp1_in_ae),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCP1_IN_AEPIPE, &h->calcp1_in_aepipe),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCP1_IN_LTMPIPE, &h->calcp1_in_ltmpipe),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCP1_IN_LUT, &h->calcp1_in_lut),
  };
  kvllite_items_take(cmn, in, in_rows, sizeof(in_rows) / sizeof(in_rows[0]), {func, false, false});
  const auto& flow = h->calcp1_in_flow;
  cmn->mw_req_num = flow.mw_req_num;

  const kvllite_item_row_t out_rows[] = {
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCP1_OUT_TCYREG, &h->calcp1_out_p1_0),
  };
  kvllite_items_take(cmn, out, out_rows, sizeof(out_rows) / sizeof(out_rows[0]), {func, false, true});

  const auto& key = h->calcp1_in_db;
  log_req_and_key(func, cmn, key);
  // The tuning refresh does not depend on the p1 block: it also runs on a frame whose pass is then
  // skipped.
  kvllite_if4_query_db(h, cmn, cam_id, user_id, &key);
  kvllite_if4_overwrite_db(h, cmn);
  kvllite_shared_param_refresh(&h->shared_param);
  cmn->p_common_param = h->p_common_param_default;
  KVL_IF4_LOG(func, cmn, "flash_restore:%d flash_status:%d flash_stt_status:%d\n",
              static_cast<int>(flow.flash_restore), static_cast<int>(flow.flash_status),
              static_cast<int>(flow.flash_stt_status));

  // Without its block (allocation failed) the pass is skipped: the TCY image
  // the host gave keeps what it held.
  if (h->p_p1_ctrl != nullptr) {
    kvllite_if4_alg4_p1_0_controller_calc(cmn, h->p_p1_ctrl, h->p1_0_in, h->p1_0_out);
  } else {
    KVL_IF4_LOG(func, cmn, "p1_0 controller data null, pass skipped\n\n");
  }
  KVL_IF4_BANNER_END(func);
}
