/*
 * Runs a frame through preprocessing, algorithm and postprocessing, with every record between the
 * stages kept inside the controller struct. Init clears the struct, points the stage tables at
 * those records and initializes the stages. Each calc call then adds the host's buffers to the
 * tables, gathers the flow information, decides the flow and runs the stages in order. The KVL and
 * TCY variants share all of this and differ in the host layout and the postprocessing stage. The
 * dump functions save and restore the controller's own records first, then those of each stage.
 * Init must come before calc, which does nothing without a bound common record.
 */
#include "pipeline/v3_controller.h"

#include <cstring>
#include <iterator>

#include "core/cmn.h"
#include "core/if3_blocks.h"
#include "pipeline/dump_record.h"
#include "pipeline/stage_sets.h"
#include "platform/log.h"
#include "regout/kvls_if3.h"

namespace {

constexpr const char* kRevision = "$Rev: 14371 $";
// Both numbers join the version pairs below as algorithm * 1000 + parameter: 3000 * 1000 + 6 =
// 3000006 and 4027 * 1000 + 16 = 4027016. They are separate literals, so a version change has to
// be made in both places.
constexpr int32_t kAlgoVerSerial = 3000006;
constexpr int32_t kAlgoVerParallel = 4027016;
constexpr int32_t kV3AlgoVer = 3000;
constexpr int32_t kV3ParamVer = 6;
constexpr int32_t kV4AlgoVer = 4027;
constexpr int32_t kV4ParamVer = 16;
// Indexes into the word array of the common parameters, where the database versions for the log
// are found.
constexpr uint32_t kCommonV3DbWord = 2109u;
constexpr uint32_t kCommonV4DbWord = 2110u;

// Selects the layout of the post_in table and the postprocessing functions. A controller has to be
// used with the same kind from init on, because the kind is not stored in it.
enum class Kind { kvl, tcy };

// Fills the slots that point at records inside the controller itself. They are absolute addresses,
// so they go stale if the struct is copied or moved and must then be linked again. The slots for
// the common record and the host buffers are left alone.
void link(kvllite_v3_controller_t* c, Kind kind) {
  kvllite_preproc_v3_out_t& p = c->prepro_out;
  kvllite_algorithm_v3_out_t& a = c->alg_out;
  c->alg_in[KVL_V3AI_AE] = &p.ae;
  c->alg_in[KVL_V3AI_UNUSED] = nullptr;
  c->alg_in[KVL_V3AI_COMMON] = &p.common;
  c->alg_in[KVL_V3AI_CROP] = &p.crop;
  c->alg_in[KVL_V3AI_STAT] = &p.stat;
  c->alg_in[KVL_V3AI_PIPE] = &p.pipe;
  c->alg_in[KVL_V3AI_METERING] = &p.metering;
  void** q = c->post_in;
  // The two kinds index the same array with separate enums. KVL also receives the statistics,
  // aitone and spf records, which the TCY table leaves out.
  if (kind == Kind::kvl) {
    q[KVL_V3QI_STAT] = &p.stat;
    q[KVL_V3QI_METERING] = &p.metering;
    q[KVL_V3QI_PIPE] = &p.pipe;
    q[KVL_V3QI_AE] = &p.ae;
    q[KVL_V3QI_KC_TARGET] = &a.kc_target;
    q[KVL_V3QI_KC_TPF] = &a.kc_tpf;
    q[KVL_V3QI_CAE] = &a.cae;
    q[KVL_V3QI_CAE_STAT] = &a.cae_stat;
    q[KVL_V3QI_AITONE] = &a.aitone;
    q[KVL_V3QI_NORMAL] = &a.normal;
    q[KVL_V3QI_SPF] = &a.spf;
    q[KVL_V3QI_TPF] = &a.tpf;
  } else {
    q[KVL_V3TI_METERING] = &p.metering;
    q[KVL_V3TI_PIPE] = &p.pipe;
    q[KVL_V3TI_AE] = &p.ae;
    q[KVL_V3TI_KC_TARGET] = &a.kc_target;
    q[KVL_V3TI_KC_TPF] = &a.kc_tpf;
    q[KVL_V3TI_CAE] = &a.cae;
    q[KVL_V3TI_CAE_STAT] = &a.cae_stat;
    q[KVL_V3TI_NORMAL] = &a.normal;
    q[KVL_V3TI_TPF] = &a.tpf;
  }
}

// The log prints addresses with %p, which expects void*. One overload for each callback type keeps
// the cast in one place.
void* fn_addr(kvllite_msg_print_fn f) { return reinterpret_cast<void*>(f); }
void* fn_addr(kvllite_prop_get_fn f) { return reinterpret_cast<void*>(f); }
void* fn_addr(kvllite_prop_set_fn f) { return reinterpret_cast<void*>(f); }

uint32_t init_controller(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl, Kind kind) {
  // The result is 0 here and also after a full init, so the return value does not tell a caller
  // whether anything was set up.
  if (cmn == nullptr || ctrl == nullptr) return 0u;
  // Every state, record and table starts at zero; only the binding to the
  // block's common record survives.
  std::memset(static_cast<void*>(ctrl), 0, sizeof(*ctrl));
  // These bindings come after the clearing, which would erase them, and before the stage inits,
  // which receive the tables.
  ctrl->p_cmn = cmn;
  ctrl->prepro_in[KVL_V3PI_CMN] = cmn;
  ctrl->alg_in[KVL_V3AI_CMN] = cmn;
  ctrl->post_in[KVL_V3QI_CMN] = cmn;
  KVL_LOGC(cmn, "%s %s/%s/%d %d/%d \n\n", kRevision, __DATE__, __TIME__, 0, kAlgoVerParallel, kAlgoVerSerial);
  KVL_LOGC(cmn, "print:%p print_logi:%p get_prop:%p set_prop:%p | platform: %d\n\n", fn_addr(cmn->print),
           fn_addr(cmn->print_copy), fn_addr(cmn->get_prop), fn_addr(cmn->set_prop),
           static_cast<int>(cmn->m_hw_platform));
  // The stage inits get these tables, so the internal links have to be in place first.
  link(ctrl, kind);
  std::memset(&ctrl->flow, 0, sizeof(ctrl->flow));
  // The stages are initialized under the bypass flow, which stays in force until the first calc
  // decides a flow from real input.
  ctrl->flow.flow_enum = KVLLITE_V3_FLOW_BYPASS;
  kvllite_preproc_v3_init(cmn, &ctrl->prepro, ctrl->prepro_in, &ctrl->prepro_out, &ctrl->flow);
  kvllite_algorithm_v3_init(cmn, &ctrl->work, ctrl->alg_in, &ctrl->alg_out, &ctrl->flow);
  if (kind == Kind::kvl) {
    // At this point the post_out slots and the host slots of the in tables are still null, since
    // calc is what fills them. A stage init must not read through them.
    kvllite_postproc_v3_init(cmn, &ctrl->postpro, ctrl->post_in, ctrl->post_out, &ctrl->flow);
  } else {
    kvllite_postproc_v3_tcy_init(cmn, &ctrl->postpro, ctrl->post_in, ctrl->post_out, &ctrl->flow);
  }
  return 0u;
}

// Common start of both calc variants. The sign is kept when the request number is widened: -1
// becomes 64 one bits and not 4294967295.
void begin_frame(kvllite_v3_controller_t* ctrl, int32_t req_num) {
  kvllite_cmn_t* cmn = ctrl->p_cmn;
  // The host's request number is a signed word; widen it with its sign.
  cmn->mw_req_num = static_cast<uint64_t>(static_cast<int64_t>(req_num));
  // Without common parameters the version is logged as 0. The comparison values are only printed;
  // a difference does not stop the frame.
  const int32_t v3_db = cmn->p_common_param != nullptr ? cmn->p_common_param->w[kCommonV3DbWord] : 0;
  const int32_t v4_db = cmn->p_common_param != nullptr ? cmn->p_common_param->w[kCommonV4DbWord] : 0;
  KVL_LOGC(cmn, "check_algo_db_ver %s algo ver:%d platform:%d\n\n", kRevision, 0,
           static_cast<int>(cmn->m_hw_platform));
  KVL_LOGC(cmn,
           "check_algo_db_ver v3: algo/param/param_db: %d/%d/%d v4: algo/param/param_db: %d/%d/%d db_key: %d\n\n",
           kV3AlgoVer, kV3ParamVer, v3_db, kV4AlgoVer, kV4ParamVer, v4_db, cmn->tone_groupkvllite_ParamID);
  // The properties are read again for each frame, before the stages run, so a changed property
  // takes effect on the next calc without a new init. The log below comes after this call and so
  // shows the values of the current frame.
  kvllite_read_properties(&cmn->get_prop, cmn->m_kvllite_prop_info, 0u, cmn->m_hw_platform);
  const kvllite_prop_info_t* info = cmn->m_kvllite_prop_info;
  KVL_LOGC(cmn, "m_kvllite_prop_info lock_ae_face_info:%d ae_fusion_base:%d log_block:%d\n\n",
           info != nullptr ? info->lock_ae_face_info : 0, info != nullptr ? info->ae_fusion_base : 0,
           info != nullptr ? info->log_block : 0);
}

// Must follow controller_v3_collect_flow_info, which gathers the input this decision rests on, and
// precede the stages, which all receive the flow record.
void decide(kvllite_v3_controller_t* ctrl) { ctrl->flow.flow_enum = decide_flow_v3(&ctrl->flow); }

// ---- the controller's own records ---------------------------------------------------
using Rec = kvllite_stage_rec_t;
using C = kvllite_v3_controller_t;
// Offsets of the two record groups from the start of the controller. Adding a member's own offset
// lets a single base pointer, the controller, serve every row of the table.
constexpr uint32_t kPre = offsetof(C, prepro_out);
constexpr uint32_t kAlg = offsetof(C, alg_out);
using PO = kvllite_preproc_v3_out_t;
using AO = kvllite_algorithm_v3_out_t;

// The statistics record holds the host's small-map address: when it is read
// back the live pointer stays, a dumped null means the map was absent.
constexpr Rec stat_rec() {
  Rec r{KVLLITE_TAG_CTRL_STAT, 0u, kPre + offsetof(PO, stat), sizeof(kvllite_prepro_stat_t)};
  r.ptr_count = 1;
  // Relative to the record's payload, so kPre and the offset of stat are left out here, unlike in
  // the row offset above.
  r.ptr_offsets[0] = offsetof(kvllite_prepro_stat_t, kvlso);
  return r;
}

// Every record goes under the call's index_tag.
constexpr Rec kOwn[] = {
    {KVLLITE_TAG_CTRL_AE, 0u, kPre + offsetof(PO, ae), sizeof(kvllite_prepro_ae_t)},
    {KVLLITE_TAG_CTRL_FRAME_COMMON, 0u, kPre + offsetof(PO, common), sizeof(kvllite_frame_common_t)},
    {KVLLITE_TAG_CTRL_CROP, 0u, kPre + offsetof(PO, crop), sizeof(kvllite_prepro_crop_t)},
    stat_rec(),
    {KVLLITE_TAG_CTRL_PIPE, 0u, kPre + offsetof(PO, pipe), sizeof(kvllite_prepro_pipe_t)},
    {KVLLITE_TAG_CTRL_METERING, 0u, kPre + offsetof(PO, metering), sizeof(kvllite_prepro_metering_t)},
    {KVLLITE_TAG_CTRL_KC_TARGET, 0u, kAlg + offsetof(AO, kc_target), sizeof(kvllite_kc_target_out_t)},
    {KVLLITE_TAG_CTRL_KC_TPF, 0u, kAlg + offsetof(AO, kc_tpf), sizeof(kvllite_kc_tpf_out_t)},
    {KVLLITE_TAG_CTRL_CAE, 0u, kAlg + offsetof(AO, cae), sizeof(kvllite_cae_out_t)},
    {KVLLITE_TAG_CTRL_AITONE, 0u, kAlg + offsetof(AO, aitone), sizeof(kvllite_aitone_out_t)},
    {KVLLITE_TAG_CTRL_LOCAL_NORMAL, 0u, kAlg + offsetof(AO, normal), sizeof(kvllite_local_normal_out_t)},
    {KVLLITE_TAG_CTRL_BLEND, 0u, kAlg + offsetof(AO, blend), sizeof(kvllite_bce_blk_curves_t)},
    {KVLLITE_TAG_CTRL_SPF, 0u, kAlg + offsetof(AO, spf), sizeof(kvllite_bce_blk_curves_t)},
    {KVLLITE_TAG_CTRL_TPF, 0u, kAlg + offsetof(AO, tpf), sizeof(kvllite_bce_blk_curves_t)},
    {KVLLITE_TAG_CAE_STAT, 0u, kAlg + offsetof(AO, cae_stat), sizeof(kvllite_local_stat_t)},
};
// The size functions return this constant while the writer goes by the table. The check holds them
// together: 15 payloads plus 15 record headers. Adding a row or growing a record stops the build
// until the constant follows.
static_assert(kvllite_stage_set_bytes(kOwn) == KVLLITE_V3_CTRL_DUMP_FULL);

// The cursor runs through the controller's records and then the three stages, each starting where
// the one before stopped. A null cursor at entry comes back null, and a null controller gives pos
// back unchanged.
uint8_t* set_dump(uint8_t* pos, const uint8_t* end, kvllite_v3_controller_t* c, uint32_t level, uint32_t index,
                  Kind kind) {
  if (pos == nullptr || c == nullptr) return pos;
  // Only a full level saves the controller's own records. The stages are called at every level and
  // decide for themselves what to write.
  if (kvllite_v3_dump_full(level)) pos = kvllite_stage_write_set_indexed(pos, end, c, kOwn, std::size(kOwn), index);
  pos = kvllite_preproc_v3_set_dump_data(pos, end, &c->prepro, level, index);
  pos = kvllite_algorithm_v3_set_dump_data(pos, end, &c->work, level, index);
  if (kind == Kind::kvl) return kvllite_postproc_v3_set_dump_data(pos, end, &c->postpro, level, index);
  return kvllite_postproc_v3_tcy_set_dump_data(pos, end, &c->postpro, level, index);
}

// Every part receives the same frame, header and length, and no cursor is handed on as in
// set_dump. Only record bytes are restored at controller level; the pointer tables are not in
// kOwn, so the links made at init stay valid.
void get_dump(const char* name, void* context, const uint8_t* frame, const kvllite_dump_header_t* header,
              kvllite_v3_controller_t* c, uint32_t index, uint32_t frame_len, Kind kind) {
  if (c == nullptr || header == nullptr) return;
  KVL_LOG("[%s][%d] struct_header_size %u\n\n", name, __LINE__, header->struct_header_size);
  // Passing the index to the reader restricts it to records under that index_tag: with index 3,
  // records saved by another call under index 2 are skipped.
  const kvllite_dump_reader_t reader{name, KVLLITE_READER_CONTROLLER, static_cast<int32_t>(index), false, false};
  kvllite_stage_read_set_with(reader, frame, header, frame_len, c, kOwn, std::size(kOwn));
  // Has to follow the walk, which overwrites cae_stat with bytes from the frame, and comes before
  // the stages are restored.
  kvllite_local_stat_bound_restored(&c->alg_out.cae_stat);
  kvllite_preproc_v3_get_dump_data(context, frame, header, &c->prepro, index, frame_len);
  kvllite_algorithm_v3_get_dump_data(context, frame, header, &c->work, index, frame_len);
  if (kind == Kind::kvl) {
    kvllite_postproc_v3_get_dump_data(context, frame, header, &c->postpro, index, frame_len);
  } else {
    kvllite_postproc_v3_tcy_get_dump_data(context, frame, header, &c->postpro, index, frame_len);
  }
}

}  // namespace

