/*
 * Checks how a list of typed items is copied into fixed places and how those places are copied
 * back to the caller's buffers. A row table ties an item type to its place, its expected size and
 * the number of leading bytes that hold pointers. The tests fill the places with a known pattern,
 * run the intake or the copy-back, and compare whole places or buffers, so a byte written too far
 * shows as well as one missing. The captured log lines are part of the contract, and the counts
 * rely on the capture being cleared beforehand.
 */
#include "frame/item_intake.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cmn.h"
#include "core/item_ptr_fields.h"
#include "frame/handle.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

constexpr uint32_t kBig = 16;    // expected size of type 0
constexpr uint32_t kSmall = 8;   // expected size of type 3
constexpr uint8_t kOld = 0xAA;   // what the places held before the call

// The rows of table point at big and small inside the same object, so a Fixture must be used where
// it was built: a copy would still write into the original.
struct Fixture {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::array<uint8_t, kBig> big{};
  std::array<uint8_t, kSmall> small{};
  std::array<kvllite_item_row_t, 2> table{};

  Fixture() {
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    cmn->cam_id = 4;
    cmn->user_id = 9;
    big.fill(kOld);
    small.fill(kOld);
    // The second row has no name, so it adds no name line to the log. The cover of 0 in both rows
    // lets an item of any size through, down to zero bytes.
    table = {{{0, "NAME_BIG", kBig, big.data(), 0u}, {3, nullptr, kSmall, small.data(), 0u}}};
  }
};

// Counts up from first, so bytes(4, 1) is 1, 2, 3, 4, and a shifted or partial copy differs from
// it. Values past 255 wrap to 0.
std::vector<uint8_t> bytes(std::size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

class ItemIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();  // gate open as at load
    kvllite_log_install_print(kvltest::capture_print);
    // Cleared last, so the line counts of a test start from zero.
    kvltest::clear_lines();
  }
  void TearDown() override { kvllite_log_reset(); }
};

// The size an item claims and the bytes really behind it are set apart, which lets a row claim
// 0xFFFFFFFF with only 8 bytes of payload.
struct IntakeCase {
  const char* what;
  std::vector<kvllite_if4_item_t> items;  // ptr filled per case below
  // Needs one entry for each item, because the loop indexes it by item number.
  std::vector<int> payload_sizes;         // bytes behind each item's ptr (-1: null ptr)
  std::vector<uint8_t> want_big;
  std::vector<uint8_t> want_small;
  const char* want_line;  // a line that must appear (nullptr: none required)
  int mismatch_lines;
};

// Builds a place that was only partly overwritten: concat(bytes(12, 1), 4) is 1 to 12 followed by
// four bytes of 0xAA.
std::vector<uint8_t> concat(std::vector<uint8_t> a, std::size_t n_old) {
  a.insert(a.end(), n_old, kOld);
  return a;
}

TEST_F(ItemIntake, TableOfCases) {
  const std::vector<uint8_t> old_big(kBig, kOld);
  const std::vector<uint8_t> old_small(kSmall, kOld);
  // The copy length is the smaller of the claimed and the expected size. 12 of 16 leaves four old
  // bytes, and 64 of 16 stops at 16. Sizes are compared as unsigned, so all ones counts as too
  // large and not as -1, while the type is signed and -1 is reported as such.
  const std::vector<IntakeCase> cases = {
      {"short item keeps the tail", {{0, 12, nullptr}}, {12}, concat(bytes(12, 1), 4), old_small,
       "item mismatch, type:0, size:12/16", 1},
      {"oversized item copies the expected size", {{0, 64, nullptr}}, {64}, bytes(16, 1), old_small,
       "item mismatch, type:0, size:64/16", 1},
      {"exact item", {{3, kSmall, nullptr}}, {kSmall}, old_big, bytes(8, 1), nullptr, 0},
      {"type the call does not take", {{5, 16, nullptr}}, {16}, old_big, old_small,
       "warning, unknown main in item, idx:0, type:5", 0},
      {"negative type is unknown", {{-1, 16, nullptr}}, {16}, old_big, old_small,
       "warning, unknown main in item, idx:0, type:-1", 0},
      {"duplicate item: the later wins", {{0, kBig, nullptr}, {0, kBig, nullptr}}, {kBig, kBig}, bytes(16, 17),
       old_small, nullptr, 0},
      {"size all ones copies the expected size", {{3, 0xFFFFFFFFu, nullptr}}, {kSmall}, old_big, bytes(8, 1),
       "item mismatch, type:3, size:4294967295/8", 1},
      {"null record pointer is absent", {{0, kBig, nullptr}}, {-1}, old_big, old_small, nullptr, 0},
      {"zero size copies nothing", {{0, 0, nullptr}}, {0}, old_big, old_small, "size:0/16", 1},
  };
  for (const IntakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    kvltest::clear_lines();
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<kvllite_if4_item_t> items = c.items;
    // Payloads of one row start 16 apart, the first at 1 and the second at 17. In the duplicate
    // row the place must therefore hold 17 to 32, the bytes of the later item.
    uint8_t next = 1;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (c.payload_sizes[i] < 0) continue;
      payloads.push_back(bytes(static_cast<std::size_t>(c.payload_sizes[i]), next));
      next = static_cast<uint8_t>(next + 16);
    }
    // Counts payloads, not items. A null entry has no payload, so p may fall behind i.
    std::size_t p = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      items[i].ptr = c.payload_sizes[i] < 0 ? nullptr : payloads[p++].data();
    }
    const kvllite_if4_item_list_t list{static_cast<uint32_t>(items.size()), items.data()};
    // The first flag asks for a header line per item and the second chooses the wording for output
    // lists, as the later tests show.
    kvllite_items_take(f.cmn.get(), &list, f.table.data(), f.table.size(), {"test_func", true, false});
    // Both places are compared in full, so a copy that lands in the wrong row is caught too.
    EXPECT_EQ(std::vector<uint8_t>(f.big.begin(), f.big.end()), c.want_big);
    EXPECT_EQ(std::vector<uint8_t>(f.small.begin(), f.small.end()), c.want_small);
    if (c.want_line != nullptr) {
      EXPECT_TRUE(kvltest::has_line(c.want_line)) << kvltest::dump_lines();
    }
    EXPECT_EQ(kvltest::count_lines("item mismatch"), c.mismatch_lines) << kvltest::dump_lines();
    // The 4 and 9 are the camera and user ids set by the Fixture constructor.
    EXPECT_EQ(kvltest::count_lines("[test_func][4][9]"), static_cast<int>(kvltest::lines().size()))
        << "every line carries the caller's prefix\n"
        << kvltest::dump_lines();
  }
}

