/*
 * Checks the local contrast half of the harrier image, first on its own and then through the full
 * and small layer calculations. Lc adds a target record filled with a ramp to the shared fixture,
 * so a field read back from the image can be traced to the word it came from. The tests choose a
 * layer through flow, start a new prefilled image and compare fields, whole words or ranges that
 * must stay untouched. Runs without a new image are deliberate and build on what the previous run
 * wrote.
 */
#include "regout/kvl_harrier_lc.h"

#include <cstring>
#include <limits>

#include "regout/kvl_b_fixture.h"
#include "regout/kvl_harrier.h"
#include "regout/reg_field.h"
#include "support/log_capture.h"

namespace {

using kvltest::KvlB;
// Word count of the harrier image; the canary sits at index 9409, just behind it.
constexpr size_t kN = 9409;

class Lc : public KvlB {
 protected:
  std::unique_ptr<kvllite_csce20_target_t> tgt = std::make_unique<kvllite_csce20_target_t>();
  void SetUp() override {
    // Has to come first, because the base wires in and flow and the lines below only add to them.
    KvlB::SetUp();
    int32_t* w = reinterpret_cast<int32_t*>(tgt.get());
    // The ramp gives each target word its own value, so a field filled from the wrong word shows.
    // The named fields are set afterwards, since the ramp would overwrite them.
    for (int i = 0; i < 2849; ++i) w[i] = i * 7;
    // Negative entries check that values are cut to the field width and do not spill their sign
    // bits into neighbouring fields.
    for (int k = 0; k < 40; ++k) tgt->var_lut_x[k / 4][k % 4] = -5 - k;
    for (int k = 0; k < 8; ++k) {
      tgt->KVL_D1A_MRGAC_LUMA_MOD_X_INV_ITV[k] = -100 - k;
      tgt->KVL_D1A_VAR_FN_LUMA_MOD_X_INV_ITV[k] = -200 - k;
      tgt->KVL_D1A_LF_LUMA_MOD_X_INV_ITV[k] = -300 - k;
    }
    in.in_csce20_target = tgt.get();
    flow.csce_enable = 1;
    flow.cstm_enable = 1;
  }
  uint32_t f(size_t w, unsigned lo, unsigned width) const { return kvllite_reg_get(img[w], lo, width); }
};

// Fields read back from the image against the target words they carry
// (written here from the register layout, independently of the packer).
struct Reader {
  // Bits lo to lo + width - 1 of the image word carry the low bits of target word tword +
  // layer_stride x s. Row {1683, 0, 20, 2636, 4} on layer 1 reads target word 2640, which is
  // var_lut_x[1][0]; its -9 appears as 0xFFFF7 in 20 bits. A stride of 0 marks a value shared by
  // the layers.
  size_t word;
  unsigned lo, width;
  size_t tword;  // target word
  int layer_stride;
};

TEST_F(Lc, SyntheticTargetDecodesBack) {
  // Layer 1 rather than 0, because on layer 0 a wrong stride would still hit the right word.
  const size_t s = 1;
  flow.scale_index = static_cast<int32_t>(s);
  const Reader readers[] = {
      {1566, 24, 5, 2803, 1},  {1570, 24, 8, 152, 0},  {1572, 8, 8, 160, 0},   {1573, 24, 8, 199, 0},
      {1577, 8, 8, 205, 0},    {1581, 16, 8, 208, 0},  {1582, 15, 1, 179, 1},  {1582, 14, 1, 189, 1},
      {1605, 16, 9, 135, 0},   {1613, 16, 9, 151, 0},  {1678, 0, 24, 2756, 0}, {1679, 16, 10, 2757, 1},
      {1680, 24, 7, 2768, 1},  {1681, 0, 14, 2799, 0}, {1682, 20, 9, 2802, 0}, {1683, 0, 20, 2636, 4},
      {1686, 20, 9, 2679, 4},  {1689, 14, 14, 1940, 0}, {1697, 0, 14, 1955, 0}, {1703, 10, 10, 1972, 0},
      {1705, 0, 30, 2717, 3},  {1707, 0, 11, 2813, 0}, {1710, 16, 8, 8, 0},    {1714, 15, 15, 16, 0},
      {1717, 20, 9, 44, 0},    {1720, 20, 9, 53, 0},   {1723, 8, 8, 25, 0},    {1724, 16, 8, 26, 0},
      {1728, 15, 15, 34, 0},   {1749, 19, 8, 110, 0},  {1751, 16, 9, 126, 0},  {1754, 9, 9, 134, 0},
      {1758, 15, 15, 124, 0},  {1784, 17, 9, 91, 0},   {1787, 9, 15, 99, 0},   {1791, 0, 15, 106, 0},
      {1794, 8, 9, 54, 0},     {1797, 0, 9, 62, 0},    {1801, 0, 15, 79, 0},   {1802, 0, 10, 2504, 0},
      {1803, 0, 24, 2746, 1},  {1811, 16, 16, 1988, 0}, {8275, 20, 10, 2243, 0}, {8276, 10, 10, 2245, 0},
      {9279, 0, 13, 2374, 0},  {9408, 0, 20, 2503, 0},
  };
  const int32_t* tw = reinterpret_cast<const int32_t*>(tgt.get());
  for (uint32_t pre : kvltest::kPrefills) {
    fresh(kN, pre);
    kvl_harrier_local_contrast(cmn.get(), &in, &out, &flow, false);
    for (const Reader& r : readers) {
      const uint32_t v = static_cast<uint32_t>(tw[r.tword + r.layer_stride * s]);
      // Shifting a 32-bit value by 32 is undefined, so the full width gets its own mask.
      const uint32_t mask = r.width == 32 ? 0xFFFFFFFFu : ((1u << r.width) - 1u);
      EXPECT_EQ(f(r.word, r.lo, r.width), v & mask) << "word " << r.word << " lo " << r.lo;
    }
    // Words the half never writes.
    std::set<size_t> keep;
    kvltest::add_range(keep, 1578, 1580);
    kvltest::add_range(keep, 1614, 1616);
    kvltest::add_range(keep, 1621, 1677);
    kvltest::add_range(keep, 1743, 1748);
    kvltest::add_range(keep, 1760, 1781);
    kvltest::add_range(keep, 1812, 8190);
    kvltest::add_range(keep, 8277, 9214);
    kvltest::add_range(keep, 0, 1447);
    kvltest::add_range(keep, 1449, 1560);
    for (size_t w : keep) ASSERT_EQ(img[w], pre) << w;
    ASSERT_EQ(img[kN], kvltest::kCanary);
    // Unnamed bits keep the prefill.
    EXPECT_EQ(img[1588] & 0x00F00000u, pre & 0x00F00000u);
    EXPECT_EQ(img[1729] & 0xE0080200u, pre & 0xE0080200u);
    EXPECT_EQ(img[1738] & 0x1FFu, pre & 0x1FFu);
    EXPECT_EQ(img[1739] & 0x1FFFFC00u, pre & 0x1FFFFC00u);
  }
}

// Compares whole words, so the prefill bits between fields count too. In 1683 the value 300
// (0x12C) sits in bits 20 to 28 above the 20-bit -5 (0xFFFFB), and the top three bits stay from
// the prefill, which gives 0xB2CFFFFB.
TEST_F(Lc, WordsOnSentinel) {
  tgt->ac_gn[0] = 4;
  for (int i = 0; i < 17; ++i) tgt->luma_act[i] = 16;
  tgt->var_lut_x[0][0] = -5;
  tgt->var_lut_y[0][0] = 300;
  tgt->KVL_D1A_LTF_VAR_MULTIPLIER[0][0] = 1 << 24;
  fresh(kN, 0xA5A5A5A5u);
  kvl_harrier_local_contrast(cmn.get(), &in, &out, &flow, false);
  const std::pair<size_t, uint32_t> want[] = {
      {1561, 0xA5A9A280u}, {1562, 0xA540A580u}, {1567, 0x0004FF04u}, {1585, 0xE5A5A510u}, {1605, 0xA410A410u},
      {1704, 0x81000000u}, {1683, 0xB2CFFFFBu}, {1583, 0x10203040u}, {1584, 0x0E1C2A38u}, {1448, 0xA5A5BFEDu},
      {1617, 0xE5CCA5A5u},
  };
  for (const auto& [w, v] : want) EXPECT_EQ(img[w], v) << w;
  flow.scale_index = 2;
  kvl_harrier_local_contrast(cmn.get(), &in, &out, &flow, false);
  // Layer 2 gives half of the layer 0 bytes: 0x10 becomes 0x08 here, and 0x0E becomes 0x07 in the
  // next word.
  EXPECT_EQ(img[1583], 0x08101820u);
  EXPECT_EQ(img[1584], 0x070E151Cu);
  // With this tuning word set the field reads 255, whereas the first run, on layer 0 without it,
  // gave 0xCC.
  aitm->w[0] = 1;
  kvl_harrier_local_contrast(cmn.get(), &in, &out, &flow, false);
  EXPECT_EQ(f(1617, 16, 8), 255u);
}

TEST_F(Lc, PbcWordsOfTheDefaultPath) {
  // Three values share one image word from the top byte down, and the low byte keeps the prefill:
  // 255, 0, 24 gives 0xFF0018A5 and 150, 90, 24 gives 0x965A18A5. The copy relies on each segment
  // record being nine consecutive 32-bit words.
  const int32_t r12[9] = {255, 0, 24, 150, 90, 24, 150, 132, 24};
  std::memcpy(&tgt->KVL_SEGM1, r12, sizeof(r12));
  std::memcpy(&tgt->KVL_SEGM2, r12, sizeof(r12));
  tgt->KVL_SEGM1_GAIN = tgt->KVL_SEGM2_GAIN = {255, 0, 40, 32};
  tgt->KVL_SEGM3_GAIN = {1, 0, 255, 32};
  fresh(kN, 0xA5A5A5A5u);
  kvl_harrier_local_contrast(cmn.get(), &in, &out, &flow, false);
  const uint32_t w[] = {0xFF0018A5u, 0x965A18A5u, 0x968418A5u, 0xFF0028A5u};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(img[1570 + i], w[i]);
    EXPECT_EQ(img[1574 + i], w[i]);
  }
  // The third segment has only its gain word, 1, 0, 255, so the three words in front of it must
  // stay on the prefill.
  EXPECT_EQ(img[1581], 0x0100FFA5u);
  for (size_t k = 1578; k <= 1580; ++k) EXPECT_EQ(img[k], 0xA5A5A5A5u);
}

