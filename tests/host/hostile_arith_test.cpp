// Hostile words from the host and from tuning, each through the exported
// calls only: a layer count past the signed range, extreme contrast tuning,
// a pipe curve that ends at 0, a database answer without its global group.
// Every case runs whole frames of every layer with canaries behind every
// host record; under the sanitizer build any undefined arithmetic stops the
// test. Each case shows the line that says what the library took, and a
// valid session gives the same images before and after a hostile one.
#include "kvllite_if4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "huekit_standin.h"
#include "support/dip_buffers.h"
#include "support/log_capture.h"

namespace {

constexpr uint64_t kUser = 21;
constexpr uint32_t kLayers = 3;
constexpr uint32_t kFrames = 3;
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Tuning group sizes the database answers with.
constexpr size_t kGroupBytes = 64 * 1024;
// Local group words of the cascade contrast curve.
constexpr int kLocalSigmaL = 4;
constexpr int kLocalSigmaR = 7;
constexpr int kLocalStrMul = 10;
constexpr int kLocalStr = 17;           // five strengths
constexpr int kLocalCascadeMode = 445;  // LocalRsvLut0[13]

// The tuning answer: every group present, all words 0 unless a case sets them.
struct Tuning {
  std::vector<int32_t> aice, aitm, flow, kc2, global, local, face, gma, gmanv;
  bool with_global = true;
  Tuning() {
    for (auto* g : {&aice, &aitm, &flow, &kc2, &global, &local, &face, &gma, &gmanv}) g->assign(kGroupBytes / 4, 0);
  }
  void registered() const {
    kvllite_db_result_t a{};
    const auto put = [](const std::vector<int32_t>& g, const void** p, int32_t* n) {
      *p = g.data();
      *n = static_cast<int32_t>(g.size() * 4);
    };
    put(aice, &a.aice, &a.aice_size);
    put(aitm, &a.aitm, &a.aitm_size);
    put(flow, &a.flow, &a.flow_size);
    put(kc2, &a.kc2, &a.kc2_size);
    put(global, &a.global, &a.global_size);
    put(local, &a.local, &a.local_size);
    put(face, &a.face, &a.face_size);
    put(gma, &a.gma, &a.gma_size);
    put(gmanv, &a.gmanvram, &a.gmanvram_size);
    if (!with_global) {
      a.global = nullptr;
      a.global_size = 0;
    }
    huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &a);
  }
};

struct Session : kvltest::dip_buffers {
  uint32_t cam;
  kvllite_if4_init_flow_t init_flow;
  kvllite_if4_init_db_t init_db{"db_main", "db_aux"};
  kvllite_if4_init_function_t fns{kvltest::capture_print, nullptr, kvltest::test_get_prop, kvltest::test_set_prop};

  Session(uint32_t c, const char* platform, uint32_t chip)
      : dip_buffers(kLayers), cam(c), init_flow{platform, chip, 1} {
    // A scene: a mid-grey histogram and map, and both pipes with their anchors.
    for (int i = 0; i < 129; ++i) kvlsho->as<uint32_t>()[i] = 100u + static_cast<uint32_t>(i);
    for (size_t i = 0; i < 64 * 48; ++i) kvlso->as<uint16_t>()[i] = static_cast<uint16_t>(1000 + i % 1000);
    kvllite_ae_pipe_t* ap = ae_pipe->as<kvllite_ae_pipe_t>();
    for (int k = 0; k < 3; ++k) ap->tone_lnr[k] = 300 + 900 * k;
    kvllite_ltm_pipe_t* lp = ltm_pipe->as<kvllite_ltm_pipe_t>();
    lp->max_x = 4095;
    for (int k = 0; k < 3; ++k) {
      lp->anchor_tone[k] = 1000 + 1000 * k;
      lp->anchor_tone_th[k] = 1200 + 1000 * k;
    }
  }
  void init() {
    const kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                        {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db, &init_db},
                                        {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns}};
    const kvllite_if4_item_list_t in{3, const_cast<kvllite_if4_item_t*>(items)};
    kvllite_if4_initdip(cam, kUser, &in);
  }
  static kvllite_if4_item_t item(int32_t type, kvltest::guarded* g) { return kvltest::guarded_item(type, g); }
  void calcdip(uint64_t req, uint32_t layer) {
    auto* f = flow->as<kvllite_if4_calc_flow_t>();
    f->mw_req_num = req;
    f->frame_no = static_cast<uint32_t>(req);
    f->cstm_scale_index = layer;
    in_list in_items = in_items_of_dip(false);
    kvllite_if4_item_t out_items[] = {
        item(KVLLITE_IF4_CALCDIP_OUT_KVLREG, kvlreg),     item(KVLLITE_IF4_CALCDIP_OUT_DWGREG, dwgreg),
        item(KVLLITE_IF4_CALCDIP_OUT_RACREG, racreg),     item(KVLLITE_IF4_CALCDIP_OUT_GAIN, gain),
        item(KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN, custgain), item(KVLLITE_IF4_CALCDIP_OUT_KVLGAIN, kvlgain),
        item(KVLLITE_IF4_CALCDIP_OUT_EXIF, exif),         item(KVLLITE_IF4_CALCDIP_OUT_PREREG, prereg)};
    const kvllite_if4_item_list_t in{in_items.count, in_items.items.data()};
    kvllite_if4_item_list_t out{static_cast<uint32_t>(std::size(out_items)), out_items};
    kvllite_if4_calcdip(cam, kUser, &in, nullptr, &out);
  }
  void frames() {
    uint64_t req = 300;
    for (uint32_t f = 0; f < kFrames; ++f, ++req) {
      for (uint32_t layer = kLayers; layer-- > 0;) calcdip(req, layer);
    }
  }
  // What a host reads back: the register images and the gain records.
  std::vector<uint8_t> outputs() const {
    std::vector<uint8_t> o;
    for (const kvltest::guarded* g : {kvl_img, dwg_img, rac_img, pre_img, gain, custgain, kvlgain, exif}) {
      o.insert(o.end(), g->data(), g->data() + g->size());
    }
    // Exif word 4 is the build stamp, taken when the build is configured.
    constexpr size_t kStampByte = 4u * sizeof(uint32_t);
    std::fill_n(o.end() - static_cast<std::ptrdiff_t>(exif->size()) + kStampByte, sizeof(uint32_t), uint8_t{0});
    return o;
  }
  void remove() { kvllite_if4_deletedip(cam, kUser); }
};

