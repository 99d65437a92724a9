// Operations of the newer family's pass controllers, as the entry points call
// them: init once after a block is created, calc once per call of the pass,
// and the three dump operations the dump frames drive. init and calc take
// (common record, controller block, input pointer table, output pointer
// table); the tables point at item places of the handle.
//
// Also the record-set helpers every stage's dump operations share: a set is
// a table of (tag, index, byte range of the state) rows written in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/dump_record.h"

struct kvllite_cmn_t;
struct kvllite_if4_dip0_controller_t;
struct kvllite_if4_dip1_controller_t;
struct kvllite_if4_dip2_controller_t;
struct kvllite_if4_dip3_controller_t;
struct kvllite_if4_p1_0_controller_t;
struct kvllite_if4_traw0_controller_t;
struct kvllite_if4_traw1_controller_t;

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

// Reads a frame back into base through the walker: a tag that the table holds
// twice goes to its index 0 row for index_tag 0 and to its index 1 row for
// any other index_tag. Returns the records restored.
uint32_t kvllite_stage_read_set(const char* name, kvllite_dump_reader_kind_t kind, bool unsigned_line,
                                const uint8_t* frame, const kvllite_dump_header_t* header, uint32_t frame_len,
                                void* base, const kvllite_stage_rec_t* recs, size_t n,
                                bool blank_after_unknown = false);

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

// ---- controllers ---------------------------------------------------------------
void kvllite_if4_alg4_dip0_controller_link(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* ctrl, void** in,
                                           void** out);
uint8_t* kvllite_if4_alg4_dip0_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip0_controller_t* ctrl, uint32_t level,
                                                        uint32_t dc);
void kvllite_if4_alg4_dip0_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip0_controller_t* ctrl, uint32_t frame_len);
uint32_t kvllite_if4_alg4_dip0_controller_get_dump_size(uint32_t level, uint32_t dc);

void kvllite_if4_alg4_dip1_controller_link(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip1_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip1_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl, void** in,
                                           void** out);
uint8_t* kvllite_if4_alg4_dip1_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip1_controller_t* ctrl, uint32_t level,
                                                        uint32_t dc);
void kvllite_if4_alg4_dip1_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip1_controller_t* ctrl, uint32_t frame_len);
uint32_t kvllite_if4_alg4_dip1_controller_get_dump_size(uint32_t level, uint32_t dc);
// The dip1 register re-emission of the layers above the bottom one: the
// postprocessing calc alone on the dip1 records.
void kvllite_if4_alg4_dip1_postproc_reemit(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl);

void kvllite_if4_alg4_dip2_controller_link(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip2_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip2_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* ctrl, void** in,
                                           void** out);
uint8_t* kvllite_if4_alg4_dip2_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip2_controller_t* ctrl, uint32_t level,
                                                        uint32_t dc);
void kvllite_if4_alg4_dip2_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip2_controller_t* ctrl, uint32_t frame_len);
uint32_t kvllite_if4_alg4_dip2_controller_get_dump_size(uint32_t level, uint32_t dc);

void kvllite_if4_alg4_dip3_controller_link(kvllite_if4_dip3_controller_t* ctrl, void** in, void** out);
void kvllite_if4_alg4_dip3_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip3_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip3_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip3_controller_t* ctrl, void** in,
                                           void** out);
uint8_t* kvllite_if4_alg4_dip3_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip3_controller_t* ctrl, uint32_t level,
                                                        uint32_t dc, int32_t controller_tag);
void kvllite_if4_alg4_dip3_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip3_controller_t* ctrl, uint32_t frame_len);
uint32_t kvllite_if4_alg4_dip3_controller_get_dump_size(uint32_t level, int32_t controller_tag, uint32_t dc);

void kvllite_if4_alg4_p1_0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_p1_0_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_p1_0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_p1_0_controller_t* ctrl, void** in,
                                           void** out);

void kvllite_if4_alg4_traw0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_traw0_controller_t* ctrl, void** in,
                                            void** out);
void kvllite_if4_alg4_traw0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_traw0_controller_t* ctrl, void** in,
                                            void** out);
uint8_t* kvllite_if4_alg4_traw0_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                         kvllite_if4_traw0_controller_t* ctrl, uint32_t level,
                                                         uint32_t dc);
void kvllite_if4_alg4_traw0_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                     kvllite_if4_traw0_controller_t* ctrl, uint32_t frame_len);
uint32_t kvllite_if4_alg4_traw0_controller_get_dump_size(uint32_t level, uint32_t dc);
void kvllite_if4_alg4_traw1_controller_init(kvllite_cmn_t* cmn, kvllite_if4_traw1_controller_t* ctrl, void** in,
                                            void** out);
void kvllite_if4_alg4_traw1_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_traw1_controller_t* ctrl, void** in,
                                            void** out);
uint8_t* kvllite_if4_alg4_traw1_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                         kvllite_if4_traw1_controller_t* ctrl, uint32_t level,
                                                         uint32_t dc);
void kvllite_if4_alg4_traw1_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                     kvllite_if4_traw1_controller_t* ctrl, uint32_t frame_len);
uint32_t kvllite_if4_alg4_traw1_controller_get_dump_size(uint32_t level, uint32_t dc);
