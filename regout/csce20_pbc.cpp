/*
 * Chooses the Y, U and V ranges of the three PBC segments and writes them to the target record
 * with their gains and enables. Without a statistics buffer, or with FW_KVL_CSMCS_EN at 0, the
 * ranges come from constants or from the aice groups. Otherwise each layer's range is measured,
 * either from its minimum and maximum words or from percentiles of its histogram, then widened and
 * stored in the segment paired with that layer. Both paths end by logging the ranges of the first
 * two segments, so the log call must come after the stores.
 */
#include "regout/csce20_pbc.h"

#include <cmath>

#include "core/cmn.h"
#include "prepro/stat.h"
#include "regout/csce20_log.h"

namespace {

// YUV statistics buffer: the words this step reads.

enum kvllite_yuv_layer_e { kL1 = 0, kL4 = 1, kL5 = 2 };
// These tables are indexed by kvllite_yuv_layer_e, so their order must follow the enum.
constexpr int kMaxWord[3] = {0, 15, 20};
constexpr int kMinWord[3] = {1, 16, 21};
// First of three consecutive words, one per channel in the order Y, U, V.
constexpr int kSumWord[3] = {2, 17, 22};
constexpr int kCountWord[3] = {25, 28, 29};
constexpr int kHistBase = 30;
// The last word read is bin 31, layer l5, channel V: 30 + 15 * 31 + 12 + 2 = 509, which fits the
// 510 words promised in the header. Words 3 to 8 of a row are not read here.
constexpr int kHistRow = 15;                // words per histogram bin
constexpr int kHistCol[3] = {0, 9, 12};     // first word of a layer's Y, U, V counts in a row
constexpr int kHistBins = 32;
constexpr uint32_t kHistCountMask = 0x3FFFFFFFu;  // bits 29..0
// Channel fields of the minimum and maximum words: Y [28:21], U [20:13], V [12:0].
constexpr unsigned kChLo[3] = {21, 13, 0};
constexpr unsigned kChWidth[3] = {8, 8, 13};

constexpr int32_t kSlpSeg12 = 40;
constexpr int32_t kSlpSeg3 = 32;
// Nine values in the order HI, LO, slope, for Y, then U, then V. Every range array in this code
// uses that order.
constexpr int32_t kDefaultRange12[9] = {255, 0, 24, 150, 90, 24, 150, 132, 24};
constexpr int32_t kDefaultRange3[9] = {200, 30, 32, 130, 100, 32, 150, 132, 32};
constexpr kvllite_csce20_segm_gain_t kDefaultGain12 = {255, 0, 40, 32};
constexpr kvllite_csce20_segm_gain_t kGain3 = {1, 0, 255, 32};

const char* const kLayerName[3] = {"l1", "l4", "l5"};
const char kChName[3] = {'y', 'u', 'v'};

void set_range(kvllite_csce20_segm_range_t& r, const int32_t* v) {
  // Writes through the first field, so it relies on the struct being nine int32_t fields in a row
  // starting at Y_HI. Adding or reordering fields there would misplace the values.
  int32_t* w = &r.Y_HI;
  for (int i = 0; i < 9; ++i) w[i] = v[i];
}
const int32_t* range_words(const kvllite_csce20_segm_range_t& r) { return &r.Y_HI; }

// V is 13 bits wide and may exceed 255. Its raw value is kept for the widening, which holds the
// final limits to 8 bits.
uint32_t field(uint32_t w, int ch) { return (w >> kChLo[ch]) & ((1u << kChWidth[ch]) - 1u); }

// A percentage threshold of a bin total, as a count (negative or NaN: 0).
uint64_t pct_count(int32_t pct, uint64_t sum) {
  const double v = (pct / 100.0) * static_cast<double>(sum);
  // Written as a negated comparison so that NaN also ends up here. The upper check keeps the cast
  // below in range, as converting a double of 2^64 or more to uint64_t is undefined. In between,
  // the fraction is dropped: 25 percent of 1000 is 250.
  if (!(v > 0.0)) return 0;
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

void log_ranges(const kvllite_cmn_t* cmn, const kvllite_csce20_target_t* t) {
  const int32_t* a = range_words(t->KVL_SEGM1);
  const int32_t* b = range_words(t->KVL_SEGM2);
  AEU_LOGCN(cmn, "set_KVLPBC_values", "Output PBC YUV Range1: %d, %d, %d, %d, %d, %d, %d, %d, %d\n", a[0], a[1], a[2],
            a[3], a[4], a[5], a[6], a[7], a[8]);
  AEU_LOGCN(cmn, "set_KVLPBC_values", "Output PBC YUV Range2: %d, %d, %d, %d, %d, %d, %d, %d, %d\n", b[0], b[1], b[2],
            b[3], b[4], b[5], b[6], b[7], b[8]);
}

void copy_pref(const kvllite_csce20_state_t* st, kvllite_csce20_target_t* t) {
  for (int i = 0; i < KVLLITE_CSCE20_LAYERS; ++i) {
    t->FW_KVL_PREF1_EN[i] = st->pbc_t.FW_KVL_PREF1_EN[i];
    t->FW_KVL_PREF2_EN[i] = st->pbc_t.FW_KVL_PREF2_EN[i];
  }
}

// l5 -> SEGM1, l4 -> SEGM2, l1 -> SEGM3.
kvllite_csce20_segm_range_t& segm_of(kvllite_csce20_target_t* t, int layer) {
  return layer == kL5 ? t->KVL_SEGM1 : (layer == kL4 ? t->KVL_SEGM2 : t->KVL_SEGM3);
}

void store(kvllite_csce20_target_t* t, int layer, const int32_t lo[3], const int32_t hi[3]) {
  // The slope is fixed by layer and does not come from the statistics; l1 feeds SEGM3 and takes
  // the smaller one.
  const int32_t slp = layer == kL1 ? kSlpSeg3 : kSlpSeg12;
  const int32_t v[9] = {hi[0], lo[0], slp, hi[1], lo[1], slp, hi[2], lo[2], slp};
  set_range(segm_of(t, layer), v);
}

// The layer's percentile pair per channel: l1 the SEGM3 ones, l4 SEGM2, l5 SEGM1.
const int32_t* pct_of(const kvllite_csce20_pbc_t& p, int layer) {
  return layer == kL1 ? p.SEGM3_HIST_PCT : (layer == kL4 ? p.SEGM2_HIST_PCT : p.SEGM1_HIST_PCT);
}

}  // namespace

// With lo = 100, hi = 150 and pct = 20: d = 50, the new width t is (120 * 50 + 50) / 100 = 60,
// half is (1 - 50 + 60) >> 1 = 5, and the result is 95 to 155. The added 1 rounds an odd growth
// up, so a growth of 5 moves each side by 3. For hi at or above lo, a pct of 0 changes nothing
// except the hold to 0..255.
void kvllite_pbc_widen(int32_t lo, int32_t hi, int32_t pct, int32_t* out_lo, int32_t* out_hi) {
  const int32_t p = 100 + (pct < 0 ? 0 : (pct > 100 ? 100 : pct));
  const int32_t d = hi - lo;
  const int32_t t = (p * d + 50) / 100;
  const int32_t half = (1 - d + t) >> 1;
  int32_t l = lo - half;
  l = l < 0 ? 0 : (l > 255 ? 255 : l);
  int32_t h = hi + half;
  h = h > 255 ? 255 : (h < 0 ? 0 : h);
  *out_lo = l;
  *out_hi = h;
}

void set_KVLPBC_values(const kvllite_cmn_t* cmn, const kvllite_csce20_state_t* state,
                       const kvllite_prepro_yuv_stat_t* rec24, kvllite_csce20_target_t* const* target,
                       const kvllite_flow_info_t*) {
  kvllite_csce20_target_t* t = *target;
  const kvllite_csce20_pbc_t& p = state->pbc_t;
  const uint32_t* buf = rec24 != nullptr ? rec24->yuv_statistic : nullptr;
  if (buf == nullptr || p.FW_KVL_CSMCS_EN == 0) {
    // Default path.
    AEU_LOGCN(cmn, "set_KVLPBC_values", "set default value: yuv_statistic:%p, pbc_t.FW_KVL_CSMCS_EN:%d\n",
              static_cast<const void*>(buf), p.FW_KVL_CSMCS_EN);
    const int32_t mode = state->aice.pbc_mode;
    AEU_LOGCN(cmn, "set_KVLPBC_values", "PBC mod:%d\n", mode);
    // The defaults go in first, so mode 0 and any unexpected mode simply keep them; modes 2 and 1
    // overwrite both segments.
    set_range(t->KVL_SEGM1, kDefaultRange12);
    set_range(t->KVL_SEGM2, kDefaultRange12);
    if (mode == 2) {
      set_range(t->KVL_SEGM1, state->aice.pbc_group1);
      set_range(t->KVL_SEGM2, state->aice.pbc_group2);
      AEU_LOGCN(cmn, "set_KVLPBC_values", "PBC mod 2, SEG1 using group 1 db, SEG2 using group 2 db\n");
    } else if (mode == 1) {
      set_range(t->KVL_SEGM1, state->aice.pbc_group1);
      set_range(t->KVL_SEGM2, state->aice.pbc_group1);
      AEU_LOGCN(cmn, "set_KVLPBC_values", "PBC mode 1, SEG1 and SEG2 using group 1 db\n");
    } else if (mode == 0) {
      AEU_LOGCN(cmn, "set_KVLPBC_values", "PBC mode 0, using default value\n");
    } else {
      AEU_LOGCN(cmn, "set_KVLPBC_values", "Warnging, unexpected PBC mode\n");
    }
    // SEGM3 has no aice group: on this path it gets the fixed range in every mode.
    set_range(t->KVL_SEGM3, kDefaultRange3);
    copy_pref(state, t);
    t->KVL_SEGM1_GAIN = kDefaultGain12;
    t->KVL_SEGM2_GAIN = kDefaultGain12;
    t->KVL_SEGM3_GAIN = kGain3;
    log_ranges(cmn, t);
    return;
  }
  const int32_t pct_ch[3] = {p.range_expand_pct_y, p.range_expand_pct_u, p.range_expand_pct_v};
  // Modes 0 and 1 write the ranges. Any other value leaves those already in the target record and
  // updates only the enables and gains.
  if (p.yuv_range_mode == 0) {
    int32_t lo[3][3], hi[3][3], wl[3][3], wh[3][3];
    for (int l = 0; l < 3; ++l) {
      for (int ch = 0; ch < 3; ++ch) {
        lo[l][ch] = static_cast<int32_t>(field(buf[kMinWord[l]], ch));
        hi[l][ch] = static_cast<int32_t>(field(buf[kMaxWord[l]], ch));
        // The measured limits stay in lo and hi because the log lines further down print them next
        // to the widened ones.
        kvllite_pbc_widen(lo[l][ch], hi[l][ch], pct_ch[ch], &wl[l][ch], &wh[l][ch]);
      }
      store(t, l, wl[l], wh[l]);
    }
    const int32_t* a = range_words(t->KVL_SEGM1);
    const int32_t* b = range_words(t->KVL_SEGM2);
    AEU_LOGCN(cmn, "set_KVLPBC_values",
              "FW_CSKVL: KVL_SEGM1_Y_HI/KVL_SEGM1_Y_LO/KVL_SEGM1_U_HI/KVL_SEGM1_U_LO/KVL_SEGM1_V_HI/KVL_SEGM1_V_LO = "
              "%d, %d, %d, %d, %d, %d \n",
              a[0], a[1], a[3], a[4], a[6], a[7]);
    AEU_LOGCN(cmn, "set_KVLPBC_values",
              "FW_CSKVL: KVL_SEGM2_Y_HI/KVL_SEGM2_Y_LO/KVL_SEGM2_U_HI/KVL_SEGM2_U_LO/KVL_SEGM2_V_HI/KVL_SEGM2_V_LO = "
              "%d, %d, %d, %d, %d, %d \n",
              b[0], b[1], b[3], b[4], b[6], b[7]);
    // The per-channel lines follow the two range lines.
    for (int l = 0; l < 3; ++l)
      for (int ch = 0; ch < 3; ++ch)
        AEU_LOGCN(cmn, "set_KVLPBC_values", "FW_CSKVL: %c_min_%s/%c_max_%s/%c_min_%s_d/%c_max_%s_d = %d,%d,%d,%d \n",
                  kChName[ch], kLayerName[l], kChName[ch], kLayerName[l], kChName[ch], kLayerName[l], kChName[ch],
                  kLayerName[l], lo[l][ch], hi[l][ch], wl[l][ch], wh[l][ch]);
  } else if (p.yuv_range_mode == 1) {
    // Totals are 64-bit because 32 bins of up to 2^30 - 1 counts each can exceed 32 bits.
    uint64_t sum[3][3] = {}, lo_cnt[3][3], up_cnt[3][3], run[3][3] = {};
    int32_t lo[3][3], up[3][3];
    bool lo_set[3][3] = {}, up_set[3][3] = {};
    auto bin = [&](int k, int l, int ch) {
      return static_cast<uint64_t>(buf[kHistBase + kHistRow * k + kHistCol[l] + ch] & kHistCountMask);
    };
    // The thresholds are shares of the channel total, so this first pass must finish before the
    // second pass can look for the bins that cross them.
    for (int k = 0; k < kHistBins; ++k) {
      for (int l = 0; l < 3; ++l)
        for (int ch = 0; ch < 3; ++ch) sum[l][ch] += bin(k, l, ch);
      AEU_LOGCN(cmn, "set_KVLPBC_values", "FW_KVL: %d~%d: y_hist_l1[%d] = %lu, u_hist_l1[%d] = %lu, v_hist_l1[%d] = %lu\n",
                8 * k, 8 * k + 8, k, static_cast<unsigned long>(bin(k, kL1, 0)), k,
                static_cast<unsigned long>(bin(k, kL1, 1)), k, static_cast<unsigned long>(bin(k, kL1, 2)));
    }
    for (int l = 0; l < 3; ++l) {
      const int32_t* pc = pct_of(p, l);
      for (int ch = 0; ch < 3; ++ch) {
        // The percentages alternate lower and upper per channel: entries 0 and 1 for Y, 2 and 3
        // for U, 4 and 5 for V.
        lo_cnt[l][ch] = pct_count(pc[2 * ch], sum[l][ch]);
        up_cnt[l][ch] = pct_count(pc[2 * ch + 1], sum[l][ch]);
        // Start values that remain if a threshold is never crossed. An empty channel keeps lo at
        // 255, while its upper threshold of 0 is already met at bin 0.
        lo[l][ch] = 255;
        up[l][ch] = 0;
      }
    }
    AEU_LOGCN(cmn, "set_KVLPBC_values", "FW_KVL: y_hist_sum_l1 = %lu, y_hist_cnt_lo_l1 = %lu, y_hist_cnt_up_l1= %lu  \n",
              static_cast<unsigned long>(sum[kL1][0]), static_cast<unsigned long>(lo_cnt[kL1][0]),
              static_cast<unsigned long>(up_cnt[kL1][0]));
    AEU_LOGCN(cmn, "set_KVLPBC_values", "FW_KVL: u_hist_sum_l1 = %lu, u_hist_cnt_lo_l1 = %lu, u_hist_cnt_up_l1 = %lu \n",
              static_cast<unsigned long>(sum[kL1][1]), static_cast<unsigned long>(lo_cnt[kL1][1]),
              static_cast<unsigned long>(up_cnt[kL1][1]));
    for (int k = 0; k < kHistBins; ++k) {
      for (int l = 0; l < 3; ++l) {
        // Bins are 8 codes apart. For l1 and l4 a limit lies 4 codes outside 8 * k, for l5 it lies
        // 8 codes outside.
        const int32_t lo_step = l == kL5 ? 8 : 4;
        for (int ch = 0; ch < 3; ++ch) {
          run[l][ch] += bin(k, l, ch);
          // Strictly greater, so that a lower percentage of 0 skips leading empty bins and stops
          // at the first one with counts. The flag keeps the first crossing. Bin 5 gives 40 - 4 =
          // 36 for l4 and 40 - 8 = 32 for l5; bin 0 is held to 0.
          if (!lo_set[l][ch] && run[l][ch] > lo_cnt[l][ch]) {
            lo_set[l][ch] = true;
            lo[l][ch] = 8 * k - lo_step > 0 ? 8 * k - lo_step : 0;
          }
          // Greater or equal, so that an upper percentage of 100 is met at the last bin with
          // counts; a strict test would never succeed there. Both limits may be set in the same
          // bin.
          if (!up_set[l][ch] && run[l][ch] >= up_cnt[l][ch]) {
            up_set[l][ch] = true;
            // Bin 20 gives 164 for l1 and l4 but 168 for l5. The last l5 bin would give 256 and is
            // held to 255, while the last bin of the other layers gives 252.
            up[l][ch] = (l == kL5) ? (k == kHistBins - 1 ? 255 : 8 * k + 8) : 8 * k + 4;
          }
        }
      }
    }
    int32_t wl[3][3], wh[3][3];
    for (int l = 0; l < 3; ++l) {
      // Widening works on the percentile limits, not on the measured minimum and maximum, which
      // this mode only logs.
      for (int ch = 0; ch < 3; ++ch) kvllite_pbc_widen(lo[l][ch], up[l][ch], pct_ch[ch], &wl[l][ch], &wh[l][ch]);
      store(t, l, wl[l], wh[l]);
    }
    for (int l = 0; l < 3; ++l) {
      const uint32_t count = buf[kCountWord[l]];
      for (int ch = 0; ch < 3; ++ch) {
        // Used for the log only; a layer that counted no pixels reports an average of 0 instead of
        // dividing by zero.
        const uint32_t avg = count == 0 ? 0u : buf[kSumWord[l] + ch] / count;
        AEU_LOGCN(cmn, "set_KVLPBC_values", "FW_KVL: %c_min_%s/%c_max_%s = %d,%d, %c_avg_%s = %lu\n", kChName[ch],
                  kLayerName[l], kChName[ch], kLayerName[l], static_cast<int>(field(buf[kMinWord[l]], ch)),
                  static_cast<int>(field(buf[kMaxWord[l]], ch)), kChName[ch], kLayerName[l],
                  static_cast<unsigned long>(avg));
      }
    }
    const int32_t* segp[3] = {p.SEGM1_HIST_PCT, p.SEGM2_HIST_PCT, p.SEGM3_HIST_PCT};
    for (int sgi = 0; sgi < 3; ++sgi) {
      const int32_t* q = segp[sgi];
      AEU_LOGCN(cmn, "set_KVLPBC_values", "FW_KVL: SEGM%d_HIST_PCT_LO (y,u,v): %d, %d, %d\n", sgi + 1, q[0], q[2], q[4]);
      AEU_LOGCN(cmn, "set_KVLPBC_values", "FW_KVL: SEGM%d_HIST_PCT_UP (y,u,v): %d, %d, %d\n", sgi + 1, q[1], q[3], q[5]);
    }
    for (int l = 0; l < 3; ++l)
      for (int ch = 0; ch < 3; ++ch)
        AEU_LOGCN(cmn, "set_KVLPBC_values", "FW_KVL: %c_val_lo_%s/%c_val_up_%s = %d,%d, %c_val_lo_%s_d/%c_val_up_%s_d = %d,%d\n",
                  kChName[ch], kLayerName[l], kChName[ch], kLayerName[l], lo[l][ch], up[l][ch], kChName[ch],
                  kLayerName[l], kChName[ch], kLayerName[l], wl[l][ch], wh[l][ch]);
  }
  // Statistics path end, for every range mode.
  copy_pref(state, t);
  // The first two gains follow the tuning on this path, whereas SEGM3 gets the same constant as on
  // the default path.
  t->KVL_SEGM1_GAIN = p.KVL_SEGM1_GAIN;
  t->KVL_SEGM2_GAIN = p.KVL_SEGM2_GAIN;
  t->KVL_SEGM3_GAIN = kGain3;
  for (int f = 0; f < 3; ++f)
    AEU_LOGCN(cmn, "set_KVLPBC_values", "FW_CSKVL f%d: FW_KVL_PREF1_EN/FW_KVL_PREF2_EN/FW_KVL_PREF3_EN = %d, %d, %d \n", f,
              p.FW_KVL_PREF1_EN[f], p.FW_KVL_PREF2_EN[f], p.FW_KVL_PREF3_EN[f]);
  const kvllite_csce20_segm_gain_t* g[3] = {&p.KVL_SEGM1_GAIN, &p.KVL_SEGM2_GAIN, &p.KVL_SEGM3_GAIN};
  for (int i = 0; i < 3; ++i)
    AEU_LOGCN(cmn, "set_KVLPBC_values",
              "FW_CSKVL: KVL_SEGM%d_GAIN_HI/KVL_SEGM%d_GAIN_LO/KVL_SEGM%d_GAIN_SLP/KVL_SEGM%d_GAIN = %d, %d, %d, %d \n",
              i + 1, i + 1, i + 1, i + 1, g[i]->GAIN_HI, g[i]->GAIN_LO, g[i]->GAIN_SLP, g[i]->GAIN);
  log_ranges(cmn, t);
}
