#include "regout/csce20_target.h"

#include <cstring>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "core/flow_info.h"
#include "local/local_normal.h"
#include "platform/axis.h"
#include "platform/config.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "prepro/aiseg.h"
#include "prepro/byte_vec.h"
#include "prepro/metering.h"
#include "regout/csce20_aimap_strips.h"
#include "regout/csce20_cstms.h"
#include "regout/csce20_log.h"
#include "regout/csce20_ltf.h"

namespace {

constexpr int K = KVLLITE_CSCE20_KNOTS;
constexpr int N17 = KVLLITE_CSCE20_LUT17;
constexpr int ROWS = KVLLITE_CSCE20_AIMAP_ROWS;
constexpr int COLS = KVLLITE_CSCE20_AIMAP_COLS;

// aice words read by the layer-1 steps.
constexpr int kAiceContrastMode = 792;  // 1: strength by Y and DR
constexpr int kAiceStrengthByY = 793;   // 17 values, Q10
constexpr int kAiceDrKnots = 810;       // 5 knots
constexpr int kAiceDrTables = 815;      // 5 tables of 17 values
constexpr int kAiceLvAdj = 900;         // 29 values by light-value bin
constexpr int kAiceAiMapEnable = 1070;
constexpr int kLvBinMax = 28;
constexpr int kCommonRsvLut20_15 = 9053;  // bceint.RsvLut20[15] of the common tuning block

constexpr int32_t kAiMapDefault = 64;  // AC gain 1x
constexpr int32_t kAiMapSizeMax = 1024;
constexpr int32_t kAiGainLo = 64;
constexpr int32_t kAiGainHi = 128;
constexpr int32_t kAiGainCap = 256;
constexpr int kBoxHalf = 4;  // 9 x 9 box mean
constexpr uint32_t kBoxArea = 81;

// The common record carries no LiteKVL mode word of its own yet: 0, the
// mode in which the luma modulation is on.
constexpr uint32_t kLiteKvlMode = 0u;

// x is 16 times an 8-bit knot: 64-bit, so that a restored target word of any
// size compares without overflow (inside the axis it fits 32 bits again).
int32_t contrast_at(const int32_t* xa, const int32_t* s, int64_t x) {
  if (x <= xa[0]) return s[0];
  if (x >= xa[N17 - 1]) return s[N17 - 1];
  for (int k = 1; k < N17; ++k)
    if (x < xa[k]) return interp_int(xa[k - 1], xa[k], s[k - 1], s[k], static_cast<int32_t>(x));
  return s[N17 - 1];
}

void log9(const char* func, int line, const char* label, const int32_t* v) {
  AEU_PRINT_("[%s][%d] %s:%d/%d/%d/%d/%d/%d/%d/%d/%d\n", func, line, label, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
             v[7], v[8]);
}

void log17(const kvllite_cmn_t* cmn, int line, const char* label, const int32_t* v) {
  AEU_PRINT_("[%s][%u][%lu][%lu][%d] %s: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", "set_PACNACMOD_yaxis",
             static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
             static_cast<unsigned long>(cmn->mw_req_num), line, label, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
             v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16]);
}

// Label classes of the AI tone map: label 3 and labels from 10 up count in
// plane 0, label 1 in plane 1, label 2 in plane 2; 0 and 4 to 9 nowhere.
// The map is the largest input of a frame, so it is counted 16 columns at a
// time: each row of a strip adds its class masks into byte counts held in
// registers (subtracting an all-ones lane adds 1), and once per row bin the
// counts of every column are summed over the column bins into the cells.
constexpr int kLanes = 16;
// A row bin holds at most one step (map height / 36) of rows and one more:
// its column counts fit the byte lanes.
static_assert(kAiMapSizeMax / ROWS + 2 <= 255, "the strip counts are bytes");
// A cell holds at most (1024 / 48 + 2) x (1024 / 36 + 2) pixels: its three
// counts fit the 16-bit fields of one packed word.
static_assert((kAiMapSizeMax / COLS + 2) * (kAiMapSizeMax / ROWS + 2) < 65536, "cell counts are 16-bit fields");
static_assert((kAiMapSizeMax / COLS + 2) * (kAiMapSizeMax / ROWS + 2) < 16384, "cell shares in single precision");

