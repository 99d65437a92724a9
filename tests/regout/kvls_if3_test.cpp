/*
 * Exercises the IF3 entry for KVLS, which turns frame geometry, tuning words and the platform
 * number into a flat array of output words. The fixture sets up platform 800 with a full 4000 x
 * 3000 frame, and run() fills the output, calls the entry and expects 0. That fill is more than a
 * sentinel, because words 26 and 27 are also read as block counts. Later tests change the
 * platform, the crop source or the mock switch, and the last one checks which step name each log
 * line starts with.
 */
#include "regout/kvls_if3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/cmn.h"
#include "frame/if3_blocks.h"
#include "platform/log.h"
#include "regout/regout_fixture.h"
#include "support/log_capture.h"

namespace {

class KvlsIf3 : public ::testing::Test {
 protected:
  std::unique_ptr<kvllite_if3_kvls_data_t> data = std::make_unique<kvllite_if3_kvls_data_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  kvllite_if3_kvls_in_t in{};
  kvllite_if3_kvls_out_t out{};

  void SetUp() override {
    data->cmn.m_kvllite_prop_info = &data->prop_info;
    data->cmn.p_param_using_flow = flowp.get();
    data->cmn.m_hw_platform = 800;
    geom(4000, 3000);
    in.geom.tg_width = 4000;
    in.geom.tg_height = 3000;
  }
  // Sets frame and crop to the same size. The tg size is left alone, so a test that needs another
  // ratio sets it separately.
  void geom(int32_t w, int32_t h) {
    in.geom.kvls_width = w;
    in.geom.kvls_height = h;
    in.geom.crop_window_x_width = w;
    in.geom.crop_window_y_height = h;
  }
  void run(uint32_t prefill) {
    for (uint32_t& w : out.w) w = prefill;
    EXPECT_EQ(kvllite_kvls_if3_main(data.get(), &in, &out), 0);
  }
};

TEST_F(KvlsIf3, MockGivesTheDefaultColumnOnlyOn800) {
  in.is_mock = 1;
  run(0xA5A5A5A5u);
  EXPECT_EQ(std::memcmp(out.w, kvllite_kvls_if3_default800, sizeof(out.w)), 0);
  EXPECT_EQ(out.w[107], 50u);
  EXPECT_EQ(out.w[68], 8u);
  // On another platform the mock call still returns 0 but leaves the output as it was.
  data->cmn.m_hw_platform = 802;
  run(0xA5A5A5A5u);
  for (uint32_t w : out.w) ASSERT_EQ(w, 0xA5A5A5A5u);
}

TEST_F(KvlsIf3, GeometryTables) {
  struct Case {
    int32_t w, h;
    std::initializer_list<std::pair<int, uint32_t>> words;
  };
  // Block sizes are the scaled size over a 12 x 9 grid, rounded up: 184 / 12 gives 16 and 536 / 9
  // gives 60. Words 110 and 111 in the first case, and 118 and 119 in the second, are one less
  // than words 23 and 24.
  const Case cases[] = {
      {240, 700, {{23, 184}, {24, 536}, {28, 16}, {29, 60}, {30, 10}, {31, 56}, {131, 14}, {132, 60}, {133, 840},
                  {134, 960}, {137, 784}, {146, 560}, {128, 256}, {129, 8}, {130, 4}, {110, 183}, {111, 535},
                  {138, 2520}}},
      {4000, 3000, {{0, 400}, {1, 300}, {2, 400}, {3, 300}, {23, 3064}, {24, 2298}, {30, 248}, {31, 250},
                    {128, 65536}, {118, 3063}, {119, 2297}, {9, 1}, {16, 1}, {10, 4000}, {18, 3000}}},
  };
  for (const Case& c : cases) {
    geom(c.w, c.h);
    in.geom.tg_width = c.w;
    run(0);
    for (const auto& [w, v] : c.words) EXPECT_EQ(out.w[w], v) << c.w << " word " << w;
  }
}

TEST_F(KvlsIf3, CustomCropFromTuning) {
  // Tuning word 17 switches the custom crop on; words 18 to 21 give its size and start in tg
  // units. The frame is 2000 wide against a tg width of 4000, so everything is halved: 4000 x 3000
  // at 100, 50 becomes 2000 x 1500 at 50, 25.
  flowp->w[17] = 1;
  flowp->w[18] = 4000;
  flowp->w[19] = 3000;
  flowp->w[20] = 100;
  flowp->w[21] = 50;
  geom(2000, 1500);
  run(0);
  EXPECT_EQ(out.w[10], 2000u);
  EXPECT_EQ(out.w[11], 1500u);
  EXPECT_EQ(out.w[12], 50u);
  EXPECT_EQ(out.w[14], 25u);
  // tg size 0: the scaled crop is 0 and both crops go off.
  in.geom.tg_width = 0;
  run(0);
  EXPECT_EQ(out.w[9], 0u);
  EXPECT_EQ(out.w[16], 0u);
}

TEST_F(KvlsIf3, PlatformsBelowAndAbove800) {
  data->cmn.m_hw_platform = 700;
  in.kvls_rgbbin_enable = 1;
  geom(2002, 1502);
  in.geom.tg_width = 4000;
  run(0);  // words 26/27 hold 0
  // Binning halves 2002 x 1502 before scaling. The zero counts are replaced by 12 and 9, and 768 /
  // 12 gives the block width of 64.
  EXPECT_EQ(data->work.bces_width, 1001);
  EXPECT_EQ(data->work.bces_height, 751);
  EXPECT_EQ(out.w[26], 12u);
  EXPECT_EQ(out.w[27], 9u);
  EXPECT_EQ(out.w[23], 768u);
  EXPECT_EQ(out.w[28], 64u);
  // No 160/120 rule with counts of 0 below 800, but the 12 x 9 geometry.
  in.kvls_rgbbin_enable = 0;
  geom(150, 100);
  run(0);
  EXPECT_EQ(out.w[23], 116u);
  EXPECT_EQ(out.w[24], 78u);
  EXPECT_EQ(out.w[28], 10u);
  EXPECT_EQ(out.w[29], 9u);
  // 802 with block counts 0: blk W at its floor, blk H 0.
  data->cmn.m_hw_platform = 802;
  in.kvls_rgbbin_enable = 0;
  geom(4000, 3000);
  run(0);
  EXPECT_EQ(out.w[28], 10u);
  EXPECT_EQ(out.w[29], 0u);
  // Counts and sizes at the ends of the range: defined words.
  for (uint32_t& w : out.w) w = 0x7FFFFFFFu;
  geom(0x7FFFFFFF, 0x7FFFFFFF);
  in.geom.crop_window_x_start = 0x7FFFFFFF;
  in.geom.custom_crop_x_width = 0x7FFFFFFF;
  in.geom.custom_crop_y_height = 0x7FFFFFFF;
  EXPECT_EQ(kvllite_kvls_if3_main(data.get(), &in, &out), 0);
  in.kvls_rgbbin_enable = 1;
  EXPECT_EQ(kvllite_kvls_if3_main(data.get(), &in, &out), 0);
}

// The lines name the entry and its two steps, never the body's own symbol.
std::string line_with(std::string_view needle) {
  for (const kvltest::Line& l : kvltest::lines())
    if (l.text.find(needle) != std::string::npos) return l.text;
  return {};
}

TEST_F(KvlsIf3, LogLinesCarryTheStepNames) {
  kvltest::capture_logs();
  in.kvls_rgbbin_enable = 1;
  run(0);
  const struct {
    const char* needle;
    const char* name;
  } rows[] = {
      {"KVLS input info", "[do_kvls_main][0][0][0]["},
      {"gtms_core crop using p2 crop", "[kvllite_kvls_gtms]["},
      {"| crop_window_x_width", "[kvllite_kvls_gtms]["},
      {"aspect_ratio:", "[kvllite_kvls_gtms]["},
      {"even kvls_rgbbin_enable", "[kvllite_kvls_bces]["},
  };
  for (const auto& r : rows) {
    const std::string l = line_with(r.needle);
    // rfind with position 0 looks only at the start of the line, so this is a prefix test.
    EXPECT_EQ(l.rfind(r.name, 0), 0u) << r.needle << ": " << l;
  }
  EXPECT_EQ(kvltest::count_lines("kvllite_kvls_if3_main"), 0) << kvltest::dump_lines();
  in.is_mock = 1;
  // Drops the lines of the normal run, leaving only those of the mock run to search.
  kvltest::clear_lines();
  run(0);
  EXPECT_EQ(line_with("mock mode on").rfind("[do_kvls_main][", 0), 0u) << kvltest::dump_lines();
  // Undoes capture_logs(), so that the capturing callback and the raised level do not carry over
  // into other tests.
  kvllite_log_reset();
}

}  // namespace
