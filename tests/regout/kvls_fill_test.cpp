/*
 * Drives the KVLS fill with crop geometry, flow switches and tuning words, then checks the
 * register image and the separate itune crop record it produces. The fixture links the records by
 * pointer once, so a test edits them in place and calls run(), which renews the image and the
 * itune record before the fill. Both start from known patterns, which makes kept words visible,
 * and a canary word after the image catches a write past its end.
 */
#include "regout/kvls_fill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/cmn.h"
#include "kvllite_if4.h"
#include "regout/kvls_geometry.h"
#include "regout/reg_field.h"

namespace {

constexpr size_t kN = KVLLITE_KVLS_IMAGE_WORDS;
constexpr uint32_t kCanary = 0xC0FFEE11u;

class Kvls : public ::testing::Test {
 protected:
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_global_param_t> glob = std::make_unique<kvllite_global_param_t>();
  kvllite_if4_kvls_crop_t crop{};
  kvllite_if4_traw_flow_t tflow{};
  kvllite_reg_out_t reg{};
  kvllite_kvls_itune_crop_t itune{};
  kvllite_if4_traw_itune_out_t holder{&itune};
  kvllite_kvls_in_t in{&crop, &tflow};
  kvllite_kvls_out_t out{&reg, &holder};
  std::vector<uint32_t> img;

