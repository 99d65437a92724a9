// Dump buffers: a 64-byte header followed by a ring of fixed-size slots, one
// dump frame per slot. Every P-th slot (P = keyframe_period) is a keyframe
// slot sized for its own, usually more detailed, level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dump_header.h"

struct kvllite_cmn_t;

inline constexpr uint32_t KVLLITE_DUMP_ISP_GEN_IF4 = 3u;
inline constexpr uint32_t KVLLITE_DUMP_ISP_GEN_IF3 = 2u;
inline constexpr uint32_t KVLLITE_DUMP_HANDLE_VER_IF4 = 2u;

// Controller tags (header word controller_ver).
inline constexpr uint32_t KVLLITE_CTRL_TAG_TRAW0 = 1u;
inline constexpr uint32_t KVLLITE_CTRL_TAG_TRAW1 = 2u;
inline constexpr uint32_t KVLLITE_CTRL_TAG_AICE0 = 3u;
inline constexpr uint32_t KVLLITE_CTRL_TAG_AITM0 = 10u;
inline constexpr uint32_t KVLLITE_CTRL_TAG_KVL0 = 17u;
inline constexpr uint32_t KVLLITE_CTRL_TAG_MAX = 23u;

// Groups of controller tags that share their API-input records.
enum kvllite_dump_group_t : uint32_t {
  KVLLITE_DUMP_GROUP_TRAW = 0u,  // 1-2
  KVLLITE_DUMP_GROUP_AICE,       // 3-9
  KVLLITE_DUMP_GROUP_AITM,       // 10-16
  KVLLITE_DUMP_GROUP_KVL,        // 17-23
  KVLLITE_DUMP_GROUP_NONE,
};
kvllite_dump_group_t kvllite_dump_group_of(uint32_t controller_tag);

// Older-family handle tags.
inline constexpr uint32_t KVLLITE_IF3_HANDLE_TAG_KVL = 0u;
inline constexpr uint32_t KVLLITE_IF3_HANDLE_TAG_TCY = 1u;

// ---- newer family ----------------------------------------------------------------
// Makes desc hold a buffer of the size the arguments need, keeping the
// present buffer and its frames when that size is already in place.
// Returns 0, or -1 for a null desc.
int32_t kvllite_if4_check_dump_buff(kvllite_dump_buff_t* desc, uint32_t controller_tag, uint32_t dump_level,
                                    uint32_t capacity, uint32_t keyframe_period, uint32_t keyframe_level,
                                    int32_t min_size, uint32_t mode);
// Bytes one frame of this controller tag needs at this level (dc or main part).
uint32_t kvllite_if4_handle_get_dump_size(uint32_t controller_tag, uint32_t dump_level, bool dc);
// API-input part of a main frame by tag group and level.
uint32_t kvllite_if4_api_input_dump_size(uint32_t controller_tag, uint32_t dump_level);
void kvllite_if4_alloc_dump_buff(kvllite_dump_buff_t* desc, uint32_t size, uint32_t dump_level,
                                 uint32_t keyframe_level, uint32_t controller_tag, uint32_t capacity,
                                 uint32_t keyframe_period, uint32_t unit_size, uint32_t keyframe_unit_size);
// Frees the buffer a descriptor holds and empties it; a null desc is ignored.
void kvllite_if4_delete_dump_buff(kvllite_dump_buff_t* desc);

// ---- ring operations -------------------------------------------------------------
// The header is validated first (the host holds RPX buffers): a header whose
// geometry does not fit buffer_size yields null / 0 and leaves it untouched.
// buffer_size is the byte count of the whole buffer (header included).
bool dump_ring_header_valid(const kvllite_dump_header_t* header, uint64_t buffer_size);
// Slot for the next frame; advances the ring.
uint8_t* dump_ring_next_slot(kvllite_dump_header_t* header, uint64_t buffer_size);
// Size and address of the slot of the k-th valid frame, oldest first (k < count).
uint32_t dump_ring_slot_size(const kvllite_dump_header_t* header, uint64_t buffer_size, uint32_t k);
uint8_t* dump_ring_slot_addr(kvllite_dump_header_t* header, uint64_t buffer_size, uint32_t k);
// Size and address of physical slot i.
uint32_t dump_ring_phys_slot_size(const kvllite_dump_header_t* header, uint32_t i);
uint64_t dump_ring_phys_slot_offset(const kvllite_dump_header_t* header, uint32_t i);
// Trims the header of a never-wrapped ring before a file write.
void dump_ring_finalize(kvllite_dump_header_t* header, uint64_t buffer_size);

// ---- older family ----------------------------------------------------------------
int32_t kvllite_if3_check_dump_buff(kvllite_cmn_t* cmn, kvllite_dump_buff_t* desc, uint32_t handle_tag,
                                    uint32_t dump_level, uint32_t capacity, int32_t min_size);
uint32_t kvllite_if3_handle_get_dump_size(kvllite_cmn_t* cmn, uint32_t handle_tag, uint32_t dump_level);
void kvllite_if3_alloc_dump_buff(kvllite_cmn_t* cmn, kvllite_dump_buff_t* desc, uint32_t size,
                                 uint32_t dump_level, uint32_t handle_tag, uint32_t capacity);
void kvllite_if3_delete_dump_buff(kvllite_cmn_t* cmn, kvllite_dump_buff_t* desc);

// Test hook: the next n allocations of dump buffers fail.
void kvllite_dump_fail_next_allocs(uint32_t n);
