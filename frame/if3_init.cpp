/*
 * Takes a cleared block to the state in which a calc of either raw type can run. The init bodies
 * share one path: identity fields, callbacks, raw type report, both parameter sets, hardware
 * settings, then the properties. KVL and TCY run it through one template that also prepares two
 * controllers, while KVLS has its own body without that stage. The common record inside the block
 * carries the state between steps, so the order matters: the platform and the property callback
 * must be stored before the steps that read them. Translating the caller's tuning also points the
 * common record at the selected set.
 */
#include "frame/if3_init.h"

#include <cstring>

#include "frame/hw_related.h"
#include "frame/if3_tuning.h"
#include "frame/override_file.h"
#include "pipeline/v3_controller.h"
#include "platform/config.h"
#include "platform/log.h"

namespace {

constexpr int32_t KVLLITE_TONE_LOG_INFO = 2;  // "vendor.debug.tone.log.enable": info print wanted
constexpr int32_t KVLLITE_RAW_TYPE_RGB = 0;

// A common-record line under the name of the init body it belongs to.
#define KVL_IF3_LOGC_AS(always, cmn, func, fmt, ...)                                                          \
  do {                                                                                                        \
    if ((always) || kvllite_log_gate_open())                                                                  \
      KVL_PRINT_SLOT0("[%s][%u][%lu][%lu][%d] " fmt, func, static_cast<unsigned>((cmn)->cam_id),              \
                      static_cast<unsigned long>((cmn)->user_id), static_cast<unsigned long>((cmn)->mw_req_num), \
                      __LINE__ __VA_OPT__(, ) __VA_ARGS__);                                                    \
  } while (0)

// Turning a function pointer into an object pointer needs reinterpret_cast; it is done only so
// that %p can print the address.
template <typename F>
const void* fn_addr(F fn) {
  return reinterpret_cast<const void*>(fn);
}

// Passing null to %s is undefined, and the platform text may be null.
const char* text_or_null(const char* s) { return s != nullptr ? s : "(null)"; }

// Common-record fields every kind writes first: identity, request number,
// platform and the block's configuration record.
void init_cmn_identity(kvllite_cmn_t* cmn, kvllite_prop_info_t* prop_info, const kvllite_if3_init_in_t* in) {
  // This points into the block itself, as p_cmn and the parameter pointers do. A block copied or
  // moved after init would still refer to the old address.
  cmn->m_kvllite_prop_info = prop_info;
  cmn->cam_id = in->cam_id;
  cmn->user_id = 0u;
  cmn->m_inst_idx = 0u;
  cmn->mw_req_num = KVLLITE_REQ_NUM_NONE;
  cmn->m_hw_platform = kvllite_platform_version(in->platform);
  cmn->cam_type = in->cam_type;
  cmn->raw_type = in->raw_type;
  cmn->cam_view = in->cam_view;
}

// Raw types other than 0 and 1 run as RGB; the caller's value stays in the record.
void report_raw_type(const kvllite_cmn_t* cmn, uint32_t raw_type, bool always, const char* func) {
  // The signed view is for the %d in the message: 4294967295 is logged as -1.
  const int32_t rt = static_cast<int32_t>(raw_type);
  if (rt == KVLLITE_RAW_TYPE_RGB || raw_type == KVLLITE_IF3_RAW_TYPE_SET1) return;
  KVL_IF3_LOGC_AS(always, cmn, func, "unrecognized raw_type: %d, treated as RGB\n\n", rt);
}

// Both sets start from the defaults so that a calc of either raw type runs
// on prepared groups; the init's own set then gets the caller's tuning.
void init_param_sets(kvllite_cmn_t* cmn, kvllite_if3_param_sets_t* sets, const kvllite_if3_init_in_t* in) {
  // This relies on the set index being 0 or 1, so that 1 - selected names the other one. With
  // selected 1 the loop fills set 0 and then set 1.
  const int selected = kvllite_if3_set_of(in->raw_type);
  for (int set : {1 - selected, selected}) {
    const kvllite_if3_set_ptrs_t p = kvllite_if3_set_ptrs(sets, set);
    init_tuning_param(cmn, p.common, p.aice, p.aitm, p.flow, p.kc2, p.global, p.local, p.face, p.gma, p.gmanvram);
  }
  // This must follow the defaults, because translation overwrites only the words the caller's
  // array reaches; the rest of the set keeps what the loop put there.
  kvllite_if3_translate_set(cmn, sets, in->raw_type, &in->tuning);
}

void init_hw_related_setting(kvllite_cmn_t* cmn) {
  // The setup runs for each platform; only the log line below depends on the version stored by
  // init_cmn_identity.
  kvllite_init_hw_related(cmn);
  if (cmn->m_hw_platform == KVLLITE_PLATFORM_V5) KVL_LOGC(cmn, "set 8 hw_related register\n\n");
}

void log_platform_line(const kvllite_cmn_t* cmn, const kvllite_if3_init_in_t* in, const char* func) {
  KVL_IF3_LOGC_AS(false, cmn, func, "platform %s cam_type %d raw_type %d cam_view %d\n\n", text_or_null(in->platform),
                  static_cast<int32_t>(in->cam_type), static_cast<int32_t>(in->raw_type),
                  static_cast<int32_t>(in->cam_view));
}

// KVL and TCY bodies differ only in the controller kind.
using controller_init_fn = uint32_t (*)(kvllite_cmn_t*, kvllite_v3_controller_t*);

// The func argument carries the name of the calling init body, since __func__ in here would name
// the template function in the log lines.
template <typename Block>
uint32_t do_init_tone_block(Block* data, const kvllite_if3_init_in_t* in, controller_init_fn init_controller,
                            const char* func) {
  kvllite_cmn_t* cmn = &data->cmn;
  data->p_cmn = cmn;
  init_cmn_identity(cmn, &data->prop_info, in);
  kvllite_v3_init_fp(cmn, in);
  report_raw_type(cmn, in->raw_type, false, func);
  init_param_sets(cmn, &data->sets, in);
  cmn->cb_ver = kvllite_get_revision();
  cmn->m_build_stamp = kvllite_get_build_stamp();
  init_hw_related_setting(cmn);
  // This needs get_prop from kvllite_v3_init_fp and the platform from init_cmn_identity, so it
  // cannot move above them.
  kvllite_read_properties(&cmn->get_prop, &data->prop_info, 1u, cmn->m_hw_platform);
  // Both controllers are prepared for the same reason as both sets.
  const int selected = kvllite_if3_set_of(in->raw_type);
  // The return value of the init is that of the controller for in->raw_type alone. The result for
  // the other raw type's controller does not reach the caller.
  const uint32_t other_result = init_controller(cmn, &data->ctrl[1 - selected]);
  const uint32_t result = init_controller(cmn, &data->ctrl[selected]);
  (void)other_result;
  log_platform_line(cmn, in, func);
  return result;
}

}  // namespace

