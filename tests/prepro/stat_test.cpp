/*
 * Checks how statistics made of 24-byte blocks are unpacked into the preprocessor record through
 * the isp8s and isp9 entry points. StatBuffers makes the input with recognisable numbers, the
 * fixture fills the record with a canary byte, and a calc call writes over it. Fields still
 * holding the canary were not written, so the tests check what a path leaves alone as well as what
 * it stores. The entry points differ in their slots: isp8s takes the item from in[0] and the
 * record from out[0], isp9 takes both from index 1.
 */
#include "prepro/stat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "kvllite_if4.h"
#include "prepro_fixture.h"

namespace {

using kvltest::PreproTest;

// Repeated over a 32-bit field it reads 0xA5A5A5A5, far from the values the tests expect there.
constexpr uint8_t kCanary = 0xA5;

// item points into the vectors of the same object, so they must keep their size and the object its
// place. bcesyo has 71 words: 17, three curves of 17, and 3 single values.
struct StatBuffers {
  std::vector<uint32_t> gtms = std::vector<uint32_t>(129);
  std::vector<uint8_t> bceso;
  std::vector<uint32_t> bcesyo = std::vector<uint32_t>(71);
  std::vector<uint16_t> slm = std::vector<uint16_t>(16 * 12);
  kvllite_if4_stat_t item{};

  StatBuffers(uint32_t cols, uint32_t rows, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < 129; ++i) gtms[i] = 1000 + i;
    // A zero count still allocates as if it were 1. An empty vector may return a null data(), and
    // the test would then take the null pointer path instead of the zero column one.
    bceso.resize(24u * (cols == 0 ? 1 : cols) * (rows == 0 ? 1 : rows));
    for (auto& b : bceso) b = static_cast<uint8_t>(rng());
    // The value names the word: 50034 is word 34. The luma histogram uses 1000 + i in the same
    // way.
    for (uint32_t i = 0; i < 71; ++i) bcesyo[i] = 50000 + i;
    item.kvlsho = gtms.data();
    item.kvlso = slm.data();
    item.kvlsbo = bceso.data();
    item.kvlsyo = bcesyo.data();
    item.slm_wd = 16;
    item.slm_ht = 12;
    item.blk_x_num = cols;
    item.blk_y_num = rows;
  }
};

class StatTest : public PreproTest {
 protected:
  std::unique_ptr<kvllite_prepro_stat_t> rec_ = std::make_unique<kvllite_prepro_stat_t>();
  void SetUp() override {
    PreproTest::SetUp();
    // Replaces the zeros of make_unique, which could not be told apart from zeros stored by the
    // parser.
    std::memset(rec_.get(), kCanary, sizeof(*rec_));
  }
  void run(kvllite_if4_stat_t* item) {
    void* in[4] = {item, nullptr, nullptr, nullptr};
    void* out[1] = {rec_.get()};
    kvllite_if4_stat_isp8s_calc(cmn(), nullptr, in, out, flow());
  }
  kvllite_prepro_stat_t canary() const {
    kvllite_prepro_stat_t c;
    std::memset(&c, kCanary, sizeof(c));
    return c;
  }
};

// The block layout in one place: bytes 0 to 2 the 24-bit value, low byte first, 3 to 19 the 17
// bins, 20 the APL, 21 to 23 the aux bytes. The last two checks are on fields with no source
// bytes: the parser has to store zeros over the canary.
void expect_block_from_bytes(const kvllite_prepro_stat_t& s, const uint8_t* b, uint32_t r, uint32_t c) {
  EXPECT_EQ(s.bce_blk_value24[r][c], uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16);
  for (int k = 0; k < 17; ++k) EXPECT_EQ(s.bce_detail_hist[r][c][k], b[3 + k]) << r << "," << c << " bin " << k;
  EXPECT_EQ(s.bce_apl[r][c], b[20]);
  EXPECT_EQ(s.bce_aux1[r][c], b[21]);
  EXPECT_EQ(s.bce_aux2[r][c], b[22]);
  EXPECT_EQ(s.bce_aux3[r][c], b[23]);
  EXPECT_EQ(s.bce_blk_cleared[r][c], 0u);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(s.bce_blk_rec[r][c][k], 0u);
}

