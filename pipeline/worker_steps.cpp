/*
 * Wires the algorithm modules for the workers of the dip passes and defines the record sets their
 * work memories are dumped with. A worker first turns its out table into named slots, then calls
 * the steps, each of which builds a module's argument blocks from the in table and those slots and
 * picks init or calc. Results travel between modules only through the output slots, so the calling
 * order has to follow the data: DWG, CAE, KC, then the chain of each layer. The AI-tone result is
 * read by the layer steps but computed by none here, so the caller has to have it ready. Module
 * states stay in the head and tail of the work memory.
 */
#include "pipeline/worker_steps.h"

#include <cstring>
#include <iterator>

#include "core/cmn.h"
#include "kvllite_if4.h"
#include "pipeline/flow_info.h"
#include "pipeline/module_block.h"
#include "pipeline/stage_sets.h"
#include "platform/log.h"
#include "regout/rac_fw.h"

// Reads the entries straight away, so the table has to be complete: 21 entries, or 22 with the RAC
// result.
kvllite_worker_outs_t kvllite_worker_outs(void** out, bool with_rac) {
  // dip3's table is dip0's with the RAC result after the DWG result.
  const auto at = [out, with_rac](uint32_t dip0_slot) {
    // Slots up to DWG, which is 7, are the same in both tables; those behind it move up by one.
    // With RAC the foreground face result, slot 8, is read from entry 9 and the last one, slot 20,
    // from entry 21.
    return out[with_rac && dip0_slot > KVL_D0AO_DWG ? dip0_slot + 1u : dip0_slot];
  };
  kvllite_worker_outs_t o{};
  o.kc_target = at(KVL_D0AO_KC_TARGET);
  o.kc_tpf = at(KVL_D0AO_KC_TPF);
  o.cae = at(KVL_D0AO_CAE);
  o.aitone = at(KVL_D0AO_AITONE);
  o.normal[0] = at(KVL_D0AO_NORMAL_FG);
  o.normal[1] = at(KVL_D0AO_NORMAL_BG);
  o.csce20 = at(KVL_D0AO_CSCE20);
  o.dwg = at(KVL_D0AO_DWG);
  // Entry 8 is the RAC result only in the longer table; in the dip0 table it is the foreground
  // face result, so it must not be read as RAC there.
  o.rac = with_rac ? out[KVL_D0AO_DWG + 1u] : nullptr;
  o.face[0] = at(KVL_D0AO_FACE_FG);
  o.face[1] = at(KVL_D0AO_FACE_BG);
  o.blend[0] = at(KVL_D0AO_BLEND_FG);
  o.blend[1] = at(KVL_D0AO_BLEND_BG);
  o.spf[0] = at(KVL_D0AO_SPF_FG);
  o.spf[1] = at(KVL_D0AO_SPF_BG);
  o.tpf[0] = at(KVL_D0AO_TPF_FG);
  o.tpf[1] = at(KVL_D0AO_TPF_BG);
  o.csce10 = at(KVL_D0AO_CSCE10);
  o.cae_stat = at(KVL_D0AO_CAE_STAT);
  o.fused[0] = at(KVL_D0AO_FUSED_FG);
  o.fused[1] = at(KVL_D0AO_FUSED_BG);
  o.hwkc = at(KVL_D0AO_HWKC);
  return o;
}

// Both layers share one CAE output record, so it can describe one layer at a time. The flag has to
// be in place before the steps of its layer run, because normal, face, blend, SPF and TPF are all
// handed this record.
void kvllite_worker_set_layer(const kvllite_worker_outs_t& o, uint32_t is_bce_bg) {
  if (o.cae != nullptr) static_cast<kvllite_cae_out_t*>(o.cae)->is_bce_bg = is_bce_bg;
}

