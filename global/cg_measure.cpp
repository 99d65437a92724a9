#include "global/cg_measure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "global/cg_cam_evdiff.h"
#include "global/dwg_log.h"
#include "global/iltm_curve.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"

namespace {

constexpr double kLn2 = 0.6931471805599453;

// Linear position of each GTM bin on the 1024-bin scale, 1024 * (i / 128)^2.2
// to two decimals, the table the linear histogram was tuned with.
constexpr float kGtmsToLinear[129] = {
0.00f, 0.02f, 0.11f, 0.27f, 0.50f, 0.82f, 1.22f, 1.71f,
2.30f, 2.98f, 3.75f, 4.63f, 5.61f, 6.69f, 7.87f, 9.16f,
10.56f, 12.06f, 13.68f, 15.41f, 17.25f, 19.20f, 21.27f, 23.46f,
25.76f, 28.18f, 30.72f, 33.38f, 36.16f, 39.06f, 42.08f, 45.23f,
48.50f, 51.90f, 55.42f, 59.07f, 62.85f, 66.75f, 70.79f, 74.95f,
79.24f, 83.67f, 88.22f, 92.91f, 97.73f, 102.68f, 107.77f, 112.99f,
118.35f, 123.84f, 129.47f, 135.24f, 141.14f, 147.18f, 153.36f, 159.67f,
166.13f, 172.73f, 179.46f, 186.34f, 193.36f, 200.52f, 207.83f, 215.27f,
222.86f, 230.59f, 238.47f, 246.49f, 254.66f, 262.97f, 271.43f, 280.03f,
288.78f, 297.68f, 306.72f, 315.92f, 325.26f, 334.75f, 344.39f, 354.17f,
364.11f, 374.20f, 384.44f, 394.83f, 405.37f, 416.06f, 426.91f, 437.91f,
449.06f, 460.36f, 471.81f, 483.42f, 495.19f, 507.11f, 519.18f, 531.41f,
543.79f, 556.33f, 569.03f, 581.88f, 594.89f, 608.06f, 621.38f, 634.86f,
648.50f, 662.30f, 676.26f, 690.37f, 704.64f, 719.08f, 733.67f, 748.43f,
763.34f, 778.41f, 793.65f, 809.05f, 824.60f, 840.32f, 856.21f, 872.25f,
888.46f, 904.83f, 921.36f, 938.06f, 954.92f, 971.94f, 989.13f, 1006.48f,
1024.00f};

// Where each GTM bin's count lands on the fine scale: the two bins about its
// linear position and their shares (1 - f) and f, the fraction f = t -
// floor(t) formed as at run time. Positions are non-negative, so the floor is
// the truncation.
struct gtms_split_t {
  int32_t b0[KVLLITE_HIST_BINS];
  int32_t b1[KVLLITE_HIST_BINS];
  float w0[KVLLITE_HIST_BINS];
  float w1[KVLLITE_HIST_BINS];
};

constexpr gtms_split_t make_gtms_split() {
  gtms_split_t g{};
  for (int32_t i = 0; i < KVLLITE_HIST_BINS; ++i) {
    const float t = kGtmsToLinear[i];
    const float b = static_cast<float>(static_cast<int32_t>(t));
    const float f = t - b;
    int32_t b0 = static_cast<int32_t>(b);
    int32_t b1 = b0 + 1;
    b0 = b0 < 0 ? 0 : (b0 > KVLLITE_CG_FINE_BINS - 1 ? KVLLITE_CG_FINE_BINS - 1 : b0);
    b1 = b1 < 0 ? 0 : (b1 > KVLLITE_CG_FINE_BINS - 1 ? KVLLITE_CG_FINE_BINS - 1 : b1);
    g.b0[i] = b0;
    g.b1[i] = b1;
    g.w0[i] = 1.0f - f;
    g.w1[i] = f;
  }
  return g;
}

constexpr gtms_split_t kGtmsSplit = make_gtms_split();

int32_t sat_i32(int64_t v) { return kvllite_sat_i32(v); }

// log2(num / den) * 1000, the ratio in single precision.
int32_t log2_ratio_x1000(int32_t num, int32_t den) {
  const float r = static_cast<float>(num) / static_cast<float>(den);
  return kvllite_sat_f2i(std::log(static_cast<double>(r)) / kLn2 * 1000.0);
}

}  // namespace

