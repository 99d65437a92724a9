// The older family's KVLS calc through its exported call: the settings record
// is written by the calc body, and the calc takes the request number.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "core/cmn.h"
#include "frame/if3_blocks.h"
#include "kvl_lite_if3.h"
#include "platform/log.h"

namespace {

struct KvlsBlock {
  KvlsBlock() {
    kvllite_alloc_size_t sz{};
    EXPECT_EQ(kvl_lite_GetAllocateSizeKVLS(&sz), 0u);
    size = sz.size;
    alignment = sz.alignment;
    mem = ::operator new(size, std::align_val_t{alignment});
    std::memset(mem, 0, size);
  }
  ~KvlsBlock() { ::operator delete(mem, std::align_val_t{alignment}); }
  KvlsBlock(const KvlsBlock&) = delete;
  KvlsBlock& operator=(const KvlsBlock&) = delete;
  kvllite_if3_kvls_data_t* get() { return static_cast<kvllite_if3_kvls_data_t*>(mem); }
  void* mem = nullptr;
  size_t size = 0;
  size_t alignment = 1;
};

TEST(V3Kvls, CalcWritesTheSettingsRecord) {
  kvllite_g_log_level.store(0u);
  KvlsBlock block;
  kvllite_if3_init_in_t init{};
  init.platform = "v5";  // platform 800: the reset image comes first
  ASSERT_EQ(kvl_lite_InitKVLS(block.get(), &init), 0u);

  kvllite_if3_kvls_in_t in{};
  in.req_num = 41;
  in.geom.kvls_width = in.geom.tg_width = in.geom.crop_window_x_width = 4000;
  in.geom.kvls_height = in.geom.tg_height = in.geom.crop_window_y_height = 3000;
  kvllite_if3_kvls_out_t out;
  std::memset(&out, 0xA5, sizeof(out));
  EXPECT_EQ(kvl_lite_CalcKVLS(block.get(), &in, &out), 0u);
  // 4000 x 3000 statistics: a 400 x 300 output, the 3064 x 2298 BCES
  // window, and 256^2 as W2.
  const std::pair<int, uint32_t> words[] = {{0, 400u},  {1, 300u},  {2, 400u},    {3, 300u},
                                            {23, 3064u}, {24, 2298u}, {128, 65536u}};
  for (const auto& [w, v] : words) EXPECT_EQ(out.w[w], v) << "word " << w;
  for (int w = 0; w < KVLLITE_IF3_KVLS_OUT_WORDS; ++w) EXPECT_NE(out.w[w], 0xA5A5A5A5u) << "word " << w;
  EXPECT_EQ(block.get()->cmn.mw_req_num, 41u);

  // Mock mode: the reset image alone.
  in.is_mock = 1;
  std::memset(&out, 0xA5, sizeof(out));
  EXPECT_EQ(kvl_lite_CalcKVLS(block.get(), &in, &out), 0u);
  EXPECT_EQ(out.w[26], 12u);
  EXPECT_EQ(out.w[128], 37636u);
  EXPECT_EQ(kvl_lite_UninitKVLS(block.get()), 0u);
  kvllite_log_reset();
}

}  // namespace
