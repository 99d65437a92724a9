/*
 * Checks how exposure data from the host becomes the preprocessor's record for two interface
 * families, and how the per-camera request queues feed the ratios used at a camera switch. A test
 * fills the host struct, runs frames through the calculation, then compares the record or the
 * queue state. The record, the queues and the host struct persist between runs within one test, so
 * the order of runs matters. Queues stay empty until a test turns on the multi-camera switch.
 */
#include "prepro/ae.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "kvl_lite_if3.h"
#include "kvllite_if4.h"
#include "prepro_fixture.h"

namespace {

using kvltest::PreproTest;

class AeTest : public PreproTest {
 protected:
  // Output and history source at once: a run shifts the exposure index and request number already
  // stored here into the pre fields, so the record must survive from one run to the next.
  kvllite_prepro_ae_t rec_{};
  std::unique_ptr<kvllite_prepro_ae_state_t> st_ = std::make_unique<kvllite_prepro_ae_state_t>();
  kvllite_if4_ae_t host_{};

  void SetUp() override {
    PreproTest::SetUp();
    std::memset(st_.get(), 0, sizeof(*st_));
    // The two indexes differ so that a result shows which of them was picked.
    host_.ne_ev_idx_x1000 = 1000;
    host_.se_ev_idx_x1000 = 3000;
  }
  void run() {
    void* in[1] = {&host_};
    void* out[1] = {&rec_};
    kvllite_if4_ae_calc(cmn(), st_.get(), in, out, flow());
  }
  // Zeroing all request numbers first leaves one camera with a request, since request 0 is not
  // queued. The other cameras keep their old gains and ratios, but these go nowhere without a
  // request number.
  void send(uint32_t cam, uint32_t req, uint32_t tonegain = 1000, uint32_t hdr = 1000, int32_t ne = 0) {
    std::memset(host_.ae_req_num_multicam, 0, sizeof(host_.ae_req_num_multicam));
    host_.ae_req_num_multicam[cam] = req;
    host_.ae_tonegain_multicam[cam] = tonegain;
    host_.ae_hdr_ratio_multicam[cam] = hdr;
    host_.ae_ne_ev_idx_multicam[cam] = ne;
    run();
  }
};

// The short exposure index is taken when the host flag and the property are both 1; either one
// alone still gives the normal index, 1000.
TEST_F(AeTest, NormalOrShortExposureByHostFlagAndProperty) {
  struct {
    uint32_t host_flag;
    int32_t prop;
    int32_t want;
  } const cases[] = {{0, 0, 1000}, {1, 0, 1000}, {0, 1, 1000}, {1, 1, 3000}};
  for (const auto& c : cases) {
    host_.ae_fusion_base = c.host_flag;
    env_.prop.ae_fusion_base = c.prop;
    run();
    EXPECT_EQ(rec_.ev_idx_x1000, c.want) << c.host_flag << c.prop;
    // The older family reads its own words with the same rule.
    kvllite_if3_ae_in_t v3{};
    v3.w[KVLLITE_IF3_AE_NE_EV_IDX_X1000] = 1000;
    v3.w[KVLLITE_IF3_AE_SE_EV_IDX_X1000] = 3000;
    v3.w[KVLLITE_IF3_AE_FUSION_BASE] = static_cast<int32_t>(c.host_flag);
    kvllite_prepro_ae_t r3{};
    void* in[1] = {&v3};
    void* out[1] = {&r3};
    adaptor_ae_action_normal(cmn(), nullptr, in, out, flow());
    EXPECT_EQ(r3.ev_idx_x1000, c.want);
  }
}

TEST_F(AeTest, HistoryAndCopiedFields) {
  host_.lv = 95;
  host_.iso = 400;
  host_.req_num = 7;
  host_.mag_num = 70;
  host_.hdr_ratio = 2000;
  host_.ap_ev_x1000 = -500;
  // Nonzero starting values show that the run clears the reserved word and carries the face state
  // over into its pre field.
  rec_.ae_reserved = 9;
  rec_.u4FaceState = 3;
  run();
  EXPECT_EQ(rec_.pre_ev_idx_x1000, 0);
  EXPECT_EQ(rec_.pre_req_num, 0u);
  EXPECT_EQ(rec_.pre_u4FaceState, 3u);
  EXPECT_EQ(rec_.ae_reserved, 0u);
  host_.ne_ev_idx_x1000 = 2000;
  host_.req_num = 8;
  run();
  // The request number stays 8 here, so after the third run the previous number is also 8. The
  // exposure index goes 1000, 2000, 4000 over the three runs, which leaves 2000 one frame back and
  // 1000 two frames back.
  host_.ne_ev_idx_x1000 = 4000;
  run();
  EXPECT_EQ(rec_.ev_idx_x1000, 4000);
  EXPECT_EQ(rec_.pre_ev_idx_x1000, 2000);
  EXPECT_EQ(rec_.pre_pre_ev_idx_x1000, 1000);
  EXPECT_EQ(rec_.pre_req_num, 8u);
  EXPECT_EQ(rec_.lv, 95);
  EXPECT_EQ(rec_.iso, 400);
  EXPECT_EQ(rec_.hdr_ratio, 2000u);
  EXPECT_EQ(rec_.ap_ev_x1000, -500);
  EXPECT_TRUE(kvltest::has_line("[precheck_preprocess_ae] 95/400/4000/2000"));
}

TEST_F(AeTest, OlderFamilyWritesOnlyItsFields) {
  kvllite_if3_ae_in_t v3{};
  v3.w[KVLLITE_IF3_AE_LV] = 50;
  v3.w[KVLLITE_IF3_AE_AP_EV_X1000] = 300;
  // Marker values in fields the older family has no say over; they must come out unchanged.
  rec_.iso = 11;
  rec_.req_num = 12;
  rec_.hdr_ratio = 13;
  void* in[1] = {&v3};
  void* out[1] = {&rec_};
  adaptor_ae_action_normal(cmn(), nullptr, in, out, flow());
  EXPECT_EQ(rec_.lv, 50);
  EXPECT_EQ(rec_.ap_ev_x1000, 300);
  EXPECT_EQ(rec_.iso, 11);
  EXPECT_EQ(rec_.req_num, 12u);
  EXPECT_EQ(rec_.hdr_ratio, 13u);
  // In flow 4 the older adaptor leaves the record alone, so the new value 60 must not replace 50.
  flow()->flow_enum = 4;
  v3.w[KVLLITE_IF3_AE_LV] = 60;
  adaptor_ae_action_normal(cmn(), nullptr, in, out, flow());
  EXPECT_EQ(rec_.lv, 50);
}

TEST_F(AeTest, QueuesNeedTheMultiCameraSwitch) {
  send(2, 5);
  EXPECT_EQ(st_->queues[2].size, 0u);
  env_.set_local_rsv2(11, 1);
  send(2, 5);
  send(2, 5);  // the same request again: dropped
  EXPECT_EQ(st_->queues[2].size, 1u);
  EXPECT_EQ(st_->queues[2].rear, 1u);  // the first entry goes into slot 1
  send(2, 0);  // request 0 is never queued
  EXPECT_EQ(st_->queues[2].size, 1u);
  send(2, 4);  // an older number after a newer one is queued again
  EXPECT_EQ(st_->queues[2].size, 2u);
}

// The ring has 30 slots and writing starts at slot 1, so request 30 lands in slot 0 and request 31
// wraps onto slot 1, overwriting request 1. The size stays at 30 and front moves on to 1.
TEST_F(AeTest, ThirtyFirstRequestDropsTheOldest) {
  env_.set_local_rsv2(11, 1);
  for (uint32_t r = 1; r <= 31; ++r) send(0, r);
  EXPECT_EQ(st_->queues[0].size, 30u);
  EXPECT_EQ(st_->queues[0].front, 1u);
  EXPECT_EQ(st_->queues[0].rear, 1u);
  EXPECT_EQ(st_->queues[0].entries[1].req_num, 31u);
}

// The search returns an exact match, or else the nearest older request: 25 is served by 20, and 99
// by 30. When the wanted request is older than all that are queued, as 5 is, the newest entry is
// used.
TEST_F(AeTest, SearchPicksTheServingEntry) {
  env_.set_local_rsv2(11, 1);
  for (uint32_t r : {10u, 20u, 30u}) send(3, r, r);
  const kvllite_ae_req_queue_t* q = st_->queues;
  struct {
    uint32_t req, want;
  } const cases[] = {{20, 20}, {25, 20}, {99, 30}, {5, 30}, {30, 30}, {10, 10}};
  for (const auto& c : cases) EXPECT_EQ(search_in_queue(cmn(), q, 3, c.req)->req_num, c.want) << c.req;
  // An empty queue gives its slot rear (0 when never used), all zero.
  const kvllite_ae_req_entry_t* e = search_in_queue(cmn(), q, 4, 7);
  EXPECT_EQ(e, &q[4].entries[0]);
  EXPECT_EQ(e->tonegain, 0u);
  // The search lines are lines of the exposure preprocessor and carry its name.
  for (const char* needle : {"] queue: ", "] queue->size: ", "] find req_num(10) in queue[3]",
                             "] Did not find req_num(7) in queue[4], so choose req_num(0)"}) {
    bool named = false;
    for (const kvltest::Line& l : kvltest::lines()) {
      // A match at position 0 means the line starts with the preprocessor's name, even though the
      // search is called directly here.
      if (l.text.find(needle) != std::string::npos) named = named || l.text.rfind("[kvllite_if4_ae_calc][", 0) == 0;
    }
    EXPECT_TRUE(named) << needle;
  }
  EXPECT_FALSE(kvltest::has_line("[search_in_queue]"));
}

TEST_F(AeTest, RestoredRingPositionsStayInsideTheQueue) {
  env_.set_local_rsv2(11, 1);
  // Positions far outside the 30 slots, as restored state could hold. Used as indexes unchanged,
  // they would reach beyond the entries, so one send has to bring all three back into range.
  st_->queues[1].front = 1000;
  st_->queues[1].rear = 0xFFFFFFFF;
  st_->queues[1].size = 77;
  send(1, 9);
  EXPECT_LT(st_->queues[1].rear, 30u);
  EXPECT_LT(st_->queues[1].front, 30u);
  EXPECT_LE(st_->queues[1].size, 30u);
  EXPECT_NE(search_in_queue(cmn(), st_->queues, 1, 9), nullptr);
}

TEST_F(AeTest, CameraSwitchRatios) {
  env_.set_local_rsv2(11, 1);
  // Source camera 0 and new camera 1; the switch at request 100.
  cmn()->cam_id = 1;
  cmn()->sync_src_cam_id = 0;
  cmn()->sync_mw_req_num = 100;
  std::memset(host_.ae_req_num_multicam, 0, sizeof(host_.ae_req_num_multicam));
  host_.ae_req_num_multicam[0] = 99;
  host_.ae_tonegain_multicam[0] = 2000;
  host_.ae_hdr_ratio_multicam[0] = 1000;
  host_.ae_req_num_multicam[1] = 99;
  host_.ae_tonegain_multicam[1] = 1000;
  host_.ae_hdr_ratio_multicam[1] = 2000;
  host_.ae_ne_ev_idx_multicam[1] = 1000;
  run();
  // Camera 0 still reports request 99, which is dropped as a repeat, while camera 1 gains request
  // 100 next to its older 99. The frame ratio then compares the indexes 1000 and 1500 of those two
  // entries.
  host_.ae_req_num_multicam[1] = 100;
  host_.ae_ne_ev_idx_multicam[1] = 1500;
  flow()->is_sat_1st_frame = 1;
  run();
  EXPECT_FLOAT_EQ(rec_.sat_different_cam_ev_diff_lnr, 4.0f);  // (2000/1000) * 2000/1000
  // 2^(-500/1000) in double, not 2^0 of an integer division.
  EXPECT_EQ(rec_.sat_different_frame_ev_diff_lnr, 0.70710677f);

  // A zero factor, and a camera without a queue, give 1.0.
  host_.ae_tonegain_multicam[1] = 0;
  // A new number is needed for the zero gain to reach the queue, because a repeated request 100
  // would be dropped. The switch at 102 is then served by entry 101.
  host_.ae_req_num_multicam[1] = 101;
  cmn()->sync_mw_req_num = 102;
  run();
  EXPECT_EQ(rec_.sat_different_cam_ev_diff_lnr, 1.0f);
  cmn()->sync_src_cam_id = 12;
  // A preset of 3.0 proves that the run writes 1.0 itself instead of leaving an earlier result in
  // place.
  rec_.sat_different_frame_ev_diff_lnr = 3.0f;
  run();
  EXPECT_EQ(rec_.sat_different_cam_ev_diff_lnr, 1.0f);
  EXPECT_EQ(rec_.sat_different_frame_ev_diff_lnr, 1.0f);
}

TEST_F(AeTest, RandomTrafficKeepsEveryQueueWithinItsRing) {
  env_.set_local_rsv2(11, 1);
  std::mt19937 rng(11);
  for (int i = 0; i < 500; ++i) {
    // Values 0 to 49 mix unqueued zeros, repeats and numbers that go backwards, and 500 frames
    // take the rings around many times. The fixed seed makes a failure repeatable.
    for (uint32_t k = 0; k < 10; ++k) host_.ae_req_num_multicam[k] = rng() % 50;
    run();
    for (uint32_t k = 0; k < 10; ++k) {
      ASSERT_LE(st_->queues[k].size, 30u);
      ASSERT_LT(st_->queues[k].rear, 30u);
      ASSERT_LT(st_->queues[k].front, 30u);
    }
  }
}

}  // namespace
