// Contrast-prior frame set-up and block curves pinned by values worked out
// by hand from the curve model on a three-block scene: non-identity CAE and
// cascade curves, a two-segment by-Y curve, strength tables that rise along
// the axis and betas well away from zero, under three tuning sets.
#include <gtest/gtest.h>

#include <cmath>

#include "local/local_normal.h"
#include "local_fixture.h"

using namespace lcltest;

namespace {

// Local tuning words of the scene.
constexpr int kDrT0 = 22;        // DR thresholds t0..t4
constexpr int kBaseCtrs = 27;    // + 29 i: base contrast by LV, DR level i
constexpr int kDarkStr = 173;    // 17 dark strengths
constexpr int kBrightStr = 190;  // 17 bright strengths
constexpr int kLeftAnchor = 208;
constexpr int kZoomOn = 209;
constexpr int kSkyOn = 220;    // then 5 confidence points, 5 Q10 factors
constexpr int kPlantOn = 231;  // likewise
constexpr int kBetaBoundLo = 242;
constexpr int kBetaBoundHi = 243;
constexpr int kDarkShift = 245;
constexpr int kBasePac = 258;      // + 29 i: base PAC by LV, DR level i
constexpr int kBaseBeta = 403;     // 29 entries
constexpr int kDarkStrDr = 564;    // + 17 i
constexpr int kBrightStrDr = 649;  // + 17 i

constexpr int kBlocks = 3;  // a 3 x 1 grid
constexpr int32_t kFgApl[kBlocks] = {700, 2048, 3100};
constexpr int32_t kBgApl1[kBlocks] = {900, 1800, 2600};
constexpr int32_t kBgApl2[kBlocks] = {1000, 2000, 3000};

int32_t isqrt(int64_t v) { return static_cast<int32_t>(std::sqrt(static_cast<double>(v))); }

// The scene every case starts from (case A's tuning).
std::unique_ptr<Scene> pin_scene() {
  auto s = make_scene(3, 1);
  int32_t* l = s->lsw();
  for (int k = 0; k < kBlocks; ++k) {
    l[KVL_LS_W_FG_APL + k] = kFgApl[k];
    l[KVL_LS_W_BG_APL1 + k] = kBgApl1[k];
    l[KVL_LS_W_BG_APL2 + k] = kBgApl2[k];
    for (int j = 0; j < 33; ++j) l[KVL_LS_W_HIST + 33 * k + j] = (j * 7 + k * 13) % 23 + 1;
  }
  // CAE global curve sqrt(4095 a); cascade curve halfway between it and the
  // identity; upper bound 700 codes above the identity.
  for (int i = 0; i < 129; ++i) {
    l[KVL_LS_W_CAE_GLB + i] = isqrt(int64_t{kvllite_axis129[i]} * 4095);
    l[KVL_LS_W_CASCADE_UPB + i] = std::min(4095, kvllite_axis129[i] + 700);
  }
  for (int i = 0; i < 257; ++i)
    l[KVL_LS_W_CASCADE257 + i] = std::min(4095, (16 * i + isqrt(int64_t{16} * i * 4095)) / 2);
  l[KVL_LS_W_DR_IDX] = 250;     // DR levels 1 and 2, halfway
  l[KVL_LS_W_GAIN_IDX] = 3000;  // gain axis segment 2048..4096
  int32_t* d = W(s->dwg);
  d[KVL_DWG_W_FGT] = 1000;
  d[KVL_DWG_W_BGT] = 3000;
  d[KVL_DWG_W_AVG] = 2000;
  d[KVL_DWG_W_DR] = 1500;
  int32_t* m = W(s->metering);
  m[KVL_MET_W_FULL_LV] = 150;  // halfway between LV entries 14 and 15
  m[KVL_MET_W_LV_L] = 140;
  m[KVL_MET_W_LV_H] = 160;
  m[KVL_MET_W_LV_IDX_LO] = 14;
  m[KVL_MET_W_LV_IDX_HI] = 15;
  const int32_t t[5] = {100, 200, 300, 400, 500};
  for (int i = 0; i < 5; ++i) s->lw(kDrT0 + i) = t[i];
  for (int i = 0; i < 5; ++i) {
    s->lw(kBaseCtrs + 29 * i + 14) = 800 + 100 * i;
    s->lw(kBaseCtrs + 29 * i + 15) = 1000 + 50 * i;
    s->lw(kBasePac + 29 * i + 14) = 1100 + 20 * i;
    s->lw(kBasePac + 29 * i + 15) = 1200 - 10 * i;
    for (int j = 0; j < 17; ++j) {
      s->lw(kDarkStrDr + 17 * i + j) = 800 + 10 * j + 50 * i;
      s->lw(kBrightStrDr + 17 * i + j) = 1000 + 15 * j + 40 * i;
    }
  }
  s->lw(kBaseBeta + 14) = 500;
  s->lw(kBaseBeta + 15) = 560;
  for (int i = 0; i < 17; ++i) {
    s->lw(kDarkStr + i) = 900 + 25 * i;
    s->lw(kBrightStr + i) = 1100 + 20 * i;
  }
  s->lw(5) = 500;  // sigma left, foreground
  s->lw(6) = 450;  // sigma left, background
  s->lw(8) = 700;  // sigma right, foreground
  s->lw(9) = 650;  // sigma right, background
  s->lw(kBetaBoundLo) = 512;
  s->lw(kBetaBoundHi) = 2048;
  s->rsv0(10) = 2500;  // y_thd
  s->rsv0(11) = 3500;  // y_thd2
  s->rsv0(17) = 800;   // offset strength
  return s;
}

// A: foreground, base-beta version 1 and AC shaping 0, PAC decay by the
// highlight mass (mode 0), dynamic sigma by the thresholds (mode 0).
void tune_a(Scene&) {}
// B: foreground, base-beta version 2 with AC offset mode 1 (highlight
// recover 0), PAC decay by the backlight index (mode 1), dynamic sigma by
// by-Y (mode 1), strength tables mixed by DR, zoom factor 900 on both betas.
void tune_b(Scene& s) {
  s.rsv0(16) = 1;
  s.rsv0(6) = 1;
  s.rsv0(8) = 1;
  s.rsv1(10) = 1;
  s.lw(kZoomOn) = 1;
  s.lsw()[KVL_LS_W_ZOOM] = 900;
  s.tmp.ac_decay_lut[0] = 300;
  s.tmp.ac_decay_lut[1] = 900;
  s.tmp.ac_min = 900;
}
// C: background layer on the second background map, version 2, PAC decay
// mode 3 (backlight index, then by-Y), dynamic beta mode 0, highlight
// recover 2 (offset rising over sigma_right).
void tune_c(Scene& s) {
  s.set_bg(true);
  s.rsv0(16) = 1;
  s.rsv0(6) = 3;
  s.rsv0(9) = 0;
  s.rsv1(1) = 2;
}

// D: foreground, version 1 with adaptive sigma (dynamic sigma mode 6, the
// histogram expand mode 1) and PAC decay by the highlight mass against the
// backlight index (mode 4, decayed strength factor 900). Flat histograms of
// 20, 25 and 30 per bin put the 10 % and 90 % points inside the axis; the
// second background map makes the backlight indices 477, 1024 and 352, so
// q = rnd(431 * 1024 / bi) falls in the three ranges of the decay.
void tune_d(Scene& s) {
  s.rsv0(6) = 4;
  s.rsv0(8) = 6;
  s.rsv2(1) = 1;
  s.rsv1(3) = 900;
  int32_t* l = s.lsw();
  const int32_t bg2[kBlocks] = {1500, 2000, 9000};
  for (int k = 0; k < kBlocks; ++k) {
    l[KVL_LS_W_BG_APL2 + k] = bg2[k];
    for (int j = 0; j < 33; ++j) l[KVL_LS_W_HIST + 33 * k + j] = 20 + 5 * k;
  }
}

// E: foreground, version 2 with AC offset mode 1 and highlight recover 1,
// the left anchor at the centre, tanned protection (content index 130, 100
// and 160; factor 800), the zoom factor 1200 pulled toward 800 by by-Y on
// beta_left only, sky and plant confidences, and the dark-shift maps from
// the second background map with the foreground pair in the block words.
void tune_e(Scene& s) {
  s.rsv0(16) = 1;
  s.rsv1(1) = 1;
  s.lw(kLeftAnchor) = 1;
  s.rsv1(14) = 1;
  s.rsv1(15) = 800;
  s.lw(kZoomOn) = 1;
  s.lsw()[KVL_LS_W_ZOOM] = 1200;
  s.rsv1(17) = 1;
  s.rsv1(18) = 1;
  s.rsv1(19) = 800;
  s.rsv1(20) = 1000;
  s.rsv1(21) = 3000;
  const int32_t sky_x[5] = {0, 256, 512, 768, 1024}, sky_f[5] = {1024, 1000, 900, 800, 700};
  const int32_t plant_x[5] = {0, 200, 400, 600, 800}, plant_f[5] = {1100, 1050, 1024, 950, 900};
  s.lw(kSkyOn) = 1;
  s.lw(kPlantOn) = 1;
  for (int i = 0; i < 5; ++i) {
    s.lw(kSkyOn + 1 + i) = sky_x[i];
    s.lw(kSkyOn + 6 + i) = sky_f[i];
    s.lw(kPlantOn + 1 + i) = plant_x[i];
    s.lw(kPlantOn + 6 + i) = plant_f[i];
  }
  const int32_t ca[kBlocks] = {130, 100, 160}, sky[kBlocks] = {100, 600, 1024}, plant[kBlocks] = {700, 50, 300};
  for (int k = 0; k < kBlocks; ++k) {
    s.lsw()[KVL_LS_W_CA_INDEX + k] = ca[k];
    W(s.aiseg)[KVL_SEG_W_SKY + k] = sky[k];
    W(s.aiseg)[KVL_SEG_W_PLANT + k] = plant[k];
  }
  reinterpret_cast<uint8_t*>(&s.aiseg)[KVL_SEG_BYTE_READY] = 1;
  s.lw(kDarkShift) = 3;
  s.rsv0(7) = 1;
  s.rsv0(19) = 1200;  // fix_dark_y
}

struct BlockPin {
  int32_t param[6];   // center, beta_left, sigma_left, beta_right, sigma_right, bright
  int32_t D;          // decay measure
  int32_t local[17];  // the local tone curve x * gain(x)
  int32_t out[17];    // composed with the cascade curve under its bound
};
struct CasePin {
  const char* name;
  void (*tune)(Scene&);
  int32_t beta_base;
  int32_t pac_base;
  int32_t dark[17];    // dark contrast strength LUT on the by-Y scale
  int32_t bright[17];  // bright contrast strength LUT on the by-Y scale
  BlockPin blk[kBlocks];
};

// Worked from the curve model. Case A's base values, for instance:
// LV(base beta) = interp(140, 160, 500, 560, 150) = 530; DR 250 mixes the
// LV contrasts 975 (level 1) and 1050 (level 2) to 1013; the beta scalar at
// gain 3000 is 1229 + 952 * 174 / 2049 = 1309; R(R(530 * 1309) * 1013) = 671.
// PAC: scalar 1331 + 952 * 410 / 2049 = 1521, LV PACs 1155 and 1160 mix to
// 1158, R(R(1024 * 1521) * 1158) = 1720. Its blocks: the dark strength at
// APL 700 is 1001 + (188 * 51 + 128) / 256 = 1038, so beta_left is
// 1038 * 671 / 1024 = 680; sigma_right is 600 below FGT, then
// 600 + 1048 * 496 / 2000 = 859 at 2048 and the limit 4096 - BGT = 1096 at
// 3100. A local curve point may pass 4095 where the minimum step of one
// code per point outweighs the limit.
const CasePin kCases[] = {
    {"A",
     tune_a,
     671,
     1720,
     {900, 951, 1001, 1052, 1098, 1116, 1133, 1149, 1166, 1183, 1200, 1216, 1233, 1250, 1267, 1283, 1300},
     {1848, 1916, 1984, 2051, 2113, 2138, 2160, 2183, 2205, 2228, 2250, 2273, 2295, 2318, 2341, 2363, 2385},
     {
         {{700, 680, 500, 671, 600, 1755},
          468,
          {0, 165, 434, 949, 1614, 2186, 2486, 2720, 2896, 3030, 3112, 3133, 3134, 3322, 3578, 3836, 4086},
          {0, 484, 881, 1455, 1724, 1980, 2236, 2492, 2748, 3004, 3260, 3347, 3348, 3497, 3695, 3890, 4095}},
         {{2048, 764, 500, 671, 859, 1901},
          454,
          {0, 192, 381, 557, 699, 796, 899, 1277, 2226, 3345, 4095, 4096, 4097, 4098, 4099, 4100, 4095},
          {0, 539, 797, 1018, 1183, 1287, 1405, 1769, 2620, 3004, 3260, 3516, 3772, 4028, 4095, 4095, 4095}},
         {{3100, 809, 500, 671, 1096, 2094},
          379,
          {0, 180, 361, 541, 721, 901, 1069, 1221, 1312, 1345, 1388, 1790, 3133, 4095, 4096, 4097, 4098},
          {0, 512, 776, 999, 1218, 1405, 1567, 1723, 1814, 1844, 1874, 2236, 3347, 4028, 4095, 4095, 4095}},
     }},
    {"B",
     tune_b,
     671,
     767,
     {875, 895, 915, 936, 954, 961, 968, 975, 981, 988, 995, 1002, 1008, 1015, 1022, 1028, 1035},
     {1060, 1090, 1121, 1151, 1179, 1190, 1200, 1210, 1220, 1230, 1240, 1250, 1260, 1270, 1280, 1290, 1300},
     {
         {{700, 535, 500, 702, 600, 1068},
          0,
          {0, 217, 466, 802, 1213, 1585, 1855, 2039, 2191, 2371, 2582, 2813, 3071, 3322, 3578, 3836, 4086},
          {0, 565, 921, 1304, 1708, 1980, 2236, 2458, 2580, 2740, 2911, 3093, 3296, 3497, 3695, 3890, 4095}},
         {{2048, 564, 500, 802, 600, 1220},
          0,
          {0, 243, 483, 710, 907, 1060, 1224, 1498, 1945, 2577, 3091, 3367, 3452, 3475, 3578, 3836, 4086},
          {0, 615, 940, 1200, 1405, 1567, 1723, 1978, 2375, 2911, 3260, 3516, 3596, 3621, 3695, 3890, 4095}},
         {{3100, 580, 500, 829, 600, 1261},
          0,
          {0, 203, 407, 611, 814, 1018, 1213, 1394, 1526, 1610, 1703, 1945, 2408, 3085, 3635, 3889, 4086},
          {0, 539, 839, 1092, 1304, 1519, 1708, 1889, 2007, 2079, 2165, 2375, 2767, 3309, 3744, 3939, 4095}},
     }},
    {"C",
     tune_c,
     403,
     460,
     {900, 951, 1001, 1052, 1098, 1116, 1133, 1149, 1166, 1183, 1200, 1216, 1233, 1250, 1267, 1283, 1300},
     {1100, 1140, 1181, 1221, 1258, 1273, 1286, 1300, 1313, 1326, 1340, 1353, 1366, 1380, 1393, 1407, 1420},
     {
         {{1000, 26, 450, 35, 3095, 1255},
          2015,
          {0, 254, 508, 763, 1022, 1289, 1557, 1835, 2109, 2392, 2677, 2955, 3241, 3514, 3794, 4077, 4086},
          {0, 615, 960, 1253, 1519, 1784, 2036, 2278, 2512, 2754, 2989, 3208, 3434, 3645, 3866, 4071, 4095}},
         {{2000, 196, 450, 242, 2095, 1256},
          2693,
          {0, 245, 490, 731, 964, 1178, 1394, 1654, 1980, 2371, 2788, 3212, 3651, 4086, 4095, 4096, 4095},
          {0, 615, 940, 1218, 1471, 1677, 1889, 2122, 2403, 2740, 3080, 3409, 3756, 4028, 4083, 4095, 4095}},
         {{3000, 385, 450, 384, 1095, 1071},
          3363,
          {0, 207, 415, 622, 829, 1036, 1243, 1436, 1596, 1727, 1868, 2143, 2588, 3212, 3862, 4095, 4095},
          {0, 539, 839, 1092, 1321, 1535, 1739, 1919, 2065, 2179, 2306, 2539, 2911, 3409, 3914, 4083, 4095}},
     }},
    {"D",
     tune_d,
     671,
     1720,
     {900, 951, 1001, 1052, 1098, 1116, 1133, 1149, 1166, 1183, 1200, 1216, 1233, 1250, 1267, 1283, 1300},
     {1848, 1916, 1984, 2051, 2113, 2138, 2160, 2183, 2205, 2228, 2250, 2273, 2295, 2318, 2341, 2363, 2385},
     {
         {{700, 680, 500, 671, 2244, 1933},
          431,
          {0, 109, 275, 577, 995, 1363, 1636, 1910, 2182, 2458, 2732, 3002, 4095, 4096, 4097, 4098, 4095},
          {0, 361, 663, 1055, 1503, 1859, 2108, 2348, 2580, 2807, 3028, 3246, 3772, 4028, 4095, 4095, 4095}},
         {{2048, 764, 1782, 671, 700, 2205},
          431,
          {0, 157, 314, 471, 629, 786, 943, 1309, 2677, 4095, 4096, 4097, 4098, 4099, 4100, 4101, 4095},
          {0, 455, 709, 921, 1111, 1287, 1438, 1799, 2748, 3004, 3260, 3516, 3772, 4028, 4095, 4095, 4095}},
         {{3100, 809, 2878, 671, 700, 2020},
          431,
          {0, 154, 308, 462, 616, 770, 924, 1079, 1232, 1388, 1543, 1826, 3627, 4095, 4096, 4097, 4095},
          {0, 455, 709, 901, 1092, 1270, 1422, 1583, 1739, 1874, 2021, 2278, 3732, 4028, 4095, 4095, 4095}},
     }},
    {"E",
     tune_e,
     671,
     767,
     {900, 951, 1001, 1052, 1098, 1116, 1133, 1149, 1166, 1183, 1200, 1216, 1233, 1250, 1267, 1283, 1300},
     {1100, 1140, 1181, 1221, 1258, 1273, 1286, 1300, 1313, 1326, 1340, 1353, 1366, 1380, 1393, 1407, 1420},
     {
         {{700, 465, 620, 776, 600, 1159},
          468,
          {0, 217, 470, 805, 1232, 1618, 1889, 2062, 2206, 2376, 2588, 2813, 3071, 3322, 3578, 3836, 4086},
          {0, 565, 921, 1304, 1724, 1980, 2236, 2471, 2594, 2740, 2911, 3093, 3296, 3497, 3695, 3890, 4095}},
         {{2048, 571, 500, 832, 859, 1239},
          454,
          {0, 243, 483, 710, 907, 1060, 1218, 1495, 1945, 2612, 3263, 3768, 4077, 4095, 4096, 4097, 4095},
          {0, 615, 940, 1200, 1405, 1567, 1723, 1978, 2375, 2937, 3260, 3516, 3772, 4028, 4095, 4095, 4095}},
         {{3100, 171, 1000, 679, 1096, 1313},
          379,
          {0, 202, 401, 596, 784, 962, 1131, 1298, 1468, 1666, 1889, 2143, 2436, 3023, 3659, 4095, 4095},
          {0, 539, 839, 1074, 1287, 1471, 1630, 1799, 1948, 2137, 2334, 2539, 2793, 3258, 3756, 4083, 4095}},
     }},
};

class ContrastPriorPins : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_g_log_level = 0;
  }
  void TearDown() override { kvllite_log_reset(); }
};

