// Dump buffers and keyframe rings: sizing checks, allocation, slot layout,
// ring arithmetic and the trim before a file write.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cmn.h"
#include "dump/dump_buff.h"
#include "pipeline/pass_controllers.h"
#include "pipeline/v3_controller.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

// Checks how dump buffers are sized and allocated and how frames rotate through their slots. A
// buffer is a header followed by slots, where the first slot of each keyframe period has its own
// size, and all ring state (count, tail_idx, capacity) lives in that header. Layout cases build a
// header by hand in a Ring; the others let the check function size and allocate desc_ and then
// read the header through hdr(). Log settings and injected allocation failures are global, so the
// fixture resets them.
class DumpBuff : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvllite_g_log_level.store(65535u);
    kvltest::clear_lines();
  }
  void TearDown() override {
    kvllite_if4_delete_dump_buff(&desc_);
    // Clears an injected failure that a test left unused, which would otherwise hit the next
    // test's allocation.
    kvllite_dump_fail_next_allocs(0u);
    kvllite_log_reset();
  }
  // Valid only while desc_.buf is set. It is worked out again on each call because a check may
  // free or replace the buffer.
  kvllite_dump_header_t* hdr() { return reinterpret_cast<kvllite_dump_header_t*>(desc_.buf); }
  kvllite_dump_buff_t desc_{0, nullptr};
};

// A hand-made ring in a vector, for the layout cases.
struct Ring {
  // Owns the memory that h points into; a copied Ring would keep h on the source's bytes.
  std::vector<uint8_t> bytes;
  kvllite_dump_header_t* h;
  Ring(uint32_t capacity, uint32_t period, uint32_t unit, uint32_t key_unit, uint32_t header_size = 64u) {
    // Keyframe slots, rounded up: capacity 6 with period 3 gives (6 + 2) / 3 = 2. Period 0 makes
    // every slot a keyframe.
    const uint32_t nk = period == 0u ? capacity : (capacity + period - 1u) / period;
    // For 6 slots, 2 of them keyframes, this is 64 + 2 * 1000 + 4 * 100 = 2464 bytes, plus 4096
    // spare. The spare room matters for the period 4 case below: its slots still fit, so only the
    // tiling rule can refuse it.
    bytes.assign(64u + nk * key_unit + (capacity - nk) * unit + 4096u, 0u);
    h = reinterpret_cast<kvllite_dump_header_t*>(bytes.data());
    h->dump_header_size = header_size;
    h->capacity = capacity;
    h->keyframe_period = period;
    h->unit_size = unit;
    h->keyframe_unit_size = key_unit;
    h->struct_header_size = 12u;
  }
  uint64_t off(const uint8_t* p) const { return static_cast<uint64_t>(p - bytes.data()); }
};

TEST_F(DumpBuff, SlotAddressesWithKeyframes) {
  Ring r(6u, 3u, 100u, 1000u);
  // A keyframe slot pushes its successor by 1000, a plain one by 100: slot 1 starts at 64 + 1000 =
  // 1064, slot 3 at 1264, and slot 4 at 1264 + 1000 = 2264.
  const uint64_t want[] = {64u, 1064u, 1164u, 1264u, 2264u, 2364u};
  for (uint32_t i = 0; i < 6u; ++i) {
    EXPECT_EQ(dump_ring_phys_slot_offset(r.h, i), want[i]) << i;
    EXPECT_EQ(dump_ring_phys_slot_size(r.h, i), i % 3u == 0u ? 1000u : 100u) << i;
  }
  // A short header carries no keyframe words: every slot is unit-sized.
  Ring s(4u, 3u, 100u, 1000u, 40u);
  EXPECT_EQ(dump_ring_phys_slot_offset(s.h, 2u), 40u + 200u);
  EXPECT_EQ(dump_ring_phys_slot_size(s.h, 0u), 100u);
}

