// Pointer fields of the preprocessing records that the controllers dump
// (the small luma map, the AI label and confidence maps, the YUV statistics)
// hold addresses of the process that wrote the dump. Restored into a fresh
// controller they keep the live address, and a dumped null means the buffer
// was absent then, so it stays null.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "dump/dump_buff.h"
#include "pipeline/controller_blocks.h"
#include "pipeline/dump_record.h"
#include "pipeline/pass_controllers.h"
#include "pipeline/v3_controller.h"
#include "pipeline/v3_controller_blocks.h"
#include "platform/log.h"

namespace {

template <typename T>
struct Block {
  T* p = static_cast<T*>(std::calloc(1, sizeof(T)));
  ~Block() { std::free(p); }
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

kvllite_dump_header_t level2_header() {
  kvllite_dump_header_t h{};
  h.dump_header_size = 64;
  h.struct_header_size = KVLLITE_DUMP_RECORD_HEADER_BYTES;
  h.dump_level = 2;
  return h;
}

// Addresses that no dump could hold: one set for the writer, one for the reader.
const uint8_t kDumped[4] = {}, kLive[4] = {};
template <typename P>
P dumped(int i) {
  return reinterpret_cast<P>(&kDumped[i]);
}
template <typename P>
P live(int i) {
  return reinterpret_cast<P>(&kLive[i]);
}

// Whether a frame holds a record of the tag: a record the part does not hold
// is not restored, so its live pointers stay whatever the reader held.
bool holds(const uint8_t* frame, const uint8_t* end, uint32_t tag) {
  for (const uint8_t* p = frame; end - p >= 12;) {
    uint32_t h[3];
    std::memcpy(h, p, sizeof h);
    if (h[0] == 0u || static_cast<uint64_t>(end - p) < 12u + h[0]) break;
    if (h[1] == tag) return true;
    p += 12 + h[0];
  }
  return false;
}
constexpr uint32_t kTagStat = 41u, kTagYuv = 42u, kTagAiseg = 43u;

// The pointer fields of one controller's preprocessing records.
struct Ptrs {
  const void* kvlso;
  const void* labelmap;
  const void* cvmap_p;
  const void* yuv_statistic;
};

template <typename C>
void set_dip(C* c, const Ptrs& p) {
  c->stat.kvlso = static_cast<const uint16_t*>(p.kvlso);
  c->aiseg.labelmap = static_cast<const uint8_t*>(p.labelmap);
  c->aiseg.cvmap_p = static_cast<const uint8_t*>(p.cvmap_p);
  c->rec24.yuv_statistic = static_cast<const uint32_t*>(p.yuv_statistic);
}
template <typename C>
Ptrs get_dip(const C* c) {
  return {c->stat.kvlso, c->aiseg.labelmap, c->aiseg.cvmap_p, c->rec24.yuv_statistic};
}

void expect_ptrs(const Ptrs& got, const Ptrs& want, const char* what) {
  EXPECT_EQ(got.kvlso, want.kvlso) << what << " kvlso";
  EXPECT_EQ(got.labelmap, want.labelmap) << what << " labelmap";
  EXPECT_EQ(got.cvmap_p, want.cvmap_p) << what << " cvmap_p";
  EXPECT_EQ(got.yuv_statistic, want.yuv_statistic) << what << " yuv_statistic";
}

// Writer side: dumped addresses, or null (the host gave no buffer). Reader
// side: the controller's live addresses, or null (the replay has none).
struct Case {
  const char* what;
  bool dumped_null;
  bool live_null;
};
const Case kCases[] = {
    {"dumped address, live address", false, false},
    {"dumped null, live address", true, false},
    {"dumped address, no live buffer", false, true},
};

Ptrs writer_ptrs(const Case& c) {
  if (c.dumped_null) return {nullptr, nullptr, nullptr, nullptr};
  return {dumped<const void*>(0), dumped<const void*>(1), dumped<const void*>(2), dumped<const void*>(3)};
}
Ptrs reader_ptrs(const Case& c) {
  if (c.live_null) return {nullptr, nullptr, nullptr, nullptr};
  return {live<const void*>(0), live<const void*>(1), live<const void*>(2), live<const void*>(3)};
}
Ptrs expected(const Case& c) {
  return c.dumped_null || c.live_null ? Ptrs{nullptr, nullptr, nullptr, nullptr} : reader_ptrs(c);
}

// Expected pointers after the restore: the rule where the frame holds the
// record, the reader's own pointers where it does not.
Ptrs expected_in(const Case& c, const uint8_t* frame, const uint8_t* end, bool* all_held) {
  const Ptrs rule = expected(c), kept = reader_ptrs(c);
  const bool stat = holds(frame, end, kTagStat), yuv = holds(frame, end, kTagYuv), ai = holds(frame, end, kTagAiseg);
  *all_held = stat && yuv && ai;
  return {stat ? rule.kvlso : kept.kvlso, ai ? rule.labelmap : kept.labelmap, ai ? rule.cvmap_p : kept.cvmap_p,
          yuv ? rule.yuv_statistic : kept.yuv_statistic};
}

// Returns whether the part held all three records.
template <typename C, typename Write, typename Read>
bool round_trip(const char* controller, uint32_t size, Write write, Read read) {
  bool all_held = true;
  for (const Case& c : kCases) {
    Block<C> src, dst;
    set_dip(src.p, writer_ptrs(c));
    std::vector<uint8_t> frame(size + 64u, 0u);
    uint8_t* end = write(frame.data(), frame.data() + size, src.p);
    EXPECT_NE(end, nullptr) << controller;
    if (end == nullptr) return false;
    set_dip(dst.p, reader_ptrs(c));
    const kvllite_dump_header_t h = level2_header();
    read(frame.data(), &h, dst.p, static_cast<uint32_t>(end - frame.data()));
    SCOPED_TRACE(controller);
    bool held = false;
    expect_ptrs(get_dip(dst.p), expected_in(c, frame.data(), end, &held), c.what);
    all_held = all_held && held;
  }
  return all_held;
}

class DumpLivePointers : public ::testing::Test {
 protected:
  void SetUp() override { kvllite_g_log_level.store(0u); }
  void TearDown() override { kvllite_log_reset(); }
};

TEST_F(DumpLivePointers, Dip0AndDip3PreprocessingRecords) {
  using D0 = kvllite_if4_dip0_controller_t;
  using D3 = kvllite_if4_dip3_controller_t;
  for (uint32_t dc : {0u, 1u}) {
    const bool d0 = round_trip<D0>(
        dc == 0u ? "dip0 main" : "dip0 dc", kvllite_if4_alg4_dip0_controller_get_dump_size(2, dc),
        [dc](uint8_t* pos, const uint8_t* end, D0* c) {
          return kvllite_if4_alg4_dip0_controller_set_dump_data(pos, end, c, 2, dc);
        },
        [](const uint8_t* f, const kvllite_dump_header_t* h, D0* c, uint32_t n) {
          kvllite_if4_alg4_dip0_controller_get_dump_data(f, h, c, n);
        });
    // A level-2 main part holds all three records, so the rule is exercised.
    if (dc == 0u) {
      EXPECT_TRUE(d0);
    }
    const bool d3 = round_trip<D3>(
        dc == 0u ? "dip3 KVL1 main" : "dip3 KVL1 dc",
        kvllite_if4_alg4_dip3_controller_get_dump_size(2, static_cast<int32_t>(KVLLITE_CTRL_TAG_KVL1), dc),
        [dc](uint8_t* pos, const uint8_t* end, D3* c) {
          return kvllite_if4_alg4_dip3_controller_set_dump_data(pos, end, c, 2, dc,
                                                                static_cast<int32_t>(KVLLITE_CTRL_TAG_KVL1));
        },
        [](const uint8_t* f, const kvllite_dump_header_t* h, D3* c, uint32_t n) {
          kvllite_if4_alg4_dip3_controller_get_dump_data(f, h, c, n);
        });
    if (dc == 0u) {
      EXPECT_TRUE(d3);
    }
    round_trip<D3>(
        "dip3 AITM1",
        kvllite_if4_alg4_dip3_controller_get_dump_size(2, static_cast<int32_t>(KVLLITE_CTRL_TAG_AITM1), dc),
        [dc](uint8_t* pos, const uint8_t* end, D3* c) {
          return kvllite_if4_alg4_dip3_controller_set_dump_data(pos, end, c, 2, dc,
                                                                static_cast<int32_t>(KVLLITE_CTRL_TAG_AITM1));
        },
        [](const uint8_t* f, const kvllite_dump_header_t* h, D3* c, uint32_t n) {
          kvllite_if4_alg4_dip3_controller_get_dump_data(f, h, c, n);
        });
  }
}

// dip1 holds a statistics record of its own.
TEST_F(DumpLivePointers, Dip1StatisticsRecord) {
  using D1 = kvllite_if4_dip1_controller_t;
  for (const Case& c : kCases) {
    const Ptrs w = writer_ptrs(c), r = reader_ptrs(c), want = expected(c);
    Block<D1> src, dst;
    src.p->stat.kvlso = static_cast<const uint16_t*>(w.kvlso);
    dst.p->stat.kvlso = static_cast<const uint16_t*>(r.kvlso);
    const uint32_t size = kvllite_if4_alg4_dip1_controller_get_dump_size(2, 0);
    std::vector<uint8_t> frame(size + 64u, 0u);
    uint8_t* end = kvllite_if4_alg4_dip1_controller_set_dump_data(frame.data(), frame.data() + size, src.p, 2, 0);
    ASSERT_NE(end, nullptr);
    const kvllite_dump_header_t h = level2_header();
    kvllite_if4_alg4_dip1_controller_get_dump_data(frame.data(), &h, dst.p, static_cast<uint32_t>(end - frame.data()));
    const bool stat = holds(frame.data(), end, kTagStat);
    EXPECT_TRUE(stat);
    EXPECT_EQ(static_cast<const void*>(dst.p->stat.kvlso), stat ? want.kvlso : r.kvlso) << "dip1 " << c.what;
  }
}

// The older family's controller dumps its statistics record with the map address.
TEST_F(DumpLivePointers, OlderFamilyStatisticsRecord) {
  for (const Case& c : kCases) {
    for (uint32_t index : {0u, 1u}) {
      Block<kvllite_v3_controller_t> src, dst;
      src.p->prepro_out.stat.kvlso = static_cast<const uint16_t*>(writer_ptrs(c).kvlso);
      dst.p->prepro_out.stat.kvlso = static_cast<const uint16_t*>(reader_ptrs(c).kvlso);
      const uint32_t size = kvllite_controller_v3_get_dump_size(2);
      std::vector<uint8_t> frame(size + 64u, 0u);
      uint8_t* end = kvllite_controller_v3_set_dump_data(frame.data(), frame.data() + size, src.p, 2, index);
      ASSERT_NE(end, nullptr);
      kvllite_dump_header_t h = level2_header();
      h.isp_gen = KVLLITE_DUMP_ISP_GEN_IF3;
      kvllite_controller_v3_get_dump_data(nullptr, frame.data(), &h, dst.p, index,
                                          static_cast<uint32_t>(end - frame.data()));
      EXPECT_EQ(static_cast<const void*>(dst.p->prepro_out.stat.kvlso), expected(c).kvlso)
          << "older family copy " << index << ": " << c.what;
    }
  }
}

}  // namespace
