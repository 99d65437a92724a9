/*
 * Exercises the functions that turn tuning words, curves and label maps into a target record and a
 * state record. A shared fixture owns zeroed records, wires them into the input and output
 * structures and captures log text, so a test changes a few words, runs one step or the dispatcher
 * kvllite_calc_csce20_target, and compares the results. The bottom-layer steps fill state that
 * later steps read back, such as DR and the transfer curve, so several tests call twice or plant
 * marker values to show which fields a call leaves alone. Most expected numbers follow by hand
 * from identity curves or ramps. Further tests feed null pointers, zero or negative tuning and the
 * ends of the 32-bit range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "local/local_normal.h"
#include "pipeline/flow_info.h"
#include "platform/log.h"
#include "prepro/aiseg.h"
#include "prepro/crop.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"
#include "regout/csce20_common.h"
#include "regout/csce20_cstms.h"
#include "regout/csce20_exp.h"
#include "regout/csce20_luma_mod.h"
#include "regout/csce20_target.h"
#include "support/log_capture.h"

namespace {

// Identity curve of 17 knots, 256 apart. The last is 4095 instead of 4096, so the curve stays
// inside 12 bits and its last interval is 255.
constexpr int32_t kA17[17] = {0, 256, 512, 768, 1024, 1280, 1536, 1792, 2048, 2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095};

// Owns one instance of each record for the length of a test. make_unique value-initialises them,
// so a word that a test does not set is zero, and several expectations below depend on that.
class Csce20 : public ::testing::Test {
 protected:
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_aice_param_t> aice = std::make_unique<kvllite_aice_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_prop_info_t> prop = std::make_unique<kvllite_prop_info_t>();
  std::unique_ptr<kvllite_csce20_target_t> tgt = std::make_unique<kvllite_csce20_target_t>();
  std::unique_ptr<kvllite_csce20_state_t> st = std::make_unique<kvllite_csce20_state_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_prepro_crop_t> crop = std::make_unique<kvllite_prepro_crop_t>();
  std::unique_ptr<kvllite_prepro_metering_t> mt = std::make_unique<kvllite_prepro_metering_t>();
  std::unique_ptr<kvllite_prepro_aiseg_t> seg = std::make_unique<kvllite_prepro_aiseg_t>();
  std::unique_ptr<kvllite_cae_out_t> cae = std::make_unique<kvllite_cae_out_t>();
  std::unique_ptr<kvllite_local_normal_out_t> ln = std::make_unique<kvllite_local_normal_out_t>();
  std::unique_ptr<kvllite_dwg_out_t> dwg = std::make_unique<kvllite_dwg_out_t>();
  kvllite_csce20_in_t in{};
  kvllite_csce20_out_t out{};
  kvllite_flow_info_t flow{};

  void SetUp() override {
    // cmn holds plain pointers into records that the fixture owns, so replacing one of the
    // unique_ptr members in a test would leave cmn pointing at freed memory.
    cmn->p_param_using_aice = aice.get();
    cmn->p_param_using_local = local.get();
    cmn->p_common_param = common.get();
    cmn->m_kvllite_prop_info = prop.get();
    in = {stat.get(), crop.get(), pipe.get(), mt.get(), seg.get(), nullptr, nullptr, cae.get(), ln.get(), dwg.get()};
    out.out_target = tgt.get();
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
    // With identity curves at the input, expected knots can be read straight off the axis instead
    // of being interpolated by hand.
    for (int i = 0; i < 17; ++i) cae->cae_curve_fg[i] = kA17[i];
    for (int i = 0; i < 24; ++i) {
      dwg->iltm_curve_x[i] = i * 178;
      dwg->iltm_curve_y[i] = i * 178;
    }
    // 178 * 23 is 4094, so the last knot is set by itself to reach (4095, 4095). Tests of the
    // curve end and of the FGT and logarithm values start from this end point.
    dwg->iltm_curve_x[23] = 4095;
    dwg->iltm_curve_y[23] = 4095;
    for (int i = 0; i < 129; ++i) ln->byY_lookup_curve[i] = kvllite_axis129_tab.v[i];
    pipe->max_x = 4095;
    // Log text is part of what the tests check. The print callback goes to the capture buffer, the
    // level is set so that lines arrive, and the buffer is emptied last so that each test starts
    // without older lines.
    aeutil_platform_cb_table.print.store(kvltest::capture_print);
    aeutil_g_log_level.store(1);
    kvltest::clear_lines();
  }
  // The callback table and the log level are globals that outlive the fixture, so they are reset
  // here to keep one test from printing into the next.
  void TearDown() override { kvllite_log_reset(); }

  // Views the tuning record as a flat word array, so tests can address it by word index without
  // naming fields.
  int32_t* aw() { return aice->w; }
};

// ---- layout --------------------------------------------------------------

TEST_F(Csce20, AiceSnapshotLandsInTheStateOrder) {
  // Each word holds its own index, so a value found in the snapshot tells directly which tuning
  // word it was copied from.
  for (int k = 0; k < 1169; ++k) aw()[k] = k;
  csce20_set_cstms_info(cmn.get(), st.get(), &in, &out, &flow);
  // Source index for each snapshot position. The gaps 963..966, 974..977, 985..988, 1070..1079 and
  // 1103 are words the snapshot does not take. The runs add up to 34 + 1 + 6 + 1 + 6 + 1 + 84 + 2
  // + 19 = 154.
  std::vector<int32_t> want;
  for (int k = 929; k <= 962; ++k) want.push_back(k);
  want.push_back(967);
  for (int k = 968; k <= 973; ++k) want.push_back(k);
  want.push_back(978);
  for (int k = 979; k <= 984; ++k) want.push_back(k);
  want.push_back(989);
  for (int k = 990; k <= 1083; ++k)
    if (k < 1070 || k >= 1080) want.push_back(k);
  // Words 1104 and 1105 sit before 1084..1102 in the state, so the snapshot cannot be made with
  // one block copy in tuning order.
  want.push_back(1104);
  want.push_back(1105);
  for (int k = 1084; k <= 1102; ++k) want.push_back(k);
  ASSERT_EQ(want.size(), 154u);
  // Reads the snapshot as plain 32-bit words. This holds as long as its first 154 words are 32-bit
  // members without padding; a member of another width would shift the entries after it.
  const int32_t* snap = reinterpret_cast<const int32_t*>(&st->aice);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(snap[i], want[i]) << i;
  EXPECT_EQ(st->aice.pbc_mode, 1084);
  EXPECT_EQ(st->aice.precision, 1104);
}

// The tuning words stay zero here, so a nonzero value expected below cannot be a copy of one of
// them.
TEST_F(Csce20, FixedConstantsOfTheBottomLayer) {
  csce20_set_cstms_info(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(st->luma_act_curve_x[2], 120);
  EXPECT_EQ(st->FW_KVL_CSCE10_REF_LTM, 1);
  EXPECT_EQ(st->pbc_t.range_expand_pct_v, 5);
  EXPECT_EQ(st->pbc_t.SEGM1_HIST_PCT[5], 100);
  EXPECT_EQ(st->pbc_t.FW_KVL_PREF3_EN[1], 1);
  EXPECT_EQ(st->pbc_t.FW_KVL_PREF3_EN[2], 0);
  EXPECT_EQ(st->pbc_t.KVL_SEGM3_GAIN.GAIN_SLP, 40);
  EXPECT_EQ(st->lut_exp_y[16], 0);
  EXPECT_EQ(st->ac_gn_lut[3], 28);
  EXPECT_EQ(st->ac_gn_lut[4], 0);
}

// ---- AI tone map -----------------------------------------------------------

struct MapCase {
  int w, h;
  int pixel_r, pixel_c;  // one label-1 pixel on a zero map (-1: every pixel label 1)
};

TEST_F(Csce20, AiMapFromTheLabelMap) {
  // Word 1070 switches the label map on. At 0 the output is the flat default of 64, as
  // AiMapDefaultWhenTheMapIsUnusable shows.
  aw()[1070] = 1;
  // One byte is enough behind cvmap_p for these tests, but the pointer must not be null, or the
  // default map is produced.
  uint8_t cv = 0;
  seg->cvmap_p = &cv;
  // Every pixel label 1: gain 2x everywhere.
  {
    // The label map has the size of the output grid, one pixel per cell. A gain of 1x is stored as
    // 64, so 2x reads 128.
    std::vector<uint8_t> m(48 * 36, 1);
    seg->labelmap = m.data();
    seg->ai_map_width = 48;
    seg->ai_map_height = 36;
    set_AI_TONE_values(cmn.get(), st.get(), &in, &out, &flow);
    for (int r = 0; r < 36; ++r)
      for (int c = 0; c < 48; ++c) ASSERT_EQ(tgt->ai_map[r][c], 128) << r << " " << c;
  }
  // One label-1 pixel spreads over the cells whose shifted 9 x 9 window holds it.
  const MapCase cases[] = {{48, 36, 10, 10}, {48, 36, 0, 0}, {48, 36, 35, 47}};
  for (const MapCase& mc : cases) {
    std::vector<uint8_t> m(48 * 36, 0);
    m[mc.pixel_r * 48 + mc.pixel_c] = 1;
    seg->labelmap = m.data();
    set_AI_TONE_values(cmn.get(), st.get(), &in, &out, &flow);
    for (int r = 0; r < 36; ++r) {
      for (int c = 0; c < 48; ++c) {
        // The window centre is held at rows 4..31 and columns 4..43, so the 9 x 9 window stays
        // inside the 48 x 36 map. A pixel in the corner (0, 0) is therefore seen by the 5 x 5
        // cells with r and c up to 4, while (10, 10) is seen by the full 9 x 9 cells.
        const int cr = r < 4 ? 4 : (r > 31 ? 31 : r);
        const int cc = c < 4 ? 4 : (c > 43 ? 43 : c);
        const bool in_window = std::abs(cr - mc.pixel_r) <= 4 && std::abs(cc - mc.pixel_c) <= 4;
        // One pixel out of 81 raises the mean gain by 64 / 81 = 0.79, so 64.79 rounds to 65.
        ASSERT_EQ(tgt->ai_map[r][c], in_window ? 65 : 64) << mc.pixel_r << " " << r << " " << c;
      }
    }
  }
}

TEST_F(Csce20, AiMapPlaneZeroAndNarrowMaps) {
  aw()[1070] = 1;
  common->w[9053] = 1;  // bceint.RsvLut20[15]: the label-3 ratio map as it is
  uint8_t cv = 0;
  seg->cvmap_p = &cv;
  std::vector<uint8_t> m(48 * 36, 0);
  // Column 5 gets label 3, then row 7 gets label 12 and overwrites the shared pixel. Both labels
  // count towards the same ratio: cells on either line read the full 1024 and the others 0, with
  // no spreading to neighbours.
  for (int r = 0; r < 36; ++r) m[r * 48 + 5] = 3;
  for (int c = 0; c < 48; ++c) m[7 * 48 + c] = 12;
  seg->labelmap = m.data();
  seg->ai_map_width = 48;
  seg->ai_map_height = 36;
  set_AI_TONE_values(cmn.get(), st.get(), &in, &out, &flow);
  for (int r = 0; r < 36; ++r)
    for (int c = 0; c < 48; ++c) ASSERT_EQ(tgt->ai_map[r][c], (c == 5 || r == 7) ? 1024 : 0);
  // Ten pixels wide: column x lands in bin x + 1, bin 0 stays empty.
  std::vector<uint8_t> n(10 * 36, 3);
  // Only the width changes; the height stays 36. The ten columns fill bins 1..10, and bins 11..47
  // stay at 0 as bin 0 does.
  seg->labelmap = n.data();
  seg->ai_map_width = 10;
  set_AI_TONE_values(cmn.get(), st.get(), &in, &out, &flow);
  for (int r = 0; r < 36; ++r)
    for (int c = 0; c < 48; ++c) ASSERT_EQ(tgt->ai_map[r][c], (c >= 1 && c <= 10) ? 1024 : 0) << c;
  // The capture is not cleared between the two calls, so this covers both of them.
  EXPECT_FALSE(kvltest::has_line("sky and plant"));
}

TEST_F(Csce20, AiMapDefaultWhenTheMapIsUnusable) {
  uint8_t cv = 0;
  // 1025 * 4 bytes cover the oversized shapes as well as 48 * 36 = 1728, so even a read of the
  // listed positive sizes would stay inside the buffer.
  std::vector<uint8_t> m(1025 * 4, 1);
  struct Case {
    int32_t en;
    const uint8_t* lm;
    const uint8_t* cvp;
    int32_t w, h;
  };
  // One condition is broken per row: a side above 1024, a negative side, a missing label map, a
  // missing cvmap_p, and the switch off. Each alone must lead to the default map.
  const Case cases[] = {
      {1, m.data(), &cv, 1025, 4}, {1, m.data(), &cv, 4, 1025}, {1, m.data(), &cv, -1, 4},
      {1, m.data(), &cv, 4, -1},   {1, nullptr, &cv, 48, 36},   {1, m.data(), nullptr, 48, 36},
      {0, m.data(), &cv, 48, 36},
  };
  for (const Case& c : cases) {
    aw()[1070] = c.en;
    seg->labelmap = c.lm;
    seg->cvmap_p = c.cvp;
    seg->ai_map_width = c.w;
    seg->ai_map_height = c.h;
    // 777 is a marker. If it is still there after the call, the ratio maps were not recomputed for
    // an unusable label map, so earlier ratios remain in the state.
    for (auto& p : st->aiseg_ratio_map)
      for (auto& row : p)
        for (int32_t& v : row) v = 777;
    kvltest::clear_lines();
    set_AI_TONE_values(cmn.get(), st.get(), &in, &out, &flow);
    for (int r = 0; r < 36; ++r)
      for (int cc = 0; cc < 48; ++cc) ASSERT_EQ(tgt->ai_map[r][cc], 64);
    EXPECT_EQ(st->aiseg_ratio_map[1][3][3], 777);
    EXPECT_TRUE(kvltest::has_line("48x36 map EN: "));
    EXPECT_TRUE(kvltest::has_line("AI Tone for LTF off. Default=64=AC1x, check if AImap size>1024"));
  }
}

TEST_F(Csce20, AiMapOfTheLargestLabelMap) {
  aw()[1070] = 1;
  uint8_t cv = 0;
  seg->cvmap_p = &cv;
  // 1024 is the largest side still accepted; 1025 gives the default map. Each of the 48 x 36 cells
  // covers about 607 pixels on average, yet a uniform map must still come out as exactly 2x, with
  // a ratio of 1024.
  std::vector<uint8_t> m(1024 * 1024, 1);
  seg->labelmap = m.data();
  seg->ai_map_width = 1024;
  seg->ai_map_height = 1024;
  set_AI_TONE_values(cmn.get(), st.get(), &in, &out, &flow);
  for (int r = 0; r < 36; ++r)
    for (int c = 0; c < 48; ++c) ASSERT_EQ(tgt->ai_map[r][c], 128);
  EXPECT_EQ(st->aiseg_ratio_map[1][20][20], 1024);
}

// ---- luma modulation Y values -----------------------------------------------

class Csce20Y : public Csce20 {
 protected:
  void SetUp() override {
    // The base setup has to run first, because it wires the pointers and installs the log capture
    // that the steps below rely on.
    Csce20::SetUp();
    for (int i = 0; i < 29; ++i) aw()[900 + i] = 1024;  // light-value adjustment 1x
    // With 1024 as 1x, the three bases are 1x, 2x and 0.5x, so each output equals the strength,
    // its double or its half.
    for (int i = 0; i < 9; ++i) {
      st->aice.KVL_D1A_LF_LUMA_MOD_Y_base[i] = 1024;
      st->aice.KVL_D1A_MRGAC_LUMA_MOD_POS_Y_base[i] = 2048;
      st->aice.KVL_D1A_MRGAC_LUMA_MOD_NEG_Y_base[i] = 512;
      // These knots use an 8-bit scale, while x_axis has 12 bits: knot 16 * (i + 1) matches
      // x_axis[i + 1] = 256 * (i + 1). Landing on axis points keeps interpolation out of the
      // expected values.
      tgt->KVL_D1A_LF_LUMA_MOD_X[i] = 16 * (i + 1);  // knots on x_axis[i + 1]
      tgt->KVL_D1A_MRGAC_LUMA_MOD_X[i] = 16 * (i + 1);
    }
    // Three adjoining tables: words 793..809 hold 17 strengths by Y (300..460), 810..814 five
    // range knots (100..500), and 815..899 five rows of 17 strengths. Every row is flat, so a
    // result in range mode depends on the row alone and not on Y.
    for (int k = 0; k < 17; ++k) aw()[793 + k] = 300 + 10 * k;
    for (int i = 0; i < 5; ++i) aw()[810 + i] = 100 * (i + 1);
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 17; ++k) aw()[815 + 17 * j + k] = 100 * (j + 1);
  }
};

TEST_F(Csce20Y, StrengthByYOnKnotsOfTheAxis) {
  // Word 792 selects where the strength comes from: 2 takes the table by Y, 1 the rows by dynamic
  // range.
  aw()[792] = 2;
  set_PACNACMOD_yaxis(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_TRUE(kvltest::has_line("CSCE contrast str By Y\n"));
  for (int k = 0; k < 17; ++k) EXPECT_EQ(tgt->x_axis[k], kA17[k]);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(tgt->KVL_D1A_LF_LUMA_MOD_Y[i], 310 + 10 * i) << i;  // s[i + 1], the smoothing keeps a ramp
    EXPECT_EQ(tgt->KVL_D1A_MRGAC_LUMA_MOD_POS_Y[i], 2 * (310 + 10 * i));
    EXPECT_EQ(tgt->KVL_D1A_MRGAC_LUMA_MOD_NEG_Y[i], (310 + 10 * i) / 2);
    // The debug maxima hold the bases 2048 and 512, not the values scaled by the strength.
    EXPECT_EQ(tgt->KVL_dbg_MRGAC_LUMA_MOD_Max_POS_Y[i], 2048);
    EXPECT_EQ(tgt->KVL_dbg_MRGAC_LUMA_MOD_Max_NEG_Y[i], 512);
  }
  // Knots at or below x_axis[0] and at or above x_axis[16]: the end strengths
  // s[0] = (300 * 300 + 100 * 310) / 400 and s[16] = (300 * 460 + 100 * 450) / 400.
  tgt->KVL_D1A_LF_LUMA_MOD_X[0] = 0;
  // 4095 divided by 16 and cut is 255, so 255 is the 8-bit counterpart of the last axis point.
  tgt->KVL_D1A_LF_LUMA_MOD_X[8] = 255;
  set_PACNACMOD_yaxis(cmn.get(), st.get(), &in, &out, &flow);
  // The end points are smoothed with weights 300 and 100. Integer division cuts the results:
  // 121000 / 400 = 302.5 gives 302, and 183000 / 400 = 457.5 gives 457.
  EXPECT_EQ(tgt->KVL_D1A_LF_LUMA_MOD_Y[0], (300 * 300 + 100 * 310) / 400);
  EXPECT_EQ(tgt->KVL_D1A_LF_LUMA_MOD_Y[8], (300 * 460 + 100 * 450) / 400);
}

TEST_F(Csce20Y, StrengthByDynamicRange) {
  aw()[792] = 1;
  struct Case {
    int32_t dr;
    const char* line;
    int32_t y;
  };
  // Ranges outside the knots 100..500 use the last row on both sides, so 50 gives 500 just as 600
  // does. Inside, the two neighbouring rows are blended: 250 lies halfway between 200 and 300 and
  // gives 250. A range exactly on the knot 100 takes that row in full.
  const Case cases[] = {
      {50, "dr:50 dr_l:500 dr_h:500 dr_idx_low:4 dr_idx_high:4", 500},
      {600, "dr:600 dr_l:500 dr_h:500 dr_idx_low:4 dr_idx_high:4", 500},
      {250, "dr:250 dr_l:200 dr_h:300 dr_idx_low:1 dr_idx_high:2", 250},
      {100, "dr:100 dr_l:100 dr_h:200 dr_idx_low:0 dr_idx_high:1", 100},
  };
  for (const Case& c : cases) {
    // set_PACNACMOD_yaxis reads DR from the state. In normal use csce20_set_cstms_info has stored
    // it there before, so the test plants it by hand.
    st->DR = c.dr;
    kvltest::clear_lines();
    set_PACNACMOD_yaxis(cmn.get(), st.get(), &in, &out, &flow);
    EXPECT_TRUE(kvltest::has_line(c.line)) << kvltest::dump_lines();
    EXPECT_EQ(tgt->KVL_D1A_LF_LUMA_MOD_Y[4], c.y);
  }
}

TEST_F(Csce20Y, ModeWordsZeroTheYValues) {
  aw()[792] = 2;
  // One mode word is set at a time, to show that either is enough to zero the Y values. The debug
  // maxima still carry the base.
  for (int which = 0; which < 2; ++which) {
    local->w[0] = which == 0 ? 1 : 0;
    prop->curve_global_mode = which == 1 ? 1 : 0;
    set_PACNACMOD_yaxis(cmn.get(), st.get(), &in, &out, &flow);
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(tgt->KVL_D1A_LF_LUMA_MOD_Y[i], 0);
      EXPECT_EQ(tgt->KVL_D1A_MRGAC_LUMA_MOD_POS_Y[i], 0);
      EXPECT_EQ(tgt->KVL_D1A_MRGAC_LUMA_MOD_NEG_Y[i], 0);
      EXPECT_EQ(tgt->KVL_dbg_MRGAC_LUMA_MOD_Max_POS_Y[i], 2048);
    }
  }
}

TEST_F(Csce20Y, LightValueIndicesOutsideTheTable) {
  aw()[792] = 2;
  for (int i = 0; i < 29; ++i) aw()[900 + i] = 100 + i;
  // The table has 29 entries, so 40 and -3 both lie outside it. Index 40 is held at 28, where the
  // entry is 100 + 28 = 128.
  mt->full_lv_idx_low = 40;
  mt->full_lv_idx_high = -3;
  set_PACNACMOD_yaxis(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_TRUE(kvltest::has_line("CSCE_LV_contrast_adj: 128\n"));  // LV[28], x at the first bin
}

// ---- dispatch --------------------------------------------------------------

TEST_F(Csce20, ReuseAndBypassLeaveEverything) {
  for (uint32_t fe : {3u, 4u}) {
    // Nonzero fill patterns make a stray write visible even if it stores zero. They differ between
    // the records, so a copy from one to the other would show as well.
    std::memset(tgt.get(), 0x3C, sizeof(*tgt));
    std::memset(st.get(), 0x5A, sizeof(*st));
    auto t0 = *tgt;
    auto s0 = *st;
    flow.flow_enum = fe;
    // The bottom-layer flag is set on purpose: flow values 3 and 4 must return before the flag has
    // any effect.
    flow.is_bottom_layer_calckvl = 1;
    kvllite_calc_csce20_target(cmn.get(), st.get(), &in, &out, &flow);
    EXPECT_EQ(std::memcmp(&t0, tgt.get(), sizeof(t0)), 0);
    EXPECT_EQ(std::memcmp(&s0, st.get(), sizeof(s0)), 0);
  }
}

// When layer one is also the bottom layer, the bottom-layer steps run and the layer-one steps do
// not. The markers 11, 99 and 7 are in fields that the layer-one steps would overwrite.
TEST_F(Csce20, BottomLayerOnLayerOneKeepsTheLayerOneFields) {
  aw()[1070] = 1;
  for (int i = 0; i < 9; ++i) tgt->KVL_D1A_LF_LUMA_MOD_Y[i] = 11;
  tgt->ai_map[3][3] = 99;
  tgt->x_axis[5] = 7;
  flow.scale_index = 1;
  flow.is_bottom_layer_calckvl = 1;
  kvllite_calc_csce20_target(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(tgt->KVL_D1A_LF_LUMA_MOD_Y[4], 11);
  EXPECT_EQ(tgt->ai_map[3][3], 99);
  EXPECT_EQ(tgt->x_axis[5], 7);
  EXPECT_TRUE(kvltest::has_line("call action_once() and action_per_layer()"));
  EXPECT_EQ(tgt->luma_act[0], 16);  // the bottom-layer steps ran
}

TEST_F(Csce20, LayerOneWritesYValuesAndTheMap) {
  flow.scale_index = 1;
  kvllite_calc_csce20_target(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_TRUE(kvltest::has_line("call action_per_layer() & f1_only()"));
  // The map switch is off here, so 64 is the default map being written over the zeroed target.
  EXPECT_EQ(tgt->ai_map[0][0], 64);
  EXPECT_EQ(tgt->x_axis[16], 4095);
  // Without the local normal result the Y values are skipped, the map still runs.
  in.in_local_normal = nullptr;
  // Both fields get the marker 1 before the second call, so a skipped step and a step that ran can
  // be told apart.
  tgt->x_axis[16] = 1;
  tgt->ai_map[0][0] = 1;
  kvllite_calc_csce20_target(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(tgt->x_axis[16], 1);
  EXPECT_EQ(tgt->ai_map[0][0], 64);
  flow.scale_index = 3;
  kvltest::clear_lines();
  kvllite_calc_csce20_target(cmn.get(), st.get(), &in, &out, &flow);
  // The needle repeats the spelling of the log text and has to change together with it.
  EXPECT_TRUE(kvltest::has_line("sclae_index: 3, is_bottom_layer_calckvl: 0, call action_per_layer()"));
}

// The order matters because steps feed each other: set_PACNACMOD_xaxis, for example, reads the
// appro_curve_y that an earlier step has filled. Each needle is a piece of text logged by one
// step.
TEST_F(Csce20, BottomLayerRunsTheSubStepsInOrder) {
  flow.is_bottom_layer_calckvl = 1;
  kvllite_calc_csce20_target(cmn.get(), st.get(), &in, &out, &flow);
  const char* order[] = {"FGT: ",          "ltm_x_33:",           "appro_curve_y[0:9]", "[set_PACNACMOD_xaxis] gtm_curve",
                         "var_mod_x",      "ai_gain_mrg db",      "luma_act:",          "Output PBC YUV Range2",
                         "x_diff_value",   "gct:",                "LUT_EXP_NEG[119:128]", "var_lut_x",
                         "dl acgn:"};
  const auto ls = kvltest::lines();
  // pos moves forward and is not advanced past a match. Two needles may therefore meet in one
  // line, but a needle that appears only before its predecessor is not found and the test stops.
  size_t pos = 0;
  for (const char* needle : order) {
    while (pos < ls.size() && ls[pos].text.find(needle) == std::string::npos) ++pos;
    ASSERT_LT(pos, ls.size()) << needle;
  }
}

// ---- frame-wide register values ------------------------------------------------

TEST_F(Csce20, IltmReciprocalsAndLogValues) {
  // A constant step of 150 gives the same reciprocal, 1048575 / 150 = 6990, for the 23 real
  // intervals. The state axis has 33 knots, so the last input knot 150 * 23 = 3450 is repeated up
  // to index 32, and the empty intervals 23..31 take the largest reciprocal.
  for (int i = 0; i < 24; ++i) {
    dwg->iltm_curve_x[i] = 150 * i;
    dwg->iltm_curve_y[i] = 170 * i;
  }
  // Zero has no logarithm; the log value for this knot must come out as 0.
  dwg->iltm_curve_y[1] = 0;
  dwg->iltm_curve_y[23] = 4095;
  csce20_set_cstms_info(cmn.get(), st.get(), &in, &out, &flow);
  for (int k = 0; k < 23; ++k) EXPECT_EQ(st->iltm_x_33_inv_itv[k], 1048575 / 150) << k;
  for (int k = 23; k < 32; ++k) EXPECT_EQ(st->iltm_x_33_inv_itv[k], 1048575) << k;
  EXPECT_EQ(st->iltm_y_33_log[1], 0);
  EXPECT_EQ(st->iltm_y_33_log[32], 2193);
  EXPECT_EQ(st->iltm_x_33[32], 3450);
  EXPECT_EQ(tgt->appro_curve_y[0], 0);  // first knot (0, 0)
  // Equal neighbouring knots: the largest reciprocal, no division by zero.
  dwg->iltm_curve_x[6] = dwg->iltm_curve_x[5];
  csce20_set_cstms_info(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(st->iltm_x_33_inv_itv[5], 1048575);
}

TEST_F(Csce20, TransferCurveEndsAtTheLastKnot) {
  csce20_set_cstms_info(cmn.get(), st.get(), &in, &out, &flow);  // last knot (4095, 4095)
  EXPECT_EQ(tgt->appro_curve_y[0], 0);
  EXPECT_EQ(tgt->appro_curve_y[256], 1023);
  for (int j = 1; j < 257; ++j) EXPECT_GE(tgt->appro_curve_y[j], tgt->appro_curve_y[j - 1]) << j;
  EXPECT_EQ(kvllite_csce20_srgb10(4095), 1023);
  EXPECT_EQ(kvllite_csce20_srgb10(0), 0);
  // 12 / 4095 = 0.00293 lies below the sRGB switch point of 0.0031308, so the linear part applies.
  // The result 38.73 is rounded to 39.
  EXPECT_EQ(kvllite_csce20_srgb10(12), 39);  // linear branch: 12.92 * 12 / 4095 * 1023
}

TEST_F(Csce20, NoDwgResultKeepsThePreviousAxes) {
  // The first call fills the axes from a valid result, so there is something to keep when the
  // second call finds no DWG input.
  csce20_set_cstms_info(cmn.get(), st.get(), &in, &out, &flow);
  const int32_t curve_mid = tgt->appro_curve_y[128];
  const int32_t x10 = st->iltm_x_33[10];
  in.in_dwg = nullptr;
  kvltest::clear_lines();
  csce20_set_cstms_info(cmn.get(), st.get(), &in, &out, &flow);
  // Without a DWG result these scalars fall back to fixed defaults, whereas the curve and the axes
  // keep their earlier values. The two groups are treated differently on purpose in the checks
  // below.
  EXPECT_EQ(st->FGT, 4095);
  EXPECT_EQ(st->BGT, 4095);
  EXPECT_EQ(st->FGT_BGT_AVG, 4095);
  EXPECT_EQ(st->DR, 1024);
  EXPECT_TRUE(kvltest::has_line("in_dwg is null, set default."));
  EXPECT_TRUE(kvltest::has_line("FGT: 4095, BGT: 4095, FGT_BGT_AVG: 4095 DR: 1024"));
  EXPECT_EQ(tgt->appro_curve_y[128], curve_mid);
  EXPECT_EQ(st->iltm_x_33[10], x10);
}

TEST_F(Csce20, DegenerateEndPointGivesZeroLogs) {
  for (int32_t gct : {0, -5}) {
    // Index 23 is the end point by which the logs are scaled, so zero or a negative value leaves
    // no usable scale. The precision word is zero in this test too, and either condition alone
    // drives the exp tables to their end values.
    dwg->iltm_curve_y[23] = gct;
    csce20_set_cstms_info(cmn.get(), st.get(), &in, &out, &flow);
    for (int k = 0; k < 33; ++k) ASSERT_EQ(st->iltm_y_33_log[k], 0);
    for (int j = 0; j < 257; ++j) ASSERT_EQ(tgt->appro_curve_y[j], 0);
    for (int j = 0; j < 129; ++j) {
      ASSERT_EQ(tgt->LUT_EXP_NEG[j], 1);
      ASSERT_EQ(tgt->LUT_EXP_POS[j], 1048575);
    }
  }
  // The second argument is the value and the third the top of the range: a value below zero gives
  // 0, and a value equal to the top gives the full scale of 1023.
  EXPECT_EQ(kvllite_csce20_log_scale(1023, -1, 4095), 0);
  EXPECT_EQ(kvllite_csce20_log_scale(1023, 4095, 4095), 1023);
}

// ---- luma-modulation axes and luma activity --------------------------------------------

TEST_F(Csce20, IdentityCaeAxes) {
  csce20_set_cstms_info(cmn.get(), st.get(), &in, &out, &flow);
  const int32_t mx[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
  const int32_t lf[9] = {64, 83, 102, 121, 140, 159, 178, 197, 216};
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(tgt->KVL_D1A_MRGAC_LUMA_MOD_X[k], mx[k]);
    EXPECT_EQ(tgt->KVL_D1A_MRGAC2_LUMA_MOD_X[k], mx[k]);
    EXPECT_EQ(tgt->KVL_D1A_MRGAC3_LUMA_MOD_X[k], mx[k]);
    EXPECT_EQ(tgt->KVL_D1A_LF_LUMA_MOD_X[k], lf[k]);
  }
  // Reciprocals are 16384 over the interval, with half the interval added before the division. An
  // interval of 32 gives 512, the last one of 255 - 224 = 31 gives 16399 / 31 = 529, and the LF
  // step of 19 gives 16393 / 19 = 862.
  for (int k = 0; k < 8; ++k) {
    const int32_t itv = k < 7 ? 512 : 529;
    EXPECT_EQ(tgt->KVL_D1A_MRGAC_LUMA_MOD_X_INV_ITV[k], itv);
    EXPECT_EQ(tgt->KVL_D1A_MRGAC2_LUMA_MOD_X_INV_ITV[k], itv);
    EXPECT_EQ(tgt->KVL_D1A_MRGAC3_LUMA_MOD_X_INV_ITV[k], itv);
    EXPECT_EQ(tgt->KVL_D1A_LF_LUMA_MOD_X_INV_ITV[k], 862);
  }
  for (int k = 0; k < 17; ++k) EXPECT_EQ(tgt->luma_act[k], 16);
}

TEST_F(Csce20, ReciprocalIntervalRule) {
  const int32_t x[5] = {0, 10, 10, 5, 8};
  int32_t o[4];
  // 4096 replaces the result for a zero interval and is not an upper limit, since the interval 3
  // gives 5461. A falling pair of knots keeps its sign.
  kvllite_csce20_recip_itv(x, 5, 16384, 4096, o);
  EXPECT_EQ(o[0], 1638);   // (16384 + 5) / 10
  EXPECT_EQ(o[1], 4096);   // zero interval
  EXPECT_EQ(o[2], -3277);  // -(16384 + 2) / 5
  EXPECT_EQ(o[3], 5461);   // (16384 + 1) / 3
  const int32_t ux[3] = {0, 100, 200};
  const int32_t vy[3] = {0, 1000, 2000};
  // Inputs beyond either end take the end value. Between knots the lookup is linear: 150 lies
  // halfway from 100 to 200 and gives 1500.
  EXPECT_EQ(kvllite_csce20_inv_lookup(ux, vy, 3, -5), 0);
  EXPECT_EQ(kvllite_csce20_inv_lookup(ux, vy, 3, 250), 2000);
  EXPECT_EQ(kvllite_csce20_inv_lookup(ux, vy, 3, 150), 1500);
  EXPECT_EQ(kvllite_csce20_inv_lookup(ux, vy, 3, 100), 1000);
}

TEST_F(Csce20, FlatTransferCurveGivesEqualVarKnots) {
  // The curve is planted directly, without running the bottom-layer step that normally writes it.
  // A flat curve has no slope to invert, so the knots collapse to 0 and the reciprocals take the
  // zero-interval value 4096.
  for (int j = 0; j < 257; ++j) tgt->appro_curve_y[j] = 1023;
  set_PACNACMOD_xaxis(cmn.get(), st.get(), &in, &out, &flow);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(tgt->KVL_D1A_VAR_FN_LUMA_MOD_X[k], 0);
    EXPECT_EQ(tgt->KVL_D1A_VAR_FN_LUMA_MOD_Y[k], 0);  // every slope denominator 0
  }
  for (int k = 0; k < 8; ++k) EXPECT_EQ(tgt->KVL_D1A_VAR_FN_LUMA_MOD_X_INV_ITV[k], 4096);
}

TEST_F(Csce20, LumaActivityWithASmallPipe) {
  // The axis ends at 170 * 23 = 3910, below max_x. Intervals that shrink to zero must be reported
  // and bypassed, not divided by, and the activity stays at 16.
  for (int i = 0; i < 24; ++i) pipe->ltm_x_axis[i] = i * 170;
  pipe->max_x = 4000;
  set_luma_act(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_GE(kvltest::count_lines("Warning! dynamic_interval in set_luma_act is 0!!!!!!!"), 15);
  EXPECT_GE(kvltest::count_lines("S= 48"), kvltest::count_lines("Warning! dynamic_interval"));
  for (int k = 0; k < 17; ++k) EXPECT_EQ(tgt->luma_act[k], 16);
  // The ends of the range for max_x: the sums built on it must neither overflow nor change the
  // result.
  for (int32_t mx : {-1, 0x7FFFFFFF}) {
    pipe->max_x = mx;
    set_luma_act(cmn.get(), st.get(), &in, &out, &flow);
    EXPECT_EQ(tgt->luma_act[3], 16);
  }
}

// ---- exp tables ------------------------------------------------------------

TEST_F(Csce20, ExpMultipliersOfTheFixedAxis) {
  csce20_set_cstms_info(cmn.get(), st.get(), &in, &out, &flow);
  // Read as 65536 / interval, these multipliers stand for intervals 64, 64, 64, 128 and so on up
  // to 1024. Added up they give 3776, which is the last knot checked below.
  const int32_t want[16] = {1024, 1024, 1024, 512, 1024, 512, 1024, 512, 512, 512, 256, 256, 256, 128, 128, 64};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(tgt->x_diff_value[k], want[k]);
  EXPECT_EQ(tgt->lut_exp_x[16], 3776);
  EXPECT_EQ(tgt->lut_exp_y[0], 1023);
}

TEST_F(Csce20, ExpTables) {
  // Sets by hand the four inputs that set_ac2g reads: the end point, the log ratio, gma and
  // precision.
  st->iltm_y_33[32] = 4095;
  st->log_norm_ratio = 1.0;
  st->aice.gma = 1000;
  st->aice.precision = 1;
  set_ac2g(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(tgt->LUT_EXP_NEG[0], 4096);
  EXPECT_EQ(tgt->LUT_EXP_POS[0], 4096);
  // The two tables are reciprocal to each other at a scale of 4096 for 1x: 4096 * 4096 / 2435 =
  // 6890, and 4096 * 4096 / 1448 = 11586.
  EXPECT_EQ(tgt->LUT_EXP_NEG[16], 2435);
  EXPECT_EQ(tgt->LUT_EXP_POS[16], 6890);
  EXPECT_EQ(tgt->LUT_EXP_NEG[32], 1448);
  EXPECT_EQ(tgt->LUT_EXP_POS[32], 11586);
  EXPECT_EQ(tgt->LUT_EXP_NEG[128], 1);
  EXPECT_EQ(tgt->LUT_EXP_POS[128], 1048575);
  for (int j = 1; j < 129; ++j) {
    EXPECT_LE(tgt->LUT_EXP_NEG[j], tgt->LUT_EXP_NEG[j - 1]);
    EXPECT_GE(tgt->LUT_EXP_POS[j], tgt->LUT_EXP_POS[j - 1]);
    // 4096 * 4096 / 16 is 1048576, one above the 20-bit maximum, so from NEG = 16 downwards POS is
    // held at 1048575.
    if (tgt->LUT_EXP_NEG[j] <= 16) {
      EXPECT_EQ(tgt->LUT_EXP_POS[j], 1048575) << j;
    }
  }
  // Precision stretches the index: entry 64 at precision 4 is the same point as entry 16 at
  // precision 1, so both give 2435 and 6890.
  st->aice.precision = 4;
  set_ac2g(cmn.get(), st.get(), &in, &out, &flow);
  EXPECT_EQ(tgt->LUT_EXP_NEG[64], 2435);
  EXPECT_EQ(tgt->LUT_EXP_POS[64], 6890);
  EXPECT_TRUE(kvltest::has_line("gct:4095, log_gct:12288"));
}

TEST_F(Csce20, ExpTablesFollowEveryChangeOfTheirParameters) {
  // Back and forth between parameter sets (each one word apart): every call
  // gives the tables of its own parameters, whatever came before.
  struct Case {
    int32_t gct, precision, gma;
    double ratio;
  };
  // Cases 0, 2 and 7 are the same set. The others differ from it in one parameter, so tables kept
  // from an earlier call would show up in either direction.
  const Case cases[] = {{4095, 1, 1000, 1.0}, {4095, 4, 1000, 1.0}, {4095, 1, 1000, 1.0}, {4095, 1, 1000, 0.5},
                        {4095, 1, 1200, 1.0}, {2047, 1, 1000, 1.0}, {0, 1, 1000, 1.0},   {4095, 1, 1000, 1.0}};
  int32_t first_neg[129], first_pos[129];
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    st->iltm_y_33[32] = c.gct;
    st->log_norm_ratio = c.ratio;
    st->aice.gma = c.gma;
    st->aice.precision = c.precision;
    set_ac2g(cmn.get(), st.get(), &in, &out, &flow);
    if (i == 0) {
      std::memcpy(first_neg, tgt->LUT_EXP_NEG, sizeof first_neg);
      std::memcpy(first_pos, tgt->LUT_EXP_POS, sizeof first_pos);
      continue;
    }
    const bool same = c.gct == cases[0].gct && c.precision == cases[0].precision && c.gma == cases[0].gma &&
                      c.ratio == cases[0].ratio;
    const bool neg_equal = std::memcmp(first_neg, tgt->LUT_EXP_NEG, sizeof first_neg) == 0;
    const bool pos_equal = std::memcmp(first_pos, tgt->LUT_EXP_POS, sizeof first_pos) == 0;
    // Checks both ways: equal parameters must restore the first tables bit for bit, and changed
    // parameters must give different ones.
    EXPECT_EQ(neg_equal && pos_equal, same) << "case " << i;
  }
  // The value at one knot, worked as in ExpTables: precision 1 again after 0.
  EXPECT_EQ(tgt->LUT_EXP_NEG[16], 2435);
  EXPECT_EQ(tgt->LUT_EXP_POS[16], 6890);
}

TEST_F(Csce20, ExpTablesOfDegenerateTuning) {
  struct Case {
    int32_t gct, precision, gma;
  };
  const Case cases[] = {{4095, 0, 1000}, {4095, -1, 1000}, {0, 1, 1000}, {-5, 1, 1000}, {4095, 1, -1000}};
  for (const Case& c : cases) {
    st->iltm_y_33[32] = c.gct;
    st->log_norm_ratio = 1.0;
    st->aice.gma = c.gma;
    st->aice.precision = c.precision;
    set_ac2g(cmn.get(), st.get(), &in, &out, &flow);
    for (int j = 0; j < 129; ++j) {
      ASSERT_GE(tgt->LUT_EXP_NEG[j], 1);
      ASSERT_LE(tgt->LUT_EXP_NEG[j], 4096);
      ASSERT_GE(tgt->LUT_EXP_POS[j], 0);
      ASSERT_LE(tgt->LUT_EXP_POS[j], 1048575);
      // Zero precision or an end point at or below zero has one exact result. Negative precision
      // and negative gma are only required to stay within the bounds above.
      if (c.precision == 0 || c.gct <= 0) {
        ASSERT_EQ(tgt->LUT_EXP_NEG[j], 1);
        ASSERT_EQ(tgt->LUT_EXP_POS[j], 1048575);
      }
    }
  }
}

// Records restored from a dump may hold any word: the bottom-layer and
// layer-1 steps stay defined at the ends of the 32-bit range.
TEST_F(Csce20, ExtremeRestoredRecords) {
  // Neighbours at opposite ends differ by 4294967295, which does not fit in 32 bits, so plain int
  // subtraction would overflow. The pattern by thirds also puts equal values side by side (indices
  // 2 and 3), which covers zero intervals.
  for (int i = 0; i < 24; ++i) {
    dwg->iltm_curve_x[i] = (i % 3 == 1) ? INT32_MAX : INT32_MIN;
    dwg->iltm_curve_y[i] = (i % 2) ? INT32_MAX : INT32_MIN;
  }
  for (int i = 0; i < 17; ++i) cae->cae_curve_fg[i] = (i % 2) ? INT32_MAX : INT32_MIN;
  for (int i = 0; i < 24; ++i) pipe->ltm_x_axis[i] = (i % 2) ? INT32_MAX : INT32_MIN;
  pipe->max_x = INT32_MAX;
  for (int k = 0; k < 1169; ++k) aw()[k] = (k % 2) ? INT32_MAX : INT32_MIN;
  flow.is_bottom_layer_calckvl = 1;
  for (uint32_t wfn : {160u, 5000u, 0x80000000u}) {  // LTF tables interpolated between extreme entries
    crop->kvl_width_fn = wfn;
    kvllite_calc_csce20_target(cmn.get(), st.get(), &in, &out, &flow);
  }
  for (int k = 0; k < 129; ++k) {
    ASSERT_GE(tgt->LUT_EXP_NEG[k], 1);
    ASSERT_LE(tgt->LUT_EXP_POS[k], 1048575);
  }
  // Layer 1 on a restored target and state.
  int32_t* tw = reinterpret_cast<int32_t*>(tgt.get());
  // Writes the target as 2849 raw words. The count has to stay within the size of the record, or
  // the loop runs past the allocation.
  for (int i = 0; i < 2849; ++i) tw[i] = (i % 2) ? INT32_MAX : INT32_MIN;
  for (int i = 0; i < 129; ++i) ln->byY_lookup_curve[i] = (i % 2) ? INT32_MAX : INT32_MIN;
  st->DR = INT32_MIN;
  flow.is_bottom_layer_calckvl = 0;
  flow.scale_index = 1;
  kvllite_calc_csce20_target(cmn.get(), st.get(), &in, &out, &flow);
  for (int r = 0; r < 36; ++r)
    for (int c = 0; c < 48; ++c) ASSERT_EQ(tgt->ai_map[r][c], 64);  // no label map
}

}  // namespace
