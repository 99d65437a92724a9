// A dump buffer that must be replaced between the pre- and post-calculation
// writes of one calcdip, when the new allocation fails: the write is skipped,
// the descriptor is left empty and the next call allocates again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dump/dump_buff.h"
#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "support/if4_fixture.h"
#include "tests/pipeline_doubles/dip_fixture.h"

namespace {

constexpr uint64_t kUser = 4;

struct Host {
  uint32_t cam = 0;
  kvllite_if4_init_flow_t init_flow{"v6", KVLLITE_CHIP_ID_OSPREY, 1};
  kvllite_if4_init_db_t init_db{"db_main", "db_aux"};
  kvllite_if4_init_function_t fns{kvltest::capture_print, nullptr, kvltest::test_get_prop, kvltest::test_set_prop};
  kvllite_if4_calc_flow_t flow{};
  kvllite_db_key_t key{};
  std::vector<uint32_t> kvl_img = std::vector<uint32_t>(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN, 0u);
  kvllite_reg_out_t kvlreg{};
  kvllite_if4_dump_buff_t dump{};

  Host() { flow.cstm_scale_num = 3; }
  void init() {
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                  {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db, &init_db},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns}};
    const kvllite_if4_item_list_t in{3, items};
    kvllite_if4_initdip(cam, kUser, &in);
  }
  void calc(uint64_t req) {
    flow.mw_req_num = req;
    flow.cstm_scale_index = 0;
    flow.dump_enable = 1;
    kvlreg.reg = kvl_img.data();
    std::memset(&dump, 0x77, sizeof dump);
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow},
                                     {KVLLITE_IF4_CALCDIP_IN_DB, sizeof key, &key}};
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_DUMP, sizeof dump, &dump}};
    const kvllite_if4_item_list_t in{2, in_items};
    kvllite_if4_item_list_t out{2, out_items};
    kvllite_if4_calcdip(cam, kUser, &in, nullptr, &out);
  }
  kvllite_if4_handle* h() const { return memory_select(cam, kUser); }
};

class DumpAllocFailure : public kvltest::If4Fixture {
 protected:
  void TearDown() override {
    kvllite_dump_fail_next_allocs(0u);
    If4Fixture::TearDown();
  }
};

TEST_F(DumpAllocFailure, ReplacementFailingBetweenPreAndPostWrites) {
  kvltest::set_prop("vendor.debug.kvl.perframe_prop.enable", "1");
  kvltest::set_prop("vendor.debug.kvl.dump.level", "0");
  Host host;
  host.init();
  host.calc(1);
  ASSERT_NE(host.h()->rpx_dump_kvl.buf, nullptr);
  ASSERT_EQ(host.dump.buf, host.h()->rpx_dump_kvl.buf);
  // The pre-calculation write of the next call keeps the level-0 buffer; the
  // end-of-frame property read raises the level, so the post-calculation
  // check frees it and its new allocation fails.
  kvltest::set_prop("vendor.debug.kvl.dump.level", "2");
  kvllite_dump_fail_next_allocs(1u);
  host.calc(2);
  kvllite_if4_handle* h = host.h();
  EXPECT_EQ(h->rpx_dump_kvl.size, 0);
  EXPECT_EQ(h->rpx_dump_kvl.buf, nullptr);
  // Item 17 never hands back the freed buffer.
  EXPECT_EQ(host.dump.size, 0);
  EXPECT_EQ(host.dump.buf, nullptr);
  // The next call allocates at the new level and hands its buffer over.
  host.calc(3);
  EXPECT_NE(h->rpx_dump_kvl.buf, nullptr);
  EXPECT_GT(h->rpx_dump_kvl.size, 0);
  EXPECT_EQ(host.dump.buf, h->rpx_dump_kvl.buf);
  EXPECT_EQ(host.dump.size, h->rpx_dump_kvl.size);
}

}  // namespace