// Has to run ahead of CAE, KC target, normal, face and CSCE20, which take its result as an input.
void kvllite_worker_run_dwg(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, void** in,
                            const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, bool init) {
  void* const s[6] = {in[KVL_D0AI_AE], in[KVL_D0AI_PIPE], in[KVL_D0AI_METERING], in[KVL_D0AI_STAT],
                      in[KVL_D0AI_CROP], in[KVL_D0AI_DBKEY]};
  const auto b = kvllite_module_block<kvllite_dwg_in_t>(s);
  kvllite_dwg_out_block_t ob{static_cast<kvllite_dwg_out_t*>(o.dwg)};
  (init ? kvllite_init_fwdwg : kvllite_calc_fwdwg)(cmn, &head->cg, &b, &ob, flow);
}

// Fills two slots, the CAE result and cae_stat. The steps of both layers read them, so this runs
// once before either layer.
void kvllite_worker_run_cae(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, void** in,
                            const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, bool init) {
  void* const s[7] = {in[KVL_D0AI_METERING], in[KVL_D0AI_PIPE], in[KVL_D0AI_FD], in[KVL_D0AI_STAT],
                      o.dwg,                 in[KVL_D0AI_CROP], in[KVL_D0AI_AE]};
  const auto b = kvllite_module_block<kvllite_cae_in_t>(s);
  kvllite_cae_out_block_t ob{static_cast<kvllite_cae_out_t*>(o.cae), static_cast<kvllite_local_stat_t*>(o.cae_stat)};
  (init ? kvllite_init_cae : kvllite_calc_cae)(cmn, &head->cae, &b, &ob, flow);
}

// Runs two modules in a fixed order, since the temporal filter takes the KC target result just
// written as its second input. The CAE and DWG results have to be there already.
void kvllite_worker_run_kc(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, void** in,
                           const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, bool init) {
  void* const st[6] = {in[KVL_D0AI_METERING], in[KVL_D0AI_AE], o.cae, o.dwg, in[KVL_D0AI_PIPE], in[KVL_D0AI_LUT]};
  const auto bt = kvllite_module_block<kvllite_kc_target_in_t>(st);
  kvllite_kc_target_out_t* const ot[1] = {static_cast<kvllite_kc_target_out_t*>(o.kc_target)};
  (init ? kvllite_init_kc_target : kvllite_calc_kc_target)(cmn, &head->kc_target, &bt, ot, flow);
  void* const sp[4] = {in[KVL_D0AI_METERING], o.kc_target, in[KVL_D0AI_STAT], in[KVL_D0AI_LUT]};
  const auto bp = kvllite_module_block<kvllite_kc_tpf_in_t>(sp);
  kvllite_kc_tpf_out_t* const op[1] = {static_cast<kvllite_kc_tpf_out_t*>(o.kc_tpf)};
  (init ? kvllite_init_kc_tpf : kvllite_calc_kc_tpf)(cmn, &head->kc_tpf, &bp, op, flow);
}

