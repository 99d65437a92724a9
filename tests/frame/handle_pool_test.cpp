#include "frame/handle_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/handle.h"
#include "huekit_standin.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

// The helpers walk the slot table themselves instead of calling memory_select, so a check on a
// count does not rest on the lookup being tested and adds no log line.
class HandlePool : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_pool_reset();
    kvllite_log_reset();
    // The capture hook goes in after the log reset; a test that resets the log midway has to
    // install it again in the same order.
    kvllite_log_install_print(kvltest::capture_print);
    kvltest::clear_lines();
    huekit_standin_clear();
  }
  void TearDown() override {
    // Handles that a test leaves live are dropped from the table here. A test that detaches a
    // handle from its slot must free that block itself, because the reset can no longer reach it.
    kvllite_pool_reset();
    kvllite_log_reset();
    huekit_standin_clear();
  }
  // Finds the live slot of a pair, or null. Ids alone are not enough: a slot with a count of 0 is
  // skipped even if its ids match. Several callers dereference the result directly, so use those
  // forms only for a pair known to be live.
  static const kvllite_pool_slot_t* slot_of(uint32_t cam, uint64_t user) {
    for (const auto& s : g_handle_array)
      if (s.ref_cnt >= 1 && s.cam_id == cam && s.user_id == user) return &s;
    return nullptr;
  }
  static int live_slots() {
    int n = 0;
    for (const auto& s : g_handle_array) n += s.ref_cnt >= 1 ? 1 : 0;
    return n;
  }
};

// The dip, traw and p1 inits of one camera share one handle; only the last
// delete frees it, and every delete drops the database instance.
TEST_F(HandlePool, FamiliesOfOneCameraShareOneCountedHandle) {
  kvllite_if4_handle* dip = memory_allocate(2, 500);
  ASSERT_NE(dip, nullptr);
  EXPECT_EQ(dip->cam_id, 2u);
  EXPECT_EQ(dip->user_id, 500u);
  EXPECT_EQ(dip->idx, 0u);
  dip->cmn.m_chip_id = 0x1234;  // a second init must not clear the handle
  EXPECT_EQ(memory_allocate(2, 500), dip);
  EXPECT_EQ(memory_allocate(2, 500), dip);
  EXPECT_EQ(slot_of(2, 500)->ref_cnt, 3);
  EXPECT_EQ(dip->cmn.m_chip_id, 0x1234u);
  EXPECT_EQ(kvltest::count_lines("kvllite_if4_handle malloc, size:"), 1);
  // The lines carry the count as it stood before the call added its reference: three calls print
  // 0, 1 and 2, while the slot ends at 3.
  EXPECT_TRUE(kvltest::has_line("[2][500][0] allo: ref_cnt:0"));
  EXPECT_TRUE(kvltest::has_line("[2][500][0] no allo: ref_cnt:1"));
  EXPECT_TRUE(kvltest::has_line("[2][500][0] no allo: ref_cnt:2"));

  memory_free(2, 500);  // traw delete
  memory_free(2, 500);  // p1 delete
  // Two of the three references are gone, so the count is 1 and the lookup must still give the
  // same address.
  EXPECT_EQ(memory_select(2, 500), dip);
  EXPECT_EQ(slot_of(2, 500)->ref_cnt, 1);
  EXPECT_FALSE(kvltest::has_line("kvllite_if4_handle delete"));
  memory_free(2, 500);  // dip delete
  EXPECT_EQ(memory_select(2, 500), nullptr);
  EXPECT_EQ(kvltest::count_lines("kvllite_if4_handle delete"), 1);
  EXPECT_EQ(g_handle_array[0].data, nullptr);
  EXPECT_EQ(g_handle_array[0].ref_cnt, 0);

  // Three drops, each with the zero key carrying only the user id and mode 14.
  ASSERT_EQ(huekit_standin_call_count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    huekit_standin_call_t c{};
    ASSERT_EQ(huekit_standin_get_call(i, &c), 1);
    EXPECT_EQ(c.kind, HUEKIT_CALL_DELETE);
    EXPECT_EQ(c.cam_id, 2u);
    EXPECT_EQ(c.size, 88u);
    kvllite_huekit_key_t expect{};
    expect.user_id = 500;
    expect.query_mode = 14;
    // The comparison covers the whole key, so a delete that filled in any further field would fail
    // here.
    EXPECT_EQ(std::memcmp(&c.key, &expect, sizeof expect), 0);
  }
  EXPECT_EQ(kvltest::count_lines("[2][500][DB_TEST_KVLLITE_DELETE]"), 3);
}

