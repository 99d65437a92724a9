/*
 * Checks how the KC fusion step divides a 129-point KC curve between the hardware curve and
 * per-block gains that scale the block curves. FusRig prefills the outputs with values a valid
 * result can't hold, so the tests can tell written entries from untouched ones. A test sets the
 * placement words and the KC curve, may alter block curves or pointers, then calls run() and
 * inspects hw and fused. Gains are fixed point with 1024 meaning 1.0, and codes span 0 to 4095.
 */
#include "global/kc_fusion.h"

#include <gtest/gtest.h>

#include <random>

#include "core/block_curves.h"
#include "kc_test_rig.h"
#include "pipeline/flow_info.h"

namespace {

using kvltest::axis129;

// Negative, so it can't be mistaken for a code in 0..4095 or for a gain.
constexpr int32_t kSentinel = -777;

// in and out hold the addresses of the rig's own kc and hw, so a rig has to stay where it was
// built.
struct FusRig : kvltest::TuningRig {
  std::unique_ptr<kvllite_bce_blk_curves_t> tpf = std::make_unique<kvllite_bce_blk_curves_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> fused = std::make_unique<kvllite_bce_blk_curves_t>();
  kvllite_kc_tpf_out_t kc{};
  kvllite_hwkc_t hw{};
  kvllite_kcfus_in_t in{};
  kvllite_kcfus_out_t out{};
  kvllite_flow_info_t flow{};

