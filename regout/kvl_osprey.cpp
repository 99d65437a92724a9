/*
 * Fills the osprey KVL register image in a fixed order: constant fields, the KC curve, the FG and
 * BG tone curves, two G2L sets, two identity tables and last the bits that depend on the scale
 * layer. The tone curves come either from the fused results, copied through the caller's fill
 * state and then packed, or from a linear default that bypasses that state. Each step changes only
 * its own fields, so a skipped step leaves whatever the image held before. Later steps overwrite
 * bits of earlier ones, so the order matters. The kvllite_kvl_tc_ functions take the image and
 * base words as plain arguments and can serve another chip's body.
 */
#include "regout/kvl_osprey.h"

#include <cstring>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "core/flow_info.h"
#include "global/kc_fusion.h"
#include "kvllite_if4.h"
#include "local/local_normal.h"
#include "platform/axis.h"
#include "platform/config.h"
#include "regout/g2l_blend.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout/reg_field.h"

namespace {

constexpr const char* kName = "kvllite_if4_kvl_calc_osprey";
constexpr int kBlks = KVLLITE_KVL_BLKS;
constexpr int kSlots = KVLLITE_KVL_SLOTS18;
// FG curves take 108 blocks x 6 words = 648 words, 59..706, so the BG base has to be 707; BG then
// ends at word 1354. A change to the block or slot count moves both ranges.
constexpr size_t kFgBase = 59;
constexpr size_t kBgBase = 707;
// The luma block is 27 words, 8..34, and ends right below word 35, which kHead fills with a
// constant.
constexpr size_t kLumaBase = 8;
constexpr int kP16 = 16;

// Osprey word positions.
constexpr size_t kKcBase = 1407;
// The fixed tables leave words 1474..1480 and 1483..1489 alone, so the two G2L sets can be written
// between kMid and kTail in either order.
constexpr int kG2lBld = 1474;
constexpr int kG2lBceBld = 1483;
constexpr size_t kEnWord = KVLLITE_KVL_OSPREY_EN_WORD;
constexpr size_t kTcWord1509 = 1509;
constexpr size_t kTcWord1559 = 1559;
// Each identity table takes nine words, 1491..1499 and 1500..1508, which fill the gap between
// words 1490 and 1509 of kTail.
constexpr size_t kIdent1 = 1491;
constexpr size_t kIdent2 = 1500;

constexpr uint32_t kWhole = 32;

// Written before the curves.
constexpr kvllite_reg_fixed_t kHead[] = {
    {0, 0, 4, 12}, {0, 16, 4, 9}, {6, 0, 5, 8}, {7, 0, 5, 0},
    {35, 0, kWhole, 0x80808080u}, {36, 0, kWhole, 0x80808080u}, {37, 0, kWhole, 0x80808080u},
    {38, 0, kWhole, 0x80808080u},
    {39, 0, 6, 8}, {39, 8, 6, 8}, {39, 16, 6, 8}, {39, 24, 6, 8},
    {40, 0, 6, 8}, {40, 8, 6, 8}, {40, 16, 6, 8}, {40, 24, 6, 8},
    {41, 0, 18, 116965}, {42, 0, 18, 31900}, {43, 0, 18, 17257}, {44, 0, 18, 11568},
    {45, 0, 18, 8558},   {46, 0, 18, 6705},  {47, 0, 18, 5511},  {48, 0, 18, 4637},
    {49, 0, 18, 4003},   {50, 0, 18, 3486},  {51, 0, 18, 3096},  {52, 0, 18, 2778},
    {53, 0, 18, 2512},   {54, 0, 18, 2293},  {55, 0, 18, 2101},  {56, 0, 18, 1949},
};
// The first two fields give 12 x 9 blocks, which must agree with the 108 blocks that the curve and
// luma packers assume.
constexpr auto kHeadWords = kvllite_reg_fold_fixed(kHead);

// Written after the curves.
constexpr kvllite_reg_fixed_t kMid[] = {
    {1389, 0, kWhole, 0x10001000u}, {1390, 0, kWhole, 0x10001000u}, {1391, 0, kWhole, 0x10001000u},
    {1392, 0, kWhole, 0x10001000u}, {1393, 16, 16, 4096},
    {kEnWord, 1, 1, 0}, {kEnWord, 3, 1, 0}, {kEnWord, 6, 4, 0},
    {1472, 0, 10, 301}, {1472, 16, 10, 153}, {1473, 16, 10, 58},
    {1481, 0, 10, 301}, {1481, 16, 10, 153}, {1482, 16, 10, 58},
};
// Bits 3 and 6..9 of the enable word are cleared here and get their real value from the layer
// rule, which therefore has to run after this table.
constexpr auto kMidWords = kvllite_reg_fold_fixed(kMid);

// Words 1490..1562 besides the two identity tables.
constexpr kvllite_reg_fixed_t kTail[] = {
    {1490, 24, 8, 32}, {1490, 16, 8, 16}, {1490, 8, 8, 10},
    {1509, 0, 12, 384}, {1509, 16, 4, 8},
    {1510, 0, 8, 64}, {1510, 16, 8, 16},
    {1511, 0, 5, 7}, {1511, 8, 5, 5}, {1511, 16, 5, 7}, {1511, 24, 5, 5},
    {1512, 8, 6, 16}, {1512, 16, 6, 16}, {1512, 24, 6, 16}, {1513, 8, 6, 16}, {1513, 16, 6, 16}, {1513, 24, 6, 16},
    {1514, 8, 6, 16}, {1514, 16, 6, 16}, {1514, 24, 6, 16}, {1515, 8, 6, 16}, {1515, 16, 6, 16}, {1515, 24, 6, 16},
    {1516, 8, 6, 16}, {1516, 16, 6, 16}, {1516, 24, 6, 16}, {1517, 8, 6, 16}, {1517, 16, 6, 16}, {1517, 24, 6, 16},
    {1518, 8, 6, 16}, {1518, 16, 6, 16}, {1518, 24, 6, 16}, {1519, 8, 6, 16}, {1519, 16, 6, 16}, {1519, 24, 6, 16},
    {1520, 8, 6, 16}, {1520, 16, 6, 16}, {1520, 24, 6, 16}, {1521, 8, 6, 16}, {1521, 16, 6, 16}, {1521, 24, 6, 16},
    {1522, 8, 6, 16}, {1522, 16, 6, 16}, {1522, 24, 6, 16}, {1523, 8, 6, 16}, {1523, 16, 6, 16}, {1523, 24, 6, 16},
    {1524, 0, 10, 4}, {1524, 16, 10, 10},
    {1525, 0, 10, 4}, {1525, 16, 10, 12},
    {1526, 0, 10, 4}, {1526, 16, 10, 10},
    {1527, 0, 10, 7}, {1527, 16, 10, 48},
    {1528, 0, 6, 8}, {1528, 16, 8, 8},
    {1529, 0, 6, 20}, {1529, 8, 6, 8}, {1529, 16, 6, 28}, {1529, 24, 6, 20},
    {1530, 8, 4, 2}, {1530, 16, 4, 2}, {1530, 24, 4, 1},
    {1531, 16, 13, 0},
    {1532, 8, 4, 2}, {1532, 16, 16, 0}, {1533, 8, 4, 2}, {1533, 16, 16, 0}, {1534, 8, 4, 2}, {1534, 16, 16, 0},
    {1535, 0, kWhole, 0x0A141E28u}, {1536, 0, kWhole, 0x08101820u},
    {1537, 16, 8, 16}, {1537, 8, 8, 48}, {1537, 0, 8, 112},
    {1538, 0, 8, 16}, {1538, 16, 8, 7}, {1538, 24, 5, 8},
    {1539, 0, kWhole, 0x10203040u}, {1540, 0, kWhole, 0x40404040u},
    {1541, 0, 20, 0}, {1541, 24, 8, 64}, {1542, 0, 30, 0},
    {1543, 0, kWhole, 0x40404040u}, {1544, 0, 20, 0}, {1544, 24, 8, 64}, {1545, 0, 30, 0},
    {1546, 0, kWhole, 0x10203040u}, {1547, 0, kWhole, 0x40404040u},
    {1548, 0, 20, 0}, {1548, 24, 8, 64}, {1549, 0, 30, 0},
    {1550, 0, kWhole, 0x40404040u}, {1551, 0, 20, 0}, {1551, 24, 8, 64}, {1552, 0, 30, 0},
    {1553, 0, 4, 4}, {1553, 16, 5, 4},
    {1554, 0, 4, 6}, {1554, 16, 10, 0},
    {1555, 0, kWhole, 0x01018007u},
    {1556, 0, 2, 3}, {1556, 8, 8, 0}, {1556, 16, 16, 65535},
    {1557, 0, kWhole, 0x03320233u},
    {1558, 29, 3, 4},
    {1559, 16, 8, 255}, {1559, 30, 1, 1},
    {1560, 0, 13, 0}, {1560, 16, 13, 0}, {1561, 0, 13, 0}, {1561, 16, 13, 0},
    {1562, 16, 13, 0},
};
// Bit 31 of words 1509 and 1559 belongs to no field of this table; the layer rule sets it.
constexpr auto kTailWords = kvllite_reg_fold_fixed(kTail);

// Mode 0 of the osprey KVL_G2L_BLD set: flat control values.
constexpr kvllite_g2l_points_t kOspreyBldMode0 = {{512, 768, 896, 960}, {96, 96, 96, 96, 96}, {0, 0, 0, 0, 0}};

// The scale-layer rule: bits 3 and 6..9 of word 1396 and bit 31 of words
// 1559 and 1509, by (total_scale_no, scale_index); -1 matches any value. The
// first matching row holds.
struct layer_bits_t {
  // A negative value is the wildcard, so a row can fix one key and leave the other open.
  int32_t total, s;
  // The bits stand at their register positions, so the caller shifts them down by 3 or 6 before it
  // sets the field.
  uint32_t en_bits;  // bits 3, 6, 7, 8, 9 of word 1396 as written
  uint32_t b1559;
  uint32_t b1509;
};
// Row order matters: the (3, 1) row has to stand before the general scale 1 row or it would never
// be reached. With 3 scales, index 1 gives bit 9 alone; with 4 scales, index 1 gives bits 3 and
// 6..9 plus both bit 31 flags; index 0 gives the same without the flag of word 1509.
constexpr layer_bits_t kLayerBits[] = {
    {3, 1, 1u << 9, 0u, 0u},
    {-1, 1, (1u << 3) | (0xFu << 6), 1u, 1u},
    {-1, -1, (1u << 3) | (0xFu << 6), 1u, 0u},
};
const layer_bits_t& osprey_layer_bits(int32_t total, int32_t s) {
  // The last row is all wildcards, so every pair finds a match, including negative or unexpected
  // indices.
  for (const layer_bits_t& r : kLayerBits)
    if ((r.total < 0 || r.total == total) && (r.s < 0 || r.s == s)) return r;
  return kLayerBits[sizeof(kLayerBits) / sizeof(kLayerBits[0]) - 1];
}

// Packs 17 values of 12 bits, two per word with the even index in the upper half: values 0 and 1
// share the first word, 14 and 15 the eighth.
void pack17(uint32_t* img, size_t base, const int32_t* p17) {
  for (size_t j = 0; j < 8; ++j) {
    kvllite_reg_set(img, base + j, 16, 12, static_cast<uint32_t>(p17[2 * j]));
    kvllite_reg_set(img, base + j, 0, 12, static_cast<uint32_t>(p17[2 * j + 1]));
  }
  // Value 16 has no partner; the lower half of the ninth word is not written and keeps its
  // content.
  kvllite_reg_set(img, base + 8, 16, 12, static_cast<uint32_t>(p17[16]));
}

}  // namespace

