#include "regout/tone_luts.h"

#include "platform/log_encode.h"

int32_t kvllite_lin2log(int32_t code) {
  // Restored dumps and host curves may hold any value: the index stays inside the table.
  const int32_t c = code < 0 ? 0 : (code > 4095 ? 4095 : code);
  return static_cast<int32_t>(kvllite_log_encode_table[c]);
}
