/*
 * Decides how strongly the face curve counts in each block. face_per_frame_init_weights first
 * derives the background thresholds and the backlight index, then gives each face block a raw
 * weight by the tuned mode, bounds the weights over the whole grid and finally smooths them over
 * time. Raw and bounded weights live in face_weight_work; the bounded map is copied to c.out,
 * where two of the smoothing modes rework it. The state keeps the previous weights, background
 * level and face count between frames, and a one-shot frame restarts these histories from its own
 * values. Block maps are 12 by 9 and stored row by row.
 */
#include "local/face_weights.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/cmn.h"
#include "local/local_log.h"
#include "local/local_math.h"
#include "local/record_words.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/crop.h"
#include "prepro/fd.h"

namespace {

// The helpers below compute parts of named steps; their lines carry the
// step's name.
constexpr const char* kPerFrameInitName = "per_frame_init";
constexpr const char* kBlendWeightName = "get_face_blend_weight";

constexpr int32_t kNoDwgThreshold = KVLLITE_CODE_MAX;
// The two shares add up to 1024, so a level that does not change passes through the smoothing
// unaltered; change them together.
constexpr int32_t kBgSmoothNew = 204, kBgSmoothOld = 820;  // 0.2 / 0.8 in Q10
// Upper limit for the grid's bin shift, which also keeps 1 << shift in hist_decay within an
// int32_t.
constexpr int32_t kMaxBinShift = 12;

const int32_t* blk(const int32_t (&m)[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX]) { return &m[0][0]; }
int32_t* blk(int32_t (&m)[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX]) { return &m[0][0]; }

// Sets the face luma thresholds between which liteKVL_face_curve_weight fades the weights of a
// background frame. Without an anchor input all three become the highest code value.
void set_cstms_info(kvllite_face_ctx_t& c) {
  if (c.in->dwg != nullptr) {
    const int32_t* d = kvllite_words(c.in->dwg);
    KVL_LOGC(c.cmn, "DWG anchor in: FGT=%d, BGT=%d, AVG=%d\n", d[KVL_DWG_W_FGT], d[KVL_DWG_W_BGT], d[KVL_DWG_W_AVG]);
    c.st->FGT = d[KVL_DWG_W_FGT];
    c.st->BGT = d[KVL_DWG_W_BGT];
    c.st->FGT_BGT_AVG = d[KVL_DWG_W_AVG];
  } else {
    KVL_LOGC(c.cmn, "in_dwg is null, set default.\n");
    c.st->FGT = c.st->BGT = c.st->FGT_BGT_AVG = kNoDwgThreshold;
  }
  KVL_LOGC(c.cmn, "FGT: %d, BGT: %d, FGT_BGT_AVG: %d\n", c.st->FGT, c.st->BGT, c.st->FGT_BGT_AVG);
}

// Finds the block under the centre of each face slot and takes the background level there. Option
// 1 also smooths that level over time; lower options use it as measured.
void cal_face_cen_and_bg_apl(kvllite_face_ctx_t& c, int32_t opt) {
  const kvllite_prepro_fd_t* fd = c.fd;
  const kvllite_prepro_crop_t* crop = c.in->crop;
  int32_t gx = c.g.gx;
  int32_t gy = c.g.gy;
  if (gx < 1 || gy < 1) {
    KVL_LOGC_IN("cal_face_cen", c.cmn, "block x y error, set default 12x9 \n\n");
    gx = KVLLITE_BLK_COLS_MAX;
    gy = KVLLITE_BLK_ROWS_MAX;
  }
  // The lower limit of 1 keeps the centre divisions below defined when the image is smaller than
  // the grid.
  const int32_t bw = std::max(lcl_div(crop->kvl_width, gx), 1);
  const int32_t bh = std::max(lcl_div(crop->kvl_height, gy), 1);
  for (int32_t k = 0; k < KVLLITE_FACE_MAX; ++k) {
    const kvllite_fd_area_t& a = fd->fd_area[k];
    // With 1200 pixels on 12 columns a block is 100 wide, so a box from 300 to 500 has its centre
    // at 400 and lands in column 4. The clamp keeps centres outside the image on an edge block, so
    // they can index the map.
    c.st->face_cen_x[k] = std::clamp(lcl_div(lcl_div(int64_t{a.left} + a.right, 2), bw), 0, gx - 1);
    c.st->face_cen_y[k] = std::clamp(lcl_div(lcl_div(int64_t{a.top} + a.bottom, 2), bh), 0, gy - 1);
    KVL_LOGC_IN("cal_face_cen", c.cmn, "[fd box %d] (face_cen_y, face_cen_x)=(%d, %d)\n", k, c.st->face_cen_y[k], c.st->face_cen_x[k]);
  }
  const int32_t* map = c.ls + KVL_LS_W_BG_APL2;
  // The map has a fixed row stride of KVLLITE_BLK_COLS_MAX, whatever gx is.
  auto at = [&](int32_t k) { return map[c.st->face_cen_y[k] * KVLLITE_BLK_COLS_MAX + c.st->face_cen_x[k]]; };
  // The first face alone decides if averaging is off or if it carries no weight itself.
  if (c.fw[3] == 0 || fd->face_v_wt[0] == 0) {
    c.st->bg_apl = at(0);
    KVL_LOGC_IN("cal_bg_apl_avgerage", c.cmn, "Face %d: (%d, %d), bg_apl:%d\n", 0, c.st->face_cen_y[0], c.st->face_cen_x[0], c.st->bg_apl);
  } else {
    int64_t num = 0;
    int64_t den = 0;
    for (int32_t k = 0; k < KVLLITE_FACE_MAX; ++k) {
      KVL_LOGC_IN("cal_bg_apl_avgerage", c.cmn, "Face %d: (%d, %d)\n", k, c.st->face_cen_y[k], c.st->face_cen_x[k]);
      KVL_LOGC_IN("cal_bg_apl_avgerage", c.cmn, "Face %d: bg apl=%d, weight=%d\n", k, at(k), fd->face_v_wt[k]);
      num += int64_t{fd->face_v_wt[k]} * at(k);
      den += fd->face_v_wt[k];
    }
    // Weighted mean over the face slots: levels of 100 and 200 with weights 3 and 1 give 500 / 4 =
    // 125.
    c.st->bg_apl = lcl_rnd(num, den);
  }
  KVL_LOGC_IN("cal_bg_apl_avgerage", c.cmn, "Face final bg_apl_average: %d\n", c.st->bg_apl);
  if (opt != 1) return;
  if (c.flow[KVL_FLOW_W_ENUM] == 2u) {
    // Seeds the history, so that a following frame does not start from a level older than this
    // one.
    c.st->pre_bg_apl = c.st->bg_apl;
    KVL_LOGC_IN("bg_apl_smooth", c.cmn, "[BL index tpf] oneshot use target apl: %d\n", c.st->bg_apl);
    return;
  }
  const int32_t target = c.st->bg_apl;
  const int32_t pre = c.st->pre_bg_apl;
  // Starting from the target makes the blend return the target itself, which is wanted when there
  // is no history or the face has just been found.
  int32_t e = target;
  if (pre != 0 && fd->face_find_cnt != 1) {
    // Passes the old level through the metering curve, so that an exposure change is not mistaken
    // for a change of background.
    e = lut_interp_int_guess(c.g.axis, kvllite_words(c.in->metering) + KVL_MET_W_EVC_X, pre, c.g.bins,
                             std::clamp(c.g.shift, 0, kMaxBinShift));
  }
  // For a target of 612 and a carried level of 100 this gives (204 * 612 + 820 * 100) / 1024 =
  // 202. The result is both this frame's level and the next frame's history.
  c.st->bg_apl = c.st->pre_bg_apl = lcl_div(int64_t{kBgSmoothNew} * target + int64_t{kBgSmoothOld} * e, KVLLITE_Q10_ONE);
  KVL_LOGC_IN("bg_apl_smooth", c.cmn, "[BL index tpf] previous bgapl: %d, previous bgapl evc: %d, target bgapl: %d, smooth bgapl: %d\n", pre,
           e, target, c.st->bg_apl);
}

// Measures how much of each block the first backup face box covers and averages the background map
// with these shares. It works on the full fixed grid, does not smooth over time and leaves the
// face centres as they were.
void face_blk_ratio_and_bg_apl(kvllite_face_ctx_t& c) {
  const kvllite_prepro_crop_t* crop = c.in->crop;
  const kvllite_fd_area_t& box = c.fd->fd_area_bak[0];
  const int32_t bw0 = lcl_div(crop->kvl_width, KVLLITE_BLK_COLS_MAX);
  const int32_t bh0 = lcl_div(crop->kvl_height, KVLLITE_BLK_ROWS_MAX);
  // The area uses the unadjusted block size and may be 0 for a tiny image; the coverage below then
  // becomes 0 instead of dividing by it.
  const int64_t area = int64_t{bw0} * bh0;
  // These sizes serve as divisors, hence at least 1.
  const int64_t bw = bw0 < 2 ? 1 : bw0;
  const int64_t bh = bh0 < 2 ? 1 : bh0;
  KVL_LOGC_IN("get_is_face_blk_ratio", c.cmn,
           "[FDDBG][func] (l/r/t/b)=(%4d/%4d/%4d/%4d),fd(w/h)=(%4d/%4d) perc(w/h)=(%.2f/%.2f) img(w/h)=(%4d/%4d)\n",
           box.left, box.right, box.top, box.bottom, box.right - box.left, box.bottom - box.top,
           crop->kvl_width != 0 ? static_cast<double>(box.right - box.left) / crop->kvl_width : 0.0,
           crop->kvl_height != 0 ? static_cast<double>(box.bottom - box.top) / crop->kvl_height : 0.0,
           crop->kvl_width, crop->kvl_height);
  int32_t* ratio = blk(c.st->is_face_blk_ratio.val);
  std::memset(ratio, 0, sizeof(c.st->is_face_blk_ratio));
  // Rows and columns held to the fixed grid: a box far outside the image
  // would otherwise loop for seconds over blocks that do not exist.
  const int64_t r0 = std::clamp<int64_t>(box.top / bh, 0, KVLLITE_BLK_ROWS_MAX - 1);
  const int64_t r1 = std::clamp<int64_t>(box.bottom / bh, 0, KVLLITE_BLK_ROWS_MAX - 1);
  const int64_t c0 = std::clamp<int64_t>(box.left / bw, 0, KVLLITE_BLK_COLS_MAX - 1);
  const int64_t c1 = std::clamp<int64_t>(box.right / bw, 0, KVLLITE_BLK_COLS_MAX - 1);
  for (int64_t r = r0; r <= r1; ++r) {
    for (int64_t col = c0; col <= c1; ++col) {
      // The overlap turns negative when a box lies outside the image and its rows were clamped to
      // an edge; the outer max makes that no coverage.
      const int64_t cy = std::max<int64_t>(0, std::min<int64_t>((r + 1) * bh, box.bottom) - std::max<int64_t>(r * bh, box.top));
      const int64_t cx =
          std::max<int64_t>(0, std::min<int64_t>((col + 1) * bw, box.right) - std::max<int64_t>(col * bw, box.left));
      const int64_t cov = cy * cx;
      // Coverage in Q10, rounded to nearest: a 50 by 50 overlap with a 100 by 100 block is a
      // quarter and gives 256.
      const int32_t v = area != 0 ? kvllite_sat_i32((kvllite_mul_sat64(cov, KVLLITE_Q10_ONE) + area / 2) / area) : 0;
      const int64_t b = std::clamp<int64_t>(r * KVLLITE_BLK_COLS_MAX + col, 0, KVLLITE_BCE_BLKS - 1);
      ratio[b] = std::max(ratio[b], v);
    }
  }
  const int32_t* map = c.ls + KVL_LS_W_BG_APL2;
  int64_t num = 0;
  int64_t den = 0;
  for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) {
    // Blocks the box does not touch have no say in the background level.
    if (ratio[b] > 0) {
      num += int64_t{ratio[b]} * map[b];
      den += ratio[b];
    }
  }
  c.st->bg_apl = lcl_rnd(num, den);
  KVL_LOGC_IN("get_face_bg_apl_index", c.cmn, "face_blk_bg_apl=%d (%lld/%lld)\n", c.st->bg_apl, static_cast<long long>(num),
           static_cast<long long>(den));
}

