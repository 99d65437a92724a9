// Older-family blocks through their exported calls, inspected from inside:
// init, the calc bookkeeping and uninit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/cmn.h"
#include "frame/if3_blocks.h"
#include "frame/override_file.h"
#include "frame/tuning_defaults.h"
#include "kvl_lite_if3.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

// A nonzero fill, so that a field init leaves alone differs from zeroed memory and a pointer left
// alone is not null.
constexpr unsigned char kPoison = 0xA5;

// Exists for its address. It differs from the capture functions, so
// PrintfTableTakesSlotsZeroFourFive can tell slot 5 from slot 4.
int mirror5_print(int32_t, const char*, const char*, ...) { return 0; }

// A block allocated the way a host does: the reported size and alignment.
template <typename Block>
struct HostBlock {
  // Starts the block out poisoned, so init has to write whatever a test reads back and cannot lean
  // on zeroed memory.
  explicit HostBlock(uint32_t (*size_query)(kvllite_alloc_size_t*)) {
    kvllite_alloc_size_t sz{};
    EXPECT_EQ(size_query(&sz), 0u);
    size = sz.size;
    alignment = sz.alignment;
    mem = ::operator new(size, std::align_val_t{alignment});
    std::memset(mem, kPoison, size);
  }
  // Frees the block's memory and nothing else. A test that puts a dump buffer in the block must
  // call uninit itself; in return, a block that has not been initialised can go out of scope
  // without its contents being read.
  ~HostBlock() { ::operator delete(mem, std::align_val_t{alignment}); }
  Block* get() { return static_cast<Block*>(mem); }
  Block* operator->() { return get(); }
  // A copy of the whole block, padding and stored addresses included. Two copies can therefore be
  // compared just when they come from the same block.
  std::vector<unsigned char> bytes() const {
    const auto* p = static_cast<const unsigned char*>(mem);
    return {p, p + size};
  }
  void* mem = nullptr;
  size_t size = 0;
  size_t alignment = 1;
};

// Holds a complete init argument that tests alter before they call init. Its callbacks lead into
// the capture helpers, and the log and property state shared by the process is reset before and
// after a test.
class If3InitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvltest::clear_lines();
    kvltest::clear_props();
    kvltest::set_prop("vendor.debug.kvl.log.level", "65535");  // keep gated lines visible after the config read
    tuning_words_.assign(KVLLITE_IF3_TUNING_WORDS, 0);
    // Gives the tuning words rising values from 1000, so a translated word can be traced to its
    // source: word 0 arrives as 1000, where the defaults hold 0.
    for (size_t i = 0; i < tuning_words_.size(); ++i) tuning_words_[i] = 1000 + static_cast<int32_t>(i);
    in_ = {};
    in_.cam_id = 2;
    in_.cam_type = 1;
    in_.raw_type = 0;
    in_.cam_view = 4;
    in_.platform = "v5";
    in_.print = kvltest::capture_msg_print;
    in_.print_logE = kvltest::capture_msg_print;
    in_.print_logPLU = kvltest::capture_msg_print;
    in_.get_prop = kvltest::test_get_prop;
    in_.set_prop = kvltest::test_set_prop;
    // Stores a pointer to the fixture's words, which therefore must not be resized from here on.
    // The 31 is the parameter id that reappears in the common record.
    in_.tuning = {tuning_words_.data(), KVLLITE_IF3_TUNING_WORDS, 31};
  }
  void TearDown() override {
    kvltest::clear_props();
    kvllite_log_reset();
  }

  // Builds the least a calc accepts: tuning, request number, raw type and two pipes that are not
  // null.
  static kvllite_if3_kvl_in_t kvl_input(const kvllite_if3_tuning_in_t& tuning, int32_t req, int32_t raw_type) {
    // Static because the returned input keeps a pointer to these words after the function has
    // ended. The zeros are enough for tests that look at bookkeeping and not at results.
    static const uint32_t pipe_words[16] = {};
    kvllite_if3_kvl_in_t in{};
    in.tuning = tuning;
    in.flow.req_num = req;
    in.flow.raw_type = raw_type;
    in.ae_pipe = {pipe_words, sizeof(pipe_words), 0};
    in.ltm_pipe = {pipe_words, sizeof(pipe_words), 0};
    return in;
  }

  std::vector<int32_t> tuning_words_;
  kvllite_if3_init_in_t in_{};
};