TEST_F(Lc, LayerPositionDownScaleAndMux) {
  struct Case {
    int32_t T, s;
    uint32_t ce, te;
    uint32_t w1448, b1617;
  };
  // The enables are switched off one at a time on layer 2 of 6. The two results, 0xAC25 and
  // 0xBD25, differ in bits 8 and 12.
  const Case cases[] = {
      {4, 0, 1, 1, 0xA5A5BFEDu, 1}, {4, 1, 1, 1, 0xA5A5BFEDu, 1}, {4, 2, 1, 1, 0xA5A5B725u, 0},
      {3, 1, 1, 1, 0xA5A5B525u, 0}, {6, 2, 0, 1, 0xA5A5AC25u, 0}, {6, 2, 1, 0, 0xA5A5BD25u, 0},
      {7, 3, 1, 1, 0xA5A5B525u, 0}, {7, 7, 1, 1, 0xA5A5BFEDu, 1}, {5, 4, 1, 1, 0xA5A5B525u, 0},
  };
  for (const Case& c : cases) {
    flow.total_scale_no = c.T;
    flow.scale_index = c.s;
    flow.csce_enable = c.ce;
    flow.cstm_enable = c.te;
    fresh(kN, 0xA5A5A5A5u);
    kvl_harrier_local_contrast(cmn.get(), &in, &out, &flow, c.s >= 2);
    EXPECT_EQ(img[1448], c.w1448) << c.T << " " << c.s;
    EXPECT_EQ(f(1617, 31, 1), c.b1617) << c.T << " " << c.s;
    EXPECT_EQ(f(1585, 30, 1), c.ce);
    EXPECT_EQ(f(1682, 16, 1), c.ce);
  }
  // Down-scale bits: T 7 on every layer, T 4 only on its bottom layer.
  for (int32_t s = 0; s < 7; ++s) {
    flow.total_scale_no = 7;
    flow.scale_index = s;
    fresh(kN, 0);
    kvl_harrier_local_contrast(cmn.get(), &in, &out, &flow, s >= 2);
    EXPECT_EQ(f(1680, 0, 1), 1u);
    EXPECT_EQ(f(1682, 0, 1), 0u);
    flow.total_scale_no = 4;
    fresh(kN, 0);
    kvl_harrier_local_contrast(cmn.get(), &in, &out, &flow, s >= 2);
    // The two bits are opposites: the first is set where the second is clear. Layers 4 to 6 lie
    // past the bottom of a 4-layer pyramid and behave like the layers above it.
    EXPECT_EQ(f(1680, 0, 1), s == 3 ? 1u : 0u) << s;
    EXPECT_EQ(f(1682, 0, 1), s == 3 ? 0u : 1u) << s;
    // A host layer count past the signed range has no bottom layer.
    flow.total_scale_no = std::numeric_limits<int32_t>::min();
    fresh(kN, 0);
    kvl_harrier_local_contrast(cmn.get(), &in, &out, &flow, s >= 2);
    // One less than the smallest 32-bit value cannot be represented, so the bottom layer test must
    // not wrap around and match a real layer.
    EXPECT_EQ(f(1680, 0, 1), 0u) << s;
  }
  // LTF mux: s 0 copies bit 0, s 1 sets both.
  tgt->ltf_mux[0] = 2;
  tgt->ltf_mux[1] = 3;
  flow.scale_index = 0;
  // The prefill is the opposite of the bit expected in word 1682: ones where layer 0 has to write
  // a 0, and zeros where layer 1 has to write a 1. An unwritten bit therefore fails.
  fresh(kN, 0xFFFFFFFFu);
  kvl_harrier_local_contrast(cmn.get(), &in, &out, &flow, false);
  EXPECT_EQ(f(1682, 29, 1), 0u);
  EXPECT_EQ(f(1802, 16, 1), 1u);
  flow.scale_index = 1;
  fresh(kN, 0);
  kvl_harrier_local_contrast(cmn.get(), &in, &out, &flow, false);
  EXPECT_EQ(f(1682, 29, 1), 1u);
  EXPECT_EQ(f(1802, 16, 1), 1u);
}

