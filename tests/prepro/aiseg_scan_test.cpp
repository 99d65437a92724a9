// The two forms of the segmentation sample scan against each other and
// against a plain per-sample count: random label maps and random class
// tables, both strides, widths on and off the 32-label steps, maps whose
// last chunk ends at the map's last byte, and runs of empty blocks.
#include "prepro/aiseg_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int32_t kCols = KVLLITE_BLK_COLS_MAX;
constexpr int32_t kRows = KVLLITE_BLK_ROWS_MAX;

struct counts_t {
  int32_t v[4][KVLLITE_AISEG_BLOCKS];
};

struct layout_t {
  int32_t w, h, stride;
};

// Sampled columns and rows split into runs of blocks at random points, some
// runs empty; the scan must count every sample in its block exactly once.
void plain_count(const kvllite_aiseg_scan_t& s, const std::vector<uint8_t>& col_block, int32_t (&out)[4][KVLLITE_AISEG_BLOCKS]) {
  for (int32_t yi = 0; yi < s.nrows && int64_t{yi} * s.stride < s.height; ++yi)
    for (int32_t xi = 0; xi < s.ncols; ++xi) {
      const uint8_t L = s.map[int64_t{yi} * s.stride * s.row_len + int64_t{xi} * s.stride];
      const int32_t b = s.row_tab[yi] * kCols + col_block[static_cast<size_t>(xi)];
      for (int32_t k = 0; k < 4; ++k) out[k][b] += (s.flags[L] >> k) & 1;
    }
}

TEST(AisegScan, WideAndTableFormsGiveThePerSampleCounts) {
  std::mt19937 rng(77);
  const layout_t layouts[] = {{64, 48, 1},  {12, 9, 1},    {33, 40, 1},  {399, 400, 1}, {400, 300, 1},
                              {1024, 768, 4}, {1601, 900, 4}, {1000, 37, 4}, {130, 1000, 1}, {250, 250, 1}};
  for (const layout_t& lay : layouts) {
    for (int trial = 0; trial < 3; ++trial) {
      // Exactly the host's bytes, so that a read past the map shows under
      // the address sanitizer.
      const size_t size = static_cast<size_t>(lay.w) * static_cast<size_t>(lay.h);
      auto map = std::make_unique<uint8_t[]>(size);
      for (size_t i = 0; i < size; ++i) map[i] = static_cast<uint8_t>(rng() % 2 == 0 ? rng() % 40 : rng() % 256);
      uint8_t flags[256] = {};
      for (uint8_t& f : flags) f = rng() % 3 == 0 ? static_cast<uint8_t>(rng() % 16) : 0;
      flags[0] = static_cast<uint8_t>(trial == 2 ? 15 : 0);  // the zero label counted too
      const int32_t ncols = std::min((lay.w + lay.stride - 1) / lay.stride, KVLLITE_AISEG_SAMPLES_MAX);
      const int32_t nrows = std::min((lay.h + lay.stride - 1) / lay.stride + (trial == 1 ? 3 : 0),
                                     KVLLITE_AISEG_SAMPLES_MAX);
      std::vector<uint8_t> col_block(static_cast<size_t>(ncols));
      std::vector<uint8_t> row_tab(static_cast<size_t>(nrows));
      int32_t run_end[kCols] = {};
      {
        std::vector<int32_t> cuts(kCols - 1);
        for (int32_t& c : cuts) c = static_cast<int32_t>(rng() % static_cast<uint32_t>(ncols + 1));
        std::sort(cuts.begin(), cuts.end());
        for (int32_t c = 0; c < kCols - 1; ++c) run_end[c] = cuts[static_cast<size_t>(c)];
        run_end[kCols - 1] = ncols;
        for (int32_t xi = 0, c = 0; xi < ncols; ++xi) {
          while (xi >= run_end[c]) ++c;
          col_block[static_cast<size_t>(xi)] = static_cast<uint8_t>(c);
        }
        std::vector<int32_t> rcuts(kRows - 1);
        for (int32_t& c : rcuts) c = static_cast<int32_t>(rng() % static_cast<uint32_t>(nrows + 1));
        std::sort(rcuts.begin(), rcuts.end());
        for (int32_t yi = 0, r = 0; yi < nrows; ++yi) {
          while (r < kRows - 1 && yi >= rcuts[static_cast<size_t>(r)]) ++r;
          row_tab[static_cast<size_t>(yi)] = static_cast<uint8_t>(r);
        }
      }
      const kvllite_aiseg_scan_t s{map.get(), lay.w,     lay.h,          lay.stride, ncols,
                                   nrows,     row_tab.data(), run_end, flags};
      auto want = std::make_unique<counts_t>();
      auto table = std::make_unique<counts_t>();
      auto wide = std::make_unique<counts_t>();
      plain_count(s, col_block, want->v);
      aiseg_scan_table(s, table->v);
      const bool has_wide = aiseg_scan_wide_available();
      if (has_wide) aiseg_scan_wide(s, wide->v);
      for (int32_t k = 0; k < 4; ++k)
        for (int32_t b = 0; b < KVLLITE_AISEG_BLOCKS; ++b) {
          ASSERT_EQ(table->v[k][b], want->v[k][b]) << lay.w << "x" << lay.h << " class " << k << " block " << b;
          if (has_wide) {
            ASSERT_EQ(wide->v[k][b], want->v[k][b]) << lay.w << "x" << lay.h << " class " << k << " block " << b;
          }
        }
    }
  }
}

}  // namespace
