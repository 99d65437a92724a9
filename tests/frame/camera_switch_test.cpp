#include "frame/camera_switch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "frame/if4_init.h"
#include "global/cg_cam_evdiff.h"
#include "global/dwg.h"
#include "huekit_standin.h"
#include "kvllite_if4.h"
#include "platform/log.h"
#include "support/if4_fixture.h"
#include "support/log_capture.h"

namespace {

constexpr uint64_t kUser = 7;

class CameraSwitch : public kvltest::If4Fixture {
 protected:
  void init(uint32_t cam, uint64_t user) {
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof flow_, &flow_},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns_, &fns_}};
    const kvllite_if4_item_list_t in{2, items};
    kvllite_if4_initdip(cam, user, &in);
  }
  static void calc(uint32_t cam, uint64_t user, uint64_t req, uint32_t is_capture = 0, uint32_t lensblur = 0) {
    kvllite_if4_calc_flow_t flow{};
    flow.mw_req_num = req;
    flow.cstm_scale_num = 1;
    flow.is_capture = is_capture;
    flow.lensblur_enable = lensblur;
    kvllite_if4_item_t item{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow};
    const kvllite_if4_item_list_t in{1, &item};
    kvllite_if4_calcdip(cam, user, &in, nullptr, nullptr);
  }
  // One layer call with the KVL register buffer; aiclr and csee off make the
  // full-size layer a KVL-only layer, so the KVL copy is due on every layer
  // of a two-layer frame (scale index 1, and 0 as is_kvl_f0_only).
  static void calc_layer(uint32_t cam, uint64_t user, uint64_t req, uint32_t scale_index) {
    kvllite_if4_calc_flow_t flow{};
    flow.mw_req_num = req;
    flow.cstm_scale_num = 2;
    flow.cstm_scale_index = scale_index;
    flow.aiclr_disable = 1;
    flow.csee_disable = 1;
    // The KVL fill writes the whole image of the chip (the host contract).
    static std::vector<uint32_t> image(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN);
    kvllite_reg_out_t kvlreg{image.data(), 0, 0};
    kvllite_if4_item_t in_item{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow};
    kvllite_if4_item_t out_item{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg};
    const kvllite_if4_item_list_t in{1, &in_item};
    kvllite_if4_item_list_t out{1, &out_item};
    kvllite_if4_calcdip(cam, user, &in, nullptr, &out);
  }
  static kvllite_if4_handle* handle(uint32_t cam, uint64_t user) { return memory_select(cam, user); }
  static kvllite_pool_slot_t* slot_of(const kvllite_if4_handle* h) { return &g_handle_array[h->idx]; }
};

TEST_F(CameraSwitch, LinkFollowsTheLastCameraThatRanTheDipCalculation) {
  init(0, kUser);
  init(2, kUser);
  kvllite_if4_handle* h0 = handle(0, kUser);
  kvllite_if4_handle* h2 = handle(2, kUser);
  ASSERT_NE(h0, nullptr);
  ASSERT_NE(h2, nullptr);

  calc(0, kUser, 10);  // first dip calculation of the user id: no link yet
  EXPECT_EQ(h0->m_sync_handle, nullptr);
  EXPECT_TRUE(kvltest::has_line("data->m_sync_handle for zoom is null"));
  EXPECT_EQ(h0->sync_mw_req_num, 0u);

  calc(2, kUser, 11);  // camera 2 takes over from camera 0
  EXPECT_EQ(h2->m_sync_handle, slot_of(h0));
  EXPECT_EQ(h2->sync_slot, slot_of(h0));
  EXPECT_EQ(h2->sync_mw_req_num, 11u);
  EXPECT_EQ(h2->cmn.sync_mw_req_num, 11u);
  EXPECT_EQ(h2->cmn.sync_src_cam_id, 0u);
  EXPECT_TRUE(kvltest::has_line("sync(1), src(0)->dst(2), user_id:7"));
  EXPECT_TRUE(kvltest::has_line("copy data from sync_memory mw_req_num 11"));

  kvltest::clear_lines();
  calc(2, kUser, 12);  // same camera again: its own slot, nothing new recorded
  EXPECT_EQ(h2->m_sync_handle, slot_of(h2));
  EXPECT_EQ(h2->sync_mw_req_num, 11u);
  EXPECT_TRUE(kvltest::has_line("sync(0), src(2)->dst(2)"));
  EXPECT_TRUE(kvltest::has_line("flow.is_sat_1st_frame 0"));

  calc(0, kUser, 13);  // and back
  EXPECT_EQ(h0->m_sync_handle, slot_of(h2));
  EXPECT_EQ(h0->sync_mw_req_num, 13u);
  EXPECT_EQ(h0->cmn.sync_src_cam_id, 2u);
}