namespace {

// First step of a layer. The inputs are the same for both layers; only the state and the output
// slot depend on l. The state is in the head, unlike those of face, blend and TPF.
void run_normal(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, void** in, const kvllite_worker_outs_t& o,
                kvllite_flow_info_t* flow, int l, bool init) {
  void* const sn[9] = {in[KVL_D0AI_STAT], o.aitone,          in[KVL_D0AI_METERING],
                       in[KVL_D0AI_PIPE], in[KVL_D0AI_CROP], in[KVL_D0AI_AISEG],
                       o.cae,             o.cae_stat,        o.dwg};
  auto b = kvllite_module_block<kvllite_local_normal_in_t>(sn);
  kvllite_local_normal_out_t* ob[1] = {static_cast<kvllite_local_normal_out_t*>(o.normal[l])};
  (init ? kvllite_init_local_normal : kvllite_calc_local_normal)(cmn, &head->normal[l].state, &b, ob, flow);
}

// Takes the normal result of the same layer, so it cannot go before run_normal. The state passed
// is the whole face state, main and dc part in one.
void run_face(kvllite_cmn_t* cmn, kvllite_alg4_dip0_tail_t* tail, void** in, const kvllite_worker_outs_t& o,
              kvllite_flow_info_t* flow, int l, bool init) {
  void* const sf[12] = {in[KVL_D0AI_STAT],     in[KVL_D0AI_PIPE],  in[KVL_D0AI_FD],     in[KVL_D0AI_CROP],
                        in[KVL_D0AI_METERING], in[KVL_D0AI_AISEG], in[KVL_D0AI_COMMON], o.aitone,
                        o.cae,                 o.dwg,              o.normal[l],         o.cae_stat};
  auto b = kvllite_module_block<kvllite_local_face_in_t>(sf);
  kvllite_local_face_out_t* ob[1] = {static_cast<kvllite_local_face_out_t*>(o.face[l])};
  (init ? kvllite_init_local_face : kvllite_calc_local_face)(cmn, &tail->face[l], &b, ob, flow);
}

void run_blend(kvllite_cmn_t* cmn, kvllite_alg4_dip0_tail_t* tail, void** in, const kvllite_worker_outs_t& o,
               kvllite_flow_info_t* flow, int l, bool init) {
  // Joins the normal and face results of one layer. The v3 worker uses the same module with the
  // face entry empty.
  void* const sb[4] = {in[KVL_D0AI_STAT], o.normal[l], o.face[l], o.cae};
  auto b = kvllite_module_block<kvllite_curve_blend_in_t>(sb);
  kvllite_bce_blk_curves_t* ob[1] = {static_cast<kvllite_bce_blk_curves_t*>(o.blend[l])};
  (init ? kvllite_init_curve_blend : kvllite_calc_curve_blend)(cmn, &tail->blend[l].state, &b, ob, flow);
}

void run_spf(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, void** in, const kvllite_worker_outs_t& o,
             kvllite_flow_info_t* flow, int l, bool init) {
  // Gets the blended curves together with the normal and face results they were made from, so all
  // three steps before it have to be done for this layer.
  void* const ss[9] = {in[KVL_D0AI_METERING], in[KVL_D0AI_STAT], in[KVL_D0AI_FD], o.normal[l],     o.blend[l],
                       o.cae,                 o.aitone,          o.face[l],       in[KVL_D0AI_CROP]};
  auto b = kvllite_module_block<kvllite_local_spf_in_t>(ss);
  kvllite_bce_blk_curves_t* ob[1] = {static_cast<kvllite_bce_blk_curves_t*>(o.spf[l])};
  (init ? kvllite_init_local_spf : kvllite_calc_local_spf)(cmn, &head->spf[l].state, &b, ob, flow);
}

void run_tpf(kvllite_cmn_t* cmn, kvllite_alg4_dip0_tail_t* tail, void** in, const kvllite_worker_outs_t& o,
             kvllite_flow_info_t* flow, int l, bool init) {
  // Takes the SPF curves, not the blend. Its output is what KC fusion reads.
  void* const sp[8] = {in[KVL_D0AI_STAT], in[KVL_D0AI_CROP], in[KVL_D0AI_PIPE], in[KVL_D0AI_METERING],
                       o.cae,             o.normal[l],       o.spf[l],          o.cae_stat};
  auto b = kvllite_module_block<kvllite_local_tpf_in_t>(sp);
  kvllite_bce_blk_curves_t* ob[1] = {static_cast<kvllite_bce_blk_curves_t*>(o.tpf[l])};
  (init ? kvllite_init_local_tpf : kvllite_calc_local_tpf)(cmn, &tail->tpf[l], &b, ob, flow);
}

// One state slot for both layers; the shared output is written by each.
void run_kcfus(kvllite_cmn_t* cmn, kvllite_alg4_dip0_tail_t* tail, const kvllite_worker_outs_t& o,
               kvllite_flow_info_t* flow, int l, bool init) {
  // Needs the TPF curves of this layer and the KC temporal filter result, which is common to both
  // layers.
  void* const sk[2] = {o.tpf[l], o.kc_tpf};
  const auto b = kvllite_module_block<kvllite_kcfus_in_t>(sk);
  const kvllite_kcfus_out_t ob{static_cast<kvllite_bce_blk_curves_t*>(o.fused[l]), static_cast<kvllite_hwkc_t*>(o.hwkc)};
  (init ? kvllite_init_kcfus : kvllite_calc_kcfus)(cmn, tail->kcfus, &b, &ob, flow);
}

}  // namespace