void kvllite_kvl_tc_kc(const kvllite_cmn_t*, const char* fname, uint32_t* img, size_t base,
                       const kvllite_hwkc_t* kc) {
  // Without a KC result the curve words keep their earlier content; no default curve is written.
  if (kc == nullptr) return;
  KVL_LOG("[%s][%d] KC curve: \n", fname, __LINE__);
  // The gate is tested once outside the loop so that a closed log does not cost a pass over all
  // the points.
  if (kvllite_log_gate_open())
    for (int i = 0; i < KVLLITE_KVL_KC_POINTS; ++i) KVL_LOG("%d ", static_cast<int32_t>(kc->hw_kc[i]));
  KVL_LOG("\n");
  // The packer reads the words as signed codes, as the conversion of each
  // word would give them.
  kvllite_kvl_pack_kc(img, base, reinterpret_cast<const int32_t*>(kc->hw_kc));
}

// A true result also guarantees that both curve pointers are non-null, which
// kvllite_kvl_tc_copy_fused relies on because it does not test them itself.
bool kvllite_kvl_tc_fused_ok(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in,
                             const kvllite_flow_info_t* flow) {
  const kvllite_bce_blk_curves_t* fg = in->in_kcfus_bce_result[0];
  // A missing BG result is treated like a missing FG one: the linear default.
  if (fg == nullptr || in->in_kcfus_bce_result[1] == nullptr) return false;
  // One point stands for the whole result: a zero at point 16 of the first block is taken as a
  // result without usable curves.
  if (fg->curve[0][0][kP16] == 0) return false;
  if (flow->flow_enum == KVLLITE_FLOW_BYPASS) return false;
  // A missing property record counts as switched on; only a record with hwbce equal to 0 forces
  // the linear curve.
  return cmn->m_kvllite_prop_info == nullptr || cmn->m_kvllite_prop_info->hwbce != 0;
}

