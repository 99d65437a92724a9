/*
 * Drives the dip1 and dip2 controllers, which turn a table of input items into stage results held
 * in the controller and then into the caller's outputs. Link wires the stages together by pointer,
 * so the records one stage writes are the ones the next reads; init links and resets, and each
 * calc collects the flow info, computes the stages if there is a stat, and always runs the
 * postprocessing. The previous-frame record is saved last. The dump functions handle the
 * controller's own records first and then those of its stages.
 */
#include "pipeline/pass_controllers.h"

#include <iterator>

#include "core/cmn.h"
#include "pipeline/controller_common.h"

using namespace kvllite_ctrl;

namespace {

// The controller input tables of dip1 and dip2, in the slot order of the
// handle's item places.
enum dip1_in_t : uint32_t { D1_DB, D1_FLOW, D1_AE, D1_CROP, D1_STAT, D1_AEPIPE, D1_LTMPIPE, D1_CUSTOM };
// The two orders are not interchangeable: slot 0 is the DB item for dip1 but the flow item for
// dip2, and slot 4 is stat for dip1 but crop for dip2. An index of one enum must not be used on
// the other's table.
enum dip2_in_t : uint32_t { D2_FLOW, D2_DB, D2_FD, D2_STAT, D2_CROP, D2_AE, D2_AEPIPE, D2_LTMPIPE, D2_AISEG };

using S1 = cae_dwg_recs<kvllite_if4_dip1_controller_t>;
using S2 = cae_dwg_recs<kvllite_if4_dip2_controller_t>;

// Fills the per-frame fields of c that the stages and the postprocessing use afterwards. Setting
// flow_enum to NORMAL here ends the RESET that dip1's init left. The lines flag may be true only
// for dip1, because that branch indexes with the dip1 enums: on a dip2 table D1_STAT, which is 4,
// would pick the crop item.
template <typename C>
void dip_calc_head(const char* name, kvllite_cmn_t* cmn, C* c, void** in, uint32_t flow_slot, bool lines) {
  const auto* flow_item = item<kvllite_if4_calc_flow_t>(in, flow_slot);
  c->flow.flow_enum = KVLLITE_FLOW_NORMAL;
  if (lines) {
    const auto* st = item<kvllite_if4_stat_t>(in, D1_STAT);
    const auto* st_pre = static_cast<const kvllite_if4_stat_t*>(c->pre_in[KVL_D1PI_STAT]);
    const auto* ae = item<kvllite_if4_ae_t>(in, D1_AE);
    // The same label is printed twice on purpose of content: first the stat item passed to this
    // calc, then the one stored in c->pre_in by link. They differ when the caller passes another
    // item without linking again.
    CTRL_LOG(name, cmn, "kvlsbo: %p\n\n", st != nullptr ? static_cast<const void*>(st->kvlsbo) : nullptr);
    CTRL_LOG(name, cmn, "kvlsbo: %p\n\n", st_pre != nullptr ? static_cast<const void*>(st_pre->kvlsbo) : nullptr);
    CTRL_LOG(name, cmn, "in->ae->ae_exp_setting_tbl_ev: %p\n\n",
             ae != nullptr ? static_cast<const void*>(ae->ae_exp_setting_tbl_ev) : nullptr);
  }
  kvllite_frame_common_fill(&c->common, flow_item);
  set_scale_words(&c->flow, flow_item);
  if (lines) {
    CTRL_LOG(name, cmn, "data->common.kvl_frame_no:%d\n\n", static_cast<int>(c->common.kvl_frame_no));
    CTRL_LOG(name, cmn, "data->common.is_one_shot:%d\n\n", static_cast<int>(c->common.is_one_shot));
    CTRL_LOG(name, cmn, "data->common.kvls_delay: %d\n\n", static_cast<int>(c->common.kvls_delay));
  }
  CTRL_LOG(name, cmn, "data->flow.total_scale_no/scale_index: %d, %d\n\n", c->flow.total_scale_no,
           c->flow.scale_index);
}

// The dip1_run_ops, dip1_stage_ops and matching dip2 names used as template arguments below come
// from these expansions, so a text search finds no written-out definition.
KVL_STAGE_RUN_OPS(dip1, dip1)
KVL_STAGE_RUN_OPS(dip2, dip2)
KVL_STAGE_DUMP_OPS(dip1)
KVL_STAGE_DUMP_OPS(dip2)

}  // namespace

