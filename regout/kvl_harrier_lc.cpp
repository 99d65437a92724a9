/*
 * Writes the CSCE20 target's values into the local-contrast words of a harrier KVL image. A
 * constexpr table of field rows is compiled into two word maps, one for the full layers and one
 * for the small ones, and each map unfolds into straight code with one read-modify-write per word.
 * At run time the entry function applies the map for its layer kind, packs the large tables as
 * whole words, then sets the bits that depend on scale index, layer count and enable flags. Those
 * later writes go into words the map has already composed, so they come after it. Target values
 * are cut to their field's width, not clamped.
 */
#include "regout/kvl_harrier_lc.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "kvllite_if4.h"
#include "regout/csce20_target.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout/reg_field.h"

namespace {

// One field of the local-contrast half: a constant, a target word, or a
// per-layer target word (tw + stride x s).
enum lc_src_e : uint8_t { kConst, kTgt, kTgtLayer };
// Rows are built by position in c, t and ts, so the member order matters. Constant rows use only
// v, target rows only tw and, when per layer, stride; the helpers leave the unused members zero.
struct lc_row_t {
  uint16_t word;
  uint8_t lo;
  uint8_t width;
  lc_src_e src;
  bool full_only;  // written on the full layers only
  uint16_t tw;
  uint8_t stride;
  uint32_t v;
};
struct lc_field_t {
  uint8_t lo, width;
};

// Turns a target member into an index of 32-bit words, because the fill reads the whole target
// through one int32_t pointer. A member used here must therefore start on a 4-byte boundary and be
// made of 4-byte elements.
#define TW(f) static_cast<uint16_t>(offsetof(kvllite_csce20_target_t, f) / 4u)

struct lc_table_t {
  std::array<lc_row_t, 400> rows{};
  size_t n = 0;
  constexpr void c(uint16_t w, uint8_t lo, uint8_t width, uint32_t v, bool full = false) {
    rows[n++] = {w, lo, width, kConst, full, 0, 0, v};
  }
  constexpr void whole(uint16_t w, uint32_t v) { c(w, 0, 32, v); }
  constexpr void t(uint16_t w, uint8_t lo, uint8_t width, uint16_t tw, bool full = false) {
    rows[n++] = {w, lo, width, kTgt, full, tw, 0, 0};
  }
  constexpr void ts(uint16_t w, uint8_t lo, uint8_t width, uint16_t tw, uint8_t stride, bool full = false) {
    rows[n++] = {w, lo, width, kTgtLayer, full, tw, stride, 0};
  }
  // count consecutive target words into the fields of consecutive image words.
  template <size_t NF>
  constexpr void pack(uint16_t w0, const lc_field_t (&f)[NF], uint16_t tw0, int count, bool full = false) {
    // Value i goes to word w0 + i / NF, field i % NF. A count that is no multiple of NF leaves the
    // last word partly filled, and its other fields get no row: 17 values in kF2x14 from word 1689
    // end in 1697, which holds only value 16 in [13:0].
    for (int i = 0; i < count; ++i)
      t(static_cast<uint16_t>(w0 + i / static_cast<int>(NF)), f[i % NF].lo, f[i % NF].width,
        static_cast<uint16_t>(tw0 + i), full);
  }
};

constexpr lc_field_t kF3x8[] = {{24, 8}, {16, 8}, {8, 8}};         // PBC triples
constexpr lc_field_t kF4x8[] = {{0, 8}, {8, 8}, {16, 8}, {24, 8}};
constexpr lc_field_t kF3x8lo[] = {{0, 8}, {8, 8}, {16, 8}};
constexpr lc_field_t kF2x15[] = {{0, 15}, {15, 15}};
constexpr lc_field_t kF3x9[] = {{0, 9}, {10, 9}, {20, 9}};
constexpr lc_field_t kF3x9b[] = {{0, 9}, {9, 9}, {18, 9}};
// The 9-bit fields sit at bits 16 and 0, so bits 25 and up stay free; word 1605 uses 25 and 26 for
// constants of its own.
constexpr lc_field_t kF2x9odd[] = {{16, 9}, {0, 9}};                // even index high, odd low
constexpr lc_field_t kF2x14[] = {{0, 14}, {14, 14}};
constexpr lc_field_t kF3x10[] = {{0, 10}, {10, 10}, {20, 10}};
constexpr lc_field_t kF2x16[] = {{0, 16}, {16, 16}};

constexpr lc_table_t make_table() {
  lc_table_t m;
  m.c(1561, 16, 4, 9);
  m.c(1561, 0, 12, 640);
  m.c(1562, 16, 8, 64);
  m.c(1562, 0, 8, 128);
  m.c(1563, 16, 9, 256);
  m.c(1563, 0, 9, 256);
  m.c(1564, 16, 9, 256);
  m.c(1564, 0, 9, 192);
  m.c(1565, 16, 9, 128);
  m.c(1565, 0, 9, 64);
  // Per-layer row with stride 1: at scale index 3 it reads the fourth element of ac_gn.
  m.ts(1566, 24, 5, TW(ac_gn), 1);
  m.whole(1567, 0x0004FF04u);
  m.c(1568, 16, 13, 0);
  m.c(1569, 16, 13, 1024, true);
  m.pack(1570, kF3x8, TW(KVL_SEGM1), 9, true);
  m.pack(1573, kF3x8, TW(KVL_SEGM1_GAIN), 3, true);
  m.pack(1574, kF3x8, TW(KVL_SEGM2), 9, true);
  m.pack(1577, kF3x8, TW(KVL_SEGM2_GAIN), 3, true);
  m.pack(1581, kF3x8, TW(KVL_SEGM3_GAIN), 3, true);
  m.c(1582, 16, 11, 64, true);
  m.ts(1582, 15, 1, TW(FW_KVL_PREF1_EN), 1, true);
  m.ts(1582, 14, 1, TW(FW_KVL_PREF2_EN), 1, true);
  m.c(1585, 31, 1, 1);
  m.c(1585, 0, 8, 16);
  m.whole(1586, 0x20406080u);
  m.whole(1587, 0x60585048u);
  // Words 1588/1589 and 1591/1592 take the same constants. The word after each pair is set whole
  // on its own, since 1590 and 1593 differ.
  for (uint16_t w : {uint16_t{1588}, uint16_t{1591}}) {
    m.c(w, 24, 8, 64);
    m.c(w, 10, 10, 1008);
    m.c(w, 0, 10, 1008);
    m.c(static_cast<uint16_t>(w + 1), 20, 10, 1008);
    m.c(static_cast<uint16_t>(w + 1), 10, 10, 1008);
    m.c(static_cast<uint16_t>(w + 1), 0, 10, 0);
  }
  m.whole(1590, 0x60585048u);
  m.whole(1593, 0x20406080u);
  m.whole(1594, 0x48464442u);
  for (uint16_t w : {uint16_t{1595}, uint16_t{1598}}) {
    m.c(w, 24, 8, 64);
    m.c(w, 10, 10, 1020);
    m.c(w, 0, 10, 1020);
    m.c(static_cast<uint16_t>(w + 1), 20, 10, 1020);
    m.c(static_cast<uint16_t>(w + 1), 10, 10, 1020);
    m.c(static_cast<uint16_t>(w + 1), 0, 10, 0);
  }
  m.whole(1597, 0x48464442u);
  m.whole(1600, 0);
  m.whole(1601, 0x0A182228u);
  m.c(1602, 0, 8, 40);
  m.c(1603, 16, 13, 3078);
  m.c(1603, 0, 13, 3078);
  m.c(1604, 16, 14, 6);
  m.c(1604, 0, 14, 1542);
  m.c(1605, 26, 1, 1);
  m.c(1605, 25, 1, 0);
  // Values 0 and 1 share word 1605 with the two constant bits above; value 16 stands alone in the
  // upper field of 1613.
  m.pack(1605, kF2x9odd, TW(luma_act), 17);
  m.c(1617, 30, 1, 1);
  m.c(1618, 16, 13, 0);
  m.c(1618, 0, 13, 0);
  m.c(1619, 16, 13, 0);
  m.c(1619, 0, 13, 0);
  m.c(1620, 16, 13, 0);
  m.t(1678, 0, 24, TW(perfect_ac_sigma));
  m.ts(1679, 16, 10, TW(halo_free_ac_factor), 1);
  m.t(1679, 0, 10, TW(perfect_ac_factor));
  m.ts(1680, 24, 7, TW(halo_free_ac_mod), 1);
  m.t(1680, 16, 7, TW(perfect_ac_mod));
  m.c(1681, 16, 14, 0);
  m.t(1681, 0, 14, TW(ai_gain_mrg));
  m.t(1682, 20, 9, TW(lf_face_gain));
  // Four points per layer, x in [19:0] and y in [28:20] of the same word. The stride of 4 picks
  // the layer's group: at scale index 2, word 1684 (k = 1) reads element 9 of both arrays.
  for (uint16_t k = 0; k < 4; ++k) {
    m.ts(static_cast<uint16_t>(1683 + k), 0, 20, static_cast<uint16_t>(TW(var_lut_x) + k), 4);
    m.ts(static_cast<uint16_t>(1683 + k), 20, 9, static_cast<uint16_t>(TW(var_lut_y) + k), 4);
  }
  m.whole(1687, 0xF6B55B1Cu);
  m.c(1688, 0, 16, 56375);
  m.pack(1689, kF2x14, TW(lut_exp_x), 17);
  m.pack(1698, kF3x10, TW(lut_exp_y), 17);
  for (uint16_t k = 0; k < 3; ++k)
    m.ts(static_cast<uint16_t>(1704 + k), 0, 30, static_cast<uint16_t>(TW(KVL_D1A_LTF_VAR_MULTIPLIER) + k), 3);
  m.t(1707, 0, 11, TW(ltf_var_aux));
  m.pack(1708, kF3x8lo, TW(KVL_D1A_MRGAC_LUMA_MOD_X), 9);
  m.pack(1711, kF2x15, TW(KVL_D1A_MRGAC_LUMA_MOD_X_INV_ITV), 8);
  m.pack(1715, kF3x9, TW(KVL_D1A_MRGAC_LUMA_MOD_POS_Y), 9);
  m.pack(1718, kF3x9, TW(KVL_D1A_MRGAC_LUMA_MOD_NEG_Y), 9);
  // Nine values with an irregular tail: six fill 1721 and 1722 in threes, the next two share 1723,
  // and the last goes to [23:16] of 1724. That is why the tail has rows of its own.
  m.pack(1721, kF3x8lo, TW(KVL_D1A_MRGAC2_LUMA_MOD_X), 6);
  m.t(1723, 0, 8, static_cast<uint16_t>(TW(KVL_D1A_MRGAC2_LUMA_MOD_X) + 6));
  m.t(1723, 8, 8, static_cast<uint16_t>(TW(KVL_D1A_MRGAC2_LUMA_MOD_X) + 7));
  m.t(1724, 16, 8, static_cast<uint16_t>(TW(KVL_D1A_MRGAC2_LUMA_MOD_X) + 8));
  m.pack(1725, kF2x15, TW(KVL_D1A_MRGAC2_LUMA_MOD_X_INV_ITV), 8);
  // Fixed triples 1729..1741 ([8:0], [18:10], [28:20]); 1738 keeps [8:0],
  // 1739 keeps its two upper fields.
  constexpr uint16_t trip[13][3] = {{384, 352, 320}, {288, 272, 256}, {192, 128, 48}, {384, 352, 320},
                                    {288, 256, 256}, {192, 96, 32},   {256, 256, 256}, {256, 256, 256},
                                    {256, 256, 256}, {0xFFFF, 256, 256}, {256, 0xFFFF, 0xFFFF}, {256, 256, 256},
                                    {256, 256, 256}};
  for (uint16_t i = 0; i < 13; ++i)
    for (int f = 0; f < 3; ++f)
      if (trip[i][f] != 0xFFFF) m.c(static_cast<uint16_t>(1729 + i), kF3x9[f].lo, 9, trip[i][f]);
  m.c(1742, 0, 1, 0);
  // Only this constant is written on small layers; the target fields from here to word 1758 are
  // full-layer rows. The three zero bits push the first x values up to [10:3], [18:11] and
  // [26:19].
  m.c(1749, 0, 3, 0);
  for (uint16_t k = 0; k < 3; ++k)
    m.t(1749, static_cast<uint8_t>(3 + 8 * k), 8, static_cast<uint16_t>(TW(KVL_D1A_MRGAC3_LUMA_MOD_X) + k), true);
  m.pack(1750, kF4x8, static_cast<uint16_t>(TW(KVL_D1A_MRGAC3_LUMA_MOD_X) + 3), 4, true);
  m.t(1751, 0, 8, static_cast<uint16_t>(TW(KVL_D1A_MRGAC3_LUMA_MOD_X) + 7), true);
  m.t(1751, 8, 8, static_cast<uint16_t>(TW(KVL_D1A_MRGAC3_LUMA_MOD_X) + 8), true);
  m.t(1751, 16, 9, TW(luma_mod_y3), true);
  m.pack(1752, kF3x9b, static_cast<uint16_t>(TW(luma_mod_y3) + 1), 8, true);
  m.pack(1755, kF2x15, TW(KVL_D1A_MRGAC3_LUMA_MOD_X_INV_ITV), 8, true);
  m.c(1759, 0, 1, 0);
  // VAR_FN and LF groups share one layout.
  struct grp_t {
    uint16_t w0, x, y, itv;
  };
  const grp_t grps[2] = {{1782, TW(KVL_D1A_VAR_FN_LUMA_MOD_X), TW(KVL_D1A_VAR_FN_LUMA_MOD_Y),
                          TW(KVL_D1A_VAR_FN_LUMA_MOD_X_INV_ITV)},
                         {1792, TW(KVL_D1A_LF_LUMA_MOD_X), TW(KVL_D1A_LF_LUMA_MOD_Y), TW(KVL_D1A_LF_LUMA_MOD_X_INV_ITV)}};
  // Each group takes ten words: nine x, nine y and eight itv values run on with no word boundary
  // between them. Word w0 + 2 holds the last x with the first two y, and w0 + 5 the last y with
  // the first itv. The first group thus ends at 1791, right before the second.
  for (const grp_t& g : grps) {
    m.pack(g.w0, kF4x8, g.x, 8);
    m.t(static_cast<uint16_t>(g.w0 + 2), 0, 8, static_cast<uint16_t>(g.x + 8));
    m.t(static_cast<uint16_t>(g.w0 + 2), 8, 9, g.y);
    m.t(static_cast<uint16_t>(g.w0 + 2), 17, 9, static_cast<uint16_t>(g.y + 1));
    m.pack(static_cast<uint16_t>(g.w0 + 3), kF3x9b, static_cast<uint16_t>(g.y + 2), 6);
    m.t(static_cast<uint16_t>(g.w0 + 5), 0, 9, static_cast<uint16_t>(g.y + 8));
    m.t(static_cast<uint16_t>(g.w0 + 5), 9, 15, g.itv);
    m.pack(static_cast<uint16_t>(g.w0 + 6), kF2x15, static_cast<uint16_t>(g.itv + 1), 7);
  }
  m.t(1802, 0, 10, TW(lut_exp_extra));
  m.c(1802, 17, 1, 0);
  m.ts(1803, 0, 24, TW(halo_free_ac_sigma), 1);
  m.pack(1804, kF2x16, TW(x_diff_value), 16);
  return m;
}

constexpr lc_table_t kLc = make_table();
static_assert(kLc.n <= kLc.rows.size());

// The word map as whole-word writes: per image word the bits no row writes
// (kept), the constant bits, and the target fields of the word, which are
// or-ed into the word before it is stored once. Within a word the rows write
// disjoint bits (checked below), so the order of the rows does not matter and
// this gives what the row-by-row field writes give.
struct lc_tfield_t {
  uint16_t tw;
  uint8_t lo, stride;
  uint32_t mask;
};
// set lies wholly inside the bits cleared from keep, so or-ing it into the kept bits needs no
// further masking.
struct lc_word_t {
  uint16_t word;
  uint16_t f0, f1;  // its target fields: fields[f0, f1)
  uint32_t keep, set;
};
struct lc_words_t {
  std::array<lc_word_t, 300> words{};
  std::array<lc_tfield_t, 400> fields{};
  size_t nw = 0, nf = 0;
  bool disjoint = true;
};

// Gathers the rows of each word, wherever they stand in the table, at the word's first appearance.
// For word 1561 the rows 9 at [19:16] and 640 at [11:0] give keep 0xFFF0F000 and set 0x00090280.
// The fields of one word end up contiguous, which the range [f0, f1) relies on.
constexpr lc_words_t compile_words(const lc_table_t& t, bool small_layer) {
  lc_words_t out;
  std::array<bool, 400> done{};
  for (size_t i = 0; i < t.n; ++i) {
    if (done[i]) continue;
    const uint16_t w = t.rows[i].word;
    lc_word_t word{w, static_cast<uint16_t>(out.nf), 0, ~0u, 0u};
    bool any = false;
    for (size_t j = i; j < t.n; ++j) {
      const lc_row_t& r = t.rows[j];
      if (r.word != w) continue;
      done[j] = true;
      // Skipped before the mask is taken, so on small layers these bits stay in keep and hold the
      // host's value.
      if (small_layer && r.full_only) continue;
      any = true;
      const uint32_t mask = kvllite_reg_mask(r.lo, r.width);
      // A bit already cleared from keep belongs to an earlier row of this word. The flag is
      // checked by a static_assert, so an overlapping row stops the build.
      if ((~word.keep & mask) != 0u) out.disjoint = false;
      word.keep &= ~mask;
      if (r.src == kConst) {
        word.set |= kvllite_reg_put(0u, r.lo, r.width, r.v);
      } else {
        // A stride of 0 for plain target rows lets one index formula, tw + stride x s, serve both
        // kinds of field.
        out.fields[out.nf++] = {r.tw, r.lo, static_cast<uint8_t>(r.src == kTgtLayer ? r.stride : 0), mask};
      }
    }
    word.f1 = static_cast<uint16_t>(out.nf);
    // A word whose rows are all full-layer ones is dropped from the small map, so 1750 for example
    // is neither read nor stored there.
    if (any) out.words[out.nw++] = word;
  }
  return out;
}

constexpr lc_words_t kLcFull = compile_words(kLc, false);
constexpr lc_words_t kLcSmall = compile_words(kLc, true);
static_assert(kLcFull.disjoint && kLcSmall.disjoint, "rows of one word overlap: the word map needs its row order");

// The map is fixed at build time: each word's fields are unfolded into
// straight code with their positions and masks as constants, so a word costs
// one load and store and a field a load, a shift and a mask.
template <const lc_words_t& M, size_t W, size_t... F>
[[gnu::always_inline]] inline uint32_t word_fields(uint32_t x, const int32_t* tw, int32_t s,
                                                   std::index_sequence<F...>) {
  // Fields are numbered from 0 within the word, so f0 shifts them to their place in the shared
  // field list. Each value is shifted first and masked after: a 33 in the 5-bit field of word 1566
  // is stored as 1. A word with constants only has an empty pack and returns x unchanged.
  constexpr size_t f0 = M.words[W].f0;
  ((x |= (static_cast<uint32_t>(tw[M.fields[f0 + F].tw + M.fields[f0 + F].stride * s]) << M.fields[f0 + F].lo) &
         M.fields[f0 + F].mask),
   ...);
  return x;
}
template <const lc_words_t& M, size_t W>
[[gnu::always_inline]] inline void apply_word(uint32_t* img, const int32_t* tw, int32_t s) {
  constexpr lc_word_t w = M.words[W];
  const uint32_t x = (img[w.word] & w.keep) | w.set;
  img[w.word] = word_fields<M, W>(x, tw, s, std::make_index_sequence<w.f1 - w.f0>{});
}
template <const lc_words_t& M, size_t... W>
void apply_words(uint32_t* img, const int32_t* tw, int32_t s, std::index_sequence<W...>) {
  (apply_word<M, W>(img, tw, s), ...);
}

// Layer position patterns of word 1448 (bits 12, 11, 9, 8 | 7, 6, 3 | 1) and
// bit 31 of word 1617; a field of -1 takes CE, -2 takes TE.
enum lc_pat_e : uint8_t { kF, kM, kM2, kS };
// Entries are 0 or 1 for a fixed bit, or one of the negative marks below for a bit that follows an
// enable flag.
struct lc_pattern_t {
  int8_t b12, b11, b9, b8, b7, b6, b3, b1, b1617;
};
constexpr int8_t CE = -1;
constexpr int8_t TE = -2;
constexpr lc_pattern_t kPatterns[4] = {
    {CE, CE, CE, CE, 1, 1, 1, 0, TE},  // F
    {CE, 0, 0, CE, 0, 0, 0, 0, 0},     // M
    {CE, 0, CE, CE, 0, 0, 0, 0, 0},    // M2
    {CE, 1, 0, CE, 0, 0, 0, 0, 0},     // S
};
// Pattern per scale index, by total_scale_no; the last row for any other count.
struct lc_layer_row_t {
  // A total of 0 marks the fallback row, which must stay last because the lookup starts from the
  // last entry.
  int32_t total;
  lc_pat_e pat[10];
};
constexpr lc_layer_row_t kLayerRows[] = {
    {3, {kF, kM, kM, kF, kF, kF, kF, kF, kF, kF}},
    {5, {kF, kF, kM, kM, kM, kF, kF, kF, kF, kF}},
    {6, {kF, kF, kS, kM, kM, kM, kF, kF, kF, kF}},
    {7, {kF, kF, kM, kM, kM, kM, kM, kF, kF, kF}},
    {0, {kF, kF, kM2, kM2, kF, kF, kF, kF, kF, kF}},
};

// Per-layer pair of words 1583 and 1584 (not written from s 7 on).
constexpr uint32_t kPair[7][2] = {
    {0x10203040u, 0x0E1C2A38u}, {0x0A141E28u, 0x09121A23u}, {0x08101820u, 0x070E151Cu}, {0x08101820u, 0x070E151Cu},
    {0x08101820u, 0x070E151Cu}, {0x08101820u, 0x070E151Cu}, {0x08101820u, 0x070E151Cu},
};

// Run-time write of a single field, for bits whose value depends on the flow or the chosen layer.
// The word's other bits are kept, so it can refine a word the map has already stored.
void put(uint32_t* img, size_t w, unsigned lo, unsigned width, uint32_t v) { kvllite_reg_set(img, w, lo, width, v); }

// The CSCE20 tables of the image, each word composed whole from its fields
// (every value cut to its field's width): the approximation curve three
// 10-bit fields a word (words 8191..8276), and on the full layers the
// negative exponent table two 13-bit fields a word (9215..9279) and the
// positive one a 20-bit field a word (9280..9408). Four words a step, the
// fields dealt into lanes; the words past the last whole step one by one.
void pack_tables(uint32_t* img, const kvllite_csce20_target_t* tgt, bool small_layer) {
  typedef float float4_t __attribute__((vector_size(16)));
  const auto splat = [](uint32_t m) {
    const int32_t v = static_cast<int32_t>(m);
    return kvllite_lanes_t{v, v, v, v};
  };
  const auto store = [](uint32_t* w, kvllite_lanes_t v) { std::memcpy(w, &v, sizeof v); };
  const auto part = [](int32_t v, unsigned lo, unsigned width) {
    return kvllite_reg_put(0u, lo, width, static_cast<uint32_t>(v));
  };
  const int32_t* a = tgt->appro_curve_y;
  const kvllite_lanes_t m10 = splat(kvllite_reg_mask(0, 10));
  int w = 0;
  // The curve has 257 values: 85 words of three, then two values in word 8276. Steps of four cover
  // words 0 to 83 and the loop after them takes word 84; a further vector step would read past the
  // curve's end.
  for (; w + 4 <= 85; w += 4) {
    kvllite_lanes_t f0, f1, f2;
    kvllite_deal3(a + 3 * w, f0, f1, f2);
    store(img + 8191 + w, (f0 & m10) | ((f1 & m10) << 10) | ((f2 & m10) << 20));
  }
  for (; w < 85; ++w) img[8191 + w] = part(a[3 * w], 0, 10) | part(a[3 * w + 1], 10, 10) | part(a[3 * w + 2], 20, 10);
  img[8276] = part(a[255], 0, 10) | part(a[256], 10, 10);
  // Small layers end here, so the highest word they write is 8276, while full layers go on to
  // 9408.
  if (small_layer) return;
  const int32_t* neg = tgt->LUT_EXP_NEG;
  const kvllite_lanes_t m13 = splat(kvllite_reg_mask(0, 13));
  // Each step takes eight values and splits them by parity: the first gives values 0, 2, 4, 6 to
  // the low fields and 1, 3, 5, 7 to the high ones of four words. The 129th value has no partner
  // and gets word 9279 alone.
  for (int k = 0; k < 64; k += 4) {
    float4_t x, y;
    std::memcpy(&x, neg + 2 * k, sizeof x);
    std::memcpy(&y, neg + 2 * k + 4, sizeof y);
    const auto even = reinterpret_cast<kvllite_lanes_t>(__builtin_shufflevector(x, y, 0, 2, 4, 6));
    const auto odd = reinterpret_cast<kvllite_lanes_t>(__builtin_shufflevector(x, y, 1, 3, 5, 7));
    store(img + 9215 + k, (even & m13) | ((odd & m13) << 13));
  }
  img[9279] = part(neg[128], 0, 13);
  const int32_t* pos = tgt->LUT_EXP_POS;
  const kvllite_lanes_t m20 = splat(kvllite_reg_mask(0, 20));
  int j = 0;
  for (; j + 4 <= 129; j += 4) {
    kvllite_lanes_t v;
    std::memcpy(&v, pos + j, sizeof v);
    store(img + 9280 + j, v & m20);
  }
  // Runs once, for value 128, which lands in word 9408.
  for (; j < 129; ++j) img[9280 + j] = part(pos[j], 0, 20);
}

}  // namespace

