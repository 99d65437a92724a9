// Older-family parameter sets: defaults and the word map from the caller's
// tuning array.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/cmn.h"
#include "frame/if3_blocks.h"
#include "frame/if3_tuning.h"
#include "frame/tuning_defaults.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

// Marks start well above zero, so subtracting kMark from a group word gives back the array index
// it came from: kMark + 3406 found in a group means array word 3406 landed there. The tests rely
// on no default being equal to the mark that replaces it.
constexpr int32_t kMark = 0x5A000000;  // array word i holds kMark + i

// Unowned view of one group's words inside sets_. It shows live values, so a state to compare
// against must be copied out, and it dangles once SetUp replaces sets_.
struct GroupView {
  const char* name;
  int32_t* words;
  size_t count;
};

// Gives a test a zeroed cmn_, set 0 filled with its defaults, and a full-length tuning array of
// marks with param id 77. Translation is left to the test, so the defaults can be looked at or
// saved first.
class If3TuningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    // Capture has to be in place before init_tuning_param runs, because the defaults test counts
    // the lines that call prints.
    kvllite_log_install_print(kvltest::capture_print);
    kvltest::clear_lines();
    sets_ = std::make_unique<kvllite_if3_param_sets_t>();
    std::memset(sets_.get(), 0, sizeof(*sets_));
    std::memset(&cmn_, 0, sizeof(cmn_));
    // The group pointers lead into the allocation made just above, so they have to be taken again
    // whenever sets_ is replaced.
    p_ = kvllite_if3_set_ptrs(sets_.get(), 0);
    init_tuning_param(&cmn_, p_.common, p_.aice, p_.aitm, p_.flow, p_.kc2, p_.global, p_.local, p_.face, p_.gma,
                      p_.gmanvram);
    array_.resize(KVLLITE_IF3_TUNING_WORDS);
    for (size_t i = 0; i < array_.size(); ++i) array_[i] = kMark + static_cast<int32_t>(i);
    // tuning_ borrows array_'s storage; resizing array_ after this could leave it pointing at
    // freed memory.
    tuning_ = {array_.data(), KVLLITE_IF3_TUNING_WORDS, 77};
  }
  void TearDown() override { kvllite_log_reset(); }

  // The order here is the index order of changed[] and expected[] in
  // ExactlyTheMappedTargetsChange; reorder all of them together.
  std::vector<GroupView> groups() {
    return {{"common", p_.common->w, std::size(p_.common->w)}, {"aice", p_.aice->w, std::size(p_.aice->w)},
            {"aitm", p_.aitm->w, std::size(p_.aitm->w)},       {"flow", p_.flow->w, std::size(p_.flow->w)},
            {"kc2", p_.kc2->w, std::size(p_.kc2->w)},          {"global", p_.global->w, std::size(p_.global->w)},
            {"local", p_.local->w, std::size(p_.local->w)},    {"face", p_.face->w, std::size(p_.face->w)},
            {"gma", p_.gma->w, std::size(p_.gma->w)},          {"gmanvram", p_.gmanvram->w, std::size(p_.gmanvram->w)}};
  }
  void translate(const kvllite_if3_tuning_in_t* t) {
    kvllite_translate_tuning_param(&cmn_, t, p_.common, p_.aice, p_.aitm, p_.flow, p_.kc2, p_.global, p_.local,
                                   p_.face, p_.gma, p_.gmanvram);
  }
  // Wipes the selection so that pointers left by an earlier call cannot satisfy
  // expect_pointers_at_set; the call under test has to write them itself.
  void clear_pointers() {
    cmn_.p_common_param = nullptr;
    cmn_.p_param_using_aice = nullptr;
    cmn_.p_param_using_aitm = nullptr;
    cmn_.p_param_using_flow = nullptr;
    cmn_.p_param_using_kc2 = nullptr;
    cmn_.p_param_using_global = nullptr;
    cmn_.p_param_using_local = nullptr;
    cmn_.p_param_using_face = nullptr;
    cmn_.p_param_using_gma = nullptr;
    cmn_.p_param_using_gmanvram = nullptr;
  }
  void expect_pointers_at_set() {
    EXPECT_EQ(cmn_.p_common_param, p_.common);
    EXPECT_EQ(cmn_.p_param_using_aice, p_.aice);
    EXPECT_EQ(cmn_.p_param_using_aitm, p_.aitm);
    EXPECT_EQ(cmn_.p_param_using_flow, p_.flow);
    EXPECT_EQ(cmn_.p_param_using_kc2, p_.kc2);
    EXPECT_EQ(cmn_.p_param_using_global, p_.global);
    EXPECT_EQ(cmn_.p_param_using_local, p_.local);
    EXPECT_EQ(cmn_.p_param_using_face, p_.face);
    EXPECT_EQ(cmn_.p_param_using_gma, p_.gma);
    EXPECT_EQ(cmn_.p_param_using_gmanvram, p_.gmanvram);
  }

  kvllite_cmn_t cmn_;
  // Owns the storage behind p_ and behind the views from groups().
  std::unique_ptr<kvllite_if3_param_sets_t> sets_;
  kvllite_if3_set_ptrs_t p_{};
  std::vector<int32_t> array_;
  kvllite_if3_tuning_in_t tuning_{};
};

