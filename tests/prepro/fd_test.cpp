/*
 * Runs the face step of the preprocessing through its entry point, one frame per call, and checks
 * the boxes, face luma, face in/out state and block maps it produces. The fixture owns every input
 * block, the step's state and its output record, all zeroed before each test. A test fills the
 * inputs, sets tuning words and runs a frame; state and record carry over to the next run in the
 * same test, so the order of runs matters. Derived fixtures add a small luma map or the block-map
 * tuning. A few tests call the luma lookup, small-map and margin helpers directly.
 */
#include "prepro/fd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <tuple>
#include <vector>

#include "kvllite_if4.h"
#include "platform/gamma.h"
#include "prepro/ae.h"
#include "prepro/fd_luma.h"
#include "prepro/fd_maps.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro_fixture.h"

namespace {

using kvltest::PreproTest;

// Holds one complete set of inputs for the face step. Results are read from rec_ for what the step
// publishes and from st_ for what it keeps between frames.
class FdTest : public PreproTest {
 protected:
  std::unique_ptr<kvllite_if4_fd_t> fd_ = std::make_unique<kvllite_if4_fd_t>();
  std::unique_ptr<kvllite_if4_ae_t> ae_item_ = std::make_unique<kvllite_if4_ae_t>();
  kvllite_if4_crop_t crop_{};
  kvllite_if4_calc_flow_t host_flow_{};
  kvllite_prepro_ae_t ae_{};
  std::unique_ptr<kvllite_prepro_pipe_t> pipe_ = std::make_unique<kvllite_prepro_pipe_t>();
  kvllite_frame_common_t fc_{};
  kvllite_prepro_metering_t metering_{};
  kvllite_if4_stat_t stat_{};
  std::unique_ptr<kvllite_prepro_fd_state_t> st_ = std::make_unique<kvllite_prepro_fd_state_t>();
  std::unique_ptr<kvllite_prepro_fd_t> rec_ = std::make_unique<kvllite_prepro_fd_t>();

