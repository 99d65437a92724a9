// Per-pass controller blocks. Each holds a pass's previous-frame block, flow
// information, stage states, pointer tables and every record its stages
// exchange; all are zero-filled when created. Until the pass pipeline lays
// out their members they are complete types with a reserved body, so the pool
// can already allocate, size and release them.
#pragma once

#include <cstdint>

inline constexpr uint32_t KVLLITE_CTRL_RESERVED_WORDS = 64u;

struct kvllite_if4_dip0_controller_t {
  uint32_t reserved[KVLLITE_CTRL_RESERVED_WORDS];
};
struct kvllite_if4_dip1_controller_t {
  uint32_t reserved[KVLLITE_CTRL_RESERVED_WORDS];
};
struct kvllite_if4_dip2_controller_t {
  uint32_t reserved[KVLLITE_CTRL_RESERVED_WORDS];
};
struct kvllite_if4_dip3_controller_t {
  uint32_t reserved[KVLLITE_CTRL_RESERVED_WORDS];
};
struct kvllite_if4_p1_0_controller_t {
  uint32_t reserved[KVLLITE_CTRL_RESERVED_WORDS];
};
// The traw controllers live inside the handle; nothing is allocated for them.
struct kvllite_if4_traw0_controller_t {
  uint32_t reserved[KVLLITE_CTRL_RESERVED_WORDS];
};
struct kvllite_if4_traw1_controller_t {
  uint32_t reserved[KVLLITE_CTRL_RESERVED_WORDS];
};
