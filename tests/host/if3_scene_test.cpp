// The older family on the sample tuning array over the sample scenes,
// through the exported calls with host-allocated blocks: every register and
// exif code in range, the global, output and block curves and the spline
// monotone, the blocks and output records intact; the directions the scenes
// ask for and the flows (normal, reset, reuse, bypass).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kvl_lite_if3.h"
#include "sample_tuning.h"
#include "scenes.h"
#include "support/host_camera.h"
#include "support/guarded.h"
#include "support/log_capture.h"

namespace {

using kvl_sample::scene;
using kvl_sample::scene_id;
using kvl_sample::scene_options;

constexpr int32_t kCodeMax = 4095;
constexpr uint32_t kBlockMax = 1023;  // block curves are 10-bit

// One KVLS, KVL and TCY instance of a camera, and its output records.
class if3_camera {
 public:
  explicit if3_camera(kvl_sample::variant v) : tuning_(kvl_sample::if3_tuning_in(v)) {
    EXPECT_TRUE(kvls_.queried() && kvl_.queried() && tcy_.queried());
    init_.platform = "v5";  // the platform whose statistics layout the scenes carry
    init_.print = kvltest::capture_msg_print;
    init_.print_logE = kvltest::capture_msg_print;
    init_.print_logPLU = kvltest::capture_msg_print;
    init_.get_prop = kvltest::test_get_prop;
    init_.set_prop = kvltest::test_set_prop;
    init_.tuning = tuning_;
    EXPECT_EQ(kvl_lite_InitKVLS(kvls_.as<kvllite_if3_kvls_data_t>(), &init_), 0u);
    EXPECT_EQ(kvl_lite_InitKVL(kvl_.as<kvllite_if3_kvl_data_t>(), &init_), 0u);
    EXPECT_EQ(kvl_lite_InitTCY(tcy_.as<kvllite_if3_tcy_data_t>(), &init_), 0u);
  }
  ~if3_camera() {
    kvl_lite_UninitKVLS(kvls_.as<kvllite_if3_kvls_data_t>());
    kvl_lite_UninitKVL(kvl_.as<kvllite_if3_kvl_data_t>());
    kvl_lite_UninitTCY(tcy_.as<kvllite_if3_tcy_data_t>());
  }
  if3_camera(const if3_camera&) = delete;
  if3_camera& operator=(const if3_camera&) = delete;

  // Per-frame words a test may set on top of the scene's.
  int32_t one_shot = 0, mock = 0, subsample = 0;

  void frame(const scene& s) {
    kvllite_if3_kvls_in_t sin{};
    sin.tuning = tuning_;
    sin.req_num = s.if3_flow.req_num;
    sin.geom = s.if3_geom;
    EXPECT_EQ(kvl_lite_CalcKVLS(kvls_.as<kvllite_if3_kvls_data_t>(), &sin, kvls_out_->as<kvllite_if3_kvls_out_t>()), 0u);
    kvllite_if3_kvl_in_t kin{};
    kin.tuning = tuning_;
    kin.flow = s.if3_flow;
    kin.flow.is_one_shot = one_shot;
    kin.flow.is_mock = mock;
    kin.ae = s.if3_ae;
    kin.ae.w[2] = subsample;  // AE subsample word
    kin.crop = s.if3_crop;
    kin.stat = s.if3_stat;
    kin.ae_pipe = s.if3_ae_pipe;
    kin.ltm_pipe = s.if3_ltm_pipe;
    EXPECT_EQ(kvl_lite_CalcKVL(kvl_.as<kvllite_if3_kvl_data_t>(), &kin, kvl_out_->as<kvllite_if3_kvl_out_t>()), 0u);
    kvllite_if3_tcy_in_t tin{};
    tin.tuning = tuning_;
    tin.flow = kin.flow;
    tin.ae = kin.ae;
    tin.ae_pipe = s.if3_ae_pipe;
    tin.ltm_pipe = s.if3_ltm_pipe;
    EXPECT_EQ(kvl_lite_CalcTCY(tcy_.as<kvllite_if3_tcy_data_t>(), &tin, tcy_out_->as<kvllite_if3_tcy_out_t>()), 0u);
  }

