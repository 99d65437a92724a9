/*
 * Checks kvllite_calc_aitone_global, which takes a reference point and the 17-point CAE curves and
 * produces a background curve and a face curve from them. Each test starts from an AitRig with
 * identity curves, changes some tuning words or inputs, calls run() and reads exported curves from
 * out or working curves from slot.state. The slot also keeps the last two reference points in
 * slot.dc, so repeated run() calls on one rig are consecutive frames, not separate trials. Curve
 * values are 12-bit codes and gains count 1024 as 1.0.
 */
#include "global/aitone_global.h"

#include <gtest/gtest.h>

#include <random>

#include "global/aitone_bg_protect.h"
#include "global/cae.h"
#include "kc_test_rig.h"
#include "pipeline/flow_info.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

using kvltest::axis129;

// The default scene has AI tone off, a reference point of 1000 and identity curves, so a test
// states only what departs from that. in and out_p hold addresses of members: pass a rig by
// reference, since a moved one would still read met and write out in the old object.
struct AitRig : kvltest::TuningRig {
  kvllite_prepro_metering_t met{};
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_cae_out_t> cae = std::make_unique<kvllite_cae_out_t>();
  kvllite_aitone_slot_t slot{};
  kvllite_aitone_out_t out{};
  kvllite_aitone_out_t* out_p = &out;
  kvllite_flow_info_t flow{};
  kvllite_aitone_in_t in{};

  AitRig() {
    std::memset(pipe.get(), 0, sizeof(*pipe));
    std::memset(stat.get(), 0, sizeof(*stat));
    std::memset(cae.get(), 0, sizeof(*cae));
    // 17 points with a shift of 8 lie 1 << 8 = 256 codes apart. The last one sits at 4095, the
    // highest 12-bit code, and not at 4096, so the last segment is 255 wide.
    stat->fwbce_curve_bin_num = 17;
    stat->fwbce_curve_shift_bit = 8;
    for (int32_t i = 0; i < 17; ++i) {
      stat->bce_coarse_hist_x[i] = i < 16 ? 256u * i : 4095u;
      met.bce_curve_evc_x[i] = static_cast<int32_t>(stat->bce_coarse_hist_x[i]);
      const int32_t x = i < 16 ? 256 * i : 4095;
      cae->cae_curve_axis[i] = x;
      cae->cae_curve_fg[i] = cae->cae_curve_fg_copy[i] = cae->cae_curve_bg[i] = x;
    }
    // Upper limit of tp_g1: G1Smoothing sees a reference point of 5000 come back as 4094.
    met.bt_linear_reserve_x = 4094;
    met.glb_ref_pt = 1000;
    in = kvllite_aitone_in_t{pipe.get(), stat.get(), &met, cae.get()};
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
  }
  // Runs one frame. Neither slot nor out is cleared first, so the g1 memory written here feeds the
  // next call when smoothing is on.
  void run() { kvllite_calc_aitone_global(cmn.get(), &slot, &in, &out_p, &flow); }
  // Shapes the face input alone: cae_curve_fg and cae_curve_bg stay on the identity, which leaves
  // a gap between face and background for the treatments to work on.
  template <class F>
  void face(F f) {
    for (int32_t i = 0; i < 17; ++i) cae->cae_curve_fg_copy[i] = f(cae->cae_curve_axis[i]);
  }
};

// The new reference point is 1000 throughout. Mode 1 averages it with the last one, (1000 + 800) /
// 2 = 900; mode 2 takes in two, (1000 + 800 + 600) / 3 = 800. A memory of 0 counts as empty, so
// mode 2 with m1 = 0 falls back to 900, and flow 2 ignores the memory altogether.
TEST(AiTone, G1Smoothing) {
  const struct {
    int32_t mode;
    uint32_t flow;
    int32_t m0, m1, tp;
  } cases[] = {
      {0, 1, 800, 600, 1000}, {1, 1, 800, 0, 900}, {2, 1, 800, 600, 800},
      {2, 1, 800, 0, 900},    {1, 1, 0, 0, 1000},  {2, 2, 800, 600, 1000},
  };
  for (const auto& c : cases) {
    AitRig r;
    r.set_bceint(30, 11, c.mode);
    r.flow.flow_enum = c.flow;
    r.slot.dc.pre_g1_ref[0] = c.m0;
    r.slot.dc.pre_g1_ref[1] = c.m1;
    r.run();
    EXPECT_EQ(r.out.tp_g1, c.tp) << c.mode << " " << c.flow;
    // The memory shifts by one frame and stores the smoothed value, not the raw 1000, so smoothing
    // is recursive.
    EXPECT_EQ(r.slot.dc.pre_g1_ref[0], c.tp);
    EXPECT_EQ(r.slot.dc.pre_g1_ref[1], c.m0);
  }
  // No smoothing mode is set on this rig, so the 4094 remembered from the first run does not leak
  // into the second. With a reserve point of 0 the upper limit is still 1.
  AitRig r;
  r.met.glb_ref_pt = 5000;
  r.run();
  EXPECT_EQ(r.out.tp_g1, 4094);
  r.met.bt_linear_reserve_x = 0;
  r.run();
  EXPECT_EQ(r.out.tp_g1, 1);
}

