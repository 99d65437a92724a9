/*
 * Checks the functions that pack results into register images, word by word and per chip id. The
 * inputs go in as arrays of pointers, and reg.reg points at an image prefilled with a known
 * pattern. The packed words are then compared with constants, read back as bit fields, or produced
 * twice over complementary patterns to find which bits were written. Bits outside the written
 * fields keep the prefill, so many expected words still carry parts of 0xA5. The DWG words have
 * two layouts, and the chip id picks one.
 */
#include <gtest/gtest.h>

#include <climits>

#include "global/dwg.h"
#include "regout/dwg_fill.h"
#include "regout/g2l_blend.h"
#include "regout/pre_fills.h"
#include "regout/rac_fill.h"
#include "regout/rac_records.h"
#include "regout/reg_field.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Image;
using kvltest::Words;

// Holds one DWG input set for a given chip. The curve and multiplier entries differ by index, so a
// value packed into the wrong slot is noticed.
struct DwgCase {
  Cmn c;
  kvllite_dwg_out_t d{};
  kvllite_reg_out_t reg{};
  explicit DwgCase(uint32_t chip) : c(chip) {
    for (int i = 0; i < 24; ++i) {
      d.iltm_curve_x[i] = 170 * i;
      d.iltm_curve_y[i] = 1000 * i;
    }
    for (int i = 0; i < 23; ++i) d.iltm_interval_div_multiplier[i] = 5000 + i;
    d.fgt = d.bgt = 32767;
  }
  // Points the output at the caller's image on each call, so one case can fill several images from
  // the same input.
  void run(Image& img) {
    reg.reg = img.data();
    void* in[1] = {&d};
    void* out[1] = {&reg};
    kvllite_if4_dwg_calc(&c.cmn, nullptr, in, out, nullptr);
  }
};

TEST(DwgFill, SentinelWordsPerBody) {
  DwgCase m(KVLLITE_CHIP_ID_MERLIN);
  Image a(KVLLITE_DWG_IMAGE_WORDS, 0xA5A5A5A5u);
  m.run(a);
  EXPECT_TRUE(a.canary_intact());
  EXPECT_EQ(m.reg.mux, 1u);
  EXPECT_EQ(a[116], 0xA41903C1u);
  EXPECT_EQ(a[119], 0xA58028CCu);
  EXPECT_EQ(a[380], 0xA4001FFEu);
  // fgt and bgt are 32767, the largest 15-bit value; side by side they fill the low 30 bits with
  // ones.
  EXPECT_EQ(a[16] & 0x3FFFFFFFu, 0x3FFFFFFFu);
  // This layout has 33 knots for 24 inputs. The last knot (3910, 23000) is repeated to the end,
  // and the unused multipliers are filled with the 20-bit maximum.
  EXPECT_EQ(kvllite_reg_get(a[33], 0, 12), 170u * 23);
  EXPECT_EQ(kvllite_reg_get(a[66], 0, 22), 23000u);
  EXPECT_EQ(kvllite_reg_get(a[98], 0, 20), 0xFFFFFu);
  EXPECT_EQ(a[17] >> 24, 0xA5u) << "host bits survive";
  // The ids 0 and 0x1234 take the same path as Osprey. Its layout stores exactly 24 knots and 23
  // multipliers, so nothing is padded.
  for (uint32_t chip : {KVLLITE_CHIP_ID_OSPREY, 0u, 0x1234u}) {
    DwgCase o(chip);
    Image b(KVLLITE_DWG_IMAGE_WORDS_OSPREY, 0xA5A5A5A5u);
    o.run(b);
    EXPECT_TRUE(b.canary_intact());
    EXPECT_EQ(b[76], 0x200028FFu);
    EXPECT_EQ(b[77], 0xA5A7B200u);
    EXPECT_EQ(kvllite_reg_get(b[52], 0, 22), 23000u);
    EXPECT_EQ(kvllite_reg_get(b[336], 0, 25), 0x1FFEu);
  }
  // With this switch on, the low 13 bits of word 119 change from 2252 (0x8CC) to 2303.
  m.c.aitm.w[107] = 1;
  m.run(a);
  EXPECT_EQ(kvllite_reg_get(a[119], 0, 13), 2303u);
}

