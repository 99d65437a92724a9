#include "sample_tuning.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "huekit_standin.h"

namespace kvl_sample {
namespace {

constexpr const char* kNames[kVariantCount] = {
    "base",    "tpf10",   "tpf20_local",     "spf22",         "csce",  "ai_segmentation", "global_only",
    "cae_btc", "cae_tomid", "cae_atc", "kc_target_gamma", "kc_correction_lut", "kc_fusion"};

int32_t index_of(variant v) {
  const int32_t i = static_cast<int32_t>(v);
  return (i >= 0 && i < kVariantCount) ? i : 0;
}

struct tables {
  groups g[kVariantCount];
  int32_t if3[kVariantCount][KVLLITE_IF3_TUNING_WORDS];
};

// ---- named words --------------------------------------------------------
// Each constant is the 32-bit word index of a word in its group; the values
// below stay inside the range and Q format (Q10: 1024 is 1.0) of that word.

// flow group
constexpr int kFlowKcEnable = 0;     // KCEnable[0]: 1 KC on, placed by LFKcFusMode
constexpr int kFlowDbCheck = 2;      // db_check_value (logged)
constexpr int kFlowGtmDisable = 28;  // GTMDisable

// global group
constexpr int kGlobalDbMode = 0;        // GlobalRsvLut0[0]: curve-generation mode
constexpr int kGlobalAltFgAnchors = 1;  // GlobalRsvLut0[1]
constexpr int kGlobalDbModeOn = 2;      // GlobalRsvLut0[2]: 1 the database chooses the mode
constexpr int kGlobalBtReverse = 3;     // GlobalRsvLut0[3]: BT-reverse protection
constexpr int kGlobalGlbBlend = 4;      // GlobalRsvLut0[4]: blend weight of glb mode 2, Q10
constexpr int kGlobalLabelSwitch = 5;   // segmentation label definition switch
constexpr int kGlobalG2lMode = 19;      // G2L blend point set
constexpr int kGlobalG2lAnchor = 20;    // 4 anchor outputs of the default curve
constexpr int32_t kCurveModeNormal = 0, kCurveModeBtc = 1, kCurveModeToMid = 2, kCurveModeAtc = 3;

// aitm group (DWG / CG)
constexpr int kAitmSatCompensate = 0;  // sat_compensate_mode
constexpr int kAitmFixStep = 1;
constexpr int kAitmFixStepSwitch = 2;
constexpr int kAitmSttStableThd = 3;   // Q10
constexpr int kAitmStateThd = 4;       // Q10
constexpr int kAitmFgtScale = 5;       // /256
constexpr int kAitmBgtScale = 6;       // /256
constexpr int kAitmFgtCoef = 7;        // /16
constexpr int kAitmBgtCoef = 8;        // /16
constexpr int kAitmBandLimits = 9;     // 12 words, per mille of the histogram
constexpr int kAitmTargetGamma = 21;   // gamma code of the target level
constexpr int kAitmDrAxis = 22;        // 8 points
constexpr int kAitmBvAxis = 30;        // 8 points
constexpr int kAitmTargetTable = 38;   // 8 x 8, row by bv
constexpr int kAitmDrPoints = 102;
constexpr int kAitmBvPoints = 103;
constexpr int kAitmCgInputMode = 106;  // 1 small light map, else GTM histogram
constexpr int kAitmCgRsvLut0 = 107;    // CgRsvLut0[0]
constexpr int kAitmStableCountThd = 110;
constexpr int kAitmAnchorPost = 114;   // CG_anchor_postprocess on
constexpr int kAitmOff = 123;          // AITM-off switch
constexpr int kAitmDefaultStep = 127;  // steps of a change at 30 fps
constexpr int kAitmDefaultStepSwitch = 128;
constexpr int32_t kCgInputGtm = 0;  // 1 would read the small light map

// kc2 group: four per-LV entries of 31 words (far enable, 5 far, near
// enable, 5 near, 19 by LV from LV 0), then the curve weights.
constexpr int kKc2EntryWords = 31;
constexpr int kKc2Table = 12;
constexpr int kKc2EntryGctlX = 0;    // lv_dr_gctl_x / 16
constexpr int kKc2EntryMtY = 1;      // lv_dr_mt_y / 16
constexpr int kKc2EntryMtBlend = 2;  // kc_mt_blend, Q10
constexpr int kKc2EntryLutWgt = 3;   // dr_mty_lut_bld_wgt, Q10
constexpr int kKc2CurveWt0 = 124;    // 6 words, Q10
constexpr int kKc2GctlBlend = 130;   // Q10
constexpr int kKc2CurveWt1 = 131;    // 6 words, Q10
constexpr int kKc2CorrEnable = 158;  // KcCorrectionLUT enable
constexpr int kKc2CorrLut = 159;     // 129 points
constexpr int kKcTableLevels = 19;

// local group
constexpr int kLocalGlobalOnly = 0;
constexpr int kLocalZovAe = 3;
constexpr int kLocalSigmaLeftFg = 5, kLocalSigmaLeftBg = 6;
constexpr int kLocalSigmaRightFg = 8, kLocalSigmaRightBg = 9;
constexpr int kLocalStrMul = 10;      // Q10
constexpr int kLocalGainIdxMode = 11;
constexpr int kLocalGainThd = 12;     // t0..t4, Q10 gains
constexpr int kLocalStr = 17;         // s0..s4, Q10
constexpr int kLocalDrThd = 22;       // DR thresholds t0..t4 (log2 ratio x 1000)
constexpr int kLocalBaseCtrs = 27;    // + 29 i: base contrast by LV for DR level i, Q10
constexpr int kLocalDarkStr = 173;    // 17, Q10
constexpr int kLocalBrightStr = 190;  // 17, Q10
constexpr int kLocalLeftAnchor = 208;
constexpr int kLocalZoomOn = 209;
constexpr int kLocalZoomZ = 210;      // 5 zoom ratios
constexpr int kLocalZoomV = 215;      // 5 Q10 factors
constexpr int kLocalSkyOn = 220;
constexpr int kLocalSkyConf = 221, kLocalSkyFactor = 226;
constexpr int kLocalPlantOn = 231;
constexpr int kLocalPlantConf = 232, kLocalPlantFactor = 237;
constexpr int kLocalBetaBoundLo = 242, kLocalBetaBoundHi = 243;  // Q10
constexpr int kLocalKcFusMode = 244;  // LFKcFusMode[0]: 0 the hardware KC curve, 1 fusion into the block curves
constexpr int kLocalDarkShift = 245;
constexpr int kLocalShiftAnchor = 246;
constexpr int kLocalShiftRatios = 247;  // dt_x, mt_x, bt_x, dt_y, mt_y, bt_y, Q10
constexpr int kLocalBgAplMap = 253;
constexpr int kLocalConvergenceTime = 254;  // 0 selects TPF1.0
constexpr int kLocalErrorInterval = 255;    // percent
constexpr int kLocalBasePac = 258;          // + 29 i, Q10
constexpr int kLocalBaseBeta = 403;         // 29, Q10
constexpr int kLocalRsv0 = 432, kLocalRsv1 = 454, kLocalRsv2 = 476;  // LocalRsvLutN[0]
constexpr int kLocalDarkStrDr = 564;        // + 17 i
constexpr int kLocalBrightStrDr = 649;      // + 17 i
constexpr int kLvEntries = 29;
constexpr int kDrLevels = 5;
constexpr int kStrPoints = 17;
// LocalRsvLut indexes
constexpr int kRsv0PacDecayMode = 6;
constexpr int kRsv0DynSigmaMode = 8;
constexpr int kRsv0CascadeMode = 13;  // cascade_global_mode
constexpr int kRsv1StrByDr = 10;       // strength LUTs interpolated by DR
constexpr int kRsv2NonGlobalTpf = 9;   // global-curve removal of TPF2.0
constexpr int kRsv2TpfGlbSource = 10;  // 0 CAE global curve, else cascade

// face group
constexpr int kFaceEnable = 0;           // LFFaceEn
constexpr int kFaceBlendWeightMode = 1;
constexpr int kFaceWeighted = 3;
constexpr int kFaceSigmaRight = 4, kFaceSigmaLeft = 5;
constexpr int kFaceFrontlit = 339;
constexpr int kFaceBacklightOffset = 382;
constexpr int kFaceBlIndexOpt = 391;
constexpr int kFaceLumaStep = 393;

// aice group: CSCE10 level rows (levels by full-LV bin, 29 entries each)
constexpr int kAiceGtmRow0 = 1;        // levels 0..9
constexpr int kAiceGtmRow1 = 30;       // levels 0..8
constexpr int kAiceGtmRow3 = 88;       // rows 3..8: levels 0..16, then 0..6
constexpr int kAiceMrgA = 262;         // 6 layers, levels 0..8
constexpr int kAiceMrgB = 436;         // 6 layers, levels 0..4
constexpr int kAiceLumaAcMode = 610;
constexpr int kAiceLumaAcByY = 611;    // 17, non-decreasing
// aice group: CSCE20
constexpr int kAiceContrastMode = 792;  // 1: strength by Y and DR
constexpr int kAiceStrengthByY = 793;   // 17, Q10
constexpr int kAiceDrKnots = 810;       // 5 knots of the DR index
constexpr int kAiceDrTables = 815;      // 5 x 17, Q10
constexpr int kAiceLvAdj = 900;         // 29, Q10 by full-LV bin
constexpr int kAiceLfLumaModBase = 929; // 9, then the MRG AC positive and negative bases
constexpr int kAiceAiMapEnable = 1070;
constexpr int kAiceAiGainMrg = 1080;    // Q10
constexpr int kAiceLfFaceGain = 1081;   // Q10
constexpr int kAicePrecision = 1104;
constexpr int kAiceGammaX1000 = 1105;

// gma and gmanvramParam groups
constexpr int kGmaTpfSpeed = 68;          // KC gamma temporal filter speed, percent
constexpr int kGmanvGmaSwitch = 1024;
constexpr int kGmanvLvThd = 1025;         // 5
constexpr int kGmanvTable0 = 1030;        // tables 0..4, 256 words each
constexpr int kGmanvTable5 = 3590;        // tables 5..14
constexpr int kGmanvDcpGmaMode = 6165;    // dcpGmaMode[0]: 1 target-gamma KC
constexpr int kGmanvRealGma = 6166;       // 257 words
constexpr int kGammaTables = 15;
constexpr int kGammaTableWords = 256;

// Point i of n of the 12-bit curve x^e, rounded.
int32_t curve_point(int i, int n, double e) {
  const double x = static_cast<double>(i) / static_cast<double>(n - 1);
  const int32_t v = static_cast<int32_t>(std::pow(x, e) * 4095.0 + 0.5);
  return v > 4095 ? 4095 : v;
}

void fill_flow(int32_t* w, variant) {
  w[kFlowKcEnable] = 1;
  w[kFlowDbCheck] = 34;
  w[kFlowGtmDisable] = 0;
}

void fill_global(int32_t* w, variant v) {
  w[kGlobalDbModeOn] = 1;
  w[kGlobalDbMode] = kCurveModeNormal;
  if (v == variant::cae_btc) w[kGlobalDbMode] = kCurveModeBtc;
  if (v == variant::cae_tomid) w[kGlobalDbMode] = kCurveModeToMid;
  if (v == variant::cae_atc) w[kGlobalDbMode] = kCurveModeAtc;
  w[kGlobalAltFgAnchors] = 1;
  w[kGlobalBtReverse] = 1;
  w[kGlobalGlbBlend] = 512;
  w[kGlobalLabelSwitch] = 1;
  w[kGlobalG2lMode] = 0;
  const int32_t anchors[] = {512, 768, 896, 960};
  for (int i = 0; i < 4; ++i) w[kGlobalG2lAnchor + i] = anchors[i];
}

void fill_aitm(int32_t* w, variant) {
  w[kAitmSatCompensate] = 1;
  w[kAitmFixStep] = 4;
  w[kAitmFixStepSwitch] = 2;
  w[kAitmSttStableThd] = 51;  // 5 %
  w[kAitmStateThd] = 102;     // 10 %
  w[kAitmFgtScale] = 256;
  w[kAitmBgtScale] = 1024;
  w[kAitmFgtCoef] = 16;
  w[kAitmBgtCoef] = 16;
  // Band limits, low/high pairs in 1/1024 of the histogram: mid, dark,
  // bright, stt, the high and the low end of the dynamic range.
  const int32_t bands[12] = {384, 640, 0, 256, 768, 1024, 256, 768, 896, 1024, 0, 128};
  for (int i = 0; i < 12; ++i) w[kAitmBandLimits + i] = bands[i];
  w[kAitmTargetGamma] = 2368;
  for (int i = 0; i < 8; ++i) {
    w[kAitmDrAxis + i] = 500 * i;          // DR index
    w[kAitmBvAxis + i] = -3000 + 1500 * i;  // bv = lv x 100 - 5000
  }
  // Table targets around the target level of gamma code 2368 (1227 linear):
  // a wider DR raises the table value (the frame is pulled down less), a
  // brighter scene lowers it.
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) w[kAitmTargetTable + 8 * j + i] = 1150 + 20 * i - 10 * j;
  w[kAitmDrPoints] = 8;
  w[kAitmBvPoints] = 8;
  w[kAitmCgInputMode] = kCgInputGtm;
  w[kAitmCgRsvLut0] = 1;
  w[kAitmStableCountThd] = 2;
  w[kAitmAnchorPost] = 0;
  w[kAitmOff] = 0;
  w[kAitmDefaultStep] = 8;
  w[kAitmDefaultStepSwitch] = 4;
}

void fill_kc2(int32_t* w, variant v) {
  // gctl_x 512, mt_y 768 at every LV: the DR stretch lifts the dark end 1.5x.
  const auto by_lv = [w](int entry, int32_t value) {
    for (int i = 0; i < kKcTableLevels; ++i) w[kKc2EntryWords * entry + kKc2Table + i] = value;
  };
  by_lv(kKc2EntryGctlX, 512 / 16);
  by_lv(kKc2EntryMtY, 768 / 16);
  // RsvA point on the gain-control point: above the mid-tone height the KC
  // cubic bulges over its mid-tone point and falls back onto it.
  by_lv(kKc2EntryMtBlend, 0);
  by_lv(kKc2EntryLutWgt, 256);
  for (int k = 0; k < 6; ++k) {
    w[kKc2CurveWt0 + k] = 1024;
    w[kKc2CurveWt1 + k] = 1024;
  }
  w[kKc2GctlBlend] = 512;
  w[kKc2CorrEnable] = v == variant::kc_correction_lut ? 1 : 0;
  // Correction table: a gentle lift of the shadows on the 129-point axis.
  for (int i = 0; i < 129; ++i) {
    const int32_t x = i == 128 ? 4095 : 32 * i;
    w[kKc2CorrLut + i] = curve_point(i, 129, 0.8) > x ? curve_point(i, 129, 0.8) : x;
  }
}

void fill_local(int32_t* w, variant v) {
  w[kLocalGlobalOnly] = v == variant::global_only ? 3 : 0;
  w[kLocalZovAe] = 0;
  w[kLocalSigmaLeftFg] = 600;
  w[kLocalSigmaLeftBg] = 700;
  w[kLocalSigmaRightFg] = 800;
  w[kLocalSigmaRightBg] = 900;
  w[kLocalStrMul] = 1024;
  w[kLocalGainIdxMode] = 0;
  for (int k = 0; k < 5; ++k) {
    w[kLocalGainThd + k] = 1024 + 512 * k;
    w[kLocalStr + k] = 512 + 128 * k;
    w[kLocalDrThd + k] = 1000 * (k + 1);
  }
  for (int i = 0; i < kDrLevels; ++i)
    for (int l = 0; l < kLvEntries; ++l) {
      w[kLocalBaseCtrs + 29 * i + l] = 300 + 100 * i;
      w[kLocalBasePac + 29 * i + l] = 400 + 100 * i;
    }
  for (int l = 0; l < kLvEntries; ++l) w[kLocalBaseBeta + l] = 1024;
  for (int k = 0; k < kStrPoints; ++k) {
    // Stronger contrast in the dark and bright thirds than in the middle.
    w[kLocalDarkStr + k] = k < 6 ? 1200 : 1024;
    w[kLocalBrightStr + k] = k > 11 ? 1200 : 1024;
    for (int i = 0; i < kDrLevels; ++i) {
      w[kLocalDarkStrDr + 17 * i + k] = (k < 6 ? 1100 : 1024) + 25 * i;
      w[kLocalBrightStrDr + 17 * i + k] = (k > 11 ? 1100 : 1024) + 25 * i;
    }
  }
  w[kLocalLeftAnchor] = 0;
  w[kLocalZoomOn] = 1;
  const int32_t zoom[5] = {1, 3, 6, 16, 27};
  for (int k = 0; k < 5; ++k) {
    w[kLocalZoomZ + k] = zoom[k];
    w[kLocalZoomV + k] = 1024 + 64 * k;
    w[kLocalSkyConf + k] = 64 * k;
    w[kLocalSkyFactor + k] = 1024 - 32 * k;
    w[kLocalPlantConf + k] = 64 * k;
    w[kLocalPlantFactor + k] = 1024 + 32 * k;
  }
  w[kLocalSkyOn] = 1;
  w[kLocalPlantOn] = 1;
  w[kLocalBetaBoundLo] = 768;
  w[kLocalBetaBoundHi] = 1280;
  // Fused per knot, the KC gains fall near white faster than a strongly
  // lifted block curve rises there, and the fused curve dips; the base
  // tuning keeps KC on the hardware curve and the variant fuses it.
  w[kLocalKcFusMode] = v == variant::kc_fusion ? 1 : 0;
  w[kLocalDarkShift] = 1;
  w[kLocalShiftAnchor] = 1;
  const int32_t ratios[6] = {1024, 1024, 1024, 1075, 1050, 1024};
  for (int k = 0; k < 6; ++k) w[kLocalShiftRatios + k] = ratios[k];
  w[kLocalBgAplMap] = 1;
  w[kLocalConvergenceTime] = v == variant::tpf10 ? 0 : 6;
  w[kLocalErrorInterval] = 19;
  w[kLocalRsv0 + kRsv0PacDecayMode] = 0;
  w[kLocalRsv0 + kRsv0DynSigmaMode] = 0;
  w[kLocalRsv0 + kRsv0CascadeMode] = 1;
  w[kLocalRsv1 + kRsv1StrByDr] = 1;
  // The non-global TPF2.0 runs only in its own variant.
  w[kLocalRsv2 + kRsv2NonGlobalTpf] = v == variant::tpf20_local ? 1 : 0;
  w[kLocalRsv2 + kRsv2TpfGlbSource] = 1;
}

void fill_face(int32_t* w, variant) {
  w[kFaceEnable] = 1;
  w[kFaceBlendWeightMode] = 1;
  w[kFaceWeighted] = 1;
  w[kFaceSigmaRight] = 800;
  w[kFaceSigmaLeft] = 600;
  w[kFaceFrontlit] = 1;
  w[kFaceBacklightOffset] = 1;
  w[kFaceBlIndexOpt] = 1;
  w[kFaceLumaStep] = 1;
}

void fill_aice(int32_t* w, variant v) {
  // CSCE10: levels rise with the light value.
  for (int l = 0; l < kLvEntries; ++l) {
    w[kAiceGtmRow0 + l] = l / 3 < 9 ? l / 3 : 9;
    w[kAiceGtmRow1 + l] = l / 3 < 8 ? l / 3 : 8;
    w[kAiceGtmRow3 + l] = l * 16 / 28;
    for (int r = 1; r < 6; ++r) w[kAiceGtmRow3 + 29 * r + l] = l / 5 < 6 ? l / 5 : 6;
    for (int layer = 0; layer < 6; ++layer) {
      w[kAiceMrgA + 29 * layer + l] = l / 3 < 8 ? l / 3 : 8;
      w[kAiceMrgB + 29 * layer + l] = l / 6 < 4 ? l / 6 : 4;
    }
    w[kAiceLvAdj + l] = 1024;
  }
  w[kAiceLumaAcMode] = 1;
  for (int k = 0; k < kStrPoints; ++k) w[kAiceLumaAcByY + k] = k / 2;
  // CSCE20: contrast strength by luma, or by luma and DR in the csce variant.
  w[kAiceContrastMode] = v == variant::csce ? 1 : 0;
  for (int k = 0; k < kStrPoints; ++k) {
    w[kAiceStrengthByY + k] = 1024 - 16 * (k > 8 ? k - 8 : 8 - k);
    for (int t = 0; t < 5; ++t) w[kAiceDrTables + 17 * t + k] = 896 + 64 * t;
  }
  for (int t = 0; t < 5; ++t) w[kAiceDrKnots + t] = 1000 * t;
  for (int i = 0; i < 27; ++i) w[kAiceLfLumaModBase + i] = v == variant::csce ? 256 : 0;
  w[kAiceAiMapEnable] = (v == variant::ai_segmentation || v == variant::csce) ? 1 : 0;
  w[kAiceAiGainMrg] = 1024;
  w[kAiceLfFaceGain] = 1100;
  w[kAicePrecision] = 10;
  w[kAiceGammaX1000] = 2200;
}

void fill_gma(int32_t* gma, int32_t* nv, variant v) {
  gma[kGmaTpfSpeed] = 50;
  nv[kGmanvGmaSwitch] = 1;
  for (int k = 0; k < 5; ++k) nv[kGmanvLvThd + k] = 20 * (k + 1);
  // Fifteen gamma tables from 1/1.8 to 1/2.6 on 256 points.
  for (int t = 0; t < kGammaTables; ++t) {
    int32_t* tbl = nv + (t < 5 ? kGmanvTable0 + kGammaTableWords * t : kGmanvTable5 + kGammaTableWords * (t - 5));
    const double e = 1.0 / (1.8 + 0.8 * t / (kGammaTables - 1));
    for (int i = 0; i < kGammaTableWords; ++i) tbl[i] = curve_point(i, kGammaTableWords, e);
  }
  nv[kGmanvDcpGmaMode] = v == variant::kc_target_gamma ? 1 : 0;
  for (int i = 0; i < 257; ++i) nv[kGmanvRealGma + i] = curve_point(i, 257, 1.0 / 2.2);
}

void fill_groups(groups& g, variant v) {
  std::memset(&g, 0, sizeof g);
  fill_flow(g.flow, v);
  fill_global(g.global, v);
  fill_aitm(g.aitm, v);
  fill_kc2(g.kc2, v);
  fill_local(g.local, v);
  fill_face(g.face, v);
  fill_aice(g.aice, v);
  fill_gma(g.gma, g.gmanvram, v);
}

// ---- the older family's array -------------------------------------------
// Where the translation copies each array word (a slice of its map).
constexpr int kArrFlow0 = 0;             // -> flow 0
constexpr int kArrBceOn = 1;             // -> common 7639 (rsvLut17[4]): 0 linear block curves
constexpr int kArrFlow1 = 11;            // 11..12 -> flow 1..2
constexpr int kArrKc2 = 512;             // 512..648 -> kc2 0..136
constexpr int kArrKc2Tail = 654;         // 654..655 -> kc2 137..138
constexpr int kArrCdfMid = 1025;         // 1025..1062 -> common 6267..6304
constexpr int kArrGlobal0 = 1082;        // -> global 0
constexpr int kArrLocal10 = 3073;        // -> local 10 (and common 8929)
constexpr int kArrLocal0 = 3082;         // 3082..3083 -> local 0..1
constexpr int kArrTpfSpeed = 3089;       // -> common 7291
constexpr int kArrLocal254 = 3090;       // 3090..3091 -> local 254..255
constexpr int kArrLocal256 = 3103;       // 3103..3104 -> local 256..257
constexpr int kArrSpfEnable = 3113;      // 3113..3114 -> common 7895..7896 (rsvLut30[13..14])
constexpr int kArrSpf22 = 3118;          // 3118..3121 -> common 8144..8147 (rsvLut43[15..18])
constexpr int kArrLpfTaps = 3153;        // 3153..3155 -> common 6783..6785
constexpr int kArrLocal2 = 3156;         // 3156..3163 -> local 2..9
constexpr int kArrLocal11 = 3164;        // 3164..3406 -> local 11..253
constexpr int kArrLocal258 = 3407;       // 3407..3580 -> local 258..431

void fill_if3(int32_t* a, const groups& g, variant v) {
  std::memset(a, 0, sizeof(int32_t) * KVLLITE_IF3_TUNING_WORDS);
  a[kArrFlow0] = g.flow[0];
  a[kArrBceOn] = 1;
  for (int i = 0; i < 2; ++i) a[kArrFlow1 + i] = g.flow[1 + i];
  for (int i = 0; i <= 136; ++i) a[kArrKc2 + i] = g.kc2[i];
  for (int i = 0; i < 2; ++i) a[kArrKc2Tail + i] = g.kc2[137 + i];
  // CDF levels of the mid-tone range by LV (per mille): low then high.
  for (int l = 0; l < 19; ++l) {
    a[kArrCdfMid + l] = 250;
    a[kArrCdfMid + 19 + l] = 750;
  }
  a[kArrGlobal0] = g.global[0];
  a[kArrLocal10] = g.local[10];
  for (int i = 0; i < 2; ++i) a[kArrLocal0 + i] = g.local[i];
  a[kArrTpfSpeed] = 50;
  for (int i = 0; i < 2; ++i) a[kArrLocal254 + i] = g.local[254 + i];
  for (int i = 0; i < 2; ++i) a[kArrLocal256 + i] = g.local[256 + i];
  a[kArrSpfEnable] = 1;
  a[kArrSpfEnable + 1] = 0;
  a[kArrSpf22] = v == variant::spf22 ? 1024 : 0;  // SPF2.2 interp ratio, Q10
  const int32_t taps[3] = {2, 12, 2};
  for (int i = 0; i < 3; ++i) a[kArrLpfTaps + i] = taps[i];
  for (int i = 0; i < 8; ++i) a[kArrLocal2 + i] = g.local[2 + i];
  for (int i = 0; i <= 242; ++i) a[kArrLocal11 + i] = g.local[11 + i];
  for (int i = 0; i <= 173; ++i) a[kArrLocal258 + i] = g.local[258 + i];
}

// ---- the override file ----------------------------------------------------
constexpr const char kOverrideText[] =
    "apl_sampling_area_mode[1] 2\n"
    "apl_sampling_area_bound_offset[1] 0\n"
    "FGT_BGT_factor[2] 256 1024\n"
    "ac_decay_lut[2] 200 768\n"
    "ac_min[1] 900\n"
    "kelo_nice_en[1] 1\n";

const tables& all_tables() {
  static tables t;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int32_t i = 0; i < kVariantCount; ++i) {
      fill_groups(t.g[i], static_cast<variant>(i));
      fill_if3(t.if3[i], t.g[i], static_cast<variant>(i));
    }
  });
  return t;
}

}  // namespace

