#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "regout/g2l_blend.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout/kvl_merlin.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Image;
using kvltest::Words;

constexpr size_t kMerlinWords = 9409;

struct MerlinCase {
  Cmn c{KVLLITE_CHIP_ID_MERLIN};
  Words hwkc{648}, fus_fg{14256}, fus_bg{14256}, normal{34140}, target{11396};
  kvllite_if4_crop_t crop{};
  kvllite_kvl_fill_slot_t slot{};
  kvllite_kvl_fill_in_t in{};
  kvllite_reg_out_t reg{};
  kvllite_kvl_fill_out_t out{};
  kvllite_flow_info_t flow = kvltest::make_flow(0, 5);

  MerlinCase() {
    for (int i = 0; i < 129; ++i) hwkc[i] = i == 128 ? 4095 : 32 * i;
    for (int b = 0; b < 108; ++b)
      for (int k = 0; k < 17; ++k) {
        fus_fg[33 * b + k] = k == 16 ? 4095 : 256 * k;
        fus_bg[33 * b + k] = k == 16 ? 4095 : 200 * k;
      }
    for (int b = 0; b < 108; ++b) normal[7128 + b] = b;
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
    if (flow.scale_index <= 1) kvllite_if4_kvl_calc_merlin(&c.cmn, &slot.state, &in, &out, &flow);
    else kvllite_if4_kvl_calc_merlin_small(&c.cmn, &in, &out, &flow);
  }
};

// Block (r, c) slot k of a layer as packed (10-bit value).
uint32_t curve_at(const Image& img, int base, int b, int k) { return kvllite_kvl_curve_value(img.w.data(), base + 6 * b, k); }

TEST(KvlMerlin, SentinelWordsOfTheFullBody) {
  MerlinCase m;
  m.crop.kvl_width = 400;
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  EXPECT_TRUE(a.canary_intact());
  EXPECT_EQ(a[0], 0xA5A9A5AAu);  // X = 10, Y = 9
  EXPECT_EQ(a[1459], 0xA000A020u);
  EXPECT_EQ(a[1523], 0xAFFFA5A5u);
  EXPECT_EQ(a[1526], 0xA600A700u);  // G2L mode 0
  EXPECT_EQ(a[41], 0xA5A63B1Eu);    // CgRsvLut0[0] 0: second table
  EXPECT_EQ(a[1542], 0x20100AA5u);
  m.c.aitm.w[107] = 1;
  m.run(a);
  EXPECT_EQ(kvllite_reg_get(a[41], 0, 18), 116965u);
}

TEST(KvlMerlin, OnlyTheNamedWordsAreWritten) {
  // Word ranges the merlin full body and the common group name.
  const std::pair<int, int> named[] = {{0, 0},       {6, 56},      {59, 1354},   {1441, 1445}, {1448, 1448},
                                       {1459, 1542}, {1561, 1567}, {1583, 1613}, {1617, 1617}, {1678, 1811},
                                       {8191, 8276}, {9215, 9408}};
  MerlinCase m;
  Image a(kMerlinWords, 0xA5A5A5A5u), b(kMerlinWords, 0x5A5A5A5Au);
  m.run(a);
  m.run(b);
  ASSERT_TRUE(a.canary_intact() && b.canary_intact());
  const auto mask = kvltest::written_mask(a, b);
  for (size_t i = 0; i < kMerlinWords; ++i) {
    bool ok = false;
    for (auto [lo, hi] : named) ok |= (static_cast<int>(i) >= lo && static_cast<int>(i) <= hi);
    if (!ok) {
      EXPECT_EQ(mask[i], 0u) << "word " << i;
    }
  }
  // Field words keep their unnamed bits; whole words are written whole.
  EXPECT_EQ(mask[0], 0x000F000Fu);
  EXPECT_EQ(mask[6], 0x1Fu);
  EXPECT_EQ(mask[39], 0x3F3F3F3Fu);
  EXPECT_EQ(mask[41], 0x3FFFFu);
  EXPECT_EQ(mask[59], 0xFFFFFFFFu);
  EXPECT_EQ(mask[1459], 0x0FFF0FFFu);
  EXPECT_EQ(mask[1523], 0x0FFF0000u);
  EXPECT_EQ(mask[1530], 0xFFE1FFC0u);
  EXPECT_EQ(mask[1532], 0xFFE00000u);
  EXPECT_EQ(mask[1542], 0xFFFFFF00u);
  EXPECT_EQ(mask[1448] & 0x4u, 0u);  // KVL_BCE_EN stays the host's
  EXPECT_EQ(mask[1605], 0x07FF01FFu);
  EXPECT_EQ(mask[8191], 0xFFFFFFFFu);
  EXPECT_EQ(mask[9280], 0xFFFFFFFFu);
}