TEST(DwgFill, WrittenBitMaps) {
  DwgCase m(KVLLITE_CHIP_ID_HARRIER);
  // The two fills are bitwise complements. After the same packing, a bit that is equal in both
  // images was written, and a bit that still differs was left to the host.
  Image a(KVLLITE_DWG_IMAGE_WORDS, 0xA5A5A5A5u), b(KVLLITE_DWG_IMAGE_WORDS, 0x5A5A5A5Au);
  m.run(a);
  m.run(b);
  const auto mask = kvltest::written_mask(a, b);
  EXPECT_EQ(mask[0], 0u);
  EXPECT_EQ(mask[1], 0u);
  for (int w = 17; w <= 32; ++w) EXPECT_EQ(mask[w], 0x00FFFFFFu) << w;
  EXPECT_EQ(mask[33], 0xFFFu);
  for (int w = 67; w <= 98; ++w) EXPECT_EQ(mask[w], 0x000FFFFFu) << w;
  for (int w = 124; w <= 379; ++w) ASSERT_EQ(mask[w], 0xFFFu) << w;
  EXPECT_EQ(mask[119], 0x007FDFFFu);
  EXPECT_EQ(mask[8], 0xFFFFFFFCu);
  EXPECT_EQ(mask[9], 0xFFFFF000u);
}

// Every written field of both DWG layouts as a bit mask per word, from the
// register map (G2L mode 0, so the group words are written too).
std::vector<uint32_t> dwg_map(bool merlin_layout) {
  // Words 0 and 1 keep the mask 0, because neither layout writes them. The sizes are the last word
  // index plus one.
  std::vector<uint32_t> m(merlin_layout ? 381 : 337, 0);
  const uint32_t head[14] = {0x07FF07FFu, 0x07FF0000u, 0x03FF03FFu, 0x03FF03FFu, 0xFFFFFF00u, 0xFFFF0000u, 0xFFFFFFFCu,
                             0xFFFFF000u, 0x07FF07FFu, 0x1FFF07FFu, 0x07FF07FFu, 0x0FFF07FFu, 0x07FF07FFu, 0x0FFF07FFu};
  for (int i = 0; i < 14; ++i) m[2 + i] = head[i];
  m[16] = 0x3FFFFFFFu;
  for (int w = 17; w <= 28; ++w) m[w] = 0x00FFFFFFu;
  // Both layouts agree up to word 28. From there they part, because one stores 33 knots and the
  // other 24, which moves the later words, including the 256-entry table, to lower indices.
  if (merlin_layout) {
    for (int w = 29; w <= 32; ++w) m[w] = 0x00FFFFFFu;
    m[33] = 0xFFFu;
    for (int w = 34; w <= 66; ++w) m[w] = 0x3FFFFFu;
    for (int w = 67; w <= 98; ++w) m[w] = 0xFFFFFu;
    for (int w = 99; w <= 114; ++w) m[w] = 0xFFFFFFu;
    m[115] = 0xFFFu;
    m[116] = 0x1FFFFFFFu;
    m[117] = m[118] = 0xFFFFFFu;
    m[119] = 0x007FDFFFu;
    m[120] = 0x00031FFFu;
    m[121] = 0x3FFu;
    m[122] = m[123] = 0x1FFFFu;
    for (int w = 124; w <= 379; ++w) m[w] = 0xFFFu;
    m[380] = 0x1FFFFFFu;
  } else {
    for (int w = 29; w <= 52; ++w) m[w] = 0x3FFFFFu;
    for (int w = 53; w <= 75; ++w) m[w] = 0xFFFFFu;
    m[76] = 0xFFFFDFFFu;
    m[77] = 0x00031FFFu;
    m[78] = m[79] = 0x1FFFFu;
    for (int w = 80; w <= 335; ++w) m[w] = 0xFFFu;
    m[336] = 0x1FFFFFFu;
  }
  return m;
}

TEST(DwgFill, CompleteWrittenBitMapsPerLayout) {
  for (uint32_t chip : {KVLLITE_CHIP_ID_MERLIN, KVLLITE_CHIP_ID_HARRIER, KVLLITE_CHIP_ID_OSPREY, 0x1234u}) {
    const bool merlin_layout = chip == KVLLITE_CHIP_ID_MERLIN || chip == KVLLITE_CHIP_ID_HARRIER;
    const std::vector<uint32_t> want = dwg_map(merlin_layout);
    DwgCase k(chip);
    // The images are exactly as long as the expected map, so a write beyond the layout reaches the
    // guard words behind it.
    Image a(want.size(), 0xA5A5A5A5u), b(want.size(), 0x5A5A5A5Au);
    k.run(a);
    k.run(b);
    ASSERT_TRUE(a.canary_intact() && b.canary_intact());
    const auto m = kvltest::written_mask(a, b);
    for (size_t w = 0; w < want.size(); ++w) EXPECT_EQ(m[w], want[w]) << chip << " word " << w;
  }
}

