#include "frame/tuning_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "frame/tuning_defaults.h"
#include "huekit_standin.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

constexpr uint32_t kCam = 3;
// Wider than 32 bits, so a user id cut to one word on its way to the library would fail the
// comparisons.
constexpr uint64_t kUser = 0x1122334455ull;

// The scenario key as the host sends it: 19 words.
struct scenario_key {
  uint32_t w[KVLLITE_DB_KEY_WORDS];
};

// Lets tests set key words by index. It relies on the host's key type being the same plain run of
// 32-bit words.
const kvllite_db_key_t* as_key(const scenario_key& k) { return reinterpret_cast<const kvllite_db_key_t*>(&k); }

std::vector<huekit_standin_call_t> calls() {
  std::vector<huekit_standin_call_t> out;
  huekit_standin_call_t c{};
  for (uint32_t i = 0; huekit_standin_get_call(i, &c) == 1; ++i) out.push_back(c);
  return out;
}

class TuningDb : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_pool_reset();
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    huekit_standin_clear();
    h = memory_allocate(kCam, kUser);
    ASSERT_NE(h, nullptr);
    h->cmn.cam_id = kCam;
    h->cmn.user_id = kUser;
    kvllite_if4_point_default_groups(h);
    // Drops whatever the setup itself recorded or printed, so that entry 0 of the call log is the
    // first library call made by the test body.
    huekit_standin_clear();
    kvltest::clear_lines();
  }
  void TearDown() override {
    // Also disposes of the fixture's handle, which most tests here leave allocated.
    kvllite_pool_reset();
    kvllite_log_reset();
    huekit_standin_clear();
  }
  void query(const scenario_key& k) { kvllite_if4_query_db(h, &h->cmn, kCam, kUser, as_key(k)); }
  // Answer every query in mode 14 with one group of bytes of the given fill.
  static void answer_aice(int32_t size, uint8_t fill, bool with_data = true) {
    // Static because the registered result carries a pointer to these bytes, and they have to
    // outlive this helper. A later call refills the same vector, so register again before
    // querying.
    static std::vector<uint8_t> data;
    // A negative size gives an empty vector, while the result below still reports the raw number,
    // so the query really sees a size such as -5.
    data.assign(size > 0 ? static_cast<std::size_t>(size) : 0u, fill);
    kvllite_db_result_t r{};
    r.aice = with_data ? data.data() : nullptr;
    r.aice_size = size;
    huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &r);
  }
  kvllite_if4_handle* h = nullptr;
};

TEST_F(TuningDb, QueryKeyCarriesEveryScenarioWordAtItsOffset) {
  scenario_key k{};
  // Word i holds 100 + i, so a value found in the library's key names the word it came from: 114
  // can only be word 14.
  for (uint32_t i = 0; i < KVLLITE_DB_KEY_WORDS; ++i) k.w[i] = 100u + i;
  query(k);
  const auto log = calls();
  ASSERT_GE(log.size(), 1u);
  const huekit_standin_call_t& q = log[0];
  ASSERT_EQ(q.kind, HUEKIT_CALL_QUERY);
  EXPECT_EQ(q.cam_id, kCam);
  // The 19 scenario words take 76 bytes; the 8-byte user id and the 4-byte mode bring the
  // library's key to 88.
  EXPECT_EQ(q.size, 88u);
  EXPECT_EQ(q.mode, 14u);
  // Byte offsets of the library's key, worked out from its layout.
  uint8_t bytes[88];
  // Reading raw bytes checks the layout itself, which comparing named fields would not do.
  std::memcpy(bytes, &q.key, sizeof bytes);
  auto u32_at = [&](int off) {
    uint32_t v;
    std::memcpy(&v, bytes + off, 4);
    return v;
  };
  // Words 0 to 12 keep their place. The rest are reordered: word 13 goes to offset 80, words 14 to
  // 16 to offsets 52 to 60, word 17 to 76 and word 18 to 84.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(u32_at(4 * i), 100u + i) << i;
  EXPECT_EQ(u32_at(52), 114u);  // stage
  EXPECT_EQ(u32_at(56), 115u);  // camera module
  EXPECT_EQ(u32_at(60), 116u);  // fps
  uint64_t user;
  std::memcpy(&user, bytes + 64, 8);
  EXPECT_EQ(user, kUser);
  EXPECT_EQ(u32_at(72), 14u);   // mode
  EXPECT_EQ(u32_at(76), 117u);  // custom feature 2
  EXPECT_EQ(u32_at(80), 113u);  // standard
  EXPECT_EQ(u32_at(84), 118u);  // param id
}

