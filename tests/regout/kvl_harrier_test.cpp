/*
 * Runs the harrier KVL calculation on prefilled images and checks which words change, what they
 * change to, and what is left in the state. The KvlB fixture supplies the inputs, the image and
 * the state: a test alters an input, calls fresh() to lay down a known fill, runs the calculation
 * and reads the results back. A refill is needed before a run whose kept bits are compared, since
 * the calculation writes over whatever the image holds. The tests go from fixed sentinel words,
 * through the fallback to linear curves and the G2L sets, to resizing the block grid for narrow
 * crops.
 */
#include "regout/kvl_harrier.h"

#include <cstring>
#include <vector>

#include "regout/kvl_b_fixture.h"
#include "regout/kvl_image.h"

namespace {

using kvltest::KvlB;
constexpr size_t kN = 9409;

// The tone-curve half's words (the local-contrast half is skipped without a
// CSCE20 target).
std::set<size_t> harrier_tone_words() {
  // Words 59 to 706 and 707 to 1354 hold two curve layers of 108 blocks with six words each: 59 +
  // 2 * 648 - 1 = 1354. The sentinels at 1445 and 1560 must change, so the upper end of a range
  // belongs to it.
  std::set<size_t> s{0, 6, 7};
  kvltest::add_range(s, 8, 56);
  kvltest::add_range(s, 59, 1354);
  kvltest::add_range(s, 1441, 1445);
  kvltest::add_range(s, 1459, 1560);
  return s;
}

// Expected whole word after a run on the 0xA5A5A5A5 fill, so it mixes written fields with kept
// fill. In 0xA499A52D the two ten-bit fields hold 0x099 and 0x12D, and the six bits above each are
// still those of 0xA5A5.
struct WordCase {
  size_t word;
  uint32_t on_a5;
};

TEST_F(KvlB, HarrierToneHalfOnSentinels) {
  aitm->w[0] = 2;
  for (uint32_t pre : kvltest::kPrefills) {
    fresh(kN, pre);
    kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
    kvltest::expect_untouched(img, kN, pre, harrier_tone_words());
  }
  fresh(kN, 0xA5A5A5A5u);
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  const WordCase cases[] = {
      {0, 0xA5A9A5ACu},    {35, 0x00204060u},   {36, 0x80A0C0E0u},   {37, 0xFFE0C0A0u},   {38, 0x80604020u},
      {41, 0xA5A63B1Eu},   {1445, 0x1000A5A5u}, {1542, 0x20100AA5u}, {1551, 0xAFFFA5A5u}, {1560, 0xAFFFA5A5u},
      {1524, 0xA499A52Du}, {1525, 0xA43AA5A5u}, {1533, 0xA499A52Du}, {1534, 0xA43AA5A5u},
      {1526, 0xA600A700u}, {1527, 0xA780A7C0u}, {1528, 0x000008A5u}, {1529, 0x101EA5A5u},
      {1530, 0x00040225u}, {1531, 0x02040E25u}, {1532, 0x0925A5A5u},
      {1535, 0xA600A700u}, {1536, 0xA780A7C0u}, {1537, 0x000008A5u}, {1538, 0x101EA5A5u},
      {1539, 0x00040225u}, {1540, 0x02040E25u}, {1541, 0x0925A5A5u},
      {8, 0x00010203u},
  };
  for (const WordCase& c : cases) EXPECT_EQ(img[c.word], c.on_a5) << c.word;
  EXPECT_EQ(img[39], 0x88888888u);  // 8 in each 6-bit field, bits 6, 7, 14, 15, ... kept
  // There is no refill before this second run: the low 18 bits of word 41 must go from 0x23B1E to
  // 0x1C8E5, which works only if the old field is cleared first.
  aitm->w[0] = 1;
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(img[41], 0xA5A5C8E5u);
  EXPECT_EQ(st->blk_value[107], 107);
  EXPECT_EQ(st->bg_curve[4][4][16], 4000);
}

TEST_F(KvlB, HarrierLinearTriggers) {
  enum { kFgNull, kBgNull, kPoint16, kBypass, kHwbce };
  for (int trig = kFgNull; trig <= kHwbce; ++trig) {
    // The triggers damage the shared inputs, so the fixture is set up again for each one;
    // otherwise a pass could be due to the trigger before it.
    SetUp();
    if (trig == kFgNull) in.in_kcfus_bce_result[0] = nullptr;
    if (trig == kBgNull) in.in_kcfus_bce_result[1] = nullptr;
    if (trig == kPoint16) fus_fg->curve[0][0][16] = 0;
    if (trig == kBypass) flow.flow_enum = KVLLITE_FLOW_BYPASS;
    if (trig == kHwbce) prop->hwbce = 0;
    // A non-zero pattern makes a stray clear of the state visible as well as a stray curve write.
    std::memset(st.get(), 0x22, sizeof(*st));
    const auto before = *st;
    fresh(kN, 0xA5A5A5A5u);
    kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
    // Three ten-bit points per word, lowest bits first: 0x08010000 is 0, 64, 128 and the last word
    // is 960, 1023 and an empty slot.
    const uint32_t lin[6] = {0x08010000u, 0x140400C0u, 0x20070180u, 0x2C0A0240u, 0x380D0300u, 0x000FFFC0u};
    for (int b = 0; b < 108; ++b)
      for (int k = 0; k < 6; ++k) {
        ASSERT_EQ(img[59 + 6 * b + k], lin[k]);
        ASSERT_EQ(img[707 + 6 * b + k], lin[k]);
      }
    // 27 words of four bytes cover the 108 blocks, each at 128.
    for (size_t w = 8; w <= 34; ++w) ASSERT_EQ(img[w], 0x80808080u);
    EXPECT_EQ(img[0], 0xA5A9A5ACu);
    EXPECT_EQ(std::memcmp(&before, st.get(), sizeof(before)), 0) << trig;
  }
}

TEST_F(KvlB, HarrierG2lModeThreeKeepsTheSets) {
  glob->w[19] = 3;
  fresh(kN, 0xA5A5A5A5u);
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  for (size_t w = 1526; w <= 1541; ++w)
    if (w != 1533 && w != 1534) {
      EXPECT_EQ(img[w], 0xA5A5A5A5u) << w;
    }
  EXPECT_EQ(img[1533], 0xA499A52Du);
}

// Without the global tuning group the blend mode reads 0: both groups take
// the built-in set, as with a group that holds mode 0.
TEST_F(KvlB, HarrierG2lWithoutTheGlobalGroup) {
  glob->w[19] = 0;
  fresh(kN, 0xA5A5A5A5u);
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  // Copied out because the next fresh() overwrites img.
  const std::vector<uint32_t> with_group = img;
  cmn->p_param_using_global = nullptr;
  fresh(kN, 0xA5A5A5A5u);
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  for (size_t w = 1526; w <= 1541; ++w) EXPECT_EQ(img[w], with_group[w]) << w;
  cmn->p_param_using_global = glob.get();
}

TEST_F(KvlB, HarrierResize) {
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c) fus_fg->curve[r][c][5] = 1234;
  // No crop, and F1 width 480 at scale index 1: the full grid.
  fresh(kN, 0x5A5A5A5Au);
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  const std::vector<uint32_t> full = img;
  crop.kvl_width = 4000;
  crop.kvl_height = 3000;
  crop.kvl_width_f1 = 480;
  crop.kvl_height_f1 = 360;
  in.in_crop = &crop;
  flow.scale_index = 1;
  fresh(kN, 0x5A5A5A5Au);
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  for (size_t w = 0; w < 1355; ++w) ASSERT_EQ(img[w], full[w]) << w;
  // 200 pixels: five columns, the others zero.
  crop.kvl_width_f1 = 200;
  crop.kvl_height_f1 = 150;
  fresh(kN, 0x5A5A5A5Au);
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  // The grid size sits in two nibbles, 9 rows in bits 19 to 16 and 200 / 40 = 5 columns in bits 3
  // to 0; the rest is fill.
  EXPECT_EQ(img[0], 0x5A595A55u);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c)
      for (int k = 0; k < 6; ++k) {
        const uint32_t fgw = img[59 + 6 * (12 * r + c) + k];
        if (c >= 5) {
          ASSERT_EQ(fgw, 0u);
          ASSERT_EQ(img[707 + 6 * (12 * r + c) + k], 0u);
        }
      }
  // The state packs the resized blocks without gaps, 18 slots per block, so 9 rows of 5 columns
  // are blocks 0 to 44. The image keeps a row stride of 12 instead.
  for (int s = 0; s < 45; ++s) EXPECT_EQ((&st->fg_curve[0][0][0])[s * 18 + 5], 1234) << s;
  // Narrow and negative widths: one column.
  for (int32_t w : {79, -50}) {
    crop.kvl_width_f1 = w;
    fresh(kN, 0x5A5A5A5Au);
    kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
    EXPECT_EQ(img[0] & 0xFu, 1u) << w;
  }
  // A huge full layer at scale index 0: the mean of equal curves stays exact.
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c) fus_fg->curve[r][c][5] = 1234;
  crop.kvl_width = 400;
  crop.kvl_height = 12000;
  flow.scale_index = 0;
  fresh(kN, 0);
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(img[0] & 0xFu, 10u);
  for (int s = 0; s < 90; ++s) EXPECT_EQ((&st->fg_curve[0][0][0])[s * 18 + 5], 1234) << s;
  crop.kvl_width = 16000;
  crop.kvl_width_f1 = 300;
  flow.scale_index = 1;  // source from F1, target from F0
  // Runs over the previous image: 300 / 40 = 7 must replace the 10 already in the nibble, and
  // merely or-ing it in would read 15.
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(img[0] & 0xFu, 7u);
  for (int s = 0; s < 63; ++s) EXPECT_EQ((&st->fg_curve[0][0][0])[s * 18 + 5], 1234) << s;
}