struct class_counts_t {
  kvl_u8x16 c0, c1, c2;
};

inline void add_classes(kvl_u8x16 L, class_counts_t& a) {
  a.c1 -= reinterpret_cast<kvl_u8x16>(L == 1);
  a.c2 -= reinterpret_cast<kvl_u8x16>(L == 2);
  // min(L, 10) is 3 or 10 exactly for the plane-0 labels.
  const kvl_u8x16 m = kvl_min_u8x16(L, kvl_splat_u8x16(10));
  a.c0 -= reinterpret_cast<kvl_u8x16>((m == 3) | (m == 10));
}

// One strip, or two side by side, `rows` rows down from p; the counts stay
// in registers for the whole run of rows.
class_counts_t count_strip(const uint8_t* p, size_t stride, int32_t rows) {
  class_counts_t a{};
  for (const uint8_t* const end = p + stride * static_cast<size_t>(rows); p != end; p += stride)
    add_classes(kvl_load_u8x16(p), a);
  return a;
}

void count_strip_pair(const uint8_t* p, size_t stride, int32_t rows, class_counts_t& out0, class_counts_t& out1) {
  class_counts_t a{}, b{};
  // Two rows a step, so that the loop's own instructions fall on 64 labels.
  if ((rows & 1) != 0) {
    add_classes(kvl_load_u8x16(p), a);
    add_classes(kvl_load_u8x16(p + kLanes), b);
    p += stride;
  }
  for (const uint8_t* const end = p + stride * static_cast<size_t>(rows & ~1); p != end; p += 2 * stride) {
    add_classes(kvl_load_u8x16(p), a);
    add_classes(kvl_load_u8x16(p + kLanes), b);
    add_classes(kvl_load_u8x16(p + stride), a);
    add_classes(kvl_load_u8x16(p + stride + kLanes), b);
  }
  out0 = a;
  out1 = b;
}

// Bins of one map dimension onto n cells as runs of counts, the same steps
// as walking every pixel: a boundary at trunc(t) that moves on by `step`
// each time a pixel reaches it, at most one step per pixel, so a boundary
// already passed falls on the next pixel. Bins beyond the last step stay
// empty; the last bin takes every remaining pixel.
void make_bins(int32_t len, int n, int32_t* count) {
  for (int i = 0; i < n; ++i) count[i] = 0;
  if (len == 0) return;
  const double step = len / static_cast<double>(n);
  double t = step + 0.5;
  int32_t start = 0;  // first pixel of bin b
  int32_t prev = -1;  // pixel of the last step
  for (int b = 0; b < n - 1; ++b) {
    int32_t at = static_cast<int32_t>(t);
    if (at <= prev) at = prev + 1;
    if (at >= len) {
      count[b] = len - start;
      return;
    }
    count[b] = at - start;
    start = at;
    prev = at;
    t += step;
  }
  count[n - 1] = len - start;
}

// A column bin holds at most one step (map width / 48) of columns and one
// more: its run is summed as two 16-byte chunks.
static_assert(kAiMapSizeMax / COLS + 2 <= 2 * kLanes, "a column bin spans at most two chunks");

struct column_counts_t {
  // Class counts of every map column over the rows of one row bin, with
  // zeroed chunks past the widest map for the whole-chunk reads of the fold.
  alignas(16) uint8_t c[3][kAiMapSizeMax + 2 * kLanes];
};

inline void store_strip(column_counts_t& col, int32_t x, const class_counts_t& a) {
  kvl_store_u8x16(col.c[0] + x, a.c0);
  kvl_store_u8x16(col.c[1] + x, a.c1);
  kvl_store_u8x16(col.c[2] + x, a.c2);
}