TEST_F(If3TuningTest, DefaultsOfTheTenGroups) {
  EXPECT_EQ(std::memcmp(p_.common, &kvllite_default_common_param, sizeof(*p_.common)), 0);
  EXPECT_EQ(std::memcmp(p_.kc2, &kvllite_default_param_kc2, sizeof(*p_.kc2)), 0);
  // The flow defaults are zero except word 3, which holds 3. Word 0 being zero is what later tests
  // use to show that nothing was copied, since array word 0 maps to it.
  for (size_t i = 0; i < std::size(p_.flow->w); ++i) EXPECT_EQ(p_.flow->w[i], i == 3 ? 3 : 0) << "flow word " << i;
  for (int32_t w : p_.global->w) EXPECT_EQ(w, 0);
  EXPECT_EQ(kvltest::count_lines("set default "), 10);
  EXPECT_TRUE(kvltest::has_line("[init_tuning_param]"));
  EXPECT_TRUE(kvltest::has_line("set default gmanvramParam param\n\n"));
}

// A null gma group is tolerated by both calls: init logs the skip and fills the other nine, and
// translation stores the null in cmn_ while still selecting the rest. A null local group is
// treated differently, as MissingSourceOrGroupLeavesEverythingAsItWas shows.
TEST_F(If3TuningTest, NullGroupIsSkippedByInitAndNotCheckedByTranslation) {
  // Drops the ten default lines printed during SetUp, which would otherwise be added to the nine
  // expected below.
  kvltest::clear_lines();
  init_tuning_param(&cmn_, p_.common, p_.aice, p_.aitm, p_.flow, p_.kc2, p_.global, p_.local, p_.face, nullptr,
                    p_.gmanvram);
  EXPECT_EQ(kvltest::count_lines("gma param pointer null, skip initiation"), 1);
  EXPECT_EQ(kvltest::count_lines("set default "), 9);
  kvltest::clear_lines();
  kvllite_translate_tuning_param(&cmn_, &tuning_, p_.common, p_.aice, p_.aitm, p_.flow, p_.kc2, p_.global, p_.local,
                                 p_.face, nullptr, p_.gmanvram);
  EXPECT_FALSE(kvltest::has_line("pointer is null"));
  EXPECT_EQ(cmn_.p_param_using_gma, nullptr);
  EXPECT_EQ(cmn_.p_param_using_local, p_.local);
}

// Hand-picked words of the map, including both words that feed two places.
TEST_F(If3TuningTest, MappedWordsLandWhereTheMapSays) {
  translate(&tuning_);
  // src indexes the tuning array and dst indexes the words of group. Word 1062, for example, is
  // the 38th word of the run starting at 1025, so it lands 37 past common 6267, at 6304.
  struct Case {
    int src;
    int32_t* group;
    int dst;
  };
  const Case cases[] = {
      {0, p_.flow->w, 0},          {1, p_.common->w, 7639},     {3, p_.common->w, 7645},
      {4, p_.common->w, 7890},     {10, p_.common->w, 8700},    {10, p_.local->w, 436},
      {12, p_.flow->w, 2},         {17, p_.flow->w, 21},        {512, p_.kc2->w, 0},
      {648, p_.kc2->w, 136},       {655, p_.kc2->w, 138},       {1062, p_.common->w, 6304},
      {1082, p_.global->w, 0},     {3072, p_.common->w, 8928},  {3073, p_.common->w, 8929},
      {3073, p_.local->w, 10},     {3089, p_.common->w, 7291},  {3093, p_.common->w, 8107},
      {3155, p_.common->w, 6785},  {3163, p_.local->w, 9},      {3164, p_.local->w, 11},
      {3406, p_.local->w, 253},    {3580, p_.local->w, 431},    {7168, p_.common->w, 2109},
      {7169, p_.common->w, 2110},
  };
  for (const Case& c : cases) EXPECT_EQ(c.group[c.dst], kMark + c.src) << "array word " << c.src;
  // The id travels with the array: 77 is the value SetUp put in tuning_.
  EXPECT_EQ(cmn_.tone_groupkvllite_ParamID, 77);
  expect_pointers_at_set();
}

