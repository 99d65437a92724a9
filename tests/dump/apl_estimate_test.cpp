// APL estimate: block means worked out by hand, the grid means, the index
// bounds and the lines the older family's estimate prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "dump/apl_estimate.h"
#include "frame/handle.h"
#include "global/kc_tpf.h"
#include "platform/histogram.h"
#include "platform/log.h"
#include "prepro/stat.h"
#include "support/log_capture.h"

namespace {

// Two tables that map a level to itself. In the finer one 32 x 128 would be 4096, so its last knot
// is set to 4095, the top of the 12-bit range; the coarser one runs on to 256 x 16 = 4096.
struct Identity {
  int32_t axis[129];
  int32_t hw[17];
  Identity() {
    for (int i = 0; i < 128; ++i) axis[i] = 32 * i;
    axis[128] = 4095;
    for (int i = 0; i < 17; ++i) hw[i] = 256 * i;
  }
};

// Runs the bin sum for one block whose curves change nothing, so the result depends only on the
// levels and weights. The bin indices must be found first, against the same two tables the sum
// then receives; each table is passed twice so that input and output are equal.
int32_t block_mean(const std::vector<int32_t>& levels, const std::vector<int32_t>& weights, bool v3) {
  static const Identity id;
  const int32_t n = static_cast<int32_t>(levels.size());
  std::vector<int32_t> ia(levels.size()), ib(levels.size());
  find_bin_index_array(levels.data(), n, id.axis, 129, ia.data());
  find_bin_index_array(levels.data(), n, id.hw, 17, ib.data());
  const kvllite_apl_bin_sum_in_t in{levels.data(), weights.data(), n,     id.axis,  id.axis, 129,
                                    ia.data(),     id.hw,          id.hw, 17,       ib.data()};
  return v3 ? est_kvl_bplu_apl_bin_sum_v3(&in) : est_kvl_bplu_apl_bin_sum(&in);
}

TEST(AplEstimate, BlockMeansByHand) {
  struct Case {
    std::vector<int32_t> levels, weights;
    int32_t want;
  };
  // In the third case 1024 and 3072 become about 194 and 2176, and equal weights average them to
  // 1185. Were the 300 black pixels counted in the weight, the result would be about 911. The last
  // two cases leave no weight to divide by and must give 0.
  const Case cases[] = {
      {{2048}, {1000}, 892},  // 1000 x 891.66 truncated, then rounded over the weight
      {{2048}, {1}, 891},     // the single term is truncated first
      {{0, 1024, 3072}, {300, 500, 500}, 1185},  // the black bin counts in neither sum
      {{0, 0}, {700, 20}, 0},
      {{1024}, {0}, 0},
  };
  for (const Case& c : cases) {
    // Both variants are held to the same expected value, so they can't drift apart unnoticed.
    EXPECT_EQ(block_mean(c.levels, c.weights, false), c.want) << c.levels[0] << " " << c.weights[0];
    EXPECT_EQ(block_mean(c.levels, c.weights, true), c.want) << c.levels[0] << " " << c.weights[0];
  }
  // A zeroed record has no bins and null arrays; the sum must return 0 without following them.
  const kvllite_apl_bin_sum_in_t empty{};
  EXPECT_EQ(est_kvl_bplu_apl_bin_sum(&empty), 0);
}

// Builds a frame in which each curve is an identity, so the estimates before and after agree until
// a test alters a table.
class AplFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    // NewerFamilyLines lowers this global level, so it is stored again before each test.
    kvllite_g_log_level.store(65535u);
    kvltest::clear_lines();
    // make_unique value-initializes the records; the tests fill only the histogram bins they need
    // and count on the others being 0.
    stat_ = std::make_unique<kvllite_prepro_stat_t>();
    curves_ = std::make_unique<kvllite_bce_blk_curves_t>();
    cmn_ = std::make_unique<kvllite_cmn_t>();
    cmn_->m_hw_related.knot_count = 17u;
    for (uint32_t i = 0; i < 17u; ++i) cmn_->m_hw_related.y[i] = 256u * i;
    stat_->fwbce_curve_bin_num = 17u;
    for (uint32_t i = 0; i < 17u; ++i) stat_->bce_coarse_hist_x[i] = i == 16u ? 4095u : 256u * i;
    // 32 x 128 = 4096 is replaced by 4095, as in Identity.
    for (int i = 0; i < 129; ++i) kc_.kc[i] = i == 128 ? 4095u : static_cast<uint32_t>(32 * i);
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c)
        for (int k = 0; k < 17; ++k) curves_->curve[r][c][k] = 256 * k;
  }
  void TearDown() override { kvllite_log_reset(); }
  std::unique_ptr<kvllite_prepro_stat_t> stat_;
  std::unique_ptr<kvllite_bce_blk_curves_t> curves_;
  std::unique_ptr<kvllite_cmn_t> cmn_;
  kvllite_kc_tpf_out_t kc_{};
};