// Class counts of every cell (all of them written), packed per cell as
// plane 0 | plane 1 << 16 | plane 2 << 32. Rows of one row bin are
// consecutive; so are the columns of one column bin. Per row bin the strips
// leave their column counts in a table, whose runs of column bins are then
// summed 16 columns at a time.
void count_cells(const uint8_t* lm, int32_t w, const int32_t* colcount, const int32_t* rowcount,
                 uint64_t (&cells)[ROWS][COLS], bool wide) {
  const size_t stride = static_cast<size_t>(w);
  column_counts_t col;
  std::memset(&col, 0, sizeof col);
  const uint8_t* row = lm;
  for (int r = 0; r < ROWS; ++r) {
    const int32_t rows = rowcount[r];
    if (rows == 0) {
      for (int b = 0; b < COLS; ++b) cells[r][b] = 0;
      continue;
    }
    if (w < kLanes) {
      // Narrow maps: each row copied into a zeroed 16-byte line, label 0
      // counting nowhere.
      class_counts_t a{};
      for (int32_t y = 0; y < rows; ++y) {
        uint8_t line[kLanes] = {};
        std::memcpy(line, row + stride * static_cast<size_t>(y), static_cast<size_t>(w));
        add_classes(kvl_load_u8x16(line), a);
      }
      store_strip(col, 0, a);
    } else if (wide && w >= 2 * kLanes) {
      // 32 columns a step where the CPU has the lanes, the cells summed
      // there too.
      csce20_count_cells32(row, w, rows, colcount, COLS, cells[r]);
      row += stride * static_cast<size_t>(rows);
      continue;
    } else {
      int32_t x = 0;
      for (; x + 2 * kLanes <= w; x += 2 * kLanes) {
        class_counts_t a, b;
        count_strip_pair(row + x, stride, rows, a, b);
        store_strip(col, x, a);
        store_strip(col, x + kLanes, b);
      }
      if (x + kLanes <= w) {
        store_strip(col, x, count_strip(row + x, stride, rows));
        x += kLanes;
      }
      // A width off the 16-column steps: the last strip ends at the last
      // column and rewrites the columns it shares with the one before with
      // the same counts.
      if (x < w) store_strip(col, w - kLanes, count_strip(row + (w - kLanes), stride, rows));
    }
    for (int b = 0, x0 = 0; b < COLS; x0 += colcount[b++])
      cells[r][b] = kvl_run_sums3_upto32(col.c[0] + x0, col.c[1] + x0, col.c[2] + x0, colcount[b]);
    row += stride * static_cast<size_t>(rows);
  }
}

// The AI gain of a cell's sky and plant ratios: interp_int(0, 1024, 64, 128,
// x) clamped to 0..256, in the form of that rule for this one segment (a
// 1024-wide segment divides by a shift, the same quotient as the rule's
// division; the result never leaves 64..128, so the clamp never bites).
inline int32_t ai_gain(int32_t x) {
  static_assert(kAiGainLo >= 0 && kAiGainHi <= kAiGainCap, "the gain clamp is a no-op");
  if (x <= 0) return kAiGainLo;
  if (x >= KVLLITE_Q10_ONE) return kAiGainHi;
  const int32_t q = (x * (kAiGainHi - kAiGainLo) + KVLLITE_Q10_ONE / 2) >> 10;
  return kAiGainLo + (q == 0 ? 1 : q);
}

}  // namespace

void kvllite_init_csce20(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*,
                         kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}