uint32_t kvllite_init_control_v3(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl) {
  return init_controller(cmn, ctrl, Kind::kvl);
}

uint32_t kvllite_init_control_v3_tcy(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl) {
  return init_controller(cmn, ctrl, Kind::tcy);
}

// Needed when the controller's bytes have been moved to another address, since its tables then
// still point into the old place. It renews only the internal links, not p_cmn or the
// common-record slots.
void kvllite_controller_v3_link(kvllite_v3_controller_t* ctrl) {
  if (ctrl != nullptr) link(ctrl, Kind::kvl);
}

// Use this for a controller set up by the TCY init. The KVL link would write its own layout into
// the same post_in array.
void kvllite_controller_v3_tcy_link(kvllite_v3_controller_t* ctrl) {
  if (ctrl != nullptr) link(ctrl, Kind::tcy);
}

uint32_t kvllite_calc_control_v3(kvllite_v3_controller_t* ctrl, kvllite_if3_kvl_in_t* in, kvllite_if3_kvl_out_t* out) {
  // A controller that was cleared but not initialized has a null p_cmn and stops here. The outputs
  // are then left as they were, although the result is 0 as usual.
  if (ctrl == nullptr || in == nullptr || out == nullptr || ctrl->p_cmn == nullptr) return 0u;
  kvllite_cmn_t* cmn = ctrl->p_cmn;
  begin_frame(ctrl, in->flow.req_num);
  // The tables refer to the host's input without copying it, so in must stay valid until this call
  // ends. The addresses remain in the slots afterwards and are replaced at the next calc before a
  // stage reads them.
  ctrl->prepro_in[KVL_V3PI_FLOW] = &in->flow;
  ctrl->prepro_in[KVL_V3PI_AE] = &in->ae;
  ctrl->prepro_in[KVL_V3PI_CROP] = &in->crop;
  ctrl->prepro_in[KVL_V3PI_STAT] = &in->stat;
  ctrl->prepro_in[KVL_V3PI_AEPIPE] = &in->ae_pipe;
  ctrl->prepro_in[KVL_V3PI_LTMPIPE] = &in->ltm_pipe;
  ctrl->post_in[KVL_V3QI_CROP_SEG] = &in->crop;
  // post_out is indexed by position, and the order belongs to the KVL postprocessing stage: exif
  // is slot 2 here but slot 3 in the TCY variant.
  ctrl->post_out[0] = &out->gtm_spline;
  ctrl->post_out[1] = &out->reg;
  ctrl->post_out[2] = &out->exif;
  ctrl->post_out[3] = &out->ctrl_gain;
  ctrl->post_out[4] = &out->dump_buff;
  controller_v3_collect_flow_info(cmn, &ctrl->flow, &in->flow, &in->ae, &in->stat, &in->ae_pipe, &in->ltm_pipe);
  decide(ctrl);
  // The stages are coupled only through the linked records: prepro_out feeds alg_in, and both
  // prepro_out and alg_out feed post_in. In another order a stage would work on the records of the
  // preceding frame, or on zeros in the first one.
  kvllite_preproc_v3_calc(cmn, &ctrl->prepro, ctrl->prepro_in, &ctrl->prepro_out, &ctrl->flow);
  kvllite_algorithm_v3_calc(cmn, &ctrl->work, ctrl->alg_in, &ctrl->alg_out, &ctrl->flow);
  kvllite_postproc_v3_calc(cmn, &ctrl->postpro, ctrl->post_in, ctrl->post_out, &ctrl->flow);
  return 0u;
}