  FusRig() {
    // Knots 0 to 16 form an identity; the later ones hold 5000 + p, above the code range, so
    // reading past knot 16 in 17-knot mode would be visible.
    for (auto& row : tpf->curve)
      for (auto& blk : row)
        for (int32_t p = 0; p < 33; ++p) blk[p] = p < 17 ? std::min(256 * p, 4095) : 5000 + p;
    fill_fused(kSentinel);
    std::fill(std::begin(hw.hw_kc), std::end(hw.hw_kc), 0xFFFFu);
    std::fill(std::begin(hw.kc_gain), std::end(hw.kc_gain), kSentinel);
    in = kvllite_kcfus_in_t{tpf.get(), &kc};
    out = kvllite_kcfus_out_t{fused.get(), &hw};
    set_kc([](int32_t x) { return x; });
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
  }
  void fill_fused(int32_t v) {
    for (auto& row : fused->curve)
      for (auto& blk : row)
        for (int32_t& p : blk) p = v;
  }
  // f maps an axis code to a KC code and is sampled at the 129 axis points; results must be
  // non-negative because they are stored unsigned.
  template <class F>
  void set_kc(F f) {
    for (int32_t i = 0; i < 129; ++i) kc.kc[i] = static_cast<uint32_t>(f(axis129(i)));
  }
  void placement(int32_t kc_en, int32_t fus_mode, int32_t dcp = 0) {
    flowp->w[KVLLITE_FLOW_KC_ENABLE] = kc_en;
    local->w[KVLLITE_LOCAL_KC_FUS_MODE] = fus_mode;
    gmanv->w[KVLLITE_GMANV_DCP_GMA_MODE] = dcp;
  }
  void run() { kvllite_calc_kcfus(cmn.get(), nullptr, &in, &out, &flow); }
  bool hw_identity() const {
    for (int32_t i = 0; i < 129; ++i)
      if (hw.hw_kc[i] != static_cast<uint32_t>(axis129(i))) return false;
    return true;
  }
  bool hw_is_kc() const { return std::memcmp(hw.hw_kc, kc.kc, sizeof(kc.kc)) == 0; }
  // Compares the full tables, including knots 17 to 32. Fusion in 17-knot mode leaves the sentinel
  // there, so only a real copy passes.
  bool copied() const { return std::memcmp(tpf.get(), fused.get(), sizeof(*tpf)) == 0; }
};

TEST(KcFusion, FullGainsDoubleTheCurves) {
  FusRig r;
  r.placement(1, 1);
  r.set_kc([](int32_t x) { return std::min(2 * x, 4095); });
  r.tpf->curve[3][4][1] = 100;
  r.run();
  // Knot 0 has x = 0, where no ratio exists, so its gain is 1.0. At knot 1 the KC maps 256 to 512,
  // giving 512 * 1024 / 256 = 2048, and the block code 100 becomes 200.
  EXPECT_EQ(r.hw.kc_gain[0], 1024);
  EXPECT_EQ(r.hw.kc_gain[1], 2048);
  EXPECT_TRUE(r.hw_identity());
  EXPECT_EQ(r.fused->curve[3][4][1], 200);
  EXPECT_EQ(r.fused->curve[0][0][8], 4095);  // 2048 doubled: clamped
  EXPECT_EQ(r.fused->curve[8][11][17], kSentinel);  // knots past 17 untouched
  EXPECT_EQ(r.hw.kc_gain[17], kSentinel);
}

TEST(KcFusion, SplitBetweenHardwareAndBlocks) {
  FusRig r;
  r.placement(1, 2);
  r.set_kc([](int32_t x) { return std::min(2 * x, 4095); });
  r.run();
  // At x = 256 the KC adds 256 codes. The hardware curve keeps 16 of them (272), and the gain 1983
  // / 1024 lifts 256 to about 496, the other 240. The hardware share grows with x, so at knot 16
  // the block gain is back to 1024.
  EXPECT_EQ(r.hw.kc_gain[1], 1983);
  EXPECT_EQ(r.hw.kc_gain[16], 1024);
  EXPECT_EQ(r.hw.hw_kc[8], 272u);
  EXPECT_EQ(r.hw.hw_kc[0], 0u);
  EXPECT_EQ(r.hw.hw_kc[128], 4095u);
}

TEST(KcFusion, IdentityKcLeavesCurvesBitwiseEqual) {
  for (uint32_t knots : {17u, 33u}) {
    FusRig r;
    r.cmn->m_hw_related.knot_count = knots;
    // The knot step is 256 codes for 17 knots and 128 for 33, so both layouts span 0 to 4095 and
    // the last knot is clamped.
    for (auto& row : r.tpf->curve)
      for (auto& blk : row)
        for (int32_t p = 0; p < 33; ++p) blk[p] = std::min(128 * p * (knots == 33 ? 1 : 2), 4095);
    r.placement(1, 1);
    r.run();
    for (uint32_t k = 0; k < knots; ++k) EXPECT_EQ(r.hw.kc_gain[k], 1024) << knots << " " << k;
    for (int32_t b = 0; b < 108; ++b)
      for (uint32_t k = 0; k < knots; ++k)
        ASSERT_EQ(r.fused->curve[b / 12][b % 12][k], r.tpf->curve[b / 12][b % 12][k]) << knots << " " << b;
  }
}

TEST(KcFusion, PlacementTable) {
  struct Row {
    int32_t dcp, kc_en, fus, adb;
    char hw;     // 'i' identity, 'h' highlight share, 'k' KC curve
    char block;  // 'c' copied, 'f' fused
  };
  // Rows cover the less obvious cases: dcp = 1 fuses blocks even with KC off, a negative mode acts
  // like 0, a kc_en of 5 doesn't count as 1, and adb = 0 stops block fusion while the hardware
  // curve keeps its placement.
  const Row rows[] = {
      {1, 0, 1, 1, 'i', 'f'}, {1, 0, 2, 1, 'h', 'f'}, {0, 0, 0, 1, 'i', 'c'}, {0, 0, 2, 1, 'h', 'c'},
      {0, 1, 0, 1, 'k', 'c'}, {0, 1, -3, 1, 'k', 'c'}, {0, 1, 1, 1, 'i', 'f'}, {0, 1, 2, 1, 'h', 'f'},
      {0, 5, 1, 1, 'k', 'c'}, {0, 1, 1, 0, 'i', 'c'},  {0, 1, 2, 0, 'h', 'c'}, {1, 1, 1, 0, 'i', 'c'},
  };
  for (const Row& w : rows) {
    FusRig r;
    r.placement(w.kc_en, w.fus, w.dcp);
    r.prop.kc_enable = w.adb;
    r.set_kc([](int32_t x) { return std::min(x + x / 2, 4095); });
    r.run();
    const std::string what = std::to_string(w.dcp) + "/" + std::to_string(w.kc_en) + "/" + std::to_string(w.fus) +
                             "/" + std::to_string(w.adb);
    if (w.hw == 'i') {
      EXPECT_TRUE(r.hw_identity()) << what;
    }
    if (w.hw == 'k') {
      EXPECT_TRUE(r.hw_is_kc()) << what;
    }
    if (w.hw == 'h') {
      // Mode 2 is recognised by exclusion: the curve must be neither the identity nor the full KC
      // curve.
      EXPECT_TRUE(!r.hw_identity() && !r.hw_is_kc()) << what;
    }
    if (w.block == 'c') {
      EXPECT_TRUE(r.copied()) << what;
      for (int32_t k = 0; k < 17; ++k) EXPECT_EQ(r.hw.kc_gain[k], 1024) << what;
    } else {
      // Knot 4 is x = 1024, where KC gives 1536, so the gain exceeds 1.0 even when the hardware
      // takes part of the lift.
      EXPECT_GT(r.hw.kc_gain[4], 1024) << what;
    }
  }
}

TEST(KcFusion, NullPointerWritesNothing) {
  FusRig r;
  r.placement(1, 1);
  kvltest::LogOn log;
  // A missing output for the blocks must also leave the hardware record alone, so the pointers
  // have to be checked before the first write.
  r.out.fused_curves = nullptr;
  r.run();
  EXPECT_EQ(kvltest::count_lines("kcfus input or output pointer NULL"), 2);
  EXPECT_EQ(r.hw.kc_gain[0], kSentinel);
  EXPECT_EQ(r.hw.hw_kc[0], 0xFFFFu);
  r.out.fused_curves = r.fused.get();
  r.in.kc_tpf = nullptr;
  r.run();
  EXPECT_EQ(r.fused->curve[0][0][0], kSentinel);
}

TEST(KcFusion, UnsupportedKnotCountFallsBackTo17) {
  FusRig r;
  r.cmn->m_hw_related.knot_count = 40;
  r.placement(1, 1);
  r.set_kc([](int32_t x) { return std::min(2 * x, 4095); });
  r.run();
  EXPECT_EQ(r.hw.kc_gain[1], 2048);
  // An untouched entry 17 shows that 40 was neither used as a loop bound nor treated as 33.
  EXPECT_EQ(r.hw.kc_gain[17], kSentinel);
  EXPECT_EQ(r.fused->curve[0][0][17], kSentinel);
}

TEST(KcFusion, BothLayersLeaveTheSameSharedRecord) {
  FusRig r;
  r.placement(1, 2);
  r.set_kc([](int32_t x) { return std::min(x + 300, 4095); });
  r.run();
  // A copy by value, because the second run writes into the same hw. Between runs only the block
  // curves and the flow change, so the record has to depend on the KC curve and tuning alone.
  const kvllite_hwkc_t fg = r.hw;
  for (auto& row : r.tpf->curve)
    for (auto& blk : row) blk[3] = 77;
  r.flow.flow_enum = KVLLITE_FLOW_BYPASS;  // no flow gating
  r.run();
  EXPECT_EQ(std::memcmp(&fg, &r.hw, sizeof(fg)), 0);
  EXPECT_NE(r.fused->curve[0][0][3], kSentinel);
}

// Random valid KC curves and block curves: fused codes stay within 0..4095.
TEST(KcFusion, FusedCodesStayInRange) {
  // The fixed seed makes a failure repeatable. The KC codes are drawn independently, so the curve
  // isn't monotonic and may be non-zero at x = 0.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> code(0, 4095), mode(1, 2);
  for (int32_t it = 0; it < 50; ++it) {
    FusRig r;
    r.placement(1, mode(rng));
    r.set_kc([&](int32_t) { return code(rng); });
    for (auto& row : r.tpf->curve)
      for (auto& blk : row)
        for (int32_t& p : blk) p = code(rng);
    r.tpf->curve[0][0][0] = -50;  // below 0 is taken as 0
    r.run();
    for (auto& row : r.fused->curve)
      for (auto& blk : row)
        for (int32_t p = 0; p < 17; ++p) {
          EXPECT_GE(blk[p], 0);
          EXPECT_LE(blk[p], 4095);
        }
  }
}

}  // namespace
