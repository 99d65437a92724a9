// Older-family KVL and TCY calcs through their exported calls: the dump
// frame of inputs, outputs and both controllers, the automated-test lines,
// and the controller bookkeeping a calc leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/cmn.h"
#include "dump/dump_buff.h"
#include "frame/if3_blocks.h"
#include "kvl_lite_if3.h"
#include "pipeline/v3_controller.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

// Holds one library block in raw memory of the size and alignment the size query reports, filled
// with a chosen byte. The destructor reads the dump descriptor out of that memory, so by then a
// block must either have been through init or have been filled with 0. With a 0xA5 fill and no
// init, the release would be handed a garbage pointer.
template <typename Block>
struct HostBlock {
  HostBlock(uint32_t (*size_query)(kvllite_alloc_size_t*), unsigned char fill) {
    kvllite_alloc_size_t sz{};
    EXPECT_EQ(size_query(&sz), 0u);
    size = sz.size;
    alignment = sz.alignment;
    mem = ::operator new(size, std::align_val_t{alignment});
    std::memset(mem, fill, size);
  }
  // The host's uninit releases the block's dump buffer before it frees the block.
  ~HostBlock() {
    kvllite_if4_delete_dump_buff(&get()->dump_buff);
    ::operator delete(mem, std::align_val_t{alignment});
  }
  Block* get() { return static_cast<Block*>(mem); }
  Block* operator->() { return get(); }
  void* mem = nullptr;
  size_t size = 0;
  size_t alignment = 1;
};

// One record as found in a dump frame. The size counts the payload without its 12-byte header. The
// payload points into the walked buffer, so a Rec is good just until the next calc rewrites that
// buffer or the block goes away.
struct Rec {
  uint32_t size, tag, index;
  const uint8_t* payload;
};

// Splits a frame into records by hopping from header to header: a payload size of 20 moves the
// cursor on by 32 bytes. A size word of 0 ends the walk, which is how the unused tail of a buffer
// is told from records.
std::vector<Rec> walk(const uint8_t* p, const uint8_t* end) {
  std::vector<Rec> out;
  while (end - p >= 12) {
    uint32_t h[3];
    // Copied out instead of read through a cast, because a payload whose size is not a multiple of
    // four leaves the next header unaligned.
    std::memcpy(h, p, 12);
    if (h[0] == 0u || static_cast<uint64_t>(end - p) < 12u + h[0]) break;
    out.push_back({h[0], h[1], h[2], p + 12});
    p += 12 + h[0];
  }
  return out;
}

// Adds up records from index from up to but not including to, 12 header bytes apiece, so the
// result compares directly with the library's dump sizes, which count headers too. Payloads of 20
// and 36 bytes give 32 + 48 = 80, and an empty range gives 0.
uint64_t bytes_with_headers(const std::vector<Rec>& recs, size_t from, size_t to) {
  uint64_t t = 0;
  for (size_t i = from; i < to; ++i) t += 12u + recs[i].size;
  return t;
}

