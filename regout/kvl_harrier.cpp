/*
 * Builds the harrier register image. On full layers fused block curves are copied into the fill
 * state and packed from there, either as the whole 12 by 9 grid or after resampling to fewer
 * columns for a narrow crop; without usable fused curves a linear set goes straight into the
 * image. Fixed tables, selectable points, two axes and the local-contrast part follow. Small
 * layers get the grid size, a few constants and local contrast. Fixed head words go in first
 * because the narrowed path later overrides the column count among them.
 */
#include "regout/kvl_harrier.h"

#include "core/block_curves.h"
#include "core/cmn.h"
#include "core/flow_info.h"
#include "global/kc_fusion.h"
#include "kvllite_if4.h"
#include "local/local_normal.h"
#include "platform/axis.h"
#include "platform/config.h"
#include "platform/fixed_point.h"
#include "regout/g2l_blend.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_harrier_lc.h"
#include "regout/kvl_image.h"
#include "regout/kvl_osprey.h"
#include "regout/reg_field.h"

namespace {

constexpr const char* kName = "kvllite_if4_kvl_calc_harrier";
constexpr int kRows = KVLLITE_KVL_BLK_ROWS;
constexpr int kCols = KVLLITE_KVL_BLK_COLS;
constexpr int kSlots = KVLLITE_KVL_SLOTS18;
constexpr int kP16 = 16;
constexpr size_t kKcBase = 1459;
constexpr int kG2lBld = 1526;
constexpr int kG2lBceBld = 1535;
constexpr int32_t kColPixels = 40;  // crop pixels per block column

// Field width that covers a complete register word, used with shift 0.
constexpr uint32_t kWhole = 32;

// Entries are word, shift, width and value. Word 0 takes 12 columns in its low four bits and 9
// rows from bit 16.
constexpr kvllite_reg_fixed_t kHead[] = {{6, 0, 5, 8}, {7, 0, 5, 0}, {0, 0, 4, 12}, {0, 16, 4, 9}};
constexpr auto kHeadWords = kvllite_reg_fold_fixed(kHead);

constexpr kvllite_reg_fixed_t kLuts[] = {
    {35, 0, kWhole, 0x00204060u}, {36, 0, kWhole, 0x80A0C0E0u}, {37, 0, kWhole, 0xFFE0C0A0u},
    {38, 0, kWhole, 0x80604020u},
    {39, 0, 6, 8}, {39, 8, 6, 8}, {39, 16, 6, 8}, {39, 24, 6, 8},
    {40, 0, 6, 8}, {40, 8, 6, 8}, {40, 16, 6, 8}, {40, 24, 6, 8},
};
constexpr auto kLutsWords = kvllite_reg_fold_fixed(kLuts);

// Words 41..56 by CgRsvLut0[0]: column 0 for the value 1, column 1 otherwise.
constexpr uint32_t kW41[16][2] = {
    {116965, 146206}, {31900, 39875}, {17257, 21571}, {11568, 14460}, {8558, 10698}, {6705, 8381},
    {5511, 6889},     {4637, 5796},   {4003, 5004},   {3486, 4358},   {3096, 3870},  {2778, 3472},
    {2512, 3140},     {2293, 2866},   {2101, 2626},   {1949, 2436},
};

// 0x10001000 holds 4096 in each half, so words 1441 to 1444 and the upper half of 1445 carry nine
// equal entries. The small-layer body writes the same nine by hand, so a change here has to be
// repeated there. In both later groups 153, 301 and 58 add up to 512.
constexpr kvllite_reg_fixed_t kMid[] = {
    {1441, 0, kWhole, 0x10001000u}, {1442, 0, kWhole, 0x10001000u}, {1443, 0, kWhole, 0x10001000u},
    {1444, 0, kWhole, 0x10001000u}, {1445, 16, 16, 4096},
    {1524, 16, 10, 153}, {1524, 0, 10, 301}, {1525, 16, 10, 58},
    {1533, 16, 10, 153}, {1533, 0, 10, 301}, {1534, 16, 10, 58},
};
constexpr auto kMidWords = kvllite_reg_fold_fixed(kMid);

constexpr kvllite_reg_fixed_t kTail[] = {{1542, 24, 8, 32}, {1542, 16, 8, 16}, {1542, 8, 8, 10}};
constexpr auto kTailWords = kvllite_reg_fold_fixed(kTail);

// Packs 17 points of 12 bits into nine words, even points in the upper half and odd ones in the
// lower. From base 1543, points 2 and 3 land in word 1544 and point 16 sits alone in the upper
// half of word 1551.
void pack17(uint32_t* img, size_t base, const int32_t* p17) {
  for (size_t j = 0; j < 8; ++j) {
    kvllite_reg_set(img, base + j, 16, 12, static_cast<uint32_t>(p17[2 * j]));
    kvllite_reg_set(img, base + j, 0, 12, static_cast<uint32_t>(p17[2 * j + 1]));
  }
  kvllite_reg_set(img, base + 8, 16, 12, static_cast<uint32_t>(p17[16]));
}

// Block size from an image size: rounded to nearest, also for a negative
// size (a host crop word may hold one).
int64_t blk_size(int64_t len, int64_t n, int64_t half) { return (len >= 0 ? len + half : len - half) / n; }

// Weighted mean of the four neighbour blocks with the rounding of the
// hardware model: half the area toward the sign of the sum.
int32_t mean4(int64_t v, int64_t area) {
  // The area is zero when a crop side rounds to a zero block size, for example width 5: (5 + 6) /
  // 12 = 0.
  if (area == 0) return 0;
  const int64_t half = area / 2;
  // Comparing signs keeps the rounding away from zero for a negative area too: 10 over 4 gives 3,
  // and 10 over -4 gives -3.
  const bool same = (v >= 0) == (area >= 0);
  return static_cast<int32_t>((same ? v + half : v - half) / area);
}

// Weighted sum of the four neighbour values. The weights come from host crop
// words: a negative or huge crop makes them span the whole 64-bit range, so
// every product and partial sum is held at +-2^62 (far beyond any real sum)
// instead of overflowing; real sizes never get near the bound.
int64_t wsum4(int64_t w00, int64_t a, int64_t w01, int64_t b, int64_t w10, int64_t c, int64_t w11, int64_t d) {
  constexpr int64_t kFar = int64_t{1} << 62;
  const int64_t terms[4] = {kvllite_mul_sat64(w00, a), kvllite_mul_sat64(w01, b), kvllite_mul_sat64(w10, c),
                            kvllite_mul_sat64(w11, d)};
  int64_t acc = 0;
  for (int64_t t : terms) {
    int64_t sum = 0;
    // acc lies within the bound, so an overflow can only happen when t has the same sign; the sign
    // of t therefore tells which bound applies.
    if (__builtin_add_overflow(acc, t, &sum)) sum = t > 0 ? kFar : -kFar;
    acc = sum > kFar ? kFar : (sum < -kFar ? -kFar : sum);
  }
  return acc;
}

}  // namespace

