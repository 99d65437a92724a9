// The byte-vector helpers of the label-map scans: the SSE2 forms built here
// against the portable forms that other targets build, and against plain
// loops, on random bytes, every lane range and every run length.
#include "prepro/byte_vec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// The distribution draws int because the standard does not allow a byte type there; the range 0 to
// 255 makes the cast lossless.
kvl_u8x16 random_vec(std::mt19937& rng) {
  std::uniform_int_distribution<int> any(0, 255);
  kvl_u8x16 v;
  for (int k = 0; k < 16; ++k) v[k] = static_cast<uint8_t>(any(rng));
  return v;
}

TEST(ByteVec, LaneRangeMaskSetsExactlyTheRange) {
  // Both bounds go one past each end of the 16 lanes, so ranges that stick out, empty ranges and
  // reversed ones (lo above hi) are compared as well.
  for (int lo = -1; lo <= 17; ++lo) {
    for (int hi = -1; hi <= 17; ++hi) {
      const kvl_u8x16 m = kvl_lane_range_mask(lo, hi);
      for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], (k >= lo && k < hi) ? 0xFF : 0x00) << lo << " " << hi << " " << k;
    }
  }
}

TEST(ByteVec, MaskedSumsAndMinimumMatchPlainLoops) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 2000; ++trial) {
    const kvl_u8x16 a = random_vec(rng), b = random_vec(rng), c = random_vec(rng);
    // The bounds are drawn independently from 0 to 16. When lo is not below hi the mask is empty,
    // the plain loop does not run and the wanted sums are 0.
    const int lo = static_cast<int>(rng() % 17), hi = static_cast<int>(rng() % 17);
    const kvl_u8x16 m = kvl_lane_range_mask(lo, hi);
    uint64_t sa = 0, sb = 0, sc = 0;
    for (int k = lo; k < hi; ++k) {
      sa += a[k];
      sb += b[k];
      sc += c[k];
    }
    // Each sum has its own 16-bit field. Sixteen lanes of 255 give at most 4080, so no field
    // carries into the next.
    const uint64_t want = sa | sb << 16 | sc << 32;
    ASSERT_EQ(kvl_masked_sums3_generic(a, b, c, m), want);
    const kvl_u8x16 fast = kvl_min_u8x16(a, b);
    const kvl_u8x16 portable = kvl_min_u8x16_generic(a, b);
    for (int k = 0; k < 16; ++k) {
      ASSERT_EQ(fast[k], a[k] < b[k] ? a[k] : b[k]);
      ASSERT_EQ(portable[k], fast[k]);
    }
  }
}

TEST(ByteVec, RunSumsOfUpToTwoChunksMatchPlainLoops) {
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> any(0, 255);
  // Runs end at 32 bytes, so 16 initialised bytes still follow the longest one.
  uint8_t a[48], b[48], c[48];
  for (int trial = 0; trial < 200; ++trial) {
    for (int k = 0; k < 48; ++k) {
      a[k] = static_cast<uint8_t>(any(rng));
      b[k] = static_cast<uint8_t>(any(rng));
      c[k] = static_cast<uint8_t>(any(rng));
    }
    for (int32_t len = 0; len <= 32; ++len) {
      uint64_t sa = 0, sb = 0, sc = 0;
      for (int k = 0; k < len; ++k) {
        sa += a[k];
        sb += b[k];
        sc += c[k];
      }
      // At 32 bytes a sum is at most 8160, which still fits its 16-bit field.
      const uint64_t want = sa | sb << 16 | sc << 32;
      ASSERT_EQ(kvl_run_sums3_upto32(a, b, c, len), want) << len;
      ASSERT_EQ(kvl_run_sums3_generic(a, b, c, len), want) << len;
    }
  }
}

}  // namespace