TEST_F(ItemIntake, MismatchReportIsFormattedIntoTheRecord) {
  Fixture f;
  std::vector<uint8_t> rec = bytes(12, 1);
  kvllite_if4_item_t item{0, 12, rec.data()};
  const kvllite_if4_item_list_t list{1, &item};
  kvllite_items_take(f.cmn.get(), &list, f.table.data(), f.table.size(), {"fn", false, false});
  // The text in the record ends with a newline, as it is handed to the log.
  EXPECT_STREQ(f.cmn->m_msg_text, "item mismatch, type:0, size:12/16\n");
}

TEST_F(ItemIntake, LinesOfAnInitStyleIntake) {
  Fixture f;
  std::vector<uint8_t> rec = bytes(16, 1);
  // Both items may share one payload, since the intake only reads from it: 16 bytes for type 0 and
  // the first 8 for type 3.
  std::array<kvllite_if4_item_t, 2> items{{{0, 16, rec.data()}, {3, 8, rec.data()}}};
  const kvllite_if4_item_list_t list{2, items.data()};
  kvllite_items_take(f.cmn.get(), &list, f.table.data(), f.table.size(), {"fn", true, false});
  EXPECT_EQ(kvltest::count_lines("header:0 size:16"), 1);
  EXPECT_EQ(kvltest::count_lines("header:3 size:8"), 1);
  EXPECT_EQ(kvltest::count_lines("NAME_BIG"), 1);  // named rows log their name
  // Two header lines and one name line; the row of type 3 has no name to log.
  EXPECT_EQ(kvltest::lines().size(), 3u);

  // The same list with the header flag off shows that the flag alone controls those lines.
  kvltest::clear_lines();
  kvllite_items_take(f.cmn.get(), &list, f.table.data(), f.table.size(), {"fn", false, false});
  EXPECT_EQ(kvltest::count_lines("header:"), 0);
}

TEST_F(ItemIntake, AbsentListsTakeNothing) {
  Fixture f;
  kvllite_items_take(f.cmn.get(), nullptr, f.table.data(), f.table.size(), {"fn", true, false});
  // The count says 3 but there is no array behind it. The null pointer has to win, or the loop
  // would read from address zero.
  const kvllite_if4_item_list_t no_items{3, nullptr};
  kvllite_items_take(f.cmn.get(), &no_items, f.table.data(), f.table.size(), {"fn", true, false});
  const kvllite_if4_item_list_t empty{0, nullptr};
  kvllite_items_take(f.cmn.get(), &empty, f.table.data(), f.table.size(), {"fn", true, false});
  kvllite_items_copy_back(f.cmn.get(), nullptr, f.table.data(), f.table.size(), "fn");
  kvllite_items_copy_back(f.cmn.get(), &no_items, f.table.data(), f.table.size(), "fn");
  EXPECT_EQ(std::vector<uint8_t>(f.big.begin(), f.big.end()), std::vector<uint8_t>(kBig, kOld));
  // Silence is required as well: the header flag is on in the intakes above, yet nothing may be
  // logged.
  EXPECT_TRUE(kvltest::lines().empty()) << kvltest::dump_lines();
}