namespace {

// The state and the fused results are separate records: the copies may run
// in wide steps.
void copy_every_other_17(int32_t* __restrict dst, const int32_t* __restrict src) {
  // Reads source points 0..32, so the source row must hold 33 values; point 16 lands in slot 8 and
  // point 32 in slot 16.
  for (int p = 0; p < 17; ++p) dst[p] = src[2 * p];
}

// The ranges must not overlap because of __restrict. The caller sends counts above 18 to the other
// copy, so n stays within the slot row, and a count of 0 or less copies nothing.
void copy_points(int32_t* __restrict dst, const int32_t* __restrict src, int32_t n) {
  // 17 knots (the usual count) as one fixed-size move.
  if (n == 17) {
    std::memcpy(dst, src, sizeof(int32_t) * 17);
    return;
  }
  for (int32_t p = 0; p < n; ++p) dst[p] = src[p];
}

}  // namespace

// Call only after kvllite_kvl_tc_fused_ok has returned true for the same input.
void kvllite_kvl_tc_copy_fused(const kvllite_cmn_t* cmn, const char* fname, kvllite_kvl_fill_state_t* state,
                               const kvllite_kvl_fill_in_t* in) {
  const kvllite_bce_blk_curves_t* fg = in->in_kcfus_bce_result[0];
  const kvllite_bce_blk_curves_t* bg = in->in_kcfus_bce_result[1];
  const int32_t k = static_cast<int32_t>(cmn->m_hw_related.knot_count);
  // Any count above 18 takes the every-other-point path, which reads up to point 32 whatever the
  // exact count is.
  const bool wide = k > kSlots;
  if (wide) KVL_LOGCN(cmn, fname, "knot count %d: points 0, 2, ..., 32 into the 17 slots\n", k);
  for (int r = 0; r < KVLLITE_KVL_BLK_ROWS; ++r) {
    for (int c = 0; c < KVLLITE_KVL_BLK_COLS; ++c) {
      if (wide) {
        copy_every_other_17(state->fg_curve[r][c], fg->curve[r][c]);
        copy_every_other_17(state->bg_curve[r][c], bg->curve[r][c]);
      } else {
        // With 17 knots slot 17 keeps its old state value, and that value is still packed, since
        // the packer takes all 18 slots.
        copy_points(state->fg_curve[r][c], fg->curve[r][c], k);
        copy_points(state->bg_curve[r][c], bg->curve[r][c], k);
      }
    }
  }
}