void set_PACNACMOD_yaxis(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                         kvllite_csce20_out_t* out, const kvllite_flow_info_t*) {
  const int32_t* aice = cmn->p_param_using_aice->w;
  const kvllite_prepro_metering_t* mt = in->in_metering;
  kvllite_csce20_target_t* t = out->out_target;
  // 1. Light-value adjustment; a restored metering record may hold any index.
  const int lo_i = kvllite_clamp_between(mt->full_lv_idx_low, 0, kLvBinMax);
  const int hi_i = kvllite_clamp_between(mt->full_lv_idx_high, 0, kLvBinMax);
  const int32_t lv_adj = interp_int(mt->full_lv_l, mt->full_lv_h, aice[kAiceLvAdj + lo_i], aice[kAiceLvAdj + hi_i],
                                    mt->full_lv);
  AEU_LOGC(cmn, "full_lv:%d full_lv_l:%d full_lv_h:%d full_lv_idx_low:%d full_lv_idx_high:%d\n", mt->full_lv,
           mt->full_lv_l, mt->full_lv_h, mt->full_lv_idx_low, mt->full_lv_idx_high);
  AEU_LOGC(cmn, "CSCE_LV_contrast_adj: %d\n", lv_adj);
  // 2. Contrast strength by luma.
  int32_t c[N17];
  if (aice[kAiceContrastMode] == 1) {
    AEU_LOGC(cmn, "CSCE contrast str By Y -> By Y & DR\n");
    const int32_t dr = state->DR;
    const int32_t* tk = &aice[kAiceDrKnots];
    int32_t lo = tk[4], hi = tk[4];
    int ta = 4, tb = 4;
    for (int i = 0; i < 4; ++i) {
      if (tk[i] <= dr && dr < tk[i + 1]) {
        lo = tk[i];
        hi = tk[i + 1];
        ta = i;
        tb = i + 1;
        break;
      }
    }
    AEU_LOGC(cmn, "dr:%d dr_l:%d dr_h:%d dr_idx_low:%d dr_idx_high:%d\n", dr, lo, hi, ta, tb);
    for (int k = 0; k < N17; ++k)
      c[k] = interp_int(lo, hi, aice[kAiceDrTables + 17 * ta + k], aice[kAiceDrTables + 17 * tb + k], dr);
  } else {
    AEU_LOGC(cmn, "CSCE contrast str By Y\n");
    for (int k = 0; k < N17; ++k) c[k] = aice[kAiceStrengthByY + k];
  }
  // 3, 4. The by-Y lookup curve inverted at the 17 output levels.
  const int32_t* byy = in->in_local_normal->byY_lookup_curve;
  int32_t pts[N17];
  for (int k = 0; k < N17; ++k) pts[k] = byy[8 * k];
  AEU_PRINT_("[%s][%u][%lu][%lu][%d] by Y lookup glb: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, "
             "%d\n",
             "set_PACNACMOD_yaxis", static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
             static_cast<unsigned long>(cmn->mw_req_num), __LINE__, pts[0], pts[1], pts[2], pts[3], pts[4], pts[5],
             pts[6], pts[7], pts[8], pts[9], pts[10], pts[11], pts[12], pts[13], pts[14], pts[15], pts[16]);
  AEU_PRINT_("[%s][%u][%lu][%lu][%d] CSCE_Y_contrast_adj_db: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n",
             "set_PACNACMOD_yaxis", static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
             static_cast<unsigned long>(cmn->mw_req_num), __LINE__, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7],
             c[8], c[9], c[10], c[11], c[12], c[13], c[14], c[15], c[16]);
  int32_t xa[N17];
  curve_resample_linear(byy, kvllite_axis129_tab.v, KVLLITE_AXIS129_PTS, kvllite_axis17, xa, N17);
  // 5. Smoothing 100/200/100.
  int32_t s[N17];
  for (int k = 0; k < N17; ++k) {
    const int64_t sum = 200 * int64_t{c[k]} + 100 * (int64_t{c[k > 0 ? k - 1 : 0]} + c[k < N17 - 1 ? k + 1 : N17 - 1]);
    s[k] = kvllite_low32(sum / 400);
  }
  // 6, 7. Switches that turn the luma modulation off.
  const int32_t local0 = cmn->p_param_using_local != nullptr ? cmn->p_param_using_local->w[0] : 0;
  const int32_t prop5 = cmn->m_kvllite_prop_info != nullptr ? cmn->m_kvllite_prop_info->curve_global_mode : 0;
  log17(cmn, __LINE__, "x_axis", xa);
  log17(cmn, __LINE__, "CSCE_Y_contrast_adj_smooth", s);
  AEU_LOGC(cmn, "LiteKVL mode:%u %d %d\n", kLiteKvlMode, local0, prop5);
  const int64_t enable = (kLiteKvlMode == 0u && local0 == 0 && prop5 == 0) ? 1 : 0;
  // 8, 9. Y values at the knots, in the firmware's signed 32-bit steps: each
  // product formed in 64 bits and kept as its low 32 bits, shifts arithmetic.
  const auto mod_y = [&](int32_t base, int32_t g) {
    const int32_t p1 = kvllite_low32(int64_t{base} * lv_adj) >> 10;
    const int32_t p2 = kvllite_low32(int64_t{p1} * g) >> 10;
    return kvllite_low32(int64_t{p2} * enable);
  };
  const kvllite_csce20_aice_snap_t& a = state->aice;
  for (int i = 0; i < K; ++i) {
    const int32_t glf = contrast_at(xa, s, int64_t{16} * t->KVL_D1A_LF_LUMA_MOD_X[i]);
    t->KVL_D1A_LF_LUMA_MOD_Y[i] = mod_y(a.KVL_D1A_LF_LUMA_MOD_Y_base[i], glf);
    const int32_t gm = contrast_at(xa, s, int64_t{16} * t->KVL_D1A_MRGAC_LUMA_MOD_X[i]);
    t->KVL_D1A_MRGAC_LUMA_MOD_POS_Y[i] = mod_y(a.KVL_D1A_MRGAC_LUMA_MOD_POS_Y_base[i], gm);
    t->KVL_D1A_MRGAC_LUMA_MOD_NEG_Y[i] = mod_y(a.KVL_D1A_MRGAC_LUMA_MOD_NEG_Y_base[i], gm);
  }
  // 10. Debug copies and the axis.
  for (int i = 0; i < K; ++i) {
    t->KVL_dbg_MRGAC_LUMA_MOD_Max_POS_Y[i] = a.KVL_D1A_MRGAC_LUMA_MOD_POS_Y_base[i];
    t->KVL_dbg_MRGAC_LUMA_MOD_Max_NEG_Y[i] = a.KVL_D1A_MRGAC_LUMA_MOD_NEG_Y_base[i];
  }
  for (int k = 0; k < N17; ++k) t->x_axis[k] = xa[k];
  // 11.
  if (aeutil_log_gate_open()) {
    log9(__func__, __LINE__, "KVL_D1A_LF_LUMA_MOD_X", t->KVL_D1A_LF_LUMA_MOD_X);
    log9(__func__, __LINE__, "KVL_D1A_LF_LUMA_MOD_Y_base", a.KVL_D1A_LF_LUMA_MOD_Y_base);
    log9(__func__, __LINE__, "KVL_D1A_LF_LUMA_MOD_Y", t->KVL_D1A_LF_LUMA_MOD_Y);
    log9(__func__, __LINE__, "KVL_D1A_MRGAC_LUMA_MOD_X", t->KVL_D1A_MRGAC_LUMA_MOD_X);
    log9(__func__, __LINE__, "KVL_D1A_MRGAC_LUMA_MOD_POS_Y_base", a.KVL_D1A_MRGAC_LUMA_MOD_POS_Y_base);
    log9(__func__, __LINE__, "KVL_D1A_MRGAC_LUMA_MOD_NEG_Y_base", a.KVL_D1A_MRGAC_LUMA_MOD_NEG_Y_base);
    log9(__func__, __LINE__, "KVL_dbg_MRGAC_LUMA_MOD_Max_POS_Y", t->KVL_dbg_MRGAC_LUMA_MOD_Max_POS_Y);
    log9(__func__, __LINE__, "KVL_dbg_MRGAC_LUMA_MOD_Max_NEG_Y", t->KVL_dbg_MRGAC_LUMA_MOD_Max_NEG_Y);
    log9(__func__, __LINE__, "KVL_D1A_MRGAC_LUMA_MOD_POS_Y", t->KVL_D1A_MRGAC_LUMA_MOD_POS_Y);
    log9(__func__, __LINE__, "KVL_D1A_MRGAC_LUMA_MOD_NEG_Y", t->KVL_D1A_MRGAC_LUMA_MOD_NEG_Y);
  }
}

