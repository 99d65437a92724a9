/*
 * Checks the parsing of 40-byte block statistics, the fold of 33 fine histogram bins into 17, the
 * compensation for statistics that lag the exposure, and a 24-point curve lookup. SetUp zeroes the
 * record and runs adaptor_stat_init; run() then hands buffers, frame data, exposure and pipe
 * curves to adaptor_stat_action_normal, which fills stat_ for the test to read. The record lives
 * through repeated runs within a test, so a value planted beforehand shows whether a path wrote
 * there. Expected values come from the input bytes, from a slower reference calculation or from
 * worked numbers.
 */
#include "prepro/stat_isp7s.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "kvl_lite_if3.h"
#include "prepro/ae.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"
#include "prepro/stat_delay_comp.h"
#include "prepro_fixture.h"

namespace {

using kvltest::PreproTest;

// The pointers in in refer to the vectors of the same object, so a vector must not be resized
// after construction. bcesyo has 119 words: 17, then three curves of 33, then 3 single values. It
// is filled with its own indices, so a parsed value tells which word it was read from.
struct Isp7sBuffers {
  std::vector<uint32_t> gtms = std::vector<uint32_t>(129, 7);
  std::vector<uint8_t> bceso;
  std::vector<uint32_t> bcesyo = std::vector<uint32_t>(119);
  kvllite_if3_stat_in_t in{};

  Isp7sBuffers(uint32_t cols, uint32_t rows, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    bceso.resize(40u * cols * rows);
    for (auto& b : bceso) b = static_cast<uint8_t>(rng());
    std::iota(bcesyo.begin(), bcesyo.end(), 0u);
    in.kvlsho = gtms.data();
    in.kvlsbo = bceso.data();
    in.kvlsyo = bcesyo.data();
    // The counts are 8 bits wide here: 200 passes through intact, while 256 would become 0.
    in.blk_x_num = static_cast<uint8_t>(cols);
    in.blk_y_num = static_cast<uint8_t>(rows);
  }
};

class Isp7sTest : public PreproTest {
 protected:
  std::unique_ptr<kvllite_prepro_stat_t> stat_ = std::make_unique<kvllite_prepro_stat_t>();
  kvllite_frame_common_t fc_{};
  kvllite_prepro_ae_t ae_{};
  std::unique_ptr<kvllite_prepro_pipe_t> pipe_ = std::make_unique<kvllite_prepro_pipe_t>();