// Gives the tests one init argument and one set of pipes. The inputs built by kvl_in and tcy_in
// point at these members, which is fine because the fixture outlives every calc in a test body.
// Log state and properties are shared by the whole process, hence the resets on both sides of a
// test.
class If3Calc : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvltest::clear_lines();
    kvltest::clear_props();
    // Init reads its log level from this property. Without it the gated lines that several tests
    // search for could be switched off again by the init itself.
    kvltest::set_prop("vendor.debug.kvl.log.level", "65535");
    tuning_.assign(KVLLITE_IF3_TUNING_WORDS, 7);
    init_ = {};
    init_.cam_id = 3;
    init_.platform = "v6";
    init_.print = kvltest::capture_msg_print;
    init_.print_logE = kvltest::capture_msg_print;
    init_.print_logPLU = kvltest::capture_msg_print;
    init_.get_prop = kvltest::test_get_prop;
    init_.set_prop = kvltest::test_set_prop;
    // Takes the address of the tuning words, so tuning_ must already have its final size here and
    // must not be resized afterwards.
    init_.tuning = {tuning_.data(), KVLLITE_IF3_TUNING_WORDS, 1};
    ltm_.anchor_tone[0] = 400;
    ltm_.anchor_tone[1] = 1200;
    ltm_.anchor_tone[2] = 2800;
    ae_.tone_lnr[1] = 900;
  }
  void TearDown() override {
    // DumpDescriptorAcrossCalls arms an allocation failure. If a test stops before the failure is
    // used up, it must not hit the next test's buffer.
    kvllite_dump_fail_next_allocs(0u);
    kvltest::clear_props();
    kvllite_log_reset();
  }
  // Builds a calc input that is zero wherever it is not set here: raw type 0, no statistics and no
  // mock flag. The request number runs 40 ahead of the frame number, so frame 1 is request 41, and
  // the two cannot be mistaken for each other in a check.
  kvllite_if3_kvl_in_t kvl_in(int32_t frame, int32_t dump) {
    kvllite_if3_kvl_in_t in{};
    in.tuning = init_.tuning;
    in.flow.req_num = 40 + frame;
    in.flow.kvl_frame_no = frame;
    in.flow.dump_enable = dump;
    in.ae_pipe = {&ae_, static_cast<int32_t>(sizeof(ae_)), 0};
    in.ltm_pipe = {&ltm_, static_cast<int32_t>(sizeof(ltm_)), 0};
    in.crop.w[KVLLITE_IF3_CROP_KVL_WIDTH] = 1920;
    return in;
  }
  // The TCY counterpart of kvl_in, with the same pipes and the same request numbering. It sets no
  // crop or statistics, and TcyCallLeavesNoStackAddress checks how the controller copes with that.
  kvllite_if3_tcy_in_t tcy_in(int32_t frame, int32_t dump) {
    kvllite_if3_tcy_in_t in{};
    in.tuning = init_.tuning;
    in.flow.req_num = 40 + frame;
    in.flow.kvl_frame_no = frame;
    in.flow.dump_enable = dump;
    in.ae_pipe = {&ae_, static_cast<int32_t>(sizeof(ae_)), 0};
    in.ltm_pipe = {&ltm_, static_cast<int32_t>(sizeof(ltm_)), 0};
    return in;
  }
  // Records begin 64 bytes into the buffer, behind the dump header. The same 64 is the first term
  // of the total size in DumpDescriptorAcrossCalls.
  static const uint8_t* slot(const kvllite_dump_buff_t& d) { return d.buf + 64; }
  // The size counts from the start of the buffer, header included, so the end is taken from buf
  // and not from the slot.
  static const uint8_t* buf_end(const kvllite_dump_buff_t& d) { return d.buf + d.size; }

  std::vector<int32_t> tuning_;
  kvllite_if3_init_in_t init_{};
  kvllite_ae_pipe_t ae_{};
  kvllite_ltm_pipe_t ltm_{};
};

// Pins the controller sizes as sums of their stages. Level 0 gives 96 + 31188 + 48 = 31332 bytes.
// At level 2 the KVL and TCY sums differ just in the last term, 14420 against 228, for totals of
// 393008 and 378816. The levels tried above 2 have size 0.
TEST_F(If3Calc, ControllerDumpSizes) {
  EXPECT_EQ(kvllite_algorithm_v3_get_dump_size(0), 31188u);
  EXPECT_EQ(kvllite_algorithm_v3_get_dump_size(1), 31188u);
  EXPECT_EQ(kvllite_algorithm_v3_get_dump_size(2), 240880u);
  EXPECT_EQ(kvllite_algorithm_v3_get_dump_size(3), 0u);
  EXPECT_EQ(kvllite_controller_v3_get_dump_size(0), 96u + 31188u + 48u);
  EXPECT_EQ(kvllite_controller_v3_get_dump_size(2), 136912u + 796u + 240880u + 14420u);
  EXPECT_EQ(kvllite_controller_v3_tcy_get_dump_size(2), 136912u + 796u + 240880u + 228u);
  EXPECT_EQ(kvllite_controller_v3_tcy_get_dump_size(5), 0u);
}

