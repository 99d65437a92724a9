// Override file "tone_tmp_param.txt": part of the newer family's tuning can be
// overridden from a text file in the host's working directory. It fills the
// process-wide override table and, through its KC words, the process-wide
// common tuning block.
//
// Both process-wide blocks are rewritten by every newer-family init while
// other cameras compute. They are therefore only touched under
// kvllite_pool_mutex; a camera reads its own consistent copy
// (kvllite_shared_param_copy_t), refreshed at its init and at every calc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/override_table.h"
#include "core/tuning_groups.h"

// One key of the file: its text, its first word in the table, its count.
struct kvllite_tmp_param_key_t {
  const char* key;
  uint32_t first_word;
  uint32_t count;
};
extern const kvllite_tmp_param_key_t kvllite_tmp_param_keys[KVLLITE_TMP_PARAM_KEY_COUNT];

// Common tuning block words that the override table's KC part replaces.
inline constexpr uint32_t KVLLITE_COMMON_KC_ENABLE_WORD = 7638u;  // bceint rsvLut17[3]
inline constexpr uint32_t KVLLITE_COMMON_KC_IN_WORD = 4784u;      // 19 words
inline constexpr uint32_t KVLLITE_COMMON_KC_OUT_WORD = 4803u;     // 19 words
inline constexpr uint32_t KVLLITE_KC_KNOTS = 19u;

// Files larger than this are refused: a real override file is a few
// kilobytes, and the parser scans the text once per key.
inline constexpr long KVLLITE_TMP_PARAM_FILE_MAX = 256L * 1024L;
inline constexpr const char* KVLLITE_TMP_PARAM_FILE = "tone_tmp_param.txt";

// What the table holds when no file was read (read-only; the older family
// points its blocks at it).
extern const kvllite_tmp_param_t kvllite_tmp_param_default;

// Process-wide override table and common tuning block. Access only under
// kvllite_pool_mutex; readers use a kvllite_shared_param_copy_t.
extern kvllite_tmp_param_t kvllite_tmp_param;
extern kvllite_common_param_t kvllite_common_param;

// Reads "tone_tmp_param.txt" of the working directory into table (1,096
// words); keys the file lacks keep their words.
void read_tmp_param(int32_t* table);
// Finds key in the zero-terminated text and reads up to count numbers after it.
void parse_values(const char* text, const char* key, int32_t* destination, int32_t count);
// Copies the KC words of the table into the common tuning block.
void write_common_param(kvllite_common_param_t* block, const int32_t* table);

// Parses every key from a buffer of len bytes (the text ends at len or at its
// first zero byte; no terminator needed).
void kvllite_tmp_param_parse_buffer(const char* text, std::size_t len, int32_t* table);
// read_tmp_param on a given path. Returns 1 when the file was parsed.
int32_t kvllite_tmp_param_read_path(const char* path, int32_t* table);

// A reader's consistent copy of both process-wide blocks.
struct kvllite_shared_param_copy_t {
  kvllite_tmp_param_t tmp;
  kvllite_common_param_t common;
  uint32_t generation;  // publication the copy was taken from; 0 = never
};

// The init's override step: reads the file (outside the lock) on top of the
// current table, publishes the table and its KC words under the pool mutex,
// and refreshes copy. path null means "tone_tmp_param.txt" of the working
// directory.
void kvllite_tmp_param_update(kvllite_shared_param_copy_t* copy, const char* path = nullptr);
// Refreshes copy when an init published since it was taken (cheap otherwise).
// Must not be called with the pool mutex held.
void kvllite_shared_param_refresh(kvllite_shared_param_copy_t* copy);
// Restores both process-wide blocks to their load-time content (tests).
void kvllite_shared_param_reset();
