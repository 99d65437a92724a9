#include "platform/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/cmn.h"
#include "dump/debug_text.h"
#include "platform/config.h"
#include "platform/log_ctx.h"
#include "support/log_capture.h"

namespace {

// A zero-filled record as the library keeps it, reading properties through the
// test store and pointing at its own configuration.
struct Record {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  kvllite_prop_info_t info{};

  Record() {
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    cmn->cam_id = 3;
    cmn->user_id = 7;
    cmn->mw_req_num = 42;
    cmn->get_prop = kvltest::test_get_prop;
    cmn->m_kvllite_prop_info = &info;
  }
};

// The view of a record its printers take, filled right before the call as a
// caller in the library would.
kvllite_log_rec_t view(kvllite_cmn_t* cmn) {
  return {cmn->m_msg_text,
          static_cast<uint32_t>(sizeof(cmn->m_msg_text)),
          cmn->m_log_text,
          static_cast<uint32_t>(sizeof(cmn->m_log_text)),
          cmn->cam_id,
          cmn->user_id,
          cmn->mw_req_num,
          cmn->m_kvllite_prop_info != nullptr ? cmn->m_kvllite_prop_info->log_level : 0,
          cmn->print,
          cmn->print_logPLU};
}

class Log : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvltest::clear_lines();
    kvltest::clear_props();
    kvllite_log_install_print(kvltest::capture_print);
  }
  void TearDown() override {
    kvllite_log_reset();
    kvltest::clear_lines();
    kvltest::clear_props();
  }
};

int banner_line_begin = 0;
int banner_line_end = 0;
void emit_banner() {
  banner_line_begin = __LINE__; KVL_BANNER_BEGIN();
  banner_line_end = __LINE__; KVL_BANNER_END();
}

void emit_one_of_each() {
  KVL_LOG("tone\n");
  AEU_LOGS("util\n");
}

TEST_F(Log, LinePrefixesAndBanners) {
  Record r;
  const int lc = __LINE__; KVL_LOGC(r.cmn.get(), "value %d\n\n", 5);
  const int ls = __LINE__; KVL_LOGS("plain %s\n", "x");
  const int lca = __LINE__; KVL_LOGC_ALWAYS(r.cmn.get(), "always\n");
  emit_banner();
  AEU_LOGS("util %u\n", 9u);  // utility channel closed at load

  const std::string f = "TestBody";
  const std::string plus(36, '+'), minus(36, '-');
  const std::vector<kvltest::Line> want = {
      {"kvl_algo", "[" + f + "][3][7][42][" + std::to_string(lc) + "] value 5\n\n"},
      {"kvl_algo", "[" + f + "][" + std::to_string(ls) + "] plain x\n"},
      {"kvl_algo", "[" + f + "][3][7][42][" + std::to_string(lca) + "] always\n"},
      {"kvl_algo", "[emit_banner][" + std::to_string(banner_line_begin) + "] " + plus + " [emit_banner] " + plus +
                       "\n\n"},
      {"kvl_algo", "[emit_banner][" + std::to_string(banner_line_end) + "] " + minus + " [emit_banner] " + minus +
                       "\n\n"},
  };
  const auto got = kvltest::lines();
  ASSERT_EQ(got.size(), want.size()) << kvltest::dump_lines();
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].tag, want[i].tag) << i;
    EXPECT_EQ(got[i].text, want[i].text) << i;
  }

  aeutil_g_log_level.store(1u);
  const int la = __LINE__; AEU_LOGS("util %u\n", 9u);
  ASSERT_EQ(kvltest::lines().size(), want.size() + 1u);
  EXPECT_EQ(kvltest::lines().back().tag, "aeutil_algo");
  EXPECT_EQ(kvltest::lines().back().text, "[" + f + "][" + std::to_string(la) + "] util 9\n");
}