// Does no null checks, so the caller must pass a valid c, at least eight entries in in and three
// in out. The tables hold addresses inside c as well as the item pointers of this moment: after c
// is moved or an item pointer changes, link has to run again, since calc does not call it.
void kvllite_if4_alg4_dip1_controller_link(kvllite_cmn_t*, kvllite_if4_dip1_controller_t* c, void** in, void** out) {
  // Reorders the items from the handle's order to the stage's own. Stat, for example, is index 4
  // in in but goes second here, and DB moves from first to last.
  void* const pre_in[KVL_D1PI_NUM] = {in[D1_FLOW],    in[D1_STAT],   in[D1_AE],   in[D1_AEPIPE],
                                      in[D1_LTMPIPE], in[D1_CUSTOM], in[D1_CROP], in[D1_DB]};
  void* const pre_out[KVL_D1PO_NUM] = {&c->stat, &c->ae, &c->pipe, &c->metering, &c->common, &c->crop, &c->dbkey};
  // Points at the same records as pre_out, in a different order and with the first slot left null.
  // This sharing is how results pass between the stages without a copy.
  void* const alg_in[KVL_D1AI_NUM] = {nullptr,  &c->ae,       &c->common, &c->stat,
                                      &c->pipe, &c->metering, &c->crop,   &c->dbkey};
  void* const alg_out[KVL_D1AO_NUM] = {&c->cae, &c->dwg, &c->rac};
  void* const post_in[KVL_D1QI_NUM] = {&c->cae, &c->dwg, &c->rac, in[D1_FLOW]};
  void* const post_out[KVL_D1QO_NUM] = {out[1], out[2]};
  // Takes only c and picks up the six local arrays by their names, so renaming one of them breaks
  // the macro.
  KVL_STORE_TABLES(c);
}

void kvllite_if4_alg4_dip1_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* c, void** in,
                                           void** out) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  kvllite_if4_alg4_dip1_controller_link(cmn, c, in, out);
  // The flow words are set before stages_init, so a stage that looks at them during init finds
  // RESET and the current scale.
  c->flow.flow_enum = KVLLITE_FLOW_RESET;
  set_scale_words(&c->flow, item<kvllite_if4_calc_flow_t>(in, D1_FLOW));
  stages_init<dip1_run_ops>(cmn, c);
}

void kvllite_if4_alg4_dip1_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* c, void** in,
                                           void** out) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  const char* name = __func__;
  CTRL_BANNER_BEGIN(name);
  kvllite_if4_alg4_dip1_collect_flow_info(cmn, c, in);
  dip_calc_head(name, cmn, c, in, D1_FLOW, true);
  // Without a stat the stages are skipped, but the postprocessing below still runs, on whatever
  // the result records in c hold at that point.
  if (c->flow.is_stat_null == 0u) {
    stages_compute<dip1_run_ops>(cmn, c);
  }
  kvllite_if4_alg4_dip1_postproc_calc(cmn, &c->postproc, c->post_in, c->post_out, &c->flow);
  // Comes after the stages and the postprocessing, so that until here c->prev still describes the
  // frame before this one.
  kvllite_prev_frame_save(&c->prev, item<kvllite_if4_calc_flow_t>(in, D1_FLOW), item<kvllite_if4_ae_t>(in, D1_AE));
  CTRL_BANNER_END(name);
}

// Repeats only the last step of calc, from the stored tables and c->flow. It needs an earlier
// link, and the linked flow item and outputs must still be alive; no stage is computed and c->prev
// stays as it was.
void kvllite_if4_alg4_dip1_postproc_reemit(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* c) {
  if (c == nullptr) return;
  kvllite_if4_alg4_dip1_postproc_calc(cmn, &c->postproc, c->post_in, c->post_out, &c->flow);
}

// Bit 0 of dc chooses between two sets: with it, prev and flow are written up to level 2; without
// it, the full record is written at level 2 only. The position is threaded through, so the stages'
// records follow directly after these. A null c writes nothing and returns pos unchanged.
uint8_t* kvllite_if4_alg4_dip1_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip1_controller_t* c, uint32_t level, uint32_t dc) {
  if (c == nullptr) return pos;
  if ((dc & 1u) != 0u) {
    if (level <= 2u) {
      const kvllite_stage_rec_t r[2] = {S1::prev(KVLLITE_TAG_PREV_DIP1), S1::flow};
      pos = kvllite_stage_write_set(pos, end, c, r, 2);
    }
  } else if (level == 2u) {
    pos = put(pos, end, c, S1::full);
  }
  return stages_set<dip1_stage_ops>(pos, end, c, level, dc);
}

void kvllite_if4_alg4_dip1_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip1_controller_t* c, uint32_t frame_len) {
  if (c == nullptr) return;
  log_header(__func__, header, false);
  const kvllite_stage_rec_t rows[] = {S1::ae,  S1::common, S1::crop, S1::metering, S1::pipe,
                                      S1::stat, S1::cae,   S1::dwg,  S1::prev(KVLLITE_TAG_PREV_DIP1), S1::flow};
  // dip1's unknown-tag line ends in a blank line, dip2's does not.
  kvllite_stage_read_set(__func__, KVLLITE_READER_CONTROLLER, false, frame, header, frame_len, c, rows,
                         std::size(rows), true);
  stages_get<dip1_stage_ops>(frame, header, c, frame_len);
}