// Every target of the map receives its word; nothing else moves.
TEST_F(If3TuningTest, ExactlyTheMappedTargetsChange) {
  std::vector<std::vector<int32_t>> before;
  // Copies the values, since the views themselves would show the translated words after the call.
  for (const GroupView& g : groups()) before.emplace_back(g.words, g.words + g.count);
  translate(&tuning_);  // the whole 8,192-word array

  int changed[10] = {};
  const std::vector<GroupView> views = groups();
  for (size_t gi = 0; gi < views.size(); ++gi) {
    for (size_t w = 0; w < views[gi].count; ++w) {
      if (views[gi].words[w] != before[gi][w]) {
        ++changed[gi];
        const int32_t src = views[gi].words[w] - kMark;
        // A changed word must decode to an index below the end of the map's sources; a value
        // outside that range did not come from a mapped array word.
        EXPECT_TRUE(src >= 0 && src < static_cast<int32_t>(KVLLITE_IF3_MAP_SRC_END))
            << views[gi].name << " word " << w << " got " << views[gi].words[w];
      }
    }
  }
  // common, aice, aitm, flow, kc2, global, local, face, gma, gmanvram
  const int expected[10] = {158, 0, 0, 8, 139, 1, 433, 0, 0, 0};
  // These counts add up to 739 (158 + 8 + 139 + 1 + 433), the same total as the targets of the run
  // list below. As the runs have no target in common, no changed word is left outside the list.
  for (int gi = 0; gi < 10; ++gi) EXPECT_EQ(changed[gi], expected[gi]) << views[gi].name;

  // Every run of the tuning array's layout, written out from the layout
  // document rather than taken from the library's table.
  struct Run {
    // Both source ends are inclusive, and the word at src_first + k goes to dst_first + k. The run
    // {1025, 1062, C, 6267} therefore carries 38 words into common 6267 to 6304.
    int src_first, src_last;
    int32_t* group;
    int dst_first;
  };
  int32_t* const C = p_.common->w;
  int32_t* const F = p_.flow->w;
  int32_t* const K = p_.kc2->w;
  int32_t* const G = p_.global->w;
  int32_t* const L = p_.local->w;
  const Run runs[] = {
      {0, 0, F, 0},          {1, 1, C, 7639},       {2, 3, C, 7644},       {4, 5, C, 7890},
      {6, 10, C, 8696},      {10, 10, L, 436},      {11, 12, F, 1},        {13, 17, F, 17},
      {512, 648, K, 0},      {649, 649, C, 7882},   {650, 651, C, 7954},   {652, 653, C, 8095},
      {654, 655, K, 137},    {1024, 1024, C, 6116}, {1025, 1062, C, 6267}, {1063, 1063, C, 7647},
      {1064, 1064, C, 7893}, {1065, 1065, C, 8011}, {1066, 1066, C, 8134}, {1067, 1070, C, 8073},
      {1071, 1071, C, 8033}, {1072, 1072, C, 8014}, {1073, 1077, C, 8084}, {1078, 1081, C, 8090},
      {1082, 1082, G, 0},    {1083, 1083, C, 8097}, {1084, 1085, C, 8105}, {1086, 1086, C, 8136},
      {1087, 1087, C, 8139}, {3072, 3080, C, 8928}, {3073, 3073, L, 10},   {3081, 3081, C, 8981},
      {3082, 3083, L, 0},    {3084, 3088, C, 8994}, {3089, 3089, C, 7291}, {3090, 3091, L, 254},
      {3092, 3092, C, 8108}, {3093, 3093, C, 8107}, {3094, 3094, C, 8109}, {3095, 3096, C, 7327},
      {3097, 3097, C, 7749}, {3098, 3098, C, 7774}, {3099, 3099, C, 7827}, {3100, 3101, C, 7787},
      {3102, 3102, C, 7867}, {3103, 3104, L, 256},  {3105, 3106, C, 7870}, {3107, 3107, C, 7873},
      {3108, 3112, C, 7877}, {3113, 3114, C, 7895}, {3115, 3115, C, 7898}, {3116, 3116, C, 8110},
      {3117, 3117, C, 8013}, {3118, 3121, C, 8144}, {3122, 3127, C, 8633}, {3128, 3152, C, 8407},
      {3153, 3155, C, 6783}, {3156, 3163, L, 2},    {3164, 3406, L, 11},   {3407, 3580, L, 258},
      {7168, 7169, C, 2109},
  };
  int sources = 0;
  int targets = 0;
  // Remembers which array words were already counted, so a word listed in two runs adds one source
  // but two targets. The highest index used is 7169, which the vector must be able to hold.
  std::vector<bool> seen(KVLLITE_IF3_MAP_SRC_END, false);
  for (const Run& r : runs) {
    for (int k = 0; k <= r.src_last - r.src_first; ++k) {
      EXPECT_EQ(r.group[r.dst_first + k], kMark + r.src_first + k) << "array word " << r.src_first + k;
      ++targets;
      if (!seen[r.src_first + k]) ++sources;
      seen[r.src_first + k] = true;
    }
  }
  // 737 array words reach 739 group words: words 10 and 3073 feed two each.
  EXPECT_EQ(sources, 737);
  EXPECT_EQ(targets, 739);
}