TEST_F(StatTest, InitWritesTheCoarseSetUpOnly) {
  void* out[2] = {nullptr, rec_.get()};
  kvllite_if4_stat_isp9_init(cmn(), nullptr, nullptr, out, flow());
  EXPECT_EQ(rec_->fwbce_curve_bin_num, 17u);
  EXPECT_EQ(rec_->fwbce_curve_shift_bit, 8u);
  EXPECT_EQ(rec_->fwbce_curve_bin_width, 256u);
  EXPECT_EQ(rec_->fwbce_curve_bin_num_bit, 4u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rec_->bce_coarse_hist_x[i], 256u * i);
  // The 17th point is 4095, not 256 * 16 = 4096, so it stays within 12 bits.
  EXPECT_EQ(rec_->bce_coarse_hist_x[16], 4095u);
  EXPECT_EQ(rec_->bce_coarse_hist_x[17], 0xA5A5A5A5u);  // slots 17.. not written
  EXPECT_EQ(rec_->bce_coarse_hist_weight[21], 1024u);
  EXPECT_EQ(rec_->bce_coarse_hist_weight[22], 768u);
  EXPECT_EQ(rec_->bce_coarse_hist_weight[26], 128u);
  EXPECT_EQ(rec_->bce_coarse_hist_weight[32], 1u);
  EXPECT_EQ(rec_->blk_x_num, 0xA5A5A5A5u);
}

TEST_F(StatTest, EightBySixGridUsesAHostStrideAndLeavesTheRest) {
  StatBuffers buf(8, 6);
  // Block (1, 2) is number 1 * 8 + 2 = 10 and starts at byte 240. The value is 1 + 512 + 196608 =
  // 197121.
  buf.bceso[24 * (1 * 8 + 2) + 0] = 1;  // block (1, 2): 1 + 2 * 256 + 3 * 65536
  buf.bceso[24 * (1 * 8 + 2) + 1] = 2;
  buf.bceso[24 * (1 * 8 + 2) + 2] = 3;
  run(&buf.item);
  const kvllite_prepro_stat_t c = canary();
  EXPECT_EQ(rec_->blk_x_num, 8u);
  EXPECT_EQ(rec_->blk_y_num, 6u);
  EXPECT_EQ(rec_->bce_blk_value24[1][2], 197121u);
  for (uint32_t r = 0; r < 9; ++r) {
    for (uint32_t col = 0; col < 12; ++col) {
      if (r < 6 && col < 8) {
        // Row stride of 8 blocks, 192 bytes.
        expect_block_from_bytes(*rec_, buf.bceso.data() + 192 * r + 24 * col, r, col);
        // The record has room for 33 bins but this block format fills 17; the others keep what
        // they held.
        for (int k = 17; k < 33; ++k) EXPECT_EQ(rec_->bce_detail_hist[r][col][k], c.bce_detail_hist[r][col][k]);
      } else {
        // Blocks outside the 8 x 6 grid are not cleared: all 33 words of their histogram keep the
        // canary.
        EXPECT_EQ(0, std::memcmp(rec_->bce_detail_hist[r][col], c.bce_detail_hist[r][col], 33 * 4));
        EXPECT_EQ(rec_->bce_apl[r][col], c.bce_apl[r][col]);
        EXPECT_EQ(rec_->bce_blk_value24[r][col], c.bce_blk_value24[r][col]);
      }
    }
  }
  for (int i = 0; i < 17; ++i) {
    // The curves begin at words 17, 34 and 51, with the single values at 68 to 70. Words 0 to 16
    // are not checked here.
    EXPECT_EQ(rec_->bcesyo_curve_a[i], 50017u + i);
    EXPECT_EQ(rec_->bcesyo_curve_b[i], 50034u + i);
    EXPECT_EQ(rec_->bcesyo_curve_c[i], 50051u + i);
  }
  EXPECT_EQ(rec_->bcesyo_curve_a[17], c.bcesyo_curve_a[17]);
  EXPECT_EQ(rec_->bcesyo_val_a, 50068u);
  EXPECT_EQ(rec_->bcesyo_val_c, 50070u);
  for (int i = 0; i < 129; ++i) {
    EXPECT_EQ(rec_->gtm_luma_hist[i], 1000u + i);
    EXPECT_EQ(rec_->gtm_luma_hist_1[i], 1000u + i);
    EXPECT_EQ(rec_->gtm_luma_hist_2[i], 1000u + i);
    EXPECT_EQ(rec_->gtm_hist_reserved[i], c.gtm_hist_reserved[i]);
  }
  // The record keeps the caller's pointer and makes no copy of the map, so the buffer must outlive
  // any use of the record.
  EXPECT_EQ(rec_->kvlso, buf.slm.data());
  EXPECT_EQ(rec_->kvlso_wd, 16u);
  EXPECT_EQ(rec_->kvlso_ht, 12u);
  EXPECT_TRUE(kvltest::has_line("[precheck_preprocess_stat] bce_detail_hist[0][0]: "));
}