// Memory that held anything before init comes out exactly as zeroed memory
// does (same block, so the addresses inside agree).
TEST_F(If3InitTest, PoisonedBlockInitsLikeAZeroedOne) {
  {
    HostBlock<kvllite_if3_kvls_data_t> b(kvl_lite_GetAllocateSizeKVLS);
    std::memset(b.mem, 0, b.size);
    ASSERT_EQ(kvl_lite_InitKVLS(b.get(), &in_), 0u);
    const auto zeroed = b.bytes();
    // Poisons the same block again and repeats the init without an uninit in between. Nothing
    // leaks, because an init by itself leaves no dump buffer behind.
    std::memset(b.mem, kPoison, b.size);
    ASSERT_EQ(kvl_lite_InitKVLS(b.get(), &in_), 0u);
    EXPECT_TRUE(zeroed == b.bytes()) << "KVLS";
  }
  {
    HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL);
    std::memset(b.mem, 0, b.size);
    ASSERT_EQ(kvl_lite_InitKVL(b.get(), &in_), 0u);
    const auto zeroed = b.bytes();
    std::memset(b.mem, kPoison, b.size);
    ASSERT_EQ(kvl_lite_InitKVL(b.get(), &in_), 0u);
    EXPECT_TRUE(zeroed == b.bytes()) << "KVL";
    EXPECT_EQ(b->dump_buff.size, 0);
    // Uninit frees whatever this pointer holds, so init must clear it. A leftover 0xA5 pattern
    // would be handed to the release.
    EXPECT_EQ(b->dump_buff.buf, nullptr);
    EXPECT_EQ(b->cmn.m_chip_id, 0u);
    EXPECT_EQ(b->cmn.is_kvl_f0_only, 0u);
    EXPECT_EQ(b->prop_info.kvl_file_written, 0);
  }
  {
    HostBlock<kvllite_if3_tcy_data_t> b(kvl_lite_GetAllocateSizeTCY);
    std::memset(b.mem, 0, b.size);
    // The KVLS and KVL rounds used raw type 0. Type 1 here makes the other parameter set the
    // selected one, so that path is compared too.
    in_.raw_type = 1;
    ASSERT_EQ(kvl_lite_InitTCY(b.get(), &in_), 0u);
    const auto zeroed = b.bytes();
    std::memset(b.mem, kPoison, b.size);
    ASSERT_EQ(kvl_lite_InitTCY(b.get(), &in_), 0u);
    EXPECT_TRUE(zeroed == b.bytes()) << "TCY";
  }
}

