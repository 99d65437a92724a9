// Record writers and the one frame walker: crafted frames, slot ends, the
// older family's index filter and the live-pointer rule.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "pipeline/dump_record.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

// Builds dump frames byte by byte and checks three pieces on them: the writers that lay records
// into a bounded slot, the walk that restores records into a caller's variables, and the
// lower-level walker that hands out one record at a time. A record here is a 12-byte header of
// size, tag and index followed by size payload bytes, with no padding before the next header. The
// restoring walk takes rows that tie a tag to a destination, so the tests compare the destination
// and the returned count. Checks on log text rely on the capture hook set up in the fixture, and
// captured lines pile up until they are cleared.
struct Frame {
  std::vector<uint8_t> bytes;
  // The resize fills header and payload alike, then the memcpy overwrites the first 12 bytes with
  // the header words in host byte order. The address is taken after the resize, which may move the
  // buffer. A size of 3 adds 15 bytes, so the next header can start at an odd offset.
  void rec(uint32_t size, uint32_t tag, uint32_t index, uint8_t fill) {
    const uint32_t h[3] = {size, tag, index};
    const size_t at = bytes.size();
    bytes.resize(at + 12 + size, fill);
    std::memcpy(bytes.data() + at, h, 12);
  }
  uint32_t len() const { return static_cast<uint32_t>(bytes.size()); }
};

kvllite_dump_header_t header12() {
  // The 12 matches the three 32-bit words that rec writes; the walk uses this value to find each
  // payload, so the two must change together.
  kvllite_dump_header_t h{};
  h.struct_header_size = 12u;
  return h;
}

class DumpRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvllite_g_log_level.store(65535u);
    aeutil_g_log_level.store(1u);
    // Clearing last keeps lines logged by an earlier test from satisfying a has_line check in this
    // one.
    kvltest::clear_lines();
  }
  void TearDown() override { kvllite_log_reset(); }
  // This reader accepts a record of any index, and its name is what the walker test later looks
  // for in brackets in the log.
  kvllite_dump_reader_t stage_{"test_reader", KVLLITE_READER_STAGE, KVLLITE_DUMP_ANY_INDEX, false, false};
};

TEST_F(DumpRecord, WritersLayOutRecordsAndStopAtTheSlotEnd) {
  std::vector<uint8_t> slot(64, 0xEE);
  uint8_t* end = slot.data() + slot.size();
  const uint32_t word = 0x01020304u;
  uint8_t* p = huelite_set_dump_struct(slot.data(), end, &word, 4u, 211u, 1u);
  // A 12-byte header plus a 4-byte payload puts the next write position at 16.
  ASSERT_EQ(p, slot.data() + 16);
  uint32_t hdr[4];
  std::memcpy(hdr, slot.data(), 16);
  EXPECT_EQ(hdr[0], 4u);
  EXPECT_EQ(hdr[1], 211u);
  EXPECT_EQ(hdr[2], 1u);
  EXPECT_EQ(hdr[3], word);
  // A null source zero-fills its payload instead of keeping the old bytes.
  p = huelite_set_dump_struct(p, end, nullptr, 8u, 40u, 0u);
  // From offset 16, 12 header bytes and 8 payload bytes end at 36, so the payload lies at 28 to
  // 35, which held 0xEE before the call.
  ASSERT_EQ(p, slot.data() + 36);
  for (int i = 28; i < 36; ++i) EXPECT_EQ(slot[i], 0u);
  EXPECT_TRUE(kvltest::has_line("src ptr null, not writing content"));
  // 28 bytes remain: a 20-byte payload does not fit, and the frame stops.
  uint8_t* stopped = huelite_set_dump_struct(p, end, nullptr, 20u, 41u, 0u);
  // The record would need 12 + 20 = 32 bytes. The writer returns null and leaves byte 36 at 0xEE,
  // so not even the header is started when the whole record does not fit.
  EXPECT_EQ(stopped, nullptr);
  EXPECT_EQ(slot[36], 0xEE);
  // A null position gives null back, so after one record did not fit, later writes in a chain stay
  // stopped without a check between them.
  EXPECT_EQ(huelite_set_dump_struct(nullptr, end, &word, 4u, 1u, 0u), nullptr);
  // The terminator goes where 12 bytes remain, without advancing.
  kvllite_dump_put_terminator(p, end);
  for (int i = 36; i < 48; ++i) EXPECT_EQ(slot[i], 0u);
  kvllite_dump_put_terminator(slot.data() + 60, end);  // 4 bytes left: nothing
  EXPECT_EQ(slot[60], 0xEE);
  // Content records copy at most their size and zero the rest; a negative
  // length copies nothing.
  std::vector<uint8_t> big(100, 0x5A);
  uint8_t* q = kvllite_dump_put_content(slot.data(), end, big.data(), 3, 8u, 214u, 0u);
  // Length 3 into a payload of 8: bytes 12 to 14 come from the source, 15 to 19 are zeroed, and
  // the position moves by the full 12 + 8 whatever the length was.
  EXPECT_EQ(q, slot.data() + 20);
  EXPECT_EQ(slot[14], 0x5A);
  EXPECT_EQ(slot[15], 0u);
  kvllite_dump_put_content(slot.data(), end, big.data(), -5, 8u, 214u, 0u);
  // Byte 12 held 0x5A from the call before, so a zero here shows that the payload was cleared and
  // not merely left alone.
  EXPECT_EQ(slot[12], 0u);
  kvllite_dump_put_content(slot.data(), end, big.data(), 1000, 8u, 214u, 0u);
  // The length 1000 is cut to the payload size of 8, so byte 19 is the last one copied. Without
  // the cut the read would run past the 100-byte source.
  EXPECT_EQ(slot[19], 0x5A);
}