TEST_F(HandlePool, FreeOfUnknownPairOnlyDropsTheDatabaseInstance) {
  ASSERT_NE(memory_allocate(1, 1), nullptr);
  kvltest::clear_lines();
  memory_free(9, 9);
  EXPECT_EQ(huekit_standin_call_count(), 1u);
  // The one line allowed is the database drop line that a delete prints; finding no slot for the
  // pair must add no warning.
  EXPECT_EQ(kvltest::lines().size(), 1u) << kvltest::dump_lines();
  EXPECT_EQ(slot_of(1, 1)->ref_cnt, 1);
}

TEST_F(HandlePool, TwoCamerasOfOneUserRegisterTheUserOnce) {
  ASSERT_NE(memory_allocate(0, 42), nullptr);
  ASSERT_NE(memory_allocate(1, 42), nullptr);
  EXPECT_EQ(kvltest::count_lines("sync_user_id:42 1st register"), 1);
  EXPECT_EQ(kvltest::count_lines("sync_user_id:42 already registered"), 1);
  int entries = 0;
  // The sync table is keyed by user id alone, so the second camera must find the entry of the
  // first instead of taking another.
  for (const auto& e : g_sync_array) entries += e.sync_user_id == 42u ? 1 : 0;
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(g_sync_array[0].sync_user_id, 42u);
  // Allocation records only the user id. Camera -1 with a null slot means that no camera of this
  // user has run yet.
  EXPECT_EQ(g_sync_array[0].cam_id, -1);
  EXPECT_EQ(g_sync_array[0].slot, nullptr);

  // Deleting either camera's last reference frees the entry, although the
  // other camera still holds its handle.
  memory_free(1, 42);
  EXPECT_TRUE(kvltest::has_line("remove sync_user_id:42 in g_sync_array"));
  EXPECT_EQ(g_sync_array[0].sync_user_id, KVLLITE_SYNC_USER_NONE);
  EXPECT_EQ(g_sync_array[0].cam_id, -1);
  EXPECT_NE(memory_select(0, 42), nullptr);
}

TEST_F(HandlePool, FullSyncTableRegistersNothingSilently) {
  // The ids 1000 and up fill every entry and none equals 7, so the allocation below finds neither
  // a match nor a free entry. It must still hand out a handle; only the registration is skipped.
  for (uint32_t i = 0; i < KVLLITE_SYNC_ENTRY_NUM; ++i) g_sync_array[i].sync_user_id = 1000u + i;
  ASSERT_NE(memory_allocate(3, 7), nullptr);
  EXPECT_FALSE(kvltest::has_line("sync_user_id:7")) << kvltest::dump_lines();
  for (const auto& e : g_sync_array) EXPECT_NE(e.sync_user_id, 7u);
}