  void SetUp() override {
    PreproTest::SetUp();
    cmn()->m_hw_platform = 800;
    std::memset(stat_.get(), 0, sizeof(*stat_));
    std::memset(pipe_.get(), 0, sizeof(*pipe_));
    // Both start non-zero, so the OR below is 0 only if the init cleared the two of them.
    uint32_t slot[2] = {1, 2};
    void* out[1] = {stat_.get()};
    adaptor_stat_init(cmn(), slot, nullptr, out, flow());
    EXPECT_EQ(slot[0] | slot[1], 0u);
    // Must not be 0: at frame 0 the delay compensation leaves the statistics as parsed.
    fc_.kvl_frame_no = 3;
  }
  void run(Isp7sBuffers* b) {
    void* in[4] = {&b->in, &fc_, &ae_, pipe_.get()};
    void* out[1] = {stat_.get()};
    adaptor_stat_action_normal(cmn(), nullptr, in, out, flow());
  }
  // Sums all the bins of the block. In a folded block bins 17 and up are zero, so the same sum
  // serves both layouts.
  uint32_t block_total(uint32_t r, uint32_t c) const {
    uint32_t t = 0;
    for (uint32_t v : stat_->bce_detail_hist[r][c]) t += v;
    return t;
  }
};

TEST(Isp7sFold, AllOnesAndOddCounts) {
  uint32_t bins[33];
  // Halves are rounded up, so each odd bin of 1 gives 1 to both neighbours: the ends become 1 + 1
  // = 2 and inner bins 1 + 1 + 1 = 3. The total grows from 33 to 49, one for each of the 16 odd
  // bins.
  std::fill(bins, bins + 33, 1u);
  kvllite_stat_fold_33_to_17(bins);
  EXPECT_EQ(bins[0], 2u);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(bins[i], 3u) << i;
  EXPECT_EQ(bins[16], 2u);
  for (int i = 17; i < 33; ++i) EXPECT_EQ(bins[i], 0u);

  std::mt19937 rng(9);
  for (int iter = 0; iter < 100; ++iter) {
    uint32_t h[33];
    uint32_t total = 0;
    uint32_t odd_in_odd = 0;
    for (int i = 0; i < 33; ++i) {
      // Counts of 0 to 254 keep the totals far from wrapping, so the plain sums can be compared.
      h[i] = rng() % 255;
      total += h[i];
      if ((i & 1) && (h[i] & 1)) ++odd_in_odd;
    }
    kvllite_stat_fold_33_to_17(h);
    uint32_t after = 0;
    for (int i = 0; i < 17; ++i) after += h[i];
    // Each odd count in an odd bin is split up: one count more in total.
    ASSERT_EQ(after, total + odd_in_odd);
  }
}

// Bin by bin against the split written out one fine bin at a time, on
// counts up to the 32-bit top, where the sums wrap.
TEST(Isp7sFold, MatchesTheBinByBinSplitOnFullCounts) {
  std::mt19937 rng(17);
  for (int iter = 0; iter < 200; ++iter) {
    uint32_t h[33];
    for (uint32_t& v : h) v = iter % 2 == 0 ? static_cast<uint32_t>(rng()) : UINT32_MAX - rng() % 3;
    uint32_t want[33] = {};
    for (int i = 0; i < 33; ++i) {
      if (i % 2 == 0) {
        want[i / 2] += h[i];
      } else {
        // Half rounded up without forming h + 1, which would wrap: UINT32_MAX gives 0x7FFFFFFF + 1
        // = 0x80000000, where (h + 1) / 2 would give 0.
        want[(i - 1) / 2] += h[i] / 2 + h[i] % 2;
        want[(i + 1) / 2] += h[i] / 2 + h[i] % 2;
      }
    }
    kvllite_stat_fold_33_to_17(h);
    for (int i = 0; i < 33; ++i) ASSERT_EQ(h[i], want[i]) << "iter " << iter << " bin " << i;
  }
}

TEST_F(Isp7sTest, FortyByteBlocksWithTheHostStride) {
  // Has to follow the init in SetUp; with the value left by the init the parser folds to 17 bins.
  stat_->fwbce_curve_bin_num_bit = 5;  // keep 33 bins
  Isp7sBuffers b(5, 3);
  run(&b);
  EXPECT_EQ(stat_->blk_x_num, 5u);
  EXPECT_EQ(stat_->blk_y_num, 3u);
  for (uint32_t r = 0; r < 3; ++r) {
    for (uint32_t c = 0; c < 5; ++c) {
      // Rows follow one another without padding: block (2, 4) starts at 40 * (5 * 2 + 4) = 560.
      // Within a block, bytes 0 to 2 are a little-endian 24-bit value, 3 to 35 the bins, 36 the
      // APL and 39 aux3.
      const uint8_t* p = b.bceso.data() + 40 * (5 * r + c);
      EXPECT_EQ(stat_->bce_blk_value24[r][c], uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
      for (int k = 0; k < 33; ++k) EXPECT_EQ(stat_->bce_detail_hist[r][c][k], p[3 + k]);
      EXPECT_EQ(stat_->bce_apl[r][c], p[36]);
      EXPECT_EQ(stat_->bce_aux3[r][c], p[39]);
    }
  }
  // bcesyo[i] is i, so these are word positions: curve b starts at 17 + 33 = 50, curve c at 83 and
  // ends at 83 + 32 = 115, and the last single value is word 118.
  EXPECT_EQ(stat_->bcesyo_curve_b[0], 50u);
  EXPECT_EQ(stat_->bcesyo_curve_c[32], 115u);
  EXPECT_EQ(stat_->bcesyo_val_c, 118u);
  EXPECT_EQ(stat_->gtm_luma_hist_2[5], 7u);
  EXPECT_TRUE(kvltest::has_line("BCE Algo uses 33bin on ISP7s"));
}

TEST_F(Isp7sTest, SeventeenBinSetUpFoldsEveryParsedBlock) {
  Isp7sBuffers b(12, 9);
  std::memset(b.bceso.data(), 0, b.bceso.size());
  for (std::size_t blk = 0; blk < 108; ++blk)
    for (int k = 0; k < 33; ++k) b.bceso[40 * blk + 3 + k] = 1;
  run(&b);
  // Block (8, 11) is the last of the 108, so a fold that stopped early would show here.
  EXPECT_EQ(stat_->bce_detail_hist[8][11][0], 2u);
  EXPECT_EQ(stat_->bce_detail_hist[8][11][7], 3u);
  EXPECT_EQ(stat_->bce_detail_hist[8][11][17], 0u);
}

// Folding while parsing gives the record the fold after the parse would:
// every block, saturated bytes included, and every other field alike.
TEST_F(Isp7sTest, FoldWhileParsingMatchesTheFoldAfterIt) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    Isp7sBuffers b(12, 9, seed);
    if (seed == 1) std::fill(b.bceso.begin(), b.bceso.end(), uint8_t{255});
    // Both records start as copies of the initialised one, so the memcmp also catches a write to a
    // field that only one of the two calls touches.
    auto want = std::make_unique<kvllite_prepro_stat_t>(*stat_);
    auto got = std::make_unique<kvllite_prepro_stat_t>(*stat_);
    want->blk_x_num = got->blk_x_num = 12;
    want->blk_y_num = got->blk_y_num = 9;
    const auto* bo = static_cast<const uint8_t*>(b.in.kvlsbo);
    const auto* syo = static_cast<const uint32_t*>(b.in.kvlsyo);
    ASSERT_TRUE(bces_parse(cmn(), KVLLITE_BCES_ISP7S, bo, syo, 12, 9, want.get()));
    // Folds the whole record in place. The second bces_parse call is asked for the same result
    // through its last argument.
    for (auto& row : want->bce_detail_hist)
      for (auto& blk : row) kvllite_stat_fold_33_to_17(blk);
    ASSERT_TRUE(bces_parse(cmn(), KVLLITE_BCES_ISP7S, bo, syo, 12, 9, got.get(), true));
    EXPECT_EQ(0, std::memcmp(want.get(), got.get(), sizeof(kvllite_prepro_stat_t))) << "seed " << seed;
  }
}