TEST(DwgFill, G2lModesPerBody) {
  for (uint32_t chip : {KVLLITE_CHIP_ID_MERLIN, KVLLITE_CHIP_ID_HARRIER, KVLLITE_CHIP_ID_OSPREY}) {
    for (int mode : {0, 1, 2, 3}) {
      DwgCase k(chip);
      k.c.global.w[19] = mode;
      // The three tables start at 10, 300 and 700, so the first point read back tells which table
      // was used.
      for (int i = 0; i < 14; ++i) {
        k.c.global.w[20 + i] = 10 + i;
        k.c.global.w[34 + i] = 300 + i;
        k.c.global.w[48 + i] = 700 + i;
      }
      Image a(KVLLITE_DWG_IMAGE_WORDS, 0xA5A5A5A5u);
      k.run(a);
      kvllite_g2l_points_t p{};
      // Decodes the points from the packed words with the library's own reader, which ties the
      // writer and the reader to the same field positions.
      kvllite_g2l_read_dwg(a.w.data(), &p);
      const bool osprey = chip == KVLLITE_CHIP_ID_OSPREY;
      switch (mode) {
        case 0:
          EXPECT_EQ(p.cpx[0], 512);
          EXPECT_EQ(p.cpy[4], 30);
          EXPECT_EQ(p.sp[3], 56);
          break;
        case 1: EXPECT_EQ(p.cpx[0], 10); break;
        // Mode 2 takes the table at word 34 on Osprey and the one at word 48 on the other two
        // chips.
        case 2: EXPECT_EQ(p.cpx[0], osprey ? 300 : 700); break;
        default:
          // Mode 3 skips the group, so words 4..9 must keep the prefill.
          for (int w = 4; w <= 9; ++w) EXPECT_EQ(a[w], 0xA5A5A5A5u);
      }
    }
  }
}

TEST(DwgFill, ClampsAndMissingResult) {
  DwgCase k(KVLLITE_CHIP_ID_MERLIN);
  // 4096 needs 13 bits. Cutting it to 12 would give 0, so the expected 4095 shows that the value
  // is clamped.
  k.d.iltm_curve_x[0] = 4096;
  k.d.iltm_interval_div_multiplier[0] = 0x1FFFFF;
  Image a(KVLLITE_DWG_IMAGE_WORDS, 0);
  k.run(a);
  EXPECT_EQ(kvllite_reg_get(a[17], 0, 12), 4095u);
  EXPECT_EQ(kvllite_reg_get(a[67], 0, 20), 0xFFFFFu);
  kvllite_reg_out_t reg{};
  Image b(KVLLITE_DWG_IMAGE_WORDS, 0xA5A5A5A5u);
  reg.reg = b.data();
  // With no DWG result the words are left alone, but mux is still set to 1.
  void* in[1] = {nullptr};
  void* out[1] = {&reg};
  kvllite_if4_dwg_calc(&k.c.cmn, nullptr, in, out, nullptr);
  EXPECT_EQ(reg.mux, 1u);
  for (size_t i = 0; i < b.n; ++i) ASSERT_EQ(b[i], 0xA5A5A5A5u);
}

// Takes its two numbers in the order t, s and passes them to make_flow as s, t, so swapping them
// in a call compiles but selects another case.
struct RacCase {
  Cmn c;
  kvllite_rac_result_t res{};
  kvllite_if4_calc_flow_t host{};
  kvllite_reg_out_t reg{};
  kvllite_flow_info_t flow;
  RacCase(uint32_t chip, int t, int s) : c(chip), flow(kvltest::make_flow(s, t)) {
    for (int k = 0; k < 5; ++k) res.kernel9_cpys[k] = k + 1;
    // The values 9..17 exceed a 3-bit field and keep their low bits: 9 becomes 1, 16 becomes 0.
    // Clamping would give 7 throughout.
    for (int k = 0; k < 9; ++k) res.kernel17_cpys[k] = 9 + k;  // wider than 3 bits: cut
  }
  void run(Image& img) {
    reg.reg = img.data();
    void* in[2] = {&res, &host};
    void* out[1] = {&reg};
    kvllite_if4_rac_calc(&c.cmn, nullptr, in, out, &flow);
  }
};

