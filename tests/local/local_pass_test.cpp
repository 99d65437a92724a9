// The five local stages on both layers, run the way the workers run them,
// with faces and TPF2.0: a dump round trip in the middle of a random run
// continues bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "alloc_counter.h"
#include "local/curve_blend.h"
#include "local/local_face.h"
#include "local/local_spf.h"
#include "local/local_tpf.h"
#include "local_fixture.h"

using namespace lcltest;

namespace {

// Swallows each log line without reading its arguments and returns 0.
int quiet(int32_t, const char*, const char*, ...) { return 0; }

// State and output records of the five stages for one layer. The states carry over from frame to
// frame, while each output record is written by its stage and then read through a pointer by later
// stages of the same layer. Nothing here is shared between the two layers.
struct Layer {
  kvllite_local_normal_state_t nstate{};
  kvllite_local_normal_out_t nout{};
  kvllite_local_face_state_t fstate{};
  kvllite_local_face_out_t fout{};
  kvllite_curve_blend_state_t bstate{};
  kvllite_bce_blk_curves_t blend{};
  kvllite_local_spf_state_t sstate{};
  kvllite_bce_blk_curves_t spf{};
  kvllite_local_tpf_state_t tstate{};
  kvllite_bce_blk_curves_t tpf{};
};

// One scene feeding two layers. The constructor fills in the tuning words once; after that only
// the per-frame inputs, the layer switch in frame() and what a test sets itself change the scene.
struct Pass {
  std::unique_ptr<Scene> s = make_scene();
  std::unique_ptr<Layer[]> ly = std::make_unique<Layer[]>(2);
  kvllite_frame_common_t fc{};