// Calc only. The order is that of the data: face reads normal, blend reads both, SPF reads the
// blend and TPF reads SPF. With another order a step would work on what the previous frame, or
// init, left in the slot.
void kvllite_worker_run_layer_curves(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head,
                                     kvllite_alg4_dip0_tail_t* tail, void** in, const kvllite_worker_outs_t& o,
                                     kvllite_flow_info_t* flow, int l) {
  run_normal(cmn, head, in, o, flow, l, false);
  run_face(cmn, tail, in, o, flow, l, false);
  run_blend(cmn, tail, in, o, flow, l, false);
  run_spf(cmn, head, in, o, flow, l, false);
  run_tpf(cmn, tail, in, o, flow, l, false);
}

// Lets a worker place KC fusion apart from the curves, as long as the TPF curves of the layer and
// the KC results are written before it.
void kvllite_worker_run_kcfus(kvllite_cmn_t* cmn, kvllite_alg4_dip0_tail_t* tail, const kvllite_worker_outs_t& o,
                              kvllite_flow_info_t* flow, int l) {
  run_kcfus(cmn, tail, o, flow, l, false);
}

void kvllite_worker_run_layer(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, kvllite_alg4_dip0_tail_t* tail,
                              void** in, const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, int l) {
  kvllite_worker_run_layer_curves(cmn, head, tail, in, o, flow, l);
  run_kcfus(cmn, tail, o, flow, l, false);
}

// Goes module by module over both layers, whereas calc goes through a whole layer at a time. The
// order of modules within a layer is still that of calc, so an init that looks at its input slots
// finds them already visited by the inits before it.
void kvllite_worker_init_locals(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, kvllite_alg4_dip0_tail_t* tail,
                                void** in, const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow) {
  for (int l = 0; l < KVLLITE_LAYERS; ++l) run_normal(cmn, head, in, o, flow, l, true);
  for (int l = 0; l < KVLLITE_LAYERS; ++l) run_face(cmn, tail, in, o, flow, l, true);
  for (int l = 0; l < KVLLITE_LAYERS; ++l) run_blend(cmn, tail, in, o, flow, l, true);
  for (int l = 0; l < KVLLITE_LAYERS; ++l) run_spf(cmn, head, in, o, flow, l, true);
  for (int l = 0; l < KVLLITE_LAYERS; ++l) run_tpf(cmn, tail, in, o, flow, l, true);
  // Once is enough because both layers share the one fusion state.
  run_kcfus(cmn, tail, o, flow, KVLLITE_LAYER_FG, true);
}

// Takes the state, crop and result pointers directly instead of a head or tail, as the RAC state
// is part of neither.
void kvllite_worker_run_rac(kvllite_cmn_t* cmn, kvllite_rac_state_t* state, void* crop, void* rac_out,
                            kvllite_flow_info_t* flow, bool init) {
  const kvllite_rac_in_t b{static_cast<const kvllite_prepro_crop_t*>(crop)};
  kvllite_rac_out_t ob{static_cast<kvllite_rac_result_t*>(rac_out)};
  (init ? kvllite_init_fwrac : kvllite_calc_fwrac)(cmn, state, &b, &ob, flow);
}

// Has one state and one output for both layers and reads the foreground normal result, so in calc
// it has to come after the normal step of layer 0.
void kvllite_worker_run_csce10(kvllite_cmn_t* cmn, kvllite_alg4_dip0_tail_t* tail, void** in,
                               const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, bool init) {
  void* const s[5] = {in[KVL_D0AI_AE], in[KVL_D0AI_COMMON], in[KVL_D0AI_METERING], o.cae, o.normal[KVLLITE_LAYER_FG]};
  const auto b = kvllite_module_block<kvllite_csce10_in_t>(s);
  void* const ob[1] = {o.csce10};
  (init ? kvllite_init_fwcsce10 : kvllite_calc_fwcsce10)(cmn, &tail->csce10, &b, ob, flow);
}