TEST_F(AplFrame, GridMeansAndIdentityCurves) {
  // Every block's pixels at level 2048, weight 1000: 892 before; identity
  // curves after give the same.
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c) stat_->bce_detail_hist[r][c][8] = 1000u;
  kvllite_if3_apl_out_t out{};
  EXPECT_EQ(est_kvl_bplu_apl_lnr(cmn_.get(), stat_.get(), &kc_, curves_.get(), &out), 0);
  // The last block of the 9 x 12 grid, which shows that the loops reach its far corner.
  EXPECT_EQ(out.before_block_apl[8][11], 892);
  EXPECT_EQ(out.before_apl, 892);
  EXPECT_EQ(out.after_apl, 892);
  EXPECT_TRUE(kvltest::has_line("[est_kvl_bplu_apl_lnr]"));
  EXPECT_TRUE(kvltest::has_line("GLB HIST:    0,    0"));
  EXPECT_TRUE(kvltest::has_line("LOC HIST[0,0]    0,"));
  EXPECT_TRUE(kvltest::has_line("KC:    0,   32,   64"));
  EXPECT_TRUE(kvltest::has_line("BCE[0,0]    0,  256,  512"));
  // The [PLU] lines belong to the overload that takes a handle; this one must not print them.
  EXPECT_EQ(kvltest::count_lines("[PLU]"), 0);
  // A curve that doubles every block's level above the mid point raises the after value.
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c) curves_->curve[r][c][8] = 3072;
  // Cleared so that results of the first call can't satisfy the check below.
  std::memset(&out, 0, sizeof(out));
  est_kvl_bplu_apl_lnr(cmn_.get(), stat_.get(), &kc_, curves_.get(), &out);
  // Knot 8 now maps 2048 to 3072. (3072 / 4095)^2.2 x 4095 is about 2175.8; the product with the
  // weight is truncated first, then 500 is added for rounding, giving 2176.
  const int32_t want = static_cast<int32_t>(
      (static_cast<int64_t>(std::pow(3072.0 / 4095.0, 2.2) * 4095.0 * 1000.0) + 500) / 1000);
  EXPECT_EQ(out.after_block_apl[0][0], want);
}

TEST_F(AplFrame, MeansRoundHalvesUpAndBinCountsAreBounded) {
  // Levels whose single-pixel block mean is 100, 154 and 153.
  auto level_for = [](int32_t mean) {
    // Searches for the lowest level with the wanted mean instead of inverting the power curve by
    // hand. It returns 0 when there is none.
    for (int32_t x = 1; x < 4096; ++x) {
      if (block_mean({x}, {1}, true) == mean) return x;
    }
    return 0;
  };
  stat_->bce_coarse_hist_x[1] = static_cast<uint32_t>(level_for(100));
  stat_->bce_coarse_hist_x[2] = static_cast<uint32_t>(level_for(154));
  stat_->bce_coarse_hist_x[3] = static_cast<uint32_t>(level_for(153));
  // One zero factor makes the product 0, so a single check stops the test if one of the searches
  // failed.
  ASSERT_NE(stat_->bce_coarse_hist_x[1] * stat_->bce_coarse_hist_x[2] * stat_->bce_coarse_hist_x[3], 0u);
  struct Case {
    int bin;  // the bin of block (0, 0); every other block has 100
    int32_t want;
  };
  // The grid mean is 10854 / 108 = 100.5, which rounds up to 101, or 10853 / 108 = 100.49, which
  // gives 100.
  for (const Case c : {Case{2, 101}, Case{3, 100}}) {  // sums 108 x 100 + 54 and + 53
    std::memset(stat_->bce_detail_hist, 0, sizeof(stat_->bce_detail_hist));
    for (int r = 0; r < 9; ++r)
      for (int k = 0; k < 12; ++k) stat_->bce_detail_hist[r][k][1] = 1u;
    // Moves the single pixel of block (0, 0) to the bin under test; leaving it in bin 1 as well
    // would mix two levels.
    stat_->bce_detail_hist[0][0][1] = 0u;
    stat_->bce_detail_hist[0][0][c.bin] = 1u;
    kvllite_if3_apl_out_t out{};
    est_kvl_bplu_apl_lnr(cmn_.get(), stat_.get(), &kc_, curves_.get(), &out);
    EXPECT_EQ(out.before_apl, c.want) << c.bin;
  }
  // A bin count above the record's arrays reads only what they hold.
  stat_->fwbce_curve_bin_num = 33u;
  kvllite_if3_apl_out_t full{};
  est_kvl_bplu_apl_lnr(cmn_.get(), stat_.get(), &kc_, curves_.get(), &full);
  // Read as a signed 32-bit number this count is -1, which a signed minimum would let through. It
  // must be cut to the same bound as 33.
  stat_->fwbce_curve_bin_num = 0xFFFFFFFFu;
  kvllite_if3_apl_out_t out{};
  est_kvl_bplu_apl_lnr(cmn_.get(), stat_.get(), &kc_, curves_.get(), &out);
  // Comparing bytes works because both records started zeroed, so parts the call doesn't write are
  // equal too.
  EXPECT_EQ(std::memcmp(&out, &full, sizeof(out)), 0);
  // out still holds the previous results, so the estimate has to write the zeros itself.
  stat_->fwbce_curve_bin_num = 0u;
  est_kvl_bplu_apl_lnr(cmn_.get(), stat_.get(), &kc_, curves_.get(), &out);
  EXPECT_EQ(out.before_apl, 0);
  EXPECT_EQ(out.after_apl, 0);
}

}  // namespace

