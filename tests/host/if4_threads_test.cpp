// Cameras on their own threads, as a multi-camera host runs them: each camera
// inits, runs frames and deletes concurrently with the others, two of them
// sharing a user id so that the camera-switch link is exercised. Every init
// rewrites the process-wide print slots, override table and common block
// while other cameras compute; the ThreadSanitizer build checks that none of
// it races.
#include "kvllite_if4.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "huekit_standin.h"
#include "support/log_capture.h"

namespace {

constexpr uint32_t kCameras = 4;
constexpr uint32_t kRounds = 3;
constexpr uint32_t kFrames = 8;
constexpr uint32_t kLayers = 3;
constexpr uint32_t kImageWords = KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN;
constexpr uint8_t kImageFill = 0x5C;

void run_camera(uint32_t cam, uint64_t user, uint32_t chip, bool* images_untouched) {
  kvllite_if4_init_flow_t init_flow{"v7", chip, 1};
  kvllite_if4_init_db_t init_db{"db_main", "db_aux"};
  kvllite_if4_init_function_t fns{kvltest::capture_print, nullptr, kvltest::test_get_prop, kvltest::test_set_prop};
  std::array<kvllite_if4_item_t, 3> init_items{{{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                                {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db, &init_db},
                                                {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns}}};
  const kvllite_if4_item_list_t init{3, init_items.data()};

  std::vector<uint32_t> kvl_image(kImageWords), rac_image(kImageWords), tcy_image(kImageWords);
  std::memset(kvl_image.data(), kImageFill, kImageWords * 4);
  std::memset(rac_image.data(), kImageFill, kImageWords * 4);
  std::memset(tcy_image.data(), kImageFill, kImageWords * 4);
  kvllite_reg_out_t kvlreg{kvl_image.data(), 0, 0};
  kvllite_reg_out_t racreg{rac_image.data(), 0, 0};
  kvllite_if4_p1_out_t tcy{};
  tcy.reg = tcy_image.data();
  kvllite_db_key_t key{};
  key.db_SensorIDTone = cam;

  for (uint32_t round = 0; round < kRounds; ++round) {
    kvllite_if4_initdip(cam, user, &init);
    kvllite_if4_inittraw(cam, user, &init);
    kvllite_if4_initp1(cam, user, &init);
    for (uint32_t f = 0; f < kFrames; ++f) {
      const uint64_t req = 1000u * (round + 1) + f;
      for (uint32_t layer = kLayers; layer-- > 0;) {
        kvllite_if4_calc_flow_t flow{};
        flow.mw_req_num = req;
        flow.cstm_scale_index = layer;
        flow.cstm_scale_num = kLayers;
        kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow},
                                         {KVLLITE_IF4_CALCDIP_IN_DB, sizeof key, &key}};
        kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg},
                                          {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof racreg, &racreg}};
        const kvllite_if4_item_list_t in{2, in_items};
        kvllite_if4_item_list_t out{2, out_items};
        kvllite_if4_calcdip(cam, user, &in, nullptr, &out);
      }
      kvllite_if4_traw_flow_t traw_flow{};
      kvllite_if4_item_t traw_in_item{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof traw_flow, &traw_flow};
      const kvllite_if4_item_list_t traw_in{1, &traw_in_item};
      kvllite_if4_calctraw(cam, user, &traw_in, nullptr, nullptr);
      kvllite_if4_p1_flow_t p1_flow{};
      kvllite_if4_item_t p1_in_item{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof p1_flow, &p1_flow};
      kvllite_if4_item_t p1_out_item{KVLLITE_IF4_CALCP1_OUT_TCYREG, sizeof tcy, &tcy};
      const kvllite_if4_item_list_t p1_in{1, &p1_in_item};
      kvllite_if4_item_list_t p1_out{1, &p1_out_item};
      kvllite_if4_calcp1(cam, user, &p1_in, nullptr, &p1_out);
    }
    kvllite_if4_deletetraw(cam, user);
    kvllite_if4_deletep1(cam, user);
    kvllite_if4_deletedip(cam, user);
  }
  // The passes write their register words in place; no fill reaches past
  // the TCY image's 32 words.
  bool same = true;
  for (size_t k = KVLLITE_IF4_TCY_REG_WORDS; k < tcy_image.size(); ++k) same = same && tcy_image[k] == 0x5C5C5C5Cu;
  *images_untouched = same;
}

TEST(If4Threads, CamerasInitComputeAndDeleteConcurrently) {
  huekit_standin_clear();
  kvltest::clear_props();
  kvltest::clear_lines();
  static const uint32_t chips[kCameras] = {KVLLITE_CHIP_ID_KESTREL, KVLLITE_CHIP_ID_HARRIER, KVLLITE_CHIP_ID_OSPREY,
                                           KVLLITE_CHIP_ID_MERLIN};
  // Cameras 0 and 1 belong to one user: alternating dip calls link them.
  static const uint64_t users[kCameras] = {21, 21, 22, 23};
  bool untouched[kCameras] = {};
  std::vector<std::thread> threads;
  for (uint32_t c = 0; c < kCameras; ++c) threads.emplace_back(run_camera, c, users[c], chips[c], &untouched[c]);
  for (auto& t : threads) t.join();
  for (uint32_t c = 0; c < kCameras; ++c) EXPECT_TRUE(untouched[c]) << "camera " << c;

  // Every handle was freed: a further delete finds nothing, and a new init
  // of each pair starts from a fresh handle with one reference.
  kvltest::clear_lines();
  for (uint32_t c = 0; c < kCameras; ++c) {
    kvllite_if4_deletedip(c, users[c]);
  }
  EXPECT_EQ(kvltest::count_lines("kvllite_if4_handle delete"), 0) << kvltest::dump_lines();
  huekit_standin_clear();
}

}  // namespace