// Depends on DWG, CAE and the foreground normal result. Background steps do not disturb it, since
// each layer has its own normal slot.
void kvllite_worker_run_csce20(kvllite_cmn_t* cmn, kvllite_alg4_dip0_head_t* head, void** in,
                               const kvllite_worker_outs_t& o, kvllite_flow_info_t* flow, bool init) {
  void* const s[10] = {in[KVL_D0AI_STAT], in[KVL_D0AI_CROP], in[KVL_D0AI_PIPE], in[KVL_D0AI_METERING],
                       in[KVL_D0AI_AISEG], in[KVL_D0AI_AE],  in[KVL_D0AI_REC24], o.cae,
                       o.normal[KVLLITE_LAYER_FG], o.dwg};
  const auto b = kvllite_module_block<kvllite_csce20_in_t>(s);
  kvllite_csce20_out_t ob{static_cast<kvllite_csce20_target_t*>(o.csce20)};
  (init ? kvllite_init_csce20 : kvllite_calc_csce20_target)(cmn, &head->csce20, &b, &ob, flow);
}

namespace {

// ---- dump records ------------------------------------------------------------
using H = kvllite_alg4_dip0_head_t;
using T = kvllite_alg4_dip0_tail_t;
// Bytes in one 32-bit word, the size of the one-word dc blocks and states in the tables below.
constexpr uint32_t kW = 4u;

// The cross-data block holds a pointer, and an address means nothing in another process. The
// record therefore names the field's offset within the block, so the record code can tell it from
// plain data.
constexpr kvllite_stage_rec_t cross_rec(uint32_t offset) {
  kvllite_stage_rec_t r{85, 0, offset, sizeof(kvllite_cg_cross_data_t)};
  r.ptr_count = 1;
  r.ptr_offsets[0] = offsetof(kvllite_cg_cross_data_t, sync_kvlso);
  return r;
}

// The casts are needed because t is a function parameter: a sum with it is not a constant
// expression, and narrowing it from size_t inside braces would not compile. The offsets into the
// head alone are constants that fit, so they go without.
constexpr uint32_t U(size_t v) { return static_cast<uint32_t>(v); }
// These counts have to equal the number of rows. A surplus row does not compile, while a missing
// one would silently become a zero row; the byte totals checked below catch that.
constexpr size_t kDcNum = 17;
constexpr size_t kMainNum = 17;
struct kvl_sets_t {
  kvllite_stage_rec_t dc[kDcNum];
  kvllite_stage_rec_t main[kMainNum];
};

// The head sits at the start of every work memory; t is the tail's offset.
constexpr kvl_sets_t kvl_sets(uint32_t t) {
  // The second column is the layer. The two lists run in parallel: a module's main record has the
  // number of its dc record plus 12, such as 82 and 94 for normal or 89 and 101 for CSCE10. Where
  // state and dc share one struct, the dc row starts at the member's offset plus the main size;
  // for CSCE20 that is its second word.
  return kvl_sets_t{
      {
          {78, 0, offsetof(H, kc_target.dc), sizeof(kvllite_kc_target_dc_t)},
          {79, 0, offsetof(H, kc_tpf.dc), sizeof(kvllite_kc_tpf_dc_t)},
          {80, 0, offsetof(H, cae_dc), kW},
          {81, 0, offsetof(H, aitone.dc), sizeof(kvllite_aitone_dc_t)},
          {82, 0, offsetof(H, normal[0].dc), kW},
          {82, 1, offsetof(H, normal[1].dc), kW},
          {83, 0, offsetof(H, spf[0].dc), kW},
          {83, 1, offsetof(H, spf[1].dc), kW},
          {84, 0, offsetof(H, csce20) + kW, kW},
          cross_rec(offsetof(H, cg.cross)),
          {86, 0, U(t + offsetof(T, face[0]) + KVLLITE_LOCAL_FACE_STATE_MAIN_BYTES), KVLLITE_LOCAL_FACE_STATE_DC_BYTES},
          {86, 1, U(t + offsetof(T, face[1]) + KVLLITE_LOCAL_FACE_STATE_MAIN_BYTES), KVLLITE_LOCAL_FACE_STATE_DC_BYTES},
          {87, 0, U(t + offsetof(T, blend[0].dc)), kW},
          {87, 1, U(t + offsetof(T, blend[1].dc)), kW},
          {88, 0, U(t + offsetof(T, tpf[0]) + KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES), KVLLITE_LOCAL_TPF_STATE_DC_BYTES},
          {88, 1, U(t + offsetof(T, tpf[1]) + KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES), KVLLITE_LOCAL_TPF_STATE_DC_BYTES},
          {89, 0, U(t + offsetof(T, csce10_dc)), kW},
      },
      {
          {90, 0, offsetof(H, kc_target.state), sizeof(kvllite_kc_target_state_t)},
          {91, 0, offsetof(H, kc_tpf.state), sizeof(kvllite_kc_tpf_state_t)},
          {92, 0, offsetof(H, cae), sizeof(kvllite_cae_state_t)},
          {93, 0, offsetof(H, aitone.state), sizeof(kvllite_aitone_state_t)},
          {94, 0, offsetof(H, normal[0].state), sizeof(kvllite_local_normal_state_t)},
          {94, 1, offsetof(H, normal[1].state), sizeof(kvllite_local_normal_state_t)},
          {95, 0, offsetof(H, spf[0].state), sizeof(kvllite_local_spf_state_t)},
          {95, 1, offsetof(H, spf[1].state), sizeof(kvllite_local_spf_state_t)},
          {96, 0, offsetof(H, csce20), kW},
          {97, 0, offsetof(H, cg), KVLLITE_CG_STATE_DUMP_BYTES},
          {98, 0, U(t + offsetof(T, face[0])), KVLLITE_LOCAL_FACE_STATE_MAIN_BYTES},
          {98, 1, U(t + offsetof(T, face[1])), KVLLITE_LOCAL_FACE_STATE_MAIN_BYTES},
          {99, 0, U(t + offsetof(T, blend[0].state)), kW},
          {99, 1, U(t + offsetof(T, blend[1].state)), kW},
          {100, 0, U(t + offsetof(T, tpf[0])), KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES},
          {100, 1, U(t + offsetof(T, tpf[1])), KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES},
          {101, 0, U(t + offsetof(T, csce10)), sizeof(kvllite_csce10_state_t)},
      }};
}
// The tail offset changes where the records lie but not how long they are, so a set built with
// offset 0 gives the right byte counts for any work memory.
constexpr kvl_sets_t kProbe = kvl_sets(0);
// 17 records at 12 bytes each, 4,392 bytes of cross data and 61,528 bytes in the other dc blocks:
// 204 + 4,392 + 61,528 = 66,124.
static_assert(kvllite_stage_set_bytes(kProbe.dc, kDcNum) == 66124u);
static_assert(kvllite_stage_set_bytes(kProbe.main, kMainNum) == 472096u);
// Row 9 has to remain the cross-data record, because the set for levels 4 and 5 picks it by index.
// A row inserted before it moves it, and the size, 4,392 + 12, no longer matches.
static_assert(kvllite_stage_set_bytes(&kProbe.dc[9], 1) == 4404u);

// The reduced sets for work memories that hold only CAE and CG, two records each. The record
// numbers are those of the full sets.
struct cg_sets_t {
  kvllite_stage_rec_t dc[2];
  kvllite_stage_rec_t main[2];
};
constexpr cg_sets_t cg_sets(const kvllite_worker_cg_layout_t& at) {
  return cg_sets_t{{{80, 0, at.cae_dc, kW}, cross_rec(U(at.cg + offsetof(kvllite_cg_state_t, cross)))},
                   {{92, 0, at.cae, sizeof(kvllite_cae_state_t)}, {97, 0, at.cg, KVLLITE_CG_STATE_DUMP_BYTES}}};
}
// 4 + 4,392 bytes of data plus 2 * 12.
static_assert(kvllite_stage_set_bytes(cg_sets({0, 0, 0}).dc, 2) == 4420u);
// 3,276 bytes of CAE state and 22,020 of the CG main part, plus 2 * 12.
static_assert(kvllite_stage_set_bytes(cg_sets({0, 0, 0}).main, 2) == 25320u);

// The worker sets: at levels 4 and 5 the dc set is the CG cross-data block alone.
constexpr kvllite_stage_sets_t kvl_stage_sets(const kvl_sets_t& s) {
  // The result points into s and copies no rows, so s has to outlive it. That is why the callers
  // keep the set in a named variable.
  return kvllite_stage_sets_t{s.main, kMainNum, s.dc, kDcNum, &s.dc[9], 1};
}
// Here the cross-data record is row 1, not 9; the same lifetime rule holds for s.
constexpr kvllite_stage_sets_t cg_stage_sets(const cg_sets_t& s) {
  return kvllite_stage_sets_t{s.main, 2, s.dc, 2, &s.dc[1], 1};
}
// At level 4 with dc set, the total is the cross-data record alone, with no main records.
static_assert(kvllite_stage_sets_bytes(kvl_stage_sets(kProbe), 4, 1) == 4404u);

}  // namespace