TEST_F(TuningDb, ModeFollowsWhetherOnlyTheParamIdIsSet) {
  // Mode 15 needs a param id with the rest of the key zero. Setting the stage as well, or leaving
  // everything zero, falls back to mode 14.
  struct Case {
    const char* name;
    uint32_t stage;
    uint32_t param_id;
    uint32_t mode;
    const char* line;
  };
  const Case cases[] = {
      {"param id alone", 0, 7, 15, "query by param_id: 7"},
      {"param id with stage", 1, 7, 14, "query by db_key"},
      {"all zero", 0, 0, 14, "query by db_key"},
  };
  for (const Case& c : cases) {
    // Clearing per row makes log[0] and the matched line belong to this row. No answer is
    // registered, but the mode is recorded with the call all the same.
    huekit_standin_clear();
    kvltest::clear_lines();
    scenario_key k{};
    k.w[14] = c.stage;
    k.w[18] = c.param_id;
    query(k);
    const auto log = calls();
    ASSERT_FALSE(log.empty()) << c.name;
    EXPECT_EQ(log[0].mode, c.mode) << c.name;
    EXPECT_EQ(log[0].key.query_mode, c.mode) << c.name;
    EXPECT_TRUE(kvltest::has_line(c.line)) << c.name << "\n" << kvltest::dump_lines();
  }
}

TEST_F(TuningDb, CopyLengthFollowsTheAnswerUpToTheCapacity) {
  scenario_key k{};
  // 5000 bytes exceed the 4676-byte aice capacity, so the last 324 must be dropped.
  answer_aice(5000, 0xAB);
  query(k);
  const auto* aice = reinterpret_cast<const uint8_t*>(&h->param_aice);
  for (std::size_t i = 0; i < KVLLITE_AICE_PARAM_BYTES; ++i) ASSERT_EQ(aice[i], 0xAB) << i;
  // The next group's block is untouched by the oversized answer.
  EXPECT_EQ(h->param_aitm.w[0], 0);

  // Each row gives the reported size and the number of leading bytes that may change. A zero or
  // negative size, or a null pointer with a positive size, must copy nothing.
  struct Case {
    const char* name;
    int32_t size;
    bool with_data;
    std::size_t changed;  // leading bytes that take the new fill
  };
  const Case cases[] = {
      {"smaller", 100, true, 100},
      {"zero", 0, true, 0},
      {"negative", -5, true, 0},
      {"null data with a size", 200, false, 0},
  };
  for (const Case& c : cases) {
    h->param_aice = kvllite_aice_param_t{};
    // The 0x11 background tells untouched bytes from copied ones. For size 100, bytes 0 to 99 must
    // read 0xCD and bytes 100 to 4675 must still read 0x11.
    std::memset(&h->param_aice, 0x11, sizeof h->param_aice);
    h->cmn.p_param_using_aice = nullptr;
    answer_aice(c.size, 0xCD, c.with_data);
    query(k);
    for (std::size_t i = 0; i < KVLLITE_AICE_PARAM_BYTES; ++i)
      ASSERT_EQ(aice[i], i < c.changed ? 0xCD : 0x11) << c.name << " byte " << i;
    // The pointer was nulled above, so the query has to set it again even when it copies no bytes.
    EXPECT_EQ(h->cmn.p_param_using_aice, &h->param_aice) << c.name;
  }
  // The line prints the size as the library reported it, here -5, next to the capacity, and not
  // the length that was copied.
  EXPECT_TRUE(kvltest::has_line("size from huekit/kvllite, aice:-5/4676, aitm:0/580, flow:0/116, kc2:0/1152, "
                                "global:0/248, local:0/5836, face:0/2740, gma:0/312, gmanvramparam:0/25700"));
}