// Gates before any configuration read and after reads of various levels.
TEST_F(Log, LevelGatesFollowTheConfigurationRead) {
  emit_one_of_each();
  EXPECT_TRUE(kvltest::has_line("tone")) << "tone lines print from load";
  EXPECT_FALSE(kvltest::has_line("util")) << "utility lines are off until the first read";

  struct Case {
    const char* level;  // nullptr: unset
    uint32_t want_word;
    bool tone;
    bool util;
  };
  const Case cases[] = {
      {nullptr, 0u, false, false},    {"1", 1u, false, true},          {"65534", 65534u, false, true},
      {"65535", 65535u, true, true},  {"65536", 65536u, true, true},   {"-1", 0xFFFFFFFFu, true, true},
      {"-70000", static_cast<uint32_t>(-70000), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level ? c.level : "unset");
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvltest::clear_props();
    kvltest::clear_lines();
    if (c.level) kvltest::set_prop("vendor.debug.kvl.log.level", c.level);
    Record r;
    kvllite_read_properties(&r.cmn->get_prop, &r.info, 1u, KVLLITE_PLATFORM_V6);
    EXPECT_EQ(kvllite_g_log_level.load(), c.want_word);
    EXPECT_EQ(aeutil_g_log_level.load(), c.want_word);
    emit_one_of_each();
    KVL_LOG_ALWAYS("ungated\n");
    EXPECT_EQ(kvltest::has_line("tone"), c.tone);
    EXPECT_EQ(kvltest::has_line("util"), c.util);
    EXPECT_TRUE(kvltest::has_line("ungated"));
  }
}

TEST_F(Log, InstallPrintRewritesThePrintSlotsOnly) {
  kvllite_log_install_print(kvltest::capture_info_print);
  EXPECT_EQ(kvllite_platform_cb_table.print.load(), kvltest::capture_info_print);
  EXPECT_EQ(kvllite_platform_cb_table.print_mirror4.load(), kvltest::capture_info_print);
  EXPECT_EQ(kvllite_platform_cb_table.print_mirror5.load(), kvltest::capture_info_print);
  EXPECT_EQ(aeutil_platform_cb_table.print.load(), kvltest::capture_info_print);
  EXPECT_EQ(kvllite_platform_cb_table.info_print.load(), platform_log_vprint);
  EXPECT_EQ(kvllite_platform_cb_table.get_prop.load(), platform_property_get);
  EXPECT_EQ(kvllite_platform_cb_table.set_prop.load(), platform_property_set);
  EXPECT_EQ(aeutil_platform_cb_table.print1.load(), aeutil_log_vprint);

  // A host that gives no print keeps the one in place.
  kvllite_log_install_print(nullptr);
  EXPECT_EQ(kvllite_platform_cb_table.print.load(), kvltest::capture_info_print);
  KVL_LOG("still heard\n");
  ASSERT_EQ(kvltest::lines().size(), 1u);
  EXPECT_EQ(kvltest::lines()[0].tag, "info:kvl_algo");

  kvllite_log_reset();
  EXPECT_EQ(kvllite_platform_cb_table.print.load(), platform_log_vprint);
  EXPECT_EQ(aeutil_platform_cb_table.print.load(), aeutil_log_vprint);
  EXPECT_EQ(kvllite_g_log_level.load(), KVLLITE_LOG_LEVEL_GATE);
  EXPECT_EQ(aeutil_g_log_level.load(), 0u);
  EXPECT_EQ(kvllite_g_log_plu.load(), 0u);
}

