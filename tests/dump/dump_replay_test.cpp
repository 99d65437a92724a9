// Dump frame replay: round trips through the frame writers and readers of
// both families, the copy and live-pointer rules, and corrupted buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "dump/dump_buff.h"
#include "dump/dump_frame.h"
#include "dump/dump_replay.h"
#include "frame/handle.h"
#include "frame/if3_blocks.h"
#include "pipeline/dump_record.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

// Byte i is seed + 7 * i modulo 256, so seed 0x30 gives 0x30, 0x37, 0x3E. As 7 is odd, the
// sequence repeats only after 256 bytes, and two different seeds differ at every position, so a
// block restored from a wrong place or shifted by a few bytes fails its memcmp.
void fill(void* p, size_t n, uint8_t seed) {
  auto* b = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7u);
}

// Host buffers behind a handle's pointers, each at least its record's capacity.
struct HostBuffers {
  // tab and end start as arrays of empty vectors and get their sizes in the constructor. The byte
  // counts used in pattern() follow from the word counts here: 129 words are 516 bytes, 71 words
  // are 284.
  std::vector<uint32_t> sho = std::vector<uint32_t>(129), syo = std::vector<uint32_t>(71), tab[5], end[4];
  std::vector<uint8_t> sbo = std::vector<uint8_t>(2592), rsv48 = std::vector<uint8_t>(2040);
  std::vector<uint32_t> yuv = std::vector<uint32_t>(2);
  std::vector<uint16_t> slm = std::vector<uint16_t>(693600 / 2);
  std::vector<uint8_t> label = std::vector<uint8_t>(409600), cv = std::vector<uint8_t>(409600);
  std::vector<uint8_t> aepipe = std::vector<uint8_t>(4096), ltmpipe = std::vector<uint8_t>(4096);
  // Sized in bytes divided by the word size, so that the byte counts in pattern() and in the
  // comparisons can be checked against these numbers directly.
  std::vector<uint32_t> kvlreg = std::vector<uint32_t>(32520 / 4), dwgreg = std::vector<uint32_t>(1388 / 4),
                        racreg = std::vector<uint32_t>(76 / 4), prereg = std::vector<uint32_t>(44 / 4);
  HostBuffers() {
    for (auto& t : tab) t.assign(256, 0u);
    for (auto& e : end) e.assign(1, 0u);
  }
  // The handle gets raw addresses into the vectors, so no vector may be resized or reassigned
  // after this call, or the handle would point at freed storage.
  void wire(kvllite_if4_handle* h) {
    kvllite_if4_stat_t& s = h->calcdip_in_stat;
    s.kvlsho = sho.data();
    s.kvlso = slm.data();
    s.kvlsbo = sbo.data();
    s.kvlsyo = syo.data();
    s.rsv48 = rsv48.data();
    s.csmcsd2o_yuv_statistics = yuv.data();
    // The map's declared size is 100 * 50 values of 16 bits, or 10,000 bytes. That is much less
    // than the buffer holds, and pattern() and the round trip use just this part.
    s.slm_wd = 100u;
    s.slm_ht = 50u;
    h->calcdip_in_aiseg.labelmap = label.data();
    h->calcdip_in_aiseg.cvmap_p = cv.data();
    h->calcdip_in_aiseg.ai_map_width = 64;
    h->calcdip_in_aiseg.ai_map_height = 32;
    h->calcdip_in_aepipe = {reinterpret_cast<const kvllite_ae_pipe_t*>(aepipe.data()), 4096, 0u};
    // Declared shorter than its 4,096-byte buffer, so that a test can see where a write governed
    // by the size field ends.
    h->calcdip_in_ltmpipe = {reinterpret_cast<const kvllite_ltm_pipe_t*>(ltmpipe.data()), 3000, 0u};
    kvllite_lut_ptr_block_t& l = h->calcdip_in_lut.tables;
    l.pTGGM_LUT = tab[0].data();
    l.pTIGGM_LUT = tab[1].data();
    l.pP1TGGM_LUT = tab[2].data();
    l.pTCC_LUT = tab[3].data();
    l.pPF_TARGET_LUT = tab[4].data();
    l.pTGGM_END_VAR = end[0].data();
    l.p_end_rsv40 = end[1].data();
    l.p_end_rsv48 = end[2].data();
    l.pTCC_END_VAR = end[3].data();
    h->calcdip_out_kvlreg.reg = kvlreg.data();
    h->calcdip_out_dwgreg.reg = dwgreg.data();
    h->calcdip_out_racreg.reg = nullptr;  // the maps are dumped only without the RAC buffer
    h->calcdip_out_prereg.reg = prereg.data();
  }
  // Fills only the part of each buffer that the sizes set in wire() declare, for example 64 * 32
  // bytes of the label map. Each kind of buffer has its own seed offset, so contents that land
  // behind the pointer of another kind do not compare equal.
  void pattern(uint8_t seed) {
    fill(sho.data(), 516, seed);
    fill(sbo.data(), sbo.size(), seed + 1);
    fill(syo.data(), 284, seed + 2);
    fill(rsv48.data(), rsv48.size(), seed + 3);
    fill(yuv.data(), 8, seed + 4);
    fill(slm.data(), 100 * 50 * 2, seed + 5);
    fill(label.data(), 64 * 32, seed + 6);
    fill(cv.data(), 64 * 32, seed + 7);
    fill(aepipe.data(), 4096, seed + 8);
    fill(ltmpipe.data(), 3000, seed + 9);
    for (auto& t : tab) fill(t.data(), 1024, seed + 10);
    for (auto& e : end) fill(e.data(), 4, seed + 11);
    fill(kvlreg.data(), 32520, seed + 12);
    fill(dwgreg.data(), 1388, seed + 13);
    fill(prereg.data(), 44, seed + 14);
  }
};

