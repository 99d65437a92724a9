/*
 * Fills the KVLS register image and, when the caller supplies one, the crop record for a later
 * tuning step. The entry function first writes constants, default sizes and the G2L blend, so the
 * image already holds defaults when there is no crop input or a size step gives up early. The GTMS
 * step then derives its output sizes from the crop window, and the BCES step derives its size and
 * block geometry from the full frame. The BCES step reads the block counts back from the image, so
 * the defaults have to be written first. No state is kept between calls.
 */
#include "regout/kvls_fill.h"

#include "core/cmn.h"
#include "kvllite_common.h"
#include "kvllite_if4.h"
#include "platform/fixed_point.h"
#include "platform/log.h"
#include "regout/kvl_image.h"
#include "regout/kvls_geometry.h"
#include "regout/reg_field.h"

namespace {

constexpr int kFlowCropEnables = 3;  // flow group: FlowRsvLut0[0]
constexpr int kG2lModeWord = 19;     // global group
// Fourteen words, one for each entry of kG2lFields and in the same order.
constexpr int kG2lSetWord = 20;      // global group: words 20..33
constexpr int32_t kBcesWdLimit = 3136;
constexpr int32_t kBcesHtLimit = 2352;
constexpr int32_t kGtmsDefWd = 320;
constexpr int32_t kGtmsDefHt = 240;
// 12 x 9 is the block grid written to word 58, from which bces_step later takes its counts.
constexpr int32_t kBlkX = 12;
constexpr int32_t kBlkY = 9;

// Fixed fields: the word's value with only the field bits [lo + width - 1 : lo] taken.
struct masked_t {
  uint16_t word;
  uint8_t lo;
  uint8_t width;
  // The value stands at its register position and is shifted down by lo before it is set. For {19,
  // 2, 7, 0xA0FFD0C8} the seven bits from bit 2 give 50; the rest of the constant is ignored by
  // that entry.
  uint32_t hex;
};
// Bits that no entry names keep their old content, such as bits 0 and 1 of word 3. A word with two
// separate fields appears twice with the same constant.
constexpr masked_t kFixed[] = {
    {3, 2, 30, 0x020100A0u},  {4, 2, 30, 0x10068240u},  {5, 12, 20, 0x320FF000u}, {6, 16, 16, 0x00200000u},
    {7, 0, 32, 0x00000388u},  {8, 12, 20, 0x90ABD000u}, {16, 12, 20, 0x90ABD000u}, {20, 12, 20, 0x90ABD000u},
    {24, 12, 20, 0x90ABD000u}, {9, 12, 20, 0x657BD000u}, {17, 12, 20, 0x657BD000u}, {21, 12, 20, 0x657BD000u},
    {25, 12, 20, 0x657BD000u}, {10, 12, 20, 0x8BC0D000u}, {18, 12, 20, 0x8BC0D000u}, {22, 12, 20, 0x8BC0D000u},
    {26, 12, 20, 0x8BC0D000u}, {11, 12, 20, 0xA0FFD000u}, {12, 12, 20, 0x2B7FD000u}, {13, 12, 20, 0x1675D000u},
    {14, 12, 20, 0x8BEAD000u}, {15, 12, 20, 0x50FFD000u},
    {19, 12, 20, 0xA0FFD0C8u}, {19, 2, 7, 0xA0FFD0C8u}, {23, 12, 20, 0xA0FFD0C8u}, {23, 2, 7, 0xA0FFD0C8u},
    {27, 12, 20, 0xA0FFD0C8u}, {27, 2, 7, 0xA0FFD0C8u},
    {95, 16, 10, 0x0099012Du}, {95, 0, 10, 0x0099012Du}, {104, 16, 10, 0x0099012Du}, {104, 0, 10, 0x0099012Du},
    {96, 16, 10, 0x003A0000u}, {105, 16, 10, 0x003A0000u},
};

// G2L blend of the statistics block: the same layout at 97 (GTMS) and 106 (BCES).
constexpr int kG2lGtms = 97;
// Each set spans seven words, 97..103 and 106..112; the fixed words 104 and 105 lie between them.
constexpr int kG2lBces = 106;
struct g2l_field_t {
  // off counts words from the base of the set, which lets one table serve both blocks.
  uint8_t off, lo, width;
};
// The index order here is the order of the defaults and of the tuned words; changing one without
// the others would put values in the wrong fields.
constexpr g2l_field_t kG2lFields[14] = {
    {0, 16, 10}, {0, 0, 10}, {1, 16, 10}, {1, 0, 10},                 // CPX1..CPX4
    {2, 24, 8},  {2, 16, 8}, {2, 8, 8},   {3, 24, 8},  {3, 16, 8},    // CPY0..CPY4
    {4, 16, 11}, {4, 0, 11}, {5, 16, 11}, {5, 0, 11},  {6, 16, 11},   // SP0..SP4
};
// The inner slopes agree with the points in units of 1/256: from 896 to 960 the value rises from
// 16 to 30, and 14 x 256 / 64 = 56. Change points and slopes together.
constexpr int32_t kG2lDefaults[14] = {512, 768, 896, 960, 0, 0, 8, 16, 30, 0, 8, 16, 56, 73};

// The chip variants: names and whether the G2L points come from tuning.
struct kvls_variant_t {
  const char* gtms_name;
  const char* bces_name;
  // When false, the defaults are written without a look at the mode word and g2l_step, with its
  // log lines, is not run.
  bool g2l_from_tuning;
};
constexpr kvls_variant_t kKestrel = {"kvl4_gtms_kestrel", "kvl4_bces_kestrel", false};
constexpr kvls_variant_t kOsprey = {"kvl4_gtms_osprey", "kvl4_bces_osprey", true};

// Used for log text only; every value other than 800 and 802 reads as v7.
const char* platform_text(uint32_t p) { return p == 800u ? "v5" : (p == 802u ? "v6" : "v7"); }

// Going through unsigned types gives negative values defined bits: -1 becomes 0xFFFFFFFF, of which
// the field takes its low bits.
void set(uint32_t* img, int w, unsigned lo, unsigned width, int64_t v) {
  kvllite_reg_set(img, static_cast<size_t>(w), lo, width, static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
uint32_t get(const uint32_t* img, int w, unsigned lo, unsigned width) { return kvllite_reg_get(img[w], lo, width); }

void write_g2l(uint32_t* img, int base, const int32_t* v) {
  for (int i = 0; i < 14; ++i) set(img, base + kG2lFields[i].off, kG2lFields[i].lo, kG2lFields[i].width, v[i]);
}

void log_g2l(const kvllite_cmn_t* cmn, const char* fname, const uint32_t* img, int base, const char* blk) {
  int32_t v[14];
  for (int i = 0; i < 14; ++i)
    v[i] = static_cast<int32_t>(get(img, base + kG2lFields[i].off, kG2lFields[i].lo, kG2lFields[i].width));
  KVL_LOGCN(cmn, fname, "%s_G2L_BLD_CPX1~CPX4: %d, %d, %d, %d\n", blk, v[0], v[1], v[2], v[3]);
  KVL_LOGCN(cmn, fname, "%s_G2L_BLD_CPY0~CPY4: %d, %d, %d, %d, %d\n", blk, v[4], v[5], v[6], v[7], v[8]);
  KVL_LOGCN(cmn, fname, "%s_G2L_BLD_SP0~SP4: %d, %d, %d, %d, %d\n", blk, v[9], v[10], v[11], v[12], v[13]);
}

// Modes 1 and 2 copy one tuned set into both blocks, mode 0 writes the defaults to both, and any
// other mode leaves the words as they are. The log follows in each case.
void g2l_step(const kvllite_cmn_t* cmn, uint32_t* img) {
  const int32_t* gw = cmn->p_param_using_global != nullptr ? cmn->p_param_using_global->w : nullptr;
  // A missing global record means mode 0, so gw is certain to be non-null in the branch that reads
  // the tuned set.
  const int32_t mode = gw != nullptr ? gw[kG2lModeWord] : 0;
  if (mode == 1 || mode == 2) {
    write_g2l(img, kG2lGtms, gw + kG2lSetWord);
    write_g2l(img, kG2lBces, gw + kG2lSetWord);
  } else if (mode == 0) {
    write_g2l(img, kG2lGtms, kG2lDefaults);
    write_g2l(img, kG2lBces, kG2lDefaults);
  }
  log_g2l(cmn, "kvllite_if4_kvls_calc", img, kG2lGtms, "KVLS_GTMS");
  log_g2l(cmn, "kvllite_if4_kvls_calc", img, kG2lBces, "KVLS_BCES");
}

// The rgbbin step of the register fill: sizes not a multiple of 4 lose 2
// (the crop too, unless it still fits or is tiny), then everything halves.
// 64-bit so that any host word gives defined bits.
void rgbbin_dim(int64_t& d, int64_t& c, int64_t start) {
  if (d % 4 != 0) {
    d -= 2;
    // With the same d but start 100 and c = 2000 the crop still ends inside 4000 and is kept. A
    // crop below 3 is kept too, so that taking 2 off cannot bring it to zero or less.
    if (!(start + c <= d || c < 3)) c -= 2;
  }
}

// Can end early in three places; the size fields then keep the 320 x 240 defaults of the entry
// function.
void gtms_step(const kvllite_cmn_t* cmn, const kvls_variant_t& var, const kvllite_kvls_in_t* in,
               kvllite_kvls_out_t* out, uint32_t* img) {
  const char* fn = var.gtms_name;
  const kvllite_if4_kvls_crop_t* c = in->in_crop;
  // Only the exact value 1 turns binning on; a missing flow record counts as off.
  const bool rgbbin = in->in_flow != nullptr && in->in_flow->kvls_rgbbin_enable == 1u;
  int64_t W = c->kvls_width, H = c->kvls_height, CW = c->crop_window_x_width, CH = c->crop_window_y_height;
  int64_t CX = c->crop_window_x_start, CY = c->crop_window_y_start;
  // The target width is not halved with binning, unlike the frame and crop sizes.
  const int32_t TGW = c->tg_width;
  if (rgbbin) {
    // Odd sizes are only reported; the computation goes on with them.
    if ((W & 1) != 0 || (H & 1) != 0)
      KVL_LOGCN(cmn, fn, "warning, assumption fail: size info before PCRP should be even, kvls_width:%d, kvls_height:%d\n\n",
                c->kvls_width, c->kvls_height);
    // Has to run before the shifts, since the fit test compares start, crop and frame at full
    // scale.
    rgbbin_dim(W, CW, CX);
    rgbbin_dim(H, CH, CY);
    W >>= 1;
    H >>= 1;
    CW >>= 1;
    CH >>= 1;
    CX >>= 1;
    CY >>= 1;
  }
  const int32_t w = kvllite_low32(W), h = kvllite_low32(H), cw = kvllite_low32(CW);
  const int32_t ch = kvllite_low32(CH), cx = kvllite_low32(CX), cy = kvllite_low32(CY);
  KVL_LOGCN(cmn, fn,
            "kvls_rgbbin_enable:%d kvls_width:%d kvls_height:%d tg_width:%d tg_height:%d | crop_window_x_width:%d "
            "crop_window_y_height:%d crop_window_x_start:%d crop_window_y_start:%d\n",
            rgbbin ? 1 : 0, w, h, TGW, c->tg_height, cw, ch, cx, cy);
  // The crop record is an optional output; the register sizes are worked out with or without it.
  kvllite_kvls_itune_crop_t* it = (out->out_itune != nullptr) ? out->out_itune->itune_crop : nullptr;
  if (it == nullptr) {
    KVL_LOGCN(cmn, fn, "prot address is NULL, bypass ituns crop\n");
    // On this branch a zero width is the only crop size that ends the step.
    if (cw == 0) {
      KVL_LOGCN(cmn, fn, "gtms_core->crop_window_x_width:%d\n", cw);
      return;
    }
  } else {
    KVL_LOGCN(cmn, fn, "prot address: %p\n\n", static_cast<void*>(it));
    // An empty crop switches both enables off and leaves the other fields of the record unchanged.
    if (cw == 0 || ch == 0) {
      it->kvls_itune_gtms_crop_en = 0;
      it->kvls_itune_gtms_slm_crop_en = 0;
      KVL_LOGCN(cmn, fn,
                "crop_window_x_width:%d == 0 || crop_window_y_height:%d == 0, GTMS_CROP_EN off, GTMS_SLM_CROP_EN "
                "off\n\n",
                cw, ch);
      return;
    }
    // 0 switches both crops off, 1 only GTMS, 2 only SLM, and any other value both. A missing flow
    // record counts as 0.
    const int32_t sel = cmn->p_param_using_flow != nullptr ? cmn->p_param_using_flow->w[kFlowCropEnables] : 0;
    const uint32_t en_gtms = (sel == 1 || (sel != 0 && sel != 2)) ? 1u : 0u;
    const uint32_t en_slm = (sel == 2 || (sel != 0 && sel != 1)) ? 1u : 0u;
    // Both crops get the same window, with the fractional start fields at zero.
    const uint32_t ux = static_cast<uint32_t>(cx), uy = static_cast<uint32_t>(cy);
    const uint32_t uw = static_cast<uint32_t>(cw), uh = static_cast<uint32_t>(ch);
    *it = {en_gtms, ux, 0u, uy, 0u, uw, uh, en_slm, ux, 0u, uy, 0u, uw, uh};
    KVL_LOGCN(cmn, fn,
              "kvls_itune_gtms_crop_en:%d kvls_itune_gtms_crop_wd:%d kvls_itune_gtms_crop_ht:%d "
              "kvls_itune_gtms_crop_int_xstart:%d kvls_itune_gtms_crop_sub_xstart:%d kvls_itune_gtms_crop_int_ystart:%d "
              "kvls_itune_gtms_crop_sub_ystart:%d \n",
              static_cast<int>(en_gtms), cw, ch, cx, 0, cy, 0);
    KVL_LOGCN(cmn, fn,
              "kvls_itune_gtms_slm_crop_en:%d kvls_itune_gtms_slm_crop_wd:%d kvls_itune_gtms_slm_crop_ht:%d "
              "kvls_itune_gtms_slm_crop_int_xstart:%d kvls_itune_gtms_slm_crop_sub_xstart:%d "
              "kvls_itune_gtms_slm_crop_int_ystart:%d kvls_itune_gtms_slm_crop_sub_ystart:%d \n",
              static_cast<int>(en_slm), cw, ch, cx, 0, cy, 0);
  }
  // Target widths from -9 to 9 end the step here, after the crop record has already been filled.
  if (TGW >= -9 && TGW <= 9) {
    KVL_LOGCN(cmn, fn, "gtms_core->tg_width:%d\n", TGW);
    return;
  }
  kvllite_kvls_gtms_t g;
  kvllite_kvls_gtms_core(w, h, cw, ch, TGW, KVLLITE_KVLS_RULES_IF4, &g);
  set(img, 0, 21, 11, g.out_wd);
  set(img, 0, 10, 11, g.out_ht);
  set(img, 1, 21, 11, g.slm_wd);
  set(img, 1, 10, 11, g.slm_ht);
  // The minimum is tested on the stored 11-bit field and not on the computed number, so a result
  // that does not fit is caught as well: 2050 would be stored as 2 and raised to 4.
  if (get(img, 0, 21, 11) < 4u) {
    KVL_LOGCN(cmn, fn, "KVLS_GTMS_DRZS1N_OUT_WD    : %d, use 4 instead\n", static_cast<int>(get(img, 0, 21, 11)));
    set(img, 0, 21, 11, 4);
  }
  if (get(img, 0, 10, 11) < 4u) {
    KVL_LOGCN(cmn, fn, "KVLS_GTMS_DRZS1N_OUT_HT    : %d, use 4 instead\n", static_cast<int>(get(img, 0, 10, 11)));
    set(img, 0, 10, 11, 4);
  }
  // The SLM sizes have their own lower minimum of 2, tested on the stored field in the same way.
  if (get(img, 1, 21, 11) < 2u) {
    KVL_LOGCN(cmn, fn, "KVLS_GTMS_SLM_DRZS1N_OUT_WD: %d, use 2 instead\n", static_cast<int>(get(img, 1, 21, 11)));
    set(img, 1, 21, 11, 2);
  }
  if (get(img, 1, 10, 11) < 2u) {
    KVL_LOGCN(cmn, fn, "KVLS_GTMS_SLM_DRZS1N_OUT_HT: %d, use 2 instead\n", static_cast<int>(get(img, 1, 10, 11)));
    set(img, 1, 10, 11, 2);
  }
  // The sizes logged are read after the minimums were applied, while aspect, ideal width and ratio
  // are the values as computed.
  KVL_LOGCN(cmn, fn,
            "aspect_ratio:%f ideal_out_WD:%d WD_ratio:%f | KVLS_GTMS_DRZS1N_OUT_WD:%d KVLS_GTMS_DRZS1N_OUT_HT:%d "
            "KVLS_GTMS_SLM_DRZS1N_OUT_WD:%d KVLS_GTMS_SLM_DRZS1N_OUT_HT:%d\n",
            static_cast<double>(g.aspect), g.ideal, static_cast<double>(g.wd_ratio),
            static_cast<int>(get(img, 0, 21, 11)), static_cast<int>(get(img, 0, 10, 11)),
            static_cast<int>(get(img, 1, 21, 11)), static_cast<int>(get(img, 1, 10, 11)));
}

// Works on the whole frame and ignores the crop window, so a zero crop that ends the GTMS step has
// no effect here.
void bces_step(const kvls_variant_t& var, const kvllite_kvls_in_t* in, uint32_t* img) {
  const char* fn = var.bces_name;
  const kvllite_if4_kvls_crop_t* c = in->in_crop;
  const bool rgbbin = in->in_flow != nullptr && in->in_flow->kvls_rgbbin_enable == 1u;
  int64_t W = c->kvls_width, H = c->kvls_height;
  if (rgbbin) {
    if ((W & 1) != 0 || (H & 1) != 0)
      KVL_LOG("[%s][%d] warning, assumption fail: size info before PCRP should be even, kvls_width:%d, kvls_height:%d\n\n",
              fn, __LINE__, c->kvls_width, c->kvls_height);
    // The same trim as rgbbin_dim, without the crop part: 4002 becomes 4000 and then 2000.
    if (W % 4 != 0) W -= 2;
    if (H % 4 != 0) H -= 2;
    W >>= 1;
    H >>= 1;
    KVL_LOG("[%s][%d] kvls_width:%d, kvls_height:%d\n\n", fn, __LINE__, kvllite_low32(W), kvllite_low32(H));
  }
  int32_t wd = kvllite_kvls_bces_size(kvllite_low32(W), kBcesWdLimit, KVLLITE_KVLS_CLAMP_REG);
  int32_t ht = kvllite_kvls_bces_size(kvllite_low32(H), kBcesHtLimit, KVLLITE_KVLS_CLAMP_REG);
  // The counts come from word 58 and not from the constants, so the geometry follows what the
  // register really holds.
  const int32_t xn = static_cast<int32_t>(get(img, 58, 28, 4));
  const int32_t yn = static_cast<int32_t>(get(img, 58, 24, 4));
  // Small sizes snap to ten pixels per block: with 12 columns a width of 150 becomes 120, while
  // 160 stays.
  if (xn == kBlkX && wd < 160) wd = 120;
  // The same for rows: with 9 rows a height below 120 becomes 90.
  if (yn == kBlkY && ht < 120) ht = 90;
  set(img, 2, 18, 14, wd);
  set(img, 2, 4, 14, ht);
  // Three register pairs, 28/29, 30/31 and 32/33, get the same window from 0 to size - 1; for 120
  // x 90 the end is 119, 89.
  for (int k = 0; k < 3; ++k) {
    set(img, 28 + 2 * k, 18, 14, 0);
    set(img, 28 + 2 * k, 2, 14, 0);
    set(img, 29 + 2 * k, 18, 14, int64_t{wd} - 1);
    set(img, 29 + 2 * k, 2, 14, int64_t{ht} - 1);
  }
  kvllite_kvls_bces_t g;
  // Uses the sizes after the snap, so the block fields match the output size in word 2.
  kvllite_kvls_bces_geometry(wd, ht, xn, yn, &g);
  set(img, 59, 18, 14, g.blk_w);
  set(img, 59, 4, 14, g.blk_h);
  set(img, 60, 4, 28, g.w2);
  set(img, 61, 27, 5, g.log2_wh2);
  set(img, 61, 23, 4, g.log2_wh);
  set(img, 62, 18, 14, g.wr);
  set(img, 62, 4, 14, g.hb);
  // The order fixes the registers: areas go to words 63..66 and their triples to 67..70.
  const int32_t areas[] = {g.area_n, g.area_r, g.area_b, g.area_c};
  // The triple is formed in 64 bits so that it cannot overflow; three times any 28-bit area fits
  // the 30-bit field.
  for (int i = 0; i < 4; ++i) {
    set(img, 63 + i, 4, 28, areas[i]);
    set(img, 67 + i, 2, 30, int64_t{3} * areas[i]);
  }
  set(img, 84, 18, 14, g.wl);
  set(img, 84, 4, 14, g.ht);
  // The second group continues in the same way, areas in words 85..89 and triples in 90..94, just
  // below the fixed word 95.
  const int32_t areas2[] = {g.area_l, g.area_t, g.area_tl, g.area_tr, g.area_bl};
  for (int i = 0; i < 5; ++i) {
    set(img, 85 + i, 4, 28, areas2[i]);
    set(img, 90 + i, 2, 30, int64_t{3} * areas2[i]);
  }
  KVL_LOG("[%s][%d] even kvls_rgbbin_enable:%d kvls_width:%d kvls_height:%d | KVLS_BCES_DRZS1N_OUT_WD:%d "
          "KVLS_BCES_DRZS1N_OUT_HT:%d | KVLS_BCES_FD:%d,%d/%d,%d/%d,%d | BlkNum:(%d,%d) | blk W,H,W2(%d,%d,%d) | LOG2 "
          "WH,WH2(%d,%d) | WR,HB:(%d,%d) AREA_N/R/B/C:%d/%d/%d/%d,%d/%d/%d/%d | WL,HT:(%d,%d) "
          "AREA_L/T/TL/TR/BL:%d/%d/%d/%d/%d,%d/%d/%d/%d/%d\n\n",
          fn, __LINE__, rgbbin ? 1 : 0, kvllite_low32(W), kvllite_low32(H), wd, ht, 0, 0, wd - 1, ht - 1,
          wd - 1, ht - 1, xn, yn, g.blk_w, g.blk_h, g.w2, g.log2_wh, g.log2_wh2, g.wr, g.hb, g.area_n, g.area_r,
          g.area_b, g.area_c, kvllite_low32(int64_t{3} * g.area_n), kvllite_low32(int64_t{3} * g.area_r),
          kvllite_low32(int64_t{3} * g.area_b), kvllite_low32(int64_t{3} * g.area_c), g.wl, g.ht, g.area_l,
          g.area_t, g.area_tl, g.area_tr, g.area_bl, kvllite_low32(int64_t{3} * g.area_l),
          kvllite_low32(int64_t{3} * g.area_t), kvllite_low32(int64_t{3} * g.area_tl),
          kvllite_low32(int64_t{3} * g.area_tr), kvllite_low32(int64_t{3} * g.area_bl));
}

}  // namespace

// Expects non-null cmn, in and out; the register record, its image, the crop and the flow record
// may each be missing.
void kvllite_if4_kvls_calc(const kvllite_cmn_t* cmn, void*, const kvllite_kvls_in_t* in, kvllite_kvls_out_t* out) {
  // 1, 2.
  if (out->out_reg != nullptr) out->out_reg->mux = 1;
  uint32_t* img = out->out_reg != nullptr ? out->out_reg->reg : nullptr;
  if (img == nullptr) {
    KVL_LOGC(cmn, "out null kvls\n");
    return;
  }
  const bool kestrel = cmn->m_chip_id == KVLLITE_CHIP_ID_KESTREL;
  // Every chip id other than kestrel takes the osprey variant.
  const kvls_variant_t& var = kestrel ? kKestrel : kOsprey;
  // 3.
  for (const masked_t& f : kFixed) set(img, f.word, f.lo, f.width, f.hex >> f.lo);
  set(img, 0, 21, 11, kGtmsDefWd);
  set(img, 0, 10, 11, kGtmsDefHt);
  set(img, 1, 21, 11, kGtmsDefWd);
  set(img, 1, 10, 11, kGtmsDefHt);
  set(img, 58, 28, 4, kBlkX);
  set(img, 58, 24, 4, kBlkY);
  // The blend is settled before the crop test, so it is written even when there is no crop input.
  if (!var.g2l_from_tuning) {
    write_g2l(img, kG2lGtms, kG2lDefaults);
    write_g2l(img, kG2lBces, kG2lDefaults);
  } else {
    // 4.
    g2l_step(cmn, img);
  }
  // 5.
  const kvllite_if4_kvls_crop_t* c = in->in_crop;
  // Without a crop the block counts and GTMS sizes hold their defaults, while the BCES size and
  // geometry words keep what the image held before.
  if (c == nullptr) {
    KVL_LOGC(cmn, "in_crop is NULL, KVLS sizes keep their defaults\n");
    return;
  }
  // For the log line only; both size steps read the flag again themselves.
  const int rgb = in->in_flow != nullptr ? static_cast<int>(in->in_flow->kvls_rgbbin_enable) : 0;
  if (kestrel) {
    KVL_LOGC(cmn, "[ALG_IN][KVLS_CROP] kvls(%d, %d) tg(%d, %d) kvls_crop(%d, %d, %d, %d) rgbbin(%d) platform(%s)\n",
             c->kvls_width, c->kvls_height, c->tg_width, c->tg_height, c->crop_window_x_start,
             c->crop_window_y_start, c->crop_window_x_width, c->crop_window_y_height, rgb, "v6");
  } else {
    KVL_LOGC(cmn,
             "[ALG_IN][KVLS_CROP] kvls(%d, %d) tg(%d, %d) kvls_crop(%d, %d, %d, %d) rgbbin(%d) platform(%s) "
             "dispaly_crop(%d, %d, %d, %d)\n\n",
             c->kvls_width, c->kvls_height, c->tg_width, c->tg_height, c->crop_window_x_start,
             c->crop_window_y_start, c->crop_window_x_width, c->crop_window_y_height, rgb,
             platform_text(cmn->m_hw_platform), c->display_crop[0], c->display_crop[1], c->display_crop[2],
             c->display_crop[3]);
  }
  // 6.
  gtms_step(cmn, var, in, out, img);
  // Runs whatever way the GTMS step ended.
  bces_step(var, in, img);
}

// Nothing to prepare: the tables are compile-time constants and the fill keeps nothing between
// calls.
void kvllite_if4_kvls_init() {}