// tail_off has to be the true offset of the tail in this work memory. The rows are built from it
// on each call, because dip0 and dip3 place the tail differently, while head rows count from the
// start of work.
uint8_t* kvllite_worker_write_kvl_sets(uint8_t* pos, const uint8_t* end, const void* work, uint32_t tail_off,
                                       uint32_t level, uint32_t dc) {
  const kvl_sets_t s = kvl_sets(tail_off);
  return kvllite_stage_write_sets(pos, end, work, kvl_stage_sets(s), level, dc);
}

// Needs no tail offset, as the record sizes do not depend on it. It uses the same rows as the
// writer, so a row changed in kvl_sets changes both.
uint32_t kvllite_worker_kvl_set_bytes(uint32_t level, uint32_t dc) {
  return kvllite_stage_sets_bytes(kvl_stage_sets(kProbe), level, dc);
}

// Has to be given the tail offset that fits this work memory, since the rows decide where the data
// of a record is put.
void kvllite_worker_read_kvl_sets(const char* name, const uint8_t* frame, const kvllite_dump_header_t* header,
                                  uint32_t frame_len, void* work, uint32_t tail_off) {
  const kvl_sets_t s = kvl_sets(tail_off);
  kvllite_stage_read_sets(name, KVLLITE_READER_STAGE, false, frame, header, frame_len, work, kvl_stage_sets(s));
}