  void SetUp() override {
    PreproTest::SetUp();
    std::memset(fd_.get(), 0, sizeof(*fd_));
    std::memset(ae_item_.get(), 0, sizeof(*ae_item_));
    std::memset(pipe_.get(), 0, sizeof(*pipe_));
    std::memset(st_.get(), 0, sizeof(*st_));
    std::memset(rec_.get(), 0, sizeof(*rec_));
    // The block maps have 12 columns and 9 rows, so this image size gives blocks of exactly 160 x
    // 120, the numbers the map tests rely on.
    crop_.kvl_width = 1920;
    crop_.kvl_height = 1080;
    // Frame 0 with no face leaves both face counters at 0, as FaceStateOverFortyFrames checks, so
    // tests start at frame 1 unless they set the number.
    fc_.kvl_frame_no = 1;
  }
  // Writes the same box to the smoothed and the raw coordinates; a test that must tell them apart
  // overwrites one afterwards. The face count only grows here, so removing faces means setting
  // face_num directly.
  void set_face(int k, int32_t l, int32_t t, int32_t r, int32_t b) {
    fd_->left[k] = fd_->raw_left[k] = l;
    fd_->top[k] = fd_->raw_top[k] = t;
    fd_->right[k] = fd_->raw_right[k] = r;
    fd_->bottom[k] = fd_->raw_bottom[k] = b;
    if (fd_->face_num < k + 1) fd_->face_num = k + 1;
  }
  // The step takes its inputs by position through untyped pointers, so the compiler cannot catch a
  // changed order. Neither st_ nor rec_ is cleared here, which is what lets a test follow several
  // frames.
  void run() {
    void* in[9] = {fd_.get(), ae_item_.get(), &crop_, &host_flow_, &ae_, pipe_.get(), &fc_, &metering_, &stat_};
    void* out[1] = {rec_.get()};
    kvllite_if4_fd_calc(cmn(), st_.get(), in, out, flow());
  }
  // Builds the context for tests that call the inner helpers without the entry point. Most members
  // point at the fixture's blocks and follow later edits, but the image size is copied, so a
  // change to crop_ needs a new context.
  kvllite_fd_ctx_t ctx() {
    kvllite_fd_ctx_t c{};
    c.cmn = cmn();
    c.fd = fd_.get();
    c.ae_item = ae_item_.get();
    c.crop = &crop_;
    c.host_flow = &host_flow_;
    c.ae = &ae_;
    c.pipe = pipe_.get();
    c.fc = &fc_;
    c.metering = &metering_;
    c.stat = &stat_;
    c.flow = flow();
    c.st = st_.get();
    c.rec = rec_.get();
    c.kvl_width = crop_.kvl_width;
    c.kvl_height = crop_.kvl_height;
    return c;
  }
  void set_face_word(int32_t w, int32_t v) { env_.face->w[w] = v; }
};

// A box is multiplied only on a lower layer: index 1 gives 4 with five scales and 2 with six. A
// capture or a non-zero word 373 brings the factor back to 1.
TEST_F(FdTest, BoxScalingByLayer) {
  struct {
    int32_t scale_index, total, word373;
    uint32_t capture;
    int32_t want;
  } const cases[] = {{0, 5, 0, 0, 1}, {1, 5, 0, 0, 4}, {1, 6, 0, 0, 2}, {1, 5, 0, 1, 1}, {1, 5, 1, 0, 1}};
  for (const auto& c : cases) {
    set_face(0, 10, 20, 30, 40);
    // The raw edge differs from the smoothed 10 to show that both sets are scaled and stay apart:
    // with factor 4 the record holds 40 and the non-smoothed box 44.
    fd_->raw_left[0] = 11;
    flow()->scale_index = c.scale_index;
    flow()->total_scale_no = c.total;
    host_flow_.is_capture = c.capture;
    set_face_word(373, c.word373);
    run();
    EXPECT_EQ(rec_->boxes.left[0], 10 * c.want) << c.scale_index << " " << c.total;
    EXPECT_EQ(rec_->boxes.bottom[0], 40 * c.want);
    EXPECT_EQ(st_->box_non_smooth.left[0], 11 * c.want);
  }
}

TEST_F(FdTest, RecordImageBoxChoiceAndAreas) {
  fd_->fd_mag = 77;
  fd_->landmark_cv[3] = 5;
  fd_->rsv1688[14] = 9;
  // Box k starts at 10k and ends at 10k + 5, so a value tells which face it came from: face 11
  // ends at 115 and the last kept area, face 8, starts at 80.
  for (int k = 0; k < 12; ++k) set_face(k, 10 * k, 0, 10 * k + 5, 5);
  fd_->raw_left[0] = 3;
  fd_->landmark_rip[2] = 4;
  env_.prop.fd_non_smooth = 1;
  // Mode 3 turns a rotation index into 12 minus itself, so the 4 set for face 2 becomes 8.
  set_face_word(340, 3);
  run();
  EXPECT_EQ(rec_->fd_mag, 77);
  EXPECT_EQ(rec_->landmark_cv[3], 5);
  EXPECT_EQ(rec_->rsv1688[14], 9);
  EXPECT_EQ(rec_->face_num, 12);
  EXPECT_EQ(rec_->boxes.left[0], 3);        // the non-smoothed choice
  EXPECT_EQ(rec_->boxes.right[11], 115);    // all 12 boxes in the record
  EXPECT_EQ(st_->box_smooth.left[0], 0);    // the small map still samples these
  EXPECT_EQ(st_->fd_area[8].left, 80);      // areas of faces 0..8 only
  EXPECT_EQ(st_->fd_area[0].left, 3);
  EXPECT_EQ(st_->fd_rip[2], 8);             // mode 3 mirrors the rotation
  EXPECT_EQ(st_->fd_valid, 1);
}

// A restored record may hold anything in its reserved words; the next
// frame's record shows them as 0 again.
TEST_F(FdTest, ReservedWordsReadZeroAfterARestore) {
  set_face(0, 10, 20, 30, 40);
  rec_->rsv1780 = -7;
  rec_->rsv1788 = 0x12345678;
  run();
  EXPECT_EQ(rec_->rsv1780, 0);
  EXPECT_EQ(rec_->rsv1788, 0);
}

// Follows the find and lost counters, the in/out state and the bridged face flag through a face
// that appears, stays and is lost, then checks the one-shot and first-frame cases on the state
// this leaves.
TEST_F(FdTest, FaceStateOverFortyFrames) {
  pipe_->ctrl_enable = 1;
  pipe_->is_face = 1;
  pipe_->mid_tone = 1800;
  set_face(0, 100, 100, 300, 300);
  std::vector<int32_t> state;
  std::vector<int32_t> kvl_in;
  for (uint32_t f = 0; f < 40; ++f) {
    fc_.kvl_frame_no = f;
    // The face is present in frames 0 to 31 and missing in 32 to 39, which gives the lost count of
    // 8. Frames 32 to 34 are the three bridged ones.
    fd_->face_num = f <= 31 ? 1 : 0;
    run();
    state.push_back(rec_->face_in_out_state);
    kvl_in.push_back(rec_->face_kvl_in);
  }
  EXPECT_EQ(state[0], 1);
  EXPECT_EQ(state[29], 1);   // face_find_cnt 30: still within the interval
  EXPECT_EQ(state[30], 0);   // 31 > 30
  EXPECT_EQ(state[32], -1);  // lost
  EXPECT_EQ(state[39], -1);
  EXPECT_EQ(rec_->face_lost_cnt, 8);
  EXPECT_EQ(rec_->face_in_out_mt, 1800);
  EXPECT_EQ(kvl_in[34], 1);  // three lost frames bridged
  EXPECT_EQ(kvl_in[35], 0);  // dropped on the fourth
  EXPECT_EQ(rec_->face_kvl_in_cnt, 0);
  EXPECT_EQ(rec_->tnr_frame_no, 40);
  // With the face back, a one-shot frame must still report state 0 instead of a newly found face.
  fc_.is_one_shot = 1;
  fd_->face_num = 1;
  run();
  EXPECT_EQ(rec_->face_in_out_state, 0);
  fc_.is_one_shot = 0;
  // Frame 0 without a face gives 0 for both counters; the lost count does not go to 1.
  fc_.kvl_frame_no = 0;
  fd_->face_num = 0;
  run();
  EXPECT_EQ(rec_->face_find_cnt, 0);
  EXPECT_EQ(rec_->face_lost_cnt, 0);
  EXPECT_EQ(rec_->face_in_out_state, 0);
}

TEST_F(FdTest, WeightedFaceLumaAndBlend) {
  set_face_word(3, 1);  // multiface
  pipe_->face_v_wt[0] = 4;
  pipe_->face_v_wt[1] = 2;
  pipe_->face_v_wt[2] = 2;
  // Faces 1 and 2 give (2 x 500 + 2 x 700) / 4 = 600. Counting the weight of face 0, whose luma is
  // 0, would halve that to 300.
  st_->face_v_after_ltm[1] = 500;  // kept while there is no LTM lookup
  st_->face_v_after_ltm[2] = 700;
  run();
  EXPECT_EQ(rec_->face_v, 600);  // face 0 (luma 0) left out

  set_face_word(3, 0);
  set_face_word(400, 2);
  st_->ltm_check = 1;
  st_->ltm_num = 2;
  st_->ltm_x[1] = 4095;
  st_->ltm_y[1] = 4095;
  // Word 402 is the share of the colour-statistics luma, 1000, against the AE luma, 2000. At 64
  // the two count equally and give 1500, while 200 is held to a full share and -5 to none.
  for (auto [ratio, want] : {std::pair<int32_t, int32_t>{200, 1000}, {-5, 2000}, {64, 1500}}) {
    set_face_word(402, ratio);
    st_->ltm_check = 0;
    ae_item_->ae_face_v[0] = 2000;
    pipe_->ae_face_r[0] = pipe_->ae_face_g[0] = pipe_->ae_face_b[0] = 1000;
    run();
    EXPECT_EQ(rec_->face_v, want) << ratio;
  }
}

TEST_F(FdTest, FullRangeWeightsAndLumaStayDefined) {
  // UBSan: three weight x luma products of about 2^62 summed; the mean is
  // far above the code range and ends at 4095. A face Y minimum word at the
  // end of the 32-bit range raises face_y to it instead of wrapping.
  set_face_word(3, 1);
  // Each product is just under 2^62, so the sum of three passes the signed 64-bit limit of 2^63.
  for (int k = 0; k < 3; ++k) pipe_->face_v_wt[k] = KVLLITE_I32_MAX;
  ae_item_->ae_face_v[0] = KVLLITE_I32_MAX;
  st_->face_v_after_ltm[1] = KVLLITE_I32_MAX;
  st_->face_v_after_ltm[2] = KVLLITE_I32_MAX;
  // The minimum is this word plus one, as 2000 giving 2001 shows below. At the largest 32-bit
  // value the increment has no room, so the minimum stays there.
  env_.set_bceint(36, 13, KVLLITE_I32_MAX);
  run();
  EXPECT_EQ(rec_->face_v, 4095);
  EXPECT_EQ(rec_->face_y, KVLLITE_I32_MAX);
  env_.set_bceint(36, 13, 2000);  // minimum 2001
  ae_item_->ae_face_v[0] = 500;
  st_->face_v_after_ltm[1] = 500;
  st_->face_v_after_ltm[2] = 500;
  run();
  EXPECT_EQ(rec_->face_v, 500);
  EXPECT_EQ(rec_->face_y, 2001);  // gamma(500) = 1574 is below the minimum
}

TEST_F(FdTest, FaceYFromTheColourStatistics) {
  // At 1 the face luma comes from the colour statistics alone. Red, green and blue weigh 5, 9 and
  // 2 sixteenths, and 2900 / 16 = 181.25 is cut to 181.
  set_face_word(400, 1);
  pipe_->ae_face_r[0] = 100;
  pipe_->ae_face_g[0] = 200;
  pipe_->ae_face_b[0] = 300;
  run();
  EXPECT_EQ(st_->ae_face_y[0], 181);  // (500 + 1800 + 600) / 16
  EXPECT_EQ(rec_->face_v, 181);
}

// Supplies a 16 x 12 luma map for a 1600 x 1200 image, so one sample covers 100 x 100 pixels. A
// sample is its column plus 100 times its row, which makes a box mean show where the box was read:
// mean column plus 100 times mean row.
class FdSmallMapTest : public FdTest {
 protected:
  std::vector<uint16_t> map_ = std::vector<uint16_t>(16 * 12);
  void SetUp() override {
    FdTest::SetUp();
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) map_[16 * y + x] = static_cast<uint16_t>(x + 100 * y);
    // The step reads the map through this raw pointer, so map_ must keep its storage while the
    // test runs.
    stat_.kvlso = map_.data();
    stat_.slm_wd = 16;
    stat_.slm_ht = 12;
    crop_.kvl_width = 1600;
    crop_.kvl_height = 1200;
    set_face_word(2, 1);
    // With this value the box keeps its size: pixels 400 to 800 become columns 4 to 8.
    set_face_word(338, 1024);
  }
};