TEST_F(If3InitTest, CommonRecordAfterInit) {
  HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL);
  ASSERT_EQ(kvl_lite_InitKVL(b.get(), &in_), 0u);
  const kvllite_cmn_t& c = b->cmn;
  // The common record starts 16 bytes in, behind the dump descriptor. These are the same 16 bytes
  // that the KVL and TCY sizes add in SizeIsTheSumOfTheRegions.
  EXPECT_EQ(reinterpret_cast<const char*>(&c) - static_cast<const char*>(b.mem), 16);
  EXPECT_EQ(b->p_cmn, &b->cmn);
  EXPECT_EQ(c.m_kvllite_prop_info, &b->prop_info);
  EXPECT_EQ(c.cam_id, 2u);
  EXPECT_EQ(c.user_id, 0u);
  EXPECT_EQ(c.m_inst_idx, 0u);
  EXPECT_EQ(c.mw_req_num, ~uint64_t{0});
  EXPECT_EQ(c.cam_type, 1u);
  EXPECT_EQ(c.cam_view, 4u);
  EXPECT_EQ(c.p_tmp_param, &kvllite_tmp_param_default);
  // This is the param_id of the tuning argument, taken over by the translation during init.
  EXPECT_EQ(c.tone_groupkvllite_ParamID, 31);
  EXPECT_EQ(c.cb_ver, KVLLITE_REVISION);
  EXPECT_EQ(c.m_build_stamp, kvllite_get_build_stamp());
  EXPECT_EQ(c.print, kvltest::capture_msg_print);
  EXPECT_EQ(c.print_copy, kvltest::capture_msg_print);
  EXPECT_EQ(c.get_prop, kvltest::test_get_prop);
  EXPECT_EQ(c.set_prop, kvltest::test_set_prop);
  EXPECT_EQ(c.log_fn[0], kvltest::capture_print);
  // Compared with the live table entry and not with a fixed function, as this test does not
  // install anything in that slot.
  EXPECT_EQ(c.log_fn[3], kvllite_platform_cb_table.print_mirror5.load());
  // Pointers at set 0, which holds the translation.
  EXPECT_EQ(c.p_common_param, &b->sets.common[0]);
  EXPECT_EQ(c.p_param_using_gmanvram, &b->sets.gma[0].gmanvram);
  // The first tuning word of the fixture, which shows that the caller's words reached set 0 and
  // not just that the pointers lead there.
  EXPECT_EQ(b->sets.groups[0].flow.w[0], 1000);
  // Both controllers bound to the record and waiting in flow 4.
  for (const kvllite_v3_controller_t& ctrl : b->ctrl) {
    EXPECT_EQ(ctrl.p_cmn, &b->cmn);
    EXPECT_EQ(ctrl.flow.flow_enum, 4u);
  }
  EXPECT_TRUE(kvltest::has_line("[kvllite_do_init_kvl_v3][2][0]["));
  EXPECT_TRUE(kvltest::has_line("platform v5 cam_type 1 raw_type 0 cam_view 4\n\n"));
  EXPECT_TRUE(kvltest::has_line("[init_hw_related_setting]"));
}

// The size query reports the regions of the kind laid end to end: two
// parameter sets of ten groups, the 38-word configuration record and the
// pointer to the common record, plus the common record, the descriptor and
// the controllers or the statistics work area.
TEST_F(If3InitTest, SizeIsTheSumOfTheRegions) {
  // The group sizes are written as numbers on purpose: with sizeof, a group that changed size
  // would change the expectation along with it. One set is 77740 bytes, so two are 155480, a
  // multiple of 8 that needs no padding before an 8-byte aligned region.
  constexpr size_t kSetBytes = 36380 + 4676 + 580 + 116 + 1152 + 248 + 5836 + 2740 + 312 + 25700;
  // The part common to the three kinds. The 38 words of configuration add 152 bytes.
  constexpr size_t kShared = sizeof(kvllite_cmn_t) + 2 * kSetBytes + 38 * 4 + sizeof(void*);
  struct Case {
    const char* kind;
    uint32_t (*query)(kvllite_alloc_size_t*);
    size_t size;
  };
  const Case cases[] = {
      {"KVLS", kvl_lite_GetAllocateSizeKVLS, kShared + sizeof(kvllite_if3_kvls_work_t)},
      {"KVL", kvl_lite_GetAllocateSizeKVL, 16 + kShared + 2 * sizeof(kvllite_v3_controller_t)},
      {"TCY", kvl_lite_GetAllocateSizeTCY, 16 + kShared + 2 * sizeof(kvllite_v3_controller_t)},
  };
  for (const Case& c : cases) {
    // Starts at values that are both wrong, so a query that returned 0 without filling in a field
    // would be caught.
    kvllite_alloc_size_t sz{1, 1};
    ASSERT_EQ(c.query(&sz), 0u) << c.kind;
    EXPECT_EQ(sz.size, c.size) << c.kind;
    EXPECT_EQ(sz.alignment, 8u) << c.kind;
  }
}