// Narrows the 12-column grid to x columns (9 rows kept), resampling curves and
// block luma bilinearly, then packs the image's curve and luma words.
void kvllite_kvl_harrier_resize(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                                const kvllite_kvl_fill_in_t* in, const kvllite_flow_info_t* flow, uint32_t* img,
                                int x_cols) {
  // Read without a null test: the caller comes here only when a crop is present.
  const kvllite_if4_crop_t* crop = in->in_crop;
  const bool f1 = flow->scale_index == 1;
  const int64_t W = f1 ? crop->kvl_width_f1 : crop->kvl_width;
  const int64_t H = f1 ? crop->kvl_height_f1 : crop->kvl_height;
  const int64_t W0 = crop->kvl_width;
  const int64_t H0 = crop->kvl_height;
  // Source blocks split the width into 12, target blocks into x_cols, both rounded. On layer 0 a
  // width of 400 gives bw = 406 / 12 = 33 and, with 10 columns, tw = 405 / 10 = 40.
  const int64_t bw = blk_size(W, kCols, 6);
  const int64_t bh = blk_size(H, kRows, 4);
  const int64_t tw = blk_size(W0, x_cols, x_cols / 2);
  const int64_t th = blk_size(H0, kRows, 4);
  const int64_t area = bw * bh;
  int32_t k = static_cast<int32_t>(cmn->m_hw_related.knot_count);
  // Limits the count to the 17 real curve points; slot 18 and any point from k upward keep the
  // zero written below.
  k = k < 0 ? 0 : (k > 17 ? 17 : k);
  // Resampling needs scratch grids because its source is the state itself: writing in place would
  // overwrite blocks that later columns and rows still read.
  int32_t work_fg[kRows][kCols][kSlots];
  int32_t work_bg[kRows][kCols][kSlots];
  int32_t* wf = &work_fg[0][0][0];
  int32_t* wb = &work_bg[0][0][0];
  for (int i = 0; i < kRows * kCols * kSlots; ++i) wf[i] = wb[i] = 0;
  const kvllite_local_normal_out_t* ln = in->in_local_normal[0];
  // Half a target block minus half a source block aligns block centres instead of corners. On
  // layer 0 th equals bh, so y starts at 0, fy stays 0 and rows are not mixed.
  int64_t y = (th >> 1) - (bh >> 1);
  for (int r = 0; r < kRows; ++r, y += th) {
    const int64_t ry = bh == 0 ? 0 : y / bh;
    const int64_t fy = y - ry * bh;
    // The last row serves as its own lower neighbour, which repeats the border instead of reading
    // past the grid; columns are handled the same way below.
    const int r0 = kvllite_clamp_between(kvllite_sat_i32(ry), 0, kRows - 1);
    const int r1 = r0 + 1 < kRows ? r0 + 1 : kRows - 1;
    int64_t x = (tw >> 1) - (bw >> 1);
    for (int c = 0; c < x_cols; ++c, x += tw) {
      // With bw 33 and tw 40, x starts at 20 - 16 = 4. Column 0 mixes source columns 0 and 1 by 29
      // to 4; column 1 has x = 44, so it starts at source column 1 with fx = 11.
      const int64_t cx = bw == 0 ? 0 : x / bw;
      const int64_t fx = x - cx * bw;
      const int c0 = kvllite_clamp_between(kvllite_sat_i32(cx), 0, kCols - 1);
      const int c1 = c0 + 1 < kCols ? c0 + 1 : kCols - 1;
      // The four weights add up to bw * bh, which is why dividing by area restores the original
      // scale.
      const int64_t w00 = (bh - fy) * (bw - fx), w01 = (bh - fy) * fx;
      const int64_t w10 = fy * (bw - fx), w11 = fy * fx;
      // Results are stored densely with a stride of x_cols, not 12: row 2, column 3 of a 10-column
      // grid is slot 23.
      const int slot = r * x_cols + c;
      int32_t* df = wf + slot * kSlots;
      int32_t* db = wb + slot * kSlots;
      for (int p = 0; p < k; ++p) {
        const auto& F = state->fg_curve;
        const auto& B = state->bg_curve;
        df[p] = mean4(wsum4(w00, F[r0][c0][p], w01, F[r0][c1][p], w10, F[r1][c0][p], w11, F[r1][c1][p]), area);
        db[p] = mean4(wsum4(w00, B[r0][c0][p], w01, B[r0][c1][p], w10, B[r1][c0][p], w11, B[r1][c1][p]), area);
      }
      // Luma is read from the input record, so it can go directly into the state; without that
      // record blk_value keeps what it held, and this is what gets packed.
      if (ln != nullptr) {
        const auto& A = ln->blk_apl.val;
        state->blk_value[slot] =
            mean4(wsum4(w00, A[r0][c0], w01, A[r0][c1], w10, A[r1][c0], w11, A[r1][c1]), area);
      }
    }
  }
  // The state now holds the dense layout, narrowed blocks first and zeros behind them.
  for (int i = 0; i < kRows * kCols * kSlots; ++i) {
    (&state->fg_curve[0][0][0])[i] = wf[i];
    (&state->bg_curve[0][0][0])[i] = wb[i];
  }
  int32_t zero[kSlots] = {};
  int32_t luma[KVLLITE_KVL_BLKS];
  // The image keeps its 12-column stride whatever x_cols is, so the dense slot has to be mapped
  // back: with 10 columns, row 2, column 3 is read from slot 23 and packed as block 27 at word 59
  // + 162 = 221. Columns beyond x_cols are cleared. FG takes 108 * 6 = 648 words from 59, so BG
  // begins at 707.
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const int b = r * kCols + c;
      if (c < x_cols) {
        const int s = r * x_cols + c;
        kvllite_kvl_pack_curves(img, 59u + 6u * b, wf + s * kSlots, kSlots);
        kvllite_kvl_pack_curves(img, 707u + 6u * b, wb + s * kSlots, kSlots);
        luma[b] = state->blk_value[s];
      } else {
        kvllite_kvl_pack_curves(img, 59u + 6u * b, zero, kSlots);
        kvllite_kvl_pack_curves(img, 707u + 6u * b, zero, kSlots);
        luma[b] = 0;
      }
    }
  }
  kvllite_kvl_tc_pack_luma(img, luma);
}

