#include "prepro/aiseg.h"

#include <gtest/gtest.h>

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
  uint8_t cv_ = 0;

  void SetUp() override {
    PreproTest::SetUp();
    std::memset(item_.get(), 0, sizeof(*item_));
    std::memset(rec_.get(), 0, sizeof(*rec_));
    env_.local->w[220] = 1;  // sky adjustment on: the gate is open
  }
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
  make_map(320, 240, 2);
  // Column 27 starts block 1: label 1 there counts in block 1 only.
  for (int y = 0; y < 240; ++y) map_[320 * y + 27] = 1;
  run();
  // n = 320 * 240 / 108 = 711; a block of 27 x 27 plant labels: 729 -> 1024.
  EXPECT_EQ(rec_->plant_conf[0][0], 1024);
  EXPECT_EQ(rec_->sky_conf[0][0], 0);
  EXPECT_EQ(rec_->sky_conf[0][1], 27 * 1024 / 711);
}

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
  make_map(1600, 20, 1);
  run();
  EXPECT_TRUE(kvltest::has_line("protection triggered by aiseg map too small after subsample"));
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

}  // namespace