uint32_t kvllite_calc_control_v3_tcy(kvllite_v3_controller_t* ctrl, kvllite_if3_tcy_in_t* in,
                                     kvllite_if3_tcy_out_t* out) {
  if (ctrl == nullptr || in == nullptr || out == nullptr || ctrl->p_cmn == nullptr) return 0u;
  kvllite_cmn_t* cmn = ctrl->p_cmn;
  begin_frame(ctrl, in->flow.req_num);
  // The TCY input has no statistics and no crop: the stages see the KVL
  // layout with statistics reported unavailable and all-zero segments.
  kvllite_if3_flow_in_t flow_words = in->flow;
  // The flag is set on a local copy, so the host's input is not modified.
  flow_words.is_kvls_unavail = 1;
  kvllite_if3_stat_in_t stat_seg{};
  kvllite_if3_crop_in_t crop_seg{};
  ctrl->prepro_in[KVL_V3PI_FLOW] = &flow_words;
  ctrl->prepro_in[KVL_V3PI_AE] = &in->ae;
  ctrl->prepro_in[KVL_V3PI_CROP] = &crop_seg;
  ctrl->prepro_in[KVL_V3PI_STAT] = &stat_seg;
  ctrl->prepro_in[KVL_V3PI_AEPIPE] = &in->ae_pipe;
  ctrl->prepro_in[KVL_V3PI_LTMPIPE] = &in->ltm_pipe;
  ctrl->post_in[KVL_V3TI_CROP_SEG] = &crop_seg;
  ctrl->post_out[0] = &out->gtm_spline;
  // The two curve buffers take slots 1 and 2, which moves exif to slot 3 and leaves ctrl_gain
  // without a slot. They are passed without an address operator because the member itself already
  // gives the buffer address.
  ctrl->post_out[1] = out->tcy_crv_buf;
  ctrl->post_out[2] = out->tcy_crv_buf_copy;
  ctrl->post_out[3] = &out->exif;
  ctrl->post_out[4] = &out->dump_buff;
  // Gets the local flow copy and the zeroed statistics, the same ones the preprocessing table
  // points at. With in->flow here, the flow decision would miss the unavailable flag that the
  // stages see.
  controller_v3_collect_flow_info(cmn, &ctrl->flow, &flow_words, &in->ae, &stat_seg, &in->ae_pipe, &in->ltm_pipe);
  decide(ctrl);
  kvllite_preproc_v3_calc(cmn, &ctrl->prepro, ctrl->prepro_in, &ctrl->prepro_out, &ctrl->flow);
  kvllite_algorithm_v3_calc(cmn, &ctrl->work, ctrl->alg_in, &ctrl->alg_out, &ctrl->flow);
  kvllite_postproc_v3_tcy_calc(cmn, &ctrl->postpro, ctrl->post_in, ctrl->post_out, &ctrl->flow);
  // No slot may keep an address on this call's stack.
  ctrl->prepro_in[KVL_V3PI_FLOW] = nullptr;
  // The AE, AEPIPE and LTMPIPE slots stay set because they point into the host's input and not at
  // locals. The next calc fills all of these slots again before the stages run.
  ctrl->prepro_in[KVL_V3PI_CROP] = nullptr;
  ctrl->prepro_in[KVL_V3PI_STAT] = nullptr;
  ctrl->post_in[KVL_V3TI_CROP_SEG] = nullptr;
  return 0u;
}