// Crop words at the ends of the 32-bit range (a negative F0 width resizes to
// one column whose blocks span the whole range): the weighted sums stay
// defined, and a sane crop still gives the exact mean.
TEST_F(KvlB, HarrierResizeExtremeCropWords) {
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c)
      for (int p = 0; p < 17; ++p) fus_fg->curve[r][c][p] = fus_bg->curve[r][c][p] = 4095;
  in.in_crop = &crop;
  const int32_t ends[] = {INT32_MIN, -50, 0, 1, 479, INT32_MAX};
  // 72 combinations in which only the word just past the image is asserted; exact values are
  // compared afterwards with the 200-wide crop.
  for (int32_t w : ends)
    for (int32_t h : ends)
      for (int32_t s : {0, 1}) {
        crop.kvl_width = w;
        crop.kvl_height = h;
        crop.kvl_width_f1 = w;
        crop.kvl_height_f1 = h;
        flow.scale_index = s;
        fresh(kN, 0);
        kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
        ASSERT_EQ(img[kN], kvltest::kCanary);
      }
  crop.kvl_width = 200;
  crop.kvl_height = 150;
  flow.scale_index = 0;
  fresh(kN, 0);
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(img[0] & 0xFu, 5u);
  for (int s = 0; s < 45; ++s) EXPECT_EQ((&st->fg_curve[0][0][0])[s * 18 + 16], 4095) << s;
}

}  // namespace
