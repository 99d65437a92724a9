/*
 * Exercises the merlin KVL calculation from end to end: it builds inputs, fills an image with the
 * full or the small body, and decodes curves, KC points, block bytes and target fields back out of
 * the words. MerlinCase holds the inputs and chooses the body by scale index. Resampling is
 * compared with RefResample, a separate implementation of the rule that uses wider sums, over
 * random and extreme crops. The target fields are compared with two tables that map image bits to
 * target words. Where a test reads kept bits, the image must start from a known fill, because
 * fields are merged into the existing words.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "regout/g2l_blend.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout/kvl_merlin.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Image;
using kvltest::Words;

constexpr size_t kMerlinWords = 9409;

// A valid full-layer input set: identity KC, two different block curve layers and a distinct value
// per block, so that swapped layers or blocks show up. Sizes are in bytes, for example 11396 for
// 2849 target words. The structures point into this object, so use it in place and don't copy it.
struct MerlinCase {
  Cmn c{KVLLITE_CHIP_ID_MERLIN};
  Words hwkc{648}, fus_fg{14256}, fus_bg{14256}, normal{34140}, target{11396};
  kvllite_if4_crop_t crop{};
  kvllite_kvl_fill_slot_t slot{};
  kvllite_kvl_fill_in_t in{};
  kvllite_reg_out_t reg{};
  kvllite_kvl_fill_out_t out{};
  kvllite_flow_info_t flow = kvltest::make_flow(0, 5);

  MerlinCase() {
    for (int i = 0; i < 129; ++i) hwkc[i] = i == 128 ? 4095 : 32 * i;
    for (int b = 0; b < 108; ++b)
      for (int k = 0; k < 17; ++k) {
        // The two layers have different slopes, 256 and 200 per knot, and both end at 4095. A zero
        // in the last knot would switch the calculation to linear curves, as the variant with
        // fus_fg[16] = 0 shows.
        fus_fg[33 * b + k] = k == 16 ? 4095 : 256 * k;
        fus_bg[33 * b + k] = k == 16 ? 4095 : 200 * k;
      }
    // The block values start at index 7128 of this input. Their value is the block number, which
    // fits a byte because the last block is 107.
    for (int b = 0; b < 108; ++b) normal[7128 + b] = b;
    crop.kvl_width = 480;
    crop.kvl_height = 360;
    in.in_kcfus = hwkc.as<kvllite_hwkc_t>();
    in.in_kcfus_bce_result[0] = fus_fg.as<kvllite_bce_blk_curves_t>();
    in.in_kcfus_bce_result[1] = fus_bg.as<kvllite_bce_blk_curves_t>();
    in.in_local_normal[0] = normal.as<kvllite_local_normal_out_t>();
    in.in_csce20_target = target.as<kvllite_csce20_target_t>();
    in.in_crop = &crop;
    out.reg_out = &reg;
  }
  void run(Image& img) {
    reg.reg = img.data();
    // The small body is called without the slot state, so nothing can be read from the state after
    // a run on scale 2 or above.
    if (flow.scale_index <= 1) kvllite_if4_kvl_calc_merlin(&c.cmn, &slot.state, &in, &out, &flow);
    else kvllite_if4_kvl_calc_merlin_small(&c.cmn, &in, &out, &flow);
  }
};

// Block (r, c) slot k of a layer as packed (10-bit value).
uint32_t curve_at(const Image& img, int base, int b, int k) { return kvllite_kvl_curve_value(img.w.data(), base + 6 * b, k); }

TEST(KvlMerlin, SentinelWordsOfTheFullBody) {
  MerlinCase m;
  // 400 / 40 gives 10 columns, which appears as the low nibble 0xA of word 0.
  m.crop.kvl_width = 400;
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  EXPECT_TRUE(a.canary_intact());
  EXPECT_EQ(a[0], 0xA5A9A5AAu);  // X = 10, Y = 9
  // KC points 0 and 1 are 0 and 32, the even one in the upper half. The top nibble of each half
  // stays 0xA, since the fields are 12 bits wide.
  EXPECT_EQ(a[1459], 0xA000A020u);
  // Point 128 is the last of an odd count, so it fills only the upper half of its word and the
  // lower half keeps the fill.
  EXPECT_EQ(a[1523], 0xAFFFA5A5u);
  EXPECT_EQ(a[1526], 0xA600A700u);  // G2L mode 0
  EXPECT_EQ(a[41], 0xA5A63B1Eu);    // CgRsvLut0[0] 0: second table
  EXPECT_EQ(a[1542], 0x20100AA5u);
  m.c.aitm.w[107] = 1;
  // The second run reuses the image on purpose: the 18-bit field has to be replaced and not merged
  // with the value left by the first table.
  m.run(a);
  EXPECT_EQ(kvllite_reg_get(a[41], 0, 18), 116965u);
}

TEST(KvlMerlin, OnlyTheNamedWordsAreWritten) {
  // Word ranges the merlin full body and the common group name.
  const std::pair<int, int> named[] = {{0, 0},       {6, 56},      {59, 1354},   {1441, 1445}, {1448, 1448},
                                       {1459, 1542}, {1561, 1567}, {1583, 1613}, {1617, 1617}, {1678, 1811},
                                       {8191, 8276}, {9215, 9408}};
  // This case uses the default crop and scale 0, so the full body runs and the words that belong
  // only to it are included.
  MerlinCase m;
  Image a(kMerlinWords, 0xA5A5A5A5u), b(kMerlinWords, 0x5A5A5A5Au);
  m.run(a);
  m.run(b);
  ASSERT_TRUE(a.canary_intact() && b.canary_intact());
  // A bit counts as written when both images agree on it; the fills are complements, so a kept bit
  // cannot agree. This relies on both runs writing the same values, which holds because their
  // inputs are the same.
  const auto mask = kvltest::written_mask(a, b);
  for (size_t i = 0; i < kMerlinWords; ++i) {
    bool ok = false;
    // Both ends of a range are included, so a single word is given as a pair of equal numbers.
    for (auto [lo, hi] : named) ok |= (static_cast<int>(i) >= lo && static_cast<int>(i) <= hi);
    if (!ok) {
      EXPECT_EQ(mask[i], 0u) << "word " << i;
    }
  }
  // Field words keep their unnamed bits; whole words are written whole.
  EXPECT_EQ(mask[0], 0x000F000Fu);
  EXPECT_EQ(mask[6], 0x1Fu);
  EXPECT_EQ(mask[39], 0x3F3F3F3Fu);
  EXPECT_EQ(mask[41], 0x3FFFFu);
  EXPECT_EQ(mask[59], 0xFFFFFFFFu);
  EXPECT_EQ(mask[1459], 0x0FFF0FFFu);
  // 129 points end in an upper half, hence a mask for one field only.
  EXPECT_EQ(mask[1523], 0x0FFF0000u);
  EXPECT_EQ(mask[1530], 0xFFE1FFC0u);
  EXPECT_EQ(mask[1532], 0xFFE00000u);
  EXPECT_EQ(mask[1542], 0xFFFFFF00u);
  EXPECT_EQ(mask[1448] & 0x4u, 0u);  // KVL_BCE_EN stays the host's
  EXPECT_EQ(mask[1605], 0x07FF01FFu);
  EXPECT_EQ(mask[8191], 0xFFFFFFFFu);
  EXPECT_EQ(mask[9280], 0xFFFFFFFFu);
}

TEST(KvlMerlin, DecoderReadsRandomCurvesBack) {
  MerlinCase m;
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(3);
  for (int b = 0; b < 108; ++b)
    for (int k = 0; k < 17; ++k) {
      // Values stay below 4096, so no clamping interferes and the packed code is simply the value
      // shifted right by two. Clamping has a test of its own.
      m.fus_fg[33 * b + k] = static_cast<int32_t>(rng() % 4096);
      m.fus_bg[33 * b + k] = static_cast<int32_t>(rng() % 4096);
    }
  // A random zero in this knot would switch the whole image to linear curves and break every
  // comparison below, so it is set to a non-zero value.
  m.fus_fg[16] = 4000;
  for (int i = 0; i < 129; ++i) m.hwkc[i] = static_cast<int32_t>(rng() % 4096);
  for (int b = 0; b < 108; ++b) m.normal[7128 + b] = static_cast<int32_t>(rng() % 256);
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  for (int b = 0; b < 108; ++b) {
    for (int k = 0; k < 17; ++k) {
      ASSERT_EQ(curve_at(a, 59, b, k), static_cast<uint32_t>(m.fus_fg[33 * b + k] >> 2));
      ASSERT_EQ(curve_at(a, 707, b, k), static_cast<uint32_t>(m.fus_bg[33 * b + k] >> 2));
    }
    // Four block bytes per word with the first block on top: block 5 is in word 9 at bit 16.
    ASSERT_EQ(kvllite_reg_get(a[8 + b / 4], 24 - 8 * (b % 4), 8), static_cast<uint32_t>(m.normal[7128 + b]));
    EXPECT_EQ(m.slot.state.blk_value[b], m.normal[7128 + b]);
  }
  for (int i = 0; i < 129; ++i) ASSERT_EQ(kvllite_kvl_kc_value(a.w.data(), 1459, i), m.hwkc[i]);
  kvllite_g2l_points_t p{};
  // The second G2L set starts at word 1535, nine words after the first at 1526. No mode was chosen
  // here, so the built-in points are expected.
  kvllite_g2l_read_kvl(a.w.data(), 1535, &p);
  EXPECT_EQ(p.cpx[0], 512);
  EXPECT_EQ(p.cpy[4], 30);
  EXPECT_EQ(p.sp[4], 73);
}

TEST(KvlMerlin, ResamplesOntoTenColumns) {
  MerlinCase m;
  m.crop.kvl_width = 400;
  // A ramp of 100 per column, equal in all rows, makes the interpolated results easy to work out.
  // Knot 16 is left at 4095 so that the linear fallback stays off.
  for (int b = 0; b < 108; ++b)
    for (int k = 0; k < 16; ++k) m.fus_fg[33 * b + k] = 100 * (b % 12);
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  EXPECT_EQ(kvllite_reg_get(a[0], 0, 4), 10u);
  const auto& st = m.slot.state;
  const int32_t* fg = &st.fg_curve[0][0][0];
  // Source columns are round(400 / 12) = 33 wide and new ones 40. The first new centre lies 20 -
  // 16 = 4 past the first source centre, so the value is 100 * 4 / 33 = 12.1, rounded to 12.
  EXPECT_EQ(fg[18 * 0 + 0], 12);   // row 0, column 0
  // The offset is 4 + 4 * 40 = 164, which is 4 whole source columns of 33 and 32 more: 400 + 100 *
  // 32 / 33 = 496.97, rounded to 497.
  EXPECT_EQ(fg[18 * 4 + 0], 497);  // row 0, column 4
  // 9 rows of 10 columns use state blocks 0 to 89.
  EXPECT_EQ(fg[18 * 90], 0);       // blocks 9X.. are cleared
  for (int r = 0; r < 9; ++r)
    for (int c = 10; c < 12; ++c) {
      // The image keeps 12 places per row whatever the column count, so the two unused places of a
      // row must be zeroed in both curve layers and in the block bytes, or the fill would remain
      // there.
      const int b = 12 * r + c;
      for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(a[59 + 6 * b + k], 0u);
        EXPECT_EQ(a[707 + 6 * b + k], 0u);
      }
      EXPECT_EQ(kvllite_reg_get(a[8 + b / 4], 24 - 8 * (b % 4), 8), 0u);
    }
  // Image block (1, 0) takes state block 1 * 10 + 0.
  EXPECT_EQ(curve_at(a, 59, 12, 0), static_cast<uint32_t>(fg[18 * 10] >> 2));
}

// The resampling rule written out on its own: source blocks Ws x Hs,
// destination blocks Wd x Hd, bilinear weights between source centres,
// nearest with halves away from zero. Wide sums so that any crop fits.
struct RefResample {
  // __int128 is a compiler extension; __extension__ keeps pedantic builds from warning about it.
  __extension__ typedef __int128 acc_t;
  // C++ division drops the fraction toward zero, and the remainders taken later in run() depend on
  // exactly that.
  static int64_t tdiv(int64_t a, int64_t b) { return a / b; }
  // The divisor must be positive. 6 / 12 gives 1 and -6 / 12 gives -1, while 5 / 12 gives 0, so a
  // crop under 6 pixels wide has source columns of width zero.
  static int64_t nearest(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : (a - b / 2) / b; }
  // Clamps instead of casting directly, because a 128-bit value outside the range would lose its
  // upper bits in the conversion.
  static int32_t sat(acc_t v) { return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v)); }
  // src[b][k] for b = 12 r + c; returns dst[r * X + c].
  static void run(int32_t w, int32_t h, int x_blocks, const std::vector<std::vector<int32_t>>& src, int k_pts,
                  std::vector<std::vector<int32_t>>& dst) {
    // The rows use the same rounded height for source and destination, so only the columns can
    // really move. For example, 400 wide onto 10 columns gives ws = 33 and wd = 40.
    const int64_t ws = nearest(w, 12), hs = nearest(h, 9), wd = nearest(w, x_blocks), hd = nearest(h, 9);
    const int64_t a = ws * hs;
    // Clearing all 108 blocks first means that points from k_pts on and blocks past 9 * x_blocks
    // read zero without further work.
    dst.assign(108, std::vector<int32_t>(src[0].size(), 0));
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < x_blocks; ++c) {
        // Distance from the centre of the first source block to the centre of the destination
        // block. The halves are taken with shifts, which round down for negative sizes: -25 >> 1
        // is -13, whereas -25 / 2 is -12.
        const int64_t y = (hd >> 1) - (hs >> 1) + r * hd, x = (wd >> 1) - (ws >> 1) + c * wd;
        // A source size of zero would divide by zero, so the index falls back to 0; the area is
        // then zero too and the result becomes 0 further down.
        int64_t y0 = hs ? tdiv(y, hs) : 0, x0 = ws ? tdiv(x, ws) : 0;
        // The remainders must be taken before the indexes are clamped, since they belong to the
        // unclamped position.
        const int64_t dy = y - y0 * hs, dx = x - x0 * ws;
        y0 = std::min<int64_t>(std::max<int64_t>(y0, 0), 8);
        x0 = std::min<int64_t>(std::max<int64_t>(x0, 0), 11);
        // At the last row or column both neighbours are the same block, so its weights add up to
        // the whole area and its value passes through.
        const int64_t y1 = std::min<int64_t>(y0 + 1, 8), x1 = std::min<int64_t>(x0 + 1, 11);
        for (size_t k = 0; k < src[0].size(); ++k) {
          if (static_cast<int>(k) >= k_pts) continue;
          // A weight is a product of two block sizes and fits 64 bits, reaching about 2^55 at the
          // ends of the range. Multiplied by a 12-bit code it may not, so each weight is widened
          // before it meets the source value.
          const acc_t s = acc_t{(hs - dy) * (ws - dx)} * src[12 * y0 + x0][k] + acc_t{(hs - dy) * dx} * src[12 * y0 + x1][k] +
                          acc_t{dy * (ws - dx)} * src[12 * y1 + x0][k] + acc_t{dy * dx} * src[12 * y1 + x1][k];
          acc_t q = 0;
          // Rounds to nearest with halves away from zero for either sign of the area, which is
          // negative when just one crop side is. With the ramp above and a height of 360, a = 33 *
          // 40 = 1320 and s = 40 * 4 * 100 = 16000, so (16000 + 660) / 1320 = 12.
          if (a != 0) q = ((s >= 0) == (a >= 0) || s == 0) ? (s + a / 2) / a : (s - a / 2) / a;
          dst[r * x_blocks + c][k] = sat(q);
        }
      }
  }
};

TEST(KvlMerlin, ResamplingMatchesTheRuleOnRandomCrops) {
  std::mt19937 rng(11);
  // Values on both sides of each change of rule: 5 and 6 are where the source column width goes
  // from 0 to 1, 79 and 80 where the count goes from 1 to 2 columns, and 479 is the last width
  // with 11.
  const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 5, 6, 79, 80, 479, INT32_MAX};
  for (int t = 0; t < 300; ++t) {
    MerlinCase m;
    int32_t w, h;
    // 121 = 11 * 11 runs through every pair of extremes; the remaining rounds use random sizes.
    if (t < 121) {
      w = extremes[t % 11];
      h = extremes[(t / 11) % 11];
    } else {
      w = static_cast<int32_t>(rng() % 2600) - 2120;  // below 480: X < 12
      h = static_cast<int32_t>(rng() % 20000) - 5000;
    }
    m.crop.kvl_width = w;
    m.crop.kvl_height = h;
    const int32_t xb = w / 40;
    // The expected count is the width divided by 40, limited to 1 through 12. Negative widths end
    // up at 1.
    const int x_blocks = xb > 11 ? 12 : (xb < 2 ? 1 : xb);
    // INT32_MAX as width gives 12 columns, where the grid is not reduced. The read-back test with
    // random curves checks that path.
    if (x_blocks == 12) continue;
    std::vector<std::vector<int32_t>> fg(108, std::vector<int32_t>(18, 0)), apl(108, std::vector<int32_t>(1, 0));
    for (int b = 0; b < 108; ++b) {
      // The same random number goes to the calculation's input and to the reference, so the two
      // cannot drift apart.
      for (int k = 0; k < 17; ++k) fg[b][k] = m.fus_fg[33 * b + k] = static_cast<int32_t>(rng() % 4096);
      // The range includes 256, one above a byte. The comparison is made on the state, which is
      // expected to hold the value before it is cut down for the image.
      apl[b][0] = m.normal[7128 + b] = static_cast<int32_t>(rng() % 257);
    }
    // Changed in both copies, because a zero here would select linear curves and the reference
    // would then be compared with a state that was never written.
    m.fus_fg[16] = fg[0][16] = 4095;
    Image img(kMerlinWords, 0);
    m.run(img);
    std::vector<std::vector<int32_t>> want_fg, want_apl;
    RefResample::run(w, h, x_blocks, fg, 17, want_fg);
    RefResample::run(w, h, x_blocks, apl, 1, want_apl);
    ASSERT_EQ(kvllite_reg_get(img[0], 0, 4), static_cast<uint32_t>(x_blocks)) << w;
    // Blocks are compared by their dense number, so d / 12 and d % 12 only address the state array
    // and are not the block's row and column in the resized grid.
    for (int d = 0; d < 9 * x_blocks; ++d) {
      // All 18 slots are compared, which includes the spare one after the 17 points; the reference
      // leaves it at zero.
      for (int k = 0; k < 18; ++k)
        ASSERT_EQ(m.slot.state.fg_curve[d / 12][d % 12][k], want_fg[d][k]) << w << "x" << h << " block " << d << " slot " << k;
      ASSERT_EQ(m.slot.state.blk_value[d], want_apl[d][0]) << w << "x" << h << " block " << d;
    }
  }
}

TEST(KvlMerlin, ExtremeCropKeepsFlatCurvesFlat) {
  // Crops at the ends of the 32-bit range: the weights reach ~2^55 and the
  // weighted sums of full-scale codes pass 64 bits.
  MerlinCase m;
  m.crop.kvl_width = INT32_MIN;
  // The signs differ, so the area is negative, while the weighted mean of equal values must still
  // be that value.
  m.crop.kvl_height = INT32_MAX;
  for (int b = 0; b < 108; ++b) {
    for (int k = 0; k < 17; ++k) m.fus_fg[33 * b + k] = m.fus_bg[33 * b + k] = 4095;
    m.normal[7128 + b] = 200;
  }
  Image a(kMerlinWords, 0);
  m.run(a);
  ASSERT_EQ(kvllite_reg_get(a[0], 0, 4), 1u);
  // One column is left, so each row has its single block at image place 12 * r. Its byte is the
  // top one of word 8 + 3 * r, as 12 * r / 4 = 3 * r.
  for (int r = 0; r < 9; ++r) {
    for (int k = 0; k < 17; ++k) {
      // 4095 >> 2 = 1023, so any loss in the wide sums would show as a smaller code.
      EXPECT_EQ(curve_at(a, 59, 12 * r, k), 1023u) << r << " " << k;
      EXPECT_EQ(curve_at(a, 707, 12 * r, k), 1023u) << r << " " << k;
    }
    EXPECT_EQ(kvllite_reg_get(a[8 + 3 * r], 24, 8), 200u);
  }
}

TEST(KvlMerlin, BlockCountFromTheLayerWidth) {
  // Scale 0 takes the count from the f0w column and scale 1 from f1w. In the third case 4000 would
  // give 12 columns, so the expected 10 proves that 400 was used.
  struct Case {
    int scale;
    int f0w, f1w;
    uint32_t x;
  } cases[] = {{0, 480, 0, 12}, {0, 79, 0, 1}, {1, 4000, 400, 10}, {0, 100000, 0, 12}};
  for (const Case& k : cases) {
    MerlinCase m;
    m.flow.scale_index = k.scale;
    m.crop.kvl_width = k.f0w;
    m.crop.kvl_width_f1 = k.f1w;
    // Both heights are set so that the tall crop applies whichever layer the scale picks.
    m.crop.kvl_height = m.crop.kvl_height_f1 = 100000;  // tall crop: 64-bit sums
    Image a(kMerlinWords, 0);
    m.run(a);
    EXPECT_EQ(kvllite_reg_get(a[0], 0, 4), k.x) << k.f0w;
  }
}

TEST(KvlMerlin, LinearCurvesWhenTheFusedCurvesAreUnusable) {
  // The 17 points are multiples of 64, with the last one at 1023. They are packed three to a word
  // from the low bits up, which leaves the 18th slot empty.
  constexpr uint32_t kLinear[6] = {0x08010000, 0x140400c0, 0x20070180, 0x2c0a0240, 0x380d0300, 0x000fffc0};
  for (int variant = 0; variant < 4; ++variant) {
    MerlinCase m;
    // A zero in one block of one layer is enough: the last block of the other layer, at 707 + 6 *
    // 107, must turn linear as well.
    if (variant == 0) m.fus_fg[16] = 0;
    if (variant == 1) m.flow.flow_enum = 4;
    if (variant == 2) m.c.prop.hwbce = 0;
    if (variant == 3) m.in.in_kcfus_bce_result[1] = nullptr;
    Image a(kMerlinWords, 0xA5A5A5A5u);
    m.run(a);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(a[59 + k], kLinear[k]) << variant;
      EXPECT_EQ(a[707 + 6 * 107 + k], kLinear[k]) << variant;
    }
    EXPECT_EQ(a[8], 0x80808080u);
    // A copied curve would have put 256 here, so zero means the state was left alone.
    EXPECT_EQ(m.slot.state.fg_curve[0][0][1], 0) << "the state is not written";
  }
}

TEST(KvlMerlin, ThirtyThreeKnotsTakeEverySecondPoint) {
  MerlinCase m;
  // The inputs now have 33 points per block, while the state still stores 17, so input point 2 * k
  // becomes state point k.
  m.c.set_knots(33);
  for (int b = 0; b < 108; ++b)
    for (int k = 0; k < 33; ++k) m.fus_fg[33 * b + k] = k == 32 ? 4095 : 128 * k;
  // Marks the spare slot after the 17 points: a plain copy must not reach it, unlike a resize,
  // which clears it.
  m.slot.state.fg_curve[0][0][17] = 77;
  Image a(kMerlinWords, 0);
  m.run(a);
  // Point 1 is input point 2, 128 * 2 = 256, and point 16 is input point 32, the 4095 at the end.
  EXPECT_EQ(m.slot.state.fg_curve[0][0][1], 256);
  EXPECT_EQ(m.slot.state.fg_curve[0][0][16], 4095);
  EXPECT_EQ(m.slot.state.fg_curve[0][0][17], 77);
  // The next block must begin at its own first point, 0, and not somewhere inside the previous
  // curve.
  EXPECT_EQ(m.slot.state.fg_curve[0][1][0], 0);
}

TEST(KvlMerlin, CodesOutsideTheRangeAreClamped) {
  MerlinCase m;
  m.fus_fg[0] = 4096;
  m.fus_fg[1] = -5;
  m.normal[7128] = 256;
  m.hwkc[0] = 4096;
  Image a(kMerlinWords, 0);
  m.run(a);
  // 4096 is limited to 4095 before the shift; shifting it directly would give 1024, whose low ten
  // bits are 0.
  EXPECT_EQ(curve_at(a, 59, 0, 0), 1023u);
  // Negative codes become 0 instead of wrapping to a large field value.
  EXPECT_EQ(curve_at(a, 59, 0, 1), 0u);
  EXPECT_EQ(kvllite_reg_get(a[8], 24, 8), 255u);
  EXPECT_EQ(kvllite_kvl_kc_value(a.w.data(), 1459, 0), 4095);
}

TEST(KvlMerlin, G2lModesAndCuts) {
  MerlinCase m;
  // Mode 2 takes the points from the global group: words 48 on feed the set at 1526 and words 34
  // on the set at 1535.
  m.c.global.w[19] = 2;
  for (int i = 0; i < 14; ++i) {
    m.c.global.w[48 + i] = 100 + i;
    m.c.global.w[34 + i] = 200 + i;
  }
  // Must follow the loop, which has just stored 104 in this word. It is the fifth entry of its
  // set, after the four cpx values.
  m.c.global.w[52] = 364;
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  kvllite_g2l_points_t bld{}, bce{};
  kvllite_g2l_read_kvl(a.w.data(), 1526, &bld);
  kvllite_g2l_read_kvl(a.w.data(), 1535, &bce);
  EXPECT_EQ(bld.cpx[0], 100);
  // 364 is 0x16C and its low byte 0x6C is 108, so this field is cut by masking and not limited to
  // 255.
  EXPECT_EQ(bld.cpy[0], 108);  // 364 cut to 8 bits
  EXPECT_EQ(bce.cpx[0], 200);
  // Mode 3 leaves the points to the host, so a fresh image must keep its fill through words 1526
  // to 1532.
  m.c.global.w[19] = 3;
  Image b(kMerlinWords, 0xA5A5A5A5u);
  m.run(b);
  for (int w = 1526; w <= 1532; ++w) EXPECT_EQ(b[w], 0xA5A5A5A5u);
}

TEST(KvlMerlin, LayerPatternsAndHpxBits) {
  // t is the layer count and s the scale index; make_flow takes them in the opposite order.
  struct Case {
    int t, s;
    uint32_t bits1448;  // bits 12, 11, 9, 8, 6, 3, 1 with cstm_enable 1
    uint32_t hpx1680;
  } cases[] = {
      {7, 4, (1u << 12) | (1u << 8), 1}, {4, 3, (1u << 12) | (1u << 9) | (1u << 8), 1},
      {6, 2, (1u << 12) | (1u << 11) | (1u << 8), 0}, {5, 0, 0x1B48u, 0}, {2, 1, 0x1B48u, 1}, {0, 0, 0x1B48u, 0},
      {INT32_MIN, 3, (1u << 12) | (1u << 9) | (1u << 8), 0},  // host count at the end of the range: no bottom layer
  };
  // 0x1B4A is bits 12, 11, 9, 8, 6, 3 and 1 together. Bits outside it are masked off because other
  // rules govern them.
  constexpr uint32_t kBits = 0x1B4Au;
  for (const Case& k : cases) {
    MerlinCase m;
    m.flow = kvltest::make_flow(k.s, k.t);
    m.flow.cstm_enable = 1;
    // A zero fill means that a bit found set must have been written.
    Image a(kMerlinWords, 0);
    m.run(a);
    EXPECT_EQ(a[1448] & kBits, k.bits1448) << k.t << " " << k.s;
    EXPECT_EQ(a[1680] & 1u, k.hpx1680) << k.t << " " << k.s;
    // Bit 0 of word 1682 is the opposite of bit 0 of word 1680.
    EXPECT_EQ(a[1682] & 1u, 1u - k.hpx1680);
    EXPECT_EQ((a[1585] >> 30) & 1u, 1u);
  }
  MerlinCase m;
  // Scale 8 runs the small body, so the full-layer words must still hold the fill afterwards.
  m.flow = kvltest::make_flow(8, 9);
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  EXPECT_EQ(a[1583], 0xA5A5A5A5u);
  EXPECT_EQ(a[59], 0xA5A5A5A5u) << "the small body leaves the curves";
  // The same image and case go on to scale 1, so the words that were left alone a moment ago must
  // now be filled.
  m.flow = kvltest::make_flow(1, 5);
  m.run(a);
  EXPECT_EQ(a[1583], 0x0a141e28u);
  EXPECT_EQ(a[1584], 0x09121a23u);
  EXPECT_EQ((a[1682] >> 29) & 1u, 1u);
}

// The CSCE20 fields of the merlin image, one entry per field, transcribed
// from the register map: image word, low bit, width, target word, and the
// multiple of the scale index added for per-layer entries.
struct TargetField {
  int word, lo, width, src, per_layer;
};
// clang-format off
constexpr TargetField kCommonFields[] = {
    {1566, 24, 5, 2803, 1}, {1605, 16, 9, 135, 0}, {1605, 0, 9, 136, 0}, {1606, 16, 9, 137, 0}, {1606, 0, 9, 138, 0}, {1607, 16, 9, 139, 0},
    {1607, 0, 9, 140, 0}, {1608, 16, 9, 141, 0}, {1608, 0, 9, 142, 0}, {1609, 16, 9, 143, 0}, {1609, 0, 9, 144, 0}, {1610, 16, 9, 145, 0},
    {1610, 0, 9, 146, 0}, {1611, 16, 9, 147, 0}, {1611, 0, 9, 148, 0}, {1612, 16, 9, 149, 0}, {1612, 0, 9, 150, 0}, {1613, 16, 9, 151, 0},
    {1678, 0, 24, 2756, 0}, {1679, 16, 10, 2757, 1}, {1679, 0, 10, 2767, 0}, {1680, 24, 7, 2768, 1}, {1680, 16, 7, 2778, 0}, {1681, 0, 14, 2799, 0},
    {1682, 20, 9, 2802, 0}, {1683, 0, 20, 2636, 4}, {1683, 20, 9, 2676, 4}, {1684, 0, 20, 2637, 4}, {1684, 20, 9, 2677, 4}, {1685, 0, 20, 2638, 4},
    {1685, 20, 9, 2678, 4}, {1686, 0, 20, 2639, 4}, {1686, 20, 9, 2679, 4}, {1689, 0, 14, 1939, 0}, {1689, 14, 14, 1940, 0}, {1690, 0, 14, 1941, 0},
    {1690, 14, 14, 1942, 0}, {1691, 0, 14, 1943, 0}, {1691, 14, 14, 1944, 0}, {1692, 0, 14, 1945, 0}, {1692, 14, 14, 1946, 0}, {1693, 0, 14, 1947, 0},
    {1693, 14, 14, 1948, 0}, {1694, 0, 14, 1949, 0}, {1694, 14, 14, 1950, 0}, {1695, 0, 14, 1951, 0}, {1695, 14, 14, 1952, 0}, {1696, 0, 14, 1953, 0},
    {1696, 14, 14, 1954, 0}, {1697, 0, 14, 1955, 0}, {1698, 0, 10, 1956, 0}, {1698, 10, 10, 1957, 0}, {1698, 20, 10, 1958, 0}, {1699, 0, 10, 1959, 0},
    {1699, 10, 10, 1960, 0}, {1699, 20, 10, 1961, 0}, {1700, 0, 10, 1962, 0}, {1700, 10, 10, 1963, 0}, {1700, 20, 10, 1964, 0}, {1701, 0, 10, 1965, 0},
    {1701, 10, 10, 1966, 0}, {1701, 20, 10, 1967, 0}, {1702, 0, 10, 1968, 0}, {1702, 10, 10, 1969, 0}, {1702, 20, 10, 1970, 0}, {1703, 0, 10, 1971, 0},
    {1703, 10, 10, 1972, 0}, {1704, 0, 30, 2716, 3}, {1705, 0, 30, 2717, 3}, {1706, 0, 30, 2718, 3}, {1707, 0, 11, 2813, 0}, {1708, 0, 8, 0, 0},
    {1708, 8, 8, 1, 0}, {1708, 16, 8, 2, 0}, {1709, 0, 8, 3, 0}, {1709, 8, 8, 4, 0}, {1709, 16, 8, 5, 0}, {1710, 0, 8, 6, 0},
    {1710, 8, 8, 7, 0}, {1710, 16, 8, 8, 0}, {1711, 0, 15, 9, 0}, {1711, 15, 15, 10, 0}, {1712, 0, 15, 11, 0}, {1712, 15, 15, 12, 0},
    {1713, 0, 15, 13, 0}, {1713, 15, 15, 14, 0}, {1714, 0, 15, 15, 0}, {1714, 15, 15, 16, 0}, {1715, 0, 9, 36, 0}, {1715, 10, 9, 37, 0},
    {1715, 20, 9, 38, 0}, {1716, 0, 9, 39, 0}, {1716, 10, 9, 40, 0}, {1716, 20, 9, 41, 0}, {1717, 0, 9, 42, 0}, {1717, 10, 9, 43, 0},
    {1717, 20, 9, 44, 0}, {1718, 0, 9, 45, 0}, {1718, 10, 9, 46, 0}, {1718, 20, 9, 47, 0}, {1719, 0, 9, 48, 0}, {1719, 10, 9, 49, 0},
    {1719, 20, 9, 50, 0}, {1720, 0, 9, 51, 0}, {1720, 10, 9, 52, 0}, {1720, 20, 9, 53, 0}, {1721, 0, 8, 18, 0}, {1721, 8, 8, 19, 0},
    {1721, 16, 8, 20, 0}, {1722, 0, 8, 21, 0}, {1722, 8, 8, 22, 0}, {1722, 16, 8, 23, 0}, {1723, 0, 8, 24, 0}, {1723, 8, 8, 25, 0},
    {1724, 16, 8, 26, 0}, {1725, 0, 15, 27, 0}, {1725, 15, 15, 28, 0}, {1726, 0, 15, 29, 0}, {1726, 15, 15, 30, 0}, {1727, 0, 15, 31, 0},
    {1727, 15, 15, 32, 0}, {1728, 0, 15, 33, 0}, {1728, 15, 15, 34, 0}, {1782, 0, 8, 81, 0}, {1782, 8, 8, 82, 0}, {1782, 16, 8, 83, 0},
    {1782, 24, 8, 84, 0}, {1783, 0, 8, 85, 0}, {1783, 8, 8, 86, 0}, {1783, 16, 8, 87, 0}, {1783, 24, 8, 88, 0}, {1784, 0, 8, 89, 0},
    {1784, 8, 9, 90, 0}, {1784, 17, 9, 91, 0}, {1785, 0, 9, 92, 0}, {1785, 9, 9, 93, 0}, {1785, 18, 9, 94, 0}, {1786, 0, 9, 95, 0},
    {1786, 9, 9, 96, 0}, {1786, 18, 9, 97, 0}, {1787, 0, 9, 98, 0}, {1787, 9, 15, 99, 0}, {1788, 0, 15, 100, 0}, {1788, 15, 15, 101, 0},
    {1789, 0, 15, 102, 0}, {1789, 15, 15, 103, 0}, {1790, 0, 15, 104, 0}, {1790, 15, 15, 105, 0}, {1791, 0, 15, 106, 0}, {1792, 0, 8, 63, 0},
    {1792, 8, 8, 64, 0}, {1792, 16, 8, 65, 0}, {1792, 24, 8, 66, 0}, {1793, 0, 8, 67, 0}, {1793, 8, 8, 68, 0}, {1793, 16, 8, 69, 0},
    {1793, 24, 8, 70, 0}, {1794, 0, 8, 71, 0}, {1794, 8, 9, 54, 0}, {1794, 17, 9, 55, 0}, {1795, 0, 9, 56, 0}, {1795, 9, 9, 57, 0},
    {1795, 18, 9, 58, 0}, {1796, 0, 9, 59, 0}, {1796, 9, 9, 60, 0}, {1796, 18, 9, 61, 0}, {1797, 0, 9, 62, 0}, {1797, 9, 15, 72, 0},
    {1798, 0, 15, 73, 0}, {1798, 15, 15, 74, 0}, {1799, 0, 15, 75, 0}, {1799, 15, 15, 76, 0}, {1800, 0, 15, 77, 0}, {1800, 15, 15, 78, 0},
    {1801, 0, 15, 79, 0}, {1802, 0, 10, 2504, 0}, {1803, 0, 24, 2746, 1}, {1804, 0, 16, 1973, 0}, {1804, 16, 16, 1974, 0}, {1805, 0, 16, 1975, 0},
    {1805, 16, 16, 1976, 0}, {1806, 0, 16, 1977, 0}, {1806, 16, 16, 1978, 0}, {1807, 0, 16, 1979, 0}, {1807, 16, 16, 1980, 0}, {1808, 0, 16, 1981, 0},
    {1808, 16, 16, 1982, 0}, {1809, 0, 16, 1983, 0}, {1809, 16, 16, 1984, 0}, {1810, 0, 16, 1985, 0}, {1810, 16, 16, 1986, 0}, {1811, 0, 16, 1987, 0},
    {1811, 16, 16, 1988, 0}, {8191, 0, 10, 1989, 0}, {8191, 10, 10, 1990, 0}, {8191, 20, 10, 1991, 0}, {8192, 0, 10, 1992, 0}, {8192, 10, 10, 1993, 0},
    {8192, 20, 10, 1994, 0}, {8193, 0, 10, 1995, 0}, {8193, 10, 10, 1996, 0}, {8193, 20, 10, 1997, 0}, {8194, 0, 10, 1998, 0}, {8194, 10, 10, 1999, 0},
    {8194, 20, 10, 2000, 0}, {8195, 0, 10, 2001, 0}, {8195, 10, 10, 2002, 0}, {8195, 20, 10, 2003, 0}, {8196, 0, 10, 2004, 0}, {8196, 10, 10, 2005, 0},
    {8196, 20, 10, 2006, 0}, {8197, 0, 10, 2007, 0}, {8197, 10, 10, 2008, 0}, {8197, 20, 10, 2009, 0}, {8198, 0, 10, 2010, 0}, {8198, 10, 10, 2011, 0},
    {8198, 20, 10, 2012, 0}, {8199, 0, 10, 2013, 0}, {8199, 10, 10, 2014, 0}, {8199, 20, 10, 2015, 0}, {8200, 0, 10, 2016, 0}, {8200, 10, 10, 2017, 0},
    {8200, 20, 10, 2018, 0}, {8201, 0, 10, 2019, 0}, {8201, 10, 10, 2020, 0}, {8201, 20, 10, 2021, 0}, {8202, 0, 10, 2022, 0}, {8202, 10, 10, 2023, 0},
    {8202, 20, 10, 2024, 0}, {8203, 0, 10, 2025, 0}, {8203, 10, 10, 2026, 0}, {8203, 20, 10, 2027, 0}, {8204, 0, 10, 2028, 0}, {8204, 10, 10, 2029, 0},
    {8204, 20, 10, 2030, 0}, {8205, 0, 10, 2031, 0}, {8205, 10, 10, 2032, 0}, {8205, 20, 10, 2033, 0}, {8206, 0, 10, 2034, 0}, {8206, 10, 10, 2035, 0},
    {8206, 20, 10, 2036, 0}, {8207, 0, 10, 2037, 0}, {8207, 10, 10, 2038, 0}, {8207, 20, 10, 2039, 0}, {8208, 0, 10, 2040, 0}, {8208, 10, 10, 2041, 0},
    {8208, 20, 10, 2042, 0}, {8209, 0, 10, 2043, 0}, {8209, 10, 10, 2044, 0}, {8209, 20, 10, 2045, 0}, {8210, 0, 10, 2046, 0}, {8210, 10, 10, 2047, 0},
    {8210, 20, 10, 2048, 0}, {8211, 0, 10, 2049, 0}, {8211, 10, 10, 2050, 0}, {8211, 20, 10, 2051, 0}, {8212, 0, 10, 2052, 0}, {8212, 10, 10, 2053, 0},
    {8212, 20, 10, 2054, 0}, {8213, 0, 10, 2055, 0}, {8213, 10, 10, 2056, 0}, {8213, 20, 10, 2057, 0}, {8214, 0, 10, 2058, 0}, {8214, 10, 10, 2059, 0},
    {8214, 20, 10, 2060, 0}, {8215, 0, 10, 2061, 0}, {8215, 10, 10, 2062, 0}, {8215, 20, 10, 2063, 0}, {8216, 0, 10, 2064, 0}, {8216, 10, 10, 2065, 0},
    {8216, 20, 10, 2066, 0}, {8217, 0, 10, 2067, 0}, {8217, 10, 10, 2068, 0}, {8217, 20, 10, 2069, 0}, {8218, 0, 10, 2070, 0}, {8218, 10, 10, 2071, 0},
    {8218, 20, 10, 2072, 0}, {8219, 0, 10, 2073, 0}, {8219, 10, 10, 2074, 0}, {8219, 20, 10, 2075, 0}, {8220, 0, 10, 2076, 0}, {8220, 10, 10, 2077, 0},
    {8220, 20, 10, 2078, 0}, {8221, 0, 10, 2079, 0}, {8221, 10, 10, 2080, 0}, {8221, 20, 10, 2081, 0}, {8222, 0, 10, 2082, 0}, {8222, 10, 10, 2083, 0},
    {8222, 20, 10, 2084, 0}, {8223, 0, 10, 2085, 0}, {8223, 10, 10, 2086, 0}, {8223, 20, 10, 2087, 0}, {8224, 0, 10, 2088, 0}, {8224, 10, 10, 2089, 0},
    {8224, 20, 10, 2090, 0}, {8225, 0, 10, 2091, 0}, {8225, 10, 10, 2092, 0}, {8225, 20, 10, 2093, 0}, {8226, 0, 10, 2094, 0}, {8226, 10, 10, 2095, 0},
    {8226, 20, 10, 2096, 0}, {8227, 0, 10, 2097, 0}, {8227, 10, 10, 2098, 0}, {8227, 20, 10, 2099, 0}, {8228, 0, 10, 2100, 0}, {8228, 10, 10, 2101, 0},
    {8228, 20, 10, 2102, 0}, {8229, 0, 10, 2103, 0}, {8229, 10, 10, 2104, 0}, {8229, 20, 10, 2105, 0}, {8230, 0, 10, 2106, 0}, {8230, 10, 10, 2107, 0},
    {8230, 20, 10, 2108, 0}, {8231, 0, 10, 2109, 0}, {8231, 10, 10, 2110, 0}, {8231, 20, 10, 2111, 0}, {8232, 0, 10, 2112, 0}, {8232, 10, 10, 2113, 0},
    {8232, 20, 10, 2114, 0}, {8233, 0, 10, 2115, 0}, {8233, 10, 10, 2116, 0}, {8233, 20, 10, 2117, 0}, {8234, 0, 10, 2118, 0}, {8234, 10, 10, 2119, 0},
    {8234, 20, 10, 2120, 0}, {8235, 0, 10, 2121, 0}, {8235, 10, 10, 2122, 0}, {8235, 20, 10, 2123, 0}, {8236, 0, 10, 2124, 0}, {8236, 10, 10, 2125, 0},
    {8236, 20, 10, 2126, 0}, {8237, 0, 10, 2127, 0}, {8237, 10, 10, 2128, 0}, {8237, 20, 10, 2129, 0}, {8238, 0, 10, 2130, 0}, {8238, 10, 10, 2131, 0},
    {8238, 20, 10, 2132, 0}, {8239, 0, 10, 2133, 0}, {8239, 10, 10, 2134, 0}, {8239, 20, 10, 2135, 0}, {8240, 0, 10, 2136, 0}, {8240, 10, 10, 2137, 0},
    {8240, 20, 10, 2138, 0}, {8241, 0, 10, 2139, 0}, {8241, 10, 10, 2140, 0}, {8241, 20, 10, 2141, 0}, {8242, 0, 10, 2142, 0}, {8242, 10, 10, 2143, 0},
    {8242, 20, 10, 2144, 0}, {8243, 0, 10, 2145, 0}, {8243, 10, 10, 2146, 0}, {8243, 20, 10, 2147, 0}, {8244, 0, 10, 2148, 0}, {8244, 10, 10, 2149, 0},
    {8244, 20, 10, 2150, 0}, {8245, 0, 10, 2151, 0}, {8245, 10, 10, 2152, 0}, {8245, 20, 10, 2153, 0}, {8246, 0, 10, 2154, 0}, {8246, 10, 10, 2155, 0},
    {8246, 20, 10, 2156, 0}, {8247, 0, 10, 2157, 0}, {8247, 10, 10, 2158, 0}, {8247, 20, 10, 2159, 0}, {8248, 0, 10, 2160, 0}, {8248, 10, 10, 2161, 0},
    {8248, 20, 10, 2162, 0}, {8249, 0, 10, 2163, 0}, {8249, 10, 10, 2164, 0}, {8249, 20, 10, 2165, 0}, {8250, 0, 10, 2166, 0}, {8250, 10, 10, 2167, 0},
    {8250, 20, 10, 2168, 0}, {8251, 0, 10, 2169, 0}, {8251, 10, 10, 2170, 0}, {8251, 20, 10, 2171, 0}, {8252, 0, 10, 2172, 0}, {8252, 10, 10, 2173, 0},
    {8252, 20, 10, 2174, 0}, {8253, 0, 10, 2175, 0}, {8253, 10, 10, 2176, 0}, {8253, 20, 10, 2177, 0}, {8254, 0, 10, 2178, 0}, {8254, 10, 10, 2179, 0},
    {8254, 20, 10, 2180, 0}, {8255, 0, 10, 2181, 0}, {8255, 10, 10, 2182, 0}, {8255, 20, 10, 2183, 0}, {8256, 0, 10, 2184, 0}, {8256, 10, 10, 2185, 0},
    {8256, 20, 10, 2186, 0}, {8257, 0, 10, 2187, 0}, {8257, 10, 10, 2188, 0}, {8257, 20, 10, 2189, 0}, {8258, 0, 10, 2190, 0}, {8258, 10, 10, 2191, 0},
    {8258, 20, 10, 2192, 0}, {8259, 0, 10, 2193, 0}, {8259, 10, 10, 2194, 0}, {8259, 20, 10, 2195, 0}, {8260, 0, 10, 2196, 0}, {8260, 10, 10, 2197, 0},
    {8260, 20, 10, 2198, 0}, {8261, 0, 10, 2199, 0}, {8261, 10, 10, 2200, 0}, {8261, 20, 10, 2201, 0}, {8262, 0, 10, 2202, 0}, {8262, 10, 10, 2203, 0},
    {8262, 20, 10, 2204, 0}, {8263, 0, 10, 2205, 0}, {8263, 10, 10, 2206, 0}, {8263, 20, 10, 2207, 0}, {8264, 0, 10, 2208, 0}, {8264, 10, 10, 2209, 0},
    {8264, 20, 10, 2210, 0}, {8265, 0, 10, 2211, 0}, {8265, 10, 10, 2212, 0}, {8265, 20, 10, 2213, 0}, {8266, 0, 10, 2214, 0}, {8266, 10, 10, 2215, 0},
    {8266, 20, 10, 2216, 0}, {8267, 0, 10, 2217, 0}, {8267, 10, 10, 2218, 0}, {8267, 20, 10, 2219, 0}, {8268, 0, 10, 2220, 0}, {8268, 10, 10, 2221, 0},
    {8268, 20, 10, 2222, 0}, {8269, 0, 10, 2223, 0}, {8269, 10, 10, 2224, 0}, {8269, 20, 10, 2225, 0}, {8270, 0, 10, 2226, 0}, {8270, 10, 10, 2227, 0},
    {8270, 20, 10, 2228, 0}, {8271, 0, 10, 2229, 0}, {8271, 10, 10, 2230, 0}, {8271, 20, 10, 2231, 0}, {8272, 0, 10, 2232, 0}, {8272, 10, 10, 2233, 0},
    {8272, 20, 10, 2234, 0}, {8273, 0, 10, 2235, 0}, {8273, 10, 10, 2236, 0}, {8273, 20, 10, 2237, 0}, {8274, 0, 10, 2238, 0}, {8274, 10, 10, 2239, 0},
    {8274, 20, 10, 2240, 0}, {8275, 0, 10, 2241, 0}, {8275, 10, 10, 2242, 0}, {8275, 20, 10, 2243, 0}, {8276, 0, 10, 2244, 0}, {8276, 10, 10, 2245, 0},
};
// Fields written by the full body alone. The table starts with two 13-bit fields per word and goes
// over to one 20-bit field per word at 9280.
constexpr TargetField kFullFields[] = {
    {9215, 0, 13, 2246, 0}, {9215, 13, 13, 2247, 0}, {9216, 0, 13, 2248, 0}, {9216, 13, 13, 2249, 0}, {9217, 0, 13, 2250, 0}, {9217, 13, 13, 2251, 0},
    {9218, 0, 13, 2252, 0}, {9218, 13, 13, 2253, 0}, {9219, 0, 13, 2254, 0}, {9219, 13, 13, 2255, 0}, {9220, 0, 13, 2256, 0}, {9220, 13, 13, 2257, 0},
    {9221, 0, 13, 2258, 0}, {9221, 13, 13, 2259, 0}, {9222, 0, 13, 2260, 0}, {9222, 13, 13, 2261, 0}, {9223, 0, 13, 2262, 0}, {9223, 13, 13, 2263, 0},
    {9224, 0, 13, 2264, 0}, {9224, 13, 13, 2265, 0}, {9225, 0, 13, 2266, 0}, {9225, 13, 13, 2267, 0}, {9226, 0, 13, 2268, 0}, {9226, 13, 13, 2269, 0},
    {9227, 0, 13, 2270, 0}, {9227, 13, 13, 2271, 0}, {9228, 0, 13, 2272, 0}, {9228, 13, 13, 2273, 0}, {9229, 0, 13, 2274, 0}, {9229, 13, 13, 2275, 0},
    {9230, 0, 13, 2276, 0}, {9230, 13, 13, 2277, 0}, {9231, 0, 13, 2278, 0}, {9231, 13, 13, 2279, 0}, {9232, 0, 13, 2280, 0}, {9232, 13, 13, 2281, 0},
    {9233, 0, 13, 2282, 0}, {9233, 13, 13, 2283, 0}, {9234, 0, 13, 2284, 0}, {9234, 13, 13, 2285, 0}, {9235, 0, 13, 2286, 0}, {9235, 13, 13, 2287, 0},
    {9236, 0, 13, 2288, 0}, {9236, 13, 13, 2289, 0}, {9237, 0, 13, 2290, 0}, {9237, 13, 13, 2291, 0}, {9238, 0, 13, 2292, 0}, {9238, 13, 13, 2293, 0},
    {9239, 0, 13, 2294, 0}, {9239, 13, 13, 2295, 0}, {9240, 0, 13, 2296, 0}, {9240, 13, 13, 2297, 0}, {9241, 0, 13, 2298, 0}, {9241, 13, 13, 2299, 0},
    {9242, 0, 13, 2300, 0}, {9242, 13, 13, 2301, 0}, {9243, 0, 13, 2302, 0}, {9243, 13, 13, 2303, 0}, {9244, 0, 13, 2304, 0}, {9244, 13, 13, 2305, 0},
    {9245, 0, 13, 2306, 0}, {9245, 13, 13, 2307, 0}, {9246, 0, 13, 2308, 0}, {9246, 13, 13, 2309, 0}, {9247, 0, 13, 2310, 0}, {9247, 13, 13, 2311, 0},
    {9248, 0, 13, 2312, 0}, {9248, 13, 13, 2313, 0}, {9249, 0, 13, 2314, 0}, {9249, 13, 13, 2315, 0}, {9250, 0, 13, 2316, 0}, {9250, 13, 13, 2317, 0},
    {9251, 0, 13, 2318, 0}, {9251, 13, 13, 2319, 0}, {9252, 0, 13, 2320, 0}, {9252, 13, 13, 2321, 0}, {9253, 0, 13, 2322, 0}, {9253, 13, 13, 2323, 0},
    {9254, 0, 13, 2324, 0}, {9254, 13, 13, 2325, 0}, {9255, 0, 13, 2326, 0}, {9255, 13, 13, 2327, 0}, {9256, 0, 13, 2328, 0}, {9256, 13, 13, 2329, 0},
    {9257, 0, 13, 2330, 0}, {9257, 13, 13, 2331, 0}, {9258, 0, 13, 2332, 0}, {9258, 13, 13, 2333, 0}, {9259, 0, 13, 2334, 0}, {9259, 13, 13, 2335, 0},
    {9260, 0, 13, 2336, 0}, {9260, 13, 13, 2337, 0}, {9261, 0, 13, 2338, 0}, {9261, 13, 13, 2339, 0}, {9262, 0, 13, 2340, 0}, {9262, 13, 13, 2341, 0},
    {9263, 0, 13, 2342, 0}, {9263, 13, 13, 2343, 0}, {9264, 0, 13, 2344, 0}, {9264, 13, 13, 2345, 0}, {9265, 0, 13, 2346, 0}, {9265, 13, 13, 2347, 0},
    {9266, 0, 13, 2348, 0}, {9266, 13, 13, 2349, 0}, {9267, 0, 13, 2350, 0}, {9267, 13, 13, 2351, 0}, {9268, 0, 13, 2352, 0}, {9268, 13, 13, 2353, 0},
    {9269, 0, 13, 2354, 0}, {9269, 13, 13, 2355, 0}, {9270, 0, 13, 2356, 0}, {9270, 13, 13, 2357, 0}, {9271, 0, 13, 2358, 0}, {9271, 13, 13, 2359, 0},
    {9272, 0, 13, 2360, 0}, {9272, 13, 13, 2361, 0}, {9273, 0, 13, 2362, 0}, {9273, 13, 13, 2363, 0}, {9274, 0, 13, 2364, 0}, {9274, 13, 13, 2365, 0},
    {9275, 0, 13, 2366, 0}, {9275, 13, 13, 2367, 0}, {9276, 0, 13, 2368, 0}, {9276, 13, 13, 2369, 0}, {9277, 0, 13, 2370, 0}, {9277, 13, 13, 2371, 0},
    {9278, 0, 13, 2372, 0}, {9278, 13, 13, 2373, 0}, {9279, 0, 13, 2374, 0}, {9280, 0, 20, 2375, 0}, {9281, 0, 20, 2376, 0}, {9282, 0, 20, 2377, 0},
    {9283, 0, 20, 2378, 0}, {9284, 0, 20, 2379, 0}, {9285, 0, 20, 2380, 0}, {9286, 0, 20, 2381, 0}, {9287, 0, 20, 2382, 0}, {9288, 0, 20, 2383, 0},
    {9289, 0, 20, 2384, 0}, {9290, 0, 20, 2385, 0}, {9291, 0, 20, 2386, 0}, {9292, 0, 20, 2387, 0}, {9293, 0, 20, 2388, 0}, {9294, 0, 20, 2389, 0},
    {9295, 0, 20, 2390, 0}, {9296, 0, 20, 2391, 0}, {9297, 0, 20, 2392, 0}, {9298, 0, 20, 2393, 0}, {9299, 0, 20, 2394, 0}, {9300, 0, 20, 2395, 0},
    {9301, 0, 20, 2396, 0}, {9302, 0, 20, 2397, 0}, {9303, 0, 20, 2398, 0}, {9304, 0, 20, 2399, 0}, {9305, 0, 20, 2400, 0}, {9306, 0, 20, 2401, 0},
    {9307, 0, 20, 2402, 0}, {9308, 0, 20, 2403, 0}, {9309, 0, 20, 2404, 0}, {9310, 0, 20, 2405, 0}, {9311, 0, 20, 2406, 0}, {9312, 0, 20, 2407, 0},
    {9313, 0, 20, 2408, 0}, {9314, 0, 20, 2409, 0}, {9315, 0, 20, 2410, 0}, {9316, 0, 20, 2411, 0}, {9317, 0, 20, 2412, 0}, {9318, 0, 20, 2413, 0},
    {9319, 0, 20, 2414, 0}, {9320, 0, 20, 2415, 0}, {9321, 0, 20, 2416, 0}, {9322, 0, 20, 2417, 0}, {9323, 0, 20, 2418, 0}, {9324, 0, 20, 2419, 0},
    {9325, 0, 20, 2420, 0}, {9326, 0, 20, 2421, 0}, {9327, 0, 20, 2422, 0}, {9328, 0, 20, 2423, 0}, {9329, 0, 20, 2424, 0}, {9330, 0, 20, 2425, 0},
    {9331, 0, 20, 2426, 0}, {9332, 0, 20, 2427, 0}, {9333, 0, 20, 2428, 0}, {9334, 0, 20, 2429, 0}, {9335, 0, 20, 2430, 0}, {9336, 0, 20, 2431, 0},
    {9337, 0, 20, 2432, 0}, {9338, 0, 20, 2433, 0}, {9339, 0, 20, 2434, 0}, {9340, 0, 20, 2435, 0}, {9341, 0, 20, 2436, 0}, {9342, 0, 20, 2437, 0},
    {9343, 0, 20, 2438, 0}, {9344, 0, 20, 2439, 0}, {9345, 0, 20, 2440, 0}, {9346, 0, 20, 2441, 0}, {9347, 0, 20, 2442, 0}, {9348, 0, 20, 2443, 0},
    {9349, 0, 20, 2444, 0}, {9350, 0, 20, 2445, 0}, {9351, 0, 20, 2446, 0}, {9352, 0, 20, 2447, 0}, {9353, 0, 20, 2448, 0}, {9354, 0, 20, 2449, 0},
    {9355, 0, 20, 2450, 0}, {9356, 0, 20, 2451, 0}, {9357, 0, 20, 2452, 0}, {9358, 0, 20, 2453, 0}, {9359, 0, 20, 2454, 0}, {9360, 0, 20, 2455, 0},
    {9361, 0, 20, 2456, 0}, {9362, 0, 20, 2457, 0}, {9363, 0, 20, 2458, 0}, {9364, 0, 20, 2459, 0}, {9365, 0, 20, 2460, 0}, {9366, 0, 20, 2461, 0},
    {9367, 0, 20, 2462, 0}, {9368, 0, 20, 2463, 0}, {9369, 0, 20, 2464, 0}, {9370, 0, 20, 2465, 0}, {9371, 0, 20, 2466, 0}, {9372, 0, 20, 2467, 0},
    {9373, 0, 20, 2468, 0}, {9374, 0, 20, 2469, 0}, {9375, 0, 20, 2470, 0}, {9376, 0, 20, 2471, 0}, {9377, 0, 20, 2472, 0}, {9378, 0, 20, 2473, 0},
    {9379, 0, 20, 2474, 0}, {9380, 0, 20, 2475, 0}, {9381, 0, 20, 2476, 0}, {9382, 0, 20, 2477, 0}, {9383, 0, 20, 2478, 0}, {9384, 0, 20, 2479, 0},
    {9385, 0, 20, 2480, 0}, {9386, 0, 20, 2481, 0}, {9387, 0, 20, 2482, 0}, {9388, 0, 20, 2483, 0}, {9389, 0, 20, 2484, 0}, {9390, 0, 20, 2485, 0},
    {9391, 0, 20, 2486, 0}, {9392, 0, 20, 2487, 0}, {9393, 0, 20, 2488, 0}, {9394, 0, 20, 2489, 0}, {9395, 0, 20, 2490, 0}, {9396, 0, 20, 2491, 0},
    {9397, 0, 20, 2492, 0}, {9398, 0, 20, 2493, 0}, {9399, 0, 20, 2494, 0}, {9400, 0, 20, 2495, 0}, {9401, 0, 20, 2496, 0}, {9402, 0, 20, 2497, 0},
    {9403, 0, 20, 2498, 0}, {9404, 0, 20, 2499, 0}, {9405, 0, 20, 2500, 0}, {9406, 0, 20, 2501, 0}, {9407, 0, 20, 2502, 0}, {9408, 0, 20, 2503, 0},
};
// clang-format on

TEST(KvlMerlin, DecoderReadsTheTargetFieldsBack) {
  std::mt19937 rng(5);
  // Covers both bodies and the per-layer entries. 12 lies beyond the last entry and is expected to
  // read the same ones as 9.
  for (int scale : {0, 1, 2, 5, 9, 12}) {
    MerlinCase m;
    m.flow = kvltest::make_flow(scale, 7);
    // Full 32-bit random words fill the bits above each field too, so a missing mask would spill
    // into the neighbouring field.
    for (int i = 0; i < 2849; ++i) m.target[i] = static_cast<int32_t>(rng());
    Image a(kMerlinWords, 0xA5A5A5A5u);
    m.run(a);
    // Per-layer tables have ten entries: the one at target word 2757 ends at 2766, right before
    // the field at 2767.
    const int s = scale > 9 ? 9 : scale;
    // Reading signed words through an unsigned pointer of the same size is allowed, and it keeps
    // negative values out of the masking.
    const uint32_t* t = reinterpret_cast<const uint32_t*>(m.target.w.data());
    auto check = [&](const TargetField& f) {
      // An entry with per_layer 4 moves four words per scale: 2636 at scale 2 reads 2636 + 8 =
      // 2644. The 64-bit one keeps the shift defined up to a width of 32.
      const uint32_t want = t[f.src + f.per_layer * s] & static_cast<uint32_t>((uint64_t{1} << f.width) - 1);
      // A fatal failure returns from the lambda only, so the fields after it are still checked.
      ASSERT_EQ(kvllite_reg_get(a[f.word], f.lo, f.width), want) << "scale " << scale << " word " << f.word << " lo " << f.lo;
    };
    for (const TargetField& f : kCommonFields) check(f);
    if (scale <= 1) {
      for (const TargetField& f : kFullFields) check(f);
    } else {
      // The small body must leave these words at the fill.
      for (const TargetField& f : kFullFields) ASSERT_EQ(a[f.word], 0xA5A5A5A5u) << f.word;
    }
    // Words 8191..8276 and, on the full layers, 9215..9408 are composed whole.
    std::vector<uint32_t> named(kMerlinWords, 0);
    // Collects the bits covered by fields, so that the remaining bits of a word can be tested for
    // zero.
    for (const TargetField& f : kCommonFields) named[f.word] |= kvllite_reg_mask(f.lo, f.width);
    for (const TargetField& f : kFullFields) named[f.word] |= kvllite_reg_mask(f.lo, f.width);
    // The fill has ones in uncovered positions, bit 31 of word 8191 for instance, so zero there
    // shows that the old word was replaced and not merged.
    for (int w = 8191; w <= 8276; ++w) ASSERT_EQ(a[w] & ~named[w], 0u) << w;
    if (scale <= 1) {
      for (int w = 9215; w <= 9408; ++w) ASSERT_EQ(a[w] & ~named[w], 0u) << w;
    }
  }
}

TEST(KvlMerlin, TargetFieldsCutAndNullTargetKeepsThem) {
  MerlinCase m;
  // 0x3FF has ten bits, and the lower nine must arrive as 0x1FF.
  m.target[36] = 0x3FF;     // 9-bit field
  m.target[2246] = 0x1FFFF;  // 13-bit whole-word field
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  EXPECT_EQ(kvllite_reg_get(a[1715], 0, 9), 0x1FFu);
  // The whole word is compared: the second field is zero and the bits above it are cleared, so
  // only the cut value 0x1FFF remains.
  EXPECT_EQ(a[9215], 0x1FFFu);
  // Without a target both bodies' target words are skipped, so a fresh image has to show the plain
  // fill there.
  m.in.in_csce20_target = nullptr;
  Image b(kMerlinWords, 0xA5A5A5A5u);
  m.run(b);
  EXPECT_EQ(b[1715], 0xA5A5A5A5u);
  EXPECT_EQ(b[9215], 0xA5A5A5A5u);
}

TEST(KvlMerlin, NullImageWritesNothing) {
  // Capture has to start before the call, or the message checked below would be missed; the log is
  // reset at the end so that later tests don't inherit it.
  kvltest::capture_logs();
  MerlinCase m;
  m.reg.reg = nullptr;
  // Called directly, because run() would set the image pointer to a real buffer.
  kvllite_if4_kvl_calc_merlin(&m.c.cmn, &m.slot.state, &m.in, &m.out, &m.flow);
  EXPECT_TRUE(kvltest::has_line("out null kvl"));
  // The state must stay as it was too: a normal run would have stored 256 in this point.
  EXPECT_EQ(m.slot.state.fg_curve[0][0][1], 0);
  kvllite_log_reset();
}

}  // namespace
