/*
 * Checks how a segmentation label map becomes per-block shares of sky, plant, portrait and skin on
 * a grid of 12 columns by 9 rows, scaled so that 1024 is a full block. A test builds a map, runs
 * the calculation and reads the planes in the record. That record persists between runs, which is
 * how the tests see whether planes were rewritten or kept. Fixed cases cover label versions,
 * gates, flows and size limits, and a plain reference count then confirms the shares on random
 * maps.
 */
#include "prepro/aiseg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kvllite_if4.h"
#include "prepro_fixture.h"

namespace {

using kvltest::PreproTest;

class AisegTest : public PreproTest {
 protected:
  std::unique_ptr<kvllite_if4_aiseg_t> item_ = std::make_unique<kvllite_if4_aiseg_t>();
  std::unique_ptr<kvllite_prepro_aiseg_t> rec_ = std::make_unique<kvllite_prepro_aiseg_t>();
  // Each map lives in a buffer of exactly its size, so ASan reports any read
  // past it.
  std::unique_ptr<uint8_t[]> map_;
  // Gives the item a non-null cvmap_p; one byte is all the storage behind it.
  uint8_t cv_ = 0;

  void SetUp() override {
    PreproTest::SetUp();
    std::memset(item_.get(), 0, sizeof(*item_));
    std::memset(rec_.get(), 0, sizeof(*rec_));
    env_.local->w[220] = 1;  // sky adjustment on: the gate is open
  }
  // Replacing map_ frees the previous map, so a label map pointer still held in the record dangles
  // until the next run that copies the new one. Callers may edit the labels through map_ before
  // running.
  void make_map(int32_t w, int32_t h, uint8_t label, int32_t ver = 6) {
    map_ = std::make_unique<uint8_t[]>(static_cast<std::size_t>(w) * h);
    std::memset(map_.get(), label, static_cast<std::size_t>(w) * h);
    item_->labelmap = map_.get();
    item_->cvmap_p = &cv_;
    item_->ai_map_width = w;
    item_->ai_map_height = h;
    item_->ai_map_size = w * h;
    item_->semantic_class_ver = ver;
  }
  void run() {
    void* in[1] = {item_.get()};
    void* out[1] = {rec_.get()};
    kvllite_if4_aiseg_calc(cmn(), nullptr, in, out, flow());
  }
};

// With 12 x 9 labels a block holds exactly one sample and the divisor is 108 / 108 = 1, so a
// single matching label already gives 1024.
TEST_F(AisegTest, SmallestMapAllSky) {
  make_map(12, 9, 1);
  run();
  EXPECT_EQ(rec_->precheck, 1);
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 12; ++c) {
      EXPECT_EQ(rec_->sky_conf[r][c], 1024);
      EXPECT_EQ(rec_->portrait_conf[r][c], 1024);  // label 1 is a person label of version 6
      EXPECT_EQ(rec_->skin_conf[r][c], 0);
      EXPECT_EQ(rec_->plant_conf[r][c], 0);
    }
  }
  EXPECT_EQ(rec_->face, 7);
  EXPECT_EQ(rec_->face_dark, 7);
  EXPECT_EQ(rec_->torso, 6);
  EXPECT_EQ(rec_->torso_dark, 6);
  EXPECT_EQ(rec_->labelmap, map_.get());
  EXPECT_TRUE(kvltest::has_line("[precheck_preprocess_aiseg] Precheck: 1"));
}

TEST_F(AisegTest, SamplesPerBlockAndBlockWidths) {
  // A block is 320 / 12 = 26.67 columns wide; adding 0.5 and truncating puts the first boundary at
  // 27.
  make_map(320, 240, 2);
  // Column 27 starts block 1: label 1 there counts in block 1 only.
  for (int y = 0; y < 240; ++y) map_[320 * y + 27] = 1;
  run();
  // n = 320 * 240 / 108 = 711; a block of 27 x 27 plant labels: 729 -> 1024.
  EXPECT_EQ(rec_->plant_conf[0][0], 1024);
  EXPECT_EQ(rec_->sky_conf[0][0], 0);
  // One column of label 1 crosses the 27 rows of the block: 27 * 1024 / 711 truncates to 38.
  EXPECT_EQ(rec_->sky_conf[0][1], 27 * 1024 / 711);
}

// In version 22 label 48 matches nothing until the global switch makes the calculation compare the
// low five bits, which turn it into 16.
TEST_F(AisegTest, LowFiveBitsLabelsNeedTheSwitch) {
  make_map(12, 9, 48, 22);
  run();
  EXPECT_EQ(rec_->portrait_conf[0][0], 0);
  EXPECT_EQ(rec_->skin_conf[0][0], 0);
  env_.global->w[5] = 1;
  run();
  EXPECT_EQ(rec_->portrait_conf[0][0], 1024);  // 48 mod 32 = 16
  EXPECT_EQ(rec_->skin_conf[0][0], 1024);
  EXPECT_EQ(rec_->face, 22);
  EXPECT_EQ(rec_->torso_dark, 21);
  // Version 23 compares the label itself: 48 is not in its sets.
  item_->semantic_class_ver = 23;
  run();
  EXPECT_EQ(rec_->portrait_conf[0][0], 0);
}

