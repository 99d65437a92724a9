/*
 * Tests how the configuration record is filled from system properties: which names are read and in
 * what order, where each value lands, the defaults per platform, and how text becomes a number.
 * Most tests put values in a fake property store, run kvllite_read_properties on a fresh Record
 * and compare the record's words and the global log levels. The log state and the property stores
 * are process-wide, so the fixture resets them around each test, and tests that loop over cases
 * clear the properties again for every case.
 */
#include "platform/config.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/cmn.h"
#include "platform/log.h"
#include "standin_android.h"
#include "support/log_capture.h"

namespace {

// A common block with its own property record, read through the test reader unless a test replaces
// get_prop. The block keeps a pointer to info, so a Record has to stay where it was built.
struct Record {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  kvllite_prop_info_t info{};

  Record() {
    // The zeroing has to come before the two assignments, or it would wipe them.
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    cmn->get_prop = kvltest::test_get_prop;
    cmn->m_kvllite_prop_info = &info;
  }
};

// Reads the record as an array of 32-bit words, so tests can check positions as well as field
// names: word 20 starts at byte 80. memcpy avoids reading a field through a pointer of another
// type.
int32_t word(const kvllite_prop_info_t& info, int w) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(&info) + 4 * w, sizeof v);
  return v;
}

// Gives all 38 words one marker value, so a word that a read leaves alone can be told from one it
// sets to a default.
void fill_words(kvllite_prop_info_t& info, int32_t v) {
  for (int w = 0; w < 38; ++w) std::memcpy(reinterpret_cast<char*>(&info) + 4 * w, &v, sizeof v);
}

// Starts each test with no properties, no captured lines and a capturing print function, and
// leaves the same clean state behind for other tests in the process.
class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvltest::clear_lines();
    kvltest::clear_props();
    kvllite_log_install_print(kvltest::capture_print);
  }
  void TearDown() override {
    kvllite_log_reset();
    kvltest::clear_props();
    kvltest::clear_lines();
    // This store is separate from the one behind test_get_prop, so clear_props isn't relied on to
    // empty it.
    standin_property_clear();
  }
};

// Comparing the whole list catches a missing, extra or swapped read. The buf.dump name stands in
// it twice because two words are filled from it, each with its own lookup.
TEST_F(Config, FullReadVisitsEveryPropertyInOrder) {
  const std::vector<std::string> want = {
      "vendor.debug.kvl.perframe_prop.enable",      // 1
      "vendor.autotesttool.enable",                 // 2
      "vendor.debug.ae_mgr.preview.update",         // 3
      "vendor.debug.camera.pipemgr.bufdump",        // 4
      "vendor.autover_luma.enable",                 // 5
      "vendor.debug.kvl2.hwgtm",                    // 6
      "vendor.debug.kvl2.hwbce",                    // 7
      "vendor.debug.kvl.delay.data.malloc",         // 8
      "vendor.debug.kvl.log.level",                 // 9
      "vendor.debug.tone.log.enable",               // 10
      "persist.vendor.zov.camera.log_level",        // 11
      "vendor.debug.kvl.cache.disable",             // 12
      "vendor.debug.kvl.log.block",                 // 13
      "vendor.debug.kvl.curve.lock.mode",           // 14
      "vendor.debug.kvl.curve.global.mode",         // 15
      "vendor.debug.kvl.fd.dbg.enable",             // 16
      "vendor.debug.kvl.fd.non_smooth",             // 17
      "vendor.debug.kvl.kc.enable",                 // 18
      "vendor.debug.kvl.curve.gtm.linear.mode",     // 19
      "vendor.debug.kvl.aitone.enable",             // 20
      "vendor.debug.kvl.dbg.txt.bce.serial",        // 21
      "vendor.debug.kvl2.lock.ae.face.info",        // 22
      "vendor.debug.kvl.sync.enable",               // 23
      "vendor.debug.kvl.aefusionbase",              // 24
      "vendor.debug.kvl.buf.enable",                // 25
      "vendor.debug.kvl.buf.dump",                  // 26
      "vendor.debug.kvl.buf.dump",                  // 27
      "vendor.debug.kvl.dbg.dump.before.delete",    // 28
      "vendor.debug.kvl.dump.level",                // 29
      "vendor.debug.kvl.dbg.dump.level",            // 30
      "vendor.debug.kvl.buf.size",                  // 31
      "vendor.debug.kvl.buf.dump.keyframe.level",   // 32
      "vendor.debug.kvl.buf.dump.keyframe.period",  // 33
      "vendor.debug.kvl.dbg.dump.dbaction",         // 34
      "vendor.debug.camera.dbginfo",                // 35
      "vendor.debug.tone.autodispatch.level",       // 36
  };
  Record r;
  kvllite_read_properties(&r.cmn->get_prop, &r.info, 1u, KVLLITE_PLATFORM_V5);
  EXPECT_EQ(kvltest::props_read(), want);
}