// Compares the face luma with the background level around it. An option above 2 computes no new
// level and divides by the one already in the state. Must run before the weights, since seg_decay
// reads the index.
void calc_backlight_index(kvllite_face_ctx_t& c) {
  const int32_t opt = c.fw[391];
  KVL_LOGC_IN("liteKVL_calc_backlight_index", c.cmn, "calc backlight scene index\n");
  KVL_LOGC_IN("liteKVL_calc_backlight_index", c.cmn, "BL index opt: %d\n", opt);
  if (opt < 2) {
    cal_face_cen_and_bg_apl(c, opt);
  } else if (opt == 2) {
    face_blk_ratio_and_bg_apl(c);
  }
  // A face at 300 before a background of 600 gives 512. The next line holds the index to 0..1024,
  // so a face brighter than its background counts the same as an equally bright one.
  int32_t bi = lcl_div(int64_t{c.fd->face_y} * KVLLITE_Q10_ONE, c.st->bg_apl);
  if (bi < 1 || bi > 1023) bi = bi > 0 ? KVLLITE_Q10_ONE : 0;
  c.st->backlight_index = bi;
  KVL_LOGC_IN("liteKVL_calc_backlight_index", c.cmn, "backlight index(fdy/bgAPL): %d(%d/%d)\n", bi, c.fd->face_y, c.st->bg_apl);
}