TEST_F(TuningDb, AnswerFillsAllNineGroupsAndTheParamId) {
  std::vector<uint8_t> data[9];
  const std::size_t caps[9] = {KVLLITE_AICE_PARAM_BYTES,   KVLLITE_AITM_PARAM_BYTES,  KVLLITE_FLOW_PARAM_BYTES,
                               KVLLITE_KC2_PARAM_BYTES,    KVLLITE_GLOBAL_PARAM_BYTES, KVLLITE_LOCAL_PARAM_BYTES,
                               KVLLITE_FACE_PARAM_BYTES,   KVLLITE_GMA_PARAM_BYTES,   KVLLITE_GMANVRAM_PARAM_BYTES};
  // Group g is filled to its full capacity with the byte g + 1, so data copied into the wrong
  // block or cut short fails the comparison.
  for (int g = 0; g < 9; ++g) data[g].assign(caps[g], static_cast<uint8_t>(g + 1));
  kvllite_db_result_t r{};
  r.aice = data[0].data();
  r.aitm = data[1].data();
  r.flow = data[2].data();
  r.kc2 = data[3].data();
  r.global = data[4].data();
  r.local = data[5].data();
  r.face = data[6].data();
  r.gma = data[7].data();
  r.gmanvram = data[8].data();
  r.aice_size = static_cast<int32_t>(caps[0]);
  r.aitm_size = static_cast<int32_t>(caps[1]);
  r.flow_size = static_cast<int32_t>(caps[2]);
  r.kc2_size = static_cast<int32_t>(caps[3]);
  r.global_size = static_cast<int32_t>(caps[4]);
  r.local_size = static_cast<int32_t>(caps[5]);
  r.face_size = static_cast<int32_t>(caps[6]);
  r.gma_size = static_cast<int32_t>(caps[7]);
  r.gmanvram_size = static_cast<int32_t>(caps[8]);
  scenario_key k{};
  k.w[8] = 0x5a;
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &r);
  // The param id comes from a separate library call for this camera and user, not from the answer.
  huekit_standin_set_param_id(kCam, kUser, 123);
  query(k);

  // Blocks and pointers are listed in the same order as data and caps, because the loop below
  // pairs them by index.
  const void* blocks[9] = {&h->param_aice,  &h->param_aitm,  &h->param_flow,
                           &h->param_kc2,   &h->param_global, &h->param_local,
                           &h->param_face,  &h->param_gma,   &h->param_gmanvram};
  const void* pointers[9] = {h->cmn.p_param_using_aice,  h->cmn.p_param_using_aitm,   h->cmn.p_param_using_flow,
                             h->cmn.p_param_using_kc2,   h->cmn.p_param_using_global, h->cmn.p_param_using_local,
                             h->cmn.p_param_using_face,  h->cmn.p_param_using_gma,    h->cmn.p_param_using_gmanvram};
  for (int g = 0; g < 9; ++g) {
    EXPECT_EQ(pointers[g], blocks[g]) << g;
    EXPECT_EQ(std::memcmp(blocks[g], data[g].data(), caps[g]), 0) << g;
  }
  EXPECT_EQ(h->cmn.tone_groupkvllite_ParamID, 123);
  EXPECT_TRUE(kvltest::has_line("key:Sensor(0x5a)/db_SensorIDTone 90 "));
  EXPECT_TRUE(kvltest::has_line("tone_groupkvllite_ParamID 123 db_check_value 50529027"));  // flow bytes 0x03
  // The handle keeps its own copy: the library's memory may go.
  huekit_standin_clear();
  // The local group is index 5, so its fill byte is 6 and each word reads 0x06060606.
  EXPECT_EQ(h->param_local.w[0], 0x06060606);
}