class HostileArith : public ::testing::Test {
 protected:
  void SetUp() override {
    huekit_standin_clear();
    kvltest::clear_props();
    kvltest::set_prop("vendor.debug.kvl.log.level", "65535");
    kvltest::clear_lines();
  }
  void TearDown() override { huekit_standin_clear(); }
};

constexpr uint32_t kHarrier = KVLLITE_CHIP_ID_HARRIER;
constexpr uint32_t kOsprey = KVLLITE_CHIP_ID_OSPREY;

struct Case {
  const char* what;
  const char* platform;
  uint32_t chip;
  std::function<void(Session&, Tuning&)> hostile;
  const char* line;  // what the library logs of the hostile word
};

void contrast(Tuning& t, int32_t str, int32_t mul, int32_t sl, int32_t sr) {
  t.local[kLocalCascadeMode] = 0;
  for (int k = 0; k < 5; ++k) t.local[kLocalStr + k] = str;
  t.local[kLocalStrMul] = mul;
  t.local[kLocalSigmaL] = sl;
  t.local[kLocalSigmaR] = sr;
}

const Case kCases[] = {
    {"layer count past the signed range", "v7", kHarrier,
     [](Session& s, Tuning&) { s.flow->as<kvllite_if4_calc_flow_t>()->cstm_scale_num = 0x80000000u; },
     "data->flow.total_scale_no/scale_index: -2147483648, 0"},
    {"layer count past the signed range", "v6", kOsprey,
     [](Session& s, Tuning&) { s.flow->as<kvllite_if4_calc_flow_t>()->cstm_scale_num = 0x80000000u; },
     "total_scale_no -2147483648"},
    {"contrast sigmas at the negative end", "v7", kHarrier,
     [](Session&, Tuning& t) { contrast(t, 1024, 1024, kMin, kMin); }, "sigma_left=-2147483648"},
    {"contrast peak that saturates", "v7", kHarrier,
     [](Session&, Tuning& t) { contrast(t, kMax, kMax, kMax, kMax); }, "beta_right=2147483647, sigma_right=2147483647"},
    {"contrast strengths and sigmas of both signs", "v6", kOsprey,
     [](Session&, Tuning& t) { contrast(t, kMin, kMax, kMin, kMax); }, "sigma_left=-2147483648"},
    {"answer without the global group", "v7", kHarrier, [](Session&, Tuning& t) { t.with_global = false; },
     "KVL_G2L_BLD_CPX1~CPX4: 512, 768, 896, 960"},
    {"pipe curve that ends at 0", "v7", kHarrier,
     [](Session& s, Tuning&) { s.ltm_pipe->as<kvllite_ltm_pipe_t>()->max_x = 0; }, "max_x:0"},
};

// A valid session's read-back, on a fresh camera.
std::vector<uint8_t> valid_outputs(const char* platform, uint32_t chip) {
  Tuning t;
  t.registered();
  Session s(0, platform, chip);
  s.init();
  s.frames();
  EXPECT_TRUE(s.canaries_intact());
  std::vector<uint8_t> o = s.outputs();
  s.remove();
  return o;
}

uint64_t fnv(const std::vector<uint8_t>& b) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

TEST_F(HostileArith, TriggersRunWholeFramesAndSayWhatTheyTook) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.what) + " on " + c.platform);
    huekit_standin_clear();
    kvltest::clear_lines();
    Tuning t;
    Session s(1, c.platform, c.chip);
    c.hostile(s, t);
    t.registered();
    s.init();
    s.frames();
    EXPECT_TRUE(s.canaries_intact());
    EXPECT_TRUE(kvltest::has_line(c.line)) << c.line;
    s.remove();
  }
}

// Valid frames come out as they always have (the read-back pinned on the
// library before the hostile-input handling, with the working defaults of
// the temporal-filter speed and the SPF switch), also after every hostile
// session has run in the same process.
TEST_F(HostileArith, ValidFramesAreUnchanged) {
  struct Pin {
    const char* platform;
    uint32_t chip;
    uint64_t want;
  } const pins[] = {{"v7", kHarrier, 0xc341151ecefbbf54ull}, {"v6", kOsprey, 0x55f72124a8f1410eull}};
  for (const Pin& p : pins) {
    const std::vector<uint8_t> before = valid_outputs(p.platform, p.chip);
    EXPECT_EQ(fnv(before), p.want) << p.platform;
    for (const Case& c : kCases) {
      Tuning t;
      Session s(1, c.platform, c.chip);
      c.hostile(s, t);
      t.registered();
      s.init();
      s.frames();
      s.remove();
    }
    huekit_standin_clear();
    EXPECT_EQ(valid_outputs(p.platform, p.chip), before) << p.platform;
  }
}

}  // namespace