int32_t hist_gtms(const uint32_t hist[129]) {
  int64_t sum = 0;
  int64_t total = 0;
  for (int32_t i = 0; i < KVLLITE_HIST_BINS; ++i) {
    sum += static_cast<int64_t>(hist[i]) * i;
    total += hist[i];
  }
  if (total == 0) return 0;
  return sat_i32(kvllite_div_half_away(sum, total));
}

void cg_input_gtms(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const uint32_t hist[129]) {
  int64_t cum = 0;
  for (int32_t i = 0; i < KVLLITE_HIST_BINS; ++i) {
    cum += hist[i];
    st->gtms_hist_cum[i] = sat_i32(cum);
    st->gtms_hist_weighted[i] = sat_i32(static_cast<int64_t>(hist[i]) * i);
  }
  st->avg_brightness = hist_gtms(hist);
  AEU_LOGC(cmn, "[hist_algo] avg_birghtness = %d\n", st->avg_brightness);
  AEU_LOGC(cmn, "mapping GTMS to KVLSO\n");
  std::memset(st->hist_from_kvlso_float, 0, sizeof(st->hist_from_kvlso_float));
  float* fine = st->hist_from_kvlso_float;
  for (int32_t i = 0; i < KVLLITE_HIST_BINS; ++i) {
    const float h = static_cast<float>(hist[i]);
    fine[kGtmsSplit.b0[i]] += h * kGtmsSplit.w0[i];
    fine[kGtmsSplit.b1[i]] += h * kGtmsSplit.w1[i];
  }
  AEU_LOGC(cmn, "CG input is gtms\n");
}

void cg_input_slm(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const kvllite_cg_slm_in_t& slm) {
  if (slm.wd == 0 || slm.ht == 0) {
    AEU_LOGC(cmn, "[error] (slm_wd,slm_ht): (%d, %d)\n", static_cast<int32_t>(slm.wd), static_cast<int32_t>(slm.ht));
  } else {
    AEU_LOGC(cmn, "(slm_wd,slm_ht): (%d, %d)\n", static_cast<int32_t>(slm.wd), static_cast<int32_t>(slm.ht));
  }
  float hist[KVLLITE_CG_FINE_BINS] = {};
  hist_accumulate(cmn, slm.map, static_cast<int32_t>(slm.wd), static_cast<int32_t>(slm.ht), slm.img_w, slm.img_h,
                  slm.x0, slm.x1, slm.y0, slm.y1, hist);
  std::memcpy(st->hist_from_kvlso_float, hist, sizeof(hist));
  float cum = 0.0f;
  for (int32_t i = 0; i < KVLLITE_CG_FINE_BINS; ++i) {
    cum += hist[i];
    st->slm_hist_cum[i] = cum;
    st->slm_hist_weighted[i] = hist[i] * static_cast<float>(i);
  }
  AEU_LOGC(cmn, "CG input is cropped slm\n");
}

namespace {

// Running maximum of the small-map cumulative counts: the first bin whose
// count passes a band limit is the first whose running maximum does, found
// by bisection instead of a scan from bin 0. A NaN count never passes a
// limit, in the scan or in the maximum.
struct cum_max_t {
  float v[KVLLITE_CG_FINE_BINS];
};

void build_cum_max(const kvllite_cg_state_t* st, cum_max_t* m) {
  float run = -INFINITY;
  for (int32_t i = 0; i < KVLLITE_CG_FINE_BINS; ++i) {
    const float c = st->slm_hist_cum[i];
    if (c > run) run = c;
    m->v[i] = run;
  }
}

// The first bin of a running maximum above limit (the bin count when none
// is): the maximum never falls, so the bins above limit are a tail.
template <typename T, size_t N>
int32_t first_above(const T (&v)[N], T limit) {
  return static_cast<int32_t>(std::upper_bound(v, v + N, limit) - v);
}

// The running maximum of the GTM cumulative counts, in 64 bits as the scan compares
// them, with the sums of the weighted counts before each bin: the scan's
// integer sum over the bins inside a band is their difference.
struct gtms_cum_max_t {
  int64_t v[KVLLITE_HIST_BINS];
  int64_t wsum[KVLLITE_HIST_BINS + 1];
};

void build_gtms_cum_max(const kvllite_cg_state_t* st, gtms_cum_max_t* m) {
  int64_t run = st->gtms_hist_cum[0];
  int64_t w = 0;
  for (int32_t i = 0; i < KVLLITE_HIST_BINS; ++i) {
    const int64_t c = st->gtms_hist_cum[i];
    if (c > run) run = c;
    m->v[i] = run;
    m->wsum[i] = w;
    w += st->gtms_hist_weighted[i];
  }
  m->wsum[KVLLITE_HIST_BINS] = w;
}

int32_t range_level(int32_t mode, const kvllite_cg_state_t* st, int32_t lo, int32_t hi, const cum_max_t* cmax,
                    const gtms_cum_max_t* gmax);

}  // namespace

