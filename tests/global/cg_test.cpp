#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <atomic>
#include <mutex>
#include <vector>

#include "core/cmn.h"
#include "global/cg_cam_evdiff.h"
#include "global/cg_state_machine.h"
#include "global/dwg.h"
#include "global/dwg_steps.h"
#include "pipeline/flow_info.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

struct SmRig {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_aitm_param_t> aitm = std::make_unique<kvllite_aitm_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_cg_state_t> st = std::make_unique<kvllite_cg_state_t>();
  kvllite_flow_info_t flow{};
  kvllite_cg_sm_in_t in{};
  SmRig() {
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    std::memset(aitm.get(), 0, sizeof(*aitm));
    std::memset(flowp.get(), 0, sizeof(*flowp));
    std::memset(local.get(), 0, sizeof(*local));
    std::memset(st.get(), 0, sizeof(*st));
    cmn->p_param_using_aitm = aitm.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_local = local.get();
  }
  int32_t& w(int i) { return aitm->w[i]; }
  // One frame with the given measured values.
  void frame(int32_t target, int32_t ev, int32_t stt, int32_t stt0, int32_t stt1) {
    st->target = target;
    st->ev_idx = ev;
    st->stt = stt;
    st->stt0 = stt0;
    st->stt1 = stt1;
    cg_state_machine_run(cmn.get(), st.get(), aitm->w, &flow, in);
  }
};

TEST(CgStateMachine, FirstFrameThenStableCompensation) {
  SmRig r;
  r.frame(800, 5000, 1000, 500, 2000);
  EXPECT_FLOAT_EQ(r.st->anchor, 800.0f);
  EXPECT_EQ(r.st->step, 1);
  EXPECT_EQ(r.st->scene_change, 0);
  EXPECT_EQ(r.st->cross.stable_count_ev, 1);
  // One stop brighter exposure (ev +1000), scene unchanged in ratio terms:
  // compensate 0.5; with step 1 the anchor lands on target_s.
  r.w(4) = 100000;  // state_thd never reached
  r.frame(900, 6000, 500, 250, 1000);
  EXPECT_FLOAT_EQ(r.st->compensate, 0.5f);
  EXPECT_FLOAT_EQ(r.st->target_s, 400.0f);
  EXPECT_FLOAT_EQ(r.st->anchor, 400.0f);
  EXPECT_EQ(r.st->step, 0);
  // Step 0: the anchor is target_s.
  r.frame(900, 5000, 1000, 500, 2000);
  EXPECT_FLOAT_EQ(r.st->compensate, 2.0f);
  EXPECT_FLOAT_EQ(r.st->anchor, 800.0f);
  EXPECT_FLOAT_EQ(r.st->step_max, 1.0f);
}

TEST(CgStateMachine, ChangeNeedsAllThreeRatios) {
  struct Case {
    int32_t stt, stt0, stt1;
    int32_t change;
  };
  // start values 1000 / 500 / 2000, same exposure, state_thd 0.1 (102).
  const Case cases[] = {
      {1500, 750, 3000, 1},   // all three moved 50 %
      {1500, 750, 2000, 0},   // bright band unchanged
      {1000, 750, 3000, 0},   // mid band unchanged
      {1050, 520, 2100, 0},   // below the threshold
  };
  for (const Case& c : cases) {
    SmRig r;
    r.w(4) = 102;
    r.w(1) = 4;
    r.frame(800, 5000, 1000, 500, 2000);
    r.frame(1200, 5000, c.stt, c.stt0, c.stt1);
    EXPECT_EQ(r.st->scene_change, c.change) << c.stt << "/" << c.stt0 << "/" << c.stt1;
    if (c.change == 1) {
      EXPECT_FLOAT_EQ(r.st->target_s, 1200.0f);
      EXPECT_EQ(r.st->stable_count_ev, 1);
      // Step 4 from 800 toward 1200: one step of 100, three left.
      EXPECT_FLOAT_EQ(r.st->anchor, 900.0f);
      EXPECT_EQ(r.st->step, 3);
    }
  }
}