// Fixture with a writing handle, src_, over the buffers a_ and a replaying handle, dst_, over the
// buffers b_. Data goes from src_ into the ring behind desc_ and from there into dst_. Since the
// two sets of buffers are separate and b_ starts zeroed, a pattern found in b_ must have come
// through the dump.
class DumpReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    // Opens the log level up so that messages from the replay reach capture_print; a test below
    // looks for one of them.
    kvllite_g_log_level.store(65535u);
    kvltest::clear_lines();
    src_ = std::make_unique<kvllite_if4_handle>();
    dst_ = std::make_unique<kvllite_if4_handle>();
    src_->cmn.m_chip_id = KVLLITE_CHIP_ID_OSPREY;
    src_->cmn.m_hw_platform = 802u;
    a_.wire(src_.get());
    b_.wire(dst_.get());
  }
  void TearDown() override {
    // Also runs when a test made no dump buffer, so the call has to accept the empty descriptor
    // that desc_ starts with.
    kvllite_if4_delete_dump_buff(&desc_);
    kvllite_log_reset();
  }
  void items(uint8_t seed) {
    kvllite_if4_handle* h = src_.get();
    fill(&h->calcdip_in_flow, sizeof(h->calcdip_in_flow), seed);
    // Has to come after the fill of calcdip_in_flow, which writes the whole structure and would
    // replace the value.
    h->calcdip_in_flow.aiseg_mapstatus = 1u;
    fill(&h->calcdip_in_db, sizeof(h->calcdip_in_db), seed + 1);
    fill(&h->calcdip_in_fd, sizeof(h->calcdip_in_fd), seed + 2);
    fill(&h->calcdip_in_ae, sizeof(h->calcdip_in_ae), seed + 3);
    fill(&h->calcdip_in_crop, sizeof(h->calcdip_in_crop), seed + 4);
    fill(&h->calcdip_in_custom, sizeof(h->calcdip_in_custom), seed + 5);
    fill(&h->calcdip_out_gain, sizeof(h->calcdip_out_gain), seed + 6);
    fill(&h->calcdip_out_exif, sizeof(h->calcdip_out_exif), seed + 7);
    fill(&h->param_local, sizeof(h->param_local), seed + 8);
    fill(&h->param_face, sizeof(h->param_face), seed + 9);
    a_.pattern(seed);
  }
  // One frame of tag 17 at level written by the frame writer.
  void write_frame(uint32_t level) {
    // Dropping the old buffer first makes the new frame the first in its ring, so readers find it
    // at index 0. The ASSERT lines return from this helper only; the calling test goes on after a
    // failure.
    kvllite_if4_delete_dump_buff(&desc_);
    ASSERT_EQ(kvllite_if4_check_dump_buff(&desc_, 17u, level, 1u, 1u, level, 0, 2u), 0);
    ASSERT_NE(kvllite_if4_set_dump_data(src_.get(), &desc_, 0u, nullptr), nullptr);
  }
  std::unique_ptr<kvllite_if4_handle> src_, dst_;
  HostBuffers a_, b_;
  // The first check_dump_buff call on this empty descriptor supplies the buffer. It belongs to the
  // fixture until kvllite_if4_delete_dump_buff releases it.
  kvllite_dump_buff_t desc_{0, nullptr};
};