TEST_F(Isp7sTest, OversizedGridStaysInsideTheRecord) {
  Isp7sBuffers b(200, 200);
  run(&b);
  EXPECT_EQ(stat_->blk_x_num, 12u);
  EXPECT_EQ(stat_->blk_y_num, 9u);
  // Rows of the held 12 blocks: nothing past the 12 x 9 blocks is read.
  EXPECT_EQ(stat_->bce_apl[8][11], b.bceso[40 * (12 * 8 + 11) + 36]);
  // Row 1 starts at block 12, not at block 200: the row length is clamped together with the column
  // count. The byte read is 40 * 12 + 36 = 516.
  EXPECT_EQ(stat_->bce_apl[1][0], b.bceso[40 * 12 + 36]);
}

TEST_F(Isp7sTest, GatesAndPaths) {
  Isp7sBuffers b(4, 4);
  // Marker value: as long as it reads 77, no run so far has written the block data.
  stat_->bce_apl[0][0] = 77;
  flow()->flow_enum = 3;
  run(&b);
  EXPECT_EQ(stat_->bce_apl[0][0], 77u);
  flow()->flow_enum = 1;
  flow()->is_kvls_unavail = 1;
  run(&b);
  // With the statistics unavailable the full 12 x 9 grid is reported, not the 4 x 4 of the
  // buffers, and the blocks stay as they were.
  EXPECT_EQ(stat_->blk_x_num, 12u);
  EXPECT_EQ(stat_->bce_apl[0][0], 77u);
  flow()->is_kvls_unavail = 0;
  cmn()->m_hw_platform = 802;
  run(&b);
  EXPECT_EQ(stat_->bce_apl[0][0], 77u);
  EXPECT_EQ(kvltest::step_of("] not supported platform"), "unpack_stat");
  cmn()->m_hw_platform = 800;
  // Without the curve words no block is parsed, though the block bytes are present. The missing
  // luma histogram is handled on its own and filled with 4096.
  b.in.kvlsyo = nullptr;
  b.in.kvlsho = nullptr;
  run(&b);
  EXPECT_EQ(stat_->bce_apl[0][0], 77u);
  EXPECT_EQ(stat_->gtm_luma_hist_1[3], 4096u);
  EXPECT_EQ(kvltest::step_of("ERROR: NULL BCESYO pointer!"), "bces_parse_isp7s");
}

