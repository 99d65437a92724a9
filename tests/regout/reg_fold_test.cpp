#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "regout/reg_field.h"

namespace {

// Words written by several fields, a later field over part of an earlier
// one, whole words and fields in other words between them: the folded
// writes give the field-by-field result on any image.
constexpr kvllite_reg_fixed_t kTable[] = {
    {3, 0, 8, 0xAB},  {5, 0, 32, 0x12345678u}, {3, 4, 8, 0xCD}, {0, 31, 1, 1},  {3, 28, 4, 0xF},
    {5, 8, 8, 0x00},  {0, 0, 4, 0x1F},         {7, 16, 16, 0xBEEF}, {3, 0, 2, 0}, {7, 0, 32, 0},
};
constexpr auto kWords = kvllite_reg_fold_fixed(kTable);
static_assert(kWords.n == 4);

TEST(RegFoldFixed, MatchesTheFieldWritesInOrder) {
  std::mt19937 g(3);
  for (int it = 0; it < 100; ++it) {
    std::vector<uint32_t> a(8), b;
    for (uint32_t& w : a) w = g();
    b = a;
    kvllite_reg_set_fixed(a.data(), kTable, sizeof(kTable) / sizeof(kTable[0]));
    kvllite_reg_apply(b.data(), kWords);
    ASSERT_EQ(a, b) << it;
  }
  std::vector<uint32_t> z(8, 0);
  kvllite_reg_apply(z.data(), kWords);
  // 0xAB in [7:0], 0xCD over [11:4] (0xCDB), 0xF in [31:28], [1:0] cleared.
  EXPECT_EQ(z[3], 0xF0000CD8u);
  EXPECT_EQ(z[5], 0x12340078u);
  EXPECT_EQ(z[7], 0u);
  EXPECT_EQ(z[0], 0x8000000Fu);         // a 5-bit value cut to its 4-bit field
}

}  // namespace