// 80 live pairs fill the pool; the 81st fails cleanly and the lowest freed
// slot is the next one used.
TEST_F(HandlePool, ExhaustionFailsCleanlyAndTheLowestFreeSlotIsReused) {
  kvllite_if4_handle* handles[KVLLITE_POOL_SLOT_NUM] = {};
  // Each pair is distinct and slots are taken from the lowest index up, so handle i sits in slot
  // i: i = 5 gives camera 5, user 9005, slot 5. The checks after the reuse rely on this.
  for (uint32_t i = 0; i < KVLLITE_POOL_SLOT_NUM; ++i) {
    handles[i] = memory_allocate(i, 9000u + i);
    ASSERT_NE(handles[i], nullptr) << i;
    EXPECT_EQ(handles[i]->idx, i);
  }
  kvltest::clear_lines();
  EXPECT_EQ(memory_allocate(200, 1), nullptr);
  EXPECT_TRUE(kvltest::has_line("g_handle_array full, init allocation fail"));
  // The failed call must print the full-pool line and nothing else, so no sync registration line
  // may appear for a pair that got no slot.
  EXPECT_EQ(kvltest::lines().size(), 1u) << kvltest::dump_lines();
  EXPECT_EQ(live_slots(), 80);
  EXPECT_EQ(memory_select(200, 1), nullptr);
  // A live pair still re-references while the pool is full.
  EXPECT_EQ(memory_allocate(7, 9007), handles[7]);
  // Takes back the extra reference from the line above, bringing the count from 2 to 1; slot 7
  // stays live for the final loop.
  memory_free(7, 9007);

  // Slot 40 is freed before slot 5, so getting index 5 next shows that the choice goes by position
  // and not by which slot was freed earliest.
  memory_free(40, 9040);
  memory_free(5, 9005);
  kvllite_if4_handle* again = memory_allocate(200, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->idx, 5u);
  EXPECT_EQ(again->cam_id, 200u);
  EXPECT_EQ(g_handle_array[5].cam_id, 200u);
  // The remaining pairs must keep their handles and indexes. Slot 5 now belongs to camera 200 and
  // slot 40 is empty, so both are left out.
  for (uint32_t i = 0; i < KVLLITE_POOL_SLOT_NUM; ++i) {
    if (i == 5 || i == 40) continue;
    EXPECT_EQ(memory_select(i, 9000u + i), handles[i]) << i;
    EXPECT_EQ(handles[i]->idx, i);
  }
}

TEST_F(HandlePool, PoolAndAllocationLinesPrintWhateverTheLevel) {
  // Level 0 closes the gate, so whatever is captured below was printed regardless of the level.
  // The log reset in the fixture restores the level for the next test.
  kvllite_g_log_level.store(0);
  kvllite_if4_handle* h = memory_allocate(4, 8);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(kvltest::has_line("[memory_allocate]"));
  EXPECT_TRUE(kvltest::has_line("[4][8][0] kvllite_if4_handle malloc, size: " + std::to_string(sizeof *h)));
  EXPECT_EQ(kvllite_if4_alg4_dip_controller_allocate(h, &h->cmn), 1u);
  EXPECT_TRUE(kvltest::has_line("Allocating memory for dip0 data: " +
                                std::to_string(sizeof(kvllite_if4_dip0_controller_t))));
  // The release reports a block only if the handle holds it, which is why the allocation above has
  // to come first.
  kvllite_if4_delete_dip_core_data(h, &h->cmn);
  EXPECT_TRUE(kvltest::has_line("Freeing memory of dip2 controller data:"));
  EXPECT_FALSE(kvltest::has_line("dump data deallocated"));  // gated
  memory_free(4, 8);
  EXPECT_TRUE(kvltest::has_line("kvllite_if4_handle delete"));
  EXPECT_TRUE(kvltest::has_line("DB_TEST_KVLLITE_DELETE"));
}

