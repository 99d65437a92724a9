/*
 * Puts one dumped frame back into live objects so that the call can be run again. A slot is
 * located and checked first, then walked record by record, and a table for the frame's kind maps
 * each tag to a byte range of the destination or to a pointer held there. The controllers' readers
 * then go over the same slot for their own records. Pipe and tuning sizes are saved before the
 * walk, because the walk overwrites them. Content records use the pointer and size found when they
 * are met, so the record holding these has to come earlier in the frame for its values to count.
 */
#include "dump/dump_replay.h"

#include <cstddef>
#include <cstring>

#include "core/cmn.h"
#include "core/item_ptr_fields.h"
#include "dump/if4_places.h"
#include "pipeline/dump_record.h"
#include "pipeline/pass_controllers.h"
#include "pipeline/v3_controller.h"
#include "platform/log.h"

namespace {

// Limit for one pipe content. The two combined record layouts below also reserve exactly this much
// per pipe, so a change here moves their offsets too.
constexpr uint32_t kPipeContentMax = 4096u;
constexpr uint32_t kLegacyBytes = 9492u;
// Layout of record 16: three planes of 432 bytes fill 0..1295, the AE pipe starts at 3 x 432 =
// 1296, the LTM pipe at 1296 + 4096 = 5392, and the face word at 5392 + 4096 = 9488. Its four
// bytes end the record at 9492, so these constants must change together.
constexpr uint32_t kLegacyPlane = 432u;
constexpr uint32_t kLegacyAePipe = 1296u;
constexpr uint32_t kLegacyLtmPipe = 5392u;
constexpr uint32_t kLegacyFaceWord = 9488u;
// The older family's record 16 holds just the two pipe contents back to back, 2 x 4096 bytes, with
// no planes or face word.
constexpr uint32_t kIf3PipeRecord = 8192u;
constexpr int kMaxPtrs = KVLLITE_DUMP_ROW_MAX_PTRS;
constexpr int kSimReplayedGroups = 1;  // the sim_use_hint word after use_dump_db

// ---- frame access ------------------------------------------------------------------
struct Slot {
  // Valid only after frame_slot returned true, since a late check can fail with some members
  // already filled.
  const uint8_t* p = nullptr;
  uint64_t size = 0;
  // Length of the struct header that precedes each payload, as the dump itself declares it. The
  // walker steps by this value and not by a compiled-in size.
  uint64_t hsize = 0;
  // Points into the dump buffer, not to a copy, so the buffer has to outlive the slot.
  const kvllite_dump_header_t* header = nullptr;
};

// The header comes from a file: every word is checked in 64 bits before a
// slot is computed from it.
bool frame_slot(const kvllite_cmn_t* cmn, const char* func, const kvllite_dump_buff_t* d, uint32_t k, Slot* s) {
  // The size test has to come before the cast result is read, or a buffer shorter than a header
  // would be read past its end.
  if (d == nullptr || d->buf == nullptr || d->size < KVLLITE_DUMP_HEADER_BYTES) return false;
  auto* hdr = reinterpret_cast<kvllite_dump_header_t*>(d->buf);
  const uint64_t size = static_cast<uint64_t>(d->size);
  // Frames count from 0, so with count 4 the last valid k is 3. The ring check runs first because
  // count means nothing in a header that failed it.
  if (!dump_ring_header_valid(hdr, size) || k >= hdr->count) {
    if (cmn != nullptr) {
      KVL_LOG("[%s][%u][%lu][%lu][%d] dump header does not fit its buffer or frame %u absent, nothing restored\n\n",
              func, static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
              static_cast<unsigned long>(cmn->mw_req_num), __LINE__, k);
    }
    return false;
  }
  s->p = dump_ring_slot_addr(hdr, size, k);
  s->size = dump_ring_slot_size(hdr, size, k);
  s->hsize = hdr->struct_header_size;
  s->header = hdr;
  // A struct header longer than the slot, or shorter than the record header the walker reads,
  // would put payloads in the wrong place. This exit is silent, unlike the one above.
  if (s->p == nullptr || s->hsize < KVLLITE_DUMP_RECORD_HEADER_BYTES || s->hsize > s->size) return false;
  return true;
}

using RecordView = kvllite_dump_record_view_t;

// Calls f for every record that lies whole inside the slot, through the one
// frame walker.
template <typename F>
void walk(const Slot& s, const kvllite_cmn_t* cmn, const char* func, const char* line_end, F f) {
  // The view given to f points at bytes of the slot, so f has to copy what it wants to keep beyond
  // the walk.
  kvllite_dump_walker_t w = kvllite_dump_walker(s.p, s.size, static_cast<uint32_t>(s.hsize));
  RecordView r;
  while (kvllite_dump_walker_next(&w, &r)) {
    // The log line is for tracing only; f runs for the record whether the gate is open or not.
    if (kvllite_log_gate_open() && cmn != nullptr) {
      KVL_PRINT_SLOT0("[%s][%u][%lu][%lu][%d] p_struct_header %p data_size %d type_tag %d index_tag %d\n%s", func,
                      static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
                      static_cast<unsigned long>(cmn->mw_req_num), __LINE__, static_cast<const void*>(r.at),
                      static_cast<int>(r.data_size), static_cast<int>(r.type_tag), static_cast<int>(r.index_tag),
                      line_end);
    }
    f(r);
  }
}

// The ptrs offsets count from dst, not from the start of the handle. Plain data passes none of
// them.
void restore(uint8_t* dst, uint32_t capacity, const uint8_t* payload, uint32_t data_size, const uint32_t* ptrs,
             int nptrs) {
  kvllite_dump_restore(dst, capacity, payload, data_size, ptrs, static_cast<uint32_t>(nptrs));
}

// A content record written through a live pointer, at most capacity bytes.
void through(const void* live, uint64_t capacity, const uint8_t* payload, uint32_t data_size) {
  // A null live pointer means the caller gave no buffer for this content, so the record is dropped
  // without an error.
  if (live == nullptr) return;
  // The handle's fields may point to const data, since a normal call only reads them; replay is
  // the one place that writes there, hence the const_cast.
  restore(static_cast<uint8_t*>(const_cast<void*>(live)), static_cast<uint32_t>(capacity), payload, data_size,
          nullptr, 0);
}

// A pipe content goes only as far as the restored size field, 4,096 bytes,
// and the live buffer's own size before the restore when that was given.
uint64_t pipe_cap(int32_t restored_size, int32_t live_size_before) {
  // Worked cases: restored 3,000 with live 2,000 gives 2,000; restored 5,000 with live 8,000 gives
  // 4,096; restored 0 gives 0, whatever the live size.
  uint64_t cap = kPipeContentMax;
  if (restored_size <= 0) return 0u;
  if (static_cast<uint64_t>(restored_size) < cap) cap = static_cast<uint64_t>(restored_size);
  // A live size of 0 or less counts as not given and sets no limit, so restored 1,000 with live 0
  // gives 1,000.
  if (live_size_before > 0 && static_cast<uint64_t>(live_size_before) < cap) {
    cap = static_cast<uint64_t>(live_size_before);
  }
  return cap;
}

// Bytes of an older-family tuning array of the smaller of two declared word
// counts, at most the layout's words.
uint64_t tuning_array_bytes(int32_t words_a, int32_t words_b) {
  // Words of 100 and 60 give 240 bytes. Unlike in pipe_cap, a count of 0 or less on either side
  // yields 0, so nothing is written.
  const int32_t w = words_a < words_b ? words_a : words_b;
  if (w <= 0) return 0u;
  return 4u * static_cast<uint64_t>(static_cast<uint32_t>(w) < KVLLITE_IF3_TUNING_WORDS ? static_cast<uint32_t>(w)
                                                                                         : KVLLITE_IF3_TUNING_WORDS);
}

// ---- newer family ---------------------------------------------------------------------
enum class Kind : uint8_t { field, through, pipe, legacy };

// Maps one record tag to its destination. The kind decides how offset is read: as the destination
// itself, or as the place of a pointer that has to be followed. Legacy rows use neither offset nor
// capacity, as legacy_16 knows its own layout.
struct Row {
  uint32_t tag;
  Kind kind;
  uint32_t offset;    // field: place in the handle; through/pipe: the pointer's place in the handle
  uint32_t capacity;  // bytes
  int nptrs;
  uint32_t ptrs[kMaxPtrs];  // pointer fields of a field record, relative to it
};

using H = kvllite_if4_places_t;
#define HOFF(m) static_cast<uint32_t>(offsetof(H, m))

// A record restored in place whose pointer fields keep their live values:
// the fields are those of the record's one pointer-field table.
template <typename T>
constexpr Row pointer_row(uint32_t tag, uint32_t offset) {
  // Stops the build when a record type gains more pointer fields than a row can hold, which would
  // otherwise leave some of them without protection.
  static_assert(kvllite_record_ptrs<T>::count <= kMaxPtrs);
  Row r{tag, Kind::field, offset, static_cast<uint32_t>(sizeof(T)), static_cast<int>(kvllite_record_ptrs<T>::count), {}};
  for (std::size_t i = 0; i < kvllite_record_ptrs<T>::count; ++i) r.ptrs[i] = kvllite_record_ptrs<T>::offsets[i];
  return r;
}

// Rows for frames with a controller tag from 3 up to KVLLITE_CTRL_TAG_MAX. Tags must stay unique
// within the table, because the lookup takes the last match. The pipe rows 214 and 215 give the
// offset of the whole pipe item, which works only while the pointer is that item's first member.
constexpr Row kDipRows[] = {
    {1u, Kind::field, HOFF(calcdip_in_fd), 1988u, 0, {}},
    {2u, Kind::field, HOFF(calcdip_in_db), 76u, 0, {}},
    {3u, Kind::field, HOFF(calcdip_in_crop), 164u, 0, {}},
    {9u, Kind::field, HOFF(calcdip_in_flow), 176u, 0, {}},
    {10u, Kind::field, HOFF(calcdip_in_ae), 904u, 0, {}},
    pointer_row<kvllite_if4_stat_t>(11u, HOFF(calcdip_in_stat)),
    pointer_row<kvllite_if4_aiseg_t>(12u, HOFF(calcdip_in_aiseg)),
    pointer_row<kvllite_if4_aepipe_item_t>(13u, HOFF(calcdip_in_aepipe)),
    pointer_row<kvllite_if4_ltmpipe_item_t>(14u, HOFF(calcdip_in_ltmpipe)),
    pointer_row<kvllite_if4_lut_t>(15u, HOFF(calcdip_in_lut)),
    {16u, Kind::legacy, 0u, kLegacyBytes, 0, {}},
    {17u, Kind::through, HOFF(calcdip_in_stat.kvlsho), 516u, 0, {}},
    {18u, Kind::through, HOFF(calcdip_in_stat.kvlsbo), 2592u, 0, {}},
    {19u, Kind::through, HOFF(calcdip_in_stat.kvlsyo), 284u, 0, {}},
    {20u, Kind::through, HOFF(calcdip_in_stat.kvlso), 693600u, 0, {}},
    {21u, Kind::through, HOFF(calcdip_in_aiseg.labelmap), 409600u, 0, {}},
    {22u, Kind::through, HOFF(calcdip_in_aiseg.cvmap_p), 409600u, 0, {}},
    pointer_row<kvllite_reg_out_t>(23u, HOFF(calcdip_out_kvlreg)),
    {24u, Kind::through, HOFF(calcdip_out_kvlreg.reg), 32520u, 0, {}},
    pointer_row<kvllite_reg_out_t>(25u, HOFF(calcdip_out_dwgreg)),
    {26u, Kind::through, HOFF(calcdip_out_dwgreg.reg), 1388u, 0, {}},
    pointer_row<kvllite_reg_out_t>(27u, HOFF(calcdip_out_racreg)),
    {28u, Kind::through, HOFF(calcdip_out_racreg.reg), 76u, 0, {}},
    pointer_row<kvllite_reg_out_t>(29u, HOFF(calcdip_out_prereg)),
    {30u, Kind::through, HOFF(calcdip_out_prereg.reg), 44u, 0, {}},
    {31u, Kind::field, HOFF(calcdip_out_gain), 3676u, 0, {}},
    {32u, Kind::field, HOFF(calcdip_out_custgain), 8u, 0, {}},
    {33u, Kind::field, HOFF(calcdip_out_kvlgain), 4u, 0, {}},
    {34u, Kind::field, HOFF(calcdip_out_exif), 1296u, 0, {}},
    {204u, Kind::field, HOFF(param_aice), 4676u, 0, {}},
    {205u, Kind::field, HOFF(param_aitm), 580u, 0, {}},
    {206u, Kind::field, HOFF(param_flow), 116u, 0, {}},
    {207u, Kind::field, HOFF(param_kc2), 1152u, 0, {}},
    {208u, Kind::field, HOFF(param_global), 248u, 0, {}},
    {209u, Kind::field, HOFF(param_local), 5836u, 0, {}},
    {210u, Kind::field, HOFF(param_face), 2740u, 0, {}},
    {214u, Kind::pipe, HOFF(calcdip_in_aepipe), kPipeContentMax, 0, {}},
    {215u, Kind::pipe, HOFF(calcdip_in_ltmpipe), kPipeContentMax, 0, {}},
    {218u, Kind::field, HOFF(calcdip_in_custom), 2080u, 0, {}},
    {219u, Kind::through, HOFF(calcdip_in_stat.rsv48), 2040u, 0, {}},
    {220u, Kind::through, HOFF(calcdip_in_stat.csmcsd2o_yuv_statistics), 8u, 0, {}},
    {254u, Kind::through, HOFF(calcdip_in_lut.tables.pTGGM_LUT), 1024u, 0, {}},
    {255u, Kind::through, HOFF(calcdip_in_lut.tables.pTGGM_END_VAR), 4u, 0, {}},
    {256u, Kind::through, HOFF(calcdip_in_lut.tables.pTIGGM_LUT), 1024u, 0, {}},
    {257u, Kind::through, HOFF(calcdip_in_lut.tables.p_end_rsv40), 4u, 0, {}},
    {258u, Kind::through, HOFF(calcdip_in_lut.tables.pP1TGGM_LUT), 1024u, 0, {}},
    {259u, Kind::through, HOFF(calcdip_in_lut.tables.p_end_rsv48), 4u, 0, {}},
    {260u, Kind::through, HOFF(calcdip_in_lut.tables.pTCC_LUT), 1024u, 0, {}},
    {261u, Kind::through, HOFF(calcdip_in_lut.tables.pTCC_END_VAR), 4u, 0, {}},
    {262u, Kind::through, HOFF(calcdip_in_lut.tables.pPF_TARGET_LUT), 1024u, 0, {}},
};

// Rows for the two TRAW controller tags. The same tag can land elsewhere than in the table above:
// tag 3 goes to calctraw_in_crop2 here and to calcdip_in_crop there, while the groups 204 to 210
// share their places in both.
constexpr Row kTrawRows[] = {
    {0u, Kind::field, HOFF(calctraw_in_flow), 32u, 0, {}},
    {1u, Kind::field, HOFF(calctraw_in_fd), 1988u, 0, {}},
    {2u, Kind::field, HOFF(calctraw_in_db), 76u, 0, {}},
    {3u, Kind::field, HOFF(calctraw_in_crop2), 164u, 0, {}},
    {4u, Kind::field, HOFF(calctraw_in_crop), 164u, 0, {}},
    pointer_row<kvllite_reg_out_t>(5u, HOFF(calctraw_out_kvlsreg)),
    {6u, Kind::through, HOFF(calctraw_out_kvlsreg.reg), 452u, 0, {}},
    pointer_row<kvllite_reg_out_t>(7u, HOFF(calctraw_out_smprereg)),
    {8u, Kind::through, HOFF(calctraw_out_smprereg.reg), 12u, 0, {}},
    {204u, Kind::field, HOFF(param_aice), 4676u, 0, {}},
    {205u, Kind::field, HOFF(param_aitm), 580u, 0, {}},
    {206u, Kind::field, HOFF(param_flow), 116u, 0, {}},
    {207u, Kind::field, HOFF(param_kc2), 1152u, 0, {}},
    {208u, Kind::field, HOFF(param_global), 248u, 0, {}},
    {209u, Kind::field, HOFF(param_local), 5836u, 0, {}},
    {210u, Kind::field, HOFF(param_face), 2740u, 0, {}},
};
#undef HOFF

// Reads a pointer field of whatever pointee type by its offset. memcpy avoids reading it through a
// mismatched pointer type.
const void* pointer_at(const H* h, uint32_t offset) {
  const void* p = nullptr;
  std::memcpy(&p, reinterpret_cast<const uint8_t*>(h) + offset, sizeof(p));
  return p;
}

// Pipe sizes the caller's buffers had before the walk. Records 13 and 14 replace the size fields
// with the dumped ones, which say nothing about how large the live buffers are.
struct PipeSizes {
  int32_t ae_before;
  int32_t ltm_before;
};

// Splits the combined record 16 over the dip0 block and the two pipes. Each destination is tested
// on its own, so a missing dip0 block does not keep the pipes from being restored.
void legacy_16(H* h, const RecordView& r, const PipeSizes& before) {
  // One buffer per thread keeps more than 9 KB off the stack. It survives between calls, so the
  // memset is needed: a short record then yields zeros in its missing part and not bytes of the
  // previous one.
  static thread_local uint8_t area[kLegacyBytes];
  std::memset(area, 0, sizeof(area));
  std::memcpy(area, r.payload, r.data_size < kLegacyBytes ? r.data_size : kLegacyBytes);
  if (h->p_dip0_ctrl != nullptr) {
    kvllite_prepro_aiseg_t& seg = h->p_dip0_ctrl->aiseg;
    std::memcpy(seg.portrait_conf, area, kLegacyPlane);
    std::memcpy(seg.sky_conf, area + kLegacyPlane, kLegacyPlane);
    std::memcpy(seg.plant_conf, area + 2u * kLegacyPlane, kLegacyPlane);
    std::memcpy(&h->p_dip0_ctrl->fd.face_v, area + kLegacyFaceWord, sizeof(int32_t));
  } else {
    KVL_LOGC(&h->cmn, "legacy record without a dip0 block: planes and face word skipped\n\n");
  }
  // References to the live items, so a pointer or size that an earlier record 13 or 14 restored is
  // already seen here.
  const kvllite_if4_aepipe_item_t& ae = h->calcdip_in_aepipe;
  const kvllite_if4_ltmpipe_item_t& ltm = h->calcdip_in_ltmpipe;
  if (ae.pipe == nullptr) {
    KVL_LOGC(&h->cmn, "Error: aepipe.ptr is null\n\n");
  } else {
    // The data size is the full 4,096 because area holds that much for each pipe even when the
    // record was short; pipe_cap alone decides how much is written.
    through(ae.pipe, pipe_cap(ae.size, before.ae_before), area + kLegacyAePipe, kPipeContentMax);
  }
  if (ltm.pipe == nullptr) {
    KVL_LOGC(&h->cmn, "Error: ltmpipe.ptr is null\n\n");
  } else {
    through(ltm.pipe, pipe_cap(ltm.size, before.ltm_before), area + kLegacyLtmPipe, kPipeContentMax);
  }
}

template <size_t N>
void restore_handle(H* h, const Slot& s, const Row (&rows)[N]) {
  // Must stay ahead of the walk; taken later, these would be the dumped sizes and the limit of the
  // live buffers would be lost.
  const PipeSizes before{h->calcdip_in_aepipe.size, h->calcdip_in_ltmpipe.size};
  auto* base = reinterpret_cast<uint8_t*>(h);
  walk(s, &h->cmn, "kvllite_if4_get_dump_data", "", [&](const RecordView& r) {
    const Row* row = nullptr;
    for (const Row& x : rows) {
      if (x.tag == r.type_tag) row = &x;
    }
    // The controllers' own records sit in the same slot and are visited too, so a tag without a
    // row is normal. It is skipped, and the walk goes on with the next record.
    if (row == nullptr) {
      KVL_LOGC(&h->cmn, "type_tag unrecognized by handle\n");
      return;
    }
    switch (row->kind) {
      case Kind::field:
        restore(base + row->offset, row->capacity, r.payload, r.data_size, row->ptrs, row->nptrs);
        // Restored groups must not be replaced by the database's groups.
        if (r.type_tag >= 204u && r.type_tag <= 210u) h->cmn.sim_use_hint[kSimReplayedGroups] = 1u;
        break;
      case Kind::through:
        // The pointer is read now and not before the walk. If record 11 carried a null kvlso, the
        // field is null by this point and record 20 writes nothing.
        through(pointer_at(h, row->offset), row->capacity, r.payload, r.data_size);
        break;
      case Kind::pipe: {
        const bool ae = r.type_tag == 214u;
        // The current size field, which holds the dumped value once record 13 or 14 has been
        // restored. Together with the saved size it gives the smaller limit.
        const int32_t size = ae ? h->calcdip_in_aepipe.size : h->calcdip_in_ltmpipe.size;
        through(pointer_at(h, row->offset), pipe_cap(size, ae ? before.ae_before : before.ltm_before), r.payload,
                r.data_size);
        break;
      }
      case Kind::legacy:
        legacy_16(h, r, before);
        break;
    }
  });
}

// ---- older family ---------------------------------------------------------------------
struct If3Row {
  uint32_t tag;
  bool in_record;  // byte range of the input (else of the output)
  uint32_t offset;
  uint32_t bytes;
  int nptrs;
  uint32_t ptrs[4];
};

// Ranges are raw byte offsets into the caller's input or output record and follow one another
// without gaps: tag 9 starts at 16 and is 36 long, so tag 10 starts at 52. A changed field size
// shifts each later row of the same record.
constexpr If3Row kKvlRows[] = {
    {2u, true, 0u, 16u, 1, {0u}},     {9u, true, 16u, 36u, 0, {}},       {10u, true, 52u, 68u, 0, {}},
    {3u, true, 120u, 120u, 0, {}},    {11u, true, 240u, 48u, 4, {0u, 8u, 16u, 24u}},
    {13u, true, 288u, 16u, 1, {0u}},  {14u, true, 304u, 16u, 1, {0u}},   {193u, false, 0u, 220u, 0, {}},
    {23u, false, 220u, 30216u, 0, {}}, {34u, false, 30436u, 620u, 0, {}}, {31u, false, 31056u, 1620u, 0, {}},
};
// The TCY input has no rows for tags 3 and 11, so its pipes start at 120 where the KVL ones start
// at 288. Tag 23 holds 256 bytes here against 30,216 there.
constexpr If3Row kTcyRows[] = {
    {2u, true, 0u, 16u, 1, {0u}},    {9u, true, 16u, 36u, 0, {}},     {10u, true, 52u, 68u, 0, {}},
    {13u, true, 120u, 16u, 1, {0u}}, {14u, true, 136u, 16u, 1, {0u}}, {193u, false, 0u, 220u, 0, {}},
    {23u, false, 220u, 256u, 0, {}}, {25u, false, 476u, 256u, 0, {}}, {34u, false, 732u, 620u, 0, {}},
};
// Spot checks that tie the hand-written offsets to the real structs; fields not named here are not
// checked.
static_assert(offsetof(kvllite_if3_kvl_in_t, stat) == 240 && offsetof(kvllite_if3_kvl_in_t, ltm_pipe) == 304);
static_assert(offsetof(kvllite_if3_tcy_in_t, ae_pipe) == 120 && offsetof(kvllite_if3_tcy_out_t, exif) == 732);

// Same scheme as legacy_16 with only the pipes: AE in the first 4,096 bytes, LTM in the second. A
// record of 5,000 bytes leaves the last 3,192 as zeros.
void if3_pipes(kvllite_cmn_t* cmn, const RecordView& r, const kvllite_if3_pipe_in_t& ae,
               const kvllite_if3_pipe_in_t& ltm, const PipeSizes& before) {
  static thread_local uint8_t area[kIf3PipeRecord];
  std::memset(area, 0, sizeof(area));
  std::memcpy(area, r.payload, r.data_size < kIf3PipeRecord ? r.data_size : kIf3PipeRecord);
  if (ae.pipe == nullptr) {
    KVL_LOGC(cmn, "Error: aepipe.ptr is null\n\n");
  } else {
    through(ae.pipe, pipe_cap(ae.size, before.ae_before), area, kPipeContentMax);
  }
  if (ltm.pipe == nullptr) {
    KVL_LOGC(cmn, "Error: ltmpipe.ptr is null\n\n");
  } else {
    through(ltm.pipe, pipe_cap(ltm.size, before.ltm_before), area + kPipeContentMax, kPipeContentMax);
  }
}

// Shared by the KVL and TCY entry points, which differ in record types, row table and handle
// version. On true, s holds the checked slot for the controllers' readers; on false neither in nor
// out has been written.
template <typename In, typename Out, size_t N>
bool if3_restore(kvllite_cmn_t* cmn, const char* func, const kvllite_dump_buff_t* desc, uint32_t handle_ver, In* in,
                 Out* out, uint32_t k, const If3Row (&rows)[N], const kvllite_if3_stat_in_t* stat, Slot* s) {
  if (cmn == nullptr || in == nullptr || out == nullptr) return false;
  if (!frame_slot(cmn, func, desc, k, s)) return false;
  // The rows are bare offsets, so a frame of the other kind would be written over the wrong
  // fields. The kind is therefore compared before the first record is touched.
  if (s->header->isp_gen != KVLLITE_DUMP_ISP_GEN_IF3 || s->header->handle_ver != handle_ver) {
    KVL_LOG("[%s][%u][%lu][%lu][%d] dump of isp_gen %u handle_ver %u is not this kind's, nothing restored\n\n", func,
            static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
            static_cast<unsigned long>(cmn->mw_req_num), __LINE__, s->header->isp_gen, s->header->handle_ver);
    return false;
  }
  const PipeSizes before{in->ae_pipe.size, in->ltm_pipe.size};
  // Saved for the same reason as the pipe sizes: the dumped word count may be larger than the
  // caller's array.
  const int32_t tuning_words_before = in->tuning.param_size;
  auto* in_b = reinterpret_cast<uint8_t*>(in);
  auto* out_b = reinterpret_cast<uint8_t*>(out);
  walk(*s, cmn, func, "\n", [&](const RecordView& r) {
    for (const If3Row& x : rows) {
      if (x.tag != r.type_tag) continue;
      restore((x.in_record ? in_b : out_b) + x.offset, x.bytes, r.payload, r.data_size, x.ptrs, x.nptrs);
      // Leaves the lambda for this record only; the walk continues with the next one.
      return;
    }
    switch (r.type_tag) {
      case 16u:
        if3_pipes(cmn, r, in->ae_pipe, in->ltm_pipe, before);
        return;
      case 192u:
        // The live array holds its declared words only (before and after
        // the tuning record's own restore), at most the layout's 8,192.
        through(in->tuning.param_arr, tuning_array_bytes(tuning_words_before, in->tuning.param_size), r.payload,
                r.data_size);
        return;
      case 17u:
      case 18u:
      case 19u:
      case 20u:
        // With a null stat, as TCY passes, tags 17 to 20 break out to the log line below and are
        // treated like unknown tags.
        if (stat != nullptr) {
          const void* p = r.type_tag == 17u   ? stat->kvlsho
                          : r.type_tag == 18u ? stat->kvlsbo
                          : r.type_tag == 19u ? stat->kvlsyo
                                              : stat->kvlso;
          const uint32_t cap = r.type_tag == 17u ? 516u : r.type_tag == 18u ? 2592u : r.type_tag == 19u ? 284u : 693600u;
          through(p, cap, r.payload, r.data_size);
          return;
        }
        break;
      default:
        break;
    }
    KVL_LOGC(cmn, "type_tag unrecognized by handle\n\n");
  });
  // True means the frame was accepted and walked, not that each record found a place.
  return true;
}

}  // namespace

