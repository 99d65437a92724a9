/*
 * Runs the eight modules of one algorithm pass on a work memory and output area owned by the
 * caller, and saves or restores that work memory as dump records. Init and calc share one wiring
 * function, so a module gets the same inputs, state and output slot in either mode. The order in
 * that function is a dependency order: later steps read what earlier ones wrote to the output
 * area. The dump code works from two tables of offsets and sizes into the work memory, shared by
 * the writer, the reader and the build-time size checks.
 */
#include "pipeline/v3_worker.h"

#include <cstring>
#include <iterator>

#include "pipeline/dump_record.h"
#include "pipeline/flow_info.h"
#include "pipeline/module_block.h"
#include "pipeline/stage_sets.h"
#include "platform/log.h"

namespace {

// Each block fills a positional input table whose order has to match the module's input type. The
// entries are void pointers, so a swapped pair would still compile. A nullptr stands for an input
// this worker does not have and keeps the later entries in their places. The init and calc entry
// points of a module need the same signature, because one call expression serves both.
void run(kvllite_cmn_t* cmn, kvllite_algorithm_v3_work_t* w, void** in, kvllite_algorithm_v3_out_t* o,
         kvllite_flow_info_t* flow, bool init) {
  void* const ae = in[KVL_V3AI_AE];
  void* const crop = in[KVL_V3AI_CROP];
  void* const stat = in[KVL_V3AI_STAT];
  void* const pipe = in[KVL_V3AI_PIPE];
  void* const met = in[KVL_V3AI_METERING];

  {
    // CAE runs first because it needs nothing from the other modules. Its result goes to every
    // later step except the KC temporal filter, and its cae_stat to local normal and TPF.
    void* const s[7] = {met, pipe, nullptr, stat, nullptr, crop, ae};
    const auto b = kvllite_module_block<kvllite_cae_in_t>(s);
    kvllite_cae_out_block_t ob{&o->cae, &o->cae_stat};
    (init ? kvllite_init_cae : kvllite_calc_cae)(cmn, &w->cae, &b, &ob, flow);
  }
  {
    void* const s[6] = {met, ae, &o->cae, nullptr, pipe, nullptr};
    const auto b = kvllite_module_block<kvllite_kc_target_in_t>(s);
    kvllite_kc_target_out_t* const ob[1] = {&o->kc_target};
    (init ? kvllite_init_kc_target : kvllite_calc_kc_target)(cmn, &w->kc_target, &b, ob, flow);
  }
  {
    void* const s[4] = {met, &o->kc_target, stat, nullptr};
    const auto b = kvllite_module_block<kvllite_kc_tpf_in_t>(s);
    kvllite_kc_tpf_out_t* const ob[1] = {&o->kc_tpf};
    (init ? kvllite_init_kc_tpf : kvllite_calc_kc_tpf)(cmn, &w->kc_tpf, &b, ob, flow);
  }
  {
    void* const s[4] = {pipe, stat, met, &o->cae};
    const auto b = kvllite_module_block<kvllite_aitone_in_t>(s);
    kvllite_aitone_out_t* const ob[1] = {&o->aitone};
    (init ? kvllite_init_aitone_global : kvllite_calc_aitone_global)(cmn, &w->aitone, &b, ob, flow);
  }
  {
    void* const s[9] = {stat, &o->aitone, met, pipe, crop, nullptr, &o->cae, &o->cae_stat, nullptr};
    const auto b = kvllite_module_block<kvllite_local_normal_in_t>(s);
    kvllite_local_normal_out_t* const ob[1] = {&o->normal};
    (init ? kvllite_init_local_normal : kvllite_calc_local_normal)(cmn, &w->normal, &b, ob, flow);
  }
  {
    // Slot 2 is where the dip workers pass the face curves; with none here, the local normal
    // result is the one curve source of the blend.
    void* const s[4] = {stat, &o->normal, nullptr, &o->cae};
    const auto b = kvllite_module_block<kvllite_curve_blend_in_t>(s);
    kvllite_bce_blk_curves_t* const ob[1] = {&o->blend};
    (init ? kvllite_init_curve_blend : kvllite_calc_curve_blend)(cmn, &w->blend, &b, ob, flow);
  }
  {
    void* const s[9] = {met, stat, nullptr, &o->normal, &o->blend, &o->cae, &o->aitone, nullptr, crop};
    const auto b = kvllite_module_block<kvllite_local_spf_in_t>(s);
    kvllite_bce_blk_curves_t* const ob[1] = {&o->spf};
    (init ? kvllite_init_local_spf : kvllite_calc_local_spf)(cmn, &w->spf, &b, ob, flow);
  }
  {
    // TPF takes the SPF curves rather than the blend, so it has to stay behind SPF.
    void* const s[8] = {stat, crop, pipe, met, &o->cae, &o->normal, &o->spf, &o->cae_stat};
    const auto b = kvllite_module_block<kvllite_local_tpf_in_t>(s);
    kvllite_bce_blk_curves_t* const ob[1] = {&o->tpf};
    (init ? kvllite_init_local_tpf : kvllite_calc_local_tpf)(cmn, &w->tpf, &b, ob, flow);
  }
}

// ---- dump records ------------------------------------------------------------
using W = kvllite_algorithm_v3_work_t;
using Rec = kvllite_stage_rec_t;

// The dc part lies behind the main part inside the one tpf member, hence the sum: 181,532 + 29,644
// = 211,176.
constexpr uint32_t kTpfDc = static_cast<uint32_t>(offsetof(W, tpf) + KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES);

// The dc blocks (levels 0 to 2), then the module states (level 2). Every
// record goes under the call's index_tag.
constexpr Rec kSmall[] = {
    {78u, 0u, offsetof(W, kc_target) + offsetof(kvllite_kc_target_slot_t, dc), sizeof(kvllite_kc_target_dc_t)},
    {79u, 0u, offsetof(W, kc_tpf) + offsetof(kvllite_kc_tpf_slot_t, dc), sizeof(kvllite_kc_tpf_dc_t)},
    {80u, 0u, offsetof(W, cae_dc), sizeof(kvllite_cae_dc_t)},
    {81u, 0u, offsetof(W, aitone) + offsetof(kvllite_aitone_slot_t, dc), sizeof(kvllite_aitone_dc_t)},
    {82u, 0u, offsetof(W, normal_dc), sizeof(kvllite_local_normal_dc_t)},
    {83u, 0u, offsetof(W, spf_dc), sizeof(kvllite_local_spf_dc_t)},
    {87u, 0u, offsetof(W, blend_dc), sizeof(kvllite_curve_blend_dc_t)},
    {88u, 0u, kTpfDc, KVLLITE_LOCAL_TPF_STATE_DC_BYTES},
};
// A state record has the number of its module's dc record plus 12, for example 78 and 90 for KC
// target or 88 and 100 for TPF.
constexpr Rec kFull[] = {
    {90u, 0u, offsetof(W, kc_target), sizeof(kvllite_kc_target_state_t)},
    {91u, 0u, offsetof(W, kc_tpf), sizeof(kvllite_kc_tpf_state_t)},
    {92u, 0u, offsetof(W, cae), sizeof(kvllite_cae_state_t)},
    {93u, 0u, offsetof(W, aitone), sizeof(kvllite_aitone_state_t)},
    {94u, 0u, offsetof(W, normal), sizeof(kvllite_local_normal_state_t)},
    {95u, 0u, offsetof(W, spf), sizeof(kvllite_local_spf_state_t)},
    {99u, 0u, offsetof(W, blend), sizeof(kvllite_curve_blend_state_t)},
    {100u, 0u, offsetof(W, tpf), KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES},
};

// 31,092 bytes of dc data plus 12 for each of the eight records give 31,188.
static_assert(kvllite_stage_set_bytes(kSmall) == KVLLITE_V3_WORKER_DUMP_SMALL);
// The state rows add 209,596 bytes and another 8 * 12. The total is the whole work memory of
// 240,688 bytes plus 16 * 12, so the two tables cover it without gap or overlap.
static_assert(kvllite_stage_set_bytes(kSmall) + kvllite_stage_set_bytes(kFull) == KVLLITE_V3_WORKER_DUMP_FULL);

}  // namespace

