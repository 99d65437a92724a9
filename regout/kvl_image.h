// KVL register image: one row of facts per chip, the block-curve and
// KC packers every body shares, and the word readers the fills use on the
// records of the other stages (the fills address those by word index).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kvllite_common.h"
#include "platform/fixed_point.h"
#include "platform/lanes.h"
#include "platform/log.h"
#include "regout/reg_field.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

enum kvllite_kvl_chip_e : uint8_t {
  KVLLITE_KVL_CHIP_KESTREL = 0,
  KVLLITE_KVL_CHIP_MERLIN = 1,
  KVLLITE_KVL_CHIP_HARRIER = 2,
  KVLLITE_KVL_CHIP_OSPREY = 3,  // also every identifier that is none of the others
};

// What the fill's dispatch, the CSCE10 fill and the stage's buffer check read
// of a chip; each chip body keeps its own word layout.
struct kvllite_kvl_chip_row_t {
  uint32_t chip_id;
  kvllite_kvl_chip_e chip;
  uint16_t image_words;  // highest word written + 1
  bool has_csce10;       // the image carries the CSCE10 fields (words 1509..1558)
};

// In the order of kvllite_kvl_chip_e: a row's index is its chip.
inline constexpr kvllite_kvl_chip_row_t KVLLITE_KVL_CHIP_ROWS[] = {
    {KVLLITE_CHIP_ID_KESTREL, KVLLITE_KVL_CHIP_KESTREL, 1365, false},
    {KVLLITE_CHIP_ID_MERLIN, KVLLITE_KVL_CHIP_MERLIN, 9409, false},
    {KVLLITE_CHIP_ID_HARRIER, KVLLITE_KVL_CHIP_HARRIER, 9409, false},
    {KVLLITE_CHIP_ID_OSPREY, KVLLITE_KVL_CHIP_OSPREY, 1563, true},
};
static_assert([] {
  for (size_t i = 0; i < sizeof(KVLLITE_KVL_CHIP_ROWS) / sizeof(KVLLITE_KVL_CHIP_ROWS[0]); ++i)
    if (KVLLITE_KVL_CHIP_ROWS[i].chip != i) return false;
  return true;
}());

// The row of a chip identifier: unknown identifiers take osprey's.
const kvllite_kvl_chip_row_t& kvllite_kvl_chip_row(uint32_t chip_id);

// Bytes of the KVL image that a level-2 dump frame copies from the buffer on
// osprey (and for chip 0 on platform 802); the host buffer must hold them too.
inline constexpr uint32_t KVLLITE_KVL_DUMP_COPY_BYTES = 32520u;

// Block curves: 12-bit codes clamped to 0..4095 (a 4096 would wrap to 0 in
// the 10-bit field) and stored as code >> 2, three per word in [9:0], [19:10],
// [29:20], bits [31:30] zero; the sequence of n values runs on across blocks.
// Code clamp of the packers.
constexpr int32_t kvllite_code12(int32_t v) { return kvllite_clamp_between(v, 0, KVLLITE_CODE_MAX); }
// One packed curve word of three codes.
constexpr uint32_t kvllite_kvl_curve_word(int32_t c0, int32_t c1, int32_t c2) {
  return (static_cast<uint32_t>(kvllite_code12(c0)) >> 2) | ((static_cast<uint32_t>(kvllite_code12(c1)) >> 2) << 10) |
         ((static_cast<uint32_t>(kvllite_code12(c2)) >> 2) << 20);
}
// Four lanes of int32 and the twelve-value deal: v[0..11] into the lanes
// of f0 (values 0, 3, 6, 9), f1 (1, 4, 7, 10) and f2 (2, 5, 8, 11), so that
// lane k holds the three fields of word k of a three-field packing. Each
// step takes two lanes of one vector and two of another (one shuffle
// instruction on SSE and NEON alike); shuffles move bits only, so float lanes
// serve as well as integer ones.
using kvllite_lanes_t = kvl_v4i;
inline void kvllite_deal3(const int32_t* v, kvllite_lanes_t& f0, kvllite_lanes_t& f1, kvllite_lanes_t& f2) {
  typedef float float4_t __attribute__((vector_size(16)));
  float4_t a, b, c;
  std::memcpy(&a, v, sizeof a);
  std::memcpy(&b, v + 4, sizeof b);
  std::memcpy(&c, v + 8, sizeof c);
  f0 = reinterpret_cast<kvllite_lanes_t>(
      __builtin_shufflevector(a, __builtin_shufflevector(b, c, 2, 2, 5, 5), 0, 3, 4, 6));
  f1 = reinterpret_cast<kvllite_lanes_t>(__builtin_shufflevector(__builtin_shufflevector(a, b, 1, 1, 4, 4),
                                                                 __builtin_shufflevector(b, c, 3, 3, 6, 6), 0, 2, 4, 6));
  f2 = reinterpret_cast<kvllite_lanes_t>(
      __builtin_shufflevector(__builtin_shufflevector(a, b, 2, 2, 5, 5), c, 0, 2, 4, 7));
}

// Writes ceil(n / 3) whole words from img[base].
void kvllite_kvl_pack_curves(uint32_t* img, size_t base, const int32_t* codes, size_t n);
// 10-bit value of sequence position i, as packed.
inline uint32_t kvllite_kvl_curve_value(const uint32_t* img, size_t base, size_t i) {
  return kvllite_reg_get(img[base + i / 3], static_cast<unsigned>(10 * (i % 3)), 10);
}

// KC curve, 129 twelve-bit codes (clamped to 0..4095): point 2k in [27:16]
// and 2k + 1 in [11:0] of word base + k, point 128 in [27:16] of base + 64;
// field writes, so bits [31:28] and [15:12] keep the host's values.
void kvllite_kvl_pack_kc(uint32_t* img, size_t base, const int32_t* kc129);
inline int32_t kvllite_kvl_kc_value(const uint32_t* img, size_t base, size_t i) {
  return static_cast<int32_t>(kvllite_reg_get(img[base + i / 2], (i % 2) ? 0u : 16u, 12));
}


// Word views of the other stages' records: the fills address them by word
// index, as the hardware-facing layouts are given.
template <class T>
inline const int32_t* kvllite_rec_words(const T* rec) {
  return reinterpret_cast<const int32_t*>(rec);
}
template <class T>
inline const float* kvllite_rec_floats(const T* rec) {
  return reinterpret_cast<const float*>(rec);
}

// Scale index of the flow information clamped to the ten per-layer slots.
int32_t kvllite_flow_scale_slot(const kvllite_flow_info_t* flow);