  Pass() {
    Scene& x = *s;
    for (int i = 403; i < 432; ++i) x.lw(i) = 1500;
    for (int i = 27; i < 27 + 145; ++i) x.lw(i) = 1024;
    for (int i = 258; i < 258 + 145; ++i) x.lw(i) = 1024;
    // Two tables of 17 words lie back to back here, words 173 to 189 and words 190 to 206.
    for (int i = 0; i < 17; ++i) x.lw(173 + i) = x.lw(190 + i) = 1200;
    x.lw(5) = x.lw(6) = x.lw(8) = x.lw(9) = 700;
    x.lw(242) = 512, x.lw(243) = 1300, x.lw(245) = 2, x.lw(254) = 8;
    x.rsv2(9) = 1;
    x.face.w[0] = 1, x.face.w[1] = 7, x.face.w[4] = 800, x.face.w[5] = 600, x.face.w[337] = 3;
    x.face.w[385] = 1, x.face.w[391] = 1, x.face.w[382] = 1;
    for (int i = 342; i < 371; ++i) x.face.w[i] = 1024;
    // Word 13 of group 30, with 19 words to a group counted from word 7312. It switches SPF2.0 on,
    // so the SPF stage filters instead of copying its input.
    x.common.w[7312 + 19 * 30 + 13] = 1;
    x.common.w[7312 + 19 * 43 + 17] = 3;
    x.crop.kvl_width = 1200, x.crop.kvl_height = 900, x.crop.p2_ratio = 1.0;
    x.fd.is_face = 1, x.fd.face_kvl_in = 1;
    // The metering curve is the axis raised by a twentieth and capped at the 12-bit maximum. A
    // value of 2048 becomes 2048 * 21 / 20 = 2150, and from 3900 upwards the cap of 4095 holds.
    for (int i = 0; i < 17; ++i) W(x.metering)[KVL_MET_W_EVC_X + i] = std::min(4095, kAxis17[i] * 21 / 20);
    W(x.metering)[KVL_MET_W_KNEE_VAL] = 3891;
    W(x.metering)[KVL_MET_W_KNEE_IDX] = 16;
    x.aitone.glb_curve_mid = 1700.0f, x.aitone.tp_g1 = 1400;
  }
  // Runs one frame through normal, face, blend, SPF and TPF, first for layer 0 and then for layer
  // 1. The order is fixed by the data: blend reads the normal and face outputs, SPF reads the
  // blend and TPF reads the SPF result. Each stage gets the address of a local pointer that
  // already points into the Layer, so the results land there.
  void frame() {
    Scene& x = *s;
    for (int bg = 0; bg < 2; ++bg) {
      // Both layers read the same scene, so it has to be switched before the first stage of the
      // layer runs.
      x.set_bg(bg == 1);
      Layer& l = ly[bg];
      kvllite_local_normal_in_t nin = x.normal_in(true, false);
      kvllite_local_normal_out_t* no = &l.nout;
      kvllite_calc_local_normal(&x.cmn, &l.nstate, &nin, &no, &x.flow);
      kvllite_local_face_in_t fin{&x.stat, &x.pipe, &x.fd, &x.crop, &x.metering, nullptr, &fc, &x.aitone, &x.cae,
                                  &x.dwg,  &l.nout, &x.ls};
      kvllite_local_face_out_t* fo = &l.fout;
      kvllite_calc_local_face(&x.cmn, &l.fstate, &fin, &fo, &x.flow);
      kvllite_curve_blend_in_t bin{&x.stat, &l.nout, &l.fout, &x.cae};
      kvllite_bce_blk_curves_t* bo = &l.blend;
      kvllite_calc_curve_blend(&x.cmn, &l.bstate, &bin, &bo, &x.flow);
      kvllite_local_spf_in_t sin{&x.metering, &x.stat, &x.fd, &l.nout, &l.blend, &x.cae, &x.aitone, &l.fout, &x.crop};
      kvllite_bce_blk_curves_t* so = &l.spf;
      kvllite_calc_local_spf(&x.cmn, &l.sstate, &sin, &so, &x.flow);
      // TPF takes the SPF result as its curve input, not the blend, so it sees curves that are
      // already filtered across blocks.
      kvllite_local_tpf_in_t tin{&x.stat, &x.crop, &x.pipe, &x.metering, &x.cae, &l.nout, &l.spf, &x.ls};
      kvllite_bce_blk_curves_t* to = &l.tpf;
      kvllite_calc_local_tpf(&x.cmn, &l.tstate, &tin, &to, &x.flow);
    }
  }
};

// The recorded inputs of one frame. Keeping them apart from the scene lets two passes be fed
// exactly the same frame.
struct FrameInput {
  std::vector<int32_t> ls;
  int32_t face_y, face_num, lost;
  kvllite_fd_area_t box;
};

// Loads a recorded frame into the scene. The vector must hold as many words as the ls record,
// since the copy takes the record's full size from it.
void apply(Pass& p, const FrameInput& f) {
  std::memcpy(&p.s->ls, f.ls.data(), sizeof(p.s->ls));
  p.s->fd.face_y = f.face_y;
  p.s->fd.face_num = f.face_num;
  p.s->fd.face_lost_cnt = f.lost;
  p.s->fd.fd_area[0] = f.box;
  // The whole face map is cleared first; otherwise the blocks marked in earlier frames would stay
  // set.
  for (auto& row : p.s->fd.is_face_blk)
    for (auto& v : row) v = 0;
  // The sum of two edges divided by 200 is the box centre in blocks of 100 pixels, from a crop of
  // 1200 by 900 on a grid of 12 by 9. Edges 1000 and 1200 give 2200 / 200 = 11, the last column.
  // The clamp keeps a box outside the crop from indexing past the map.
  const int cx = std::clamp((f.box.left + f.box.right) / 200, 0, 11);
  const int cy = std::clamp((f.box.top + f.box.bottom) / 200, 0, 8);
  p.s->fd.is_face_blk[cy][cx] = 1024;
}

// Compares two SPF states without the helper's pointers, which point into
// each state's own memory.
bool same_spf(const kvllite_local_spf_state_t& a, const kvllite_local_spf_state_t& b) {
  const char* x = reinterpret_cast<const char*>(&a);
  const char* y = reinterpret_cast<const char*>(&b);
  // These helper offsets are applied from the start of the state, which is right only as long as
  // the helper is its first member. Two spans are left out, map3d up to ks and lut_next up to
  // spf_cdf, so a field added inside either of them is not compared.
  const size_t p0 = offsetof(kvllite_spf_helper_t, map3d);
  const size_t p1 = offsetof(kvllite_spf_helper_t, ks);
  const size_t p2 = offsetof(kvllite_spf_helper_t, lut_next);
  const size_t p3 = offsetof(kvllite_local_spf_state_t, spf_cdf);
  return std::memcmp(x, y, p0) == 0 && std::memcmp(x + p1, y + p1, p2 - p1) == 0 &&
         std::memcmp(x + p3, y + p3, sizeof(a) - p3) == 0;
}

TEST(LocalPass, RoundTripInTheMiddleOfARandomRun) {
  kvllite_log_reset();
  kvllite_log_install_print(quiet);
  kvllite_g_log_level = 1;
  std::mt19937 rng(25);
  std::vector<FrameInput> frames;
  Pass a;
  // All 50 frames are drawn before any stage runs, so that the second half can later be replayed
  // into both passes.
  for (int f = 0; f < 50; ++f) {
    randomize(*a.s, rng);
    FrameInput in;
    in.ls.assign(a.s->lsw(), a.s->lsw() + sizeof(a.s->ls) / 4);
    in.face_y = std::uniform_int_distribution<int>(300, 3500)(rng);
    in.face_num = std::uniform_int_distribution<int>(0, 3)(rng);
    in.lost = std::uniform_int_distribution<int>(0, 6)(rng);
    const int l = std::uniform_int_distribution<int>(0, 1000)(rng);
    const int t = std::uniform_int_distribution<int>(0, 700)(rng);
    // A box of 200 by 200 pixels. With the ranges above its far edges reach at most 1200 and 900,
    // the size of the crop.
    in.box = {l, l + 200, t, t + 200};
    frames.push_back(in);
  }
  for (int f = 0; f < 25; ++f) {
    apply(a, frames[f]);
    a.frame();
  }
  // A fresh pass has the same tuning from its constructor but empty records; everything it knows
  // of the first 25 frames comes from the copies below.
  Pass b;
  for (int l = 0; l < 2; ++l) {
    Layer& x = a.ly[l];
    Layer& y = b.ly[l];
    y.nout = x.nout;      // 48
    y.fout = x.fout;      // 51
    y.blend = x.blend;    // 52
    y.spf = x.spf;        // 53
    y.tpf = x.tpf;        // 54
    y.nstate = x.nstate;  // 94
    // The byte copy also brings over the helper's pointers, which still lead into the state of the
    // first pass.
    std::memcpy(&y.sstate, &x.sstate, sizeof(x.sstate));  // 95
    std::memcpy(&y.fstate, &x.fstate, sizeof(x.fstate));  // 98 and 86
    y.bstate = x.bstate;                                  // 99
    std::memcpy(&y.tstate, &x.tstate, sizeof(x.tstate));  // 100 and 88
  }
  for (int f = 25; f < 50; ++f) {
    apply(a, frames[f]);
    apply(b, frames[f]);
    // The guard opens after the inputs are loaded and is read before the comparisons, so it covers
    // just the stages of both passes, which must not allocate.
    AllocGuard g;
    a.frame();
    b.frame();
    EXPECT_EQ(g.count(), 0);
    for (int l = 0; l < 2; ++l) {
      Layer& x = a.ly[l];
      Layer& y = b.ly[l];
      // The records are compared in stage order, so the first assertion to fail points to the
      // earliest stage that differs.
      ASSERT_EQ(std::memcmp(&x.nout, &y.nout, sizeof(x.nout)), 0) << f << " " << l;
      ASSERT_EQ(std::memcmp(&x.nstate, &y.nstate, sizeof(x.nstate)), 0) << f;
      ASSERT_EQ(std::memcmp(&x.fout, &y.fout, sizeof(x.fout)), 0) << f;
      ASSERT_EQ(std::memcmp(&x.fstate, &y.fstate, sizeof(x.fstate)), 0) << f;
      ASSERT_EQ(std::memcmp(&x.blend, &y.blend, sizeof(x.blend)), 0) << f;
      ASSERT_EQ(std::memcmp(&x.spf, &y.spf, sizeof(x.spf)), 0) << f;
      ASSERT_TRUE(same_spf(x.sstate, y.sstate)) << f;
      ASSERT_EQ(std::memcmp(&x.tpf, &y.tpf, sizeof(x.tpf)), 0) << f;
      ASSERT_EQ(std::memcmp(&x.tstate, &y.tstate, sizeof(x.tstate)), 0) << f;
    }
  }
  // The faces took part: some frame blended a face curve in.
  EXPECT_NE(a.ly[0].fout.action_taken, 0u);
  kvllite_log_reset();
}

// All-zero tuning: SPF copies the blend and TPF runs TPF1.0 at the
// metering's speed; without face records the core reads face Y 0.
TEST(LocalPass, AllZeroTuningCopiesAndMixes) {
  kvllite_log_reset();
  kvllite_log_install_print(quiet);
  // A bare scene, without the tuning words that the Pass constructor sets.
  auto s = make_scene();
  std::mt19937 rng(3);
  randomize(*s, rng);
  W(s->metering)[KVL_MET_W_TPF_SPEED] = 40;
  for (int i = 0; i < 17; ++i) W(s->metering)[KVL_MET_W_EVC_X + i] = kAxis17[i];
  kvllite_local_normal_state_t ns{};
  kvllite_local_normal_out_t no{};
  kvllite_curve_blend_state_t bs{};
  auto blend = std::make_unique<kvllite_bce_blk_curves_t>();
  auto spf = std::make_unique<kvllite_bce_blk_curves_t>();
  auto tpf = std::make_unique<kvllite_bce_blk_curves_t>();
  auto ss = std::make_unique<kvllite_local_spf_state_t>();
  auto ts = std::make_unique<kvllite_local_tpf_state_t>();
  std::memset(ss.get(), 0, sizeof(*ss));
  // The zeroed state is what the last check builds on: TPF has to start from a previous curve of
  // zero.
  std::memset(ts.get(), 0, sizeof(*ts));
  kvllite_local_normal_in_t nin = s->normal_in();
  kvllite_local_normal_out_t* nop = &no;
  kvllite_calc_local_normal(&s->cmn, &ns, &nin, &nop, &s->flow);
  kvllite_curve_blend_in_t bin{&s->stat, &no, nullptr, &s->cae};
  kvllite_bce_blk_curves_t* bo = blend.get();
  kvllite_calc_curve_blend(&s->cmn, &bs, &bin, &bo, &s->flow);
  kvllite_local_spf_in_t sin{&s->metering, &s->stat, nullptr, &no, blend.get(), &s->cae, &s->aitone, nullptr, &s->crop};
  kvllite_bce_blk_curves_t* so = spf.get();
  kvllite_calc_local_spf(&s->cmn, ss.get(), &sin, &so, &s->flow);
  EXPECT_EQ(std::memcmp(spf.get(), blend.get(), sizeof(*spf)), 0);
  s->common.w[7312 + 19 * 30 + 13] = 1;  // SPF2.0 on, still without face records
  // This run overwrites the copied curves, so TPF below works on the output of the filter.
  kvllite_calc_local_spf(&s->cmn, ss.get(), &sin, &so, &s->flow);
  kvllite_local_tpf_in_t tin{&s->stat, &s->crop, &s->pipe, &s->metering, &s->cae, &no, spf.get(), &s->ls};
  kvllite_bce_blk_curves_t* to = tpf.get();
  // With nothing to mix in from the previous frame, a filtered value of 2000 comes out as 2000 *
  // 40 / 100 = 800.
  kvllite_calc_local_tpf(&s->cmn, ts.get(), &tin, &to, &s->flow);
  // TPF1.0 from a zero previous curve at speed 40.
  EXPECT_EQ(tpf->curve[3][3][8], spf->curve[3][3][8] * 40 / 100);
  kvllite_log_reset();
}

}  // namespace

