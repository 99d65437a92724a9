/*
 * Checks the log encode table twice: a few fixed rows catch a shifted curve, then a sweep over
 * every index recomputes each entry from the formula.
 */
#include "platform/log_encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

TEST(LogEncodeTable, PinnedRows) {
  struct Row {
    int v;
    uint32_t code;
  };
  // Rows the register fills and the CAE remap were tuned against.
  const Row rows[] = {{0, 0},       {93, 0},       {94, 7},       {95, 18},     {100, 74},
                      {256, 1092},  {1000, 2568},  {2048, 3344},  {3000, 3758}, {3072, 3784},
                      {4000, 4070}, {4093, 4094},  {4094, 4095},  {4095, 4095}};
  for (const Row& r : rows) EXPECT_EQ(kvllite_log_encode_table[r.v], r.code) << "v=" << r.v;
}

TEST(LogEncodeTable, RuleMonotoneAndNearTheWiderRange) {
  for (int v = 0; v < KVLLITE_LOG_ENCODE_SIZE; ++v) {
    // Stays 0 up to the zero limit, which also keeps log2(0), minus infinity, out of the integer
    // cast.
    uint32_t expect = 0;
    if (v == 4095) {
      expect = 4095;
    } else if (v > KVLLITE_LOG_ENCODE_ZERO_MAX) {
      expect = static_cast<uint32_t>(
          std::floor(4095.0 * (1.0 + std::log2(v / 4095.0) / KVLLITE_LOG_ENCODE_STOPS) + 0.5));
      // The two curves may round apart: at v = 2048 this gives 3344.51, so 3345, against the
      // table's 3344.
      const double wide = std::round(4095.0 * (1.0 + std::log2(v / 4095.0) / 5.4545));
      EXPECT_LE(std::abs(static_cast<double>(kvllite_log_encode_table[v]) - wide), 1.0) << "v=" << v;
    }
    EXPECT_EQ(kvllite_log_encode_table[v], expect) << "v=" << v;
    EXPECT_LE(kvllite_log_encode_table[v], 4095u);
    // Index 0 has no predecessor; equal neighbours pass, as 4094 and 4095 both hold 4095.
    if (v > 0) {
      EXPECT_GE(kvllite_log_encode_table[v], kvllite_log_encode_table[v - 1]) << "v=" << v;
    }
  }
}

}  // namespace
