/*
 * Drives the DWG/CG and RAC stages from two untyped pointer tables, one for inputs and one for
 * results. Init prepares the CAE, CG and RAC states in the caller's work memory, and calc then
 * runs DWG/CG followed by RAC on that same memory. Each slot is cast to the record type its stage
 * takes, so the slot enums, the casts and whoever fills the tables must agree. The dump functions
 * pass the work memory and its region offsets to shared helpers.
 */
#include "pipeline/dip1_worker.h"

#include <cstddef>

#include "core/cmn.h"
#include "pipeline/flow_info.h"
#include "pipeline/worker_steps.h"
#include "platform/log.h"
#include "regout/rac_fw.h"

namespace {
// The shared dump helpers find the regions by these byte offsets; offsetof keeps them right when a
// field of the work struct moves.
constexpr kvllite_worker_cg_layout_t kAt{offsetof(kvllite_alg4_dip1_work_t, cae),
                                         offsetof(kvllite_alg4_dip1_work_t, cae_dc),
                                         offsetof(kvllite_alg4_dip1_work_t, cg)};

// Init and calc share one input block, so the CG state is prepared and run from the same slots.
// Only the function picked by the flag differs.
void run_dwg(kvllite_cmn_t* cmn, kvllite_alg4_dip1_work_t* w, void** in, void** out, kvllite_flow_info_t* flow,
             bool init) {
  const kvllite_dwg_in_t dwg_in{static_cast<const kvllite_prepro_ae_t*>(in[KVL_D1AI_AE]),
                                static_cast<const kvllite_prepro_pipe_t*>(in[KVL_D1AI_PIPE]),
                                static_cast<const kvllite_prepro_metering_t*>(in[KVL_D1AI_METERING]),
                                static_cast<const kvllite_prepro_stat_t*>(in[KVL_D1AI_STAT]),
                                static_cast<const kvllite_prepro_crop_t*>(in[KVL_D1AI_CROP]),
                                static_cast<const kvllite_prepro_dbkey_t*>(in[KVL_D1AI_DBKEY])};
  kvllite_dwg_out_block_t dwg_out{static_cast<kvllite_dwg_out_t*>(out[KVL_D1AO_DWG])};
  (init ? kvllite_init_fwdwg : kvllite_calc_fwdwg)(cmn, &w->cg, &dwg_in, &dwg_out, flow);
}

}  // namespace

void kvllite_alg4_dip1_init(kvllite_cmn_t* cmn, kvllite_alg4_dip1_work_t* w, void** in, void** out,
                            kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  // The block is filled by position: metering and pipe are supplied, the other five inputs stay
  // null.
  const kvllite_cae_in_t cae_in{static_cast<const kvllite_prepro_metering_t*>(in[KVL_D1AI_METERING]),
                                static_cast<const kvllite_prepro_pipe_t*>(in[KVL_D1AI_PIPE]),
                                nullptr, nullptr, nullptr, nullptr, nullptr};
  kvllite_cae_out_block_t cae_out{static_cast<kvllite_cae_out_t*>(out[KVL_D1AO_CAE]), nullptr};
  kvllite_init_cae(cmn, &w->cae, &cae_in, &cae_out, flow);
  run_dwg(cmn, w, in, out, flow, true);
  kvllite_worker_run_rac(cmn, &w->rac, in[KVL_D1AI_CROP], out[KVL_D1AO_RAC], flow, true);
  KVL_BANNER_END();
}

void kvllite_alg4_dip1_calc(kvllite_cmn_t* cmn, kvllite_alg4_dip1_work_t* w, void** in, void** out,
                            kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  // The CAE result slot goes to no stage here, so calc leaves it alone.
  run_dwg(cmn, w, in, out, flow, false);
  kvllite_worker_run_rac(cmn, &w->rac, in[KVL_D1AI_CROP], out[KVL_D1AO_RAC], flow, false);
  KVL_BANNER_END();
}

void kvllite_alg4_dip1_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                     kvllite_alg4_dip1_work_t* w, uint32_t frame_len) {
  kvllite_worker_read_cg_sets(__func__, frame, header, frame_len, w, kAt);
}

uint8_t* kvllite_alg4_dip1_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_alg4_dip1_work_t* w,
                                         uint32_t level, uint32_t dc) {
  return kvllite_worker_write_cg_sets(pos, end, w, kAt, level, dc);
}

uint32_t kvllite_alg4_dip1_get_dump_size(uint32_t level, uint32_t dc) { return kvllite_worker_cg_set_bytes(level, dc); }
