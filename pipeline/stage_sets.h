// The record sets the stages, workers and controllers of both families save
// their state with: a set is a table of (tag, index, byte range of the state)
// rows written in order, and read back through the dump walker.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/dump_record.h"

// ---- record sets ---------------------------------------------------------------
inline constexpr uint32_t KVLLITE_REC_MAX_PTRS = 2u;

// One record of a set: its payload is bytes bytes of the state at offset.
// Pointer fields at ptr_offsets (relative to the payload) follow the
// live-pointer rule when the record is read back.
struct kvllite_stage_rec_t {
  uint32_t tag;
  uint32_t index;
  uint32_t offset;
  uint32_t bytes;
  uint32_t ptr_count = 0;
  uint32_t ptr_offsets[KVLLITE_REC_MAX_PTRS] = {};
};

// Bytes a set takes in a frame, headers included.
constexpr uint32_t kvllite_stage_set_bytes(const kvllite_stage_rec_t* recs, size_t n) {
  uint32_t total = 0;
  for (size_t i = 0; i < n; ++i) total += KVLLITE_DUMP_RECORD_HEADER_BYTES + recs[i].bytes;
  return total;
}
template <size_t N>
constexpr uint32_t kvllite_stage_set_bytes(const kvllite_stage_rec_t (&recs)[N]) {
  return kvllite_stage_set_bytes(recs, N);
}

// Writes the set's records from base in order; null pos stays null.
uint8_t* kvllite_stage_write_set(uint8_t* pos, const uint8_t* end, const void* base, const kvllite_stage_rec_t* recs,
                                 size_t n);
// The same with every record under index_tag index (the older family tags
// all records of a call with the call's index).
uint8_t* kvllite_stage_write_set_indexed(uint8_t* pos, const uint8_t* end, const void* base,
                                         const kvllite_stage_rec_t* recs, size_t n, uint32_t index);

// Reads a frame back into base through the walker: a tag that the table holds
// twice goes to its index 0 row for index_tag 0 and to its index 1 row for
// any other index_tag. Returns the records restored.
uint32_t kvllite_stage_read_set(const char* name, kvllite_dump_reader_kind_t kind, bool unsigned_line,
                                const uint8_t* frame, const kvllite_dump_header_t* header, uint32_t frame_len,
                                void* base, const kvllite_stage_rec_t* recs, size_t n,
                                bool blank_after_unknown = false);
// The same with the caller's reader record (the older family reads only the
// records of its index_tag).
uint32_t kvllite_stage_read_set_with(const kvllite_dump_reader_t& reader, const uint8_t* frame,
                                     const kvllite_dump_header_t* header, uint32_t frame_len, void* base,
                                     const kvllite_stage_rec_t* recs, size_t n);

// The record sets of one stage by dump level: the main set (level 2), the dc
// set (levels 0 to 2) and, for the workers, the one dc record of levels 4
// and 5 (the CG cross-data block; empty for the other stages).
struct kvllite_stage_sets_t {
  const kvllite_stage_rec_t* main;
  size_t main_n;
  const kvllite_stage_rec_t* dc;
  size_t dc_n;
  const kvllite_stage_rec_t* dc_small = nullptr;
  size_t dc_small_n = 0;
};
template <size_t M, size_t C>
constexpr kvllite_stage_sets_t kvllite_stage_sets(const kvllite_stage_rec_t (&main)[M],
                                                  const kvllite_stage_rec_t (&dc)[C]) {
  return kvllite_stage_sets_t{main, M, dc, C};
}

// Writes the set the level and the dc flag (bit 0) select; the rule of
// levels is kvllite_stage_dump_rule.
uint8_t* kvllite_stage_write_sets(uint8_t* pos, const uint8_t* end, const void* base, const kvllite_stage_sets_t& sets,
                                  uint32_t level, uint32_t dc);
// Bytes that kvllite_stage_write_sets writes for the same level and flag.
constexpr uint32_t kvllite_stage_sets_bytes(const kvllite_stage_sets_t& sets, uint32_t level, uint32_t dc) {
  const kvllite_stage_dump_rule_t rule = kvllite_stage_dump_rule(level);
  if ((dc & 1u) != 0u) {
    if (rule.dc_all) return kvllite_stage_set_bytes(sets.dc, sets.dc_n);
    return rule.dc_cg_only ? kvllite_stage_set_bytes(sets.dc_small, sets.dc_small_n) : 0u;
  }
  return rule.main_all ? kvllite_stage_set_bytes(sets.main, sets.main_n) : 0u;
}
// Reads a frame back into base with every record of the main and dc sets.
uint32_t kvllite_stage_read_sets(const char* name, kvllite_dump_reader_kind_t kind, bool unsigned_line,
                                 const uint8_t* frame, const kvllite_dump_header_t* header, uint32_t frame_len,
                                 void* base, const kvllite_stage_sets_t& sets);