// Level 2 carries the large buffers too, so this one frame covers the plain structures, the
// pointer fields and the contents behind the pointers.
TEST_F(DumpReplay, FullFrameRoundTrip) {
  items(0x30);
  write_frame(2u);
  kvllite_if4_get_dump_data(&desc_, dst_.get(), 0u);
  const kvllite_if4_handle& s = *src_;
  const kvllite_if4_handle& d = *dst_;
  EXPECT_EQ(std::memcmp(&s.calcdip_in_flow, &d.calcdip_in_flow, sizeof(s.calcdip_in_flow)), 0);
  EXPECT_EQ(std::memcmp(&s.calcdip_in_fd, &d.calcdip_in_fd, sizeof(s.calcdip_in_fd)), 0);
  EXPECT_EQ(std::memcmp(&s.calcdip_in_ae, &d.calcdip_in_ae, sizeof(s.calcdip_in_ae)), 0);
  EXPECT_EQ(std::memcmp(&s.calcdip_in_custom, &d.calcdip_in_custom, sizeof(s.calcdip_in_custom)), 0);
  EXPECT_EQ(std::memcmp(&s.calcdip_out_gain, &d.calcdip_out_gain, sizeof(s.calcdip_out_gain)), 0);
  EXPECT_EQ(std::memcmp(&s.param_face, &d.param_face, sizeof(s.param_face)), 0);
  EXPECT_EQ(d.cmn.sim_use_hint[1], 1u);
  // Pointers keep the live values of the replaying handle.
  EXPECT_EQ(d.calcdip_in_stat.kvlso, b_.slm.data());
  EXPECT_EQ(d.calcdip_in_aiseg.labelmap, b_.label.data());
  EXPECT_EQ(d.calcdip_in_aepipe.pipe, reinterpret_cast<const kvllite_ae_pipe_t*>(b_.aepipe.data()));
  EXPECT_EQ(d.calcdip_in_lut.tables.pTCC_END_VAR, b_.end[3].data());
  EXPECT_EQ(d.calcdip_out_kvlreg.reg, b_.kvlreg.data());
  // A dumped null stays null.
  EXPECT_EQ(d.calcdip_out_racreg.reg, nullptr);
  // Contents went through the live pointers.
  EXPECT_EQ(std::memcmp(a_.sho.data(), b_.sho.data(), 516), 0);
  EXPECT_EQ(std::memcmp(a_.sbo.data(), b_.sbo.data(), a_.sbo.size()), 0);
  // Width 100 times height 50 times 2 bytes per value, as wire() declares it.
  EXPECT_EQ(std::memcmp(a_.slm.data(), b_.slm.data(), 100 * 50 * 2), 0);
  EXPECT_EQ(std::memcmp(a_.label.data(), b_.label.data(), 64 * 32), 0);
  // A pipe is dumped up to its declared size but never past its structure.
  EXPECT_EQ(std::memcmp(a_.aepipe.data(), b_.aepipe.data(), sizeof(kvllite_ae_pipe_t)), 0);
  EXPECT_EQ(std::memcmp(a_.ltmpipe.data(), b_.ltmpipe.data(), sizeof(kvllite_ltm_pipe_t)), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(std::memcmp(a_.tab[i].data(), b_.tab[i].data(), 1024), 0) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a_.end[i][0], b_.end[i][0]) << i;
  EXPECT_EQ(std::memcmp(a_.kvlreg.data(), b_.kvlreg.data(), 32520), 0);
  EXPECT_EQ(std::memcmp(a_.prereg.data(), b_.prereg.data(), 44), 0);
}

// Both handles were wired with real addresses for the three maps. The nulls found in dst_
// therefore come from the frame: at level 0 the maps count as absent, and the restore replaces the
// live address with null. kvlsho is dumped at this level as well and keeps its live address.
TEST_F(DumpReplay, LowLevelFrameLeavesTheLargeBuffersNull) {
  items(0x51);
  write_frame(0u);
  kvllite_if4_get_dump_data(&desc_, dst_.get(), 0u);
  EXPECT_EQ(dst_->calcdip_in_stat.kvlso, nullptr);
  EXPECT_EQ(dst_->calcdip_in_aiseg.labelmap, nullptr);
  EXPECT_EQ(dst_->calcdip_in_aiseg.cvmap_p, nullptr);
  EXPECT_EQ(dst_->calcdip_in_stat.kvlsho, b_.sho.data());
}

