#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/axis.h"
#include "platform/curve_gen.h"
#include "platform/interp.h"
#include "regout/if3_gtm_spline.h"
#include "regout/if3_reg_adaptor.h"
#include "regout/if3_tcy_adaptor.h"
#include "regout/tone_luts.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Words;

TEST(If3Spline, IdentityUniCurveAndDefaults) {
  Cmn c(KVLLITE_CHIP_ID_KESTREL);
  Words cae(2728), pipe(5124);
  for (int i = 0; i < 145; ++i) cae[98 + i] = cae[243 + i] = i == 144 ? 4095 : 4095 * i / 144;
  cae[388] = 145;
  pipe[119] = 4095;
  uint32_t state[2] = {};
  std::vector<uint32_t> rec(55, 0xA5A5A5A5u);
  void* in[2] = {cae.w.data(), pipe.w.data()};
  void* out[1] = {rec.data()};
  adaptor_sipl_init(&c.cmn, state, nullptr, nullptr, nullptr);
  kvllite_flow_info_t flow = kvltest::make_flow(0, 1, 1);
  adaptor_sipl_calc(&c.cmn, state, in, out, &flow);
  const uint32_t xs[18] = {0, 8, 37, 90, 170, 277, 414, 581, 780, 1010, 1273, 1571, 1902, 2269, 2671, 3109, 3583, 4095};
  EXPECT_EQ(rec[0], 1u);
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(rec[1 + i], xs[i]) << i;
    EXPECT_EQ(rec[19 + i], xs[i]) << i;
    EXPECT_EQ(rec[37 + i], i == 0 ? 0u : 1024u) << i;
  }
  pipe[119] = 0;
  adaptor_sipl_calc(&c.cmn, state, in, out, &flow);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(rec[37 + i], 0u);
  // A falling curve: negative slopes truncated toward zero.
  pipe[119] = 4095;
  for (int i = 0; i < 145; ++i) cae[243 + i] = 4095 - cae[98 + i];
  adaptor_sipl_calc(&c.cmn, state, in, out, &flow);
  EXPECT_LT(static_cast<int32_t>(rec[38]), 0);
  // Extreme inputs stay inside the tables.
  cae[388] = 1000;
  for (int i = 0; i < 145; ++i) cae[243 + i] = 9999;
  pipe[119] = 0x7FFFFFFF;
  adaptor_sipl_calc(&c.cmn, state, in, out, &flow);
  EXPECT_EQ(rec[19 + 5], 4095u);
  EXPECT_EQ(rec[1 + 17], 0x7FFFFFFFu);
  flow.flow_enum = 4;
  adaptor_sipl_calc(&c.cmn, state, in, out, &flow);
  EXPECT_EQ(rec[0], 0u);
  EXPECT_EQ(rec[1 + 1], 240u);
  EXPECT_EQ(rec[37 + 0], 0u);
  EXPECT_EQ(rec[37 + 17], 1024u);
}

TEST(If3Tcy, IdentityCurveAndKcOff) {
  Cmn c(KVLLITE_CHIP_ID_OSPREY);
  Words kc(516), cae(2728);
  for (int i = 0; i < 17; ++i) cae[80 + i] = i == 16 ? 4095 : 256 * i;
  kvllite_tcy_adaptor_state_t st{};
  std::vector<uint32_t> tcy(64, 0xA5A5A5A5u), tcy2(64, 0);
  void* in[2] = {kc.w.data(), cae.w.data()};
  void* out[2] = {tcy.data(), nullptr};
  kvllite_flow_info_t flow = kvltest::make_flow(0, 1, 4);
  kvltest::capture_logs();
  adaptor_tcy_calc(&c.cmn, &st, in, out, &flow);
  EXPECT_EQ(kvltest::count_lines("[set_output_tcy][3][7][11]"), 4);
  EXPECT_EQ(kvltest::count_lines("TCY2_TC_P"), 0);
  EXPECT_TRUE(kvltest::has_line("[adaptor_tcy_action_default][3][7][11]"));
  EXPECT_TRUE(kvltest::has_line("effective global output curve (set to default): 0, 256,"));
  kvllite_log_reset();
  auto check = [](const std::vector<uint32_t>& t) {
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], 32u);
    EXPECT_EQ(t[2], 48u);
    for (int i = 3; i < 63; ++i) {
      const uint32_t want = 16u * static_cast<uint32_t>(i + 1);
      EXPECT_TRUE(t[i] == want || t[i] + 1 == want) << i << " " << t[i];
    }
    EXPECT_EQ(t[63], 1024u);
  };
  check(tcy);
  std::vector<uint32_t> dflt = tcy;
  flow.flow_enum = 1;  // KC off (KCEnable[0] 0), CAE = a17
  out[1] = tcy2.data();
  adaptor_tcy_calc(&c.cmn, &st, in, out, &flow);
  EXPECT_EQ(tcy, dflt);
  EXPECT_EQ(tcy2, dflt);
  // An effective point 0 outside the codes stays inside the table.
  cae[80] = -500;
  adaptor_tcy_calc(&c.cmn, &st, in, out, &flow);
  EXPECT_EQ(tcy[0], 0u);
  cae[80] = 9000;
  adaptor_tcy_calc(&c.cmn, &st, in, out, &flow);
  EXPECT_LE(tcy[0], 1023u);
}

