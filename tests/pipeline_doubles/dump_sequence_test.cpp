// The RPX and ALGODATA dump sequence of calcdip in both modes, through the
// exported calls, with the module doubles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dump/dump_buff.h"
#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "support/if4_fixture.h"
#include "tests/pipeline_doubles/dip_fixture.h"

namespace {

constexpr uint64_t kUser = 3;

struct Host {
  uint32_t cam = 0;
  kvllite_if4_init_flow_t init_flow;
  kvllite_if4_init_db_t init_db{"db_main", "db_aux"};
  kvllite_if4_init_function_t fns{kvltest::capture_print, nullptr, kvltest::test_get_prop, kvltest::test_set_prop};
  kvllite_if4_calc_flow_t flow{};
  kvllite_db_key_t key{};
  std::vector<uint32_t> kvl_img = std::vector<uint32_t>(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN, 0u);
  std::vector<uint32_t> rac_img = std::vector<uint32_t>(KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY, 0u);
  std::vector<uint32_t> dwg_img = std::vector<uint32_t>(KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN, 0u);
  kvllite_reg_out_t kvlreg{}, racreg{}, dwgreg{};
  kvllite_if4_dump_buff_t dump{};

  Host(const char* platform, uint32_t chip) : init_flow{platform, chip, 1} { flow.cstm_scale_num = 3; }
  void init() {
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                  {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db, &init_db},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns}};
    const kvllite_if4_item_list_t in{3, items};
    kvllite_if4_initdip(cam, kUser, &in);
  }
  void calc(uint64_t req, uint32_t idx, bool kvl, bool rac) {
    flow.mw_req_num = req;
    flow.cstm_scale_index = idx;
    kvlreg.reg = kvl ? kvl_img.data() : nullptr;
    racreg.reg = rac ? rac_img.data() : nullptr;
    dwgreg.reg = rac ? dwg_img.data() : nullptr;
    std::memset(&dump, 0x77, sizeof dump);
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow},
                                     {KVLLITE_IF4_CALCDIP_IN_DB, sizeof key, &key}};
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof racreg, &racreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_DWGREG, sizeof dwgreg, &dwgreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_DUMP, sizeof dump, &dump}};
    const kvllite_if4_item_list_t in{2, in_items};
    kvllite_if4_item_list_t out{4, out_items};
    kvllite_if4_calcdip(cam, kUser, &in, nullptr, &out);
  }
  kvllite_if4_handle* h() const { return memory_select(cam, kUser); }
};

class DumpSequence : public kvltest::If4Fixture {};

// Tags of the records of the frame in a one-slot buffer.
std::vector<uint32_t> slot_tags(const uint8_t* buf, int32_t size) {
  std::vector<uint32_t> tags;
  if (buf == nullptr) return tags;
  const uint8_t* p = buf + KVLLITE_DUMP_HEADER_BYTES;
  const uint8_t* end = buf + size;
  while (p + 12 <= end) {
    huelite_dump_struct_header_t h{};
    std::memcpy(&h, p, 12);
    if (h.data_size == 0u) break;
    tags.push_back(h.type_tag);
    p += 12 + static_cast<size_t>(h.data_size);
  }
  return tags;
}
bool holds(const std::vector<uint32_t>& v, uint32_t tag) {
  return std::find(v.begin(), v.end(), tag) != v.end();
}
size_t index_of(const std::vector<uint32_t>& v, uint32_t tag) {
  return static_cast<size_t>(std::find(v.begin(), v.end(), tag) - v.begin());
}

