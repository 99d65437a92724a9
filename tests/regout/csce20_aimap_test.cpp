// AI tone map of CSCE20 against a plain per-pixel, per-window computation of
// the same rules, on random label maps of many shapes: the packed class
// counts and the summed-area window sums must give the same integers.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/cmn.h"
#include "pipeline/flow_info.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "prepro/aiseg.h"
#include "regout/csce20_aimap_strips.h"
#include "regout/csce20_target.h"

namespace {

constexpr int ROWS = KVLLITE_CSCE20_AIMAP_ROWS;
constexpr int COLS = KVLLITE_CSCE20_AIMAP_COLS;

struct reference_t {
  int32_t planes[3][ROWS][COLS];
  int32_t ai_map[ROWS][COLS];
};

void ref_bins(int32_t len, int n, std::vector<int>& bin, std::vector<int32_t>& count) {
  bin.assign(static_cast<size_t>(len), 0);
  count.assign(static_cast<size_t>(n), 0);
  const double step = len / static_cast<double>(n);
  double t = step + 0.5;
  int b = 0;
  for (int32_t x = 0; x < len; ++x) {
    if (x >= static_cast<int32_t>(t)) {
      b = b + 1 < n - 1 ? b + 1 : n - 1;
      t += step;
    }
    bin[static_cast<size_t>(x)] = b;
    count[static_cast<size_t>(b)] += 1;
  }
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void reference(const std::vector<uint8_t>& lm, int32_t w, int32_t h, bool plane0_only, reference_t& out) {
  std::vector<int> colbin, rowbin;
  std::vector<int32_t> colcount, rowcount;
  ref_bins(w, COLS, colbin, colcount);
  ref_bins(h, ROWS, rowbin, rowcount);
  int64_t count[3][ROWS][COLS] = {};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t L = lm[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      const int p = (L == 3 || L >= 10) ? 0 : (L == 1 ? 1 : (L == 2 ? 2 : -1));
      if (p >= 0) count[p][rowbin[static_cast<size_t>(y)]][colbin[static_cast<size_t>(x)]] += 1;
    }
  }
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < ROWS; ++r)
      for (int c = 0; c < COLS; ++c) {
        const int64_t n = int64_t{rowcount[static_cast<size_t>(r)]} * colcount[static_cast<size_t>(c)];
        int64_t v = n == 0 ? 0 : kvllite_div_half_away(count[p][r][c] * 1024, n);
        if (v > 1023) v = 1024;
        out.planes[p][r][c] = static_cast<int32_t>(v);
      }
  if (plane0_only) {
    for (int r = 0; r < ROWS; ++r)
      for (int c = 0; c < COLS; ++c) out.ai_map[r][c] = out.planes[0][r][c];
    return;
  }
  int32_t m[ROWS][COLS];
  for (int r = 0; r < ROWS; ++r)
    for (int c = 0; c < COLS; ++c) {
      const int32_t v = interp_int(0, 1024, 64, 128, out.planes[1][r][c] + out.planes[2][r][c]);
      m[r][c] = clampi(v, 0, 256);
    }
  for (int r = 0; r < ROWS; ++r)
    for (int c = 0; c < COLS; ++c) {
      const int cr = clampi(r, 4, ROWS - 5);
      const int cc = clampi(c, 4, COLS - 5);
      int32_t s = 0;
      for (int rr = cr - 4; rr <= cr + 4; ++rr)
        for (int c2 = cc - 4; c2 <= cc + 4; ++c2) s += m[rr][c2];
      out.ai_map[r][c] = (s + 40) / 81;
    }
}

class Csce20AiMap : public ::testing::Test {
 protected:
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_aice_param_t> aice = std::make_unique<kvllite_aice_param_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_csce20_target_t> tgt = std::make_unique<kvllite_csce20_target_t>();
  std::unique_ptr<kvllite_csce20_state_t> st = std::make_unique<kvllite_csce20_state_t>();
  std::unique_ptr<kvllite_prepro_aiseg_t> seg = std::make_unique<kvllite_prepro_aiseg_t>();
  std::unique_ptr<reference_t> ref = std::make_unique<reference_t>();
  kvllite_csce20_in_t in{};
  kvllite_csce20_out_t out{};
  kvllite_flow_info_t flow{};
  uint8_t cv = 0;