// A restored metering record with the lowest reserve point: tp_g1 is the
// lowest 32-bit value and the gain-limited blend's bin stays defined (UBSan).
TEST(AiTone, LowestReferencePointOfARestoredRecord) {
  AitRig r;
  r.met.is_aitone_on = 1;
  r.met.bt_linear_reserve_x = INT32_MIN;
  r.met.glb_ref_pt = INT32_MIN;
  r.face([](int32_t x) { return std::min(2 * x, 4095); });
  // A gain limit of 1536 / 1024 = 1.5 against a face gain of 2.0 makes the blend work, so its bin
  // is really derived from the extreme tp_g1.
  r.set_bceint(29, 7, 1536);
  r.run();
  EXPECT_EQ(r.out.tp_g1, INT32_MIN);
  for (int32_t i = 0; i < 17; ++i) EXPECT_LE(r.slot.state.gtm_curve_bg[i], r.slot.state.gtm_curve_face[i]) << i;
}

TEST(AiTone, FlowsThatDoNotComputeKeepEverything) {
  AitRig r;
  r.run();
  const kvllite_aitone_out_t out = r.out;
  const kvllite_aitone_slot_t slot = r.slot;
  // Moves the reference point away from the 1000 of the first run, so a flow that computed after
  // all would change tp_g1 and fail the byte comparison.
  r.met.glb_ref_pt = 3000;
  for (uint32_t f : {3u, 4u}) {
    r.flow.flow_enum = f;
    r.run();
    EXPECT_EQ(std::memcmp(&out, &r.out, sizeof(out)), 0);
    EXPECT_EQ(std::memcmp(&slot, &r.slot, sizeof(slot)), 0);
  }
}

// Mode 1 derives the turning point from the reference point 900, and even a ratio of 2000 does not
// lift it past 900. Mode 2 takes the fixed y0, with 2000 standing in for a y0 of 0. Mode 0 and the
// unknown mode 7 both use the pipe's mid_tone, 1234.
TEST(AiTone, TurningPointModes) {
  const struct {
    int32_t mode, ratio, y0;
    float mid;
  } cases[] = {{1, 0, 0, 571.0f}, {1, 5, 0, 8.0f}, {1, 2000, 0, 900.0f}, {0, 0, 0, 1234.0f},
               {7, 0, 0, 1234.0f}, {2, 0, 0, 2000.0f}, {2, 0, 3000, 3000.0f}};
  for (const auto& c : cases) {
    AitRig r;
    r.met.glb_ref_pt = 900;
    r.pipe->mid_tone = 1234;
    r.set_bceint(40, 15, c.mode);
    r.set_bceint(43, 5, c.ratio);
    r.set_bceint(43, 10, c.y0);
    r.run();
    EXPECT_FLOAT_EQ(r.out.glb_curve_mid, c.mid) << c.mode << " " << c.ratio;
  }
}

TEST(AiTone, AiToneOffExportsTheCaeCurve) {
  AitRig r;
  for (int32_t i = 1; i < 16; ++i) r.cae->cae_curve_fg[i] = r.cae->cae_curve_axis[i] - 10;  // below the identity
  r.run();
  for (int32_t i = 0; i < 129; ++i) EXPECT_EQ(r.out.glb_curve[i], axis129(i)) << i;  // clamped onto it
  for (int32_t i = 0; i < 17; ++i) EXPECT_EQ(r.out.bce_glb_curve[i], r.cae->cae_curve_fg[i]);
  EXPECT_EQ(r.out.glb_bin_curve[16], 4095);
  EXPECT_EQ(r.slot.state.bin_curve[16], 4095);
  // The curve was clamped onto the identity, so the y at the reference point 1000 is 1000 again.
  EXPECT_EQ(r.out.tp_g1_y, 1000);
  // Linear override: identity curves, the 17-point export still the CAE curve.
  AitRig l;
  for (int32_t i = 1; i < 16; ++i) l.cae->cae_curve_fg[i] = l.cae->cae_curve_axis[i] + 100;
  l.met.is_gtm_linear = 1;
  l.run();
  for (int32_t i = 0; i < 129; ++i) EXPECT_EQ(l.out.glb_curve[i], axis129(i));
  for (int32_t i = 0; i < 17; ++i) EXPECT_EQ(l.out.glb_bin_curve[i], l.cae->cae_curve_axis[i]);
  // Point 3 lies at 3 * 256 = 768, and the 100 added above gives 868: the override does not reach
  // this export.
  EXPECT_EQ(l.out.bce_glb_curve[3], 868);
}

