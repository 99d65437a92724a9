#include "platform/histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace {

using Hist = std::array<uint32_t, KVLLITE_HIST_BINS>;
using Cdf = std::array<int32_t, KVLLITE_HIST_BINS>;
constexpr uint32_t kFullBin = 0xFFFFFFFFu;

TEST(HistCdfPermille129, HandCases) {
  Hist hist{};
  Cdf cdf{};
  uint32_t total = 0;

  // Empty: total 1 and every level 0.
  cdf.fill(-1);
  hist_cdf_permille_129(hist.data(), cdf.data(), &total);
  EXPECT_EQ(total, 1u);
  EXPECT_EQ(cdf, Cdf{});

  // One full bin: 0 before it and 1000 from it on.
  hist[40] = 500;
  hist_cdf_permille_129(hist.data(), cdf.data(), &total);
  EXPECT_EQ(total, 500u);
  for (int32_t k = 0; k < KVLLITE_HIST_BINS; ++k) EXPECT_EQ(cdf[k], k < 40 ? 0 : 1000) << k;

  // Rounded half up: 1000 / 16 = 62.5 -> 63.
  hist = Hist{};
  hist[0] = 1;
  hist[1] = 15;
  hist_cdf_permille_129(hist.data(), cdf.data(), &total);
  EXPECT_EQ(cdf[0], 63);
  EXPECT_EQ(cdf[1], 1000);
}

TEST(HistCdfPermille129, FrameSizedCountsDoNotWrap) {
  // 12.9 million counts: sum * 1000 passes 2^31 after about two million.
  Hist hist;
  hist.fill(100000);
  Cdf cdf{};
  uint32_t total = 0;
  hist_cdf_permille_129(hist.data(), cdf.data(), &total);
  EXPECT_EQ(total, 12900000u);
  EXPECT_EQ(cdf[0], 8);
  EXPECT_EQ(cdf[63], 496);
  EXPECT_EQ(cdf[127], 992);
  EXPECT_EQ(cdf[128], 1000);

  // The sum itself passes 2^32: the levels stay exact and the total is held
  // at the top of its 32 bits.
  hist = Hist{};
  hist[0] = kFullBin;
  hist[1] = kFullBin;
  hist_cdf_permille_129(hist.data(), cdf.data(), &total);
  EXPECT_EQ(total, kFullBin);
  EXPECT_EQ(cdf[0], 500);
  EXPECT_EQ(cdf[1], 1000);
  EXPECT_EQ(cdf[128], 1000);
}

TEST(HistCdfNormalized, HandCases) {
  const uint32_t hist[3] = {1, 1, 2};
  int32_t out[3] = {};
  hist_cdf_normalized(hist, out, 3, KVLLITE_CODE_MAX);
  EXPECT_EQ(out[0], 1024);  // 1023.75
  EXPECT_EQ(out[1], 2048);  // 2047.5 rounds up
  EXPECT_EQ(out[2], 4095);
  hist_cdf_normalized(hist, out, 3, -KVLLITE_CODE_MAX);
  EXPECT_EQ(out[1], -2048);  // half away from zero
  EXPECT_EQ(out[2], -4095);

  const uint32_t empty[3] = {0, 0, 0};
  int32_t zeros[3] = {5, 5, 5};
  hist_cdf_normalized(empty, zeros, 3, 1000);
  EXPECT_EQ(zeros[0], 0);
  EXPECT_EQ(zeros[2], 0);

  int32_t untouched = 42;
  hist_cdf_normalized(nullptr, &untouched, 0, 1000);  // no bins: nothing
  EXPECT_EQ(untouched, 42);
}

TEST(HistCdfNormalized, LargeCountsAndScalesDoNotWrap) {
  const uint32_t two[2] = {kFullBin, kFullBin};
  int32_t out2[2] = {};
  hist_cdf_normalized(two, out2, 2, KVLLITE_PERMILLE);
  EXPECT_EQ(out2[0], 500);
  EXPECT_EQ(out2[1], 1000);

  // 129 full bins on the widest scale: the product passes 64 bits.
  Hist hist;
  hist.fill(kFullBin);
  Cdf out{};
  hist_cdf_normalized(hist.data(), out.data(), KVLLITE_HIST_BINS, KVLLITE_I32_MAX);
  EXPECT_EQ(out[0], 16647160);
  EXPECT_EQ(out[63], 1065418243);
  EXPECT_EQ(out[127], 2130836487);
  EXPECT_EQ(out[128], KVLLITE_I32_MAX);
}

