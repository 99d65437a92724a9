#include "prepro/crop.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kvl_lite_if3.h"
#include "kvllite_if4.h"
#include "platform/fixed_point.h"
#include "prepro_fixture.h"

namespace {

using kvltest::PreproTest;

class CropTest : public PreproTest {
 protected:
  kvllite_prepro_crop_t rec_{};
  kvllite_prepro_crop_state_t st_{};
  kvllite_if4_crop_t host_{};

  void SetUp() override {
    PreproTest::SetUp();
    // Sensor 4000 x 3000, not cropped at stage 1, resized to 2000 x 1500,
    // not cropped at stage 2, p1 crop 1000 x 750 at (500, 375).
    host_.sensor_full_width = 4000;
    host_.sensor_full_height = 3000;
    host_.sensor_crop1_x_width = 4000;
    host_.sensor_crop1_y_height = 3000;
    host_.sensor_ratio_width = 2000;
    host_.sensor_ratio_height = 1500;
    host_.sensor_crop2_x_width = 2000;
    host_.sensor_crop2_y_height = 1500;
    host_.p1_crop_x_start = 500;
    host_.p1_crop_y_start = 375;
    host_.p1_crop_x_width = 1000;
    host_.p1_crop_y_height = 750;
    host_.kvl_width = 1000;
    host_.kvl_height = 750;
    host_.crop_x_width = 500;
    host_.crop_y_height = 375;
    host_.crop_x_start = 250;
    host_.crop_y_start = 187;
    host_.total_user_ratio = 400;
  }
  void run() {
    void* in[1] = {&host_};
    void* out[1] = {&rec_};
    kvllite_if4_crop_calc(cmn(), &st_, in, out, flow());
  }
};

TEST_F(CropTest, FieldOfViewAndZoomRatios) {
  run();
  EXPECT_EQ(rec_.fov_x_start, 1024);
  EXPECT_EQ(rec_.fov_y_start, 1024);
  EXPECT_EQ(rec_.fov_width, 2048);
  EXPECT_EQ(rec_.fov_height, 2048);
  EXPECT_DOUBLE_EQ(rec_.sensor_ratio, 1.0);
  EXPECT_DOUBLE_EQ(rec_.p1_ratio, 2.0);
  EXPECT_DOUBLE_EQ(rec_.p2_ratio, 2.0);
  EXPECT_DOUBLE_EQ(rec_.total_ratio, 4.0);
  EXPECT_EQ(rec_.crop_x_width, 500);
  EXPECT_EQ(rec_.total_user_ratio, 400);
  EXPECT_EQ(st_.fov_width, 2048);
  EXPECT_EQ(st_.crop_x_start, 250);
  EXPECT_EQ(st_.kvl_height, 750);
  EXPECT_TRUE(kvltest::has_line("[precheck_preprocess_crop] sensor/p1/p2/total/total_user ratio: 1.0 / 2.0 / 2.0 / "
                                "4.0 / 4.0"));
}

TEST_F(CropTest, CustomWindowZeroSizesAndWordsNotWritten) {
  host_.cstm_crop_x_width = 300;  // a custom width alone selects the custom window
  host_.cstm_crop_x_start = 7;
  rec_.kvl_width_fn = 99;
  host_.p1_crop_x_width = 0;
  run();
  EXPECT_EQ(rec_.crop_x_width, 300);
  EXPECT_EQ(rec_.crop_y_height, 0);
  EXPECT_EQ(rec_.crop_x_start, 7);
  EXPECT_DOUBLE_EQ(rec_.p1_ratio, 1.0);  // no p1 width: no p1 zoom, not infinity
  EXPECT_EQ(rec_.fov_width, 0);
  EXPECT_EQ(rec_.kvl_width_fn, 99u);
  host_.cstm_crop_x_width = 0;
  host_.crop_x_width = 0;
  run();
  EXPECT_DOUBLE_EQ(rec_.p2_ratio, 1.0);
}

TEST_F(CropTest, InvalidFrameThenValidFrameReportsAChange) {
  env_.set_local_rsv0(3, 100);
  host_.sensor_crop2_y_height = 0;
  rec_.sensor_ratio = 3.5;
  run();
  EXPECT_EQ(rec_.fov_width, 0);
  EXPECT_DOUBLE_EQ(rec_.sensor_ratio, 3.5);  // the ratios keep their values
  EXPECT_TRUE(kvltest::has_line("crop info error"));
  EXPECT_EQ(st_.fov_width, 0);
  host_.sensor_crop2_y_height = 1500;
  run();
  EXPECT_EQ(rec_.pre_fov_width, 0);
  EXPECT_EQ(rec_.fov_change_dramatic, 1u);
  run();
  EXPECT_EQ(rec_.fov_change_dramatic, 0u);
  // No threshold, or too early a request, never reports one.
  env_.set_local_rsv0(3, 0);
  host_.p1_crop_x_width = 500;
  run();
  EXPECT_EQ(rec_.fov_change_dramatic, 0u);
  env_.set_local_rsv0(3, 100);
  cmn()->mw_req_num = 1;
  host_.p1_crop_x_width = 1000;
  run();
  EXPECT_EQ(rec_.fov_change_dramatic, 0u);
}

TEST_F(CropTest, CameraSwitchReexpressesThePreviousWindow) {
  // The state as the previous camera left it: FOV (1000, 1000, 2000, 2000) of
  // a 1000 x 750 input with p2 window 500 x 375 at (250, 187).
  st_ = {{0, 0}, 1000, 1000, 2000, 2000, 500, 375, 250, 187, 1000, 750};
  flow()->is_sat_1st_frame = 1;
  run();
  // cw = 500 * 2048 / 1000 = 1024; pre_fov_width = 1000 * 1024 / 500 = 2048;
  // x = 250 * 2048 / 1000 + 1024 - 250 * 2048 / 1000 = 1024.
  EXPECT_EQ(rec_.pre_fov_width, 2048);
  EXPECT_EQ(rec_.pre_fov_height, 2048);
  EXPECT_EQ(rec_.pre_fov_x_start, 1024);
  EXPECT_EQ(rec_.pre_fov_y_start, 1024 + 187 * 2048 / 750 - 187 * 2048 / 750);
  EXPECT_EQ(kvltest::step_of("] [is_sat_1st_frame] pre->cur"), "kvllite_if4_crop_calc");
  // Zero previous sizes give 0 for their terms instead of a trap.
  st_ = {};
  run();
  EXPECT_EQ(rec_.pre_fov_width, 0);
  EXPECT_EQ(rec_.pre_fov_x_start, 250 * 2048 / 1000 + 1024);
}

TEST_F(CropTest, HugeSizesStayDefined) {
  for (int32_t* w : {&host_.sensor_full_width, &host_.sensor_crop1_x_width,
                     &host_.sensor_crop2_x_width, &host_.p1_crop_x_width, &host_.kvl_width, &host_.crop_x_width,
                     &host_.crop_x_start, &host_.p1_crop_x_start, &host_.sensor_crop2_x_start})
    *w = 50000;
  host_.sensor_full_width = 1;
  host_.sensor_ratio_width = 1;
  flow()->is_sat_1st_frame = 1;
  st_ = {{0, 0}, 50000, 50000, 50000, 50000, 50000, 50000, 50000, 50000, 1, 1};
  run();  // UBSan: no signed overflow, float-to-int saturates
  EXPECT_EQ(rec_.fov_width, KVLLITE_I32_MAX);
}

TEST_F(CropTest, FarSwitchTermsDoNotOverflowTheirSum) {
  // UBSan: the current term crop_x_start * fov_width / kvl_width and the
  // previous term both reach 2^62 in magnitude with opposite signs; each is a
  // 32-bit position, so the sum saturates instead of passing 64 bits.
  host_.sensor_full_width = 1;
  host_.sensor_crop1_x_width = 1;
  host_.sensor_ratio_width = 1;
  host_.sensor_crop2_x_width = 1;
  host_.p1_crop_x_width = KVLLITE_I32_MIN;  // fov_width saturates to INT_MIN
  host_.p1_crop_x_start = KVLLITE_I32_MAX;  // fov_x_start saturates to INT_MAX
  host_.kvl_width = 1;
  host_.crop_x_width = KVLLITE_I32_MIN;
  host_.crop_x_start = KVLLITE_I32_MIN;
  // Previous p2 window 1 wide at INT_MIN of an input -1 wide.
  st_ = {{0, 0}, 0, 0, 0, 0, 1, 1, KVLLITE_I32_MIN, 0, -1, 1};
  flow()->is_sat_1st_frame = 1;
  run();
  EXPECT_EQ(rec_.fov_width, KVLLITE_I32_MIN);
  EXPECT_EQ(rec_.pre_fov_width, KVLLITE_I32_MIN);
  EXPECT_EQ(rec_.pre_fov_x_start, KVLLITE_I32_MAX);
}

TEST_F(CropTest, OlderFamilyKeepsItsPreviousWindowInTheRecord) {
  kvllite_if3_crop_in_t v3{};
  std::memcpy(v3.w, &host_, sizeof(v3.w));
  rec_.fov_width = 77;
  rec_.sensor_ratio = 9.0;
  void* in[1] = {&v3};
  void* out[1] = {&rec_};
  adaptor_crop_action_normal(cmn(), nullptr, in, out, flow());
  EXPECT_EQ(rec_.pre_fov_width, 77);
  EXPECT_EQ(rec_.fov_width, 2048);
  EXPECT_DOUBLE_EQ(rec_.sensor_ratio, 9.0);
  v3.w[16] = 0;
  adaptor_crop_action_normal(cmn(), nullptr, in, out, flow());
  EXPECT_EQ(rec_.fov_width, 0);
  EXPECT_TRUE(kvltest::has_line("bypass calculating input crop info"));
}

}  // namespace
