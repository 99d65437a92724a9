/*
 * Feeds host-side structs to the table copy, the database key copy and the older frame-common
 * adaptor, then checks the words that arrive in the records. A table test edits the fixture's
 * arrays, calls run() once or more and reads rec_, where the prev half holds what cur held before
 * the last call. The number and order of the calls therefore decide what a check sees. The last
 * two tests need no table record and use the base fixture directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "kvl_lite_if3.h"
#include "kvllite_if4.h"
#include "prepro/dbkey.h"
#include "prepro/frame_common.h"
#include "prepro/lut.h"
#include "prepro_fixture.h"

namespace {

using kvltest::PreproTest;

class LutTest : public PreproTest {
 protected:
  std::unique_ptr<kvllite_prepro_lut_t> rec_ = std::make_unique<kvllite_prepro_lut_t>();
  uint32_t tggm_[256];
  uint32_t tcc_[256];
  uint32_t pf_[256];
  uint32_t tggm_end_ = 4095;
  uint32_t tcc_end_ = 1023;
  kvllite_lut_ptr_block_t block_{};

  void SetUp() override {
    PreproTest::SetUp();
    std::memset(rec_.get(), 0, sizeof(*rec_));
    for (uint32_t i = 0; i < 256; ++i) {
      // The value sits in the top 12 bits, so entry i reads back as 16 * i after a shift right by
      // 20; entry 255 gives 4080.
      tggm_[i] = (16u * i) << 20;
      tcc_[i] = 1000 + i;
      pf_[i] = 2000 + i;
    }
    // The block holds pointers to the fixture's arrays, not copies, so a test changes the input of
    // the next run() by writing the arrays.
    block_.pTGGM_LUT = tggm_;
    block_.pTCC_LUT = tcc_;
    block_.pTGGM_END_VAR = &tggm_end_;
    block_.pTCC_END_VAR = &tcc_end_;
    block_.pPF_TARGET_LUT = pf_;
    block_.pf_target_set = 1;
    block_.PF_TARGET_END_VAR = 3000;
  }
  // Fills slot 1 and leaves the dip item in slot 0 null, so a null p1_block means that both inputs
  // are missing.
  void run(const kvllite_lut_ptr_block_t* p1_block) {
    void* in[2] = {nullptr, const_cast<kvllite_lut_ptr_block_t*>(p1_block)};
    void* out[1] = {rec_.get()};
    kvllite_if4_lut_calc(cmn(), nullptr, in, out, flow());
  }
};

TEST_F(LutTest, TablesOfThisAndThePreviousFrame) {
  tggm_[3] = 0xFFF00000u;
  // The low 20 bits are dropped, not rounded: this word is just under one unit and still gives 0.
  tggm_[4] = 0x000FFFFFu;
  run(&block_);
  EXPECT_EQ(rec_->cur.TGGM[3], 4095u);
  EXPECT_EQ(rec_->cur.TGGM[4], 0u);
  EXPECT_EQ(rec_->cur.TGGM[255], 4080u);
  EXPECT_EQ(rec_->cur.TGGM_END_VAR, 4095u);
  EXPECT_EQ(rec_->cur.TCC[10], 1010u);
  EXPECT_EQ(rec_->cur.TCC_END_VAR, 1023u);
  EXPECT_EQ(rec_->cur.pf_target_set, 1u);
  EXPECT_EQ(rec_->cur.pf_target[255], 2255u);
  EXPECT_EQ(rec_->cur.PF_TARGET_END_VAR, 3000u);
}

TEST_F(LutTest, PerFrameTargetIsNeverCarriedOver) {
  // {valid, none, valid}: the frame without a block has no target.
  run(&block_);
  EXPECT_EQ(rec_->cur.pf_target_set, 1u);
  // The shift into prev happens without a block too, so prev still shows the target of the first
  // call.
  run(nullptr);
  EXPECT_EQ(rec_->cur.pf_target_set, 0u);
  EXPECT_EQ(rec_->prev.pf_target_set, 1u);
  EXPECT_EQ(rec_->cur.TCC[0], 1000u);  // last frame's tables stay
  EXPECT_TRUE(kvltest::has_line("lut_calc_action_normal input all NULL"));
  run(&block_);
  EXPECT_EQ(rec_->cur.pf_target_set, 1u);
  EXPECT_EQ(rec_->prev.pf_target_set, 0u);
}

TEST_F(LutTest, NullSubPointersKeepTheirFields) {
  run(&block_);
  kvllite_lut_ptr_block_t b = block_;
  b.pTCC_LUT = nullptr;
  b.pTGGM_END_VAR = nullptr;
  b.pTCC_END_VAR = nullptr;
  b.pPF_TARGET_LUT = nullptr;
  tggm_[0] = 5u << 20;
  run(&b);
  EXPECT_EQ(rec_->cur.TGGM[0], 5u);
  EXPECT_EQ(rec_->cur.TCC[1], 1001u);
  EXPECT_EQ(rec_->cur.TGGM_END_VAR, 4095u);
  EXPECT_EQ(rec_->cur.pf_target_set, 0u);  // a target claimed without its table
  b.pTGGM_LUT = nullptr;
  run(&b);
  EXPECT_TRUE(kvltest::has_line("in_lut->pTGGM_LUT NULL"));
}

TEST_F(LutTest, FlowGateAndDipItem) {
  // Flow 4 leaves the zeros from SetUp in place; flow 3 lets the copy through, here from the
  // tables inside the dip item.
  flow()->flow_enum = 4;
  run(&block_);
  EXPECT_EQ(rec_->cur.TCC[0], 0u);
  flow()->flow_enum = 3;
  auto dip = std::make_unique<kvllite_if4_lut_t>();
  std::memset(dip.get(), 0, sizeof(*dip));
  dip->tables = block_;
  void* in[2] = {dip.get(), nullptr};
  void* out[1] = {rec_.get()};
  kvllite_if4_lut_calc(cmn(), nullptr, in, out, flow());
  EXPECT_EQ(rec_->cur.TCC[0], 1000u);
}

TEST_F(LutTest, PreviousHalfIsTheLastCurrentHalf) {
  std::mt19937 rng(5);
  for (int i = 0; i < 20; ++i) {
    for (auto& v : tcc_) v = rng();
    const kvllite_prepro_lut_half_t before = rec_->cur;
    run(rng() % 3 == 0 ? nullptr : &block_);
    ASSERT_EQ(0, std::memcmp(&rec_->prev, &before, sizeof(before)));
  }
}

TEST_F(PreproTest, DatabaseKeyOnEveryFlow) {
  kvllite_db_key_t key{};
  key.db_ActionIDTone = 3;
  key.db_FPSIDTone = 60;
  kvllite_prepro_dbkey_t rec{};
  void* in[1] = {&key};
  void* out[1] = {&rec};
  // Flow 4 stops the table copy but not the key copy.
  flow()->flow_enum = 4;
  kvllite_if4_dbkey_calc(cmn(), nullptr, in, out, flow());
  EXPECT_EQ(rec.db_action, 3u);
  EXPECT_EQ(rec.db_fps, 60u);
  void* none[1] = {nullptr};
  kvllite_if4_dbkey_calc(cmn(), nullptr, none, out, flow());
  EXPECT_TRUE(kvltest::has_line("[precheck_preprocess_dbkey] input pointer NULL"));
  kvllite_if4_dbkey_calc(cmn(), nullptr, in, none, flow());
  EXPECT_TRUE(kvltest::has_line("[precheck_preprocess_dbkey] output pointer NULL"));
}

TEST_F(PreproTest, OlderFrameCommon) {
  kvllite_if3_flow_in_t f{};
  kvllite_frame_common_t fc{};
  // Non-zero start values make the zero sum prove that init wrote the slot.
  uint32_t slot[2] = {5, 6};
  void* in[1] = {&f};
  void* out[1] = {&fc};
  adaptor_common_init(cmn(), slot, nullptr, nullptr, flow());
  EXPECT_EQ(slot[0] + slot[1], 0u);
  // Frame 0 reports one-shot although its input flag is 0; frame 5 reports the flag as given.
  struct {
    int32_t frame, one_shot, delay;
    uint32_t want_one_shot;
  } const cases[] = {{0, 0, 1, 1}, {5, 0, 2, 0}, {5, 1, 0, 1}};
  for (const auto& c : cases) {
    f.kvl_frame_no = c.frame;
    f.is_one_shot = c.one_shot;
    f.kvls_delay = c.delay;
    adaptor_common_action_normal(cmn(), slot, in, out, flow());
    EXPECT_EQ(fc.kvl_frame_no, static_cast<uint32_t>(c.frame));
    EXPECT_EQ(fc.is_one_shot, c.want_one_shot);
    EXPECT_EQ(fc.kvls_delay, static_cast<uint32_t>(c.delay));
  }
}

}  // namespace