TEST_F(StatTest, ZeroColumnsReportTheFullGridAndParseNoBlock) {
  StatBuffers buf(0, 9);
  run(&buf.item);
  const kvllite_prepro_stat_t c = canary();
  // Zero columns are reported as 12, yet no block is read, so the grid size alone does not show
  // that block data is present.
  EXPECT_EQ(rec_->blk_x_num, 12u);
  EXPECT_EQ(rec_->blk_y_num, 9u);
  EXPECT_EQ(0, std::memcmp(rec_->bce_apl, c.bce_apl, sizeof(c.bce_apl)));
  EXPECT_EQ(0, std::memcmp(rec_->bce_detail_hist, c.bce_detail_hist, sizeof(c.bce_detail_hist)));
  EXPECT_EQ(rec_->bcesyo_curve_a[0], 50017u);  // the curves are still copied
}

TEST_F(StatTest, OversizedGridIsClampedRowLengthIncluded) {
  // A declared grid past 12 x 9 is read as 12 x 9 with rows of 12 blocks,
  // so the read stays inside the 2,592 bytes the header documents, whatever
  // the counts say. The buffers are exactly that size: a read past them
  // shows under ASan.
  struct Case {
    uint32_t cols, rows;
    const char* line;
  };
  const Case cases[] = {{13, 10, "[warning] blk_x_num 13 above 12, parsed as 12"},
                        {100000, 9, "[warning] blk_x_num 100000 above 12, parsed as 12"},
                        {0xFFFFFFFFu, 0xFFFFFFFFu, "[warning] blk_y_num 4294967295 above 9, parsed as 9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cols);
    // The captured lines carry over between cases, and the count below must see this case's
    // warning alone.
    kvltest::clear_lines();
    // Allocated for 12 x 9 and only then given the false counts, since a buffer of the declared
    // size would be impossible for 0xFFFFFFFF.
    StatBuffers buf(12, 9);
    buf.item.blk_x_num = c.cols;
    buf.item.blk_y_num = c.rows;
    run(&buf.item);
    EXPECT_EQ(rec_->blk_x_num, 12u);
    EXPECT_EQ(rec_->blk_y_num, 9u);
    for (uint32_t r = 0; r < 9; ++r)
      for (uint32_t col = 0; col < 12; ++col)
        expect_block_from_bytes(*rec_, buf.bceso.data() + 24 * (12 * r + col), r, col);
    EXPECT_EQ(kvltest::count_lines(c.line), 1) << kvltest::dump_lines();
  }
}

TEST_F(StatTest, RecordChangesOnlyWhereEachPathWrites) {
  struct Case {
    const char* name;
    uint32_t flow_enum, unavail;
    bool null_gtms, null_bceso, null_bcesyo;
  };
  const Case cases[] = {
      {"flow 4", 4, 0, false, false, false},
      {"unavailable", 1, 1, false, false, false},
      {"no GTMS", 1, 0, true, false, false},
      {"no BCESO", 1, 0, false, true, false},
      {"no BCESYO", 1, 0, false, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case needs a fresh canary, or fields written by the case before would pass for writes
    // of this one.
    std::memset(rec_.get(), kCanary, sizeof(*rec_));
    StatBuffers buf(8, 6);
    if (k.null_gtms) buf.item.kvlsho = nullptr;
    if (k.null_bceso) buf.item.kvlsbo = nullptr;
    if (k.null_bcesyo) buf.item.kvlsyo = nullptr;
    flow()->flow_enum = k.flow_enum;
    flow()->is_kvls_unavail = k.unavail;
    run(&buf.item);

    // The expected record: the canary with exactly the fields this path writes.
    kvllite_prepro_stat_t want = canary();
    // Flow 4 writes nothing at all, so the expected record stays pure canary.
    if (k.flow_enum != 4) {
      want.blk_x_num = k.unavail ? 12u : 8u;
      want.blk_y_num = k.unavail ? 9u : 6u;
      // The small map and its size are stored even when the statistics are marked unavailable, as
      // is the grid.
      want.kvlso = buf.slm.data();
      want.kvlso_wd = 16;
      want.kvlso_ht = 12;
      if (!k.unavail) {
        for (int i = 0; i < 129; ++i) {
          // Without the histogram input, all three copies get 4096 in each of the 129 bins.
          const uint32_t v = k.null_gtms ? 4096u : 1000u + i;
          want.gtm_luma_hist[i] = want.gtm_luma_hist_1[i] = want.gtm_luma_hist_2[i] = v;
        }
        // A missing block buffer or a missing curve buffer is enough to drop both blocks and
        // curves.
        if (!k.null_bceso && !k.null_bcesyo) {
          // These groups are copied from the result itself, so the comparison below says nothing
          // about their content, which other tests check. It proves that no byte outside them
          // changed.
          std::memcpy(want.bce_blk_value24, rec_->bce_blk_value24, sizeof(want.bce_blk_value24));
          std::memcpy(want.bce_blk_cleared, rec_->bce_blk_cleared, sizeof(want.bce_blk_cleared));
          std::memcpy(want.bce_detail_hist, rec_->bce_detail_hist, sizeof(want.bce_detail_hist));
          std::memcpy(want.bce_blk_rec, rec_->bce_blk_rec, sizeof(want.bce_blk_rec));
          // One copy spans four arrays of 108 words, 432 bytes each. It relies on them being
          // adjacent in the record in the order named, so a change of the member order must be
          // followed here.
          std::memcpy(want.bce_aux1, rec_->bce_aux1, 4 * 432);  // aux1, aux2, apl, aux3
          // Three curves of 33 words, 132 bytes each, and the three single values right behind
          // them: 408 bytes in all.
          std::memcpy(want.bcesyo_curve_a, rec_->bcesyo_curve_a, 3 * 132 + 12);
        }
      }
    }
    EXPECT_EQ(0, std::memcmp(rec_.get(), &want, sizeof(want)));
    // The check line is printed once on every one of these paths, flow 4 included.
    EXPECT_EQ(kvltest::count_lines("[precheck_preprocess_stat]"), 1);
    EXPECT_EQ(kvltest::has_line("ERROR: NULL BCESO pointer!"), k.null_bceso);
    EXPECT_EQ(kvltest::has_line("ERROR: NULL BCESYO pointer!"), k.null_bcesyo);
    // The block parser is shared with the older family; its lines name the generation.
    if (k.null_bceso) {
      EXPECT_EQ(kvltest::step_of("ERROR: NULL BCESO pointer!"), "bces_parse_isp8s");
    }
    EXPECT_EQ(kvltest::has_line("[warning] lcso null"), k.null_gtms);
    kvltest::clear_lines();
  }
}

TEST_F(StatTest, MissingItemOrRecordChangesNothing) {
  void* in[4] = {nullptr, nullptr, nullptr, nullptr};
  void* out[1] = {rec_.get()};
  kvllite_if4_stat_isp8s_calc(cmn(), nullptr, in, out, flow());
  const kvllite_prepro_stat_t c = canary();
  EXPECT_EQ(0, std::memcmp(rec_.get(), &c, sizeof(c)));
  StatBuffers buf(8, 6);
  // For isp9 the item sits in slot 1. Here the item is valid and the record is null, the reverse
  // of the call above.
  void* in9[5] = {nullptr, &buf.item, nullptr, nullptr, nullptr};
  void* out9[2] = {nullptr, nullptr};
  kvllite_if4_stat_isp9_calc(cmn(), nullptr, in9, out9, flow());  // logs only
}

TEST_F(StatTest, RandomGridsParseEveryBlockFromItsBytes) {
  std::mt19937 rng(7);
  for (int iter = 0; iter < 30; ++iter) {
    // 1 to 12 columns and 1 to 9 rows, so neither clamping nor the zero case comes in and the row
    // stride equals cols.
    const uint32_t cols = 1 + rng() % 12;
    const uint32_t rows = 1 + rng() % 9;
    StatBuffers buf(cols, rows, rng());
    void* in[5] = {nullptr, &buf.item, nullptr, nullptr, nullptr};
    void* out[2] = {nullptr, rec_.get()};
    kvllite_if4_stat_isp9_calc(cmn(), nullptr, in, out, flow());
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        expect_block_from_bytes(*rec_, buf.bceso.data() + 24 * (cols * r + c), r, c);
  }
}

TEST(StatSmallMap, RowMajorAccessor) {
  const uint16_t map[3 * 4] = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
  kvllite_prepro_stat_t s{};
  s.kvlso = map;
  s.kvlso_wd = 4;
  s.kvlso_ht = 3;
  // Row first, then column: (2, 1) is element 2 * 4 + 1 = 9, which is 21. Swapped arguments would
  // give element 6, which is 12.
  EXPECT_EQ(kvllite_stat_slm_sample(&s, 2, 1), 21u);
  EXPECT_EQ(kvllite_slm_sample(map, 4, 1, 3), 13u);
  // A null map reads as 0 instead of being dereferenced.
  EXPECT_EQ(kvllite_slm_sample(nullptr, 4, 1, 3), 0u);
}

}  // namespace
