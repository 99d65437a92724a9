// The face curve's positive contrast, AC offset and offset gain curve
// pinned by values worked out by hand from the face S-curve model on one
// small scene: a face at 1200 between axis points, strength tables that
// rise along the axis, a by-Y curve 1/8 above the identity and a cascade
// curve sqrt(4095 y) under a bound 500 codes above the identity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "local/face_weights.h"
#include "local/local_face.h"
#include "local_fixture.h"

using namespace lcltest;

namespace {

constexpr int kLeftAnchorMode = 208;  // local word: 1 anchors at the centre

struct FacePinScene {
  std::unique_ptr<Scene> s = make_scene();
  std::unique_ptr<kvllite_local_face_state_t> st = std::make_unique<kvllite_local_face_state_t>();
  kvllite_local_face_out_t out{};
  kvllite_frame_common_t fc{};
  kvllite_local_face_in_t in{};

  FacePinScene() {
    in = {&s->stat, &s->pipe,   &s->fd,  &s->crop, &s->metering, nullptr,
          &fc,      &s->aitone, &s->cae, nullptr,  &s->nout,     &s->ls};
    for (int i = 0; i < 129; ++i) {
      const int32_t a = kvllite_axis129[i];
      s->nout.byY_lookup_curve[i] = std::min(4095, a + a / 8);
      st->face_cascade_glb[i] = static_cast<int32_t>(std::sqrt(static_cast<double>(a) * 4095.0));
      st->face_cascade_glb_upb[i] = std::min(4095, a + 500);
    }
    for (int i = 0; i < 17; ++i) {
      st->dark_contrast_strength[i] = 1000 + 10 * i;
      st->bright_contrast_strength[i] = 1300 + 20 * i;
    }
    st->lcl_APL = 1200;
    st->FGT = 1000;
    st->BGT = 3000;
    st->beta_base_face = 700 / 1024.0f;
    st->pac_base_face = 1400;
    st->backlight_index = 600;
    s->rsv0(10) = 1000;  // y_thd
    s->rsv0(11) = 2000;  // y_thd2
    fw(4) = 800;         // sigma right
    fw(5) = 600;         // sigma left
    fw(377) = 3;         // no bright-strength decay
    fw(378) = 2;         // no dynamic sigma
    fw(381) = 600;       // offset strength
    fw(339) = 1;         // frontlit release on
  }
  int32_t& fw(int i) { return s->face.w[i]; }
  void run() {
    kvllite_face_ctx_t c = kvllite_face_ctx(&s->cmn, st.get(), &out, &in, &s->flow);
    generate_local_curve_liteKVL_contrast_prior_face(c);
  }
};

// F1: version 0, anchored one left sigma below the centre; backlight index
// 600 shrinks both right sigmas (800 -> 558, 700 -> 488) and mixes the
// frontlit release half in; bright strength 1394 ends the lobe at
// c + 2 sr + 2 sr * 268 / 512.
void tune_f1(FacePinScene&) {}
// F2: version 0 anchored at the centre, bright strength past 1638 (lobe to
// c + 4 sr, cut at 4095), frontlit switch off.
void tune_f2(FacePinScene& f) {
  f.s->lw(kLeftAnchorMode) = 1;
  for (int i = 0; i < 17; ++i) f.st->bright_contrast_strength[i] = 1700 + 20 * i;
  f.st->backlight_index = 800;
  f.fw(339) = 0;
}
// F3: version 1 with a small right beta: the offset peak stays below unity
// (every point is negative AC), so above c + sr the gain climbs linearly
// from it to 1024 at 4096.
void tune_f3(FacePinScene& f) {
  f.s->rsv0(16) = 1;
  f.st->beta_base_face = 600.0f;
  f.st->pac_base_face = 400;
  f.fw(381) = 300;
  f.st->backlight_index = 800;
}
// F4: version 1 with a large right beta: the offset peak passes unity and
// the gain above c + sr is only floored at 1024.
void tune_f4(FacePinScene& f) {
  tune_f3(f);
  f.st->pac_base_face = 1400;
}

// F5: a base-beta version outside 0 and 1 keeps the restored base beta on
// both sides and leaves the raw gains unshaped, the last point at unity.
void tune_f5(FacePinScene& f) {
  f.s->rsv0(16) = 2;
  f.st->beta_base_face = 0.75f;
  f.st->backlight_index = 800;
}
// F6: background layer, version 1: the background sigmas (1500, 4095 - c)
// and offset strength 500 from y_thd 1100, both bright-strength decays
// (1394 -> 998 -> 1005), dynamic sigma by by-Y, backlight index 420 (right
// sigmas shrunk, left beta raised, right beta lowered, frontlit release
// off), backlight offset 200 and a minimum step of 40 below the centre.
void tune_f6(FacePinScene& f) {
  f.s->rsv0(16) = 1;
  f.s->set_bg(true);
  f.s->rsv0(20) = 1100;
  f.st->beta_base_face = 600.0f;
  f.st->pac_base_face = 900;
  f.st->backlight_index = 420;
  f.st->backlight_offset = 200;
  f.s->tmp.ac_decay_lut[0] = 300;
  f.s->tmp.ac_decay_lut[1] = 900;
  f.s->tmp.ac_min = 900;
  f.fw(384) = 500;
  f.fw(380) = 1;
  f.fw(377) = 2;
  f.fw(378) = 1;
  f.fw(382) = 1;
  f.fw(393) = 40;
}

struct FacePin {
  const char* name;
  void (*tune)(FacePinScene&);
  // The start of the by-Y ramps, then the positive contrast and the offset
  // factor as the two lines of those steps print them.
  struct {
    int32_t y_thd, ctrs, amp_neg, scalar, factor, amp_acoffset;
    bool all_nac;
  } v;
  int32_t must_log[6];  // centre, beta left, sigma left, beta right, sigma right (Q10 betas), bright
  int32_t gain[17];     // offset gain curve
  int32_t luma[17];     // face luma curve before the cascade
  int32_t out[17];      // face curve
};

// F1 by hand: by-Y at 1200 is 1332 + (16 * 36 + 16) / 32 = 1350; the
// strengths at 1200 are 1047 and 1394; the offset factor is
// 1024 - 350 * 424 / 1000 = 876; the raw gains peak at amp 1229 (x 1792);
// the left anchor (0.6989 * 600 * -0.6065 + 1024) * 1024 / 1229 = 641 and
// the top-down scalar (1394 - 641) * 1024 / 383 = 2013.
const FacePin kCases[] = {
    {"F1",
     tune_f1,
     {1000, 600, 641, 2013, 876, 1047, false},
     {1200, 715, 600, 625, 558, 1394},
     {758, 693, 644, 674, 863, 1136, 1337, 1383, 1301, 1218, 1135, 1052, 1024, 1024, 1024, 1024, 1024},
     {0, 173, 322, 505, 863, 1420, 2005, 2420, 2602, 2740, 2837, 2893, 3072, 3328, 3584, 3840, 4095},
     {0, 798, 1080, 1352, 1701, 2095, 2450, 2719, 2905, 3076, 3234, 3379, 3546, 3691, 3830, 3965, 4095}},
    {"F2",
     tune_f2,
     {1000, 1200, 795, 4467, 876, 1119, false},
     {1200, 715, 600, 612, 800, 1794},
     {710, 649, 604, 616, 707, 969, 1436, 1729, 1777, 1683, 1589, 1495, 1400, 1306, 1212, 1118, 1024},
     {0, 162, 302, 462, 707, 1211, 2154, 3025, 3554, 3786, 3972, 4095, 4095, 4095, 4095, 4095, 4095},
     {0, 756, 1012, 1268, 1524, 1780, 2036, 2292, 2548, 2804, 3060, 3316, 3572, 3828, 4084, 4095, 4095}},
    {"F3",
     tune_f3,
     {1000, 600, 644, 2021, 771, 962, true},
     {1200, 613, 600, 544, 800, 1394},
     {697, 647, 610, 620, 694, 803, 894, 951, 963, 970, 978, 986, 993, 1001, 1008, 1016, 1024},
     {0, 161, 305, 465, 694, 1003, 1341, 1664, 1926, 2182, 2445, 2711, 2979, 3253, 3528, 3810, 4095},
     {0, 811, 1116, 1379, 1685, 2026, 2342, 2610, 2808, 2989, 3164, 3331, 3492, 3649, 3800, 3949, 4095}},
    {"F4",
     tune_f4,
     {1000, 600, 429, 1660, 771, 1439, false},
     {1200, 613, 600, 1905, 800, 1394},
     {697, 647, 610, 620, 694, 882, 1202, 1401, 1448, 1367, 1220, 1065, 1024, 1024, 1024, 1024, 1024},
     {0, 161, 305, 465, 694, 1102, 1803, 2451, 2896, 3075, 3076, 3077, 3078, 3328, 3584, 3840, 4095},
     {0, 811, 1116, 1379, 1685, 2124, 2716, 3167, 3444, 3548, 3548, 3549, 3550, 3691, 3830, 3965, 4095}},
    {"F5",
     tune_f5,
     {1000, 600, 550, 1823, 876, 1181, false},
     {1200, 785, 600, 768, 800, 1394},
     {899, 814, 750, 768, 894, 1083, 1254, 1361, 1386, 1343, 1264, 1181, 1114, 1070, 1045, 1032, 1024},
     {0, 203, 375, 576, 894, 1353, 1881, 2381, 2772, 3021, 3160, 3247, 3342, 3477, 3657, 3870, 4095},
     {0, 910, 1238, 1535, 1913, 2353, 2775, 3122, 3369, 3517, 3597, 3645, 3699, 3773, 3870, 3980, 4095}},
    {"F6",
     tune_f6,
     {1100, -233, 60, 1003, 879, 1256, false},
     {1200, 1104, 1433, 647, 1153, 1005},
     {96, 175, 311, 496, 717, 922, 1053, 1161, 1230, 1258, 1247, 1207, 1150, 1089, 1031, 1024, 1024},
     {0, 43, 155, 372, 717, 1152, 1579, 2031, 2460, 2830, 3117, 3319, 3450, 3539, 3608, 3840, 4095},
     {0, 413, 796, 1233, 1524, 1780, 2036, 2292, 2548, 2804, 3060, 3316, 3572, 3806, 3844, 3965, 4095}},
};

class LocalFacePins : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(record_print);
    kvllite_g_log_level = 65535;
    printed().clear();
  }
  void TearDown() override { kvllite_log_reset(); }
};