int32_t dwg_hist_range_level(int32_t mode, const kvllite_cg_state_t* st, int32_t lo, int32_t hi) {
  return range_level(mode, st, lo, hi, nullptr, nullptr);
}

namespace {

int32_t range_level(int32_t mode, const kvllite_cg_state_t* st, int32_t lo, int32_t hi, const cum_max_t* cmax,
                    const gtms_cum_max_t* gmax) {
  int32_t level = 0;
  if (mode == KVLLITE_CG_INPUT_SLM) {
    const float total = st->slm_hist_cum[KVLLITE_CG_FINE_BINS - 1];
    // Counts are non-negative: a negative band limit clamps the count at 0.
    const int64_t nlo_i = kvllite_sat_f2i(total * static_cast<float>(lo) / 1024.0f);
    const int64_t nhi_i = kvllite_sat_f2i(total * static_cast<float>(hi) / 1024.0f);
    const float nlo = static_cast<float>(nlo_i < 0 ? 0 : nlo_i);
    const float nhi = static_cast<float>(nhi_i < 0 ? 0 : nhi_i);
    float acc = 0.0f;
    bool open = false;
    // Bins below the first count past either limit change nothing.
    const int32_t start = cmax == nullptr ? 0 : first_above(cmax->v, std::min(nlo, nhi));
    for (int32_t i = start; i < KVLLITE_CG_FINE_BINS; ++i) {
      const float c = st->slm_hist_cum[i];
      const float fi = static_cast<float>(i);
      if (c > nhi) {
        if (open) {
          acc += st->slm_hist_weighted[i] - (c - nhi) * fi;
        } else {
          acc = fi * (nhi - nlo);
        }
        break;
      }
      if (!open) {
        if (c > nlo) {
          open = true;
          acc += (c - nlo) * fi;
        }
      } else {
        acc += st->slm_hist_weighted[i];
      }
    }
    level = (nhi == nlo) ? 0 : kvllite_sat_f2i(acc * 4.0f / (nhi - nlo));
  } else {
    const int64_t total = st->gtms_hist_cum[KVLLITE_HIST_LAST_BIN];
    const int64_t nlo = (total * lo) >> 10;
    const int64_t nhi = (total * hi) >> 10;
    int64_t acc = 0;
    bool open = false;
    // The scan opens at the first count past nlo and stops at the first past
    // nhi: with both bins found by bisection, the sum between them is a
    // difference of the prefix sums.
    const int32_t start = gmax == nullptr ? 0 : KVLLITE_HIST_BINS;
    if (gmax != nullptr) {
      const int32_t ilo = first_above(gmax->v, nlo);
      const int32_t ihi = first_above(gmax->v, nhi);
      if (ihi < KVLLITE_HIST_BINS && ihi <= ilo) {
        acc = static_cast<int64_t>(ihi) * (nhi - nlo);
      } else if (ilo < KVLLITE_HIST_BINS) {
        acc = (st->gtms_hist_cum[ilo] - nlo) * ilo;
        acc += gmax->wsum[ihi] - gmax->wsum[ilo + 1];
        if (ihi < KVLLITE_HIST_BINS) acc += st->gtms_hist_weighted[ihi] - (st->gtms_hist_cum[ihi] - nhi) * ihi;
      }
    }
    for (int32_t i = start; i < KVLLITE_HIST_BINS; ++i) {
      const int64_t c = st->gtms_hist_cum[i];
      if (c > nhi) {
        if (open) {
          acc += st->gtms_hist_weighted[i] - (c - nhi) * i;
        } else {
          acc = static_cast<int64_t>(i) * (nhi - nlo);
        }
        break;
      }
      if (!open) {
        if (c > nlo) {
          open = true;
          acc += (c - nlo) * i;
        }
      } else {
        acc += st->gtms_hist_weighted[i];
      }
    }
    uint64_t g = 0;
    if (nhi != nlo) g = static_cast<uint64_t>(acc * 32) / static_cast<uint64_t>(nhi - nlo);
    level = kvllite_linear_of(static_cast<double>(g));
  }
  level = lut24_interp(st->iltm_curve_x, st->iltm_curve_y, level);
  return level < 1 ? 1 : level;
}

}  // namespace

