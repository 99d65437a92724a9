// The newer family on the sample tuning over the sample scenes, through the
// exported calls only: every chip on every platform text keeps its codes in
// range, its curves monotone and its host buffers intact; the curves move the
// way the scenes ask (shadows of an under-exposed picture lifted more than
// an over-exposed one's, a backlit subject's blocks more than its window's),
// settle on a still picture, follow a scene cut at the temporal filter's
// speed; every flow and a camera switch run on the working tuning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "huekit_standin.h"
#include "kvllite_if4.h"
#include "sample_tuning.h"
#include "scenes.h"
#include "support/host_camera.h"
#include "support/log_capture.h"

namespace {

using kvl_sample::scene;
using kvl_sample::scene_id;
using kvl_sample::scene_options;
using kvltest::host_camera;

constexpr uint64_t kUser = 21;
constexpr int32_t kCodeMax = 4095;
constexpr uint32_t kBlocks = kvl_sample::kBlkX * kvl_sample::kBlkY;
// White as a block curve holds it: 10-bit fields of code >> 2.
constexpr int32_t kWhite10 = (kCodeMax >> 2) << 2;
// TPF speed target of the built-in common block: percent of the current
// curve taken per frame.
constexpr int32_t kTpfSpeedPercent = 50;

kvltest::host_callbacks callbacks() { return {kvltest::capture_print, kvltest::test_get_prop, kvltest::test_set_prop}; }

struct chip_case {
  const char* platform;
  uint32_t chip;
};
void PrintTo(const chip_case& c, std::ostream* os) { *os << kvl_sample::register_map_of(c.chip).name << " on " << c.platform; }
std::string case_name(const ::testing::TestParamInfo<chip_case>& i) {
  return std::string(kvl_sample::register_map_of(i.param.chip).name) + "_" + i.param.platform;
}

// What a host reads of the finished frame: the global curves, KC and every
// block curve, as 12-bit codes.
struct curves {
  std::vector<int32_t> gain, global, kc, blocks;
  static curves of(const host_camera& cam) {
    curves c;
    c.gain.assign(cam.gain().output_curve, cam.gain().output_curve + 17);
    c.global.assign(cam.exif().glb_curve_kc, cam.exif().glb_curve_kc + 17);
    for (uint32_t i = 0; i < kvl_sample::kKcPoints; ++i) c.kc.push_back(cam.kc(i));
    const uint32_t knots = kvl_sample::block_knots(cam.map());
    const int layers = cam.map().blk_base_bg != 0u ? 2 : 1;
    for (int l = 0; l < layers; ++l)
      for (uint32_t b = 0; b < kBlocks; ++b)
        for (uint32_t k = 0; k < knots; ++k) c.blocks.push_back(cam.block(b, k, l == 1));
    return c;
  }
  // Sum of the absolute changes against another frame.
  int64_t distance(const curves& o) const {
    int64_t d = 0;
    const auto add = [&d](const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
      for (size_t i = 0; i < a.size() && i < b.size(); ++i) d += std::llabs(int64_t{a[i]} - b[i]);
    };
    add(gain, o.gain);
    add(global, o.global);
    add(kc, o.kc);
    add(blocks, o.blocks);
    return d;
  }
};

// A curve is within the codes and never falls; the text names the first
// fault.
std::string curve_fault(const int32_t* v, size_t n, size_t stride = 1) {
  for (size_t i = 0; i < n; ++i) {
    if (v[i * stride] < 0 || v[i * stride] > kCodeMax) return "code " + std::to_string(v[i * stride]) + " at " + std::to_string(i);
    if (i > 0 && v[i * stride] < v[(i - 1) * stride])
      return "falls at " + std::to_string(i) + ": " + std::to_string(v[(i - 1) * stride]) + " -> " + std::to_string(v[i * stride]);
  }
  return {};
}

// Every curve of the frame: the gain record's global curve and KC always;
// the curves the KC gains are folded into (the exif global curve and each
// block's curve) when asked. Every code within 0..4095 in any case.
void expect_sound(const host_camera& cam, const std::string& where, bool fused = true) {
  EXPECT_TRUE(cam.canaries_intact()) << where;
  const curves c = curves::of(cam);
  EXPECT_EQ(curve_fault(c.gain.data(), 17), "") << where << " gain curve";
  EXPECT_EQ(curve_fault(c.kc.data(), c.kc.size()), "") << where << " KC";
  if (fused) {
    EXPECT_EQ(curve_fault(c.global.data(), 17), "") << where << " exif global curve";
  }
  for (int32_t v : c.blocks) {
    if (v < 0 || v > kCodeMax) {
      ADD_FAILURE() << where << " block curve code " << v;
      break;
    }
  }
  if (!fused) return;
  const size_t knots = kvl_sample::block_knots(cam.map());
  for (size_t b = 0; b * knots < c.blocks.size(); ++b) {
    // A curve of fewer knots than slots ends at its first white point; the
    // slots after it are unused.
    const int32_t* v = &c.blocks[b * knots];
    size_t used = 1;
    while (used < knots && v[used - 1] < kWhite10) ++used;
    const std::string f = curve_fault(v, used);
    if (!f.empty()) {
      ADD_FAILURE() << where << " block " << (b % kBlocks) << (b >= kBlocks ? " (background)" : "") << ": " << f;
      break;
    }
  }
}

class If4Scenes : public ::testing::Test {
 protected:
  void SetUp() override {
    huekit_standin_clear();
    kvltest::clear_props();
    kvltest::clear_lines();
    kvl_sample::register_tuning(kvl_sample::variant::base);
  }
  void TearDown() override { huekit_standin_clear(); }