// Which record printer speaks at which record level, and what it says.
TEST_F(Log, RecordPrintersFollowTheRecordLevel) {
  enum Printer { kCtx, kAlways, kRaw, kBit16, kPlu };
  struct Case {
    Printer printer;
    int32_t level;
    bool prints;
  };
  const std::string ctx_line = "[fn][3][7][42] hello\n";
  const Case cases[] = {
      {kCtx, 0, false},         {kCtx, 1, true},          {kCtx, -1, false},        {kCtx, 65536, true},
      {kAlways, 0, true},       {kAlways, -5, true},      {kRaw, 0, false},         {kRaw, 2, true},
      {kRaw, -1, false},        {kBit16, 1, false},       {kBit16, 65535, false},   {kBit16, 65536, true},
      {kBit16, 0x1FFFF, true},  {kBit16, -1, true},       {kPlu, 0, false},         {kPlu, 1, true},
      {kPlu, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "printer " << c.printer << " level " << c.level);
    kvltest::clear_lines();
    Record r;
    r.info.log_level = c.level;
    r.cmn->print = kvltest::capture_msg_print;
    r.cmn->print_logPLU = kvltest::capture_msg_print;
    EXPECT_EQ(kvllite_msg_printf(view(r.cmn.get()), "hel%s\n", "lo"), 6u);
    std::string want;
    switch (c.printer) {
      case kCtx: kvllite_log_ctx(view(r.cmn.get()), "fn"); want = ctx_line; break;
      case kAlways: kvllite_log_ctx_always(view(r.cmn.get()), "fn"); want = ctx_line; break;
      case kRaw: kvllite_log_ctx_raw(view(r.cmn.get())); want = "hello\n"; break;
      case kBit16: kvllite_log_ctx_bit16(view(r.cmn.get()), "fn"); want = ctx_line; break;
      case kPlu: kvllite_log_plu(view(r.cmn.get())); want = "[PLU][Tone] hello\n"; break;
    }
    const auto got = kvltest::lines();
    if (!c.prints) {
      EXPECT_TRUE(got.empty()) << kvltest::dump_lines();
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].tag, "msg:kvl_algo");
    EXPECT_EQ(got[0].text, want);
  }
}

TEST_F(Log, RecordPrintersWithoutCallbackOrConfiguration) {
  Record r;
  r.info.log_level = 1;
  kvllite_msg_printf(view(r.cmn.get()), "x\n");
  // No print callback: the newer family's reports are built but not printed.
  kvllite_log_ctx(view(r.cmn.get()), "fn");
  kvllite_log_ctx_always(view(r.cmn.get()), "fn");
  kvllite_log_ctx_raw(view(r.cmn.get()));
  kvllite_log_ctx_bit16(view(r.cmn.get()), "fn");
  kvllite_log_plu(view(r.cmn.get()));
  EXPECT_TRUE(kvltest::lines().empty());

  // No configuration yet reads as level 0.
  r.cmn->print = kvltest::capture_msg_print;
  r.cmn->print_logPLU = kvltest::capture_msg_print;
  r.cmn->m_kvllite_prop_info = nullptr;
  kvllite_log_ctx(view(r.cmn.get()), "fn");
  kvllite_log_ctx_raw(view(r.cmn.get()));
  kvllite_log_ctx_bit16(view(r.cmn.get()), "fn");
  kvllite_log_plu(view(r.cmn.get()));
  EXPECT_TRUE(kvltest::lines().empty());
  kvllite_log_ctx_always(view(r.cmn.get()), "fn");
  EXPECT_EQ(kvltest::count_lines("[fn][3][7][42] x\n"), 1);

  // A view without buffers formats and prints nothing.
  const kvllite_log_rec_t empty{};
  kvllite_log_ctx(empty, "fn");
  kvllite_log_ctx_always(empty, "fn");
  EXPECT_EQ(kvllite_msg_printf(empty, "x"), 0u);
}

TEST_F(Log, ItemMismatchReport) {
  Record r;
  r.info.log_level = 1;
  r.cmn->print = kvltest::capture_msg_print;
  kvllite_msg_printf(view(r.cmn.get()), "item mismatch, type:%d, size:%u/%lu\n", 12, 40u, 48ul);
  kvllite_log_ctx(view(r.cmn.get()), "kvllite_if4_initdip");
  ASSERT_EQ(kvltest::lines().size(), 1u);
  EXPECT_EQ(kvltest::lines()[0].text, "[kvllite_if4_initdip][3][7][42] item mismatch, type:12, size:40/48\n");
}

