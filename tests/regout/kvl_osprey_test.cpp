/*
 * Runs the osprey KVL fill on a prefilled word image and compares the packed registers with fixed
 * values. Fixture records supply curves, luma, KC points and G2L tuning; the fill packs them into
 * the image and also keeps fused curves in the state behind st. Bits the fill leaves alone still
 * show the prefill, so the expected constants hold only for the prefill given to fresh(), which
 * has to come before the fill wherever kept bits are compared.
 */
#include "regout/kvl_osprey.h"

#include <cstring>

#include "regout/kvl_b_fixture.h"
#include "regout/kvl_image.h"
#include "support/log_capture.h"

namespace {

using kvltest::KvlB;
constexpr size_t kN = 1563;

// Words the fill may change; the rest must keep the prefill. The range from 59 to 1354 is two
// planes of 108 blocks at 6 words a block (2 * 108 * 6 = 1296), so the second plane starts at 59 +
// 648 = 707.
std::set<size_t> osprey_words() {
  std::set<size_t> s{0, 6, 7, 1389, 1390, 1391, 1392, 1393, 1396};
  kvltest::add_range(s, 8, 56);
  kvltest::add_range(s, 59, 1354);
  kvltest::add_range(s, 1407, 1562);
  return s;
}

// on_a5 is the whole word after a run on 0xA5A5A5A5, kept bits included: 0x1000A5A5 for word 1393
// means that only the high half changed.
struct WordCase {
  size_t word;
  uint32_t on_a5;
};

TEST_F(KvlB, OspreyFusedImageOnSentinels) {
  for (uint32_t pre : kvltest::kPrefills) {
    fresh(kN, pre);
    kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
    kvltest::expect_untouched(img, kN, pre, osprey_words());
  }
  fresh(kN, 0xA5A5A5A5u);
  kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
  const WordCase cases[] = {
      {0, 0xA5A9A5ACu},    {1396, 0xA5A5A7EDu}, {1559, 0xE5FFA5A5u}, {1509, 0x25A8A180u},
      {1472, 0xA499A52Du}, {1473, 0xA43AA5A5u}, {1481, 0xA499A52Du}, {1482, 0xA43AA5A5u},
      // mode 0 KVL_G2L_BLD
      {1474, 0xA600A700u}, {1475, 0xA780A7C0u}, {1476, 0x606060A5u}, {1477, 0x6060A5A5u},
      {1478, 0x00040025u}, {1479, 0x00040025u}, {1480, 0x0005A5A5u},
      // mode 0 KVL_G2L_BCE_BLD
      {1483, 0xA600A700u}, {1484, 0xA780A7C0u}, {1485, 0x000008A5u}, {1486, 0x101EA5A5u},
      {1487, 0x00040225u}, {1488, 0x02040E25u}, {1489, 0x0925A5A5u},
      {35, 0x80808080u},   {1535, 0x0A141E28u}, {1555, 0x01018007u}, {1389, 0x10001000u},
      {1393, 0x1000A5A5u}, {41, 0xA5A5C8E5u},   {1499, 0xAFFFA5A5u}, {1558, 0x85A5A5A5u},
      // luma of blocks 0..3, as the normal stage gives them
      {8, 0x00010203u},
      // KC points 0, 1 (0 and 32)
      {1407, 0xA000A020u},
  };
  for (const WordCase& c : cases) EXPECT_EQ(img[c.word], c.on_a5) << c.word;
  // The fused curves land in the fill state and the image.
  EXPECT_EQ(st->fg_curve[8][11][16], 4095);
  EXPECT_EQ(kvllite_kvl_curve_value(img.data(), 59, 16), 1023u);
  // The linear curve would give 5 * 64 = 320 at this point, so 250 shows that a real curve was
  // packed.
  EXPECT_EQ(kvllite_kvl_curve_value(img.data(), 707, 5), 250u);
}

// Only layer 1 of 3 clears bit 31 of word 1559 and bits 3 and 6 to 8 of word 1396, and only layer
// 1 of 4 has bit 31 of word 1509 set. Layer 0 gives the same words for both totals.
TEST_F(KvlB, OspreyScaleLayerRule) {
  struct Case {
    int32_t total, s;
    uint32_t w1396, w1559, w1509;
  };
  const Case cases[] = {
      {4, 0, 0xA5A5A7EDu, 0xE5FFA5A5u, 0x25A8A180u},
      {4, 1, 0xA5A5A7EDu, 0xE5FFA5A5u, 0xA5A8A180u},
      {3, 1, 0xA5A5A625u, 0x65FFA5A5u, 0x25A8A180u},
      {3, 0, 0xA5A5A7EDu, 0xE5FFA5A5u, 0x25A8A180u},
  };
  for (const Case& c : cases) {
    fresh(kN, 0xA5A5A5A5u);
    flow.total_scale_no = c.total;
    flow.scale_index = c.s;
    kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
    EXPECT_EQ(img[1396], c.w1396) << c.total << " " << c.s;
    EXPECT_EQ(img[1559], c.w1559);
    EXPECT_EQ(img[1509], c.w1509);
  }
}

TEST_F(KvlB, OspreyLinearTriggersKeepTheState) {
  enum { kFgNull, kBgNull, kPoint16, kBypass, kHwbce };
  for (int trig = kFgNull; trig <= kHwbce; ++trig) {
    // Run again by hand because gtest calls it once per test, and a trigger left over from the
    // previous pass would hide whether the current one works alone.
    SetUp();
    if (trig == kFgNull) in.in_kcfus_bce_result[0] = nullptr;
    if (trig == kBgNull) in.in_kcfus_bce_result[1] = nullptr;
    // One zero end point in a single foreground block is enough to send all 108 blocks of both
    // planes to the linear curve.
    if (trig == kPoint16) fus_fg->curve[0][0][16] = 0;
    if (trig == kBypass) flow.flow_enum = KVLLITE_FLOW_BYPASS;
    if (trig == kHwbce) prop->hwbce = 0;
    std::memset(st.get(), 0x11, sizeof(*st));
    const auto before = *st;
    fresh(kN, 0xA5A5A5A5u);
    kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
    // Seventeen 10-bit points, three to a word with the lowest first: 0, 64, 128 make 0x08010000,
    // and the last word holds just 960 and 1023.
    const uint32_t lin[6] = {0x08010000u, 0x140400C0u, 0x20070180u, 0x2C0A0240u, 0x380D0300u, 0x000FFFC0u};
    for (int b = 0; b < 108; ++b)
      for (int k = 0; k < 6; ++k) {
        ASSERT_EQ(img[59 + 6 * b + k], lin[k]) << trig << " " << b;
        ASSERT_EQ(img[707 + 6 * b + k], lin[k]) << trig << " " << b;
      }
    EXPECT_EQ(img[8], 0xA5A5A5A5u);  // the luma words are left on the linear path
    EXPECT_EQ(std::memcmp(&before, st.get(), sizeof(before)), 0) << trig;
  }
}

TEST_F(KvlB, OspreyG2lModes) {
  // Tuning word n holds n - 19, so a packed value tells which word it came from. The 42 values
  // form three sets of 14, starting at words 20, 34 and 48.
  for (int i = 0; i < 42; ++i) glob->w[20 + i] = 1 + i;
  glob->w[19] = 1;
  fresh(kN, 0);
  kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(img[1474], (1u << 16) | 2u);  // CPX1 word 20, CPX2 word 21
  EXPECT_EQ(img[1483], (1u << 16) | 2u);
  glob->w[19] = 2;
  kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(img[1474], (29u << 16) | 30u);  // words 48, 49
  EXPECT_EQ(img[1483], (15u << 16) | 16u);  // words 34, 35
  glob->w[19] = 5;
  fresh(kN, 0xA5A5A5A5u);
  kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
  // An unlisted mode leaves both G2L groups alone. Words 1481 and 1482 lie between the groups and
  // are written apart from them, so they are skipped.
  for (size_t w = 1474; w <= 1489; ++w)
    if (w != 1481 && w != 1482) {
      EXPECT_EQ(img[w], 0xA5A5A5A5u) << w;
    }
}

TEST_F(KvlB, OspreyPacksPointsAndKc) {
  fus_fg->curve[0][0][0] = 4095;
  fus_fg->curve[0][0][1] = 2048;
  fus_fg->curve[0][0][2] = 0;
  hwkc->hw_kc[0] = 100;
  hwkc->hw_kc[1] = 200;
  fresh(kN, 0xA5A5A5A5u);
  kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
  // 12-bit points become 10-bit codes: 4095 gives 1023 in the low bits, 2048 gives 512 in the next
  // field, and 0 fills the third.
  EXPECT_EQ(img[59], 0x000803FFu);
  EXPECT_EQ(img[1407], 0xA064A0C8u);
  // No KC curve: the KC words keep the buffer.
  in.in_kcfus = nullptr;
  fresh(kN, 0xA5A5A5A5u);
  kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
  for (size_t w = 1407; w <= 1470; ++w) ASSERT_EQ(img[w], 0xA5A5A5A5u);
  // No image: nothing written, the line logged.
  reg.reg = nullptr;
  kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
}

TEST_F(KvlB, ThirtyThreeKnotsKeepTheStatedAxis) {
  cmn->m_hw_related.knot_count = 33;
  for (int p = 0; p < 33; ++p) fus_fg->curve[2][3][p] = 128 * p;
  st->fg_curve[2][3][17] = 777;
  fresh(kN, 0);
  kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
  // The 33 input points are 128 apart and the state keeps 17 that are 256 apart, so entry p equals
  // input point 2p: entry 5 is 1280, as is input 10. Entry 17 lies past the end and must survive.
  for (int p = 0; p < 17; ++p) EXPECT_EQ(st->fg_curve[2][3][p], 256 * p);
  EXPECT_EQ(st->fg_curve[2][3][17], 777);
}

}  // namespace