// Entries 0 and 1 of the record's printf table take slot 0 of the
// process-wide table, entries 2 and 3 slots 4 and 5; the table itself stays.
TEST_F(If3InitTest, PrintfTableTakesSlotsZeroFourFive) {
  // These have to be in place before the init, which copies the entries into the record. Slot 0
  // already holds the capture function from SetUp. Slots 4 and 5 get two different functions, so a
  // swap of the last two entries would show.
  kvllite_platform_cb_table.info_print.store(kvltest::capture_info_print);
  kvllite_platform_cb_table.print_mirror4.store(kvltest::capture_info_print);
  kvllite_platform_cb_table.print_mirror5.store(mirror5_print);
  HostBlock<kvllite_if3_tcy_data_t> b(kvl_lite_GetAllocateSizeTCY);
  ASSERT_EQ(kvl_lite_InitTCY(b.get(), &in_), 0u);
  EXPECT_EQ(b->cmn.log_fn[0], kvltest::capture_print);
  EXPECT_EQ(b->cmn.log_fn[1], kvltest::capture_print);
  EXPECT_EQ(b->cmn.log_fn[2], kvltest::capture_info_print);
  EXPECT_EQ(b->cmn.log_fn[3], mirror5_print);
  // The copy goes one way: after init the process-wide table must still hold what was stored in
  // it.
  EXPECT_EQ(kvllite_platform_cb_table.print.load(), kvltest::capture_print);
  EXPECT_EQ(kvllite_platform_cb_table.print_mirror5.load(), mirror5_print);
}

// With the log level at 0 only the KVLS init's version, raw-type and
// callback lines print; the KVL init's raw-type line obeys the level.
TEST_F(If3InitTest, UngatedInitLines) {
  // Replaces the 65535 from SetUp, which the init would otherwise read and use to open the gate.
  // The store below closes the gate for the time before that read as well.
  kvltest::set_prop("vendor.debug.kvl.log.level", "0");
  kvllite_g_log_level.store(0u);
  // An unknown raw type, chosen so that the line about it is due in both inits: it prints for KVLS
  // and stays gated for KVL.
  in_.raw_type = 9;
  in_.platform = "v5";
  HostBlock<kvllite_if3_kvls_data_t> s(kvl_lite_GetAllocateSizeKVLS);
  ASSERT_EQ(kvl_lite_InitKVLS(s.get(), &in_), 0u);
  EXPECT_EQ(kvltest::count_lines("[kvllite_do_init_kvls_v3]"), 3);
  EXPECT_EQ(kvltest::count_lines("$Rev: 14371 $ "), 1);
  EXPECT_EQ(kvltest::count_lines("/0 4027016/3000006 \n\n"), 1);
  EXPECT_EQ(kvltest::count_lines("unrecognized raw_type: 9, treated as RGB\n\n"), 1);
  EXPECT_EQ(kvltest::count_lines("| platform:v5 (800)\n\n"), 1);
  // The total equals the count under the function's own tag, so no other line came from anywhere
  // else during the init. The texts checked above are spread over these three lines.
  EXPECT_EQ(kvltest::lines().size(), 3u);

  kvltest::clear_lines();
  // Closes the gate again before the second init, so this half does not depend on the level the
  // first init left.
  kvllite_g_log_level.store(0u);
  HostBlock<kvllite_if3_kvl_data_t> k(kvl_lite_GetAllocateSizeKVL);
  ASSERT_EQ(kvl_lite_InitKVL(k.get(), &in_), 0u);
  EXPECT_TRUE(kvltest::lines().empty());
}

// A host may leave out its callbacks. The print functions then fall back to the platform's string
// printer, and the property functions to the entries of the process-wide table.
TEST_F(If3InitTest, MissingCallbacksFallBackToThePlatform) {
  in_.print = in_.print_logE = in_.print_logPLU = nullptr;
  in_.get_prop = nullptr;
  in_.set_prop = nullptr;
  HostBlock<kvllite_if3_kvls_data_t> b(kvl_lite_GetAllocateSizeKVLS);
  ASSERT_EQ(kvl_lite_InitKVLS(b.get(), &in_), 0u);
  const kvllite_cmn_t& c = b->cmn;
  EXPECT_EQ(c.print, platform_log_print_str);
  EXPECT_EQ(c.print_copy, platform_log_print_str);
  EXPECT_EQ(c.print_logE, platform_log_print_str);
  EXPECT_EQ(c.print_logPLU, platform_log_print_str);
  // The expected value is read from the table itself, so the check holds whichever function is
  // installed there.
  EXPECT_EQ(c.get_prop, kvllite_platform_cb_table.get_prop.load());
  EXPECT_EQ(c.set_prop, kvllite_platform_cb_table.set_prop.load());
  // A KVLS block carries no version words.
  EXPECT_EQ(c.cb_ver, 0u);
  EXPECT_EQ(c.m_build_stamp, 0u);
  // The line reports the pointers as the caller passed them, not the fallbacks now in the record,
  // so a log shows which callbacks the host had left out.
  EXPECT_EQ(kvltest::count_lines("print:(nil) print_logE:(nil) print_logPLU:(nil) get_prop:(nil) set_prop:(nil)"), 1);
}