TEST(RacFill, SentinelWordsAndKernels) {
  RacCase m(KVLLITE_CHIP_ID_MERLIN, 5, 2);
  Image a(KVLLITE_RAC_IMAGE_WORDS, 0xA5A5A5A5u);
  m.run(a);
  EXPECT_TRUE(a.canary_intact());
  // The low half 0x01AF splits into stage 3 in bits 1..0 and preset 107 above it, the same pair as
  // the entry {5, 2} in StagesPerPyramid.
  EXPECT_EQ(a[2], 0xA5A501AFu);
  EXPECT_EQ(a[11], 0xA5001CB0u);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(kvllite_reg_get(a[7], 3 * k, 3), static_cast<uint32_t>(k + 1));
  for (int k = 0; k < 9; ++k) EXPECT_EQ(kvllite_reg_get(a[8], 3 * k, 3), static_cast<uint32_t>((9 + k) & 7));
  RacCase o(KVLLITE_CHIP_ID_OSPREY, 5, 2);
  Image b(KVLLITE_RAC_IMAGE_WORDS, 0xA5A5A5A5u);
  o.run(b);
  // Osprey writes just the low half of word 11, so the upper half keeps the prefill. Merlin writes
  // 26 bits there.
  EXPECT_EQ(b[11], 0xA5A51CB0u);
}

TEST(RacFill, WrittenBitMaps) {
  for (uint32_t chip : {KVLLITE_CHIP_ID_MERLIN, KVLLITE_CHIP_ID_OSPREY}) {
    RacCase r(chip, 5, 2);
    r.flow.aiseg_islocal = 1;
    Image a(KVLLITE_RAC_IMAGE_WORDS, 0xA5A5A5A5u), b(KVLLITE_RAC_IMAGE_WORDS, 0x5A5A5A5Au);
    r.run(a);
    r.run(b);
    const auto m = kvltest::written_mask(a, b);
    const uint32_t want[13] = {0,          0x3FFFFFFFu, 0xFFFFu,     0x1FFFFFFu, 0x1FFFFFFu, 0x1FFFFFFu, 0x1FFFFFFu,
                               0x7FFFu,    0x7FFFFFFu,  0x3FFFFFFFu, 0xFF7FFFFFu,
                               chip == KVLLITE_CHIP_ID_MERLIN ? 0x3FFFFFFu : 0xFFFFu, 0x3FFu};
    for (int w = 0; w < 13; ++w) EXPECT_EQ(m[w], want[w]) << chip << " word " << w;
  }
}

TEST(RacFill, StagesPerPyramid) {
  struct Case {
    int t, s;
    uint32_t stage;
    uint32_t w2;  // preset bits [15:2]
  } cases[] = {{5, 0, 0, 109}, {5, 1, 0, 109}, {5, 2, 3, 107}, {5, 3, 1, 89}, {5, 4, 2, 73}, {5, 5, 0, 109},
               {6, 1, 0, 109}, {6, 2, 0, 107}, {6, 3, 0, 109}, {6, 4, 1, 89}, {6, 5, 2, 73}, {7, 3, 0, 109},
               {7, 6, 2, 73},  {3, 1, 0, 89},  {3, 2, 2, 73},  {4, 1, 0, 107}, {4, 3, 2, 73}, {9, 3, 2, 73}};
  for (uint32_t chip : {KVLLITE_CHIP_ID_MERLIN, KVLLITE_CHIP_ID_OSPREY})
    for (const Case& k : cases) {
      RacCase r(chip, k.t, k.s);
      Image a(KVLLITE_RAC_IMAGE_WORDS, 0);
      r.run(a);
      EXPECT_EQ(a[2] & 3u, k.stage) << k.t << " " << k.s;
      EXPECT_EQ(kvllite_reg_get(a[2], 2, 14), k.w2) << k.t << " " << k.s;
    }
}