// A null work, in or out makes the call do nothing; cmn and flow are handed to the modules as they
// come.
void kvllite_algorithm_v3_init(kvllite_cmn_t* cmn, kvllite_algorithm_v3_work_t* work, void** in,
                               kvllite_algorithm_v3_out_t* out, kvllite_flow_info_t* flow) {
  if (work == nullptr || in == nullptr || out == nullptr) return;
  run(cmn, work, in, out, flow, true);
}

// Works on the same module states that init was given, so what init leaves in the work memory is
// where the first calc starts.
void kvllite_algorithm_v3_calc(kvllite_cmn_t* cmn, kvllite_algorithm_v3_work_t* work, void** in,
                               kvllite_algorithm_v3_out_t* out, kvllite_flow_info_t* flow) {
  if (work == nullptr || in == nullptr || out == nullptr) return;
  // Opened after the null check, so the early return cannot leave a banner without its end.
  KVL_BANNER_BEGIN();
  run(cmn, work, in, out, flow, false);
  KVL_BANNER_END();
}

uint8_t* kvllite_algorithm_v3_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_algorithm_v3_work_t* work,
                                            uint32_t dump_level, uint32_t index) {
  if (pos == nullptr || work == nullptr || !kvllite_v3_dump_small(dump_level)) return pos;
  // The dc records come first at every dumped level; the position returned here is where the state
  // records continue.
  pos = kvllite_stage_write_set_indexed(pos, end, work, kSmall, std::size(kSmall), index);
  if (kvllite_v3_dump_full(dump_level)) {
    pos = kvllite_stage_write_set_indexed(pos, end, work, kFull, std::size(kFull), index);
  }
  return pos;
}

void kvllite_algorithm_v3_get_dump_data(void* /*context*/, const uint8_t* frame, const kvllite_dump_header_t* header,
                                        kvllite_algorithm_v3_work_t* work, uint32_t index, uint32_t frame_len) {
  if (work == nullptr) return;
  // Sized as the exact sum of both tables, 16 rows, which the two loops fill completely. No dump
  // level is passed in, so the reader gets the rows of both sets.
  Rec rows[std::size(kSmall) + std::size(kFull)];
  size_t n = 0;
  for (const Rec& r : kSmall) rows[n++] = r;
  for (const Rec& r : kFull) rows[n++] = r;
  const kvllite_dump_reader_t reader{__func__, KVLLITE_READER_STAGE, static_cast<int32_t>(index), false, false};
  kvllite_stage_read_set_with(reader, frame, header, frame_len, work, rows, n);
}

uint32_t kvllite_algorithm_v3_get_dump_size(uint32_t dump_level) {
  // Full has to be tested before small: the writer puts the full set inside the small case, so a
  // full level passes both tests and would otherwise be sized at 31,188 instead of 240,880.
  if (kvllite_v3_dump_full(dump_level)) return KVLLITE_V3_WORKER_DUMP_FULL;
  if (kvllite_v3_dump_small(dump_level)) return KVLLITE_V3_WORKER_DUMP_SMALL;
  return 0u;
}
