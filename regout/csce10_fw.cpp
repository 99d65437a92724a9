/*
 * Turns tuning words, the frame's LV and a tone curve into a flat record of register values. Each
 * run rebuilds the state tables and the constant result words first, because the later steps read
 * those tables. It then interpolates merge and GTM words between two LV bins and derives nine luma
 * AC strengths. The layer index decides what runs: merge words below the top layer, GTM and luma
 * AC words on layers 0 and 1. Result words of a step that does not run keep what the record held
 * before.
 */
#include "regout/csce10_fw.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "regout/kvl_image.h"

namespace {

// Words of the other stages' records.
constexpr int kMetFullLv = 199, kMetIdxLow = 200, kMetIdxHigh = 201, kMetLvL = 202, kMetLvH = 203;
constexpr int kAeLv = 0, kAeIso = 1;
constexpr int kNormalByY = 7672;  // byY_lookup_curve, 129 points
constexpr int kLvMax = KVLLITE_CSCE10_LV_BINS - 1;
constexpr int kStrengthMax = 63;  // 6-bit register fields

// Result words 30..61, written on every run.
constexpr uint32_t kFixed[32] = {28, 1, 2, 2, 3, 50, 2, 51, 2, 0, 255, 255, 0, 3, 10, 20,
                                 30, 40, 8, 16, 24, 32, 16, 48, 112, 128, 7, 16, 4, 4, 0, 6};
// Fixed level rows 9..13 of gtm_level.
constexpr uint32_t kFixedRows[5] = {20, 28, 8, 0, 2};
// Luma AC mode-1 parameters p0, p1, p2, q0, q1, q2, g0, g1.
constexpr uint32_t kLumaAcParam[8] = {72, 96, 120, 16, 8, 0, 32, 21};

// One GTM control word: result word, level row, value table.
struct gtm_row_t {
  uint8_t word;
  uint8_t row;
  // Levels are clamped to n - 1, so the zero tail of a shorter table is never read.
  uint8_t n;  // table entries
  int16_t v[17];
};
constexpr gtm_row_t kGtm[] = {
    {0, 0, 10, {7, 7, 8, 8, 8, 9, 9, 9, 10, 10}},
    {1, 0, 10, {192, 256, 320, 384, 448, 512, 576, 640, 704, 768}},
    {2, 1, 9, {8, 10, 12, 14, 16, 18, 20, 22, 24}},
    {3, 1, 9, {48, 52, 56, 60, 64, 68, 72, 76, 80}},
    {4, 2, 17, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {5, 2, 17, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {6, 3, 17, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {7, 3, 17, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {8, 4, 7, {6, 7, 8, 9, 10, 11, 12}},
    {9, 4, 7, {2, 2, 3, 3, 4, 4, 4}},
    {10, 5, 7, {12, 13, 14, 15, 16, 17, 18}},
    {11, 5, 7, {4, 4, 4, 4, 4, 5, 5}},
    {12, 6, 7, {6, 7, 8, 9, 10, 11, 12}},
    {13, 6, 7, {2, 2, 3, 3, 4, 4, 4}},
    {14, 7, 7, {32, 40, 48, 56, 64, 72, 80}},
    {15, 7, 7, {7, 7, 7, 7, 6, 6, 6}},
    {16, 8, 7, {0, 0, 0, 0, 0, 0, 0}},
    {17, 8, 7, {3, 4, 5, 6, 7, 8, 9}},
};
// Words 18..24 interpolate the rows' own values.
constexpr uint8_t kGtmRowWords[7] = {9, 10, 11, 12, 13, 13, 13};

// Words 25 and 26 read the same level row, so one level sets both: level 4 gives 4 here and 6 in
// kMrgA26.
constexpr int16_t kMrgA25[9] = {0, 0, 0, 2, 4, 6, 8, 10, 12};
constexpr int16_t kMrgA26[9] = {8, 7, 6, 6, 6, 6, 6, 6, 6};
// All zeros, so word 27 has 0 at both ends whatever the level.
constexpr int16_t kMrgB27[5] = {0, 0, 0, 0, 0};
constexpr int16_t kMrgB28[5] = {8, 7, 6, 5, 4};

// l and h are the LV values that go with bin indices lo and hi. The steps take this by value, so a
// clamp in one does not reach the other.
struct lv_t {
  int32_t lv, l, h, lo, hi;
};

// The level lookup: the levels of the two LV bins pick table values, which
// are interpolated over the frame's LV.
int32_t level_lookup(const uint32_t* row, const int16_t* v, int n, const lv_t& lv, int32_t* la = nullptr,
                     int32_t* lb = nullptr) {
  // Levels are read as signed, so a negative tuning word becomes level 0 rather than the last
  // entry. With kMrgA25, levels 3 and 5 give the ends 2 and 6. The bins themselves are not checked
  // here; the caller must hold them within 0..28.
  const int32_t a = kvllite_clamp_between(static_cast<int32_t>(row[lv.lo]), 0, n - 1);
  const int32_t b = kvllite_clamp_between(static_cast<int32_t>(row[lv.hi]), 0, n - 1);
  if (la != nullptr) *la = a;
  if (lb != nullptr) *lb = b;
  return interp_int(lv.l, lv.h, v[a], v[b], lv.lv);
}

void set_fixed_value(const kvllite_cmn_t* cmn, kvllite_csce10_state_t* st, uint32_t* res) {
  const int32_t* aice = cmn->p_param_using_aice->w;
  // Tuning words into the state's tables, bit for bit (the state and the
  // tuning group are separate records).
  auto copy = [aice](uint32_t* dst, int from, int n) {
    std::memcpy(dst, aice + from, sizeof(uint32_t) * static_cast<size_t>(n));
  };
  // Tuning words 1..58 fill rows 0 and 1. Words 59..87 are passed over, since row 2 is forced to
  // zero.
  copy(st->gtm_level[0], 1, 29);
  copy(st->gtm_level[1], 30, 29);
  // Level 0 in both bins makes result words 4 and 5 take table entry 0, which is 0.
  for (uint32_t& v : st->gtm_level[2]) v = 0;
  KVL_LOGC(cmn, "GTM_CEN_H1_STR force to 0\n");
  for (int r = 3; r <= 8; ++r) copy(st->gtm_level[r], 88 + 29 * (r - 3), 29);
  for (int r = 9; r <= 13; ++r)
    for (uint32_t& v : st->gtm_level[r]) v = kFixedRows[r - 9];
  // One copy spans all six rows, which lie back to back: layer 2, bin 3 comes from tuning word 262
  // + 58 + 3 = 323.
  copy(&st->mrg_level_a[0][0], 262, 6 * 29);
  copy(&st->mrg_level_b[0][0], 436, 6 * 29);
  st->luma_ac_str_mode = static_cast<uint32_t>(aice[610]);
  copy(st->luma_ac_str_by_y, 611, 17);
  // A running maximum, compared as signed: 10, 8, 12, 11 becomes 10, 10, 12, 12. Each entry is
  // compared with its already raised neighbour, so one ascending pass is enough; equal neighbours
  // stay.
  for (int i = 1; i < 17; ++i) {
    if (static_cast<int32_t>(st->luma_ac_str_by_y[i]) < static_cast<int32_t>(st->luma_ac_str_by_y[i - 1])) {
      st->luma_ac_str_by_y[i] = st->luma_ac_str_by_y[i - 1];
      KVL_LOGC(cmn, "protect luma_ac_str_by_y tobe increasing\n");
    }
  }
  const uint32_t* y = st->luma_ac_str_by_y;
  KVL_LOGC(cmn, "luma_ac_str_by_y: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", y[0], y[1], y[2], y[3], y[4],
           y[5], y[6], y[7], y[8], y[9], y[10], y[11], y[12], y[13], y[14], y[15], y[16]);
  for (int i = 0; i < 32; ++i) res[KVLLITE_CSCE10_W_FIXED + i] = kFixed[i];
  KVL_LOGC(cmn, "set_fixed_value() done\n");
}

// The full-LV line of the step that calls it.
void log_lv(const kvllite_cmn_t* cmn, const char* fname, const lv_t& lv) {
  KVL_LOGCN(cmn, fname, "full_lv: %d full_lv_l:%d full_lv_h:%d full_lv_idx_low:%d full_lv_idx_high:%d\n", lv.lv, lv.l, lv.h,
            lv.lo, lv.hi);
}

void mrg_control(const kvllite_cmn_t* cmn, const kvllite_csce10_state_t* st, lv_t lv, int32_t s, uint32_t* res) {
  // There are six level rows, so layers above 5 share row 5 and a negative layer uses row 0.
  const int32_t layer = kvllite_clamp_between(s, 0, 5);
  lv.lo = kvllite_clamp_between(lv.lo, 0, kLvMax);
  lv.hi = kvllite_clamp_between(lv.hi, 0, kLvMax);
  log_lv(cmn, "mrg_control", lv);
  int32_t a = 0, b = 0;
  res[25] = static_cast<uint32_t>(level_lookup(st->mrg_level_a[layer], kMrgA25, 9, lv, &a, &b));
  KVL_LOGC(cmn, "a:%d b:%d\n", a, b);
  res[26] = static_cast<uint32_t>(level_lookup(st->mrg_level_a[layer], kMrgA26, 9, lv));
  res[27] = static_cast<uint32_t>(level_lookup(st->mrg_level_b[layer], kMrgB27, 5, lv, &a, &b));
  KVL_LOGC(cmn, "a:%d b:%d\n", a, b);
  res[28] = static_cast<uint32_t>(level_lookup(st->mrg_level_b[layer], kMrgB28, 5, lv));
  KVL_LOGC(cmn, "KVL_MRG_VAR_BLD_TH:%d\n", static_cast<int>(res[25]));
  KVL_LOGC(cmn, "KVL_MRG_VAR_BLD_TRANS_BIT:%d\n", static_cast<int>(res[26]));
  KVL_LOGC(cmn, "KVL_MRG_ST_MOD_TH:%d\n", static_cast<int>(res[27]));
  KVL_LOGC(cmn, "KVL_MRG_ST_MOD_SLP:%d\n", static_cast<int>(res[28]));
  KVL_LOGC(cmn, "mrg_control() done\n");
}

void gtm_control(const kvllite_cmn_t* cmn, const kvllite_csce10_state_t* st, lv_t lv, uint32_t* res) {
  // The bins index 29-entry rows: held in range as mrg_control holds them.
  lv.lo = kvllite_clamp_between(lv.lo, 0, kLvMax);
  lv.hi = kvllite_clamp_between(lv.hi, 0, kLvMax);
  log_lv(cmn, "gtm_control", lv);
  for (const gtm_row_t& g : kGtm) res[g.word] = static_cast<uint32_t>(level_lookup(st->gtm_level[g.row], g.v, g.n, lv));
  for (int i = 0; i < 7; ++i) {
    const uint32_t* row = st->gtm_level[kGtmRowWords[i]];
    // No value table here: the row entries are the values. Rows 9..13 hold one constant across all
    // bins, so both ends agree, as with 20 for word 18.
    res[18 + i] = static_cast<uint32_t>(
        interp_int(lv.l, lv.h, static_cast<int32_t>(row[lv.lo]), static_cast<int32_t>(row[lv.hi]), lv.lv));
  }
}

void set_luma_ac(const kvllite_cmn_t* cmn, kvllite_csce10_state_t* st, const kvllite_csce10_in_t* in, uint32_t* res) {
  int32_t l[9] = {};
  // Only the value 1 derives strengths from the curve's slope; any other mode takes them from the
  // tuned table.
  if (st->luma_ac_str_mode == 1u) {
    KVL_LOGC(cmn, "luma_ac_str_mode 1\n");
    // These only record the parameters in the state. The computation below uses its own constants,
    // so a change to one set must be made in the other too.
    for (int i = 0; i < 8; ++i) st->luma_ac_param[i] = kLumaAcParam[i];
    const int32_t p0 = 72, p1 = 96, p2 = 120, q0 = 16, q1 = 8, q2 = 0, g0 = 32, g1 = 21;
    const int32_t* g = kvllite_rec_words(in->cae_out);
    static constexpr int32_t kIdentity[17] = {0,    256,  512,  768,  1024, 1280, 1536, 1792, 2048,
                                              2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095};
    if (g == nullptr) {
      KVL_LOGC(cmn, "cae_out is NULL, identity gtm_curve\n");
      g = kIdentity;
    }
    KVL_LOGC(cmn, "gtm_curve[0~16]: %d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", g[0], g[1], g[2], g[3], g[4],
             g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15], g[16]);
    int32_t d[8];
    // The rise over two curve segments, scaled by 48 / 256: an identity rise of 512 gives 96. The
    // difference is widened to 64 bits so that extreme curve words cannot overflow before
    // saturation.
    for (int k = 0; k < 8; ++k) d[k] = kvllite_sat_i32((int64_t{g[2 * k + 2]} - g[2 * k]) * 48 / 256);
    for (int i = 0; i < 9; ++i) {
      // The end nodes have one neighbouring slope and take it as it is; inner nodes take the mean
      // of the two around them.
      const int64_t s = i == 0 ? d[0] : (i == 8 ? d[7] : (int64_t{d[i - 1]} + d[i]) >> 1);
      int64_t v = 0;
      // The slope picks a range. For s = 108 the third one applies: 8 - ((12 * 21) >> 6) = 8 - 3 =
      // 5. Above 120 the strength is 0.
      if (s <= p0) v = q0;
      else if (s <= p1) v = q0 - (((s - p0) * g0) >> 6);
      else if (s <= p2) v = q1 - (((s - p1) * g1) >> 6);
      else v = q2;
      l[i] = kvllite_clamp_between(kvllite_sat_i32(v), 0, kStrengthMax);
      KVL_LOGC(cmn, "luma_ac[%d] = %d\n", i, l[i]);
    }
  } else {
    KVL_LOGC(cmn, "luma_ac_str_mode 0\n");
    const int32_t* by = kvllite_rec_words(in->normal_out);
    int32_t curve[129], t[17], ys[17], pos[9];
    for (int i = 0; i < 129; ++i) curve[i] = by != nullptr ? by[kNormalByY + i] : kvllite_axis129[i];
    if (by == nullptr) KVL_LOGC(cmn, "normal_out is NULL, identity byY_lookup_curve\n");
    KVL_LOGC(cmn, "byY_lookup_curve: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", curve[0],
             curve[8], curve[16], curve[24], curve[32], curve[40], curve[48], curve[56], curve[64], curve[72], curve[80],
             curve[88], curve[96], curve[104], curve[112], curve[120], curve[128]);
    for (int i = 0; i < 17; ++i) ys[i] = static_cast<int32_t>(st->luma_ac_str_by_y[i]);
    // The curve serves as the x axis and the plain axis as the values, which inverts it: t[i] is
    // the input at which the curve reaches the i-th point of the 17-point axis.
    curve_resample_linear(curve, kvllite_axis129, 129, kvllite_axis17, t, 17);
    // The last position is 4095, not 4096, to stay on the 12-bit range.
    for (int i = 0; i < 9; ++i) pos[i] = i == 8 ? 4095 : 512 * i;
    // The tuned strengths belong to curve outputs. Placing them at the inputs t lets them be
    // sampled at nine evenly spread input positions.
    curve_resample_linear(t, ys, 17, pos, l, 9);
    for (int i = 0; i < 9; ++i) {
      l[i] = kvllite_clamp_between(l[i], 0, kStrengthMax);
      KVL_LOGC(cmn, "luma_ac[%d] = %d\n", i, l[i]);
    }
  }
  // The same nine strengths go out four times, copy c starting at word 62 + 9 c.
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 9; ++i) res[KVLLITE_CSCE10_W_LUMA_AC + 9 * c + i] = static_cast<uint32_t>(l[i]);
}

}  // namespace

// Nothing to set up, as each calc run fills the tables it reads.
void kvllite_init_fwcsce10(const kvllite_cmn_t*, kvllite_csce10_state_t*, const kvllite_csce10_in_t*, void* const*,
                           const kvllite_flow_info_t*) {}

void kvllite_calc_fwcsce10(const kvllite_cmn_t* cmn, kvllite_csce10_state_t* state, const kvllite_csce10_in_t* in,
                           void* const* out, const kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  uint32_t* res = reinterpret_cast<uint32_t*>(out[0]);
  const int32_t s = flow->scale_index;
  const int32_t total = flow->total_scale_no;
  // Only logged: the run goes on with a top layer of -1, so layers from 0 up get no merge words.
  if (total == 0) KVL_LOGC(cmn, "CSCE10 CModel.exe error\n");
  // The layer count is the host's: the top layer index is formed in 64 bits
  // (a count of INT_MIN has no top layer, so the merge step never runs).
  const int64_t max_layer = int64_t{total} - 1;
  state->total_switch = 1;
  KVL_LOGC(cmn, "CSCE10 total swtich: %d\n", static_cast<int>(state->total_switch));
  // The unsigned cast turns a negative layer into a huge number, so just layers 0 and 1 pass.
  const bool bottom_two = static_cast<uint32_t>(s) <= 1u;
  res[KVLLITE_CSCE10_W_GTM_CEN_EN] = bottom_two ? 1u : 0u;
  const int32_t* ae = kvllite_rec_words(in->ae);
  KVL_LOGC(cmn, "lv:%d iso: %d, layer: %d, max_layer: %d, CSCE10_on:%d\n", ae != nullptr ? ae[kAeLv] : 0,
           ae != nullptr ? ae[kAeIso] : 0, s, static_cast<int>(max_layer), static_cast<int>(res[KVLLITE_CSCE10_W_GTM_CEN_EN]));
  set_fixed_value(cmn, state, res);
  const int32_t* met = kvllite_rec_words(in->metering);
  // By now the centre enable and the fixed words are written, so these stay valid without
  // metering. The banner must be closed on this path as well.
  if (met == nullptr) {
    KVL_LOGC(cmn, "metering is NULL, no LV-driven values\n");
    KVL_BANNER_END();
    return;
  }
  const lv_t lv{met[kMetFullLv], met[kMetLvL], met[kMetLvH], met[kMetIdxLow], met[kMetIdxHigh]};
  // The top layer is left out: with 5 layers, layers 0..3 get merge words and layer 4 does not.
  if (s < max_layer) mrg_control(cmn, state, lv, s, res);
  if (bottom_two) {
    gtm_control(cmn, state, lv, res);
    KVL_LOGC(cmn, "gtm_control() done\n");
    set_luma_ac(cmn, state, in, res);
    KVL_LOGC(cmn, "set_luma_ac() done\n");
  }
  KVL_BANNER_END();
}
