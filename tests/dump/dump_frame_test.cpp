// Newer-family frame writer: the API-input record lists, the register-content
// and segmentation-map rules, bounded contents and the slot bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "dump/dump_buff.h"
#include "dump/dump_frame.h"
#include "frame/handle.h"
#include "pipeline/dump_record.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

struct Rec {
  uint32_t size, tag;
  const uint8_t* payload;
};

std::vector<Rec> walk(const uint8_t* p, const uint8_t* end) {
  std::vector<Rec> out;
  while (end - p >= 12) {
    uint32_t h[3];
    std::memcpy(h, p, 12);
    if (h[0] == 0u || static_cast<uint64_t>(end - p) < 12u + h[0]) break;
    out.push_back({h[0], h[1], p + 12});
    p += 12 + h[0];
  }
  return out;
}

class DumpFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvllite_g_log_level.store(65535u);
    kvltest::clear_lines();
    h_ = std::make_unique<kvllite_if4_handle>();
    h_->cmn.m_chip_id = KVLLITE_CHIP_ID_OSPREY;
    h_->cmn.m_hw_platform = 802u;
  }
  void TearDown() override {
    kvllite_if4_delete_dump_buff(&desc_);
    kvllite_log_reset();
  }
  // A one-slot buffer for tag at level, sized as the check sizes it.
  uint8_t* slot(uint32_t tag, uint32_t level) {
    kvllite_if4_delete_dump_buff(&desc_);
    EXPECT_EQ(kvllite_if4_check_dump_buff(&desc_, tag, level, 1u, 1u, level, 0, 0u), 0);
    return desc_.buf + 64;
  }
  const uint8_t* buf_end() const { return desc_.buf + desc_.size; }
  std::unique_ptr<kvllite_if4_handle> h_;
  kvllite_dump_buff_t desc_{0, nullptr};
};

TEST_F(DumpFrame, KvlLevel0RecordList) {
  uint8_t* s = slot(17u, 0u);
  uint8_t marker = 0;
  h_->calcdip_in_stat.kvlso = reinterpret_cast<const uint16_t*>(&marker);
  h_->calcdip_in_aiseg.labelmap = &marker;
  h_->calcdip_in_aiseg.cvmap_p = &marker;
  uint8_t* end = kvllite_if4_set_dump_data(h_.get(), &desc_, 0u, nullptr);
  ASSERT_EQ(end - s, 21900);
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {9, 176},    {2, 76},     {1, 1988},   {10, 904},   {3, 164},    {11, 96},    {12, 1640},  {13, 16},
      {14, 16},    {218, 2080}, {15, 1152},  {214, 4096}, {215, 4096}, {254, 1024}, {256, 1024}, {258, 1024},
      {260, 1024}, {255, 4},    {257, 4},    {259, 4},    {261, 4},    {262, 1024}};
  const std::vector<Rec> got = walk(s, buf_end());
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].tag, want[i].first) << i;
    EXPECT_EQ(got[i].size, want[i].second) << i;
  }
  // The copies hold null in the large pointers; the handle keeps its own.
  kvllite_if4_stat_t stat;
  std::memcpy(&stat, got[5].payload, sizeof(stat));
  EXPECT_EQ(stat.kvlso, nullptr);
  kvllite_if4_aiseg_t aiseg;
  std::memcpy(&aiseg, got[6].payload, sizeof(aiseg));
  EXPECT_EQ(aiseg.labelmap, nullptr);
  EXPECT_EQ(aiseg.cvmap_p, nullptr);
  EXPECT_EQ(h_->calcdip_in_stat.kvlso, reinterpret_cast<const uint16_t*>(&marker));
  EXPECT_EQ(h_->calcdip_in_aiseg.labelmap, &marker);
}