TEST_F(DumpReplay, TrawFrameRoundTrip) {
  kvllite_if4_handle* h = src_.get();
  fill(&h->calctraw_in_flow, sizeof(h->calctraw_in_flow), 3);
  fill(&h->calctraw_in_fd, sizeof(h->calctraw_in_fd), 4);
  fill(&h->calctraw_in_crop2, sizeof(h->calctraw_in_crop2), 5);
  fill(&h->calctraw_in_crop, sizeof(h->calctraw_in_crop), 6);
  // Seed 60 sets the dip crop apart from the traw crops, which use 5 and 6, so the checks below
  // can tell which of them was restored.
  fill(&h->calcdip_in_crop, sizeof(h->calcdip_in_crop), 60);
  std::vector<uint32_t> kvls(452 / 4), kvls2(452 / 4);
  fill(kvls.data(), 452, 7);
  h->calctraw_out_kvlsreg.reg = kvls.data();
  dst_->calctraw_out_kvlsreg.reg = kvls2.data();
  kvllite_if4_delete_dump_buff(&desc_);
  // Tag 1 makes this a traw frame. write_frame() is fixed to tag 17, hence the separate delete,
  // check and write sequence here.
  ASSERT_EQ(kvllite_if4_check_dump_buff(&desc_, 1u, 2u, 1u, 1u, 2u, 0, 2u), 0);
  ASSERT_NE(kvllite_if4_set_dump_data(src_.get(), &desc_, 0u, nullptr), nullptr);
  kvllite_if4_get_dump_data(&desc_, dst_.get(), 0u);
  const kvllite_if4_handle& d = *dst_;
  EXPECT_EQ(std::memcmp(&h->calctraw_in_flow, &d.calctraw_in_flow, sizeof(d.calctraw_in_flow)), 0);
  EXPECT_EQ(std::memcmp(&h->calctraw_in_fd, &d.calctraw_in_fd, sizeof(d.calctraw_in_fd)), 0);
  // Record 3 of a traw frame is traw input item 4, not the dip CROP.
  EXPECT_EQ(std::memcmp(&h->calctraw_in_crop2, &d.calctraw_in_crop2, sizeof(d.calctraw_in_crop2)), 0);
  // Equality would mean that the dip crop had travelled in the traw frame; dst_ never gets the
  // seed-60 pattern by any other way.
  EXPECT_NE(std::memcmp(&h->calcdip_in_crop, &d.calcdip_in_crop, sizeof(d.calcdip_in_crop)), 0);
  EXPECT_EQ(std::memcmp(&h->calctraw_in_crop, &d.calctraw_in_crop, sizeof(d.calctraw_in_crop)), 0);
  EXPECT_EQ(d.calctraw_out_kvlsreg.reg, kvls2.data());
  EXPECT_EQ(std::memcmp(kvls.data(), kvls2.data(), 452), 0);
}

// Hand-made frames for the copy rules.
class ReplayFrames : public DumpReplay {
 protected:
  // Returns the place for the first record of a new, empty frame and sets end_, the limit for the
  // record writer. With one slot in the ring, that place is 64 bytes into the buffer, right after
  // the dump header. Each call frees the previous buffer, so positions from an earlier call must
  // not be used afterwards.
  uint8_t* begin() {
    kvllite_if4_delete_dump_buff(&desc_);
    EXPECT_EQ(kvllite_if4_check_dump_buff(&desc_, 17u, 2u, 1u, 1u, 2u, 0, 2u), 0);
    auto* hdr = reinterpret_cast<kvllite_dump_header_t*>(desc_.buf);
    uint8_t* p = dump_ring_next_slot(hdr, static_cast<uint64_t>(desc_.size));
    end_ = desc_.buf + desc_.size;
    return p;
  }
  const uint8_t* end_ = nullptr;
};