// Every pool and controller line names the operation that prints it, carries
// its prefix and ends as the log format fixes.
TEST_F(HandlePool, LinesNameTheirOperationAndEndAsFixed) {
  kvllite_if4_handle* h = memory_allocate(1, 77);
  ASSERT_NE(h, nullptr);
  (void)memory_allocate(2, 77);
  // The controller lines take camera, user and request number from the common record, in that
  // order. Setting 1, 77 and 5 here gives the [1][77][5] heads expected below.
  h->cmn.cam_id = 1;
  h->cmn.user_id = 77;
  h->cmn.mw_req_num = 5;
  kvllite_cmn_t* c = &h->cmn;
  kvllite_if4_alg4_dip_controller_allocate(h, c);
  kvllite_if4_alg4_dip3_controller_allocate(h, c);
  kvllite_if4_alg4_p1_controller_allocate(h, c);
  // With a null handle the ids in the line can come only from the common record, and they must
  // still be printed.
  kvllite_if4_alg4_dip3_controller_allocate(nullptr, c);
  kvllite_if4_delete_dip_core_data(h, c);
  kvllite_if4_delete_dip3_core_data(h, c);
  kvllite_if4_delete_p1_core_data(h, c);
  (void)memory_select_sync(9, 9);
  // This was the only reference to the pair, so the single call yields three lines: the database
  // drop, the removed sync entry and the deleted handle.
  memory_free(1, 77);
  // Camera 2 still holds slot 1, leaving 79 of the 80 slots free. The first 79 calls succeed and
  // the last one produces the full-pool line.
  for (uint32_t i = 0; i < KVLLITE_POOL_SLOT_NUM; ++i) (void)memory_allocate(100 + i, 6);
  const std::string size0 = std::to_string(sizeof(kvllite_if4_dip0_controller_t));
  const std::string size3 = std::to_string(sizeof(kvllite_if4_dip3_controller_t));
  const std::string size_p1 = std::to_string(sizeof(kvllite_if4_p1_0_controller_t));
  const std::string handle_size = std::to_string(sizeof(kvllite_if4_handle));
  // The needle picks a line, and head and tail are then compared with its two ends. Whatever
  // stands between them is not checked.
  struct Case {
    std::string needle;
    std::string head;  // start of the line
    std::string tail;  // end of the line
  };
  const Case cases[] = {
      {"1st register", "[memory_allocate][", "] [1][77][0] sync_user_id:77 1st register\n\n"},
      {"already registered", "[memory_allocate][", "] [2][77][1] sync_user_id:77 already registered\n\n"},
      {"[1][77][0] kvllite_if4_handle malloc", "[memory_allocate][",
       "] [1][77][0] kvllite_if4_handle malloc, size: " + handle_size + "\n\n"},
      {"[1][77][0] allo: ref_cnt:0 ", "[memory_allocate][", "\n\n"},
      {"dip0 data", "[kvllite_if4_alg4_dip_controller_allocate][1][77][5][",
       "] Allocating memory for dip0 data: " + size0 + "\n\n"},
      {"dip3 data", "[kvllite_if4_alg4_dip3_controller_allocate][1][77][5][",
       "] Allocating memory for dip3 data: " + size3 + "\n\n"},
      {"p1_0 data", "[kvllite_if4_alg4_p1_controller_allocate][1][77][5][",
       "] Allocating memory for p1_0 data: " + size_p1 + "\n\n"},
      {"handle data null", "[kvllite_if4_alg4_dip3_controller_allocate][1][77][5][", "] handle data null\n\n"},
      {"dump data deallocated", "[kvllite_if4_delete_dip_core_data][1][77][5][", "] dump data deallocated\n\n"},
      {"of dip0 controller", "[kvllite_if4_delete_dip_core_data][1][77][5][",
       "] Freeing memory of dip0 controller data: " + size0 + "\n\n"},
      {"of dip3 controller", "[kvllite_if4_delete_dip3_core_data][1][77][5][",
       "] Freeing memory of dip3 controller data: " + size3 + "\n\n"},
      {"of p1_0 controller", "[kvllite_if4_delete_p1_core_data][1][77][5][",
       "] Freeing memory of p1_0 controller data: " + size_p1 + "\n\n"},
      {"select not found", "[memory_select_sync][", "] [9][9] select not found\n"},
      {"[1][77][DB_TEST_KVLLITE_DELETE]", "[memory_free][", "] [1][77][DB_TEST_KVLLITE_DELETE]\n\n"},
      {"remove sync_user_id", "[memory_free][", "] [1][77][0] remove sync_user_id:77 in g_sync_array\n\n"},
      {"[1][77][0] kvllite_if4_handle delete", "[memory_free][", " size: " + handle_size + "\n\n"},
      {"g_handle_array full", "[memory_allocate][", "] g_handle_array full, init allocation fail\n\n"},
  };
  for (const Case& k : cases) {
    std::string text;
    // Only the first captured line containing the needle is examined, so a needle must not also
    // occur in an earlier line of another kind. That is why the release cases look for "of dip0
    // controller": plain "dip0" would stop at the allocation line.
    for (const auto& l : kvltest::lines())
      if (l.text.find(k.needle) != std::string::npos) {
        text = l.text;
        break;
      }
    ASSERT_FALSE(text.empty()) << k.needle << "\n" << kvltest::dump_lines();
    // Searching backwards from position 0 can match only at the start of the text, so a result of
    // 0 means that the line begins with the head.
    EXPECT_EQ(text.rfind(k.head, 0), 0u) << text;
    // The length test comes first because the subtraction is unsigned and would wrap for a line
    // shorter than the tail.
    EXPECT_TRUE(text.size() >= k.tail.size() && text.compare(text.size() - k.tail.size(), k.tail.size(), k.tail) == 0)
        << text;
  }
}

