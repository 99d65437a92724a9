/*
 * Sets up a camera's handle for one family (dip, traw or p1) and counts the outstanding inits of
 * each family per pool slot. kvllite_if4_init_run works in a fixed order, since later steps read
 * what earlier ones stored: the callbacks serve the property read, and the chip ID picks the flow
 * mode. Pointer tables are filled before the controllers that receive them. The counts and wired
 * flags are process-wide arrays indexed by handle->idx; kvllite_if4_family_release lowers a count,
 * and an init on a fresh handle clears its slot's row.
 */
#include "frame/if4_init.h"

#include <atomic>
#include <cstring>

#include "frame/tuning_db.h"
#include "frame/camera_switch.h"
#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "frame/hw_related.h"
#include "frame/item_intake.h"
#include "frame/override_file.h"
#include "kvllite_if4.h"
#include "pipeline/pass_controllers.h"
#include "platform/config.h"
#include "platform/log.h"

namespace {

// Chips that run one dip controller per layer kind; every other chip (and an
// unknown one) runs the combined dip3 controller.
constexpr uint32_t kPerLayerKindChips[] = {KVLLITE_CHIP_ID_KESTREL, KVLLITE_CHIP_ID_OSPREY};

// Turns the chip ID into the flow mode that kvllite_if4_controller_init uses to choose which
// blocks to allocate.
uint32_t dip_flow_mode_of(uint32_t chip_id) {
  for (uint32_t chip : kPerLayerKindChips) {
    if (chip == chip_id) return KVLLITE_DIP_FLOW_MODE_DIP012;
  }
  return KVLLITE_DIP_FLOW_MODE_DIP3;
}

// Per-family init counts of every pool slot. Each slot serves one camera at a
// time and the host makes one call at a time per camera; the words are atomic
// because other cameras' slots sit next to them.
std::atomic<uint32_t> g_family_refs[KVLLITE_POOL_SLOT_NUM][KVLLITE_IF4_FAMILY_NUM];
// Set by the family's first init on the slot's handle, cleared with a fresh
// handle.
std::atomic<bool> g_family_wired[KVLLITE_POOL_SLOT_NUM][KVLLITE_IF4_FAMILY_NUM];

// Returns null for a null handle or a slot index outside the array, which lets the query and
// release functions answer without touching memory out of range.
std::atomic<uint32_t>* family_word(const kvllite_if4_handle* handle, kvllite_if4_family_t family) {
  if (handle == nullptr || handle->idx >= KVLLITE_POOL_SLOT_NUM) return nullptr;
  return &g_family_refs[handle->idx][static_cast<uint32_t>(family)];
}

// Same bounds rule as family_word, but for the wired flags.
std::atomic<bool>* wired_flag(const kvllite_if4_handle* handle, kvllite_if4_family_t family) {
  if (handle == nullptr || handle->idx >= KVLLITE_POOL_SLOT_NUM) return nullptr;
  return &g_family_wired[handle->idx][static_cast<uint32_t>(family)];
}

// Item names of the three inits (same types, sizes and places).
struct init_names_t {
  const char* flow;
  const char* db;
  const char* function;
};
// Indexed by the numeric value of the family, so the rows must stay in enum order: dip, traw, p1.
constexpr init_names_t kInitNames[KVLLITE_IF4_FAMILY_NUM] = {
    {"KVLLITE_IF4_INITDIP_IN_FLOW", "KVLLITE_IF4_INITDIP_IN_DB", "KVLLITE_IF4_INITDIP_IN_FUNCTION"},
    {"KVLLITE_IF4_INITTRAW_IN_FLOW", "KVLLITE_IF4_INITTRAW_IN_DB", "KVLLITE_IF4_INITTRAW_IN_FUNCTION"},
    {"KVLLITE_IF4_INITP1_IN_FLOW", "KVLLITE_IF4_INITP1_IN_DB", "KVLLITE_IF4_INITP1_IN_FUNCTION"},
};

// Passing a null pointer to %s is undefined, and the platform and database texts may be null.
const char* text_or_null(const char* text) { return text != nullptr ? text : "(null)"; }

// %p expects a void pointer, so a function pointer has to be converted before it is logged.
void* fn_addr(kvllite_print_fn fn) { return reinterpret_cast<void*>(fn); }

// Copies the three init items into the handle. All families use the dip item IDs; the family only
// selects the names that go with them.
void take_init_items(kvllite_if4_handle* h, kvllite_if4_family_t family, const char* func,
                     const kvllite_if4_item_list_t* in) {
  const init_names_t& names = kInitNames[static_cast<uint32_t>(family)];
  const kvllite_item_row_t rows[] = {
      {KVLLITE_IF4_INITDIP_IN_FLOW, names.flow, KVLLITE_IF4_INIT_IN_FLOW_SIZE, &h->init_in_flow,
       kvllite_ptr_cover_of(&h->init_in_flow)},
      {KVLLITE_IF4_INITDIP_IN_DB, names.db, KVLLITE_IF4_INIT_IN_DB_SIZE, &h->init_in_db,
       kvllite_ptr_cover_of(&h->init_in_db)},
      {KVLLITE_IF4_INITDIP_IN_FUNCTION, names.function, KVLLITE_IF4_INIT_IN_FUNCTION_SIZE, &h->init_in_function,
       kvllite_ptr_cover_of(&h->init_in_function)},
  };
  // The rows state the public item sizes while the destinations are handle fields. These checks
  // stop the build if the two drift apart, which would make a copy run past a field or leave part
  // of it unset.
  static_assert(sizeof(h->init_in_flow) == KVLLITE_IF4_INIT_IN_FLOW_SIZE);
  static_assert(sizeof(h->init_in_db) == KVLLITE_IF4_INIT_IN_DB_SIZE);
  static_assert(sizeof(h->init_in_function) == KVLLITE_IF4_INIT_IN_FUNCTION_SIZE);
  kvllite_items_take(&h->cmn, in, rows, sizeof(rows) / sizeof(rows[0]), {func, true, false});
}

// Step 6 and 8 of an init: the record's callbacks, then the process-wide print.
void install_callbacks(kvllite_if4_handle* h, const char* func, const kvllite_if4_init_function_t& fns) {
  kvllite_cmn_t* cmn = &h->cmn;
  cmn->log_fn[0] = fns.logd != nullptr ? fns.logd : kvllite_platform_cb_table.print.load();
  cmn->log_fn[1] = fns.logi != nullptr ? fns.logi : kvllite_platform_cb_table.info_print.load();
  cmn->get_prop = fns.get_prop != nullptr ? fns.get_prop : kvllite_platform_cb_table.get_prop.load();
  cmn->set_prop = fns.set_prop != nullptr ? fns.set_prop : kvllite_platform_cb_table.set_prop.load();
  // Reads the property directly, because kvllite_prop_info is filled only in the next step. It
  // comes after get_prop is set, as it needs that callback.
  if (fns.logi != nullptr &&
      kvllite_property_get_int(&cmn->get_prop, "vendor.debug.tone.log.enable", 0) == KVLLITE_TONE_LOG_USE_INFO) {
    cmn->log_fn[0] = cmn->log_fn[1];
  }
  // Entries 2 and 3 follow entry 0 and must be set after the redirect above, or they would keep
  // the previous print.
  cmn->log_fn[2] = cmn->log_fn[0];
  cmn->log_fn[3] = cmn->log_fn[0];
  (void)func;
}

// Decides again from the configuration that has now been read, and installs the result for the
// whole process. The latest init therefore sets the print for other cameras too, while the entries
// of log_fn change on this handle alone.
void choose_process_print(kvllite_if4_handle* h, const char* func, const kvllite_if4_init_function_t& fns) {
  kvllite_cmn_t* cmn = &h->cmn;
  // Both conditions are needed: with the property asking for the info print but no logi given, the
  // choice falls to logd.
  const bool use_info = fns.logi != nullptr && h->kvllite_prop_info.tone_log_enable == KVLLITE_TONE_LOG_USE_INFO;
  kvllite_print_fn chosen = use_info ? fns.logi : fns.logd;
  // Last fallback. Even this may be null, hence the test before the direct call below.
  if (chosen == nullptr) chosen = kvllite_platform_cb_table.print.load();
  kvllite_log_install_print(chosen);
  cmn->log_fn[0] = chosen;
  cmn->log_fn[2] = chosen;
  cmn->log_fn[3] = chosen;
  // Printed whatever the level: the host sees at once which print took over.
  if (chosen != nullptr) {
    if (use_info) {
      chosen(1, KVLLITE_TAG, "[%s][%d] logi print test\n", func, __LINE__);
    } else {
      chosen(1, KVLLITE_TAG, "[%s][%d] logd print test\n", func, __LINE__);
    }
  }
  if (use_info) {
    KVL_IF4_LOG(func, cmn, "assigning logi\n\n");
  } else {
    KVL_IF4_LOG(func, cmn, "assigning logd\n\n");
  }
}

// Fills the input and output tables with addresses of fields inside the handle, so they hold only
// as long as the handle stays where it is. The position of each entry is what a controller goes
// by, so entries must not be reordered here alone.
void wire_dip_tables(kvllite_if4_handle* h) {
  void* const dip0_in[KVLLITE_DIP0_IN_NUM] = {&h->calcdip_in_db,      &h->calcdip_in_fd,      &h->calcdip_in_flow,
                                              &h->calcdip_in_ae,      &h->calcdip_in_crop,    &h->calcdip_in_stat,
                                              &h->calcdip_in_aiseg,   &h->calcdip_in_aepipe,  &h->calcdip_in_ltmpipe,
                                              &h->calcdip_in_lut,     &h->calcdip_in_custom,  &h->calcdip_in_dbg0};
  void* const dip0_out[KVLLITE_DIP0_OUT_NUM] = {&h->calcdip_out_exif,     &h->calcdip_out_rsv0,
                                                &h->calcdip_out_kvlreg,   &h->calcdip_out_dwgreg,
                                                &h->calcdip_out_racreg,   &h->calcdip_out_rsv1,
                                                &h->calcdip_out_prereg,   &h->calcdip_out_gain,
                                                &h->calcdip_out_custgain, &h->calcdip_out_kvlgain};
  std::memcpy(h->dip0_in, dip0_in, sizeof(dip0_in));
  std::memcpy(h->dip0_out, dip0_out, sizeof(dip0_out));
  // dip3 gets the same entries as dip0, and both sets are filled whatever the flow mode is. The
  // assertion below keeps the two table lengths equal.
  std::memcpy(h->dip3_in, dip0_in, sizeof(dip0_in));
  std::memcpy(h->dip3_out, dip0_out, sizeof(dip0_out));
  static_assert(KVLLITE_DIP3_IN_NUM == KVLLITE_DIP0_IN_NUM && KVLLITE_DIP3_OUT_NUM == KVLLITE_DIP0_OUT_NUM);

  void* const dip1_in[KVLLITE_DIP1_IN_NUM] = {&h->calcdip_in_db,     &h->calcdip_in_flow,    &h->calcdip_in_ae,
                                              &h->calcdip_in_crop,   &h->calcdip_in_stat,    &h->calcdip_in_aepipe,
                                              &h->calcdip_in_ltmpipe, &h->calcdip_in_custom};
  // Output 0 of dip1 has no field in the handle and stays null, as does output 0 of dip2.
  void* const dip1_out[KVLLITE_DIP1_OUT_NUM] = {nullptr, &h->calcdip_out_dwgreg, &h->calcdip_out_racreg};
  std::memcpy(h->dip1_in, dip1_in, sizeof(dip1_in));
  std::memcpy(h->dip1_out, dip1_out, sizeof(dip1_out));

  void* const dip2_in[KVLLITE_DIP2_IN_NUM] = {&h->calcdip_in_flow,   &h->calcdip_in_db,      &h->calcdip_in_fd,
                                              &h->calcdip_in_stat,   &h->calcdip_in_crop,    &h->calcdip_in_ae,
                                              &h->calcdip_in_aepipe, &h->calcdip_in_ltmpipe, &h->calcdip_in_aiseg};
  void* const dip2_out[KVLLITE_DIP2_OUT_NUM] = {nullptr, &h->calcdip_out_kvlreg, &h->calcdip_out_gain};
  std::memcpy(h->dip2_in, dip2_in, sizeof(dip2_in));
  std::memcpy(h->dip2_out, dip2_out, sizeof(dip2_out));
}

void wire_traw_tables(kvllite_if4_handle* h) {
  void* const traw0_in[KVLLITE_TRAW0_IN_NUM] = {&h->calctraw_in_crop2, &h->calctraw_in_fd, &h->calctraw_in_db,
                                                &h->calctraw_in_crop, &h->calctraw_in_flow};
  void* const traw0_out[KVLLITE_TRAW0_OUT_NUM] = {nullptr, &h->calctraw_out_kvlsreg, &h->calctraw_out_smprereg,
                                                  &h->calctraw_out_itune_crop, &h->calctraw_out_traw0};
  std::memcpy(h->traw0_in, traw0_in, sizeof(traw0_in));
  std::memcpy(h->traw0_out, traw0_out, sizeof(traw0_out));
  h->traw1_in[0] = nullptr;
  // traw1 writes to the same smprereg field that is output 2 of traw0, so the two share that
  // result.
  h->traw1_out[0] = &h->calctraw_out_smprereg;
}

void wire_p1_tables(kvllite_if4_handle* h) {
  void* const p1_in[KVLLITE_P1_0_IN_NUM] = {&h->calcp1_in_db,      &h->calcp1_in_flow,    &h->calcp1_in_ae,
                                            &h->calcp1_in_aepipe,  &h->calcp1_in_ltmpipe, &h->calcp1_in_lut};
  // Only the pointers are copied; the items they point to are filled by later calc calls.
  std::memcpy(h->p1_0_in, p1_in, sizeof(p1_in));
  h->p1_0_out[0] = &h->calcp1_out_p1_0;
}

// ALWAYS defers for every user, AUTO only for user_id 0. Under AUTO, user 0 gets its blocks at the
// first calc and user 7 gets them during init. Any other value allocates at once.
bool controllers_deferred(const kvllite_if4_handle* h, uint64_t user_id) {
  const int32_t delay = h->kvllite_prop_info.core_data_delay_malloc;
  return delay == KVLLITE_DELAY_MALLOC_ALWAYS || (delay == KVLLITE_DELAY_MALLOC_AUTO && user_id == 0u);
}

}  // namespace