TEST_F(DumpFrame, RegisterContentRuleByChipAndPlatform) {
  struct Case {
    uint32_t chip, platform;
    bool contents;
  };
  const Case cases[] = {{KVLLITE_CHIP_ID_OSPREY, 802u, true},
                        {0u, 802u, true},
                        {KVLLITE_CHIP_ID_HARRIER, 802u, false},
                        {KVLLITE_CHIP_ID_OSPREY, 900u, false}};
  std::vector<uint32_t> kvl(32520 / 4, 0xA5A5A5A5u);
  for (const Case& c : cases) {
    uint8_t* s = slot(17u, 2u);
    h_->cmn.m_chip_id = c.chip;
    h_->cmn.m_hw_platform = c.platform;
    h_->calcdip_out_kvlreg.reg = kvl.data();
    kvllite_if4_set_dump_data(h_.get(), &desc_, 0u, nullptr);
    bool has24 = false, has23 = false;
    for (const Rec& r : walk(s, buf_end())) {
      if (r.tag == 24u) {
        has24 = true;
        EXPECT_EQ(r.payload[0], 0xA5);
      }
      has23 = has23 || r.tag == 23u;
    }
    EXPECT_EQ(has24, c.contents) << c.chip << " " << c.platform;
    EXPECT_TRUE(has23);
  }
}

TEST_F(DumpFrame, BoundedContents) {
  uint8_t* s = slot(17u, 2u);
  // Pipe buffers: a size past the structure copies the structure (2,328
  // bytes of the AE pipe), with a warning; 100 copies 100 and zeros after.
  std::vector<uint8_t> aepipe(10000, 0x31), ltmpipe(100, 0x32);
  h_->calcdip_in_aepipe.pipe = reinterpret_cast<const kvllite_ae_pipe_t*>(aepipe.data());
  h_->calcdip_in_aepipe.size = 10000;
  h_->calcdip_in_ltmpipe.pipe = reinterpret_cast<const kvllite_ltm_pipe_t*>(ltmpipe.data());
  h_->calcdip_in_ltmpipe.size = 100;
  // The small map: 70,000 x 70,000 is held to the largest map, 680 x 510,
  // so only its 693,600 bytes are read.
  std::vector<uint16_t> slm(693600 / 2, 0x4444);
  h_->calcdip_in_stat.kvlso = slm.data();
  h_->calcdip_in_stat.slm_wd = 70000u;
  h_->calcdip_in_stat.slm_ht = 70000u;
  // Old bytes in the slot must not show through.
  std::memset(s, 0x77, static_cast<size_t>(buf_end() - s));
  uint8_t* end = kvllite_if4_set_dump_data(h_.get(), &desc_, 0u, nullptr);
  ASSERT_NE(end, nullptr);
  int seen = 0;
  for (const Rec& r : walk(s, buf_end())) {
    if (r.tag == 214u) {
      EXPECT_EQ(r.payload[sizeof(kvllite_ae_pipe_t) - 1], 0x31);
      EXPECT_EQ(r.payload[sizeof(kvllite_ae_pipe_t)], 0u);
      EXPECT_EQ(r.payload[4095], 0u);
      ++seen;
    }
    if (r.tag == 215u) {
      EXPECT_EQ(r.payload[99], 0x32);
      EXPECT_EQ(r.payload[100], 0u);
      EXPECT_EQ(r.payload[4095], 0u);
      ++seen;
    }
    if (r.tag == 20u) {
      EXPECT_EQ(r.size, 693600u);
      EXPECT_EQ(r.payload[693599], 0x44);
      ++seen;
    }
    if (r.tag == 21u) {  // no map status: header only, zero payload
      EXPECT_EQ(r.size, 409600u);
      EXPECT_EQ(r.payload[0], 0u);
      ++seen;
    }
    if (r.tag == 24u) {  // null register buffer: zeros, logged
      EXPECT_EQ(r.payload[0], 0u);
      ++seen;
    }
  }
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(kvltest::count_lines("[warning] aepipe size 10000 above 2328, dumped as 2328"), 1)
      << kvltest::dump_lines();
  // The terminator follows the last record when room remains.
  if (buf_end() - end >= 12) {
    uint32_t z[3];
    std::memcpy(z, end, 12);
    EXPECT_EQ(z[0], 0u);
  }
}