// Each TCY point is the effective curve read on the 17-point axis at the
// log code of its linear input, back to linear and cut to 10 bits; the
// curves include falling ones and points outside the codes, as restored
// states may hold.
TEST(If3Tcy, PointsMatchTheirDefinition) {
  Cmn c(KVLLITE_CHIP_ID_KESTREL, 800);
  std::mt19937 rng(3);
  for (int trial = 0; trial < 50; ++trial) {
    kvllite_tcy_adaptor_state_t st{};
    for (int i = 0; i < 17; ++i) {
      const int32_t rising = std::min(4095, 256 * i + static_cast<int32_t>(rng() % 200));
      st.eff_glb_curve[i] = trial % 3 == 0 ? static_cast<int32_t>(rng() % 9000) - 2000 : rising;
    }
    std::vector<uint32_t> tcy(64), tcy2(64);
    set_output_tcy(&c.cmn, &st, tcy.data(), tcy2.data());
    for (int i = 0; i < 63; ++i) {
      const int32_t x = static_cast<int32_t>(lin2log_lut[64 * (i + 1)]);
      const int32_t y = std::clamp(lut_interp_int(kvllite_axis17, st.eff_glb_curve, x, 17), 0, 4095);
      ASSERT_EQ(tcy[static_cast<size_t>(i)], static_cast<uint32_t>(log2lin_lut[y] >> 2)) << trial << " " << i;
    }
    EXPECT_EQ(tcy[63], 1024u);
    EXPECT_EQ(tcy2, tcy);
  }
}

struct RegCase {
  Cmn c{KVLLITE_CHIP_ID_KESTREL, 800};
  Words crop{64}, stat{24160}, met{820}, kc{516}, cae{2728}, aitone{728}, normal{34140}, tpf{14256};
  kvllite_if3_reg_adaptor_state_t st{};
  std::vector<uint32_t> reg = std::vector<uint32_t>(7554, 0xA5A5A5A5u);
  std::vector<uint32_t> gain = std::vector<uint32_t>(406, 0xA5A5A5A5u);
  kvllite_flow_info_t flow = kvltest::make_flow(0, 1, 1);
  RegCase() {
    crop[0] = 1280;
    crop[1] = 720;
    stat[0] = 12;
    stat[1] = 9;
    stat[5804] = 17;
    stat[5807] = 4;
    for (int i = 0; i < 17; ++i) stat[5808 + i] = i == 16 ? 4095 : 256 * i;
    for (int b = 0; b < 108; ++b) {
      stat[5486 + b] = b;
      for (int k = 0; k < 17; ++k) tpf[33 * b + k] = k == 16 ? 4095 : 200 * k;
    }
    for (int i = 0; i < 17; ++i) aitone[132 + i] = i == 16 ? 4095 : 256 * i;
    for (int i = 0; i < 17; ++i) aitone[165 + i] = 100 + i;
    c.common.w[7639] = 1;
  }
  void run() {
    void* in[8] = {crop.w.data(), stat.w.data(), met.w.data(), kc.w.data(), cae.w.data(), aitone.w.data(),
                   normal.w.data(), tpf.w.data()};
    void* out[2] = {reg.data(), gain.data()};
    adaptor_reg_calc(&c.cmn, &st, in, out, &flow);
  }
};