// Returns 0 for a null handle or a slot out of range, the same answer as for a family without
// inits.
uint32_t kvllite_if4_family_refs(const kvllite_if4_handle* handle, kvllite_if4_family_t family) {
  std::atomic<uint32_t>* w = family_word(handle, family);
  return w != nullptr ? w->load() : 0u;
}

bool kvllite_if4_family_wired(const kvllite_if4_handle* handle, kvllite_if4_family_t family) {
  std::atomic<bool>* f = wired_flag(handle, family);
  return f != nullptr && f->load();
}

// Lowers the count by one and reports whether there was one to lower. A count of 1 becomes 0 and
// gives true; a count of 0 stays 0 and gives false, so an unmatched delete cannot wrap the
// counter.
bool kvllite_if4_family_release(const kvllite_if4_handle* handle, kvllite_if4_family_t family) {
  std::atomic<uint32_t>* w = family_word(handle, family);
  if (w == nullptr) return false;
  uint32_t n = w->load();
  // A failed exchange reloads n, so each retry tests the current value against zero again. After
  // success n still holds the value before the decrement, which is why the return tests n.
  while (n != 0u && !w->compare_exchange_weak(n, n - 1u)) {
  }
  return n != 0u;
}

// Clears the counts and flags of all slots. It frees no handle or block.
void kvllite_if4_family_reset() {
  for (auto& slot : g_family_refs) {
    for (auto& w : slot) w.store(0u);
  }
  for (auto& slot : g_family_wired) {
    for (auto& f : slot) f.store(false);
  }
}

