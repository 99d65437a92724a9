/*
 * Runs one dip frame: it takes the host's items into the camera's handle, refreshes the tuning,
 * runs the passes and copies the results back to the host's output list. The handle is the shared
 * state throughout, and the passes receive little else than it and two flags. Order matters, since
 * the output descriptors taken before the passes supply the register pointers that choose them,
 * and the full-size-only decision needs both the flow item and the refreshed flow group. The
 * passes run between a lock and an unlock, with the camera-switch steps inside the same span.
 */
#include "frame/if4_calcdip.h"

#include <cstring>

#include "frame/tuning_db.h"
#include "frame/camera_switch.h"
#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "frame/if4_dispatch.h"
#include "frame/if4_init.h"
#include "frame/item_intake.h"
#include "frame/override_file.h"
#include "platform/log.h"

namespace {

// What the precheck lines read of two host buffers: the sizes the public
// header documents for them, whatever geometry the host declares.
constexpr uint32_t kStatWordsLogged = 10u;  // csmcsd2o_yuv_statistics, u32 words
// Both counts are tied to log lines that spell out ten values. Changing one stops the build at the
// static_assert beside its line until the format and arguments are changed too.
constexpr uint32_t kAiBytesLogged = 10u;    // yuv_ai_in, bytes

// Fills the calcdip_in fields of the handle, which the later steps read in place of the host's
// list. A new input needs a handle field and a row here; the row count follows from the array
// size.
void take_inputs(kvllite_if4_handle* h, const char* func, const kvllite_if4_item_list_t* in) {
  const kvllite_item_row_t rows[] = {
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_FLOW, &h->calcdip_in_flow),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_DB, &h->calcdip_in_db),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_FD, &h->calcdip_in_fd),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_AE, &h->calcdip_in_ae),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_CROP, &h->calcdip_in_crop),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_STAT, &h->calcdip_in_stat),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_AISEG, &h->calcdip_in_aiseg),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_AEPIPE, &h->calcdip_in_aepipe),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_LTMPIPE, &h->calcdip_in_ltmpipe),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_LUT, &h->calcdip_in_lut),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_DBG0, &h->calcdip_in_dbg0),
      KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_IN_CUSTOM, &h->calcdip_in_custom),
  };
  kvllite_items_take(&h->cmn, in, rows, sizeof(rows) / sizeof(rows[0]), {func, false, false});
}

// The register-buffer descriptors the host fills before the passes (and the
// reserved descriptor handed to the controllers).
void take_out_descriptors(kvllite_if4_handle* h, const char* func, const kvllite_if4_item_list_t* out) {
  // The KVL, DWG, RAC and PRE descriptors appear here and again in copy_back, while RSV1 is only
  // taken in.
  const kvllite_item_row_t rows[] = {
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_KVLREG, &h->calcdip_out_kvlreg),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_DWGREG, &h->calcdip_out_dwgreg),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_RACREG, &h->calcdip_out_racreg),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_RSV1, &h->calcdip_out_rsv1),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_PREREG, &h->calcdip_out_prereg),
  };
  kvllite_items_take(&h->cmn, out, rows, sizeof(rows) / sizeof(rows[0]), {func, false, true});
}

// Must run after the dispatch, since it hands out what the passes left in the handle. The four
// register descriptors taken in earlier go back along with the gain, dump, exif and RSV0 items,
// which are output only.
void copy_back(kvllite_if4_handle* h, const char* func, const kvllite_if4_item_list_t* out) {
  // These two handle fields must have exactly the size the public header gives for their items. A
  // change to either struct then fails the build and not the copy at run time.
  static_assert(sizeof(h->calcdip_out_kvlgain) == KVLLITE_IF4_CALCDIP_OUT_KVLGAIN_SIZE);
  static_assert(sizeof(h->calcdip_out_dump) == KVLLITE_IF4_CALCDIP_OUT_DUMP_SIZE);
  const kvllite_item_row_t rows[] = {
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_KVLREG, &h->calcdip_out_kvlreg),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_DWGREG, &h->calcdip_out_dwgreg),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_RACREG, &h->calcdip_out_racreg),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_GAIN, &h->calcdip_out_gain),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN, &h->calcdip_out_custgain),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_KVLGAIN, &h->calcdip_out_kvlgain),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_DUMP, &h->calcdip_out_dump),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_EXIF, &h->calcdip_out_exif),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_RSV0, &h->calcdip_out_rsv0),
      KVLLITE_ITEM_ROW_UNNAMED(KVLLITE_IF4_CALCDIP_OUT_PREREG, &h->calcdip_out_prereg),
  };
  kvllite_items_copy_back(&h->cmn, out, rows, sizeof(rows) / sizeof(rows[0]), func);
}