TEST(RacFill, StageRuleAndAiBits) {
  // Packs one image for the fixed pair 4, 2 and returns the stage bits, so each check below varies
  // only the switches.
  auto stage = [](uint32_t chip, uint32_t capture, uint32_t aiclr, uint32_t rsv13, uint32_t flow_aiclr) {
    RacCase r(chip, 4, 2);
    r.host.is_capture = capture;
    r.host.aiclr_disable = aiclr;
    r.flow.aiclr_disable = flow_aiclr;
    r.c.flowp.w[16] = static_cast<int32_t>(rsv13);
    Image a(KVLLITE_RAC_IMAGE_WORDS, 0);
    r.run(a);
    return a[2] & 3u;
  };
  EXPECT_EQ(stage(KVLLITE_CHIP_ID_MERLIN, 0, 1, 0, 0), 3u);
  EXPECT_EQ(stage(KVLLITE_CHIP_ID_MERLIN, 0, 1, 1, 0), 1u);
  EXPECT_EQ(stage(KVLLITE_CHIP_ID_MERLIN, 1, 1, 0, 0), 1u);
  // On Osprey the host's aiclr_disable alone decides between 3 and 1; capture, word 16 and the
  // flow's own aiclr_disable have no effect. Merlin also needs capture and word 16 to be zero for
  // stage 3.
  EXPECT_EQ(stage(KVLLITE_CHIP_ID_OSPREY, 1, 1, 1, 1), 3u);
  EXPECT_EQ(stage(KVLLITE_CHIP_ID_OSPREY, 0, 0, 1, 1), 1u);
  EXPECT_EQ(stage(KVLLITE_CHIP_ID_OSPREY, 0, 1, 1, 0), 3u);
  for (uint32_t chip : {KVLLITE_CHIP_ID_MERLIN, KVLLITE_CHIP_ID_OSPREY})
    for (uint32_t local : {0u, 1u})
      for (int cg : {0, 1}) {
        RacCase r(chip, 4, 1);
        r.flow.aiseg_islocal = local;
        r.c.aitm.w[107] = cg;
        Image a(KVLLITE_RAC_IMAGE_WORDS, 0);
        r.run(a);
        const uint32_t want = (chip == KVLLITE_CHIP_ID_MERLIN && local == 1u && cg == 0) ? 3u : 0u;
        EXPECT_EQ(a[9] & 3u, want) << chip << local << cg;
      }
}

TEST(PreFills, CsmcpreAndSmpre) {
  Cmn c(KVLLITE_CHIP_ID_OSPREY);
  Image a(KVLLITE_CSMCPRE_IMAGE_WORDS, 0xFFFFFFFFu);
  // mux starts at 5 to show that this function leaves it alone, unlike the smpre function below,
  // which sets it to 1.
  kvllite_reg_out_t reg{a.data(), 5, 0};
  void* out[1] = {&reg};
  kvllite_if4_csmcpre_calc(&c.cmn, nullptr, nullptr, out, nullptr);
  EXPECT_EQ(a[0], 0x87FFFFFFu);
  EXPECT_EQ(a[1], 0x0F11FFFFu);
  EXPECT_EQ(reg.mux, 5u);
  Image b(KVLLITE_CSMCPRE_IMAGE_WORDS, 0xA5A5A5A5u);
  reg.reg = b.data();
  kvllite_if4_csmcpre_calc(&c.cmn, nullptr, nullptr, out, nullptr);
  // Compared with the all-ones run, this shows what is really written: the top byte, bit 22 in
  // word 0 and the upper half of word 1. The remaining bits follow the prefill.
  EXPECT_EQ(b[0], 0x87E5A5A5u);
  EXPECT_EQ(b[1], 0x0F11A5A5u);
  for (uint32_t chip : {0u, 0x1234u, KVLLITE_CHIP_ID_HARRIER}) {
    Cmn k(chip);
    Image s(KVLLITE_SMPRE_IMAGE_WORDS, 0xA5A5A5A5u);
    kvllite_reg_out_t r{s.data(), 0, 0};
    void* o[1] = {&r};
    kvllite_if4_smpre_calc(&k.cmn, nullptr, nullptr, o, nullptr);
    EXPECT_EQ(r.mux, 1u);
    EXPECT_EQ(s[0], 0xA5A5A5A5u);
  }
}