// Turns the compensation on through word 17 of table 36. The index goes from 2000 at the previous
// frame to 3000 now, one stop darker, for a gain of 0.5^(1/2.2).
class DelayCompTest : public Isp7sTest {
 protected:
  void SetUp() override {
    Isp7sTest::SetUp();
    env_.set_bceint(36, 17, 1);
    fc_.kvls_delay = 1;
    ae_.pre_ev_idx_x1000 = 2000;
    ae_.ev_idx_x1000 = 3000;
  }
};

TEST_F(DelayCompTest, DarkerExposureOnTheGainPath) {
  Isp7sBuffers b(2, 1);
  std::memset(b.bceso.data(), 0, b.bceso.size());
  // The 8-bit APL is scaled by 16 for the calculation, 128 to 2048, and brought back by the
  // rounded division.
  b.bceso[36] = 128;  // APL of block (0, 0)
  // An even fine bin passes on its count whole, so the fold adds no rounding: bin 2 becomes bin 1
  // with exactly 100.
  b.bceso[3 + 2] = 100;  // 100 counts in old bin 2, folded to bin 1
  run(&b);
  // gain = 0.5^(1/2.2) = 0.72974: (trunc(2048 gain + 0.5) + 8) / 16 = 93.
  EXPECT_EQ(stat_->bce_apl[0][0], 93u);
  // Bin 1 (256) moves to 187: index 0, weight 276: 27 counts stay in bin 0,
  // 73 go to bin 1.
  EXPECT_EQ(stat_->bce_detail_hist[0][0][0], 27u);
  // The weight is (256 - 187) * 1024 / 256 = 276 and 100 * 276 / 1024 = 26.95 rounds to 27. The
  // other 73 counts bring the block back to 100.
  EXPECT_EQ(stat_->bce_detail_hist[0][0][1], 73u);
  EXPECT_TRUE(kvltest::has_line("hist_x_evc(idx): "));
}

TEST_F(DelayCompTest, EqualExposureIsTheIdentity) {
  ae_.ev_idx_x1000 = 2000;
  Isp7sBuffers b(6, 4, 4);
  run(&b);
  // Copied before the second run, which parses into the same record.
  kvllite_prepro_stat_t parsed = *stat_;
  env_.set_bceint(36, 17, 0);
  run(&b);  // the same parse without compensation
  EXPECT_EQ(0, std::memcmp(parsed.bce_detail_hist, stat_->bce_detail_hist, sizeof(parsed.bce_detail_hist)));
  EXPECT_EQ(0, std::memcmp(parsed.bce_apl, stat_->bce_apl, sizeof(parsed.bce_apl)));
}

TEST_F(DelayCompTest, DelayChoicesAndFrameZero) {
  Isp7sBuffers b(1, 1);
  std::memset(b.bceso.data(), 0, b.bceso.size());
  b.bceso[36] = 128;
  // Only the index two frames back differs from the current 3000, so 93 shows that delay 2 was
  // used and 128 that the level was left alone.
  ae_.pre_pre_ev_idx_x1000 = 2000;
  ae_.pre_ev_idx_x1000 = 3000;  // delay 1 would be the identity
  fc_.kvls_delay = 3;
  run(&b);
  EXPECT_EQ(stat_->bce_apl[0][0], 93u);  // acts as 2
  EXPECT_TRUE(kvltest::has_line("more tha 2"));
  fc_.kvls_delay = 1;
  run(&b);
  EXPECT_EQ(stat_->bce_apl[0][0], 128u);
  fc_.kvls_delay = 2;
  // Delay 2 alone would give 93; frame 0 keeps the parsed 128.
  fc_.kvl_frame_no = 0;
  run(&b);
  EXPECT_EQ(stat_->bce_apl[0][0], 128u);
  fc_.kvl_frame_no = 1;
  fc_.kvls_delay = 0;
  run(&b);
  EXPECT_EQ(stat_->bce_apl[0][0], 128u);
  EXPECT_TRUE(kvltest::has_line("KVLS delay 0"));
}