TEST(KvlMerlin, DecoderReadsRandomCurvesBack) {
  MerlinCase m;
  std::mt19937 rng(3);
  for (int b = 0; b < 108; ++b)
    for (int k = 0; k < 17; ++k) {
      m.fus_fg[33 * b + k] = static_cast<int32_t>(rng() % 4096);
      m.fus_bg[33 * b + k] = static_cast<int32_t>(rng() % 4096);
    }
  m.fus_fg[16] = 4000;
  for (int i = 0; i < 129; ++i) m.hwkc[i] = static_cast<int32_t>(rng() % 4096);
  for (int b = 0; b < 108; ++b) m.normal[7128 + b] = static_cast<int32_t>(rng() % 256);
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  for (int b = 0; b < 108; ++b) {
    for (int k = 0; k < 17; ++k) {
      ASSERT_EQ(curve_at(a, 59, b, k), static_cast<uint32_t>(m.fus_fg[33 * b + k] >> 2));
      ASSERT_EQ(curve_at(a, 707, b, k), static_cast<uint32_t>(m.fus_bg[33 * b + k] >> 2));
    }
    ASSERT_EQ(kvllite_reg_get(a[8 + b / 4], 24 - 8 * (b % 4), 8), static_cast<uint32_t>(m.normal[7128 + b]));
    EXPECT_EQ(m.slot.state.blk_value[b], m.normal[7128 + b]);
  }
  for (int i = 0; i < 129; ++i) ASSERT_EQ(kvllite_kvl_kc_value(a.w.data(), 1459, i), m.hwkc[i]);
  kvllite_g2l_points_t p{};
  kvllite_g2l_read_kvl(a.w.data(), 1535, &p);
  EXPECT_EQ(p.cpx[0], 512);
  EXPECT_EQ(p.cpy[4], 30);
  EXPECT_EQ(p.sp[4], 73);
}

TEST(KvlMerlin, ResamplesOntoTenColumns) {
  MerlinCase m;
  m.crop.kvl_width = 400;
  for (int b = 0; b < 108; ++b)
    for (int k = 0; k < 16; ++k) m.fus_fg[33 * b + k] = 100 * (b % 12);
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  EXPECT_EQ(kvllite_reg_get(a[0], 0, 4), 10u);
  const auto& st = m.slot.state;
  const int32_t* fg = &st.fg_curve[0][0][0];
  EXPECT_EQ(fg[18 * 0 + 0], 12);   // row 0, column 0
  EXPECT_EQ(fg[18 * 4 + 0], 497);  // row 0, column 4
  EXPECT_EQ(fg[18 * 90], 0);       // blocks 9X.. are cleared
  for (int r = 0; r < 9; ++r)
    for (int c = 10; c < 12; ++c) {
      const int b = 12 * r + c;
      for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(a[59 + 6 * b + k], 0u);
        EXPECT_EQ(a[707 + 6 * b + k], 0u);
      }
      EXPECT_EQ(kvllite_reg_get(a[8 + b / 4], 24 - 8 * (b % 4), 8), 0u);
    }
  // Image block (1, 0) takes state block 1 * 10 + 0.
  EXPECT_EQ(curve_at(a, 59, 12, 0), static_cast<uint32_t>(fg[18 * 10] >> 2));
}