// The end column and row are read too: columns 4 to 8 and rows 3 to 6 make 20 samples. Their mean
// is 6 + 450 = 456, and the sum 9120.
TEST_F(FdSmallMapTest, ZoomedBoxOfTheFirstFace) {
  set_face(0, 400, 300, 800, 600);
  run();
  EXPECT_EQ(st_->slm_box.x0, 4);
  EXPECT_EQ(st_->slm_box.x1, 8);
  EXPECT_EQ(st_->slm_box.y0, 3);
  EXPECT_EQ(st_->slm_box.y1, 6);
  EXPECT_TRUE(kvltest::has_line("sum:9120 count:20"));
  EXPECT_EQ(rec_->face_v, 456);
  EXPECT_EQ(rec_->face_y, 1509);
}

TEST_F(FdSmallMapTest, HelperLinesCarryTheirStepNames) {
  // The map steps are skipped without an AE face, as NoAeFaceSkipsTheMaps checks, so the flag is
  // set before their log lines are looked for.
  pipe_->is_face = 1;
  set_face_word(337, 1);
  set_face(0, 400, 300, 800, 600);
  run();
  const struct {
    const char* needle;
    const char* step;
  } cases[] = {{"] version:", "kvllite_if4_fd_calc"},   {"] ae_face_v:", "kvllite_if4_fd_calc"},
               {"] origin(1600,1200)", "decide_fd_v"},   {"] slm(16,12)", "decide_fd_v"},
               {"] sum:9120 count:20", "decide_fd_v"},   {"] fd_area backup", "kvllite_if4_fd_calc"},
               {"] LFFaceRtSmth mode:1", "kvllite_if4_fd_calc"}};
  for (const auto& c : cases) EXPECT_EQ(kvltest::step_of(c.needle), c.step) << c.needle;
}

