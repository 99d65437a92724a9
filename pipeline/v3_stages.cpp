/*
 * Runs three stages over state the caller owns: a preprocessing chain, a KVL postprocessing and a
 * TCY postprocessing. Each has one wiring function that hands every adaptor small tables of input
 * and output pointers, and a flag picks the init or the calc entry, so both see the same wiring.
 * Later adaptors read what earlier ones wrote, which fixes part of the order inside a stage. The
 * dump side is driven by constant record tables that split each state into a small and a full set;
 * writing, reading and the compile-time size checks all use the same tables.
 */
#include "pipeline/v3_stages.h"

#include <iterator>

#include "pipeline/dump_record.h"
#include "pipeline/stage_sets.h"
#include "platform/log.h"
#include "prepro/frame_common.h"
#include "prepro/stat_isp7s.h"
#include "regout/if3_exif_adaptor.h"
#include "regout/if3_gtm_spline.h"

namespace {

// ---- record tables ---------------------------------------------------------------
// Every record of a call goes under the call's index_tag; the rows' own index
// is unused.
using Rec = kvllite_stage_rec_t;
using PS = kvllite_preproc_v3_state_t;
using QS = kvllite_postproc_v3_state_t;
constexpr uint32_t kW = 4u;
constexpr uint32_t kMeterBlock = 608u;
// The small set takes the word at offset 608 and the full set the 608 bytes before it, so a change
// to the metering state has to stop the build here.
static_assert(sizeof(kvllite_prepro_metering_state_t) == kMeterBlock + kW);

// Takes the second word of each two-word slot and the last metering word. Together with the full
// set it covers all 652 bytes of the state once: 24 here and 628 there.
constexpr Rec kPreSmall[] = {
    {195u, 0u, offsetof(PS, common) + kW, kW}, {65u, 0u, offsetof(PS, ae) + kW, kW},
    {69u, 0u, offsetof(PS, crop) + kW, kW},    {67u, 0u, offsetof(PS, pipe) + kW, kW},
    {64u, 0u, offsetof(PS, stat) + kW, kW},    {68u, 0u, offsetof(PS, metering) + kMeterBlock, kW},
};
// Holds the first word of each slot and the metering block. These rows are written after the small
// ones, never in place of them.
constexpr Rec kPreFull[] = {
    {194u, 0u, offsetof(PS, common), kW}, {73u, 0u, offsetof(PS, ae), kW},   {77u, 0u, offsetof(PS, crop), kW},
    {75u, 0u, offsetof(PS, pipe), kW},    {72u, 0u, offsetof(PS, stat), kW}, {76u, 0u, offsetof(PS, metering), kMeterBlock},
};
constexpr uint32_t kRegBytes = sizeof(kvllite_if3_reg_adaptor_state_t);
constexpr uint32_t kTcyBytes = sizeof(kvllite_tcy_adaptor_state_t);
// The register word sits behind the 14,328-byte adaptor state, so its offset is built from the
// union member plus the field.
constexpr Rec kKvlSmall[] = {
    {197u, 0u, offsetof(QS, kvl) + offsetof(kvllite_postproc_v3_kvl_t, reg_word), kW},
    {199u, 0u, offsetof(QS, spline) + kW, kW},
    {201u, 0u, offsetof(QS, exif) + kW, kW},
};
constexpr Rec kKvlFull[] = {
    {196u, 0u, offsetof(QS, kvl), kRegBytes}, {198u, 0u, offsetof(QS, spline), kW}, {200u, 0u, offsetof(QS, exif), kW}};
// Spline and exif use the same tags and offsets as in the KVL sets, because both fields lie after
// the union. Only the first record tells the two paths apart.
constexpr Rec kTcySmall[] = {
    {203u, 0u, offsetof(QS, tcy) + offsetof(kvllite_postproc_v3_tcy_t, tcy_word), kW},
    {199u, 0u, offsetof(QS, spline) + kW, kW},
    {201u, 0u, offsetof(QS, exif) + kW, kW},
};
constexpr Rec kTcyFull[] = {
    {202u, 0u, offsetof(QS, tcy), kTcyBytes}, {198u, 0u, offsetof(QS, spline), kW}, {200u, 0u, offsetof(QS, exif), kW}};

// The published sizes must match the tables. Six one-word records make 96 bytes, so each costs 16:
// 12 of framing and 4 of payload. The full preprocessing set adds 628 payload bytes and 6 x 12 of
// framing, 700 in all, giving 796. A row added to a table without its constant fails to compile.
static_assert(kvllite_stage_set_bytes(kPreSmall) == KVLLITE_V3_PRE_DUMP_SMALL);
static_assert(kvllite_stage_set_bytes(kPreSmall) + kvllite_stage_set_bytes(kPreFull) == KVLLITE_V3_PRE_DUMP_FULL);
static_assert(kvllite_stage_set_bytes(kKvlSmall) == KVLLITE_V3_POST_DUMP_SMALL);
static_assert(kvllite_stage_set_bytes(kKvlSmall) + kvllite_stage_set_bytes(kKvlFull) == KVLLITE_V3_POST_DUMP_FULL);
static_assert(kvllite_stage_set_bytes(kTcySmall) == KVLLITE_V3_TCY_DUMP_SMALL);
static_assert(kvllite_stage_set_bytes(kTcySmall) + kvllite_stage_set_bytes(kTcyFull) == KVLLITE_V3_TCY_DUMP_FULL);

// Appends the small set and then, if the level asks for it, the full set, and returns the position
// after the last write. The full test is reached only when the small test has passed.
template <size_t NS, size_t NF>
uint8_t* write_sets(uint8_t* pos, const uint8_t* end, const void* state, const Rec (&small)[NS], const Rec (&full)[NF],
                    uint32_t level, uint32_t index) {
  // A null position, a null state or a level without small records hands the position back
  // unchanged, so calls can be chained.
  if (pos == nullptr || state == nullptr || !kvllite_v3_dump_small(level)) return pos;
  pos = kvllite_stage_write_set_indexed(pos, end, state, small, NS, index);
  if (!kvllite_v3_dump_full(level)) return pos;
  return kvllite_stage_write_set_indexed(pos, end, state, full, NF, index);
}

// Restores a state from a frame. No dump level is passed in: the rows of both sets are offered to
// the reader whatever level the frame was written at.
template <size_t NS, size_t NF>
void read_sets(const char* name, const uint8_t* frame, const kvllite_dump_header_t* header, void* state,
               const Rec (&small)[NS], const Rec (&full)[NF], uint32_t index, uint32_t frame_len) {
  if (state == nullptr) return;
  // Both sets are joined into one table so that a single reader call covers them: 12 rows for
  // preprocessing, 6 for either postprocessing.
  Rec rows[NS + NF];
  size_t n = 0;
  for (const Rec& r : small) rows[n++] = r;
  for (const Rec& r : full) rows[n++] = r;
  // The call's index goes into the reader, which is why the index of 0 in the rows does not
  // matter.
  const kvllite_dump_reader_t reader{name, KVLLITE_READER_STAGE, static_cast<int32_t>(index), false, false};
  kvllite_stage_read_set_with(reader, frame, header, frame_len, state, rows, n);
}

uint32_t size_of(uint32_t level, uint32_t small, uint32_t full) {
  // Full is tested first because its figure already contains the small records; adding the two
  // would count those twice.
  if (kvllite_v3_dump_full(level)) return full;
  if (kvllite_v3_dump_small(level)) return small;
  return 0u;
}

// ---- preprocessing chain -------------------------------------------------------------
void run_pre(kvllite_cmn_t* cmn, kvllite_preproc_v3_state_t* s, void** in, kvllite_preproc_v3_out_t* o,
             kvllite_flow_info_t* flow, bool init) {
  // The common-record slot of the input table is not used by this chain; the adaptors get that
  // record through the cmn argument.
  void* const flow_words = in[KVL_V3PI_FLOW];
  void* const ae_seg = in[KVL_V3PI_AE];
  void* const crop_seg = in[KVL_V3PI_CROP];
  void* const stat_seg = in[KVL_V3PI_STAT];
  {
    // The pointer tables are locals of each block and end with it, so an adaptor may use them only
    // during its call.
    void* bi[1] = {flow_words};
    void* bo[1] = {&o->common};
    (init ? adaptor_common_init : adaptor_common_action_normal)(cmn, s->common, bi, bo, flow);
  }
  {
    void* bi[1] = {ae_seg};
    void* bo[1] = {&o->ae};
    (init ? adaptor_ae_init : adaptor_ae_action_normal)(cmn, s->ae, bi, bo, flow);
  }
  {
    void* bi[2] = {in[KVL_V3PI_AEPIPE], in[KVL_V3PI_LTMPIPE]};
    void* bo[1] = {&o->pipe};
    (init ? adaptor_pipe_init : adaptor_pipe_calc)(cmn, s->pipe, bi, bo, flow);
  }
  {
    // Statistics take the common, exposure and pipe results from the output area, so those three
    // adaptors must have run before this in the same pass.
    void* bi[4] = {stat_seg, &o->common, &o->ae, &o->pipe};
    void* bo[1] = {&o->stat};
    (init ? adaptor_stat_init : adaptor_stat_action_normal)(cmn, s->stat, bi, bo, flow);
  }
  {
    // No other adaptor in this chain is handed the crop result through its input table; it is left
    // in the output area.
    void* bi[1] = {crop_seg};
    void* bo[1] = {&o->crop};
    (init ? adaptor_crop_init : adaptor_crop_action_normal)(cmn, s->crop, bi, bo, flow);
  }
  {
    // Metering comes last since it also needs the statistics result, which itself depends on the
    // three before it.
    void* bi[4] = {&o->common, &o->ae, &o->pipe, &o->stat};
    void* bo[1] = {&o->metering};
    (init ? kvllite_init_metering : kvllite_calc_metering)(cmn, &s->metering, bi, bo, flow);
  }
}

// ---- postprocessing ----------------------------------------------------------------
void run_post_kvl(kvllite_cmn_t* cmn, kvllite_postproc_v3_state_t* s, void** in, void** out, kvllite_flow_info_t* flow,
                  bool init) {
  {
    // The positions follow the adaptor's own input order, not the order of the enum, so entries
    // can't be rearranged to match the table.
    void* const bi[8] = {in[KVL_V3QI_CROP_SEG], in[KVL_V3QI_STAT],   in[KVL_V3QI_METERING], in[KVL_V3QI_KC_TPF],
                         in[KVL_V3QI_CAE],      in[KVL_V3QI_AITONE], in[KVL_V3QI_NORMAL],   in[KVL_V3QI_TPF]};
    // Slot 1 takes the register record and slot 3 the gain record, which the exif step below picks
    // up again.
    void* const bo[2] = {out[1], out[3]};
    (init ? adaptor_reg_init : adaptor_reg_calc)(cmn, &s->kvl.reg, bi, bo, flow);
  }
  {
    void* const bi[2] = {in[KVL_V3QI_CAE], in[KVL_V3QI_PIPE]};
    void* const bo[1] = {out[0]};
    (init ? adaptor_sipl_init : adaptor_sipl_calc)(cmn, s->spline, bi, bo, flow);
  }
  {
    // The last entry is an output of the register adaptor, so exif has to stay after it. With the
    // order swapped it would work on the gain record of an earlier call.
    void* const bi[9] = {in[KVL_V3QI_AE],       in[KVL_V3QI_METERING],  in[KVL_V3QI_PIPE],
                         in[KVL_V3QI_CROP_SEG], in[KVL_V3QI_KC_TARGET], in[KVL_V3QI_CAE],
                         in[KVL_V3QI_NORMAL],   in[KVL_V3QI_CAE_STAT],  out[3]};
    void* const bo[1] = {out[2]};
    (init ? adaptor_exif_init : adaptor_exif_calc)(cmn, s->exif, bi, bo, flow);
  }
}

void run_post_tcy(kvllite_cmn_t* cmn, kvllite_postproc_v3_state_t* s, void** in, void** out, kvllite_flow_info_t* flow,
                  bool init) {
  {
    // TCY has its own enum with other values: the CAE slot is 7 here but 8 in the KVL table.
    // Mixing the two enums would compile and silently pick the wrong pointer.
    void* const bi[2] = {in[KVL_V3TI_KC_TPF], in[KVL_V3TI_CAE]};
    // These slots hold the curve and its copy, which moves exif from slot 2 in KVL to slot 3 here.
    void* const bo[2] = {out[1], out[2]};
    (init ? adaptor_tcy_init : adaptor_tcy_calc)(cmn, &s->tcy.tcy, bi, bo, flow);
  }
  {
    void* const bi[2] = {in[KVL_V3TI_CAE], in[KVL_V3TI_PIPE]};
    void* const bo[1] = {out[0]};
    (init ? adaptor_sipl_init : adaptor_sipl_calc)(cmn, s->spline, bi, bo, flow);
  }
  {
    // The TCY exif has no gain record: its slot stays null.
    void* const bi[9] = {in[KVL_V3TI_AE],       in[KVL_V3TI_METERING],  in[KVL_V3TI_PIPE],
                         in[KVL_V3TI_CROP_SEG], in[KVL_V3TI_KC_TARGET], in[KVL_V3TI_CAE],
                         in[KVL_V3TI_NORMAL],   in[KVL_V3TI_CAE_STAT],  nullptr};
    void* const bo[1] = {out[3]};
    (init ? adaptor_exif_init : adaptor_exif_calc)(cmn, s->exif, bi, bo, flow);
  }
}

}  // namespace