TEST(CgStateMachine, ChangeEndsWhenBothCountersReachTheThreshold) {
  SmRig r;
  r.w(4) = 102;
  r.w(3) = 50;  // stt stable within 5 %
  r.w(1) = 8;
  r.frame(800, 5000, 1000, 500, 2000);
  r.frame(1200, 5000, 1500, 750, 3000);  // change starts, counters 1
  EXPECT_EQ(r.st->scene_change, 1);
  r.frame(1200, 5200, 1500, 750, 3000);  // exposure moved: counter ev 1
  EXPECT_EQ(r.st->scene_change, 1);
  EXPECT_EQ(r.st->stable_count_ev, 1);
  EXPECT_EQ(r.st->stable_count_stt, 2);
  r.frame(1200, 5200, 1500, 750, 3000);  // both at 2 -> settled
  EXPECT_EQ(r.st->scene_change, 0);
  EXPECT_EQ(r.st->ev_idx_start, 5200);
  EXPECT_EQ(r.st->stt_start, 1500);
}

TEST(CgStateMachine, StepConstraintAndAcceleration) {
  SmRig r;
  r.w(4) = 102;
  r.w(1) = 10;
  r.w(108) = 1;  // constraint on, r 5
  r.frame(1000, 5000, 1000, 500, 2000);
  r.frame(3000, 5000, 2000, 1000, 4000);  // change: step_d = 2000 * 5 / 10 = 1000
  EXPECT_FLOAT_EQ(r.st->step_max, 1000.0f);
  EXPECT_FLOAT_EQ(r.st->anchor, 1200.0f);  // step_each 200 < step_max: normal
  // Constraint binding: 30 frame-rate steps, step_max 2000 * 1 / 60.
  SmRig c;
  c.w(4) = 102;
  c.w(1) = 60;
  c.w(108) = 1;
  c.w(109) = 1;
  c.w(126) = 1;
  c.frame(1000, 5000, 1000, 500, 2000);
  c.frame(3000, 5000, 2000, 1000, 4000);
  EXPECT_NEAR(c.st->anchor, 1000.0f + 2000.0f / 60.0f, 1e-3f);
  EXPECT_EQ(c.st->step, 30);
  c.frame(3000, 5000, 2000, 1000, 4000);
  EXPECT_NEAR(c.st->anchor, 1000.0f + 2 * 2000.0f / 60.0f, 1e-2f);
  EXPECT_EQ(c.st->step, 30);
  // Word 1 = 0 with the constraint on: no division, no step bound.
  SmRig z;
  z.w(4) = 102;
  z.w(108) = 1;
  z.w(126) = 1;  // fps steps: 30 at 30 fps
  z.frame(1000, 5000, 1000, 500, 2000);
  z.frame(3000, 5000, 2000, 1000, 4000);
  EXPECT_EQ(z.st->step, 29);
  EXPECT_TRUE(std::isfinite(z.st->anchor));
  EXPECT_FLOAT_EQ(z.st->step_max, 0.0f);
  // Acceleration: stt jump far above acce_thd gives step_factor acce_max.
  SmRig a;
  a.w(4) = 102;
  a.w(1) = 20;
  a.w(119) = 1;
  a.frame(1000, 5000, 1000, 500, 2000);
  a.frame(3000, 5000, 4000, 2000, 8000);
  EXPECT_EQ(a.st->step_factor, 4);
  EXPECT_EQ(a.st->step, 16);
}

// An accelerated move with fewer steps left than the factor lands on the
// target instead of passing it: three steps from 1000 to 3000 at factor 4.
TEST(CgStateMachine, AccelerationStopsAtTheTarget) {
  for (const int32_t geometric : {0, 1}) {
    SmRig a;
    a.w(4) = 102;
    a.w(1) = 3;
    a.w(119) = 1;
    a.w(124) = geometric;
    a.frame(1000, 5000, 1000, 500, 2000);
    a.frame(3000, 5000, 4000, 2000, 8000);
    EXPECT_EQ(a.st->step_factor, 4) << geometric;
    EXPECT_NEAR(a.st->anchor, 3000.0f, 0.05f) << geometric;  // 3666.67 / 4326.75 before
    EXPECT_EQ(a.st->step, 0) << geometric;
    a.frame(3000, 5000, 4000, 2000, 8000);
    EXPECT_NEAR(a.st->anchor, 3000.0f, 0.05f) << geometric;
  }
}