TEST(If3Reg, F1DerivationOf1280x720) {
  kvltest::capture_logs();
  RegCase r;
  r.run();
  EXPECT_FALSE(kvltest::has_line("Error! BCE curve F1"));
  // Lines carry the names of the adaptor's steps.
  EXPECT_TRUE(kvltest::has_line("[kvl_adaptor_out_isp8][3][7][11]"));
  EXPECT_EQ(kvltest::count_lines("] HWBCE[0][0]: "), 1);
  EXPECT_TRUE(kvltest::has_line("[set_output_kc_log][3][7][11]"));
  EXPECT_TRUE(kvltest::has_line("[bce_postprocess][3][7][11]"));
  EXPECT_EQ(r.reg[2], 10u);
  EXPECT_EQ(r.reg[7551], 1u);
  // Curves 90..107 keep the preset.
  EXPECT_EQ(r.reg[3744 + 33 * 90 + 1], 32u);
  EXPECT_EQ(r.reg[3744 + 33 * 107 + 32], 1023u);
  EXPECT_EQ(r.reg[17], 100u) << "HFE from the AI-tone record on platform 800";
  // F0: resampled 33 knots of 0..4096 as 10-bit codes; the first F1 curve
  // interpolates the F0 curves (all equal here).
  for (int k = 0; k < 33; ++k) EXPECT_EQ(r.reg[3744 + k], r.reg[180 + k]) << k;
  kvllite_log_reset();
}

TEST(If3Reg, RecordsRewrittenWordForWordOnEveryFlow) {
  for (uint32_t f : {1u, 2u, 3u, 4u, 0u}) {
    RegCase r;
    r.flow.flow_enum = f;
    r.run();
    for (size_t i = 0; i < r.reg.size(); ++i) ASSERT_NE(r.reg[i], 0xA5A5A5A5u) << f << " word " << i;
    for (size_t i = 0; i < 405; ++i) ASSERT_NE(r.gain[i], 0xA5A5A5A5u) << f << " gain word " << i;
    EXPECT_EQ(r.gain[405], 0xA5A5A5A5u);
  }
  // A decoder of the dense F1 set: curve n of row j sits at j * X1 + i.
  RegCase r;
  for (int b = 0; b < 108; ++b)
    for (int k = 0; k < 17; ++k) r.tpf[33 * b + k] = k == 16 ? 4095 : (b % 12) * 10 + 200 * k;
  r.run();
  const uint32_t x1 = r.reg[2];
  ASSERT_EQ(x1, 10u);
  for (uint32_t j = 0; j < 9; ++j)
    for (uint32_t i = 1; i < x1; ++i)
      EXPECT_GE(r.reg[3744 + 33 * (j * x1 + i) + 1], r.reg[3744 + 33 * (j * x1 + i - 1) + 1]) << j << " " << i;
}

TEST(If3Reg, NarrowWidthAndZeroBlocks) {
  kvltest::capture_logs();
  kvllite_g_log_level.store(0);  // the block-size line prints whatever the level
  RegCase r;
  r.crop[0] = 100;
  r.run();
  EXPECT_EQ(r.reg[2], 1u);
  EXPECT_EQ(r.reg[7551], 1u);
  EXPECT_TRUE(kvltest::has_line("Error! BCE curve F1"));
  EXPECT_TRUE(kvltest::has_line("[adaptor_reg_action_normal][3][7][11]")) << kvltest::dump_lines();
  EXPECT_EQ(r.reg[3744 + 1], 32u) << "no F1 curve written";
  kvllite_log_reset();
  RegCase z;
  z.crop[1] = 4;  // bh0 0
  z.crop[0] = 400;
  z.run();
  for (int k = 0; k < 33; ++k) EXPECT_EQ(z.reg[3744 + k], 0u);
  EXPECT_EQ(z.reg[7443], 0u);
  RegCase tall;
  tall.crop[1] = 1 << 30;
  tall.run();
  EXPECT_EQ(tall.reg[7551], 1u);
  // A height at the end of the range and APL words at the top of theirs:
  // the weighted sums pass 64 bits; equal F0 values interpolate to themselves.
  RegCase top;
  top.crop[1] = INT32_MAX;
  for (int b = 0; b < 108; ++b) top.stat[5486 + b] = INT32_MAX;
  top.run();
  ASSERT_EQ(top.reg[2], 10u);
  for (int n = 0; n < 90; ++n) ASSERT_EQ(top.reg[7443 + n], static_cast<uint32_t>(INT32_MAX)) << n;
}