// Packs 108 x 18 = 1944 values per curve set, slots that the last copy did not write included.
void kvllite_kvl_tc_pack_state(uint32_t* img, const kvllite_kvl_fill_state_t* state) {
  kvllite_kvl_pack_curves(img, kFgBase, &state->fg_curve[0][0][0], static_cast<size_t>(kBlks) * kSlots);
  kvllite_kvl_pack_curves(img, kBgBase, &state->bg_curve[0][0][0], static_cast<size_t>(kBlks) * kSlots);
}

// Writes the image only; the fill state keeps the curves of the last fused call.
void kvllite_kvl_tc_pack_linear(uint32_t* img) {
  // 0, 64, ..., 960, 1023, 0 as 10-bit fields (the 12-bit codes 4 x that):
  // the same six words for every block, formed once.
  static constexpr uint32_t kOne[6] = {
      kvllite_kvl_curve_word(0, 256, 512),           kvllite_kvl_curve_word(768, 1024, 1280),
      kvllite_kvl_curve_word(1536, 1792, 2048),      kvllite_kvl_curve_word(2304, 2560, 2816),
      kvllite_kvl_curve_word(3072, 3328, 3584),      kvllite_kvl_curve_word(3840, 4 * 1023, 0)};
  static_assert(kSlots == 18, "six words of three values per block");
  for (int b = 0; b < kBlks; ++b) {
    // Six words per block: block 1 starts at word 65 for FG and at word 713 for BG.
    uint32_t* fg = img + kFgBase + 6u * b;
    uint32_t* bg = img + kBgBase + 6u * b;
    for (int k = 0; k < 6; ++k) {
      // The three fields of a curve word are replaced together, so the word is stored directly
      // with no read of its old value.
      fg[k] = kOne[k];
      bg[k] = kOne[k];
    }
  }
}