TEST_F(If3InitTest, HardwareKnotsByPlatformText) {
  struct Case {
    const char* text;
    uint32_t platform;
    uint32_t knots;
  };
  // A null text and an unknown one both end up as platform 800 with 33 knots, the same as v5.
  const Case cases[] = {{nullptr, 800, 33}, {"v5", 800, 33}, {"v6", 802, 17}, {"v7", 900, 17}, {"zz", 800, 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    in_.platform = c.text;
    HostBlock<kvllite_if3_tcy_data_t> b(kvl_lite_GetAllocateSizeTCY);
    kvltest::clear_lines();
    ASSERT_EQ(kvl_lite_InitTCY(b.get(), &in_), 0u);
    const kvllite_hw_related_t& hw = b->cmn.m_hw_related;
    EXPECT_EQ(b->cmn.m_hw_platform, c.platform);
    EXPECT_EQ(hw.first, 129u);
    EXPECT_EQ(hw.knot_count, c.knots);
    // The knots split 256 in x and 4096 in y evenly. With 33 knots the steps are 8 and 128, with
    // 17 they are 16 and 256, and either way the last knot lands exactly on 256 and 4096.
    const uint32_t x_step = 256u / (c.knots - 1u);
    const uint32_t y_step = 4096u / (c.knots - 1u);
    for (uint32_t k = 0; k < c.knots; ++k) {
      EXPECT_EQ(hw.x[k], x_step * k) << k;
      EXPECT_EQ(hw.y[k], y_step * k) << k;
    }
    // The entries past the knot count must be 0. The block starts poisoned, so init has to clear
    // them itself; the OR checks both tables at once.
    for (uint32_t k = c.knots; k < KVLLITE_HW_KNOTS_MAX; ++k) EXPECT_EQ(hw.x[k] | hw.y[k], 0u) << k;
    EXPECT_EQ(hw.last0, 17u);
    EXPECT_EQ(hw.last1, 17u);
    EXPECT_EQ(kvltest::count_lines("set 8 hw_related register"), c.platform == 800 ? 1 : 0);
  }
}

// Unknown raw types run as RGB; the record keeps the caller's value. Both
// sets and both controllers are ready whatever raw type the init saw.
TEST_F(If3InitTest, RawTypeSelectsTheSetAndBothArePrepared) {
  struct Case {
    uint32_t raw_type;
    int set;
    int unrecognized_lines;
  };
  // Type 7 stands for an unknown one: it uses set 0 like type 0 but adds one log line.
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {7, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw_type);
    in_.raw_type = c.raw_type;
    HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL);
    kvltest::clear_lines();
    ASSERT_EQ(kvl_lite_InitKVL(b.get(), &in_), 0u);
    // The record keeps the 7 even though set 0 is in use, so code that needs the set cannot take
    // this field as an index.
    EXPECT_EQ(b->cmn.raw_type, c.raw_type);
    EXPECT_EQ(kvltest::count_lines("unrecognized raw_type: 7, treated as RGB"), c.unrecognized_lines);
    EXPECT_EQ(b->cmn.p_param_using_local, &b->sets.groups[c.set].local);
    EXPECT_EQ(b->cmn.p_param_using_gma, &b->sets.gma[c.set].gma);
    // The selected set has the caller's words, the other one its defaults.
    EXPECT_EQ(b->sets.groups[c.set].flow.w[0], 1000);
    // With sets 0 and 1, the expression 1 - c.set names the one not selected. Its flow words must
    // be the defaults, where word 0 is 0 and word 3 is 3, and not the caller's 1000 and 1003.
    EXPECT_EQ(b->sets.groups[1 - c.set].flow.w[0], 0);
    EXPECT_EQ(b->sets.groups[1 - c.set].flow.w[3], 3);
    EXPECT_EQ(b->sets.common[1 - c.set].w[7639], kvllite_default_common_param.w[7639]);
    EXPECT_EQ(b->ctrl[0].p_cmn, &b->cmn);
    EXPECT_EQ(b->ctrl[1].p_cmn, &b->cmn);
  }
}