namespace {

TEST_F(AplFrame, NewerFamilyLines) {
  auto h = std::make_unique<kvllite_if4_handle>();
  h->cmn.cam_id = 4u;
  h->cmn.m_hw_related = cmn_->m_hw_related;
  // Must point at the handle's own property record, since the loop below changes autover_luma
  // there.
  h->cmn.m_kvllite_prop_info = &h->kvllite_prop_info;
  h->p_dip0_ctrl = static_cast<kvllite_if4_dip0_controller_t*>(std::calloc(1, sizeof(kvllite_if4_dip0_controller_t)));
  h->calcdip_in_flow.mw_req_num = 77u;
  h->calcdip_in_fd.face_num = 2;
  struct Case {
    uint32_t flag;
    int32_t luma;
    uint32_t level;
    int lines;
  };
  // Without the flag nothing is printed, even at full log level. With it the 22 lines come at
  // level 0 too, so the level doesn't gate them, and a set autover_luma reduces them to one.
  for (const Case c : {Case{0u, 0, 65535u, 0}, Case{1u, 0, 65535u, 22}, Case{1u, 0, 0u, 22}, Case{1u, 1, 0u, 1}}) {
    kvllite_g_log_plu.store(c.flag);
    kvllite_g_log_level.store(c.level);
    h->kvllite_prop_info.autover_luma = c.luma;
    kvltest::clear_lines();
    est_kvl_bplu_apl_lnr(h.get());
    EXPECT_EQ(kvltest::count_lines("[PLU]"), c.lines) << c.flag << c.luma << c.level;
  }
  // Reads the capture of the last case, the one with a single line; 4 and 77 are the cam_id and
  // mw_req_num set above.
  EXPECT_TRUE(kvltest::has_line("[PLU][Tone] sensor_index:4 KvlAplReqNum(mw):77 KvlAplReqNum(ae):0"));
  kvllite_g_log_plu.store(1u);
  h->kvllite_prop_info.autover_luma = 0;
  kvltest::clear_lines();
  est_kvl_bplu_apl_lnr(h.get());
  EXPECT_TRUE(kvltest::has_line("FaceNum:2\n"));
  EXPECT_TRUE(kvltest::has_line("After KvlApl[  8]      0,     0"));
  // The combined flow without its controller block: skipped, logged.
  h->cmn.m_dip_flow_mode = 1u;
  kvllite_g_log_level.store(65535u);
  kvltest::clear_lines();
  est_kvl_bplu_apl_lnr(h.get());
  EXPECT_EQ(kvltest::count_lines("[PLU]"), 0);
  EXPECT_TRUE(kvltest::has_line("dip3 controller block missing"));
  // SetUp doesn't store this global flag itself, and GridMeansAndIdentityCurves expects no [PLU]
  // lines.
  kvllite_g_log_plu.store(0u);
  // Pairs with the calloc above; the test owns this block.
  std::free(h->p_dip0_ctrl);
}

}  // namespace