// Histogram decay: how strongly the face luma is represented in the block.
int32_t hist_decay(const kvllite_face_ctx_t& c, int32_t b, int32_t mode) {
  const int32_t shift = std::clamp(c.g.shift, 0, kMaxBinShift);
  const int32_t step = 1 << shift;
  const int32_t fy = c.fd->face_y;
  // Stops at the last but one bin, because the interpolation also reads bin k + 1.
  const int32_t k = std::clamp(fy / step, 0, std::max(c.g.bins - 2, 0));
  // The histograms lie KVLLITE_BCE_PTS_MAX words apart, one per block.
  const int32_t* H = c.ls + KVL_LS_W_HIST + b * KVLLITE_BCE_PTS_MAX;
  const int32_t hist = interp_int(k * step, (k + 1) * step, H[k], H[k + 1], fy);
  const float t = c.g.bin_bits == 4 ? 32.0f : 16.0f;
  int32_t v = c.rsv(42, 15);
  // The tuned scale is held to 1.0..3.0 in thousandths, so the histogram count that gives full
  // weight lies between t and 3 * t.
  if (v < 1001) v = 1000;
  if (v >= 3000) v = 3000;
  float max_ratio = static_cast<float>(v) / 1000.0f * t;
  // A manual count of 1 or more replaces the scaled one altogether.
  if (c.fw[399] >= 1) {
    max_ratio = static_cast<float>(c.fw[399]);
    if (mode == 6) {
      KVL_LOGS_IN(kBlendWeightName, "manual max_ratio_hist=%f\n", static_cast<double>(max_ratio));
    } else {
      KVL_LOGS_IN(kBlendWeightName, "manual max_ratio_hist=%.0f\n", static_cast<double>(max_ratio));
    }
  }
  // A histogram value of 8 against a full-weight count of 16 gives 512; at or above that count the
  // clamp holds the result at 1.0.
  float qf = static_cast<float>(hist) * 1024.0f / max_ratio;
  qf = std::clamp(qf, 0.0f, 1024.0f);
  const int32_t q = kvllite_sat_f2i(qf);
  // Any non-zero scale word also turns on a floor: with a floor of 256, a ratio of 512 becomes 256
  // + 768 / 2 = 640. With the word at 0 the ratio is used directly.
  const int32_t h = c.rsv(42, 15) != 0 ? interp_int(0, KVLLITE_Q10_ONE, c.rsv(42, 16), KVLLITE_Q10_ONE, q) : q;
  const int32_t y = b / KVLLITE_BLK_COLS_MAX;
  const int32_t x = b % KVLLITE_BLK_COLS_MAX;
  if (mode == 6) {
    KVL_LOGC_IN(kBlendWeightName, c.cmn, "[y:%d][x:%d] hist/max_ratio_hist= %d/%.0f , is_face_blk_decay_ratio:%d\n", y, x, hist,
             static_cast<double>(max_ratio), h);
    KVL_LOGC_IN(kBlendWeightName, c.cmn, "[y:%d][x:%d] face_y_gma:%d, hist:%d\n\n", y, x, fy, hist);
  } else {
    KVL_LOGS_IN(kBlendWeightName, "[y:%d][x:%d] hist/max_ratio_hist= %d/%.0f , is_face_blk_decay_ratio:%d\n", y, x, hist,
             static_cast<double>(max_ratio), h);
    KVL_LOGS_IN(kBlendWeightName, "[y:%d][x:%d] face_y_gma:%d, hist:%d\n", y, x, fy, hist);
  }
  return h;
}