void kvllite_kvl_tc_pack_luma(uint32_t* img, const int32_t* luma108) {
  // The four 8-bit fields fill the word: it is composed whole. Four words a
  // step: their sixteen values turned so that lane j of f[k] holds field k
  // of word j, clamped to 0..255 and shifted into place together. The 27
  // words end with one more step over words 23..26, which writes the words
  // it shares with the step before again with the same values.
  static_assert(kBlks == 108, "27 words of four fields");
  // Float lanes only carry the bits through the shuffles; no arithmetic is done on them, so the
  // integers come out unchanged.
  typedef float float4_t __attribute__((vector_size(16)));
  const kvllite_lanes_t lo = {0, 0, 0, 0};
  const kvllite_lanes_t hi = {255, 255, 255, 255};
  auto step = [&](int m) {  // words m .. m + 3
    float4_t a, b, c, d;
    // memcpy is used because the array need not be aligned to 16 bytes.
    std::memcpy(&a, luma108 + 4 * m, sizeof a);
    std::memcpy(&b, luma108 + 4 * m + 4, sizeof b);
    std::memcpy(&c, luma108 + 4 * m + 8, sizeof c);
    std::memcpy(&d, luma108 + 4 * m + 12, sizeof d);
    // First half of a 4 x 4 transpose: ab_lo becomes a0 b0 a1 b1 and cd_lo c0 d0 c1 d1, from which
    // f[0] picks a0 b0 c0 d0, the first value of each of the four words.
    const float4_t ab_lo = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const float4_t ab_hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const float4_t cd_lo = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const float4_t cd_hi = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    kvllite_lanes_t f[4] = {
        reinterpret_cast<kvllite_lanes_t>(__builtin_shufflevector(ab_lo, cd_lo, 0, 1, 4, 5)),
        reinterpret_cast<kvllite_lanes_t>(__builtin_shufflevector(ab_lo, cd_lo, 2, 3, 6, 7)),
        reinterpret_cast<kvllite_lanes_t>(__builtin_shufflevector(ab_hi, cd_hi, 0, 1, 4, 5)),
        reinterpret_cast<kvllite_lanes_t>(__builtin_shufflevector(ab_hi, cd_hi, 2, 3, 6, 7))};
    // The clamp has to come before the shifts, or a negative or large value would spill into the
    // neighbouring fields.
    for (kvllite_lanes_t& v : f) v = v < lo ? lo : (v > hi ? hi : v);
    // The first value goes to the top byte: 10, 20, 300, -5 are clamped to 10, 20, 255, 0 and give
    // 0x0A14FF00.
    const kvllite_lanes_t w = (f[0] << 24) | (f[1] << 16) | (f[2] << 8) | f[3];
    std::memcpy(img + kLumaBase + m, &w, sizeof w);
  };
  // Runs at m = 0, 4, ..., 20 and covers words 0..23 of the block.
  for (int m = 0; m + 4 <= kBlks / 4; m += 4) step(m);
  // Starts at 23, not 24: a step at 24 would read past value 107 and overwrite image word 35.
  step(kBlks / 4 - 4);
}

void kvllite_kvl_tc_log_g2l(const kvllite_cmn_t* cmn, const char* fname, const uint32_t* img, int g, bool bce) {
  kvllite_g2l_points_t p{};
  // The points are read from the image, so the log shows the register content even when the caller
  // wrote no new set.
  kvllite_g2l_read_kvl(img, g, &p);
  const char* n = bce ? "KVL_G2L_BCE_BLD_" : "KVL_G2L_BLD_";
  KVL_LOGCN(cmn, fname, "%sCPX1~CPX4: %d, %d, %d, %d\n", n, p.cpx[0], p.cpx[1], p.cpx[2], p.cpx[3]);
  KVL_LOGCN(cmn, fname, "%sCPY0~CPY4: %d, %d, %d, %d, %d\n", n, p.cpy[0], p.cpy[1], p.cpy[2], p.cpy[3], p.cpy[4]);
  KVL_LOGCN(cmn, fname, "%sSP0~SP4: %d, %d, %d, %d, %d\n", n, p.sp[0], p.sp[1], p.sp[2], p.sp[3], p.sp[4]);
}