TEST_F(CameraSwitch, SwitchIsRecordedOnlyWhenAllowed) {
  struct Case {
    const char* what;
    uint32_t src, dst;
    uint32_t is_capture;
    uint32_t lensblur;
    int32_t sync_off;  // FlowRsvLut0[2] of the target camera's flow group
    uint64_t req;      // request number of the target camera's frame
    bool recorded;     // the switch is recorded (sync(1) line)
    bool applies;      // the frame takes the copies
  };
  const Case cases[] = {
      {"ordinary switch", 0, 2, 0, 0, 0, 21, true, true},
      {"to camera 1", 0, 1, 0, 0, 0, 21, false, false},
      {"from camera 1", 1, 2, 0, 0, 0, 21, false, false},
      {"capture frame", 0, 2, 1, 0, 0, 21, false, false},
      {"lens-blur frame", 0, 2, 0, 1, 0, 21, false, false},
      {"FlowRsvLut0[2] set", 0, 2, 0, 0, 1, 21, false, false},
      // Recorded with request number 0, which never matches a frame.
      {"request number 0", 0, 2, 0, 0, 0, 0, true, false},
  };
  huekit_standin_clear();  // no answer: the flow groups stay as set here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvllite_pool_reset();
    kvllite_if4_family_reset();
    init(c.src, kUser);
    init(c.dst, kUser);
    kvllite_if4_handle* hd = handle(c.dst, kUser);
    ASSERT_NE(hd, nullptr);
    hd->param_flow.w[KVLLITE_FLOW_SYNC_OFF_WORD] = c.sync_off;
    calc(c.src, kUser, 20);
    kvltest::clear_lines();
    calc(c.dst, kUser, c.req, c.is_capture, c.lensblur);
    EXPECT_EQ(kvltest::count_lines("sync(1)"), c.recorded ? 1 : 0) << kvltest::dump_lines();
    EXPECT_EQ(kvltest::count_lines("copy data from sync_memory"), c.applies ? 1 : 0) << kvltest::dump_lines();
    EXPECT_EQ(kvltest::count_lines("flow.is_sat_1st_frame 0"), c.applies ? 0 : 1) << kvltest::dump_lines();
    EXPECT_EQ(hd->sync_mw_req_num, c.recorded ? c.req : 0u);
    // The next frame links the camera to itself: a refused switch is not
    // taken later either.
    calc(c.dst, kUser, 22);
    EXPECT_EQ(hd->sync_mw_req_num, c.recorded ? c.req : 0u);
  }
}

TEST_F(CameraSwitch, DeleteAndReuseNeverLinkToADeadOrForeignSlot) {
  init(0, kUser);
  init(2, kUser);
  calc(0, kUser, 30);
  calc(2, kUser, 31);
  kvllite_if4_handle* h2 = handle(2, kUser);
  const kvllite_pool_slot_t* old_slot0 = h2->m_sync_handle;
  ASSERT_NE(old_slot0, nullptr);

  // Camera 0 goes; its slot is taken by a pair of another user id.
  kvllite_if4_deletedip(0, kUser);
  init(5, 99);
  kvllite_if4_handle* other = handle(5, 99);
  ASSERT_EQ(slot_of(other), old_slot0);
  calc(5, 99, 40);

  kvltest::clear_lines();
  calc(2, kUser, 32);
  EXPECT_NE(h2->m_sync_handle, old_slot0);
  EXPECT_EQ(h2->sync_mw_req_num, 31u) << "nothing recorded from the foreign slot";
  EXPECT_EQ(kvltest::count_lines("src(5)"), 0) << kvltest::dump_lines();

  // Camera 0 comes back in a new slot: the first calc of camera 2 finds the
  // user id registered afresh with no camera yet, so no switch either.
  init(0, kUser);
  kvltest::clear_lines();
  calc(2, kUser, 33);
  EXPECT_EQ(h2->m_sync_handle, nullptr);
  EXPECT_EQ(h2->sync_mw_req_num, 31u);
  // After camera 0 runs again, camera 2 links to its live slot.
  calc(0, kUser, 34);
  calc(2, kUser, 35);
  EXPECT_EQ(h2->m_sync_handle, slot_of(handle(0, kUser)));
  EXPECT_EQ(h2->sync_mw_req_num, 35u);
}

