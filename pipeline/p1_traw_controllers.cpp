/*
 * Wires the stages of the p1_0, traw0 and traw1 passes at init and runs them on each calc. Init
 * leaves pointer tables in the controller block and calc works through those tables, so init has
 * to come first. In p1_0 the records of the block link the stages: what one stage's output table
 * points at, the next stage's input table points at again. p1_0 also collects and decides its flow
 * before the stages run, while the traw passes hand their post stage the block's flow as it
 * stands. The dump functions go through the shared stage helpers.
 */
#include "pipeline/pass_controllers.h"

#include <cstring>

#include "core/cmn.h"
#include "pipeline/controller_common.h"

using namespace kvllite_ctrl;

namespace {

// The controller input tables of p1_0 and the traw passes and the traw0
// output table, in the slot order of the handle's item places.
enum p1_in_t : uint32_t { P1_DB, P1_FLOW, P1_AE, P1_AEPIPE, P1_LTMPIPE, P1_LUT };
// This order holds for the caller's table only; the post stage of traw0 gets its own order, built
// in the init.
enum traw_in_t : uint32_t { TI_CROP2, TI_FD, TI_DB, TI_CROP, TI_FLOW };
enum traw0_out_t : uint32_t { TO_NONE, TO_KVLSREG, TO_SMPREREG, TO_ITUNE, TO_TRAW0 };

// p1_0 runs the dip0 worker in the form for a pass that reads only its
// global results.
struct p1_0_run_ops {
  // There is no post calc among these entries: the controller calls it itself, because the flow
  // decision is renewed between the worker and the post stage.
  static constexpr auto pre_init = kvllite_if4_alg4_p1_0_preproc_init;
  static constexpr auto alg_init = kvllite_alg4_dip0_init;
  static constexpr auto post_init = kvllite_if4_alg4_p1_0_postproc_init;
  static constexpr auto pre_calc = kvllite_if4_alg4_p1_0_preproc_calc;
  static constexpr auto alg_calc = kvllite_alg4_dip0_calc_global_reads;
};
// traw1 gets dump operations but no run operations, since its init and calc call the post stage
// directly.
KVL_STAGE_RUN_OPS(traw0, traw0)
KVL_STAGE_DUMP_OPS(traw0)
KVL_STAGE_DUMP_OPS(traw1)

void traw_walk_controller(const char* name, const uint8_t* frame, const kvllite_dump_header_t* header,
                          uint32_t frame_len) {
  // The walk with null records and a count of 0 matches no row to a record, so it stores nothing
  // in the block; filling the block is left to the stages_get call that follows it.
  log_header(name, header, false);
  kvllite_stage_read_set(name, KVLLITE_READER_CONTROLLER, false, frame, header, frame_len, nullptr, nullptr, 0);
}

}  // namespace

// =====================================================================================
// p1_0
// =====================================================================================
void kvllite_if4_alg4_p1_0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_p1_0_controller_t* c, void** in,
                                           void** out) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  // Only four of the six input slots go to the pre stage. FLOW is read by the calc itself, from
  // the table passed to that call, and DB is not forwarded.
  void* const pre_in[KVL_P1PI_NUM] = {in[P1_AE], in[P1_AEPIPE], in[P1_LTMPIPE], in[P1_LUT]};
  // The pre stage writes into records of the block, and the same addresses return in alg_in below;
  // a record moved in one table must be moved in the other.
  void* const pre_out[KVL_P1PO_NUM] = {&c->stat, &c->ae, &c->pipe, &c->metering, &c->common.rec, &c->lut};
  // Position is meaning here: the first and last slots are null because this pass wires nothing to
  // them, and dropping them would shift the other inputs.
  void* const alg_in[KVLLITE_DIP0_ALG_IN] = {nullptr,   &c->ae,   &c->fd,       &c->common.rec, &c->crop, &c->stat,
                                             &c->aiseg, &c->pipe, &c->metering, &c->rec24,      &c->lut,  nullptr};
  // Slot 17, between csce10 and fused[0], stays null for the same reason; the count runs from
  // kc_target at 0 to hwkc at 20.
  void* const alg_out[KVLLITE_DIP0_ALG_OUT] = {
      &c->kc_target, &c->kc_tpf,  &c->cae,     &c->aitone,   &c->normal[0], &c->normal[1], &c->csce20,
      &c->dwg,       &c->face[0], &c->face[1], &c->blend[0], &c->blend[1],  &c->spf[0],    &c->spf[1],
      &c->tpf[0],    &c->tpf[1],  &c->csce10,  nullptr,      &c->fused[0],  &c->fused[1],  &c->hwkc};
  // Both are outputs of the worker, slots 1 and 2 of alg_out, so the post stage must run after it.
  void* const post_in[KVL_P1QI_NUM] = {&c->kc_tpf, &c->cae};
  KVL_STORE_TABLE(c, pre_in);
  KVL_STORE_TABLE(c, pre_out);
  KVL_STORE_TABLE(c, alg_in);
  KVL_STORE_TABLE(c, alg_out);
  KVL_STORE_TABLE(c, post_in);
  c->post_out[0] = out[0];
  c->flow.scale_index = 0;
  c->flow.total_scale_no = 0;
  stages_init<p1_0_run_ops>(cmn, c);
}

