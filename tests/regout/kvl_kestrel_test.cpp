/*
 * Fills kestrel KVL images from small synthetic inputs and checks the packed words, the untouched
 * bits and the 33-point curves kept in the state. KestrelCase owns a full set of valid inputs; a
 * test changes a few of them, calls run() on an Image and decodes the result. The KC tests follow
 * one altered KC point to see whether it ends up in the hardware KC words or is multiplied into
 * the block curves. The last test strips the inputs down to what a small layer has and expects the
 * default curves.
 */
#include <gtest/gtest.h>

#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout/kvl_kestrel.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Image;
using kvltest::Words;

constexpr size_t kKestrelWords = 1365;

// The buffer sizes are in bytes: 14256 is 108 blocks of 33 four-byte points. The in and out
// structures point at members of the same object, so a copied case would still refer to the
// original's buffers.
struct KestrelCase {
  Cmn c{KVLLITE_CHIP_ID_KESTREL};
  Words cae{2728}, kc{516}, curves{14256};
  kvllite_kvl_fill_slot_t slot{};
  kvllite_kvl_fill_in_t in{};
  kvllite_reg_out_t reg{};
  kvllite_kvl_fill_out_t out{};
  kvllite_flow_info_t flow = kvltest::make_flow(0, 4);

  KestrelCase() {
    for (int i = 0; i < 17; ++i) cae[i] = i == 16 ? 4095 : 256 * i;
    for (int i = 0; i < 129; ++i) kc[i] = i == 128 ? 4095 : 32 * i;
    // Blocks are 33 points apart even though just the first 17 are filled here.
    for (int b = 0; b < 108; ++b)
      for (int k = 0; k < 17; ++k) curves[33 * b + k] = k == 16 ? 4095 : 200 * k;
    in.in_cae = cae.as<kvllite_cae_out_t>();
    in.in_kc_tpf = kc.as<kvllite_kc_tpf_out_t>();
    in.in_local_result[0] = curves.as<kvllite_bce_blk_curves_t>();
    out.reg_out = &reg;
  }
  void run(Image& img) {
    reg.reg = img.data();
    kvllite_if4_kvl_calc_kestrel(&c.cmn, &slot.state, &in, &out, &flow);
  }
};

TEST(KvlKestrel, SentinelWords) {
  KestrelCase k;
  k.in.in_local_result[0] = nullptr;  // linear block curves
  // Zero in the last HFE point selects the identity curve, so word 1268 reads 0x0FFF in its upper
  // half and not the 0 given as input.
  k.cae[16] = 0;                      // identity HFE
  Image a(kKestrelWords, 0xA5A5A5A5u);
  k.run(a);
  EXPECT_TRUE(a.canary_intact());
  EXPECT_EQ(a[1357], 0xA499A52Du);
  EXPECT_EQ(a[1361], 0x000008A5u);
  EXPECT_EQ(a[1363], 0x00008041u);
  EXPECT_EQ(a[1364], 0x0E0495A5u);
  EXPECT_EQ(a[1281], 0xA5A5A5ADu);
  EXPECT_EQ(a[1], 0xA5A9A5ACu);
  EXPECT_EQ(a[1260], 0x00000100u);
  EXPECT_EQ(a[1268], 0x0FFF0000u);
  // Points 0, 32 and 64 in ten-bit fields. With 33 points a block takes 11 words, so block 1
  // starts at 53 and block 107 ends at 42 + 11 * 108 - 1 = 1229.
  EXPECT_EQ(a[42], 0x04008000u);
  EXPECT_EQ(a[52], 0x3FFF83C0u);  // last word of block 0: 960, 992, 1023
  EXPECT_EQ(a[42 + 11], 0x04008000u);
  EXPECT_EQ(a[1229], 0x3FFF83C0u);
  EXPECT_EQ(k.slot.state.kestrel_curve[0][0][1], 0) << "linear curves leave the state";
}