// A message longer than the line buffer is cut at 1,023 characters, wherever it
// overflows: in the message, in the line, or in the error printer's own buffer.
TEST_F(Log, LongMessagesAreCut) {
  Record r;
  r.info.log_level = 1;
  r.cmn->print = kvltest::capture_msg_print;
  r.cmn->print_logPLU = kvltest::capture_msg_print;
  const std::string long_text(3000, 'a');

  EXPECT_EQ(kvllite_msg_printf(view(r.cmn.get()), "%s", long_text.c_str()), 1023u);
  EXPECT_EQ(std::strlen(r.cmn->m_msg_text), 1023u);

  kvllite_log_ctx_always(view(r.cmn.get()), "fn");
  kvllite_log_ctx_raw(view(r.cmn.get()));
  kvllite_log_plu(view(r.cmn.get()));
  const std::string prefix = "[fn][3][7][42] ";
  const auto got = kvltest::lines();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].text, prefix + std::string(1023 - prefix.size(), 'a'));
  EXPECT_EQ(got[1].text, std::string(1023, 'a'));
  EXPECT_EQ(got[2].text, "[PLU][Tone] " + std::string(1023 - 12, 'a'));

  // A message buffer left without a terminator is still read within bounds.
  kvltest::clear_lines();
  std::memset(r.cmn->m_msg_text, 'b', sizeof(r.cmn->m_msg_text));
  kvllite_log_ctx_raw(view(r.cmn.get()));
  ASSERT_EQ(kvltest::lines().size(), 1u);
  EXPECT_EQ(kvltest::lines()[0].text, std::string(1023, 'b'));

  kvltest::clear_lines();
  kvllite_log_error(kvltest::capture_msg_print, long_text.c_str(), "fn");
  ASSERT_EQ(kvltest::lines().size(), 1u);
  EXPECT_EQ(kvltest::lines()[0].text, "[ERROR][fn] " + std::string(1023 - 12, 'a'));
}

TEST_F(Log, ErrorPrinter) {
  kvllite_log_error(nullptr, "lost", "fn");
  EXPECT_TRUE(kvltest::lines().empty());
  kvllite_log_error(kvltest::capture_msg_print, "bad size\n", "kvl_lite_InitKVL");
  ASSERT_EQ(kvltest::lines().size(), 1u);
  EXPECT_EQ(kvltest::lines()[0].tag, "msg:kvl_algo");
  EXPECT_EQ(kvltest::lines()[0].text, "[ERROR][kvl_lite_InitKVL] bad size\n");
}

// Two camera threads: each installs its print as an init does and logs at once.
// Every line reaches one of the two callbacks whole; the sanitizer build checks
// that the slots and level words are race-free.
TEST_F(Log, ConcurrentInstallAndLog) {
  constexpr int kLines = 2000;
  aeutil_g_log_level.store(1u);
  auto camera = [](kvllite_print_fn fn, unsigned cam) {
    kvllite_cmn_t cmn{};
    cmn.cam_id = cam;
    for (int i = 0; i < kLines; ++i) {
      if (i % 16 == 0) kvllite_log_install_print(fn);
      KVL_LOGC(&cmn, "frame %d\n", i);
      if (i % 64 == 0) kvllite_g_log_level.store(KVLLITE_LOG_LEVEL_GATE);  // a re-read writing the same level
    }
  };
  std::thread a(camera, kvltest::capture_print, 1u);
  std::thread b(camera, kvltest::capture_info_print, 2u);
  a.join();
  b.join();
  const auto got = kvltest::lines();
  EXPECT_EQ(got.size(), 2u * kLines);
  EXPECT_EQ(kvltest::count_lines("[1][0][0]"), kLines);
  EXPECT_EQ(kvltest::count_lines("[2][0][0]"), kLines);
  for (const auto& l : got) EXPECT_TRUE(l.tag == "kvl_algo" || l.tag == "info:kvl_algo") << l.tag;
}

}  // namespace