TEST_F(ItemIntake, OutListWarnsWithTheOutWording) {
  Fixture f;
  uint8_t rec[16] = {};
  // Type 14 is in neither row. The place of the warning in the list is given by idx, here 0.
  kvllite_if4_item_t item{14, 16, rec};
  const kvllite_if4_item_list_t list{1, &item};
  kvllite_items_take(f.cmn.get(), &list, f.table.data(), f.table.size(), {"fn", false, true});
  EXPECT_TRUE(kvltest::has_line("warning, unknown main out item, idx:0, type:14"));
}

TEST_F(ItemIntake, CopyBackWritesAtMostTheExpectedSizeAndNeverANullBuffer) {
  Fixture f;
  // The place holds 100 to 115, which neither the zero fill nor the 0x55 fill of the buffers
  // contains.
  for (std::size_t i = 0; i < kBig; ++i) f.big[i] = static_cast<uint8_t>(100 + i);
  std::vector<uint8_t> shorter(10, 0), longer(24, 0x55), exact(kBig, 0);
  // Five buffers for one intake table: too short, too long, null, unknown type and exact. The
  // exact one comes last, so it is filled only if the loop goes on after the entries it skips.
  std::array<kvllite_if4_item_t, 5> items{{{0, 10, shorter.data()},
                                           {0, 24, longer.data()},
                                           {0, kBig, nullptr},
                                           {7, kBig, exact.data()},
                                           {0, kBig, exact.data()}}};
  const kvllite_if4_item_list_t list{static_cast<uint32_t>(items.size()), items.data()};
  kvllite_items_copy_back(f.cmn.get(), &list, f.table.data(), f.table.size(), "fn");
  const std::vector<uint8_t> place(f.big.begin(), f.big.end());
  EXPECT_EQ(shorter, std::vector<uint8_t>(place.begin(), place.begin() + 10));
  EXPECT_EQ(std::vector<uint8_t>(longer.begin(), longer.begin() + kBig), place);
  // The caller's 24 byte buffer keeps its last 8 bytes, because the copy ends at the 16 bytes of
  // the place.
  EXPECT_EQ(std::vector<uint8_t>(longer.begin() + kBig, longer.end()), std::vector<uint8_t>(8, 0x55));
  EXPECT_EQ(exact, place);
  EXPECT_TRUE(kvltest::has_line("warning, unknown main out item, idx:3, type:7"));
  // The lines come from the sizes 10 and 24. The null buffer has the expected size and the unknown
  // type has none to compare with.
  EXPECT_EQ(kvltest::count_lines("item mismatch"), 2);
}

