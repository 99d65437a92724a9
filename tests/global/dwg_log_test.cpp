#include "global/dwg_log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "support/log_stream.h"

namespace {

// A DWG/CG line prints on the utility channel while its level word is not 0
// and, like every other printed line, is copied to the embedding program's
// log stream; its arguments are evaluated once. With the level at 0 the line
// is neither printed nor copied, and its arguments are not evaluated.
TEST(DwgLog, LinesAreCopiedToTheLogStreamWhileTheChannelPrints) {
  kvltest::capture_log_prints();
  const auto cmn = kvltest::frame_cmn(3, 7, 11);
  kvltest::memory_log_stream stream;
  ASSERT_NE(stream.get(), nullptr);
  stream.install();
  int evaluated = 0;
  aeutil_g_log_level.store(0u);  // channel off
  AEU_LOGC(cmn.get(), "dwg fgt:%d\n", ++evaluated);
  aeutil_g_log_level.store(1u);
  const int line = __LINE__; AEU_LOGC(cmn.get(), "dwg fgt:%d bgt:%s\n", ++evaluated, "x");
  const std::string copied = stream.take();
  kvllite_log_reset();

  const std::string expected = "[TestBody][3][7][11][" + std::to_string(line) + "] dwg fgt:1 bgt:x\n";
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(copied, expected);
  ASSERT_EQ(kvltest::lines().size(), 1u);
  EXPECT_EQ(kvltest::lines()[0].tag, AEUTIL_TAG);
  EXPECT_EQ(kvltest::lines()[0].text, expected);
  kvltest::clear_lines();
}

}  // namespace
