/*
 * Runs the exif record writers of both families on small hand-made inputs and compares the output
 * words with worked results. The If4 tests share one fixture whose constructor fills the inputs; a
 * test then alters a few words or drops a pointer, runs the calculation and reads the record. The
 * If3 test builds its own buffers and calls the adaptor repeatedly on the same record, changing
 * flow or switches between calls. Records start out filled with 0xA5A5A5A5, so a word that was
 * never written can be told from one written as zero.
 */
#include <gtest/gtest.h>

#include <set>

#include "regout/exif_if4.h"
#include "regout/if3_exif_adaptor.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Words;

// Baseline in which every block but number 5 takes the foreground layer and every curve gain but
// the last is 1024, so a single odd block and a single odd point show both choices at work.
struct ExifCase {
  Cmn c{KVLLITE_CHIP_ID_OSPREY};
  Words nfg{34140}, nbg{34140}, face{1012}, dwg{388}, met{820}, pipe{5124}, kct{912}, fd{5564}, crop{136}, db{76},
      gain{3676}, cae{2728}, kcfus{648}, target{11396};
  std::vector<uint32_t> rec = std::vector<uint32_t>(324, 0xA5A5A5A5u);
  kvllite_flow_info_t flow = kvltest::make_flow(0, 4);
  // Raw pointers into the buffers above, in slot order. Tests null an entry to drop that input; a
  // copied case would still point at the original's buffers.
  void* in[14];
  ExifCase() {
    void* p[14] = {nfg.w.data(), nbg.w.data(), face.w.data(), dwg.w.data(), met.w.data(), pipe.w.data(),
                   kct.w.data(), fd.w.data(),  crop.w.data(), db.w.data(),  gain.w.data(), cae.w.data(),
                   kcfus.w.data(), target.w.data()};
    for (int i = 0; i < 14; ++i) in[i] = p[i];
    dwg[77] = 1600;  // BGT
    for (int b = 0; b < 108; ++b) {
      nfg[7236 + b] = 100;  // 100 x 16 = BGT: FG
      nfg[7564 + b] = 256;
      nbg[7564 + b] = 4095;
    }
    // 101 x 16 = 1616 exceeds 1600, so this block reads nbg and gives (4095 x 10) >> 8 = 159
    // instead of 10.
    nfg[7236 + 5] = 101;  // one above: BG
    for (int i = 0; i < 17; ++i) cae[i] = i == 16 ? 4095 : 256 * i;
    for (int i = 0; i < 17; ++i) kcfus[129 + i] = 1024;
    // Halves the last point: (512 x 4095 + 512) >> 10 = 2048.
    kcfus[129 + 16] = 512;
  }
  void run() {
    void* out[1] = {rec.data()};
    kvllite_if4_exif_calc(&c.cmn, nullptr, in, out, &flow);
  }
};

TEST(ExifIf4, OnlyTheMappedWordsChange) {
  ExifCase e;
  e.run();
  // Word ranges are inclusive. A newly mapped word must leave this set, or the first branch below
  // fails on it.
  const std::set<int> unwritten = [] {
    std::set<int> s = {7, 8, 10, 11, 75, 77, 78};
    for (int w = 85; w <= 114; ++w) s.insert(w);
    for (int w = 124; w <= 126; ++w) s.insert(w);
    for (int w = 192; w <= 202; ++w) s.insert(w);
    for (int w = 222; w <= 225; ++w) s.insert(w);
    for (int w = 273; w <= 298; ++w) s.insert(w);
    for (int w = 303; w <= 323; ++w) s.insert(w);
    return s;
  }();
  for (int w = 0; w < 324; ++w) {
    if (unwritten.count(w) != 0) {
      EXPECT_EQ(e.rec[w], 0xA5A5A5A5u) << w;
    } else {
      EXPECT_NE(e.rec[w], 0xA5A5A5A5u) << w;
    }
  }
  EXPECT_EQ(e.rec[2], 4u);
  EXPECT_EQ(e.rec[12], 10u);       // byY 256 -> 10
  EXPECT_EQ(e.rec[12 + 5], 159u);  // BG 4095 -> 159
  EXPECT_EQ(e.rec[229 + 16], 2048u);  // gain 512 on 4095
  EXPECT_EQ(e.rec[229 + 4], 1024u);
}