// The resampling rule written out on its own: source blocks Ws x Hs,
// destination blocks Wd x Hd, bilinear weights between source centres,
// nearest with halves away from zero. Wide sums so that any crop fits.
struct RefResample {
  __extension__ typedef __int128 acc_t;
  static int64_t tdiv(int64_t a, int64_t b) { return a / b; }
  static int64_t nearest(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : (a - b / 2) / b; }
  static int32_t sat(acc_t v) { return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v)); }
  // src[b][k] for b = 12 r + c; returns dst[r * X + c].
  static void run(int32_t w, int32_t h, int x_blocks, const std::vector<std::vector<int32_t>>& src, int k_pts,
                  std::vector<std::vector<int32_t>>& dst) {
    const int64_t ws = nearest(w, 12), hs = nearest(h, 9), wd = nearest(w, x_blocks), hd = nearest(h, 9);
    const int64_t a = ws * hs;
    dst.assign(108, std::vector<int32_t>(src[0].size(), 0));
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < x_blocks; ++c) {
        const int64_t y = (hd >> 1) - (hs >> 1) + r * hd, x = (wd >> 1) - (ws >> 1) + c * wd;
        int64_t y0 = hs ? tdiv(y, hs) : 0, x0 = ws ? tdiv(x, ws) : 0;
        const int64_t dy = y - y0 * hs, dx = x - x0 * ws;
        y0 = std::min<int64_t>(std::max<int64_t>(y0, 0), 8);
        x0 = std::min<int64_t>(std::max<int64_t>(x0, 0), 11);
        const int64_t y1 = std::min<int64_t>(y0 + 1, 8), x1 = std::min<int64_t>(x0 + 1, 11);
        for (size_t k = 0; k < src[0].size(); ++k) {
          if (static_cast<int>(k) >= k_pts) continue;
          const acc_t s = acc_t{(hs - dy) * (ws - dx)} * src[12 * y0 + x0][k] + acc_t{(hs - dy) * dx} * src[12 * y0 + x1][k] +
                          acc_t{dy * (ws - dx)} * src[12 * y1 + x0][k] + acc_t{dy * dx} * src[12 * y1 + x1][k];
          acc_t q = 0;
          if (a != 0) q = ((s >= 0) == (a >= 0) || s == 0) ? (s + a / 2) / a : (s - a / 2) / a;
          dst[r * x_blocks + c][k] = sat(q);
        }
      }
  }
};

TEST(KvlMerlin, ResamplingMatchesTheRuleOnRandomCrops) {
  std::mt19937 rng(11);
  const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 5, 6, 79, 80, 479, INT32_MAX};
  for (int t = 0; t < 300; ++t) {
    MerlinCase m;
    int32_t w, h;
    if (t < 121) {
      w = extremes[t % 11];
      h = extremes[(t / 11) % 11];
    } else {
      w = static_cast<int32_t>(rng() % 2600) - 2120;  // below 480: X < 12
      h = static_cast<int32_t>(rng() % 20000) - 5000;
    }
    m.crop.kvl_width = w;
    m.crop.kvl_height = h;
    const int32_t xb = w / 40;
    const int x_blocks = xb > 11 ? 12 : (xb < 2 ? 1 : xb);
    if (x_blocks == 12) continue;
    std::vector<std::vector<int32_t>> fg(108, std::vector<int32_t>(18, 0)), apl(108, std::vector<int32_t>(1, 0));
    for (int b = 0; b < 108; ++b) {
      for (int k = 0; k < 17; ++k) fg[b][k] = m.fus_fg[33 * b + k] = static_cast<int32_t>(rng() % 4096);
      apl[b][0] = m.normal[7128 + b] = static_cast<int32_t>(rng() % 257);
    }
    m.fus_fg[16] = fg[0][16] = 4095;
    Image img(kMerlinWords, 0);
    m.run(img);
    std::vector<std::vector<int32_t>> want_fg, want_apl;
    RefResample::run(w, h, x_blocks, fg, 17, want_fg);
    RefResample::run(w, h, x_blocks, apl, 1, want_apl);
    ASSERT_EQ(kvllite_reg_get(img[0], 0, 4), static_cast<uint32_t>(x_blocks)) << w;
    for (int d = 0; d < 9 * x_blocks; ++d) {
      for (int k = 0; k < 18; ++k)
        ASSERT_EQ(m.slot.state.fg_curve[d / 12][d % 12][k], want_fg[d][k]) << w << "x" << h << " block " << d << " slot " << k;
      ASSERT_EQ(m.slot.state.blk_value[d], want_apl[d][0]) << w << "x" << h << " block " << d;
    }
  }
}

