// Dump buffer descriptor: size of the whole buffer including its 64-byte
// container header, and the buffer (null when there is none).
#pragma once

#include <cstdint>

struct kvllite_dump_buff_t {
  int32_t size;
  uint8_t* buf;
};

inline constexpr int32_t KVLLITE_DUMP_HEADER_BYTES = 64;

// Frees the buffer a descriptor holds and empties it; a null desc is ignored.
void kvllite_if4_delete_dump_buff(kvllite_dump_buff_t* desc);