TEST_F(DumpBuff, RingDropsAWholeKeyframeGroup) {
  Ring r(6u, 3u, 100u, 1000u);
  for (int i = 0; i < 6; ++i) ASSERT_NE(dump_ring_next_slot(r.h, r.bytes.size()), nullptr);
  EXPECT_EQ(r.h->count, 6u);
  // tail_idx is the slot written next; after the sixth frame it has wrapped to 0.
  EXPECT_EQ(r.h->tail_idx, 0u);
  EXPECT_EQ(r.off(dump_ring_next_slot(r.h, r.bytes.size())), 64u);
  // The seventh frame overwrites slot 0, a keyframe, and slots 1 and 2 of its group are dropped
  // with it: 6 - 3 + 1 = 4.
  EXPECT_EQ(r.h->count, 4u);  // slots 3, 4, 5, 0
  // k counts from the oldest frame, not from physical slot 0: k = 0 is slot 3 at 1264, and k = 3
  // wraps round to slot 0 at 64.
  EXPECT_EQ(r.off(dump_ring_slot_addr(r.h, r.bytes.size(), 0u)), 1264u);
  EXPECT_EQ(dump_ring_slot_size(r.h, r.bytes.size(), 0u), 1000u);
  EXPECT_EQ(r.off(dump_ring_slot_addr(r.h, r.bytes.size(), 3u)), 64u);
  EXPECT_EQ(dump_ring_slot_addr(r.h, r.bytes.size(), 4u), nullptr);  // k past count
  dump_ring_next_slot(r.h, r.bytes.size());
  // Slots 1 and 2 were emptied with their keyframe, so the next two frames refill them and drop
  // nothing.
  EXPECT_EQ(r.h->count, 5u);
  dump_ring_next_slot(r.h, r.bytes.size());
  EXPECT_EQ(r.h->count, 6u);
}

TEST_F(DumpBuff, RingOperationsRefuseBrokenHeaders) {
  struct Case {
    const char* what;
    void (*corrupt)(kvllite_dump_header_t*);
  };
  // Each case breaks one rule. With unit_size 0x40000000 the four plain slots add up to 2^32,
  // which is 0 in 32 bits, so the bound must be computed in 64 bits to catch it.
  const Case cases[] = {
      {"capacity 0", [](kvllite_dump_header_t* h) { h->capacity = 0u; }},
      {"tail = capacity", [](kvllite_dump_header_t* h) { h->tail_idx = h->capacity; }},
      {"count > capacity", [](kvllite_dump_header_t* h) { h->count = h->capacity + 1u; }},
      {"slots past the buffer", [](kvllite_dump_header_t* h) { h->unit_size = 0x40000000u; }},
      {"period not tiling", [](kvllite_dump_header_t* h) { h->keyframe_period = 4u; }},
  };
  for (const Case& c : cases) {
    Ring r(6u, 3u, 100u, 1000u);
    c.corrupt(r.h);
    // Taken after the corruption: a refused call must leave even a broken header as it found it.
    const kvllite_dump_header_t before = *r.h;
    EXPECT_EQ(dump_ring_next_slot(r.h, r.bytes.size()), nullptr) << c.what;
    EXPECT_EQ(dump_ring_slot_addr(r.h, r.bytes.size(), 0u), nullptr) << c.what;
    dump_ring_finalize(r.h, r.bytes.size());
    EXPECT_EQ(std::memcmp(&before, r.h, sizeof(before)), 0) << c.what;
  }
}