// A frame-rate-scaled acceleration limit of 1 x 24 / 30 truncates to 0: the
// anchor still takes one step a frame.
TEST(CgStateMachine, ScaledAccelerationLimitKeepsOneStep) {
  SmRig a;
  a.w(4) = 102;
  a.w(119) = 1;
  a.w(126) = 1;
  a.w(131) = 1;
  a.in.db_fps = 7;  // 24 frames per second
  a.frame(1000, 5000, 1000, 500, 2000);
  a.frame(3000, 5000, 4000, 2000, 8000);
  EXPECT_EQ(a.st->step_factor, 1);
  EXPECT_EQ(a.st->step, 23);  // 30 x 24 / 30 steps, one taken
  EXPECT_NEAR(a.st->anchor, 1000.0f + 2000.0f / 24.0f, 1e-2f);
}

TEST(CgStateMachine, FaultInputsStayFinite) {
  // Previous anchor not a number: first frame again.
  SmRig r;
  r.frame(800, 5000, 1000, 500, 2000);
  r.st->cross.anchor = std::numeric_limits<float>::quiet_NaN();
  r.frame(900, 5000, 1000, 500, 2000);
  EXPECT_FLOAT_EQ(r.st->anchor, 900.0f);
  // Previous target_s 0 during a change: target_s_diff 0.
  SmRig t;
  t.w(111) = 1;
  t.frame(800, 5000, 1000, 500, 2000);
  t.st->cross.scene_change = 1;
  t.st->cross.target_s = 0.0f;
  t.frame(900, 5100, 1000, 500, 2000);
  EXPECT_FLOAT_EQ(t.st->target_s_diff, 0.0f);
  // Huge previous anchor: the thresholds saturate, never wrap.
  SmRig h;
  h.frame(800, 5000, 1000, 500, 2000);
  h.st->cross.anchor = 1e30f;
  h.st->cross.step = 1;
  h.frame(800, 5000, 1000, 500, 2000);
  EXPECT_TRUE(std::isfinite(h.st->anchor));
  // Counters saturate.
  SmRig c;
  c.frame(800, 5000, 1000, 500, 2000);
  c.st->cross.stable_count_ev = std::numeric_limits<int32_t>::max();
  c.frame(800, 5000, 1000, 500, 2000);
  EXPECT_EQ(c.st->stable_count_ev, std::numeric_limits<int32_t>::max());
}

TEST(CgStateMachine, LivePhotoSkipsTheCrossData) {
  SmRig r;
  r.flowp->w[12] = 1;
  r.frame(800, 5000, 1000, 500, 2000);
  const kvllite_cg_cross_data_t before = r.st->cross;
  r.flow.capture_intent = 2;
  r.flow.is_capture = 1;  // a live-photo capture does not restart
  r.frame(1600, 7000, 400, 100, 900);
  EXPECT_EQ(0, std::memcmp(&before, &r.st->cross, sizeof(before)));
  r.flow.capture_intent = 0;
  r.frame(1600, 7000, 400, 100, 900);
  EXPECT_EQ(r.st->cross.ev_idx, 7000);
}

TEST(CgStateMachine, CameraSwitchStartsFromTheOtherAnchor) {
  SmRig r;
  r.st->cross.sync_anchor = 600;
  r.st->cross.anchor = 300.0f;
  r.flow.is_sat_1st_frame = 1;
  r.local->w[487] = 1;
  r.in.sat_cam_ev_diff = 2.0f;
  r.frame(800, 5000, 1000, 500, 2000);
  EXPECT_FLOAT_EQ(r.st->anchor, 1200.0f);
  EXPECT_EQ(r.st->scene_change, 0);
  // Compensating mode: a change toward the frame's target.
  SmRig s;
  s.st->cross.sync_anchor = 3000;
  s.flow.is_sat_1st_frame = 1;
  s.local->w[487] = 1;
  s.in.sat_cam_ev_diff = 2.0f;
  s.aitm->w[0] = 1;
  s.aitm->w[2] = 6;
  s.st->sat_compensate_mode = 1;
  s.frame(800, 5000, 1000, 500, 2000);
  EXPECT_FLOAT_EQ(s.st->anchor, 4095.0f);  // clamped
  EXPECT_EQ(s.st->scene_change, 1);
  EXPECT_EQ(s.st->step, 6);
  EXPECT_EQ(s.st->stt_start, 0);
  // A source that never computed: first frame instead of anchor 1.
  SmRig n;
  n.flow.is_sat_1st_frame = 1;
  n.frame(800, 5000, 1000, 500, 2000);
  EXPECT_FLOAT_EQ(n.st->anchor, 800.0f);
}

