/*
 * Fills the 151-word statistics record of the older family from the frame size, the crop and the
 * tuning. On platform 800 the reset image goes in first, and mock mode stops there. Otherwise a
 * crop window is picked, halved when rgbbin is on, and turned into the GTMS words; the BCES words
 * then start again from the full frame size. Intermediate values stay in the work area of the data
 * block. Steps that are skipped leave their words as they were, so the record's former contents
 * matter, above all the block counts.
 */
#include "regout/kvls_if3.h"

#include "core/cmn.h"
#include "core/if3_blocks.h"
#include "platform/config.h"
#include "platform/fixed_point.h"
#include "platform/log.h"
#include "regout/kvl_image.h"
#include "regout/kvls_geometry.h"

// Reset image of platform 800: what the caller holds before the first
// statistics, and all it gets in mock mode. Kept word for word, including
// its block geometry (27 x 27 blocks beside W2 = 194^2), which hosts read.
const uint32_t kvllite_kvls_if3_default800[KVLLITE_IF3_KVLS_OUT_WORDS] = {
    240,    180,    240,    180,    0,      0,      0,      239,    179,    0,                 // 0..9
    240,    180,    0,      0,      0,      0,      0,      240,    180,    0,                 // 10..19
    0,      0,      0,      240,    180,    0,      12,     9,      27,     27,                // 20..29
    23,     24,     8,      16,     40,     64,     104,    144,    200,    255,               // 30..39
    0,      32,     0,      28,     4,                                                         // 40..44
    144,    171,    8,      101,    123,    8,      138,    192,    8,      160,    255, 8,    // 45..56
    119,    130,    8,      30,     109,    8,      146,    226,    8,      80,     255, 8,    // 57..68
    144,    171,    8,      101,    123,    8,      138,    192,    8,      160,    255, 8, 50,  // 69..81
    144,    171,    8,      101,    123,    8,      138,    192,    8,      160,    255, 8, 50,  // 82..94
    144,    171,    8,      101,    123,    8,      138,    192,    8,      160,    255, 8, 50,  // 95..107
    0,      0,      239,    179,    0,      0,      239,    179,    0,      0,                 // 108..117
    239,    179,    0,      0,      0,      0,      0,      0,      0,      0,                 // 118..127
    37636,  15,     7,      194,    194,    37636,  37636,  37636,  37636,  37636,             // 128..137
    112908, 112908, 112908, 112908, 112908, 37636,  37636,  37636,  37636,  112908,            // 138..147
    112908, 112908, 112908,                                                                    // 148..150
};

