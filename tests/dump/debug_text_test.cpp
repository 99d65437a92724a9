// Debug text: nothing without a stream, the fixed first block, the value
// forms (x 16 maps, Q10 zoom ratio), box order and the float stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "dump/debug_text.h"
#include "frame/handle.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

// Runs kvllite_if4_dbg_txt into temporary streams and searches the resulting text for exact
// blocks. The fixture builds a handle with two zero-filled controllers and captures log lines; a
// test then sets a few fields, installs up to three streams, calls the dump and reads a stream
// back from its start. The streams are installed without naming a handle, so they outlive a test
// unless they are taken out again.
std::string read_stream(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  // The loop ends at end of file, where C lets a stream go from reading back to writing; the test
  // dumps into curve again after this.
  return out;
}

class DebugText : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvllite_g_log_level.store(65535u);
    kvltest::clear_lines();
    h_ = std::make_unique<kvllite_if4_handle>();
    // Zero-filled, so a value that no test sets prints as 0, as the bce target line expects.
    h_->p_dip0_ctrl = static_cast<kvllite_if4_dip0_controller_t*>(std::calloc(1, sizeof(kvllite_if4_dip0_controller_t)));
    h_->p_dip3_ctrl = static_cast<kvllite_if4_dip3_controller_t*>(std::calloc(1, sizeof(kvllite_if4_dip3_controller_t)));
  }
  void TearDown() override {
    kvllite_dbg_streams_install(nullptr, nullptr, nullptr);
    std::free(h_->p_dip0_ctrl);
    std::free(h_->p_dip3_ctrl);
    kvllite_log_reset();
  }
  std::unique_ptr<kvllite_if4_handle> h_;
};

TEST_F(DebugText, NothingWithoutAStream) {
  kvllite_if4_dbg_txt(h_.get());
  EXPECT_TRUE(kvltest::lines().empty());
}

TEST_F(DebugText, BlocksOfTheChosenController) {
  std::FILE* curve = std::tmpfile();
  std::FILE* floats = std::tmpfile();
  ASSERT_NE(curve, nullptr);
  kvllite_if4_dip0_controller_t& c = *h_->p_dip0_ctrl;
  // Printed times 16: 100 becomes 1600.
  c.normal[0].blk_splitted_apl.val[0][0] = 100;
  // Printed in Q10: 150 * 1024 / 100 = 1536.
  c.crop.total_user_ratio = 150;
  c.fd.fd_area[0] = {1, 2, 3, 4};  // left, right, top, bottom
  c.dwg.target_s = 2.5f;
  // Only the dip3 controller holds 4321, so finding it later proves which controller was read.
  h_->p_dip3_ctrl->crop.kvl_width = 4321;
  kvllite_dbg_streams_install(curve, nullptr, nullptr);
  kvllite_if4_dbg_txt(h_.get());
  std::string t = read_stream(curve);
  // rfind from position 0 matches a prefix only, so this block must open the stream.
  EXPECT_EQ(t.rfind("(DB key scenario id from DB)\n21\t\n\n", 0), 0u);
  EXPECT_NE(t.find("(liteKVL splitted APL)\n0 0:\t1600\t\n"), std::string::npos);
  EXPECT_NE(t.find("(user_ratio)\n1536\t\n\n"), std::string::npos);
  EXPECT_NE(t.find("(FD Info)\n0: 3 4 1 2 \n"), std::string::npos);  // top, bottom, left, right
  EXPECT_NE(t.find("(liteKVL splitted APL 2)\n"), std::string::npos);
  EXPECT_NE(t.find("(dr_stretch_curve_result)\n"), std::string::npos);
  EXPECT_EQ(t.find("CG target_s"), std::string::npos);  // floats go to their own stream only
  EXPECT_EQ(kvltest::count_lines("[kvllite_if4_dbg_txt]"), 10);
  EXPECT_TRUE(kvltest::has_line("bce target [0][0]          : 0 0 0"));
  // With the float stream the five float blocks are there too.
  kvllite_dbg_streams_install(curve, floats, nullptr);
  kvllite_if4_dbg_txt(h_.get());
  EXPECT_NE(read_stream(floats).find("(CG target_s)\n2.50\t\n\n"), std::string::npos);
  // Mode 1 reads the dip3 controller.
  h_->cmn.m_dip_flow_mode = 1u;
  std::FILE* c3 = std::tmpfile();
  kvllite_dbg_streams_install(c3, nullptr, nullptr);
  kvllite_if4_dbg_txt(h_.get());
  EXPECT_NE(read_stream(c3).find("(core_in_crop kvl_width)\n4321\t\n\n"), std::string::npos);
  // Taken out before the files are closed, so no installed stream is left pointing at a closed
  // file.
  kvllite_dbg_streams_install(nullptr, nullptr, nullptr);
  std::fclose(curve);
  std::fclose(floats);
  std::fclose(c3);
}

}  // namespace