TEST(KvlKestrel, OnlyTheNamedWordsAreWritten) {
  KestrelCase k;
  Image a(kKestrelWords, 0xA5A5A5A5u), b(kKestrelWords, 0x5A5A5A5Au);
  k.run(a);
  k.run(b);
  // The two fills are bitwise complements: a kept bit differs between a and b, while a written bit
  // agrees.
  const auto m = kvltest::written_mask(a, b);
  for (size_t w = 0; w < kKestrelWords; ++w) {
    const bool named = w == 1 || (w >= 42 && w <= 1229) || (w >= 1260 && w <= 1268) || (w >= 1274 && w <= 1278) ||
                       w == 1281 || (w >= 1292 && w <= 1364);
    if (!named) {
      EXPECT_EQ(m[w], 0u) << w;
    }
  }
  EXPECT_EQ(m[1281], 0xAu);  // bits 3 and 1; bit 2 (KVL_BCE_EN) the host's
  EXPECT_EQ(m[1292], 0x0FFF0FFFu);
  // 129 KC points at two per word leave the last word with its upper field alone.
  EXPECT_EQ(m[1356], 0x0FFF0000u);
  EXPECT_EQ(m[1260], 0xFFFFFFFFu);
  EXPECT_EQ(m[1278], 0xFFFF0000u);
  // The rest of the map, word by word.
  EXPECT_EQ(m[1], 0x000F000Fu);
  for (size_t w = 42; w <= 1229; ++w) ASSERT_EQ(m[w], 0xFFFFFFFFu) << w;
  for (size_t w = 1260; w <= 1277; ++w) {
    if (w <= 1268 || w >= 1274) {
      ASSERT_EQ(m[w], 0xFFFFFFFFu) << w;
    }
  }
  for (size_t w = 1293; w <= 1355; ++w) ASSERT_EQ(m[w], 0x0FFF0FFFu) << w;
  const uint32_t tail[8] = {0x03FF03FFu, 0x03FF0000u, 0x03FF03FFu, 0x03FF03FFu,
                            0xFFFFFF00u, 0xFFFF0000u, 0xFFFFFFFCu, 0xFFFFF000u};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m[1357 + i], tail[i]) << 1357 + i;
}

TEST(KvlKestrel, KcSwitchMatrixAppliesTheKcOnce) {
  // With a KC curve that doubles point 8 (g[1] = 2048), fused curves and the
  // hardware KC curve tell which of the two carries it.
  for (int adb : {0, 1})
    for (int kce : {0, 1, 2})
      for (int fus : {0, 1})
        for (int dcp : {0, 1}) {
          KestrelCase k;
          k.c.prop.kc_enable = adb;
          k.c.flowp.w[0] = kce;
          k.c.local.w[244] = fus;
          k.c.gmanvram.w[6165] = dcp;
          // The identity value of KC point 8 is 256, so 512 is a gain of two at curve knot 1. That
          // knot lands at state index 2, because the 33-point curve has a midpoint between
          // neighbouring knots; it stays 200 unless the gain was fused in.
          k.kc[8] = 512;
          Image a(kKestrelWords, 0);
          k.run(a);
          const bool hw = kvllite_kvl_kc_value(a.w.data(), 1292, 8) == 512;
          const bool fused = k.slot.state.kestrel_curve[0][0][2] != 200;
          if (adb != 0 && kce != 0) {
            // Exactly one carrier: with both the gain would be applied twice, with neither it
            // would be lost.
            EXPECT_EQ(int(hw) + int(fused), 1) << adb << kce << fus << dcp;
          }
          if (adb == 0) {
            EXPECT_FALSE(hw || fused);
          }
          if (kce == 0 && adb != 0) {
            EXPECT_FALSE(hw);
            EXPECT_EQ(fused, dcp == 1);
          }
        }
}

