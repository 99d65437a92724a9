// Hostile input reaching the library from a host, driven through the exported
// calls only: tuning answers whose words select paths no camera set-up of the
// tuning tools produces. Every case must finish without a crash or a sanitizer
// report, leave the host's buffers outside their documented extent untouched
// and say in the log what it did; valid frames must come out as they always
// have.
//
// A failing dump-buffer allocation between the writes before and after the
// passes cannot be brought about through the exported calls; the dump
// sequence tests cover it with the library's allocation-failure hook.
#include "kvllite_if4.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "huekit_standin.h"
#include "support/log_capture.h"

namespace {

constexpr uint64_t kUser = 7;
constexpr size_t kLocalWords = 5836 / 4;
constexpr uint32_t kCanaryWords = 64;
constexpr uint32_t kCanary = 0xC0DEFACEu;
constexpr uint32_t kImageFill = 0xA5A5A5A5u;

// Local tuning words that select the temporal filter's paths.
constexpr size_t kLwGlobalOnly = 0;
constexpr size_t kLwConvTime = 254;
constexpr size_t kLwErrInterval = 255;
constexpr size_t kLwRsv2NonGlobal = 485;  // LocalRsvLut2[9]
constexpr size_t kLwRsv2Cascade = 486;    // LocalRsvLut2[10]

constexpr const char* kNoLocalStatLine = "no local statistics, previous global curve kept";

struct Chip {
  const char* name;
  const char* platform;
  uint32_t id;
  uint32_t kvl_words;
  uint32_t dwg_words;
  uint32_t rac_words;
};
const Chip kChips[] = {
    {"kestrel", "v5", KVLLITE_CHIP_ID_KESTREL, KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_KESTREL,
     KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_KESTREL, KVLLITE_IF4_RAC_IMAGE_MIN_WORDS},
    {"merlin", "v7", KVLLITE_CHIP_ID_MERLIN, KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN,
     KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN, KVLLITE_IF4_RAC_IMAGE_MIN_WORDS},
    {"osprey", "v6", KVLLITE_CHIP_ID_OSPREY, KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_OSPREY,
     KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_OSPREY, KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY},
    {"harrier", "v7", KVLLITE_CHIP_ID_HARRIER, KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_HARRIER,
     KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_HARRIER, KVLLITE_IF4_RAC_IMAGE_MIN_WORDS},
};

// A host buffer of the documented size with canary words on both sides.
struct Guarded {
  std::vector<uint32_t> words;
  uint32_t n;
  explicit Guarded(uint32_t size) : words(size + 2 * kCanaryWords, kCanary), n(size) {
    for (uint32_t i = 0; i < n; ++i) words[kCanaryWords + i] = kImageFill;
  }
  uint32_t* data() { return words.data() + kCanaryWords; }
  bool canaries_intact() const {
    for (uint32_t i = 0; i < kCanaryWords; ++i) {
      if (words[i] != kCanary || words[kCanaryWords + n + i] != kCanary) return false;
    }
    return true;
  }
};

uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  return h;
}

// One camera of the newer family with every register buffer and both pipes,
// so that all passes compute.
struct Camera {
  uint32_t cam;
  kvllite_if4_init_flow_t init_flow{};
  kvllite_if4_init_function_t fns{kvltest::capture_print, nullptr, kvltest::test_get_prop, kvltest::test_set_prop};
  kvllite_db_key_t key{};
  Guarded kvl, dwg, rac, tcy{KVLLITE_IF4_TCY_REG_WORDS};
  kvllite_reg_out_t kvlreg{}, dwgreg{}, racreg{};
  kvllite_if4_p1_out_t tcyreg{};
  kvllite_ctrl_gain_t gain{};
  kvllite_ae_pipe_t ae_pipe{};
  kvllite_ltm_pipe_t ltm_pipe{};
  kvllite_if4_aepipe_item_t aepipe{&ae_pipe, sizeof ae_pipe, 0};
  kvllite_if4_ltmpipe_item_t ltmpipe{&ltm_pipe, sizeof ltm_pipe, 0};
  // Statistics of a fixed scene, in the sizes the public header documents.
  static constexpr uint32_t kSlmWd = 64, kSlmHt = 48;
  std::vector<uint32_t> kvlsho = std::vector<uint32_t>(129);
  std::vector<uint8_t> kvlsbo = std::vector<uint8_t>(24 * 12 * 9);
  std::vector<uint32_t> kvlsyo = std::vector<uint32_t>(71);
  std::vector<uint16_t> kvlso = std::vector<uint16_t>(kSlmWd * kSlmHt);
  kvllite_if4_stat_t stat{};
  kvllite_if4_crop_t crop{};

