// Constant tone tables of the register output (tools/gen_tone_luts.py writes
// tone_luts_data.cpp).
#pragma once

#include <cstdint>

#include "platform/log_encode.h"

// 4095 * (x / 4095)^2.2, nearest, halves up: 12-bit gamma code to linear.
extern const uint16_t degamma22_lut[4096];
// 10-bit gamma-2.2 table of the gain record, sampled at 8/16/32-code steps.
extern const uint16_t gain_table[256];
// 12-bit log code to 12-bit linear code of the TCY curve.
extern const uint16_t log2lin_lut[4096];
// 12-bit linear code to log code: the one log encoding table of the system
// (the CAE stage's too), read directly or through kvllite_lin2log, which
// limits the code to 0..4095 first (restored dumps hold any value).
inline constexpr const uint32_t (&lin2log_lut)[KVLLITE_LOG_ENCODE_SIZE] = kvllite_log_encode_table;
// Inline: the fills call it per point of whole curves.
inline int32_t kvllite_lin2log(int32_t code) {
  // Restored dumps and host curves may hold any value: the index stays inside the table.
  const int32_t c = code < 0 ? 0 : (code > 4095 ? 4095 : code);
  return static_cast<int32_t>(kvllite_log_encode_table[c]);
}