TEST_F(If3InitTest, InfoLogRequestIsOnlyReported) {
  // Has to be set before the init, which is where the property is read. The request earns one
  // notice, and the caller's print function stays in place.
  kvltest::set_prop("vendor.debug.tone.log.enable", "2");
  HostBlock<kvllite_if3_kvls_data_t> b(kvl_lite_GetAllocateSizeKVLS);
  ASSERT_EQ(kvl_lite_InitKVLS(b.get(), &in_), 0u);
  EXPECT_EQ(kvltest::count_lines("[kvllite_v3_init_fp]"), 1);
  EXPECT_EQ(kvltest::count_lines("kvllitev3 doesn't support logI"), 1);
  EXPECT_EQ(b->cmn.print, kvltest::capture_msg_print);
}

// Init checks both arguments before it writes anything, so a refused call must leave the poisoned
// block as it was, byte for byte.
TEST_F(If3InitTest, MissingInitArgumentTouchesNothing) {
  HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL);
  const auto before = b.bytes();
  EXPECT_EQ(kvl_lite_InitKVL(b.get(), nullptr), 1u);
  EXPECT_EQ(kvl_lite_InitKVL(nullptr, &in_), 1u);
  EXPECT_TRUE(before == b.bytes());
  // Two calls were refused but one line came out. The error line travels through a callback in the
  // init argument, and the first call had no argument to take it from.
  EXPECT_EQ(kvltest::count_lines("[kvl_lite_InitKVL]"), 1);
  EXPECT_EQ(kvltest::count_lines("kvl_lite_InitKVL argument invalid, data:(nil), in:0x"), 1);
  // Without print_logE the refusal is silent, although the argument still carries the ordinary
  // print function. The return value of 1 is then the sole sign.
  in_.print_logE = nullptr;
  kvltest::clear_lines();
  EXPECT_EQ(kvl_lite_InitTCY(nullptr, &in_), 1u);
  EXPECT_EQ(kvl_lite_InitKVLS(nullptr, &in_), 1u);
  EXPECT_FALSE(kvltest::has_line("argument invalid"));
}

// The request number: all ones after init, the frame's (sign-extended)
// during calcs, 0 after uninit.
TEST_F(If3InitTest, RequestNumberThroughTheLifecycle) {
  HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL);
  ASSERT_EQ(kvl_lite_InitKVL(b.get(), &in_), 0u);
  EXPECT_EQ(b->cmn.mw_req_num, ~uint64_t{0});
  auto out = std::make_unique<kvllite_if3_kvl_out_t>();
  // The negative number checks the widening: -5 must become 0xFFFFFFFFFFFFFFFB, whereas a zero
  // extension would give 0x00000000FFFFFFFB.
  for (int32_t req : {42, -5}) {
    kvllite_if3_kvl_in_t in = kvl_input(in_.tuning, req, 0);
    ASSERT_EQ(kvl_lite_CalcKVL(b.get(), &in, out.get()), 0u);
    EXPECT_EQ(b->cmn.mw_req_num, static_cast<uint64_t>(static_cast<int64_t>(req)));
  }
  EXPECT_EQ(kvl_lite_UninitKVL(b.get()), 0u);
  EXPECT_EQ(b->cmn.mw_req_num, 0u);
  // A second uninit of the same block succeeds too, so a host need not remember whether it has
  // already made the call. A null block gives 1.
  EXPECT_EQ(kvl_lite_UninitKVL(b.get()), 0u);
  EXPECT_EQ(kvl_lite_UninitKVL(nullptr), 1u);

  HostBlock<kvllite_if3_kvls_data_t> s(kvl_lite_GetAllocateSizeKVLS);
  ASSERT_EQ(kvl_lite_InitKVLS(s.get(), &in_), 0u);
  kvllite_if3_kvls_in_t kin{};
  kin.tuning = in_.tuning;
  kin.req_num = 9;
  kvllite_if3_kvls_out_t kout{};
  ASSERT_EQ(kvl_lite_CalcKVLS(s.get(), &kin, &kout), 0u);
  EXPECT_EQ(s->cmn.mw_req_num, 9u);
  // The work area keeps the address of the caller's request number after the calc, so it must not
  // be followed once that input is gone.
  EXPECT_EQ(s->work.p_req_num, &kin.req_num);
  EXPECT_EQ(kvl_lite_UninitKVLS(s.get()), 0u);
  EXPECT_EQ(s->cmn.mw_req_num, 0u);
}

