/*
 * Writes the part of the image that full and small layers share. Constants go in first, then
 * fields copied from the CSCE20 target through run tables resolved at compile time, then bits that
 * depend on the scale slot, the layer count and the enable flags. Apart from the whole-word
 * writes, each step changes just its own bits, so several can share a word such as 1682. Some
 * later steps overwrite earlier ones, so their order counts.
 */
#include "regout/kvl_merlin_common.h"

#include <cstddef>
#include <utility>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "regout/kvl_image.h"

namespace {

// Constant fields of the image.
constexpr kvllite_reg_fixed_t kFixed[] = {
    {1441, 0, 32, 0x10001000}, {1442, 0, 32, 0x10001000}, {1443, 0, 32, 0x10001000}, {1444, 0, 32, 0x10001000},
    {1445, 16, 16, 0x1000},
    {1561, 16, 4, 0x9}, {1561, 0, 12, 0x280},
    {1562, 16, 8, 0x40}, {1562, 0, 8, 0x80},
    {1563, 16, 9, 0x100}, {1563, 0, 9, 0x100},
    {1564, 16, 9, 0x100}, {1564, 0, 9, 0xc0},
    {1565, 16, 9, 0x80}, {1565, 0, 9, 0x40},
    {1567, 0, 32, 0x0004ff04},
    {1586, 0, 32, 0x20406080}, {1593, 0, 32, 0x20406080},
    {1587, 0, 32, 0x60585048}, {1590, 0, 32, 0x60585048},
    {1588, 24, 8, 0x40}, {1588, 0, 20, 0xfc3f0}, {1591, 24, 8, 0x40}, {1591, 0, 20, 0xfc3f0},
    {1589, 0, 30, 0x3f0fc000}, {1592, 0, 30, 0x3f0fc000},
    {1594, 0, 32, 0x48464442}, {1597, 0, 32, 0x48464442},
    {1595, 24, 8, 0x40}, {1595, 0, 20, 0xff3fc}, {1598, 24, 8, 0x40}, {1598, 0, 20, 0xff3fc},
    {1596, 0, 30, 0x3fcff000}, {1599, 0, 30, 0x3fcff000},
    {1600, 0, 32, 0}, {1601, 0, 32, 0x0a182228}, {1602, 0, 8, 0x28},
    {1603, 16, 13, 0xc06}, {1603, 0, 13, 0xc06},
    {1604, 16, 14, 0x6}, {1604, 0, 14, 0x606},
    {1605, 26, 1, 1}, {1605, 25, 1, 0},
    {1681, 16, 14, 0},
    {1687, 0, 32, 0xf6b55b1c}, {1688, 0, 16, 0xdc37},
    {1729, 20, 9, 0x140}, {1729, 10, 9, 0x160}, {1729, 0, 9, 0x180},
    {1732, 20, 9, 0x140}, {1732, 10, 9, 0x160}, {1732, 0, 9, 0x180},
    {1730, 20, 9, 0x100}, {1730, 10, 9, 0x110}, {1730, 0, 9, 0x120},
    {1731, 20, 9, 0x30}, {1731, 10, 9, 0x80}, {1731, 0, 9, 0xc0},
    {1733, 20, 9, 0x100}, {1733, 10, 9, 0x100}, {1733, 0, 9, 0x120},
    {1734, 20, 9, 0x20}, {1734, 10, 9, 0x60}, {1734, 0, 9, 0xc0},
    {1735, 20, 9, 0x100}, {1735, 10, 9, 0x100}, {1735, 0, 9, 0x100},
    {1736, 20, 9, 0x100}, {1736, 10, 9, 0x100}, {1736, 0, 9, 0x100},
    {1737, 20, 9, 0x100}, {1737, 10, 9, 0x100}, {1737, 0, 9, 0x100},
    {1740, 20, 9, 0x100}, {1740, 10, 9, 0x100}, {1740, 0, 9, 0x100},
    {1741, 20, 9, 0x100}, {1741, 10, 9, 0x100}, {1741, 0, 9, 0x100},
    {1738, 20, 9, 0x100}, {1738, 10, 9, 0x100},
    {1739, 0, 9, 0x100},
    {1802, 17, 1, 0},
};
// Folded at compile time, so a new constant needs only a row in kFixed.
constexpr auto kFixedWords = kvllite_reg_fold_fixed(kFixed);

// A run of fields copied from the target: words word .. word + nwords - 1,
// per fields in each at lo0, lo0 + stride, ...; the value of field j of word i
// is target word src + i * per + j + smul * s (s the clamped scale index).
// whole: the word is composed from its fields, other bits 0.
struct run_t {
  uint16_t word;
  // Eight bits are enough for the longest run, 129 words.
  uint8_t nwords;
  uint8_t per;
  uint8_t lo0;
  // Signed, as a run may place its fields downwards: the one at word 1605 puts its first field at
  // bit 16 and its second at bit 0.
  int8_t stride;
  uint8_t width;
  uint16_t src;
  // For the run at word 1683 with smul 4, scale slot 2 moves the source from 2636 to 2644.
  uint8_t smul;
  bool whole;
};

// An array that does not fill its last word needs a second run: 257 values from 1989 go three to a
// word into 8191..8275, and the last two into 8276. Several runs may share one word, as at 1679,
// as long as they are not marked whole and their bits differ.
constexpr run_t kTarget[] = {
    {1566, 1, 1, 24, 0, 5, 2803, 1, false},
    {1605, 8, 2, 16, -16, 9, 135, 0, false},
    {1613, 1, 1, 16, 0, 9, 151, 0, false},
    {1678, 1, 1, 0, 0, 24, 2756, 0, false},
    {1679, 1, 1, 16, 0, 10, 2757, 1, false},
    {1679, 1, 1, 0, 0, 10, 2767, 0, false},
    {1680, 1, 1, 24, 0, 7, 2768, 1, false},
    {1680, 1, 1, 16, 0, 7, 2778, 0, false},
    {1681, 1, 1, 0, 0, 14, 2799, 0, false},
    {1682, 1, 1, 20, 0, 9, 2802, 0, false},
    {1683, 4, 1, 0, 0, 20, 2636, 4, false},
    {1683, 4, 1, 20, 0, 9, 2676, 4, false},
    {1689, 8, 2, 0, 14, 14, 1939, 0, false},
    {1697, 1, 1, 0, 0, 14, 1955, 0, false},
    {1698, 5, 3, 0, 10, 10, 1956, 0, false},
    {1703, 1, 2, 0, 10, 10, 1971, 0, false},
    {1704, 3, 1, 0, 0, 30, 2716, 3, false},
    {1707, 1, 1, 0, 0, 11, 2813, 0, false},
    {1708, 3, 3, 0, 8, 8, 0, 0, false},
    {1711, 4, 2, 0, 15, 15, 9, 0, false},
    {1715, 3, 3, 0, 10, 9, 36, 0, false},
    {1718, 3, 3, 0, 10, 9, 45, 0, false},
    {1721, 2, 3, 0, 8, 8, 18, 0, false},
    {1723, 1, 2, 0, 8, 8, 24, 0, false},
    {1724, 1, 1, 16, 0, 8, 26, 0, false},
    {1725, 4, 2, 0, 15, 15, 27, 0, false},
    {1782, 2, 4, 0, 8, 8, 81, 0, false},
    {1784, 1, 1, 0, 0, 8, 89, 0, false},
    {1784, 1, 2, 8, 9, 9, 90, 0, false},
    {1785, 2, 3, 0, 9, 9, 92, 0, false},
    {1787, 1, 1, 0, 0, 9, 98, 0, false},
    {1787, 1, 1, 9, 0, 15, 99, 0, false},
    {1788, 3, 2, 0, 15, 15, 100, 0, false},
    {1791, 1, 1, 0, 0, 15, 106, 0, false},
    {1792, 2, 4, 0, 8, 8, 63, 0, false},
    {1794, 1, 1, 0, 0, 8, 71, 0, false},
    {1794, 1, 2, 8, 9, 9, 54, 0, false},
    {1795, 2, 3, 0, 9, 9, 56, 0, false},
    {1797, 1, 1, 0, 0, 9, 62, 0, false},
    {1797, 1, 1, 9, 0, 15, 72, 0, false},
    {1798, 3, 2, 0, 15, 15, 73, 0, false},
    {1801, 1, 1, 0, 0, 15, 79, 0, false},
    {1802, 1, 1, 0, 0, 10, 2504, 0, false},
    {1803, 1, 1, 0, 0, 24, 2746, 1, false},
    {1804, 8, 2, 0, 16, 16, 1973, 0, false},
    {8191, 85, 3, 0, 10, 10, 1989, 0, true},
    {8276, 1, 2, 0, 10, 10, 2244, 0, true},
};

// CSCE20 arrays of the full layers only.
constexpr run_t kTargetFull[] = {
    {9215, 64, 2, 0, 13, 13, 2246, 0, true},
    {9279, 1, 1, 0, 0, 13, 2374, 0, true},
    {9280, 129, 1, 0, 0, 20, 2375, 0, true},
};

// The fields of a run sit inside their word and apart from one another
// (checked below): a word then takes its fields as one masked write, with
// the field mask formed once a run instead of once a field.
constexpr bool runs_fit(const run_t* runs, size_t n) {
  for (size_t r = 0; r < n; ++r) {
    // Matches the unroll count of the field loop in write_run.
    if (runs[r].per > 8) return false;
    uint32_t used = 0;
    for (int j = 0; j < runs[r].per; ++j) {
      const int lo = runs[r].lo0 + j * runs[r].stride;
      // Tested before the cast to unsigned, where a negative position would turn into a huge
      // shift.
      if (lo < 0 || lo + runs[r].width > 32) return false;
      const uint32_t m = kvllite_reg_mask(static_cast<unsigned>(lo), runs[r].width);
      // write_run ORs the fields together, so two that overlap would mix their bits.
      if ((used & m) != 0u) return false;
      used |= m;
    }
  }
  return true;
}
// The check looks at one run at a time; keeping the bits of different runs apart in a shared word
// is up to the table.
static_assert(runs_fit(kTarget, sizeof(kTarget) / sizeof(kTarget[0])));
static_assert(runs_fit(kTargetFull, sizeof(kTargetFull) / sizeof(kTargetFull[0])));

// The runs are fixed at build time: every run becomes its own loop with the
// field count, positions and mask as constants (a whole word is not read
// back), which the compiler unrolls or turns into vector code.
constexpr uint32_t run_mask(const run_t& e) { return static_cast<uint32_t>((uint64_t{1} << e.width) - 1u); }
// The bits of a word no field of the run writes (none for a whole word).
constexpr uint32_t run_keep(const run_t& e) {
  // For the run at word 1605, two 9-bit fields at bits 16 and 0 leave 0xfe00fe00 to be kept.
  uint32_t k = ~0u;
  for (int j = 0; j < e.per; ++j) k &= ~(run_mask(e) << static_cast<unsigned>(e.lo0 + j * e.stride));
  return e.whole ? 0u : k;
}
template <const auto& R, size_t I>
[[gnu::always_inline]] inline void write_run(uint32_t* __restrict img, const uint32_t* __restrict tgt, int32_t s) {
  constexpr run_t E = R[I];
  constexpr int P = E.per;
  constexpr uint32_t m = run_mask(E);
  constexpr uint32_t keep = run_keep(E);
  // In the per-layer arrays the next source starts ten layers on (2636 + 4 * 10 = 2676), so s must
  // stay within 0..9 or a value of the neighbouring array is read.
  const uint32_t* v = tgt + E.src + E.smul * s;
  uint32_t* w = img + E.word;
  for (int i = 0; i < E.nwords; ++i) {
    // keep is also 0 for runs whose fields fill all 32 bits, such as two of 16 at word 1804, so
    // those words are not read back either.
    uint32_t x = keep == 0u ? 0u : (w[i] & keep);
#pragma GCC unroll 8
    // The mask cuts a value that is too wide instead of clamping it: 512 in a 9-bit field becomes
    // 0, but it cannot spill into the neighbouring field.
    for (int j = 0; j < P; ++j) x |= (v[P * i + j] & m) << static_cast<unsigned>(E.lo0 + j * E.stride);
    w[i] = x;
  }
}
// The comma fold expands to one write_run per table row, carried out in table order.
template <const auto& R, size_t... I>
void write_runs(uint32_t* img, const uint32_t* tgt, int32_t s, std::index_sequence<I...>) {
  (write_run<R, I>(img, tgt, s), ...);
}
// Derives the row count from the table, so added rows are picked up without further change.
template <const auto& R>
void write_runs(uint32_t* img, const uint32_t* tgt, int32_t s) {
  write_runs<R>(img, tgt, s, std::make_index_sequence<sizeof(R) / sizeof(R[0])>{});
}

// Per-layer words 1583, 1584 for s = 0..6.
constexpr uint32_t kLayerWords[7][2] = {
    {0x10203040, 0x0e1c2a38}, {0x0a141e28, 0x09121a23}, {0x08101820, 0x070e151c}, {0x08101820, 0x070e151c},
    {0x08101820, 0x070e151c}, {0x08101820, 0x070e151c}, {0x08101820, 0x070e151c},
};

enum pattern_e { PAT_DEFAULT, PAT_P, PAT_S2, PAT_Q };

// Picks the enable pattern from the layer count t and the scale slot s. With 6 layers, slot 2 gets
// PAT_S2, slots 3 to 5 PAT_P and the others PAT_DEFAULT. Counts without a case of their own use
// PAT_Q for slots 2 and 3. Slot 0 is PAT_DEFAULT for every count.
pattern_e choose_pattern(int32_t t, int32_t s) {
  switch (t) {
    case 3: return (s == 1 || s == 2) ? PAT_P : PAT_DEFAULT;
    case 5: return (s >= 2 && s <= 4) ? PAT_P : PAT_DEFAULT;
    case 6: return (s >= 3 && s <= 5) ? PAT_P : (s == 2 ? PAT_S2 : PAT_DEFAULT);
    case 7: return (s >= 2 && s <= 6) ? PAT_P : PAT_DEFAULT;
    default: return (s == 2 || s == 3) ? PAT_Q : PAT_DEFAULT;
  }
}

}  // namespace

