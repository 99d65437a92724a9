#include "local/local_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dump/debug_text.h"
#include "support/log_capture.h"

namespace {

// A must-log line reaches the print callback (enabled while the level word
// is not 0) and, like every other line, the embedding program's log stream;
// its arguments are evaluated once.
TEST(LocalLog, MustLogLinesAreCopiedToTheLogStream) {
  kvllite_log_reset();
  kvltest::clear_lines();
  kvllite_log_install_print(kvltest::capture_print);
  auto cmn = std::make_unique<kvllite_cmn_t>();
  std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
  cmn->cam_id = 2;
  cmn->user_id = 5;
  cmn->mw_req_num = 9;
  char* text = nullptr;
  size_t len = 0;
  std::FILE* stream = open_memstream(&text, &len);
  ASSERT_NE(stream, nullptr);
  kvllite_dbg_streams_install(nullptr, nullptr, stream);
  int evaluated = 0;
  kvllite_g_log_level.store(1u);  // below the ordinary gate
  const int line1 = __LINE__; KVL_MUST_LOGC(cmn.get(), "KVL_MUST_LOG[spf]: %d\n", ++evaluated);
  kvllite_g_log_level.store(0u);  // handed over disabled: not printed, still copied
  const int line2 = __LINE__; KVL_MUST_LOGC(cmn.get(), "KVL_MUST_LOG[tpf]: %d %d\n", ++evaluated, 4);
  kvllite_dbg_streams_install(nullptr, nullptr, nullptr);
  std::fclose(stream);
  const std::string copied(text, len);
  std::free(text);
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