const char* variant_name(variant v) {
  const int32_t i = static_cast<int32_t>(v);
  return (i >= 0 && i < kVariantCount) ? kNames[i] : "?";
}

bool variant_from_name(const char* name, variant* out) {
  if (name == nullptr) return false;
  for (int32_t i = 0; i < kVariantCount; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) {
      *out = static_cast<variant>(i);
      return true;
    }
  }
  return false;
}

const groups& tuning_groups(variant v) { return all_tables().g[index_of(v)]; }

kvllite_db_result_t db_answer(variant v) {
  const groups& g = tuning_groups(v);
  kvllite_db_result_t r{};
  r.aice = g.aice;
  r.aitm = g.aitm;
  r.flow = g.flow;
  r.kc2 = g.kc2;
  r.global = g.global;
  r.local = g.local;
  r.face = g.face;
  r.gma = g.gma;
  r.gmanvram = g.gmanvram;
  r.aice_size = static_cast<int32_t>(sizeof g.aice);
  r.aitm_size = static_cast<int32_t>(sizeof g.aitm);
  r.flow_size = static_cast<int32_t>(sizeof g.flow);
  r.kc2_size = static_cast<int32_t>(sizeof g.kc2);
  r.global_size = static_cast<int32_t>(sizeof g.global);
  r.local_size = static_cast<int32_t>(sizeof g.local);
  r.face_size = static_cast<int32_t>(sizeof g.face);
  r.gma_size = static_cast<int32_t>(sizeof g.gma);
  r.gmanvram_size = static_cast<int32_t>(sizeof g.gmanvram);
  return r;
}

void register_tuning(variant v) {
  const kvllite_db_result_t r = db_answer(v);
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &r);
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_PARAM_ID, &r);
}

const int32_t* if3_tuning(variant v) { return all_tables().if3[index_of(v)]; }

kvllite_if3_tuning_in_t if3_tuning_in(variant v, int32_t param_id) {
  kvllite_if3_tuning_in_t t{};
  t.param_arr = if3_tuning(v);
  t.param_size = KVLLITE_IF3_TUNING_WORDS;
  t.param_id = param_id;
  return t;
}

const char* override_text(variant) { return kOverrideText; }

}  // namespace kvl_sample