TEST(KvlKestrel, FusionMeansUseTheUnlimitedGain) {
  KestrelCase k;
  k.c.flowp.w[0] = 1;
  k.c.local.w[244] = 1;
  k.kc[8] = 512;  // g[1] = 2048
  // Knot 1 becomes 2500 * 2 = 5000, stored as 4095. The midpoint uses the 5000: (4000 + 5000) / 2
  // = 4500, again stored as 4095, whereas averaging the limited value would give 4047.
  k.curves[0] = 4000;
  k.curves[1] = 2500;
  Image a(kKestrelWords, 0);
  kvltest::capture_logs();
  k.run(a);
  // One fusion line per frame, under the fusion step's name, not one per block.
  EXPECT_EQ(kvltest::count_lines("[kvllite_fuse_kc_bce_isp8]"), 1) << kvltest::dump_lines();
  EXPECT_EQ(kvltest::count_lines("fus KC with BCE"), 1);
  kvllite_log_reset();
  EXPECT_EQ(k.slot.state.kestrel_curve[0][0][0], 4000);
  EXPECT_EQ(k.slot.state.kestrel_curve[0][0][2], 4095);
  EXPECT_EQ(k.slot.state.kestrel_curve[0][0][1], 4095);
  // A restored KC curve at the top of the range: the gained point saturates
  // instead of wrapping (g[1] = 2^33 times a full 32-bit point).
  KestrelCase x;
  x.c.flowp.w[0] = 1;
  x.c.local.w[244] = 1;
  // 2^33 times nearly 2^31 comes close to 2^64, beyond a signed 64-bit product.
  x.kc[8] = INT32_MAX;
  x.curves[1] = INT32_MAX;
  Image b(kKestrelWords, 0);
  x.run(b);
  EXPECT_EQ(x.slot.state.kestrel_curve[0][0][2], 4095);
  EXPECT_EQ(x.slot.state.kestrel_curve[0][0][1], 4095);
  // The identity KC words go to the hardware.
  for (int i = 0; i < 129; ++i) ASSERT_EQ(kvllite_kvl_kc_value(a.w.data(), 1292, i), i == 128 ? 4095 : 32 * i);
}

TEST(KvlKestrel, CopiedCurvesAndTheDecoder) {
  KestrelCase k;
  k.c.flowp.w[0] = 1;  // hardware KC on, no fusion
  // Knot 3 of block 5 maps to state index 6. The state keeps 4096 as it came; only the packed code
  // is clamped, to 4095 >> 2 = 1023.
  k.curves[33 * 5 + 3] = 4096;  // clamped before packing
  Image a(kKestrelWords, 0xA5A5A5A5u);
  k.run(a);
  const int32_t* st = &k.slot.state.kestrel_curve[0][0][0];
  for (int b = 0; b < 108; ++b)
    for (int p = 0; p < 33; ++p) {
      const int32_t v = st[33 * b + p];
      ASSERT_EQ(kvllite_kvl_curve_value(a.w.data(), 42, 33 * b + p), static_cast<uint32_t>(kvllite_code12(v) >> 2));
    }
  EXPECT_EQ(st[1], 100);  // (0 + 200) / 2
  EXPECT_EQ(st[33 * 5 + 6], 4096);
  EXPECT_EQ(kvllite_kvl_curve_value(a.w.data(), 42, 33 * 5 + 6), 1023u);
  for (int i = 0; i < 17; ++i)
    EXPECT_EQ(kvllite_reg_get(a[1260 + i / 2], i % 2 ? 0 : 16, 12), static_cast<uint32_t>(k.cae[i]));
}

TEST(KvlKestrel, SmallLayerInputsOnEveryScale) {
  for (int s = 0; s < 10; ++s) {
    KestrelCase k;
    k.flow = kvltest::make_flow(s, 10);
    k.in = kvllite_kvl_fill_in_t{};  // dip2: only the scale index and host items
    k.in.scale_index = static_cast<uint32_t>(s);
    Image a(kKestrelWords, 0xA5A5A5A5u);
    k.run(a);
    EXPECT_TRUE(a.canary_intact());
    EXPECT_EQ(a[1260], 0x00000100u);
    EXPECT_EQ(a[42], 0x04008000u);
  }
}

}  // namespace