// At x = 1024 the face is 2048 and the background 1024, a gain of 2.0. The limit 1536 is 1.5, so
// the background must rise to 2048 * 1024 / 1536 = 1365, about a third of the gap.
TEST(AiTone, GainLimitedBlend) {
  AitRig r;
  r.met.is_aitone_on = 1;
  r.met.glb_ref_pt = 1024;
  r.face([](int32_t x) { return std::min(2 * x, 4095); });
  r.set_bceint(29, 7, 1536);
  r.run();
  const auto& st = r.slot.state;
  EXPECT_EQ(st.gtm_curve_bg[4], 1365);
  // Above the reference point the share of the gap shrinks: 1673 - 1280 = 393 of 1280 is about
  // 0.31, against 0.33 at point 4.
  EXPECT_EQ(st.gtm_curve_bg[5], 1673);
  EXPECT_EQ(st.gtm_curve_bg[16], 4095);
  EXPECT_EQ(st.gtm_curve_face[16], 4095);
  // The gain at tp_g1 afterwards is the limit.
  EXPECT_EQ(st.gtm_curve_face[4] * 1024 / st.gtm_curve_bg[4], 1536);
  // Default export: the background curve.
  EXPECT_EQ(r.out.glb_curve[32], st.gtm_curve_bg[4]);
  EXPECT_EQ(r.out.bce_glb_curve[4], 2048);
  // This tuning word switches the 129-point export to the face curve. Index 32 there is x = 1024,
  // the same place as point 4 of the 17-point curve.
  r.set_bceint(41, 6, 2);
  r.run();
  EXPECT_EQ(r.out.glb_curve[32], 2048);
}

// With mode 1 but word 40[12] left at 0, the background becomes a plain copy of the face curve.
// The protection tests set that word to 1, and the same mode then shapes the background instead.
TEST(AiTone, CopyTreatment) {
  AitRig r;
  r.met.is_aitone_on = 1;
  r.face([](int32_t x) { return std::min(x + 400, 4095); });
  r.set_bceint(36, 18, 1);
  r.run();
  EXPECT_EQ(std::memcmp(r.slot.state.gtm_curve_bg, r.slot.state.gtm_curve_face, sizeof(int32_t) * 17), 0);
}

// Every treatment keeps identity <= background <= face, also with anchors,
// turning points and reference points outside their ranges.
TEST(AiTone, TreatmentsKeepTheCurvesOrdered) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> code(0, 4095), mode(0, 5), lift(0, 900), any(-100, 9000);
  const int32_t mids[] = {0, -5, 5000, 1, 4096, 2000};
  for (int32_t it = 0; it < 300; ++it) {
    AitRig r;
    r.met.is_aitone_on = 1;
    r.met.glb_ref_pt = it % 7 == 0 ? 0 : code(rng);
    const int32_t up = lift(rng);
    // The lift fades linearly from up at black to 0 at 4095, so the face input never drops below
    // the identity.
    r.face([&](int32_t x) { return std::min(x + up * (4095 - x) / 4095, 4095); });
    // Adds up to 225 codes, so the background input can lie above the face and, at the last point,
    // above 4095. The treatment has to bring it back under the face.
    for (int32_t i = 0; i < 17; ++i) r.cae->cae_curve_bg[i] = r.cae->cae_curve_axis[i] + lift(rng) / 4;
    // Gives modes -1 to 4, so one value below the valid range is drawn as well.
    const int32_t m = mode(rng) - 1;
    r.set_bceint(36, 18, m);
    r.set_bceint(40, 12, 1);
    r.set_bceint(40, 14, it % 2);
    r.set_bceint(29, 7, it % 3 == 0 ? 0 : 1024 + code(rng));
    r.set_bceint(40, 15, 0);
    r.pipe->mid_tone = mids[it % 6];
    r.pipe->bright_tone_bg = it % 5 == 0 ? 0 : any(rng);
    r.pipe->bright_tone_th_bg = any(rng);
    r.cae->bg_bright_anchor_x_gma = any(rng);
    r.cae->bg_bright_anchor_y_gma = any(rng);
    // A bin count beyond the 17 points the curves hold must not lead to wrong indices.
    if (it % 11 == 0) r.stat->fwbce_curve_bin_num = 40;
    if (it % 13 == 0) r.met.bt_linear_reserve_x = 0;  // limits [0, 1]: tp_g1 of 0
    r.run();
    const auto& st = r.slot.state;
    for (int32_t i = 0; i < 17; ++i) {
      const int32_t x = r.cae->cae_curve_axis[i];
      ASSERT_LE(x, st.gtm_curve_bg[i]) << it << " mode " << m << " " << i;
      ASSERT_LE(st.gtm_curve_bg[i], st.gtm_curve_face[i]) << it << " mode " << m << " " << i;
      ASSERT_LE(st.gtm_curve_face[i], 4095);
    }
  }
}

