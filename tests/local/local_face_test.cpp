/*
 * Drives the face stage and the curve blend on small in-memory scenes and checks them against
 * hand-worked numbers, bounds and replayed runs. A scene owns its inputs, state and output, so
 * calling run() again on the same scene is the next frame and smoothing carries on from the last
 * one. The face stage writes a face curve, block weights and an action code. The blend then mixes
 * that curve into the normal block curves by those weights. Tuning is set through raw word indexes
 * before run(), since the stage reads the words during the call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "alloc_counter.h"
#include "local/curve_blend.h"
#include "local/face_gain.h"
#include "local/face_weights.h"
#include "local/local_face.h"
#include "local_fixture.h"
#include "platform/interp.h"

using namespace lcltest;

namespace {

// Drops every line. The round-trip test installs it in place of the recorder because it counts
// allocations around run(), and lines kept for later lookup would disturb that count.
int quiet(int32_t, const char*, const char*, ...) { return 0; }

// One face of luma 1000 with full membership (1024) in blocks of rows 2 to 4 and columns 4 to 6,
// and an identity by-Y curve. State and output start at zero apart from the curve canary, so the
// first run() has no history and sees the face count change from 0 to 1.
struct FaceScene {
  std::unique_ptr<Scene> s = make_scene();
  kvllite_local_face_state_t st{};
  kvllite_local_face_out_t out{};
  kvllite_frame_common_t fc{};

  FaceScene() {
    s->face.w[0] = 1;  // LFFaceEn
    kvllite_prepro_fd_t& fd = s->fd;
    fd.is_face = 1;
    fd.face_num = 1;
    fd.face_y = 1000;
    fd.face_kvl_in = 1;
    fd.face_find_cnt = 5;
    fd.fd_area[0] = {500, 700, 300, 500};
    fd.fd_area_bak[0] = {500, 700, 300, 500};
    for (int r = 2; r <= 4; ++r)
      for (int c = 4; c <= 6; ++c) fd.is_face_blk[r][c] = 1024;
    s->crop.kvl_width = 1200;
    s->crop.kvl_height = 900;
    for (int i = 0; i < 129; ++i) s->nout.byY_lookup_curve[i] = kvllite_axis129[i];
    for (int i = 0; i < 17; ++i) out.face_out_curve[i] = 7;  // canary
  }
  // The list is positional and must follow the member order of the input struct. Two inputs stay
  // null; tests that need dwg or aiseg take a copy of this struct and fill in the pointer
  // themselves.
  kvllite_local_face_in_t in() {
    return {&s->stat, &s->pipe, &s->fd, &s->crop, &s->metering, nullptr, &fc, &s->aitone, &s->cae, nullptr, &s->nout,
            &s->ls};
  }
  void run() {
    kvllite_local_face_in_t i = in();
    kvllite_local_face_out_t* o = &out;
    kvllite_calc_local_face(&s->cmn, &st, &i, &o, &s->flow);
  }
  kvllite_face_ctx_t ctx() {
    // Static so that a context which keeps the address of its input stays usable after the return.
    // Each call overwrites the same object, so contexts from two scenes must not be in use at
    // once.
    static kvllite_local_face_in_t i;
    i = in();
    return kvllite_face_ctx(&s->cmn, &st, &out, &i, &s->flow);
  }
  int32_t& fw(int i) { return s->face.w[i]; }
  // Reserved rows are 19 words long, starting at word 7312: rsv(23, 17) is word 7312 + 437 + 17 =
  // 7766.
  int32_t& rsv(int n, int k) { return s->common.w[7312 + 19 * n + k]; }
};

class LocalFace : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(record_print);
    // Even at level 0 the KVL_MUST_LOG line is printed; the gating test looks for it under this
    // setting.
    kvllite_g_log_level = 0;
    printed().clear();
  }
  void TearDown() override { kvllite_log_reset(); }
};

TEST_F(LocalFace, GatingByFlowAndFaceConditions) {
  struct Case {
    uint32_t flow;
    int is_face, en, glb, face_num;
    uint32_t action;
  };
  // The first three rows each break one condition of flow 1 and give action 2, as does flow 2
  // without faces. Flows 3 and 4 give actions 3 and 5 although a face is there, and the last row
  // is the normal run. A zero face count alone does not clear in flow 1: WeightSmoothing relies on
  // the weights being held there.
  const Case cases[] = {{1, 0, 1, 0, 1, 2}, {1, 1, 0, 0, 1, 2}, {1, 1, 1, 1, 1, 2}, {2, 1, 1, 0, 0, 2},
                        {3, 1, 1, 0, 1, 3}, {4, 1, 1, 0, 1, 5}, {1, 1, 1, 0, 1, 1}};
  for (const Case& cs : cases) {
    FaceScene f;
    f.s->flow.flow_enum = cs.flow;
    f.s->fd.is_face = cs.is_face;
    f.fw(0) = cs.en;
    f.s->flow.is_global_only = static_cast<uint32_t>(cs.glb);
    f.s->fd.face_num = cs.face_num;
    // 99 is neither the cleared value 0 nor the full weight 1024, so the checks can tell cleared,
    // computed and untouched apart. Block (3, 5) lies inside the face.
    f.out.face_curve_weight.val[3][5] = 99;
    f.out.face_curve_weight_smooth.val[3][5] = 99;
    f.st.pre_face_curve_weight.val[3][5] = 99;
    f.st.pre_face_num = 2;
    f.st.face_num_stable_cnt = 3;
    f.run();
    EXPECT_EQ(f.out.action_taken, cs.action) << cs.flow << cs.is_face << cs.en << cs.glb;
    if (cs.action == 2) {
      EXPECT_EQ(f.out.face_curve_weight.val[3][5], 0);
      EXPECT_EQ(f.out.face_curve_weight_smooth.val[3][5], 0);
      EXPECT_EQ(f.st.pre_face_curve_weight.val[3][5], 0);
      EXPECT_EQ(f.st.pre_face_num, 0);
      EXPECT_EQ(f.st.face_num_stable_cnt, 0);
      // Action 2 wipes the weights and the face history but leaves the curve alone, so the canary
      // 7 survives.
      EXPECT_EQ(f.out.face_out_curve[5], 7);
    } else if (cs.action != 1) {
      EXPECT_EQ(f.out.face_curve_weight.val[3][5], 99);
      EXPECT_EQ(f.st.pre_face_num, 2);
    } else {
      EXPECT_EQ(f.out.face_out_curve[0], 0);
      EXPECT_EQ(f.out.face_out_curve[16], 4095);
      EXPECT_EQ(f.out.face_curve_weight.val[3][5], 1024);
    }
  }
  // Global-only requests of the stage itself: the CAE curve, action 1, weights untouched.
  for (int which = 0; which < 3; ++which) {
    FaceScene f;
    // This curve starts at 50 and ends at 1650, unlike a computed face curve with its ends at 0
    // and 4095, so a plain copy is recognisable.
    for (int i = 0; i < 17; ++i) W(f.s->cae)[i] = 50 + 100 * i;
    f.s->set_bg(which == 1);
    if (which == 0) f.s->cmn.sim_use_hint[2] = 1;
    // Value 2 is paired with the background flag here. CopyPathsAndFlows sets value 2 without
    // touching that flag, and there the face curve is still blended in.
    if (which == 1) f.s->lw(0) = 2;
    if (which == 2) f.s->prop.curve_global_mode = 1;
    f.out.face_curve_weight.val[0][0] = 77;
    printed().clear();
    f.run();
    EXPECT_EQ(f.out.action_taken, 1u);
    EXPECT_EQ(f.out.face_out_curve[16], 50 + 1600);
    EXPECT_EQ(f.out.face_curve_weight.val[0][0], 77);
    EXPECT_NE(find_printed("KVL_MUST_LOG[face]: "), nullptr);
  }
}

// Properties that must hold whatever the tuning: the face luma curve never falls and ends at 4095,
// and the output starts at 0 and stays in code range. The seed is fixed, so a failing iteration
// can be repeated.
TEST_F(LocalFace, FaceCurveInvariantsOnRandomScenes) {
  std::mt19937 rng(22);
  for (int iter = 0; iter < 60; ++iter) {
    FaceScene f;
    randomize(*f.s, rng);
    std::uniform_int_distribution<int> u(0, 4095);
    f.s->fd.face_y = u(rng);
    f.fw(4) = std::uniform_int_distribution<int>(100, 1500)(rng);
    f.fw(5) = std::uniform_int_distribution<int>(100, 1500)(rng);
    f.fw(393) = std::uniform_int_distribution<int>(0, 40)(rng);
    f.fw(339) = iter % 2;
    f.fw(378) = std::uniform_int_distribution<int>(0, 2)(rng);
    f.fw(377) = std::uniform_int_distribution<int>(0, 3)(rng);
    f.fw(382) = iter % 3 == 0;
    for (int i = 342; i < 371; ++i) f.fw(i) = 1024;
    for (int i = 11; i < 11 + 145; ++i) f.fw(i) = std::uniform_int_distribution<int>(0, 2048)(rng);
    for (int i = 0; i < 17; ++i) f.fw(156 + i) = f.fw(173 + i) = std::uniform_int_distribution<int>(512, 2048)(rng);
    // Together with the layer switch below, iter % 4 goes through the four pairs of version and
    // layer. Word 339 has the same parity as the version, so in this test the release is on
    // exactly when the version is 1.
    f.s->rsv0(16) = iter % 2;
    f.s->set_bg(iter % 4 >= 2);
    f.run();
    ASSERT_EQ(f.out.action_taken, 1u);
    const int32_t* L = f.st.face_luma_s_curve;
    // A zero in word 393 still demands a rise of one code per point below the centre. Above the
    // centre, or where the step would pass 4095, only non-decreasing order is required.
    const int32_t step = f.fw(393) != 0 ? f.fw(393) : 1;
    const int32_t ctr = f.st.lcl_APL;
    for (int j = 1; j < 17; ++j) {
      ASSERT_GE(L[j], L[j - 1]);
      if (kAxis17[j] < ctr && L[j - 1] + step <= 4095) {
        ASSERT_GE(L[j], L[j - 1] + step);
      }
    }
    ASSERT_EQ(L[16], 4095);
    const int32_t* o = f.out.face_out_curve;
    EXPECT_EQ(o[0], 0);
    for (int j = 0; j < 17; ++j) {
      ASSERT_GE(o[j], 0);
      ASSERT_LE(o[j], 4095);
      // Without the frontlit release the bound caps the output. It has 129 points against 17 here,
      // so point j sits at index 8 * j, up to 128.
      if (f.fw(339) == 0) {
        ASSERT_LE(o[j], f.st.face_cascade_glb_upb[8 * j]);
      }
      // From index 700 on, the release is complete and the output is the plain cascade lookup,
      // with no cap. Point 0 is left out because the output is forced to 0 there while the cascade
      // may start higher.
      if (f.fw(339) != 0 && f.st.backlight_index >= 700 && j > 0) {
        ASSERT_EQ(o[j], lut_interp_int(kvllite_axis129, f.st.face_cascade_glb, L[j], 129));
      }
    }
  }
}

// At backlight index 0 the right sigma falls to a quarter, 800 / 4 = 200, and the left beta is
// multiplied by 2.5, while the left sigma keeps its 600.
TEST_F(LocalFace, DarkFaceQuartersRightSigmaAndRaisesLeftBeta) {
  FaceScene f;
  f.s->fd.face_y = 0;  // backlight index 0
  f.fw(378) = 2;
  f.fw(382) = 0;
  f.fw(4) = 800;
  f.fw(5) = 600;
  f.s->rsv0(16) = 5;  // keeps the restored base beta
  f.st.beta_base_face = 2.0f;
  for (int i = 0; i < 17; ++i) f.fw(156 + i) = 1024;
  f.run();
  EXPECT_EQ(f.st.backlight_index, 0);
  EXPECT_EQ(f.st.face_must_log[4], 200);
  EXPECT_EQ(f.st.face_must_log[1], 5120);  // 2.5 * 2.0 in Q10
  EXPECT_EQ(f.st.face_must_log[2], 600);
}

TEST_F(LocalFace, BlendWeightsByMode) {
  struct Case {
    int mode;
    int dist, perc, m;
    int32_t w;
  };
  // The first two rows sit halfway down their ramps and give 512. Modes 8 and 0 give the full 1024
  // at memberships 300 and 1, so their weight is not scaled by membership.
  const Case cases[] = {{1, 1536, 0, 1024, 512}, {2, 0, 912, 1024, 512}, {8, 0, 0, 300, 1024}, {0, 0, 0, 1, 1024}};
  for (const Case& cs : cases) {
    FaceScene f;
    f.fw(1) = cs.mode;
    f.s->fd.face_dist_map[2][4] = cs.dist;
    f.s->fd.face_glb_perc_map[2][4] = cs.perc;
    f.s->fd.is_face_blk[2][4] = cs.m;
    kvllite_face_ctx_t c = f.ctx();
    // Blocks are numbered row by row, 12 to a row, so row 2, column 4 is block 28.
    EXPECT_EQ(get_face_blend_weight(c, 2 * 12 + 4), cs.w) << cs.mode;
  }
  {  // Mode 3 ramps the membership between the two tuning ends.
    FaceScene f;
    f.fw(1) = 3;
    f.rsv(23, 18) = 0;
    f.rsv(23, 17) = 512;
    // 256 is halfway between the ends 0 and 512, hence 1024 * 256 / 512 = 512.
    f.s->fd.is_face_blk[2][4] = 256;
    kvllite_face_ctx_t c = f.ctx();
    EXPECT_EQ(get_face_blend_weight(c, 2 * 12 + 4), 512);
  }
  {  // Modes 4..7 by hand on block (2, 4), face_y 1000, membership 1024.
    struct Row {
      int mode;
      int32_t w;
    };
    // The sign only picks a variant of the scene; the tuning word gets the absolute value. -4 is
    // mode 4 with APL 0, and -7 is mode 7 with segmentation attached, where the decay halves the
    // weight again: 512 * 512 / 1024 = 256.
    for (Row row : {Row{4, 1024}, Row{-4, 512}, Row{5, 512}, Row{6, 512}, Row{7, 512}, Row{-7, 256}}) {
      FaceScene f;
      const int b = 2 * 12 + 4;
      f.fw(1) = std::abs(row.mode);
      // Mode 4: |1000 - 16 * APL| is 200 for APL 50 (full rate), 1000 for APL 0 (half).
      W(f.s->stat)[KVLLITE_STAT_W_BCE_APL + b] = row.mode == 4 ? 50 : 0;
      // Mode 5: a 200 x 200 box in 1200 x 900 gives the size ratio 27, half of 54.
      f.rsv(25, 3) = 54;
      f.rsv(23, 17) = 1024;
      // Modes 6 and 7: 16 counts around the face luma against 32 give 512.
      f.s->lsw()[KVL_LS_W_HIST + 33 * b + 3] = 16;
      f.s->lsw()[KVL_LS_W_HIST + 33 * b + 4] = 16;
      kvllite_local_face_in_t i = f.in();
      if (row.mode == -7) {
        W(f.s->aiseg)[KVL_SEG_W_SKY + b] = 768;  // sky decay 512
        W(f.s->aiseg)[KVL_SEG_W_SKIN + b] = 717;
        reinterpret_cast<uint8_t*>(&f.s->aiseg)[KVL_SEG_BYTE_READY] = 1;
        i.aiseg = &f.s->aiseg;
      }
      kvllite_face_ctx_t c = kvllite_face_ctx(&f.s->cmn, &f.st, &f.out, &i, &f.s->flow);
      EXPECT_EQ(get_face_blend_weight(c, b), row.w) << row.mode;
    }
  }
  {  // face_kvl_in 0: no weight anywhere; word 336 lifts every block.
    FaceScene f;
    f.s->fd.face_kvl_in = 0;
    f.fw(336) = 100;
    f.run();
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c) EXPECT_EQ(f.out.face_curve_weight.val[r][c], 100);
  }
  {  // Background layer with a face at or below FGT: no face weight.
    FaceScene f;
    f.s->set_bg(true);
    // The lift that gave 100 in the previous block must have no effect here: the background rule
    // wins and the weights stay 0. The face luma equals FGT exactly, so this pins the boundary
    // case.
    f.fw(336) = 100;
    W(f.s->dwg)[KVL_DWG_W_FGT] = 1000;
    W(f.s->dwg)[KVL_DWG_W_BGT] = 3000;
    kvllite_local_face_in_t i = f.in();
    i.dwg = &f.s->dwg;
    kvllite_local_face_out_t* o = &f.out;
    kvllite_calc_local_face(&f.s->cmn, &f.st, &i, &o, &f.s->flow);
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c) EXPECT_EQ(f.out.face_curve_weight.val[r][c], 0);
  }
}

TEST_F(LocalFace, BacklightIndexAgainstBackgroundApl) {
  // The index is face luma * 1024 / background APL: 1000 * 1024 / 2000 = 512. A background of 0
  // gives 0 instead of a division, and 900 would give 1137, which is held to 1024.
  for (auto [bg, want] : {std::pair{2000, 512}, std::pair{0, 0}, std::pair{900, 1024}}) {
    FaceScene f;
    for (int k = 0; k < 108; ++k) f.s->lsw()[KVL_LS_W_BG_APL2 + k] = bg;
    f.run();
    EXPECT_EQ(f.st.bg_apl, bg);
    EXPECT_EQ(f.st.backlight_index, want) << bg;
  }
}

TEST_F(LocalFace, WeightSmoothing) {
  {  // Mode 2: at most 256 per frame, then 0 once the face has been lost 4 frames.
    FaceScene f;
    f.fw(337) = 2;
    for (int n = 1; n <= 4; ++n) {
      f.run();
      EXPECT_EQ(f.out.face_curve_weight_smooth.val[3][5], std::min(256 * n, 1024));
    }
    f.s->fd.face_num = 0;
    f.s->fd.face_lost_cnt = 3;
    f.run();
    EXPECT_EQ(f.out.face_curve_weight_smooth.val[3][5], 1024);
    f.s->fd.face_lost_cnt = 4;
    f.run();
    EXPECT_EQ(f.out.face_curve_weight_smooth.val[3][5], 0);
  }
  {  // Mode 3 right after a face-count change: 1024 / 45 rounded.
    FaceScene f;
    f.fw(337) = 3;
    // The count goes from 0 to 1 on this first frame, which selects the slow 45-frame convergence.
    f.run();
    EXPECT_EQ(f.st.conv_frame_applied, 45);
    EXPECT_EQ(f.out.face_curve_weight_smooth.val[3][5], 23);
  }
  {  // Flow 2 takes the current weights.
    FaceScene f;
    f.fw(337) = 3;
    f.s->flow.flow_enum = 2;
    f.run();
    EXPECT_EQ(f.out.face_curve_weight_smooth.val[3][5], 1024);
    EXPECT_EQ(f.st.conv_frame_applied, 5);
  }
  {  // A long random run stays within 0..1024 and reaches a held target.
    FaceScene f;
    std::mt19937 rng(86);
    f.fw(337) = 3;
    for (int n = 0; n < 200; ++n) {
      f.s->fd.face_num = std::uniform_int_distribution<int>(0, 3)(rng);
      f.s->fd.face_lost_cnt = std::uniform_int_distribution<int>(0, 10)(rng);
      f.run();
      for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 12; ++c) {
          ASSERT_GE(f.out.face_curve_weight_smooth.val[r][c], 0);
          ASSERT_LE(f.out.face_curve_weight_smooth.val[r][c], 1024);
        }
    }
    f.s->fd.face_num = 1;
    // 60 frames outlast the 45-frame window, and the weight must land on exactly 1024, so rounding
    // may not leave it stuck just below the target.
    for (int n = 0; n < 60; ++n) f.run();
    EXPECT_EQ(f.out.face_curve_weight_smooth.val[3][5], 1024);
  }
}

TEST_F(LocalFace, HugeBoxesRunInBoundedTime) {
  FaceScene f;
  f.fw(391) = 2;
  const auto t0 = std::chrono::steady_clock::now();
  // A side from -2^30 to 2^30 is 2^31 long, one more than int32 can hold, and the second box of
  // each pass has its corners swapped. Work per box must depend on the block grid, not on the box
  // size, to meet the time limit.
  for (int32_t v : {1 << 30, -(1 << 30)}) {
    f.s->fd.fd_area_bak[0] = {-v, v, -v, v};
    f.run();
    f.s->fd.fd_area_bak[0] = {v, -v, v, -v};
    f.run();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

TEST_F(LocalFace, FaceGainsAndOffsets) {
  {  // A face luma the CAE curve keeps: gain 1024, raised to g0.
    FaceScene f;
    f.fw(6) = 1100;
    f.run();
    EXPECT_EQ(f.st.face_gain, 1024);
    EXPECT_EQ(f.st.face_gain_wo_kccomp_lnr, 1024);
    EXPECT_EQ(f.st.face_gain_wo_kccomp_lnr_pro, 1100);
  }
  {  // Gain 1.5 in the gamma domain: 1024 * 1.5^2.2.
    FaceScene f;
    // 1024 maps to 1536, so the gain is 1.5 in Q10. 1024 * 1.5^2.2 is about 2498.6 and is
    // truncated.
    for (int i = 0; i < 129; ++i) f.s->lsw()[KVL_LS_W_CAE_GLB + i] = std::min(4095, kvllite_axis129[i] * 3 / 2);
    f.s->fd.face_y = 1024;
    f.run();
    EXPECT_EQ(f.st.face_gain, 1536);
    EXPECT_EQ(f.st.face_gain_wo_kccomp_lnr, 2498);
    EXPECT_EQ(f.out.face_gain_lnr_x1024, 2498);
  }
  {  // face_y 1 mapped to 4095 saturates.
    FaceScene f;
    for (int i = 0; i < 129; ++i) f.s->lsw()[KVL_LS_W_CAE_GLB + i] = 4095;
    // The plain gain 4095 * 1024 still fits in int32, but raised to 2.2 it is near 9 * 10^10 and
    // has to be held at INT32_MAX before conversion.
    f.s->fd.face_y = 1;
    f.run();
    EXPECT_EQ(f.st.face_gain, 4095 * 1024);
    EXPECT_EQ(f.st.face_gain_wo_kccomp_lnr, INT32_MAX);
  }
  {  // Fallback ratio 1024 gives the identity.
    FaceScene f;
    // 5000 behaves as the full ratio 1024. The cascade input is 4095 everywhere, so an identity
    // result shows that none of it is mixed in.
    f.fw(371) = 5000;
    for (int i = 0; i < 129; ++i) f.s->lsw()[KVL_LS_W_CASCADE129 + i] = 4095;
    f.run();
    for (int i = 0; i < 129; ++i) ASSERT_EQ(f.st.face_cascade_glb[i], kvllite_axis129[i]);
  }
  // The offset falls in a straight line from 256 at index 563 to 0 at 819; 691 is the midpoint and
  // gives 128. It is taken off the face luma, for example 563 - 256 = 307.
  for (auto [bi_bg, off] : {std::pair{563, 256}, std::pair{691, 128}, std::pair{819, 0}}) {
    FaceScene f;
    f.fw(382) = 1;
    // backlight index = face_y * 1024 / bg_apl with face_y = bi, bg_apl = 1024.
    f.s->fd.face_y = bi_bg;
    for (int k = 0; k < 108; ++k) f.s->lsw()[KVL_LS_W_BG_APL2 + k] = 1024;
    f.run();
    EXPECT_EQ(f.st.backlight_index, bi_bg);
    EXPECT_EQ(f.st.backlight_offset, off);
    EXPECT_EQ(f.out.face_fdy, bi_bg - off);
  }
}

TEST_F(LocalFace, FaceLumaSmoothing) {
  FaceScene f;
  for (int i = 0; i < 17; ++i) W(f.s->metering)[KVL_MET_W_EVC_X + i] = kAxis17[i];
  f.fw(385) = 1;
  f.st.pre_fdy = 1000;
  f.s->fd.face_y = 2000;
  f.run();
  // 2000 * 0.09727 + 1000 * 0.90273 = 1097.27, truncated.
  EXPECT_EQ(f.out.face_fdy, 1097);
  for (int n = 1; n < 45; ++n) f.run();
  // 45 frames close 99 % of the step; each frame's truncation gives back
  // less than a code.
  int32_t ref = 1000;
  for (int n = 0; n < 45; ++n) ref = static_cast<int32_t>(2000 * 0.09727 + ref * 0.90273);
  EXPECT_EQ(f.out.face_fdy, ref);
  // Each frame loses under one code, and old losses shrink by 0.90273 per frame, so together they
  // stay near 1 / 0.09727, about 10 codes below the ideal 1990.
  EXPECT_GE(f.out.face_fdy, 1990 - 10);
  // Flow 2 takes the new luma directly, whatever the previous value was.
  f.s->flow.flow_enum = 2;
  f.st.pre_fdy = 100;
  f.run();
  EXPECT_EQ(f.out.face_fdy, 2000);
}

// Warms up one scene for six frames, copies its state and output into a scene that never ran, then
// requires both to stay byte-identical. A history value kept outside these two structs would make
// them drift apart.
TEST_F(LocalFace, RoundTripOfStateAndHistory) {
  kvllite_log_install_print(quiet);
  std::mt19937 rng(98);
  FaceScene a, b;
  for (FaceScene* f : {&a, &b}) {
    f->fw(337) = 3;
    f->fw(385) = 1;
    f->fw(391) = 1;
    for (int i = 0; i < 17; ++i) W(f->s->metering)[KVL_MET_W_EVC_X + i] = kAxis17[i] + 3;
  }
  std::vector<std::pair<int, int>> frames;
  for (int n = 0; n < 12; ++n)
    frames.push_back({std::uniform_int_distribution<int>(200, 3500)(rng), std::uniform_int_distribution<int>(0, 3)(rng)});
  auto apply = [&](FaceScene& f, int n) {
    f.s->fd.face_y = frames[n].first;
    f.s->fd.face_num = frames[n].second;
  };
  for (int n = 0; n < 6; ++n) {
    apply(a, n);
    a.run();
  }
  // Tags 98 and 86 are the two parts of the state, 51 the output.
  std::memcpy(&b.st, &a.st, KVLLITE_LOCAL_FACE_STATE_MAIN_BYTES);
  // The second part starts right where the first ends, so the two sizes together must cover the
  // state that the memcmp below compares.
  std::memcpy(reinterpret_cast<char*>(&b.st) + KVLLITE_LOCAL_FACE_STATE_MAIN_BYTES,
              reinterpret_cast<char*>(&a.st) + KVLLITE_LOCAL_FACE_STATE_MAIN_BYTES, KVLLITE_LOCAL_FACE_STATE_DC_BYTES);
  std::memcpy(&b.out, &a.out, sizeof(a.out));
  for (int n = 6; n < 12; ++n) {
    apply(a, n);
    apply(b, n);
    AllocGuard g;
    a.run();
    b.run();
    // The count is read before the comparisons, so it covers just the two runs.
    EXPECT_EQ(g.count(), 0);
    ASSERT_EQ(std::memcmp(&a.st, &b.st, sizeof(a.st)), 0) << n;
    ASSERT_EQ(std::memcmp(&a.out, &b.out, sizeof(a.out)), 0) << n;
  }
}

// ---- curve blend ----

struct BlendScene {
  std::unique_ptr<Scene> s = make_scene(5, 3);
  // The face weights start at zero, so unless a test sets them the blend returns the normal curve,
  // which is 125 * i below the last point.
  kvllite_local_face_out_t face{};
  kvllite_bce_blk_curves_t out{};
  kvllite_curve_blend_state_t st{};
  BlendScene() {
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c)
        for (int i = 0; i < 17; ++i) s->nout.normal_out_curves.curve[r][c][i] = i == 16 ? 4095 : 2000 * i / 16;
    for (int i = 0; i < 17; ++i) face.face_out_curve[i] = i == 16 ? 4095 : 1001 * i / 8;
  }
  void run(bool with_face = true) {
    kvllite_curve_blend_in_t in{&s->stat, &s->nout, with_face ? &face : nullptr, &s->cae};
    kvllite_bce_blk_curves_t* o = &out;
    kvllite_calc_curve_blend(&s->cmn, &st, &in, &o, &s->flow);
  }
};

TEST(CurveBlend, WeightsMixTheTwoCurves) {
  BlendScene b;
  b.face.face_curve_weight.val[0][0] = 0;
  b.face.face_curve_weight.val[0][1] = 1024;
  b.face.face_curve_weight.val[0][2] = 512;
  b.face.face_curve_weight.val[8][11] = 5000;  // held to 1024
  // At weight 512 the mean of 1001 and 2000 is 1500.5; the expected 1500 pins truncation.
  b.face.face_out_curve[8] = 1001;
  b.s->nout.normal_out_curves.curve[0][2][8] = 2000;
  b.run();
  EXPECT_EQ(b.out.curve[0][0][5], b.s->nout.normal_out_curves.curve[0][0][5]);
  EXPECT_EQ(b.out.curve[0][1][5], b.face.face_out_curve[5]);
  EXPECT_EQ(b.out.curve[0][2][8], 1500);
  EXPECT_EQ(b.out.curve[8][11][5], b.face.face_out_curve[5]);
}

TEST(CurveBlend, CopyPathsAndFlows) {
  for (int mode = 0; mode < 5; ++mode) {
    BlendScene b;
    // With full weight everywhere the result is either the face curve or the normal curve, so one
    // point shows which path ran.
    for (auto& row : b.face.face_curve_weight.val)
      for (auto& v : row) v = 1024;
    bool with_face = true;
    bool copies = true;
    if (mode == 0) with_face = false;
    if (mode == 1) b.s->lw(0) = 1;
    if (mode == 2) b.s->lw(0) = 2, copies = false;
    if (mode == 3) b.s->prop.curve_global_mode = 1;
    if (mode == 4) b.s->flow.is_p2only_and_globalonly = 1;
    b.run(with_face);
    EXPECT_EQ(b.out.curve[1][1][5], copies ? b.s->nout.normal_out_curves.curve[1][1][5] : b.face.face_out_curve[5])
        << mode;
  }
  for (uint32_t flow : {3u, 4u}) {
    BlendScene b;
    // The normal curve would give 375 at this point, so 1234 can only remain if the flow skips
    // writing.
    b.out.curve[0][0][3] = 1234;
    b.s->flow.flow_enum = flow;
    b.run();
    EXPECT_EQ(b.out.curve[0][0][3], 1234);
  }
}

TEST(CurveBlend, RefineShiftsOnlyGridBlocks) {
  BlendScene b;
  b.s->lw(245) = 1;
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c) {
      b.s->nout.dark_shift_x.val[r][c] = 1024;
      b.s->nout.dark_shift_offset.val[r][c] = 100;
    }
  b.run();
  // No face weight is set, so the expected value is 600: the normal curve has 500 at point 4 and
  // the offset adds 100. The -1 branch makes the check fail if a weight ever appears in this
  // scene.
  EXPECT_EQ(b.out.curve[1][2][4], b.face.face_curve_weight.val[1][2] == 0 ? 500 + 100 : -1);
  EXPECT_EQ(b.out.curve[5][7][4], 500);  // outside the 5 x 3 grid
  // A shift at the last axis point moves the last value, held to 4095.
  BlendScene e;
  e.s->lw(245) = 1;
  // 5000 lies beyond the axis, so the last point is the one that moves: 3900 + 300 = 4200, held to
  // 4095.
  e.s->nout.dark_shift_x.val[0][0] = 5000;
  e.s->nout.dark_shift_offset.val[0][0] = 300;
  e.s->nout.normal_out_curves.curve[0][0][16] = 3900;
  e.run();
  EXPECT_EQ(e.out.curve[0][0][16], 4095);
}

TEST(CurveBlend, BlendLiesBetweenTheCurvesBeforeShifts) {
  std::mt19937 rng(52);
  BlendScene b;
  for (auto& row : b.face.face_curve_weight.val)
    for (auto& v : row) v = std::uniform_int_distribution<int>(0, 1024)(rng);
  b.run();
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c)
      for (int i = 0; i < 17; ++i) {
        const int32_t a = b.face.face_out_curve[i];
        const int32_t n = b.s->nout.normal_out_curves.curve[r][c][i];
        // The two weights add up to 1024 and both inputs are integers, so truncating the mean
        // cannot take it below the smaller one.
        ASSERT_GE(b.out.curve[r][c][i], std::min(a, n));
        ASSERT_LE(b.out.curve[r][c][i], std::max(a, n));
      }
}

TEST(CurveBlend, AllZeroTuningWithoutFacePassesTheNormalCurves) {
  kvllite_log_reset();
  auto s = make_scene();
  s->fd = {};
  kvllite_local_face_state_t fst{};
  kvllite_local_face_out_t fout{};
  kvllite_frame_common_t fc{};
  kvllite_bce_blk_curves_t out{};
  kvllite_curve_blend_state_t bst{};
  s->run_normal(true);
  kvllite_local_face_in_t fin{&s->stat, &s->pipe, &s->fd, &s->crop, &s->metering, nullptr, &fc, &s->aitone, &s->cae,
                              &s->dwg,  &s->nout, &s->ls};
  kvllite_local_face_out_t* fo = &fout;
  kvllite_calc_local_face(&s->cmn, &fst, &fin, &fo, &s->flow);
  // Action 2 clears the weights, so the blend must return the normal curves although it receives a
  // valid face output.
  EXPECT_EQ(fout.action_taken, 2u);
  kvllite_curve_blend_in_t bin{&s->stat, &s->nout, &fout, &s->cae};
  kvllite_bce_blk_curves_t* o = &out;
  kvllite_calc_curve_blend(&s->cmn, &bst, &bin, &o, &s->flow);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c)
      ASSERT_EQ(std::memcmp(out.curve[r][c], s->nout.normal_out_curves.curve[r][c], 17 * 4), 0);
}

}  // namespace

namespace {

// The face S-curve gain and its left anchor keep their single-precision
// steps: a sum with 1024 that needs more than 24 bits is rounded to float
// before truncation, and bl * sl is a float product.
TEST(FaceCurveSinglePrecision, GainPointAndLeftAnchorByHand) {
  // dx 1 and a wide sigma: the Gaussian is 1.0f and the product is beta.
  // 8388607.5 + 1024 = 8389631.5 rounds to the even float 8389632.
  EXPECT_EQ(kvllite_face_gain_point(1, 8388607.5f, 100000), 8389632);
  // In one binade the sum is exact: 1.0 * 1000.25 + 1024 truncates to 2024.
  EXPECT_EQ(kvllite_face_gain_point(1, 1000.25f, 100000), 2024);
  // At one sigma left: -700 * 1.5 * exp(-1/2) + 1024 = 387.09...
  EXPECT_EQ(kvllite_face_gain_point(-700, 1.5f, 700), 387);
  // With sigma 0 the exponent would be 0 / 0; the result must be unity gain, not a NaN turned into
  // an integer.
  EXPECT_EQ(kvllite_face_gain_point(0, 3.0f, 0), 1024);
  // bl = 151737 / 1024 and sl = 113: the float product 16744.1... gives
  // (-10155.9... + 1024) * 1024 / 1024 = -9131 where the exact product
  // would give -9132.
  EXPECT_EQ(kvllite_face_left_anchor(151737 / 1024.0f, 113, 1024), -9131);
  // A product exact in float: bl 2.0, sl 700: (-849.14... + 1024) = 174.85...
  EXPECT_EQ(kvllite_face_left_anchor(2.0f, 700, 1024), 174);
}

}  // namespace

namespace {

// Lines of the frame analysis carry the names of the steps they belong to,
// also where one helper computes several steps.
TEST(FaceLogNames, LinesCarryTheNamesOfTheirSteps) {
  kvllite_log_reset();
  kvllite_log_install_print(record_print);
  kvllite_g_log_level = 65535;
  struct Case {
    int32_t bl_opt;   // face word 391
    int32_t version;  // local word 448
    const char* needle;
    const char* prefix;
  };
  // The option and version columns choose which steps run: option 2 reaches the face background
  // index, version 1 the v2 base beta. The needle finds a line by its content, and the prefix is
  // then compared with its start.
  const Case cases[] = {
      {1, 0, "blk_x_num: ", "[per_frame_init]["},
      {1, 0, "[fd box 0]", "[cal_face_cen]["},
      {1, 0, "Face final bg_apl_average", "[cal_bg_apl_avgerage]["},
      {1, 0, "[BL index tpf]", "[bg_apl_smooth]["},
      {1, 0, "calc backlight scene index", "[liteKVL_calc_backlight_index]["},
      {1, 0, "[AITONE] map info not ready.", "[get_face_blend_weight]["},
      {1, 0, "beta_str:", "[get_face_base_beta]["},
      {1, 0, "gain_idx: ", "[per_frame_init]["},
      {2, 1, "[FDDBG]", "[get_is_face_blk_ratio]["},
      {2, 1, "face_blk_bg_apl=", "[get_face_bg_apl_index]["},
      {2, 1, "full_lv:", "[get_face_base_beta_v2]["},
      {2, 1, "nac_str:", "[get_face_base_beta_v2]["},
  };
  for (const Case& k : cases) {
    // Cleared for each case so that a line printed by an earlier one cannot satisfy the search.
    printed().clear();
    FaceScene f;
    f.fw(1) = 7;  // blend weight mode with the segmentation decay
    f.fw(391) = k.bl_opt;
    f.s->rsv0(16) = k.version;
    f.run();
    const Printed* p = find_printed(k.needle);
    ASSERT_NE(p, nullptr) << k.needle;
    EXPECT_EQ(p->text.rfind(k.prefix, 0), 0u) << p->text;
  }
  kvllite_log_reset();
}

}  // namespace