void kvllite_preproc_v3_init(kvllite_cmn_t* cmn, kvllite_preproc_v3_state_t* state, void** in,
                             kvllite_preproc_v3_out_t* out, kvllite_flow_info_t* flow) {
  // Only the table pointers are checked; their entries go to the adaptors as they are, so the
  // caller must have filled them.
  if (state == nullptr || in == nullptr || out == nullptr) return;
  run_pre(cmn, state, in, out, flow, true);
}

void kvllite_preproc_v3_calc(kvllite_cmn_t* cmn, kvllite_preproc_v3_state_t* state, void** in,
                             kvllite_preproc_v3_out_t* out, kvllite_flow_info_t* flow) {
  if (state == nullptr || in == nullptr || out == nullptr) return;
  // The banner pair starts after the null check, so a refused call produces neither half. Init
  // runs without banners.
  KVL_BANNER_BEGIN();
  run_pre(cmn, state, in, out, flow, false);
  KVL_BANNER_END();
}

uint8_t* kvllite_preproc_v3_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_preproc_v3_state_t* state,
                                          uint32_t dump_level, uint32_t index) {
  return write_sets(pos, end, state, kPreSmall, kPreFull, dump_level, index);
}

// The function's own name is passed on as the reader's name, so each stage reads under a name of
// its own.
void kvllite_preproc_v3_get_dump_data(void* /*context*/, const uint8_t* frame, const kvllite_dump_header_t* header,
                                      kvllite_preproc_v3_state_t* state, uint32_t index, uint32_t frame_len) {
  read_sets(__func__, frame, header, state, kPreSmall, kPreFull, index, frame_len);
}