// Each property lands in its own word: give every property a distinct value.
TEST_F(Config, EachPropertyFillsItsWord) {
  // Words 28 to 30 have no row. The second buffer-dump switch and the two file-written flags are
  // checked by field name after the loop.
  struct Row {
    const char* name;
    int word;
  };
  const Row rows[] = {
      {"vendor.debug.kvl.perframe_prop.enable", 0}, {"vendor.debug.kvl.log.level", 1},
      {"vendor.autotesttool.enable", 2},            {"vendor.debug.kvl.dump.level", 3},
      {"vendor.debug.kvl.curve.lock.mode", 4},      {"vendor.debug.kvl.curve.global.mode", 5},
      {"vendor.debug.ae_mgr.preview.update", 6},    {"vendor.debug.kvl.fd.dbg.enable", 7},
      {"vendor.debug.kvl.kc.enable", 8},            {"vendor.debug.kvl.curve.gtm.linear.mode", 9},
      {"vendor.debug.kvl.dbg.txt.bce.serial", 10},  {"vendor.debug.kvl2.lock.ae.face.info", 11},
      {"vendor.debug.kvl.sync.enable", 12},         {"vendor.debug.kvl.aefusionbase", 13},
      {"vendor.debug.kvl.log.block", 14},           {"vendor.debug.kvl.fd.non_smooth", 15},
      {"vendor.debug.kvl.buf.enable", 16},          {"vendor.debug.camera.pipemgr.bufdump", 17},
      {"vendor.debug.kvl.dbg.dump.level", 18},      {"vendor.debug.kvl.dbg.dump.before.delete", 19},
      {"vendor.debug.kvl.buf.size", 20},            {"vendor.debug.kvl.aitone.enable", 21},
      {"vendor.debug.kvl.delay.data.malloc", 22},   {"vendor.debug.kvl2.hwgtm", 23},
      {"vendor.debug.kvl2.hwbce", 24},              {"vendor.debug.kvl.dbg.dump.dbaction", 25},
      {"vendor.debug.kvl.cache.disable", 26},       {"vendor.debug.kvl.buf.dump", 27},
      {"vendor.autover_luma.enable", 31},           {"vendor.debug.tone.log.enable", 32},
      {"vendor.debug.camera.dbginfo", 33},          {"vendor.debug.tone.autodispatch.level", 34},
      {"persist.vendor.zov.camera.log_level", 35},  {"vendor.debug.kvl.buf.dump.keyframe.level", 36},
      {"vendor.debug.kvl.buf.dump.keyframe.period", 37},
  };
  // The value tells the word: the log level is word 1 and gets 101. The dump levels become 103 and
  // 118, so the rule that raises a level of 1 on this platform doesn't touch them.
  for (const Row& row : rows) kvltest::set_prop(row.name, std::to_string(100 + row.word));
  Record r;
  r.info.kvl_file_written = 1;  // set by the dump-file writer, kept across reads
  r.info.aitm_file_written = 1;
  // perframe reads 100, not 1: only force 1 makes this a full read.
  kvllite_read_properties(&r.cmn->get_prop, &r.info, 1u, KVLLITE_PLATFORM_V7);
  for (const Row& row : rows) EXPECT_EQ(word(r.info, row.word), 100 + row.word) << row.name;
  EXPECT_EQ(r.info.buf_dump_aitm, 127) << "both ring switches come from one property";
  EXPECT_EQ(r.info.kvl_file_written, 1);
  EXPECT_EQ(r.info.aitm_file_written, 1);
  // Both log channels take their level from the one log-level property, 100 + 1 here.
  EXPECT_EQ(kvllite_g_log_level.load(), 101u);
  EXPECT_EQ(aeutil_g_log_level.load(), 101u);
}

