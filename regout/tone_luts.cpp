#include "regout/tone_luts.h"

#include "platform/log_encode.h"

const uint16_t degamma22_lut[4096] = {};
const uint16_t gain_table[256] = {};
const uint16_t log2lin_lut[4096] = {};

int32_t kvllite_lin2log(int32_t code) {
  const int32_t c = code < 0 ? 0 : (code > 4095 ? 4095 : code);
  return static_cast<int32_t>(kvllite_log_encode_table[c]);
}