// The platform decides the log text only; both cases go on to the same setup call, which needs
// m_hw_platform to be set.
void kvllite_if4_init_hw_related_setting(kvllite_cmn_t* cmn) {
  if (cmn->m_hw_platform == KVLLITE_PLATFORM_V5) {
    KVL_LOGC(cmn, "set 8 hw_related register\n\n");
  } else {
    KVL_LOGC(cmn, "set 8s/9 hw_related register\n\n");
  }
  kvllite_init_hw_related(cmn);
}

// Allocates and initialises the dip blocks for the given flow mode. The pointer tables must have
// been wired before, since the controllers receive them here.
void kvllite_if4_controller_init(kvllite_if4_handle* handle, kvllite_cmn_t* cmn, uint32_t flow_mode) {
  // Blocks that come into being here are visible to other cameras as soon as
  // they are allocated: they are initialised under this camera's calc lock
  // and published to switch copies before it is released.
  kvllite_if4_calc_lock(handle);
  // Every path after this must leave through publish or end_write, and only then unlock.
  kvllite_if4_switch_begin_write(handle);
  bool inited = false;
  if (flow_mode == KVLLITE_DIP_FLOW_MODE_DIP3) {
    // Both the return code and the pointer are tested, so a failed allocation leaves the block
    // without an init.
    if (kvllite_if4_alg4_dip3_controller_allocate(handle, cmn) == 1u && handle->p_dip3_ctrl != nullptr) {
      kvllite_if4_alg4_dip3_controller_init(cmn, handle->p_dip3_ctrl, handle->dip3_in, handle->dip3_out);
      inited = true;
    }
  } else if (kvllite_if4_alg4_dip_controller_allocate(handle, cmn) == 1u && handle->p_dip0_ctrl != nullptr &&
             handle->p_dip1_ctrl != nullptr && handle->p_dip2_ctrl != nullptr) {
    // Reached only when all three blocks exist. If one is missing none is initialised, matching
    // the mode 0 dispatch, which skips its passes unless it has all three.
    kvllite_if4_alg4_dip0_controller_init(cmn, handle->p_dip0_ctrl, handle->dip0_in, handle->dip0_out);
    kvllite_if4_alg4_dip1_controller_init(cmn, handle->p_dip1_ctrl, handle->dip1_in, handle->dip1_out);
    kvllite_if4_alg4_dip2_controller_init(cmn, handle->p_dip2_ctrl, handle->dip2_in, handle->dip2_out);
    inited = true;
  }
  if (inited) {
    // Publishes only blocks that were initialised; after a failure the write is ended without
    // offering them to switch copies.
    kvllite_if4_switch_publish(handle);
  } else {
    kvllite_if4_switch_end_write(handle);
  }
  kvllite_if4_calc_unlock(handle);
}

