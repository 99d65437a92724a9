// Golden outputs of the KVL packers and of the whole KVL fill per chip on
// seeded random frames: the register image (prefilled with random host bits)
// and the fill state are hashed, so a faster form of any step must land every
// bit the hardware receives exactly where the present form does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "core/block_curves.h"
#include "global/kc_fusion.h"
#include "global/kc_tpf.h"
#include "local/local_normal.h"
#include "regout/ctrl_gain.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout/kvl_osprey.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Words;

// A running 64-bit xor-then-multiply hash. The state carries over between calls, so the order in
// which blocks are fed in is part of the result.
struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
};

TEST(RegoutGolden, CurveAndKcPackers) {
  Fnv f;
  std::mt19937 rng(20261227u);
  // Codes run below 0 and above 4095, so how the packers treat out-of-range input is part of the
  // golden value.
  std::uniform_int_distribution<int32_t> code(-700, 4800);
  // The lengths leave each remainder modulo three: 18 leaves 0, 100 leaves 1 and 17 leaves 2.
  const size_t ns[] = {1, 2, 3, 4, 5, 17, 18, 33, 100, 108 * 18, 108 * 33};
  for (int round = 0; round < 4; ++round) {
    for (size_t n : ns) {
      std::vector<int32_t> c(n);
      for (int32_t& v : c) v = code(rng);
      // 100 codes get 100 / 3 + 8 = 41 words. The random prefill is hashed with the rest, so
      // disturbing a bit that used to be left alone fails too.
      std::vector<uint32_t> img(n / 3 + 8);
      for (uint32_t& w : img) w = rng();
      kvllite_kvl_pack_curves(img.data(), 2, c.data(), n);
      f.bytes(img.data(), img.size() * 4);
    }
    int32_t kc[129];
    for (int32_t& v : kc) v = code(rng);
    std::vector<uint32_t> img(70);
    for (uint32_t& w : img) w = rng();
    kvllite_kvl_pack_kc(img.data(), 3, kc);
    f.bytes(img.data(), img.size() * 4);
    std::vector<uint32_t> lin(1563);
    for (uint32_t& w : lin) w = rng();
    kvllite_kvl_tc_pack_linear(lin.data());
    f.bytes(lin.data(), lin.size() * 4);
  }
  // The C++ standard fixes the sequence of mt19937 but not how uniform_int_distribution maps it,
  // so this constant is tied to the standard library it was taken with.
  EXPECT_EQ(f.h, 0x2a69ed1931bd4b97ull) << std::hex << f.h;
}