TEST_F(DumpFrame, SegmentationMapsOnlyWithoutTheRacBuffer) {
  std::vector<uint8_t> map(4 * 3, 0x66);
  h_->calcdip_in_flow.aiseg_mapstatus = 1u;
  h_->calcdip_in_aiseg.labelmap = map.data();
  h_->calcdip_in_aiseg.ai_map_width = 4;
  h_->calcdip_in_aiseg.ai_map_height = 3;
  std::vector<uint32_t> rac(76 / 4);  // the RAC image the register-content record reads
  for (int with_rac = 0; with_rac < 2; ++with_rac) {
    uint8_t* s = slot(17u, 2u);
    h_->calcdip_out_racreg.reg = with_rac ? rac.data() : nullptr;
    kvllite_if4_set_dump_data(h_.get(), &desc_, 0u, nullptr);
    for (const Rec& r : walk(s, buf_end())) {
      if (r.tag != 21u) continue;
      EXPECT_EQ(r.payload[11], with_rac ? 0u : 0x66u);
      EXPECT_EQ(r.payload[12], 0u);
    }
  }
}

TEST_F(DumpFrame, TagsLevelsAndRing) {
  // Level 3 of tag 18: FLOW and exif only.
  uint8_t* s = slot(18u, 3u);
  uint8_t* end = kvllite_if4_set_dump_data(h_.get(), &desc_, 0u, nullptr);
  EXPECT_EQ(end - s, 1496);
  // Level 7 of tag 1: the five traw copies.
  s = slot(1u, 7u);
  std::vector<Rec> got = walk(s, kvllite_if4_set_dump_data(h_.get(), &desc_, 0u, nullptr));
  ASSERT_EQ(got.size(), 5u);
  for (uint32_t i = 0; i < 5u; ++i) EXPECT_EQ(got[i].tag, i);
  // A dc part holds no API-input record.
  s = slot(11u, 0u);
  EXPECT_EQ(kvllite_if4_set_dump_data(h_.get(), &desc_, 1u, nullptr), s);
  // An unknown controller tag takes no slot.
  s = slot(17u, 0u);
  auto* hdr = reinterpret_cast<kvllite_dump_header_t*>(desc_.buf);
  hdr->controller_ver = 0u;
  kvltest::clear_lines();
  EXPECT_EQ(kvllite_if4_set_dump_data(h_.get(), &desc_, 0u, nullptr), nullptr);
  EXPECT_EQ(hdr->count, 0u);
  EXPECT_TRUE(kvltest::has_line("unrecognized controller tag 0"));
  // A descriptor without a buffer returns the destination.
  kvllite_dump_buff_t empty{0, nullptr};
  EXPECT_EQ(kvllite_if4_set_dump_data(h_.get(), &empty, 0u, nullptr), nullptr);
}

TEST_F(DumpFrame, KeyframeSlotsUseTheirLevel) {
  ASSERT_EQ(kvllite_if4_check_dump_buff(&desc_, 17u, 3u, 3u, 3u, 0u, 0, 2u), 0);
  auto* hdr = reinterpret_cast<kvllite_dump_header_t*>(desc_.buf);
  const uint64_t size = static_cast<uint64_t>(desc_.size);
  uint8_t* s0 = desc_.buf + dump_ring_phys_slot_offset(hdr, 0u);
  EXPECT_EQ(kvllite_if4_set_dump_data(h_.get(), &desc_, 0u, nullptr) - s0, 21900);  // keyframe: level 0
  uint8_t* s1 = desc_.buf + dump_ring_phys_slot_offset(hdr, 1u);
  EXPECT_EQ(kvllite_if4_set_dump_data(h_.get(), &desc_, 0u, nullptr) - s1, 1496);  // level 3
  EXPECT_EQ(hdr->count, 2u);
  (void)size;
}

TEST_F(DumpFrame, FrameStopsAtTheSlotEnd) {
  // A slot sized for level 0 written at level 1 (a header edited behind the
  // check's back): the frame stops at the slot end, nothing past it changes.
  uint8_t* s = slot(17u, 0u);
  auto* hdr = reinterpret_cast<kvllite_dump_header_t*>(desc_.buf);
  hdr->dump_level = 1u;
  hdr->keyframe_level = 1u;
  hdr->unit_size = 10000u;
  hdr->keyframe_unit_size = 10000u;
  uint8_t* end = kvllite_if4_set_dump_data(h_.get(), &desc_, 0u, nullptr);
  EXPECT_EQ(end, s + 10000);
  EXPECT_TRUE(kvltest::has_line("dump frame stopped at the slot end"));
  for (const Rec& r : walk(s, s + 10000)) EXPECT_LE(r.payload + r.size, s + 10000);
}