// A descriptor-shaped record: a pointer in bytes 0..7, then two words. A size
// that ends inside the pointer would leave half of the new address and half
// of the old one; such an item is refused whole, in both directions.
TEST_F(ItemIntake, ItemsShortOfThePointerFieldsAreRefused) {
  struct Case {
    uint32_t size;
    bool taken;
    std::size_t copied;
  };
  // The limit is the 8 byte pointer. 7 is refused, 8 replaces the pointer alone, 12 adds mux, and
  // 16 or more gives the whole record.
  const Case cases[] = {{0, false, 0}, {4, false, 0}, {5, false, 0}, {7, false, 0},
                        {8, true, 8},  {12, true, 12}, {16, true, 16}, {0xFFFFFFFFu, true, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    kvltest::clear_lines();
    kvllite_cmn_t cmn{};
    kvllite_reg_out_t place{};
    uint32_t old_image[4] = {};
    place.reg = old_image;
    place.mux = 7u;
    place.rsv = 9u;
    // A snapshot of the old place; a refused item must leave it equal to this byte for byte.
    const kvllite_reg_out_t before = place;
    uint32_t new_image[4] = {};
    kvllite_reg_out_t sent{new_image, 1u, 2u};
    const kvllite_item_row_t row = KVLLITE_ITEM_ROW(KVLLITE_IF4_CALCDIP_OUT_KVLREG, &place);
    // The row macro derives the cover from the record type, so the rest of the test depends on
    // this value.
    ASSERT_EQ(row.ptr_cover, 8u);
    kvllite_if4_item_t item{KVLLITE_IF4_CALCDIP_OUT_KVLREG, c.size, &sent};
    const kvllite_if4_item_list_t list{1, &item};
    kvllite_items_take(&cmn, &list, &row, 1, {"fn", false, true});
    // The expected place is the old record with the first bytes replaced. For size 12 that is the
    // new reg, mux 1 and the old rsv 9.
    kvllite_reg_out_t want = before;
    std::memcpy(&want, &sent, c.copied);
    EXPECT_EQ(std::memcmp(&place, &want, sizeof want), 0);
    EXPECT_TRUE(place.reg == old_image || place.reg == new_image);
    // A refused size is reported twice, as a mismatch and as refused. Only the exact 16 logs no
    // mismatch.
    const int mismatch = c.size == 16u ? 0 : 1;
    EXPECT_EQ(kvltest::count_lines("item mismatch"), mismatch) << kvltest::dump_lines();
    EXPECT_EQ(kvltest::count_lines("refused: pointer fields need 8 bytes"), c.taken ? 0 : 1)
        << kvltest::dump_lines();

    // Copy-back under the same rule: a refused size leaves the host's buffer as it was.
    uint8_t host[16];
    std::memset(host, 0xEE, sizeof host);
    kvllite_if4_item_t back{KVLLITE_IF4_CALCDIP_OUT_KVLREG, c.size, host};
    const kvllite_if4_item_list_t back_list{1, &back};
    // The place already holds what the intake above took, so the expected buffer is built from
    // place and not from sent.
    kvllite_items_copy_back(&cmn, &back_list, &row, 1, "fn");
    uint8_t want_host[16];
    std::memset(want_host, 0xEE, sizeof want_host);
    std::memcpy(want_host, &place, c.copied);
    EXPECT_EQ(std::memcmp(host, want_host, sizeof host), 0);
  }
}

// The cover of each pointer-carrying record: the end of its last pointer
// field, read off the public layouts by hand.
TEST_F(ItemIntake, PointerCoverOfEveryPointerRecord) {
  // A cover is the offset of the last pointer plus 8: a pointer at 72 gives 80, and one at 1136
  // gives 1144. Adding a pointer field behind it, or moving it, changes the smallest size the
  // intake accepts.
  struct Case {
    const char* what;
    uint32_t cover;
    uint32_t want;
  };
  const Case cases[] = {
      {"init flow: platform", kvllite_record_ptrs<kvllite_if4_init_flow_t>::cover, 8},
      {"init db: two texts", kvllite_record_ptrs<kvllite_if4_init_db_t>::cover, 16},
      {"init function: four callbacks", kvllite_record_ptrs<kvllite_if4_init_function_t>::cover, 32},
      {"STAT: yuv_ai_in at 72", kvllite_record_ptrs<kvllite_if4_stat_t>::cover, 80},
      {"AISEG: cvmap_p at 24", kvllite_record_ptrs<kvllite_if4_aiseg_t>::cover, 32},
      {"AEPIPE", kvllite_record_ptrs<kvllite_if4_aepipe_item_t>::cover, 8},
      {"LTMPIPE", kvllite_record_ptrs<kvllite_if4_ltmpipe_item_t>::cover, 8},
      {"dip LUT: pPF_TARGET_LUT at 1136", kvllite_record_ptrs<kvllite_if4_lut_t>::cover, 1144},
      {"p1 LUT: pPF_TARGET_LUT at 72", kvllite_record_ptrs<kvllite_lut_ptr_block_t>::cover, 80},
      {"register descriptor", kvllite_record_ptrs<kvllite_reg_out_t>::cover, 8},
      {"dump descriptor: buf at 8", kvllite_record_ptrs<kvllite_if4_dump_buff_t>::cover, 16},
      {"itune descriptor", kvllite_record_ptrs<kvllite_if4_traw_itune_out_t>::cover, 8},
      {"TCY descriptor", kvllite_record_ptrs<kvllite_if4_p1_out_t>::cover, 8},
      {"AE record: no pointers", kvllite_record_ptrs<kvllite_if4_ae_t>::cover, 0},
      {"crop record: no pointers", kvllite_record_ptrs<kvllite_if4_crop_t>::cover, 0},
  };
  // These are plain value checks, so one wrong cover does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(c.cover, c.want) << c.what;
  // The places of the handle take their rows' covers from their record types.
#define KVL_PLACE_OF(field) static_cast<decltype(kvllite_if4_handle::field)*>(nullptr)
  // The macro passes a null pointer of the field's type. Only the type matters for choosing the
  // cover, so no handle has to be built.
  EXPECT_EQ(kvllite_ptr_cover_of(KVL_PLACE_OF(calcdip_out_dump)), 16u);
  EXPECT_EQ(kvllite_ptr_cover_of(KVL_PLACE_OF(calcp1_in_lut)), 80u);
  EXPECT_EQ(kvllite_ptr_cover_of(KVL_PLACE_OF(calcdip_in_lut)), 1144u);
  // A place whose record has no pointers gets 0, which switches the refusal off for it.
  EXPECT_EQ(kvllite_ptr_cover_of(KVL_PLACE_OF(calcdip_out_kvlgain)), 0u);
#undef KVL_PLACE_OF
}

}  // namespace