// Camera 0 goes and camera 3 of the same user id takes over its slot while
// camera 2 holds a link or a switch record naming that slot: same user id,
// live slot, other camera, and still not the camera that ran before.
TEST_F(CameraSwitch, ASlotTakenOverByAnotherCameraOfTheUserIsNeverTheSource) {
  // Between the link of a call and its detection.
  init(0, kUser);
  init(2, kUser);
  calc(0, kUser, 50);
  kvllite_if4_handle* h2 = handle(2, kUser);
  kvllite_pool_slot_t* slot0 = slot_of(handle(0, kUser));
  ASSERT_EQ(memory_select_sync(2, kUser), h2);
  ASSERT_EQ(h2->m_sync_handle, slot0);
  kvllite_if4_deletedip(0, kUser);
  init(3, kUser);
  ASSERT_EQ(slot_of(handle(3, kUser)), slot0);
  h2->calcdip_in_flow.mw_req_num = 51;
  kvltest::clear_lines();
  kvllite_collect_sync_info(h2);
  EXPECT_TRUE(kvltest::has_line("data->m_sync_handle->data is null")) << kvltest::dump_lines();
  EXPECT_EQ(h2->sync_mw_req_num, 0u);
  EXPECT_EQ(h2->sync_slot, nullptr);

  // Between the layer calls of a switch frame.
  kvllite_pool_reset();
  kvllite_if4_family_reset();
  init(0, kUser);
  init(2, kUser);
  calc_layer(0, kUser, 60, 1);
  calc_layer(0, kUser, 60, 0);
  h2 = handle(2, kUser);
  slot0 = slot_of(handle(0, kUser));
  kvltest::clear_lines();
  calc_layer(2, kUser, 61, 1);
  EXPECT_EQ(h2->sync_mw_req_num, 61u);
  EXPECT_EQ(h2->sync_slot, slot0);
  EXPECT_EQ(kvltest::count_lines("copy data from sync_memory mw_req_num 61"), 1);
  EXPECT_EQ(kvltest::count_lines("sync_memory fail"), 0) << "camera 0 is the source";
  kvllite_if4_deletedip(0, kUser);
  init(3, kUser);
  ASSERT_EQ(slot_of(handle(3, kUser)), slot0);
  kvltest::clear_lines();
  calc_layer(2, kUser, 61, 0);
  EXPECT_EQ(kvltest::count_lines("copy data from sync_memory mw_req_num 61"), 1) << kvltest::dump_lines();
  EXPECT_EQ(kvltest::count_lines("sync_memory fail"), 1) << kvltest::dump_lines();
}

TEST_F(CameraSwitch, DetectionRefusesAStaleLink) {
  init(2, kUser);
  init(5, 99);
  kvllite_if4_handle* h2 = handle(2, kUser);
  // A link left over from before, now naming a slot of another pair.
  h2->m_sync_handle = slot_of(handle(5, 99));
  kvltest::clear_lines();
  kvllite_collect_sync_info(h2);
  EXPECT_TRUE(kvltest::has_line("data->m_sync_handle->data is null"));
  EXPECT_EQ(h2->sync_mw_req_num, 0u);
  EXPECT_EQ(h2->sync_slot, nullptr);
}