TEST_F(FdSmallMapTest, EdgeBoxAndWrappedBoxesStayInsideTheMap) {
  // The arguments go left, right, top, bottom, unlike set_face. The box touches the right and
  // bottom image edges, so its end sample lies outside the map and is dropped; the mean 13.5 +
  // 1000 is rounded up to 1014.
  const kvllite_fd_slm_box_t edge = kvllite_fd_slm_box(1200, 1600, 900, 1200, 1600, 1200, 16, 12);
  uint64_t sum = 0;
  uint32_t count = 0;
  EXPECT_EQ(kvllite_fd_slm_mean(map_.data(), 16, 12, edge, &sum, &count), 1014);
  EXPECT_EQ(count, 12u);  // columns 12..15, rows 9..11
  // Multiface with a box wrapped from negative edges: the whole map, bounded.
  set_face_word(3, 1);
  pipe_->face_v_wt[0] = 1;
  set_face(0, 0, 0, -100, -100);
  run();
  // The whole map averages 7.5 + 550 = 557.5, rounded up.
  EXPECT_EQ(rec_->face_v, 558);
}

// A declared map past the largest one (680 x 510) is read as that largest
// map's rows: the buffer here holds exactly 680 x 2 samples, so a read with
// the declared row length or width would leave it.
TEST_F(FdSmallMapTest, DeclaredMapPastTheLargestIsHeld) {
  // Every sample is 7, so reading exactly the 1360 held samples gives 9520.
  std::vector<uint16_t> held(680 * 2, 7);
  stat_.kvlso = held.data();
  stat_.slm_wd = 65536;
  stat_.slm_ht = 2;
  set_face(0, 0, 0, 1600, 1200);
  run();
  EXPECT_EQ(st_->slm_box.x1, 680);  // the box end, read up to column 679
  EXPECT_TRUE(kvltest::has_line("slm(680,2)")) << kvltest::dump_lines();
  EXPECT_TRUE(kvltest::has_line("sum:9520 count:1360")) << kvltest::dump_lines();
}

