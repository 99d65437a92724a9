/*
 * Checks the register image fill for osprey and merlin, the gain records written beside it, the
 * precheck pass and the tone tables. FillCase builds the input records as raw word buffers and
 * runs the calculation on an image that starts on a known pattern, so an expected word shows both
 * the written fields and the bits left over. The slot's state lives as long as its case, so a
 * second run starts from what the first one left. Tests that capture log lines install a hook that
 * outlives the case and must be reset before they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/log_encode.h"
#include "regout/ctrl_gain.h"
#include "regout/dwg_fill.h"
#include "regout/pre_fills.h"
#include "regout/rac_fill.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout/tone_luts.h"
#include "regout_fixture.h"

namespace {

using kvltest::Cmn;
using kvltest::Image;
using kvltest::Words;

// An id without a row of its own, here 0 and 0x1234, gets the osprey row instead of an error, so
// callers can use the result without checking it.
TEST(KvlImage, ChipRowsAndUnknownIds) {
  EXPECT_EQ(kvllite_kvl_chip_row(KVLLITE_CHIP_ID_KESTREL).image_words, 1365);
  EXPECT_EQ(kvllite_kvl_chip_row(KVLLITE_CHIP_ID_MERLIN).image_words, 9409);
  EXPECT_EQ(kvllite_kvl_chip_row(KVLLITE_CHIP_ID_HARRIER).image_words, 9409);
  for (uint32_t id : {0u, 0x1234u, KVLLITE_CHIP_ID_OSPREY}) {
    EXPECT_EQ(kvllite_kvl_chip_row(id).chip, KVLLITE_KVL_CHIP_OSPREY);
    EXPECT_EQ(kvllite_kvl_chip_row(id).image_words, 1563);
  }
  // A dump frame copies more of the osprey image than the body writes: the
  // host buffer has to hold the larger of the two.
  EXPECT_GT(KVLLITE_KVL_DUMP_COPY_BYTES / 4, kvllite_kvl_chip_row(0).image_words);
}

// Each minimum the host allocates by has to be at least the number of words the matching fill
// writes; if an image grows without its minimum, the fill would run past the host buffer.
TEST(KvlImage, HostContractHoldsWhatTheFillsWrite) {
  EXPECT_GE(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_KESTREL, kvllite_kvl_chip_row(KVLLITE_CHIP_ID_KESTREL).image_words);
  EXPECT_GE(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN, kvllite_kvl_chip_row(KVLLITE_CHIP_ID_MERLIN).image_words);
  EXPECT_GE(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_HARRIER, kvllite_kvl_chip_row(KVLLITE_CHIP_ID_HARRIER).image_words);
  EXPECT_GE(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_OSPREY, kvllite_kvl_chip_row(KVLLITE_CHIP_ID_OSPREY).image_words);
  // The minimum counts words and the dump copy counts bytes, hence the factor 4. For osprey this
  // is the tighter bound, because the dump copy is larger than the image body.
  EXPECT_GE(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_OSPREY * 4u, KVLLITE_KVL_DUMP_COPY_BYTES);
  EXPECT_GE(KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN, KVLLITE_DWG_IMAGE_WORDS);
  EXPECT_GE(KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_HARRIER, KVLLITE_DWG_IMAGE_WORDS);
  EXPECT_GE(KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_OSPREY, KVLLITE_DWG_IMAGE_WORDS_OSPREY);
  EXPECT_GE(KVLLITE_IF4_RAC_IMAGE_MIN_WORDS, KVLLITE_RAC_IMAGE_WORDS);
  EXPECT_GE(KVLLITE_IF4_PRE_IMAGE_MIN_WORDS, KVLLITE_CSMCPRE_IMAGE_WORDS);
  EXPECT_GE(KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_HARRIER, KVLLITE_CSKVLPRE_IMAGE_WORDS);
  EXPECT_GE(KVLLITE_IF4_SMPRE_IMAGE_MIN_WORDS, KVLLITE_SMPRE_IMAGE_WORDS);
}

// The in and out records point at members of the same object, so a copied FillCase would still
// read and write the original's buffers. Construct one per case and do not copy it.
struct FillCase {
  Cmn c;
  // The sizes are bytes while the indices used below count 32-bit words: 24160 bytes are 6040
  // words, so the highest stat index set here, 5824, fits.
  Words stat{24160}, ls{24524}, pipe{5124}, cae{2728}, normal{34140};
  kvllite_kvl_fill_slot_t slot{};
  kvllite_kvl_fill_in_t in{};
  kvllite_reg_out_t reg{};
  kvllite_ctrl_gain_t gain{};
  kvllite_cust_gain_t cust{};
  uint32_t kvl_gain = 0;
  // Positional initialisers: the order has to follow the field order of the record, with the image
  // descriptor first and then the three gain outputs.
  kvllite_kvl_fill_out_t out{&reg, &gain, &cust, &kvl_gain};
  kvllite_flow_info_t flow;

  explicit FillCase(uint32_t chip, int32_t s = 0, int32_t t = 5) : c(chip), flow(kvltest::make_flow(s, t)) {
    pipe[94] = 2000;
    pipe[95] = 1000;
    pipe[97] = 2000;
    pipe[98] = 1000;
    pipe[119] = 4095;
    // This is the value the tests expect back as kvl_gain, 1300.
    normal[7563] = 1300;
    // The knot count and the knots belong together: 17 points at 0, 256, ... 3840, with the last
    // at 4095 because 4096 would leave the 12-bit range.
    stat[5804] = 17;
    for (int i = 0; i < 17; ++i) stat[5808 + i] = i == 16 ? 4095 : 256 * i;
    in.in_stat = stat.as<kvllite_prepro_stat_t>();
    in.in_local_stat = ls.as<kvllite_local_stat_t>();
    in.in_pipe = pipe.as<kvllite_prepro_pipe_t>();
    in.in_cae = cae.as<kvllite_cae_out_t>();
    in.in_local_normal[0] = normal.as<kvllite_local_normal_out_t>();
  }
  // A null img gives a descriptor whose image pointer is null, which differs from having no
  // descriptor; for the latter a test clears out.reg_out itself.
  void run(Image* img) {
    reg.reg = img != nullptr ? img->data() : nullptr;
    kvllite_if4_kvl_calc(&c.cmn, &slot.state, &slot.precheck, &in, &out, &flow);
  }
};

// Layer 3 of 5 takes the small block. The prefill makes partial writes readable: 1537 keeps its
// top byte 0xA5 and takes the bytes 0x10, 0x30 and 0x70 below it, 1558 loses only bit 29 (0xA5 to
// 0x85) and 1509 loses only bit 31 (0xA5 to 0x25).
TEST(KvlFill, OspreySmallBlockWords) {
  FillCase f(KVLLITE_CHIP_ID_OSPREY, 3, 5);
  // Nonzero presets tell clearing from skipping: the small block zeroes the output curve, but the
  // custom gain and kvl_gain must keep 5 and 9.
  for (int32_t& p : f.gain.output_curve) p = 77;
  f.cust.mid_gain_lnr = 5;
  f.kvl_gain = 9;
  Image a(1563, 0xA5A5A5A5u);
  f.run(&a);
  EXPECT_TRUE(a.canary_intact());
  EXPECT_EQ(f.reg.mux, 1u);
  EXPECT_EQ(a[1537], 0xA5103070u);
  EXPECT_EQ(a[1538], 0xA807A510u);
  EXPECT_EQ(a[1558], 0x85A5A5A5u);
  EXPECT_EQ(a[1509], 0x25A5A5A5u);
  EXPECT_EQ(a[1535], 0x0A141E28u);
  EXPECT_EQ(a[0], 0xA5A5A5A5u) << "no block count on the small layers";
  for (int32_t p : f.gain.output_curve) EXPECT_EQ(p, 0);
  EXPECT_EQ(f.cust.mid_gain_lnr, 5u);
  EXPECT_EQ(f.kvl_gain, 9u);
}

// In the rows with T from 3 to 7 and s below T the result follows the distance to the bottom
// layer: T-3 sets both bits, as in (5, 2), T-2 sets only bit 9, as in (5, 3), and T-1 sets none,
// as in (5, 4). The last three rows pin combinations outside that pattern, such as 9 scales or a
// layer index not below the scale count.
TEST(KvlFill, OspreySmallEnableBitsByPyramid) {
  // T, s -> bits 9 (LME) and 8 (MRG) of word 1396 set on a zero word.
  struct Case {
    int t, s;
    uint32_t bits;
  } cases[] = {{3, 2, 0},     {4, 2, 0x200}, {4, 3, 0},     {5, 2, 0x300}, {5, 3, 0x200}, {5, 4, 0},
               {6, 3, 0x300}, {6, 4, 0x200}, {7, 4, 0x300}, {7, 5, 0x200}, {9, 2, 0x200}, {2, 2, 0x200},
               {0, 3, 0}};
  for (const Case& k : cases) {
    for (uint32_t chip : {0u, 0x1234u, KVLLITE_CHIP_ID_OSPREY}) {
      FillCase f(chip, k.s, k.t);
      Image a(1563, 0);
      f.run(&a);
      EXPECT_EQ(a[1396], k.bits) << k.t << " " << k.s;
    }
  }
  // The table gives no bits for layer 4 of 5, so the preset 0x300 can survive only if the word is
  // merged into and never cleared.
  FillCase f(KVLLITE_CHIP_ID_OSPREY, 4, 5);
  Image a(1563, 0x300u);
  f.run(&a);
  EXPECT_EQ(a[1396], 0x300u) << "set bits stay set";
}

// Covers the two ways an image can be absent, a descriptor without a buffer and no descriptor at
// all. Neither may stop the gain outputs.
TEST(KvlFill, NullDescriptorAndNullImageStillFillTheGains) {
  kvltest::capture_logs();
  FillCase f(KVLLITE_CHIP_ID_MERLIN, 1, 5);
  f.run(nullptr);
  EXPECT_TRUE(kvltest::has_line("out null kvl"));
  EXPECT_EQ(f.reg.mux, 1u);
  EXPECT_EQ(f.kvl_gain, 1300u);
  EXPECT_EQ(f.cust.mid_gain_lnr, 1024u);  // equal tone and threshold: ratio 1
  f.out.reg_out = nullptr;
  // Cleared so that the 1300 below has to come from the second run and not from the first.
  f.kvl_gain = 0;
  f.run(nullptr);
  EXPECT_EQ(f.kvl_gain, 1300u);
  kvllite_log_reset();
}

TEST(KvlFill, FlowScaleWinsAndSmallLayersOwnOnlyTheirWords) {
  // The record's scale index is only logged: the flow's 3 takes the small block.
  FillCase f(KVLLITE_CHIP_ID_OSPREY, 3, 5);
  f.in.scale_index = 0;
  Image a(1563, 0xA5A5A5A5u), b(1563, 0x5A5A5A5Au);
  f.run(&a);
  f.run(&b);
  // The two images start on complementary patterns, so a bit that agrees in both was written and a
  // bit that differs was left alone. The mask holds a 1 for each written bit.
  const auto m = kvltest::written_mask(a, b);
  for (size_t w = 0; w < 1563; ++w) {
    const bool named = w == 1396 || w == 1509 || (w >= 1535 && w <= 1558);
    if (!named) {
      EXPECT_EQ(m[w], 0u) << w;
    }
  }
  EXPECT_EQ(m[1509], 0x80000000u);
  // Agrees with the small block test, where the top byte of this word kept its prefill.
  EXPECT_EQ(m[1537], 0x00FFFFFFu);
  // Merlin small layers: word 0 and the common group only, never the curves.
  FillCase g(KVLLITE_CHIP_ID_MERLIN, 3, 7);
  Words target(11396);
  g.in.in_csce20_target = target.as<kvllite_csce20_target_t>();
  Image c(9409, 0xA5A5A5A5u), d(9409, 0x5A5A5A5Au);
  g.run(&c);
  g.run(&d);
  EXPECT_TRUE(c.canary_intact() && d.canary_intact());
  const auto n = kvltest::written_mask(c, d);
  // These two loops cover words 1 to 1440 and 9215 to 9408. The words between them may be written
  // by the common group and are not checked here.
  for (size_t w = 1; w < 1441; ++w) EXPECT_EQ(n[w], 0u) << w;
  for (size_t w = 9215; w < 9409; ++w) EXPECT_EQ(n[w], 0u) << w;
  // Only the two four-bit fields at bits 0 and 16 are owned, so the rest of word 0 must pass
  // through unchanged.
  EXPECT_EQ(n[0], 0x000F000Fu);
  for (int32_t p : g.gain.output_curve) EXPECT_EQ(p, 0);
}

// An absent input suppresses only the outputs computed from it. Without the CAE record the custom
// gain and the gain record keep their presets 3 and 7, while kvl_gain, which does not depend on
// it, is still written.
TEST(KvlFill, MissingInputsSkipTheirOutputs) {
  FillCase f(KVLLITE_CHIP_ID_OSPREY, 1);
  f.in.in_cae = nullptr;
  f.cust.mid_gain_lnr = 3;
  f.gain.gain_hdr[0] = 7;
  Image a(1563, 0);
  f.run(&a);
  EXPECT_EQ(f.cust.mid_gain_lnr, 3u) << "no custom gain without the CAE output";
  EXPECT_EQ(f.gain.gain_hdr[0], 7u);
  EXPECT_EQ(f.kvl_gain, 1300u) << "kvl_gain still written";
  // From here the input is complete and the three gain outputs are absent instead; the check is
  // that the run returns without writing through a null pointer.
  f.out.cust_gain = nullptr;
  f.out.kvl_gain = nullptr;
  f.out.ctrl_gain = nullptr;
  f.in.in_cae = f.cae.as<kvllite_cae_out_t>();
  f.run(&a);  // absent outputs are skipped
  SUCCEED();
}

// Calls the gain step directly, without the image fill, to reach its fallbacks. Gains are in units
// of 1024, so 1024 means a factor of 1.
TEST(KvlFill, CustomGainModes) {
  kvltest::capture_logs();
  {  // CAE MT, pipe invalid: last frame (0, 1100) falls back to 1024/1024.
    FillCase f(KVLLITE_CHIP_ID_OSPREY, 1);
    f.flow.is_pipe_invalid = 1;
    // With the pipe invalid, the output record doubles as last frame's value, so the presets are
    // inputs here. One zero gain spoils the pair: the usable 1100 is dropped together with the 0.
    f.cust.mid_gain_lnr = 0;
    f.cust.dark_gain_lnr = 1100;
    fill_out_gain1(&f.c.cmn, &f.in, &f.out, &f.flow);
    EXPECT_EQ(f.cust.mid_gain_lnr, 1024u);
    EXPECT_EQ(f.cust.dark_gain_lnr, 1024u);
    EXPECT_TRUE(kvltest::has_line("CUST_GAIN using last frame"));
    EXPECT_TRUE(kvltest::has_line("CUST_GAIN 0, fallback to linear"));
  }
  {  // KVL MT: q(y, x), anchor x 0 gives 0; the force word gives 1024/1024.
    FillCase f(KVLLITE_CHIP_ID_OSPREY, 1);
    // This flow word selects the KVL mode and w[28] below forces the linear result. The anchors
    // are x = 0, y = 500 for dark and x = 1000, y = 1500 for mid. Mid gives 1500 / 1000 x 1024 =
    // 1536, and the zero x gives 0 instead of a division by zero.
    f.c.flowp.w[27] = 1;
    f.ls[4322] = 0;
    f.ls[4325] = 500;
    f.ls[4323] = 1000;
    f.ls[4326] = 1500;
    fill_out_gain1(&f.c.cmn, &f.in, &f.out, &f.flow);
    EXPECT_EQ(f.cust.dark_gain_lnr, 0u);
    EXPECT_EQ(f.cust.mid_gain_lnr, 1536u);
    f.c.flowp.w[28] = 1;
    fill_out_gain1(&f.c.cmn, &f.in, &f.out, &f.flow);
    EXPECT_EQ(f.cust.dark_gain_lnr, 1024u);
    EXPECT_EQ(f.cust.mid_gain_lnr, 1024u);
  }
  kvllite_log_reset();
}

// Builds inputs whose results can be worked out by hand, then feeds the precheck bad weights, a
// bad point count and extreme records, where it has to return bounded values.
TEST(KvlFill, BpluPrecheck) {
  FillCase f(KVLLITE_CHIP_ID_OSPREY, 0);
  f.c.cmn.m_load_type = 0;
  auto& st = f.slot.state;
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c)
      for (int k = 0; k < 17; ++k) {
        st.fg_curve[r][c][k] = k == 16 ? 4095 : 256 * k;  // identity
        st.bg_curve[r][c][k] = 4095;                      // flat top
      }
  // The weights are floats stored inside a word buffer. Only blocks 0 and 1 weigh 1, so the global
  // input is the plain mean of those two.
  float* wf = reinterpret_cast<float*>(&f.ls[6022]);
  for (int i = 0; i < 108; ++i) {
    f.ls[3564 + i] = 1024;
    f.ls[3780 + i] = 1024;
    // The BG weight runs from 0 to 1024. Block 0 therefore reads only the flat BG curve and gives
    // 4095, while the others read only the identity FG curve and give back 1024.
    f.ls[3998 + i] = i == 0 ? 1024 : 0;
    f.stat[5486 + i] = i == 1 ? 256 : 64;
    wf[i] = i < 2 ? 1.0f : 0.0f;
  }
  Image a(1563, 0);
  f.run(&a);
  // The body left its own curves; rewrite and run the precheck alone.
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c)
      for (int k = 0; k < 17; ++k) {
        st.fg_curve[r][c][k] = k == 16 ? 4095 : 256 * k;
        st.bg_curve[r][c][k] = 4095;
      }
  kvllite_kvl_bplu_precheck(&f.c.cmn, &st, &f.slot.precheck, &f.in);
  EXPECT_EQ(st.lcl_output[0], degamma22_lut[4095]);  // BG weight 1024: the BG curve alone
  EXPECT_EQ(st.lcl_output[1], degamma22_lut[1024]);
  EXPECT_EQ(st.lcl_input[0], degamma22_lut[1024]);
  EXPECT_EQ(st.lcl_input[1], degamma22_lut[4095]);  // APL 256 x 16 limited to 4095
  // In numbers: the table maps 1024 to 194 and 4095 to 4095, and (194 + 4095) / 2 is 2144 in
  // integer division.
  EXPECT_EQ(st.glb_input, (degamma22_lut[1024] + degamma22_lut[4095]) / 2);
  EXPECT_EQ(f.slot.precheck.glb_output, st.glb_output);
  EXPECT_EQ(f.slot.precheck.lcl_input[1], st.lcl_input[1]);
  // A NaN weight makes the mean NaN, and converting NaN to an integer is undefined in C++, so the
  // result has to be 0 by an explicit path.
  for (int i = 0; i < 108; ++i) wf[i] = std::nanf("");
  kvllite_kvl_bplu_precheck(&f.c.cmn, &st, &f.slot.precheck, &f.in);
  EXPECT_EQ(st.glb_input, 0);
  for (int i = 0; i < 108; ++i) wf[i] = 0.0f;
  f.stat[5804] = 33;  // more points than a block holds
  kvllite_kvl_bplu_precheck(&f.c.cmn, &st, &f.slot.precheck, &f.in);
  EXPECT_EQ(st.glb_input, 0);
  EXPECT_EQ(st.glb_output, 0);
  // Restored records at the ends of the range: the blend passes 2^63 and
  // still lands on the top code, not on a wrapped negative one.
  f.stat[5804] = 17;
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c)
      for (int k = 0; k < 18; ++k) {
        st.fg_curve[r][c][k] = INT32_MAX;
        st.bg_curve[r][c][k] = INT32_MIN;
      }
  // Read as FG x (1024 - w) + BG x w, the weight -2^31 makes the BG term exactly 2^62 and the FG
  // term slightly more than 2^62, so their sum no longer fits a signed 64-bit integer.
  for (int i = 0; i < 108; ++i) f.ls[3998 + i] = INT32_MIN;
  kvllite_kvl_bplu_precheck(&f.c.cmn, &st, &f.slot.precheck, &f.in);
  for (int i = 0; i < 108; ++i) ASSERT_EQ(st.lcl_output[i], degamma22_lut[4095]) << i;
}

// The precheck lands in the record the fill is given; the stage's form gives
// the slot's own record. Both records start on a sentinel no precheck value
// takes (the values are degamma codes, never negative).
TEST(KvlFill, PrecheckGoesToTheRecordGiven) {
  FillCase f(KVLLITE_CHIP_ID_OSPREY, 0);
  f.c.cmn.m_load_type = 0;
  // Each block gets different inputs, so a result stored under the wrong index does not pass for
  // the right one.
  for (int i = 0; i < 108; ++i) {
    f.ls[3564 + i] = 40 * i;
    f.ls[3780 + i] = 4000 - 20 * i;
    f.ls[3998 + i] = 8 * i;
    f.stat[5486 + i] = 2 * i;
  }
  constexpr int32_t kSentinel = -12345;
  const auto fill_sentinel = [](kvllite_kvl_bplu_precheck_t& p) {
    for (int32_t& v : p.lcl_input) v = kSentinel;
    for (int32_t& v : p.lcl_output) v = kSentinel;
    p.glb_input = p.glb_output = kSentinel;
  };
  const auto same_as_state = [](const kvllite_kvl_bplu_precheck_t& p, const kvllite_kvl_fill_state_t& st) {
    for (int i = 0; i < 108; ++i)
      if (p.lcl_input[i] != st.lcl_input[i] || p.lcl_output[i] != st.lcl_output[i]) return false;
    return p.glb_input == st.glb_input && p.glb_output == st.glb_output;
  };
  Image a(1563, 0);
  f.reg.reg = a.data();
  kvllite_kvl_bplu_precheck_t other{};
  fill_sentinel(other);
  fill_sentinel(f.slot.precheck);
  // Called directly because run() would pass the slot's own record. The state is still the slot's,
  // which lets the two records be told apart.
  kvllite_if4_kvl_calc(&f.c.cmn, &f.slot.state, &other, &f.in, &f.out, &f.flow);
  EXPECT_TRUE(same_as_state(other, f.slot.state));
  // Samples a global value and the last local one: the slot's record must still be untouched after
  // the calculation wrote to the other one.
  EXPECT_EQ(f.slot.precheck.glb_input, kSentinel);
  EXPECT_EQ(f.slot.precheck.lcl_output[107], kSentinel);
  f.run(&a);
  EXPECT_TRUE(same_as_state(f.slot.precheck, f.slot.state));
  // Rules out that the records agree merely because both hold the sentinel.
  EXPECT_NE(f.slot.state.glb_input, kSentinel);
}

// The two value lines hold the 108 values as "%d" joined by commas, behind the
// record prefix; with no print installed nothing is handed on and the values
// are still computed.
TEST(KvlFill, BpluValueLinesText) {
  FillCase f(KVLLITE_CHIP_ID_OSPREY, 0);
  // The user id and request number do not fit 32 bits; 4294967296 is 2^32 and would print as 0 if
  // it were cut to 32 bits on the way.
  f.c.cmn.cam_id = 4;
  f.c.cmn.user_id = 123456789012ull;
  f.c.cmn.mw_req_num = 4294967296ull;
  auto& st = f.slot.state;
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c)
      for (int k = 0; k < 17; ++k) {
        st.fg_curve[r][c][k] = k == 16 ? 4095 : 256 * k;
        st.bg_curve[r][c][k] = 4095 - 100 * r;
      }
  for (int i = 0; i < 108; ++i) {
    f.ls[3564 + i] = 37 * i;
    f.ls[3780 + i] = 4000 - 30 * i;
    f.ls[3998 + i] = 9 * i;
    f.stat[5486 + i] = 3 * i;
  }
  // The callback table is global, so the hook stays active for later tests until it is set back to
  // null.
  kvllite_platform_cb_table.print.store(kvltest::capture_print);
  kvltest::clear_lines();
  kvllite_kvl_bplu_precheck(&f.c.cmn, &st, &f.slot.precheck, &f.in);
  const auto expected = [&](const char* label, const int32_t* v) {
    std::string t = std::string("[BPLU_precheck][KVL][4][123456789012][4294967296] ") + label + ": ";
    for (int i = 0; i < 108; ++i) t += (i == 0 ? "" : ",") + std::to_string(v[i]);
    return t + "\n";
  };
  // Counting matches makes a missing line fail, since the comparisons inside the loop would
  // otherwise simply not run. A duplicate line fails as well.
  int found = 0;
  for (const kvltest::Line& l : kvltest::lines()) {
    if (l.text.find("lcl_input: ") != std::string::npos) {
      EXPECT_EQ(l.text, expected("lcl_input", st.lcl_input));
      ++found;
    }
    if (l.text.find("lcl_output: ") != std::string::npos) {
      EXPECT_EQ(l.text, expected("lcl_output", st.lcl_output));
      ++found;
    }
  }
  EXPECT_EQ(found, 2);
  // Neighbouring values differ, so the text comparison is sensitive to their order.
  EXPECT_NE(st.lcl_output[5], st.lcl_output[6]);
  kvllite_platform_cb_table.print.store(nullptr);
  kvltest::clear_lines();
  // Plants a value the precheck cannot produce. Finding a non-negative code there afterwards shows
  // that the values are computed even when no print is installed.
  st.lcl_output[7] = -1;
  kvllite_kvl_bplu_precheck(&f.c.cmn, &st, &f.slot.precheck, &f.in);
  EXPECT_TRUE(kvltest::lines().empty());
  EXPECT_EQ(f.slot.precheck.lcl_output[7], st.lcl_output[7]);
  EXPECT_GE(st.lcl_output[7], 0);
  kvllite_log_reset();
}

// Fixed points pin the tables at their ends and around steps, such as 68 to 0 and 69 to 1 for
// degamma. The loops below then check that no entry drops below the one before it.
TEST(ToneLuts, RowsAndMonotone) {
  const std::pair<int, int> degamma[] = {{0, 0}, {68, 0}, {69, 1}, {240, 8}, {481, 37}, {1024, 194}, {2048, 892},
                                         {3072, 2176}, {4095, 4095}};
  for (auto [x, y] : degamma) EXPECT_EQ(degamma22_lut[x], y) << x;
  const std::pair<int, int> gain[] = {{0, 0}, {1, 60}, {2, 82}, {4, 113}, {127, 543}, {128, 545}, {191, 745},
                                      {192, 747}, {255, 1020}};
  for (auto [x, y] : gain) EXPECT_EQ(gain_table[x], y) << x;
  const std::pair<int, int> lin2log[] = {{93, 0}, {94, 7}, {95, 18}, {100, 74}, {128, 341}, {256, 1092},
                                         {512, 1843}, {1024, 2594}, {2048, 3344}, {3072, 3784}, {4032, 4078},
                                         {4095, 4095}};
  for (auto [x, y] : lin2log) EXPECT_EQ(kvllite_lin2log(x), y) << x;
  // Input outside 0 to 4095 is limited, not used as an index: -5 gives the bottom code and 9000
  // the top one.
  EXPECT_EQ(kvllite_lin2log(-5), 0);
  EXPECT_EQ(kvllite_lin2log(9000), 4095);
  // Going there and back is close but not exact: 1024 maps to 2594 and returns as 1024, while 2048
  // maps to 3344 and returns as 2047.
  const std::pair<int, int> log2lin[] = {{0, 0}, {1, 93}, {2, 94}, {100, 102}, {341, 128}, {1092, 256},
                                         {1843, 512}, {2594, 1024}, {3344, 2047}, {4000, 3751}, {4094, 4091},
                                         {4095, 4095}};
  for (auto [x, y] : log2lin) EXPECT_EQ(log2lin_lut[x], y) << x;
  for (int i = 1; i < 4096; ++i) {
    ASSERT_LE(degamma22_lut[i - 1], degamma22_lut[i]);
    ASSERT_LE(log2lin_lut[i - 1], log2lin_lut[i]);
    ASSERT_LE(kvllite_lin2log(i - 1), kvllite_lin2log(i));
  }
  for (int i = 1; i < 256; ++i) ASSERT_LE(gain_table[i - 1], gain_table[i]);
}

// Each point from 1 to 15 has to rise above the one before it, except at the 4079 bound, where two
// equal points may stand. The last point ends on 4095 whatever the input curve holds.
TEST(CtrlGain, OutputCurveRule) {
  int32_t k[17], c[17], p[17];
  for (int i = 0; i < 17; ++i) k[i] = i == 16 ? 4095 : 256 * i;
  // A flat tail rises by one per point.
  for (int i = 0; i < 17; ++i) c[i] = i < 8 ? 256 * i : 1792;
  kvllite_output_curve(c, k, p);
  EXPECT_EQ(p[7], 1792);
  // The input stays at 1792 from point 7 on, so point 8 is 1792 + 1 and point 15 is 1792 + 8 =
  // 1800.
  EXPECT_EQ(p[8], 1793);
  EXPECT_EQ(p[15], 1800);
  EXPECT_EQ(p[16], 4095);
  // 4078 before makes the next 4079; above 4079 the points climb by one.
  for (int i = 0; i < 17; ++i) c[i] = i >= 3 ? 9000 : 4078;
  kvllite_output_curve(c, k, p);
  EXPECT_EQ(p[0], 4078);
  EXPECT_EQ(p[1], 4079);
  EXPECT_EQ(p[2], 4079);  // raw 4078 at most the bound: the bound
  EXPECT_EQ(p[3], 4080);  // raw above: previous + 1
  EXPECT_EQ(p[15], 4092);
  EXPECT_EQ(p[16], 4095);
  c[0] = -300;  // point 0 unlimited
  kvllite_output_curve(c, k, p);
  EXPECT_EQ(p[0], -300);
}

TEST(CtrlGain, KcOffGivesTheCaeCurve) {
  Cmn c(KVLLITE_CHIP_ID_OSPREY);
  Words kc(516), stat(24160), cae(2728);
  for (int i = 0; i < 129; ++i) kc[i] = 4095;  // ignored when KC is off
  for (int i = 0; i < 17; ++i) cae[80 + i] = i == 16 ? 4095 : 256 * i;
  for (int i = 0; i < 129; ++i) stat[2 + i] = i;
  int32_t log17[17];
  set_output_kc_log(&c.cmn, kc.as<kvllite_kc_tpf_out_t>(), log17);  // KCEnable[0] 0: identity
  // The record takes 405 words: 3 leading words, 129 points from 3, 256 table entries from 132 and
  // 17 curve points from 388 to 404. Word 405 is a guard against writing one too far.
  std::vector<uint32_t> gain(406, 0xA5A5A5A5u);
  ctrl_get_gain(&c.cmn, log17, stat.as<kvllite_prepro_stat_t>(), cae.as<kvllite_cae_out_t>(), gain.data());
  EXPECT_EQ(gain[0], 128u);
  EXPECT_EQ(gain[2], 17u);
  EXPECT_EQ(gain[3 + 128], 128u);
  // Entry 1 of the gain table, which is 60, so the table is copied starting from its entry 0.
  EXPECT_EQ(gain[132 + 1], 60u);
  for (int i = 1; i < 17; ++i) EXPECT_GT(gain[388 + i], gain[388 + i - 1]);
  EXPECT_EQ(gain[388 + 16], 4095u);
  EXPECT_EQ(gain[405], 0xA5A5A5A5u);
  // Restored KC curves may hold any value: indices stay inside the table.
  c.flowp.w[0] = 1;
  kc[5] = -7;
  kc[6] = 70000;
  set_output_kc_log(&c.cmn, kc.as<kvllite_kc_tpf_out_t>(), log17);
  EXPECT_EQ(log17[16], 4095);
}

}  // namespace