void set_AI_TONE_values(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state, const kvllite_csce20_in_t* in,
                        kvllite_csce20_out_t* out, const kvllite_flow_info_t*) {
  const kvllite_prepro_aiseg_t* seg = in->in_aiseg;
  const uint8_t* lm = seg != nullptr ? seg->labelmap : nullptr;
  const uint8_t* cv = seg != nullptr ? seg->cvmap_p : nullptr;
  const int32_t w = seg != nullptr ? seg->ai_map_width : 0;
  const int32_t h = seg != nullptr ? seg->ai_map_height : 0;
  const int32_t en = cmn->p_param_using_aice->w[kAiceAiMapEnable];
  kvllite_csce20_target_t* t = out->out_target;
  // The bin tables hold 1,024 entries: a negative size is refused like a
  // size above the limit.
  if (lm == nullptr || en == 0 || w > kAiMapSizeMax || h > kAiMapSizeMax || w < 0 || h < 0 || cv == nullptr) {
    AEU_LOGC(cmn, "AI db ctrl SW PRE 48x36 map EN: %d\n", en);
    AEU_LOGC(cmn, "AI Tone for LTF off. Default=64=AC1x, check if AImap size>%d, labelmap/cvmap:%p,%p, w/h:%d,%d\n",
             kAiMapSizeMax, static_cast<const void*>(lm), static_cast<const void*>(cv), w, h);
    for (int r = 0; r < ROWS; ++r)
      for (int c = 0; c < COLS; ++c) t->ai_map[r][c] = kAiMapDefault;
    return;
  }
  AEU_LOGC(cmn, "AIseg for AILTF is avalible. Will be turned on by LPAC_EN, labelmap/cvmap:%p,%p, w/h:%d,%d\n",
           static_cast<const void*>(lm), static_cast<const void*>(cv), w, h);
  auto& plane = state->aiseg_ratio_map;
  int32_t colcount[COLS];
  int32_t rowcount[ROWS];
  make_bins(w, COLS, colcount);
  make_bins(h, ROWS, rowcount);
  // Every cell is written once, by the pass over its row bin.
  uint64_t cells[ROWS][COLS];
  if (w >= 1 && h >= 1) {
    count_cells(lm, w, colcount, rowcount, cells, csce20_wide_strips_available());
  } else {
    std::memset(cells, 0, sizeof cells);
  }
  for (int r = 0; r < ROWS; ++r)
    csce20_cell_ratios(cells[r], colcount, rowcount[r], COLS, plane[0][r], plane[1][r], plane[2][r]);
  const int32_t rsv20_15 = cmn->p_common_param != nullptr ? cmn->p_common_param->w[kCommonRsvLut20_15] : 0;
  if (rsv20_15 != 0) {
    for (int r = 0; r < ROWS; ++r)
      for (int c = 0; c < COLS; ++c) t->ai_map[r][c] = plane[0][r][c];
    return;
  }
  AEU_LOGC(cmn, "bceint.RsvLut20[15]=%d: sky and plant enhance + SPF\n", 0);
  // The window is shifted inward at the borders, so only the windows of
  // rows 4..31 and columns 4..43 are distinct: their sums come from running
  // 9-wide sums along each row and then down each column, the same integers
  // as adding the 81 cells.
  constexpr int kWin = 2 * kBoxHalf + 1;
  constexpr int kWinCols = COLS - kWin + 1;
  constexpr int kWinRows = ROWS - kWin + 1;
  int32_t across[ROWS][kWinCols];
  for (int r = 0; r < ROWS; ++r) {
    int32_t gain[COLS];
    for (int c = 0; c < COLS; ++c) gain[c] = ai_gain(plane[1][r][c] + plane[2][r][c]);
    int32_t sum = 0;
    for (int c = 0; c < kWin; ++c) sum += gain[c];
    across[r][0] = sum;
    for (int k = 1; k < kWinCols; ++k) {
      sum += gain[k + kWin - 1] - gain[k - 1];
      across[r][k] = sum;
    }
  }
  // The gains are clamped to 0..256 above, so a window sum is never negative
  // and rounding half up is the rule's half away from zero.
  // Down the columns a whole row of window sums at a time.
  uint32_t box[kWinRows][kWinCols];
  int32_t down[kWinCols] = {};
  for (int r = 0; r < kWin; ++r)
    for (int k = 0; k < kWinCols; ++k) down[k] += across[r][k];
  for (int j = 0; j < kWinRows; ++j) {
    if (j > 0)
      for (int k = 0; k < kWinCols; ++k) down[k] += across[j + kWin - 1][k] - across[j - 1][k];
    for (int k = 0; k < kWinCols; ++k) box[j][k] = (static_cast<uint32_t>(down[k]) + kBoxArea / 2) / kBoxArea;
  }
  for (int r = 0; r < ROWS; ++r) {
    const uint32_t* src = box[kvllite_clamp_between(r, kBoxHalf, ROWS - 1 - kBoxHalf) - kBoxHalf];
    int32_t* dst = t->ai_map[r];
    for (int c = 0; c < kBoxHalf; ++c) dst[c] = static_cast<int32_t>(src[0]);
    for (int k = 0; k < kWinCols; ++k) dst[kBoxHalf + k] = static_cast<int32_t>(src[k]);
    for (int c = kBoxHalf + kWinCols; c < COLS; ++c) dst[c] = static_cast<int32_t>(src[kWinCols - 1]);
  }
}