// Writes the image of layers 0 and 1 and leaves the block curves it used in the state, where the
// dispatch's precheck reads them. With a null image it returns before touching either.
void kvllite_if4_kvl_calc_harrier(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                                  const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                                  const kvllite_flow_info_t* flow) {
  const int32_t s = kvllite_flow_scale_slot(flow);
  // 1, 2.
  KVL_LOGCN(cmn, kName, "EN check: %d %d %d %d, scale_index:%d, total_scale_no:%d\n", static_cast<int>(flow->cstm_enable),
            static_cast<int>(flow->csce_enable), static_cast<int>(flow->aitm_enable),
            static_cast<int>(flow->aice_enable), s, flow->total_scale_no);
  uint32_t* img = (out->reg_out != nullptr) ? out->reg_out->reg : nullptr;
  if (img == nullptr) {
    KVL_LOGCN(cmn, kName, "out null kvl\n");
    return;
  }
  // 3, 4.
  kvllite_reg_apply(img, kHeadWords);
  kvllite_kvl_tc_kc(cmn, kName, img, kKcBase, in->in_kcfus);
  // 5.
  const kvllite_bce_blk_curves_t* fg = in->in_kcfus_bce_result[0];
  KVL_LOGCN(cmn, kName, "scale_index %d, in->in_ae->ae_manual %d flow->is_stat_null %d in_kcfus_bce_result %p\n",
            static_cast<int>(in->scale_index), in->in_ae != nullptr ? static_cast<int>(in->in_ae->ae_manual) : 0,
            static_cast<int>(flow->is_stat_null), static_cast<const void*>(fg));
  // fg may still be null at this point, hence the test around a mere log line.
  if (fg != nullptr) KVL_LOGCN(cmn, kName, "bce_curve_fus[0][0][16] %d\n", fg->curve[0][0][kP16]);
  // 6. Block curves.
  if (kvllite_kvl_tc_fused_ok(cmn, in, flow)) {
    // fg is dereferenced without a test of its own and relies on the check just passed.
    KVL_LOGCN(cmn, kName, "bce_curve_fus[0][0][16] %d\n", fg->curve[0][0][kP16]);
    int x_cols = kCols;
    if (in->in_crop == nullptr) {
      KVL_LOGCN(cmn, kName, "in_crop is NULL, skip resize, use full blk num\n\n");
    } else {
      int32_t w;
      if (flow->scale_index == 1) {
        KVL_LOGCN(cmn, kName, "kvl_f1_w/h from if_crop %d %d\n", in->in_crop->kvl_width_f1, in->in_crop->kvl_height_f1);
        w = in->in_crop->kvl_width_f1;
      } else {
        KVL_LOGCN(cmn, kName, "kvl_f0_w/h from if_crop %d %d\n", in->in_crop->kvl_width, in->in_crop->kvl_height);
        w = in->in_crop->kvl_width;
      }
      // One column per 40 pixels, held to 1..12: 400 gives 10, 479 gives 11, 480 and above give
      // 12, and a width below 80, zero or negative gives 1.
      const int32_t xc = w / kColPixels;
      x_cols = xc > 11 ? 12 : (xc < 2 ? 1 : xc);
    }
    KVL_LOGCN(cmn, kName, "valid blk num y %d x %d\n", kRows, x_cols);
    // Must precede both branches, since the resize takes its source curves from the state and the
    // full-width path packs them from it.
    kvllite_kvl_tc_copy_fused(cmn, kName, state, in);
    if (x_cols == kCols) {
      if (in->in_local_normal[0] != nullptr)
        for (int b = 0; b < KVLLITE_KVL_BLKS; ++b) state->blk_value[b] = (&in->in_local_normal[0]->blk_apl.val[0][0])[b];
      kvllite_kvl_tc_pack_state(img, state);
      kvllite_kvl_tc_pack_luma(img, state->blk_value);
    } else {
      kvllite_kvl_harrier_resize(cmn, state, in, flow, img, x_cols);
      // Replaces the 12 that the head words put into the column field; the row field keeps its 9.
      kvllite_reg_set(img, 0, 0, 4, static_cast<uint32_t>(x_cols));
    }
  } else {
    KVL_LOG("[%s][%d] set BCE curve as linear\n", kName, __LINE__);
    kvllite_kvl_tc_pack_linear(img);
    // 27 words of four bytes make 108, the number of blocks, each byte 0x80.
    for (size_t m = 8; m <= 34; ++m) img[m] = 0x80808080u;
  }
  // 7, 8.
  kvllite_reg_apply(img, kLutsWords);
  const int32_t cg0 = cmn->p_param_using_aitm != nullptr ? cmn->p_param_using_aitm->w[0] : 0;
  KVL_LOGCN(cmn, kName, "cmn->p_param_using_aitm->CgRsvLut0[0]:%d\n", cg0);
  // A missing parameter block reads as 0 and so selects column 1, whose entries are about 1.25
  // times those of column 0: word 41 gets 146206 instead of 116965.
  const int col = cg0 == 1 ? 0 : 1;
  // 18 bits are needed, as 146206 does not fit in 17.
  for (size_t i = 0; i < 16; ++i) kvllite_reg_set(img, 41 + i, 0, 18, kW41[i][col]);
  // 9.
  kvllite_reg_apply(img, kMidWords);
  // 10, 11.
  kvllite_g2l_points_t p{};
  // The two point sets are chosen independently; when a choice is refused, its write is skipped
  // and the image words stay as they were.
  if (kvllite_g2l_choose(cmn, KVLLITE_G2L_SET_BLD, &p)) kvllite_g2l_write_kvl(img, kG2lBld, p);
  if (kvllite_g2l_choose(cmn, KVLLITE_G2L_SET_BCE, &p)) kvllite_g2l_write_kvl(img, kG2lBceBld, p);
  // Logged from the image rather than from p, so the lines show what it holds even when a write
  // was skipped.
  kvllite_kvl_tc_log_g2l(cmn, kName, img, kG2lBld, false);
  kvllite_kvl_tc_log_g2l(cmn, kName, img, kG2lBceBld, true);
  // 12.
  kvllite_reg_apply(img, kTailWords);
  // The same axis goes to words 1543..1551 and again to 1552..1560; the two runs touch but do not
  // overlap.
  pack17(img, 1543, kvllite_axis17);
  pack17(img, 1552, kvllite_axis17);
  // The logged points are literals, so a change of kvllite_axis17 has to be repeated here for the
  // log to stay true.
  KVL_LOGCN(cmn, kName, "KVL_GTM2_LFTC_Y:%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", 0, 256, 512, 768, 1024,
            1280, 1536, 1792, 2048, 2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095);
  // 13.
  kvl_harrier_local_contrast(cmn, in, out, flow, false);
}

