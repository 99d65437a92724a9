// Fixed tables of the contrast-prior curve model. The S-curve's Gaussian and
// the product x * gain are formed from them, so the block loop calls no
// mathematics-library function.
#pragma once

#include <cstdint>

inline constexpr int32_t KVLLITE_GAUSS_ENTRIES = 501;
inline constexpr int32_t KVLLITE_LOG_TABLE_ENTRIES = 4096;

// Square of each point of the 17-point axis (0, 256, ..., 3840, 4095).
extern const uint32_t axis17_square_table[17];
// Entry e = nearest integer to 4096 exp(e / 100 - 5) for e = 1..500; entry 0 is 0.
extern const uint16_t gauss_weight_table[KVLLITE_GAUSS_ENTRIES];
// Entry i = floor(1024 log10(i)) for i >= 1; entry 0 is 0.
extern const int16_t log10_q10_table[KVLLITE_LOG_TABLE_ENTRIES];
// Entry v = floor(10^(v / 1024)) for v >= 1; entry 0 is 0.
extern const int16_t exp10_q10_table[KVLLITE_LOG_TABLE_ENTRIES];

// exp10_q10_table read at any index from -KVLLITE_EXP10_WIDE_LOW on: entry
// k holds the table at k - KVLLITE_EXP10_WIDE_LOW held to 0..4095, so a sum
// of a logarithm and an offset within +-1024 of it needs no limiting first.
inline constexpr int32_t KVLLITE_EXP10_WIDE_LOW = 1024;
inline constexpr int32_t KVLLITE_EXP10_WIDE_ENTRIES = KVLLITE_EXP10_WIDE_LOW + KVLLITE_LOG_TABLE_ENTRIES + 1024;
struct kvllite_exp10_wide_t {
  int16_t v[KVLLITE_EXP10_WIDE_ENTRIES];
};
extern const kvllite_exp10_wide_t exp10_q10_wide;

// gauss_weight_table as single-precision values (each exact: at most 4096).
struct kvllite_gauss_float_t {
  float v[KVLLITE_GAUSS_ENTRIES];
};
extern const kvllite_gauss_float_t gauss_weight_float;