void kvllite_calc_csce20_target(const kvllite_cmn_t* cmn, kvllite_csce20_state_t* state,
                                const kvllite_csce20_in_t* in, kvllite_csce20_out_t* out,
                                const kvllite_flow_info_t* flow) {
  AEU_BANNER_BEGIN();
  if (flow->flow_enum == KVLLITE_FLOW_NORMAL || flow->flow_enum == KVLLITE_FLOW_RESET) {
    if (flow->is_bottom_layer_calckvl != 0u || flow->is_non_layerwise_cache != 0u) {
      AEU_LOGC(cmn,
               "sclae_index: %d, is_bottom_layer_calckvl: %d, is_non_layerwise_cache:%d, call action_once() and "
               "action_per_layer()\n",
               flow->scale_index, static_cast<int>(flow->is_bottom_layer_calckvl),
               static_cast<int>(flow->is_non_layerwise_cache));
      csce20_set_cstms_info(cmn, state, in, out, flow);
    } else if (flow->scale_index == 1) {
      AEU_LOGC(cmn, "sclae_index: %d, is_bottom_layer_calckvl: %d, call action_per_layer() & f1_only()\n", 1, 0);
      if (in->in_local_normal != nullptr && in->in_metering != nullptr) {
        set_PACNACMOD_yaxis(cmn, state, in, out, flow);
      } else {
        AEU_LOGC(cmn, "in_local_normal is null, luma modulation Y values kept\n");
      }
      set_AI_TONE_values(cmn, state, in, out, flow);
    } else {
      AEU_LOGC(cmn, "sclae_index: %d, is_bottom_layer_calckvl: %d, call action_per_layer()\n", flow->scale_index, 0);
    }
    set_ltf_regs(cmn, state, in, out, flow);
  }
  AEU_BANNER_END();
}