// Expects a non-null image, which both callers check first, and word 0 already set for the summary
// line. The target may be null: its fields then keep their earlier values while the constants and
// layer bits are still written.
void kvllite_kvl_merlin_common(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_out_t* out,
                               const kvllite_csce20_target_t* target, const kvllite_flow_info_t* flow, bool full,
                               const char* fname) {
  uint32_t* img = out->reg_out->reg;
  const int32_t s = kvllite_flow_scale_slot(flow);
  const int32_t t = flow->total_scale_no;
  // Any nonzero flag becomes 1, since the value goes straight into one-bit fields.
  const uint32_t ce = flow->csce_enable != 0u ? 1u : 0u;
  const uint32_t te = flow->cstm_enable != 0u ? 1u : 0u;
  const bool cg_first = cmn->p_param_using_aitm->w[107] == 1;

  // 1. Fixed and target fields.
  kvllite_reg_apply(img, kFixedWords);
  const uint32_t* tgt = reinterpret_cast<const uint32_t*>(target);
  if (tgt != nullptr) {
    write_runs<kTarget>(img, tgt, s);
    if (full) write_runs<kTargetFull>(img, tgt, s);
  } else {
    KVL_LOGCN(cmn, fname, "in_csce20_target is NULL, keep the CSCE20 fields\n");
  }

  // 2. HPX down-sample bits: factor 2, the bottom layer without down-sampling.
  const bool seven = (t == 7);
  // The two bits are always written as opposites. Seven layers get the same setting as a bottom
  // layer.
  kvllite_reg_set(img, 1680, 0, 1, seven ? 1u : 0u);
  kvllite_reg_set(img, 1682, 0, 1, seven ? 0u : 1u);
  KVL_LOGCN(cmn, fname, "KVL HPX DS factor: %d\n\n", 2);
  // The layer count is the host's: the bottom layer index in 64 bits.
  if (t != 0 && int64_t{s} == int64_t{t} - 1) {
    // Overrides the pair written just above, so it has to come after it: with 5 layers, slot 4
    // flips to 1 and 0.
    kvllite_reg_set(img, 1680, 0, 1, 1u);
    kvllite_reg_set(img, 1682, 0, 1, 0u);
    KVL_LOGCN(cmn, fname, "KVL HPX DS factor bottom layer\n\n");
  }

  // 3. Full-size-layer bits.
  if (s == 0) {
    // Slot 0 alone takes these two bits from the target. If the target is null they stay as they
    // are, whereas the other slots always set them to 1.
    if (tgt != nullptr) {
      kvllite_reg_set(img, 1682, 29, 1, tgt[2800]);
      kvllite_reg_set(img, 1802, 16, 1, tgt[2801]);
    }
  } else {
    kvllite_reg_set(img, 1682, 29, 1, 1u);
    kvllite_reg_set(img, 1802, 16, 1, 1u);
  }

  // 4. Words 1617 and 1585.
  kvllite_reg_set(img, 1617, 30, 1, 1u);
  kvllite_reg_set(img, 1617, 16, 8, cg_first ? 0xffu : 0xccu);
  kvllite_reg_set(img, 1585, 31, 1, 1u);
  kvllite_reg_set(img, 1585, 0, 8, 0x10u);

  // 5. Summary lines.
  KVL_LOGCN(cmn, fname, "mux0:%d KVL_BCE_BLK_NUM X/Y: %d/%d\n\n", static_cast<int>(out->reg_out->mux),
            static_cast<int>(kvllite_reg_get(img[0], 0, 4)), static_cast<int>(kvllite_reg_get(img[0], 16, 4)));
  // Reads the nine values back from the image, four each in words 1782 and 1783 and the last in
  // the low byte of 1784. They show the 8-bit result, while the target line below prints the uncut
  // source words 81..89.
  int vf[9];
  for (int i = 0; i < 4; ++i) vf[i] = static_cast<int>(kvllite_reg_get(img[1782], 8u * i, 8));
  for (int i = 0; i < 4; ++i) vf[4 + i] = static_cast<int>(kvllite_reg_get(img[1783], 8u * i, 8));
  vf[8] = static_cast<int>(kvllite_reg_get(img[1784], 0, 8));
  KVL_LOGCN(cmn, fname, "KVL_VAR_FN_LUMA_MOD_X: %d,%d,%d,%d,%d,%d,%d,%d,%d\n", vf[0], vf[1], vf[2], vf[3], vf[4],
            vf[5], vf[6], vf[7], vf[8]);
  if (tgt != nullptr) {
    KVL_LOGCN(cmn, fname, "in->in_csce20_target->KVL_D1A_VAR_FN_LUMA_MOD_X: %d,%d,%d,%d,%d,%d,%d,%d,%d\n",
              static_cast<int>(tgt[81]), static_cast<int>(tgt[82]), static_cast<int>(tgt[83]),
              static_cast<int>(tgt[84]), static_cast<int>(tgt[85]), static_cast<int>(tgt[86]),
              static_cast<int>(tgt[87]), static_cast<int>(tgt[88]), static_cast<int>(tgt[89]));
  }

  // 6. Per-layer constant words.
  if (s <= 6) {
    // Slots above 6 have no row in the table and keep the words already in the image.
    img[1583] = kLayerWords[s][0];
    img[1584] = kLayerWords[s][1];
  }

  // 7. Layer enables.
  struct bits_t {
    // The names give the bit positions: b12 to b1 belong to word 1448, the last one to bit 31 of
    // word 1617. The brace lists below rely on this order.
    uint32_t b12, b11, b9, b8, b6, b3, b1, w1617b31;
  };
  bits_t b{};
  // With 6 layers, slot 2 and cstm_enable on, PAT_S2 sets bits 12, 11 and 8 of word 1448 (0x1900)
  // and clears the other four bits handled here.
  switch (choose_pattern(t, s)) {
    case PAT_DEFAULT: b = {te, te, te, te, 1u, 1u, 0u, ce}; break;
    case PAT_P: b = {te, 0u, 0u, te, 0u, 0u, 0u, 0u}; break;
    case PAT_S2: b = {te, 1u, 0u, te, 0u, 0u, 0u, 0u}; break;
    case PAT_Q: b = {te, 0u, te, te, 0u, 0u, 0u, 0u}; break;
  }
  kvllite_reg_set(img, 1448, 12, 1, b.b12);
  kvllite_reg_set(img, 1448, 11, 1, b.b11);
  kvllite_reg_set(img, 1448, 9, 1, b.b9);
  kvllite_reg_set(img, 1448, 8, 1, b.b8);
  kvllite_reg_set(img, 1448, 6, 1, b.b6);
  kvllite_reg_set(img, 1448, 3, 1, b.b3);
  kvllite_reg_set(img, 1448, 1, 1, b.b1);
  // csce_enable reaches this bit in PAT_DEFAULT alone; the other patterns clear it.
  kvllite_reg_set(img, 1617, 31, 1, b.w1617b31);
  // These two bits follow cstm_enable whatever the pattern.
  kvllite_reg_set(img, 1585, 30, 1, te);
  kvllite_reg_set(img, 1682, 16, 1, te);
  kvllite_reg_set(img, 1742, 0, 1, 0u);
  kvllite_reg_set(img, 1749, 0, 1, 0u);
  kvllite_reg_set(img, 1759, 0, 1, 0u);
}