TEST_F(TuningDb, NullAnswerLeavesGroupsAndParamIdAsTheyWere) {
  h->cmn.tone_groupkvllite_ParamID = 42;
  h->param_local.w[7] = 77;
  // A pointer that a query would move back to its own block shows it stayed.
  h->cmn.p_param_using_face = reinterpret_cast<kvllite_face_param_t*>(&h->param_local);
  const kvllite_if4_handle* before = h;
  // Takes the bytes from param_aice up to kvllite_prop_info. This depends on the handle's member
  // order: a parameter block moved outside that range would no longer be covered.
  std::vector<uint8_t> snapshot(reinterpret_cast<const uint8_t*>(&before->param_aice),
                                reinterpret_cast<const uint8_t*>(&before->kvllite_prop_info));
  scenario_key k{};
  k.w[0] = 1;
  query(k);
  EXPECT_EQ(h->cmn.tone_groupkvllite_ParamID, 42);
  EXPECT_EQ(std::memcmp(snapshot.data(), &h->param_aice, snapshot.size()), 0);
  EXPECT_TRUE(kvltest::has_line("Warning: huekit_db_query failed, got an null ptr. return without memcpy."));
  EXPECT_EQ(static_cast<const void*>(h->cmn.p_param_using_face), static_cast<const void*>(&h->param_local));
  EXPECT_EQ(h->cmn.p_param_using_aice, &h->param_aice);
  // No parameter id is asked for after a failed query.
  const auto log = calls();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, HUEKIT_CALL_QUERY);
  EXPECT_EQ(log[0].answered, 0);
}

// Each line of the query and the correction: its prefix with the operation's
// name and the camera, and its exact ending.
TEST_F(TuningDb, LinesCarryTheirPrefixAndEnding) {
  // The request number shows up as the fourth bracket of the expected prefixes.
  h->cmn.mw_req_num = 9;
  h->cmn.m_chip_id = KVLLITE_CHIP_ID_OSPREY;
  scenario_key k{};
  k.w[18] = 7;
  query(k);  // no answer
  k.w[18] = 0;
  k.w[8] = 0x1f;
  // Only aice is answered, so the flow block keeps its zero defaults and the check value prints as
  // 0.
  answer_aice(4, 0);
  huekit_standin_set_param_id(kCam, kUser, 5);
  query(k);
  h->param_local.w[440] = 6;
  kvllite_if4_overwrite_db(h, &h->cmn);
  // The head stops at an opening bracket and the tails that begin a message start with the closing
  // one, so the text inside that last bracket is left unchecked.
  const std::string q = "[kvllite_if4_query_db][3][" + std::to_string(kUser) + "][9][";
  const std::string o = "[kvllite_if4_overwrite_db][3][" + std::to_string(kUser) + "][9][";
  struct Case {
    const char* needle;
    std::string head;
    std::string tail;
  };
  const Case cases[] = {
      {"query by param_id", q, "] query by param_id: 7\n"},
      {"query by db_key", q, "] query by db_key\n"},
      {"got an null ptr", q, "] Warning: huekit_db_query failed, got an null ptr. return without memcpy.\n"},
      {"size from huekit", q, ", gma:0/312, gmanvramparam:0/25700\n\n"},
      {"[KVL][DB] key:Sensor(0x1f)/db_SensorIDTone 31 ", q, " tone_groupkvllite_ParamID 5 db_check_value 0\n\n"},
      {"chip_id:", o, "] chip_id: " + std::to_string(KVLLITE_CHIP_ID_OSPREY) + ", db_check: 0\n"},
      {"cccTriggered", o, "] [DBG]cccTriggered.\n"},
  };
  // Takes the first captured line containing the needle, then tests its beginning and end
  // separately.
  for (const Case& c : cases) {
    std::string text;
    for (const auto& l : kvltest::lines())
      if (l.text.find(c.needle) != std::string::npos) {
        text = l.text;
        break;
      }
    ASSERT_FALSE(text.empty()) << c.needle << "\n" << kvltest::dump_lines();
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    EXPECT_EQ(text.rfind(c.head, 0), 0u) << text;
    const std::string& tail = c.tail;
    // The length test has to come first: with a shorter text the subtraction would wrap and
    // compare would throw.
    EXPECT_TRUE(text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) << text;
  }
}