TEST_F(FdSmallMapTest, MissingMapKeepsTheLastLuma) {
  set_face(0, 400, 300, 800, 600);
  run();
  // Runs after a frame with a map, so there is a luma of 456 to keep.
  stat_.kvlso = nullptr;
  run();
  EXPECT_EQ(rec_->face_v, 456);
  EXPECT_TRUE(kvltest::has_line("small map unavailable, not updating fd_y"));
  // With the small map switched off, the luma comes from the AE item, which is 0 here.
  set_face_word(2, 0);
  run();  // face V 0: raised to 1
  EXPECT_EQ(rec_->face_v, 1);
  EXPECT_EQ(rec_->face_y, 93);
}

// Under the lock the kept face luma and weight must survive new AE values. Three different lumas,
// 33, 1000 and 2000, show which source was used.
TEST_F(FdTest, LockedAeFaceLumaAndPipeVersion) {
  env_.prop.lock_ae_face_info = 1;
  st_->ae_face_v[0] = 33;
  rec_->face_v_wt[0] = 44;
  ae_item_->ae_face_v[0] = 1000;
  pipe_->ae_face_v[0] = 2000;
  pipe_->face_v_wt[0] = 5;
  pipe_->version = 8000;
  run();
  EXPECT_EQ(st_->ae_face_v[0], 33);
  EXPECT_EQ(rec_->face_v_wt[0], 44);
  // From this version on, the pipe's own face luma replaces the kept one despite the lock; the
  // weight stays locked at 44.
  pipe_->version = 9000;
  run();
  EXPECT_EQ(st_->ae_face_v[0], 2000);
  EXPECT_EQ(rec_->face_v_wt[0], 44);
}

TEST_F(FdTest, LtmLookupOf17Or24Points) {
  auto c = ctx();
  check_ltm_curve(&c);
  EXPECT_EQ(st_->ltm_check, 0);  // no curve, no axis
  // One non-zero point is enough for the curve to count as present, and the 17-point lookup is
  // then built up to 4095.
  pipe_->ltm_curve[16] = 4000;
  check_ltm_curve(&c);
  EXPECT_EQ(st_->ltm_num, 17);
  EXPECT_EQ(st_->ltm_x[16], 4095);
  EXPECT_EQ(st_->ltm_y[16], 4000);
  // A gamma of 4095 on the 17-point lookup gives its last point, linear.
  EXPECT_EQ(fd_ltm_curve_lookup(st_.get(), 4095), kvllite_linear_of_f(4000.0f));
  pipe_->evc_curve_enable = 1;
  for (int i = 0; i < 24; ++i) pipe_->ltm_x_axis[i] = KVLLITE_DEFAULT_LTM_X_AXIS[i];
  // The 24-point lookup needs this word together with the enabled curve and a filled axis.
  env_.set_bceint(50, 14, 1);
  check_ltm_curve(&c);
  EXPECT_EQ(st_->ltm_num, 24);
  EXPECT_EQ(st_->ltm_y[11], 1024);
  env_.set_bceint(37, 18, 1);  // forbids the 24-point lookup
  check_ltm_curve(&c);
  EXPECT_EQ(st_->ltm_num, 17);
  // A restored count outside 2..24 is not walked.
  st_->ltm_num = 99;
  // check_ltm_curve is not called again because it sets the point count and would replace the 99.
  // The luma is loaded into the state first, and fdv_after_ltm must then pass it through
  // unchanged.
  ae_item_->ae_face_v[0] = 1234;
  pipe_->ltm_curve[16] = 0;
  auto c2 = ctx();
  fd_ae_face_luma(&c2);
  fdv_after_ltm(&c2);
  EXPECT_EQ(st_->face_v_after_ltm[0], 1234);
}

