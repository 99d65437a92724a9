#include "global/dwg_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dump/debug_text.h"
#include "support/log_capture.h"

namespace {

// A DWG/CG line prints on the utility channel while its level word is not 0
// and, like every other printed line, is copied to the embedding program's
// log stream; its arguments are evaluated once. With the level at 0 the line
// is neither printed nor copied, and its arguments are not evaluated.
TEST(DwgLog, LinesAreCopiedToTheLogStreamWhileTheChannelPrints) {
  kvllite_log_reset();
  kvltest::clear_lines();
  kvllite_log_install_print(kvltest::capture_print);
  auto cmn = std::make_unique<kvllite_cmn_t>();
  std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
  cmn->cam_id = 3;
  cmn->user_id = 7;
  cmn->mw_req_num = 11;
  char* text = nullptr;
  size_t len = 0;
  std::FILE* stream = open_memstream(&text, &len);
  ASSERT_NE(stream, nullptr);
  kvllite_dbg_streams_install(nullptr, nullptr, stream);
  int evaluated = 0;
  aeutil_g_log_level.store(0u);  // channel off
  AEU_LOGC(cmn.get(), "dwg fgt:%d\n", ++evaluated);
  aeutil_g_log_level.store(1u);
  const int line = __LINE__; AEU_LOGC(cmn.get(), "dwg fgt:%d bgt:%s\n", ++evaluated, "x");
  kvllite_dbg_streams_install(nullptr, nullptr, nullptr);
  std::fclose(stream);
  const std::string copied(text, len);
  std::free(text);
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