// Every pool path once, at a closed and at an open level gate: the lines the
// pool marks as always print in both runs, the gated ones only with the gate
// open.
TEST_F(HandlePool, AlwaysLinesIgnoreTheGateGatedLinesFollowIt) {
  // Starts from an empty pool and an empty capture, so both runs take the same path and differ
  // only in the level gate.
  auto scenario = [] {
    kvllite_pool_reset();
    kvltest::clear_lines();
    kvllite_if4_handle* h = memory_allocate(1, 77);  // allo, malloc, 1st register
    memory_allocate(2, 77);                          // already registered
    memory_allocate(1, 77);                          // no allo
    kvllite_if4_alg4_dip_controller_allocate(h, &h->cmn);
    // Gives the release a 96-byte dump buffer to free; without one, the gated "dump buff: 96" line
    // could not appear in either run.
    h->rpx_dump_kvl = {96, static_cast<uint8_t*>(std::calloc(1, 96))};
    kvllite_if4_delete_dip_core_data(h, &h->cmn);    // dump buff, dump data, Freeing dip0..2
    kvllite_if4_alg4_dip_controller_allocate(nullptr, &h->cmn);  // handle data null
    (void)memory_select_sync(9, 9);                  // select not found
    // The pair was allocated twice, so this call only lowers the count from 2 to 1. The next one
    // removes the sync entry and deletes the handle.
    memory_free(1, 77);
    memory_free(1, 77);                              // remove sync_user_id, handle delete
    for (uint32_t i = 0; i < KVLLITE_POOL_SLOT_NUM; ++i) memory_allocate(100 + i, 5);
    (void)memory_allocate(999, 5);                   // full
    // Emptying the full pool puts the next pair in slot 0, which both the edit of
    // g_handle_array[0] and the expected [3][3][0] prefix depend on.
    kvllite_pool_reset();
    kvllite_if4_handle* d = memory_allocate(3, 3);
    // Leaves a slot that is counted as live but holds no handle. The pointer is kept in d, the
    // only way left to free the block at the end.
    g_handle_array[0].data = nullptr;
    (void)memory_allocate(3, 3);                     // data pointer invalid
    (void)memory_select(3, 3);                       // Error, data pointer invalid
    memory_free(3, 3);                               // data pointer unexist
    std::free(d);
    // The lambda returns by value, so the lines of the first run survive the clearing at the start
    // of the second.
    return kvltest::lines();
  };
  // The prefix in "[3][3][0] data pointer invalid" matters: memory_select prints the same words
  // after "Error,", and that line is gated, so the bare words could be satisfied by the wrong
  // operation.
  const char* always[] = {"] allo: ref_cnt:0",
                          "kvllite_if4_handle malloc, size:",
                          "sync_user_id:77 1st register",
                          "sync_user_id:77 already registered",
                          "] no allo: ref_cnt:1",
                          "Allocating memory for dip2 data:",
                          "Freeing memory of dip1 controller data:",
                          "handle data null",
                          "remove sync_user_id:77 in g_sync_array",
                          "kvllite_if4_handle delete",
                          "[1][77][DB_TEST_KVLLITE_DELETE]",
                          "g_handle_array full, init allocation fail",
                          "[3][3][0] data pointer invalid",
                          "Warning, data pointer unexist"};
  const char* gated[] = {"Freeing memory of dump buff: 96", "dump data deallocated", "[9][9] select not found",
                         "Error, data pointer invalid"};
  auto has = [](const std::vector<kvltest::Line>& ls, const char* needle) {
    for (const auto& l : ls)
      if (l.text.find(needle) != std::string::npos) return true;
    return false;
  };
  kvllite_g_log_level.store(0);
  const auto closed = scenario();
  // The reset reopens the gate for the second run, and the capture hook is installed again after
  // it.
  kvllite_log_reset();
  kvllite_log_install_print(kvltest::capture_print);
  const auto open = scenario();
  for (const char* n : always) {
    EXPECT_TRUE(has(closed, n)) << n;
    EXPECT_TRUE(has(open, n)) << n;
  }
  for (const char* n : gated) {
    EXPECT_FALSE(has(closed, n)) << n;
    EXPECT_TRUE(has(open, n)) << n;
  }
}

