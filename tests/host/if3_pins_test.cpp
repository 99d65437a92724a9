// Pinned bytes of the older family: KVLS, KVL and TCY through the exported
// calls on the sample tuning over every sample scene, a few tuning variants,
// both platforms and both raw types, with reset and bypass frames among them.
// Each case hashes what the host reads back (register record, gain record,
// spline, exif words, TCY curves, KVLS record) and, on one frame per scene,
// the level-2 dump frame (every stage state of both controllers). A change of
// any rounding, of a skipped or merged step, of a state a later frame reads,
// moves a pin.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kvl_lite_if3.h"
#include "sample_tuning.h"
#include "scenes.h"
#include "support/guarded.h"
#include "support/log_capture.h"

namespace {

using kvl_sample::scene;
using kvl_sample::scene_id;
using kvl_sample::scene_options;
using kvl_sample::variant;

struct fnv {
  uint64_t h = 1469598103934665603ull;
  void add(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <typename T>
  void rec(const T& v) {
    add(&v, sizeof v);
  }
};

// Word 2 of an exif record is the library's build stamp.
constexpr size_t kExifBuildStampWord = 2;
void add_exif(fnv& h, const kvllite_if3_exif_t& e) {
  kvllite_if3_exif_t c = e;
  reinterpret_cast<uint32_t*>(&c)[kExifBuildStampWord] = 0u;
  h.rec(c);
}

// Dump records whose payload holds host or library addresses: the tuning
// input, the statistics segment, the two pipe descriptors and the
// controllers' statistics record. The SPF state (tag 95) begins with its
// helper and coordinate table, which keep addresses of its own records.
constexpr uint32_t kAddressTags[] = {2u, 11u, 13u, 14u, 41u};
constexpr uint32_t kSpfStateTag = 95u;
constexpr uint32_t kSpfAddressBytes = 2512u;
constexpr uint32_t kExifTag = 34u;
constexpr size_t kSlotOffset = 64;  // the dump header before the one slot
constexpr size_t kRecordHeader = 12;

bool holds_addresses(uint32_t tag) {
  for (uint32_t t : kAddressTags)
    if (t == tag) return true;
  return false;
}

void add_dump(fnv& h, const kvllite_if3_dump_out_t& d) {
  ASSERT_NE(d.buf, nullptr);
  const uint8_t* p = d.buf + kSlotOffset;
  const uint8_t* end = d.buf + d.size;
  int records = 0;
  while (p + kRecordHeader <= end) {
    uint32_t w[3];
    std::memcpy(w, p, sizeof w);
    if (w[0] == 0u) break;
    ASSERT_LE(static_cast<size_t>(w[0]), static_cast<size_t>(end - p) - kRecordHeader);
    h.add(w, sizeof w);
    const uint8_t* payload = p + kRecordHeader;
    if (w[1] == kExifTag && w[0] == sizeof(kvllite_if3_exif_t)) {
      kvllite_if3_exif_t e;
      std::memcpy(&e, payload, sizeof e);
      add_exif(h, e);
    } else if (w[1] == kSpfStateTag && w[0] > kSpfAddressBytes) {
      h.add(payload + kSpfAddressBytes, w[0] - kSpfAddressBytes);
    } else if (!holds_addresses(w[1])) {
      h.add(payload, w[0]);
    }
    p = payload + w[0];
    ++records;
  }
  EXPECT_GT(records, 40);
}

struct pin_case {
  const char* name;
  variant v;
  const char* platform;
  int32_t raw_type;
  bool cae_curve;  // the exposure pipe's tone curve in place of the anchors
  uint64_t pin;
  int32_t patch_word = -1;  // an array word set to patch_value on top of the variant
  int32_t patch_value = 0;
  int32_t crop_w = 0, crop_h = 0;  // a KVL layer of this size in place of the scene's
};

// One camera of a case: its three blocks, its output records and the hash
// of what it handed back so far.
class if3_camera {
 public:
  explicit if3_camera(const pin_case& c) : c_(c), tuning_(kvl_sample::if3_tuning_in(c.v)) {
    if (c.patch_word >= 0) {
      words_.assign(tuning_.param_arr, tuning_.param_arr + tuning_.param_size);
      words_[static_cast<size_t>(c.patch_word)] = c.patch_value;
      tuning_.param_arr = words_.data();
    }
    kvllite_if3_init_in_t init{};
    init.raw_type = static_cast<uint32_t>(c.raw_type);
    init.platform = c.platform;
    init.print = kvltest::capture_msg_print;
    init.print_logE = kvltest::capture_msg_print;
    init.print_logPLU = kvltest::capture_msg_print;
    init.get_prop = kvltest::test_get_prop;
    init.set_prop = kvltest::test_set_prop;
    init.tuning = tuning_;
    kvl_lite_InitKVLS(kvls_d(), &init);
    kvl_lite_InitKVL(kvl_d(), &init);
    kvl_lite_InitTCY(tcy_d(), &init);
  }
  ~if3_camera() {
    kvl_lite_UninitKVLS(kvls_d());
    kvl_lite_UninitKVL(kvl_d());
    kvl_lite_UninitTCY(tcy_d());
  }
  if3_camera(const if3_camera&) = delete;
  if3_camera& operator=(const if3_camera&) = delete;