// Sets up or refreshes one family on the handle of the camera and user pair. It may run again on a
// live handle: each call adds one reference that needs its own delete, and rewrites the items,
// callbacks and tables.
void kvllite_if4_init_run(kvllite_if4_family_t family, const char* func, uint32_t cam_id, uint64_t user_id,
                          const kvllite_if4_item_list_t* in) {
  // 1. Handle of the pair, new or re-referenced.
  KVL_IF4_BANNER_BEGIN(func);
  kvllite_if4_handle* h = memory_allocate(cam_id, user_id);
  // Without a handle nothing has been counted yet, so no delete is owed for this call.
  if (h == nullptr) {
    KVL_IF4_LOGS(func, "algo data invalid, cam_id:%d\n\n", static_cast<int>(cam_id));
    return;
  }
  // A fresh handle is zero-filled: no init has run on it, whatever an earlier
  // pair of the slot left in the family counts.
  if (h->crossbuild_version == 0u) {
    // Clears the counts of all families, not just this one. The test relies on step 2 storing a
    // nonzero revision, so a second init on the same handle skips the loop and keeps the counts of
    // the other families.
    for (uint32_t f = 0; f < KVLLITE_IF4_FAMILY_NUM; ++f) {
      family_word(h, static_cast<kvllite_if4_family_t>(f))->store(0u);
      wired_flag(h, static_cast<kvllite_if4_family_t>(f))->store(false);
    }
  }
  // Must follow the clearing above, which would otherwise wipe this init's own reference.
  family_word(h, family)->fetch_add(1u);
  kvllite_cmn_t* cmn = &h->cmn;

  // 2. Handle header and the record's fixed words.
  h->crossbuild_version = KVLLITE_REVISION;
  cmn->m_kvllite_prop_info = &h->kvllite_prop_info;
  cmn->cb_ver = KVLLITE_REVISION;
  cmn->m_build_stamp = kvllite_get_build_stamp();
  // A provisional print, so that the log line below has one before the host's callbacks are known.
  cmn->log_fn[0] = kvllite_platform_cb_table.print.load();
  KVL_IF4_LOG(func, cmn, "cam_id %u user_id %lu crossbuild_version %d\n", static_cast<unsigned>(h->cam_id),
              static_cast<unsigned long>(h->user_id), static_cast<int>(h->crossbuild_version));
  cmn->cam_id = cam_id;
  cmn->user_id = user_id;

  // 3. Init items.
  take_init_items(h, family, func, in);
  // These refer to the copies inside the handle, not to the host's item list.
  const auto& flow = h->init_in_flow;
  const auto& db = h->init_in_db;
  const auto& fns = h->init_in_function;

  // 4. Request number, platform and chip.
  cmn->mw_req_num = KVLLITE_REQ_NUM_NONE;
  cmn->m_hw_platform = kvllite_platform_version(flow.platform);
  cmn->m_chip_id = flow.chip_id;
  // The record is shared by the families on this handle, so a traw or p1 init must leave the dip
  // load type as it is.
  if (family == kvllite_if4_family_t::dip) cmn->m_load_type = flow.load_type;

  // 5. Hardware knots.
  kvllite_if4_init_hw_related_setting(cmn);
  KVL_IF4_LOG(func, cmn, "%s %s %s\n", text_or_null(db.db_text0), text_or_null(db.db_text1),
              text_or_null(flow.platform));

  // 6. The record's callbacks; 7. the whole configuration.
  install_callbacks(h, func, fns);
  // Uses the get_prop callback from the step before and the platform from step 4, so it cannot
  // move ahead of either.
  kvllite_read_properties(&cmn->get_prop, &h->kvllite_prop_info, 1u, cmn->m_hw_platform);
  KVL_IF4_LOG(func, cmn, "logi: %p logd: %p log_ori: %p vendor.debug.tone.log.enable: %d\n\n", fn_addr(fns.logi),
              fn_addr(fns.logd), fn_addr(kvllite_platform_cb_table.print.load()),
              h->kvllite_prop_info.tone_log_enable);

  // 8. The process-wide print.
  choose_process_print(h, func, fns);

  // 9. Tuning database instance of the camera.
  kvllite_if4_init_db(cam_id, user_id, db.db_text0, db.db_text1);

  // 10. Common block and default groups; 11. the override file.
  kvllite_if4_point_default_groups(h);
  // Updates shared_param before the common and temporary parameter pointers are set to its parts.
  kvllite_tmp_param_update(&h->shared_param);
  h->p_common_param_default = &h->shared_param.common;
  cmn->p_common_param = h->p_common_param_default;
  cmn->p_tmp_param = &h->shared_param.tmp;

  switch (family) {
    case kvllite_if4_family_t::dip: {
      KVL_IF4_LOG(func, cmn, "tone_groupkvllite_ParamID: %d FlowRsvLut0[4]: %d\n", cmn->tone_groupkvllite_ParamID,
                  cmn->p_param_using_flow->w[KVLLITE_FLOW_RSVLUT0_4_WORD]);
      // 12.
      cmn->m_dip_flow_mode = dip_flow_mode_of(cmn->m_chip_id);
      // Logged after the mode is chosen, so the line shows the chip and the mode it led to.
      KVL_IF4_LOG(func, cmn,
                  "cmn->m_hw_platform: %d cmn->m_chip_id: %d cmn->m_dip_flow_mode: %u cmn->m_load_type: %u\n",
                  static_cast<int>(cmn->m_hw_platform), static_cast<int>(cmn->m_chip_id), cmn->m_dip_flow_mode,
                  cmn->m_load_type);
      // 13. Pointer tables; 14. controllers now or at the first calc.
      wire_dip_tables(h);
      if (controllers_deferred(h, user_id)) {
        KVL_IF4_LOG_ALWAYS(func, cmn, "core data later malloc\n\n");
      } else {
        // Needs the tables wired just above. It returns nothing, so init goes on even if the
        // allocation failed, and the dispatch functions test the block pointers for themselves.
        kvllite_if4_controller_init(h, cmn, cmn->m_dip_flow_mode);
      }
      break;
    }
    case kvllite_if4_family_t::traw:
      wire_traw_tables(h);
      // The traw states live in the handle: they are set up again at every init.
      kvllite_if4_alg4_traw0_controller_init(cmn, &h->traw0_ctrl, h->traw0_in, h->traw0_out);
      kvllite_if4_alg4_traw1_controller_init(cmn, &h->traw1_ctrl, h->traw1_in, h->traw1_out);
      break;
    case kvllite_if4_family_t::p1:
      wire_p1_tables(h);
      // Follows the same deferral rule as dip. If the allocation fails, the controller init is
      // skipped and the rest of the init still completes.
      if (controllers_deferred(h, user_id)) {
        KVL_IF4_LOG_ALWAYS(func, cmn, "core data later malloc\n\n");
      } else if (kvllite_if4_alg4_p1_controller_allocate(h, cmn) == 1u && h->p_p1_ctrl != nullptr) {
        kvllite_if4_alg4_p1_0_controller_init(cmn, h->p_p1_ctrl, h->p1_0_in, h->p1_0_out);
      }
      break;
  }
  // Says that the family's tables are filled, not that its controllers exist: it is also set when
  // they are deferred or could not be allocated. A delete lowers the count but leaves this flag
  // alone.
  wired_flag(h, family)->store(true);
  // 15.
  KVL_IF4_BANNER_END(func);
}