TEST_F(DumpBuff, FinalizeTrimsANeverWrappedRing) {
  // Five frames in 30 slots are cut to whole keyframe periods: 5 rounds up to 6 slots, 2 keyframes
  // and 4 plain ones, 2400 bytes of data.
  Ring r(30u, 3u, 100u, 1000u);
  r.h->count = 5u;
  r.h->tail_idx = 5u;
  dump_ring_finalize(r.h, r.bytes.size());
  EXPECT_EQ(r.h->capacity, 6u);
  // Slot 5 is still inside the trimmed ring, so the tail stays. With six frames below, tail 6
  // would equal the new capacity and becomes 0.
  EXPECT_EQ(r.h->tail_idx, 5u);
  EXPECT_EQ(r.h->data_size, 2u * 1000u + 4u * 100u);
  Ring s(30u, 3u, 100u, 1000u);
  s.h->count = 6u;
  s.h->tail_idx = 6u;
  dump_ring_finalize(s.h, s.bytes.size());
  EXPECT_EQ(s.h->capacity, 6u);
  EXPECT_EQ(s.h->tail_idx, 0u);
  Ring w(6u, 3u, 100u, 1000u);
  w.h->count = 6u;
  // A tail in the middle of a full ring means the oldest frame is not in slot 0, so the capacity
  // has to stay.
  w.h->tail_idx = 2u;  // wrapped
  dump_ring_finalize(w.h, w.bytes.size());
  EXPECT_EQ(w.h->capacity, 6u);
}

TEST_F(DumpBuff, CheckAllocatesAndKeepsFrames) {
  // Tag 17 at level 0: the API-input part alone while the controller's count is 0.
  ASSERT_EQ(kvllite_if4_check_dump_buff(&desc_, 17u, 0u, 1u, 0u, 5u, 0, 0u), 0);
  ASSERT_NE(desc_.buf, nullptr);
  // The last argument, 0 here, gives each slot room for both parts; CapacityRaisedToWholePeriods
  // passes 2 and its slots hold only the first.
  EXPECT_EQ(desc_.size, static_cast<int32_t>(64u + kvllite_if4_handle_get_dump_size(17u, 0u, false) +
                                             kvllite_if4_handle_get_dump_size(17u, 0u, true)));
  EXPECT_EQ(hdr()->dump_header_size, 64u);
  EXPECT_EQ(hdr()->data_size, static_cast<uint32_t>(desc_.size) - 64u);
  EXPECT_EQ(hdr()->cb_ver, KVLLITE_REVISION);
  EXPECT_EQ(hdr()->isp_gen, 3u);
  EXPECT_EQ(hdr()->handle_ver, 2u);
  EXPECT_EQ(hdr()->controller_ver, 17u);
  EXPECT_EQ(hdr()->keyframe_period, 1u);
  EXPECT_EQ(hdr()->keyframe_level, 0u);  // period 0 counts as 1: the dump level
  EXPECT_EQ(hdr()->struct_header_size, 12u);
  // Stores one frame, so that a second check which rewrote the header would show as a count of 0.
  dump_ring_next_slot(hdr(), static_cast<uint64_t>(desc_.size));
  uint8_t* before = desc_.buf;
  kvltest::clear_lines();
  // Same size, other level: buffer, frames and header kept.
  ASSERT_EQ(kvllite_if4_check_dump_buff(&desc_, 17u, 0u, 1u, 0u, 5u, 0, 0u), 0);
  EXPECT_EQ(desc_.buf, before);
  EXPECT_EQ(hdr()->count, 1u);
  EXPECT_TRUE(kvltest::has_line("dump_buff memory unchanged"));
  EXPECT_EQ(kvllite_if4_check_dump_buff(nullptr, 17u, 0u, 1u, 1u, 0u, 0, 0u), -1);
  EXPECT_TRUE(kvltest::has_line("invalid input dump_buff"));
}

TEST_F(DumpBuff, CapacityRaisedToWholePeriods) {
  // 2000 is no multiple of 120: it rounds up to 17 periods, 2040 slots, of which 17 are keyframes
  // sized at level 0 and 2023 are sized at level 3.
  ASSERT_EQ(kvllite_if4_check_dump_buff(&desc_, 17u, 3u, 2000u, 120u, 0u, 0, 2u), 0);
  ASSERT_NE(desc_.buf, nullptr);
  EXPECT_TRUE(kvltest::has_line("capacity increased to 2040"));
  EXPECT_EQ(hdr()->capacity, 2040u);
  const uint64_t unit = kvllite_if4_handle_get_dump_size(17u, 3u, false);
  const uint64_t key = kvllite_if4_handle_get_dump_size(17u, 0u, false);
  EXPECT_EQ(static_cast<uint64_t>(desc_.size), 64u + 17u * key + (2040u - 17u) * unit);
  EXPECT_EQ(hdr()->keyframe_level, 0u);
  EXPECT_EQ(hdr()->dump_level, 3u);
}