// A free slot that still holds a handle hands it out again without clearing.
TEST_F(HandlePool, FreeSlotWithLeftoverHandleIsReusedUncleared) {
  auto* left = static_cast<kvllite_if4_handle*>(std::calloc(1, sizeof(kvllite_if4_handle)));
  left->cmn.m_chip_id = 0x55;
  // The count stays 0, so the slot is free by its count although its data pointer is set.
  g_handle_array[0].data = left;
  EXPECT_EQ(memory_allocate(4, 44), left);
  EXPECT_TRUE(kvltest::has_line("[4][44][0] Warning, data pointer exist"));
  EXPECT_FALSE(kvltest::has_line("kvllite_if4_handle malloc"));
  // The marker surviving shows that the contents were not zeroed; the allocation rewrites the two
  // ids and starts the count at 1.
  EXPECT_EQ(left->cmn.m_chip_id, 0x55u);
  EXPECT_EQ(left->cam_id, 4u);
  EXPECT_EQ(left->user_id, 44u);
  EXPECT_EQ(g_handle_array[0].ref_cnt, 1);
}

TEST_F(HandlePool, DeleteDumpBuffEmptiesAnyDescriptor) {
  kvllite_if4_delete_dump_buff(nullptr);  // ignored
  // A size without a buffer: the size must still be cleared, but there is nothing to free and so
  // no line to print.
  kvllite_dump_buff_t sized_empty{40, nullptr};
  kvllite_if4_delete_dump_buff(&sized_empty);
  EXPECT_EQ(sized_empty.size, 0);
  EXPECT_EQ(sized_empty.buf, nullptr);
  EXPECT_FALSE(kvltest::has_line("Freeing memory of dump buff"));
  kvllite_dump_buff_t held{64, static_cast<uint8_t*>(std::calloc(1, 64))};
  kvllite_if4_delete_dump_buff(&held);
  EXPECT_EQ(held.size, 0);
  EXPECT_EQ(held.buf, nullptr);
  EXPECT_TRUE(kvltest::has_line("[kvllite_if4_delete_dump_buff]"));
  EXPECT_TRUE(kvltest::has_line("Freeing memory of dump buff: 64"));
}

TEST_F(HandlePool, SelectDoesNotCountAndReportsMisses) {
  kvllite_if4_handle* h = memory_allocate(6, 3);
  EXPECT_EQ(memory_select(6, 3), h);
  EXPECT_EQ(memory_select_sync(6, 3), h);
  EXPECT_EQ(slot_of(6, 3)->ref_cnt, 1);
  kvltest::clear_lines();
  EXPECT_EQ(memory_select(6, 4), nullptr);
  // A miss in memory_select is silent, whereas memory_select_sync reports the same miss.
  EXPECT_TRUE(kvltest::lines().empty());
  EXPECT_EQ(memory_select_sync(6, 4), nullptr);
  EXPECT_TRUE(kvltest::has_line("[memory_select_sync]"));
  EXPECT_TRUE(kvltest::has_line("[6][4] select not found"));
}