TEST_F(DumpRecord, WalkerOnCraftedFrames) {
  struct Case {
    const char* what;
    void (*build)(Frame&);
    uint32_t header_size;
    // Expected return value of the walk, which counts restored records; a skipped record with an
    // unknown tag adds nothing.
    uint32_t restored;
    uint8_t first_byte;  // of the destination afterwards
  };
  // A zero size ends the walk, so a valid record behind it is not reached. A cut payload restores
  // nothing at all: the 16-byte frame shortened to 14 leaves the destination at 0. Six stray bytes
  // after a full record do no harm, as they cannot hold a header.
  const Case cases[] = {
      {"one record", [](Frame& f) { f.rec(4, 70, 0, 0xAB); }, 12u, 1u, 0xAB},
      {"first size 0", [](Frame& f) { f.rec(0, 70, 0, 0); f.rec(4, 70, 0, 0xAB); }, 12u, 0u, 0x00},
      {"truncated payload", [](Frame& f) { f.rec(4, 70, 0, 0xAB); f.bytes.resize(14); }, 12u, 0u, 0x00},
      {"size 0xFFFFFFF0", [](Frame& f) { f.rec(0, 70, 0, 0); std::memcpy(f.bytes.data(), "\xF0\xFF\xFF\xFF", 4); },
       12u, 0u, 0x00},
      {"header size 0", [](Frame& f) { f.rec(4, 70, 0, 0xAB); }, 0u, 0u, 0x00},
      {"header size 5", [](Frame& f) { f.rec(4, 70, 0, 0xAB); }, 5u, 0u, 0x00},
      {"unknown tag then ours", [](Frame& f) { f.rec(3, 99, 0, 1); f.rec(4, 70, 0, 0xCD); }, 12u, 1u, 0xCD},
      {"header cut at the end", [](Frame& f) { f.rec(4, 70, 0, 0xAB); f.bytes.resize(f.bytes.size() + 6, 0x7); },
       12u, 1u, 0xAB},
  };
  for (const Case& c : cases) {
    Frame f;
    c.build(f);
    // Reset for each case, so an expected first byte of 0 proves that nothing was written.
    uint32_t dst = 0u;
    const kvllite_dump_row_t row = kvllite_dump_row(70u, &dst, sizeof(dst));
    kvllite_dump_header_t h = header12();
    h.struct_header_size = c.header_size;
    EXPECT_EQ(kvllite_dump_walk(&stage_, f.bytes.data(), &h, f.len(), &row, 1), c.restored) << c.what;
    EXPECT_EQ(dst & 0xFFu, c.first_byte) << c.what;
  }
  EXPECT_TRUE(kvltest::has_line("[test_reader]"));
  EXPECT_TRUE(kvltest::has_line("type_tag unrecognized by worker"));
  // A frame length of 0 and a null header read nothing.
  Frame f;
  f.rec(4, 70, 0, 0xAB);
  uint32_t dst = 0u;
  const kvllite_dump_row_t row = kvllite_dump_row(70u, &dst, sizeof(dst));
  kvllite_dump_header_t h = header12();
  EXPECT_EQ(kvllite_dump_walk(&stage_, f.bytes.data(), &h, 0u, &row, 1), 0u);
  EXPECT_EQ(kvllite_dump_walk(&stage_, f.bytes.data(), nullptr, f.len(), &row, 1), 0u);
  // The two calls above share this destination, so one check covers both.
  EXPECT_EQ(dst, 0u);
}