// Shows how record size and structure size interact. Tag 9 restores into calcdip_in_flow and tag
// 10 into calcdip_in_ae; the tag 10 record comes second each time and proves that the walk found
// the next header after a record of unusual size.
TEST_F(ReplayFrames, CopyRules) {
  std::vector<uint8_t> payload(10000, 0xAB);
  dst_->calcdip_in_flow = {};
  // The 0x11 background tells bytes that were left alone from bytes that were zeroed. After a
  // 100-byte record, byte 99 is 0xAB and byte 100 is still 0x11.
  std::memset(&dst_->calcdip_in_flow, 0x11, sizeof(dst_->calcdip_in_flow));
  uint8_t* p = begin();
  p = huelite_set_dump_struct(p, end_, payload.data(), 100u, 9u, 0u);
  huelite_set_dump_struct(p, end_, payload.data(), 4u, 10u, 0u);
  kvllite_if4_get_dump_data(&desc_, dst_.get(), 0u);
  const auto* f = reinterpret_cast<const uint8_t*>(&dst_->calcdip_in_flow);
  EXPECT_EQ(f[99], 0xAB);
  EXPECT_EQ(f[100], 0x11);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&dst_->calcdip_in_ae)[3], 0xAB);
  // 200 bytes: 176 restored and the walk goes on 212 bytes further.
  std::memset(&dst_->calcdip_in_ae, 0, sizeof(dst_->calcdip_in_ae));
  p = begin();
  // A record takes 12 header bytes plus its payload, here 12 + 200 = 212. The walk must advance by
  // the recorded size and not by the 176 bytes copied, or it would take payload bytes for the next
  // header.
  p = huelite_set_dump_struct(p, end_, payload.data(), 200u, 9u, 0u);
  EXPECT_EQ(p - (desc_.buf + 64), 212);
  // Distinct values, so that the 4 read back cannot be a leftover 0xAB from the first frame.
  const uint8_t ae_bytes[4] = {1, 2, 3, 4};
  huelite_set_dump_struct(p, end_, ae_bytes, 4u, 10u, 0u);
  kvllite_if4_get_dump_data(&desc_, dst_.get(), 0u);
  EXPECT_EQ(f[175], 0xAB);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&dst_->calcdip_in_ae)[3], 4u);
  // 214 after a 13 whose size is 1,000: 1,000 bytes, whatever the record's size.
  std::memset(b_.aepipe.data(), 0, 4096);
  // The address only has to be non-null: a dumped null would leave the live pointer null, and the
  // contents would have nowhere to go. The size of 1,000 replaces the 4,096 that wire() set and
  // then bounds the copy of record 214, which is why record 13 has to come first.
  kvllite_if4_aepipe_item_t desc13{reinterpret_cast<const kvllite_ae_pipe_t*>(0x1000), 1000, 0u};
  p = begin();
  p = huelite_set_dump_struct(p, end_, &desc13, 16u, 13u, 0u);
  huelite_set_dump_struct(p, end_, payload.data(), 4096u, 214u, 0u);
  kvllite_if4_get_dump_data(&desc_, dst_.get(), 0u);
  EXPECT_EQ(b_.aepipe[999], 0xAB);
  EXPECT_EQ(b_.aepipe[1000], 0u);
  EXPECT_EQ(dst_->calcdip_in_aepipe.size, 1000);
}

// Tag 16 is one record that covers the planes, the face word and both pipes. This one holds 1,296
// bytes, which end before the face word. Unlike a short tag 9 record, the part it lacks is cleared
// in the destination instead of being left as it was.
TEST_F(ReplayFrames, LegacyCombinedRecord) {
  dst_->p_dip0_ctrl = static_cast<kvllite_if4_dip0_controller_t*>(std::calloc(1, sizeof(kvllite_if4_dip0_controller_t)));
  // Non-zero beforehand, as the 0xEE bytes in the pipes are, so that a zero afterwards shows that
  // the restore wrote there.
  dst_->p_dip0_ctrl->fd.face_v = 77;
  std::fill(b_.aepipe.begin(), b_.aepipe.end(), 0xEE);
  std::fill(b_.ltmpipe.begin(), b_.ltmpipe.end(), 0xEE);
  std::vector<uint8_t> planes(1296, 0x5C);
  uint8_t* p = begin();
  huelite_set_dump_struct(p, end_, planes.data(), 1296u, 16u, 0u);
  kvllite_if4_get_dump_data(&desc_, dst_.get(), 0u);
  EXPECT_EQ(dst_->p_dip0_ctrl->aiseg.plant_conf[8][11], 0x5C5C5C5C);
  EXPECT_EQ(dst_->p_dip0_ctrl->aiseg.portrait_conf[0][0], 0x5C5C5C5C);
  EXPECT_EQ(dst_->p_dip0_ctrl->fd.face_v, 0);  // beyond the short record: zero
  EXPECT_EQ(b_.aepipe[4095], 0u);
  // Clearing follows the size field of the live pipe descriptor: byte 2,999 is the last one
  // cleared, and byte 3,000 keeps its 0xEE although the buffer goes on to 4,096.
  EXPECT_EQ(b_.ltmpipe[2999], 0u);  // the LTM size field is 3,000
  EXPECT_EQ(b_.ltmpipe[3000], 0xEE);
  std::free(dst_->p_dip0_ctrl);
  // The same frame is read a second time, now without a controller, so the planes have no
  // destination and the reader logs that it skips them. Reading does not consume a frame.
  dst_->p_dip0_ctrl = nullptr;
  // Removes the messages of the first restore, so the line found below must come from the second.
  kvltest::clear_lines();
  kvllite_if4_get_dump_data(&desc_, dst_.get(), 0u);
  EXPECT_TRUE(kvltest::has_line("planes and face word skipped"));
}