TEST_F(TuningDb, ExactKeyAnswerWinsOverTheCatchAll) {
  scenario_key k{};
  k.w[0] = 9;
  answer_aice(4, 0x22);
  // Has to equal the key the query builds: word 0 becomes the action id, the user id and mode 14
  // are added, and the other fields stay zero.
  const kvllite_huekit_key_t exact = [&] {
    kvllite_huekit_key_t e{};
    e.db_ActionIDTone = 9;
    e.user_id = kUser;
    e.query_mode = 14;
    return e;
  }();
  const uint8_t four[4] = {0x33, 0x33, 0x33, 0x33};
  kvllite_db_result_t r{};
  r.aice = four;
  r.aice_size = 4;
  huekit_standin_register_answer(&exact, HUEKIT_QUERY_BY_KEY, &r);
  query(k);
  EXPECT_EQ(h->param_aice.w[0], 0x33333333);
  // An action id of 10 no longer equals the exact key, so the query falls back to the catch-all
  // answer filled with 0x22.
  k.w[0] = 10;
  query(k);
  EXPECT_EQ(h->param_aice.w[0], 0x22222222);
}

TEST_F(TuningDb, LocalModeCorrectionOnlyOnKestrelAndOsprey) {
  // The correction turns 6 in word 440 into 3 on two chips. Osprey with 5 shows that other values
  // stay, and Merlin, Harrier and chip 0 show that other chips keep their 6.
  struct Case {
    uint32_t chip;
    int32_t before;
    int32_t after;
  };
  const Case cases[] = {
      {KVLLITE_CHIP_ID_OSPREY, 6, 3},  {KVLLITE_CHIP_ID_OSPREY, 5, 5},  {KVLLITE_CHIP_ID_KESTREL, 6, 3},
      {KVLLITE_CHIP_ID_MERLIN, 6, 6},  {KVLLITE_CHIP_ID_HARRIER, 6, 6}, {0u, 6, 6},
  };
  for (const Case& c : cases) {
    kvltest::clear_lines();
    h->cmn.m_chip_id = c.chip;
    h->param_local.w[440] = c.before;
    kvllite_if4_overwrite_db(h, &h->cmn);
    EXPECT_EQ(h->param_local.w[440], c.after) << std::hex << c.chip << " " << c.before;
    // The trigger line must appear exactly when the word changed, while the chip line is expected
    // for every row.
    EXPECT_EQ(kvltest::has_line("[DBG]cccTriggered."), c.before != c.after);
    EXPECT_TRUE(kvltest::has_line("chip_id: " + std::to_string(c.chip) + ", db_check: 0"));
  }
}

// The correction follows every query: each answer brings the mode word 6 back
// and the chips that need it read 3 again.
TEST_F(TuningDb, LocalModeCorrectionHoldsAfterEveryQuery) {
  static kvllite_local_param_t local{};
  local.w[440] = 6;
  kvllite_db_result_t r{};
  r.local = &local;
  r.local_size = static_cast<int32_t>(sizeof local);
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &r);
  struct Case {
    uint32_t chip;
    int32_t after;
  };
  const Case cases[] = {{KVLLITE_CHIP_ID_OSPREY, 3}, {KVLLITE_CHIP_ID_KESTREL, 3}, {KVLLITE_CHIP_ID_MERLIN, 6}};
  for (const Case& c : cases) {
    h->cmn.m_chip_id = c.chip;
    for (int frame = 0; frame < 2; ++frame) {
      // The second frame matters: the block holds the corrected 3 by then, and an unchanged answer
      // must still bring the 6 back.
      query(scenario_key{});
      EXPECT_EQ(h->param_local.w[440], 6) << std::hex << c.chip;
      kvllite_if4_overwrite_db(h, &h->cmn);
      // Read through the using pointer, to show that the corrected block is the one the pointer
      // leads to.
      EXPECT_EQ(h->cmn.p_param_using_local->w[440], c.after) << std::hex << c.chip << " frame " << frame;
    }
  }
}

