// Reading dump files back: a file may hold several dumps one after another
// (each its 64-byte header and data_size bytes); the parser splits them and
// checks each header before anything else looks at it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dump/dump_buff.h"

struct kvllite_dump_file_part_t {
  uint64_t offset;  // of the dump's header in the file
  uint64_t size;    // dump_header_size + data_size
};

struct kvllite_dump_file_parse_t {
  uint32_t dumps;           // parts found (at most the capacity given)
  bool short_tail;          // bytes after the last whole dump that do not hold one
  uint64_t tail_bytes;
};

// Splits bytes[0, n) into dumps. A header whose sizes do not fit, or a ring
// header that does not fit its own dump, ends the parse as a short tail.
kvllite_dump_file_parse_t kvllite_dump_file_parse(const uint8_t* bytes, uint64_t n, kvllite_dump_file_part_t* parts,
                                                  uint32_t capacity);