TEST_F(AisegTest, FailedPrecheckCopiesPointersAndKeepsPlanes) {
  make_map(12, 9, 1);
  run();
  // Version 9 is refused. The map is now all plant, so sky values that remain at 1024 can only
  // come from the earlier run.
  make_map(24, 18, 2, 9);
  run();
  EXPECT_EQ(rec_->precheck, 0);
  EXPECT_EQ(rec_->labelmap, map_.get());
  EXPECT_EQ(rec_->ai_map_width, 24);
  EXPECT_EQ(rec_->semantic_class_ver, 9);
  EXPECT_EQ(rec_->sky_conf[3][3], 1024);  // last frame's planes
  EXPECT_TRUE(kvltest::has_line("[AITONE] Aiseg precheck failed"));
  // Closed gate: the planes also stay.
  make_map(12, 9, 2, 6);
  env_.local->w[220] = 0;
  run();
  EXPECT_EQ(rec_->precheck, 1);
  EXPECT_EQ(rec_->plant_conf[0][0], 0);
  env_.face->w[1] = 7;  // face blend weight mode 7 opens it
  run();
  EXPECT_EQ(rec_->plant_conf[0][0], 1024);
}

TEST_F(AisegTest, OnlyFlowsOneAndTwo) {
  make_map(12, 9, 1);
  // The record was zeroed in SetUp, so the null pointer and zero share show that these flows write
  // neither.
  for (uint32_t f : {3u, 4u}) {
    flow()->flow_enum = f;
    run();
    EXPECT_EQ(rec_->labelmap, nullptr);
    EXPECT_EQ(rec_->sky_conf[0][0], 0);
  }
  flow()->flow_enum = 2;
  run();
  EXPECT_EQ(rec_->sky_conf[0][0], 1024);
}

TEST_F(AisegTest, MapsOfExactSizeAreReadInsideTheirBounds) {
  // 1920 x 1440: the too-big protection keeps W = H = 400 and samples the
  // top-left 400 x 400 at the host's row length; n stays 1,600.
  make_map(1920, 1440, 0);
  for (int y = 0; y < 400; ++y) std::memset(map_.get() + 1920 * y, 1, 400);
  run();
  EXPECT_EQ(rec_->sky_conf[0][0], 929);  // 33 x 44 samples of 1,600
  EXPECT_TRUE(kvltest::has_line("protection triggered by aiseg map too big after subsample"));
  // At stride 4 the 20 rows fall short of the 36 that nine blocks need, which triggers the lower
  // limit.
  make_map(1600, 20, 1);
  run();
  EXPECT_TRUE(kvltest::has_line("protection triggered by aiseg map too small after subsample"));
  // Smaller than the grid in both directions; the reads must still stay within the 25 bytes.
  make_map(5, 5, 1);
  run();
  EXPECT_EQ(rec_->precheck, 1);
}

TEST_F(AisegTest, RandomMapsKeepPlanesInRange) {
  std::mt19937 rng(23);
  env_.global->w[5] = 1;
  for (int iter = 0; iter < 40; ++iter) {
    const int32_t w = 1 + static_cast<int32_t>(rng() % 1700);
    const int32_t h = 1 + static_cast<int32_t>(rng() % 1700);
    // Versions run from 6 to 28. A refused version keeps the planes of an earlier run, and those
    // must be in range as well.
    make_map(w, h, 0, 6 + static_cast<int32_t>(rng() % 23));
    for (int32_t i = 0; i < w * h; ++i) map_[i] = static_cast<uint8_t>(rng() % 40);
    run();
    for (const auto* plane : {&rec_->portrait_conf, &rec_->sky_conf, &rec_->plant_conf, &rec_->skin_conf})
      for (const auto& row : *plane)
        for (int32_t v : row) {
          ASSERT_GE(v, 0);
          ASSERT_LE(v, 1024);
        }
  }
}