TEST(PreFills, CskvlpreSlotsAndAiMap) {
  for (uint32_t aice : {0u, 1u}) {
    Cmn c(KVLLITE_CHIP_ID_HARRIER);
    Words target(11396), met(820), seg(1784);
    target[211] = 300;
    target[212] = 7;
    // Last cell of the 36 x 48 map, which starts at word 211: row 35, column 47.
    target[211 + 48 * 35 + 47] = 255;
    met[199] = 20;  // at or below full_lv_l: table[low]
    met[200] = 40;  // LV index past the table: held at 28
    met[201] = 5;
    met[202] = 30;
    met[203] = 50;
    c.aice.w[1106 + 28] = -3;
    for (int i = 0; i < 4; ++i) seg[441 + i] = 10 + i;
    kvllite_flow_info_t flow = kvltest::make_flow(0, 3);
    flow.aice_enable = aice;
    Image a(KVLLITE_CSKVLPRE_IMAGE_WORDS, 0xA5A5A5A5u);
    kvllite_reg_out_t reg{a.data(), 0, 0};
    void* in[3] = {target.w.data(), met.w.data(), seg.w.data()};
    void* out[1] = {&reg};
    kvllite_if4_cskvlpre_calc(&c.cmn, nullptr, in, out, &flow);
    EXPECT_TRUE(a.canary_intact());
    EXPECT_EQ(a[68], 0x0000072Cu);  // 300 keeps its low byte 44
    // Map cells are packed three to a word, so the 1728 cells take words 68..643 and the last cell
    // sits in bits 23..16 of word 643.
    EXPECT_EQ(a[643] >> 16, 0xFFu);
    EXPECT_EQ(a[6] & 0x3FFFFFFFu, 0x013896FFu);
    EXPECT_EQ(a[5] & 0xFFFFu, 0x4000u);
    if (aice == 0) {
      EXPECT_EQ(a[8] & 0x3FFFFFFFu, 0x040000FFu);
      EXPECT_EQ(a[3] & 0xFFFFu, 0x2000u);
    } else {
      EXPECT_EQ(a[8] & 0x3FFFFFFFu, 0x013896FFu);
      EXPECT_EQ(a[1] & 0xFFFFu, 0xFD0Au);  // label 10, adjustment -3 as its low byte
      EXPECT_EQ(a[9] & 0xFFu, 13u);
    }
    EXPECT_EQ(reg.mux, 0u);
  }
}

TEST(PreFills, Traw0FaceGrid) {
  Cmn c(KVLLITE_CHIP_ID_OSPREY);
  Words fd(1988);
  // The four box sides lie in separate arrays 15 words apart, with k as the box index.
  auto box = [&](int k, int l, int t, int r, int b) {
    fd[77 + k] = l;
    fd[92 + k] = t;
    fd[107 + k] = r;
    fd[122 + k] = b;
  };
  box(0, 100, 100, 200, 200);
  box(1, 900, 900, 2000, 2000);
  box(2, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  uint32_t wh[2] = {1024, 1024};
  Image a(KVLLITE_SMPRE_IMAGE_WORDS, 0);
  kvllite_reg_out_t reg{a.data(), 0, 0};
  void* in[2] = {fd.w.data(), wh};
  void* out[1] = {&reg};
  kvllite_if4_traw0_sim_isp9_calc(&c.cmn, nullptr, in, out, nullptr);
  // The box grows by half its size on each side and is scaled to a 512 grid. 100..200 becomes
  // 50..250, which at 512 / 1024 gives 25..125, and the area is 100 * 100 = 10000.
  EXPECT_EQ(a[19], 25u);
  EXPECT_EQ(a[27], 25u);
  EXPECT_EQ(a[35], 125u);
  EXPECT_EQ(a[43], 125u);
  EXPECT_EQ(a[51], 10000u);
  EXPECT_EQ(a[59], 255u);
  EXPECT_EQ(a[35 + 1], 512u);  // clamped to 1023, 511.5 rounds away
  // The sides of box 2 span the whole int range, so its width does not fit in 32 bits; the result
  // must still be held to 0..512.
  EXPECT_EQ(a[19 + 2], 0u);
  EXPECT_EQ(a[35 + 2], 512u);
  box(0, 100, 200, 300, 500);
  wh[0] = 1920;
  wh[1] = 1080;
  kvllite_if4_traw0_sim_isp9_calc(&c.cmn, nullptr, in, out, nullptr);
  // Here 100..300 grows to 0..400 and 200..500 to 50..650. Scaled by 512 / 1920 and 512 / 1080 and
  // rounded, this gives 0..107 and 24..308, with the area 107 * 284 = 30388.
  EXPECT_EQ(a[19], 0u);
  EXPECT_EQ(a[27], 24u);
  EXPECT_EQ(a[35], 107u);
  EXPECT_EQ(a[43], 308u);
  EXPECT_EQ(a[51], 30388u);
  // A zero frame size would be a divisor of zero in the scaling; the grid values must come out as
  // 0 instead.
  wh[0] = 0;
  wh[1] = 0;
  kvllite_if4_traw0_sim_isp9_calc(&c.cmn, nullptr, in, out, nullptr);
  EXPECT_EQ(a[19], 0u);
  EXPECT_EQ(a[43], 0u);
}

}  // namespace
