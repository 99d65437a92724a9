// The newer family's exif record as a host decodes it: every source word
// holds a value of its own (its record and word index), so a word copied from
// the wrong place, in the wrong order or from a neighbour shows at once.
#include <gtest/gtest.h>

#include <cstddef>

#include "regout/exif_if4.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Words;

// Value of source word k of input slot s.
constexpr uint32_t tag(int slot, int k) { return (static_cast<uint32_t>(slot + 1) << 16) | static_cast<uint32_t>(k); }

enum Slot { kNfg, kNbg, kFace, kDwg, kMet, kPipe, kKct, kFd, kCrop, kDb, kGain, kCae, kKcfus, kCsce20 };

struct Scene {
  Cmn c{KVLLITE_CHIP_ID_HARRIER};
  Words nfg{34140}, nbg{34140}, face{1012}, dwg{388}, met{820}, pipe{5124}, kct{912}, fd{5564}, crop{136}, db{76},
      gain{3676}, cae{2728}, kcfus{648}, csce20{11396};
  std::vector<uint32_t> rec = std::vector<uint32_t>(324, 0xA5A5A5A5u);
  kvllite_flow_info_t flow = kvltest::make_flow(0, 1);
  Scene() {
    Words* all[] = {&nfg, &nbg, &face, &dwg, &met, &pipe, &kct, &fd, &crop, &db, &gain, &cae, &kcfus, &csce20};
    for (int s = 0; s < 14; ++s)
      for (size_t k = 0; k < all[s]->w.size(); ++k) all[s]->w[k] = static_cast<int32_t>(tag(s, static_cast<int>(k)));
    c.cmn.mw_req_num = 0x123456789ull;
    c.cmn.m_build_stamp = 26122723u;
    c.cmn.tone_groupkvllite_ParamID = 4321;
    c.flowp.w[2] = 77;
    c.local.w[254] = 0x5e5e;
    // The curve, KC gains and CSCE20 target are arithmetic, not copies:
    // small values with their own hand-worked results below.
    for (int k = 0; k < 17; ++k) {
      cae[k] = 100 + k;
      kcfus[129 + k] = 1024 + 64 * k;
    }
    for (int i = 0; i < 16; ++i) csce20[2833 + i] = 16 * (10 + i) + 15;
  }
  void run() {
    void* in[14] = {nfg.w.data(), nbg.w.data(), face.w.data(), dwg.w.data(), met.w.data(), pipe.w.data(),
                    kct.w.data(), fd.w.data(),  crop.w.data(), db.w.data(),  gain.w.data(), cae.w.data(),
                    kcfus.w.data(), csce20.w.data()};
    void* out[1] = {rec.data()};
    kvllite_if4_exif_calc(&c.cmn, nullptr, in, out, &flow);
  }
};

TEST(ExifIf4CopyMap, EveryCopiedWordComesFromItsSource) {
  Scene s;
  s.run();
  const uint32_t* r = s.rec.data();
  EXPECT_EQ(r[0], 0x23456789u);  // low 32 bits of the request number
  EXPECT_EQ(r[1], KVLLITE_CHIP_ID_HARRIER);
  EXPECT_EQ(r[2], 4u);
  EXPECT_EQ(r[3], 77u);
  EXPECT_EQ(r[4], 26122723u);
  EXPECT_EQ(r[5], 14371u);
  EXPECT_EQ(r[6], tag(kMet, 199));  // full_lv
  EXPECT_EQ(r[210], 4321u);
  EXPECT_EQ(r[269], 0x5e5eu);
  EXPECT_EQ(r[270], 0x5e5eu);

  struct Copy {
    int word, slot, src;
  };
  const Copy copies[] = {
      {48, kFd, 1},      {49, kFd, 1247},   {50, kFd, 1248},   {51, kFd, 1250},   {52, kFd, 1249},
      {79, kPipe, 135},  {80, kPipe, 136},  {81, kPipe, 137},  {82, kPipe, 138},  {83, kPipe, 139},
      {84, kPipe, 140},  {115, kPipe, 180}, {116, kPipe, 174}, {117, kPipe, 177}, {118, kPipe, 181},
      {119, kPipe, 175}, {120, kPipe, 178}, {121, kPipe, 182}, {122, kPipe, 176}, {123, kPipe, 179},
      {203, kPipe, 171}, {204, kPipe, 172}, {205, kPipe, 173}, {251, kCrop, 4},   {252, kCrop, 5},
      {253, kCrop, 2},   {254, kCrop, 3},   {255, kCrop, 0},   {256, kCrop, 1},   {257, kPipe, 121},
      {258, kPipe, 122}, {259, kPipe, 123}, {260, kPipe, 124}, {261, kPipe, 125}, {262, kPipe, 126},
      {263, kPipe, 95},  {264, kPipe, 94},  {265, kPipe, 96},  {266, kPipe, 98},  {267, kPipe, 97},
      {268, kPipe, 99},  {271, kPipe, 119}, {272, kCrop, 22},
      // Scenario key: words 0..12 and 14 in key order, then 15..17, then 13.
      {185, kDb, 14},    {218, kDb, 15},    {219, kDb, 16},    {220, kDb, 17},    {221, kDb, 13},
  };
  for (const Copy& c : copies) EXPECT_EQ(r[c.word], tag(c.slot, c.src)) << "exif word " << c.word;
  for (int k = 0; k <= 12; ++k) EXPECT_EQ(r[172 + k], tag(kDb, k)) << "key word " << k;
  for (int k = 0; k < 17; ++k)
    EXPECT_EQ(r[155 + k], static_cast<uint32_t>(s.gain.w[offsetof(kvllite_ctrl_gain_t, output_curve) / 4 + k]))
        << "output curve point " << k;

  // Face gain and face luma of the local face output.
  EXPECT_EQ(r[228], tag(kFace, 250));
  EXPECT_EQ(r[215], (tag(kFace, 251) * 10u) >> 8);
  // DWG DR.
  EXPECT_EQ(r[9], tag(kDwg, 79));
  // Curve with its KC gains: (gain * point + 512) >> 10. Point 0:
  // (1024 * 100 + 512) >> 10 = 100; point 16: (2048 * 116 + 512) >> 10 = 232;
  // point 5: (1344 * 105 + 512) >> 10 = 138.
  EXPECT_EQ(r[229], 100u);
  EXPECT_EQ(r[229 + 5], 138u);
  EXPECT_EQ(r[229 + 16], 232u);
  // CSCE20 bytes: value 16 * b + 15 packs to b, four values a word, the
  // first in the low byte.
  EXPECT_EQ(r[299], 0x0d0c0b0au);
  EXPECT_EQ(r[300], 0x11100f0eu);
  EXPECT_EQ(r[301], 0x15141312u);
  EXPECT_EQ(r[302], 0x19181716u);
}

}  // namespace