TEST_F(DumpSequence, Mode0ItemSeventeenByBufferAndLayer) {
  Host host("v6", KVLLITE_CHIP_ID_OSPREY);
  host.init();
  host.flow.dump_enable = 1;
  // KVL buffer at index 2: the AICE0 buffer.
  host.calc(1, 2, true, false);
  kvllite_if4_handle* h = host.h();
  EXPECT_TRUE(kvltest::has_line("set RPX dump HUELITE_CONTROLLER_I4A4_AICE0"));
  EXPECT_NE(host.dump.buf, nullptr);
  EXPECT_EQ(host.dump.buf, h->rpx_dump_aice.buf);
  // AITM only at the bottom layer: dc records of tag 10 first, then the main part.
  host.calc(2, 2, false, true);
  ASSERT_EQ(host.dump.buf, h->rpx_dump_aitm.buf);
  kvllite_dump_header_t hdr{};
  std::memcpy(&hdr, host.dump.buf, sizeof hdr);
  EXPECT_EQ(hdr.controller_ver, 10u);
  const auto tags = slot_tags(host.dump.buf, host.dump.size);
  ASSERT_FALSE(tags.empty());
  EXPECT_EQ(tags[0], 183u);
  EXPECT_TRUE(holds(tags, 211u));
  // No buffer: the size line with 0, item 17 empty.
  kvltest::clear_lines();
  host.calc(3, 1, false, false);
  EXPECT_TRUE(kvltest::has_line("set RPX dump size 0"));
  EXPECT_EQ(host.dump.size, 0);
  EXPECT_EQ(host.dump.buf, nullptr);
  // Dumps off: item 17 stays {0, NULL}.
  host.flow.dump_enable = 0;
  host.calc(4, 1, true, true);
  EXPECT_EQ(host.dump.buf, nullptr);
}

TEST_F(DumpSequence, Mode1BottomLayerWithBothBuffers) {
  Host host("v7", KVLLITE_CHIP_ID_MERLIN);
  host.init();
  host.flow.dump_enable = 1;
  host.flow.cstm_scale_num = 2;
  host.flow.csce_enable = 1;  // new layout: the bottom layer computes both halves
  host.calc(1, 1, true, true);
  kvllite_if4_handle* h = host.h();
  EXPECT_EQ(h->p_dip3_ctrl->flow.is_bottom_layer_calckvl, 1u);
  EXPECT_EQ(h->p_dip3_ctrl->flow.is_bottom_layer_calcAITMD, 1u);
  ASSERT_EQ(host.dump.buf, h->rpx_dump_kvl.buf);
  // The AITM1 dc part in its own buffer, nothing else there.
  const auto aitm = slot_tags(h->rpx_dump_aitm.buf, h->rpx_dump_aitm.size);
  ASSERT_FALSE(aitm.empty());
  EXPECT_EQ(aitm[0], 213u);
  EXPECT_FALSE(holds(aitm, 35u));
  const auto tags = slot_tags(h->rpx_dump_kvl.buf, h->rpx_dump_kvl.size);
  ASSERT_FALSE(tags.empty());
  EXPECT_EQ(tags[0], 213u);  // the KVL1 dc part first
  EXPECT_LT(index_of(tags, 211u), tags.size());
  // The main part continues after the KVL1 dc part: API-input records follow.
  EXPECT_TRUE(holds(tags, 0u) || holds(tags, 1u) || holds(tags, 3u));
  EXPECT_TRUE(kvltest::has_line("set RPX DC dump HUELITE_CONTROLLER_I4A4_KVL1"));
}

TEST_F(DumpSequence, FocusMismatchFreesTheRings) {
  kvltest::set_prop("vendor.debug.kvl.buf.enable", "1");
  kvltest::set_prop("vendor.debug.kvl.buf.size", "2");
  kvltest::set_prop("vendor.debug.kvl.dbg.dump.dbaction", "5");
  Host host("v6", KVLLITE_CHIP_ID_OSPREY);
  host.init();
  host.key.db_ActionIDTone = 7;
  for (uint64_t req = 1; req < 4; ++req) {
    host.calc(req, 0, true, true);
    EXPECT_EQ(host.h()->algodata_dump_kvl.buf, nullptr);
  }
  EXPECT_TRUE(kvltest::has_line("focused db_action for dbg dump 5 current db_action 7"));
  // The matching action fills the ring.
  host.key.db_ActionIDTone = 5;
  host.calc(5, 0, true, true);
  EXPECT_NE(host.h()->algodata_dump_kvl.buf, nullptr);
}