// The buffer from pos to end should hold at least what the size function of the same kind returns
// for this level. The index only labels the records and does not change the size.
uint8_t* kvllite_controller_v3_set_dump_data(uint8_t* pos, const uint8_t* end, kvllite_v3_controller_t* ctrl,
                                             uint32_t dump_level, uint32_t index) {
  return set_dump(pos, end, ctrl, dump_level, index, Kind::kvl);
}

uint8_t* kvllite_controller_v3_tcy_set_dump_data(uint8_t* pos, const uint8_t* end, kvllite_v3_controller_t* ctrl,
                                                 uint32_t dump_level, uint32_t index) {
  return set_dump(pos, end, ctrl, dump_level, index, Kind::tcy);
}

void kvllite_controller_v3_get_dump_data(void* context, const uint8_t* frame, const kvllite_dump_header_t* header,
                                         kvllite_v3_controller_t* ctrl, uint32_t index, uint32_t frame_len) {
  get_dump(__func__, context, frame, header, ctrl, index, frame_len, Kind::kvl);
}

void kvllite_controller_v3_tcy_get_dump_data(void* context, const uint8_t* frame, const kvllite_dump_header_t* header,
                                             kvllite_v3_controller_t* ctrl, uint32_t index, uint32_t frame_len) {
  get_dump(__func__, context, frame, header, ctrl, index, frame_len, Kind::tcy);
}