TEST(ExifIf4, DecoderReassemblesTheBlockMap) {
  ExifCase e;
  // The scaled result is b + b / 64 in whole numbers, which differs for every block, so swapped or
  // shifted blocks cannot match by chance.
  for (int b = 0; b < 108; ++b) e.nfg[7564 + b] = 26 * b;  // (26 b x 10) >> 8
  e.run();
  // Pairs of first block and first record word; the map is not contiguous. Block 36 sits at word
  // 53 and must read 9360 >> 8 = 36.
  const std::pair<int, int> runs[] = {{0, 12}, {36, 53}, {57, 127}, {85, 206}, {89, 211},
                                      {93, 216}, {95, 226}, {97, 246}, {102, 186}};
  const int ends[] = {36, 57, 85, 89, 93, 95, 97, 102, 108};
  for (int r = 0; r < 9; ++r)
    for (int b = runs[r].first; b < ends[r]; ++b) {
      // The constructor put this block on the background layer, where the ramp is not stored.
      if (b == 5) continue;
      ASSERT_EQ(e.rec[runs[r].second + b - runs[r].first], static_cast<uint32_t>((26 * b * 10) >> 8)) << b;
    }
}

// The layer choice and the 10 / 256 scaling hold on any word a restored
// record may carry: negative and extreme brightness, split APL on either
// side of a negative or odd threshold.
TEST(ExifIf4, BlockBrightnessOnExtremeWords) {
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -257, -256, -255, -1, 0, 1, 255, 256, 4095, INT32_MAX};
  const int32_t splits[] = {INT32_MIN, -101, -100, -99, -1, 0, 99, 100, 101, INT32_MAX};
  const int32_t thresholds[] = {-1601, -1600, -17, 0, 1599, 1600, 1615, INT32_MAX, INT32_MIN};
  const int ends[] = {36, 57, 85, 89, 93, 95, 97, 102, 108};
  const int first[] = {0, 36, 57, 85, 89, 93, 95, 97, 102};
  const int word[] = {12, 53, 127, 206, 211, 216, 226, 246, 186};
  for (int32_t bgt : thresholds) {
    ExifCase e;
    e.dwg[77] = bgt;
    for (int b = 0; b < 108; ++b) {
      e.nfg[7236 + b] = splits[b % 10];
      e.nfg[7564 + b] = values[b % 12];
      // The offset of 5 gives the two layers different scaled values at every block, so a wrong
      // layer choice always shows.
      e.nbg[7564 + b] = values[(b + 5) % 12];
    }
    e.run();
    for (int r = 0; r < 9; ++r)
      for (int b = first[r]; b < ends[r]; ++b) {
        // Widened because a split of INT32_MIN times 16 overflows 32 bits. At threshold -1601,
        // split -101 gives -1616 and is foreground, while -100 gives -1600 and is background.
        const bool fg = int64_t{splits[b % 10]} * 16 <= bgt;
        const int64_t v = fg ? values[b % 12] : values[(b + 5) % 12];
        // The shift rounds toward minus infinity: -1 gives -10 >> 8 = -1, where a division would
        // give 0.
        ASSERT_EQ(static_cast<int32_t>(e.rec[word[r] + b - first[r]]), static_cast<int32_t>((v * 10) >> 8))
            << "block " << b << " bgt " << bgt;
      }
  }
}

TEST(ExifIf4, MissingOptionalInputsAndCsce20Bytes) {
  ExifCase e;
  e.in[12] = nullptr;
  e.in[13] = nullptr;
  e.run();
  // Without the gain input the curve passes through unscaled, so even the last point stays 4095.
  for (int k = 0; k < 17; ++k) EXPECT_EQ(e.rec[229 + k], static_cast<uint32_t>(e.cae[k]));
  for (int m = 0; m < 4; ++m) EXPECT_EQ(e.rec[299 + m], 99u);
  e.in[11] = nullptr;
  e.run();
  EXPECT_EQ(e.rec[229], 99u);
  ExifCase f;
  f.target[2833] = 4080;
  f.target[2834] = 4079;
  f.target[2835] = -16;
  f.target[2836] = 0;
  f.run();
  // Low byte first: 4080 / 16 = 255, 4079 / 16 = 254, and -16 is held at 0 rather than wrapping to
  // 0xFF.
  EXPECT_EQ(f.rec[299], 0x0000FEFFu);
}