namespace {

// FNV-1a over the bytes of a record.
uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  // Taking the running hash as h lets records be chained; the product wraps at 64 bits, as
  // unsigned arithmetic does.
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// Folds one layer into the running hash. The order of the records is part of the result, so
// swapping two lines changes the expected sums although no stage changed.
uint64_t hash_layer(uint64_t h, const Layer& l) {
  h = fnv(h, &l.nout, sizeof(l.nout));
  h = fnv(h, &l.nstate, sizeof(l.nstate));
  h = fnv(h, &l.fout, sizeof(l.fout));
  h = fnv(h, &l.fstate, sizeof(l.fstate));
  h = fnv(h, &l.blend, sizeof(l.blend));
  h = fnv(h, &l.bstate, sizeof(l.bstate));
  h = fnv(h, &l.spf, sizeof(l.spf));
  // The SPF helper's pointer slots point into the state itself.
  const char* s = reinterpret_cast<const char*>(&l.sstate);
  // The same spans as in same_spf are skipped, because addresses differ from run to run; the two
  // functions must change together.
  const size_t p0 = offsetof(kvllite_spf_helper_t, map3d);
  const size_t p1 = offsetof(kvllite_spf_helper_t, ks);
  const size_t p2 = offsetof(kvllite_spf_helper_t, lut_next);
  const size_t p3 = offsetof(kvllite_local_spf_state_t, spf_cdf);
  h = fnv(h, s, p0);
  h = fnv(h, s + p1, p2 - p1);
  h = fnv(h, s + p3, sizeof(l.sstate) - p3);
  h = fnv(h, &l.tpf, sizeof(l.tpf));
  h = fnv(h, &l.tstate, sizeof(l.tstate));
  return h;
}

}  // namespace