// Every level against the rule written out in 128 bits: counts from sparse
// to full 32-bit bins, totals from 1 up, scales of both signs to the ends of
// the 32-bit range (products below and past 64 bits).
TEST(HistCdfNormalized, MatchesTheWideRuleOnRandomInput) {
  __extension__ typedef unsigned __int128 u128;
  std::mt19937 rng(11u);
  const int32_t scales[] = {KVLLITE_CODE_MAX, -KVLLITE_CODE_MAX, 1, -1, 7, KVLLITE_I32_MAX, INT32_MIN, 0};
  for (int iter = 0; iter < 400; ++iter) {
    // The block-histogram sizes 17 and 33 take their own paths: every few rounds.
    const int32_t n = iter % 5 == 0 ? 17 : iter % 5 == 1 ? 33 : 1 + static_cast<int32_t>(rng() % KVLLITE_HIST_BINS);
    std::vector<uint32_t> hist(static_cast<size_t>(n));
    const uint32_t kind = rng() % 4;
    for (uint32_t& h : hist) {
      if (rng() % 3 == 0) continue;
      h = kind == 0 ? 1u : kind == 1 ? rng() % 50u : kind == 2 ? rng() % 200000u : rng() | 0x80000000u;
    }
    const int32_t scale = scales[static_cast<size_t>(iter) % std::size(scales)];
    std::vector<int32_t> out(static_cast<size_t>(n));
    hist_cdf_normalized(hist.data(), out.data(), n, scale);
    uint64_t total = 0;
    for (uint32_t h : hist) total += h;
    const uint64_t mag = scale < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(scale)) : static_cast<uint64_t>(scale);
    uint64_t cum = 0;
    for (int32_t i = 0; i < n; ++i) {
      cum += hist[static_cast<size_t>(i)];
      int64_t want = 0;
      if (total != 0) want = static_cast<int64_t>((static_cast<u128>(cum) * mag + total / 2) / total);
      ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<int32_t>(scale < 0 ? -want : want))
          << "iter " << iter << " bin " << i;
    }
  }
}

TEST(HistCdf, RandomHistogramsGiveMonotoneLevels) {
  std::mt19937 rng(3u);
  for (int iter = 0; iter < 200; ++iter) {
    Hist hist;
    for (uint32_t& h : hist) h = (rng() % 4 == 0) ? 0 : 1 + rng() % 200000;
    Cdf pm{}, norm{};
    uint32_t total = 0;
    hist_cdf_permille_129(hist.data(), pm.data(), &total);
    hist_cdf_normalized(hist.data(), norm.data(), KVLLITE_HIST_BINS, KVLLITE_CODE_MAX);
    ASSERT_TRUE(std::is_sorted(pm.begin(), pm.end()));
    ASSERT_TRUE(std::is_sorted(norm.begin(), norm.end()));
    uint64_t sum = 0;
    for (uint32_t h : hist) sum += h;
    ASSERT_EQ(total, sum);
    ASSERT_GE(pm[0], 0);
    ASSERT_EQ(pm[128], 1000);
    ASSERT_EQ(norm[128], KVLLITE_CODE_MAX);
  }
}

struct MeanCase {
  const char* what;
  std::vector<std::pair<int32_t, uint32_t>> bins;  // non-zero bins
  std::vector<std::pair<int32_t, int32_t>> steps;  // cdf[k] = v from k on
  uint32_t a, b, want;
};