// Combines the segmentation confidences of a block into one Q10 factor: skin raises it, sky and
// plant lower it. Without a usable map it reports not ready and returns 1.0, and the caller then
// leaves the factor out.
int32_t seg_decay(const kvllite_face_ctx_t& c, int32_t b, bool* ready) {
  const kvllite_prepro_aiseg_t* seg = c.in->aiseg;
  *ready = seg != nullptr && reinterpret_cast<const uint8_t*>(seg)[KVL_SEG_BYTE_READY] != 0;
  if (!*ready) {
    KVL_LOGS_IN(kBlendWeightName, "[AITONE] map info not ready.\n");
    return KVLLITE_Q10_ONE;
  }
  const int32_t* s = kvllite_words(seg);
  const int32_t skin = s[KVL_SEG_W_SKIN + b];
  const int32_t sky = s[KVL_SEG_W_SKY + b];
  const int32_t plant = s[KVL_SEG_W_PLANT + b];
  // With the defaults, a skin confidence of 0 leaves 10 / 1024, about 1 %, and one of 717 or more
  // gives the full factor.
  const int32_t gs = std::min(
      interp_int(0, lcl_or_default(c.fw[397], 717), lcl_or_default(c.fw[398], 10), KVLLITE_Q10_ONE, skin),
      KVLLITE_Q10_ONE);
  // Sky, like plant below, can halve the factor at most: 1.0 at a confidence of 205, down to 0.5
  // at 768.
  const int32_t gk = std::min(interp_int(205, 768, 1024, 512, sky), KVLLITE_Q10_ONE);
  const int32_t gp = std::min(interp_int(205, 768, 1024, 512, plant), KVLLITE_Q10_ONE);
  const int32_t y = b / KVLLITE_BLK_COLS_MAX;
  const int32_t x = b % KVLLITE_BLK_COLS_MAX;
  KVL_LOGS_IN(kBlendWeightName, "[y:%d][x:%d] (conf, decay) skin(%d, %d), sky(%d, %d), plant:(%d, %d)\n", y, x, skin, gs, sky, gk, plant, gp);
  // The factors multiply, so full skin with strong sky and no plant gives 512, and strong plant on
  // top of that gives 256.
  int32_t g = lcl_r10_mul(lcl_r10_mul(gs, gk), gp);
  if (c.fw[395] != 0 && c.fw[396] != 0) {
    // Undoes the decay as the face gets brighter against its background. With limits 512 and 1024,
    // a factor of 512 and an index of 768, it adds 256 * 512 / 512 = 256 and ends at 768.
    const int32_t add = lcl_rnd(kvllite_mul_sat64(int64_t{c.st->backlight_index} - c.fw[395], 1024 - int64_t{g}),
                                int64_t{c.fw[396]} - c.fw[395]);
    // The lower bound is g itself, so an index below the first limit cannot weaken the block
    // further.
    g = lcl_clamp(int64_t{g} + add, g, KVLLITE_Q10_ONE);
    KVL_LOGS_IN(kBlendWeightName, "[y:%d][x:%d] frontlit face not decay [%d-%d], aiseg_decay_ratio=%d\n", y, x, c.fw[395], c.fw[396], g);
  }
  return g;
}

}  // namespace