TEST(If3Reg, OtherPlatformKeepsThePresetLayer) {
  RegCase r;
  r.c.cmn.m_hw_platform = 900;
  r.c.set_knots(17);
  r.run();
  EXPECT_EQ(r.reg[17 + 1], 256u);
  EXPECT_EQ(r.reg[2], 12u);
  EXPECT_EQ(r.reg[7551], 0u);
  for (int k = 17; k < 33; ++k) EXPECT_EQ(r.reg[180 + k], 32u * k - (k == 32 ? 1u : 0u)) << k;
  EXPECT_EQ(r.reg[3744 + 1], 32u);
}

TEST(If3Reg, StatisticsAxisAndAiToneCurve) {
  RegCase r;
  r.c.common.w[7639] = 0;
  r.run();
  for (int k = 0; k < 17; ++k) EXPECT_EQ(r.st.bce_pp_curve[8][11][k], k == 16 ? 4095 : 256 * k);
  RegCase w;
  w.met[48] = 1024;
  for (int i = 0; i < 17; ++i) w.aitone[132 + i] = i == 16 ? 3000 : 150 * i;
  w.run();
  for (int k = 1; k < 17; ++k) EXPECT_GE(w.st.bce_pp_curve[3][4][k], w.st.bce_pp_curve[3][4][k - 1]);
  EXPECT_EQ(w.st.bce_pp_curve[3][4][16], 4095);
  // Restored weight and curves at the ends of the range: the blend passes
  // 2^63 and saturates high (a wrapped sum would come out at the bottom).
  RegCase x;
  x.met[48] = INT32_MIN;
  for (int i = 0; i < 17; ++i) x.aitone[132 + i] = INT32_MIN;
  for (int b = 0; b < 108; ++b)
    for (int k = 0; k < 17; ++k) x.tpf[33 * b + k] = INT32_MAX;
  x.run();
  EXPECT_EQ(x.st.bce_pp_curve[3][4][0], 0);
  EXPECT_EQ(x.st.bce_pp_curve[3][4][1], 4095);
}

// The block curves of the register record against their definition: each
// grid block blends the AI-tone curve in with the weight (64-bit, truncated
// toward zero), is monotone-normalized to 4095 and resampled on the
// statistics axis at the 33 hardware knots, then cut to 10 bits; blocks off
// the grid take their TPF curve as it is; from the copy width on F1 is F0.
// Random TPF curves of every kind: rising, falling, short of 4095, all zero
// at the end, words past +-2^20 that rule out the 32-bit blend and words at
// the ends of the 32-bit range.
void reference_block_rows(const RegCase& r, std::vector<int32_t>* pp, std::vector<uint32_t>* rows) {
  const int32_t w = r.met.w[48];
  const int32_t grid_r = r.stat.w[1], grid_c = r.stat.w[0];
  int32_t knots[33];
  for (int i = 0; i < 33; ++i) knots[i] = 128 * i;
  pp->assign(108 * 33, 0);
  rows->assign(108 * 33, 0);
  for (int b = 0; b < 108; ++b) {
    const int32_t* src = &r.tpf.w[static_cast<size_t>(33 * b)];
    int32_t* blk = pp->data() + 33 * b;
    std::copy(src, src + 33, blk);
    if (b / 12 < grid_r && b % 12 < grid_c) {
      int32_t t[33];
      std::copy(src, src + 33, t);
      for (int i = 0; i < 17; ++i) {
        const int64_t v = (int64_t{r.aitone.w[132 + static_cast<size_t>(i)]} * w + int64_t{t[i]} * (1024 - w)) / 1024;
        t[i] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
      }
      curve_monotonic_normalize(t, 17, 4095, blk);
    }
    int32_t v[33];
    curve_resample_linear_q8(&r.stat.w[5808], blk, 17, knots, v, 33);
    for (int k = 0; k < 33; ++k) (*rows)[static_cast<size_t>(33 * b + k)] = static_cast<uint32_t>(std::clamp(v[k], 0, 4095) >> 2);
  }
}

