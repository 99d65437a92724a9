/*
 * Checks how AE and LTM pipe words are merged into one pipe record: tone anchors in linear and
 * gamma form, curve points, LTM axes and their history. run() passes null for each input a test
 * does not ask for, and rec_ persists between calls, so the previous frame's words can be followed
 * as they shift. Most tests go through kvllite_if4_pipe_calc; two also run adaptor_pipe_calc, the
 * older entry with its own input pairs. Tests without the fixture call the curve inversion and the
 * copy helpers directly.
 */
#include "prepro/pipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "kvl_lite_if3.h"
#include "kvllite_if4.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "prepro_fixture.h"

namespace {

using kvltest::PreproTest;

class PipeTest : public PreproTest {
 protected:
  std::unique_ptr<kvllite_prepro_pipe_t> rec_ = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_ae_pipe_t> ae_ = std::make_unique<kvllite_ae_pipe_t>();
  std::unique_ptr<kvllite_ltm_pipe_t> ltm_ = std::make_unique<kvllite_ltm_pipe_t>();
  // The item size stays 0 here, and the pipe is then read in full; the short-pipe test sets 200 to
  // limit the read.
  kvllite_if4_aepipe_item_t ae_item_{};
  kvllite_if4_ltmpipe_item_t ltm_item_{};
  std::unique_ptr<kvllite_if4_custom_t> custom_ = std::make_unique<kvllite_if4_custom_t>();

