#include "dump/apl_estimate.h"

#include "frame/handle.h"
#include "platform/log.h"

void est_kvl_bplu_apl_lnr(kvllite_if4_handle* handle) {
  if (kvllite_g_log_plu.load(std::memory_order_relaxed) == 0u) return;
  if (handle == nullptr) return;
  // The estimate over the dip0 or dip3 controller's records is filled in
  // with the diagnostics.
}

int32_t est_kvl_bplu_apl_lnr(kvllite_cmn_t*, const kvllite_prepro_stat_t*, const kvllite_kc_tpf_out_t*,
                             const kvllite_bce_blk_curves_t*, kvllite_if3_apl_out_t*) {
  return 0;
}