  void SetUp() override {
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_global = glob.get();
    cmn->m_chip_id = KVLLITE_CHIP_ID_OSPREY;
    crop.kvls_width = 4000;
    crop.kvls_height = 3000;
    crop.tg_width = 4000;
    crop.tg_height = 3000;
    crop.crop_window_x_width = 4000;
    crop.crop_window_y_height = 3000;
  }
  void run(uint32_t prefill) {
    // One word more than the fill is given, so that a write just past the image hits the canary
    // and not foreign memory.
    img.assign(kN + 1, prefill);
    img[kN] = kCanary;
    reg.reg = img.data();
    // A pattern and not zero, because 0 is a valid result for the enables and start positions.
    std::memset(&itune, 0xA5, sizeof(itune));
    kvllite_if4_kvls_calc(cmn.get(), nullptr, &in, &out);
  }
  uint32_t f(size_t w, unsigned lo, unsigned width) const { return kvllite_reg_get(img[w], lo, width); }
};

TEST_F(Kvls, FullFrameOnSentinels) {
  // The image the host contract sizes (and dump record 6 copies) is the image the fill writes.
  EXPECT_EQ(KVLLITE_KVLS_IMAGE_WORDS * 4u, 452u);
  EXPECT_EQ(KVLLITE_IF4_KVLS_IMAGE_MIN_WORDS, KVLLITE_KVLS_IMAGE_WORDS);
  for (uint32_t pre : {0xA5A5A5A5u, 0x5A5A5A5Au}) {
    run(pre);
    // Words 34 to 57 and 71 to 83 are not written. Two complementary prefills are needed, since a
    // written value could happen to match one of them.
    for (size_t w = 34; w <= 57; ++w) ASSERT_EQ(img[w], pre) << w;
    for (size_t w = 71; w <= 83; ++w) ASSERT_EQ(img[w], pre) << w;
    ASSERT_EQ(img[kN], kCanary);
    EXPECT_EQ(reg.mux, 1u);
  }
  run(0xA5A5A5A5u);
  // Whole words on the 0xA5 prefill. Word 0 splits into 400 in [31:21], 300 in [20:10] and ten
  // kept low bits, 0x1A5; word 2 holds 3064 in [31:18], 2298 in [17:4] and a kept low nibble of 5.
  const std::pair<size_t, uint32_t> want[] = {
      {0, 0x3204B1A5u},  {1, 0x3204B1A5u},  {2, 0x2FE08FA5u},  {3, 0x020100A1u},  {28, 0x00010001u},
      {30, 0x00010001u}, {32, 0x00010001u}, {29, 0x2FDD23E5u}, {31, 0x2FDD23E5u}, {33, 0x2FDD23E5u},
      {58, 0xC9A5A5A5u}, {59, 0x04001005u}, {60, 0x00100005u}, {61, 0x8425A5A5u}, {62, 0x03E00FA5u},
      {63, 0x00100005u}, {64, 0x000F8005u}, {65, 0x000FA005u}, {66, 0x000F2305u}, {67, 0x000C0001u},
      {84, 0x04001005u}, {97, 0xA600A700u}, {101, 0xA000A008u}, {102, 0xA010A038u}, {103, 0xA049A5A5u},
      {7, 0x00000388u},  {95, 0xA499A52Du}, {19, 0xA0FFD4C9u},
  };
  for (const auto& [w, v] : want) EXPECT_EQ(img[w], v) << w;
  // Both crops cover the full 4000 x 3000 frame from 0, 0. Their enables are 0 because flow word 3
  // is still zero here.
  const kvllite_kvls_itune_crop_t it_want = {0, 0, 0, 0, 0, 4000, 3000, 0, 0, 0, 0, 0, 4000, 3000};
  EXPECT_EQ(std::memcmp(&itune, &it_want, sizeof(itune)), 0);
}

TEST_F(Kvls, SizeCases) {
  struct Case {
    int32_t w, h, cw, ch, cx, cy, tgw;
    uint32_t rgbbin;
    int32_t gtms_w, gtms_h, bces_w, bces_h;
    uint32_t it_x, it_y, it_w, it_h;
  };
  // With rgbbin on, the itune crop is halved: 1802 x 1202 at 102, 52 becomes 901 x 601 at 51, 26.
  // A tg_width of 9 or -9 moves only the GTMS size, to 320 x 240. In the last row the GTMS height
  // is clamped to 2047, the most 11 bits can hold; 3000 merely cut to 11 bits would read 952.
  const Case cases[] = {
      {4000, 3000, 4000, 3000, 0, 0, 4000, 0, 400, 300, 3064, 2298, 0, 0, 4000, 3000},
      {4000, 3000, 4000, 3000, 0, 0, 4000, 1, 400, 300, 1532, 1150, 0, 0, 2000, 1500},
      {2002, 1502, 1802, 1202, 102, 52, 4000, 1, 360, 240, 766, 576, 51, 26, 901, 601},
      {4000, 3000, 4000, 3000, 0, 0, 9, 0, 320, 240, 3064, 2298, 0, 0, 4000, 3000},
      {4000, 3000, 4000, 3000, 0, 0, -9, 0, 320, 240, 3064, 2298, 0, 0, 4000, 3000},
      {190, 3000, 190, 3000, 0, 0, 4000, 0, 190, 2047, 120, 2298, 0, 0, 190, 3000},
  };
  for (const Case& c : cases) {
    crop.kvls_width = c.w;
    crop.kvls_height = c.h;
    crop.crop_window_x_width = c.cw;
    crop.crop_window_y_height = c.ch;
    crop.crop_window_x_start = c.cx;
    crop.crop_window_y_start = c.cy;
    crop.tg_width = c.tgw;
    tflow.kvls_rgbbin_enable = c.rgbbin;
    run(0);
    EXPECT_EQ(f(0, 21, 11), static_cast<uint32_t>(c.gtms_w)) << c.w << " " << c.tgw;
    EXPECT_EQ(f(0, 10, 11), static_cast<uint32_t>(c.gtms_h)) << c.w << " " << c.tgw;
    EXPECT_EQ(f(2, 18, 14), static_cast<uint32_t>(c.bces_w)) << c.w;
    EXPECT_EQ(f(2, 4, 14), static_cast<uint32_t>(c.bces_h)) << c.w;
    EXPECT_EQ(itune.kvls_itune_gtms_crop_int_xstart, c.it_x);
    EXPECT_EQ(itune.kvls_itune_gtms_crop_int_ystart, c.it_y);
    EXPECT_EQ(itune.kvls_itune_gtms_crop_wd, c.it_w);
    EXPECT_EQ(itune.kvls_itune_gtms_slm_crop_ht, c.it_h);
    if (c.bces_w == 120) {
      EXPECT_EQ(f(59, 18, 14), 10u);  // blk W at its floor
    }
  }
}

TEST_F(Kvls, ItuneRecord) {
  // No holder content: nothing written there, the sizes still computed.
  holder.itune_crop = nullptr;
  run(0);
  EXPECT_EQ(f(0, 21, 11), 400u);
  holder.itune_crop = &itune;
  // A zero crop width: both enables 0, the other words kept.
  crop.crop_window_x_width = 0;
  run(0);
  EXPECT_EQ(itune.kvls_itune_gtms_crop_en, 0u);
  EXPECT_EQ(itune.kvls_itune_gtms_slm_crop_en, 0u);
  EXPECT_EQ(itune.kvls_itune_gtms_crop_wd, 0xA5A5A5A5u);
  EXPECT_EQ(itune.kvls_itune_gtms_slm_crop_ht, 0xA5A5A5A5u);
  EXPECT_EQ(f(0, 21, 11), 320u);
  // The width has to be valid again before the selector is tried, because a zero width forces both
  // enables to 0 whatever the selector says.
  crop.crop_window_x_width = 4000;
  // Flow word 3 picks the crops: 0 neither, 1 the first, 2 the second. The value 5 stands for a
  // number outside that list and turns both on.
  const int32_t sel[] = {0, 1, 2, 5};
  const uint32_t en[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    flowp->w[3] = sel[i];
    run(0);
    EXPECT_EQ(itune.kvls_itune_gtms_crop_en, en[i][0]) << sel[i];
    EXPECT_EQ(itune.kvls_itune_gtms_slm_crop_en, en[i][1]) << sel[i];
  }
  // No image: mux still 1, the itune record untouched.
  std::memset(&itune, 0x5A, sizeof(itune));
  reg.reg = nullptr;
  reg.mux = 0;
  kvllite_if4_kvls_calc(cmn.get(), nullptr, &in, &out);
  EXPECT_EQ(reg.mux, 1u);
  EXPECT_EQ(itune.kvls_itune_gtms_crop_wd, 0x5A5A5A5Au);
}

TEST_F(Kvls, VariantsAndG2lModes) {
  // The fixed seed makes a failing k repeatable. Widths and heights are even and at least 2, while
  // tg_width can be negative and the crop sizes can be 0.
  std::mt19937 rng(11);
  for (int k = 0; k < 200; ++k) {
    crop.kvls_width = 2 * static_cast<int32_t>(rng() % 3000) + 2;
    crop.kvls_height = 2 * static_cast<int32_t>(rng() % 2000) + 2;
    crop.tg_width = static_cast<int32_t>(rng() % 8000) - 100;
    crop.crop_window_x_width = static_cast<int32_t>(rng() % 4000);
    crop.crop_window_y_height = static_cast<int32_t>(rng() % 3000);
    crop.crop_window_x_start = static_cast<int32_t>(rng() % 200);
    crop.crop_window_y_start = static_cast<int32_t>(rng() % 200);
    tflow.kvls_rgbbin_enable = rng() % 2;
    flowp->w[3] = static_cast<int32_t>(rng() % 4);
    glob->w[19] = 0;
    cmn->m_chip_id = KVLLITE_CHIP_ID_KESTREL;
    run(0x5A5A5A5Au);
    // Copies are needed because the second run() refills the same image and itune record. Both
    // chips must give identical output for the same geometry.
    const std::vector<uint32_t> a = img;
    const kvllite_kvls_itune_crop_t ia = itune;
    cmn->m_chip_id = KVLLITE_CHIP_ID_OSPREY;
    run(0x5A5A5A5Au);
    ASSERT_EQ(a, img) << k;
    ASSERT_EQ(std::memcmp(&ia, &itune, sizeof(ia)), 0);
    // Field widths hold: every 11-bit GTMS size at least its floor.
    ASSERT_GE(f(0, 21, 11), 4u);
    ASSERT_GE(f(1, 10, 11), 2u);
  }
  // Distinct values in words 20 to 33, so that the first (1) and the last (3 * 13 + 1 = 40) can be
  // recognised in image words 97 and 112.
  for (int i = 0; i < 14; ++i) glob->w[20 + i] = 3 * i + 1;
  glob->w[19] = 1;
  run(0);
  const std::vector<uint32_t> m1 = img;
  // Mode 2 must read the same 14 words as mode 1 here, unlike the osprey KVL fill, where it
  // selects other sets. The geometry of the last random pass stays in place for both runs, so the
  // whole images can be compared.
  glob->w[19] = 2;
  run(0);
  EXPECT_EQ(m1, img);
  EXPECT_EQ(f(97, 16, 10), 1u);
  EXPECT_EQ(f(112, 16, 11), 40u);
  // Mode 3 has no source, so both G2L groups keep the buffer.
  glob->w[19] = 3;
  run(0xA5A5A5A5u);
  for (size_t w = 97; w <= 103; ++w) EXPECT_EQ(img[w], 0xA5A5A5A5u);
  for (size_t w = 106; w <= 112; ++w) EXPECT_EQ(img[w], 0xA5A5A5A5u);
}

TEST_F(Kvls, HugeAndNegativeSizes) {
  // The smallest int is spelled as a subtraction because 2147483648 does not fit an int literal.
  // No sizes are compared for these inputs: the fill has to return and leave the canary intact.
  const int32_t vals[] = {0x7FFFFFFF, -0x7FFFFFFF - 1, -1, 1, 3};
  for (int32_t v : vals) {
    crop.kvls_width = v;
    crop.kvls_height = v;
    crop.crop_window_x_width = v;
    crop.crop_window_y_height = v;
    crop.crop_window_x_start = v;
    crop.tg_width = v;
    for (uint32_t rb : {0u, 1u}) {
      tflow.kvls_rgbbin_enable = rb;
      run(0);
      ASSERT_EQ(img[kN], kCanary);
    }
  }
}

}  // namespace
