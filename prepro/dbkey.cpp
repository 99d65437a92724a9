/*
 * Copies the action and frame-rate words of the scenario key into a small record and logs them,
 * with the calc entry unwrapping the pointer blocks and the inner function checking the result.
 */
#include "prepro/dbkey.h"

#include "core/cmn.h"
#include "core/flow_info.h"
#include "kvllite_if4.h"
#include "platform/log.h"

namespace {

void dbkey_calc_action_normal(const kvllite_cmn_t* cmn, const kvllite_db_key_t* key, kvllite_prepro_dbkey_t* rec) {
  // A null key or record returns before anything is written, so the record keeps its former
  // contents.
  if (key == nullptr) {
    KVL_LOGC(cmn, "[precheck_preprocess_dbkey] input pointer NULL\n");
    return;
  }
  if (rec == nullptr) {
    KVL_LOGC(cmn, "[precheck_preprocess_dbkey] output pointer NULL\n");
    return;
  }
  rec->db_action = key->db_ActionIDTone;
  rec->db_fps = key->db_FPSIDTone;
  KVL_LOGC(cmn, "[precheck_preprocess_dbkey] db_action: %d db_fps: %d\n", rec->db_action, rec->db_fps);
}

}  // namespace

void kvllite_if4_dbkey_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/,
                            kvllite_flow_info_t* /*flow*/) {}

void kvllite_if4_dbkey_calc(kvllite_cmn_t* cmn, void* /*state*/, void** in, void** out,
                            kvllite_flow_info_t* /*flow*/) {
  // A null block turns into a null item here, so the callee's checks cover both cases.
  dbkey_calc_action_normal(cmn, in != nullptr ? static_cast<const kvllite_db_key_t*>(in[0]) : nullptr,
                           out != nullptr ? static_cast<kvllite_prepro_dbkey_t*>(out[0]) : nullptr);
}