TEST(CgStateMachine, ZoomPostprocessScalesTheThresholdAnchorOnly) {
  SmRig r;
  r.w(114) = 1;
  r.frame(1000, 5000, 1000, 500, 2000);
  CG_anchor_postprocess(r.cmn.get(), r.st.get(), r.aitm->w, 2500);  // 25x: above CPX1
  EXPECT_FLOAT_EQ(r.st->anchor, 2000.0f);
  EXPECT_FLOAT_EQ(r.st->cross.anchor, 1000.0f);
  r.st->anchor = 1000.0f;
  CG_anchor_postprocess(r.cmn.get(), r.st.get(), r.aitm->w, 100);
  EXPECT_FLOAT_EQ(r.st->anchor, 1000.0f);
}

TEST(CgFps, TableByAction) {
  EXPECT_EQ(cg_fps(0, 8), 30);
  EXPECT_EQ(cg_fps(1, 8), 120);
  EXPECT_EQ(cg_fps(1, 7), 24);
  EXPECT_EQ(cg_fps(0, 15), 60);
  EXPECT_EQ(cg_fps(1, 16), 30);
  EXPECT_EQ(cg_fps(1, 0xFFFFFFFFu), 30);
}

// Map of n x m cells, cell (x, y) row-major at y * n + x.
std::vector<uint16_t> flat_map(int n, int m, uint16_t v) { return std::vector<uint16_t>(static_cast<size_t>(n * m), v); }

float hist_sum(const float* h) {
  float s = 0.0f;
  for (int i = 0; i < 1024; ++i) s += h[i];
  return s;
}

TEST(CgHistAccumulate, WholeImageAndHalfCells) {
  kvllite_cmn_t cmn{};
  const auto map = flat_map(8, 6, 400);
  float h[1024] = {};
  hist_accumulate(&cmn, map.data(), 8, 6, 1920, 1080, 0, 1920, 0, 1080, h);
  EXPECT_FLOAT_EQ(hist_sum(h), 48.0f);
  EXPECT_FLOAT_EQ(h[100], 48.0f);
  float g[1024] = {};
  hist_accumulate(&cmn, map.data(), 8, 6, 1920, 1080, 120, 1800, 0, 1080, g);
  EXPECT_FLOAT_EQ(hist_sum(g), 42.0f);
  // A zero image extent: the 1920 x 1080 fallback (whole image again).
  float f[1024] = {};
  hist_accumulate(&cmn, map.data(), 8, 6, 0, 1080, 0, 1920, 0, 1080, f);
  EXPECT_FLOAT_EQ(hist_sum(f), 48.0f);
  // Missing map or zero dimension: nothing added.
  float e[1024] = {};
  hist_accumulate(&cmn, nullptr, 8, 6, 1920, 1080, 0, 1920, 0, 1080, e);
  hist_accumulate(&cmn, map.data(), 0, 6, 1920, 1080, 0, 1920, 0, 1080, e);
  EXPECT_FLOAT_EQ(hist_sum(e), 0.0f);
}

TEST(CgHistAccumulate, RampPinsTheMemoryOrder) {
  kvllite_cmn_t cmn{};
  // 16 x 8 map: level = 16 * (8 * x + y) * 4, unique per cell.
  std::vector<uint16_t> map(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) map[static_cast<size_t>(y * 16 + x)] = static_cast<uint16_t>(4 * (8 * x + y));
  float h[1024] = {};
  // Left 5 columns, all rows of a 1600 x 800 image (cells 100 x 100).
  hist_accumulate(&cmn, map.data(), 16, 8, 1600, 800, 0, 500, 0, 800, h);
  EXPECT_FLOAT_EQ(hist_sum(h), 40.0f);
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 8; ++y) EXPECT_FLOAT_EQ(h[8 * x + y], x < 5 ? 1.0f : 0.0f) << x << "," << y;
  // Levels at and above 4092 fall in the last bin.
  std::vector<uint16_t> top(16 * 8, 4095);
  float t[1024] = {};
  hist_accumulate(&cmn, top.data(), 16, 8, 1600, 800, 0, 1600, 0, 800, t);
  EXPECT_FLOAT_EQ(t[1023], 128.0f);
}