// Adds up the same four parts that set_dump writes, under the same level test for the controller's
// own records. A part added to one must be added to the other, or the frame size and its content
// no longer agree.
uint32_t kvllite_controller_v3_get_dump_size(uint32_t dump_level) {
  const uint32_t own = kvllite_v3_dump_full(dump_level) ? KVLLITE_V3_CTRL_DUMP_FULL : 0u;
  return own + kvllite_preproc_v3_get_dump_size(dump_level) + kvllite_algorithm_v3_get_dump_size(dump_level) +
         kvllite_postproc_v3_get_dump_size(dump_level);
}

// Only the postprocessing term differs from the KVL size, so the two totals must not be exchanged.
uint32_t kvllite_controller_v3_tcy_get_dump_size(uint32_t dump_level) {
  const uint32_t own = kvllite_v3_dump_full(dump_level) ? KVLLITE_V3_CTRL_DUMP_FULL : 0u;
  return own + kvllite_preproc_v3_get_dump_size(dump_level) + kvllite_algorithm_v3_get_dump_size(dump_level) +
         kvllite_postproc_v3_tcy_get_dump_size(dump_level);
}

int32_t do_kvls_main(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in, kvllite_if3_kvls_out_t* out) {
  // A null argument gives 0 without any work. This path uses neither a v3 controller nor
  // begin_frame, and its result comes straight from kvllite_kvls_if3_main.
  if (data == nullptr || in == nullptr || out == nullptr) return 0;
  // The body reads the properties and takes the request number itself.
  return kvllite_kvls_if3_main(data, in, out);
}
