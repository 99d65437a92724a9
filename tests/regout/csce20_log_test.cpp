#include "regout/csce20_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dump/debug_text.h"
#include "regout/csce20_pbc.h"
#include "regout/csce20_target.h"
#include "support/log_capture.h"

namespace {

// Installs the capturing print and an in-memory log stream; copied() hands
// back what reached the stream.
class Csce20Log : public ::testing::Test {
 protected:
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  char* text = nullptr;
  size_t len = 0;
  std::FILE* stream = nullptr;

  void SetUp() override {
    kvllite_log_reset();
    kvltest::clear_lines();
    kvllite_log_install_print(kvltest::capture_print);
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    cmn->cam_id = 4;
    cmn->user_id = 6;
    cmn->mw_req_num = 13;
    stream = open_memstream(&text, &len);
    ASSERT_NE(stream, nullptr);
    kvllite_dbg_streams_install(nullptr, nullptr, stream);
  }
  void TearDown() override {
    if (stream != nullptr) close();
    kvllite_log_reset();
    kvltest::clear_lines();
  }
  void close() {
    kvllite_dbg_streams_install(nullptr, nullptr, nullptr);
    std::fclose(stream);
    stream = nullptr;
  }
  std::string copied() {
    close();
    std::string s(text, len);
    std::free(text);
    text = nullptr;
    return s;
  }
  static std::string printed() {
    std::string s;
    for (const kvltest::Line& l : kvltest::lines()) s += l.text;
    return s;
  }
};

// Every line form of the companion-block firmware prints on the utility
// channel while its level word is not 0 and is copied to the log stream with
// the same text; arguments are evaluated once. With the level at 0 nothing
// is printed, copied or evaluated.
TEST_F(Csce20Log, EveryLineFormIsCopiedToTheLogStream) {
  const int32_t v[3] = {-1, 20, 300};
  int evaluated = 0;
  aeutil_g_log_level.store(0u);  // channel off
  AEU_LOGC(cmn.get(), "off:%d\n", ++evaluated);
  AEU_LOGCN(cmn.get(), "step", "off:%d\n", ++evaluated);
  AEU_BANNER_BEGIN();
  AEU_LOG_VALUES(cmn.get(), "off:", v, 3, ",");
  aeutil_g_log_level.store(1u);
  const int l1 = __LINE__; AEU_LOGC(cmn.get(), "pbc:%d %s\n", ++evaluated, "y");
  const int l2 = __LINE__; AEU_LOGCN(cmn.get(), "set_KVLPBC_values", "rac:%d\n", ++evaluated);
  const int l3 = __LINE__; AEU_BANNER_BEGIN();
  const int l4 = __LINE__; AEU_LOG_VALUES(cmn.get(), "lut:", v, 3, ",");
  const int l5 = __LINE__; AEU_LOG_VALUES(nullptr, "lut:", v, 3, " ");
  const int l6 = __LINE__; AEU_BANNER_END();
  const std::string copy = copied();

  const auto n = [](int line) { return std::to_string(line); };
  const std::string expected =
      "[TestBody][4][6][13][" + n(l1) + "] pbc:1 y\n" +                       //
      "[set_KVLPBC_values][4][6][13][" + n(l2) + "] rac:2\n" +                //
      "[TestBody][" + n(l3) + "] ++++++++++++++++++++++++++++++++++++ [TestBody] " +
      "++++++++++++++++++++++++++++++++++++\n\n" +                             //
      "[TestBody][4][6][13][" + n(l4) + "] lut:-1,20,300\n" +                 //
      "[TestBody][" + n(l5) + "] lut:-1 20 300\n" +                            //
      "[TestBody][" + n(l6) + "] ------------------------------------ [TestBody] " +
      "------------------------------------\n\n";
  EXPECT_EQ(evaluated, 2);
  EXPECT_EQ(copy, expected);
  EXPECT_EQ(printed(), expected);
  ASSERT_EQ(kvltest::lines().size(), 6u);
  for (const kvltest::Line& l : kvltest::lines()) EXPECT_EQ(l.tag, AEUTIL_TAG);
}

// A whole PBC step (the default-value path): the log stream holds exactly
// the lines the step printed, in order.
TEST_F(Csce20Log, PbcStepLinesReachTheLogStream) {
  auto st = std::make_unique<kvllite_csce20_state_t>();
  auto tgt = std::make_unique<kvllite_csce20_target_t>();
  kvllite_csce20_target_t* tp = tgt.get();
  aeutil_g_log_level.store(1u);
  set_KVLPBC_values(cmn.get(), st.get(), nullptr, &tp, nullptr);
  const std::string copy = copied();
  ASSERT_GE(kvltest::lines().size(), 3u) << kvltest::dump_lines();
  EXPECT_EQ(copy, printed());
  EXPECT_TRUE(kvltest::has_line("[set_KVLPBC_values][4][6][13]")) << kvltest::dump_lines();
}

}  // namespace