TEST(CgHistAccumulate, RangeProtectionWidensSmallRectangles) {
  kvllite_cmn_t cmn{};
  const auto map = flat_map(8, 6, 800);
  float h[1024] = {};
  // One cell (240 x 180 cells): each axis widened to 1.5 cells on each side.
  hist_accumulate(&cmn, map.data(), 8, 6, 1920, 1080, 960, 1200, 540, 720, h);
  EXPECT_NEAR(hist_sum(h), 9.0f, 1e-3f);
}

// A rectangle end far below the image on a 1-pixel-wide image (cells of
// 0.125 px): the last-cell index saturates instead of overflowing. The first
// axis is then cut to [0, 0], a single cell 0 that takes both end shares
// (1 + 1) in each of the 6 rows: 12.
TEST(CgHistAccumulate, FarNegativeEndStaysDefined) {
  kvllite_cmn_t cmn{};
  const auto map = flat_map(8, 6, 400);
  float h[1024] = {};
  hist_accumulate(&cmn, map.data(), 8, 6, 1, 1080, 0, std::numeric_limits<int32_t>::min(), 0, 1080, h);
  EXPECT_FLOAT_EQ(hist_sum(h), 12.0f);
  EXPECT_FLOAT_EQ(h[100], 12.0f);
}

void fill_identity_iltm(int32_t* x, int32_t* y) {
  for (int i = 0; i < 24; ++i) x[i] = y[i] = kvllite_iltm_axis_x[i];
}

TEST(CgCamEvdiff, HistogramMethod) {
  SmRig r;
  kvllite_cg_state_t& st = *r.st;
  fill_identity_iltm(st.iltm_curve_x, st.iltm_curve_y);
  fill_identity_iltm(st.cross.sync_iltm_curve_x, st.cross.sync_iltm_curve_y);
  st.cross.sync_hist_from_kvlso_float[100] = 50.0f;  // A at level 400
  st.hist_from_kvlso_float[200] = 10.0f;             // B at level 800
  calc_cam_cam_evdiff(r.cmn.get(), &st);
  EXPECT_FLOAT_EQ(st.cam_cam_evdiff, 2.0f);
  std::memset(st.cross.sync_hist_from_kvlso_float, 0, sizeof(st.cross.sync_hist_from_kvlso_float));
  calc_cam_cam_evdiff(r.cmn.get(), &st);
  EXPECT_FLOAT_EQ(st.cam_cam_evdiff, 1.0f);
}

// Accessor standing in for the camera-switch service.
std::mutex g_map_mutex;
std::atomic<const uint16_t*> g_live_map{nullptr};
int32_t test_access(const kvllite_cmn_t*, const kvllite_cg_cross_data_t* cross, kvllite_cg_map_visit_fn visit,
                    void* ctx) {
  std::lock_guard<std::mutex> lock(g_map_mutex);
  const uint16_t* live = g_live_map.load();
  if (live == nullptr || live != cross->sync_kvlso) return 0;
  visit(live, cross->sync_slm_wd, cross->sync_slm_ht, ctx);
  return 1;
}