// Unset properties: fixed defaults, and the platform table for the dump words
// and the delayed allocation; 802 and above lift level 1 after the read.
TEST_F(Config, DefaultsByPlatform) {
  struct Case {
    uint32_t platform;
    int32_t dump_level, dbg_dump_level, buf_size, delay_malloc;
  };
  // The pairs 799/800 and 801/802 sit on either side of the table's steps. 801 still gets the
  // values of 800, and 900 gets those of 802.
  const Case cases[] = {
      {0u, 2, 2, 300, 0},       {799u, 2, 2, 300, 0},     {800u, 1, 1, 2250, 2},
      {801u, 1, 1, 2250, 2},    {802u, 2, 3, 2000, 2},    {900u, 2, 3, 2000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    Record r;
    // 77 isn't a default of any word, so words 29 and 30, expected to be 77 below, prove that the
    // read skips them.
    fill_words(r.info, 77);
    kvllite_read_properties(&r.cmn->get_prop, &r.info, 1u, c.platform);
    const int32_t want[38] = {
        0, 0, 0, c.dump_level, 0, 0, 0, 0, 1, 0,                 // 0..9
        0, 0, 0, 0, 0, 0, 0, 0, c.dbg_dump_level, 0,             // 10..19
        c.buf_size, 1, c.delay_malloc, 1, 1, -1, 0, 0, 0, 77,    // 20..29
        77, 0, 0, 1, 0, -1, 2, 120,                              // 30..37
    };
    for (int w = 0; w < 38; ++w) EXPECT_EQ(word(r.info, w), want[w]) << "word " << w;
  }
}

// From 802 on, a 1 becomes 2 for the dump level but 3 for the debug dump level. Other values pass
// unchanged, including 0, which is below the raised level, and the raise applies to values set by
// property as well as to defaults.
TEST_F(Config, DumpLevelOneIsRaisedFrom802) {
  struct Case {
    uint32_t platform;
    const char* dump;
    const char* dbg;
    int32_t want_dump, want_dbg;
  };
  const Case cases[] = {
      {800u, "1", "1", 1, 1}, {801u, "1", "1", 1, 1}, {802u, "1", "1", 2, 3},
      {900u, "1", "1", 2, 3}, {802u, "0", "2", 0, 2}, {802u, "3", "4", 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.platform << " " << c.dump << "/" << c.dbg);
    kvltest::clear_props();
    kvltest::set_prop("vendor.debug.kvl.dump.level", c.dump);
    kvltest::set_prop("vendor.debug.kvl.dbg.dump.level", c.dbg);
    Record r;
    kvllite_read_properties(&r.cmn->get_prop, &r.info, 1u, c.platform);
    EXPECT_EQ(r.info.dump_level, c.want_dump);
    EXPECT_EQ(r.info.dbg_dump_level, c.want_dbg);
  }
}

// A per-frame read without the per-frame switch changes word 0 and nothing else.
TEST_F(Config, PerFrameReadStopsUnlessAsked) {
  // A full read needs force to be exactly 1 or the switch to read exactly 1; a 2 in either place
  // is not enough. Force 1 wins over a switch that is set to 0.
  struct Case {
    uint32_t force;
    const char* perframe;  // nullptr: unset
    bool full;
  };
  const Case cases[] = {
      {0u, nullptr, false}, {0u, "0", false}, {0u, "2", false}, {2u, nullptr, false},
      {0u, "1", true},      {1u, nullptr, true}, {1u, "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "force " << c.force << " perframe " << (c.perframe ? c.perframe : "unset"));
    // The global levels keep what the last full read stored. Without this reset, a short read
    // could appear to have changed them.
    kvllite_log_reset();
    kvltest::clear_props();
    if (c.perframe) kvltest::set_prop("vendor.debug.kvl.perframe_prop.enable", c.perframe);
    // These two are set in the short cases too, so a read that went on too far would change the
    // log level or the automated-test flag.
    kvltest::set_prop("vendor.debug.kvl.log.level", "1");
    kvltest::set_prop("vendor.autotesttool.enable", "1");
    Record r;
    fill_words(r.info, 77);
    kvllite_read_properties(&r.cmn->get_prop, &r.info, c.force, KVLLITE_PLATFORM_V6);
    // Word 0 is written even when the read stops there: unset gives 0, and "2" is stored as 2
    // although it doesn't ask for a full read.
    const int32_t want0 = c.perframe ? std::stoi(c.perframe) : 0;
    EXPECT_EQ(r.info.perframe_prop_enable, want0);
    if (c.full) {
      EXPECT_EQ(kvltest::props_read().size(), 36u);
      EXPECT_EQ(r.info.log_level, 1);
      EXPECT_EQ(kvllite_g_log_level.load(), 1u);
      EXPECT_EQ(kvllite_g_log_plu.load(), 1u);
    } else {
      // The single lookup is the per-frame switch itself. The other 37 words must still hold the
      // marker.
      EXPECT_EQ(kvltest::props_read().size(), 1u);
      for (int w = 1; w < 38; ++w) EXPECT_EQ(word(r.info, w), 77) << "word " << w;
      EXPECT_EQ(kvllite_g_log_level.load(), KVLLITE_LOG_LEVEL_GATE);
      EXPECT_EQ(aeutil_g_log_level.load(), 0u);
      EXPECT_EQ(kvllite_g_log_plu.load(), 0u);
    }
  }
}

// The flag is 1 as soon as either property parses to something other than 0, so "-1" and "5" count
// as on. "abc" parses to 0 and leaves it off.
TEST_F(Config, AutomatedTestFlag) {
  struct Case {
    const char* autotest;
    const char* luma;
    uint32_t want;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0u}, {"0", "0", 0u}, {"1", nullptr, 1u},
      {nullptr, "5", 1u},     {"-1", "0", 1u}, {"abc", "0", 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.autotest ? c.autotest : "unset") << "/" << (c.luma ? c.luma : "unset"));
    kvltest::clear_props();
    kvllite_g_log_plu.store(1u);  // a previous read's value is replaced
    if (c.autotest) kvltest::set_prop("vendor.autotesttool.enable", c.autotest);
    if (c.luma) kvltest::set_prop("vendor.autover_luma.enable", c.luma);
    Record r;
    kvllite_read_properties(&r.cmn->get_prop, &r.info, 1u, KVLLITE_PLATFORM_V5);
    EXPECT_EQ(kvllite_g_log_plu.load(), c.want);
  }
}

