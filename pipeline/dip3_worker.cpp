/*
 * Serves two halves from one work memory: an AITM half that runs DWG/CG, RAC and CAE, and a KVL
 * half that runs KC, the foreground and background layers and CSCE10. Calc picks the stages from
 * the flow flags, with the register buffer flags deciding which results are wanted. A sticky flag
 * in the work memory holds DWG/CG back until the frame group has been prepared. The dump writer
 * and the size query choose between the same two record sets by controller tag.
 */
#include "pipeline/dip3_worker.h"

#include "core/cmn.h"
#include "pipeline/dump_record.h"
#include "pipeline/flow_info.h"
#include "platform/log.h"

namespace {

// The RAC state lies between head and tail, so the tail offset has to be handed to the shared
// helpers that work on the KVL sets.
constexpr uint32_t kTail = offsetof(kvllite_alg4_dip3_work_t, tail);
constexpr kvllite_worker_cg_layout_t kAt{offsetof(kvllite_alg4_dip3_work_t, head.cae),
                                         offsetof(kvllite_alg4_dip3_work_t, head.cae_dc),
                                         offsetof(kvllite_alg4_dip3_work_t, head.cg)};

// The dip3 out table is the dip0 table with the RAC result after the DWG result.
static_assert(uint32_t{KVL_D3AO_DWG} == uint32_t{KVL_D0AO_DWG} && KVL_D3AO_RAC == KVL_D0AO_DWG + 1u);
// Spot checks on both sides of the inserted slot: RAC is slot 8 here, so FACE_FG moves from 8 to 9
// and CSCE10 from 16 to 17.
static_assert(KVL_D3AO_FACE_FG == KVL_D0AO_FACE_FG + 1u && KVL_D3AO_CSCE10 == KVL_D0AO_CSCE10 + 1u);
// The last slot and the count move by one as well, to 21 and 22, so a slot added to only one of
// the two tables stops the build.
static_assert(KVL_D3AO_HWKC == KVL_D0AO_HWKC + 1u && KVL_D3AO_NUM == KVL_D0AO_NUM + 1u);

// DWG/CG on a call whose preprocessing did not prepare the frame group reads
// the records the last preparing call left. Before any call prepared them
// they hold nothing of a frame, which the CG would take for a scene change:
// then the stage keeps its state and result, as on a call it is bypassed.
void run_dwg_on_prepared(kvllite_cmn_t* cmn, kvllite_alg4_dip3_work_t* w, void** in,
                         const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow) {
  // Only DWG/CG is skipped; the caller goes on to its next stages, which then see the kept DWG
  // result.
  if (w->inputs_prepared == 0u) {
    KVL_LOGC(cmn, "DWG inputs not prepared yet, previous DWG result kept\n");
    return;
  }
  kvllite_worker_run_dwg(cmn, &w->head, in, o, flow, false);
}

}  // namespace

void kvllite_alg4_dip3_init(kvllite_cmn_t* cmn, kvllite_alg4_dip3_work_t* w, void** in, void** out,
                            kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  const kvllite_worker_outs_t o = kvllite_worker_outs(out, true);
  kvllite_worker_run_cae(cmn, &w->head, in, o, flow, true);
  kvllite_worker_run_kc(cmn, &w->head, in, o, flow, true);
  kvllite_worker_run_dwg(cmn, &w->head, in, o, flow, true);
  kvllite_worker_run_rac(cmn, &w->rac, in[KVL_D0AI_CROP], o.rac, flow, true);
  kvllite_worker_init_locals(cmn, &w->head, &w->tail, in, o, flow);
  kvllite_worker_run_csce20(cmn, &w->head, in, o, flow, true);
  kvllite_worker_run_csce10(cmn, &w->tail, in, o, flow, true);
  KVL_BANNER_END();
}