namespace {

// Function names of the log lines: the entry, then its GTMS and BCES steps.
constexpr const char* kMain = "do_kvls_main";
constexpr const char* kGtms = "kvllite_kvls_gtms";
constexpr const char* kBces = "kvllite_kvls_bces";
constexpr uint32_t kPlatform800 = 800u;
constexpr int kFlowCustomEn = 17;  // flow group: custom crop from tuning, words 18..21
// The 392/512 scale reaches these limits at a width of 4096 and a height of 3072; larger frames
// get no larger output.
constexpr int32_t kBcesWdLimit = 3136;
constexpr int32_t kBcesHtLimit = 2352;

// Output record words.
enum : int {
  kOutWd = 0, kOutHt = 1, kSlmWd = 2, kSlmHt = 3,
  kCropEn = 9, kCropWd = 10, kCropHt = 11, kCropX = 12, kCropSubX = 13, kCropY = 14, kCropSubY = 15,
  kSlmEn = 16, kSlmCropWd = 17, kSlmCropHt = 18, kSlmCropX = 19, kSlmCropSubX = 20, kSlmCropY = 21, kSlmCropSubY = 22,
  kBcesWd = 23, kBcesHt = 24, kBlkXNum = 26, kBlkYNum = 27,
  kBlkW = 28, kBlkH = 29, kWr = 30, kHb = 31,
  kW2 = 128, kLog2Wh2 = 129, kLog2Wh = 130, kWl = 131, kHt = 132,
  kAreaL = 133, kAreaL3 = 138, kAreaN = 143, kAreaN3 = 147,
};
// Each entry is the first word of a pair: the last column, then the last row.
constexpr int kWinEnds[3] = {110, 114, 118};

// Multiplies before dividing, in 64 bits, so no precision is lost early: 1000 on a 4000-wide
// target becomes 500 in a 2000-wide frame. A zero target size gives 0, which later turns the crop
// off if it hits the crop width or height.
int32_t scale(int64_t v, int64_t num, int64_t den) { return den == 0 ? 0 : kvllite_low32(v * num / den); }
// Negative values wrap to their two's complement word, so -1 is stored as 0xFFFFFFFF.
uint32_t u(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

// The older family's rgbbin size step: from platform 800 up a size that is
// not a multiple of 4 loses 2 (and its crop 2 when the crop no longer fits);
// then everything halves toward zero.
void rgbbin_dim(bool shrink, int64_t& d, int64_t& c, int64_t start) {
  // With d = c = 4002 and start 0, d becomes 4000, the crop no longer fits and c follows to 4000.
  // The crop test must see the reduced d. A crop of 2 or less is left alone, as taking 2 away
  // would bring it to zero or below.
  if (shrink && d % 4 != 0) {
    d -= 2;
    if (c > 2 && d < c + start) c -= 2;
  }
}

}  // namespace

// Needs valid data, in and out pointers; both exits return 0. The order of the steps matters: the
// reset image must go in before any computed word, and the block counts are read from the record
// before they are written back.
int32_t kvllite_kvls_if3_main(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in, kvllite_if3_kvls_out_t* out) {
  kvllite_cmn_t* cmn = &data->cmn;
  uint32_t* o = out->w;
  kvllite_if3_kvls_work_t& wk = data->work;
  // 1.
  kvllite_read_properties(&cmn->get_prop, cmn->m_kvllite_prop_info, 0u, cmn->m_hw_platform);
  cmn->mw_req_num = static_cast<uint64_t>(static_cast<int64_t>(in->req_num));
  // These point into the caller's input record rather than copying it, so they hold only while
  // that record lives.
  wk.p_req_num = &in->req_num;
  wk.p_geom = &in->geom;
  const uint32_t platform = cmn->m_hw_platform;
  // 2, 3.
  if (platform == kPlatform800)
    for (int i = 0; i < KVLLITE_IF3_KVLS_OUT_WORDS; ++i) o[i] = kvllite_kvls_if3_default800[i];
  // On platforms other than 800 the record leaves here exactly as the caller passed it.
  if (in->is_mock != 0) {
    KVL_LOGCN(cmn, kMain, "mock mode on, output default setting\n\n");
    return 0;
  }
  const kvllite_if3_kvls_geom_t& g = in->geom;
  // Any value other than 1 counts as off.
  const bool rgbbin = in->kvls_rgbbin_enable == 1;
  // 4.
  KVL_LOGCN(cmn, kMain,
            "KVLS input info: kvls_rgbbin_enable: %d, kvls_width: %d, kvls_height: %d, crop_window_x_width: %d, "
            "crop_window_y_height: %d, crop_window_x_start: %d, crop_window_y_start: %d\n\n",
            in->kvls_rgbbin_enable, g.kvls_width, g.kvls_height, g.crop_window_x_width, g.crop_window_y_height,
            g.crop_window_x_start, g.crop_window_y_start);
  // 5. Crop window.
  const int64_t W0 = g.kvls_width, H0 = g.kvls_height, TGW = g.tg_width, TGH = g.tg_height;
  int64_t cw, ch, cx, cy;
  const int32_t* fw = cmn->p_param_using_flow != nullptr ? cmn->p_param_using_flow->w : nullptr;
  // The crop sources rank as tuning, then the custom crop of the interface, then the plain crop
  // window. Without a tuning record the first is passed over. Both custom sources are given in
  // target coordinates and are scaled to the frame here.
  if (fw != nullptr && fw[kFlowCustomEn] != 0) {
    cw = scale(fw[18], W0, TGW);
    ch = scale(fw[19], H0, TGH);
    cx = scale(fw[20], W0, TGW);
    cy = scale(fw[21], H0, TGH);
    KVL_LOGCN(cmn, kGtms, "gtms_core crop using custom crop from db %d %d %d %d\n\n", fw[18], fw[19], fw[20], fw[21]);
  } else if (g.custom_crop_x_width != 0 && g.custom_crop_y_height != 0) {
    cw = scale(g.custom_crop_x_width, W0, TGW);
    ch = scale(g.custom_crop_y_height, H0, TGH);
    cx = scale(g.custom_crop_x_start, W0, TGW);
    cy = scale(g.custom_crop_y_start, H0, TGH);
    KVL_LOGCN(cmn, kGtms, "gtms_core crop using custom crop from if %d %d %d %d\n\n", g.custom_crop_x_width,
              g.custom_crop_y_height, g.custom_crop_x_start, g.custom_crop_y_start);
  } else {
    // Already in frame coordinates, so taken without scaling.
    cw = g.crop_window_x_width;
    ch = g.crop_window_y_height;
    cx = g.crop_window_x_start;
    cy = g.crop_window_y_start;
    KVL_LOGCN(cmn, kGtms, "gtms_core crop using p2 crop from if %d %d %d %d\n\n", g.crop_window_x_width,
              g.crop_window_y_height, g.crop_window_x_start, g.crop_window_y_start);
  }
  // 6. rgbbin.
  int64_t W = W0, H = H0;
  const bool shrink = platform >= kPlatform800;
  if (rgbbin) {
    if ((W & 1) != 0 || (H & 1) != 0)
      KVL_LOGCN(cmn, kGtms, "warning, assumption fail: size info before PCRP should be even, kvls_width:%d, kvls_height:%d\n\n",
                g.kvls_width, g.kvls_height);
    // Must run before the halving: an even size that is brought to a multiple of 4 is still even
    // once halved, as in 4002 to 4000 to 2000. Below platform 800 the same 4002 gives 2001.
    rgbbin_dim(shrink, W, cw, cx);
    rgbbin_dim(shrink, H, ch, cy);
    W /= 2;
    H /= 2;
    cw /= 2;
    ch /= 2;
    cx /= 2;
    cy /= 2;
  }
  wk.gtms_rgbbin_enable = rgbbin ? 1 : 0;
  // From here on the GTMS step reads these 32-bit copies, not the 64-bit locals.
  wk.gtms_width = kvllite_low32(W);
  wk.gtms_height = kvllite_low32(H);
  wk.gtms_tg_width = g.tg_width;
  wk.gtms_tg_height = g.tg_height;
  wk.gtms_crop_x_width = kvllite_low32(cw);
  wk.gtms_crop_y_height = kvllite_low32(ch);
  wk.gtms_crop_x_start = kvllite_low32(cx);
  wk.gtms_crop_y_start = kvllite_low32(cy);
  KVL_LOGCN(cmn, kGtms,
            "kvls_rgbbin_enable:%d kvls_width:%d kvls_height:%d tg_width:%d tg_height:%d | crop_window_x_width:%d "
            "crop_window_y_height:%d crop_window_x_start:%d crop_window_y_start:%d\n\n",
            wk.gtms_rgbbin_enable, wk.gtms_width, wk.gtms_height, wk.gtms_tg_width, wk.gtms_tg_height,
            wk.gtms_crop_x_width, wk.gtms_crop_y_height, wk.gtms_crop_x_start, wk.gtms_crop_y_start);
  // 7..9. GTMS (kvllite_kvls_gtms).
  if (wk.gtms_crop_x_width == 0 || wk.gtms_crop_y_height == 0) {
    o[kCropEn] = 0;
    o[kSlmEn] = 0;
    KVL_LOGCN(cmn, kGtms,
              "crop_window_x_width:%d == 0 || crop_window_y_height:%d == 0, GTMS_CROP_EN off, GTMS_SLM_CROP_EN off\n\n",
              wk.gtms_crop_x_width, wk.gtms_crop_y_height);
  } else {
    // Both GTMS outputs use the same window, starting on whole pixels, hence the zero sub-pixel
    // starts.
    o[kCropEn] = o[kSlmEn] = 1;
    o[kCropWd] = o[kSlmCropWd] = u(wk.gtms_crop_x_width);
    o[kCropHt] = o[kSlmCropHt] = u(wk.gtms_crop_y_height);
    o[kCropX] = o[kSlmCropX] = u(wk.gtms_crop_x_start);
    o[kCropY] = o[kSlmCropY] = u(wk.gtms_crop_y_start);
    o[kCropSubX] = o[kCropSubY] = o[kSlmCropSubX] = o[kSlmCropSubY] = 0;
    wk.gtms_aspect_ratio = static_cast<float>(wk.gtms_crop_y_height) / static_cast<float>(wk.gtms_crop_x_width);
    wk.gtms_t = g.tg_width / 10;
    // In this range the integer division by 10 gives t = 0, which the core would divide by. The
    // crop stays enabled, but the four size words are not updated.
    if (g.tg_width >= -9 && g.tg_width <= 9) {
      KVL_LOGCN(cmn, kGtms, "gtms_core->tg_width:%d, data->crop->tg_width:%d\n\n", wk.gtms_tg_width,
                g.tg_width);
    } else {
      kvllite_kvls_gtms_t gt;
      kvllite_kvls_gtms_core(wk.gtms_width, wk.gtms_height, wk.gtms_crop_x_width, wk.gtms_crop_y_height, g.tg_width,
                             KVLLITE_KVLS_RULES_IF3, &gt);
      wk.gtms_wd_ratio = gt.wd_ratio;
      o[kOutWd] = u(gt.out_wd);
      o[kOutHt] = u(gt.out_ht);
      o[kSlmWd] = u(gt.slm_wd);
      o[kSlmHt] = u(gt.slm_ht);
      KVL_LOGCN(cmn, kGtms,
                "KVLS_ITUNE_GTMS_CROP_EN:%d KVLS_ITUNE_GTMS(_SLM)_CROP_WD:%d KVLS_ITUNE_GTMS(_SLM)_CROP_HT:%d "
                "KVLS_ITUNE_GTMS(_SLM)_CROP_INT_XSTART:%d KVLS_ITUNE_GTMS(_SLM)_CROP_SUB_XSTART:%d "
                "KVLS_ITUNE_GTMS(_SLM)_CROP_INT_YSTART:%d KVLS_ITUNE_GTMS(_SLM)_CROP_SUB_YSTART:%d\n\n",
                1, wk.gtms_crop_x_width, wk.gtms_crop_y_height, wk.gtms_crop_x_start, 0, wk.gtms_crop_y_start, 0);
      // The sorted clamp can return less than the floor when the bound is smaller. A 2 x 2 crop
      // has a bound of 2 and comes back as 2 x 2, which is raised to 4 x 4 here.
      if (o[kOutWd] < 4u) {
        KVL_LOGCN(cmn, kGtms, "KVLS_GTMS_DRZS1N_OUT_WD    : %d, use 4 instead\n\n", static_cast<int>(o[kOutWd]));
        o[kOutWd] = 4;
      }
      if (o[kOutHt] < 4u) {
        KVL_LOGCN(cmn, kGtms, "KVLS_GTMS_DRZS1N_OUT_HT    : %d, use 4 instead\n\n", static_cast<int>(o[kOutHt]));
        o[kOutHt] = 4;
      }
      // A crop one pixel wide has an even bound of 0, so with a wd_ratio of 10 the slm width comes
      // back as 0 and becomes 2.
      if (o[kSlmWd] < 2u) {
        KVL_LOGCN(cmn, kGtms, "KVLS_GTMS_SLM_DRZS1N_OUT_WD: %d, use 2 instead\n\n", static_cast<int>(o[kSlmWd]));
        o[kSlmWd] = 2;
      }
      if (o[kSlmHt] < 2u) {
        KVL_LOGCN(cmn, kGtms, "KVLS_GTMS_SLM_DRZS1N_OUT_HT: %d, use 2 instead\n\n", static_cast<int>(o[kSlmHt]));
        o[kSlmHt] = 2;
      }
      KVL_LOGCN(cmn, kGtms,
                "aspect_ratio:%f ideal_out_WD:%d WD_ratio:%f | KVLS_GTMS_DRZS1N_OUT_WD:%d KVLS_GTMS_DRZS1N_OUT_HT:%d "
                "KVLS_GTMS_SLM_DRZS1N_OUT_WD:%d KVLS_GTMS_SLM_DRZS1N_OUT_HT:%d\n\n",
                static_cast<double>(gt.aspect), gt.ideal, static_cast<double>(gt.wd_ratio),
                static_cast<int>(o[kOutWd]), static_cast<int>(o[kOutHt]), static_cast<int>(o[kSlmWd]),
                static_cast<int>(o[kSlmHt]));
    }
  }
  // 10..13. BCES (kvllite_kvls_bces).
  int64_t bw = g.kvls_width, bh = g.kvls_height;
  if (rgbbin) {
    if ((bw & 1) != 0 || (bh & 1) != 0)
      KVL_LOGCN(cmn, kBces,
                "warning, assumption fail: size info before PCRP should be even, kvls_width:%d, kvls_height:%d\n\n",
                g.kvls_width, g.kvls_height);
    if (shrink && bw % 4 != 0) bw -= 2;
    if (shrink && bh % 4 != 0) bh -= 2;
    bw /= 2;
    bh /= 2;
  }
  wk.bces_rgbbin_enable = rgbbin ? 1 : 0;
  wk.bces_width = kvllite_low32(bw);
  wk.bces_height = kvllite_low32(bh);
  int32_t wd = kvllite_kvls_bces_size(wk.bces_width, kBcesWdLimit, KVLLITE_KVLS_CLAMP_SORTED);
  int32_t ht = kvllite_kvls_bces_size(wk.bces_height, kBcesHtLimit, KVLLITE_KVLS_CLAMP_SORTED);
  // Read from the output record: 12 and 9 from the reset image on platform 800, elsewhere whatever
  // the caller left there.
  const int32_t x0 = static_cast<int32_t>(o[kBlkXNum]);
  const int32_t y0 = static_cast<int32_t>(o[kBlkYNum]);
  // 120 is 12 blocks of 10, the least block width the geometry accepts, and 90 is 9 rows of 10.
  // Widths of 100 and 150 both become 120, so small outputs divide evenly.
  if (x0 == 12 && wd < 160) wd = 120;
  if (y0 == 9 && ht < 120) ht = 90;
  o[kBcesWd] = u(wd);
  o[kBcesHt] = u(ht);
  // The ends are inclusive, hence the -1; they must follow the small-size replacement above.
  for (int e : kWinEnds) {
    o[e] = u(int64_t{wd} - 1);
    o[e + 1] = u(int64_t{ht} - 1);
  }
  // Below platform 800 the grid is 12 x 9 whatever the record held; from 800 up the record's own
  // counts are kept, with a log line if they differ.
  int32_t xn = 12, yn = 9;
  if (platform >= kPlatform800) {
    xn = x0;
    yn = y0;
    if (x0 != 12 || y0 != 9)
      KVL_LOGCN(cmn, kBces,
                "warrning KVLS_BCES_BLK_X_NUM:%d != 12, or KVLS_BCES_BLK_Y_NUM:%d != 9, can not ensure preivew/capture "
                "consistency\n\n",
                x0, y0);
  }
  o[kBlkXNum] = u(xn);
  o[kBlkYNum] = u(yn);
  kvllite_kvls_bces_t gb;
  // A width of 1532 on 12 columns gives blocks of 128, so the square is 16384 with logs 7 and 14,
  // and the last column keeps 124.
  kvllite_kvls_bces_geometry(wd, ht, xn, yn, &gb);
  o[kBlkW] = u(gb.blk_w);
  o[kBlkH] = u(gb.blk_h);
  o[kWr] = u(gb.wr);
  o[kHb] = u(gb.hb);
  o[kW2] = u(gb.w2);
  o[kLog2Wh2] = u(gb.log2_wh2);
  o[kLog2Wh] = u(gb.log2_wh);
  o[kWl] = u(gb.wl);
  o[kHt] = u(gb.ht);
  // The array order is the record layout: words 133 to 137 hold the areas and 138 to 142 their
  // triples. Reordering the array would move values to other words.
  const int32_t a5[5] = {gb.area_l, gb.area_t, gb.area_tl, gb.area_tr, gb.area_bl};
  for (int i = 0; i < 5; ++i) {
    o[kAreaL + i] = u(a5[i]);
    o[kAreaL3 + i] = u(int64_t{3} * a5[i]);
  }
  // The same pattern for words 143 to 146 and 147 to 150, the end of the record. The triple is
  // formed in 64 bits from the 32-bit area, and its low 32 bits are stored.
  const int32_t a4[4] = {gb.area_n, gb.area_r, gb.area_b, gb.area_c};
  for (int i = 0; i < 4; ++i) {
    o[kAreaN + i] = u(a4[i]);
    o[kAreaN3 + i] = u(int64_t{3} * a4[i]);
  }
  // 14.
  KVL_LOGCN(cmn, kBces,
            "even kvls_rgbbin_enable:%d kvls_width:%d kvls_height:%d | KVLS_BCES_DRZS1N_OUT_WD:%d "
            "KVLS_BCES_DRZS1N_OUT_HT:%d\n\n",
            wk.bces_rgbbin_enable, wk.bces_width, wk.bces_height, wd, ht);
  return 0;
}