  void SetUp() override {
    cmn->p_param_using_aice = aice.get();
    cmn->p_common_param = common.get();
    aice->w[1070] = 1;
    in.in_aiseg = seg.get();
    out.out_target = tgt.get();
    seg->cvmap_p = &cv;
  }

  void check(const std::vector<uint8_t>& lm, int32_t w, int32_t h, bool plane0_only) {
    common->w[9053] = plane0_only ? 1 : 0;
    seg->labelmap = lm.data();
    seg->ai_map_width = w;
    seg->ai_map_height = h;
    set_AI_TONE_values(cmn.get(), st.get(), &in, &out, &flow);
    reference(lm, w, h, plane0_only, *ref);
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
          ASSERT_EQ(st->aiseg_ratio_map[p][r][c], ref->planes[p][r][c]) << w << "x" << h << " " << p << r << c;
    for (int r = 0; r < ROWS; ++r)
      for (int c = 0; c < COLS; ++c) ASSERT_EQ(tgt->ai_map[r][c], ref->ai_map[r][c]) << w << "x" << h << r << c;
  }
};

TEST_F(Csce20AiMap, MatchesPerPixelCountsAndWindowSumsOnRandomMaps) {
  std::mt19937 rng(37);
  struct shape_t {
    int32_t w, h;
  };
  // Widths below, at and off multiples of 16 (the map is read 16 columns at
  // a time), maps smaller than the cell grid, and the size limits.
  const shape_t shapes[] = {{1, 1},     {10, 36},   {15, 40},   {16, 16},    {17, 3},     {23, 35},
                            {24, 36},   {31, 100},  {32, 33},   {33, 1},     {47, 37},    {48, 36},
                            {49, 71},   {100, 75},  {333, 17},  {640, 480},  {1009, 257}, {1024, 768},
                            {1023, 1024}, {1024, 1023}, {1024, 1024}, {1, 1024}, {1024, 1}};
  for (const shape_t& s : shapes) {
    std::vector<uint8_t> lm(static_cast<size_t>(s.w) * static_cast<size_t>(s.h));
    // Mostly the counted labels 0..3, sometimes any byte, in patches so that
    // cells get ratios other than 0 and 1024.
    std::uniform_int_distribution<int> small(0, 4), any(0, 255), coin(0, 7);
    for (size_t i = 0; i < lm.size(); ++i) lm[i] = static_cast<uint8_t>(coin(rng) == 0 ? any(rng) : small(rng));
    for (int32_t y = 0; y < s.h; ++y)
      for (int32_t x = 0; x < s.w / 3; ++x) lm[static_cast<size_t>(y) * static_cast<size_t>(s.w) + static_cast<size_t>(x)] = 1;
    check(lm, s.w, s.h, false);
    check(lm, s.w, s.h, true);
  }
}

TEST_F(Csce20AiMap, EveryWidthAndHeightBinsLikeThePixelWalk) {
  // One row of every width and one column of every height up to the limit:
  // the bins of both axes, from runs, against the pixel-by-pixel walk.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> small(0, 3);
  std::vector<uint8_t> lm(1024);
  for (uint8_t& v : lm) v = static_cast<uint8_t>(small(rng));
  for (int32_t n = 1; n <= 1024; ++n) {
    check(lm, n, 1, true);
    check(lm, 1, n, true);
  }
}

TEST_F(Csce20AiMap, EveryLabelValueCountsInItsPlane) {
  // 256 x 36: each column holds one label value in every row.
  std::vector<uint8_t> lm(256 * 36);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 256; ++x) lm[static_cast<size_t>(y) * 256 + static_cast<size_t>(x)] = static_cast<uint8_t>(x);
  check(lm, 256, 36, true);
  check(lm, 256, 36, false);
}