TEST_F(ContrastPriorPins, BaseBetaPacAndStrengthTables) {
  for (const CasePin& cs : kCases) {
    SCOPED_TRACE(cs.name);
    auto s = pin_scene();
    cs.tune(*s);
    s->run_normal(true, true);
    ASSERT_EQ(s->nout.action_taken, KVLLITE_LOCAL_ACT_COMPUTED);
    EXPECT_EQ(s->nstate.beta_base_lcl, cs.beta_base);
    EXPECT_EQ(s->nstate.pac_base_lcl, cs.pac_base);
    for (int i = 0; i < 17; ++i) {
      EXPECT_EQ(s->nstate.dark_contrast_strength[i], cs.dark[i]) << i;
      EXPECT_EQ(s->nstate.bright_contrast_strength[i], cs.bright[i]) << i;
    }
  }
}

// The by-Y curve behind the strength tables: the line from 0 to the CAE
// curve at FGT = 1000 (2023, between its points 2015 at 992 and 2047 at
// 1024), then the line on to 4095 with slope rnd(2073 * 1024 / 3096) = 686;
// at 1024 that is 2023 + R(24 * 686) = 2039.
TEST_F(ContrastPriorPins, ByYCurveThroughTheFgtAnchor) {
  auto s = pin_scene();
  s->run_normal(true, true);
  const int32_t every8[17] = {0,    518,  1036, 1554, 2039, 2211, 2382, 2554, 2725,
                              2897, 3068, 3240, 3411, 3583, 3754, 3926, 4095};
  for (int i = 0; i < 17; ++i) EXPECT_EQ(s->nout.byY_lookup_curve[8 * i], every8[i]) << i;
}

