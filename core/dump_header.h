// The two records of a dump buffer that the stages and the records holding
// buffers share: the {size, buffer} descriptor and the 64-byte header every
// dump buffer and dump file begins with. The buffers themselves, their rings
// and files are the dump floor's (dump/).
#pragma once

#include <cstddef>
#include <cstdint>

// Dump buffer descriptor: size of the whole buffer including its 64-byte
// container header, and the buffer (null when there is none).
struct kvllite_dump_buff_t {
  int32_t size;
  uint8_t* buf;
};

inline constexpr int32_t KVLLITE_DUMP_HEADER_BYTES = 64;

// First 64 bytes of every dump buffer and dump file.
struct kvllite_dump_header_t {
  uint32_t dump_header_size;    // 0: 64
  uint32_t data_size;           // 1: allocated size - 64
  uint32_t cb_ver;              // 2: library revision
  uint32_t isp_gen;             // 3: 3 newer family, 2 older family
  uint32_t dump_level;          // 4: level of ordinary slots
  uint32_t algo_type;           // 5: 0
  uint32_t handle_ver;          // 6: 2 newer family; older: handle tag (0 KVL, 1 TCY)
  uint32_t controller_ver;      // 7: controller tag (older family 0)
  uint32_t capacity;            // 8: slots
  uint32_t unit_size;           // 9: bytes of an ordinary slot
  uint32_t struct_header_size;  // 10: 12
  uint32_t count;               // 11: valid frames
  uint32_t tail_idx;            // 12: slot of the next write
  uint32_t keyframe_period;     // 13: at least 1
  uint32_t keyframe_level;      // 14: level of keyframe slots
  uint32_t keyframe_unit_size;  // 15: bytes of a keyframe slot
};
static_assert(sizeof(kvllite_dump_header_t) == 64);
static_assert(offsetof(kvllite_dump_header_t, dump_level) == 16);
static_assert(offsetof(kvllite_dump_header_t, controller_ver) == 28);
static_assert(offsetof(kvllite_dump_header_t, struct_header_size) == 40);
static_assert(offsetof(kvllite_dump_header_t, keyframe_unit_size) == 60);