void kvllite_if4_alg4_p1_0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_p1_0_controller_t* c, void** in,
                                           void** out) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  const char* name = __func__;
  CTRL_BANNER_BEGIN(name);
  const auto* ae = item<kvllite_if4_ae_t>(in, P1_AE);
  CTRL_LOG(name, cmn, "in->ae->ae_exp_setting_tbl_ev: %p\n\n",
           ae != nullptr ? static_cast<const void*>(ae->ae_exp_setting_tbl_ev) : nullptr);
  // The order matters from here: the decision reads the collected flow, and the frame common
  // record is filled right after it, before the stages that take that record as input.
  kvllite_if4_alg4_p1_0_collect_flow_info(cmn, &c->flow, in);
  c->flow.flow_enum = decide_flow_if4_alg4_p1_0(&c->flow);
  kvllite_frame_common_fill_p1(&c->common.rec, item<kvllite_if4_p1_flow_t>(in, P1_FLOW));
  // Cleared again after the collection, so the stages start from 0 in both fields whatever the
  // collection left there.
  c->flow.scale_index = 0;
  c->flow.total_scale_no = 0;
  CTRL_LOG(name, cmn, "data->common.kvl_frame_no:%d\n\n", static_cast<int>(c->common.rec.kvl_frame_no));
  CTRL_LOG(name, cmn, "data->common.is_one_shot:%d\n\n", static_cast<int>(c->common.rec.is_one_shot));
  CTRL_LOG(name, cmn, "data->common.kvls_delay: %d\n\n", static_cast<int>(c->common.rec.kvls_delay));
  CTRL_LOG(name, cmn, "data->flow.total_scale_no/scale_index: %d, %d\n\n", c->flow.total_scale_no,
           c->flow.scale_index);
  // is_stat_null is always 1 here and gates nothing.
  stages_compute<p1_0_run_ops>(cmn, c);
  // Decided a second time from the flow as it stands after the stages, so the post stage sees a
  // flow_enum that agrees with the other fields. The decide line is therefore logged twice per
  // calc.
  c->flow.flow_enum = decide_flow_if4_alg4_p1_0(&c->flow);
  kvllite_if4_alg4_p1_0_postproc_calc(cmn, &c->postproc, c->post_in, c->post_out, &c->flow);
  CTRL_BANNER_END(name);
}

// =====================================================================================
// traw0 and traw1
// =====================================================================================
void kvllite_if4_alg4_traw0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_traw0_controller_t* c, void** in,
                                            void** out) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  // The pre and alg stages share the caller's own tables by address, not a copy, so those tables
  // must stay valid for as long as calc is called.
  c->pre_in = in;
  c->pre_out = out;
  c->alg_in = in;
  c->alg_out = out;
  // Picked slot by slot, in the post stage's order: CROP moves from slot 3 to 0, CROP2 from 0 to
  // 1, FD from 1 to 2 and FLOW from 4 to 3, while DB is left out. A slot the caller changes after
  // init does not reach this table.
  void* const post_in[KVL_T0QI_NUM] = {in[TI_CROP], in[TI_CROP2], in[TI_FD], in[TI_FLOW]};
  void* const post_out[KVL_T0QO_NUM] = {out[TO_KVLSREG], out[TO_TRAW0], out[TO_ITUNE]};
  KVL_STORE_TABLE(c, post_in);
  KVL_STORE_TABLE(c, post_out);
  stages_init<traw0_run_ops>(cmn, c);
}