// Adaptive sigma of case D. Block 0 (APL 700, 20 per bin): the count
// passes 25 in bin 2, lo = 256 + (6 * 256 + 10) / 20 = 333, and reaches 230
// in bin 12, hi = 2816 + (10 * 256 + 10) / 20 = 2944; left 367 is raised to
// the tuned 500, right is 2944 - 700. Block 1 (25 per bin): lo 266, hi 2355,
// left 1782 and right 307 raised to 700. Block 2 (30 per bin): lo 222,
// hi 1963 below the APL, right raised to 700.
TEST_F(ContrastPriorPins, AdaptiveSigmaFromTheBlockHistograms) {
  auto s = pin_scene();
  tune_d(*s);
  s->run_normal(true, true);
  const int32_t left[kBlocks] = {500, 1782, 2878};
  const int32_t right[kBlocks] = {2244, 700, 700};
  const int32_t backlight[kBlocks] = {477, 1024, 352};
  for (int k = 0; k < kBlocks; ++k) {
    EXPECT_EQ(s->nstate.real_sigma_left.val[0][k], left[k]) << k;
    EXPECT_EQ(s->nstate.real_sigma_right.val[0][k], right[k]) << k;
    EXPECT_EQ(s->nstate.backlight_index.val[0][k], backlight[k]) << k;
  }
}

