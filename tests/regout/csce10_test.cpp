/*
 * Tests two stages that share one result of 98 words. kvllite_calc_fwcsce10 computes it from
 * metering, tone curves and tuning words, and kvllite_if4_csce10_calc packs it into bit fields of
 * the register image. FwCase drives the first stage and FillCase the second; both view the result
 * as a flat word array, so the indices in the tests are word positions in the struct. The last
 * test chains the stages and compares the image with the one from kvllite_kvl_osprey_small.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "regout/csce10_fill.h"
#include "regout/csce10_fw.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Image;
using kvltest::Words;

// in points to the Words members of the same object, so a case must stay in place once built. st
// and res are not cleared between runs: a second run() starts from the state the first one left.
struct FwCase {
  Cmn c{KVLLITE_CHIP_ID_OSPREY};
  Words ae{164}, met{820}, cae{2728}, normal{34140};
  kvllite_csce10_state_t st{};
  kvllite_csce10_result_t res{};
  kvllite_csce10_in_t in{};
  kvllite_flow_info_t flow = kvltest::make_flow(1, 3);
  FwCase() {
    met[199] = 50;
    met[200] = 3;
    met[201] = 4;
    met[202] = 40;
    met[203] = 60;
    // The identity tone curve: 17 points 256 apart, the last held at 4095.
    for (int i = 0; i < 17; ++i) cae[i] = i == 16 ? 4095 : 256 * i;
    in.ae = ae.as<kvllite_prepro_ae_t>();
    in.metering = met.as<kvllite_prepro_metering_t>();
    in.cae_out = cae.as<kvllite_cae_out_t>();
    in.normal_out = normal.as<kvllite_local_normal_out_t>();
  }
  void run() {
    void* out[1] = {&res};
    kvllite_calc_fwcsce10(&c.cmn, &st, &in, out, &flow);
  }
  uint32_t* w() { return reinterpret_cast<uint32_t*>(&res); }
};

TEST(Csce10Fw, IdentityGtmInModeOneAndStrengthSteps) {
  FwCase f;
  // Selects mode 1. The later test leaves this word alone and so runs in mode 0.
  f.c.aice.w[610] = 1;
  f.run();
  const uint32_t expect[9] = {4, 4, 4, 4, 4, 4, 4, 5, 5};
  // Words 62 to 97 are four groups of nine strengths; with this input the groups come out equal.
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f.w()[62 + 9 * c + i], expect[i]) << c << " " << i;
  // Single slopes s: a curve whose every double step rises by s * 256 / 48.
  struct Case {
    // The slope is rise * 48 / 256 with the fraction dropped: 518 gives 97.1, so 97, and 384 gives
    // 72. An identity curve, with a rise of 512, has slope 96.
    int rise;  // G[2k + 2] - G[2k]
    uint32_t l;
  } cases[] = {{518, 8}, {640, 1}, {646, 0}, {384, 16}};  // s = 97, 120, 121, 72
  for (const Case& k : cases) {
    // Odd points lie half way up their double step, so the two single steps in it are equal: with
    // 518 the points run 0, 259, 518, 777.
    for (int i = 0; i < 17; ++i) f.cae[i] = (i / 2) * k.rise + (i % 2) * (k.rise / 2);
    f.run();
    EXPECT_EQ(f.w()[62], k.l) << k.rise;
  }
}

TEST(Csce10Fw, GroupsWrittenPerLayer) {
  // In these six cases the mrg words are written where s < t - 1 and left alone otherwise.
  // INT32_MIN is the value for which t - 1 does not fit in 32 bits; it must behave like a small t,
  // not wrap to a large one.
  struct Case {
    int s, t;
    bool gtm, mrg;
    uint32_t cen;
  } cases[] = {{1, 3, true, true, 1}, {2, 3, false, false, 0}, {2, 4, false, true, 0}, {-1, 3, false, true, 0},
               {0, 0, true, false, 1}, {0, INT32_MIN, true, false, 1}};
  for (const Case& k : cases) {
    FwCase f;
    f.flow = kvltest::make_flow(k.s, k.t);
    // A marker instead of zero, since several of the words checked below are legitimately written
    // as 0.
    for (int i = 0; i < 98; ++i) f.w()[i] = 0xCAFEu;
    f.run();
    // Words 29, 30 and 61 are set in all the cases, whatever groups are skipped.
    EXPECT_EQ(f.w()[29], k.cen);
    EXPECT_EQ(f.w()[30], 28u);
    EXPECT_EQ(f.w()[61], 6u);
    EXPECT_EQ(f.w()[0] != 0xCAFEu, k.gtm) << k.s << " " << k.t;
    EXPECT_EQ(f.w()[62] != 0xCAFEu, k.gtm);
    EXPECT_EQ(f.w()[25] != 0xCAFEu, k.mrg) << k.s << " " << k.t;
    if (k.gtm) {
      for (int i : {4, 5, 16, 21}) EXPECT_EQ(f.w()[i], 0u) << i;
      EXPECT_EQ(f.w()[18], 20u);
      EXPECT_EQ(f.w()[24], 2u);
    }
    if (k.mrg) {
      EXPECT_EQ(f.w()[27], 0u);
    }
  }
}

TEST(Csce10Fw, LevelsAndIndicesAreClamped) {
  FwCase f;
  // Bin 40 is held at 28, the last of the 29 entries, and the -3 below at 0; the log line checked
  // further down shows both.
  f.met[200] = 40;  // LV bin past the 29-entry rows
  f.met[201] = -3;
  for (int i = 0; i < 29; ++i) {
    // The tables hold one row of 29 entries per layer, so layer 1 starts 29 words after the base.
    // The whole row is filled, so the result does not depend on the LV bin.
    f.c.aice.w[262 + 29 + i] = 99;  // mrg_level_a layer 1: level 99 acts as 8
    f.c.aice.w[436 + 29 + i] = -4;  // mrg_level_b: negative acts as 0
  }
  f.c.aice.w[611] = 10;
  f.c.aice.w[612] = 8;
  f.c.aice.w[613] = 12;
  kvltest::capture_logs();
  f.run();
  // The full-LV line is printed by each step that reads the LV, under its name.
  EXPECT_EQ(kvltest::count_lines("full_lv_idx_low:28 full_lv_idx_high:0"), 2);
  int named = 0;
  // Counts a line just when it starts with one of the two step names. Together with the total of 2
  // above, this shows that no line carries another prefix.
  for (const kvltest::Line& l : kvltest::lines())
    if (l.text.find("full_lv: ") != std::string::npos)
      named += (l.text.rfind("[mrg_control]", 0) == 0 || l.text.rfind("[gtm_control]", 0) == 0) ? 1 : 0;
  EXPECT_EQ(named, 2) << kvltest::dump_lines();
  kvllite_log_reset();
  EXPECT_EQ(f.w()[25], 12u);
  EXPECT_EQ(f.w()[28], 8u);
  EXPECT_EQ(f.st.luma_ac_str_by_y[1], 10u);
  EXPECT_EQ(f.st.luma_ac_str_by_y[2], 12u);
  // Mode 0 strengths above 63 are held at the 6-bit field's top.
  for (int i = 0; i < 17; ++i) f.c.aice.w[611 + i] = 99;
  // A straight 129-point curve in steps of 32, with the last point at 4095 instead of 4096.
  for (int i = 0; i < 129; ++i) f.normal[7672 + i] = i == 128 ? 4095 : 32 * i;
  f.run();
  // 63 is the largest value of 6 bits. A raw 99 is 0b1100011 and would be cut to 35 when packed.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f.w()[62 + i], 63u);
}

struct FillCase {
  Cmn c{KVLLITE_CHIP_ID_OSPREY};
  kvllite_csce10_result_t res{};
  kvllite_reg_out_t reg{};
  // The image is set anew on each call, so one result can be packed into several images. mux is
  // given a value to show that the packer leaves it alone.
  void run(Image& img) {
    reg.reg = img.data();
    reg.mux = 7;
    void* in[1] = {&res};
    void* out[1] = {&reg};
    kvllite_if4_csce10_calc(&c.cmn, nullptr, in, out, nullptr);
  }
  uint32_t* w() { return reinterpret_cast<uint32_t*>(&res); }
};

TEST(Csce10Fill, FieldsAndLumaAcOrder) {
  FillCase f;
  f.w()[25] = 1023;
  f.w()[26] = 255;
  f.w()[37] = 0x1FF;
  f.w()[80] = 63;
  Image a(1563, 0);
  f.run(a);
  // Two neighbouring fields in one word: 1023 << 22 is 0xFFC00000 and 255 << 14 is 0x003FC000.
  EXPECT_EQ(a[1555], 0xFFFFC000u);
  // The 9-bit input 0x1FF is cut to its 8-bit field; the ninth bit must not spill into the field
  // above.
  EXPECT_EQ(a[1557], 0xFFu);
  // The groups are not in image order: result words 71 to 79 go to image words 1518 to 1520, while
  // 80 to 88 go to 1515 to 1517.
  EXPECT_EQ(a[1515], 63u << 24);
  EXPECT_EQ(a[1514], 0u);
  EXPECT_EQ(f.reg.mux, 7u) << "mux untouched";
  // All-zero result on a prefilled image: only field bits change.
  FillCase z;
  Image b(1563, 0xFFFFFFFFu);
  z.run(b);
  EXPECT_EQ(b[1539], 0xFFFFFFFFu);
  // The fields cover bits 0 to 11, 16 to 19 and 31, a mask of 0x800F0FFF; the complement keeps its
  // ones.
  EXPECT_EQ(b[1509], 0x7FF0F000u);
  EXPECT_EQ(b[1512], 0xC0C0C0FFu);
}

// The CSCE10 fields of the osprey image, one entry per result word, taken
// from the register map: result word, image word, low bit, width.
struct Csce10Field {
  int res, word, lo, width;
};
// clang-format off
constexpr Csce10Field kCsce10Fields[] = {
    {0, 1509, 16, 4}, {1, 1509, 0, 12}, {2, 1510, 16, 8}, {3, 1510, 0, 8}, {4, 1511, 24, 5}, {5, 1511, 8, 5},
    {6, 1511, 16, 5}, {7, 1511, 0, 5}, {8, 1524, 16, 10}, {9, 1524, 0, 10}, {10, 1525, 16, 10}, {11, 1525, 0, 10},
    {12, 1526, 16, 10}, {13, 1526, 0, 10}, {14, 1527, 16, 10}, {15, 1527, 0, 10}, {16, 1528, 16, 8}, {17, 1528, 0, 6},
    {18, 1529, 24, 6}, {19, 1529, 16, 6}, {20, 1529, 8, 6}, {21, 1531, 16, 13}, {22, 1532, 8, 4}, {23, 1533, 8, 4},
    {24, 1534, 8, 4}, {25, 1555, 22, 10}, {26, 1555, 14, 8}, {27, 1555, 6, 8}, {28, 1555, 0, 6}, {29, 1509, 31, 1},
    {30, 1529, 0, 6}, {31, 1530, 24, 4}, {32, 1530, 16, 4}, {33, 1530, 8, 4}, {34, 1557, 24, 8}, {35, 1557, 16, 8},
    {36, 1557, 8, 8}, {37, 1557, 0, 8}, {38, 1558, 30, 2}, {39, 1558, 29, 1}, {40, 1556, 24, 8}, {41, 1556, 16, 8},
    {42, 1556, 8, 8}, {43, 1556, 0, 2}, {44, 1535, 24, 8}, {45, 1535, 16, 8}, {46, 1535, 8, 8}, {47, 1535, 0, 8},
    {48, 1536, 24, 8}, {49, 1536, 16, 8}, {50, 1536, 8, 8}, {51, 1536, 0, 8}, {52, 1537, 16, 8}, {53, 1537, 8, 8},
    {54, 1537, 0, 8}, {55, 1538, 20, 9}, {56, 1538, 16, 4}, {57, 1538, 0, 8}, {58, 1553, 16, 5}, {59, 1553, 0, 4},
    {60, 1554, 16, 10}, {61, 1554, 0, 4}, {62, 1512, 24, 6}, {63, 1512, 16, 6}, {64, 1512, 8, 6}, {65, 1513, 24, 6},
    {66, 1513, 16, 6}, {67, 1513, 8, 6}, {68, 1514, 24, 6}, {69, 1514, 16, 6}, {70, 1514, 8, 6}, {71, 1518, 24, 6},
    {72, 1518, 16, 6}, {73, 1518, 8, 6}, {74, 1519, 24, 6}, {75, 1519, 16, 6}, {76, 1519, 8, 6}, {77, 1520, 24, 6},
    {78, 1520, 16, 6}, {79, 1520, 8, 6}, {80, 1515, 24, 6}, {81, 1515, 16, 6}, {82, 1515, 8, 6}, {83, 1516, 24, 6},
    {84, 1516, 16, 6}, {85, 1516, 8, 6}, {86, 1517, 24, 6}, {87, 1517, 16, 6}, {88, 1517, 8, 6}, {89, 1521, 24, 6},
    {90, 1521, 16, 6}, {91, 1521, 8, 6}, {92, 1522, 24, 6}, {93, 1522, 16, 6}, {94, 1522, 8, 6}, {95, 1523, 24, 6},
    {96, 1523, 16, 6}, {97, 1523, 8, 6},
};
// clang-format on

TEST(Csce10Fill, DecoderReadsEveryResultWordBack) {
  std::mt19937 rng(9);
  FillCase f;
  // Full 32-bit values overflow every field, so missing masking would corrupt the neighbours.
  for (int i = 0; i < 98; ++i) f.w()[i] = static_cast<uint32_t>(rng());
  // The two prefills are bitwise complements: a bit the packer leaves alone differs between the
  // images, and one it writes is the same in both.
  Image a(1563, 0xA5A5A5A5u), b(1563, 0x5A5A5A5Au);
  f.run(a);
  f.run(b);
  ASSERT_TRUE(a.canary_intact() && b.canary_intact());
  std::vector<uint32_t> named(1563, 0);
  for (const Csce10Field& x : kCsce10Fields) {
    const uint32_t want = f.w()[x.res] & static_cast<uint32_t>((uint64_t{1} << x.width) - 1);
    EXPECT_EQ(kvllite_reg_get(a[x.word], x.lo, x.width), want) << "result word " << x.res;
    EXPECT_EQ(kvllite_reg_get(b[x.word], x.lo, x.width), want) << "result word " << x.res;
    // Collects the bits claimed by the table. The comparison at the end then fails for a stray
    // write as well as for a table field that was never written.
    named[x.word] |= kvllite_reg_mask(x.lo, x.width);
  }
  // Exactly the named bits are written; every other bit keeps the prefill.
  const auto mask = kvltest::written_mask(a, b);
  for (size_t i = 0; i < 1563; ++i) EXPECT_EQ(mask[i], named[i]) << "word " << i;
}

TEST(Csce10Fill, KestrelGetsNothingAndNullImageIsLogged) {
  FillCase f;
  f.c.cmn.m_chip_id = KVLLITE_CHIP_ID_KESTREL;
  Image a(1365, 0xA5A5A5A5u);
  f.run(a);
  EXPECT_TRUE(a.canary_intact());
  for (size_t i = 0; i < a.n; ++i) ASSERT_EQ(a[i], 0xA5A5A5A5u);
  kvltest::capture_logs();
  // run() is not used here, so reg.reg is still null when the packer is called.
  FillCase n;
  void* in[1] = {&n.res};
  void* out[1] = {&n.reg};
  kvllite_if4_csce10_calc(&n.c.cmn, nullptr, in, out, nullptr);
  EXPECT_TRUE(kvltest::has_line("out null kvl"));
  kvllite_log_reset();
}

TEST(Csce10Fill, FirmwareResultMatchesTheOspreySmallBlock) {
  // A run at s >= 2 packed by the fill gives the small block's fixed bits.
  FwCase fw;
  // At s = 2, t = 3 neither the gtm nor the mrg group is computed, which leaves the fixed fields
  // to compare.
  fw.flow = kvltest::make_flow(2, 3);
  fw.run();
  FillCase f;
  f.res = fw.res;
  Image a(1563, 0), b(1563, 0);
  f.run(a);
  Cmn c(KVLLITE_CHIP_ID_OSPREY);
  kvllite_reg_out_t reg{b.data(), 0, 0};
  kvllite_kvl_fill_out_t out{&reg, nullptr, nullptr, nullptr};
  kvllite_flow_info_t flow = kvltest::make_flow(2, 3);
  kvllite_kvl_osprey_small(&c.cmn, &out, &flow);
  EXPECT_EQ(a[1509] >> 31, b[1509] >> 31);
  // The masks keep just the bits of the CSCE10 fields: word 1538 has them at 0 to 7, 16 to 19 and
  // 20 to 28, which gives 0x1FFF00FF. They must follow kCsce10Fields if a field moves.
  for (int w : {1535, 1536, 1537, 1538, 1553, 1554, 1556, 1557, 1558}) {
    const uint32_t mask = w == 1537 ? 0x00FFFFFFu : w == 1538 ? 0x1FFF00FFu : w == 1553 ? 0x001F000Fu
                          : w == 1554 ? 0x03FF000Fu : w == 1556 ? 0xFFFFFF03u : w == 1558 ? 0xE0000000u : 0xFFFFFFFFu;
    EXPECT_EQ(a[w] & mask, b[w] & mask) << w;
  }
}

}  // namespace