TEST(HistMeanInCdfRange, HandCases) {
  const MeanCase cases[] = {
      // Bins 2 and 4 hold 10 each: cdf 0, 0, 500, 500, 1000, ...
      {"lo = hi on an exact step gives that bin", {{2, 10}, {4, 10}}, {{2, 500}, {4, 1000}}, 500, 500, 64},
      // Boundary samples at both ends plus the inner bins: (1280 + 640 + 1280) / 30.
      {"whole range", {{2, 10}, {4, 10}}, {{2, 500}, {4, 1000}}, 0, 1000, 106},
      {"levels in either order", {{2, 10}, {4, 10}}, {{2, 500}, {4, 1000}}, 1000, 0, 106},
      // Bins 1 and 2 hold 100 each: cdf 0, 500, 1000. The lower boundary at
      // 250 is interpolated: weight 50 at code 16. Then 100 at 64 (upper
      // boundary) and the inner 100 at 32 and 100 at 64: 16800 / 350.
      {"interpolated lower boundary", {{1, 100}, {2, 100}}, {{1, 500}, {2, 1000}}, 250, 1000, 48},
      // No counts at all: the lower boundary's code. cdf = 8 k up to 125:
      // level 100 lies half-way in bin 12, code 400.
      {"empty histogram gives the boundary code", {}, {}, 100, 200, 400},
  };
  for (const MeanCase& c : cases) {
    Hist hist{};
    for (auto [k, v] : c.bins) hist[k] = v;
    Cdf cdf{};
    if (c.steps.empty()) {
      for (int32_t k = 0; k < KVLLITE_HIST_BINS; ++k) cdf[k] = k <= 125 ? 8 * k : 1000;
    } else {
      for (auto [k, v] : c.steps) {
        for (int32_t j = k; j < KVLLITE_HIST_BINS; ++j) cdf[j] = v;
      }
    }
    EXPECT_EQ(hist_mean_in_cdf_range(hist.data(), cdf.data(), c.a, c.b), c.want) << c.what;
  }

  // An empty histogram through the per-mille levels: every level is 0.
  Hist hist{};
  Cdf cdf{};
  uint32_t total = 0;
  hist_cdf_permille_129(hist.data(), cdf.data(), &total);
  EXPECT_EQ(hist_mean_in_cdf_range(hist.data(), cdf.data(), 300, 700), 0u);
}

TEST(HistMeanInCdfRange, LargeCountsDoNotWrap) {
  Hist hist{};
  hist[1] = kFullBin;
  hist[2] = kFullBin;
  Cdf cdf{};
  cdf[1] = 500;
  for (int32_t k = 2; k < KVLLITE_HIST_BINS; ++k) cdf[k] = 1000;
  // The count total passes 2^32: 160 M / 3 M (a 32-bit total would wrap and
  // give about 160).
  EXPECT_EQ(hist_mean_in_cdf_range(hist.data(), cdf.data(), 0, 1000), 53u);
  // The interpolated boundary weight is 2^31, beyond a signed 32-bit count.
  EXPECT_EQ(hist_mean_in_cdf_range(hist.data(), cdf.data(), 250, 1000), 47u);
}

TEST(HistMeanInCdfRange, UniformHistogramCentresOnMidScale) {
  Hist hist;
  hist.fill(1000);
  Cdf cdf{};
  uint32_t total = 0;
  hist_cdf_permille_129(hist.data(), cdf.data(), &total);
  for (uint32_t d = 50; d <= 450; d += 50) {
    const uint32_t m = hist_mean_in_cdf_range(hist.data(), cdf.data(), 500 - d, 500 + d);
    EXPECT_NEAR(static_cast<double>(m), 2048.0, 32.0) << d;
  }
}

TEST(FindBinIndexArray, HandCases) {
  const int32_t thresholds[3] = {0, 100, 200};
  const int32_t values[6] = {50, 150, 250, -7, 100, 199};
  int32_t out[6] = {};
  find_bin_index_array(values, 6, thresholds, 3, out);
  EXPECT_EQ((std::vector<int32_t>(out, out + 6)), (std::vector<int32_t>{0, 1, 2, 0, 1, 1}));
  // Fewer than two thresholds: every value gets m - 1 and none is read.
  find_bin_index_array(values, 6, nullptr, 1, out);
  EXPECT_EQ((std::vector<int32_t>(out, out + 6)), std::vector<int32_t>(6, 0));
  find_bin_index_array(values, 2, nullptr, 0, out);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(out[1], -1);
  find_bin_index_array(nullptr, 0, thresholds, 3, nullptr);
}

using Map = float[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];

// Expected map from a list of (row range, column range, value) rectangles.
struct Rect {
  int32_t r0, r1, c0, c1;
  float v;
};

void expect_map(const Map& map, std::initializer_list<Rect> rects, const char* what) {
  for (int32_t r = 0; r < KVLLITE_BLK_ROWS_MAX; ++r) {
    for (int32_t c = 0; c < KVLLITE_BLK_COLS_MAX; ++c) {
      float want = 0.0f;
      for (const Rect& q : rects) {
        if (r >= q.r0 && r <= q.r1 && c >= q.c0 && c <= q.c1) want = q.v;
      }
      EXPECT_FLOAT_EQ(map[r][c], want) << what << " row " << r << " col " << c;
    }
  }
}