TEST(If3Reg, BlockCurvesMatchTheirDefinition) {
  std::mt19937 rng(7);
  const auto draw = [&rng](int32_t lo, int32_t hi) {
    return static_cast<int32_t>(lo + static_cast<int64_t>(rng() % (static_cast<uint64_t>(hi) - lo + 1)));
  };
  for (int trial = 0; trial < 40; ++trial) {
    RegCase r;
    r.crop[0] = 4000;
    r.crop[1] = 3000;
    r.stat[0] = trial % 5 == 0 ? draw(0, 12) : 12;
    r.stat[1] = trial % 5 == 0 ? draw(0, 9) : 9;
    const int32_t weights[] = {0, 1024, 512, draw(0, 1024), draw(0, 1024), -3, 1500};
    r.met[48] = weights[trial % 7];
    for (int i = 0; i < 17; ++i) r.aitone[132 + i] = trial % 9 == 8 ? draw(-3000000, 3000000) : draw(0, 4095);
    for (int b = 0; b < 108; ++b) {
      int32_t* t = &r.tpf.w[static_cast<size_t>(33 * b)];
      const int kind = draw(0, 6);
      int32_t y = 0;
      for (int k = 0; k < 33; ++k) {
        switch (kind) {
          case 0: y = std::min(4095, y + draw(0, 400)); break;  // rising
          case 1: y = draw(0, 4095); break;                      // anything in range
          case 2: y = std::max(0, 4095 - 300 * k); break;         // falling
          case 3: y = draw(0, 200); break;                       // short of 4095
          case 4: y = draw(-(1 << 21), 1 << 21); break;          // past the 32-bit blend's bound
          case 5: y = k == 16 ? (1 << 20) : draw(-(1 << 20), 1 << 20); break;  // at the bound
          default: y = k % 3 == 0 ? INT32_MAX : (k % 3 == 1 ? INT32_MIN : draw(-5, 5)); break;  // the range's ends
        }
        t[k] = y;
      }
    }
    r.run();
    std::vector<int32_t> pp;
    std::vector<uint32_t> rows;
    reference_block_rows(r, &pp, &rows);
    for (int b = 0; b < 108; ++b) {
      for (int k = 0; k < 33; ++k) {
        ASSERT_EQ(r.st.bce_pp_curve[b / 12][b % 12][k], pp[static_cast<size_t>(33 * b + k)])
            << "trial " << trial << " block " << b << " point " << k;
        ASSERT_EQ(r.reg[180 + 33 * b + k], rows[static_cast<size_t>(33 * b + k)])
            << "trial " << trial << " block " << b << " knot " << k;
        ASSERT_EQ(r.reg[3744 + 33 * b + k], rows[static_cast<size_t>(33 * b + k)])
            << "trial " << trial << " F1 block " << b << " knot " << k;
      }
    }
  }
}

TEST(If3Reg, TenBitConversionAndMockMode) {
  RegCase r;
  r.c.cmn.m_hw_platform = 900;
  r.c.set_knots(17);
  r.c.common.w[7639] = 1;
  r.stat[0] = 0;  // no grid: the TPF curves as they are
  r.tpf[0] = -5;
  r.tpf[1] = 3;
  r.tpf[2] = 4092;
  r.run();
  EXPECT_EQ(r.reg[180], 0u);
  EXPECT_EQ(r.reg[181], 0u);
  EXPECT_EQ(r.reg[182], 1023u);
  kvltest::capture_logs();
  RegCase m;
  m.flow.flow_enum = 4;
  m.run();
  EXPECT_TRUE(kvltest::has_line("mock mode on"));
  EXPECT_TRUE(kvltest::has_line("[adaptor_reg_action_default][3][7][11]"));
  EXPECT_EQ(kvltest::count_lines("[adaptor_reg_action_default]"), 2);
  EXPECT_EQ(m.gain[388 + 1], 256u);
  EXPECT_EQ(m.gain[0], 128u);
  EXPECT_EQ(m.reg[180 + 1], 32u);
  EXPECT_EQ(m.reg[51 + 128], 4095u);
  kvllite_log_reset();
}

}  // namespace