int32_t cal_stt(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm, int32_t mode) {
  cum_max_t cmax_buf;
  gtms_cum_max_t gmax_buf;
  const cum_max_t* cmax = nullptr;
  const gtms_cum_max_t* gmax = nullptr;
  if (mode == KVLLITE_CG_INPUT_SLM) {
    build_cum_max(st, &cmax_buf);
    cmax = &cmax_buf;
  } else {
    build_gtms_cum_max(st, &gmax_buf);
    gmax = &gmax_buf;
  }
  const auto level_of = [cmax, gmax](int32_t m, const kvllite_cg_state_t* s, int32_t lo, int32_t hi) {
    return range_level(m, s, lo, hi, cmax, gmax);
  };
  st->avgy_dark = level_of(mode, st, aitm[11], aitm[12]);
  st->avgy_mid = level_of(mode, st, aitm[9], aitm[10]);
  st->avgy_bright = level_of(mode, st, aitm[13], aitm[14]);
  st->avgy_stt = level_of(mode, st, aitm[15], aitm[16]);
  st->avgy_dr_high = level_of(mode, st, aitm[17], aitm[18]);
  st->avgy_dr_low = level_of(mode, st, aitm[19], aitm[20]);
  st->avg_brightness = level_of(mode, st, 0, KVLLITE_CG_BAND_FULL);
  int32_t dark = level_of(mode, st, 102, 205);
  dark = dark < 1 ? 1 : (dark > KVLLITE_CODE_MAX ? KVLLITE_CODE_MAX : dark);
  const int32_t bright = level_of(mode, st, 921, 1024);
  const int32_t idx = log2_ratio_x1000(bright, dark);
  AEU_LOGC(cmn, "lfctrs_dr_idx_avgy_dark: %d, lfctrs_dr_idx_avgy_bright: %d, lfctrs_dr_idx: %d\n", dark, bright, idx);
  AEU_LOGC(cmn, "(after iltm) avg_brightness: %d\n", st->avg_brightness);
  AEU_LOGC(cmn, "avgy_dark: %d, avgy_mid: %d, avgy_bright: %d\n", st->avgy_dark, st->avgy_mid, st->avgy_bright);
  AEU_LOGC(cmn, "avgy_stt(%d~%d): %d, avgy_dr_high: %d, avgy_dr_low: %d\n", aitm[15], aitm[16], st->avgy_stt,
           st->avgy_dr_high, st->avgy_dr_low);
  return idx;
}

int32_t get_high_bit_linear_X_from_low_bit_gamma_Y(int32_t gamma_word) {
  const int32_t g = gamma_word == 0 ? KVLLITE_CG_TARGET_GMA_DEFAULT : gamma_word;
  return kvllite_linear_of(static_cast<double>(g));
}

namespace {

// Interval of an ascending axis of n points holding q (already limited to
// the axis); a one-point axis has no interval and uses its single entry.
int32_t axis_index(const int32_t* ax, int32_t n, int32_t v, int32_t q) {
  if (n < 2 || v <= ax[0]) return 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (ax[i] <= q && q <= ax[i + 1]) return i;
  }
  return n - 2;
}

// Weights (lower, upper) of q in [a0, a1]; a zero-width interval weights its
// lower entry 1.
void axis_weights(int32_t a0, int32_t a1, int32_t q, float* w_lo, float* w_hi) {
  if (a1 == a0) {
    *w_lo = 1.0f;
    *w_hi = 0.0f;
    return;
  }
  const float d = static_cast<float>(a1) - static_cast<float>(a0);
  *w_lo = (static_cast<float>(a1) - static_cast<float>(q)) / d;
  *w_hi = (static_cast<float>(q) - static_cast<float>(a0)) / d;
}