  const pin_case& which() const { return c_; }
  uint64_t hash() const { return h_.h; }

  // Frame f of a scene: a dump on frame 3, a reset on frame 5, a bypass on
  // frame 6.
  void frame(const scene& s, int32_t f) {
    const bool dump = f == 3;
    kvllite_if3_kvls_in_t sin{};
    sin.tuning = tuning_;
    sin.req_num = s.if3_flow.req_num;
    sin.raw_type = c_.raw_type;
    sin.geom = s.if3_geom;
    kvllite_if3_kvl_in_t kin{};
    kin.tuning = tuning_;
    kin.flow = s.if3_flow;
    kin.flow.raw_type = c_.raw_type;
    kin.flow.dump_enable = dump ? 1 : 0;
    kin.flow.is_one_shot = f == 5 ? 1 : 0;
    kin.flow.is_mock = f == 6 ? 1 : 0;
    kin.ae = s.if3_ae;
    kin.crop = s.if3_crop;
    if (c_.crop_w != 0) {
      kin.crop.w[KVLLITE_IF3_CROP_KVL_WIDTH] = c_.crop_w;
      kin.crop.w[KVLLITE_IF3_CROP_KVL_HEIGHT] = c_.crop_h;
    }
    kin.stat = s.if3_stat;
    kin.ae_pipe = s.if3_ae_pipe;
    kin.ltm_pipe = s.if3_ltm_pipe;
    kvllite_if3_tcy_in_t tin{};
    tin.tuning = tuning_;
    tin.flow = kin.flow;
    tin.ae = kin.ae;
    tin.ae_pipe = s.if3_ae_pipe;
    tin.ltm_pipe = s.if3_ltm_pipe;
    EXPECT_EQ(kvl_lite_CalcKVLS(kvls_d(), &sin, kvls_out_.get()), 0u);
    EXPECT_EQ(kvl_lite_CalcKVL(kvl_d(), &kin, kvl_out_.get()), 0u);
    EXPECT_EQ(kvl_lite_CalcTCY(tcy_d(), &tin, tcy_out_.get()), 0u);
    h_.rec(*kvls_out_);
    h_.rec(kvl_out_->gtm_spline);
    h_.rec(kvl_out_->reg);
    add_exif(h_, kvl_out_->exif);
    h_.rec(kvl_out_->ctrl_gain);
    h_.rec(tcy_out_->gtm_spline);
    h_.rec(tcy_out_->tcy_crv_buf);
    h_.rec(tcy_out_->tcy_crv_buf_copy);
    add_exif(h_, tcy_out_->exif);
    if (dump) {
      add_dump(h_, kvl_out_->dump_buff);
      add_dump(h_, tcy_out_->dump_buff);
    }
  }

 private:
  kvllite_if3_kvls_data_t* kvls_d() { return kvls_.as<kvllite_if3_kvls_data_t>(); }
  kvllite_if3_kvl_data_t* kvl_d() { return kvl_.as<kvllite_if3_kvl_data_t>(); }
  kvllite_if3_tcy_data_t* tcy_d() { return tcy_.as<kvllite_if3_tcy_data_t>(); }