TEST(AiTone, ProtectionModesShapeTheBackgroundAboveTheTurningPoint) {
  for (int32_t m : {1, 2, 3, 4}) {
    AitRig r;
    r.met.is_aitone_on = 1;
    r.face([](int32_t x) { return std::min(x + 600 * (4095 - x) / 4095, 4095); });
    r.set_bceint(36, 18, m);
    r.set_bceint(40, 12, 1);
    r.pipe->mid_tone = 1024;
    r.pipe->bright_tone_bg = 3000;
    r.pipe->bright_tone_th_bg = 3300;
    r.run();
    const auto& st = r.slot.state;
    // Up to the turning point the background follows the face curve.
    for (int32_t i = 0; i <= 4; ++i) EXPECT_EQ(st.gtm_curve_bg[i], st.gtm_curve_face[i]) << m << " " << i;
    EXPECT_EQ(st.gtm_curve_bg[16], 4095) << m;
    // It rises strictly on the 129-point axis above the turning point.
    for (int32_t i = 33; i < 128; ++i) EXPECT_GT(st.refine_curve_bg[i], st.refine_curve_bg[i - 1]) << m << " " << i;
  }
}

// Modes 1 to 4 of the background protection on a hand-built case: face
// x + 600 (4095 - x) / 4095, identity background, turning point 1024 (bin 32,
// y1 1473). Mode 1 ends its quadratic at bin 47 of the background curve,
// mode 2 at the anchor (3000, 3000), bin 94, and is the identity above it.
TEST(AiTone, ProtectionModesWorkedValues) {
  // Both arrays describe one curve: refine index i lies at x = 32 * i, and g[k] equals refine
  // index 8 * k, so g[5] = 1481 in mode 1 is the entry for index 40. The first five g values are
  // the face curve, for example 256 + 600 * 3839 / 4095 = 818. The face is also the ceiling: mode
  // 4's line would give 3445 at index 100, but the face there is 3331, and that is the expected
  // value.
  const struct {
    int32_t mode;
    int32_t rb[10];  // refine_curve_bg at 33, 34, 40, 46, 47, 48, 60, 94, 95, 100
    int32_t g[17];
  } cases[] = {
      {1,
       {1474, 1475, 1481, 1487, 1505, 1536, 1920, 3008, 3040, 3200},
       {600, 818, 1036, 1255, 1473, 1481, 1536, 1792, 2048, 2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095}},
      {2,
       {1474, 1475, 1511, 1602, 1622, 1643, 1953, 3008, 3040, 3200},
       {600, 818, 1036, 1255, 1473, 1511, 1643, 1841, 2070, 2313, 2563, 2816, 3072, 3328, 3584, 3840, 4095}},
      // Mode 3: the cubic through the anchor to white over all points above
      // the turning point.
      {3,
       {1476, 1483, 1578, 1717, 1742, 1769, 2107, 3154, 3185, 3331},
       {600, 818, 1036, 1255, 1473, 1578, 1769, 1990, 2227, 2473, 2721, 2970, 3215, 3440, 3658, 3877, 4095}},
      // Mode 4: the 21-point quadratic up to bin 93, then the line from the
      // anchor (3000, 3300) to white.
      {4,
       {1474, 1475, 1519, 1628, 1651, 1677, 2047, 3167, 3194, 3331},
       {600, 818, 1036, 1255, 1473, 1519, 1677, 1914, 2188, 2478, 2777, 3003, 3221, 3440, 3658, 3877, 4095}},
  };
  const int32_t at[10] = {33, 34, 40, 46, 47, 48, 60, 94, 95, 100};
  for (const auto& c : cases) {
    AitRig r;
    r.met.is_aitone_on = 1;
    r.face([](int32_t x) { return std::min(x + 600 * (4095 - x) / 4095, 4095); });
    r.set_bceint(36, 18, c.mode);
    r.set_bceint(40, 12, 1);
    r.pipe->mid_tone = 1024;
    r.pipe->bright_tone_bg = 3000;
    r.pipe->bright_tone_th_bg = 3300;
    r.run();
    const auto& st = r.slot.state;
    for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(st.refine_curve_bg[at[k]], c.rb[k]) << c.mode << " " << at[k];
    for (int32_t i = 0; i < 17; ++i) EXPECT_EQ(st.gtm_curve_bg[i], c.g[i]) << c.mode << " " << i;
  }
}