TEST_F(ReplayFrames, CorruptedBuffersAreRefused) {
  // corrupt is a plain function pointer, so the lambdas in the table cannot capture anything; each
  // one works on the header alone.
  struct Case {
    const char* what;
    void (*corrupt)(kvllite_dump_header_t*);
  };
  // Each entry damages the header of a frame that is otherwise good, so a refusal can be put down
  // to the fields that entry changes.
  const Case cases[] = {
      {"data past the slot", [](kvllite_dump_header_t* h) { h->keyframe_unit_size = 0x7FFFFFF0u; }},
      {"struct_header_size 0", [](kvllite_dump_header_t* h) { h->struct_header_size = 0u; }},
      {"struct_header_size 5", [](kvllite_dump_header_t* h) { h->struct_header_size = 5u; }},
      {"struct_header_size 1M", [](kvllite_dump_header_t* h) { h->struct_header_size = 1u << 20; }},
      {"capacity 0 with count 3", [](kvllite_dump_header_t* h) { h->capacity = 0u; h->count = 3u; }},
      {"count above capacity", [](kvllite_dump_header_t* h) { h->count = 2u; }},
      {"tail = capacity", [](kvllite_dump_header_t* h) { h->tail_idx = 1u; }},
  };
  std::vector<uint8_t> payload(176, 0x42);
  for (const Case& c : cases) {
    uint8_t* p = begin();
    huelite_set_dump_struct(p, end_, payload.data(), 176u, 9u, 0u);
    // Done after the record is written, because begin() and the record writer need an intact
    // header. The next pass starts from a new buffer, so the damage does not carry over.
    c.corrupt(reinterpret_cast<kvllite_dump_header_t*>(desc_.buf));
    // With the target zeroed and the payload all 0x42, a first byte of 0 means that nothing was
    // restored.
    std::memset(&dst_->calcdip_in_flow, 0, sizeof(dst_->calcdip_in_flow));
    kvllite_if4_get_dump_data(&desc_, dst_.get(), 0u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&dst_->calcdip_in_flow)[0], 0u) << c.what;
  }
  // A record header across the slot end and a huge size are walked no further.
  uint8_t* p = begin();
  // Written by hand, since the record writer would need a payload of that size. Adding the 12
  // header bytes gives 0xFFFFFFFC, far beyond the slot end, so the reader has to compare the size
  // with the bytes left before it copies.
  const uint32_t huge[3] = {0xFFFFFFF0u, 9u, 0u};
  std::memcpy(p, huge, sizeof(huge));
  kvllite_if4_get_dump_data(&desc_, dst_.get(), 0u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&dst_->calcdip_in_flow)[0], 0u);
  // k past the valid frames restores nothing.
  p = begin();
  huelite_set_dump_struct(p, end_, payload.data(), 176u, 9u, 0u);
  kvllite_if4_get_dump_data(&desc_, dst_.get(), 1u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&dst_->calcdip_in_flow)[0], 0u);
  // Reading index 0 from the same buffer succeeds, which shows that the read above restored
  // nothing because of its index and not because of a bad frame.
  kvllite_if4_get_dump_data(&desc_, dst_.get(), 0u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&dst_->calcdip_in_flow)[0], 0x42u);
}

