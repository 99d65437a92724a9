// Several cameras init, query and delete on their own threads, as hosts do.
// Run under the tsan preset this shows the pool, the database access and the
// process-wide override blocks race-free.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "frame/override_file.h"
#include "frame/tuning_db.h"
#include "huekit_standin.h"
#include "platform/log.h"

namespace {

// Shared by the print hook on whichever thread logs. Relaxed increments are enough, because the
// count is read after the joins.
std::atomic<int> g_printed{0};
int counting_print(int32_t, const char*, const char*, ...) {
  g_printed.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

TEST(PoolThreads, CamerasInitQueryAndDeleteConcurrently) {
  kvllite_pool_reset();
  kvllite_log_reset();
  huekit_standin_clear();
  kvllite_log_install_print(counting_print);

  // The process id in the name keeps parallel runs of this binary from overwriting each other's
  // override file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kvl_threads_" + std::to_string(::getpid()) + ".txt");
  {
    FILE* f = std::fopen(file.c_str(), "w");
    // These two lines supply the values that every frame checks for: 1 in the KC_enable word and
    // 700 in ac_min.
    std::fputs("KC_enable[1] 1\nac_min[1] 700\n", f);
    std::fclose(f);
  }
  static uint8_t aice[64];
  // Four equal bytes read as 0x5a5a5a5a in either byte order, which is what the first aice word is
  // compared with.
  for (uint8_t& b : aice) b = 0x5a;
  kvllite_db_result_t answer{};
  answer.aice = aice;
  answer.aice_size = sizeof aice;
  // The null key makes this answer a catch-all. It is registered before the first thread starts,
  // so the workers just query.
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &answer);

  constexpr int kCameras = 8;
  constexpr int kRounds = 40;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int cam = 0; cam < kCameras; ++cam) {
    // cam is captured by value because the loop variable moves on while the thread runs; the other
    // locals outlive the threads through the joins below.
    threads.emplace_back([&, cam] {
      // Two cameras per user id, so the camera-switch table is shared too.
      const uint64_t user = 100u + static_cast<uint64_t>(cam / 2);
      for (int round = 0; round < kRounds; ++round) {
        kvllite_if4_handle* h = memory_allocate(static_cast<uint32_t>(cam), user);
        if (h == nullptr) {
          failures.fetch_add(1);
          continue;
        }
        // A second family of the same camera on the same thread.
        if (memory_allocate(static_cast<uint32_t>(cam), user) != h) failures.fetch_add(1);
        h->cmn.cam_id = static_cast<uint32_t>(cam);
        h->cmn.user_id = user;
        h->cmn.m_chip_id = KVLLITE_CHIP_ID_OSPREY;
        kvllite_if4_init_db(static_cast<uint32_t>(cam), user, "a", "b");
        kvllite_if4_point_default_groups(h);
        kvllite_tmp_param_update(&h->shared_param, file.c_str());
        // Points into the handle's own shared parameters, so the check in the frame loop sees what
        // the refresh leaves there.
        h->cmn.p_tmp_param = &h->shared_param.tmp;
        kvllite_if4_alg4_dip_controller_allocate(h, &h->cmn);
        for (int frame = 0; frame < 5; ++frame) {
          kvllite_shared_param_refresh(&h->shared_param);
          if (h->cmn.p_tmp_param->ac_min != 700 || h->shared_param.common.w[KVLLITE_COMMON_KC_ENABLE_WORD] != 1)
            failures.fetch_add(1);
          kvllite_db_key_t key{};
          key.db_ActionIDTone = static_cast<uint32_t>(frame);
          kvllite_if4_query_db(h, &h->cmn, static_cast<uint32_t>(cam), user, &key);
          kvllite_if4_overwrite_db(h, &h->cmn);
          if (h->param_aice.w[0] != 0x5a5a5a5a) failures.fetch_add(1);
          (void)memory_select_sync(static_cast<uint32_t>(cam), user);
        }
        // Must come before the frees, while h is still a live handle.
        kvllite_if4_delete_dip_core_data(h, &h->cmn);
        // Two frees balance the two allocations of this round. After the second one the lookup
        // must return null, or a reference has leaked.
        memory_free(static_cast<uint32_t>(cam), user);
        memory_free(static_cast<uint32_t>(cam), user);
        if (memory_select(static_cast<uint32_t>(cam), user) != nullptr) failures.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();

  // Workers count their mismatches in the atomic, and the total is judged once here on the main
  // thread.
  EXPECT_EQ(failures.load(), 0);
  // With all threads joined, the tables can be read directly: a reference or sync entry left by
  // any round would show here.
  for (const auto& s : g_handle_array) {
    EXPECT_EQ(s.ref_cnt, 0);
    EXPECT_EQ(s.data, nullptr);
  }
  for (const auto& e : g_sync_array) EXPECT_EQ(e.sync_user_id, KVLLITE_SYNC_USER_NONE);
  EXPECT_GT(g_printed.load(), 0);

  std::filesystem::remove(file);
  kvllite_pool_reset();
  kvllite_log_reset();
  huekit_standin_clear();
}

}  // namespace