// One random frame of a chip's KVL fill; `curves` gives it block curves,
// a KC curve and fused results, otherwise the linear paths run.
uint64_t fill_hash(uint32_t chip, uint32_t platform, uint32_t seed, bool curves, int32_t scale, int32_t total) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> code(0, 4095);
  Cmn c(chip, platform);
  Words stat{24160}, ls{24524}, pipe{5124}, cae{2728}, normal{34140}, normal_bg{34140};
  Words kc_tpf{sizeof(kvllite_kc_tpf_out_t)};
  pipe[94] = 2000;
  pipe[95] = 1000;
  pipe[97] = 2000;
  pipe[98] = 1000;
  pipe[119] = 4095;
  normal[7563] = 1300;
  stat[5804] = 17;
  // The points are 0, 256, 512 up to 3840; the last would be 4096, so it is set to 4095 to stay
  // within 12 bits.
  for (int i = 0; i < 17; ++i) stat[5808 + i] = i == 16 ? 4095 : 256 * i;
  // Index 16 is drawn here although the next line replaces it. Dropping that draw would shift the
  // random values that follow and so the hash.
  for (int i = 0; i < 17; ++i) cae[i] = code(rng);
  cae[16] = 4095;
  for (int i = 0; i < 129; ++i) kc_tpf[i] = code(rng);
  for (int i = 0; i < KVLLITE_BCE_BLKS; ++i) {
    (&normal.as<kvllite_local_normal_out_t>()->blk_apl.val[0][0])[i] = code(rng) % 300;
  }
  std::vector<kvllite_bce_blk_curves_t> bce(6);
  for (kvllite_bce_blk_curves_t& b : bce) {
    // Values run from -50 to 4045, so some points lie below zero.
    for (auto& row : b.curve)
      for (auto& blk : row)
        for (int32_t& v : blk) v = code(rng) - 50;
    // This point lands between 1 and 4096, so it is never zero.
    b.curve[0][0][16] = 1 + code(rng);
  }
  kvllite_hwkc_t hwkc{};
  for (uint32_t& v : hwkc.hw_kc) v = static_cast<uint32_t>(code(rng));
  kvllite_kvl_fill_slot_t slot{};
  kvllite_kvl_fill_in_t in{};
  in.in_stat = stat.as<kvllite_prepro_stat_t>();
  in.in_local_stat = ls.as<kvllite_local_stat_t>();
  in.in_pipe = pipe.as<kvllite_prepro_pipe_t>();
  in.in_cae = cae.as<kvllite_cae_out_t>();
  in.in_local_normal[0] = normal.as<kvllite_local_normal_out_t>();
  // The random data above is drawn in both modes, so the flag changes which pointers are set but
  // not the sequence. Without it these inputs stay null.
  if (curves) {
    in.in_local_normal[1] = normal_bg.as<kvllite_local_normal_out_t>();
    in.in_kc_tpf = kc_tpf.as<kvllite_kc_tpf_out_t>();
    in.in_spf_result[0] = &bce[0];
    in.in_spf_result[1] = &bce[1];
    in.in_local_result[0] = &bce[2];
    in.in_local_result[1] = &bce[3];
    in.in_kcfus_bce_result[0] = &bce[4];
    in.in_kcfus_bce_result[1] = &bce[5];
    in.in_kcfus = &hwkc;
  }
  std::vector<uint32_t> img(9409 + 4);
  for (uint32_t& w : img) w = rng();
  kvllite_reg_out_t reg{img.data(), 0, 0};
  kvllite_ctrl_gain_t gain{};
  kvllite_cust_gain_t cust{};
  uint32_t kvl_gain = 0;
  kvllite_kvl_fill_out_t out{&reg, &gain, &cust, &kvl_gain};
  const kvllite_flow_info_t flow = kvltest::make_flow(scale, total);
  Fnv f;
  // Both frames share the slot and the image, so the second starts from what the first left. The
  // curve change after the first frame reaches the fill only when curves is set.
  for (int frame = 0; frame < 2; ++frame) {
    kvllite_if4_kvl_calc(&c.cmn, &slot.state, &slot.precheck, &in, &out, &flow);
    f.bytes(img.data(), img.size() * 4);
    f.bytes(&slot, sizeof slot);
    // The descriptor is hashed by field because it also holds the address of img, which can differ
    // between runs.
    f.bytes(&reg.mux, sizeof reg.mux);
    f.bytes(&reg.rsv, sizeof reg.rsv);
    f.bytes(&gain, sizeof gain);
    f.bytes(&cust, sizeof cust);
    f.bytes(&kvl_gain, sizeof kvl_gain);
    // A second frame on other curves: what the state carries across counts.
    for (kvllite_bce_blk_curves_t& b : bce) b.curve[1][2][5] = code(rng);
  }
  return f.h;
}

TEST(RegoutGolden, KvlFillPerChip) {
  struct chip_t {
    uint32_t chip, platform;
  };
  const chip_t chips[] = {{KVLLITE_CHIP_ID_KESTREL, 800},
                          {KVLLITE_CHIP_ID_OSPREY, 900},
                          {KVLLITE_CHIP_ID_MERLIN, 900},
                          {KVLLITE_CHIP_ID_HARRIER, 900}};
  Fnv all;
  for (const chip_t& ch : chips) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      for (bool curves : {false, true}) {
        for (int32_t scale : {0, 1}) {
          // Four chips, three seeds and two settings each of curves and scale give 48 hashes,
          // folded in loop order; reordering the loops or the chip table changes the result.
          const uint64_t h = fill_hash(ch.chip, ch.platform, seed * 7919u + ch.chip, curves, scale, 3);
          all.bytes(&h, sizeof h);
        }
      }
    }
  }
  EXPECT_EQ(all.h, 0x2959a24326e56b22ull) << std::hex << all.h;
}

}  // namespace