namespace {

// Every printed line reaches the embedding program's log stream too, with
// the same text; gated lines only while the gate is open, and nothing while no
// stream is installed.
TEST_F(Log, LinesAreCopiedToTheLogStreamWhileOneIsInstalled) {
  char* text = nullptr;
  size_t len = 0;
  std::FILE* stream = open_memstream(&text, &len);
  ASSERT_NE(stream, nullptr);
  int evaluated = 0;
  kvllite_g_log_level.store(0u);
  KVL_LOGS("gated %d\n", ++evaluated);  // gate shut: neither print nor copy
  kvllite_dbg_streams_install(nullptr, nullptr, stream);
  KVL_LOGS("gated %d\n", ++evaluated);
  kvllite_g_log_level.store(KVLLITE_LOG_LEVEL_GATE);
  KVL_LOG("value %d of %s\n", ++evaluated, "two");
  KVL_LOG_ALWAYS("plain line\n");
  aeutil_g_log_level.store(1u);
  const int aeu_line = __LINE__; AEU_LOGS("utility %u\n", 7u);
  kvllite_dbg_streams_install(nullptr, nullptr, nullptr);
  KVL_LOG("after %d\n", ++evaluated);
  std::fclose(stream);
  const std::string copied(text, len);
  std::free(text);

  // The arguments are evaluated once per line, copy or not.
  EXPECT_EQ(evaluated, 2);
  EXPECT_EQ(copied, "value 1 of two\nplain line\n[TestBody][" + std::to_string(aeu_line) + "] utility 7\n");
  std::string printed;
  for (const kvltest::Line& l : kvltest::lines()) printed += l.text;
  EXPECT_EQ(printed, copied + "after 2\n");
}

// The log layer holds the stream the embedding program's installer hands it:
// the debug-stream installer and the layer's own see one word, and a reset
// empties it, so a test that left a stream behind cannot write into the next.
TEST_F(Log, LogStreamIsOneWordThatResetEmpties) {
  char* text = nullptr;
  size_t len = 0;
  std::FILE* stream = open_memstream(&text, &len);
  ASSERT_NE(stream, nullptr);
  kvllite_dbg_streams_install(nullptr, nullptr, stream);
  EXPECT_EQ(kvllite_log_copy_stream(), stream);
  EXPECT_EQ(kvllite_dbg_log_stream(), stream);
  KVL_LOG_ALWAYS("one\n");
  kvllite_log_reset();
  EXPECT_FALSE(kvllite_log_copy_on());
  EXPECT_EQ(kvllite_dbg_log_stream(), nullptr);
  KVL_LOG_ALWAYS("two\n");
  kvllite_log_copy_install(stream);
  EXPECT_EQ(kvllite_dbg_log_stream(), stream);
  KVL_LOG_ALWAYS("three\n");
  kvllite_log_copy_install(nullptr);
  std::fclose(stream);
  EXPECT_EQ(std::string(text, len), "one\nthree\n");
  std::free(text);
}

// A camera may print while the embedding program installs or empties the
// stream: every copied line arrives whole (the TSan run checks the word).
TEST_F(Log, LogStreamSwappedWhileAnotherThreadPrints) {
  char* text = nullptr;
  size_t len = 0;
  std::FILE* stream = open_memstream(&text, &len);
  ASSERT_NE(stream, nullptr);
  constexpr int kRounds = 2000;
  std::thread printer([] {
    for (int i = 0; i < kRounds; ++i) KVL_LOG_ALWAYS("line\n");
  });
  for (int i = 0; i < kRounds; ++i) kvllite_log_copy_install((i & 1) == 0 ? stream : nullptr);
  printer.join();
  kvllite_log_copy_install(nullptr);
  std::fclose(stream);
  const std::string copied(text, len);
  std::free(text);
  EXPECT_EQ(copied.size() % 5u, 0u);
  for (size_t at = 0; at < copied.size(); at += 5u) ASSERT_EQ(copied.compare(at, 5u, "line\n"), 0) << at;
}

}  // namespace