// Needs non-null cmn, in, out and flow; the state is written only when the fused curves are used.
void kvllite_if4_kvl_calc_osprey(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                                 const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                                 const kvllite_flow_info_t* flow) {
  // 1.
  uint32_t* img = (out->reg_out != nullptr) ? out->reg_out->reg : nullptr;
  if (img == nullptr) {
    KVL_LOGCN(cmn, kName, "out null kvl\n");
    return;
  }
  // 2.
  kvllite_reg_apply(img, kHeadWords);
  // 3.
  kvllite_kvl_tc_kc(cmn, kName, img, kKcBase, in->in_kcfus);
  // 4.
  const kvllite_bce_blk_curves_t* fg = in->in_kcfus_bce_result[0];
  KVL_LOGCN(cmn, kName, "scale_index %d ,in->in_ae->ae_manual %d flow->is_stat_null %d in_kcfus_bce_result %p\n",
            static_cast<int>(in->scale_index), in->in_ae != nullptr ? static_cast<int>(in->in_ae->ae_manual) : 0,
            static_cast<int>(flow->is_stat_null), static_cast<const void*>(fg));
  if (fg != nullptr) KVL_LOGCN(cmn, kName, "bce_curve_fus[0][0][16] %d\n", fg->curve[0][0][kP16]);
  // 5..7.
  if (kvllite_kvl_tc_fused_ok(cmn, in, flow)) {
    // The copy has to precede the pack, which reads only the state and not the fused results.
    kvllite_kvl_tc_copy_fused(cmn, kName, state, in);
    kvllite_kvl_tc_pack_state(img, state);
    // Without a local-normal result the luma words stay as they were while the curves are still
    // updated.
    if (in->in_local_normal[0] != nullptr) kvllite_kvl_tc_pack_luma(img, &in->in_local_normal[0]->blk_apl.val[0][0]);
  } else {
    // The per-block luma words keep what the last fused call wrote.
    KVL_LOG("[%s][%d] set BCE curve as linear\n", kName, __LINE__);
    kvllite_kvl_tc_pack_linear(img);
  }
  // 8.
  kvllite_reg_apply(img, kMidWords);
  // 9.
  kvllite_g2l_points_t p{};
  // A missing global parameter record acts as mode 0.
  const int32_t mode = cmn->p_param_using_global != nullptr ? cmn->p_param_using_global->w[KVLLITE_G2L_MODE_WORD] : 0;
  if (mode == 0) {
    kvllite_g2l_write_kvl(img, kG2lBld, kOspreyBldMode0);
    kvllite_g2l_write_kvl(img, kG2lBceBld, KVLLITE_G2L_DEFAULTS);
  } else {
    // When kvllite_g2l_choose returns false nothing is written and the set keeps its earlier
    // words; the two sets are decided independently.
    if (kvllite_g2l_choose(cmn, KVLLITE_G2L_SET_BLD, &p)) kvllite_g2l_write_kvl(img, kG2lBld, p);
    if (kvllite_g2l_choose(cmn, KVLLITE_G2L_SET_BCE, &p)) kvllite_g2l_write_kvl(img, kG2lBceBld, p);
  }
  kvllite_kvl_tc_log_g2l(cmn, kName, img, kG2lBld, false);
  kvllite_kvl_tc_log_g2l(cmn, kName, img, kG2lBceBld, true);
  // 10.
  pack17(img, kIdent1, kvllite_axis17);
  pack17(img, kIdent2, kvllite_axis17);
  kvllite_reg_apply(img, kTailWords);
  // reg_out is known to be non-null here because img was taken from it; the block numbers are read
  // back from word 0.
  KVL_LOGCN(cmn, kName, "mux0:%d KVL_BCE_BLK_NUM X/Y: %d/%d\n\n", static_cast<int>(out->reg_out->mux),
            static_cast<int>(kvllite_reg_get(img[0], 0, 4)), static_cast<int>(kvllite_reg_get(img[0], 16, 4)));
  // 11.
  const layer_bits_t& lb = osprey_layer_bits(flow->total_scale_no, flow->scale_index);
  // Runs last so that these bits replace the zeros kMidWords put in the enable word.
  kvllite_reg_set(img, kEnWord, 3, 1, (lb.en_bits >> 3) & 1u);
  kvllite_reg_set(img, kEnWord, 6, 4, (lb.en_bits >> 6) & 0xFu);
  kvllite_reg_set(img, kTcWord1559, 31, 1, lb.b1559);
  kvllite_reg_set(img, kTcWord1509, 31, 1, lb.b1509);
}