int32_t clamp_axis(const int32_t* ax, int32_t n, int32_t v) {
  int32_t q = v > ax[n - 1] ? ax[n - 1] : v;
  return q < ax[0] ? ax[0] : q;
}

}  // namespace

void get_target(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm,
                const kvllite_cg_target_in_t& in) {
  st->bv = sat_i32(static_cast<int64_t>(in.lv) * 100 - 5000);
  int32_t low = st->avgy_dr_low;
  low = low < 1 ? 1 : (low > KVLLITE_CODE_MAX ? KVLLITE_CODE_MAX : low);
  st->dr = log2_ratio_x1000(st->avgy_dr_high, low);

  int32_t stt = st->avgy_stt;
  if (in.kelo_nice_en != 0) {
    AEU_LOGC(cmn, "kelo_nice_en: %d\n", in.kelo_nice_en);
    stt = in.anchor_mid_linear;
    AEU_LOGC(cmn, "adopt anchor_mid_linear = %d as stt\n", stt);
  }

  int32_t nx = aitm[KVLLITE_AITM_DR_NUM] == 0 ? 8 : aitm[KVLLITE_AITM_DR_NUM];
  int32_t ny = aitm[KVLLITE_AITM_BV_NUM] == 0 ? 8 : aitm[KVLLITE_AITM_BV_NUM];
  nx = nx < 1 ? 1 : (nx > 8 ? 8 : nx);
  ny = ny < 1 ? 1 : (ny > 8 ? 8 : ny);
  const int32_t* X = aitm + KVLLITE_AITM_DR_AXIS;
  const int32_t* Y = aitm + KVLLITE_AITM_BV_AXIS;
  const int32_t* G = aitm + KVLLITE_AITM_TARGET_TBL;
  const int32_t xq = clamp_axis(X, nx, st->dr);
  const int32_t yq = clamp_axis(Y, ny, st->bv);
  const int32_t i = axis_index(X, nx, st->dr, xq);
  const int32_t j = axis_index(Y, ny, st->bv, yq);
  AEU_LOGS("x_index: %d, y_index: %d\n", i, j);
  const int32_t i1 = nx < 2 ? i : i + 1;
  const int32_t j1 = ny < 2 ? j : j + 1;
  float wx0 = 1.0f, wx1 = 0.0f, wy0 = 1.0f, wy1 = 0.0f;
  axis_weights(X[i], X[i1], xq, &wx0, &wx1);
  axis_weights(Y[j], Y[j1], yq, &wy0, &wy1);
  const float r0 = static_cast<float>(G[8 * j + i]) * wx0 + static_cast<float>(G[8 * j + i1]) * wx1;
  const float r1 = static_cast<float>(G[8 * j1 + i]) * wx0 + static_cast<float>(G[8 * j1 + i1]) * wx1;
  st->target_lut = kvllite_sat_f2i(r0 * wy0 + r1 * wy1);
  if (st->target_lut == 0) {
    AEU_LOGC(cmn, "[Error] target = 0, set default value 1228\n");
    st->target_lut = KVLLITE_CG_TARGET_LUT_DEFAULT;
  }
  AEU_LOGC(cmn, "bv: %d, dr: %d, target_lut: %d\n", st->bv, st->dr, st->target_lut);

  const int32_t L = get_high_bit_linear_X_from_low_bit_gamma_Y(aitm[KVLLITE_AITM_TARGET_GMA]);
  st->target_raw = sat_i32(static_cast<int64_t>(stt) * L / st->target_lut);
  if (aitm[KVLLITE_AITM_NO_TARGET_CLAMP] == 0) {
    AEU_LOGC(cmn, "keep CG target clamp 4095\n");
    st->target = st->target_raw < 1 ? 1 : (st->target_raw > KVLLITE_CODE_MAX ? KVLLITE_CODE_MAX : st->target_raw);
  } else {
    AEU_LOGC(cmn, "remvoe CG target clamp 4095\n");
    st->target = st->target_raw;
  }
  if (in.is_bypass_ltm != 0 || aitm[KVLLITE_AITM_OFF] != 0) st->target = KVLLITE_CODE_MAX;
}