  const kvllite_if3_kvl_out_t& kvl() const { return *kvl_out_->as<kvllite_if3_kvl_out_t>(); }
  const kvllite_if3_tcy_out_t& tcy() const { return *tcy_out_->as<kvllite_if3_tcy_out_t>(); }
  bool canaries_intact() const {
    return kvls_.canary_intact() && kvl_.canary_intact() && tcy_.canary_intact() && kvls_out_->canary_intact() &&
           kvl_out_->canary_intact() && tcy_out_->canary_intact();
  }
  // The register record, the exif words, the spline and the TCY curve: what
  // a host reads of a frame (no addresses among them).
  std::vector<uint8_t> output_bytes() const {
    std::vector<uint8_t> v;
    const auto add = [&v](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      v.insert(v.end(), b, b + n);
    };
    add(&kvl().gtm_spline, sizeof kvl().gtm_spline);
    add(&kvl().reg, sizeof kvl().reg);
    add(&kvl().exif, sizeof kvl().exif);
    add(&kvl().ctrl_gain, sizeof kvl().ctrl_gain);
    add(tcy().tcy_crv_buf, sizeof tcy().tcy_crv_buf);
    add(&tcy().exif, sizeof tcy().exif);
    add(kvls_out_->as<kvllite_if3_kvls_out_t>(), sizeof(kvllite_if3_kvls_out_t));
    return v;
  }