// ---- older family --------------------------------------------------------------------
template <typename Block>
struct HostBlock {
  // The library reports size and alignment through q, and the caller supplies the memory. It is
  // zeroed before the init call, so the dump descriptor inside it is empty from the start.
  explicit HostBlock(uint32_t (*q)(kvllite_alloc_size_t*)) {
    q(&sz);
    mem = ::operator new(sz.size, std::align_val_t{sz.alignment});
    std::memset(mem, 0, sz.size);
  }
  ~HostBlock() {
    // The dump buffer is a separate allocation whose descriptor lives inside this block, so it has
    // to be released before the block itself.
    kvllite_if4_delete_dump_buff(&get()->dump_buff);
    ::operator delete(mem, std::align_val_t{sz.alignment});
  }
  Block* get() { return static_cast<Block*>(mem); }
  // Kept for the destructor, because memory from aligned new must be deleted with the same
  // alignment.
  kvllite_alloc_size_t sz{};
  void* mem;
};

// Unlike the tests above, this one lets the library write the dump: the Calc calls run with
// dump_enable set and leave a frame in their own block's dump_buff. The KVL frame is replayed into
// a second block with fresh input and output records, then a TCY frame is offered to both readers.
TEST(DumpReplayIf3, KvlAndTcyRoundTrips) {
  kvllite_log_reset();
  std::vector<int32_t> tuning(KVLLITE_IF3_TUNING_WORDS, 5), tuning2(KVLLITE_IF3_TUNING_WORDS, 0);
  kvllite_if3_init_in_t init{};
  init.platform = "v6";
  init.tuning = {tuning.data(), KVLLITE_IF3_TUNING_WORDS, 1};
  kvllite_ltm_pipe_t ltm{}, ltm2{};
  // The 300 here and the 77 in ae are markers; ltm2 and ae2 start zeroed and can get them only
  // through the dump.
  ltm.anchor_tone[0] = 300;
  kvllite_ae_pipe_t ae{}, ae2{};
  ae.tone_lnr[0] = 77;
  HostBlock<kvllite_if3_kvl_data_t> k(kvl_lite_GetAllocateSizeKVL);
  ASSERT_EQ(kvl_lite_InitKVL(k.get(), &init), 0u);
  auto kin = std::make_unique<kvllite_if3_kvl_in_t>();
  kin->tuning = init.tuning;
  kin->flow.req_num = 9;
  kin->flow.dump_enable = 1;
  kin->ae_pipe = {&ae, static_cast<int32_t>(sizeof(ae)), 0};
  kin->ltm_pipe = {&ltm, static_cast<int32_t>(sizeof(ltm)), 0};
  kin->crop.w[0] = 1234;
  auto kout = std::make_unique<kvllite_if3_kvl_out_t>();
  ASSERT_EQ(kvl_lite_CalcKVL(k.get(), kin.get(), kout.get()), 0u);
  // Restore into fresh records with their own live buffers.
  HostBlock<kvllite_if3_kvl_data_t> k2(kvl_lite_GetAllocateSizeKVL);
  ASSERT_EQ(kvl_lite_InitKVL(k2.get(), &init), 0u);
  auto in2 = std::make_unique<kvllite_if3_kvl_in_t>();
  // The word count must be that of the live array, as it limits how much the restore writes. The
  // pipes below differ: they are declared with size 0 and are still filled.
  in2->tuning = {tuning2.data(), KVLLITE_IF3_TUNING_WORDS, 0};
  in2->ae_pipe = {&ae2, 0, 0};
  in2->ltm_pipe = {&ltm2, 0, 0};
  auto out2 = std::make_unique<kvllite_if3_kvl_out_t>();
  kvllite_if3_get_dump_data(&k2.get()->cmn, &k.get()->dump_buff, k2.get()->ctrl, in2.get(), out2.get(), 0u);
  EXPECT_EQ(in2->flow.req_num, 9);
  EXPECT_EQ(in2->crop.w[0], 1234);
  EXPECT_EQ(in2->tuning.param_arr, tuning2.data());  // live pointer kept
  EXPECT_EQ(tuning2[100], 5);                       // the array came through it
  EXPECT_EQ(in2->ae_pipe.pipe, &ae2);
  EXPECT_EQ(ae2.tone_lnr[0], 77);
  EXPECT_EQ(ltm2.anchor_tone[0], 300);
  EXPECT_EQ(std::memcmp(&kout->exif, &out2->exif, sizeof(out2->exif)), 0);
  // Compares a result held in the controller, so the replay is shown to restore internal state as
  // well as the input and output records.
  EXPECT_EQ(std::memcmp(&k.get()->ctrl[0].alg_out.kc_tpf, &k2.get()->ctrl[0].alg_out.kc_tpf,
                        sizeof(kvllite_kc_tpf_out_t)),
            0);
  EXPECT_EQ(in2->stat.kvlsho, nullptr);  // dumped null

  // A TCY frame offered to the KVL reader is refused.
  HostBlock<kvllite_if3_tcy_data_t> t(kvl_lite_GetAllocateSizeTCY);
  ASSERT_EQ(kvl_lite_InitTCY(t.get(), &init), 0u);
  auto tin = std::make_unique<kvllite_if3_tcy_in_t>();
  tin->tuning = init.tuning;
  tin->flow.req_num = 21;
  tin->flow.dump_enable = 1;
  tin->ae_pipe = kin->ae_pipe;
  tin->ltm_pipe = kin->ltm_pipe;
  auto tout = std::make_unique<kvllite_if3_tcy_out_t>();
  ASSERT_EQ(kvl_lite_CalcTCY(t.get(), tin.get(), tout.get()), 0u);
  // Clears the 9 left by the KVL replay. The TCY frame carries 21, so a value still at 0 after the
  // call means the reader took nothing from it.
  in2->flow.req_num = 0;
  kvllite_if3_get_dump_data(&k2.get()->cmn, &t.get()->dump_buff, k2.get()->ctrl, in2.get(), out2.get(), 0u);
  EXPECT_EQ(in2->flow.req_num, 0);
  auto tin2 = std::make_unique<kvllite_if3_tcy_in_t>();
  auto tout2 = std::make_unique<kvllite_if3_tcy_out_t>();
  tin2->ae_pipe = {&ae2, 0, 0};
  tin2->ltm_pipe = {&ltm2, 0, 0};
  // Replays into the common block and controllers that produced the frame; only tin2 and tout2 are
  // fresh, so the checks look at those.
  kvllite_if3_tcy_get_dump_data(&t.get()->cmn, &t.get()->dump_buff, t.get()->ctrl, tin2.get(), tout2.get(), 0u);
  EXPECT_EQ(tin2->flow.req_num, 21);
  EXPECT_EQ(std::memcmp(tout->tcy_crv_buf, tout2->tcy_crv_buf, sizeof(tout->tcy_crv_buf)), 0);
  kvllite_log_reset();
}

