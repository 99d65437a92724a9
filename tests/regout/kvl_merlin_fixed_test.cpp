// The constant fields of the merlin KVL image, value by value: the words the
// full-layer body alone writes and the group both bodies end with. Each is
// checked on two prefills, so a field must hold its value whatever the host's
// buffer held, and the bits beside a field keep the host's content.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout/kvl_merlin.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Image;
using kvltest::Words;

constexpr size_t kMerlinWords = 9409;

// One complete set of merlin inputs for a chosen scale index. The curves are the identity and the
// crop is 480 wide, which keeps the full 12-column grid on scale 0. Buffers are sized in bytes,
// and in and out hold pointers into this object, so it must stay where it was built while run() is
// used.
struct Scene {
  Cmn c{KVLLITE_CHIP_ID_MERLIN};
  Words hwkc{648}, fus_fg{14256}, fus_bg{14256}, normal{34140}, target{11396};
  kvllite_if4_crop_t crop{};
  kvllite_kvl_fill_slot_t slot{};
  kvllite_kvl_fill_in_t in{};
  kvllite_reg_out_t reg{};
  kvllite_kvl_fill_out_t out{};
  kvllite_flow_info_t flow;
  explicit Scene(int32_t scale) : flow(kvltest::make_flow(scale, 5)) {
    for (int i = 0; i < 129; ++i) hwkc[i] = i == 128 ? 4095 : 32 * i;
    for (int b = 0; b < 108; ++b)
      for (int k = 0; k < 17; ++k) fus_fg[33 * b + k] = fus_bg[33 * b + k] = k == 16 ? 4095 : 256 * k;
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
    // Scales 0 and 1 go to the full body and larger ones to the small body, which takes no slot
    // state. run() resets the image pointer each time, so one scene can fill several images.
    if (flow.scale_index <= 1) {
      kvllite_if4_kvl_calc_merlin(&c.cmn, &slot.state, &in, &out, &flow);
    } else {
      kvllite_if4_kvl_calc_merlin_small(&c.cmn, &in, &out, &flow);
    }
  }
};

// Bits hi down to lo, both included, with the expected value already shifted down to bit 0.
struct Field {
  uint32_t word;
  unsigned hi, lo;
  uint32_t value;
};