// The controller's own share is a fixed literal that does not follow a change of the record types.
// For example, dc 1 at level 2 gives 280, dc 0 at level 2 gives 33836, and level 3 gives 0 either
// way; the stages' sizes are added on top.
uint32_t kvllite_if4_alg4_dip1_controller_get_dump_size(uint32_t level, uint32_t dc) {
  uint32_t own = 0;
  if ((dc & 1u) != 0u) {
    own = level <= 2u ? 280u : 0u;
  } else {
    own = level <= 1u ? 208u : (level == 2u ? 33836u : 0u);
  }
  return own + stages_size<dip1_stage_ops>(level, dc);
}

// Has the same preconditions as the dip1 link, but in needs nine entries.
void kvllite_if4_alg4_dip2_controller_link(kvllite_cmn_t*, kvllite_if4_dip2_controller_t* c, void** in, void** out) {
  void* const pre_in[KVL_D2PI_NUM] = {in[D2_FLOW],    in[D2_STAT], in[D2_AE],   in[D2_AEPIPE],
                                      in[D2_LTMPIPE], in[D2_FD],   in[D2_CROP], in[D2_AISEG]};
  void* const pre_out[KVL_D2PO_NUM] = {&c->stat,   &c->ae, &c->pipe, &c->metering,
                                       &c->common, &c->fd, &c->crop, &c->aiseg};
  void* const alg_in[KVL_D2AI_NUM] = {nullptr,  &c->ae,       &c->common, &c->stat,
                                      &c->pipe, &c->metering, &c->crop,   &c->aiseg};
  void* const alg_out[KVL_D2AO_NUM] = {&c->cae, &c->dwg, &c->csce20};
  // DB skips the earlier stages and goes straight to the postprocessing, together with the raw AE
  // item, whereas dip1 feeds DB to its first stage. The fd record is filled through pre_out but is
  // not among the inputs in alg_in.
  void* const post_in[KVL_D2QI_NUM] = {&c->cae, &c->dwg, &c->csce20, in[D2_FLOW], in[D2_AE], in[D2_DB]};
  void* const post_out[KVL_D2QO_NUM] = {out[1], out[2]};
  KVL_STORE_TABLES(c);
}

// The null checks stand here because link reads both tables without checking them.
void kvllite_if4_alg4_dip2_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* c, void** in,
                                           void** out) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  // No flow enum and no scale words: they read 0 until the first calc.
  kvllite_if4_alg4_dip2_controller_link(cmn, c, in, out);
  stages_init<dip2_run_ops>(cmn, c);
}

void kvllite_if4_alg4_dip2_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* c, void** in,
                                           void** out) {
  if (c == nullptr || in == nullptr || out == nullptr) return;
  const char* name = __func__;
  CTRL_BANNER_BEGIN(name);
  kvllite_if4_alg4_dip2_collect_flow_info(cmn, c, in);
  // Passes false because the extra log lines read dip1 slots.
  dip_calc_head(name, cmn, c, in, D2_FLOW, false);
  if (c->flow.is_stat_null == 0u) {
    stages_compute<dip2_run_ops>(cmn, c);
  }
  kvllite_if4_alg4_dip2_postproc_calc(cmn, &c->postproc, c->post_in, c->post_out, &c->flow);
  kvllite_prev_frame_save(&c->prev, item<kvllite_if4_calc_flow_t>(in, D2_FLOW), item<kvllite_if4_ae_t>(in, D2_AE));
  CTRL_BANNER_END(name);
}

// Unlike dip1 there is no full record: with bit 0 of dc clear, only the stages write.
uint8_t* kvllite_if4_alg4_dip2_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip2_controller_t* c, uint32_t level, uint32_t dc) {
  if (c == nullptr) return pos;
  if ((dc & 1u) != 0u && level <= 2u) {
    const kvllite_stage_rec_t r[2] = {S2::prev(KVLLITE_TAG_PREV_DIP2), S2::flow};
    pos = kvllite_stage_write_set(pos, end, c, r, 2);
  }
  return stages_set<dip2_stage_ops>(pos, end, c, level, dc);
}

void kvllite_if4_alg4_dip2_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip2_controller_t* c, uint32_t frame_len) {
  if (c == nullptr) return;
  log_header(__func__, header, false);
  // Nine rows against dip1's ten, as crop is not read back here. The prev record takes its tag as
  // an argument, which keeps the two controllers' previous-frame records apart.
  const kvllite_stage_rec_t rows[] = {S2::ae,  S2::common, S2::metering, S2::pipe,
                                      S2::stat, S2::cae,   S2::dwg,      S2::prev(KVLLITE_TAG_PREV_DIP2), S2::flow};
  kvllite_stage_read_set(__func__, KVLLITE_READER_CONTROLLER, false, frame, header, frame_len, c, rows,
                         std::size(rows));
  stages_get<dip2_stage_ops>(frame, header, c, frame_len);
}

// With bit 0 of dc clear, level 2 stays at 208 like the levels below it, where dip1 jumps to
// 33836.
uint32_t kvllite_if4_alg4_dip2_controller_get_dump_size(uint32_t level, uint32_t dc) {
  const uint32_t own = (dc & 1u) != 0u ? (level <= 2u ? 280u : 0u) : (level <= 2u ? 208u : 0u);
  return own + stages_size<dip2_stage_ops>(level, dc);
}