// One frame per level: the calc's own records in table order, then both
// controllers (index 0, then index 1), each block of the expected size.
TEST_F(If3Calc, DumpFrameRecordsPerLevel) {
  // One expected frame: own is the byte count of the calc's own records with their headers, and
  // tags is their order in the frame.
  struct Case {
    bool tcy;
    uint32_t level;
    uint64_t own;
    std::vector<uint32_t> tags;
  };
  // Within a kind, the tag list of a level starts with the whole list of the level below it, so a
  // tag added to a low level has to be added to the higher rows too. For KVL level 0, the 8608
  // bytes are 8 headers of 12 and 8512 bytes of payload.
  const std::vector<Case> cases = {
      {false, 0u, 8608u, {2, 9, 10, 3, 11, 13, 14, 16}},
      {false, 1u, 44816u, {2, 9, 10, 3, 11, 13, 14, 16, 17, 18, 19, 192}},
      {false, 2u, 771152u, {2, 9, 10, 3, 11, 13, 14, 16, 17, 18, 19, 192, 20, 193, 23, 34, 31}},
      {true, 0u, 8416u, {2, 9, 10, 13, 14, 16}},
      {true, 1u, 41196u, {2, 9, 10, 13, 14, 16, 192}},
      {true, 2u, 42596u, {2, 9, 10, 13, 14, 16, 192, 193, 23, 25, 34}},
  };
  for (const Case& c : cases) {
    const kvllite_dump_buff_t* d = nullptr;
    // Both kinds of block exist in each round although one of them is not initialised. The 0 fill
    // gives the idle block an empty dump descriptor for its destructor to look at.
    HostBlock<kvllite_if3_kvl_data_t> kb(kvl_lite_GetAllocateSizeKVL, 0);
    HostBlock<kvllite_if3_tcy_data_t> tb(kvl_lite_GetAllocateSizeTCY, 0);
    auto kout = std::make_unique<kvllite_if3_kvl_out_t>();
    auto tout = std::make_unique<kvllite_if3_tcy_out_t>();
    kvllite_if3_kvl_in_t kin = kvl_in(1, 1);
    kvllite_if3_tcy_in_t tin = tcy_in(1, 1);
    // A failed ASSERT_EQ leaves the lambda and not the test body, so the loop goes on after a
    // failed calc. The null check on the buffer after the first run is what protects the header
    // write that follows it.
    auto run = [&] {
      if (c.tcy) {
        ASSERT_EQ(kvl_lite_CalcTCY(tb.get(), &tin, tout.get()), 0u);
      } else {
        ASSERT_EQ(kvl_lite_CalcKVL(kb.get(), &kin, kout.get()), 0u);
      }
    };
    if (c.tcy) {
      ASSERT_EQ(kvl_lite_InitTCY(tb.get(), &init_), 0u);
      d = &tb->dump_buff;
    } else {
      ASSERT_EQ(kvl_lite_InitKVL(kb.get(), &init_), 0u);
      d = &kb->dump_buff;
    }
    // The first run is needed to allocate the buffer, since before it there is no header in which
    // to set the level. The second run then writes the frame that is examined.
    run();
    ASSERT_NE(d->buf, nullptr);
    // A buffer of the same size keeps its header: a lower level shows the
    // records of that level in the same slot.
    reinterpret_cast<kvllite_dump_header_t*>(d->buf)->dump_level = c.level;
    run();
    // The first run has already put a frame in this slot. The byte counts below therefore also
    // show that nothing left over from it is read behind a shorter second frame.
    const std::vector<Rec> recs = walk(slot(*d), buf_end(*d));
    // Has to stop the test when it fails, because the loop below indexes recs by the length of the
    // tag list.
    ASSERT_GE(recs.size(), c.tags.size());
    for (size_t i = 0; i < c.tags.size(); ++i) {
      EXPECT_EQ(recs[i].tag, c.tags[i]) << c.tcy << " " << c.level << " " << i;
      EXPECT_EQ(recs[i].index, 0u);
    }
    EXPECT_EQ(bytes_with_headers(recs, 0, c.tags.size()), c.own) << c.tcy << " " << c.level;
    const uint64_t ctrl =
        c.tcy ? kvllite_controller_v3_tcy_get_dump_size(c.level) : kvllite_controller_v3_get_dump_size(c.level);
    size_t i = c.tags.size();
    // The calc's own records carry index 0 and so does the first controller, so the search for the
    // first index 1 record starts behind the own records. What lies between is controller 0, and
    // the rest is controller 1.
    size_t first1 = i;
    while (first1 < recs.size() && recs[first1].index == 0u) ++first1;
    // Both controllers must fill exactly their reported size, for example 31332 bytes apiece in
    // the KVL level 0 frame.
    EXPECT_EQ(bytes_with_headers(recs, i, first1), ctrl);
    EXPECT_EQ(bytes_with_headers(recs, first1, recs.size()), ctrl);
    for (size_t k = first1; k < recs.size(); ++k) EXPECT_EQ(recs[k].index, 1u);
    // A controller's block opens with tag 35 at level 2 and with tag 195 at levels 0 and 1. Here i
    // still marks the first record of controller 0.
    EXPECT_EQ(recs[i].tag, c.level == 2u ? 35u : 195u);
  }
}

