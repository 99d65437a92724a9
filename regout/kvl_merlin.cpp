/*
 * Builds the register image of one layer from the fused block curves, the block APL values, the
 * crop size and the parameter tables. The full-layer entry copies foreground and background curves
 * into the fill state, shrinks the 12-column grid there when the layer is narrow, and then packs
 * the state blocks into image words; if the curves are unusable it writes a linear curve straight
 * into the image. The small-layer entry sets just the grid size. Both end in
 * kvllite_kvl_merlin_common, which reads the grid size back for its log, so word 0 has to be set
 * before that call.
 */
#include "regout/kvl_merlin.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "regout/g2l_blend.h"
#include "regout/kvl_image.h"
#include "regout/kvl_merlin_common.h"

namespace {

constexpr int kBlkNumWord = 0;
constexpr int kAplWord = 8;         // words 8..34, four blocks per word
// 108 blocks of six words fill words 59..706, so the background layer follows directly at 707 and
// ends at 1354.
constexpr int kFgWord = 59;         // six words per block
constexpr int kBgWord = 707;
constexpr int kKcBase = 1459;
constexpr int kG2lBld = 1526;
constexpr int kG2lBceBld = 1535;
constexpr int kNormalBlkApl = 7128;  // blk_apl of the local normal output
constexpr int kAplDefault = 128;
constexpr int32_t kAplMax = 255;  // 8-bit APL fields
constexpr int kPixelsPerBlockCol = 40;  // pixels of the layer per block column

// Linear block curve as packed: field values 0, 64, ..., 960, 1023, 0.
constexpr uint32_t kLinearWords[6] = {0x08010000, 0x140400c0, 0x20070180, 0x2c0a0240, 0x380d0300, 0x000fffc0};

// The 16-value tables of words 41..56, by CgRsvLut0[0] (exactly 1: first).
constexpr uint32_t kTable16[2][16] = {
    {116965, 31900, 17257, 11568, 8558, 6705, 5511, 4637, 4003, 3486, 3096, 2778, 2512, 2293, 2101, 1949},
    {146206, 39875, 21571, 14460, 10698, 8381, 6889, 5796, 5004, 4358, 3870, 3472, 3140, 2866, 2626, 2436},
};

using curves18_t = int32_t[KVLLITE_KVL_BLKS][KVLLITE_KVL_SLOTS18];
// Weighted sums of the resampling: a weight is up to the product of two
// host-given block sizes (~2^56 for crops at the ends of the 32-bit range),
// so a sum over four weighted codes needs more than 64 bits.
__extension__ typedef __int128 resample_acc_t;

// Nearest integer of a / b for b > 0, halves away from zero.
int64_t nearest(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : (a - b / 2) / b; }

// Image word i takes blocks 4i to 4i + 3 of the 12-column grid, the first in the top byte. The
// source is packed tightly by x_blocks: with x_blocks 5, image block 13 (row 1, column 1) reads
// apl[6], while image block 17 (row 1, column 5) gets 0.
void pack_apl(uint32_t* img, const int32_t* apl, int x_blocks) {
  for (int i = 0; i < 27; ++i) {
    uint32_t v[4];
    for (int k = 0; k < 4; ++k) {
      const int b = 4 * i + k;
      const int r = b / 12, c = b % 12;
      // The clamp comes before the unsigned cast and the 8-bit packing, so 300 is stored as 255
      // and -5 as 0, not as their low bits.
      v[k] = c < x_blocks ? static_cast<uint32_t>(kvllite_clamp_between(apl[r * x_blocks + c], 0, kAplMax)) : 0u;
    }
    img[kAplWord + i] = kvllite_reg_compose({{24, 8, v[0]}, {16, 8, v[1]}, {8, 8, v[2]}, {0, 8, v[3]}});
  }
}

// Image blocks (r, c) take state block r * x_blocks + c; columns from x_blocks
// on are written 0.
void pack_layers(uint32_t* img, const kvllite_kvl_fill_state_t* st, int x_blocks) {
  static constexpr int32_t kZero[KVLLITE_KVL_SLOTS18] = {};
  const curves18_t& fg = reinterpret_cast<const curves18_t&>(st->fg_curve);
  const curves18_t& bg = reinterpret_cast<const curves18_t&>(st->bg_curve);
  if (x_blocks == KVLLITE_KVL_BLK_COLS) {
    // Every block in use: the blocks lie in order in the state and in the
    // image, six whole words each, so each layer packs as one run.
    static_assert(KVLLITE_KVL_SLOTS18 == 18, "six whole words a block");
    kvllite_kvl_pack_curves(img, kFgWord, fg[0], static_cast<size_t>(KVLLITE_KVL_BLKS) * KVLLITE_KVL_SLOTS18);
    kvllite_kvl_pack_curves(img, kBgWord, bg[0], static_cast<size_t>(KVLLITE_KVL_BLKS) * KVLLITE_KVL_SLOTS18);
  } else {
    for (int r = 0; r < KVLLITE_KVL_BLK_ROWS; ++r) {
      for (int c = 0; c < KVLLITE_KVL_BLK_COLS; ++c) {
        // The image keeps a stride of 12 blocks a row whatever x_blocks is; the state index alone
        // is compact. With x_blocks 5, row 2 column 3 goes from state block 13 to image block 27.
        // The zero curves past the edge replace whatever a wider layer left there.
        const int b = 12 * r + c;
        const bool in = c < x_blocks;
        kvllite_kvl_pack_curves(img, kFgWord + 6 * b, in ? fg[r * x_blocks + c] : kZero, KVLLITE_KVL_SLOTS18);
        kvllite_kvl_pack_curves(img, kBgWord + 6 * b, in ? bg[r * x_blocks + c] : kZero, KVLLITE_KVL_SLOTS18);
      }
    }
  }
  pack_apl(img, st->blk_value, x_blocks);
}

// Bilinear resampling of the 12 x 9 grid onto x_blocks x 9 blocks of the layer
// (w, h), between the source block centres around each destination centre.
void resample(kvllite_kvl_fill_state_t* st, const int32_t* apl_src, int32_t w, int32_t h, int x_blocks, int k_pts) {
  // Block sizes are rounded to whole pixels: w = 200 with 5 columns gives ws = 17 and wd = 40. hs
  // and hd are the same value, so rows map one to one (y = r * hs, dy = 0) and the blend works
  // across columns only. A width of 0 to 5 or a height of 0 to 4 rounds to a source block size of
  // 0.
  const int64_t ws = nearest(w, 12), hs = nearest(h, 9);
  const int64_t wd = nearest(w, x_blocks), hd = nearest(h, 9);
  const int64_t a = ws * hs;
  // Rounds halves away from zero for either sign of a and saturates to 32 bits. A zero block area
  // gives 0 instead of a division by zero, so such a layer gets all-zero curves and APL.
  auto divide = [a](resample_acc_t s) -> int32_t {
    if (a == 0) return 0;
    const resample_acc_t q = ((s >= 0) == (a >= 0) || s == 0) ? (s + a / 2) / a : (s - a / 2) / a;
    return q > KVLLITE_I32_MAX ? KVLLITE_I32_MAX : (q < KVLLITE_I32_MIN ? KVLLITE_I32_MIN : static_cast<int32_t>(q));
  };
  // Results collect in local arrays because the sources are the state's own curves, and no result
  // may be read back as a source. Starting from zero also leaves points from k_pts up and blocks
  // from 9 * x_blocks up at 0 once the arrays are copied back.
  curves18_t fg{}, bg{};
  const curves18_t& sfg = reinterpret_cast<const curves18_t&>(st->fg_curve);
  const curves18_t& sbg = reinterpret_cast<const curves18_t&>(st->bg_curve);
  for (int r = 0; r < KVLLITE_KVL_BLK_ROWS; ++r) {
    const int64_t y = (hd >> 1) - (hs >> 1) + r * hd;
    int64_t y0 = hs != 0 ? y / hs : 0;
    const int64_t dy = y - y0 * hs;
    y0 = y0 < 0 ? 0 : (y0 > 8 ? 8 : y0);
    const int64_t y1 = y0 + 1 > 8 ? 8 : y0 + 1;
    for (int c = 0; c < x_blocks; ++c) {
      // Centre of destination column c, measured from the centre of source column 0. For w = 200
      // and 5 columns, c = 0 gives x = 20 - 8 = 12, hence x0 = 0 and dx = 12: 5/17 of column 0
      // plus 12/17 of column 1.
      const int64_t x = (wd >> 1) - (ws >> 1) + c * wd;
      int64_t x0 = ws != 0 ? x / ws : 0;
      const int64_t dx = x - x0 * ws;
      x0 = x0 < 0 ? 0 : (x0 > 11 ? 11 : x0);
      // At the right edge both samples fall on column 11, so its value passes through unchanged: w
      // = 479 with 11 columns gives x = 442 for c = 10, hence x0 = 11 and dx = 2.
      const int64_t x1 = x0 + 1 > 11 ? 11 : x0 + 1;
      // The four weights add up to ws * hs, the divisor a, so four equal inputs come out
      // unchanged.
      const int64_t w00 = (hs - dy) * (ws - dx), w01 = (hs - dy) * dx, w10 = dy * (ws - dx), w11 = dy * dx;
      const int b00 = static_cast<int>(12 * y0 + x0), b01 = static_cast<int>(12 * y0 + x1);
      const int b10 = static_cast<int>(12 * y1 + x0), b11 = static_cast<int>(12 * y1 + x1);
      auto mix = [&](int32_t p00, int32_t p01, int32_t p10, int32_t p11) {
        return divide(resample_acc_t{w00} * p00 + resample_acc_t{w01} * p01 + resample_acc_t{w10} * p10 +
                      resample_acc_t{w11} * p11);
      };
      const int d = r * x_blocks + c;
      for (int k = 0; k < k_pts; ++k) {
        fg[d][k] = mix(sfg[b00][k], sfg[b01][k], sfg[b10][k], sfg[b11][k]);
        bg[d][k] = mix(sbg[b00][k], sbg[b01][k], sbg[b10][k], sbg[b11][k]);
      }
      // Written in place, unlike the curves, because apl_src is the caller's separate copy.
      st->blk_value[d] = mix(apl_src[b00], apl_src[b01], apl_src[b10], apl_src[b11]);
    }
  }
  for (int b = 0; b < KVLLITE_KVL_BLKS; ++b)
    for (int k = 0; k < KVLLITE_KVL_SLOTS18; ++k) {
      reinterpret_cast<curves18_t&>(st->fg_curve)[b][k] = fg[b][k];
      reinterpret_cast<curves18_t&>(st->bg_curve)[b][k] = bg[b][k];
    }
}

void log_kc(const uint32_t* kc) {
  if (!kvllite_log_gate_open()) return;
  KVL_LOG("[%s][%d] KC curve: \n", "kvllite_if4_kvl_calc_merlin", __LINE__);
  for (int i = 0; i < KVLLITE_KVL_KC_POINTS; ++i) KVL_LOG("%d ", static_cast<int>(kc[i]));
  KVL_LOG("\n");
}

// Prints the group as read back from the image, not the points just chosen, so the line shows what
// the image holds even when kvllite_g2l_choose picked nothing. It therefore has to run after the
// writes.
void log_g2l(const kvllite_cmn_t* cmn, const uint32_t* img, int g, bool bce) {
  kvllite_g2l_points_t p{};
  kvllite_g2l_read_kvl(img, g, &p);
  const char* n = bce ? "KVL_G2L_BCE_BLD_" : "KVL_G2L_BLD_";
  KVL_LOGCN(cmn, "kvllite_if4_kvl_calc_merlin", "%sCPX1~CPX4: %d, %d, %d, %d\n", n, p.cpx[0], p.cpx[1], p.cpx[2],
            p.cpx[3]);
  KVL_LOGCN(cmn, "kvllite_if4_kvl_calc_merlin", "%sCPY0~CPY4: %d, %d, %d, %d, %d\n", n, p.cpy[0], p.cpy[1], p.cpy[2],
            p.cpy[3], p.cpy[4]);
  KVL_LOGCN(cmn, "kvllite_if4_kvl_calc_merlin", "%sSP0~SP4: %d, %d, %d, %d, %d\n", n, p.sp[0], p.sp[1], p.sp[2],
            p.sp[3], p.sp[4]);
}

void log_en_check(const kvllite_cmn_t* cmn, const kvllite_flow_info_t* flow, const char* fname) {
  KVL_LOGCN(cmn, fname, "EN check: %d %d %d %d, scale_index:%d, total_scale_no:%d\n",
            static_cast<int>(flow->csce_enable), static_cast<int>(flow->cstm_enable),
            static_cast<int>(flow->aitm_enable), static_cast<int>(flow->aice_enable), kvllite_flow_scale_slot(flow),
            flow->total_scale_no);
}

}  // namespace

