// The one linear-to-log table of the system: a 12-bit linear-light code v
// maps to a 12-bit log code. Levels up to 93 (below the table's 5.45-stop
// range) are 0; above, round(4095 * (1 + log2(v / 4095) / 5.4543)) in double
// precision, and the top code stays 4095. Non-decreasing. The CAE stage's
// log-domain curve and the register fills' lin2log lookups read this table.
#pragma once

#include <cstdint>

inline constexpr int32_t KVLLITE_LOG_ENCODE_SIZE = 4096;
inline constexpr int32_t KVLLITE_LOG_ENCODE_ZERO_MAX = 93;  // last code that encodes to 0
inline constexpr double KVLLITE_LOG_ENCODE_STOPS = 5.4543;  // stops the 12-bit log range spans

extern const uint32_t kvllite_log_encode_table[KVLLITE_LOG_ENCODE_SIZE];
