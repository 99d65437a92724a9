// Two cameras of one user id streaming on two threads, their frames
// interleaved as during a camera switch: every frame whose previous dip
// calculation was the other camera's takes that camera's pass state. The
// copy must never be lost because the other camera is in the middle of its
// own frame.
#include "kvllite_if4.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "huekit_standin.h"
#include "support/log_capture.h"

namespace {

constexpr uint64_t kUser = 21;
constexpr uint32_t kFrames = 60;
constexpr uint32_t kImageWords = KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN;

struct Stream {
  uint32_t cam;
  kvllite_if4_init_flow_t init_flow;
  kvllite_if4_init_function_t fns{kvltest::capture_print, nullptr, kvltest::test_get_prop, kvltest::test_set_prop};
  std::vector<uint32_t> kvl_image = std::vector<uint32_t>(kImageWords);
  std::vector<uint32_t> rac_image = std::vector<uint32_t>(kImageWords);
  kvllite_reg_out_t kvlreg{};
  kvllite_reg_out_t racreg{};
  kvllite_db_key_t key{};

  Stream(uint32_t c, const char* platform, uint32_t chip) : cam(c), init_flow{platform, chip, 1} {
    kvlreg.reg = kvl_image.data();
    racreg.reg = rac_image.data();
  }
  void init() {
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns}};
    const kvllite_if4_item_list_t in{2, items};
    kvllite_if4_initdip(cam, kUser, &in);
  }
  void init_traw() {
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITTRAW_IN_FLOW, sizeof init_flow, &init_flow},
                                  {KVLLITE_IF4_INITTRAW_IN_FUNCTION, sizeof fns, &fns}};
    const kvllite_if4_item_list_t in{2, items};
    kvllite_if4_inittraw(cam, kUser, &in);
  }
  void frame(uint64_t req) {
    kvllite_if4_calc_flow_t flow{};
    flow.mw_req_num = req;
    flow.frame_no = static_cast<uint32_t>(req);
    flow.cstm_scale_index = 0;
    flow.cstm_scale_num = 1;
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow},
                                     {KVLLITE_IF4_CALCDIP_IN_DB, sizeof key, &key}};
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof racreg, &racreg}};
    const kvllite_if4_item_list_t in{2, in_items};
    kvllite_if4_item_list_t out{2, out_items};
    kvllite_if4_calcdip(cam, kUser, &in, nullptr, &out);
  }
};

struct Mode {
  const char* platform;
  uint32_t chip;
};

TEST(SwitchCopyThreads, InterleavedStreamsLoseNoCopy) {
  for (const Mode m : {Mode{"v6", KVLLITE_CHIP_ID_OSPREY}, Mode{"v7", KVLLITE_CHIP_ID_MERLIN}}) {
    SCOPED_TRACE(m.platform);
    huekit_standin_clear();
    kvltest::clear_props();
    kvltest::set_prop("vendor.debug.kvl.log.level", "65535");
    Stream a(0, m.platform, m.chip), b(2, m.platform, m.chip);
    a.init();
    b.init();
    // One frame each before the streams start: a camera whose blocks come
    // into being at its first calc has nothing to hand over until that calc
    // has run, which is not a lost copy.
    a.frame(1000u);
    b.frame(5000u);
    kvltest::clear_lines();
    std::atomic<bool> go{false};
    // Loose lockstep: neither stream runs more than one frame ahead of the
    // other, so their frames interleave (and overlap) on any scheduler.
    std::array<std::atomic<uint32_t>, 2> done{};
    auto run = [&go, &done](Stream* s, uint64_t base, int self) {
      while (!go.load()) std::this_thread::yield();
      for (uint32_t f = 2; f <= kFrames; ++f) {
        while (done[1 - self].load() + 2u < f) std::this_thread::yield();
        s->frame(base + f);
        done[self].store(f);
      }
    };
    std::thread ta(run, &a, 1000u, 0), tb(run, &b, 5000u, 1);
    go.store(true);
    ta.join();
    tb.join();
    const int copies = kvltest::count_lines("copy data from sync_memory");
    const int lost = kvltest::count_lines("sync_memory fail");
    std::printf("[%s] switch frames %d, copies lost %d\n", m.platform, copies, lost);
    EXPECT_GT(copies, 0);
    EXPECT_EQ(lost, 0);
    kvllite_if4_deletedip(0, kUser);
    kvllite_if4_deletedip(2, kUser);
  }
}

// The dip blocks of each camera are released and brought back by its next
// calc (allocation deferred to the calc) while the other camera streams and
// copies from it: the blocks are set up under the camera's calc lock and
// copies read only what a finished frame published. The ThreadSanitizer
// build checks that no read meets a write.
TEST(SwitchCopyThreads, BlocksRecreatedWhileTheOtherCameraCopies) {
  for (const Mode m : {Mode{"v6", KVLLITE_CHIP_ID_OSPREY}, Mode{"v7", KVLLITE_CHIP_ID_MERLIN}}) {
    SCOPED_TRACE(m.platform);
    huekit_standin_clear();
    kvltest::clear_props();
    kvltest::set_prop("vendor.debug.kvl.log.level", "65535");
    kvltest::set_prop("vendor.debug.kvl.delay.data.malloc", "2");
    Stream a(0, m.platform, m.chip), b(2, m.platform, m.chip);
    for (Stream* s : {&a, &b}) {
      s->init_traw();  // keeps the handle while the dip family comes and goes
      s->init();
    }
    kvltest::clear_lines();
    std::atomic<bool> go{false};
    auto run = [&go](Stream* s, uint64_t base) {
      while (!go.load()) std::this_thread::yield();
      for (uint32_t f = 1; f <= kFrames; ++f) {
        s->frame(base + f);
        if (f % 7 == 0) {
          kvllite_if4_deletedip(s->cam, kUser);
          s->init();
        }
      }
    };
    std::thread ta(run, &a, 1000u), tb(run, &b, 5000u);
    go.store(true);
    ta.join();
    tb.join();
    EXPECT_GT(kvltest::count_lines("core data later malloc"), 0);
    EXPECT_GT(kvltest::count_lines("copy data from sync_memory"), 0);
    for (Stream* s : {&a, &b}) {
      kvllite_if4_deletedip(s->cam, kUser);
      kvllite_if4_deletetraw(s->cam, kUser);
    }
  }
}

}  // namespace