TEST(ExifIf4, DisabledOrMissingRecordsLeaveTheRecord) {
  ExifCase e;
  e.c.prop.camera_dbginfo = 0;
  e.run();
  for (uint32_t v : e.rec) ASSERT_EQ(v, 0xA5A5A5A5u);
  ExifCase n;
  // Slot 3 is the dwg input, which is required: without it nothing at all is written, unlike the
  // optional slots that fall back to 99 or a plain curve.
  n.in[3] = nullptr;
  n.run();
  for (uint32_t v : n.rec) ASSERT_EQ(v, 0xA5A5A5A5u);
  void* out[1] = {nullptr};
  // Passes simply by returning, as there is no record to inspect.
  kvllite_if4_exif_calc(&n.c.cmn, nullptr, n.in, out, &n.flow);
}

TEST(ExifIf3, EveryWordRewritten) {
  Cmn c(KVLLITE_CHIP_ID_KESTREL);
  Words met(820), pipe(5124), crop(64), kct(912), cae(2728), normal(34140), ls(24524), gain(1624);
  for (int b = 0; b < 108; ++b) normal[7564 + b] = b == 0 ? 4095 : (b == 1 ? 70000 : 0);
  normal[7564 + 2] = 429496730;  // * 10 wraps to 4 in 32 bits: byte 0
  normal[7564 + 3] = -1;         // 0xFFFFFFFF * 10 wraps to 0xFFFFFFF6: held at 255
  for (int i = 0; i < 17; ++i) {
    cae[80 + i] = 5000 + i;  // unlimited remapped curve
    gain[388 + i] = i == 16 ? 4095 : 256 * i;
  }
  crop[0] = 1920;
  void* in[9] = {nullptr, met.w.data(), pipe.w.data(), crop.w.data(), kct.w.data(), cae.w.data(),
                 normal.w.data(), ls.w.data(), gain.w.data()};
  std::vector<uint32_t> rec(155, 0xA5A5A5A5u);
  void* out[1] = {rec.data()};
  kvllite_flow_info_t flow = kvltest::make_flow(0, 1, 4);
  adaptor_exif_calc(&c.cmn, nullptr, in, out, &flow);
  EXPECT_EQ(rec[1], KVLLITE_CHIP_ID_KESTREL);
  EXPECT_EQ(rec[68], 0xFFFFFFFFu);
  EXPECT_EQ(rec[15], 0u);
  // Four blocks share a word, the first in the low byte. Block 0 gives 40950 >> 8 = 159.
  EXPECT_EQ(rec[70] & 0xFFu, 159u);
  EXPECT_EQ((rec[70] >> 8) & 0xFFu, 255u) << "held at one byte";
  EXPECT_EQ((rec[70] >> 16) & 0xFFu, 0u) << "the product is 32-bit unsigned";
  EXPECT_EQ(rec[70] >> 24, 255u);
  EXPECT_EQ(rec[154], 4095u);
  for (int w : {16, 33, 35, 46, 97, 137}) EXPECT_EQ(rec[w], 0u);
  EXPECT_EQ(rec[47], 1920u);
  in[8] = nullptr;  // TCY calculation: the CAE curve, unlimited
  flow.flow_enum = 3;
  adaptor_exif_calc(&c.cmn, nullptr, in, out, &flow);
  EXPECT_EQ(rec[138], 5000u);
  EXPECT_EQ(rec[15], 1u);
  // Word 5 follows the KC switches and the KC target's action word.
  c.flowp.w[0] = 1;
  adaptor_exif_calc(&c.cmn, nullptr, in, out, &flow);
  EXPECT_EQ(rec[5], 1u);
  // The switch set above stays on, so the drop back to 0 comes from this word alone.
  kct[227] = 5;
  adaptor_exif_calc(&c.cmn, nullptr, in, out, &flow);
  EXPECT_EQ(rec[5], 0u);
}

}  // namespace