uint32_t mask_of(const Field& f) {
  const unsigned width = f.hi - f.lo + 1;
  // A full 32-bit field needs its own case, because shifting a 32-bit one by 32 is undefined in
  // C++. For [19:16] the width is 4 and the mask is 0xF0000.
  return (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << f.lo;
}

// Fields of the group both merlin bodies end with.
const std::vector<Field> kCommonFields = [] {
  // Built once at start-up by a lambda called on the spot, so that words sharing the same contents
  // can be added in loops. Some words also hold fields set from inputs; just their constant parts
  // are listed, as with bits 26 and 25 of word 1605.
  std::vector<Field> v = {
      {1441, 31, 0, 0x10001000u}, {1442, 31, 0, 0x10001000u}, {1443, 31, 0, 0x10001000u},
      {1444, 31, 0, 0x10001000u}, {1445, 31, 16, 0x1000u},
      {1561, 19, 16, 0x9u},       {1561, 11, 0, 0x280u},
      {1562, 23, 16, 0x40u},      {1562, 7, 0, 0x80u},
      {1563, 24, 16, 0x100u},     {1563, 8, 0, 0x100u},
      {1564, 24, 16, 0x100u},     {1564, 8, 0, 0xc0u},
      {1565, 24, 16, 0x80u},      {1565, 8, 0, 0x40u},
      {1567, 31, 0, 0x0004ff04u},
      {1585, 31, 31, 1u},         {1585, 7, 0, 0x10u},
      {1600, 31, 0, 0u},          {1601, 31, 0, 0x0a182228u}, {1602, 7, 0, 0x28u},
      {1603, 28, 16, 0xc06u},     {1603, 12, 0, 0xc06u},
      {1604, 29, 16, 0x6u},       {1604, 13, 0, 0x606u},
      {1605, 26, 26, 1u},         {1605, 25, 25, 0u},
      {1617, 30, 30, 1u},         {1681, 29, 16, 0u},
      {1687, 31, 0, 0xf6b55b1cu}, {1688, 15, 0, 0xdc37u},
      {1730, 28, 20, 0x100u},     {1730, 18, 10, 0x110u},     {1730, 8, 0, 0x120u},
      {1731, 28, 20, 0x30u},      {1731, 18, 10, 0x80u},      {1731, 8, 0, 0xc0u},
      {1733, 28, 20, 0x100u},     {1733, 18, 10, 0x100u},     {1733, 8, 0, 0x120u},
      {1734, 28, 20, 0x20u},      {1734, 18, 10, 0x60u},      {1734, 8, 0, 0xc0u},
      {1738, 28, 20, 0x100u},     {1738, 18, 10, 0x100u},     {1739, 8, 0, 0x100u},
      {1802, 17, 17, 0u},
  };
  for (uint32_t w : {1586u, 1593u}) v.push_back({w, 31, 0, 0x20406080u});
  for (uint32_t w : {1587u, 1590u}) v.push_back({w, 31, 0, 0x60585048u});
  for (uint32_t w : {1588u, 1591u}) {
    v.push_back({w, 31, 24, 0x40u});
    // 0xfc3f0 is 0x3f0 in bits 19 to 10 and again in bits 9 to 0. The 0x3f0fc000 below repeats
    // 0x3f0 in bits 29 to 20 and 19 to 10, with zero underneath.
    v.push_back({w, 19, 0, 0xfc3f0u});
  }
  for (uint32_t w : {1589u, 1592u}) v.push_back({w, 29, 0, 0x3f0fc000u});
  for (uint32_t w : {1594u, 1597u}) v.push_back({w, 31, 0, 0x48464442u});
  for (uint32_t w : {1595u, 1598u}) {
    v.push_back({w, 31, 24, 0x40u});
    // The same layout with 0x3fc: 0x3fc << 10 | 0x3fc = 0xff3fc.
    v.push_back({w, 19, 0, 0xff3fcu});
  }
  for (uint32_t w : {1596u, 1599u}) v.push_back({w, 29, 0, 0x3fcff000u});
  for (uint32_t w : {1729u, 1732u}) {
    v.push_back({w, 28, 20, 0x140u});
    v.push_back({w, 18, 10, 0x160u});
    v.push_back({w, 8, 0, 0x180u});
  }
  for (uint32_t w : {1735u, 1736u, 1737u, 1740u, 1741u}) {
    v.push_back({w, 28, 20, 0x100u});
    v.push_back({w, 18, 10, 0x100u});
    v.push_back({w, 8, 0, 0x100u});
  }
  return v;
}();

// Fields only the full-layer body writes.
const std::vector<Field> kFullBodyFields = {
    {6, 4, 0, 8u},
    {7, 4, 0, 0u},
    {35, 31, 0, 0x00204060u},
    {36, 31, 0, 0x80a0c0e0u},
    {37, 31, 0, 0xffe0c0a0u},
    {38, 31, 0, 0x80604020u},
    {39, 29, 24, 8u}, {39, 21, 16, 8u}, {39, 13, 8, 8u}, {39, 5, 0, 8u},
    {40, 29, 24, 8u}, {40, 21, 16, 8u}, {40, 13, 8, 8u}, {40, 5, 0, 8u},
    {1524, 25, 16, 153u}, {1524, 9, 0, 301u}, {1525, 25, 16, 58u},
    {1533, 25, 16, 153u}, {1533, 9, 0, 301u}, {1534, 25, 16, 58u},
    {1542, 31, 8, 0x20100au},
};

// The fills 0xA5A5A5A5 and 0x5A5A5A5A differ in every bit, so a field the body failed to write
// could match its expected value on one of them at most. The fatal canary check leaves just this
// helper, not the calling test; it also comes first so that field results are read from an image
// with no overrun.
void expect_fields(Scene& s, const std::vector<Field>& fields, const char* body) {
  for (uint32_t fill : {0xA5A5A5A5u, 0x5A5A5A5Au}) {
    Image img(kMerlinWords, fill);
    s.run(img);
    ASSERT_TRUE(img.canary_intact());
    for (const Field& f : fields) {
      EXPECT_EQ((img[f.word] & mask_of(f)) >> f.lo, f.value)
          << body << " word " << f.word << " [" << f.hi << ":" << f.lo << "] on 0x" << std::hex << fill;
    }
  }
}

TEST(KvlMerlinFixed, BothBodiesEndWithTheSameConstantFields) {
  // Scales 0 and 1 exercise the full body, 2 and 4 the small one, against the same list.
  for (int32_t scale : {0, 1, 2, 4}) {
    Scene s(scale);
    expect_fields(s, kCommonFields, scale <= 1 ? "full body" : "small body");
  }
}

TEST(KvlMerlinFixed, FullBodyConstantFieldsAndTheirNeighbours) {
  Scene s(0);
  expect_fields(s, kFullBodyFields, "full body");
  // Bits beside the fields keep the host's content.
  Image img(kMerlinWords, 0xA5A5A5A5u);
  s.run(img);
  EXPECT_EQ(img[1542] & 0xFFu, 0xA5u);
  EXPECT_EQ(img[39] & 0xC0C0C0C0u, 0xA5A5A5A5u & 0xC0C0C0C0u);
  // Bits 29 to 8 are compared. The low byte and bit 31 are constants from the list above, and bit
  // 30 is left out because it is not among the kept bits.
  EXPECT_EQ(img[1585] & 0x3FFFFF00u & ~(1u << 30), 0xA5A5A5A5u & 0x3FFFFF00u & ~(1u << 30));
}

// Word 1617 [23:16]: 0xff only when the AITM word CgRsvLut0[0] is exactly 1.
TEST(KvlMerlinFixed, AitmSwitchOfWord1617) {
  for (int32_t scale : {0, 3}) {
    // 2 and -1 are there to tell an exact comparison with 1 from a test for non-zero.
    for (int32_t cg : {0, 1, 2, -1}) {
      Scene s(scale);
      s.c.aitm.w[107] = cg;  // CgRsvLut0[0]
      Image img(kMerlinWords, 0xA5A5A5A5u);
      s.run(img);
      EXPECT_EQ((img[1617] >> 16) & 0xFFu, cg == 1 ? 0xFFu : 0xCCu) << scale << " " << cg;
      // Bit 30 is 0 in the 0xA5A5A5A5 fill, so reading 1 means it was written, whichever value the
      // switch has.
      EXPECT_EQ((img[1617] >> 30) & 1u, 1u);
    }
  }
}

}  // namespace