TEST(AiTone, NotEffectiveModeOnlyResamples) {
  AitRig r;
  r.met.is_aitone_on = 1;
  r.face([](int32_t x) { return std::min(x + 300, 4095); });
  r.set_bceint(36, 18, 7);
  // Protection is switched on, so mode 7 reaches the protection step and is turned down there,
  // with a log line.
  r.set_bceint(40, 12, 1);
  kvltest::LogOn log;
  r.run();
  EXPECT_TRUE(kvltest::has_line("RsvLut36[18] 7 not effective"));
  // The final-curve lines are lines of the protection step itself.
  EXPECT_TRUE(kvltest::has_line("[bg_curve_protection][0][0][0]"));
  for (const auto& l : kvltest::lines()) {
    if (l.text.find("final bg refine curve") != std::string::npos) {
      EXPECT_EQ(l.text.rfind("[bg_curve_protection]", 0), 0u) << l.text;
    }
  }
  // The face curve must come through the resampling unchanged at its 17 points.
  for (int32_t i = 0; i < 17; ++i) EXPECT_EQ(r.slot.state.gtm_curve_face[i], r.cae->cae_curve_fg_copy[i]) << i;
}

// The state, the g1 memory and the output carry the stage from frame to
// frame: a copy restored from a dump frame continues bit for bit.
TEST(AiTone, DumpRoundTripOverTwentyFrames) {
  const auto setup = [](AitRig& r) {
    r.met.is_aitone_on = 1;
    // Smoothing mode 2 needs the two frames before, so frame 10 depends on frames 8 and 9. A
    // restore that lost slot.dc would show in the first comparison.
    r.set_bceint(30, 11, 2);
    r.set_bceint(36, 18, 3);
    r.set_bceint(40, 12, 1);
    r.set_bceint(40, 15, 1);
    r.face([](int32_t x) { return std::min(x + 500 * (4095 - x) / 4095, 4095); });
    r.pipe->bright_tone_bg = 3000;
    r.pipe->bright_tone_th_bg = 3300;
  };
  const auto frame = [](AitRig& r, int32_t f) {
    // Steps the reference point by 53 codes a frame, wrapping within 900 to 1699, so no two
    // neighbouring frames agree by accident.
    r.met.glb_ref_pt = 900 + (f * 53) % 800;
    r.flow.flow_enum = f == 0 ? KVLLITE_FLOW_RESET : KVLLITE_FLOW_NORMAL;
    r.run();
  };
  AitRig a;
  AitRig b;
  setup(a);
  setup(b);
  for (int32_t f = 0; f < 10; ++f) frame(a, f);
  const kvltest::DumpRec src[] = {{47, &a.out, sizeof(a.out)}, {93, &a.slot.state, sizeof(a.slot.state)},
                                  {81, &a.slot.dc, sizeof(a.slot.dc)}};
  const kvltest::DumpRec dst[] = {{47, &b.out, sizeof(b.out)}, {93, &b.slot.state, sizeof(b.slot.state)},
                                  {81, &b.slot.dc, sizeof(b.slot.dc)}};
  // Rig b has run no frame yet: its history comes from these three records alone, and all three
  // must be restored before the comparison means anything.
  ASSERT_EQ(kvltest::dump_round_trip(src, dst), 3u);
  for (int32_t f = 10; f < 20; ++f) {
    frame(a, f);
    frame(b, f);
    ASSERT_EQ(std::memcmp(&a.out, &b.out, sizeof(a.out)), 0) << f;
    ASSERT_EQ(std::memcmp(&a.slot, &b.slot, sizeof(a.slot)), 0) << f;
  }
}

}  // namespace