TEST_F(LocalFacePins, PositiveContrastOffsetAndGainCurve) {
  for (const FacePin& cs : kCases) {
    SCOPED_TRACE(cs.name);
    printed().clear();
    FacePinScene f;
    cs.tune(f);
    f.run();
    const std::string ac = "[Positive AC] ctrs_center=" + std::to_string(cs.v.ctrs) +
                           ", bright_contrast_str=" + std::to_string(cs.must_log[5]) +
                           ", amp_neg=" + std::to_string(cs.v.amp_neg) + ", amp_pos=" + std::to_string(cs.must_log[5]) +
                           ", top-down scalar=" + std::to_string(cs.v.scalar) + "\n";
    EXPECT_NE(find_printed(ac), nullptr) << ac;
    const bool bg = W(f.s->cae)[KVL_CAE_W_IS_BCE_BG] == 1;
    const int32_t offset_str = bg && f.fw(384) != 0 ? f.fw(384) : f.fw(381);
    const std::string off = "[AC offset v2] start=" + std::to_string(cs.v.y_thd) +
                            " end=2000 min=" + std::to_string(std::min(offset_str, 1023)) +
                            " max=1024, index=1350 factor=" + std::to_string(cs.v.factor) + "\n";
    EXPECT_NE(find_printed(off), nullptr) << off;
    const std::string nac =
        "ccc amp_acoffset: " + std::to_string(cs.v.amp_acoffset) + ", isAllNAC: " + (cs.v.all_nac ? "1" : "0") + "\n";
    EXPECT_NE(find_printed(nac), nullptr) << nac;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f.st->face_must_log[i], cs.must_log[i]) << i;
    for (int j = 0; j < 17; ++j) {
      EXPECT_EQ(f.st->face_gain_s_curve[j], cs.gain[j]) << j;
      EXPECT_EQ(f.st->face_luma_s_curve[j], cs.luma[j]) << j;
      EXPECT_EQ(f.out.face_out_curve[j], cs.out[j]) << j;
    }
  }
}

}  // namespace