TEST(Csce20AiMapStrips, WideColumnCountsMatchThePerPixelCount) {
  // The 32-column steps (where this CPU has them) against a plain count, on
  // widths on and off the steps, every label value, and row runs up to the
  // byte limit of the counts.
  if (!csce20_wide_strips_available()) GTEST_SKIP() << "no 32-byte lanes on this CPU";
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> any(0, 255), small(0, 11);
  struct shape_t {
    int32_t w, rows;
  };
  const shape_t shapes[] = {{32, 1}, {33, 2}, {63, 23}, {64, 0}, {65, 7}, {100, 255}, {1024, 22}};
  for (const shape_t& s : shapes) {
    std::vector<uint8_t> lm(static_cast<size_t>(s.w) * static_cast<size_t>(s.rows < 1 ? 1 : s.rows));
    for (uint8_t& v : lm) v = static_cast<uint8_t>(rng() % 2 == 0 ? any(rng) : small(rng));
    std::vector<uint8_t> got[3], want[3];
    for (int p = 0; p < 3; ++p) {
      got[p].assign(static_cast<size_t>(s.w), 0xEE);
      want[p].assign(static_cast<size_t>(s.w), 0);
    }
    csce20_count_columns32(lm.data(), s.w, s.rows, got[0].data(), got[1].data(), got[2].data());
    for (int32_t y = 0; y < s.rows; ++y)
      for (int32_t x = 0; x < s.w; ++x) {
        const uint8_t L = lm[static_cast<size_t>(y) * static_cast<size_t>(s.w) + static_cast<size_t>(x)];
        const int p = (L == 3 || L >= 10) ? 0 : (L == 1 ? 1 : (L == 2 ? 2 : -1));
        if (p >= 0) ++want[p][static_cast<size_t>(x)];
      }
    for (int p = 0; p < 3; ++p) EXPECT_EQ(got[p], want[p]) << s.w << "x" << s.rows << " plane " << p;
  }
}

TEST(Csce20AiMapStrips, CellSharesMatchTheIntegerRuleOnEveryCellSize) {
  // Every row and column bin size a map up to the limit gives (rows 0..30,
  // columns 0..23), counts from none to all of the cell and random ones in
  // between: the shares formed eight cells a step against the integer rule.
  std::mt19937 rng(3);
  for (int32_t rows = 0; rows <= 30; ++rows) {
    for (int trial = 0; trial < 8; ++trial) {
      uint64_t cells[COLS];
      int32_t colcount[COLS];
      for (int c = 0; c < COLS; ++c) {
        colcount[c] = static_cast<int32_t>((c + trial * 7) % 24);
        const uint32_t n = static_cast<uint32_t>(rows * colcount[c]);
        uint64_t k[3];
        for (uint64_t& v : k) {
          const uint32_t pick = rng() % 4u;
          v = n == 0 ? 0 : (pick == 0 ? 0 : (pick == 1 ? n : rng() % (n + 1)));
        }
        cells[c] = k[0] | k[1] << 16 | k[2] << 32;
      }
      int32_t got[3][COLS];
      csce20_cell_ratios(cells, colcount, rows, COLS, got[0], got[1], got[2]);
      for (int c = 0; c < COLS; ++c)
        for (int p = 0; p < 3; ++p) {
          const uint32_t k = static_cast<uint32_t>((cells[c] >> (16 * p)) & 0xFFFFu);
          const uint32_t n = static_cast<uint32_t>(rows * colcount[c]);
          const uint32_t v = k == 0 ? 0u : (k * 1024u + n / 2u) / n;
          ASSERT_EQ(got[p][c], static_cast<int32_t>(v > 1023u ? 1024u : v)) << rows << "x" << colcount[c] << " k " << k;
        }
    }
  }
}

}  // namespace
