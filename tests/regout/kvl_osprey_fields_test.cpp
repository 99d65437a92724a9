// The fixed fields of the osprey and harrier KVL images decoded back through
// tables transcribed from the register layout on their own (not from the
// bodies' rows): every field holds its value, and no other bit of those words
// changes on either prefill.
#include <map>
#include <vector>

#include "regout/kvl_b_fixture.h"
#include "regout/kvl_harrier.h"
#include "regout/kvl_osprey.h"
#include "regout/reg_field.h"

namespace {

using kvltest::KvlB;

// value is the field's content shifted down to bit 0, not its in-place bits: {1473, 16, 10, 58}
// means bits 16..25 of image word 1473 read as 58.
struct Field {
  unsigned word, lo, width;
  uint32_t value;
};

// 17-point identity 0, 256, ..., 3840, 4095 as two 12-bit points a word.
void add_identity(std::vector<Field>& f, unsigned base) {
  // The even point goes in the high half and the odd one in the low half: j = 0 gives 0 and 256, j
  // = 7 gives 3584 and 3840.
  for (unsigned j = 0; j < 8; ++j) {
    f.push_back({base + j, 16, 12, 512 * j});
    f.push_back({base + j, 0, 12, 512 * j + 256});
  }
  // The 17th point sits alone in the high half and is 4095 because 4096 does not fit in 12 bits.
  // The low half is not listed, so check() requires it to keep the prefill.
  f.push_back({base + 8, 16, 12, 4095});
}

// Arguments run from the top byte down, each named after its highest bit, and together they claim
// all 32 bits of the word.
void add_bytes(std::vector<Field>& f, unsigned w, uint32_t b31, uint32_t b23, uint32_t b15, uint32_t b7) {
  f.push_back({w, 24, 8, b31});
  f.push_back({w, 16, 8, b23});
  f.push_back({w, 8, 8, b15});
  f.push_back({w, 0, 8, b7});
}

// An entry here does two jobs in check(): it asserts a value and takes its bits out of the prefill
// comparison. A field that is written but left out of the list therefore fails as soon as its bits
// differ from the prefill.
std::vector<Field> osprey_fixed() {
  std::vector<Field> f = {{0, 0, 4, 12}, {0, 16, 4, 9}, {6, 0, 5, 8}, {7, 0, 5, 0}};
  for (unsigned w = 35; w <= 38; ++w) add_bytes(f, w, 128, 128, 128, 128);
  // Each 6-bit field starts on a byte boundary, so the top two bits of each byte stay unlisted and
  // must keep the prefill.
  for (unsigned w = 39; w <= 40; ++w)
    for (unsigned lo : {0u, 8u, 16u, 24u}) f.push_back({w, lo, 6, 8});
  const uint32_t t41[16] = {116965, 31900, 17257, 11568, 8558, 6705, 5511, 4637,
                            4003,   3486,  3096,  2778,  2512, 2293, 2101, 1949};
  for (unsigned i = 0; i < 16; ++i) f.push_back({41 + i, 0, 18, t41[i]});
  for (unsigned w = 1389; w <= 1392; ++w) {
    f.push_back({w, 16, 16, 4096});
    f.push_back({w, 0, 16, 4096});
  }
  f.push_back({1393, 16, 16, 4096});
  // A zero entry is still a real check: the bit must read 0 whatever the prefill held there.
  f.push_back({1396, 1, 1, 0});
  for (unsigned w : {1472u, 1481u}) {
    f.push_back({w, 0, 10, 301});
    f.push_back({w, 16, 10, 153});
  }
  f.push_back({1473, 16, 10, 58});
  f.push_back({1482, 16, 10, 58});
  f.push_back({1490, 24, 8, 32});
  f.push_back({1490, 16, 8, 16});
  f.push_back({1490, 8, 8, 10});
  // Each call covers nine words, so the two fill 1491..1499 and 1500..1508 and end just before
  // 1509.
  add_identity(f, 1491);
  add_identity(f, 1500);
  f.push_back({1509, 0, 12, 384});
  f.push_back({1509, 16, 4, 8});
  f.push_back({1510, 0, 8, 64});
  f.push_back({1510, 16, 8, 16});
  f.push_back({1511, 0, 5, 7});
  f.push_back({1511, 8, 5, 5});
  f.push_back({1511, 16, 5, 7});
  f.push_back({1511, 24, 5, 5});
  // lo = 0 is absent on purpose of the layout: bits 0..7 of these words are expected to keep the
  // prefill.
  for (unsigned w = 1512; w <= 1523; ++w)
    for (unsigned lo : {8u, 16u, 24u}) f.push_back({w, lo, 6, 16});
  const uint32_t p1524[4][2] = {{4, 10}, {4, 12}, {4, 10}, {7, 48}};
  for (unsigned i = 0; i < 4; ++i) {
    f.push_back({1524 + i, 0, 10, p1524[i][0]});
    f.push_back({1524 + i, 16, 10, p1524[i][1]});
  }
  f.push_back({1528, 0, 6, 8});
  f.push_back({1528, 16, 8, 8});
  f.push_back({1529, 0, 6, 20});
  f.push_back({1529, 8, 6, 8});
  f.push_back({1529, 16, 6, 28});
  f.push_back({1529, 24, 6, 20});
  f.push_back({1530, 8, 4, 2});
  f.push_back({1530, 16, 4, 2});
  f.push_back({1530, 24, 4, 1});
  f.push_back({1531, 16, 13, 0});
  for (unsigned w = 1532; w <= 1534; ++w) {
    f.push_back({w, 8, 4, 2});
    f.push_back({w, 16, 16, 0});
  }
  add_bytes(f, 1535, 10, 20, 30, 40);
  add_bytes(f, 1536, 8, 16, 24, 32);
  f.push_back({1537, 16, 8, 16});
  f.push_back({1537, 8, 8, 48});
  f.push_back({1537, 0, 8, 112});
  f.push_back({1538, 0, 8, 16});
  f.push_back({1538, 16, 8, 7});
  f.push_back({1538, 24, 5, 8});
  // 1539..1552: {16,32,48,64 | 64s} words, then the (0, 64) and [29:0] words.
  const unsigned quad[2] = {1539, 1546};
  // Each block is seven words long. For q = 1539, the byte word is followed by three words from
  // 1540 (g = 0) and three from 1543 (g = 1), ending at 1545; the second block then runs
  // 1546..1552.
  for (unsigned q : quad) {
    add_bytes(f, q, 16, 32, 48, 64);
    for (unsigned g = 0; g < 2; ++g) {
      const unsigned w = q + 1 + 3 * g;
      add_bytes(f, w, 64, 64, 64, 64);
      // Bits 20..23 lie between the two fields and must keep the prefill; in the next word the
      // same holds for bits 30 and 31.
      f.push_back({w + 1, 0, 20, 0});
      f.push_back({w + 1, 24, 8, 64});
      f.push_back({w + 2, 0, 30, 0});
    }
  }
  f.push_back({1553, 0, 4, 4});
  f.push_back({1553, 16, 5, 4});
  f.push_back({1554, 0, 4, 6});
  f.push_back({1554, 16, 10, 0});
  add_bytes(f, 1555, 1, 1, 128, 7);
  f.push_back({1556, 0, 2, 3});
  f.push_back({1556, 8, 8, 0});
  f.push_back({1556, 16, 16, 65535});
  add_bytes(f, 1557, 3, 50, 2, 51);
  f.push_back({1558, 29, 3, 4});
  f.push_back({1559, 16, 8, 255});
  // Bit 31 next to this one is not listed here; the osprey test exempts it through its rule map.
  f.push_back({1559, 30, 1, 1});
  for (unsigned w : {1560u, 1561u}) {
    f.push_back({w, 0, 13, 0});
    f.push_back({w, 16, 13, 0});
  }
  f.push_back({1562, 16, 13, 0});
  return f;
}

// Harrier tone-curve half: the fixed words of the layout (KC, G2L and the
// curve words aside).
std::vector<Field> harrier_fixed() {
  std::vector<Field> f = {{0, 0, 4, 12}, {0, 16, 4, 9}, {6, 0, 5, 8}, {7, 0, 5, 0}};
  // The sixteen bytes over words 35..38 climb in steps of 32 and come back down, with the peak
  // stored as 255 because 256 does not fit in a byte.
  add_bytes(f, 35, 0, 32, 64, 96);
  add_bytes(f, 36, 128, 160, 192, 224);
  add_bytes(f, 37, 255, 224, 192, 160);
  add_bytes(f, 38, 128, 96, 64, 32);
  for (unsigned w = 39; w <= 40; ++w)
    for (unsigned lo : {0u, 8u, 16u, 24u}) f.push_back({w, lo, 6, 8});
  // The first entry, 146206, is above 131071 and so needs all 18 bits of the field.
  const uint32_t t41[16] = {146206, 39875, 21571, 14460, 10698, 8381, 6889, 5796,
                            5004,   4358,  3870,  3472,  3140,  2866, 2626, 2436};
  for (unsigned i = 0; i < 16; ++i) f.push_back({41 + i, 0, 18, t41[i]});
  for (unsigned w = 1441; w <= 1444; ++w) {
    f.push_back({w, 16, 16, 4096});
    f.push_back({w, 0, 16, 4096});
  }
  f.push_back({1445, 16, 16, 4096});
  for (unsigned w : {1524u, 1533u}) {
    f.push_back({w, 16, 10, 153});
    f.push_back({w, 0, 10, 301});
  }
  f.push_back({1525, 16, 10, 58});
  f.push_back({1534, 16, 10, 58});
  f.push_back({1542, 24, 8, 32});
  f.push_back({1542, 16, 8, 16});
  f.push_back({1542, 8, 8, 10});
  add_identity(f, 1543);
  add_identity(f, 1552);
  return f;
}

// Every listed field holds its value; the other bits of the listed words
// keep the prefill.
void check(const std::vector<uint32_t>& img, uint32_t pre, const std::vector<Field>& fields,
           const std::map<unsigned, uint32_t>& other_bits) {
  // Starting from other_bits exempts those bits from the prefill comparison without asserting any
  // value for them.
  std::map<unsigned, uint32_t> mask = other_bits;
  for (const Field& fl : fields) {
    EXPECT_EQ(kvllite_reg_get(img[fl.word], fl.lo, fl.width), fl.value)
        << "word " << fl.word << " lo " << fl.lo << " prefill " << std::hex << pre;
    // Masks of fields sharing a word are ORed together. Word 1528 has bits 0..5 and 16..23 listed,
    // giving 0x00FF003F, so the remaining 18 bits are compared with the prefill.
    mask[fl.word] |= kvllite_reg_mask(fl.lo, fl.width);
  }
  // Only words present in the map are compared, so a stray write to a word with no entry goes
  // unnoticed here.
  for (const auto& [w, m] : mask) EXPECT_EQ(img[w] & ~m, pre & ~m) << "word " << w << " prefill " << std::hex << pre;
}

TEST_F(KvlB, OspreyFixedFieldsDecodeBack) {
  // Bits the scale-layer rule owns (1396 bits 3, 6..9; bit 31 of 1509 and
  // 1559) are checked by the layer-rule test.
  const std::map<unsigned, uint32_t> rule = {{1396, 0x3C8u}, {1509, 0x80000000u}, {1559, 0x80000000u}};
  const std::vector<Field> f = osprey_fixed();
  for (uint32_t pre : kvltest::kPrefills) {
    // The image is set up again for each prefill, before the calc call, since check() compares
    // against the current pre. The highest word listed is 1562, so 1563 words are enough for its
    // indexing.
    fresh(1563, pre);
    kvllite_if4_kvl_calc_osprey(cmn.get(), st.get(), &in, &out, &flow);
    check(img, pre, f, rule);
  }
}

TEST_F(KvlB, HarrierFixedFieldsDecodeBack) {
  const std::vector<Field> f = harrier_fixed();
  in.in_csce20_target = nullptr;  // the tone-curve half alone
  aitm->w[0] = 2;
  for (uint32_t pre : kvltest::kPrefills) {
    // The fields checked end at word 1560, far below 9409; the words beyond that are not examined
    // by this test.
    fresh(9409, pre);
    kvllite_if4_kvl_calc_harrier(cmn.get(), st.get(), &in, &out, &flow);
    check(img, pre, f, {});
  }
}

}  // namespace