// The table arguments are ignored; the tables stored at init are used. Nothing is collected or
// decided here.
void kvllite_if4_alg4_traw0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_traw0_controller_t* c, void**, void**) {
  if (c == nullptr) return;
  const char* name = __func__;
  CTRL_BANNER_BEGIN(name);
  stages_compute<traw0_run_ops>(cmn, c);
  kvllite_if4_alg4_traw0_postproc_calc(cmn, &c->postproc, c->post_in, c->post_out, &c->flow);
  CTRL_BANNER_END(name);
}

uint8_t* kvllite_if4_alg4_traw0_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                         kvllite_if4_traw0_controller_t* c, uint32_t level,
                                                         uint32_t dc) {
  // Handing back the position unchanged lets a caller go on writing after a missing block.
  if (c == nullptr) return pos;
  return stages_set<traw0_stage_ops>(pos, end, c, level, dc);
}

void kvllite_if4_alg4_traw0_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                     kvllite_if4_traw0_controller_t* c, uint32_t frame_len) {
  if (c == nullptr) return;
  traw_walk_controller(__func__, frame, header, frame_len);
  stages_get<traw0_stage_ops>(frame, header, c, frame_len);
}

// Needs no block, so the size can be asked for before a controller exists.
uint32_t kvllite_if4_alg4_traw0_controller_get_dump_size(uint32_t level, uint32_t dc) {
  return stages_size<traw0_stage_ops>(level, dc);
}

void kvllite_if4_alg4_traw1_controller_init(kvllite_cmn_t* cmn, kvllite_if4_traw1_controller_t* c, void** in,
                                            void** out) {
  // Only out is dereferenced here; in is merely stored, so it may be null.
  if (c == nullptr || out == nullptr) return;
  c->pre_in = in;
  c->pre_out = out;
  c->alg_in = in;
  c->alg_out = out;
  // Cleared first so that each slot not wired below reads as null.
  std::memset(c->post_in, 0, sizeof(c->post_in));
  std::memset(c->post_out, 0, sizeof(c->post_out));
  // The output table of traw1 has its target in slot 0; the traw0 output order does not apply to
  // it.
  c->post_out[KVLLITE_TRAW1_POST_OUT_SMPRE] = out[0];
  kvllite_if4_alg4_traw1_postproc_init(cmn, &c->postproc, c->post_in, c->post_out, &c->flow);
}

// Runs the post stage alone, on the tables and flow held in the block.
void kvllite_if4_alg4_traw1_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_traw1_controller_t* c, void**, void**) {
  if (c == nullptr) return;
  const char* name = __func__;
  CTRL_BANNER_BEGIN(name);
  kvllite_if4_alg4_traw1_postproc_calc(cmn, &c->postproc, c->post_in, c->post_out, &c->flow);
  CTRL_BANNER_END(name);
}

uint8_t* kvllite_if4_alg4_traw1_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                         kvllite_if4_traw1_controller_t* c, uint32_t level,
                                                         uint32_t dc) {
  if (c == nullptr) return pos;
  return stages_set<traw1_stage_ops>(pos, end, c, level, dc);
}

void kvllite_if4_alg4_traw1_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                     kvllite_if4_traw1_controller_t* c, uint32_t frame_len) {
  if (c == nullptr) return;
  traw_walk_controller(__func__, frame, header, frame_len);
  stages_get<traw1_stage_ops>(frame, header, c, frame_len);
}

uint32_t kvllite_if4_alg4_traw1_controller_get_dump_size(uint32_t level, uint32_t dc) {
  return stages_size<traw1_stage_ops>(level, dc);
}