// The default is used for an unset or empty property only. Otherwise the parse takes one optional
// minus and then digits up to the first other character: "12ab" gives 12, while " 5" and "+5" stop
// at once and give 0. Large values keep their low 32 bits: 4294967301 is 2^32 + 5 and gives 5.
TEST_F(Config, ParseRule) {
  struct Case {
    const char* text;  // nullptr: unset
    int32_t def;
    int32_t want;
  };
  const Case cases[] = {
      {nullptr, 7, 7},
      {nullptr, -1, -1},
      {"", 7, 7},
      {" 5", 7, 0},
      {"12ab", 7, 12},
      {"-3", 7, -3},
      {"-", 7, 0},
      {"--5", 7, 0},
      {"+5", 7, 0},
      {"0x10", 7, 0},
      {"abc", 7, 0},
      {"007", 7, 7},
      {"-0", 7, 0},
      {"2147483647", 0, INT32_MAX},
      {"-2147483648", 0, INT32_MIN},
      {"2147483648", 0, INT32_MIN},  // 32-bit wrap
      {"4294967295", 0, -1},
      {"4294967296", 0, 0},
      {"4294967301", 0, 5},
      {"-4294967297", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "unset");
    kvltest::clear_props();
    if (c.text) kvltest::set_prop("vendor.test.value", c.text);
    Record r;
    EXPECT_EQ(kvllite_property_get_int(&r.cmn->get_prop, "vendor.test.value", c.def), c.want);
  }
}