TEST_F(HandlePool, LiveSlotWithoutHandleIsRefusedWithoutCounting) {
  kvllite_if4_handle* h = memory_allocate(1, 2);
  // From here on, h is the only pointer to the block, so the test frees it itself at the end.
  g_handle_array[0].data = nullptr;  // damaged slot
  EXPECT_EQ(memory_allocate(1, 2), nullptr);
  EXPECT_TRUE(kvltest::has_line("[1][2][0] data pointer invalid"));
  // The refused allocation added no reference, so the single free below is enough to bring the
  // count to 0.
  EXPECT_EQ(g_handle_array[0].ref_cnt, 1);
  EXPECT_EQ(memory_select(1, 2), nullptr);
  EXPECT_TRUE(kvltest::has_line("[1][2][0] Error, data pointer invalid"));
  // The free warns about the absent handle but still lowers the count, so a damaged slot becomes
  // available again.
  memory_free(1, 2);
  EXPECT_TRUE(kvltest::has_line("[1][2][0] Warning, data pointer unexist"));
  EXPECT_EQ(g_handle_array[0].ref_cnt, 0);
  std::free(h);
}

// Each allocate operation reports 1 once, on the call that completed its set,
// and the blocks are zero-filled.
TEST_F(HandlePool, ControllerBlocksAllocateOnceAndReleasePerFamily) {
  kvllite_if4_handle* h = memory_allocate(3, 30);
  kvllite_cmn_t* c = &h->cmn;
  EXPECT_EQ(kvllite_if4_alg4_dip_controller_allocate(h, c), 1u);
  EXPECT_EQ(kvllite_if4_alg4_dip3_controller_allocate(h, c), 1u);
  EXPECT_EQ(kvllite_if4_alg4_p1_controller_allocate(h, c), 1u);
  ASSERT_NE(h->p_dip0_ctrl, nullptr);
  ASSERT_NE(h->p_dip1_ctrl, nullptr);
  ASSERT_NE(h->p_dip2_ctrl, nullptr);
  ASSERT_NE(h->p_dip3_ctrl, nullptr);
  ASSERT_NE(h->p_p1_ctrl, nullptr);
  const kvllite_if4_dip0_controller_t zero{};
  EXPECT_EQ(std::memcmp(h->p_dip0_ctrl, &zero, sizeof zero), 0);
  for (const char* name : {"dip0", "dip1", "dip2", "dip3", "p1_0"})
    EXPECT_EQ(kvltest::count_lines(std::string("Allocating memory for ") + name + " data:"), 1) << name;

  kvllite_if4_dip0_controller_t* dip0 = h->p_dip0_ctrl;
  kvltest::clear_lines();
  // A result of 0 means that the call had nothing to complete. A null handle gives 0 as well, so
  // the result alone does not tell a caller that the blocks exist.
  EXPECT_EQ(kvllite_if4_alg4_dip_controller_allocate(h, c), 0u);
  EXPECT_EQ(kvllite_if4_alg4_dip3_controller_allocate(h, c), 0u);
  EXPECT_EQ(kvllite_if4_alg4_p1_controller_allocate(h, c), 0u);
  EXPECT_EQ(h->p_dip0_ctrl, dip0);
  EXPECT_TRUE(kvltest::lines().empty());

  // A missing block is the only one allocated, and that call reports 1.
  std::free(h->p_dip1_ctrl);
  // Allocation decides by the pointer whether a block is needed, so the pointer must be cleared
  // after the free or the stale address would count as present.
  h->p_dip1_ctrl = nullptr;
  EXPECT_EQ(kvllite_if4_alg4_dip_controller_allocate(h, c), 1u);
  EXPECT_EQ(kvltest::count_lines("Allocating memory for"), 1);
  EXPECT_EQ(h->p_dip0_ctrl, dip0);

  // The dip release also empties every dip dump buffer and item 17's place.
  h->rpx_dump_kvl = {128, static_cast<uint8_t*>(std::calloc(1, 128))};
  h->algodata_dump_aitm_dc = {256, static_cast<uint8_t*>(std::calloc(1, 256))};
  // This descriptor is a copy that points to the same 128-byte block as rpx_dump_kvl. The release
  // must empty it without freeing it, or the block would be freed twice.
  h->calcdip_out_dump = h->rpx_dump_kvl;
  kvltest::clear_lines();
  // The families are released one at a time to show that each leaves the others alone: p1 first
  // with dip0 still held, then dip0 to dip2 with dip3 still held.
  kvllite_if4_delete_p1_core_data(h, c);
  EXPECT_EQ(h->p_p1_ctrl, nullptr);
  EXPECT_NE(h->p_dip0_ctrl, nullptr);
  kvllite_if4_delete_dip_core_data(h, c);
  EXPECT_EQ(h->p_dip0_ctrl, nullptr);
  EXPECT_EQ(h->p_dip1_ctrl, nullptr);
  EXPECT_EQ(h->p_dip2_ctrl, nullptr);
  EXPECT_NE(h->p_dip3_ctrl, nullptr);
  EXPECT_EQ(h->rpx_dump_kvl.buf, nullptr);
  EXPECT_EQ(h->rpx_dump_kvl.size, 0);
  EXPECT_EQ(h->algodata_dump_aitm_dc.buf, nullptr);
  EXPECT_EQ(h->calcdip_out_dump.buf, nullptr);
  EXPECT_TRUE(kvltest::has_line("Freeing memory of dump buff: 128"));
  EXPECT_TRUE(kvltest::has_line("Freeing memory of dump buff: 256"));
  EXPECT_TRUE(kvltest::has_line("dump data deallocated"));
  for (const char* name : {"dip0", "dip1", "dip2", "p1_0"})
    EXPECT_EQ(kvltest::count_lines(std::string("Freeing memory of ") + name + " controller data:"), 1) << name;
  // The dip release has already emptied this descriptor, so it is filled again to show that the
  // dip3 release clears it too. A size with a null buffer is enough for that and owns no memory.
  h->calcdip_out_dump = {16, nullptr};
  kvllite_if4_delete_dip3_core_data(h, c);
  EXPECT_EQ(h->p_dip3_ctrl, nullptr);
  EXPECT_EQ(h->calcdip_out_dump.size, 0);
  // Releasing again finds nothing to free.
  kvltest::clear_lines();
  kvllite_if4_delete_dip_core_data(h, c);
  kvllite_if4_delete_dip3_core_data(h, c);
  kvllite_if4_delete_p1_core_data(h, c);
  EXPECT_EQ(kvltest::count_lines("Freeing memory of"), 0);
}