// Level 3 is one past the highest level that has a size. The calc must still succeed, and the slot
// must start with a zero size word even though the first calc had written records there.
TEST_F(If3Calc, LevelThreeWritesNothing) {
  HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL, 0);
  ASSERT_EQ(kvl_lite_InitKVL(b.get(), &init_), 0u);
  auto out = std::make_unique<kvllite_if3_kvl_out_t>();
  kvllite_if3_kvl_in_t in = kvl_in(0, 1);
  ASSERT_EQ(kvl_lite_CalcKVL(b.get(), &in, out.get()), 0u);
  reinterpret_cast<kvllite_dump_header_t*>(b->dump_buff.buf)->dump_level = 3u;
  ASSERT_EQ(kvl_lite_CalcKVL(b.get(), &in, out.get()), 0u);
  EXPECT_TRUE(walk(slot(b->dump_buff), buf_end(b->dump_buff)).empty());
}

// The two controllers get different patterns, so a reader asked for index 1 that picked up the
// records of index 0 would show 0x11 or 0x1111 in the restored copy.
TEST_F(If3Calc, IndexedReadersRestoreTheirCopyOnly) {
  HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL, 0);
  ASSERT_EQ(kvl_lite_InitKVL(b.get(), &init_), 0u);
  std::memset(&b->ctrl[0].alg_out.kc_tpf, 0x11, sizeof(b->ctrl[0].alg_out.kc_tpf));
  std::memset(&b->ctrl[1].alg_out.kc_tpf, 0x22, sizeof(b->ctrl[1].alg_out.kc_tpf));
  b->ctrl[0].prepro.ae[1] = 0x1111u;
  b->ctrl[1].prepro.ae[1] = 0x2222u;
  b->ctrl[0].work.cae_dc.reserved0 = 0x33u;
  b->ctrl[1].work.cae_dc.reserved0 = 0x44u;
  b->ctrl[1].postpro.spline[1] = 0x55u;
  // One MiB is enough for two level 2 KVL controllers, which take 2 x 393008 = 786016 bytes.
  std::vector<uint8_t> frame(1u << 20);
  uint8_t* end = frame.data() + frame.size();
  uint8_t* p = kvllite_controller_v3_set_dump_data(frame.data(), end, &b->ctrl[0], 2u, 0u);
  // The writer returns the position behind its last byte, so passing that back in lays the second
  // controller directly after the first.
  p = kvllite_controller_v3_set_dump_data(p, end, &b->ctrl[1], 2u, 1u);
  ASSERT_NE(p, nullptr);
  kvllite_dump_header_t hdr{};
  hdr.struct_header_size = 12u;
  // The target is a separate, freshly initialised controller with its own common record, so the
  // values found in it later can come just from the frame.
  auto fresh = std::make_unique<kvllite_v3_controller_t>();
  kvllite_cmn_t cmn{};
  kvllite_init_control_v3(&cmn, fresh.get());
  kvllite_g_log_level.store(65535u);
  kvltest::clear_lines();
  // The last argument is the number of bytes written, not the size of the vector, which keeps the
  // reader inside the records.
  kvllite_controller_v3_get_dump_data(nullptr, frame.data(), &hdr, fresh.get(), 1u,
                                      static_cast<uint32_t>(p - frame.data()));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&fresh->alg_out.kc_tpf)[0], 0x22);
  EXPECT_EQ(fresh->prepro.ae[1], 0x2222u);
  EXPECT_EQ(fresh->work.cae_dc.reserved0, 0x44u);
  EXPECT_EQ(fresh->postpro.spline[1], 0x55u);
  EXPECT_TRUE(kvltest::has_line("struct_header_size 12"));

  // The local statistics come back with their APLs as 12-bit codes.
  b->ctrl[1].alg_out.cae_stat.FG_global_splitted_apl = std::numeric_limits<int32_t>::min();
  b->ctrl[1].alg_out.cae_stat.fg_splitted_apl[5] = 70000;
  b->ctrl[1].alg_out.cae_stat.bg_splitted_apl[0] = 1234;
  // Overwrites the frame from its start with controller 1 alone. The shorter length passed to the
  // reader keeps it off the bytes of the earlier, longer frame.
  p = kvllite_controller_v3_set_dump_data(frame.data(), end, &b->ctrl[1], 2u, 1u);
  ASSERT_NE(p, nullptr);
  kvllite_controller_v3_get_dump_data(nullptr, frame.data(), &hdr, fresh.get(), 1u,
                                      static_cast<uint32_t>(p - frame.data()));
  // Values outside 0 to 4095 are clamped at the nearer end: the lowest int32 becomes 0 and 70000
  // becomes 4095, while 1234 comes back as it was.
  EXPECT_EQ(fresh->alg_out.cae_stat.FG_global_splitted_apl, 0);
  EXPECT_EQ(fresh->alg_out.cae_stat.fg_splitted_apl[5], 4095);
  EXPECT_EQ(fresh->alg_out.cae_stat.bg_splitted_apl[0], 1234);

  // The TCY records in a frame are reported by the KVL reader, and the KVL
  // records by the TCY reader.
  b->ctrl[0].postpro.kvl.reg_word = 7u;
  p = kvllite_controller_v3_tcy_set_dump_data(frame.data(), end, &b->ctrl[0], 2u, 0u);
  kvltest::clear_lines();
  kvllite_postproc_v3_get_dump_data(nullptr, frame.data(), &hdr, &fresh->postpro, 0u,
                                    static_cast<uint32_t>(p - frame.data()));
  EXPECT_TRUE(kvltest::has_line("type_tag 202 index_tag 0"));
  EXPECT_TRUE(kvltest::has_line("[kvllite_postproc_v3_get_dump_data]"));
  p = kvllite_controller_v3_set_dump_data(frame.data(), end, &b->ctrl[0], 2u, 0u);
  kvltest::clear_lines();
  kvllite_postproc_v3_tcy_get_dump_data(nullptr, frame.data(), &hdr, &fresh->postpro, 0u,
                                        static_cast<uint32_t>(p - frame.data()));
  EXPECT_GE(kvltest::count_lines("type_tag unrecognized by worker"), 2);
  // A level-1 frame restores the second words only.
  fresh->prepro.ae[0] = 0xABu;
  // The 0xAB set just above is a marker in a word this frame does not carry. It has to survive the
  // read.
  p = kvllite_preproc_v3_set_dump_data(frame.data(), end, &b->ctrl[1].prepro, 1u, 1u);
  EXPECT_EQ(p - frame.data(), 96);
  kvllite_preproc_v3_get_dump_data(nullptr, frame.data(), &hdr, &fresh->prepro, 1u, 96u);
  EXPECT_EQ(fresh->prepro.ae[0], 0xABu);
}