// Takes no fill state: nothing is resampled or kept for later steps, and the image words not
// written here or by the local-contrast call keep their contents.
void kvllite_if4_kvl_calc_harrier_small(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in,
                                        kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow) {
  constexpr const char* kSmall = "kvllite_if4_kvl_calc_harrier_small";
  const int32_t s = kvllite_flow_scale_slot(flow);
  KVL_LOGCN(cmn, kSmall, "EN check: %d %d %d %d, scale_index:%d, total_scale_no:%d\n",
            static_cast<int>(flow->cstm_enable), static_cast<int>(flow->csce_enable),
            static_cast<int>(flow->aitm_enable), static_cast<int>(flow->aice_enable), s, flow->total_scale_no);
  uint32_t* img = (out->reg_out != nullptr) ? out->reg_out->reg : nullptr;
  if (img == nullptr) {
    KVL_LOGCN(cmn, kSmall, "out null kvl\n");
    return;
  }
  // The small layers carry no block curves: the full grid, whatever the crop.
  kvllite_reg_set(img, 0, 0, 4, 12);
  kvllite_reg_set(img, 0, 16, 4, 9);
  // The same nine 4096 entries as in the full-layer table: two per word here and the ninth in the
  // upper half of word 1445.
  for (size_t w = 1441; w <= 1444; ++w) img[w] = 0x10001000u;
  kvllite_reg_set(img, 1445, 16, 16, 4096);
  // The last argument is true for small layers, where the full body passes false.
  kvl_harrier_local_contrast(cmn, in, out, flow, true);
}