// The statistics record a switch copy takes the small map from.
kvllite_prepro_stat_t* map_stat(kvllite_if4_handle* h) {
  if (h->cmn.m_dip_flow_mode == KVLLITE_DIP_FLOW_MODE_DIP3) return h->p_dip3_ctrl ? &h->p_dip3_ctrl->stat : nullptr;
  return h->p_dip1_ctrl ? &h->p_dip1_ctrl->stat : nullptr;
}

struct Visit {
  int calls = 0;
  const uint16_t* map = nullptr;
  uint32_t wd = 0, ht = 0;
  uint32_t sum = 0;
};
void record_visit(const uint16_t* map, uint32_t wd, uint32_t ht, void* ctx) {
  auto* v = static_cast<Visit*>(ctx);
  ++v->calls;
  v->map = map;
  v->wd = wd;
  v->ht = ht;
  for (uint32_t i = 0; i < wd * ht; ++i) v->sum += map[i];
}

TEST_F(CameraSwitch, PreviousCameraMapIsVisitedOnlyWhileItsStatisticsStillHoldIt) {
  // Osprey runs the dip0/1/2 layout, harrier the dip3 layout.
  for (uint32_t chip : {KVLLITE_CHIP_ID_OSPREY, KVLLITE_CHIP_ID_HARRIER}) {
    SCOPED_TRACE(chip);
    kvllite_pool_reset();
    kvllite_if4_family_reset();
    flow_.chip_id = chip;
    init(0, kUser);
    init(2, kUser);
    calc(0, kUser, 20);
    calc(2, kUser, 21);  // switch 0 -> 2 recorded
    kvllite_if4_handle* h0 = handle(0, kUser);
    kvllite_if4_handle* h2 = handle(2, kUser);
    ASSERT_EQ(h2->sync_slot, slot_of(h0));
    kvllite_prepro_stat_t* st = map_stat(h0);
    ASSERT_NE(st, nullptr);
    static const uint16_t map[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    static const uint16_t other[6] = {};
    st->kvlso = map;
    st->kvlso_wd = 3;
    st->kvlso_ht = 2;
    kvllite_cg_cross_data_t cross{};
    cross.sync_kvlso = map;
    cross.sync_slm_wd = 3;
    cross.sync_slm_ht = 2;

    Visit v;
    EXPECT_EQ(kvllite_sync_map_access(&h2->cmn, &cross, record_visit, &v), 1);
    EXPECT_EQ(v.calls, 1);
    EXPECT_EQ(v.map, map);
    EXPECT_EQ(v.wd, 3u);
    EXPECT_EQ(v.ht, 2u);
    EXPECT_EQ(v.sum, 21u);
    EXPECT_EQ(h0->calc_lock.load(), 0u) << "the source's lock is released";

    struct Case {
      const char* what;
      const uint16_t* src_map;
      uint32_t src_wd, src_ht;
      uint32_t src_locked;
    } cases[] = {
        {"host sent another map", other, 3, 2, 0},
        {"same map, another width", map, 2, 2, 0},
        {"same map, another height", map, 3, 1, 0},
        {"source in its own calc", map, 3, 2, 1},
    };
    for (const Case& c : cases) {
      st->kvlso = c.src_map;
      st->kvlso_wd = c.src_wd;
      st->kvlso_ht = c.src_ht;
      h0->calc_lock.store(c.src_locked);
      Visit none;
      EXPECT_EQ(kvllite_sync_map_access(&h2->cmn, &cross, record_visit, &none), 0) << c.what;
      EXPECT_EQ(none.calls, 0) << c.what;
      EXPECT_EQ(h0->calc_lock.load(), c.src_locked) << c.what;
      h0->calc_lock.store(0u);
    }
    st->kvlso = map;
    st->kvlso_wd = 3;
    st->kvlso_ht = 2;
    // A common record outside the pool, the source camera itself, and a
    // deleted source have no previous map.
    kvllite_cmn_t lone{};
    Visit none;
    EXPECT_EQ(kvllite_sync_map_access(&lone, &cross, record_visit, &none), 0);
    EXPECT_EQ(kvllite_sync_map_access(&h0->cmn, &cross, record_visit, &none), 0);
    kvllite_if4_deletedip(0, kUser);
    EXPECT_EQ(kvllite_sync_map_access(&h2->cmn, &cross, record_visit, &none), 0);
    EXPECT_EQ(none.calls, 0);
  }
}

TEST_F(CameraSwitch, MapAccessRacesNoSourceCalc) {
  // Under TSan: the source's calc writes its statistics record while the
  // other camera's accessor reads it; the calc lock keeps them apart.
  init(0, kUser);
  init(2, kUser);
  calc(0, kUser, 30);
  calc(2, kUser, 31);
  kvllite_if4_handle* h0 = handle(0, kUser);
  kvllite_if4_handle* h2 = handle(2, kUser);
  kvllite_prepro_stat_t* st = map_stat(h0);
  ASSERT_NE(st, nullptr);
  static const uint16_t map[4] = {7, 7, 7, 7};
  kvllite_cg_cross_data_t cross{};
  cross.sync_kvlso = map;
  cross.sync_slm_wd = 2;
  cross.sync_slm_ht = 2;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      kvllite_if4_calc_lock(h0);
      st->kvlso = (i & 1) != 0 ? map : nullptr;
      st->kvlso_wd = 2;
      st->kvlso_ht = 2;
      kvllite_if4_calc_unlock(h0);
    }
    stop = true;
  });
  int hits = 0;
  while (!stop) {
    Visit v;
    hits += kvllite_sync_map_access(&h2->cmn, &cross, record_visit, &v);
    if (v.calls != 0) {
      EXPECT_EQ(v.sum, 28u);
    }
  }
  writer.join();
  (void)hits;
}