// A small layer reuses the image of a full layer and rewrites only part of it, so the words it
// skips have to keep the full layer's values and not a prefill.
TEST_F(Lc, SmallLayersAfterAFullLayer) {
  flow.scale_index = 0;
  fresh(kN, 0x5A5A5A5Au);
  kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
  const std::vector<uint32_t> full = img;
  crop.kvl_width = 200;
  in.in_crop = &crop;
  for (int32_t s : {2, 7, 12}) {
    // Each layer starts again from the full image; otherwise changes made by one small layer would
    // carry over into the next comparison. The pointer is set again because img was assigned.
    img = full;
    reg.reg = img.data();
    flow.scale_index = s;
    kvllite_if4_kvl_calc_harrier_small(cmn.get(), &in, &out, &flow);
    std::set<size_t> keep;
    kvltest::add_range(keep, 59, 1354);
    kvltest::add_range(keep, 1459, 1560);
    kvltest::add_range(keep, 1569, 1582);
    kvltest::add_range(keep, 1750, 1758);
    kvltest::add_range(keep, 9215, 9408);
    // From layer 7 on these two words are no longer written either and keep what the full layer
    // left.
    if (s >= 7) kvltest::add_range(keep, 1583, 1584);
    for (size_t w : keep) ASSERT_EQ(img[w], full[w]) << s << " word " << w;
    // Only the low three bits of this word are cleared; the remaining 29 have to survive.
    EXPECT_EQ(img[1749] >> 3, full[1749] >> 3);
    EXPECT_EQ(f(1749, 0, 3), 0u);
    EXPECT_EQ(f(0, 0, 4), 12u);
    EXPECT_EQ(f(0, 16, 4), 9u);
    // The per-layer tables have ten entries, so layer 12 uses the last one, 9, instead of reading
    // past the end.
    const int slot = s > 9 ? 9 : s;
    EXPECT_EQ(f(1566, 24, 5), static_cast<uint32_t>(tgt->ac_gn[slot]) & 31u) << s;
    EXPECT_EQ(f(1803, 0, 24), static_cast<uint32_t>(tgt->halo_free_ac_sigma[slot]) & 0xFFFFFFu) << s;
    EXPECT_EQ(f(1682, 29, 1), 1u);
  }
}

// Without a target record only this half is left out; the rest of the image is still filled in the
// full calculation.
TEST_F(Lc, NullTargetSkipsTheHalf) {
  in.in_csce20_target = nullptr;
  kvltest::clear_lines();
  for (uint32_t pre : kvltest::kPrefills) {
    fresh(kN, pre);
    kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
    // The block counts 12 and 9 replace two four-bit fields and the other bits stay, so 0xA5A5A5A5
    // becomes 0xA5A9A5AC.
    EXPECT_EQ(img[0], (pre & ~0x000F000Fu) | 0x0009000Cu);
    for (size_t w = 1561; w < kN; ++w) ASSERT_EQ(img[w], pre) << w;
    EXPECT_EQ(img[1448], pre);
    fresh(kN, pre);
    flow.scale_index = 3;
    kvllite_if4_kvl_calc_harrier_small(cmn.get(), &in, &out, &flow);
    for (size_t w = 1561; w < kN; ++w) ASSERT_EQ(img[w], pre) << w;
    // Back to layer 0, because the next prefill begins with the full layer calculation again.
    flow.scale_index = 0;
  }
}

}  // namespace