// The host's declared sizes are wrong in three ways: an AE pipe longer than its structure, a
// negative LTM size, and a map of 2^30 by 2^30 entries, whose product would wrap to 0 in 32 bits.
// The dump must copy bounded amounts and the calc must still succeed.
TEST_F(If3Calc, HostSizesAreBounded) {
  HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL, 0);
  ASSERT_EQ(kvl_lite_InitKVL(b.get(), &init_), 0u);
  auto out = std::make_unique<kvllite_if3_kvl_out_t>();
  std::vector<uint8_t> big_ae(5000, 0x61);
  std::memcpy(big_ae.data(), &ae_, sizeof(ae_) < 5000 ? sizeof(ae_) : 5000);
  // Exactly as large as the dumped map, 346800 words or 693600 bytes. Both bytes of a word are
  // 0x07, so the last payload byte shows that the copy reached the end.
  std::vector<uint16_t> slm(693600 / 2, 0x0707);
  kvllite_if3_kvl_in_t in = kvl_in(1, 1);
  in.ae_pipe = {big_ae.data(), 5000, 0};
  in.ltm_pipe.size = -1;
  in.stat.kvlso = slm.data();
  in.stat.slm_wd = 0x40000000;
  in.stat.slm_ht = 0x40000000;
  ASSERT_EQ(kvl_lite_CalcKVL(b.get(), &in, out.get()), 0u);
  // The checks below sit behind tag tests, so a frame without those records would pass in silence.
  // The two flags turn that into a failure.
  bool pipes = false, map = false;
  for (const Rec& r : walk(slot(b->dump_buff), buf_end(b->dump_buff))) {
    if (r.tag == 16u && r.index == 0u) {
      pipes = true;
      // An AE pipe declared past its structure is copied up to the structure.
      EXPECT_EQ(std::memcmp(r.payload, big_ae.data(), sizeof(kvllite_ae_pipe_t)), 0);
      EXPECT_EQ(r.payload[sizeof(kvllite_ae_pipe_t)], 0u);  // 0x61 in the host's buffer
      // The AE pipe has the first 4096 bytes of this record and the LTM pipe begins at byte 4096.
      // Whatever the copy does not fill must read 0.
      EXPECT_EQ(r.payload[4095], 0u);
      EXPECT_EQ(r.payload[4096], 0u);  // LTM pipe of size -1: nothing copied
    }
    if (r.tag == 20u) {
      map = true;
      EXPECT_EQ(r.size, 693600u);
      EXPECT_EQ(r.payload[693599], 0x07);
    }
  }
  EXPECT_TRUE(pipes);
  EXPECT_TRUE(map);
}

