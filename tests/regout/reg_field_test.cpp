#include "regout/reg_field.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(RegField, OnlyTheFieldsBitsChangeForEveryLoAndWidth) {
  std::mt19937 rng(7);
  for (unsigned lo = 0; lo < 32; ++lo) {
    for (unsigned width = 1; lo + width <= 32; ++width) {
      const uint64_t m64 = ((uint64_t{1} << width) - 1u) << lo;
      const uint32_t mask = static_cast<uint32_t>(m64);
      for (int k = 0; k < 8; ++k) {
        const uint32_t w = rng();
        // Random values, negatives and values far wider than the field.
        const int32_t vals[] = {static_cast<int32_t>(rng()), -1, -5, 0x7FFFFFFF, static_cast<int32_t>(rng() >> (k * 4))};
        for (int32_t v : vals) {
          const uint32_t out = kvllite_reg_put(w, lo, width, static_cast<uint32_t>(v));
          ASSERT_EQ(out & ~mask, w & ~mask) << lo << " " << width;
          const uint32_t cut = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(v)) & ((uint64_t{1} << width) - 1u));
          ASSERT_EQ(kvllite_reg_get(out, lo, width), cut) << lo << " " << width;
        }
      }
    }
  }
}

TEST(RegField, FullWordAndTopBit) {
  EXPECT_EQ(kvllite_reg_put(0x12345678u, 0, 32, 0xCAFEF00Du), 0xCAFEF00Du);
  EXPECT_EQ(kvllite_reg_put(0x00000000u, 31, 1, 1u), 0x80000000u);
  EXPECT_EQ(kvllite_reg_put(0xFFFFFFFFu, 31, 1, 0u), 0x7FFFFFFFu);
  EXPECT_EQ(kvllite_reg_mask(0, 32), 0xFFFFFFFFu);
  EXPECT_EQ(kvllite_reg_get(0xA5A5A5A5u, 0, 32), 0xA5A5A5A5u);
}

TEST(RegField, ComposerClearsUnnamedBitsAndTablesWrite) {
  // Three 10-bit codes in one whole word: bits [31:30] stay zero.
  constexpr uint32_t w = kvllite_reg_compose({{0, 10, 1023}, {10, 10, 512}, {20, 10, 0x7FF}});
  static_assert(w == ((1023u) | (512u << 10) | (1023u << 20)));
  EXPECT_EQ(w >> 30, 0u);

  uint32_t img[3] = {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u};
  const kvllite_reg_field_t f[] = {{0, 0, 4}, {2, 16, 4}};
  const uint32_t v[] = {0xA, 0x9};
  kvllite_reg_set_fields(img, f, v, 2);
  EXPECT_EQ(img[0], 0xA5A5A5AAu);
  EXPECT_EQ(img[1], 0xA5A5A5A5u);
  EXPECT_EQ(img[2], 0xA5A9A5A5u);
  const kvllite_reg_fixed_t fx[] = {{1, 28, 4, 0}};
  kvllite_reg_set_fixed(img, fx, 1);
  EXPECT_EQ(img[1], 0x05A5A5A5u);
  // Masked writes in order: kept bits survive, set bits are ORed in, and a
  // later entry on the same word sees the earlier one's result.
  const kvllite_reg_keep_set_t ks[] = {{0, 0xFFFF0000u, 0x00001234u}, {2, 0u, 0x80000001u}, {0, 0x0000FFFFu, 0u}};
  kvllite_reg_keep_set(img, ks, 3);
  EXPECT_EQ(img[0], 0x00001234u);
  EXPECT_EQ(img[1], 0x05A5A5A5u);
  EXPECT_EQ(img[2], 0x80000001u);
}

}  // namespace