// A zero count, a negative count and a null array pointer are handled alike: no word and no id is
// taken, yet the ten group pointers are still set. This differs from a null tuning struct, which
// changes no pointer.
TEST_F(If3TuningTest, UnusableArrayCopiesNothingButStillSelectsTheSet) {
  // Set to something other than the 9 carried by the cases, so that keeping the old id can be told
  // from adopting the new one.
  cmn_.tone_groupkvllite_ParamID = 5;
  const std::vector<int32_t> common_before(p_.common->w, p_.common->w + std::size(p_.common->w));
  const kvllite_if3_tuning_in_t cases[] = {{array_.data(), 0, 9}, {array_.data(), -3, 9}, {nullptr, 8192, 9}};
  for (const kvllite_if3_tuning_in_t& t : cases) {
    kvltest::clear_lines();
    clear_pointers();
    translate(&t);
    EXPECT_EQ(kvltest::count_lines("not updating the used parameter"), 1);
    EXPECT_TRUE(kvltest::has_line("effective param_id: 5"));
    EXPECT_EQ(cmn_.tone_groupkvllite_ParamID, 5);
    // A copy would have put array word 0, which is kMark, here in the first two cases.
    EXPECT_EQ(p_.flow->w[0], 0);
    EXPECT_TRUE(std::equal(common_before.begin(), common_before.end(), p_.common->w));
    expect_pointers_at_set();
  }
}

TEST_F(If3TuningTest, MissingSourceOrGroupLeavesEverythingAsItWas) {
  // Selecting set 1 first makes the later checks meaningful: if a rejected call switched to set 0,
  // the pointers would visibly differ.
  kvllite_if3_set_ptrs_t other = kvllite_if3_set_ptrs(sets_.get(), 1);
  kvllite_translate_tuning_param(&cmn_, &tuning_, other.common, other.aice, other.aitm, other.flow, other.kc2,
                                 other.global, other.local, other.face, other.gma, other.gmanvram);
  // Stops the test if the first call did not select set 1, as the checks at the end compare
  // against that state.
  ASSERT_EQ(cmn_.p_param_using_local, other.local);
  // The successful call above logs that it is filling the cache; without this clear, the check
  // that no such line appears would fail.
  kvltest::clear_lines();

  // Two rejected calls follow, one with a null tuning struct and one with a null local group,
  // which accounts for the two log lines expected.
  kvllite_translate_tuning_param(&cmn_, nullptr, p_.common, p_.aice, p_.aitm, p_.flow, p_.kc2, p_.global, p_.local,
                                 p_.face, p_.gma, p_.gmanvram);
  kvllite_translate_tuning_param(&cmn_, &tuning_, p_.common, p_.aice, p_.aitm, p_.flow, p_.kc2, p_.global, nullptr,
                                 p_.face, p_.gma, p_.gmanvram);
  EXPECT_EQ(kvltest::count_lines("param pointer is null\n\n"), 2);
  EXPECT_FALSE(kvltest::has_line("filling tuning param cache"));
  // Set 0 still has its default here because the one successful translation wrote into set 1.
  EXPECT_EQ(p_.flow->w[0], 0);
  EXPECT_EQ(cmn_.p_param_using_local, other.local);
  EXPECT_EQ(cmn_.p_common_param, other.common);
}