TEST_F(DumpRecord, SizesAndCopies) {
  // Shorter record: its bytes only; longer: the rest skipped.
  Frame f;
  f.rec(2, 70, 0, 0x11);
  f.rec(12, 71, 0, 0x22);
  uint32_t a = 0xFFFFFFFFu;
  uint32_t b = 0u;
  const kvllite_dump_row_t rows[] = {kvllite_dump_row(70u, &a, 4u), kvllite_dump_row(71u, &b, 4u)};
  kvllite_dump_header_t h = header12();
  // The first record takes 12 + 2 bytes, so the second header starts at offset 14 and has to be
  // read without assuming alignment.
  EXPECT_EQ(kvllite_dump_walk(&stage_, f.bytes.data(), &h, f.len(), rows, 2), 2u);
  // Two bytes of 0x11 land in the low half on a little-endian host, and the upper half keeps its
  // old 0xFFFF; the destination is not cleared first.
  EXPECT_EQ(a, 0xFFFF1111u);
  EXPECT_EQ(b, 0x22222222u);
}

TEST_F(DumpRecord, KindsHeldTwiceAndTheOlderIndexFilter) {
  Frame f;
  f.rec(4, 92, 0, 0x10);
  f.rec(4, 92, 1, 0x20);
  f.rec(4, 92, 5, 0x50);
  uint32_t fg = 0u, bg = 0u;
  // The last argument picks which copy a row stands for, so one tag can feed two destinations.
  const kvllite_dump_row_t rows[] = {kvllite_dump_row(92u, &fg, 4u, 0), kvllite_dump_row(92u, &bg, 4u, 1)};
  kvllite_dump_header_t h = header12();
  // All three records count although there are two rows: index 1 fills the second copy and index 5
  // then overwrites it, so the later record wins.
  EXPECT_EQ(kvllite_dump_walk(&stage_, f.bytes.data(), &h, f.len(), rows, 2), 3u);
  EXPECT_EQ(fg, 0x10101010u);
  EXPECT_EQ(bg, 0x50505050u);  // any index but 0 fills the second copy

  // Older family: only the asked index; the others are skipped silently.
  uint32_t one = 0u;
  const kvllite_dump_row_t older = kvllite_dump_row(92u, &one, 4u);
  // A fixed index in place of KVLLITE_DUMP_ANY_INDEX turns the filter on, so one of the three
  // records is restored.
  kvllite_dump_reader_t r{"older_reader", KVLLITE_READER_STAGE, 1, false, false};
  kvltest::clear_lines();
  EXPECT_EQ(kvllite_dump_walk(&r, f.bytes.data(), &h, f.len(), &older, 1), 1u);
  EXPECT_EQ(one, 0x20202020u);
  EXPECT_FALSE(kvltest::has_line("unrecognized"));
  r.index = 0;
  EXPECT_EQ(kvllite_dump_walk(&r, f.bytes.data(), &h, f.len(), &older, 1), 1u);
  EXPECT_EQ(one, 0x10101010u);
}