TEST_F(If3Calc, DumpDescriptorAcrossCalls) {
  HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL, 0);
  ASSERT_EQ(kvl_lite_InitKVL(b.get(), &init_), 0u);
  auto out = std::make_unique<kvllite_if3_kvl_out_t>();
  kvllite_if3_kvl_in_t in = kvl_in(1, 1);
  ASSERT_EQ(kvl_lite_CalcKVL(b.get(), &in, out.get()), 0u);
  // Kept by value, because later calcs rewrite the descriptor in out.
  const kvllite_if3_dump_out_t first = out->dump_buff;
  ASSERT_NE(first.buf, nullptr);
  // The buffer is sized for level 2: 64 + 771152 + 2 x 393008 = 1557232 bytes.
  EXPECT_EQ(static_cast<uint64_t>(first.size), 64u + 771152u + 2u * kvllite_controller_v3_get_dump_size(2u));
  kvltest::clear_lines();
  ASSERT_EQ(kvl_lite_CalcKVL(b.get(), &in, out.get()), 0u);
  EXPECT_EQ(out->dump_buff.buf, first.buf);
  EXPECT_EQ(out->dump_buff.size, first.size);
  EXPECT_TRUE(kvltest::has_line("dump_buff memory unchanged"));
  in.flow.dump_enable = 0;
  ASSERT_EQ(kvl_lite_CalcKVL(b.get(), &in, out.get()), 0u);
  EXPECT_EQ(out->dump_buff.buf, nullptr);
  EXPECT_EQ(out->dump_buff.size, 0);
  // Switching the dump off hides the buffer from the caller but does not free it. The block
  // remains the owner until its release.
  EXPECT_EQ(b->dump_buff.buf, first.buf);

  HostBlock<kvllite_if3_tcy_data_t> t(kvl_lite_GetAllocateSizeTCY, 0);
  ASSERT_EQ(kvl_lite_InitTCY(t.get(), &init_), 0u);
  auto tout = std::make_unique<kvllite_if3_tcy_out_t>();
  kvllite_if3_tcy_in_t tin = tcy_in(1, 1);
  // Makes the first dump allocation of this TCY block fail. The calc must still return 0 and hand
  // out an empty descriptor, as a dump is an extra and not a condition for the result.
  kvllite_dump_fail_next_allocs(1u);
  EXPECT_EQ(kvl_lite_CalcTCY(t.get(), &tin, tout.get()), 0u);
  EXPECT_EQ(tout->dump_buff.buf, nullptr);
  EXPECT_EQ(tout->dump_buff.size, 0);
  // The block's destructor releases the dump buffer once more after this, so uninit has to leave
  // the descriptor empty.
  EXPECT_EQ(kvl_lite_UninitKVL(b.get()), 0u);
}