void kvllite_alg4_dip3_calc(kvllite_cmn_t* cmn, kvllite_alg4_dip3_work_t* w, void** in, void** out,
                            kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  const kvllite_worker_outs_t o = kvllite_worker_outs(out, true);
  kvllite_worker_set_layer(o, 0u);
  // A null flow is read as all flags zero, so neither buffer is valid and no stage runs below.
  static const kvllite_flow_info_t zero{};
  const kvllite_flow_info_t& f = flow != nullptr ? *flow : zero;
  const bool calc_kvl = f.is_out_reg0_valid != 0u;
  const bool calc_aitmd = f.is_out_reg1_valid != 0u;
  KVL_LOGC(cmn, "calc, is_calcAITMD:%d, is_calcKVL:%d\n", calc_aitmd ? 1 : 0, calc_kvl ? 1 : 0);
  // The preprocessing of this call ran before the worker.
  if (kvllite_dip3_frame_group_due(f)) w->inputs_prepared = 1u;

  // AITM half.
  if (f.is_bottom_layer_calcAITMD != 0u && calc_aitmd) {
    // DWG/CG goes first so that the stages after it find this call's result. This branch wins when
    // both bottom layer flags are set, so DWG/CG and CAE run at most once per call.
    run_dwg_on_prepared(cmn, w, in, o, flow);
    kvllite_worker_run_rac(cmn, &w->rac, in[KVL_D0AI_CROP], o.rac, flow, false);
    kvllite_worker_run_cae(cmn, &w->head, in, o, flow, false);
  } else if (f.is_bottom_layer_calckvl != 0u && f.cstm_enable == 0u && f.aitm_enable == 0u && calc_kvl) {
    // Same order as above but without RAC, for a call that wants only KVL results with both
    // cstm_enable and aitm_enable off.
    run_dwg_on_prepared(cmn, w, in, o, flow);
    kvllite_worker_run_cae(cmn, &w->head, in, o, flow, false);
  }
  // KVL half; CSCE10 on every chip.
  if (calc_kvl && (f.scale_index == 1 || f.is_kvl_f0_only != 0u)) {
    kvllite_worker_run_kc(cmn, &w->head, in, o, flow, false);
    kvllite_worker_run_layer(cmn, &w->head, &w->tail, in, o, flow, KVLLITE_LAYER_FG);
    // Layer 0 was selected at the top of calc; the switch to 1 must come after the foreground run
    // and before the background run.
    kvllite_worker_set_layer(o, 1u);
    kvllite_worker_run_layer(cmn, &w->head, &w->tail, in, o, flow, KVLLITE_LAYER_BG);
    kvllite_worker_run_csce10(cmn, &w->tail, in, o, flow, false);
  }
  const bool csce20_chip = cmn->m_chip_id == KVLLITE_CHIP_ID_HARRIER || cmn->m_chip_id == KVLLITE_CHIP_ID_MERLIN;
  // Tested outside the KVL half on purpose of its own flag: with calc_kvl set, scale_index 0 and
  // is_kvl_f0_only 0, the half above is skipped but CSCE20 still runs if csce_enable is set.
  if (csce20_chip && f.csce_enable != 0u && calc_kvl) kvllite_worker_run_csce20(cmn, &w->head, in, o, flow, false);
  KVL_BANNER_END();
}

void kvllite_alg4_dip3_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                     kvllite_alg4_dip3_work_t* w, uint32_t frame_len) {
  kvllite_worker_read_kvl_sets(__func__, frame, header, frame_len, w, kTail);
}

uint8_t* kvllite_alg4_dip3_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_alg4_dip3_work_t* w,
                                         uint32_t level, uint32_t dc, uint32_t controller_tag) {
  // The tag tests here and in the size query must accept the same tags. For another tag this
  // returns the position unchanged and the query returns 0, so the two still agree.
  if (controller_tag == KVLLITE_CTRL_TAG_KVL1) return kvllite_worker_write_kvl_sets(pos, end, w, kTail, level, dc);
  if (controller_tag == KVLLITE_CTRL_TAG_AITM1) return kvllite_worker_write_cg_sets(pos, end, w, kAt, level, dc);
  KVL_LOGS("unsupported controller_tag: %d\n", static_cast<int>(controller_tag));
  return pos;
}

// The tag comes before dc here but after it in the writer. All of them are uint32_t, so swapped
// arguments compile without complaint.
uint32_t kvllite_alg4_dip3_get_dump_size(uint32_t level, uint32_t controller_tag, uint32_t dc) {
  if (controller_tag == KVLLITE_CTRL_TAG_KVL1) return kvllite_worker_kvl_set_bytes(level, dc);
  if (controller_tag == KVLLITE_CTRL_TAG_AITM1) return kvllite_worker_cg_set_bytes(level, dc);
  if ((dc & 1u) != 0u) {
    KVL_LOGS("[kvllite_alg4_dip3_get_dump_size][dc] unsupported controller_tag: %d\n", static_cast<int>(controller_tag));
  } else {
    KVL_LOGS("[kvllite_alg4_dip3_get_dump_size] unsupported controller_tag: %d\n", static_cast<int>(controller_tag));
  }
  return 0u;
}