// The %p format needs a void pointer. A const descriptor still yields a non-const one, because its
// constness covers the member and not the buffer behind it.
void* reg_of(const kvllite_reg_out_t& d) { return static_cast<void*>(d.reg); }

// The block of lines before the passes (after is_kvl_f0_only is known).
void log_precheck(const char* func, const kvllite_if4_handle* h, const kvllite_if4_calc_flow_t& flow) {
  // Works only from the handle and the flow item, so both intakes and the tuning refresh have to
  // be done before the call. It changes nothing in the handle, which it receives as const.
  const kvllite_cmn_t* cmn = &h->cmn;
  const auto& kvl = h->calcdip_out_kvlreg;
  const auto& dwg = h->calcdip_out_dwgreg;
  const auto& rac = h->calcdip_out_racreg;
  const auto& pre = h->calcdip_out_prereg;
  const auto& custom = h->calcdip_in_custom;
  const auto& crop = h->calcdip_in_crop;
  const auto& stat = h->calcdip_in_stat;
  const auto& lut = h->calcdip_in_lut;

  KVL_IF4_LOG(func, cmn, "[precheck_subFeature] aice_enable/aitm_enable/csce_enable/cstm_enable %d/%d/%d/%d\n",
              static_cast<int>(flow.aice_enable), static_cast<int>(flow.aitm_enable),
              static_cast<int>(flow.csce_enable), static_cast<int>(flow.cstm_enable));
  KVL_IF4_LOG(func, cmn, "[archi_flow] FWKVL F%d of %d reg %p %p %p %p\n", static_cast<int>(flow.cstm_scale_index),
              static_cast<int>(flow.cstm_scale_num), reg_of(kvl), reg_of(dwg), reg_of(rac), reg_of(pre));
  KVL_IF4_LOG(func, cmn, "[archi_flow] data->cmn->m_dip_flow_mode: %u\n", cmn->m_dip_flow_mode);
  KVL_IF4_LOG(func, cmn, "[archi_flow] cstm_scale_index:%d, cstm_scale_num:%d\n",
              static_cast<int>(flow.cstm_scale_index), static_cast<int>(flow.cstm_scale_num));
  KVL_IF4_LOG(func, cmn,
              "[archi_flow] mock_mode_enable:%d, is_capture:%u, is_one_shot:%u, is_bypass_ltm:%u, lensblur_enable:%d, "
              "dump_enable:%d, exif_enable:%d, aiseg_mapstatus:%u, aiclr_disable:%d, csee_disable:%d, "
              "flash_restore:%d, flash_status:%d, flash_stt_status:%d, is_duty_valid:%d, flash_duty:%d, "
              "flash_dutyLt:%d, is_custom_anchor_point:%d\n",
              static_cast<int>(flow.mock_mode_enable), flow.is_capture, flow.is_one_shot, flow.is_bypass_ltm,
              static_cast<int>(flow.lensblur_enable), static_cast<int>(flow.dump_enable),
              static_cast<int>(flow.exif_enable), flow.aiseg_mapstatus, static_cast<int>(flow.aiclr_disable),
              static_cast<int>(flow.csee_disable), static_cast<int>(flow.flash_restore),
              static_cast<int>(flow.flash_status), static_cast<int>(flow.flash_stt_status),
              static_cast<int>(flow.is_duty_valid), static_cast<int>(flow.flash_duty),
              static_cast<int>(flow.flash_dutyLt), static_cast<int>(custom.is_custom_anchor_point));
  KVL_IF4_LOG(func, cmn,
              "[archi_crop] kvl_width_fn:%d, kvl_height_fn:%d, edzp_crop_x_start:%d, edzp_crop_y_start:%d, "
              "edzp_crop_x_width:%d, edzp_crop_y_height:%d\n",
              crop.kvl_width_fn, crop.kvl_height_fn, crop.edzp_crop_x_start, crop.edzp_crop_y_start,
              crop.edzp_crop_x_width, crop.edzp_crop_y_height);
  KVL_IF4_LOG(func, cmn,
              "[archi_stat] csmcsd2o_yuv_statistics:%p, traw_apl:%p, yuv_ai_in:%p, yuv_ai_in_size_w:%d, "
              "yuv_ai_in_size_h:%d\n",
              static_cast<const void*>(stat.csmcsd2o_yuv_statistics), static_cast<const void*>(stat.traw_apl),
              static_cast<const void*>(stat.yuv_ai_in), stat.yuv_ai_in_size_w, stat.yuv_ai_in_size_h);
  // The buffers behind these pointers are the host's; they are only read,
  // and only while the tone channel prints.
  if (kvllite_log_gate_open()) {
    // Each of the three host pointers may be null and is tested on its own, so one absent buffer
    // does not hide the lines of the others. This line reads ten 32-bit words, that is 40 bytes.
    if (stat.csmcsd2o_yuv_statistics != nullptr) {
      const uint32_t* s = stat.csmcsd2o_yuv_statistics;
      static_assert(kStatWordsLogged == 10u);
      KVL_IF4_LOG(func, cmn, "[archi_stat] csmcsd2o_yuv_statistics:%u %u %u %u %u %u %u %u %u %u\n", s[0], s[1],
                  s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9]);
    }
    if (stat.traw_apl != nullptr) {
      KVL_IF4_LOG(func, cmn, "[archi_stat] traw_apl:%llu\n", static_cast<unsigned long long>(*stat.traw_apl));
    }
    if (stat.yuv_ai_in != nullptr) {
      const uint8_t* y = stat.yuv_ai_in;
      static_assert(kAiBytesLogged == 10u);
      KVL_IF4_LOG(func, cmn, "[archi_stat] yuv_ai_in:%u %u %u %u %u %u %u %u %u %u\n", y[0], y[1], y[2], y[3], y[4],
                  y[5], y[6], y[7], y[8], y[9]);
    }
  }
  KVL_IF4_LOG(func, cmn, "[archi_lut]  pTGGM_LUT:%p, pTIGGM_LUT:%p, pP1TGGM_LUT:%p, pTCC_LUT:%p\n",
              static_cast<const void*>(lut.tables.pTGGM_LUT), static_cast<const void*>(lut.tables.pTIGGM_LUT),
              static_cast<const void*>(lut.tables.pP1TGGM_LUT), static_cast<const void*>(lut.tables.pTCC_LUT));
}

}  // namespace