// Gathers the frame's inputs into the context the steps share. It borrows the pointers and owns
// none, so they must outlive the context; the CAE input is read right here and must be present.
kvllite_face_ctx_t kvllite_face_ctx(kvllite_cmn_t* cmn, kvllite_local_face_state_t* st, kvllite_local_face_out_t* out,
                                    const kvllite_local_face_in_t* in, const kvllite_flow_info_t* flow) {
  // Stands in for the face tuning when there is none, so the steps can index fw without a null
  // check. Being static, it stays valid after the return.
  static constexpr int32_t kZeroFace[sizeof(kvllite_face_param_t) / 4] = {};
  kvllite_face_ctx_t c{cmn,
                       st,
                       out,
                       in,
                       reinterpret_cast<const uint32_t*>(flow),
                       kvllite_bce_grid_read(in->stat),
                       kvllite_local_tuning_view(cmn),
                       cmn->p_param_using_face != nullptr ? cmn->p_param_using_face->w : kZeroFace,
                       in->fd,
                       kvllite_words(in->local_stat),
                       false,
                       0};
  c.is_bce_bg = kvllite_words(in->cae)[KVL_CAE_W_IS_BCE_BG];
  c.bg = c.is_bce_bg == 1;
  return c;
}

// Raw Q10 weight of one block. Modes 1 and 2 map a distance or share of the block directly, modes
// 3 to 7 start from its is_face_blk value and weaken it, and other modes give full weight to any
// face block. It changes no state; bounds and smoothing come later.
int32_t get_face_blend_weight(const kvllite_face_ctx_t& c, int32_t b) {
  const int32_t mode = c.fw[1];
  const kvllite_prepro_fd_t* fd = c.fd;
  const int32_t m = blk(fd->is_face_blk)[b];
  const int32_t y = b / KVLLITE_BLK_COLS_MAX;
  const int32_t x = b % KVLLITE_BLK_COLS_MAX;
  KVL_LOGC(c.cmn, "mode: %d\n", mode);
  KVL_LOGC(c.cmn, "face_dist_map: %d , face_glb_perc_map: %d\n", blk(fd->face_dist_map)[b], blk(fd->face_glb_perc_map)[b]);
  switch (mode) {
    case 1: {
      int32_t p[4] = {c.rsv(23, 5), c.rsv(23, 6), c.rsv(23, 7), c.rsv(23, 8)};
      // Fallback ramp: full weight up to a distance of 1024, none from 2048 on, so a distance of
      // 1536 gives 512.
      if (p[0] < 1 || p[1] < 1) p[0] = 1024, p[1] = 2048, p[2] = 1024, p[3] = 0;
      KVL_LOGC(c.cmn, "[y:%d][x:%d] %d,%d,%d,%d %d\n", y, x, p[0], p[1], p[2], p[3], blk(fd->face_dist_map)[b]);
      return interp_int(p[0], p[1], p[2], p[3], blk(fd->face_dist_map)[b]);
    }
    case 2: {
      int32_t p[4] = {c.rsv(23, 1), c.rsv(23, 2), c.rsv(23, 3), c.rsv(23, 4)};
      // Fallback ramp: no weight at 800 and full weight at 1024, so 912 gives 512.
      if (p[1] < 1) p[0] = 800, p[1] = 1024, p[2] = 0, p[3] = 1024;
      KVL_LOGC(c.cmn, "[y:%d][x:%d] %d,%d,%d,%d %d\n", y, x, p[0], p[1], p[2], p[3], blk(fd->face_glb_perc_map)[b]);
      return interp_int(p[0], p[1], p[2], p[3], blk(fd->face_glb_perc_map)[b]);
    }
    case 3: {
      // The ramp runs from 0 at word 18 to 1.0 at word 17, in that order.
      const int32_t w = interp_int(c.rsv(23, 18), c.rsv(23, 17), 0, KVLLITE_Q10_ONE, m);
      KVL_LOGC(c.cmn,
               "[y:%d][x:%d] face blend weight mode 3, is_face_blk decay begin:%d, is_face_blk decay end:%d, "
               "is_face_blk:%d, blending_weight:%d\n",
               y, x, c.rsv(23, 18), c.rsv(23, 17), m, w);
      return w;
    }
    case 4: {
      const int32_t mx = lcl_or_default(c.rsv(25, 4), KVLLITE_Q10_ONE);
      int32_t begin = c.rsv(25, 5);
      int32_t end = c.rsv(25, 6);
      if (begin == 0 && end == 0) begin = 200, end = 1800;
      const int32_t apl = c.g.apl[b];
      // The block APL is multiplied by 16 to compare it with the face luma. A face at 2600 and an
      // APL of 100 differ by 1000, halfway from 200 to 1800, so by default the block keeps half
      // its weight.
      const int32_t diff = kvllite_sat_i32(std::llabs(int64_t{fd->face_y} - 16 * int64_t{apl}));
      const int32_t rate = interp_int(begin, end, mx, 0, diff);
      const int32_t weak = lcl_r10_mul(m, rate);
      KVL_LOGC(c.cmn, "[y:%d][x:%d] face_y_gma:%d, apl:%d\n", y, x, fd->face_y, apl);
      KVL_LOGC(c.cmn, "[y:%d][x:%d] is_face_blk_FDlag_comp_base:%d, is_face_blk_FDlag_comp_rate:%d\n", y, x, m, rate);
      KVL_LOGC(c.cmn,
               "[y:%d][x:%d] face blend weight mode 4, face_blend_ratio max:%d, is_face_blk_FDlag_comp_rate decay "
               "begin:%d, end:%d, is_face_blk_weak:%d, blending_weight:%d\n",
               y, x, mx, begin, end, weak, weak);
      return weak;
    }
    case 5: {
      const kvllite_fd_area_t& a = fd->fd_area[0];
      const int64_t A = std::llabs(int64_t{a.right} - a.left) * std::llabs(int64_t{a.bottom} - a.top);
      const int64_t img = int64_t{c.in->crop->kvl_width} * c.in->crop->kvl_height;
      // Image area over face area, rounded, so a larger number means a smaller face: a 120 by 90
      // box in a 1200 by 900 image gives 100. An empty box gives 0, not a division by zero.
      const int32_t ratio = A != 0 ? kvllite_sat_i32((img + A / 2) / A) : 0;
      const int32_t rate = interp_int(c.rsv(25, 2), c.rsv(25, 3), KVLLITE_Q10_ONE, 0, ratio);
      const int32_t weak = lcl_r10_mul(m, rate);
      // The reduced value then goes through the same ramp as in mode 3, so a small face can lose a
      // block entirely.
      const int32_t w = interp_int(c.rsv(23, 18), c.rsv(23, 17), 0, KVLLITE_Q10_ONE, weak);
      KVL_LOGC(c.cmn, "[y:%d][x:%d] rsvLut25[2]:%d, rsvLut25[3]:%d, kvl_face_size_ratio:%d, is_face_blk_reduce_rate:%d\n",
               y, x, c.rsv(25, 2), c.rsv(25, 3), ratio, rate);
      KVL_LOGC(c.cmn,
               "[y:%d][x:%d] face blend weight mode 5, is_face_blk decay begin:%d, is_face_blk decay end:%d, "
               "is_face_blk_weak:%d, blending_weight:%d\n",
               y, x, c.rsv(23, 18), c.rsv(23, 17), weak, w);
      return w;
    }
    case 6: {
      const int32_t h = hist_decay(c, b, 6);
      // Weakens blocks in whose histogram the face luma is rare, for example background inside the
      // face box.
      const int32_t weak = lcl_r10_mul(m, h);
      KVL_LOGC(c.cmn,
               "[y:%d][x:%d] face blend weight mode 6, max_ratio_hist_thd:%.2f, is_face_blk_decay_ratio, "
               "is_face_blk_weak:%d, blending_weight:%d\n",
               y, x, c.g.bin_bits == 4 ? 32.0 : 16.0, weak, weak);
      return weak;
    }
    case 7: {
      const int32_t h = hist_decay(c, b, 7);
      bool ready = false;
      const int32_t g = seg_decay(c, b, &ready);
      // Adds the segmentation factor to mode 6's product; while the map is not ready, the weight
      // is the same as in mode 6.
      const int32_t weak = ready ? lcl_r10_mul(m, lcl_r10_mul(g, h)) : lcl_r10_mul(m, h);
      KVL_LOGS(
          "[y:%d][x:%d] face blend weight mode 7, max_ratio_hist_thd:%.2f, is_face_blk_decay_ratio:%d, "
          "is_face_blk_weak:%d, blending_weight:%d\n",
          y, x, c.g.bin_bits == 4 ? 32.0 : 16.0, h, weak, weak);
      return weak;
    }
    default:
      return m > 0 ? KVLLITE_Q10_ONE : 0;
  }
}