uint32_t kvllite_preproc_v3_get_dump_size(uint32_t dump_level) {
  return size_of(dump_level, KVLLITE_V3_PRE_DUMP_SMALL, KVLLITE_V3_PRE_DUMP_FULL);
}

// The KVL and TCY adaptor states share a union, so a state set up here must stay with the KVL calc
// and dump functions.
void kvllite_postproc_v3_init(kvllite_cmn_t* cmn, kvllite_postproc_v3_state_t* state, void** in, void** out,
                              kvllite_flow_info_t* flow) {
  if (state == nullptr || in == nullptr || out == nullptr) return;
  run_post_kvl(cmn, state, in, out, flow, true);
}

void kvllite_postproc_v3_calc(kvllite_cmn_t* cmn, kvllite_postproc_v3_state_t* state, void** in, void** out,
                              kvllite_flow_info_t* flow) {
  if (state == nullptr || in == nullptr || out == nullptr) return;
  KVL_BANNER_BEGIN();
  run_post_kvl(cmn, state, in, out, flow, false);
  KVL_BANNER_END();
}

uint8_t* kvllite_postproc_v3_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_postproc_v3_state_t* state,
                                           uint32_t dump_level, uint32_t index) {
  return write_sets(pos, end, state, kKvlSmall, kKvlFull, dump_level, index);
}

