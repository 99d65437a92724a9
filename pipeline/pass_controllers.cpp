/*
 * Moves the records of a controller block to and from a dump frame, driven by a table that gives
 * each record's offset, size, tag and index. Writing appends the records one after another and
 * passes the position along. Reading turns the same table into rows and lets the dump walker match
 * them against the frame, so one table serves both directions.
 */
#include "pipeline/pass_controllers.h"

#include "pipeline/controller_blocks.h"

// A null position, given or returned by a write, ends the loop and is what the caller gets back.
// With a null base each record is still passed on, with a null source but its own size, tag and
// index.
uint8_t* kvllite_stage_write_set(uint8_t* pos, const uint8_t* end, const void* base, const kvllite_stage_rec_t* recs,
                                 size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(base);
  for (size_t i = 0; i < n && pos != nullptr; ++i) {
    const kvllite_stage_rec_t& r = recs[i];
    pos = huelite_set_dump_struct(pos, end, b != nullptr ? b + r.offset : nullptr, r.bytes, r.tag, r.index);
  }
  return pos;
}

// With n of 0 the frame is still walked, without rows, and base may then be null; otherwise base
// must point at the block.
uint32_t kvllite_stage_read_set(const char* name, kvllite_dump_reader_kind_t kind, bool unsigned_line,
                                const uint8_t* frame, const kvllite_dump_header_t* header, uint32_t frame_len,
                                void* base, const kvllite_stage_rec_t* recs, size_t n) {
  // Records past the 48th get no row, so a longer table needs a larger limit.
  constexpr size_t kMaxRows = 48;
  kvllite_dump_row_t rows[kMaxRows];
  size_t count = 0;
  uint8_t* b = static_cast<uint8_t*>(base);
  for (size_t i = 0; i < n && count < kMaxRows; ++i) {
    const kvllite_stage_rec_t& r = recs[i];
    bool twice = false;
    for (size_t j = 0; j < n; ++j) {
      if (j != i && recs[j].tag == r.tag) twice = true;
    }
    // A tag used once accepts any index. A shared tag is told apart by index: for tags A, B, B
    // with indices 0, 0, 1 the selectors are any, 0, 1. An index above 1 also selects 1, so a tag
    // can tell only two records apart.
    const int32_t sel = twice ? (r.index == 0u ? 0 : 1) : KVLLITE_DUMP_ANY_INDEX;
    rows[count++] = kvllite_dump_row_ptrs(r.tag, b + r.offset, r.bytes, r.ptr_offsets, r.ptr_count, sel);
  }
  const kvllite_dump_reader_t reader{name, kind, KVLLITE_DUMP_ANY_INDEX, unsigned_line, false};
  return kvllite_dump_walk(&reader, frame, header, frame_len, rows, count);
}

// Controller bodies arrive pass by pass; until then init and calc touch nothing.
void kvllite_if4_alg4_dip0_controller_init(kvllite_cmn_t*, kvllite_if4_dip0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip0_controller_calc(kvllite_cmn_t*, kvllite_if4_dip0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip1_controller_init(kvllite_cmn_t*, kvllite_if4_dip1_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip1_controller_calc(kvllite_cmn_t*, kvllite_if4_dip1_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip2_controller_init(kvllite_cmn_t*, kvllite_if4_dip2_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip2_controller_calc(kvllite_cmn_t*, kvllite_if4_dip2_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip3_controller_init(kvllite_cmn_t*, kvllite_if4_dip3_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip3_controller_calc(kvllite_cmn_t*, kvllite_if4_dip3_controller_t*, void**, void**) {}
void kvllite_if4_alg4_p1_0_controller_init(kvllite_cmn_t*, kvllite_if4_p1_0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_p1_0_controller_calc(kvllite_cmn_t*, kvllite_if4_p1_0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_traw0_controller_init(kvllite_cmn_t*, kvllite_if4_traw0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_traw0_controller_calc(kvllite_cmn_t*, kvllite_if4_traw0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_traw1_controller_init(kvllite_cmn_t*, kvllite_if4_traw1_controller_t*, void**, void**) {}
void kvllite_if4_alg4_traw1_controller_calc(kvllite_cmn_t*, kvllite_if4_traw1_controller_t*, void**, void**) {}
