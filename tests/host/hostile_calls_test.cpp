// Hostile input reaching the library from a host: tuning answers with words
// that select paths no valid camera set-up takes, driven through the exported
// calls only. Every case must finish without a crash or a sanitizer report,
// leave the host's buffers outside their documented extent untouched and say
// what it did in the log; valid frames must not change.
#include "kvllite_if4.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "huekit_standin.h"
#include "support/log_capture.h"

namespace {

constexpr uint32_t kCam = 3;
constexpr uint64_t kUser = 7;
constexpr size_t kLocalWords = 5836 / 4;
constexpr uint32_t kCanaryWords = 64;
constexpr uint32_t kCanary = 0xC0DEFACEu;
constexpr uint32_t kImageWords = KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN;

// Local tuning words that select the temporal filter's paths.
constexpr size_t kLwGlobalOnly = 0;
constexpr size_t kLwConvTime = 254;
constexpr size_t kLwRsv2NonGlobal = 485;

constexpr uint32_t kChips[] = {KVLLITE_CHIP_ID_KESTREL, KVLLITE_CHIP_ID_MERLIN, KVLLITE_CHIP_ID_OSPREY,
                               KVLLITE_CHIP_ID_HARRIER};

// A host buffer with canary words on both sides of the part the library may
// write.
struct Guarded {
  std::vector<uint32_t> words;
  explicit Guarded(uint32_t n) : words(n + 2 * kCanaryWords, kCanary) {}
  uint32_t* data() { return words.data() + kCanaryWords; }
  bool canaries_intact() const {
    for (uint32_t i = 0; i < kCanaryWords; ++i) {
      if (words[i] != kCanary || words[words.size() - 1 - i] != kCanary) return false;
    }
    return true;
  }
};

struct Camera {
  std::string platform = "v7";
  kvllite_if4_init_flow_t init_flow{};
  kvllite_if4_init_function_t fns{kvltest::capture_print, nullptr, kvltest::test_get_prop, kvltest::test_set_prop};
  kvllite_db_key_t key{};
  Guarded kvl{kImageWords};
  Guarded tcy{kImageWords};
  kvllite_reg_out_t kvlreg{};
  kvllite_if4_p1_out_t tcyreg{};
  kvllite_ae_pipe_t ae_pipe{};
  kvllite_ltm_pipe_t ltm_pipe{};
  kvllite_if4_aepipe_item_t aepipe{&ae_pipe, sizeof ae_pipe, 0};
  kvllite_if4_ltmpipe_item_t ltmpipe{&ltm_pipe, sizeof ltm_pipe, 0};

  explicit Camera(uint32_t chip) {
    init_flow = {platform.c_str(), chip, 0};
    kvlreg.reg = kvl.data();
    tcyreg.reg = tcy.data();
    // Anchors of a plain scene, so that the passes compute.
    const int32_t x[3] = {400, 1200, 3000}, y[3] = {600, 1500, 3200};
    for (int i = 0; i < 3; ++i) {
      ae_pipe.tone_lnr[i] = x[i];
      ae_pipe.tone_th_lnr[i] = y[i];
      ltm_pipe.anchor_tone[i] = x[i];
      ltm_pipe.anchor_tone_th[i] = y[i];
    }
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns}};
    const kvllite_if4_item_list_t in{2, items};
    kvllite_if4_initdip(kCam, kUser, &in);
    kvllite_if4_initp1(kCam, kUser, &in);
  }
  ~Camera() {
    kvllite_if4_deletep1(kCam, kUser);
    kvllite_if4_deletedip(kCam, kUser);
  }
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  void calcp1(uint64_t req) {
    kvllite_if4_p1_flow_t flow{};
    flow.mw_req_num = req;
    flow.frame_no = static_cast<uint32_t>(req);
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof flow, &flow},
                                     {KVLLITE_IF4_CALCP1_IN_DB, sizeof key, &key},
                                     {KVLLITE_IF4_CALCP1_IN_AEPIPE, sizeof aepipe, &aepipe},
                                     {KVLLITE_IF4_CALCP1_IN_LTMPIPE, sizeof ltmpipe, &ltmpipe}};
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCP1_OUT_TCYREG, sizeof tcyreg, &tcyreg}};
    const kvllite_if4_item_list_t in{4, in_items};
    kvllite_if4_item_list_t out{1, out_items};
    kvllite_if4_calcp1(kCam, kUser, &in, nullptr, &out);
  }
};

class HostileCalls : public ::testing::Test {
 protected:
  std::vector<int32_t> local_ = std::vector<int32_t>(kLocalWords);
  void SetUp() override {
    huekit_standin_clear();
    kvltest::clear_props();
    kvltest::set_prop("vendor.debug.kvl.log.level", "65535");
    kvltest::clear_lines();
  }
  void TearDown() override { huekit_standin_clear(); }
  void answer_local() {
    kvllite_db_result_t answer{};
    answer.local = local_.data();
    answer.local_size = static_cast<int32_t>(local_.size() * 4);
    huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &answer);
  }
};

// The p1 pass has no local-statistics record: a non-global temporal filter
// there keeps the previous global curve instead of reading one.
TEST_F(HostileCalls, NonGlobalTemporalFilterWithoutLocalStatistics) {
  for (const int32_t global_only : {3, 0}) {
    for (const uint32_t chip : kChips) {
      SCOPED_TRACE(::testing::Message() << "chip " << std::hex << chip << std::dec << " word0 " << global_only);
      local_.assign(kLocalWords, 0);
      local_[kLwGlobalOnly] = global_only;
      local_[kLwConvTime] = 6;
      local_[kLwRsv2NonGlobal] = 1;
      answer_local();
      kvltest::clear_lines();
      Camera cam(chip);
      for (uint64_t req = 1; req <= 3; ++req) cam.calcp1(req);
      EXPECT_TRUE(cam.tcy.canaries_intact());
      EXPECT_TRUE(cam.kvl.canaries_intact());
      EXPECT_GE(kvltest::count_lines("no local statistics"), 1) << kvltest::dump_lines();
    }
  }
}

}  // namespace
