/*
 * Runs the dip0 modules over one work memory. Init calls the modules with their init flag set;
 * each calc then runs the global modules once and the curve chain twice, foreground before
 * background, and the chip id picks the companion step. Head and tail hold the module states, so
 * init has to come before the first calc. The dump functions pass the same memory to the shared
 * record code.
 */
#include "pipeline/dip0_worker.h"

#include <cstddef>

#include "core/cmn.h"
#include "pipeline/flow_info.h"
#include "platform/log.h"

// The last argument true marks the init run of a module, where calc_steps passes false. The order
// differs from calc: DWG comes third here and first there. CSCE10 is initialised whatever the
// chip, although calc runs it only on OSPREY.
void kvllite_alg4_dip0_init(kvllite_cmn_t* cmn, kvllite_alg4_dip0_work_t* w, void** in, void** out,
                            kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  const kvllite_worker_outs_t o = kvllite_worker_outs(out, false);
  kvllite_worker_run_cae(cmn, &w->head, in, o, flow, true);
  kvllite_worker_run_kc(cmn, &w->head, in, o, flow, true);
  kvllite_worker_run_dwg(cmn, &w->head, in, o, flow, true);
  kvllite_worker_init_locals(cmn, &w->head, &w->tail, in, o, flow);
  if (cmn->m_chip_id == KVLLITE_CHIP_ID_HARRIER) kvllite_worker_run_csce20(cmn, &w->head, in, o, flow, true);
  kvllite_worker_run_csce10(cmn, &w->tail, in, o, flow, true);
  KVL_BANNER_END();
}

namespace {

// Spelled out because __func__ inside kvllite_alg4_dip0_calc_global_reads would give that
// function's own name.
constexpr const char* kCalcName = "kvllite_alg4_dip0_calc";

// One call of the worker between its banners. unread_steps false leaves out
// the steps whose records a p1_0 pass never reads (see
// kvllite_alg4_dip0_calc_global_reads); every other step runs as always.
void calc_steps(kvllite_cmn_t* cmn, kvllite_alg4_dip0_work_t* w, void** in, void** out, kvllite_flow_info_t* flow,
                bool unread_steps) {
  const kvllite_worker_outs_t o = kvllite_worker_outs(out, false);
  // The layer is given twice, as a number through o and as an enum argument to the steps. Number 0
  // goes with FG and 1 with BG, and the number is set before the steps of its layer run.
  kvllite_worker_set_layer(o, 0u);
  kvllite_worker_run_dwg(cmn, &w->head, in, o, flow, false);
  kvllite_worker_run_cae(cmn, &w->head, in, o, flow, false);
  kvllite_worker_run_kc(cmn, &w->head, in, o, flow, false);
  kvllite_worker_run_layer_curves(cmn, &w->head, &w->tail, in, o, flow, KVLLITE_LAYER_FG);
  if (unread_steps) kvllite_worker_run_kcfus(cmn, &w->tail, o, flow, KVLLITE_LAYER_FG);
  kvllite_worker_set_layer(o, 1u);
  kvllite_worker_run_layer_curves(cmn, &w->head, &w->tail, in, o, flow, KVLLITE_LAYER_BG);
  if (unread_steps) kvllite_worker_run_kcfus(cmn, &w->tail, o, flow, KVLLITE_LAYER_BG);
  // The companion computation of the chip; the other chips' records keep
  // their contents.
  if (cmn->m_chip_id == KVLLITE_CHIP_ID_OSPREY) {
    // On OSPREY a false unread_steps drops three calls, this one and both KC fusions. On HARRIER
    // it drops just the two fusions, as CSCE20 runs regardless.
    if (unread_steps) kvllite_worker_run_csce10(cmn, &w->tail, in, o, flow, false);
  } else if (cmn->m_chip_id == KVLLITE_CHIP_ID_HARRIER) {
    kvllite_worker_run_csce20(cmn, &w->head, in, o, flow, false);
  }
}

}  // namespace

void kvllite_alg4_dip0_calc(kvllite_cmn_t* cmn, kvllite_alg4_dip0_work_t* w, void** in, void** out,
                            kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  calc_steps(cmn, w, in, out, flow, true);
  KVL_BANNER_END();
}

void kvllite_alg4_dip0_calc_global_reads(kvllite_cmn_t* cmn, kvllite_alg4_dip0_work_t* w, void** in, void** out,
                                         kvllite_flow_info_t* flow) {
  // The same lines as the worker's own calc, under its name.
  KVL_LOG("[%s][%d] ++++++++++++++++++++++++++++++++++++ [%s] ++++++++++++++++++++++++++++++++++++\n\n", kCalcName,
          __LINE__, kCalcName);
  // The gate is asked once per call, so both fusions and CSCE10 follow the same answer even if the
  // gate changes meanwhile.
  calc_steps(cmn, w, in, out, flow, kvllite_log_gate_open());
  KVL_LOG("[%s][%d] ------------------------------------ [%s] ------------------------------------\n\n", kCalcName,
          __LINE__, kCalcName);
}

// The work memory goes in as a plain pointer, with the offset of tail marking where its second
// part begins.
void kvllite_alg4_dip0_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                     kvllite_alg4_dip0_work_t* w, uint32_t frame_len) {
  kvllite_worker_read_kvl_sets(__func__, frame, header, frame_len, w, offsetof(kvllite_alg4_dip0_work_t, tail));
}

uint8_t* kvllite_alg4_dip0_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_alg4_dip0_work_t* w,
                                         uint32_t level, uint32_t dc) {
  return kvllite_worker_write_kvl_sets(pos, end, w, offsetof(kvllite_alg4_dip0_work_t, tail), level, dc);
}

// Needs no work memory: the size follows from level and dc alone.
uint32_t kvllite_alg4_dip0_get_dump_size(uint32_t level, uint32_t dc) { return kvllite_worker_kvl_set_bytes(level, dc); }