// Dark-shift maps and the frame's dark tone shift of case E: each offset is
// the CAE curve minus the cascade curve at the map's APL (at 1000: 2023
// against 1503 + (8 * 16 + 8) / 16 = 1511); the dark index is where the CAE
// curve reaches 1200, its point at 352, where the cascade curve is
// (352 + 1200) / 2 = 776.
TEST_F(ContrastPriorPins, DarkShiftMapsAndDarkToneShift) {
  auto s = pin_scene();
  tune_e(*s);
  s->run_normal(true, true);
  const int32_t bg_x[kBlocks] = {1000, 2000, 3000}, bg_off[kBlocks] = {512, 432, 252};
  const int32_t fg_x[kBlocks] = {700, 2048, 3100}, fg_off[kBlocks] = {496, 424, 232};
  for (int k = 0; k < kBlocks; ++k) {
    EXPECT_EQ(s->nout.dark_shift_x.val[0][k], bg_x[k]) << k;
    EXPECT_EQ(s->nout.dark_shift_offset.val[0][k], bg_off[k]) << k;
    EXPECT_EQ(s->nout.fg_dark_shift_x.val[0][k], fg_x[k]) << k;
    EXPECT_EQ(s->nout.fg_dark_shift_offset.val[0][k], fg_off[k]) << k;
    EXPECT_EQ(s->nstate.blk_param[k][6], fg_x[k]) << k;
    EXPECT_EQ(s->nstate.blk_param[k][7], fg_off[k]) << k;
  }
  EXPECT_EQ(s->nout.dark_index, 352);
  EXPECT_EQ(s->nout.dark_offset, 424);
}

TEST_F(ContrastPriorPins, BlockCurvesWithNonZeroBetas) {
  for (const CasePin& cs : kCases) {
    SCOPED_TRACE(cs.name);
    auto s = pin_scene();
    cs.tune(*s);
    s->run_normal(true, true);
    for (int k = 0; k < kBlocks; ++k) {
      const BlockPin& b = cs.blk[k];
      for (int i = 0; i < 6; ++i) EXPECT_EQ(s->nstate.blk_param[k][i], b.param[i]) << "block " << k << " word " << i;
      EXPECT_EQ(s->nstate.blk_dbg[k][7], b.D) << "block " << k;
      for (int j = 0; j < 17; ++j) {
        EXPECT_EQ(s->nstate.gain_s_curve[0][k][j], b.local[j]) << "block " << k << " point " << j;
        EXPECT_EQ(s->nout.normal_out_curves.curve[0][k][j], b.out[j]) << "block " << k << " point " << j;
      }
    }
  }
}

}  // namespace