void kvllite_if4_get_dump_data(const kvllite_dump_buff_t* desc, kvllite_if4_places_t* h, uint32_t k) {
  if (h == nullptr) return;
  Slot s;
  if (!frame_slot(&h->cmn, __func__, desc, k, &s)) return;
  const kvllite_dump_header_t* hdr = s.header;
  KVL_LOGS("struct_header_size %u, dump_level %d\n", hdr->struct_header_size, static_cast<int>(hdr->dump_level));
  KVL_LOGS("dump cb_ver:v%u, dll cb_ver:v%u\n", hdr->cb_ver, KVLLITE_REVISION);
  // A frame from a newer revision only draws a warning; the restore still goes on.
  if (hdr->cb_ver > KVLLITE_REVISION) {
    KVL_LOGS("[Warning!!!] dll_ver is too old! please update kvllite.dll to ensure correctness.\n");
  }
  const uint32_t tag = hdr->controller_ver;
  const uint32_t len = static_cast<uint32_t>(s.size);
  // The controller tag picks the row table here and the controller reader further down, so a new
  // tag needs a place in both.
  if (tag >= 3u && tag <= KVLLITE_CTRL_TAG_MAX) {
    restore_handle(h, s, kDipRows);
  } else if (tag == KVLLITE_CTRL_TAG_TRAW0 || tag == KVLLITE_CTRL_TAG_TRAW1) {
    restore_handle(h, s, kTrawRows);
  } else {
    KVL_LOGC(&h->cmn, "Warning: unrecognized controller tag %d\n\n", static_cast<int>(tag));
    KVL_LOGC(&h->cmn, "Warning: unrecognized controller tag %d\n\n", static_cast<int>(tag));
    return;
  }
  if (tag == KVLLITE_CTRL_TAG_TRAW0) {
    kvllite_if4_alg4_traw0_controller_get_dump_data(s.p, hdr, &h->traw0_ctrl, len);
    return;
  }
  if (tag == KVLLITE_CTRL_TAG_TRAW1) {
    kvllite_if4_alg4_traw1_controller_get_dump_data(s.p, hdr, &h->traw1_ctrl, len);
    return;
  }
  // A frame of these groups may come from either flow mode.
  if (tag <= 9u) {
    if (h->p_dip2_ctrl != nullptr) kvllite_if4_alg4_dip2_controller_get_dump_data(s.p, hdr, h->p_dip2_ctrl, len);
  } else if (tag <= 16u) {
    if (h->p_dip1_ctrl != nullptr) kvllite_if4_alg4_dip1_controller_get_dump_data(s.p, hdr, h->p_dip1_ctrl, len);
  } else {
    if (h->p_dip0_ctrl != nullptr) kvllite_if4_alg4_dip0_controller_get_dump_data(s.p, hdr, h->p_dip0_ctrl, len);
  }
  // Runs in addition to the reader chosen above, not in place of it, so both blocks are filled
  // from the frame when both are allocated.
  if (h->p_dip3_ctrl != nullptr) kvllite_if4_alg4_dip3_controller_get_dump_data(s.p, hdr, h->p_dip3_ctrl, len);
}