TEST_F(DumpRecord, LivePointersKeptDumpedNullRestored) {
  struct Rec {
    uint32_t word;
    uint32_t pad;
    const void* live;
    const void* gone;
  };
  int target = 0;
  // The address 0x1234 is never dereferenced; it stands for a pointer from the dumping process,
  // where just null or not null carries meaning.
  Rec dumped{7u, 0u, reinterpret_cast<const void*>(0x1234), nullptr};
  Frame f;
  f.rec(sizeof(Rec), 41, 0, 0);
  std::memcpy(f.bytes.data() + 12, &dumped, sizeof(Rec));
  Rec dst{0u, 0u, &target, &target};
  const uint32_t ptrs[] = {offsetof(Rec, live), offsetof(Rec, gone)};
  const kvllite_dump_row_t row = kvllite_dump_row_ptrs(41u, &dst, sizeof(dst), ptrs, 2);
  kvllite_dump_header_t h = header12();
  kvllite_dump_reader_t c{"ctrl_reader", KVLLITE_READER_CONTROLLER, KVLLITE_DUMP_ANY_INDEX, false, false};
  EXPECT_EQ(kvllite_dump_walk(&c, f.bytes.data(), &h, f.len(), &row, 1), 1u);
  EXPECT_EQ(dst.word, 7u);
  EXPECT_EQ(dst.live, &target);  // the live buffer, not the dumped address
  EXPECT_EQ(dst.gone, nullptr);  // absent when dumped
  // A record that ends inside a pointer field leaves the live pointer whole.
  Frame g;
  // With 8-byte pointers live sits at offset 8, so the payload is 11 bytes: both words and three
  // bytes of the pointer. Copying those three would leave a mix of old and new address bytes.
  g.rec(offsetof(Rec, live) + 3, 41, 0, 0x7F);
  Rec cut{0u, 0u, &target, &target};
  const kvllite_dump_row_t row2 = kvllite_dump_row_ptrs(41u, &cut, sizeof(cut), ptrs, 2);
  EXPECT_EQ(kvllite_dump_walk(&c, g.bytes.data(), &h, g.len(), &row2, 1), 1u);
  EXPECT_EQ(cut.word, 0x7F7F7F7Fu);
  EXPECT_EQ(cut.live, &target);
  EXPECT_EQ(cut.gone, &target);
}

TEST_F(DumpRecord, TagRangesAndLevelRules) {
  EXPECT_EQ(kvllite_dump_tag_owner(9u), KVLLITE_TAG_OWNER_API_INPUT);
  EXPECT_EQ(kvllite_dump_tag_owner(211u), KVLLITE_TAG_OWNER_FLOW_INFO);
  EXPECT_EQ(kvllite_dump_tag_owner(213u), KVLLITE_TAG_OWNER_CTRL_PREV);
  EXPECT_EQ(kvllite_dump_tag_owner(85u), KVLLITE_TAG_OWNER_WORKER_DC);
  EXPECT_EQ(kvllite_dump_tag_owner(102u), KVLLITE_TAG_OWNER_NONE);
  // Owners are not one run per kind: 9 and 262 both belong to the API input, while 211 and 213
  // between them do not.
  EXPECT_EQ(kvllite_dump_tag_owner(262u), KVLLITE_TAG_OWNER_API_INPUT);
  EXPECT_TRUE(kvllite_stage_dump_rule(0).dc_all);
  EXPECT_FALSE(kvllite_stage_dump_rule(1).main_all);
  EXPECT_TRUE(kvllite_stage_dump_rule(2).main_all);
  EXPECT_FALSE(kvllite_stage_dump_rule(3).dc_all);
  EXPECT_TRUE(kvllite_stage_dump_rule(5).dc_cg_only);
  // A level far outside the table must be accepted and leaves this flag off.
  EXPECT_FALSE(kvllite_stage_dump_rule(99).dc_cg_only);
  EXPECT_TRUE(kvllite_v3_dump_small(1));
  EXPECT_FALSE(kvllite_v3_dump_full(1));
  EXPECT_FALSE(kvllite_v3_dump_small(3));
}

}  // namespace