// A calc of the other raw type translates into the other set and moves the
// record over to it; the controller it runs was prepared at init.
TEST_F(If3InitTest, CalcWithTheOtherRawTypeMovesToTheOtherSet) {
  HostBlock<kvllite_if3_tcy_data_t> b(kvl_lite_GetAllocateSizeTCY);
  ASSERT_EQ(kvl_lite_InitTCY(b.get(), &in_), 0u);
  // Confirms the starting point: set 1 still holds its default 0. Without this the 1000 found
  // after the calc would not prove that the calc did the translation.
  ASSERT_EQ(b->sets.groups[1].flow.w[0], 0);
  static const uint32_t pipe_words[4] = {};
  kvllite_if3_tcy_in_t in{};
  in.tuning = in_.tuning;
  // The opposite of the raw type init saw, so the calc has to switch sets instead of refreshing
  // the one in use.
  in.flow.raw_type = 1;
  in.flow.req_num = 3;
  in.ae_pipe = {pipe_words, sizeof(pipe_words), 0};
  in.ltm_pipe = {pipe_words, sizeof(pipe_words), 0};
  kvllite_if3_tcy_out_t out{};
  ASSERT_EQ(kvl_lite_CalcTCY(b.get(), &in, &out), 0u);
  EXPECT_EQ(b->cmn.raw_type, 1u);
  // The pointer must move together with the words. If it stayed on set 0, the calc would run on
  // parameters meant for the other raw type.
  EXPECT_EQ(b->cmn.p_param_using_flow, &b->sets.groups[1].flow);
  EXPECT_EQ(b->sets.groups[1].flow.w[0], 1000);
  EXPECT_EQ(b->ctrl[1].p_cmn, &b->cmn);
  EXPECT_TRUE(kvltest::has_line("[kvl_lite_CalcTCY][2][0]["));
  EXPECT_TRUE(kvltest::has_line("raw_type 1 is_mock 0\n\n"));
  EXPECT_TRUE(kvltest::has_line("[kvllite_if3_plu_tcy]"));
}

TEST_F(If3InitTest, MissingCalcArgumentOrPipeChangesNothing) {
  HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL);
  ASSERT_EQ(kvl_lite_InitKVL(b.get(), &in_), 0u);
  auto out = std::make_unique<kvllite_if3_kvl_out_t>();
  // Poisoned so that even a zero written by a refused calc would show in the comparison at the
  // end.
  std::memset(out.get(), kPoison, sizeof(*out));
  const auto block_before = b.bytes();
  const std::vector<unsigned char> out_before(reinterpret_cast<unsigned char*>(out.get()),
                                              reinterpret_cast<unsigned char*>(out.get() + 1));
  // The input asks for a new parameter id and the other raw type, so a calc that got as far as its
  // bookkeeping would change the block. With the values from init such a change might go unseen.
  kvllite_if3_tuning_in_t other_tuning = in_.tuning;
  other_tuning.param_id = 99;
  kvllite_if3_kvl_in_t in = kvl_input(other_tuning, 5, 1);

  kvltest::clear_lines();
  EXPECT_EQ(kvl_lite_CalcKVL(b.get(), nullptr, out.get()), 1u);
  EXPECT_EQ(kvl_lite_CalcKVL(b.get(), &in, nullptr), 1u);
  EXPECT_EQ(kvl_lite_CalcKVL(nullptr, &in, out.get()), 1u);
  // Three calls are refused but two lines appear. The callbacks from init are kept in the block's
  // common record, and the call with a null block has no such record.
  EXPECT_EQ(kvltest::count_lines("kvl_lite_CalcKVL argument invalid"), 2);
  kvllite_if3_kvl_in_t no_ltm = in;
  no_ltm.ltm_pipe.pipe = nullptr;
  kvllite_if3_kvl_in_t no_ae = in;
  no_ae.ae_pipe.pipe = nullptr;
  EXPECT_EQ(kvl_lite_CalcKVL(b.get(), &no_ltm, out.get()), 1u);
  EXPECT_EQ(kvl_lite_CalcKVL(b.get(), &no_ae, out.get()), 1u);
  // The two pipe errors are told apart by the AE address: the input without an LTM pipe prints a
  // real one, the input without an AE pipe prints (nil).
  EXPECT_EQ(kvltest::count_lines("kvl_lite_CalcKVL pipe info null, ae_pipe:0x"), 1);
  EXPECT_EQ(kvltest::count_lines("pipe info null, ae_pipe:(nil)"), 1);
  // The pipe check has to come before the translation, which would otherwise already have
  // rewritten a parameter set for a frame that is then refused.
  EXPECT_FALSE(kvltest::has_line("[kvllite_translate_tuning_param]"));
  EXPECT_TRUE(block_before == b.bytes());
  EXPECT_EQ(std::memcmp(out_before.data(), out.get(), sizeof(*out)), 0);
}