// A repeated answer is compared before it is copied: whatever changed since
// the last query, in the handle's blocks or in the library's data under the
// same pointers, the blocks hold the answer's bytes after the query.
TEST_F(TuningDb, RepeatedAnswerLeavesTheBlocksEqualToIt) {
  static std::vector<uint8_t> gman(sizeof(kvllite_gmanvram_param_t), 0x5A);
  static kvllite_local_param_t local{};
  local.w[0] = 17;
  local.w[440] = 6;
  local.w[1000] = -4;
  kvllite_db_result_t r{};
  r.local = &local;
  r.local_size = static_cast<int32_t>(sizeof local);
  r.gmanvram = gman.data();
  // The answer covers 25600 of the 25700 bytes, so the last 100 lie beyond the copy and must stay
  // zero.
  r.gmanvram_size = static_cast<int32_t>(gman.size()) - 100;  // the block's tail keeps its bytes
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &r);
  h->cmn.m_chip_id = KVLLITE_CHIP_ID_OSPREY;
  // Leaves out word 440, where the block holds the corrected 3 and the answer still has 6. Words 0
  // to 439 and 441 to the end are compared separately.
  const auto same_as_answer = [&] {
    const auto* g = reinterpret_cast<const uint8_t*>(&h->param_gmanvram);
    for (std::size_t i = 0; i + 100 < gman.size(); ++i)
      if (g[i] != 0x5A) return false;
    for (std::size_t i = gman.size() - 100; i < gman.size(); ++i)
      if (g[i] != 0) return false;
    return std::memcmp(&h->param_local.w[441], &local.w[441], sizeof local - 441 * 4) == 0 &&
           std::memcmp(&h->param_local, &local, 440 * 4) == 0;
  };
  for (int frame = 0; frame < 3; ++frame) {
    kvltest::clear_lines();
    query(scenario_key{});
    // From the second frame on, the pointers and sizes match the last query and only word 440
    // differs, so a query that skipped the copy on equal pointers would fail here.
    EXPECT_EQ(h->param_local.w[440], 6);  // the answer's word, for the correction to act on
    kvllite_if4_overwrite_db(h, &h->cmn);
    EXPECT_EQ(h->param_local.w[440], 3);
    EXPECT_TRUE(kvltest::has_line("[DBG]cccTriggered."));
    EXPECT_TRUE(same_as_answer()) << frame;
  }
  // A block written since the last query gets the answer back.
  h->param_local.w[1000] = 99;
  // Byte 25000 lies inside the 25600 answered bytes, so the next query has to restore it.
  reinterpret_cast<uint8_t*>(&h->param_gmanvram)[25000] = 1;
  query(scenario_key{});
  EXPECT_TRUE(same_as_answer());
  EXPECT_EQ(h->param_local.w[1000], -4);
  // The library changed its data in place: the new bytes arrive.
  const kvllite_huekit_key_t any{};
  const kvllite_db_result_t* live = huekit_db_query(kCam, &any, KVLLITE_HUEKIT_KEY_BYTES, HUEKIT_QUERY_BY_KEY);
  ASSERT_NE(live, nullptr);
  // Writing through the live result changes the contents but leaves pointers and sizes as they
  // were, so only a comparison of the bytes can notice it.
  const_cast<uint8_t*>(static_cast<const uint8_t*>(live->gmanvram))[7] = 0x11;
  const_cast<int32_t*>(static_cast<const kvllite_local_param_t*>(live->local)->w)[5] = 55;
  query(scenario_key{});
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&h->param_gmanvram)[7], 0x11);
  EXPECT_EQ(h->param_local.w[5], 55);
}