 private:
  kvllite_if3_tuning_in_t tuning_;
  kvllite_if3_init_in_t init_{};
  kvltest::host_block kvls_{kvl_lite_GetAllocateSizeKVLS};
  kvltest::host_block kvl_{kvl_lite_GetAllocateSizeKVL};
  kvltest::host_block tcy_{kvl_lite_GetAllocateSizeTCY};
  std::unique_ptr<kvltest::guarded> kvls_out_ = std::make_unique<kvltest::guarded>(sizeof(kvllite_if3_kvls_out_t));
  std::unique_ptr<kvltest::guarded> kvl_out_ = std::make_unique<kvltest::guarded>(sizeof(kvllite_if3_kvl_out_t));
  std::unique_ptr<kvltest::guarded> tcy_out_ = std::make_unique<kvltest::guarded>(sizeof(kvllite_if3_tcy_out_t));
};

template <typename T>
std::string rising_fault(const T* v, size_t n, T hi) {
  for (size_t i = 0; i < n; ++i) {
    if (v[i] > hi) return "value " + std::to_string(v[i]) + " at " + std::to_string(i);
    if (i > 0 && v[i] < v[i - 1]) return "falls at " + std::to_string(i);
  }
  return {};
}

// Every code in range and every curve rising; the GTM (KC) curve's rise only
// when asked.
void expect_sound(const if3_camera& cam, const std::string& where, bool gtm_rising = true) {
  EXPECT_TRUE(cam.canaries_intact()) << where;
  const kvllite_if3_kvl_out_t& o = cam.kvl();
  EXPECT_EQ(rising_fault(o.reg.hfe_glb_curve, 17, uint32_t{kCodeMax}), "") << where << " global curve";
  if (gtm_rising) {
    EXPECT_EQ(rising_fault(o.reg.hw_gtm_curve, 129, uint32_t{kCodeMax}), "") << where << " GTM curve";
  } else {
    for (uint32_t v : o.reg.hw_gtm_curve) EXPECT_LE(v, uint32_t{kCodeMax}) << where << " GTM curve";
  }
  EXPECT_EQ(rising_fault(o.exif.output_curve, 17, uint32_t{kCodeMax}), "") << where << " output curve";
  EXPECT_EQ(rising_fault(o.ctrl_gain.output_curve, 17, uint32_t{kCodeMax}), "") << where << " gain curve";
  EXPECT_EQ(rising_fault(cam.tcy().exif.output_curve, 17, uint32_t{kCodeMax}), "") << where << " TCY output curve";
  for (int r = 0; r < KVLLITE_IF3_BLK_ROWS; ++r) {
    for (int c = 0; c < KVLLITE_IF3_BLK_COLS; ++c) {
      const std::string f = rising_fault(o.reg.bce_curve_f0[r][c], KVLLITE_IF3_BCE_POINTS, kBlockMax);
      if (!f.empty()) {
        ADD_FAILURE() << where << " block " << r << "," << c << ": " << f;
        return;
      }
    }
  }
  for (int b = 0; b < KVLLITE_IF3_BLK_NUM; ++b) {
    const std::string f = rising_fault(o.reg.bce_curve_f1[b], KVLLITE_IF3_BCE_POINTS, kBlockMax);
    if (!f.empty()) {
      ADD_FAILURE() << where << " F1 block " << b << ": " << f;
      return;
    }
  }
  const kvllite_gtm_spline_t& sp = o.gtm_spline;
  if (sp.valid == 1u) {
    EXPECT_EQ(rising_fault(sp.gtmSplineControlPointX, KVLLITE_GTM_SPLINE_POINTS, uint32_t{kCodeMax}), "")
        << where << " spline x";
    EXPECT_EQ(rising_fault(sp.gtmSplineControlPointY, KVLLITE_GTM_SPLINE_POINTS, uint32_t{kCodeMax}), "")
        << where << " spline y";
  }
}

class If3Scenes : public ::testing::Test {
 protected:
  void SetUp() override {
    kvltest::clear_props();
    kvltest::clear_lines();
  }
};

void run_every_scene(bool gtm_rising) {
  for (int32_t i = 0; i < kvl_sample::kSceneCount; ++i) {
    const scene_id id = static_cast<scene_id>(i);
    scene_options so;
    so.layers = 1;
    so.frames = id == scene_id::ramp || id == scene_id::scene_cut ? 16 : 8;
    scene s(id, so);
    if3_camera cam(kvl_sample::variant::base);
    for (int f = 0; f < so.frames; ++f) {
      s.set_frame(f);
      cam.frame(s);
      expect_sound(cam, std::string(kvl_sample::scene_name(id)) + " frame " + std::to_string(f), gtm_rising);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST_F(If3Scenes, EverySceneKeepsCodesCurvesAndBlocksSound) { run_every_scene(false); }

TEST_F(If3Scenes, EverySceneKeepsTheGtmCurveRising) { run_every_scene(true); }

// Shadow lift of the 17-point output curve (inputs 256..1024).
int64_t shadow_lift(const uint32_t* c17) {
  int64_t s = 0;
  for (int k = 1; k <= 4; ++k) s += static_cast<int64_t>(c17[k]) - 256 * k;
  return s;
}

TEST_F(If3Scenes, UnderExposedShadowsAreLiftedMoreThanOverExposed) {
  int64_t lift[2] = {};
  const scene_id ids[2] = {scene_id::under, scene_id::over};
  for (int k = 0; k < 2; ++k) {
    scene_options so;
    so.layers = 1;
    scene s(ids[k], so);
    if3_camera cam(kvl_sample::variant::base);
    for (int f = 0; f < 10; ++f) {
      s.set_frame(f);
      cam.frame(s);
    }
    lift[k] = shadow_lift(cam.kvl().exif.output_curve);
  }
  EXPECT_GT(lift[0], lift[1]);
}

// Block curves of the backlit room at input 1024 (knot 8): the subject's dark
// blocks lifted more than the window's.
TEST_F(If3Scenes, BacklitSubjectBlocksAreLiftedMoreThanTheWindow) {
  scene_options so;
  so.layers = 1;
  scene s(scene_id::backlit, so);
  if3_camera cam(kvl_sample::variant::base);
  for (int f = 0; f < 10; ++f) {
    s.set_frame(f);
    cam.frame(s);
  }
  constexpr int kKnot = 8;
  int64_t dark = 0, bright = 0;
  int nd = 0, nb = 0;
  for (uint32_t r = 0; r < kvl_sample::kBlkY; ++r) {
    for (uint32_t c = 0; c < kvl_sample::kBlkX; ++c) {
      const int64_t v = cam.kvl().reg.bce_curve_f0[r][c][kKnot];
      if (s.block_sky_share(r, c) > 0.9) {
        bright += v;
        ++nb;
      } else if (s.block_sky_share(r, c) == 0.0 && s.block_apl(r, c) < 64) {
        dark += v;
        ++nd;
      }
    }
  }
  ASSERT_GT(nd, 0);
  ASSERT_GT(nb, 0);
  EXPECT_GT(static_cast<double>(dark) / nd, static_cast<double>(bright) / nb);
}

// The flows of the older family: a one-shot frame restarts like a fresh
// camera (but for the previous frame's foreground brightness, which the
// cascade curve under the block curves starts from), a mock frame writes
// defaults whatever the picture, and the frames after them compute again.
TEST_F(If3Scenes, ResetAndBypassFrames) {
  scene_options so;
  so.layers = 1;
  so.frames = 12;
  const int at = kvl_sample::scene_cut_frame(so.frames);
  scene cut(scene_id::scene_cut, so), fresh_scene(scene_id::backlit, so);
  if3_camera cam(kvl_sample::variant::base), plain(kvl_sample::variant::base), fresh(kvl_sample::variant::base);
  for (int f = 0; f <= at; ++f) {
    cut.set_frame(f);
    cam.one_shot = f == at ? 1 : 0;
    cam.frame(cut);
    plain.frame(cut);
  }
  fresh_scene.set_frame(at);
  fresh_scene.if3_flow.kvl_frame_no = 0;  // the fresh camera's first frame
  fresh.frame(fresh_scene);
  expect_sound(cam, "one-shot frame", false);
  // The block curves build on a cascade curve centred at the foreground
  // brightness of the previous computing frame, which a restart keeps; every
  // other register is the fresh camera's.
  const auto differs_outside_blocks = [](const kvllite_if3_reg_t& a, const kvllite_if3_reg_t& b) {
    kvllite_if3_reg_t x = a, y = b;
    std::memset(x.bce_curve_f0, 0, sizeof x.bce_curve_f0);
    std::memset(y.bce_curve_f0, 0, sizeof y.bce_curve_f0);
    std::memset(x.bce_curve_f1, 0, sizeof x.bce_curve_f1);
    std::memset(y.bce_curve_f1, 0, sizeof y.bce_curve_f1);
    return std::memcmp(&x, &y, sizeof x) != 0;
  };
  EXPECT_FALSE(differs_outside_blocks(cam.kvl().reg, fresh.kvl().reg));
  // A camera that saw only the frame before the cut and then restarts there
  // keeps the same brightness, so its registers are the same to the bit.
  if3_camera second(kvl_sample::variant::base);
  for (int f = at - 1; f <= at; ++f) {
    cut.set_frame(f);
    second.one_shot = f == at ? 1 : 0;
    second.frame(cut);
  }
  EXPECT_EQ(std::memcmp(&cam.kvl().reg, &second.kvl().reg, sizeof(kvllite_if3_reg_t)), 0);
  EXPECT_NE(std::memcmp(&plain.kvl().reg, &fresh.kvl().reg, sizeof(kvllite_if3_reg_t)), 0) << "a plain frame after the cut";

  cam.one_shot = 0;
  cam.mock = 1;
  scene u(scene_id::under, so), o(scene_id::over, so);
  u.set_frame(at + 1);
  cam.frame(u);
  expect_sound(cam, "mock frame", false);
  EXPECT_EQ(cam.kvl().exif.flow_computed, 0u);
  const kvllite_if3_reg_t first = cam.kvl().reg;
  o.set_frame(at + 2);
  cam.frame(o);
  EXPECT_EQ(std::memcmp(&first, &cam.kvl().reg, sizeof first), 0);
  cam.mock = 0;
  o.set_frame(at + 3);
  cam.frame(o);
  expect_sound(cam, "after the mock frames", false);
  EXPECT_EQ(cam.kvl().exif.flow_computed, 1u);
}

}  // namespace