TEST_F(DumpBuff, NoBufferForZeroOrOversizedRings) {
  struct Case {
    uint32_t tag, level, capacity;
  };
  // At level 2 a tag 17 frame carries map records of 693,600 and 409,600 bytes, so 2000 slots need
  // over 2,206,400,000 bytes, more than the descriptor's int32_t size can hold.
  const Case cases[] = {{17u, 0u, 0u}, {17u, 0u, 0xFFFFFFFFu}, {17u, 2u, 2000u}, {17u, 1u, 60000u}};
  for (const Case& c : cases) {
    // Each case starts from a live buffer, so the refused size must also free the old one. The
    // call still returns 0; a caller has to look at buf.
    ASSERT_EQ(kvllite_if4_check_dump_buff(&desc_, 17u, 0u, 1u, 1u, 0u, 0, 0u), 0);
    ASSERT_NE(desc_.buf, nullptr);
    kvltest::clear_lines();
    EXPECT_EQ(kvllite_if4_check_dump_buff(&desc_, c.tag, c.level, c.capacity, 1u, c.level, 0, 0u), 0);
    EXPECT_EQ(desc_.buf, nullptr) << c.tag << " " << c.capacity;
    EXPECT_EQ(desc_.size, 0) << c.tag << " " << c.capacity;
    EXPECT_TRUE(kvltest::has_line("Error: size of dump buff is 0")) << c.tag << " " << c.capacity;
    EXPECT_TRUE(kvltest::has_line("Freeing memory of dump buff"));
  }
}

TEST_F(DumpBuff, FrameSizes) {
  EXPECT_EQ(kvllite_if4_handle_get_dump_size(12u, 2u, false), 729236u);
  // The same frame as in KvlLevel0RecordList: 22 records with 21,636 payload bytes and a 12-byte
  // header each, 21,636 + 264.
  EXPECT_EQ(kvllite_if4_api_input_dump_size(17u, 0u), 21900u);
  EXPECT_EQ(kvllite_if4_handle_get_dump_size(17u, 0u, false),
            21900u + kvllite_if4_alg4_dip0_controller_get_dump_size(0u, 0u));
  EXPECT_EQ(kvllite_if4_handle_get_dump_size(17u, 0u, true), kvllite_if4_alg4_dip0_controller_get_dump_size(0u, 1u));
  EXPECT_EQ(kvllite_if4_handle_get_dump_size(3u, 3u, false), 0u);
  EXPECT_EQ(kvllite_if4_handle_get_dump_size(1u, 9u, false), 2484u);
  kvltest::clear_lines();
  EXPECT_EQ(kvllite_if4_handle_get_dump_size(24u, 0u, false), 0u);
  // Two lines, matching the two sizes summed for this part above, API input and controller; the dc
  // part has the controller size alone and logs once.
  EXPECT_EQ(kvltest::count_lines("unrecognized controller tag 24"), 2);
  kvltest::clear_lines();
  EXPECT_EQ(kvllite_if4_handle_get_dump_size(24u, 0u, true), 0u);
  EXPECT_EQ(kvltest::count_lines("unrecognized controller tag 24"), 1);
}