// Open, query, parameter id and drop reach the library in this order, each
// with the arguments the call sites fix.
TEST_F(TuningDb, LibraryCallsInOrderWithTheirArguments) {
  kvllite_if4_init_db(kCam, kUser, "first.db", nullptr);
  answer_aice(8, 1);
  scenario_key k{};
  k.w[0] = 4;
  query(k);
  kvllite_if4_overwrite_db(h, &h->cmn);
  // The fixture took a single reference, so this free releases the handle and produces the delete
  // call checked as the fourth entry.
  memory_free(kCam, kUser);

  const auto log = calls();
  // The correction ran between the query and the free but adds no entry: it works on the handle
  // alone.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].kind, HUEKIT_CALL_INIT);
  EXPECT_EQ(log[0].cam_id, kCam);
  EXPECT_EQ(log[0].size, 64u);
  EXPECT_EQ(log[0].init.user_id, kUser);
  EXPECT_EQ(log[0].init.module_id, 14u);
  // The OR is zero only if every reserved field is zero, so one check covers all four.
  EXPECT_EQ(log[0].init.rsv0[0] | log[0].init.rsv0[1] | log[0].init.rsv0[2] | log[0].init.rsv2, 0u);
  EXPECT_EQ(log[0].db_text0_given, 1);
  EXPECT_STREQ(log[0].db_text0, "first.db");
  // The null second name must be recorded as not given, which is different from an empty string.
  EXPECT_EQ(log[0].db_text1_given, 0);
  EXPECT_EQ(log[1].kind, HUEKIT_CALL_QUERY);
  EXPECT_EQ(log[1].answered, 1);
  EXPECT_EQ(log[2].kind, HUEKIT_CALL_PARAM_ID);
  EXPECT_EQ(log[2].cam_id, kCam);
  EXPECT_EQ(log[2].user_id, kUser);
  EXPECT_EQ(log[2].module_id, 14u);
  EXPECT_EQ(log[3].kind, HUEKIT_CALL_DELETE);
  // The handle was released above, so the fixture must not keep a pointer to it.
  h = nullptr;
}

TEST_F(TuningDb, DefaultGroupsAndNeverNullGammaPointers) {
  // Words 20 to 23 are the only nonzero defaults of the global group; the loop below checks the
  // remaining words of its 62.
  EXPECT_EQ(kvllite_default_param_global.w[20], 512);
  EXPECT_EQ(kvllite_default_param_global.w[21], 768);
  EXPECT_EQ(kvllite_default_param_global.w[22], 896);
  EXPECT_EQ(kvllite_default_param_global.w[23], 960);
  for (int i = 0; i < 62; ++i) {
    if (i < 20 || i > 23) {
      EXPECT_EQ(kvllite_default_param_global.w[i], 0) << i;
    }
  }
  for (int32_t w : kvllite_default_param_flow.w) EXPECT_EQ(w, 0);

  // SetUp already pointed the groups, so this checks the handle's own copy of the defaults and not
  // the shared constant.
  EXPECT_EQ(h->param_global.w[21], 768);
  EXPECT_EQ(h->cmn.p_param_using_global, &h->param_global);
  EXPECT_EQ(h->cmn.p_param_using_gma, &h->param_gma);
  EXPECT_EQ(h->cmn.p_param_using_gmanvram, &h->param_gmanvram);
  // A later init resets the seven defaulted groups and leaves the gamma
  // groups' content to the last query.
  h->param_global.w[21] = 1;
  // 99 stands for content from an earlier query. It has to survive the second call, while the
  // global word next to it returns to 768.
  h->param_gma.w[3] = 99;
  kvllite_if4_point_default_groups(h);
  EXPECT_EQ(h->param_global.w[21], 768);
  EXPECT_EQ(h->param_gma.w[3], 99);
}

}  // namespace
