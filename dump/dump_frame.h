// Newer-family dump frame writer: the API-input records of the controller
// tag's group at the frame's level, then the controller's own records.
#pragma once

#include <cstdint>

#include "dump/dump_buff.h"

struct kvllite_if4_places_t;

// API-input record tags and payload sizes.
inline constexpr uint32_t KVLLITE_DUMP_TAG_TRAW_FLOW = 0u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_FD = 1u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_DB = 2u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_CROP = 3u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_TRAW_CROP = 4u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_TRAW0_REG = 5u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_TRAW0_REG_CONTENT = 6u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_TRAW1_REG = 7u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_TRAW1_REG_CONTENT = 8u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_FLOW = 9u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_AE = 10u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_STAT = 11u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_AISEG = 12u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_AEPIPE = 13u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_LTMPIPE = 14u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_LUT = 15u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_LEGACY = 16u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_KVLSHO = 17u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_KVLSBO = 18u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_KVLSYO = 19u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_KVLSO = 20u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_LABELMAP = 21u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_CVMAP = 22u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_KVL_REG = 23u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_KVL_REG_CONTENT = 24u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_DWG_REG = 25u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_DWG_REG_CONTENT = 26u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_RAC_REG = 27u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_RAC_REG_CONTENT = 28u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_PRE_REG = 29u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_PRE_REG_CONTENT = 30u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_GAIN = 31u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_CUSTGAIN = 32u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_KVLGAIN = 33u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_EXIF = 34u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_GROUP_AICE = 204u;  // 204..210: aice, aitm, flow, kc2, global, local, face
inline constexpr uint32_t KVLLITE_DUMP_TAG_AEPIPE_CONTENT = 214u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_LTMPIPE_CONTENT = 215u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_CUSTOM = 218u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_STAT_PTR5 = 219u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_STAT_PTR6 = 220u;
inline constexpr uint32_t KVLLITE_DUMP_TAG_LUT_TGGM = 254u;  // 254..262: tables and end values

inline constexpr uint32_t KVLLITE_DUMP_PIPE_CONTENT_MAX = 4096u;
inline constexpr uint32_t KVLLITE_DUMP_KVLSO_MAX = 693600u;
inline constexpr uint32_t KVLLITE_DUMP_AIMAP_MAX = 409600u;

// The bytes a dump copies of a host buffer whose host declares n bytes (or
// a product of counts) and whose public header documents at most full: n
// when it is in 1..full, full above it, nothing for 0 or less.
uint64_t kvllite_dump_host_bytes(int64_t n, uint64_t full);

// The product a x b x mult of host counts, capped at cap without overflow;
// 0 when any factor is 0 or negative.
uint64_t kvllite_dump_clamp_product(int64_t a, int64_t b, int64_t mult, uint64_t cap);

// Payload size of an API-input record kind (0 for a tag that is none).
uint32_t kvllite_dump_api_record_size(uint32_t type_tag);

// Writes one frame part into desc's buffer. dst null: a new ring slot
// (advances the ring); else dst continues the frame of the slot taken last.
// dc bit 0: the controller's dc records only. Returns the position after
// the last record; a descriptor without a buffer returns dst unchanged; a
// frame stopped at the slot end returns the slot end.
uint8_t* kvllite_if4_set_dump_data(kvllite_if4_places_t* handle, kvllite_dump_buff_t* desc, uint32_t dc,
                                   uint8_t* dst);