// Every output and state byte of a 30-frame random run on both layers, for
// three seeds, against the checksums of the reference build: any change of
// a single result bit in any stage fails here.
TEST(LocalPass, GoldenChecksumsOfRandomRuns) {
  kvllite_log_reset();
  kvllite_log_install_print(quiet);
  kvllite_g_log_level = 1;
  const uint32_t seeds[] = {11, 12, 13};
  // The sums belong to one exact sequence of draws. The C++ standard fixes the output of mt19937
  // but not how uniform_int_distribution maps it, so another standard library can lead to other
  // sums.
  const uint64_t expect[] = {0x100d5e03172585bbull, 0xd43f06b00c86dca9ull, 0x2af55dc7de0c6ccdull};
  for (int si = 0; si < 3; ++si) {
    std::mt19937 rng(seeds[si]);
    // Each seed starts from empty states. The first one runs with the constructor's tuning alone.
    auto p = std::make_unique<Pass>();
    Scene& x = *p->s;
    if (si == 1) {  // PAC decay 4, adaptive sigma, base beta v2, AC offset recovery 1
      x.rsv0(6) = 4, x.rsv0(8) = 6, x.rsv2(1) = 1, x.rsv0(16) = 1, x.rsv1(1) = 1, x.rsv0(18) = 2;
    } else if (si == 2) {  // PAC decay 2, dynamic sigma 0, zoom, tanned protection, DR strength LUTs
      x.rsv0(6) = 2, x.rsv0(18) = 0, x.lw(209) = 1, x.rsv1(14) = 1, x.rsv1(10) = 1, x.rsv0(9) = 1;
      x.lw(22) = 100, x.lw(23) = 300, x.lw(24) = 600, x.lw(25) = 900, x.lw(26) = 1200;
      // A ramp from 900 to 1220 that repeats every 17 words. It starts inside a period: 564 % 17 =
      // 3 gives 960, and word 578 is the first to hold 900.
      for (int i = 564; i < 564 + 170; ++i) x.lw(i) = 900 + (i % 17) * 20;
    }
    uint64_t h = 1469598103934665603ull;
    for (int f = 0; f < 30; ++f) {
      // All draws of a frame come from one generator, so adding, removing or reordering one shifts
      // every later frame and with it the sum.
      randomize(*p->s, rng);
      FrameInput in;
      in.ls.assign(p->s->lsw(), p->s->lsw() + sizeof(p->s->ls) / 4);
      in.face_y = std::uniform_int_distribution<int>(300, 3500)(rng);
      in.face_num = std::uniform_int_distribution<int>(0, 3)(rng);
      in.lost = std::uniform_int_distribution<int>(0, 6)(rng);
      const int l = std::uniform_int_distribution<int>(0, 1000)(rng);
      const int t = std::uniform_int_distribution<int>(0, 700)(rng);
      in.box = {l, l + 200, t, t + 200};
      // Frames 0, 10 and 20 run with flow 2, the others with flow 1.
      p->s->flow.flow_enum = f % 10 == 0 ? 2u : 1u;
      apply(*p, in);
      p->frame();
      // Hashing after each frame, and not just at the end, catches a difference that later frames
      // would smooth away.
      for (int ly = 0; ly < 2; ++ly) h = hash_layer(h, p->ly[ly]);
    }
    EXPECT_EQ(h, expect[si]) << "seed " << seeds[si];
  }
  kvllite_log_reset();
}