// Index 12 gives the same margins as 0, and 6 swaps its top and bottom. Indexes outside the table,
// 13 and -1, fall back to one plain block on each side.
TEST(FdMargins, RotationTable) {
  // 100 x 120 face on 160 x 120 blocks.
  struct {
    int32_t rip, l, t, r, b;
  } const cases[] = {{0, 160, 120, 160, 240}, {6, 160, 240, 160, 120}, {1, 193, 120, 160, 200},
                     {12, 160, 120, 160, 240}, {13, 160, 120, 160, 120}, {-1, 160, 120, 160, 120}};
  for (const auto& c : cases) {
    int32_t m[4];
    kvllite_fd_rotation_margins(c.rip, 100, 120, 160, 120, m);
    EXPECT_EQ(m[0], c.l) << c.rip;
    EXPECT_EQ(m[1], c.t) << c.rip;
    EXPECT_EQ(m[2], c.r) << c.rip;
    EXPECT_EQ(m[3], c.b) << c.rip;
  }
}

// Turns the block maps on and sets the size limits and the low value of the small-face term.
// Blocks are 160 x 120, from the image size of the base fixture.
class FdMapsTest : public FdTest {
 protected:
  void SetUp() override {
    FdTest::SetUp();
    pipe_->is_face = 1;
    env_.set_bceint(29, 11, 1024);
    env_.set_bceint(29, 12, 2048);
    env_.set_bceint(29, 13, 512);
  }
};

TEST_F(FdMapsTest, SmallFaceTerm) {
  // A 240 x 180 face is 1.5 blocks each way, halfway between the limits 1024 and 2048, so its term
  // is halfway between 512 and 1024, which is 768. At 2.5 blocks the term is full.
  for (auto [w, h, want] : {std::tuple<int32_t, int32_t, int32_t>{100, 100, 374}, {240, 180, 768}, {400, 300, 1024}}) {
    set_face(0, 500, 300, 500 + w, 300 + h);
    run();
    EXPECT_EQ(rec_->small_face_term, want) << w;
  }
  env_.set_bceint(41, 10, 1);
  env_.set_bceint(42, 17, 1);  // enlarged by a block each side: full blocks inside
  // The term stays 374 because it is measured on the box before enlargement, the one kept in
  // fd_area_bak.
  set_face(0, 500, 300, 600, 400);
  run();
  EXPECT_EQ(rec_->small_face_term, 374);
  EXPECT_EQ(rec_->is_face_blk[3][3], 699);  // block (3, 3) lies inside 340..760 x 180..520
  EXPECT_EQ(rec_->fd_area_bak[0].left, 500);
  EXPECT_EQ(rec_->fd_area[0].left, 340);
}

TEST_F(FdMapsTest, EnlargementModeTwoAndImageLimits) {
  env_.set_bceint(42, 17, 1);
  set_face_word(340, 2);
  // In mode 2 an upright face gets two block heights below it, so the bottom goes from 420 to 660,
  // and one block on the other sides.
  set_face(0, 500, 300, 600, 420);
  run();
  EXPECT_EQ(rec_->fd_area[0].left, 340);
  EXPECT_EQ(rec_->fd_area[0].top, 180);
  EXPECT_EQ(rec_->fd_area[0].right, 760);
  EXPECT_EQ(rec_->fd_area[0].bottom, 660);
  // Enlarging this box would pass all four image edges, so each side must end at the image limit.
  set_face(0, 10, 10, 1900, 1000);
  run();
  EXPECT_EQ(rec_->fd_area[0].left, 0);
  EXPECT_EQ(rec_->fd_area[0].top, 0);
  EXPECT_EQ(rec_->fd_area[0].right, 1920);
  EXPECT_EQ(rec_->fd_area[0].bottom, 1080);
}

TEST_F(FdMapsTest, OneAlignedBlockAndDistances) {
  // Column 5 starts at 5 x 160 = 800 and row 4 at 4 x 120 = 480, so the face covers exactly one
  // block. Its 3 x 3 mean is 1024 / 9, cut to 113.
  set_face(0, 800, 480, 960, 600);  // block (4, 5)
  run();
  EXPECT_EQ(rec_->is_face_blk[4][5], 1024);
  EXPECT_EQ(rec_->is_face_blk[4][6], 0);
  EXPECT_EQ(rec_->is_face_blk_mean[4][5], 113);
  EXPECT_EQ(rec_->face_dist_map[4][5], 0);
  EXPECT_EQ(rec_->face_dist_map[4][6], 1024);
  // A corner has only four blocks in its neighbourhood, so the mean is 1024 / 4 = 256.
  set_face(0, 0, 0, 160, 120);  // the corner block
  run();
  EXPECT_EQ(rec_->is_face_blk_mean[0][0], 256);
  fd_->face_num = 0;
  run();
  EXPECT_EQ(rec_->face_dist_map[2][2], KVLLITE_I32_MAX);
}