namespace {

// The walker's end of a crafted frame: records handed out and how it ended.
struct WalkCase {
  const char* what;
  std::vector<uint8_t> frame;
  uint32_t header_size;
  size_t records;
  kvllite_dump_walk_end_t end;
  // Kept apart from end, because a zero size gives the same end with or without a stray tag but is
  // clean just without one.
  bool clean;
};

std::vector<uint8_t> frame_of(std::initializer_list<std::array<uint32_t, 3>> headers, size_t tail_zeros = 0,
                              std::vector<uint8_t> tail = {}) {
  Frame f;
  for (const auto& h : headers) f.rec(h[0], h[1], h[2], 0x11);
  // The zeros go in before the raw tail, so a case can use either one or both in that order.
  f.bytes.resize(f.bytes.size() + tail_zeros, 0u);
  f.bytes.insert(f.bytes.end(), tail.begin(), tail.end());
  return f.bytes;
}

TEST(DumpWalker, EndsAreTold) {
  std::vector<uint8_t> cut = frame_of({{8u, 40u, 0u}, {100u, 41u, 0u}});
  cut.resize(cut.size() - 1u);  // the second payload passes the end by one byte
  // The size word is 0xFFFFFFF4; adding the 12-byte header in 32 bits gives 0, which would look
  // like a record that fits.
  std::vector<uint8_t> wrap = frame_of({{8u, 40u, 0u}}, 0, {0xF4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
  const WalkCase cases[] = {
      {"exact end", frame_of({{8u, 40u, 0u}, {4u, 41u, 1u}}), 12u, 2u, KVLLITE_WALK_END_EXACT, true},
      {"zero terminator", frame_of({{8u, 40u, 0u}}, 30), 12u, 1u, KVLLITE_WALK_END_ZERO, true},
      {"zero size, stray tag", frame_of({{8u, 40u, 0u}}, 0, {0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}), 12u, 1u,
       KVLLITE_WALK_END_ZERO, false},
      {"slack below a header", frame_of({{8u, 40u, 0u}}, 0, {1, 2, 3, 4, 5}), 12u, 1u, KVLLITE_WALK_END_SLACK, true},
      {"cut payload", cut, 12u, 1u, KVLLITE_WALK_END_CUT, false},
      {"size word 0xfffffff4 does not wrap", wrap, 12u, 1u, KVLLITE_WALK_END_CUT, false},
      {"header below 12 bytes", frame_of({{8u, 40u, 0u}}), 8u, 0u, KVLLITE_WALK_END_BAD_HEADER, false},
      {"empty frame", {}, 12u, 0u, KVLLITE_WALK_END_EXACT, true},
  };
  for (const WalkCase& c : cases) {
    // An empty vector may return a null data pointer, so the empty case passes a valid address
    // with length 0.
    const uint8_t* p = c.frame.empty() ? reinterpret_cast<const uint8_t*>("") : c.frame.data();
    kvllite_dump_walker_t w = kvllite_dump_walker(p, c.frame.size(), c.header_size);
    kvllite_dump_record_view_t r;
    size_t n = 0;
    // 64 bits wide, so the sum of offset, header and payload cannot wrap before it is compared
    // with the frame size.
    uint64_t last_end = 0;
    while (kvllite_dump_walker_next(&w, &r)) {
      ++n;
      EXPECT_EQ(r.payload, r.at + c.header_size) << c.what;
      last_end = r.offset + c.header_size + r.data_size;
      EXPECT_LE(last_end, c.frame.size()) << c.what;
    }
    EXPECT_EQ(n, c.records) << c.what;
    // The end reason is read after next has returned false, since that call is what settles it.
    EXPECT_EQ(w.end, c.end) << c.what;
    EXPECT_EQ(kvllite_dump_walk_clean(&w), c.clean) << c.what;
    EXPECT_FALSE(kvllite_dump_walker_next(&w, &r)) << c.what;  // an ended walk stays ended
  }
}

TEST(DumpWalker, RestoreCopiesBySignedLengthAndKeepsLivePointers) {
  struct Dst {
    uint32_t a;
    uint32_t pad;
    void* p;
    void* q;
  };
  int live_p = 0, live_q = 0, dumped = 0;
  Dst src{7u, 8u, &dumped, nullptr};
  Dst dst{1u, 2u, &live_p, &live_q};
  const uint32_t ptrs[] = {offsetof(Dst, p), offsetof(Dst, q)};
  uint8_t payload[sizeof(Dst)];
  std::memcpy(payload, &src, sizeof src);
  // A size word of 2^31 and above reads as negative: nothing is copied.
  kvllite_dump_restore(&dst, sizeof dst, payload, 0x80000000u, ptrs, 2u);
  // Read as unsigned, the size would be larger than the destination, and a plain clamp would copy
  // the whole record and change this 1 to 7.
  EXPECT_EQ(dst.a, 1u);
  EXPECT_EQ(dst.p, &live_p);
  // The whole record: values copied, a dumped address gives the live one back,
  // a dumped null makes the field null.
  kvllite_dump_restore(&dst, sizeof dst, payload, sizeof(Dst), ptrs, 2u);
  EXPECT_EQ(dst.a, 7u);
  EXPECT_EQ(dst.p, &live_p);
  EXPECT_EQ(dst.q, nullptr);
  // A record ending inside a pointer field holds no whole pointer: the live one stays.
  dst = {1u, 2u, &live_p, &live_q};
  kvllite_dump_restore(&dst, sizeof dst, payload, offsetof(Dst, p) + 3u, ptrs, 2u);
  EXPECT_EQ(dst.a, 7u);
  EXPECT_EQ(dst.p, &live_p);
  // This field lies wholly past the payload, so it stays live as well, even though the dumped
  // value was null.
  EXPECT_EQ(dst.q, &live_q);
}

}  // namespace