TEST_F(DelayCompTest, LtmPathThroughBothAxes) {
  pipe_->evc_curve_enable = 1;
  pipe_->pre_evc_curve_enable = 1;
  // Both axes equal the level grid, so mapping through one and back through the other leaves just
  // the gain.
  std::memcpy(pipe_->ltm_x_axis, KVLLITE_LTM_LEVEL_GRID, sizeof(pipe_->ltm_x_axis));
  std::memcpy(pipe_->pre_ltm_x_axis, KVLLITE_LTM_LEVEL_GRID, sizeof(pipe_->pre_ltm_x_axis));
  Isp7sBuffers b(1, 1);
  std::memset(b.bceso.data(), 0, b.bceso.size());
  b.bceso[36] = 128;
  run(&b);
  // Identity axes: the level is scaled and truncated, 2048 * 0.72974 = 1494.5.
  EXPECT_EQ(stat_->bce_apl[0][0], static_cast<uint32_t>((1494 + 8) / 16));
}

TEST_F(DelayCompTest, ThirtyThreeBinsWithAFlatAxisSkipTheRebin) {
  stat_->fwbce_curve_bin_num_bit = 5;  // slots 17..32 of the axis never set
  Isp7sBuffers b(2, 2, 6);
  run(&b);
  const uint8_t* p = b.bceso.data();
  for (int k = 0; k < 33; ++k) EXPECT_EQ(stat_->bce_detail_hist[0][0][k], p[3 + k]);
  EXPECT_TRUE(kvltest::has_line("not re-binned"));
}

TEST_F(DelayCompTest, RebinKeepsEveryBlockTotal) {
  std::mt19937 rng(13);
  for (int iter = 0; iter < 50; ++iter) {
    // Indices 0 to 5999 against the previous 2000 cover gains above and below 1.
    ae_.ev_idx_x1000 = static_cast<int32_t>(rng() % 6000);
    Isp7sBuffers b(12, 9, rng());
    // The totals come from a run without compensation, not from the raw bytes, because the fold
    // rounds halves up and can add counts. The second run parses the buffers afresh, so nothing is
    // compensated twice.
    env_.set_bceint(36, 17, 0);
    run(&b);
    std::vector<uint32_t> totals;
    for (uint32_t r = 0; r < 9; ++r)
      for (uint32_t c = 0; c < 12; ++c) totals.push_back(block_total(r, c));
    env_.set_bceint(36, 17, 1);
    run(&b);
    std::size_t i = 0;
    for (uint32_t r = 0; r < 9; ++r)
      for (uint32_t c = 0; c < 12; ++c) ASSERT_EQ(block_total(r, c), totals[i++]);
  }
}

TEST(CurveLookup24, EndsAndInside) {
  int32_t ys[24];
  // The curve doubles its input, so 700 must give 1400 wherever the grid points lie. Input -5,
  // below the grid, is held at the first value, 0.
  for (int i = 0; i < 24; ++i) ys[i] = 2 * KVLLITE_LTM_LEVEL_GRID[i];
  EXPECT_EQ(curve24_lookup(KVLLITE_LTM_LEVEL_GRID, ys, -5), 0);
  EXPECT_EQ(curve24_lookup(KVLLITE_LTM_LEVEL_GRID, ys, 4096), 8192);
  EXPECT_EQ(curve24_lookup(KVLLITE_LTM_LEVEL_GRID, ys, 700), 1400);
  // Compares addresses: the two names must refer to the same array, not to equal copies.
  EXPECT_EQ(&KVLLITE_EVC_X_AXIS[0], &KVLLITE_LTM_LEVEL_GRID[0]);
}

}  // namespace