TEST_F(FdMapsTest, PartialLastColumnIsNotSpilledIntoTheNextRow) {
  // Columns are 4000 / 12 = 333 wide, so the twelfth ends at 3996 and the last four pixels belong
  // to none. The face covers 96 x 100 of that 333 x 100 block: 9600 x 1024 / 33300 = 295. The
  // leftover must not land in column 0 of the next row.
  crop_.kvl_width = 4000;
  crop_.kvl_height = 900;
  set_face(0, 3900, 0, 4000, 100);
  run();
  EXPECT_EQ(rec_->is_face_blk[0][11], 295);
  EXPECT_EQ(rec_->is_face_blk[1][0], 0);
}

// With word 337 set, coverage moves by at most 256 a frame, so a full block takes four frames and
// then holds.
TEST_F(FdMapsTest, RateLimitedCoverage) {
  set_face_word(337, 1);
  set_face(0, 800, 480, 960, 600);
  std::vector<int32_t> seen;
  for (int i = 0; i < 5; ++i) {
    run();
    seen.push_back(rec_->is_face_blk_smooth[4][5]);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{256, 512, 768, 1024, 1024}));
  set_face(0, 0, 0, 160, 120);
  // This flow value bypasses the rate limit: the old block drops to 0 and the new one reaches 1024
  // in a single frame.
  flow()->flow_enum = 2;
  run();
  EXPECT_EQ(rec_->is_face_blk_smooth[4][5], 0);
  EXPECT_EQ(rec_->is_face_blk_smooth[0][0], 1024);
}

TEST_F(FdMapsTest, NoAeFaceSkipsTheMaps) {
  set_face(0, 800, 480, 960, 600);
  // The first frame fills the areas and maps, so the second can show that the coverage is cleared
  // while the areas are kept.
  run();
  pipe_->is_face = 0;
  run();
  EXPECT_EQ(rec_->is_face_blk[4][5], 0);
  EXPECT_EQ(rec_->small_face_term, 1024);
  EXPECT_EQ(rec_->fd_area[0].left, 800);  // kept from the earlier frame
}

TEST_F(FdMapsTest, RandomFacesKeepMapsInRange) {
  std::mt19937 rng(17);
  set_face_word(337, 1);
  env_.set_bceint(42, 17, 1);
  env_.set_bceint(0, 5, 512);
  env_.set_bceint(0, 6, 1024);
  env_.set_bceint(0, 7, 2048);
  env_.set_bceint(0, 8, 1024);
  env_.set_bceint(0, 9, 512);
  env_.set_bceint(0, 10, 0);
  for (int iter = 0; iter < 100; ++iter) {
    set_face_word(340, static_cast<int32_t>(rng() % 4));
    // The count is set before the boxes and may be 0, which covers frames without a face.
    fd_->face_num = static_cast<int32_t>(rng() % 10);
    for (int k = 0; k < fd_->face_num; ++k) {
      const int32_t l = static_cast<int32_t>(rng() % 1800);
      const int32_t t = static_cast<int32_t>(rng() % 1000);
      // Boxes are at least one pixel wide and high, and can end at 2199 x 1299, past the 1920 x
      // 1080 image, so the limiting of the areas is exercised.
      set_face(k, l, t, l + 1 + static_cast<int32_t>(rng() % 400), t + 1 + static_cast<int32_t>(rng() % 300));
      fd_->landmark_rip[k] = static_cast<int32_t>(rng() % 13);
    }
    // Lumas run from -500 to 4499, beyond both ends of the 1 to 4095 range checked below.
    ae_item_->ae_face_v[0] = static_cast<int32_t>(rng() % 5000) - 500;
    int32_t before[9][12];
    // The copy must be taken before the run, which replaces the previous coverage; the loop below
    // then checks the limit of 256 a frame.
    std::memcpy(before, st_->prev_is_face_blk, sizeof(before));
    run();
    ASSERT_GE(rec_->face_v, 1);
    ASSERT_LE(rec_->face_v, 4095);
    ASSERT_GE(rec_->face_y, 1);
    for (int r = 0; r < 9; ++r) {
      for (int c = 0; c < 12; ++c) {
        ASSERT_GE(rec_->is_face_blk[r][c], 0);
        ASSERT_LE(rec_->is_face_blk[r][c], 1024);
        ASSERT_LE(rec_->face_glb_perc_map[r][c], 1024);
        ASSERT_GE(rec_->face_dist_map[r][c], 0);
        ASSERT_LE(std::abs(st_->prev_is_face_blk[r][c] - before[r][c]), 256);
      }
    }
    for (int k = 0; k < std::min(fd_->face_num, 9); ++k) {
      ASSERT_GE(rec_->fd_area[k].left, 0);
      ASSERT_GE(rec_->fd_area[k].top, 0);
      ASSERT_LE(rec_->fd_area[k].right, 1920);
      ASSERT_LE(rec_->fd_area[k].bottom, 1080);
    }
  }
}