template <typename T>
T* zeroed() {
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

TEST_F(DumpFrame, SizeSweepStaysInsideTheSlot) {
  // Zero-filled controller blocks, as the pool creates them.
  h_->p_dip0_ctrl = zeroed<kvllite_if4_dip0_controller_t>();
  h_->p_dip1_ctrl = zeroed<kvllite_if4_dip1_controller_t>();
  h_->p_dip2_ctrl = zeroed<kvllite_if4_dip2_controller_t>();
  h_->p_dip3_ctrl = zeroed<kvllite_if4_dip3_controller_t>();
  const uint32_t tags[] = {1u, 2u, 3u, 10u, 11u, 17u, 18u};
  for (uint32_t tag : tags) {
    for (uint32_t level = 0; level <= 7u; ++level) {
      for (uint32_t dc = 0; dc <= 1u; ++dc) {
        const uint32_t need = kvllite_if4_handle_get_dump_size(tag, level, dc != 0u);
        kvllite_if4_delete_dump_buff(&desc_);
        ASSERT_EQ(kvllite_if4_check_dump_buff(&desc_, tag, level, 1u, 1u, level, 0, dc != 0u ? 1u : 2u), 0);
        // The slot ends at the buffer end; put a canary right after it.
        std::vector<uint8_t> copy(static_cast<size_t>(desc_.size) + 16u, 0xC3);
        std::memcpy(copy.data(), desc_.buf, static_cast<size_t>(desc_.size));
        kvllite_dump_buff_t view{desc_.size, copy.data()};
        uint8_t* start = copy.data() + 64;
        uint8_t* end = kvllite_if4_set_dump_data(h_.get(), &view, dc, nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_LE(static_cast<uint32_t>(end - start), need) << tag << " " << level << " " << dc;
        for (size_t i = static_cast<size_t>(desc_.size); i < copy.size(); ++i) {
          ASSERT_EQ(copy[i], 0xC3) << tag << " " << level << " " << dc;
        }
      }
    }
  }
  std::free(h_->p_dip0_ctrl);
  std::free(h_->p_dip1_ctrl);
  std::free(h_->p_dip2_ctrl);
  std::free(h_->p_dip3_ctrl);
  h_->p_dip0_ctrl = nullptr;
  h_->p_dip1_ctrl = nullptr;
  h_->p_dip2_ctrl = nullptr;
  h_->p_dip3_ctrl = nullptr;
}

}  // namespace

namespace {

// Copy lengths of host counts, worked by hand: a factor past the cap, a
// product past 64 bits and negative or zero factors.
TEST(DumpCopyLengths, ProductsOfHostCountsCapWithoutOverflow) {
  struct Case {
    int64_t a, b, mult;
    uint64_t cap, want;
  };
  const Case cases[] = {
      {64, 48, 2, 693600u, 6144u},
      {680, 510, 2, 693600u, 693600u},
      {65536, 1, 2, 693600u, 131072u},
      {0x80000000LL, 0x80000000LL, 2, 693600u, 693600u},  // 2^63: past 64 bits signed
      {0xFFFFFFFFLL, 0xFFFFFFFFLL, 2, 693600u, 693600u},
      {INT32_MIN, INT32_MIN, 2, 693600u, 0u},  // negative sizes are no map
      {-1, 5, 1, 409600u, 0u},
      {5, 0, 1, 409600u, 0u},
      {640, 640, 1, 409600u, 409600u},
      {639, 641, 1, 409600u, 409599u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kvllite_dump_clamp_product(c.a, c.b, c.mult, c.cap), c.want) << c.a << " x " << c.b << " x " << c.mult;
  }
  EXPECT_EQ(kvllite_dump_host_bytes(INT32_MAX, 2328u), 2328u);
  EXPECT_EQ(kvllite_dump_host_bytes(2328, 2328u), 2328u);
  EXPECT_EQ(kvllite_dump_host_bytes(100, 2328u), 100u);
  EXPECT_EQ(kvllite_dump_host_bytes(0, 2328u), 0u);
  EXPECT_EQ(kvllite_dump_host_bytes(-5, 2328u), 0u);
}

}  // namespace
