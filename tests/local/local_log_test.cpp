#include "local/local_log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "support/log_stream.h"

namespace {

// A must-log line reaches the print callback (enabled while the level word
// is not 0) and, like every other line, the embedding program's log stream;
// its arguments are evaluated once.
TEST(LocalLog, MustLogLinesAreCopiedToTheLogStream) {
  kvltest::capture_log_prints();
  const auto cmn = kvltest::frame_cmn(2, 5, 9);
  kvltest::memory_log_stream stream;
  ASSERT_NE(stream.get(), nullptr);
  stream.install();
  int evaluated = 0;
  kvllite_g_log_level.store(1u);  // below the ordinary gate
  const int line1 = __LINE__; KVL_MUST_LOGC(cmn.get(), "KVL_MUST_LOG[spf]: %d\n", ++evaluated);
  kvllite_g_log_level.store(0u);  // handed over disabled: not printed, still copied
  const int line2 = __LINE__; KVL_MUST_LOGC(cmn.get(), "KVL_MUST_LOG[tpf]: %d %d\n", ++evaluated, 4);
  const std::string copied = stream.take();
  kvllite_log_reset();

  const std::string fn = "[TestBody][2][5][9][";
  EXPECT_EQ(evaluated, 2);
  EXPECT_EQ(copied, fn + std::to_string(line1) + "] KVL_MUST_LOG[spf]: 1\n" + fn + std::to_string(line2) +
                        "] KVL_MUST_LOG[tpf]: 2 4\n");
  ASSERT_EQ(kvltest::lines().size(), 1u);
  EXPECT_EQ(kvltest::lines()[0].text, fn + std::to_string(line1) + "] KVL_MUST_LOG[spf]: 1\n");
  kvltest::clear_lines();
}

}  // namespace