void kvllite_if3_get_dump_data(kvllite_cmn_t* cmn, const kvllite_dump_buff_t* desc, kvllite_v3_controller_t* ctrl,
                               kvllite_if3_kvl_in_t* in, kvllite_if3_kvl_out_t* out, uint32_t k) {
  // Tested before the restore, so a missing controller leaves the caller's input and output
  // untouched as well.
  if (ctrl == nullptr) return;
  Slot s;
  if (!if3_restore(cmn, __func__, desc, KVLLITE_IF3_HANDLE_TAG_KVL, in, out, k, kKvlRows, &in->stat, &s)) return;
  const uint32_t len = static_cast<uint32_t>(s.size);
  // Both instances read the same slot; the index 0 or 1 tells the reader which parameter set to
  // take. ctrl must therefore point to two elements.
  kvllite_controller_v3_get_dump_data(nullptr, s.p, s.header, &ctrl[0], 0u, len);
  kvllite_controller_v3_get_dump_data(nullptr, s.p, s.header, &ctrl[1], 1u, len);
}

void kvllite_if3_tcy_get_dump_data(kvllite_cmn_t* cmn, const kvllite_dump_buff_t* desc, kvllite_v3_controller_t* ctrl,
                                   kvllite_if3_tcy_in_t* in, kvllite_if3_tcy_out_t* out, uint32_t k) {
  if (ctrl == nullptr) return;
  Slot s;
  if (!if3_restore(cmn, __func__, desc, KVLLITE_IF3_HANDLE_TAG_TCY, in, out, k, kTcyRows,
                   static_cast<const kvllite_if3_stat_in_t*>(nullptr), &s)) {
    return;
  }
  const uint32_t len = static_cast<uint32_t>(s.size);
  // As for KVL, these run only after if3_restore has accepted the frame, because s is not usable
  // otherwise.
  kvllite_controller_v3_tcy_get_dump_data(nullptr, s.p, s.header, &ctrl[0], 0u, len);
  kvllite_controller_v3_tcy_get_dump_data(nullptr, s.p, s.header, &ctrl[1], 1u, len);
}