  pin_case c_;
  kvllite_if3_tuning_in_t tuning_;
  std::vector<int32_t> words_;
  kvltest::host_block kvls_{kvl_lite_GetAllocateSizeKVLS}, kvl_{kvl_lite_GetAllocateSizeKVL}, tcy_{kvl_lite_GetAllocateSizeTCY};
  std::unique_ptr<kvllite_if3_kvls_out_t> kvls_out_ = std::make_unique<kvllite_if3_kvls_out_t>();
  std::unique_ptr<kvllite_if3_kvl_out_t> kvl_out_ = std::make_unique<kvllite_if3_kvl_out_t>();
  std::unique_ptr<kvllite_if3_tcy_out_t> tcy_out_ = std::make_unique<kvllite_if3_tcy_out_t>();
  fnv h_;
};

// Every scene, each frame made once and run on every camera whose case
// takes the scene's pipe form; then every camera's hash against its pin.
void run_cases(const pin_case* cases, size_t n) {
  std::vector<std::unique_ptr<if3_camera>> cams;
  for (size_t i = 0; i < n; ++i) cams.push_back(std::make_unique<if3_camera>(cases[i]));
  for (bool cae_curve : {false, true}) {
    for (int32_t i = 0; i < kvl_sample::kSceneCount; ++i) {
      const scene_id id = static_cast<scene_id>(i);
      scene_options so;
      so.layers = 1;
      so.frames = id == scene_id::ramp || id == scene_id::scene_cut ? 16 : 8;
      so.cae_curve = cae_curve;
      std::unique_ptr<scene> s;
      for (int32_t f = 0; f < so.frames; ++f) {
        bool made = false;
        for (auto& cam : cams) {
          if (cam->which().cae_curve != cae_curve) continue;
          if (s == nullptr) s = std::make_unique<scene>(id, so);
          if (!made) s->set_frame(f);
          made = true;
          cam->frame(*s, f);
        }
      }
    }
  }
  for (const auto& cam : cams) {
    EXPECT_EQ(cam->hash(), cam->which().pin) << cam->which().name << ": 0x" << std::hex << cam->hash();
  }
}

class If3Pins : public ::testing::Test {
 protected:
  void SetUp() override {
    kvltest::clear_props();
    kvltest::clear_lines();
    kvltest::set_prop("vendor.debug.kvl.log.level", "0");
  }
  void TearDown() override { kvltest::clear_props(); }
};

// The older family's isp7s statistics layout goes with platform v5; v6 runs
// without the 33-knot hardware ramps that only v5 writes at init.
constexpr pin_case kCases[] = {
    {"base_v5", variant::base, "v5", 0, false, 0x6defff91c965645cull},
    {"base_v6", variant::base, "v6", 0, false, 0xb895893c696936d6ull},
    {"base_v5_raw1", variant::base, "v5", 1, false, 0x9d562f165473c4acull},
    {"base_v5_cae_curve", variant::base, "v5", 0, true, 0x6f3077ac2bc2d7bfull},
    {"tpf10_v5", variant::tpf10, "v5", 0, false, 0xa1e486262513c896ull},
    {"spf22_v5", variant::spf22, "v5", 0, false, 0x96605d655d6f7dcdull},
    {"global_only_v5", variant::global_only, "v5", 0, false, 0xd1c51705980294dbull},
    {"cae_btc_v5", variant::cae_btc, "v5", 0, false, 0x3744f5a691d4dfb4ull},
    {"cae_atc_v5", variant::cae_atc, "v5", 0, false, 0x2405885461347710ull},
    {"cae_tomid_v5", variant::cae_tomid, "v5", 0, false, 0x53cafbbbb784ddc8ull},
    // Array word 1 (common word 7639) 0: the block curves start from the
    // statistics axis.
    {"linear_bce_v5", variant::base, "v5", 0, false, 0xba27848016f5ac9full, 1, 0},
    // A layer narrower than 1440: the second block curve set is derived
    // from the first, not copied.
    {"small_layer_v5", variant::base, "v5", 0, false, 0x0f0ff1914194ba55ull, -1, 0, 1280, 960},
};

TEST_F(If3Pins, EveryCaseKeepsItsBytes) { run_cases(kCases, std::size(kCases)); }

// Without the hardware block curves every block takes the identity preset;
// with the GTM switch off the GTM curve is the identity.
TEST_F(If3Pins, HardwareSwitchesOff) {
  kvltest::set_prop("vendor.debug.kvl2.hwbce", "0");
  kvltest::set_prop("vendor.debug.kvl2.hwgtm", "0");
  const pin_case c[] = {{"base_v5_hw_off", variant::base, "v5", 0, false, 0x5d7739c9c1e04925ull}};
  run_cases(c, 1);
}

}  // namespace