TEST(KvlMerlin, ExtremeCropKeepsFlatCurvesFlat) {
  // Crops at the ends of the 32-bit range: the weights reach ~2^55 and the
  // weighted sums of full-scale codes pass 64 bits.
  MerlinCase m;
  m.crop.kvl_width = INT32_MIN;
  m.crop.kvl_height = INT32_MAX;
  for (int b = 0; b < 108; ++b) {
    for (int k = 0; k < 17; ++k) m.fus_fg[33 * b + k] = m.fus_bg[33 * b + k] = 4095;
    m.normal[7128 + b] = 200;
  }
  Image a(kMerlinWords, 0);
  m.run(a);
  ASSERT_EQ(kvllite_reg_get(a[0], 0, 4), 1u);
  for (int r = 0; r < 9; ++r) {
    for (int k = 0; k < 17; ++k) {
      EXPECT_EQ(curve_at(a, 59, 12 * r, k), 1023u) << r << " " << k;
      EXPECT_EQ(curve_at(a, 707, 12 * r, k), 1023u) << r << " " << k;
    }
    EXPECT_EQ(kvllite_reg_get(a[8 + 3 * r], 24, 8), 200u);
  }
}

TEST(KvlMerlin, BlockCountFromTheLayerWidth) {
  struct Case {
    int scale;
    int f0w, f1w;
    uint32_t x;
  } cases[] = {{0, 480, 0, 12}, {0, 79, 0, 1}, {1, 4000, 400, 10}, {0, 100000, 0, 12}};
  for (const Case& k : cases) {
    MerlinCase m;
    m.flow.scale_index = k.scale;
    m.crop.kvl_width = k.f0w;
    m.crop.kvl_width_f1 = k.f1w;
    m.crop.kvl_height = m.crop.kvl_height_f1 = 100000;  // tall crop: 64-bit sums
    Image a(kMerlinWords, 0);
    m.run(a);
    EXPECT_EQ(kvllite_reg_get(a[0], 0, 4), k.x) << k.f0w;
  }
}

TEST(KvlMerlin, LinearCurvesWhenTheFusedCurvesAreUnusable) {
  constexpr uint32_t kLinear[6] = {0x08010000, 0x140400c0, 0x20070180, 0x2c0a0240, 0x380d0300, 0x000fffc0};
  for (int variant = 0; variant < 4; ++variant) {
    MerlinCase m;
    if (variant == 0) m.fus_fg[16] = 0;
    if (variant == 1) m.flow.flow_enum = 4;
    if (variant == 2) m.c.prop.hwbce = 0;
    if (variant == 3) m.in.in_kcfus_bce_result[1] = nullptr;
    Image a(kMerlinWords, 0xA5A5A5A5u);
    m.run(a);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(a[59 + k], kLinear[k]) << variant;
      EXPECT_EQ(a[707 + 6 * 107 + k], kLinear[k]) << variant;
    }
    EXPECT_EQ(a[8], 0x80808080u);
    EXPECT_EQ(m.slot.state.fg_curve[0][0][1], 0) << "the state is not written";
  }
}

TEST(KvlMerlin, ThirtyThreeKnotsTakeEverySecondPoint) {
  MerlinCase m;
  m.c.set_knots(33);
  for (int b = 0; b < 108; ++b)
    for (int k = 0; k < 33; ++k) m.fus_fg[33 * b + k] = k == 32 ? 4095 : 128 * k;
  m.slot.state.fg_curve[0][0][17] = 77;
  Image a(kMerlinWords, 0);
  m.run(a);
  EXPECT_EQ(m.slot.state.fg_curve[0][0][1], 256);
  EXPECT_EQ(m.slot.state.fg_curve[0][0][16], 4095);
  EXPECT_EQ(m.slot.state.fg_curve[0][0][17], 77);
  EXPECT_EQ(m.slot.state.fg_curve[0][1][0], 0);
}

TEST(KvlMerlin, CodesOutsideTheRangeAreClamped) {
  MerlinCase m;
  m.fus_fg[0] = 4096;
  m.fus_fg[1] = -5;
  m.normal[7128] = 256;
  m.hwkc[0] = 4096;
  Image a(kMerlinWords, 0);
  m.run(a);
  EXPECT_EQ(curve_at(a, 59, 0, 0), 1023u);
  EXPECT_EQ(curve_at(a, 59, 0, 1), 0u);
  EXPECT_EQ(kvllite_reg_get(a[8], 24, 8), 255u);
  EXPECT_EQ(kvllite_kvl_kc_value(a.w.data(), 1459, 0), 4095);
}