// Bounds the raw weights in a fixed order: cap for small faces, floor, compression to the maximum,
// then the background fade. The compression measures from the floor, so the floor has to be
// applied before it.
void liteKVL_face_curve_weight(kvllite_face_ctx_t& c) {
  int32_t* w = blk(c.st->face_weight_work.val);
  const int32_t* isf = blk(c.fd->is_face_blk);
  if (c.fw[374] == 1) {
    int64_t S = 0;
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b)
      if (isf[b] != 0) S += w[b];
    // The less total weight the face blocks have, the lower the cap, from 1024 at the end value
    // down to 512 at the start value. With the defaults a sum of 6656 gives 512 + 2560 * 512 /
    // 5120 = 768.
    const int32_t start = lcl_or_default(c.fw[375], 4096);
    const int32_t end = lcl_or_default(c.fw[376], 9216);
    int32_t bound = 0;
    if (S < start) {
      bound = 512;
    } else if (S > end) {
      bound = KVLLITE_Q10_ONE;
    } else {
      bound = kvllite_sat_i32(512 + int64_t{lcl_div((S - start) * 512, int64_t{end} - start)});
    }
    KVL_LOGC(c.cmn,
             "[small face weight decay] face_curve_weight_sum=%lld, decay start=%d, decay end=%d, min=%d, max=%d, "
             "final dynamic_face_weight_high_bound: %d\n",
             static_cast<long long>(S), start, end, 512, 1024, bound);
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b)
      if (isf[b] != 0) w[b] = std::min(w[b], bound);
  }
  int32_t mn = c.fw[336];
  if (mn != 0) {
    if (c.fd->face_in_out_state == 1) {
      int32_t L = c.rsv(41, 16);
      if (L < 1) L = 30;
      // In this state the floor follows the face count of frames: with a length of 30, a count of
      // 15 halves a floor of 300 to 150. The reduced value also serves the compression below.
      mn = lcl_div(int64_t{c.fd->face_find_cnt} * mn, L);
      KVL_LOGC(c.cmn, "face in -> face out, min_face_ratio=%d\n", mn);
    }
    // The floor holds for the whole grid, so blocks without a face get some face curve as well.
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) w[b] = std::max(w[b], mn);
  }
  const int32_t mx = c.fw[335];
  if (mx != 0) {
    // Maps the range mn..1024 onto mn..mx. With a floor of 256 and a maximum of 640 the factor is
    // 384 / 768 = 0.5, so a weight of 640 becomes 256 + 192 = 448. A floor of 1024 would make the
    // divisor 0, hence the separate case.
    const float f = mn != KVLLITE_Q10_ONE ? static_cast<float>(mx - mn) / static_cast<float>(KVLLITE_Q10_ONE - mn) : 0.0f;
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b)
      w[b] = kvllite_sat_i32(int64_t{mn} + kvllite_sat_f2i(f * static_cast<float>(int64_t{w[b]} - mn)));
  }
  if (c.bg) {
    // Fades by face luma: no face weight at FGT, the full bounded weight at BGT.
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) w[b] = interp_int(c.st->FGT, c.st->BGT, 0, w[b], c.fd->face_y);
  }
  // Hands out a copy, so that later smoothing changes the output while the work map keeps the
  // bounded weights.
  std::memcpy(&c.out->face_curve_weight, &c.st->face_weight_work, sizeof(c.out->face_curve_weight));
}