// Decides in three steps. A scale index other than 0 gives 0, and a single-scale frame gives 1
// whatever the feature flags say. With several scales the feature flags decide: for index 0 of 4
// with csce, aice and lensblur at 0, aiclr_disable at 1 and csee_disable at 0, the result is 1 if
// the tuning word is 1, and 0 if it is 0 or 2.
uint32_t kvllite_if4_kvl_f0_only(const kvllite_if4_calc_flow_t& flow, int32_t flow_rsvlut0_13) {
  if (flow.cstm_scale_index != 0u) return 0u;
  if (flow.cstm_scale_num == 1u) return 1u;
  // The aitm and cstm enables take no part in this decision, although the flow item carries them
  // as well.
  const bool features_off = flow.csce_enable == 0u && flow.aice_enable == 0u && flow.lensblur_enable == 0u;
  // The tuning word must be exactly 1 to stand in for csee_disable, whereas for the flag itself a
  // nonzero value is enough.
  const bool csee_ok = flow.csee_disable != 0u || flow_rsvlut0_13 == 1;
  return (features_off && flow.aiclr_disable != 0u && csee_ok) ? 1u : 0u;
}

// Expects the tuning, the descriptors and is_kvl_f0_only to be settled already. The caller derives
// kvl_buf from the KVL register pointer and aitm_buf from the RAC one, and both go unchanged to
// whichever flow runs.
void kvllite_if4_calcdip_dispatch(kvllite_if4_handle* handle, bool kvl_buf, bool aitm_buf) {
  // The calc lock keeps another camera's switch copy from reading these
  // blocks while the passes write them.
  kvllite_if4_calc_lock(handle);
  // Comes before the first pass writes and pairs with the publish call after the last one. Both
  // stay inside the lock, so a new early return between them would leave the lock held and the
  // frame unpublished.
  kvllite_if4_switch_begin_write(handle);
  // DIP3 is the only mode with a flow of its own; every other value of m_dip_flow_mode takes the
  // flowdip012 path.
  if (handle->cmn.m_dip_flow_mode == KVLLITE_DIP_FLOW_MODE_DIP3) {
    kvllite_if4_calcdip_flowdip3(handle, kvl_buf, aitm_buf);
  } else {
    kvllite_if4_calcdip_flowdip012(handle, kvl_buf, aitm_buf);
  }
  // What the next switch copy of another camera takes from this one.
  kvllite_if4_switch_publish(handle);
  // Released only after the publish, so that the published state and the blocks it describes
  // belong to the same frame.
  kvllite_if4_calc_unlock(handle);
}