// Fills a full layer. The state is working storage for curves and APL and is written on the fused
// path alone; a null image ends the call before anything is stored.
void kvllite_if4_kvl_calc_merlin(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                                 const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                                 const kvllite_flow_info_t* flow) {
  static constexpr const char* kName = "kvllite_if4_kvl_calc_merlin";
  const int32_t s = kvllite_flow_scale_slot(flow);
  log_en_check(cmn, flow, kName);
  uint32_t* img = out->reg_out->reg;
  if (img == nullptr) {
    KVL_LOGC(cmn, "out null kvl\n");
    return;
  }
  // 3. Fixed words and the full grid.
  kvllite_reg_set(img, 6, 0, 5, 8u);
  kvllite_reg_set(img, 7, 0, 5, 0u);
  // Default column count. The resampled branch below overwrites it with x_blocks, so this write
  // has to come first.
  kvllite_reg_set(img, kBlkNumWord, 0, 4, 12u);
  kvllite_reg_set(img, kBlkNumWord, 16, 4, 9u);

  // 4. KC curve of the KC fusion.
  if (in->in_kcfus != nullptr) {
    const uint32_t* kc = reinterpret_cast<const uint32_t*>(in->in_kcfus);
    log_kc(kc);
    // Without in_kcfus the KC words stay as the image already has them; no identity curve takes
    // their place.
    kvllite_kvl_pack_kc(img, kKcBase, kvllite_rec_words(in->in_kcfus));
  }

  // 5. Input lines.
  const int32_t* fus_fg = kvllite_rec_words(in->in_kcfus_bce_result[0]);
  const int32_t* fus_bg = kvllite_rec_words(in->in_kcfus_bce_result[1]);
  KVL_LOGC(cmn, "scale_index %d, in->in_ae->ae_manual %d flow->is_stat_null %d in_kcfus_bce_result %p\n",
           static_cast<int>(in->scale_index), in->in_ae != nullptr ? static_cast<int>(in->in_ae->ae_manual) : 0,
           static_cast<int>(flow->is_stat_null), static_cast<const void*>(fus_fg));
  if (fus_fg != nullptr) KVL_LOGC(cmn, "bce_curve_fus[0][0][16] %d\n", fus_fg[16]);
  if (fus_fg != nullptr && fus_bg == nullptr) KVL_LOGC(cmn, "in_kcfus_bce_result bg is NULL\n");

  // 6. Curve source.
  const bool fused = s < 2 && fus_fg != nullptr && fus_bg != nullptr && fus_fg[16] != 0 &&
                     flow->flow_enum != KVLLITE_FLOW_BYPASS && cmn->m_kvllite_prop_info->hwbce != 0;
  // Knot 16 of foreground block 0 speaks for the whole set: a 0 there rejects the curves, as do a
  // missing layer, a slot above 1, the bypass flow or hwbce off. The linear curves are then
  // written and the state stays untouched.
  if (fused) {
    KVL_LOGC(cmn, "bce_curve_fus[0][0][16] %d\n", fus_fg[16]);
    int x_blocks = 12;
    int32_t w = 0, h = 0;
    const kvllite_if4_crop_t* crop = in->in_crop;
    if (crop == nullptr) {
      KVL_LOGC(cmn, "in_crop is NULL, skip resize, use full blk num\n\n");
    } else {
      if (flow->scale_index == 1) {
        w = crop->kvl_width_f1;
        h = crop->kvl_height_f1;
        KVL_LOGC(cmn, "kvl_f1_w/h from if_crop %d %d\n", w, h);
      } else {
        w = crop->kvl_width;
        h = crop->kvl_height;
        KVL_LOGC(cmn, "kvl_f0_w/h from if_crop %d %d\n", w, h);
      }
      const int32_t xb = w / kPixelsPerBlockCol;
      // One column per 40 pixels, held to 1..12: a width of 200 gives 5, 479 gives 11, 480 and up
      // the full 12, and anything below 80 a single column.
      x_blocks = xb > 11 ? 12 : (xb < 2 ? 1 : xb);
      KVL_LOGC(cmn, "valid blk num y %d x %d\n", 9, x_blocks);
    }
    // Copy the first K points; with 33 knots (platform 800) the 17-point axis
    // is every second knot, so that no block spills into the next one.
    int k_pts = static_cast<int>(cmn->m_hw_related.knot_count);
    int step = 1;
    if (k_pts > KVLLITE_KVL_SLOTS18) {
      KVL_LOGC(cmn, "knot count %d above the block slots, take every second point\n", k_pts);
      step = 2;
      k_pts = (k_pts + 1) / 2;
      // With 17 points the last one read is 2 * 16 = 32, the end of the 33-point record. A count
      // of 40 becomes 20 and then 17.
      if (k_pts > KVLLITE_KVL_SLOTS18 - 1) k_pts = KVLLITE_KVL_SLOTS18 - 1;
    }
    curves18_t& sfg = reinterpret_cast<curves18_t&>(state->fg_curve);
    curves18_t& sbg = reinterpret_cast<curves18_t&>(state->bg_curve);
    if (step == 1 && k_pts == 17) {
      // The usual count: the state and the fused records are separate, so
      // each block is one fixed-size move.
      for (int b = 0; b < KVLLITE_KVL_BLKS; ++b) {
        std::memcpy(sfg[b], fus_fg + KVLLITE_KVL_POINTS33 * b, sizeof(int32_t) * 17);
        std::memcpy(sbg[b], fus_bg + KVLLITE_KVL_POINTS33 * b, sizeof(int32_t) * 17);
      }
    } else {
      for (int b = 0; b < KVLLITE_KVL_BLKS; ++b)
        for (int k = 0; k < k_pts; ++k) {
          sfg[b][k] = fus_fg[KVLLITE_KVL_POINTS33 * b + step * k];
          sbg[b][k] = fus_bg[KVLLITE_KVL_POINTS33 * b + step * k];
        }
    }
    const kvllite_local_normal_out_t* nfg = in->in_local_normal[0];
    int32_t apl_src[KVLLITE_KVL_BLKS];
    if (nfg == nullptr) KVL_LOGC(cmn, "in_local_normal fg is NULL, APL %d\n", kAplDefault);
    for (int b = 0; b < KVLLITE_KVL_BLKS; ++b)
      apl_src[b] = nfg != nullptr ? kvllite_rec_words(nfg)[kNormalBlkApl + b] : kAplDefault;
    // A full-width grid needs no resampling, whatever the layer height. A missing crop must take
    // this path too, since w and h are still 0 then and resample would turn every curve into
    // zeros.
    if (crop == nullptr || x_blocks == 12) {
      for (int b = 0; b < KVLLITE_KVL_BLKS; ++b) state->blk_value[b] = apl_src[b];
      pack_layers(img, state, 12);
    } else {
      resample(state, apl_src, w, h, x_blocks, k_pts);
      pack_layers(img, state, x_blocks);
      // Keeps the column field in step with the compact grid just packed; the row count stays 9.
      kvllite_reg_set(img, kBlkNumWord, 0, 4, static_cast<uint32_t>(x_blocks));
    }
  } else {
    KVL_LOGS("set BCE curve as linear\n");
    for (int b = 0; b < KVLLITE_KVL_BLKS; ++b)
      for (int k = 0; k < 6; ++k) {
        // Each word holds three 10-bit fields, lowest first: 0x08010000 is 0, 64 and 128.
        img[kFgWord + 6 * b + k] = kLinearWords[k];
        img[kBgWord + 6 * b + k] = kLinearWords[k];
      }
    // Four bytes of 128, the same value as kAplDefault, for all 108 blocks.
    for (int i = 0; i < 27; ++i) img[kAplWord + i] = 0x80808080u;
  }

  // 8. Fixed words 35..40 and the 16-value table.
  img[35] = 0x00204060u;
  img[36] = 0x80a0c0e0u;
  img[37] = 0xffe0c0a0u;
  img[38] = 0x80604020u;
  for (int w = 39; w <= 40; ++w)
    for (unsigned lo : {24u, 16u, 8u, 0u}) kvllite_reg_set(img, w, lo, 6, 8u);
  const int32_t cg = cmn->p_param_using_aitm->w[107];
  KVL_LOGC(cmn, "cmn->p_param_using_aitm->CgRsvLut0[0]:%d\n", cg);
  // The second row is about 1.25 times the first (39875 against 31900). kvllite_kvl_merlin_common
  // makes the same test on parameter word 107 and writes 0xff or 0xcc, a ratio of 1.25 the other
  // way, so the two choices belong together.
  const uint32_t* table = kTable16[cg == 1 ? 0 : 1];
  for (int i = 0; i < 16; ++i) kvllite_reg_set(img, 41 + i, 0, 18, table[i]);

  // 9. Luma weights beside the G2L groups.
  for (int w : {1524, 1533}) {
    // The three weights add up to 512 (153 + 301 + 58). Each pair of words ends right before its
    // group: 1524 and 1525 before 1526, 1533 and 1534 before 1535.
    kvllite_reg_set(img, w, 16, 10, 153u);
    kvllite_reg_set(img, w, 0, 10, 301u);
    kvllite_reg_set(img, w + 1, 16, 10, 58u);
  }

  // 10, 11. G2L groups.
  kvllite_g2l_points_t p{};
  // A group is written only when a choice was made; otherwise its words keep their earlier
  // content.
  if (kvllite_g2l_choose(cmn, KVLLITE_G2L_SET_BLD, &p)) kvllite_g2l_write_kvl(img, kG2lBld, p);
  if (kvllite_g2l_choose(cmn, KVLLITE_G2L_SET_BCE, &p)) kvllite_g2l_write_kvl(img, kG2lBceBld, p);
  log_g2l(cmn, img, kG2lBld, false);
  log_g2l(cmn, img, kG2lBceBld, true);

  // 12.
  kvllite_reg_set(img, 1542, 8, 24, 0x20100au);

  // 13. Fields common to every layer, with the full-layer arrays.
  kvllite_kvl_merlin_common(cmn, out, in->in_csce20_target, flow, true, kName);
}

// Small layers get no block curves, APL, KC curve, G2L points or 16-value table here: those words
// keep what the image held. Passing false for full also leaves out the target arrays meant for
// full layers.
void kvllite_if4_kvl_calc_merlin_small(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in,
                                       kvllite_kvl_fill_out_t* out, const kvllite_flow_info_t* flow) {
  static constexpr const char* kName = "kvllite_if4_kvl_calc_merlin_small";
  log_en_check(cmn, flow, kName);
  uint32_t* img = out->reg_out->reg;
  if (img == nullptr) {
    KVL_LOGC(cmn, "out null kvl\n");
    return;
  }
  kvllite_reg_set(img, kBlkNumWord, 0, 4, 12u);
  kvllite_reg_set(img, kBlkNumWord, 16, 4, 9u);
  kvllite_kvl_merlin_common(cmn, out, in->in_csce20_target, flow, false, kName);
}
