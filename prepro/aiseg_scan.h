// The sample scan of the segmentation preprocessor: class counts per block
// over the sampled labels of the host's map. Two forms give the same
// integers: a table walk for any CPU and 32 labels a step where the CPU has
// 32-byte lanes.
#pragma once

#include <cstdint>

#include "platform/fixed_point.h"

inline constexpr int32_t KVLLITE_AISEG_SAMPLES_MAX = 400;
inline constexpr int32_t KVLLITE_AISEG_BLOCKS = KVLLITE_BLK_ROWS_MAX * KVLLITE_BLK_COLS_MAX;

// Class flags of one label value.
inline constexpr uint8_t KVLLITE_AISEG_FLAG_SKY = 1u;
inline constexpr uint8_t KVLLITE_AISEG_FLAG_PLANT = 2u;
inline constexpr uint8_t KVLLITE_AISEG_FLAG_PORTRAIT = 4u;
inline constexpr uint8_t KVLLITE_AISEG_FLAG_SKIN = 8u;

struct kvllite_aiseg_scan_t {
  const uint8_t* map;      // the host's map: height rows of row_len labels
  int64_t row_len;         // >= 1
  int64_t height;          // >= 1
  int32_t stride;          // 1 or 4: every stride-th label of every stride-th row
  int32_t ncols;           // sampled columns inside a row, <= 400
  int32_t nrows;           // sampled rows, <= 400 (those at or past height end the scan)
  const uint8_t* row_tab;  // block row of each sampled row, nondecreasing, < 9
  const int32_t* run_end;  // per block column: end of its run of sampled columns, nondecreasing, <= ncols
  const uint8_t* flags;    // 256 label flags
};

// Class counts of every block (sky, plant, portrait, skin), added into
// counts[class][block].
void aiseg_scan_table(const kvllite_aiseg_scan_t& s, int32_t (&counts)[4][KVLLITE_AISEG_BLOCKS]);

// The same counts 32 labels a step; only where aiseg_scan_wide_available().
bool aiseg_scan_wide_available();
void aiseg_scan_wide(const kvllite_aiseg_scan_t& s, int32_t (&counts)[4][KVLLITE_AISEG_BLOCKS]);