// Chooses how many frames the weights may take to settle. A change in the face count selects the
// slow convergence length; once the count has held long enough, the length returns to the short
// stable one. ratio_smooth_calc turns the result into a step size, so this has to run before it.
void ae_facev_num_state_calc(kvllite_face_ctx_t& c) {
  kvllite_local_face_state_t* st = c.st;
  const int32_t stable = lcl_or_default(c.fw[389], 5);
  const int32_t conv = lcl_or_default(c.fw[390], 45);
  const int32_t sw = c.fw[392];
  const int32_t buffer = sw != 0 ? lcl_or_default(c.fw[394], 15) : 0;
  const int32_t n = c.fd->face_num;
  int32_t state = 0;
  int32_t applied = stable;
  if (c.flow[KVL_FLOW_W_ENUM] == 2u) {
    st->face_num_stable_cnt = 0;
  } else if (n > st->pre_face_num) {
    state = 1;
    st->face_num_stable_cnt = 1;
    applied = conv;
  } else if (n < st->pre_face_num) {
    state = -1;
    st->face_num_stable_cnt = 1;
    // A counter of 0 means no change since the last reset, so the stable length stays in force and
    // nothing is counted.
    applied = conv;
  } else if (st->face_num_stable_cnt != 0) {
    st->face_num_stable_cnt = kvllite_sat_i32(int64_t{st->face_num_stable_cnt} + 1);
    // Eases from the slow to the stable length around the convergence frame. With lengths 45 and 5
    // and a buffer of 15, a count of 30 still gives 45, a count of 45 gives 25 and a count of 60
    // gives 5.
    applied = interp_int(conv - buffer, conv + buffer, conv, stable, st->face_num_stable_cnt);
  }
  st->conv_frame_applied = applied;
  KVL_LOGC(c.cmn,
           "conv_frame_change/stable/buffer(switch:%d)/applied:%d %d %d %d, prev/curr face_num(state:%d, num:%d): %d "
           "%d\n",
           sw, conv, stable, buffer, applied, state, st->face_num_stable_cnt, st->pre_face_num, n);
  // Updated last, because the comparison and the log above need the previous count.
  st->pre_face_num = n;
}