// Host callbacks that misbehave: write nothing, or fill the whole buffer
// without a terminator.
std::string g_seen;
// Saves what the buffer held on entry and leaves it as it was, so the test can see what the reader
// prepared.
int cb_write_nothing(const char*, char* value) {
  g_seen.assign(value);
  return 0;
}
// Puts the only digit that matters in the last byte. A parse that stops one character early would
// give 0 instead of 7.
int cb_zeros_then_7(const char*, char* value) {
  std::memset(value, '0', KVLLITE_PROP_VALUE_MAX);
  value[KVLLITE_PROP_VALUE_MAX - 1] = '7';
  return KVLLITE_PROP_VALUE_MAX;
}
// Fills every byte with a digit and writes no terminator, so only the buffer's size can end the
// parse.
int cb_all_nines(const char*, char* value) {
  std::memset(value, '9', KVLLITE_PROP_VALUE_MAX);
  return KVLLITE_PROP_VALUE_MAX;
}

TEST_F(Config, HostCallbackEdges) {
  Record r;
  r.cmn->get_prop = cb_write_nothing;
  // The reader is passed as the address of the get_prop field, so the callback assigned just above
  // is the one that gets called.
  EXPECT_EQ(kvllite_property_get_int(&r.cmn->get_prop, "p", -25), -25);
  EXPECT_EQ(g_seen, "-25") << "the buffer is pre-filled with the default";
  EXPECT_EQ(kvllite_property_get_int(&r.cmn->get_prop, "p", 0), 0);
  EXPECT_EQ(g_seen, "0");

  // All 92 characters are digits: the parse ends at the buffer's end.
  r.cmn->get_prop = cb_zeros_then_7;
  EXPECT_EQ(kvllite_property_get_int(&r.cmn->get_prop, "p", 1), 7);
  r.cmn->get_prop = cb_all_nines;
  // 92 nines are 10^92 - 1, and 2^32 divides 10^92: the wrapped value is -1.
  EXPECT_EQ(kvllite_property_get_int(&r.cmn->get_prop, "p", 1), -1);
}

// A record without its own reader, or no record, reads through table slot 2.
TEST_F(Config, EmptyRecordReaderUsesTableSlot2) {
  ASSERT_EQ(standin_property_set("vendor.test.slot2", "42"), 0);
  Record r;
  r.cmn->get_prop = nullptr;
  EXPECT_EQ(kvllite_property_get_int(&r.cmn->get_prop, "vendor.test.slot2", 3), 42);
  // A null address is handled like a field that holds null.
  EXPECT_EQ(kvllite_property_get_int(nullptr, "vendor.test.slot2", 3), 42);
  EXPECT_EQ(kvllite_property_get_int(&r.cmn->get_prop, "vendor.test.unset", 3), 3);
  // The test reader has no such property, so the answer is the default 3 and not the 42 that is
  // still in the other store.
  r.cmn->get_prop = kvltest::test_get_prop;
  EXPECT_EQ(kvllite_property_get_int(&r.cmn->get_prop, "vendor.test.slot2", 3), 3) << "the record's reader wins";
}

// The reader is looked up again for every property: a reader replaced during
// a read is used from the next property on.
kvllite_cmn_t* g_swap_cmn = nullptr;
int cb_five(const char*, char* value) {
  std::snprintf(value, KVLLITE_PROP_VALUE_MAX, "5");
  return 1;
}
// Replaces the reader from inside the first lookup, yet still answers that lookup through the test
// reader. A read that copied the function pointer at its start would never reach cb_five.
int cb_swap_after_first(const char* name, char* value) {
  g_swap_cmn->get_prop = cb_five;
  return kvltest::test_get_prop(name, value);
}