// A TCY input brings no flow, crop or statistics of the KVL kind, so after the call those
// controller inputs must be null and the flags must say that the data is unavailable.
TEST_F(If3Calc, TcyCallLeavesNoStackAddress) {
  HostBlock<kvllite_if3_tcy_data_t> t(kvl_lite_GetAllocateSizeTCY, 0);
  ASSERT_EQ(kvl_lite_InitTCY(t.get(), &init_), 0u);
  auto out = std::make_unique<kvllite_if3_tcy_out_t>();
  kvllite_if3_tcy_in_t in = tcy_in(2, 0);
  ASSERT_EQ(kvl_lite_CalcTCY(t.get(), &in, out.get()), 0u);
  const kvllite_v3_controller_t& c = t->ctrl[0];
  EXPECT_EQ(c.flow.is_kvls_unavail, 1u);
  EXPECT_EQ(c.flow.is_stat_null, 1u);
  EXPECT_EQ(c.flow.is_global_only, 1u);
  EXPECT_EQ(c.prepro_in[KVL_V3PI_FLOW], nullptr);
  EXPECT_EQ(c.prepro_in[KVL_V3PI_CROP], nullptr);
  EXPECT_EQ(c.prepro_in[KVL_V3PI_STAT], nullptr);
  EXPECT_EQ(c.post_in[KVL_V3TI_CROP_SEG], nullptr);
  // This pointer goes straight into the caller's input and stays in the controller after the calc,
  // so it may be followed just as long as that input is alive.
  EXPECT_EQ(c.prepro_in[KVL_V3PI_AE], &in.ae);
  EXPECT_EQ(c.flow.flow_enum, 1u);  // a valid LTM pipe, frame 2, no cache: normal
}

TEST_F(If3Calc, FlowDecisionAndStageOrder) {
  HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL, 0);
  ASSERT_EQ(kvl_lite_InitKVL(b.get(), &init_), 0u);
  EXPECT_EQ(b->ctrl[0].flow.flow_enum, 4u);
  auto out = std::make_unique<kvllite_if3_kvl_out_t>();
  struct Case {
    int32_t frame, mock, cache;
    uint32_t flow;
  };
  // All four cases run on the same block, so they also show that a flow does not stick. Frame 0
  // gives flow 2, a later frame flow 1, the cache word flow 3 and a mock frame flow 4, the value
  // init leaves behind.
  const Case cases[] = {{0, 0, 0, 2u}, {3, 0, 0, 1u}, {3, 0, 1, 3u}, {3, 1, 0, 4u}};
  for (const Case& c : cases) {
    kvllite_if3_kvl_in_t in = kvl_in(c.frame, 0);
    in.flow.is_mock = c.mock;
    in.ae.w[3] = c.cache;
    kvltest::clear_lines();
    ASSERT_EQ(kvl_lite_CalcKVL(b.get(), &in, out.get()), 0u);
    EXPECT_EQ(b->ctrl[0].flow.flow_enum, c.flow) << c.frame << c.mock << c.cache;
    // The three stages run in order on every flow.
    const std::vector<kvltest::Line> lines = kvltest::lines();
    // Counts how far the expected sequence has been matched. It moves on just when the next
    // stage's line turns up, so other lines in between do no harm, but stages logged in another
    // order do not reach 3.
    int order = 0;
    const char* stages[] = {"[kvllite_preproc_v3_calc]", "[kvllite_algorithm_v3_calc]", "[kvllite_postproc_v3_calc]"};
    for (const kvltest::Line& l : lines) {
      if (order < 3 && l.text.find(stages[order]) != std::string::npos) ++order;
    }
    EXPECT_EQ(order, 3) << c.flow;
  }
}