void kvllite_postproc_v3_get_dump_data(void* /*context*/, const uint8_t* frame, const kvllite_dump_header_t* header,
                                       kvllite_postproc_v3_state_t* state, uint32_t index, uint32_t frame_len) {
  read_sets(__func__, frame, header, state, kKvlSmall, kKvlFull, index, frame_len);
}

uint32_t kvllite_postproc_v3_get_dump_size(uint32_t dump_level) {
  return size_of(dump_level, KVLLITE_V3_POST_DUMP_SMALL, KVLLITE_V3_POST_DUMP_FULL);
}

// Sets up the TCY member of the union and overwrites what a KVL init left there; spline and exif
// lie outside it but are set up again too.
void kvllite_postproc_v3_tcy_init(kvllite_cmn_t* cmn, kvllite_postproc_v3_state_t* state, void** in, void** out,
                                  kvllite_flow_info_t* flow) {
  if (state == nullptr || in == nullptr || out == nullptr) return;
  run_post_tcy(cmn, state, in, out, flow, true);
}

void kvllite_postproc_v3_tcy_calc(kvllite_cmn_t* cmn, kvllite_postproc_v3_state_t* state, void** in, void** out,
                                  kvllite_flow_info_t* flow) {
  if (state == nullptr || in == nullptr || out == nullptr) return;
  KVL_BANNER_BEGIN();
  run_post_tcy(cmn, state, in, out, flow, false);
  KVL_BANNER_END();
}

// Writes 136 bytes of adaptor state where the KVL version writes 14,328; the rest of the union is
// not dumped.
uint8_t* kvllite_postproc_v3_tcy_set_dump_data(uint8_t* pos, const uint8_t* end,
                                               const kvllite_postproc_v3_state_t* state, uint32_t dump_level,
                                               uint32_t index) {
  return write_sets(pos, end, state, kTcySmall, kTcyFull, dump_level, index);
}

void kvllite_postproc_v3_tcy_get_dump_data(void* /*context*/, const uint8_t* frame, const kvllite_dump_header_t* header,
                                           kvllite_postproc_v3_state_t* state, uint32_t index, uint32_t frame_len) {
  read_sets(__func__, frame, header, state, kTcySmall, kTcyFull, index, frame_len);
}

// Gives 48 bytes for a small level, 228 for a full one and 0 for a level with neither.
uint32_t kvllite_postproc_v3_tcy_get_dump_size(uint32_t dump_level) {
  return size_of(dump_level, KVLLITE_V3_TCY_DUMP_SMALL, KVLLITE_V3_TCY_DUMP_FULL);
}
