/*
 * Saves pieces of a state struct as tagged records and restores them, driven by tables that name
 * each piece by tag, offset and size. Both writers run one loop that passes a cursor from record
 * to record and stops once it is null. The readers turn the table into walker rows and leave the
 * parsing of the frame to kvllite_dump_walk. Writing picks one set by level and dc flag, while
 * reading accepts the main and dc sets together, so a reader need not know which one was saved.
 */
#include "pipeline/stage_sets.h"

namespace {

// index null: every record under its row's index_tag.
uint8_t* write_rows(uint8_t* pos, const uint8_t* end, const void* base, const kvllite_stage_rec_t* recs, size_t n,
                    const uint32_t* index) {
  const uint8_t* b = static_cast<const uint8_t*>(base);
  // A null cursor ends the loop and is returned, so after a failed record nothing more is written
  // and the caller sees the failure.
  for (size_t i = 0; i < n && pos != nullptr; ++i) {
    const kvllite_stage_rec_t& r = recs[i];
    // With a null base the payload pointer is passed as null instead of as a small offset, while
    // the record keeps its full byte count.
    pos = huelite_set_dump_struct(pos, end, b != nullptr ? b + r.offset : nullptr, r.bytes, r.tag,
                                  index != nullptr ? *index : r.index);
  }
  return pos;
}

}  // namespace

uint8_t* kvllite_stage_write_set(uint8_t* pos, const uint8_t* end, const void* base, const kvllite_stage_rec_t* recs,
                                 size_t n) {
  return write_rows(pos, end, base, recs, n, nullptr);
}

uint8_t* kvllite_stage_write_set_indexed(uint8_t* pos, const uint8_t* end, const void* base,
                                         const kvllite_stage_rec_t* recs, size_t n, uint32_t index) {
  return write_rows(pos, end, base, recs, n, &index);
}

uint32_t kvllite_stage_read_set_with(const kvllite_dump_reader_t& reader, const uint8_t* frame,
                                     const kvllite_dump_header_t* header, uint32_t frame_len, void* base,
                                     const kvllite_stage_rec_t* recs, size_t n) {
  // The row array lives on the stack and limits a table to 48 rows; rows past that are not
  // restored.
  constexpr size_t kMaxRows = 48;
  kvllite_dump_row_t rows[kMaxRows];
  size_t count = 0;
  uint8_t* b = static_cast<uint8_t*>(base);
  for (size_t i = 0; i < n && count < kMaxRows; ++i) {
    const kvllite_stage_rec_t& r = recs[i];
    bool twice = false;
    // The scan covers the whole table and not just earlier rows, so both rows of a repeated tag
    // get a selector. Rows with indexes 0 and 5 under one tag get selectors 0 and 1; a tag found
    // once accepts any index.
    for (size_t j = 0; j < n; ++j) {
      if (j != i && recs[j].tag == r.tag) twice = true;
    }
    const int32_t sel = twice ? (r.index == 0u ? 0 : 1) : KVLLITE_DUMP_ANY_INDEX;
    // The row holds an address inside the state, so base must point at a real state here, unlike
    // in the writers.
    rows[count++] = kvllite_dump_row_ptrs(r.tag, b + r.offset, r.bytes, r.ptr_offsets, r.ptr_count, sel);
  }
  return kvllite_dump_walk(&reader, frame, header, frame_len, rows, count);
}

uint32_t kvllite_stage_read_set(const char* name, kvllite_dump_reader_kind_t kind, bool unsigned_line,
                                const uint8_t* frame, const kvllite_dump_header_t* header, uint32_t frame_len,
                                void* base, const kvllite_stage_rec_t* recs, size_t n, bool blank_after_unknown) {
  const kvllite_dump_reader_t reader{name, kind, KVLLITE_DUMP_ANY_INDEX, unsigned_line, false, blank_after_unknown};
  return kvllite_stage_read_set_with(reader, frame, header, frame_len, base, recs, n);
}

uint8_t* kvllite_stage_write_sets(uint8_t* pos, const uint8_t* end, const void* base, const kvllite_stage_sets_t& sets,
                                  uint32_t level, uint32_t dc) {
  const kvllite_stage_dump_rule_t rule = kvllite_stage_dump_rule(level);
  // Only bit 0 counts: dc = 3 selects the dc side, dc = 2 the main side. If the level selects
  // nothing, pos comes back unchanged, in step with a size of 0 from kvllite_stage_sets_bytes.
  if ((dc & 1u) != 0u) {
    if (rule.dc_all) return kvllite_stage_write_set(pos, end, base, sets.dc, sets.dc_n);
    return rule.dc_cg_only ? kvllite_stage_write_set(pos, end, base, sets.dc_small, sets.dc_small_n) : pos;
  }
  return rule.main_all ? kvllite_stage_write_set(pos, end, base, sets.main, sets.main_n) : pos;
}

uint32_t kvllite_stage_read_sets(const char* name, kvllite_dump_reader_kind_t kind, bool unsigned_line,
                                 const uint8_t* frame, const kvllite_dump_header_t* header, uint32_t frame_len,
                                 void* base, const kvllite_stage_sets_t& sets) {
  constexpr size_t kMaxRows = 48;
  kvllite_stage_rec_t all[kMaxRows];
  size_t n = 0;
  // Merging lets a tag used in both sets count as repeated, so its two rows need index 0 and a
  // nonzero index. The 48-row limit covers the sum: 30 main rows leave room for 18 dc rows.
  // dc_small is not added, so its record is restored only through a row in one of these sets.
  for (size_t i = 0; i < sets.main_n && n < kMaxRows; ++i) all[n++] = sets.main[i];
  for (size_t i = 0; i < sets.dc_n && n < kMaxRows; ++i) all[n++] = sets.dc[i];
  return kvllite_stage_read_set(name, kind, unsigned_line, frame, header, frame_len, base, all, n);
}