// The end-of-frame property re-read changes the dump level between the pre
// and the post write: the post write takes a slot of the new buffer and never
// continues into the freed one.
TEST_F(DumpSequence, LevelChangeBetweenPreAndPostTakesANewSlot) {
  kvltest::set_prop("vendor.debug.kvl.perframe_prop.enable", "1");
  kvltest::set_prop("vendor.debug.kvl.dump.level", "0");
  Host host("v6", KVLLITE_CHIP_ID_OSPREY);
  host.init();
  host.flow.dump_enable = 1;
  host.calc(1, 0, true, false);
  const int32_t size0 = host.h()->rpx_dump_kvl.size;
  kvltest::set_prop("vendor.debug.kvl.dump.level", "2");
  host.calc(2, 0, true, false);
  kvllite_if4_handle* h = host.h();
  EXPECT_NE(h->rpx_dump_kvl.size, size0);
  ASSERT_EQ(host.dump.buf, h->rpx_dump_kvl.buf);
  const auto tags = slot_tags(h->rpx_dump_kvl.buf, h->rpx_dump_kvl.size);
  ASSERT_FALSE(tags.empty());
  EXPECT_NE(tags[0], 182u);  // no dc part in the new buffer
}

// The post write's check frees the buffer for the new level and its
// allocation fails: item 17 comes back empty in both modes, never as the
// freed buffer that the write before the passes handed it.
TEST_F(DumpSequence, FailedReallocationBetweenPreAndPostLeavesItemSeventeenEmpty) {
  struct Mode {
    const char* platform;
    uint32_t chip;
    uint32_t layers;
  };
  const Mode modes[] = {{"v6", KVLLITE_CHIP_ID_OSPREY, 3u}, {"v7", KVLLITE_CHIP_ID_MERLIN, 1u}};
  uint32_t cam = 0;
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.platform);
    kvltest::set_prop("vendor.debug.kvl.perframe_prop.enable", "1");
    kvltest::set_prop("vendor.debug.kvl.dump.level", "0");
    Host host(m.platform, m.chip);
    host.cam = cam++;
    host.init();
    host.flow.dump_enable = 1;
    host.flow.cstm_scale_num = m.layers;
    host.flow.csce_enable = 1;
    host.calc(1, 0, true, false);
    kvllite_if4_handle* h = host.h();
    ASSERT_NE(h->rpx_dump_kvl.buf, nullptr);
    ASSERT_EQ(host.dump.buf, h->rpx_dump_kvl.buf);
    kvltest::set_prop("vendor.debug.kvl.dump.level", "2");
    kvllite_dump_fail_next_allocs(1u);
    kvltest::clear_lines();
    host.calc(2, 0, true, false);
    kvllite_dump_fail_next_allocs(0u);
    EXPECT_EQ(h->rpx_dump_kvl.buf, nullptr);
    EXPECT_EQ(host.dump.buf, nullptr);
    EXPECT_EQ(host.dump.size, 0);
    EXPECT_TRUE(kvltest::has_line("set RPX dump size 0")) << kvltest::dump_lines();
    // The next frame allocates again and hands the new buffer out.
    host.calc(3, 0, true, false);
    EXPECT_NE(h->rpx_dump_kvl.buf, nullptr);
    EXPECT_EQ(host.dump.buf, h->rpx_dump_kvl.buf);
  }
}

}  // namespace

namespace {

// Mode 1, two layers, the call at scale index 1 with both buffers: each of
// the four ALGODATA rings gains one slot of its own.
TEST_F(DumpSequence, Mode1FourRingsEachGainASlot) {
  kvltest::set_prop("vendor.debug.kvl.buf.enable", "1");
  kvltest::set_prop("vendor.debug.kvl.buf.size", "2");
  Host host("v7", KVLLITE_CHIP_ID_MERLIN);
  host.init();
  host.flow.cstm_scale_num = 2;
  host.flow.csce_enable = 1;
  host.calc(1, 1, true, true);
  kvllite_if4_handle* h = host.h();
  const kvllite_dump_buff_t* rings[] = {&h->algodata_dump_kvl, &h->algodata_dump_kvl_dc, &h->algodata_dump_aitm,
                                        &h->algodata_dump_aitm_dc};
  const uint32_t tags[] = {18, 18, 11, 11};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_NE(rings[i]->buf, nullptr) << i;
    kvllite_dump_header_t hdr{};
    std::memcpy(&hdr, rings[i]->buf, sizeof hdr);
    EXPECT_EQ(hdr.count, 1u) << i;
    EXPECT_EQ(hdr.controller_ver, tags[i]) << i;
  }
  // The dc rings hold only dc records: the first is the previous-frame block.
  EXPECT_EQ(slot_tags(h->algodata_dump_kvl_dc.buf, h->algodata_dump_kvl_dc.size).front(), 213u);
}

}  // namespace