// Limits how far a block's weight may move per frame, so that the face curve fades in and out
// instead of jumping. pre_face_curve_weight holds the last smoothed map.
void ratio_smooth_calc(kvllite_face_ctx_t& c) {
  kvllite_local_face_state_t* st = c.st;
  int32_t max_diff = 0;
  int32_t lost = 0;
  if (c.fw[337] == 3) {
    lost = st->conv_frame_applied;
    // The step is sized to cross the full range in that many frames: 5 frames give about 205 per
    // frame.
    max_diff = lcl_rnd(KVLLITE_Q10_ONE, lost);
  } else {
    max_diff = lcl_or_default(c.fw[372], 256);
    // The reverse of the other branch: the step is tuned and the frame count follows, 1024 / 256 =
    // 4 by default.
    lost = lcl_div(KVLLITE_Q10_ONE, max_diff);
  }
  KVL_LOGC(c.cmn, "max_diff:%d, lost_cnt_frm:%d\n", max_diff, lost);
  int32_t* cur = blk(c.out->face_curve_weight.val);
  int32_t* pre = blk(st->pre_face_curve_weight.val);
  if (c.flow[KVL_FLOW_W_ENUM] == 2u) {
    KVL_LOGC(c.cmn, "One shot use current face weight\n");
    std::memcpy(pre, cur, sizeof(st->pre_face_curve_weight));
  } else if (c.fd->face_num < 1 && c.fd->face_lost_cnt >= lost) {
    KVL_LOGC(c.cmn, "Face out set 0\n");
    std::memset(pre, 0, sizeof(st->pre_face_curve_weight));
    std::memset(&c.out->face_curve_weight_smooth, 0, sizeof(c.out->face_curve_weight_smooth));
    return;
  } else {
    KVL_LOGC(c.cmn, "Face weight smoothness\n");
    // The absolute value keeps the clamp limits in order even for a negative tuned step.
    const int64_t md = std::abs(int64_t{max_diff});
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) {
      const int64_t d = std::clamp<int64_t>(int64_t{cur[b]} - pre[b], -md, md);
      // With a step of 256, a weight going from 0 to 1000 takes the values 256, 512, 768 and 1000.
      // History and output map are set together, so the next frame continues from what was really
      // used.
      cur[b] = pre[b] = kvllite_sat_i32(pre[b] + d);
    }
  }
  std::memcpy(&c.out->face_curve_weight_smooth, pre, sizeof(c.out->face_curve_weight_smooth));
}

// Runs the weight half of the frame analysis. The thresholds and the backlight index come first
// because the weight steps read them, and the bounds come before the smoothing so that the steps
// are taken towards the final target.
void face_per_frame_init_weights(kvllite_face_ctx_t& c) {
  kvllite_local_face_state_t* st = c.st;
  st->blk_x_num = c.g.gx;
  st->blk_y_num = c.g.gy;
  KVL_LOGC_IN(kPerFrameInitName, c.cmn, "blk_x_num: %d, blk_y_num: %d\n", st->blk_x_num, st->blk_y_num);
  KVL_LOGC_IN(kPerFrameInitName, c.cmn, "BCE ALGO USE %d Bins.\n\n", c.g.bins);
  KVL_LOGC_IN(kPerFrameInitName, c.cmn, "set face curve weight to 0\n");
  // Clearing first matters because the loop below skips blocks without a face; their weights must
  // start at 0, not at last frame's values.
  std::memset(&c.out->face_curve_weight, 0, sizeof(c.out->face_curve_weight));
  std::memset(&st->face_weight_work, 0, sizeof(st->face_weight_work));
  const int32_t* glb = c.ls + KVL_LS_W_CAE_GLB;
  KVL_LOGS_IN(kPerFrameInitName, "glb curve: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", glb[0], glb[8], glb[16],
           glb[24], glb[32], glb[40], glb[48], glb[56], glb[64], glb[72], glb[80], glb[88], glb[96], glb[104], glb[112],
           glb[120], glb[128]);
  set_cstms_info(c);
  calc_backlight_index(c);
  KVL_LOGC_IN(kPerFrameInitName, c.cmn, "calc face curve weight\n");
  int32_t* w = blk(st->face_weight_work.val);
  const int32_t* isf = blk(c.fd->is_face_blk);
  for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) {
    if (isf[b] == 0) continue;
    const int32_t v = get_face_blend_weight(c, b);
    // Without face input the block gets 0, though the floor applied afterwards can still raise it.
    w[b] = c.fd->face_kvl_in != 0 ? v : 0;
  }
  liteKVL_face_curve_weight(c);
  // Mode 1 hands out the face detector's own smooth map, mode 2 limits the step by a tuned value
  // and mode 3 derives the step from the face count history. Other values do not write
  // face_curve_weight_smooth here.
  const int32_t smooth = c.fw[337];
  if (smooth == 1) {
    std::memcpy(&c.out->face_curve_weight_smooth, &c.fd->is_face_blk_smooth, sizeof(c.out->face_curve_weight_smooth));
  } else if (smooth == 2) {
    ratio_smooth_calc(c);
  } else if (smooth == 3) {
    ae_facev_num_state_calc(c);
    ratio_smooth_calc(c);
  }
  KVL_LOGC_IN(kPerFrameInitName, c.cmn, "min face ratio:%d   max face ratio:%d\n\n", c.fw[336], c.fw[335]);
  st->face_cnt = c.fd->face_num > 2 ? KVLLITE_FACE_MAX : c.fd->face_num;
}