  Camera(uint32_t c, const Chip& chip) : cam(c), kvl(chip.kvl_words), dwg(chip.dwg_words), rac(chip.rac_words) {
    uint32_t seed = 12345u;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFFu; };
    for (size_t i = 0; i < kvlsho.size(); ++i) kvlsho[i] = 2000u + next() % 500u;
    for (auto& b : kvlsbo) b = static_cast<uint8_t>(next());
    for (size_t i = 0; i < kvlsyo.size(); ++i) kvlsyo[i] = static_cast<uint32_t>((i % 17) * 256u);
    for (auto& v : kvlso) v = static_cast<uint16_t>(next() % 4096u);
    stat.kvlsho = kvlsho.data();
    stat.kvlsbo = kvlsbo.data();
    stat.kvlsyo = kvlsyo.data();
    stat.kvlso = kvlso.data();
    stat.slm_wd = kSlmWd;
    stat.slm_ht = kSlmHt;
    crop.kvl_width = 4000;
    crop.kvl_height = 3000;
    crop.crop_x_width = 4000;
    crop.crop_y_height = 3000;
    crop.p1_crop_x_width = 4000;
    crop.p1_crop_y_height = 3000;
    crop.sensor_crop1_x_width = 4000;
    crop.sensor_crop1_y_height = 3000;
    init_flow = {chip.platform, chip.id, 0};
    kvlreg.reg = kvl.data();
    dwgreg.reg = dwg.data();
    racreg.reg = rac.data();
    tcyreg.reg = tcy.data();
    // Anchors of a plain scene.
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
    kvllite_if4_initdip(cam, kUser, &in);
    kvllite_if4_initp1(cam, kUser, &in);
  }
  ~Camera() {
    kvllite_if4_deletep1(cam, kUser);
    kvllite_if4_deletedip(cam, kUser);
  }
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  void calcdip(uint64_t req, uint32_t layer, uint32_t layers) {
    kvllite_if4_calc_flow_t flow{};
    flow.mw_req_num = req;
    flow.frame_no = static_cast<uint32_t>(req);
    flow.cstm_scale_index = layer;
    flow.cstm_scale_num = layers;
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow},
                                     {KVLLITE_IF4_CALCDIP_IN_DB, sizeof key, &key},
                                     {KVLLITE_IF4_CALCDIP_IN_AEPIPE, sizeof aepipe, &aepipe},
                                     {KVLLITE_IF4_CALCDIP_IN_LTMPIPE, sizeof ltmpipe, &ltmpipe},
                                     {KVLLITE_IF4_CALCDIP_IN_STAT, sizeof stat, &stat},
                                     {KVLLITE_IF4_CALCDIP_IN_CROP, sizeof crop, &crop}};
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_DWGREG, sizeof dwgreg, &dwgreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof racreg, &racreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_GAIN, sizeof gain, &gain}};
    const kvllite_if4_item_list_t in{6, in_items};
    kvllite_if4_item_list_t out{4, out_items};
    kvllite_if4_calcdip(cam, kUser, &in, nullptr, &out);
  }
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
    kvllite_if4_calcp1(cam, kUser, &in, nullptr, &out);
  }
  // A frame: the dip layers from the bottom up, then the p1 pass.
  void frame(uint64_t req, uint32_t layers) {
    for (uint32_t layer = layers; layer-- > 0;) calcdip(req, layer, layers);
    calcp1(req);
  }
  bool canaries_intact() const {
    return kvl.canaries_intact() && dwg.canaries_intact() && rac.canaries_intact() && tcy.canaries_intact();
  }
  uint64_t outputs_hash(uint64_t h) const {
    for (const Guarded* g : {&kvl, &dwg, &rac, &tcy}) h = fnv(h, g->words.data(), g->words.size() * 4);
    return fnv(h, &gain, sizeof gain);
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
  // The database answers every query with this local group.
  void answer_local(std::initializer_list<std::pair<size_t, int32_t>> words) {
    local_.assign(kLocalWords, 0);
    for (const auto& [w, v] : words) local_[w] = v;
    kvllite_db_result_t answer{};
    answer.local = local_.data();
    answer.local_size = static_cast<int32_t>(local_.size() * 4);
    huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &answer);
  }
};