// The block's dump buffer: never shown while the flow words ask for no dump,
// released by uninit so that a later init starts empty without a leak.
TEST_F(If3InitTest, DumpDescriptorAndItsRelease) {
  HostBlock<kvllite_if3_kvl_data_t> b(kvl_lite_GetAllocateSizeKVL);
  ASSERT_EQ(kvl_lite_InitKVL(b.get(), &in_), 0u);
  // As a calc with the dump switch leaves it.
  b->dump_buff.size = 256;
  // Taken from calloc because the block becomes its owner and the library's release code will free
  // it. The size set above has to agree with the allocation.
  b->dump_buff.buf = static_cast<uint8_t*>(std::calloc(256, 1));
  auto out = std::make_unique<kvllite_if3_kvl_out_t>();
  // A made-up descriptor standing in for leftovers of an earlier call. The calc must overwrite it
  // even when it has no dump to report, or the caller would follow a stale pointer.
  out->dump_buff = {77, reinterpret_cast<uint8_t*>(out.get())};
  kvllite_if3_kvl_in_t in = kvl_input(in_.tuning, 1, 0);
  ASSERT_EQ(kvl_lite_CalcKVL(b.get(), &in, out.get()), 0u);
  EXPECT_EQ(out->dump_buff.size, 0);
  EXPECT_EQ(out->dump_buff.buf, nullptr);
  EXPECT_NE(b->dump_buff.buf, nullptr);
  in.flow.dump_enable = 1;
  ASSERT_EQ(kvl_lite_CalcKVL(b.get(), &in, out.get()), 0u);
  // With the dump switched on, the caller is given the address of the block's own buffer and not a
  // copy, so the caller must not free it.
  EXPECT_EQ(out->dump_buff.buf, b->dump_buff.buf);

  EXPECT_EQ(kvl_lite_UninitKVL(b.get()), 0u);
  EXPECT_EQ(b->dump_buff.size, 0);
  EXPECT_EQ(b->dump_buff.buf, nullptr);
  // Init clears the descriptor without releasing what it held, which is why uninit has to come
  // first on a block that is used again.
  ASSERT_EQ(kvl_lite_InitKVL(b.get(), &in_), 0u);
  EXPECT_EQ(b->dump_buff.buf, nullptr);

  HostBlock<kvllite_if3_tcy_data_t> t(kvl_lite_GetAllocateSizeTCY);
  ASSERT_EQ(kvl_lite_InitTCY(t.get(), &in_), 0u);
  // The buffer is planted by hand and no calc runs, so this part tests the TCY release by itself.
  t->dump_buff.size = 64;
  t->dump_buff.buf = static_cast<uint8_t*>(std::calloc(64, 1));
  EXPECT_EQ(kvl_lite_UninitTCY(t.get()), 0u);
  EXPECT_EQ(t->dump_buff.buf, nullptr);
}

}  // namespace