TEST_F(FdMapsTest, ExtremeHostBoxesStayDefined) {
  // UBSan: boxes at the ends of the 32-bit range, scaled by a lower layer,
  // through every map step and the small map.
  std::vector<uint16_t> map(8 * 6, 100);
  stat_.kvlso = map.data();
  stat_.slm_wd = 8;
  stat_.slm_ht = 6;
  set_face_word(2, 1);
  set_face_word(3, 1);
  set_face_word(337, 1);
  set_face_word(340, 2);
  env_.set_bceint(42, 17, 1);
  pipe_->face_v_wt[0] = pipe_->face_v_wt[1] = 1;
  flow()->scale_index = 1;
  flow()->total_scale_no = 3;
  // The width of this box is 2^32 - 1, more than 32 bits can hold signed. The second face is
  // inverted, with its left edge far right of its right edge.
  set_face(0, KVLLITE_I32_MIN, KVLLITE_I32_MIN, KVLLITE_I32_MAX, KVLLITE_I32_MAX);
  set_face(1, KVLLITE_I32_MAX, 5, KVLLITE_I32_MIN, -5);
  fd_->landmark_rip[0] = 7;
  run();
  EXPECT_GE(rec_->face_v, 1);
  for (const auto& row : rec_->is_face_blk)
    for (int32_t v : row) EXPECT_LE(v, 1024);
}

TEST_F(FdMapsTest, ExtremeImageSizeAndRotationIndexStayDefined) {
  // UBSan: a host image of the largest size gives blocks whose overlap
  // product passes 64 bits before the division; a face covering the image
  // still covers its first block in full. A mirrored rotation index at the
  // end of the 32-bit range selects no table row (plain block margins),
  // while an ordinary one mirrors exactly.
  crop_.kvl_width = KVLLITE_I32_MAX;
  // A block is then about 1.79e8 x 2.39e8 pixels; its area times 1024 is about 4.4e19, above even
  // the unsigned 64-bit limit of 1.8e19.
  crop_.kvl_height = KVLLITE_I32_MAX;
  set_face_word(340, 3);
  set_face(0, 0, 0, KVLLITE_I32_MAX, KVLLITE_I32_MAX);
  set_face(1, 0, 0, 10, 10);
  // Mirroring computes 12 minus the index, which for this value exceeds 32 bits and is held at the
  // maximum. The ordinary index 2 becomes 10.
  fd_->landmark_rip[0] = KVLLITE_I32_MIN;
  fd_->landmark_rip[1] = 2;
  run();
  EXPECT_EQ(rec_->is_face_blk[0][0], 1024);
  EXPECT_EQ(rec_->is_face_blk[8][11], 1024);
  EXPECT_EQ(st_->fd_rip[0], KVLLITE_I32_MAX);
  EXPECT_EQ(st_->fd_rip[1], 10);
}

TEST_F(FdTest, MissingInputChangesNothing) {
  // A non-zero filler makes any write visible, including one that only clears the record.
  std::memset(rec_.get(), 0x3C, sizeof(*rec_));
  const auto before = std::make_unique<kvllite_prepro_fd_t>(*rec_);
  // The array is built by hand because run() passes all nine inputs; here the last one, the
  // statistics, is null.
  void* in[9] = {fd_.get(), ae_item_.get(), &crop_, &host_flow_, &ae_, pipe_.get(), &fc_, &metering_, nullptr};
  void* out[1] = {rec_.get()};
  kvllite_if4_fd_calc(cmn(), st_.get(), in, out, flow());
  EXPECT_EQ(0, std::memcmp(rec_.get(), before.get(), sizeof(*rec_)));
}

}  // namespace