// The layout gives the place of all three regions, so nothing is assumed about where CAE and CG
// lie or what is between them.
uint8_t* kvllite_worker_write_cg_sets(uint8_t* pos, const uint8_t* end, const void* work,
                                      const kvllite_worker_cg_layout_t& at, uint32_t level, uint32_t dc) {
  const cg_sets_t s = cg_sets(at);
  return kvllite_stage_write_sets(pos, end, work, cg_stage_sets(s), level, dc);
}

uint32_t kvllite_worker_cg_set_bytes(uint32_t level, uint32_t dc) {
  // Zero offsets will do here because only sizes are summed.
  constexpr cg_sets_t kCgProbe = cg_sets({0, 0, 0});
  return kvllite_stage_sets_bytes(cg_stage_sets(kCgProbe), level, dc);
}

// Builds the same rows as the writer, so both sides agree on the records as long as they are given
// the layout of their own work memory.
void kvllite_worker_read_cg_sets(const char* name, const uint8_t* frame, const kvllite_dump_header_t* header,
                                 uint32_t frame_len, void* work, const kvllite_worker_cg_layout_t& at) {
  const cg_sets_t s = cg_sets(at);
  kvllite_stage_read_sets(name, KVLLITE_READER_STAGE, false, frame, header, frame_len, work, cg_stage_sets(s));
}