TEST(RoiToBlockWeightMap, HandCases) {
  {
    // Blocks 160 x 120: columns 1 to 5 and rows 1 to 5 fully covered.
    Map map{};
    roi_to_block_weight_map(map, 12, 9, 0, 1920, 0, 1080, 160, 960, 120, 720);
    expect_map(map, {{1, 5, 1, 5, 1.0f}}, "five blocks");
  }
  {
    // Three blocks each way is too small: widened to (240, 180)-(720, 540).
    Map map{};
    roi_to_block_weight_map(map, 12, 9, 0, 1920, 0, 1080, 160, 800, 120, 600);
    expect_map(map,
               {{1, 4, 1, 4, 0.25f}, {1, 1, 2, 3, 0.5f}, {4, 4, 2, 3, 0.5f}, {2, 3, 1, 1, 0.5f}, {2, 3, 4, 4, 0.5f},
                {2, 3, 2, 3, 1.0f}},
               "widened");
  }
  {
    // The frame's own offset cancels out.
    Map map{};
    roi_to_block_weight_map(map, 12, 9, 100, 2020, 50, 1130, 260, 1060, 170, 770);
    expect_map(map, {{1, 5, 1, 5, 1.0f}}, "offset frame");
  }
  {
    // Width 0 falls back to 1920 x 1080 with the far edges at 1920 and 1080.
    Map map{};
    roi_to_block_weight_map(map, 12, 9, 0, 0, 0, 1080, 0, 123, 0, 456);
    expect_map(map, {{0, 8, 0, 11, 1.0f}}, "fallback frame");
  }
  {
    // An ROI starting half a block left of the frame: the first column is
    // counted with the part of its block the ROI reaches past the edge.
    Map map{};
    roi_to_block_weight_map(map, 12, 9, 0, 1920, 0, 1080, -80, 960, 120, 720);
    expect_map(map, {{1, 5, 0, 0, 0.5f}, {1, 5, 1, 5, 1.0f}}, "left of the frame");
  }
  {
    // The map accumulates: the caller clears it.
    Map map{};
    roi_to_block_weight_map(map, 12, 9, 0, 1920, 0, 1080, 160, 960, 120, 720);
    roi_to_block_weight_map(map, 12, 9, 0, 1920, 0, 1080, 160, 960, 120, 720);
    expect_map(map, {{1, 5, 1, 5, 2.0f}}, "accumulates");
  }
}

TEST(RoiToBlockWeightMap, NoGridOrLargeGridStaysInsideTheMap) {
  Map map{};
  roi_to_block_weight_map(map, 0, 9, 0, 1920, 0, 1080, 160, 960, 120, 720);   // no block size to divide by
  roi_to_block_weight_map(map, 12, -1, 0, 1920, 0, 1080, 160, 960, 120, 720);
  expect_map(map, {}, "no grid");
  // A 24 x 18 grid still lands in the 12 x 9 map.
  roi_to_block_weight_map(map, 24, 18, 0, 1920, 0, 1080, 0, 1920, 0, 1080);
  EXPECT_FLOAT_EQ(map[8][11], 1.0f);
  EXPECT_FLOAT_EQ(map[0][0], 1.0f);
}

// Inside the frame and at least four blocks each way, the map holds the
// ROI's area in blocks, every cell between 0 and 1.
TEST(RoiToBlockWeightMap, WeightsSumToTheCoveredArea) {
  std::mt19937 rng(8u);
  for (int iter = 0; iter < 500; ++iter) {
    const int32_t x0 = static_cast<int32_t>(rng() % 1000), y0 = static_cast<int32_t>(rng() % 481);
    const int32_t x1 = x0 + 800 + static_cast<int32_t>(rng() % (1920 - 800 - x0 + 1));
    const int32_t y1 = y0 + 600 + static_cast<int32_t>(rng() % (1080 - 600 - y0 + 1));
    Map map{};
    roi_to_block_weight_map(map, 12, 9, 0, 1920, 0, 1080, x0, x1, y0, y1);
    double sum = 0.0;
    for (auto& row : map) {
      for (float v : row) {
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
      }
    }
    ASSERT_NEAR(sum, (x1 - x0) / 160.0 * (y1 - y0) / 120.0, 1e-3) << x0 << " " << x1 << " " << y0 << " " << y1;
  }
}

}  // namespace