// Each callback falls back on its own, so a caller may supply some and leave the others null. The
// prints fall back to one fixed function, the property calls to the platform table.
void kvllite_v3_init_fp(kvllite_cmn_t* cmn, const kvllite_if3_init_in_t* in) {
  cmn->print = in->print != nullptr ? in->print : platform_log_print_str;
  cmn->print_logE = in->print_logE != nullptr ? in->print_logE : platform_log_print_str;
  cmn->print_logPLU = in->print_logPLU != nullptr ? in->print_logPLU : platform_log_print_str;
  // The platform defaults come from the process-wide table, which this
  // family reads but never changes.
  cmn->get_prop = in->get_prop != nullptr ? in->get_prop : kvllite_platform_cb_table.get_prop.load();
  cmn->set_prop = in->set_prop != nullptr ? in->set_prop : kvllite_platform_cb_table.set_prop.load();
  // Taken after the fallback is resolved, so the copy is never null either.
  cmn->print_copy = cmn->print;
  // One load serves both entries, so they hold the same function even if the table changes
  // meanwhile. The log_fn entries come from the platform table and not from the caller's
  // callbacks.
  const kvllite_print_fn slot0 = kvllite_platform_cb_table.print.load();
  cmn->log_fn[0] = slot0;
  cmn->log_fn[1] = slot0;
  cmn->log_fn[2] = kvllite_platform_cb_table.print_mirror4.load();
  cmn->log_fn[3] = kvllite_platform_cb_table.print_mirror5.load();
  // This works only after get_prop has been set above. An absent property reads as the default 0
  // and stays quiet.
  if (kvllite_property_get_int(&cmn->get_prop, "vendor.debug.tone.log.enable", 0) == KVLLITE_TONE_LOG_INFO) {
    KVL_LOGC(cmn, "kvllitev3 doesn't support logI\n\n");
  }
}