TEST_F(If3Calc, TestLogLines) {
  struct Case {
    int32_t plu, luma;
    int lines;
    bool luma_line;
  };
  // With the test switch on there are 25 lines; adding the luma mode cuts them to a single line,
  // and with the switch off there are none.
  const Case cases[] = {{1, 0, 25, false}, {1, 1, 1, true}, {0, 0, 0, false}};
  for (const Case& c : cases) {
    HostBlock<kvllite_if3_tcy_data_t> t(kvl_lite_GetAllocateSizeTCY, 0);
    ASSERT_EQ(kvl_lite_InitTCY(t.get(), &init_), 0u);
    // Set after init, which rewrites the property record along with the rest of the block. The
    // process-wide switch below is set to match.
    t->prop_info.autotesttool_enable = c.plu;
    t->prop_info.autover_luma = c.luma;
    kvllite_g_log_plu.store(c.plu != 0 ? 1u : 0u);
    auto out = std::make_unique<kvllite_if3_tcy_out_t>();
    kvllite_if3_tcy_in_t in = tcy_in(1, 0);
    kvltest::clear_lines();
    ASSERT_EQ(kvl_lite_CalcTCY(t.get(), &in, out.get()), 0u);
    EXPECT_EQ(kvltest::count_lines("[PLU]"), c.lines) << c.plu << c.luma;
    EXPECT_EQ(kvltest::has_line("autover_luma mode"), c.luma_line);
    if (c.lines == 25) {
      EXPECT_TRUE(kvltest::has_line(
          "[PLU][Tone] sensor_index:3 kvl_width kvl_height xStart yStart xWidth; 4096 3072 0 0 4096 (SensorID:3)\n"));
      EXPECT_TRUE(kvltest::has_line("[PLU][Tone] sensor_index:3 yHeight; 3072 (SensorID:3)\n"));
      // Request 41 is frame 1 plus the 40 that tcy_in adds, and sensor 3 is the cam_id from the
      // fixture.
      EXPECT_TRUE(kvltest::has_line("[PLU][Tone] sensor_index:3 KvlAplReqNum(mw):41 KvlAplReqNum(ae):0"));
      EXPECT_TRUE(kvltest::has_line("After KvlApl[  8]"));
    }
  }
  kvllite_g_log_plu.store(0u);
}

// Memory that held anything before init, and a calc on the other raw type's
// controller, come out as from a clean block.
TEST_F(If3Calc, PoisonedBlockGivesCleanOutputs) {
  HostBlock<kvllite_if3_kvl_data_t> clean(kvl_lite_GetAllocateSizeKVL, 0);
  HostBlock<kvllite_if3_kvl_data_t> dirty(kvl_lite_GetAllocateSizeKVL, 0xA5);
  ASSERT_EQ(kvl_lite_InitKVL(clean.get(), &init_), 0u);
  ASSERT_EQ(kvl_lite_InitKVL(dirty.get(), &init_), 0u);
  auto oc = std::make_unique<kvllite_if3_kvl_out_t>();
  auto od = std::make_unique<kvllite_if3_kvl_out_t>();
  // Init ran with raw type 0, so starting with 1 uses the controller that init did not select. The
  // second round then goes back to type 0 on the same blocks.
  for (int32_t raw : {1, 0}) {
    kvllite_if3_kvl_in_t in = kvl_in(raw == 1 ? 0 : 1, 0);
    in.flow.raw_type = raw;
    ASSERT_EQ(kvl_lite_CalcKVL(clean.get(), &in, oc.get()), 0u);
    ASSERT_EQ(kvl_lite_CalcKVL(dirty.get(), &in, od.get()), 0u);
    // The comparison stops in front of the dump descriptor. Both outputs start zeroed, so padding
    // bytes cannot make them differ.
    EXPECT_EQ(std::memcmp(oc.get(), od.get(), offsetof(kvllite_if3_kvl_out_t, dump_buff)), 0) << raw;
  }
}

}  // namespace