// Prints the 18 fields of a database key on one line. Labels and values are matched by position
// only, so a new field has to go into the same place in both lists; the casts make each value fit
// %d.
void kvllite_if4_log_db_key(const char* func, const kvllite_cmn_t* cmn, const kvllite_db_key_t& k) {
  KVL_IF4_LOG(func, cmn,
              "action:%d app:%d custom:%d, customFeature:%d feature:%d flash:%d flashDevice:%d project:%d sensor:%d "
              "sensorFeature:%d sensorMode:%d YUVSize:%d zoom:%d standard:%d stage:%d cameraModule:%d fps:%d "
              "db_customFeature2:%d\n\n",
              static_cast<int>(k.db_ActionIDTone), static_cast<int>(k.db_AppIDTone),
              static_cast<int>(k.db_CustomIDTone), static_cast<int>(k.db_CustomFeatureIDTone),
              static_cast<int>(k.db_FeatureIDTone), static_cast<int>(k.db_FlashIDTone),
              static_cast<int>(k.flashDevice), static_cast<int>(k.db_ProjectIDTone),
              static_cast<int>(k.db_SensorIDTone), static_cast<int>(k.db_SensorFeatureIDTone),
              static_cast<int>(k.db_SensorModeIDTone), static_cast<int>(k.YUVSize), static_cast<int>(k.zoom),
              static_cast<int>(k.db_StandardIDTone), static_cast<int>(k.stage),
              static_cast<int>(k.db_CameraModuleIDTone), static_cast<int>(k.db_FPSIDTone),
              static_cast<int>(k.db_CustomFeature2IDTone));
}

// Returns 0 when no local parameter group is set, which a caller cannot tell from a stored 0.
int32_t kvllite_if4_local_algo_ver(const kvllite_cmn_t* cmn) {
  return cmn->p_param_using_local != nullptr ? cmn->p_param_using_local->w[KVLLITE_LOCAL_ALGO_VER_WORD] : 0;
}