// The p1 pass has no local-statistics record. A temporal filter that takes
// the global curve out (LocalRsvLut2[9]) keeps the previous one there instead
// of reading one through the empty slot, on every chip and from either
// source word; the passes that have the record run as before.
struct TuningCase {
  const char* what;
  std::initializer_list<std::pair<size_t, int32_t>> words;
  bool line;  // the p1 pass logs the missing record
};
const TuningCase kTuningCases[] = {
    {"non-global TPF2.0, global-only word 3", {{kLwGlobalOnly, 3}, {kLwConvTime, 6}, {kLwRsv2NonGlobal, 1}}, true},
    {"non-global TPF2.0, local curves", {{kLwGlobalOnly, 0}, {kLwConvTime, 6}, {kLwRsv2NonGlobal, 1}}, true},
    {"non-global TPF2.0 from the cascade curve",
     {{kLwConvTime, 6}, {kLwRsv2NonGlobal, 1}, {kLwRsv2Cascade, 1}},
     true},
    {"negative convergence time", {{kLwConvTime, -1}, {kLwRsv2NonGlobal, 1}}, true},
    {"extreme words",
     {{kLwConvTime, INT_MIN}, {kLwErrInterval, INT_MIN}, {kLwRsv2NonGlobal, INT_MIN}, {kLwRsv2Cascade, INT_MAX}},
     true},
    {"TPF2.0 with the global curve kept", {{kLwConvTime, 6}}, false},
    {"TPF1.0 with the non-global word", {{kLwConvTime, 0}, {kLwRsv2NonGlobal, 1}}, false},
};

TEST_F(HostileCalls, TemporalFilterTuningOnEveryChip) {
  uint32_t cam = 0;
  for (const TuningCase& tc : kTuningCases) {
    for (const Chip& chip : kChips) {
      SCOPED_TRACE(::testing::Message() << tc.what << " on " << chip.name);
      answer_local(tc.words);
      kvltest::clear_lines();
      {
        Camera c(cam, chip);
        for (uint64_t req = 1; req <= 3; ++req) c.frame(req, 3);
        EXPECT_TRUE(c.canaries_intact());
        EXPECT_EQ(kvltest::count_lines("------------------------------------ [kvllite_if4_calcp1]"), 3);
      }
      // Once per layer and frame of the p1 pass, and from no other pass.
      EXPECT_EQ(kvltest::count_lines(kNoLocalStatLine), tc.line ? 2 * 3 : 0);
      cam = (cam + 2) % 10;  // a new pair every time, camera 1 left out
    }
  }
}

// Outputs of valid frames, as the library produced them before these paths
// were made safe: per chip, three frames of a camera and then a switch to a
// second camera of the same user for three more. The pins include the
// working defaults of the temporal-filter speed and the SPF switch, and on
// merlin and harrier the DWG stage that waits for prepared inputs.
TEST_F(HostileCalls, ValidFramesAreUnchanged) {
  struct Pin {
    const char* chip;
    uint64_t hash;
  };
  const Pin kPins[] = {{"kestrel", 0x433aaf19b8756da5ull},
                       {"merlin", 0x69232d2a53968aa5ull},
                       {"osprey", 0x7de9f5dba092dd79ull},
                       {"harrier", 0xe1abf0663972e70dull}};
  for (size_t i = 0; i < std::size(kChips); ++i) {
    const Chip& chip = kChips[i];
    SCOPED_TRACE(chip.name);
    answer_local({{kLwConvTime, 6}, {kLwErrInterval, 25}});
    uint64_t h = 0xcbf29ce484222325ull;
    kvltest::clear_lines();
    {
      Camera a(0, chip), b(2, chip);
      for (uint64_t req = 1; req <= 3; ++req) a.frame(req, 3);
      for (uint64_t req = 4; req <= 6; ++req) b.frame(req, 3);
      EXPECT_TRUE(a.canaries_intact());
      EXPECT_TRUE(b.canaries_intact());
      h = b.outputs_hash(a.outputs_hash(h));
    }
    EXPECT_GE(kvltest::count_lines("copy data from sync_memory"), 1);
    EXPECT_EQ(h, kPins[i].hash) << kPins[i].chip << std::hex << " 0x" << h;
  }
}

}  // namespace