// A restored tuning array goes through the live pointer up to the live
// array's declared words only: here exactly 4 words, so a longer write shows
// under ASan.
TEST(DumpReplayIf3, TuningArrayRestoredUpToItsDeclaredWords) {
  kvllite_log_reset();
  std::vector<int32_t> tuning(KVLLITE_IF3_TUNING_WORDS, 5);
  kvllite_if3_init_in_t init{};
  init.platform = "v6";
  init.tuning = {tuning.data(), KVLLITE_IF3_TUNING_WORDS, 1};
  kvllite_ae_pipe_t ae{};
  kvllite_ltm_pipe_t ltm{};
  HostBlock<kvllite_if3_kvl_data_t> k(kvl_lite_GetAllocateSizeKVL);
  ASSERT_EQ(kvl_lite_InitKVL(k.get(), &init), 0u);
  auto kin = std::make_unique<kvllite_if3_kvl_in_t>();
  kin->tuning = init.tuning;
  kin->flow.dump_enable = 1;
  kin->ae_pipe = {&ae, static_cast<int32_t>(sizeof(ae)), 0};
  kin->ltm_pipe = {&ltm, static_cast<int32_t>(sizeof(ltm)), 0};
  auto kout = std::make_unique<kvllite_if3_kvl_out_t>();
  ASSERT_EQ(kvl_lite_CalcKVL(k.get(), kin.get(), kout.get()), 0u);

  HostBlock<kvllite_if3_kvl_data_t> k2(kvl_lite_GetAllocateSizeKVL);
  ASSERT_EQ(kvl_lite_InitKVL(k2.get(), &init), 0u);
  // Exactly four zeroed words on the heap, so a fifth word written would be outside the
  // allocation, and a 5 in any of the four must come from the dump.
  std::unique_ptr<int32_t[]> small(new int32_t[4]());
  auto in2 = std::make_unique<kvllite_if3_kvl_in_t>();
  // The dumped array has KVLLITE_IF3_TUNING_WORDS entries, but the 4 given here is the bound that
  // the restore must respect.
  in2->tuning = {small.get(), 4, 0};
  auto out2 = std::make_unique<kvllite_if3_kvl_out_t>();
  kvllite_if3_get_dump_data(&k2.get()->cmn, &k.get()->dump_buff, k2.get()->ctrl, in2.get(), out2.get(), 0u);
  EXPECT_EQ(in2->tuning.param_arr, small.get());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(small[i], 5) << i;
}

}  // namespace
