#include <gtest/gtest.h>

#include "regout/csce10_fill.h"
#include "regout/csce10_fw.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Image;
using kvltest::Words;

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
  f.c.aice.w[610] = 1;
  f.run();
  const uint32_t expect[9] = {4, 4, 4, 4, 4, 4, 4, 5, 5};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f.w()[62 + 9 * c + i], expect[i]) << c << " " << i;
  // Single slopes s: a curve whose every double step rises by s * 256 / 48.
  struct Case {
    int rise;  // G[2k + 2] - G[2k]
    uint32_t l;
  } cases[] = {{518, 8}, {640, 1}, {646, 0}, {384, 16}};  // s = 97, 120, 121, 72
  for (const Case& k : cases) {
    for (int i = 0; i < 17; ++i) f.cae[i] = (i / 2) * k.rise + (i % 2) * (k.rise / 2);
    f.run();
    EXPECT_EQ(f.w()[62], k.l) << k.rise;
  }
}

TEST(Csce10Fw, GroupsWrittenPerLayer) {
  struct Case {
    int s, t;
    bool gtm, mrg;
    uint32_t cen;
  } cases[] = {{1, 3, true, true, 1}, {2, 3, false, false, 0}, {2, 4, false, true, 0}, {-1, 3, false, true, 0},
               {0, 0, true, false, 1}, {0, INT32_MIN, true, false, 1}};
  for (const Case& k : cases) {
    FwCase f;
    f.flow = kvltest::make_flow(k.s, k.t);
    for (int i = 0; i < 98; ++i) f.w()[i] = 0xCAFEu;
    f.run();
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
  f.met[200] = 40;  // LV bin past the 29-entry rows
  f.met[201] = -3;
  for (int i = 0; i < 29; ++i) {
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
  for (int i = 0; i < 129; ++i) f.normal[7672 + i] = i == 128 ? 4095 : 32 * i;
  f.run();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f.w()[62 + i], 63u);
}

struct FillCase {
  Cmn c{KVLLITE_CHIP_ID_OSPREY};
  kvllite_csce10_result_t res{};
  kvllite_reg_out_t reg{};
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
  EXPECT_EQ(a[1555], 0xFFFFC000u);
  EXPECT_EQ(a[1557], 0xFFu);
  EXPECT_EQ(a[1515], 63u << 24);
  EXPECT_EQ(a[1514], 0u);
  EXPECT_EQ(f.reg.mux, 7u) << "mux untouched";
  // All-zero result on a prefilled image: only field bits change.
  FillCase z;
  Image b(1563, 0xFFFFFFFFu);
  z.run(b);
  EXPECT_EQ(b[1539], 0xFFFFFFFFu);
  EXPECT_EQ(b[1509], 0x7FF0F000u);
  EXPECT_EQ(b[1512], 0xC0C0C0FFu);
}

TEST(Csce10Fill, KestrelGetsNothingAndNullImageIsLogged) {
  FillCase f;
  f.c.cmn.m_chip_id = KVLLITE_CHIP_ID_KESTREL;
  Image a(1365, 0xA5A5A5A5u);
  f.run(a);
  EXPECT_TRUE(a.canary_intact());
  for (size_t i = 0; i < a.n; ++i) ASSERT_EQ(a[i], 0xA5A5A5A5u);
  kvltest::capture_logs();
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
  for (int w : {1535, 1536, 1537, 1538, 1553, 1554, 1556, 1557, 1558}) {
    const uint32_t mask = w == 1537 ? 0x00FFFFFFu : w == 1538 ? 0x1FFF00FFu : w == 1553 ? 0x001F000Fu
                          : w == 1554 ? 0x03FF000Fu : w == 1556 ? 0xFFFFFF03u : w == 1558 ? 0xE0000000u : 0xFFFFFFFFu;
    EXPECT_EQ(a[w] & mask, b[w] & mask) << w;
  }
}

}  // namespace