// Both directions log the rectangles after the shift and before the
// protection: the mapped window still reaches past the reference there.
TEST(CgCamEvdiff, OverlapLinesAfterTheShift) {
  aeutil_platform_cb_table.print.store(kvltest::capture_print);
  aeutil_g_log_level.store(1);
  struct Case {
    bool wide;
    const char* ref;
    const char* mapped;
  } const cases[] = {
      {true, "] p1 crop B (top,bottom,left,right)=(0,270,0,480)", "] extrinsic_p1_crop (top,bottom,left,right)=(0,540,0,960)"},
      {false, "] p1 crop A (top,bottom,left,right)=(0,270,0,480)", "] extrinsic_p1_crop (top,bottom,left,right)=(0,540,0,960)"},
  };
  for (const Case& c : cases) {
    SmRig r;
    kvllite_cg_state_t& st = *r.st;
    kvllite_cg_roi_in_t in{};
    const kvllite_cg_fov_win_t full{0, 1919, 1079, 0, 1920, 1080};
    const kvllite_cg_fov_win_t part{480, 1439, 809, 270, 1920, 1080};
    in.master = c.wide ? full : part;
    in.slave = part;
    // The reference window a quarter of the image from (1024, 1024), the other one whole.
    int32_t* ref_win[4] = {&in.kvl_x0, &in.kvl_y0, &in.kvl_w, &in.kvl_h};
    int32_t* other_win[4] = {&st.cross.sync_in_crop_x_start, &st.cross.sync_in_crop_y_start,
                             &st.cross.sync_in_crop_x_width, &st.cross.sync_in_crop_y_height};
    if (!c.wide) std::swap(ref_win, other_win);
    const int32_t quarter[4] = {1024, 1024, 1024, 1024};
    const int32_t whole[4] = {0, 0, 4096, 4096};
    for (int k = 0; k < 4; ++k) {
      *ref_win[k] = quarter[k];
      *other_win[k] = whole[k];
    }
    kvltest::clear_lines();
    cal_cam_roi_evdiff(r.cmn.get(), &st, in);
    EXPECT_EQ(st.is_to_wide, c.wide ? 1 : 0);
    const std::vector<kvltest::Line> l = kvltest::lines();
    size_t at = 0;
    while (at < l.size() && l[at].text.find("After shifting to (0,0)") == std::string::npos) ++at;
    ASSERT_LT(at + 3, l.size()) << kvltest::dump_lines();
    EXPECT_NE(l[at + 1].text.find(c.ref), std::string::npos) << l[at + 1].text;
    EXPECT_NE(l[at + 2].text.find(c.mapped), std::string::npos) << l[at + 2].text;
    EXPECT_NE(l[at + 3].text.find("[protect]"), std::string::npos) << l[at + 3].text;
  }
  aeutil_g_log_level.store(0);
  kvltest::clear_lines();
}

TEST(CgCamEvdiff, OverlapMethodAndMissingMap) {
  SmRig r;
  kvllite_cg_state_t& st = *r.st;
  fill_identity_iltm(st.iltm_curve_x, st.iltm_curve_y);
  fill_identity_iltm(st.cross.sync_iltm_curve_x, st.cross.sync_iltm_curve_y);
  auto a_map = flat_map(8, 6, 400);
  auto b_map = flat_map(8, 6, 800);
  st.cross.sync_kvlso = a_map.data();
  st.cross.sync_slm_wd = 8;
  st.cross.sync_slm_ht = 6;
  st.cross.sync_in_crop_x_width = 4096;
  st.cross.sync_in_crop_y_height = 4096;
  kvllite_cg_roi_in_t in{};
  in.master = kvllite_cg_fov_win_t{0, 1919, 1079, 0, 1920, 1080};  // A's whole height: to wide
  in.slave = kvllite_cg_fov_win_t{480, 1439, 809, 270, 1920, 1080};
  in.kvl_w = 4096;
  in.kvl_h = 4096;
  in.map = b_map.data();
  in.map_wd = 8;
  in.map_ht = 6;
  // No accessor registered: A's map counts as missing.
  kvllite_cg_set_sync_map_access(nullptr);
  cal_cam_roi_evdiff(r.cmn.get(), &st, in);
  EXPECT_EQ(st.is_to_wide, 1);
  EXPECT_FLOAT_EQ(st.cam_cam_evdiff, 1.0f);
  kvllite_cg_set_sync_map_access(test_access);
  g_live_map = a_map.data();
  cal_cam_roi_evdiff(r.cmn.get(), &st, in);
  EXPECT_FLOAT_EQ(st.cam_cam_evdiff, 2.0f);
  // To tele: A's map accumulated over the mapped rectangle.
  in.master = kvllite_cg_fov_win_t{480, 1439, 809, 270, 1920, 1080};
  cal_cam_roi_evdiff(r.cmn.get(), &st, in);
  EXPECT_EQ(st.is_to_wide, 0);
  EXPECT_FLOAT_EQ(st.cam_cam_evdiff, 2.0f);
  // The source slot freed while this camera computes its switch frame.
  std::atomic<bool> stop{false};
  std::thread freer([&] {
    for (int i = 0; i < 2000 && !stop; ++i) {
      std::lock_guard<std::mutex> lock(g_map_mutex);
      g_live_map = (i % 2) != 0 ? a_map.data() : nullptr;
    }
  });
  for (int i = 0; i < 200; ++i) {
    cal_cam_roi_evdiff(r.cmn.get(), &st, in);
    EXPECT_TRUE(st.cam_cam_evdiff == 1.0f || st.cam_cam_evdiff == 2.0f);
  }
  stop = true;
  freer.join();
  g_live_map = nullptr;
  kvllite_cg_set_sync_map_access(nullptr);
}

}  // namespace