TEST_F(CameraSwitch, CgOverlapMethodReadsThePreviousMapThroughTheRegisteredAccessor) {
  // The first init hands the accessor to the CG module; the wide-switch
  // ratio then divides by the previous camera's map as long as that
  // camera's statistics still hold it.
  init(0, kUser);
  init(2, kUser);
  calc(0, kUser, 40);
  calc(2, kUser, 41);
  kvllite_if4_handle* h0 = handle(0, kUser);
  kvllite_if4_handle* h2 = handle(2, kUser);
  kvllite_prepro_stat_t* st0 = map_stat(h0);
  ASSERT_NE(st0, nullptr);
  static const std::vector<uint16_t> prev_map(8 * 6, 1024);  // 12-bit level 1024 in 16-bit samples
  static const std::vector<uint16_t> cur_map(8 * 6, 2048);
  st0->kvlso = prev_map.data();
  st0->kvlso_wd = 8;
  st0->kvlso_ht = 6;
  auto cg = std::make_unique<kvllite_cg_state_t>();
  for (int i = 0; i < KVLLITE_ILTM_PT_NUM; ++i) {
    cg->iltm_curve_x[i] = cg->cross.sync_iltm_curve_x[i] = i * 4095 / (KVLLITE_ILTM_PT_NUM - 1);
    cg->iltm_curve_y[i] = cg->cross.sync_iltm_curve_y[i] = cg->iltm_curve_x[i];
  }
  cg->cross.sync_kvlso = prev_map.data();
  cg->cross.sync_slm_wd = 8;
  cg->cross.sync_slm_ht = 6;
  cg->cross.sync_in_crop_x_width = cg->cross.sync_in_crop_y_height = 4096;
  kvllite_cg_roi_in_t in{};
  in.master = {0, 3999, 2999, 0, 4000, 3000};
  in.slave = in.master;
  in.kvl_w = in.kvl_h = 4096;
  in.map = cur_map.data();
  in.map_wd = 8;
  in.map_ht = 6;
  cal_cam_roi_evdiff(&h2->cmn, cg.get(), in);
  ASSERT_EQ(cg->is_to_wide, 1);
  const float with_map = cg->cam_cam_evdiff;
  EXPECT_GT(with_map, 1.5f) << "current map twice as bright as the previous one";
  st0->kvlso = cur_map.data();  // the previous camera has sent another map since
  cal_cam_roi_evdiff(&h2->cmn, cg.get(), in);
  EXPECT_NE(cg->cam_cam_evdiff, with_map) << "a map no longer held is never read";
}

}  // namespace