void kvllite_if4_calcdip_run(const char* func, uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                             kvllite_if4_item_list_t* out) {
  // 1, 2. Handle selection. A pair whose dip init never ran is refused before
  // the link is made, so it changes nothing.
  KVL_IF4_BANNER_BEGIN(func);
  kvllite_if4_handle* h = memory_select(cam_id, user_id);
  if (h != nullptr && kvllite_if4_family_wired(h, kvllite_if4_family_t::dip)) {
    // The linking call replaces h with its own result, so the single null test below covers an
    // unknown pair, a pair without dip init and a null from this call.
    h = memory_select_sync(cam_id, user_id);
  } else {
    h = nullptr;
  }
  if (h == nullptr) {
    // Without a handle there is no cmn, hence the log macro that takes none.
    KVL_IF4_LOGS(func, "algo data invalid, cam_id:%d\n\n", static_cast<int>(cam_id));
    return;
  }
  kvllite_cmn_t* cmn = &h->cmn;

  // 3. Controller blocks deferred by the init (or released by a dip delete
  // while other references remain) come into being here.
  kvllite_if4_controller_init(h, cmn, cmn->m_dip_flow_mode);

  // 4.
  const kvllite_prop_info_t& prop = h->kvllite_prop_info;
  // Prints the properties as the handle holds them; unlike the p1 entry, this function does not
  // call kvllite_read_properties itself.
  KVL_IF4_LOG(func, cmn,
              "prop value check dump_level %d dbg_dump_level %d autover_luma %d dbg_dump_db_action %d "
              "core_data_delay_malloc %d\n\n",
              prop.dump_level, prop.dbg_dump_level, prop.autover_luma, prop.dbg_dump_db_action,
              prop.core_data_delay_malloc);

  // 5, 6, 7. Inputs, request number, output descriptors.
  take_inputs(h, func, in);
  const auto& flow = h->calcdip_in_flow;
  // What receives cmn from here on sees this frame's number, while take_inputs still ran with the
  // previous value.
  cmn->mw_req_num = flow.mw_req_num;
  take_out_descriptors(h, func, out);

  // 8. Diagnostics before the query.
  const auto& kvl = h->calcdip_out_kvlreg;
  const auto& dwg = h->calcdip_out_dwgreg;
  const auto& rac = h->calcdip_out_racreg;
  const auto& pre = h->calcdip_out_prereg;
  // Either condition is enough. With load type 1, log level 3 prints the line and level 2 does
  // not; with load type 0 it is printed at any level. log_precheck repeats the same values through
  // the ordinary log macro.
  if (cmn->m_load_type == 0u || prop.camera_log_level == KVLLITE_CAMERA_LOG_LEVEL_FWKVL) {
    KVL_IF4_LOG_ALWAYS(func, cmn, "FWKVL F%d of %d reg %p %p %p %p\n", static_cast<int>(flow.cstm_scale_index),
                       static_cast<int>(flow.cstm_scale_num), reg_of(kvl), reg_of(dwg), reg_of(rac), reg_of(pre));
  }
  const auto& key = h->calcdip_in_db;
  kvllite_if4_log_db_key(func, cmn, key);
  KVL_IF4_LOG(func, cmn, "KVLAlgoVer[0]: %d\n", kvllite_if4_local_algo_ver(cmn));
  KVL_IF4_LOG(func, cmn, "sim_use_hint use_dump_db:%u\n", cmn->sim_use_hint[KVLLITE_SIM_USE_DUMP_DB]);
  KVL_IF4_LOG(func, cmn, "cmn->m_hw_platform: %d cmn->m_chip_id: %d cmn->m_load_type: %u\n",
              static_cast<int>(cmn->m_hw_platform), static_cast<int>(cmn->m_chip_id), cmn->m_load_type);

  // 9. Tuning refresh, common block, full-size-only decision.
  if (cmn->sim_use_hint[KVLLITE_SIM_USE_DUMP_DB] == 0u) {
    kvllite_if4_query_db(h, cmn, cam_id, user_id, &key);
    kvllite_if4_overwrite_db(h, cmn);
  }
  KVL_IF4_LOG(func, cmn, "KVLAlgoVer[0]: %d\n", kvllite_if4_local_algo_ver(cmn));
  // Runs on both paths, also when the hint left the tuning untouched.
  kvllite_shared_param_refresh(&h->shared_param);
  cmn->p_common_param = h->p_common_param_default;
  // Read after the refresh, because the query or the override may have changed the flow group.
  // Without a flow group the word counts as 0, which leaves the CSEE condition to csee_disable
  // alone.
  const int32_t rsvlut0_13 =
      cmn->p_param_using_flow != nullptr ? cmn->p_param_using_flow->w[KVLLITE_FLOW_RSVLUT0_13_WORD] : 0;
  // Kept in cmn so that the passes can reach it through the handle, which is why it must be set
  // before the dispatch.
  cmn->is_kvl_f0_only = kvllite_if4_kvl_f0_only(flow, rsvlut0_13);

  // 10.
  log_precheck(func, h, flow);

  // 11. The register buffers the host gave choose the passes for the whole call.
  kvllite_if4_calcdip_dispatch(h, kvl.reg != nullptr, rac.reg != nullptr);

  // 12, 13.
  copy_back(h, func, out);
  // Reached only by a call that found its handle; a refused call logs the begin banner and the
  // error line but not this one.
  KVL_IF4_BANNER_END(func);
}