  // A fresh camera run over frames of a scene; returns the curves after
  // every frame.
  static std::vector<curves> run(uint32_t cam_id, const chip_case& c, scene& s, int frames) {
    host_camera cam(cam_id, kUser, c.platform, c.chip, callbacks());
    cam.init();
    std::vector<curves> out;
    for (int f = 0; f < frames; ++f) {
      s.set_frame(f);
      cam.frame(s);
      out.push_back(curves::of(cam));
    }
    EXPECT_TRUE(cam.canaries_intact());
    cam.destroy();
    return out;
  }
};

// ---- every chip on every platform text --------------------------------

class If4ScenesEveryChip : public If4Scenes, public ::testing::WithParamInterface<chip_case> {};

// Every scene on a fresh camera; with check_fused also the exif global
// curve and every block curve must never fall.
void run_every_scene(const chip_case& c, bool check_fused) {
  for (int32_t i = 0; i < kvl_sample::kSceneCount; ++i) {
    const scene_id id = static_cast<scene_id>(i);
    scene_options so;
    so.frames = id == scene_id::ramp || id == scene_id::scene_cut ? 16 : 8;
    so.csce = c.chip == KVLLITE_CHIP_ID_HARRIER && id == scene_id::backlit;
    scene s(id, so);
    host_camera cam(static_cast<uint32_t>(i), kUser, c.platform, c.chip, callbacks());
    cam.init();
    for (int f = 0; f < so.frames; ++f) {
      s.set_frame(f);
      cam.frame(s);
      expect_sound(cam, std::string(kvl_sample::scene_name(id)) + " frame " + std::to_string(f), check_fused);
      if (::testing::Test::HasFailure()) break;
    }
    cam.destroy();
    if (::testing::Test::HasFailure()) break;
  }
}

TEST_P(If4ScenesEveryChip, EverySceneKeepsCodesGainCurveKcAndBuffersSound) { run_every_scene(GetParam(), false); }

TEST_P(If4ScenesEveryChip, EverySceneKeepsTheFusedCurvesRising) { run_every_scene(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(
    ChipsAndPlatforms, If4ScenesEveryChip,
    ::testing::Values(chip_case{"v5", KVLLITE_CHIP_ID_KESTREL}, chip_case{"v6", KVLLITE_CHIP_ID_KESTREL},
                      chip_case{"v7", KVLLITE_CHIP_ID_KESTREL}, chip_case{"v5", KVLLITE_CHIP_ID_MERLIN},
                      chip_case{"v6", KVLLITE_CHIP_ID_MERLIN}, chip_case{"v7", KVLLITE_CHIP_ID_MERLIN},
                      chip_case{"v5", KVLLITE_CHIP_ID_OSPREY}, chip_case{"v6", KVLLITE_CHIP_ID_OSPREY},
                      chip_case{"v7", KVLLITE_CHIP_ID_OSPREY}, chip_case{"v5", KVLLITE_CHIP_ID_HARRIER},
                      chip_case{"v6", KVLLITE_CHIP_ID_HARRIER}, chip_case{"v7", KVLLITE_CHIP_ID_HARRIER}),
    case_name);

// ---- the directions the scenes ask for, on each chip's own platform ------

class If4SceneDirections : public If4Scenes, public ::testing::WithParamInterface<chip_case> {};

// Lift of a 17-point curve over its shadows (inputs 256..1024).
int64_t shadow_lift(const std::vector<int32_t>& c17) {
  int64_t s = 0;
  for (int k = 1; k <= 4; ++k) s += c17[static_cast<size_t>(k)] - 256 * k;
  return s;
}

TEST_P(If4SceneDirections, UnderExposedShadowsAreLiftedMoreThanOverExposed) {
  constexpr int kFrames = 10;
  scene under(scene_id::under), over(scene_id::over);
  const curves u = run(1, GetParam(), under, kFrames).back();
  const curves o = run(2, GetParam(), over, kFrames).back();
  EXPECT_GT(shadow_lift(u.gain), shadow_lift(o.gain)) << "gain curve";
  EXPECT_GT(shadow_lift(u.global), shadow_lift(o.global)) << "global curve";
}

TEST_P(If4SceneDirections, BacklitSubjectBlocksAreLiftedMoreThanTheWindow) {
  constexpr int kFrames = 10;
  scene s(scene_id::backlit);
  const curves c = run(3, GetParam(), s, kFrames).back();
  const kvl_sample::register_map& m = kvl_sample::register_map_of(GetParam().chip);
  const uint32_t knots = kvl_sample::block_knots(m);
  const uint32_t knot = knots == 33u ? 8u : 4u;  // input 1024
  const int32_t x = kvl_sample::block_knot_x(m, knot);
  int64_t dark = 0, bright = 0;
  int nd = 0, nb = 0;
  for (uint32_t r = 0; r < kvl_sample::kBlkY; ++r) {
    for (uint32_t col = 0; col < kvl_sample::kBlkX; ++col) {
      const int32_t lift = c.blocks[(r * kvl_sample::kBlkX + col) * knots + knot] - x;
      if (s.block_sky_share(r, col) > 0.9) {
        bright += lift;
        ++nb;
      } else if (s.block_sky_share(r, col) == 0.0 && s.block_apl(r, col) < 64) {
        dark += lift;
        ++nd;
      }
    }
  }
  ASSERT_GT(nd, 0);
  ASSERT_GT(nb, 0);
  EXPECT_GT(static_cast<double>(dark) / nd, static_cast<double>(bright) / nb)
      << nd << " dark blocks, " << nb << " window blocks";
}

// Frame-to-frame changes of a run, and the same as text for messages.
std::vector<int64_t> changes(const std::vector<curves>& run, std::string* text) {
  std::vector<int64_t> d;
  std::ostringstream o;
  for (size_t f = 1; f < run.size(); ++f) {
    d.push_back(run[f].distance(run[f - 1]));
    o << " " << d.back();
  }
  *text = o.str();
  return d;
}

TEST_P(If4SceneDirections, StillPictureSettles) {
  constexpr int kFrames = 16;
  scene_options so;
  so.frames = kFrames;
  scene still(scene_id::still, so);
  std::string text;
  const std::vector<int64_t> d = changes(run(4, GetParam(), still, kFrames), &text);
  // The change shrinks from frame to frame and ends at 0.
  for (size_t i = 1; i < d.size(); ++i) EXPECT_LE(d[i], d[i - 1]) << "frame-to-frame change:" << text;
  EXPECT_EQ(d.back(), 0) << "frame-to-frame change:" << text;
}

TEST_P(If4SceneDirections, SceneCutShowsAtOnceAndSettlesAtTheFilterSpeed) {
  constexpr int kFrames = 30;
  scene_options so;
  so.frames = kFrames;
  scene cut(scene_id::scene_cut, so);
  std::string text;
  const std::vector<int64_t> d = changes(run(5, GetParam(), cut, kFrames), &text);
  const size_t at = static_cast<size_t>(kvl_sample::scene_cut_frame(kFrames)) - 1;  // change into the cut frame
  EXPECT_EQ(d[at - 1], 0) << "not settled before the cut:" << text;
  // The filter takes kTpfSpeedPercent of the new curve at once, so the cut
  // frame moves the curves most; each later frame halves what remains of a
  // step of at most 4095 codes, so within log2(4096) frames and one of
  // rounding nothing moves any more.
  for (size_t i = at + 1; i < d.size(); ++i) EXPECT_LE(d[i], d[at]) << "changes:" << text;
  ASSERT_GT(d[at], 0) << "the cut does not show at once:" << text;
  const double keep = 1.0 - kTpfSpeedPercent / 100.0;
  const size_t settle = static_cast<size_t>(std::ceil(std::log2(4096.0) / -std::log2(keep))) + 1;
  ASSERT_LT(at + settle, d.size());
  EXPECT_EQ(d[at + settle], 0) << "changes:" << text;
}

// Kestrel and osprey take the block statistics in their KVL pass on platform
// v6 only; merlin and harrier on every platform.
INSTANTIATE_TEST_SUITE_P(Chips, If4SceneDirections,
                         ::testing::Values(chip_case{"v6", KVLLITE_CHIP_ID_KESTREL},
                                           chip_case{"v7", KVLLITE_CHIP_ID_MERLIN},
                                           chip_case{"v6", KVLLITE_CHIP_ID_OSPREY},
                                           chip_case{"v7", KVLLITE_CHIP_ID_HARRIER}),
                         case_name);

}  // namespace

namespace {

// ---- flows and a camera switch on the working tuning ---------------------

class If4SceneFlows : public If4Scenes, public ::testing::WithParamInterface<chip_case> {};

// A reset frame (a flash without a valid duty) restarts the temporal
// filters: its curves are those of a fresh camera's first frame of the same
// picture, where a plain frame after the cut still carries the old scene.
TEST_P(If4SceneFlows, ResetFrameStartsAfreshAtOnce) {
  const chip_case c = GetParam();
  scene_options so;
  so.frames = 12;
  const int at = kvl_sample::scene_cut_frame(so.frames);
  curves with[2];
  for (int reset = 0; reset < 2; ++reset) {
    scene s(scene_id::scene_cut, so);
    host_camera cam(10 + static_cast<uint32_t>(reset), kUser, c.platform, c.chip, callbacks());
    cam.init();
    for (int f = 0; f <= at; ++f) {
      s.set_frame(f);
      s.flow.flash_status = (reset == 1 && f == at) ? 1u : 0u;
      cam.frame(s);
    }
    expect_sound(cam, "reset frame", false);
    with[reset] = curves::of(cam);
    cam.destroy();
  }
  scene b(scene_id::backlit, so);
  const curves fresh = run(20, c, b, 1).back();
  EXPECT_EQ(with[1].distance(fresh), 0);
  EXPECT_GT(with[0].distance(fresh), 0);
}

// A subsampled frame with the exposure of the one before reuses its results:
// other statistics change nothing, where without the subsample flag they do.
TEST_P(If4SceneFlows, SubsampledFrameReusesThePreviousResults) {
  const chip_case c = GetParam();
  curves last[2], before;
  for (int reuse = 0; reuse < 2; ++reuse) {
    scene s(scene_id::still), other(scene_id::over);
    host_camera cam(12, kUser, c.platform, c.chip, callbacks());
    cam.init();
    for (int f = 0; f <= 6; ++f) {
      s.set_frame(f);
      if (f == 6) {
        other.set_frame(0);
        s.hist = other.hist;
        s.blocks = other.blocks;
        s.slm = other.slm;
        s.ae.ae_subsample_enable = reuse == 1 ? 1u : 0u;
      }
      cam.frame(s);
      if (f == 5) before = curves::of(cam);
    }
    expect_sound(cam, "subsampled frame", false);
    last[reuse] = curves::of(cam);
    cam.destroy();
  }
  EXPECT_EQ(last[1].distance(before), 0);
  EXPECT_GT(last[0].distance(before), 0);
}

// Without usable pipes the modules write their defaults: the same curves
// whatever the picture, sound, and the frames after it compute again.
TEST_P(If4SceneFlows, BypassFramesWriteDefaultsWhateverThePicture) {
  const chip_case c = GetParam();
  scene u(scene_id::under), o(scene_id::over);
  host_camera cam(13, kUser, c.platform, c.chip, callbacks());
  cam.init();
  for (int f = 0; f < 4; ++f) {
    u.set_frame(f);
    cam.frame(u);
  }
  const curves computed = curves::of(cam);
  cam.send_ltm_pipe = false;
  u.set_frame(4);
  cam.frame(u);
  expect_sound(cam, "bypass frame", false);
  const curves b1 = curves::of(cam);
  o.set_frame(5);
  cam.frame(o);
  const curves b2 = curves::of(cam);
  EXPECT_EQ(b1.distance(b2), 0);
  EXPECT_GT(b1.distance(computed), 0);
  cam.send_ltm_pipe = true;
  for (int f = 6; f < 10; ++f) {
    o.set_frame(f);
    cam.frame(o);
  }
  expect_sound(cam, "after bypass", false);
  EXPECT_GT(curves::of(cam).distance(b2), 0);
  EXPECT_TRUE(cam.canaries_intact());
  cam.destroy();
}

// A second camera of the same user taking over mid-stream: both stay
// sound, the new one settles on its picture, and deleting the first leaves
// the second working.
TEST_P(If4SceneFlows, CameraSwitchKeepsBothCamerasSound) {
  const chip_case c = GetParam();
  scene s0(scene_id::normal), s2(scene_id::backlit);
  host_camera cam0(0, kUser, c.platform, c.chip, callbacks());
  host_camera cam2(2, kUser, c.platform, c.chip, callbacks());
  cam0.init();
  for (int f = 0; f < 6; ++f) {
    s0.set_frame(f);
    cam0.frame(s0);
  }
  cam2.init();
  std::vector<curves> run2;
  for (int f = 6; f < 20; ++f) {
    s2.set_frame(f);
    cam2.frame(s2);
    expect_sound(cam2, "camera 2 frame " + std::to_string(f), false);
    run2.push_back(curves::of(cam2));
  }
  EXPECT_EQ(run2.back().distance(run2[run2.size() - 2]), 0) << "camera 2 does not settle";
  cam0.destroy();
  s2.set_frame(20);
  cam2.frame(s2);
  expect_sound(cam2, "camera 2 after the first camera's deletes", false);
  EXPECT_TRUE(cam0.canaries_intact());
  EXPECT_TRUE(cam2.canaries_intact());
  cam2.destroy();
}

INSTANTIATE_TEST_SUITE_P(Chips, If4SceneFlows,
                         ::testing::Values(chip_case{"v6", KVLLITE_CHIP_ID_KESTREL},
                                           chip_case{"v7", KVLLITE_CHIP_ID_MERLIN},
                                           chip_case{"v6", KVLLITE_CHIP_ID_OSPREY},
                                           chip_case{"v7", KVLLITE_CHIP_ID_HARRIER}),
                         case_name);

}  // namespace