  void SetUp() override {
    PreproTest::SetUp();
    std::memset(rec_.get(), 0, sizeof(*rec_));
    std::memset(ae_.get(), 0, sizeof(*ae_));
    std::memset(ltm_.get(), 0, sizeof(*ltm_));
    std::memset(custom_.get(), 0, sizeof(*custom_));
    ae_item_.pipe = ae_.get();
    ltm_item_.pipe = ltm_.get();
  }
  void run(bool with_ae, bool with_ltm, bool with_custom = false) {
    void* in[3] = {with_ae ? &ae_item_ : nullptr, with_ltm ? &ltm_item_ : nullptr,
                   with_custom ? custom_.get() : nullptr};
    void* out[1] = {rec_.get()};
    kvllite_if4_pipe_calc(cmn(), nullptr, in, out, flow());
  }
  // Tone and _th words get the same linear values. The background words stay 0, which makes the
  // linear background anchors fall back to these.
  void set_tones(int32_t d, int32_t m, int32_t b) {
    ae_->tone_lnr[0] = d;
    ae_->tone_lnr[1] = m;
    ae_->tone_lnr[2] = b;
    ae_->tone_th_lnr[0] = d;
    ae_->tone_th_lnr[1] = m;
    ae_->tone_th_lnr[2] = b;
  }
  // A ctrl_enable of 2 selects the curve mode, where the anchors come from the curve and not from
  // tone_lnr. On this diagonal the x at which a level is crossed equals the level itself.
  void set_diagonal_curve() {
    ae_->ctrl_enable = 2;
    ae_->tone_curve_point_num = 2;
    ae_->tone_curve_x[0] = 0;
    ae_->tone_curve_y[0] = 0;
    ae_->tone_curve_x[1] = 4095;
    ae_->tone_curve_y[1] = 4095;
  }
};

TEST_F(PipeTest, BypassLtmTakesTheLinearAnchorsThroughGamma4096) {
  set_tones(1000, 2000, 3000);
  flow()->is_bypass_ltm = 1;
  run(true, false);
  // The gamma exponent is 1 / 2.2 on the 12-bit scale: 1000 gives about 4095 * (1000 / 4096)^(1 /
  // 2.2) = 2157.
  EXPECT_EQ(rec_->dark_tone, 2157);
  EXPECT_EQ(rec_->mid_tone, 2956);
  EXPECT_EQ(rec_->bright_tone, 3554);
  EXPECT_EQ(rec_->mid_tone_th, 2956);
  // The background words convert as they stand (0 stays 0), while the linear
  // background anchors fall back to the foreground ones.
  EXPECT_EQ(rec_->dark_tone_bg, 0);
  EXPECT_EQ(rec_->mid_tone_th_bg, 0);
  EXPECT_EQ(rec_->tone_bg_lnr[1], 2000);
  EXPECT_EQ(rec_->tone_th_bg_lnr[2], 3000);
  EXPECT_EQ(rec_->evc_curve_enable, 1u);
  EXPECT_EQ(rec_->max_x, 4095);
  EXPECT_EQ(0, std::memcmp(rec_->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, sizeof(rec_->ltm_x_axis)));
}

TEST_F(PipeTest, EveryLineCarriesTheEntryName) {
  // The steps are printed under the entry that runs them, not under the
  // names of internal helpers.
  set_tones(1000, 2000, 3000);
  set_diagonal_curve();
  flow()->is_bypass_ltm = 1;
  run(true, true);
  // This has to hold first, since the loop below would also pass on an empty log.
  ASSERT_TRUE(kvltest::has_line("] cae curve mode out_pipe. dark_tone:"));
  for (const auto& l : kvltest::lines()) {
    // A search with rfind from position 0 can match only at the start of the text, so this is a
    // prefix test.
    if (l.text.rfind("[kvllite_if4_pipe_calc]", 0) != 0) ADD_FAILURE() << l.text;
  }
  // Lines of the first entry carry its prefix and would fail the second loop if they stayed.
  kvltest::clear_lines();
  kvllite_if3_pipe_in_t aep{ae_.get(), 0, 0};
  kvllite_if3_pipe_in_t ltp{ltm_.get(), 0, 0};
  void* in[2] = {&aep, &ltp};
  void* out[1] = {rec_.get()};
  adaptor_pipe_calc(cmn(), nullptr, in, out, flow());
  ASSERT_TRUE(kvltest::has_line("cae curve mode out_pipe. dark_tone:"));
  for (const auto& l : kvltest::lines()) {
    if (l.text.rfind("[adaptor_pipe_action_normal]", 0) != 0) ADD_FAILURE() << l.text;
  }
}

TEST_F(PipeTest, ForcedBypassFromTheCommonRecord) {
  set_tones(1000, 2000, 3000);
  // The flow's own flag stays 0 and an LTM pipe is present; the hint alone switches to bypass,
  // with the same mid tone as if the flag were set.
  cmn()->sim_use_hint[KVLLITE_SIM_FORCE_BYPASS_LTM] = 1;
  run(true, true);
  EXPECT_EQ(rec_->mid_tone, 2956);
  EXPECT_TRUE(kvltest::has_line("overwrite mode 1: is_bypass_ltm mode 0 1"));
}

TEST_F(PipeTest, CaeCurveModeLevelCrossingsForUnusableIndices) {
  for (int32_t idx : {0, 300, -1}) {
    SCOPED_TRACE(idx);
    set_diagonal_curve();
    // One unusable index is enough: the other two are valid, yet all three anchors are taken from
    // level crossings. Index 0 counts as unusable too. The levels 409, 1842 and 3071 are 10, 45
    // and 75 percent of 4095, cut to whole numbers.
    ae_->tone_curve_dt_idx = idx;
    ae_->tone_curve_mt_idx = 1;
    ae_->tone_curve_bt_idx = 1;
    run(true, false);
    EXPECT_EQ(rec_->dark_tone_lnr, 409);
    EXPECT_EQ(rec_->mid_tone_lnr, 1842);
    EXPECT_EQ(rec_->bright_tone_lnr, 3071);
    EXPECT_EQ(rec_->mid_tone_th_lnr, 1842);
    // The crossings also pass the gamma, which turns 409 into 1437 and 1842 into 2848.
    EXPECT_EQ(rec_->dark_tone_th, 1437);
    EXPECT_EQ(rec_->mid_tone_th, 2848);
    EXPECT_EQ(rec_->bright_tone_th, 3592);
    EXPECT_EQ(rec_->mid_tone, 2848);  // max_x 4095
    EXPECT_EQ(rec_->mid_tone_bg, 2848);
    EXPECT_EQ(rec_->tone_th_bg_lnr[0], 409);
    EXPECT_EQ(rec_->max_x, 4095);
  }
}

TEST_F(PipeTest, CaeCurveModeIndexedAnchorsAndPointCountClamp) {
  ae_->ctrl_enable = 2;
  ae_->tone_curve_point_num = 3;
  const int32_t xs[3] = {0, 1000, 2000};
  const int32_t ys[3] = {0, 1500, 4095};
  for (int i = 0; i < 3; ++i) {
    ae_->tone_curve_x[i] = xs[i];
    ae_->tone_curve_y[i] = ys[i];
  }
  // With usable indices the anchors are curve points: dark and mid take x 1000 and y 1500, bright
  // takes x 2000 and y 4095.
  ae_->tone_curve_dt_idx = 1;
  ae_->tone_curve_mt_idx = 1;
  ae_->tone_curve_bt_idx = 2;
  rec_->tone_curve_gma_x[3] = 77;  // past the point count: kept
  run(true, false);
  // The x of the last point becomes max_x, and x is scaled by it before the gamma, so 2000 ends at
  // 4095. The y values take no such end.
  EXPECT_EQ(rec_->max_x, 2000);
  EXPECT_EQ(rec_->tone_curve_gma_x[1], kvllite_gamma_gx(1000, 2000));
  EXPECT_EQ(rec_->tone_curve_gma_x[2], 4095);
  EXPECT_EQ(rec_->tone_curve_gma_y[1], kvllite_gamma_gy(1500));
  EXPECT_EQ(rec_->dark_tone, rec_->tone_curve_gma_x[1]);
  EXPECT_EQ(rec_->bright_tone_th, 4095);
  EXPECT_EQ(rec_->dark_tone_lnr, 1000);
  EXPECT_EQ(rec_->bright_tone_th_lnr, 4095);
  EXPECT_EQ(rec_->tone_curve_gma_x[3], 77);

  // The stored count is held to 1..257. The host count is unsigned, so 0xFFFFFFFF is a huge count
  // and gives 257; read as -1 it would give 1.
  for (auto [host, stored] : {std::pair<uint32_t, int32_t>{0, 1}, {300, 257}, {0xFFFFFFFFu, 257}}) {
    ae_->tone_curve_point_num = host;
    run(true, false);
    EXPECT_EQ(rec_->tone_curve_point_num, stored) << host;
  }
}

TEST_F(PipeTest, LtmEndpointReplacesTheCurveEnd) {
  set_diagonal_curve();
  ae_->tone_curve_dt_idx = ae_->tone_curve_mt_idx = ae_->tone_curve_bt_idx = 1;
  ltm_->ltm_endpoint_en = 1;
  ltm_->max_x = 3000;
  // The endpoint replaces both max_x and the last linear x. Since x is scaled by the new end, the
  // last gamma x is 4095 again.
  run(true, true);
  EXPECT_EQ(rec_->max_x, 3000);
  EXPECT_EQ(rec_->tone_curve_lnr_x[1], 3000);
  EXPECT_EQ(rec_->tone_curve_gma_x[1], 4095);
}

TEST_F(PipeTest, InvalidPipeWritesDefaultsWithoutShiftingHistory) {
  // Different fills make a shift visible: had the history moved, pre_ltm_x_axis[0] would be 100
  // and pre_tone_mode 5.
  for (int i = 0; i < 24; ++i) {
    rec_->ltm_x_axis[i] = 100 + i;
    rec_->pre_ltm_x_axis[i] = 200 + i;
  }
  rec_->max_x = 1234;
  rec_->tone_mode = 5;
  flow()->is_pipe_invalid = 1;
  run(true, true);
  EXPECT_EQ(0, std::memcmp(rec_->ltm_x_axis, KVLLITE_DEFAULT_LTM_X_AXIS, sizeof(rec_->ltm_x_axis)));
  EXPECT_EQ(rec_->pre_ltm_x_axis[0], 200);
  EXPECT_EQ(rec_->pre_tone_mode, 0);
  // max_x is not among the defaults and keeps its old value.
  EXPECT_EQ(rec_->max_x, 1234);
  EXPECT_EQ(rec_->mid_tone, 2000);
  EXPECT_EQ(rec_->dark_tone_th, 1000);
  EXPECT_EQ(rec_->bright_tone_bg, 3000);
  EXPECT_EQ(rec_->tone_th_bg_lnr[0], 1000);
  EXPECT_EQ(rec_->ctrl_enable, 1);
  EXPECT_TRUE(kvltest::has_line("is_pipe_invalid: 1, flow off"));
}

TEST_F(PipeTest, LtmCopyScalesEightBitAxesAndKeepsHistory) {
  // Three calls fill the current axis and both history levels: entry 1 is 11, then 21, then 31.
  // Only the third call has base 256, so 31 is scaled to 496 while the older two stay as they were
  // copied.
  for (int call = 1; call <= 3; ++call) {
    for (int i = 0; i < 24; ++i) ltm_->ltm_x_axis[i] = call * 10 + i;
    ltm_->ltm_x_axis_base = call == 3 ? 256u : 0u;
    ltm_->anchor_tone[1] = 2100;
    // Word 1 is the mid tone and word 4 its _th counterpart, so one zero and one non-zero word
    // show the fallback and the plain copy side by side.
    ltm_->anchor_tone_bg[1] = 0;
    ltm_->anchor_tone_bg[4] = 777;
    run(false, true);
  }
  EXPECT_EQ(rec_->ltm_x_axis[1], 16 * 31);
  EXPECT_EQ(rec_->pre_ltm_x_axis[1], 21);
  EXPECT_EQ(rec_->prepre_ltm_x_axis[1], 11);
  EXPECT_EQ(rec_->mid_tone_bg, 2100);       // zero background word: the foreground anchor
  EXPECT_EQ(rec_->mid_tone_th_bg, 777);
}

TEST_F(PipeTest, EightBitAxisBeyondItsUnitsSaturates) {
  // UBSan: an 8-bit axis word far outside 0..255 cannot wrap when scaled to
  // 12 bits; in-range words scale exactly.
  for (int i = 0; i < 24; ++i) ltm_->ltm_x_axis[i] = 255;
  ltm_->ltm_x_axis[0] = KVLLITE_I32_MIN;
  ltm_->ltm_x_axis[23] = KVLLITE_I32_MAX;
  ltm_->ltm_x_axis_base = 256u;
  run(false, true);
  EXPECT_EQ(rec_->ltm_x_axis[0], KVLLITE_I32_MIN);
  EXPECT_EQ(rec_->ltm_x_axis[1], 4080);
  EXPECT_EQ(rec_->ltm_x_axis[23], KVLLITE_I32_MAX);
}

TEST_F(PipeTest, MissingLtmPipeClearsTheEvcEnable) {
  // The old enable has to move into the history before it is cleared, otherwise the previous frame
  // would be lost.
  rec_->evc_curve_enable = 1;
  run(true, false);
  EXPECT_EQ(rec_->evc_curve_enable, 0u);
  EXPECT_EQ(rec_->pre_evc_curve_enable, 1u);
}

TEST_F(PipeTest, CustomAnchorsOverrideEverything) {
  set_diagonal_curve();
  // Only the mid pair is set. Through the gamma x 2000 becomes mid_tone 2956 and y 3000 becomes
  // mid_tone_th 3554. The linear 1842 comes from the curve mode, whose indices are 0 here and lead
  // to level crossings.
  custom_->custom_anchor_x[1] = 2000;
  custom_->custom_anchor_y[1] = 3000;
  flow()->is_p2only_and_globalonly = 1;
  run(true, true, true);
  EXPECT_EQ(rec_->mid_tone, 2956);
  EXPECT_EQ(rec_->mid_tone_th, 3554);
  EXPECT_EQ(rec_->mid_tone_th_bg, 3554);
  EXPECT_EQ(rec_->ctrl_enable, 1);
  EXPECT_EQ(rec_->evc_curve_enable, 0u);
  EXPECT_EQ(rec_->mid_tone_lnr, 1842);  // the linear words stay
}

TEST_F(PipeTest, ShortPipeItemsReadOnlyTheirBytes) {
  // A pipe of 200 bytes in a buffer of exactly 200 bytes: ASan shows any
  // read past it; the words behind it read as zero.
  auto small = std::make_unique<uint8_t[]>(200);
  std::memset(small.get(), 0, 200);
  int32_t v = 1000;
  // The value is placed by offset because the buffer is smaller than the struct; tone_lnr must lie
  // within the first 200 bytes.
  std::memcpy(small.get() + offsetof(kvllite_ae_pipe_t, tone_lnr), &v, 4);
  ae_item_.pipe = reinterpret_cast<const kvllite_ae_pipe_t*>(small.get());
  ae_item_.size = 200;
  run(true, false);
  EXPECT_EQ(rec_->dark_tone_lnr, 1000);
  EXPECT_EQ(rec_->ctrl_enable, 0);
}

TEST(CurveInverse, LevelsAndMonotoneCrossings) {
  int32_t ox[3];
  int32_t ol[3];
  // This curve ends at 400, below the lowest level of 409. No level is crossed, and each output
  // falls back to the level itself.
  const int32_t low_x[3] = {0, 100, 200};
  const int32_t low_y[3] = {0, 200, 400};
  curve_inverse_at_levels(low_x, low_y, 3, ox, ol);
  EXPECT_EQ(ox[0], 409);
  EXPECT_EQ(ox[1], 1842);
  EXPECT_EQ(ox[2], 3071);
  EXPECT_EQ(ol[2], 3071);

  std::mt19937 rng(3);
  for (int iter = 0; iter < 200; ++iter) {
    // n runs from 2 to 19 and fits the arrays of 20. The increments can be 0, so repeated x values
    // and flat stretches occur, but no point steps back.
    const int32_t n = 2 + static_cast<int32_t>(rng() % 18);
    int32_t x[20];
    int32_t y[20];
    int32_t cx = 0;
    int32_t cy = 0;
    for (int32_t i = 0; i < n; ++i) {
      x[i] = cx;
      y[i] = cy;
      cx += static_cast<int32_t>(rng() % 400);
      cy += static_cast<int32_t>(rng() % 500);
    }
    curve_inverse_at_levels(x, y, n, ox, ol);
    // The order is checked only if the curve reaches the highest level; on a shorter one, fallback
    // levels can mix with real crossings.
    if (y[n - 1] >= 3071) {
      EXPECT_LE(ox[0], ox[1]);
      EXPECT_LE(ox[1], ox[2]);
    }
  }
}

TEST(CurveInverse, ExtremeHostPointsStayDefined) {
  // UBSan: a host curve whose neighbouring points span more than the 32-bit
  // range. The differences wrap as the unsigned arithmetic of the crossing
  // formula does, instead of overflowing.
  const int32_t x[3] = {KVLLITE_I32_MIN, KVLLITE_I32_MAX, KVLLITE_I32_MAX};
  const int32_t y[3] = {KVLLITE_I32_MIN, KVLLITE_I32_MAX, KVLLITE_I32_MAX};
  int32_t ox[3];
  int32_t ol[3];
  curve_inverse_at_levels(x, y, 3, ox, ol);
  // dx = dy = 2^32 - 1 (wrapped): each crossing lands at x[0] + (level - y[0]),
  // i.e. at the level itself.
  EXPECT_EQ(ox[0], 409);
  EXPECT_EQ(ox[1], 1842);
  EXPECT_EQ(ox[2], 3071);
}

TEST(PipeCopies, OlderFamilyCopiesStopAtTheirWords) {
  auto src = std::make_unique<kvllite_ae_pipe_t>();
  auto dst = std::make_unique<kvllite_ae_pipe_t>();
  // Two fill patterns show where a copy ends: 0x11 up to the last copied word, 0x22 behind it. A
  // null source must leave the destination as it was.
  std::memset(src.get(), 0x11, sizeof(*src));
  std::memset(dst.get(), 0x22, sizeof(*dst));
  copy_ae_pipe(dst.get(), nullptr);
  EXPECT_EQ(dst->version, 0x22222222u);
  copy_ae_pipe(dst.get(), src.get());
  EXPECT_EQ(dst->tone_curve_bt_idx, 0x11111111);
  EXPECT_EQ(dst->ae_face_stat, 0x22222222u);
  kvllite_ltm_pipe_t lsrc;
  kvllite_ltm_pipe_t ldst;
  std::memset(&lsrc, 0x11, sizeof(lsrc));
  std::memset(&ldst, 0x22, sizeof(ldst));
  copy_ltm_pipe(&ldst, &lsrc);
  EXPECT_EQ(ldst.isz_status, 0x11111111u);
  EXPECT_EQ(ldst.cae_curve_6p_en, 0x22222222u);
}

TEST_F(PipeTest, OlderFamilyAdaptorDifferences) {
  set_tones(1000, 2000, 3000);
  ae_->ai_tone_en = 1;
  ae_->pipe_face_word = 9;
  ae_->ae_face_stat = 5;  // behind the copied words: read as 0
  ltm_->real_gct_gma = 42;
  ltm_->ltm_endpoint_en = 1;
  // The enable history moves on by one frame, so this 1 ends up in the prepre word.
  rec_->pre_evc_curve_enable = 1;
  kvllite_if3_pipe_in_t ae_pair{ae_.get(), 2328, 0};
  kvllite_if3_pipe_in_t ltm_pair{ltm_.get(), 1020, 0};
  void* in[2] = {&ae_pair, &ltm_pair};
  void* out[1] = {rec_.get()};
  cmn()->sim_use_hint[KVLLITE_SIM_FORCE_BYPASS_LTM] = 1;  // not consulted here
  adaptor_pipe_calc(cmn(), nullptr, in, out, flow());
  EXPECT_EQ(rec_->pipe_size, 2328);
  EXPECT_EQ(rec_->ai_tone_en, 1);
  EXPECT_EQ(rec_->pipe_face_word_v3, 9);
  EXPECT_EQ(rec_->prepre_evc_curve_enable, 1u);
  EXPECT_EQ(rec_->ae_face_stat, 0u);
  EXPECT_EQ(rec_->real_gct_gma, 0);
  EXPECT_EQ(rec_->mid_tone, 0);  // no bypass overwrite: the LTM anchors (zero)
  flow()->flow_enum = 4;
  // Flow 4 must leave the record alone, so this marker has to survive the call.
  rec_->mid_tone = 55;
  adaptor_pipe_calc(cmn(), nullptr, in, out, flow());
  EXPECT_EQ(rec_->mid_tone, 55);
}

// Golden hash of the whole pipe record over seeded random CAE curve frames
// (point counts up to past 257, curve ends on and off the 12-bit scale, LTM
// endpoint on and off, usable and unusable anchor indices): a faster form of
// the curve conversion must give every word as before.
TEST_F(PipeTest, CaeCurveGolden) {
  // The C++ standard fixes the sequence of mt19937, and plain modulo keeps the draws the same
  // across libraries. Each draw depends on those before it, so adding, removing or moving one
  // changes the later input and with it the expected hash.
  std::mt19937 rng(4242u);
  uint64_t h = 1469598103934665603ull;
  for (int round = 0; round < 24; ++round) {
    // Clearing the record gives every byte, padding included, a defined value before it is hashed,
    // and removes the history of the previous round.
    std::memset(rec_.get(), 0, sizeof(*rec_));
    std::memset(ae_.get(), 0, sizeof(*ae_));
    std::memset(ltm_.get(), 0, sizeof(*ltm_));
    ae_->ctrl_enable = 2;
    const uint32_t ns[] = {1, 2, 17, 33, 129, 257, 300};
    ae_->tone_curve_point_num = ns[rng() % 7];
    const int32_t ends[] = {4095, 4096, 16383, 1000, 0};
    const int32_t end = ends[rng() % 5];
    for (int i = 0; i < 257; ++i) {
      // The jitter is -1, 0 or 1. With an end of 0 the x values consist of jitter alone and are
      // not in order.
      ae_->tone_curve_x[i] = static_cast<int32_t>((static_cast<int64_t>(end) * i) / 256) + static_cast<int32_t>(rng() % 3) - 1;
      // y runs from -50 to 4149, past both ends of the 12-bit scale.
      ae_->tone_curve_y[i] = static_cast<int32_t>(rng() % 4200) - 50;
    }
    ae_->tone_curve_dt_idx = static_cast<int32_t>(rng() % 300) - 20;
    ae_->tone_curve_mt_idx = static_cast<int32_t>(rng() % 260);
    ae_->tone_curve_bt_idx = static_cast<int32_t>(rng() % 260);
    ltm_->ltm_endpoint_en = rng() % 2;
    ltm_->max_x = static_cast<int32_t>(rng() % 20000);
    ltm_->anchor_tone[1] = 1024;
    run(true, true);
    const auto* b = reinterpret_cast<const unsigned char*>(rec_.get());
    // Each byte is mixed in by position, so a moved or added field in the record changes the hash
    // even if all computed values stay equal.
    for (size_t i = 0; i < sizeof(*rec_); ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  EXPECT_EQ(h, 0x80e680fb1e48356aull) << std::hex << h;
}

}  // namespace