// Each overload clears the full size of its own type. Zeroing by memset is valid only while the
// blocks are plain data; a member with a constructor or virtual functions would break it.
void kvllite_if3_clear_block(kvllite_if3_kvls_data_t* data) { std::memset(data, 0, sizeof(*data)); }
void kvllite_if3_clear_block(kvllite_if3_kvl_data_t* data) { std::memset(data, 0, sizeof(*data)); }
void kvllite_if3_clear_block(kvllite_if3_tcy_data_t* data) { std::memset(data, 0, sizeof(*data)); }

// The raw type may differ from the one given at init. Both sets got defaults then, so words the
// tuning does not reach hold either those defaults or the values of an earlier translation into
// the same set.
void kvllite_if3_translate_set(kvllite_cmn_t* cmn, kvllite_if3_param_sets_t* sets, uint32_t raw_type,
                               const kvllite_if3_tuning_in_t* tuning) {
  const kvllite_if3_set_ptrs_t p = kvllite_if3_set_ptrs(sets, kvllite_if3_set_of(raw_type));
  kvllite_translate_tuning_param(cmn, tuning, p.common, p.aice, p.aitm, p.flow, p.kc2, p.global, p.local, p.face,
                                 p.gma, p.gmanvram);
}

uint32_t kvllite_do_init_kvls_v3(kvllite_if3_kvls_data_t* data, const kvllite_if3_init_in_t* in) {
  kvllite_cmn_t* cmn = &data->cmn;
  data->p_cmn = cmn;
  init_cmn_identity(cmn, &data->prop_info, in);
  kvllite_v3_init_fp(cmn, in);
  KVL_LOGC_ALWAYS(cmn, "%s %s/%s/%d %d/%d \n\n", kvllite_get_revision_string(), __DATE__, __TIME__, 0,
                  KVLLITE_ALGO_VER_PARALLEL, KVLLITE_ALGO_VER_SERIAL);
  // Passing true logs an unknown raw type even with the log gate closed, unlike the KVL and TCY
  // bodies.
  report_raw_type(cmn, in->raw_type, true, __func__);
  init_param_sets(cmn, &data->sets, in);
  // These are the callbacks as the caller passed them, so a null here means that the platform
  // fallback is in use.
  KVL_LOGC_ALWAYS(cmn, "print:%p print_logE:%p print_logPLU:%p get_prop:%p set_prop:%p | platform:%s (%d)\n\n",
                  fn_addr(in->print), fn_addr(in->print_logE), fn_addr(in->print_logPLU), fn_addr(in->get_prop),
                  fn_addr(in->set_prop), text_or_null(in->platform), static_cast<int32_t>(cmn->m_hw_platform));
  init_hw_related_setting(cmn);
  kvllite_read_properties(&cmn->get_prop, &data->prop_info, 1u, cmn->m_hw_platform);
  log_platform_line(cmn, in, __func__);
  // No controller is prepared in this body, so there is no result to pass on.
  return 0u;
}

uint32_t kvllite_do_init_kvl_v3(kvllite_if3_kvl_data_t* data, const kvllite_if3_init_in_t* in) {
  return do_init_tone_block(data, in, kvllite_init_control_v3, __func__);
}

uint32_t kvllite_do_init_tcy_v3(kvllite_if3_tcy_data_t* data, const kvllite_if3_init_in_t* in) {
  return do_init_tone_block(data, in, kvllite_init_control_v3_tcy, __func__);
}
