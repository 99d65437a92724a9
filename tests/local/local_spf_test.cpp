/*
 * Checks the filter that smooths tone curves across neighbouring blocks, from its parts up to the
 * whole stage. HelperRig drives the window helper alone: it is initialised, maps are registered, a
 * part of the grid is set, and only then do the movers step from block to block. SpfScene runs the
 * full stage on a scene whose tuning a test can change first. Expected values are mostly worked
 * out again from the window rule by plain loops in 64 bits, using the weights the stage leaves in
 * its state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "local/local_spf.h"
#include "local/spf_core.h"
#include "local/spf_helper.h"
#include "local_fixture.h"
#include "platform/histogram.h"

using namespace lcltest;

namespace {

// Replaces the recording printer of the fixture in tests that look at no log text.
int quiet(int32_t, const char*, const char*, ...) { return 0; }

// A scene ready for the SPF stage: zeroed state, identity curves in every block, a block APL of
// 128 and SPF2.0 switched on. The state survives between calls of run(), so a second call
// continues from the first.
struct SpfScene {
  std::unique_ptr<Scene> s;
  std::unique_ptr<kvllite_local_spf_state_t> st = std::make_unique<kvllite_local_spf_state_t>();
  kvllite_bce_blk_curves_t blend{};
  kvllite_bce_blk_curves_t out{};
  explicit SpfScene(int gx = 12, int gy = 9) : s(make_scene(gx, gy)) {
    std::memset(st.get(), 0, sizeof(*st));
    // The full 9 by 12 maps are filled even when the scene has a smaller grid.
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c)
        for (int i = 0; i < 17; ++i) blend.curve[r][c][i] = kAxis17[i];
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c) s->nout.blk_splitted_apl.val[r][c] = 128;
    rsv(30, 13) = 1;  // SPF2.0 on
    s->crop.p2_ratio = 1.0;
  }
  // Word k of group n in the common parameters; groups are 19 words long and start at word 7312.
  // rsv(30, 13) is word 7312 + 570 + 13 = 7895.
  int32_t& rsv(int n, int k) { return s->common.w[7312 + 19 * n + k]; }
  // Runs the stage once without face records, the two null pointers, and leaves the result in out.
  void run() {
    kvllite_local_spf_in_t in{&s->metering, &s->stat, nullptr, &s->nout, &blend, &s->cae, &s->aitone, nullptr, &s->crop};
    kvllite_bce_blk_curves_t* o = &out;
    kvllite_calc_local_spf(&s->cmn, st.get(), &in, &o, &s->flow);
  }
};

// Records the log of each test, so that a test can search for a line with find_printed.
class Spf : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(record_print);
    kvllite_g_log_level = 65535;
    // Cleared last, so that lines from the set-up cannot be taken for lines of the test.
    printed().clear();
  }
  void TearDown() override { kvllite_log_reset(); }
};

TEST(SpfHelper, WalkerTablesFollowTheRules) {
  // Table 0 gives the part of each block at index y * 12 + x. With a kernel of 5 the first and
  // last three columns and rows form the border: parts 1 to 4 are the corners, 5 to 8 the edges
  // and 9 the interior.
  const int32_t* t0 = spf_walker_luts[0];
  const int32_t row0[12] = {1, 1, 1, 5, 5, 5, 5, 5, 5, 2, 2, 2};
  const int32_t row4[12] = {7, 7, 7, 9, 9, 9, 9, 9, 9, 8, 8, 8};
  const int32_t row8[12] = {3, 3, 3, 6, 6, 6, 6, 6, 6, 4, 4, 4};
  // The next block of the walk, which stays inside a part and goes row by row. From block 2 it
  // drops to 12, the start of row 1 in part 1; from 8 it goes to 15, and from 11 to 21.
  const int32_t next0[12] = {1, 2, 12, 4, 5, 6, 7, 8, 15, 10, 11, 21};
  // The index of the bottom-right window corner for the next block, with the window cut off at the
  // grid edge. Block 0 leads to block 1, whose window ends at column 3 and row 2: 2 * 12 + 3 = 27.
  const int32_t nopad0[12] = {27, 28, 38, 30, 31, 32, 33, 34, 41, 35, 35, 47};
  // The same index when the window is shifted to stay whole inside the grid. For block 1 it covers
  // columns 0 to 4 and rows 0 to 4, so the corner is 4 * 12 + 4 = 52.
  const int32_t edge0[12] = {52, 52, 52, 54, 55, 56, 57, 58, 53, 59, 59, 59};
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(t0[x], row0[x]);
    EXPECT_EQ(t0[48 + x], row4[x]);
    EXPECT_EQ(t0[96 + x], row8[x]);
    EXPECT_EQ(spf_walker_luts[1][x], next0[x]);
    EXPECT_EQ(spf_walker_luts[6][x], next0[x]);
    EXPECT_EQ(spf_walker_luts[2][x], nopad0[x]);
    EXPECT_EQ(spf_walker_luts[7][x], edge0[x]);
  }
  // Block 68 is row 5, column 8, the last block of the interior part, and its entry is 0.
  EXPECT_EQ(spf_walker_luts[1][68], 0);
  // The low four bits say which presum corners count. In the bottom-right part the window starts
  // inside the grid, so all four are needed.
  EXPECT_EQ(spf_part_mask[4], 31);
}

// A helper with one 3D map of 33 values per block and one 2D map registered, whose pointers can be
// compared with the window rule.
struct HelperRig {
  kvllite_cmn_t cmn{};
  kvllite_common_param_t common{};
  kvllite_prepro_stat_t stat{};
  kvllite_spf_helper_t h{};
  int32_t map[9 * 12 * 33] = {};
  int32_t map2[9 * 12] = {};
  kvllite_spf_coord_t c3{}, c2{};
  HelperRig(int gx, int gy, int ks, int bound) {
    cmn.p_common_param = &common;
    // The parameter words and the grid size must be in place before spfHelperInit, and the maps
    // can only be registered after it.
    common.w[7312 + 19 * 30 + 14] = ks == 3 ? 1 : 0;
    common.w[7312 + 19 * 42 + 0] = bound;
    W(stat)[0] = gx;
    W(stat)[1] = gy;
    W(stat)[KVLLITE_STAT_W_BINS] = 17;
    spfHelperInit(&cmn, &h, &stat);
    spfHelperAddMap3D(&cmn, &h, map, &c3);
    spfHelperAddMap2D(&cmn, &h, map2, &c2);
  }
  // The pointers the window rule gives for the current centre.
  void expect_rule(int mode) {
    const kvllite_spf_window_t w = spf_window(h.cur_x, h.cur_y, h.gx, h.gy, h.ks, mode);
    // A corner left of or above the grid falls back to index 0. For block (3, 3) with a kernel of
    // 5 the window runs from 1 to 5 both ways, so the corners are at 65, 5, 60 and 0.
    auto at = [&](int x, int y) { return (x < 0 || y < 0) ? 0 : y * 12 + x; };
    ASSERT_EQ(c3.center, map + 33 * at(h.cur_x, h.cur_y));
    ASSERT_EQ(c3.corner[0], map + 33 * at(w.x2, w.y2));
    ASSERT_EQ(c3.corner[1], map + 33 * at(w.x2, w.y1 - 1));
    ASSERT_EQ(c3.corner[2], map + 33 * at(w.x1 - 1, w.y2));
    ASSERT_EQ(c3.corner[3], map + 33 * at(w.x1 - 1, w.y1 - 1));
    ASSERT_EQ(c2.corner[0], map2 + at(w.x2, w.y2));
  }
};

// Calls each mover of both boundary modes and compares the pointers it leaves with those worked
// out from the current centre, so an incremental step must end where a fresh calculation does.
TEST(SpfHelper, MoversLeaveThePointersOfTheWindowRule) {
  for (int bound : {0, 1}) {
    HelperRig rig(12, 9, 5, bound);
    const int mode = bound == 0 ? SPF_BOUND_ON_EDGE : SPF_BOUND_OVER_EDGE_NOPAD;
    auto setp = bound == 1 ? spfHelperSetPart_nonpad_wp : spfHelperSetPart_bound_wp;
    auto right = bound == 1 ? spfHelperMoveRight_nonpad : spfHelperMoveRight_bound;
    auto first = bound == 1 ? spfHelperMove2FstCol_nonpad : spfHelperMove2FstCol_bound;
    auto down = bound == 1 ? spfHelperMoveDown_nonpad : spfHelperMoveDown_bound;
    // SetPart takes the row before the column. Block (3, 3) is the first of the interior, and the
    // next three moves stay within that part, hence the mask of 31 throughout.
    EXPECT_EQ(setp(&rig.cmn, &rig.h, 3, 3, 9), 31);
    rig.expect_rule(mode);
    EXPECT_EQ(right(&rig.cmn, &rig.h), 31);
    rig.expect_rule(mode);
    EXPECT_EQ(down(&rig.cmn, &rig.h), 31);
    rig.expect_rule(mode);
    EXPECT_EQ(first(&rig.cmn, &rig.h), 31);
    // The return goes to the column where the part was set, not to column 0.
    EXPECT_EQ(rig.h.cur_x, 3);
    rig.expect_rule(mode);
    EXPECT_EQ(setp(&rig.cmn, &rig.h, 0, 0, 1), 24);
    rig.expect_rule(mode);
    EXPECT_EQ(setp(&rig.cmn, &rig.h, 9, 0, 1), 0);  // centre outside the grid
    // There are nine parts, so number 12 is refused with an empty mask.
    EXPECT_EQ(setp(&rig.cmn, &rig.h, 0, 0, 12), 0);
  }
}

TEST_F(Spf, HelperRegistrationLimitAndRecovery) {
  HelperRig rig(12, 9, 5, 1);
  kvllite_spf_coord_t extra[60];
  // The rig has already registered one map, so 49 more fill the list to its limit of 50.
  for (int i = 1; i < 50; ++i) spfHelperAddMap3D(&rig.cmn, &rig.h, rig.map, &extra[i]);
  EXPECT_EQ(rig.h.num3, 50);
  printed().clear();
  spfHelperAddMap3D(&rig.cmn, &rig.h, rig.map, &extra[55]);
  EXPECT_EQ(rig.h.num3, 50);
  EXPECT_NE(find_printed("Error: 3D Map buffer full!"), nullptr);
  // A null map is refused with its own message and does not raise the count, which stays at the
  // one 2D map of the rig.
  spfHelperAddMap2D(&rig.cmn, &rig.h, nullptr, &extra[56]);
  EXPECT_NE(find_printed("Error: map is nullptr_t!"), nullptr);
  EXPECT_EQ(rig.h.num2, 1);
  // A mover before any SetPart recovers at block (0, 0), part 1.
  printed().clear();
  EXPECT_EQ(spfHelperMoveRight_nonpad(&rig.cmn, &rig.h), 24);
  EXPECT_NE(find_printed("Warning access coord before setting center"), nullptr);
  EXPECT_EQ(rig.h.cur_x, 1);
  EXPECT_EQ(rig.h.part, 1);
}

// Window sums through the helper's corner pointers on the presums equal
// brute-force sums, with and without the walker tables.
TEST(SpfHelper, WalkSumsEqualBruteForce) {
  kvllite_log_reset();
  std::mt19937 rng(95);
  for (int iter = 0; iter < 24; ++iter) {
    const int gx = std::uniform_int_distribution<int>(6, 12)(rng);
    const int gy = std::uniform_int_distribution<int>(6, 9)(rng);
    // The two low bits of iter choose kernel and boundary mode, so each of the four pairs comes up
    // six times in 24 rounds.
    const int ks = iter % 2 ? 3 : 5;
    const int bound = (iter / 2) % 2;
    if (gx < ks + 1 || gy < ks + 1) continue;
    for (bool force_rows : {false, true}) {
      HelperRig rig(gx, gy, ks, bound);
      // Clearing the mask turns the walker tables off and forces the row-by-row movers.
      if (force_rows) rig.h.lut_mask = 0;
      // A and Wt are turned into presums in place; A0 and W0 keep the plain values for the
      // brute-force sums.
      static int32_t A[9 * 12 * 33], Wt[9 * 12 * 33], A0[9 * 12 * 33], W0[9 * 12 * 33];
      for (int i = 0; i < 9 * 12 * 33; ++i) {
        A0[i] = A[i] = std::uniform_int_distribution<int>(0, 4095)(rng);
        W0[i] = Wt[i] = std::uniform_int_distribution<int>(0, 64)(rng);
      }
      // Afterwards A holds the running sums of weight times value and Wt those of the weights. The
      // largest possible total, 108 * 64 * 4095 = 28304640, fits in 32 bits.
      spfHelperPresum(&rig.h, &rig.stat, gy, gx, A, Wt, 0);
      kvllite_spf_coord_t ca{}, cw{};
      // Dropping the rig's own maps makes the two presums the only ones the movers update.
      rig.h.num3 = rig.h.num2 = 0;
      spfHelperAddMap3D(&rig.cmn, &rig.h, A, &ca);
      spfHelperAddMap3D(&rig.cmn, &rig.h, Wt, &cw);
      const int mode = bound == 0 ? SPF_BOUND_ON_EDGE : SPF_BOUND_OVER_EDGE_NOPAD;
      const int r = ks >> 1;
      int visited = 0;
      // Works out the origin and size of each part. With 12 columns and a kernel of 5 the left
      // parts start at 0 and the right ones at 9, both 3 wide, and the middle ones start at 3 and
      // are 12 - 5 - 1 = 6 wide.
      for (int p = 1; p <= 9; ++p) {
        int x0 = 0, y0 = 0, pw = r + 1, ph = r + 1;
        if (p == 2 || p == 4 || p == 8) x0 = gx - r - 1;
        if (p == 3 || p == 4 || p == 6) y0 = gy - r - 1;
        if (p == 5 || p == 6 || p == 9) x0 = r + 1, pw = gx - ks - 1;
        if (p == 7 || p == 8 || p == 9) y0 = r + 1, ph = gy - ks - 1;
        // With 6 columns and a kernel of 5 the middle width is 6 - 5 - 1 = 0, so those parts do
        // not exist and must not be set.
        if (pw <= 0 || ph <= 0) continue;
        const int mask = bound == 1 ? spfHelperSetPart_nonpad_wp(&rig.cmn, &rig.h, y0, x0, p)
                                    : spfHelperSetPart_bound_wp(&rig.cmn, &rig.h, y0, x0, p);
        ASSERT_EQ(mask, spf_part_mask[p]);
        for (int yy = 0; yy < ph; ++yy) {
          for (int xx = 0; xx < pw; ++xx) {
            const int cx = rig.h.cur_x, cy = rig.h.cur_y;
            const kvllite_spf_window_t w = spf_window(cx, cy, gx, gy, ks, mode);
            // Corners outside the grid point at the start of the map, so only those named by the
            // mask may enter the sum.
            const int m = spf_part_mask[rig.h.part];
            for (int k = 0; k < 17; ++k) {
              int64_t sa = 0, sw = 0;
              // The window sum from four presums: the bottom-right corner, less the part above,
              // less the part to the left, plus the top-left piece that was taken away twice.
              if (m & 8) sa += ca.corner[0][k], sw += cw.corner[0][k];
              if (m & 4) sa -= ca.corner[1][k], sw -= cw.corner[1][k];
              if (m & 2) sa -= ca.corner[2][k], sw -= cw.corner[2][k];
              if (m & 1) sa += ca.corner[3][k], sw += cw.corner[3][k];
              int64_t ba = 0, bw = 0;
              for (int y = w.y1; y <= w.y2; ++y)
                for (int x = w.x1; x <= w.x2; ++x) {
                  const int i = (y * 12 + x) * 33 + k;
                  ba += int64_t{W0[i]} * A0[i];
                  bw += W0[i];
                }
              ASSERT_EQ(sa, ba) << gx << "x" << gy << " ks" << ks << " b" << bound << " (" << cx << "," << cy << ")";
              ASSERT_EQ(sw, bw);
            }
            ++visited;
            // With complete tables a single call finds the next block, also across a row end.
            // Otherwise the row movers for the boundary mode are used.
            if (rig.h.lut_mask == 0x1ff) {
              spfHelperMoveNext(&rig.cmn, &rig.h);
            } else if (bound == 1) {
              spfHelperMoveRight_nonpad(&rig.cmn, &rig.h);
            } else {
              spfHelperMoveRight_bound(&rig.cmn, &rig.h);
            }
          }
          // The row movers do not wrap by themselves: at the end of a row the walk first returns
          // to the start column and then steps down.
          if (rig.h.lut_mask != 0x1ff) {
            if (bound == 1) {
              spfHelperMove2FstCol_nonpad(&rig.cmn, &rig.h);
              spfHelperMoveDown_nonpad(&rig.cmn, &rig.h);
            } else {
              spfHelperMove2FstCol_bound(&rig.cmn, &rig.h);
              spfHelperMoveDown_bound(&rig.cmn, &rig.h);
            }
          }
        }
      }
      // The sizes of the parts must add up to the whole grid.
      EXPECT_EQ(visited, gx * gy);
    }
  }
}

TEST(SpfCore, MaximumWeightsAndRangeNodes) {
  kvllite_cmn_t cmn{};
  kvllite_common_param_t common{};
  kvllite_local_param_t local{};
  cmn.p_common_param = &common;
  cmn.p_param_using_local = &local;
  kvllite_prepro_crop_t crop{};
  crop.p2_ratio = 1.0;
  // With zero tuning both weight sets arrive at the same maxima.
  for (int set : {0, 1}) {
    common.w[7312 + 19 * 29 + 8] = set;
    const kvllite_spf_wt_max_t m = spf_wt_max(&cmn, &crop);
    EXPECT_EQ(m.wt1, 67);
    EXPECT_EQ(m.wt2, 4303);
    EXPECT_EQ(m.bnd1, 32);
  }
  const kvllite_spf_range_param_t nc{{1, 268, 268, 32, 32, 512, 512}};
  struct P {
    int d, v;
  };
  // The weight is flat near distance 0, drops between 48 and 128 and then stays at 0. The floor of
  // 1 seen in the stage's centre weights is therefore not applied by this function.
  for (P p : {P{0, 67}, P{-47, 67}, P{48, 67}, P{64, 59}, P{80, 34}, P{96, 17}, P{128, 0}, P{255, 0}, P{-63, 59}})
    EXPECT_EQ(spf_range_lut(nc, p.d), p.v) << p.d;
}

TEST_F(Spf, CornerBlockOfTheNopadWindowByHand) {
  kvllite_log_install_print(quiet);
  SpfScene sp;
  sp.rsv(42, 0) = 1;  // NOPAD
  // The curves rise linearly with row and column, which makes the window sum easy to check by
  // hand. The histogram count of 20 leads to a neighbour weight of 40 and leaves the centre weight
  // at its full 67.
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c)
      for (int i = 0; i < 17; ++i) {
        sp.blend.curve[r][c][i] = 100 * (r + 2 * c) + i;
        sp.s->nout.local_hist[r][c][i] = 20;
      }
  sp.run();
  // Point 8 sits at 128 on the 8-bit axis: d = 0 for APL 128, so cw = 67.
  int64_t sum = 0;
  // At block (0, 0) the cut-off window covers rows and columns 0 to 2. The centre is one of these
  // nine blocks and gets its extra weight on top.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) sum += 40 * int64_t{sp.blend.curve[r][c][8]};
  const int64_t cw = 67;
  // Nine neighbours of weight 40 make 360. The sum is 40 * 2772 = 110880, the centre adds 67 * 8 =
  // 536, and (110880 + 536 + 213) / 427 gives 261.
  const int64_t den = 360 + cw;
  EXPECT_EQ(sp.st->spf_center_wt.curve[0][0][8], 67);
  EXPECT_EQ(sp.out.curve[0][0][8], (sum + cw * sp.blend.curve[0][0][8] + den / 2) / den);
  // d >= 128 gives the floor 1.
  EXPECT_EQ(sp.st->spf_center_wt.curve[0][0][0], 1);
  EXPECT_EQ(sp.st->spf_nei_wt.curve[0][0][0], 40);
}

TEST_F(Spf, Spf22SetAndHistogramFloor) {
  kvllite_log_install_print(quiet);
  SpfScene sp;
  // A nonzero value here selects another weight set, in which an empty histogram no longer pulls
  // the centre weight down.
  sp.rsv(43, 15) = 1024;
  sp.run();
  // a = 1024: no histogram factor, neighbour floor 1.
  EXPECT_GE(sp.st->spf_nei_wt.curve[3][3][8], 1);
  EXPECT_EQ(sp.st->spf_center_wt.curve[3][3][8], spf_range_lut({{1, 1024, 1024, 0, 0, 256, 256}}, 0));
  // A scene left at zero for that word: the product vanishes, 8 >> 4 is 0, and the floor lifts the
  // weight to 1.
  SpfScene z;
  z.run();  // a = 0, local_hist 0: cw = max((0 * cw + 8) >> 4, 1)
  EXPECT_EQ(z.st->spf_center_wt.curve[3][3][8], 1);
}

TEST_F(Spf, DisabledOrGlobalCopiesTheBlend) {
  kvllite_log_install_print(quiet);
  // Tries three switches one at a time: SPF2.0 off, tuning word 0 set, and a global-only flow.
  // Random curves make a byte-wise match meaningful, since identity curves would also survive
  // filtering.
  for (int which = 0; which < 3; ++which) {
    SpfScene sp;
    std::mt19937 rng(53);
    for (auto& row : sp.blend.curve)
      for (auto& blk : row)
        for (auto& v : blk) v = std::uniform_int_distribution<int>(0, 4095)(rng);
    if (which == 0) sp.rsv(30, 13) = 0;
    if (which == 1) sp.s->lw(0) = 1;
    if (which == 2) sp.s->flow.is_global_only = 1;
    sp.run();
    EXPECT_EQ(std::memcmp(&sp.out, &sp.blend, sizeof(sp.out)), 0) << which;
  }
  SpfScene f3;
  // The 77 is a marker: with flow 3 the stage must leave the output record untouched.
  f3.out.curve[0][0][0] = 77;
  f3.s->flow.flow_enum = 3;
  f3.run();
  EXPECT_EQ(f3.out.curve[0][0][0], 77);
}

TEST_F(Spf, BackgroundShortcutAndPostModes) {
  kvllite_log_install_print(quiet);
  for (int m : {0, 2, 3}) {
    SpfScene sp;
    sp.s->set_bg(true);
    // On the background this word picks the treatment: 0 copies, 2 takes the 1-2-1 mean and 3 the
    // running maximum. The last two are one above the mode numbers that spf_post_mode_filter uses
    // for the same work.
    sp.s->rsv1(6) = m;
    // The curve is a saw (0, 501, 1002, 3, 504, ...), so it does not rise by itself and the
    // running maximum has something to correct.
    for (auto& row : sp.blend.curve)
      for (auto& blk : row)
        for (int i = 0; i < 17; ++i) blk[i] = (i % 3) * 500 + i;
    sp.run();
    const int32_t* in = sp.blend.curve[4][4];
    const int32_t* o = sp.out.curve[4][4];
    if (m == 0) {
      EXPECT_EQ(std::memcmp(&sp.out, &sp.blend, sizeof(sp.out)), 0);
    }
    if (m == 2) {
      EXPECT_EQ(o[0], in[0]);
      EXPECT_EQ(o[16], in[16]);
      // Both end points are kept. At point 3 the result is (1002 + 2 * 3 + 504 + 2) / 4 = 378.
      for (int j = 1; j < 16; ++j) EXPECT_EQ(o[j], (in[j - 1] + 2 * in[j] + in[j + 1] + 2) / 4);
    }
    if (m == 3) {
      for (int j = 1; j < 17; ++j) EXPECT_GE(o[j], o[j - 1]);
    }
  }
  kvllite_prepro_stat_t stat{};
  W(stat)[0] = 1;
  W(stat)[1] = 1;
  W(stat)[KVLLITE_STAT_W_BINS] = 17;
  W(stat)[KVLLITE_STAT_W_BIN_BITS] = 4;
  kvllite_bce_blk_curves_t a{}, b{};
  a.curve[0][0][2] = 300;
  // Mode 0 with 4 bin bits is the three-point mean: at point 1 it gives (0 + 0 + 300 + 2) / 3 =
  // 100.
  spf_post_mode_filter(&stat, &a, &b, 0);
  EXPECT_EQ(b.curve[0][0][1], 100);
}

// The post filter against the table of its modes, worked out point by point
// here, on signed curves of every length from the shortest the means take to
// the longest, with and without the five-point mean.
TEST(SpfPost, EveryModeFollowsItsTable) {
  std::mt19937 rng(31);
  for (int bins : {3, 4, 5, 6, 17, 33})
    for (int bits : {4, 5})
      for (int mode : {0, 1, 2, 3}) {
        kvllite_prepro_stat_t stat{};
        W(stat)[0] = 3;
        W(stat)[1] = 2;
        W(stat)[KVLLITE_STAT_W_BINS] = bins;
        W(stat)[KVLLITE_STAT_W_BIN_BITS] = bits;
        kvllite_bce_blk_curves_t src{}, dst{};
        // Values near the ends of the 32-bit range make the sums of neighbours overflow unless
        // they are formed in 64 bits.
        for (auto& row : src.curve)
          for (auto& blk : row)
            for (auto& v : blk) v = std::uniform_int_distribution<int32_t>(-2000000000, 2000000000)(rng);
        // The fill pattern shows which values the filter leaves alone.
        std::memset(&dst, 0x5a, sizeof(dst));
        const kvllite_bce_blk_curves_t before = dst;
        spf_post_mode_filter(&stat, &src, &dst, mode);
        for (int y = 0; y < 9; ++y)
          for (int x = 0; x < 12; ++x) {
            const int32_t* in = src.curve[y][x];
            const int32_t* out = dst.curve[y][x];
            // Blocks outside the grid of 3 by 2 must keep the fill pattern.
            if (y >= 2 || x >= 3) {
              ASSERT_EQ(std::memcmp(out, before.curve[y][x], sizeof(src.curve[y][x])), 0);
              continue;
            }
            const int n = bins;
            // The loop goes past the curve's length on purpose. Beyond it modes 0 and 1 write
            // nothing, whereas modes 2 and 3 copy the source.
            for (int j = 0; j < 33; ++j) {
              int64_t want = in[j];
              if (mode == 0 || mode == 1) {
                if (j >= n) {
                  want = before.curve[y][x][j];
                } else if (j > 0 && j < n - 1) {
                  if (mode == 1) {
                    want = (int64_t{in[j - 1]} + 2 * int64_t{in[j]} + in[j + 1] + 2) / 4;
                  } else if (bits == 5 && j >= 2 && j <= n - 3) {
                    // For positive sums, adding 4 before the division by 5 rounds up: a sum of 11
                    // gives 3.
                    want = (int64_t{in[j - 2]} + in[j - 1] + in[j] + in[j + 1] + in[j + 2] + 4) / 5;
                  } else {
                    want = (int64_t{in[j - 1]} + in[j] + in[j + 1] + 2) / 3;
                  }
                }
              } else if (mode == 2 && j > 0 && j < n) {
                // The comparison uses the output at j - 1, which the previous step has already
                // checked, so this is a running maximum from point 0.
                want = std::max<int64_t>(in[j], out[j - 1]);
              }
              ASSERT_EQ(out[j], want) << "bins " << bins << " bits " << bits << " mode " << mode << " j " << j;
            }
          }
      }
}

TEST_F(Spf, AnchorPickerThresholds) {
  SpfScene sp;
  sp.rsv(43, 17) = 1;
  // Picker level 0: the dark ratio is the CDF at the first point, the share
  // of the first bin. 1600 of 4096 exactly feeds the bright side only.
  for (auto& row : sp.s->nout.local_hist)
    for (auto& blk : row) {
      std::fill(blk, blk + 33, 0);
      blk[0] = 1600;
      blk[1] = 4096 - 1600;
    }
  kvllite_local_spf_in_t in{&sp.s->metering, &sp.s->stat, nullptr, &sp.s->nout, &sp.blend, &sp.s->cae, &sp.s->aitone,
                            nullptr, &sp.s->crop};
  // The picker is called directly here, so the helper and the normalised CDF of each block are
  // prepared first.
  spfHelperInit(&sp.s->cmn, &sp.st->helper, &sp.s->stat);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      hist_cdf_normalized(reinterpret_cast<const uint32_t*>(sp.s->nout.local_hist[y][x]), sp.st->spf_cdf.curve[y][x],
                          17, 4095);
  anchor_curves_picker(&sp.s->cmn, sp.st.get(), &in);
  // A share of exactly 1600 does not count as dark, so the dark side stays empty.
  EXPECT_EQ(sp.st->helper.dark_sum, 0);
  // All 108 blocks have the same histogram, so each adds the same share above the first bin.
  EXPECT_EQ(sp.st->helper.bright_sum, 108 * (4096 - sp.st->spf_cdf.curve[0][0][0]));
  EXPECT_EQ(sp.st->helper.bright_curve[16], 4095);
  // An all-zero AI-tone record and no block past 1600: no anchor.
  printed().clear();
  sp.run();
  EXPECT_NE(find_printed("anchor curve invalid!"), nullptr);
  EXPECT_NE(find_printed("KVL_MUST_LOG[spf]: 1"), nullptr);
}

// The turning point comes from a float that a restored record may hold with
// any value: NaN and values below the code range act as 0, values above it
// as 4095. Every block curve is the identity and every block feeds both
// anchors (half its pixels at or below the picker level 2048), so both
// anchors are the identity; at x0 = 2048 the blend target is 2048 and the
// transition runs along the diagonal, so the blended anchor is the identity.
TEST_F(Spf, AnchorTurningPointFromAnyFloat) {
  kvllite_log_install_print(quiet);
  // Runs a fresh scene with the given turning point and returns the blended anchor. It checks that
  // the curve stays within 0 to 4095 and never falls, which must hold for any float.
  auto blended = [](float x0) {
    SpfScene sp;
    sp.rsv(43, 17) = 2;
    sp.s->aitone.glb_curve_mid = x0;
    sp.s->aitone.tp_g1 = 2048;
    W(sp.s->metering)[KVL_MET_W_KNEE_VAL] = 3891;
    // Equal counts in bins 3 and 12 put half the pixels on each side of the picker level.
    for (auto& row : sp.s->nout.local_hist)
      for (auto& blk : row) blk[3] = blk[12] = 50;
    sp.run();
    // The blend ran: its ratio is the default, set only there.
    EXPECT_EQ(sp.st->helper.blend_ratio, 768) << x0;
    // Copied out because the scene and its state end with the lambda.
    std::vector<int32_t> c(sp.st->helper.blend_curve, sp.st->helper.blend_curve + 17);
    for (int j = 0; j < 17; ++j) {
      EXPECT_GE(c[j], 0) << x0 << " " << j;
      EXPECT_LE(c[j], 4095) << x0 << " " << j;
      if (j > 0) {
        EXPECT_GE(c[j], c[j - 1]) << x0 << " " << j;
      }
    }
    return c;
  };
  EXPECT_EQ(blended(2048.0f), std::vector<int32_t>(kAxis17, kAxis17 + 17));
  const std::vector<int32_t> at0 = blended(0.0f);
  const std::vector<int32_t> at4095 = blended(4095.0f);
  EXPECT_EQ(at0[0], 0);
  // NaN fails every ordered comparison, so an ordinary range check can let it through to the
  // integer conversion; the result must equal that for 0.
  EXPECT_EQ(blended(std::numeric_limits<float>::quiet_NaN()), at0);
  EXPECT_EQ(blended(-5.0f), at0);
  EXPECT_EQ(blended(-std::numeric_limits<float>::infinity()), at0);
  EXPECT_EQ(blended(1e9f), at4095);
  EXPECT_EQ(blended(std::numeric_limits<float>::infinity()), at4095);
}

// Every result is the window mean of the formula, worked out here in 64
// bits: on 12-bit curves, and on curves so large that the presum maps hold
// at the 32-bit ends while the window sums must not.
TEST_F(Spf, WindowMeanEqualsTheFormulaAtAnyMagnitude) {
  kvllite_log_install_print(quiet);
  std::mt19937 rng(113);
  // Curve values of every size: within the single-precision quotients,
  // past them (16000: a window sum near 2^24), past the 32-bit sums; the
  // neighbour weights all the floor, or varying with the distance.
  for (const int32_t top : {4095, 16000, 2000000000}) {
    for (int iter = 0; iter < 6; ++iter) {
      SpfScene sp;
      // The first two bits of iter choose boundary mode and kernel size; the last two rounds add
      // neighbour weights that vary.
      sp.rsv(42, 0) = iter % 2;
      sp.rsv(30, 14) = iter / 2 % 2;
      sp.rsv(43, 15) = iter >= 4 ? 300 : 0;
      sp.s->rsv1(5) = 3;  // post filter: copy
      for (auto& row : sp.blend.curve)
        for (auto& blk : row)
          for (int i = 0; i < 17; ++i) blk[i] = std::uniform_int_distribution<int32_t>(0, top)(rng);
      for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 12; ++c) {
          sp.s->nout.blk_splitted_apl.val[r][c] = std::uniform_int_distribution<int>(0, 256)(rng);
          for (int i = 0; i < 17; ++i) sp.s->nout.local_hist[r][c][i] = std::uniform_int_distribution<int>(0, 40)(rng);
        }
      sp.run();
      const kvllite_local_spf_state_t& st = *sp.st;
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
          // Kernel size and boundary mode are read back from the helper, so the window is the one
          // the stage worked with.
          const kvllite_spf_window_t w = spf_window(x, y, 12, 9, st.helper.ks, st.helper.bound_mode);
          for (int k = 0; k < 17; ++k) {
            int64_t sa = 0, sw = 0;
            for (int yy = w.y1; yy <= w.y2; ++yy)
              for (int xx = w.x1; xx <= w.x2; ++xx) {
                // The window includes the centre block with its neighbour weight; the centre
                // weight is then added as a further term.
                sa += int64_t{st.spf_nei_wt.curve[yy][xx][k]} * sp.blend.curve[yy][xx][k];
                sw += st.spf_nei_wt.curve[yy][xx][k];
              }
            const int64_t cw = st.spf_center_wt.curve[y][x][k];
            const int64_t den = sw + cw;
            // Half the denominator is added so that the quotient is rounded to the nearest
            // integer.
            const int64_t want = (sa + cw * sp.blend.curve[y][x][k] + den / 2) / den;
            ASSERT_EQ(sp.out.curve[y][x][k], want) << top << " " << iter << " (" << x << "," << y << ") " << k;
          }
        }
      // The presum maps themselves hold at the ends once a sum passes them.
      const int32_t last = st.presum_curve.curve[8][11][16];
      if (top > 100000) {
        EXPECT_EQ(last, std::numeric_limits<int32_t>::max());
      } else {
        EXPECT_LT(last, std::numeric_limits<int32_t>::max());
      }
    }
  }
}

// Random fields: every filtered point stays within its window, centre and
// anchor; constant fields stay constant; a checkerboard comes out inside.
TEST_F(Spf, SmoothingInvariants) {
  kvllite_log_install_print(quiet);
  std::mt19937 rng(54);
  for (int iter = 0; iter < 20; ++iter) {
    SpfScene sp;
    sp.rsv(42, 0) = iter % 2;
    sp.rsv(30, 14) = iter % 3 == 0;
    sp.s->rsv1(5) = 3;
    for (auto& row : sp.blend.curve)
      for (auto& blk : row)
        for (int i = 0; i < 17; ++i) blk[i] = std::uniform_int_distribution<int>(0, 4095)(rng);
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c) {
        sp.s->nout.blk_splitted_apl.val[r][c] = std::uniform_int_distribution<int>(0, 256)(rng);
        for (int i = 0; i < 17; ++i) sp.s->nout.local_hist[r][c][i] = std::uniform_int_distribution<int>(0, 40)(rng);
      }
    sp.run();
    // The limits come from the window actually used. A mean with nonnegative weights cannot leave
    // the range of its inputs, and rounding cannot either, since both limits are integers.
    const int ks = sp.st->helper.ks;
    const int mode = sp.st->helper.bound_mode;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) {
        const kvllite_spf_window_t w = spf_window(x, y, 12, 9, ks, mode);
        for (int k = 0; k < 17; ++k) {
          int lo = 4095, hi = 0;
          for (int yy = w.y1; yy <= w.y2; ++yy)
            for (int xx = w.x1; xx <= w.x2; ++xx) {
              lo = std::min(lo, sp.blend.curve[yy][xx][k]);
              hi = std::max(hi, sp.blend.curve[yy][xx][k]);
            }
          ASSERT_GE(sp.out.curve[y][x][k], lo);
          ASSERT_LE(sp.out.curve[y][x][k], hi);
        }
      }
  }
  // For a constant v the quotient is (den * v + den / 2) / den, which is exactly v because den / 2
  // is smaller than den.
  SpfScene con;
  for (auto& row : con.blend.curve)
    for (auto& blk : row)
      for (int i = 0; i < 17; ++i) blk[i] = 1234 + i;
  con.run();
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      for (int i = 0; i < 17; ++i) ASSERT_EQ(con.out.curve[y][x][i], 1234 + i);
  // Each window holds blocks of both values, so the result has to lie strictly between them.
  SpfScene chk;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      for (int i = 0; i < 17; ++i) chk.blend.curve[y][x][i] = (x + y) % 2 ? 2500 : 1500;
  chk.run();
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      for (int i = 0; i < 17; ++i) {
        ASSERT_GT(chk.out.curve[y][x][i], 1500);
        ASSERT_LT(chk.out.curve[y][x][i], 2500);
      }
}

TEST_F(Spf, SmallGridsUseTheClippedWindow) {
  kvllite_log_install_print(quiet);
  for (int gx = 1; gx <= 5; ++gx)
    for (int gy = 1; gy <= 5; ++gy)
      for (int bound : {0, 1}) {
        SpfScene sp(gx, gy);
        sp.rsv(42, 0) = bound;
        // Only blocks inside the small grid get these curves. The rest keep the identity axis, and
        // a window reaching them would change the result.
        for (int y = 0; y < gy; ++y)
          for (int x = 0; x < gx; ++x)
            for (int i = 0; i < 17; ++i) sp.blend.curve[y][x][i] = 100 * x + 700 * y + i;
        sp.run();
        for (int y = 0; y < gy; ++y)
          for (int x = 0; x < gx; ++x) {
            kvllite_spf_window_t w = spf_window(x, y, gx, gy, 5, bound);
            // A grid smaller than the kernel has no room for a whole window, so the rule's limits
            // can lie outside and are cut back here. On a grid of one column only column 0
            // remains.
            w.x1 = std::max(w.x1, 0), w.y1 = std::max(w.y1, 0);
            w.x2 = std::min(w.x2, gx - 1), w.y2 = std::min(w.y2, gy - 1);
            const int k = 8;
            int64_t sa = 0, sw = 0;
            for (int yy = w.y1; yy <= w.y2; ++yy)
              for (int xx = w.x1; xx <= w.x2; ++xx) {
                sa += int64_t{sp.st->spf_nei_wt.curve[yy][xx][k]} * sp.blend.curve[yy][xx][k];
                sw += sp.st->spf_nei_wt.curve[yy][xx][k];
              }
            const int64_t cw = sp.st->spf_center_wt.curve[y][x][k];
            const int64_t den = sw + cw;
            ASSERT_EQ(sp.out.curve[y][x][k], (sa + cw * sp.blend.curve[y][x][k] + den / 2) / den)
                << gx << "x" << gy << " b" << bound;
          }
      }
}

}  // namespace

namespace {

// The maximum weights are a step of the core filter: their lines carry its
// name, for both weight sets and the dynamic centre weight.
TEST_F(Spf, WeightLinesCarryTheCoreFiltersName) {
  kvllite_cmn_t cmn{};
  kvllite_common_param_t common{};
  kvllite_local_param_t local{};
  cmn.p_common_param = &common;
  cmn.p_param_using_local = &local;
  kvllite_prepro_crop_t crop{};
  crop.p2_ratio = 1.5;
  local.w[432 + 1] = 2000;  // p2_high
  for (int set : {0, 1}) {
    // The record is emptied for each set, so a line from the first cannot satisfy the search for
    // the second.
    printed().clear();
    common.w[7312 + 19 * 29 + 8] = set;
    spf_wt_max(&cmn, &crop);
    const Printed* w = find_printed(set == 0 ? "init nei_wt [old]" : "init nei_wt [new]");
    const Printed* d = find_printed("dynamic center_wt");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(d, nullptr);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(w->text.rfind("[SPFCORE][", 0), 0u) << w->text;
    EXPECT_EQ(d->text.rfind("[SPFCORE][", 0), 0u) << d->text;
  }
}

}  // namespace