TEST_F(Config, ReaderLookedUpPerProperty) {
  Record r;
  g_swap_cmn = r.cmn.get();
  r.cmn->get_prop = cb_swap_after_first;
  // Force 1 is needed here: the first property is unset and reads 0, which would otherwise end the
  // read before the new reader is used.
  kvllite_read_properties(&r.cmn->get_prop, &r.info, 1u, KVLLITE_PLATFORM_V6);
  EXPECT_EQ(r.info.perframe_prop_enable, 0);  // first property, old reader
  EXPECT_EQ(r.info.autotesttool_enable, 5);
  EXPECT_EQ(r.info.buf_keyframe_period, 5);
  // The Record dies with this test, so the global must not keep its address.
  g_swap_cmn = nullptr;
}

// The revision has to agree in three places: the string, the number and the constant. Changing one
// means changing the others and the literals here.
TEST_F(Config, RevisionAndBuildStamp) {
  EXPECT_STREQ(kvllite_get_revision_string(), "$Rev: 14371 $");
  EXPECT_EQ(kvllite_get_revision(), 14371u);
  EXPECT_EQ(kvllite_get_revision(), KVLLITE_REVISION);
  // yymmddhh of the build.
  const uint32_t stamp = kvllite_get_build_stamp();
  // Takes the stamp apart from the right, two decimal digits at a time: hour, day, month. What
  // remains is the year, limited to two digits by the upper bound below.
  const uint32_t hh = stamp % 100u, dd = stamp / 100u % 100u, mm = stamp / 10000u % 100u;
  EXPECT_GT(stamp, 0u);
  EXPECT_LT(stamp, 100000000u);
  EXPECT_LE(hh, 23u);
  EXPECT_GE(dd, 1u);
  EXPECT_LE(dd, 31u);
  EXPECT_GE(mm, 1u);
  EXPECT_LE(mm, 12u);
}

// The match is exact: case, spaces and extra characters all count, so "V6", "v6 " and "v66" are
// unknown. Unknown, empty and null text gives 800, the same code as "v5".
TEST_F(Config, PlatformCodes) {
  struct Case {
    const char* text;
    uint32_t want;
  };
  const Case cases[] = {
      {"v5", 800u}, {"v6", 802u}, {"v7", 900u}, {"V6", 800u}, {"v6 ", 800u}, {" v6", 800u},
      {"v", 800u},  {"v8", 800u}, {"", 800u},   {"v66", 800u}, {nullptr, 800u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kvllite_platform_version(c.text), c.want) << (c.text ? c.text : "null");
  }
}

// Two cameras re-read their configuration while each logs on both channels:
// the level words and the automated-test flag are written by one thread and
// read by the other (the sanitizer build checks that this is race-free).
TEST_F(Config, ConcurrentReadsWhileLogging) {
  // Both properties are set before the threads start, so the threads themselves don't change the
  // store. 65535 has its low 16 bits all set.
  kvltest::set_prop("vendor.debug.kvl.log.level", "65535");
  kvltest::set_prop("vendor.autover_luma.enable", "1");
  constexpr int kRounds = 200;
  // Each thread works on its own Record, which leaves the global log state as what they share.
  auto camera = [](kvllite_print_fn fn) {
    const auto r = std::make_unique<Record>();
    for (int i = 0; i < kRounds; ++i) {
      // The two threads keep replacing each other's print function, so a line may go out through
      // either one. The test therefore counts lines in total and not per thread.
      kvllite_log_install_print(fn);
      kvllite_read_properties(&r->cmn->get_prop, &r->info, 1u, KVLLITE_PLATFORM_V6);
      KVL_LOG("tone %d\n", i);
      AEU_LOGS("util %d\n", i);
    }
  };
  std::thread a(camera, kvltest::capture_print);
  std::thread b(camera, kvltest::capture_info_print);
  // The levels and line counts are final only after both threads have ended.
  a.join();
  b.join();
  EXPECT_EQ(kvllite_g_log_level.load(), 65535u);
  EXPECT_EQ(aeutil_g_log_level.load(), 65535u);
  EXPECT_EQ(kvllite_g_log_plu.load(), 1u);
  // Each thread logs only after its own read, and both reads give the same
  // level: every line of both channels is printed.
  EXPECT_EQ(kvltest::count_lines("tone "), 2 * kRounds);
  // Two threads with 200 rounds each make 400 lines per channel.
  EXPECT_EQ(kvltest::count_lines("util "), 2 * kRounds);
}

}  // namespace