TEST_F(If3TuningTest, LogLinesOfATranslation) {
  // Distinct values for the camera and request number, so the log prefix shows each in its own
  // position.
  cmn_.cam_id = 3;
  cmn_.mw_req_num = 12;
  kvltest::clear_lines();
  translate(&tuning_);
  EXPECT_TRUE(kvltest::has_line("[kvllite_translate_tuning_param][3][0][12]["));
  EXPECT_TRUE(kvltest::has_line("input param_id: 77 param_size: 8192 param_arr: "));
  char words[128];
  // The marks print as ten-digit decimals, 1509949440 for kMark, so the text is about 72
  // characters and fits the buffer without being cut.
  std::snprintf(words, sizeof words, "param_arr[0~4]: %d %d %d %d %d\n\n", kMark, kMark + 1, kMark + 2, kMark + 3,
                kMark + 4);
  EXPECT_TRUE(kvltest::has_line(words));
  EXPECT_TRUE(kvltest::has_line("filling tuning param cache"));
  EXPECT_TRUE(kvltest::has_line("effective param_id: 77"));
}

// param_size counts the array's words: a shorter array is read up to its
// end and no further (each array here is exactly param_size words, so a read
// past it shows under ASan); the targets of the words past it keep their
// values. A count past the layout is held to its 8,192 words.
TEST_F(If3TuningTest, ArrayIsReadUpToItsDeclaredWordCount) {
  // size is what the caller declares and words is what is really allocated. They differ in the
  // last case, where 100000 is declared over 8192 real words, so the clamp is what keeps the read
  // inside the array.
  struct Case {
    int32_t size;
    uint32_t words;  // words of the array actually there
    const char* line;
  };
  const Case cases[] = {
      {4, 4, "[warning] param_size 4 below the 7170 mapped words, the words past it keep their values"},
      {3101, 3101, "[warning] param_size 3101 below the 7170 mapped words"},
      {100000, KVLLITE_IF3_TUNING_WORDS, "[warning] param_size 100000 above 8192 words, taken as 8192"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Runs again for each case to restore defaults and empty the log. Otherwise common 7644,
    // filled by the first case, could pass in the second even if nothing was copied.
    SetUp();
    std::vector<int32_t> arr(c.words);
    for (uint32_t i = 0; i < c.words; ++i) arr[i] = kMark + static_cast<int32_t>(i);
    // Taken after SetUp and before translate, so it holds the defaults that words past the array's
    // end must keep.
    const std::vector<int32_t> common_before(p_.common->w, p_.common->w + std::size(p_.common->w));
    const kvllite_if3_tuning_in_t t{arr.data(), c.size, 5};
    translate(&t);
    EXPECT_EQ(kvltest::count_lines(c.line), 1) << kvltest::dump_lines();
    // Run {2, 3} -> common 7644..7645 and run {3100, 3101} -> common 7787..7788.
    EXPECT_EQ(p_.flow->w[0], kMark);
    EXPECT_EQ(p_.common->w[7644], kMark + 2);
    EXPECT_EQ(p_.common->w[7645], kMark + 3);
    // With four words the last index is 3, so the run {2, 3} is copied whole while word 4, the
    // start of the next run, is not there.
    const bool has_4 = c.words > 4u;
    EXPECT_EQ(p_.common->w[7890], has_4 ? kMark + 4 : common_before[7890]);  // word 4
    // 3101 words end at index 3100, in the middle of the run {3100, 3101}: common 7787 is written
    // and 7788 keeps its default. A run is cut at the array's end, not dropped as a whole.
    EXPECT_EQ(p_.common->w[7788], c.words > 3101u ? kMark + 3101 : common_before[7788]);
    EXPECT_EQ(p_.common->w[7787], c.words > 3100u ? kMark + 3100 : common_before[7787]);
    // Word 7169 is the last one mapped, so of these cases just the clamped one reaches it.
    EXPECT_EQ(p_.common->w[2110], c.words > 7169u ? kMark + 7169 : common_before[2110]);
    // A short array still hands over its id, unlike the empty or null arrays tested above.
    EXPECT_EQ(cmn_.tone_groupkvllite_ParamID, 5);
  }
}

}  // namespace