// Without an image it returns silently; without a target it logs and leaves the image as it was,
// word 1448 included. cmn, in, out and flow are read without a null check here. The image must
// reach word 9408 on full layers.
void kvl_harrier_local_contrast(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in,
                                kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow, bool small_layer) {
  const char* fname = small_layer ? "kvllite_if4_kvl_calc_harrier_small" : "kvllite_if4_kvl_calc_harrier";
  uint32_t* img = (out->reg_out != nullptr) ? out->reg_out->reg : nullptr;
  if (img == nullptr) return;
  const kvllite_csce20_target_t* tgt = in->in_csce20_target;
  if (tgt == nullptr) {
    KVL_LOGCN(cmn, fname, "in_csce20_target is NULL, local contrast words skipped\n");
    return;
  }
  const int32_t* tw = reinterpret_cast<const int32_t*>(tgt);
  // Clamped to 0..9, which keeps the pattern lookup inside its ten entries and bounds the
  // per-layer reads: a stride of 4 reaches at most element 39.
  const int32_t s = kvllite_flow_scale_slot(flow);
  const int32_t T = flow->total_scale_no;
  // Any nonzero flag becomes exactly 1, since the value is written into one-bit fields.
  const uint32_t ce = flow->csce_enable != 0u ? 1u : 0u;
  const uint32_t te = flow->cstm_enable != 0u ? 1u : 0u;
  // Word map.
  if (small_layer) {
    apply_words<kLcSmall>(img, tw, s, std::make_index_sequence<kLcSmall.nw>{});
  } else {
    apply_words<kLcFull>(img, tw, s, std::make_index_sequence<kLcFull.nw>{});
  }
  // A missing parameter block counts as 0 and so takes the 204 branch.
  const int32_t cg0 = cmn->p_param_using_aitm != nullptr ? cmn->p_param_using_aitm->w[0] : 0;
  put(img, 1617, 16, 8, cg0 == 1 ? 255u : 204u);
  // Big tables as whole words.
  pack_tables(img, tgt, small_layer);
  // Down-scale rule.
  if (T == 7) {
    put(img, 1680, 0, 1, 1);
    put(img, 1682, 0, 1, 0);
  } else {
    put(img, 1680, 0, 1, 0);
    put(img, 1682, 0, 1, 1);
  }
  KVL_LOGCN(cmn, fname, "KVL HPX DS factor: %d\n\n", 2);
  if (int64_t{s} == int64_t{T} - 1) {  // 64-bit: the host's layer count may be any word
    put(img, 1680, 0, 1, 1);
    put(img, 1682, 0, 1, 0);
    KVL_LOGCN(cmn, fname, "KVL HPX DS factor bottom layer\n\n");
  }
  // LTF mux rule.
  put(img, 1682, 29, 1, s == 0 ? static_cast<uint32_t>(tgt->ltf_mux[0]) & 1u : 1u);
  put(img, 1802, 16, 1, s == 0 ? static_cast<uint32_t>(tgt->ltf_mux[1]) & 1u : 1u);
  // Closing lines.
  KVL_LOGCN(cmn, fname, "mux0:%d KVL_BCE_BLK_NUM X/Y: %d/%d\n\n", static_cast<int>(out->reg_out->mux),
            static_cast<int>(kvllite_reg_get(img[0], 0, 4)), static_cast<int>(kvllite_reg_get(img[0], 16, 4)));
  int vx[9];
  // Read back from the image, four bytes a word, with the ninth in [7:0] of 1784. Next to the
  // target's own values logged below, this shows what was cut to 8 bits.
  for (int k = 0; k < 9; ++k) vx[k] = static_cast<int>(kvllite_reg_get(img[1782 + k / 4], 8u * (k % 4), 8));
  KVL_LOGCN(cmn, fname, "KVL_VAR_FN_LUMA_MOD_X: %d,%d,%d,%d,%d,%d,%d,%d,%d\n", vx[0], vx[1], vx[2], vx[3], vx[4], vx[5],
            vx[6], vx[7], vx[8]);
  const int32_t* tx = tgt->KVL_D1A_VAR_FN_LUMA_MOD_X;
  KVL_LOGCN(cmn, fname, "in->in_csce20_target->KVL_D1A_VAR_FN_LUMA_MOD_X: %d,%d,%d,%d,%d,%d,%d,%d,%d\n", tx[0], tx[1],
            tx[2], tx[3], tx[4], tx[5], tx[6], tx[7], tx[8]);
  // Per-layer pair.
  if (s <= 6) {
    img[1583] = kPair[s][0];
    img[1584] = kPair[s][1];
  }
  // Layer position.
  put(img, 1585, 30, 1, ce);
  put(img, 1682, 16, 1, ce);
  put(img, 1742, 0, 1, 0);
  put(img, 1749, 0, 1, 0);
  put(img, 1759, 0, 1, 0);
  // Starts from the fallback row, so a layer count other than 3, 5, 6 or 7 still gets a valid
  // pattern.
  const lc_layer_row_t* row = &kLayerRows[sizeof(kLayerRows) / sizeof(kLayerRows[0]) - 1];
  for (const lc_layer_row_t& r : kLayerRows)
    if (r.total == T && r.total != 0) row = &r;
  const lc_pattern_t& p = kPatterns[row->pat[s]];
  // Resolves the marks to the flags of this flow. With 5 layers, scale index 2 uses pattern M:
  // bits 12 and 8 of word 1448 follow ce and the other six are cleared.
  auto bit = [&](int8_t b) { return b == CE ? ce : (b == TE ? te : static_cast<uint32_t>(b)); };
  const struct {
    unsigned pos;
    int8_t b;
  } b1448[] = {{12, p.b12}, {11, p.b11}, {9, p.b9}, {8, p.b8}, {7, p.b7}, {6, p.b6}, {3, p.b3}, {1, p.b1}};
  // Written bit by bit because the rest of word 1448, such as bits 10 and 5, is not part of the
  // pattern and must keep its value.
  for (const auto& e : b1448) put(img, 1448, e.pos, 1, bit(e.b));
  put(img, 1617, 31, 1, bit(p.b1617));
}
#undef TW