TEST_F(DumpBuff, AllocationFailureLeavesTheDescriptorEmpty) {
  kvllite_dump_fail_next_allocs(1u);
  // A failed allocation is not an error return either: the result is 0 with an empty descriptor.
  EXPECT_EQ(kvllite_if4_check_dump_buff(&desc_, 17u, 0u, 1u, 1u, 0u, 0, 0u), 0);
  EXPECT_EQ(desc_.buf, nullptr);
  EXPECT_EQ(desc_.size, 0);
  EXPECT_TRUE(kvltest::has_line("dump_buff pointer unexpected"));
  // The next check tries again.
  EXPECT_EQ(kvllite_if4_check_dump_buff(&desc_, 17u, 0u, 1u, 1u, 0u, 0, 0u), 0);
  EXPECT_NE(desc_.buf, nullptr);
  // A descriptor that holds a buffer is not allocated into.
  uint8_t* held = desc_.buf;
  kvllite_if4_alloc_dump_buff(&desc_, 128u, 0u, 0u, 17u, 1u, 1u, 64u, 64u);
  EXPECT_EQ(desc_.buf, held);
}

TEST_F(DumpBuff, OneSlotRingAlwaysGivesTheFirstSlot) {
  ASSERT_EQ(kvllite_if4_check_dump_buff(&desc_, 17u, 0u, 1u, 1u, 0u, 0, 0u), 0);
  for (int i = 0; i < 3; ++i) {
    // With capacity 1 the tail wraps to 0 after each frame, so every frame replaces the one before
    // it.
    EXPECT_EQ(dump_ring_next_slot(hdr(), static_cast<uint64_t>(desc_.size)), desc_.buf + 64);
    EXPECT_EQ(hdr()->count, 1u);
    EXPECT_EQ(hdr()->tail_idx, 0u);
  }
}

TEST_F(DumpBuff, OlderFamilyBuffer) {
  kvllite_cmn_t cmn{};
  // A local descriptor that the fixture does not know, hence the delete at the end of the test.
  kvllite_dump_buff_t d{0, nullptr};
  ASSERT_EQ(kvllite_if3_check_dump_buff(&cmn, &d, 0u, 2u, 1u, 0), 0);
  ASSERT_NE(d.buf, nullptr);
  const auto* h = reinterpret_cast<const kvllite_dump_header_t*>(d.buf);
  EXPECT_EQ(static_cast<uint64_t>(d.size), 64u + 771152u + 2u * kvllite_controller_v3_get_dump_size(2u));
  EXPECT_EQ(h->isp_gen, 2u);
  EXPECT_EQ(h->handle_ver, 0u);
  EXPECT_EQ(h->controller_ver, 0u);
  EXPECT_EQ(h->keyframe_period, 1u);
  EXPECT_EQ(h->keyframe_level, 2u);
  EXPECT_EQ(h->unit_size, static_cast<uint32_t>(d.size) - 64u);
  // min_size above the need widens the slot.
  ASSERT_EQ(kvllite_if3_check_dump_buff(&cmn, &d, 1u, 0u, 1u, 100000), 0);
  // min_size counts the whole buffer, header included, so the slot gets 100000 - 64 = 99936 bytes.
  EXPECT_EQ(d.size, 100000);
  EXPECT_EQ(reinterpret_cast<const kvllite_dump_header_t*>(d.buf)->unit_size, 100000u - 64u);
  kvltest::clear_lines();
  ASSERT_EQ(kvllite_if3_check_dump_buff(&cmn, &d, 7u, 0u, 1u, 0), 0);  // 64 bytes: a header only
  EXPECT_TRUE(kvltest::has_line("unrecognized handle tag 7"));
  ASSERT_EQ(kvllite_if3_check_dump_buff(&cmn, &d, 0u, 2u, 0u, 0), 0);  // capacity 0
  EXPECT_EQ(d.buf, nullptr);
  EXPECT_TRUE(kvltest::has_line("Warning: size of dump buff is 0"));
  kvllite_dump_fail_next_allocs(1u);
  ASSERT_EQ(kvllite_if3_check_dump_buff(&cmn, &d, 0u, 2u, 1u, 0), 0);
  EXPECT_EQ(d.buf, nullptr);
  EXPECT_TRUE(kvltest::has_line("Warning: dump_buff malloc failed"));
  kvllite_if3_delete_dump_buff(&cmn, &d);
}

}  // namespace