// The per-block shares against a plain per-sample count of the same rules
// (stride, protections, single-precision block boundaries, reads inside the
// host's map) on random maps of version 6: sky is label 1, plant label 2,
// portrait labels 1 to 7, skin 2 to 4 and 6 to 7.
namespace ref {

// Clamps a side to 12..400, so 5 becomes 12 and 1920 becomes 400. Heights use the same lower bound
// of 12, although there are nine block rows.
int32_t limit(int32_t v) { return v <= 12 ? 12 : (v >= 400 ? 400 : v); }

// Fills t with the block index of each sample along one side and returns the sample count, at most
// 400. The boundary grows by repeated float addition; computing it as a product could round
// differently and move a sample into the neighbouring block.
int32_t table(int32_t w, int32_t s, int32_t blocks, std::vector<int32_t>& t) {
  const float step = static_cast<float>(w) / static_cast<float>(blocks);
  float boundary = step + 0.5f;
  int32_t index = 0;
  t.clear();
  for (int32_t x = 0; x < w && t.size() < 400u; x += s) {
    if (x >= static_cast<int32_t>(boundary)) {
      ++index;
      boundary += step;
    }
    // Samples past the last boundary belong to the last block.
    t.push_back(index < blocks ? index : blocks - 1);
  }
  return static_cast<int32_t>(t.size());
}

struct shares_t {
  int32_t sky[108], plant[108], portrait[108], skin[108];
};

// Reference for one map: choose stride and divisor, apply the size limits, assign samples to
// blocks, count labels and scale. W and H remain the real map size throughout, while w, h and s
// may be changed by the limits.
void shares(const uint8_t* map, int32_t W, int32_t H, shares_t& out) {
  int32_t w = W, h = H;
  int32_t s = w < 400 ? 1 : 4;
  const int64_t area = int64_t{w} * h;
  // Taken before the limits alter the size, so a 1601 x 900 map keeps n = 833 even though it is
  // then sampled as 400 x 400.
  int64_t n = s == 1 ? area / 108 : area / (108 * 16);
  // Maps under 108 labels, such as 5 x 3, would otherwise divide by zero.
  if (n < 1) n = 1;
  if (w > 400 * s || h > 400 * s || w < 12 * s || h < 9 * s) {
    w = limit(w);
    h = limit(h);
    s = 1;
  }
  std::vector<int32_t> ct, rt;
  const int32_t nc = table(w, s, 12, ct), nr = table(h, s, 9, rt);
  int32_t c[4][108] = {};
  // The limits can raise a side above the real one, 5 x 3 becoming 12 x 12, so samples outside the
  // host's map are skipped.
  for (int32_t yi = 0; yi < nr && int64_t{yi} * s < H; ++yi)
    for (int32_t xi = 0; xi < nc && int64_t{xi} * s < W; ++xi) {
      const uint8_t L = map[int64_t{yi} * s * W + int64_t{xi} * s];
      const int32_t b = rt[static_cast<size_t>(yi)] * 12 + ct[static_cast<size_t>(xi)];
      c[0][b] += L == 1;
      c[1][b] += L == 2;
      c[2][b] += L >= 1 && L <= 7;
      c[3][b] += (L >= 2 && L <= 4) || L == 6 || L == 7;
    }
  // The quotient truncates and is capped at 1024, because a block may hold more samples than n;
  // 729 samples against 711 would give 1049.
  const auto norm = [n](int32_t k) { return static_cast<int32_t>(std::min<int64_t>(int64_t{k} * 1024 / n, 1024)); };
  for (int b = 0; b < 108; ++b) {
    out.sky[b] = norm(c[0][b]);
    out.plant[b] = norm(c[1][b]);
    out.portrait[b] = norm(c[2][b]);
    out.skin[b] = norm(c[3][b]);
  }
}

}  // namespace ref

TEST_F(AisegTest, SharesMatchAPerSampleCountOnRandomMaps) {
  std::mt19937 rng(1234);
  struct shape_t {
    int32_t w, h;
  };
  // Sizes sit on both sides of the rules: 399 and 400 for the stride, 1600 and 1601 for the upper
  // limit, 5 x 3 and 2000 x 30 for the lower one.
  const shape_t shapes[] = {{5, 3},     {12, 9},    {47, 35},   {48, 36},   {320, 240}, {399, 1000},
                            {400, 300}, {401, 301}, {1024, 768}, {1600, 1200}, {1601, 900}, {2000, 30}};
  auto expect = std::make_unique<ref::shares_t>();
  for (const shape_t& sh : shapes) {
    make_map(sh.w, sh.h, 0);
    const size_t size = static_cast<size_t>(sh.w) * static_cast<size_t>(sh.h);
    for (size_t i = 0; i < size; ++i) map_[i] = static_cast<uint8_t>(rng() % 3u == 0 ? rng() % 256u : rng() % 9u);
    // A solid patch of label 1 gives blocks full of sky, which random labels alone would hardly
    // produce.
    for (int32_t y = 0; y < sh.h / 2; ++y)
      for (int32_t x = 0; x < sh.w / 3; ++x) map_[static_cast<size_t>(y) * static_cast<size_t>(sh.w) + static_cast<size_t>(x)] = 1;
    run();
    ref::shares(map_.get(), sh.w, sh.h, *expect);
    for (int b = 0; b < 108; ++b) {
      ASSERT_EQ(rec_->sky_conf[b / 12][b % 12], expect->sky[b]) << sh.w << "x" << sh.h << " block " << b;
      ASSERT_EQ(rec_->plant_conf[b / 12][b % 12], expect->plant[b]) << sh.w << "x" << sh.h << " block " << b;
      ASSERT_EQ(rec_->portrait_conf[b / 12][b % 12], expect->portrait[b]) << sh.w << "x" << sh.h << " block " << b;
      ASSERT_EQ(rec_->skin_conf[b / 12][b % 12], expect->skin[b]) << sh.w << "x" << sh.h << " block " << b;
    }
  }
}

}  // namespace