TEST_F(HandlePool, ControllerOperationsRefuseAMissingHandle) {
  kvllite_if4_handle* h = memory_allocate(3, 31);
  EXPECT_EQ(kvllite_if4_alg4_dip_controller_allocate(nullptr, &h->cmn), 0u);
  EXPECT_EQ(kvllite_if4_alg4_dip3_controller_allocate(nullptr, &h->cmn), 0u);
  // Here the common record is null too, so the p1 operations must report the null handle without
  // reading ids from it.
  EXPECT_EQ(kvllite_if4_alg4_p1_controller_allocate(nullptr, nullptr), 0u);
  kvllite_if4_delete_dip_core_data(nullptr, &h->cmn);
  kvllite_if4_delete_dip3_core_data(nullptr, &h->cmn);
  kvllite_if4_delete_p1_core_data(nullptr, nullptr);
  // Three allocations and three releases were refused, with one line for each.
  EXPECT_EQ(kvltest::count_lines("handle data null"), 6);
  // The common record passed in belongs to this handle, yet the handle gains no block: the
  // operations act only on the handle argument.
  EXPECT_EQ(h->p_dip0_ctrl, nullptr);
}

TEST_F(HandlePool, ResetRestoresTheLoadTimeTables) {
  kvllite_if4_handle* h = memory_allocate(1, 5);
  // Hangs controller blocks on a live handle, so the reset has a count, a handle with blocks and a
  // sync entry to clear instead of an already empty pool.
  kvllite_if4_alg4_dip_controller_allocate(h, &h->cmn);
  kvllite_pool_reset();
  for (const auto& s : g_handle_array) {
    EXPECT_EQ(s.ref_cnt, 0);
    EXPECT_EQ(s.data, nullptr);
  }
  // A free sync entry needs all three values together: no user id, camera -1 and a null slot.
  for (const auto& e : g_sync_array) {
    EXPECT_EQ(e.sync_user_id, KVLLITE_SYNC_USER_NONE);
    EXPECT_EQ(e.cam_id, -1);
    EXPECT_EQ(e.slot, nullptr);
  }
}

}  // namespace