TEST(KvlMerlin, G2lModesAndCuts) {
  MerlinCase m;
  m.c.global.w[19] = 2;
  for (int i = 0; i < 14; ++i) {
    m.c.global.w[48 + i] = 100 + i;
    m.c.global.w[34 + i] = 200 + i;
  }
  m.c.global.w[52] = 364;
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  kvllite_g2l_points_t bld{}, bce{};
  kvllite_g2l_read_kvl(a.w.data(), 1526, &bld);
  kvllite_g2l_read_kvl(a.w.data(), 1535, &bce);
  EXPECT_EQ(bld.cpx[0], 100);
  EXPECT_EQ(bld.cpy[0], 108);  // 364 cut to 8 bits
  EXPECT_EQ(bce.cpx[0], 200);
  m.c.global.w[19] = 3;
  Image b(kMerlinWords, 0xA5A5A5A5u);
  m.run(b);
  for (int w = 1526; w <= 1532; ++w) EXPECT_EQ(b[w], 0xA5A5A5A5u);
}

TEST(KvlMerlin, LayerPatternsAndHpxBits) {
  struct Case {
    int t, s;
    uint32_t bits1448;  // bits 12, 11, 9, 8, 6, 3, 1 with cstm_enable 1
    uint32_t hpx1680;
  } cases[] = {
      {7, 4, (1u << 12) | (1u << 8), 1}, {4, 3, (1u << 12) | (1u << 9) | (1u << 8), 1},
      {6, 2, (1u << 12) | (1u << 11) | (1u << 8), 0}, {5, 0, 0x1B48u, 0}, {2, 1, 0x1B48u, 1}, {0, 0, 0x1B48u, 0},
  };
  constexpr uint32_t kBits = 0x1B4Au;
  for (const Case& k : cases) {
    MerlinCase m;
    m.flow = kvltest::make_flow(k.s, k.t);
    m.flow.cstm_enable = 1;
    Image a(kMerlinWords, 0);
    m.run(a);
    EXPECT_EQ(a[1448] & kBits, k.bits1448) << k.t << " " << k.s;
    EXPECT_EQ(a[1680] & 1u, k.hpx1680) << k.t << " " << k.s;
    EXPECT_EQ(a[1682] & 1u, 1u - k.hpx1680);
    EXPECT_EQ((a[1585] >> 30) & 1u, 1u);
  }
  MerlinCase m;
  m.flow = kvltest::make_flow(8, 9);
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  EXPECT_EQ(a[1583], 0xA5A5A5A5u);
  EXPECT_EQ(a[59], 0xA5A5A5A5u) << "the small body leaves the curves";
  m.flow = kvltest::make_flow(1, 5);
  m.run(a);
  EXPECT_EQ(a[1583], 0x0a141e28u);
  EXPECT_EQ(a[1584], 0x09121a23u);
  EXPECT_EQ((a[1682] >> 29) & 1u, 1u);
}

TEST(KvlMerlin, TargetFieldsCutAndNullTargetKeepsThem) {
  MerlinCase m;
  m.target[36] = 0x3FF;     // 9-bit field
  m.target[2246] = 0x1FFFF;  // 13-bit whole-word field
  Image a(kMerlinWords, 0xA5A5A5A5u);
  m.run(a);
  EXPECT_EQ(kvllite_reg_get(a[1715], 0, 9), 0x1FFu);
  EXPECT_EQ(a[9215], 0x1FFFu);
  m.in.in_csce20_target = nullptr;
  Image b(kMerlinWords, 0xA5A5A5A5u);
  m.run(b);
  EXPECT_EQ(b[1715], 0xA5A5A5A5u);
  EXPECT_EQ(b[9215], 0xA5A5A5A5u);
}

TEST(KvlMerlin, NullImageWritesNothing) {
  kvltest::capture_logs();
  MerlinCase m;
  m.reg.reg = nullptr;
  kvllite_if4_kvl_calc_merlin(&m.c.cmn, &m.slot.state, &m.in, &m.out, &m.flow);
  EXPECT_TRUE(kvltest::has_line("out null kvl"));
  EXPECT_EQ(m.slot.state.fg_curve[0][0][1], 0);
  kvllite_log_reset();
}

}  // namespace
