/*
 * Runs the spatial filter stage on one frame's block curves. The calc entry decides between
 * leaving the output alone, copying the blended curves through, and the full filter. The full
 * filter first turns the block histograms into CDFs in the state, then may build an anchor curve
 * in the shared helper, and last hands both to SPFCORE. That order matters: the picker weighs
 * blocks by their fresh CDFs, and the blend joins the dark and bright curves the picker has just
 * stored.
 */
#include "local/local_spf.h"

#include <algorithm>
#include <cstring>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "global/aitone_global.h"
#include "local/local_log.h"
#include "local/local_math.h"
#include "local/local_tuning.h"
#include "local/record_words.h"
#include "local/spf_core.h"
#include "local/spf_lanes.h"
#include "platform/curve_gen.h"
#include "platform/curve_print.h"
#include "platform/histogram.h"
#include "platform/interp.h"
#include "platform/log.h"

namespace {

constexpr int32_t kRatioFull = 4096;
// Below half of 4096, so a block can count on both sides: a dark share of 2000 leaves 2096 bright
// and both pass. A share too low for the dark side leaves at least 2496 bright, so no block drops
// out of both.
constexpr int32_t kPickThreshold = 1600;
constexpr int32_t kBlendRatioDefault = 768;
constexpr int32_t kBezierPts = 31;

int32_t rsv(const kvllite_cmn_t* cmn, int32_t n, int32_t k) { return bceint_rsv(cmn, n, k); }

// Any one source is enough to bypass the filter. The first flow word counts when non-zero, the
// others only when exactly 1.
bool spf_global_request(const kvllite_cmn_t* cmn, const uint32_t* fw) {
  const kvllite_local_tuning_view t(cmn);
  const int32_t cfg5 = prop_info(cmn)->curve_global_mode;
  return fw[KVL_FLOW_W_GLOBAL_ONLY] != 0u || t.word(KVL_LW_GLOBAL_ONLY) == 1 || cfg5 == 1 ||
         cmn->sim_use_hint[KVL_SIM_GLB_ONLY] == 1u || fw[KVL_FLOW_W_P2_GLB_ONLY] == 1u;
}

// The normalised CDF of one block histogram (hist_cdf_normalized to the
// 12-bit code range) in lanes, when every count is below 2^25: the running
// sums then fit 32 bits, cum * 4095 + total / 2 is an exact double, and the
// truncated double quotient is the integer one. Returns false (nothing
// written) for larger counts.
// Totals below this take the quotients in single precision.
constexpr int32_t kFloatTotal = 4096;

// N must be one more than a multiple of four (17 or 33 here): the lanes cover the first N - 1
// points and the last one is handled apart.
template <int32_t N>
bool cdf_lanes(const int32_t* hist, int32_t* out) {
  using namespace spf_lanes;
  // The running sums wrap (unsigned) until the bound is checked.
  using v4u = kvl_v4u;
  constexpr int32_t kVec = N / 4;
  const v4u zero = {0, 0, 0, 0};
  v4i cum[kVec];
  v4u acc = zero;
  v4u carry = zero;
#pragma GCC unroll 8
  for (int32_t i = 0; i < kVec; ++i) {
    v4u v = reinterpret_cast<v4u>(kvl_load4(hist + 4 * i));
    // The OR of the counts has a bit at 25 or above exactly when some count has one, so a single
    // test after the loop covers the lanes.
    acc |= v;
    // Prefix sum inside the vector: counts 1, 2, 3, 4 become 1, 3, 5, 7 after this shift by one
    // lane and 1, 3, 6, 10 after the shift by two. The carry then adds the sum of the earlier
    // groups.
    v += __builtin_shufflevector(zero, v, 0, 4, 5, 6);
    v += __builtin_shufflevector(zero, v, 0, 1, 4, 5);
    v += carry;
    cum[i] = reinterpret_cast<v4i>(v);
    carry = __builtin_shufflevector(v, v, 3, 3, 3, 3);
  }
  const int32_t last = hist[N - 1];
  // A negative last count shifts to -1 and is refused too. Past this test the total is at most 33
  // * 2^25, about 1.1e9, so the signed sum below cannot overflow.
  if (!all_below_pow2(reinterpret_cast<v4i>(acc), 25) || (last >> 25) != 0) return false;
  const int32_t total = static_cast<int32_t>(carry[0]) + last;
  // An empty histogram gives a CDF of zeros, its last point included, and never reaches the
  // divisions.
  if (total == 0) {
    for (int32_t i = 0; i < N; ++i) out[i] = 0;
    return true;
  }
  if (total < kFloatTotal) {
    // Single precision: cum * 4095 + total / 2 stays below 2^24 (exact), the
    // quotient below 2^12 (half an ulp at most 2^-13), and a quotient that
    // is not whole lies at least 1 / total > 2^-12 below the next integer,
    // so the rounded quotient truncates to the integer one.
    typedef float v4f __attribute__((vector_size(16)));
    const float tf = static_cast<float>(total);
    const v4f tv = {tf, tf, tf, tf};
    // Half the total makes the truncating division round to nearest: a sum of 3 out of 10 gives
    // (12285 + 5) / 10 = 1229.
    const v4i scale = kvl_splat4(KVLLITE_CODE_MAX), h = kvl_splat4(total / 2);
#pragma GCC unroll 8
    for (int32_t i = 0; i < kVec; ++i)
      kvl_store4(out + 4 * i,
            __builtin_convertvector(__builtin_convertvector(mul_small(cum[i], scale) + h, v4f) / tv, v4i));
    out[N - 1] = KVLLITE_CODE_MAX;
    return true;
  }
  typedef double v4d __attribute__((vector_size(32)));
  const double td = total;
  // Halved as an integer before the conversion, to match the integer formula: a total of 5001 adds
  // 2500, not 2500.5.
  const double half = total / 2;
  const v4d scale = {4095.0, 4095.0, 4095.0, 4095.0};
  const v4d h = {half, half, half, half};
  const v4d t = {td, td, td, td};
#pragma GCC unroll 8
  for (int32_t i = 0; i < kVec; ++i)
    kvl_store4(out + 4 * i, __builtin_convertvector((__builtin_convertvector(cum[i], v4d) * scale + h) / t, v4i));
  // The last point's sum is the total: (total * 4095 + total / 2) / total.
  out[N - 1] = KVLLITE_CODE_MAX;
  return true;
}

// When the lanes refuse a histogram nothing has been written, so the general routine starts from
// the untouched counts.
void spf_block_cdf(const int32_t* hist, int32_t* out, int32_t n) {
  if (n == KVLLITE_BCE_PTS_17 && cdf_lanes<KVLLITE_BCE_PTS_17>(hist, out)) return;
  if (n == KVLLITE_BCE_PTS_33 && cdf_lanes<KVLLITE_BCE_PTS_33>(hist, out)) return;
  hist_cdf_normalized(reinterpret_cast<const uint32_t*>(hist), out, n, KVLLITE_CODE_MAX);
}

}  // namespace

// Builds each anchor as a mean of the blended block curves weighted by the block's share. Weights
// 2000 and 4000 on values 100 and 400 give 1800000 / 6000 = 300. The block CDFs in the state must
// already belong to this frame.
void anchor_curves_picker(const kvllite_cmn_t* cmn, kvllite_local_spf_state_t* st, const kvllite_local_spf_in_t* in) {
  kvllite_spf_helper_t* h = &st->helper;
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(in->stat);
  const int32_t n = std::clamp(g.bins, 0, KVLLITE_BCE_PTS_MAX);
  const int32_t level = in->aitone != nullptr ? in->aitone->tp_g1 : 0;
  int64_t dark[KVLLITE_BCE_PTS_MAX] = {};
  int64_t bright[KVLLITE_BCE_PTS_MAX] = {};
  int64_t dsum = 0;
  int64_t bsum = 0;
  for (int32_t y = 0; y < g.gy; ++y) {
    for (int32_t x = 0; x < g.gx; ++x) {
      // A block with an empty histogram has a CDF of zeros, so its dark share is 0 and it weighs
      // in as fully bright.
      const int32_t dr = lut_interp_int_guess(g.axis, st->spf_cdf.curve[y][x], level, n, std::clamp(g.shift, 0, 12));
      const int32_t br = kRatioFull - dr;
      KVL_LOGC(cmn, "[%d, %d] dark_ratio:%d(sum:%d), bright_ratio:%d(sum:%d)\n", y, x, dr, kvllite_sat_i32(dsum), br,
               kvllite_sat_i32(bsum));
      const int32_t* c = in->blend_out->curve[y][x];
      if (dr > kPickThreshold) {
        for (int32_t k = 0; k < n; ++k) dark[k] += int64_t{c[k]} * dr;
        dsum += dr;
      }
      if (br > kPickThreshold) {
        for (int32_t k = 0; k < n; ++k) bright[k] += int64_t{c[k]} * br;
        bsum += br;
      }
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    h->dark_curve[k] = lcl_rnd(dark[k], dsum);
    h->bright_curve[k] = lcl_rnd(bright[k], bsum);
  }
  // Saturated only for storage; the divisions above use the full 64-bit sums.
  h->dark_sum = kvllite_sat_i32(dsum);
  h->bright_sum = kvllite_sat_i32(bsum);
}

// Needs both curves from the picker. It joins them at x0, pulls the dark part to a common target
// there, then overwrites the first points after the seam with a smooth transition into the bright
// curve.
void anchor_curve_blend(const kvllite_cmn_t* cmn, kvllite_local_spf_state_t* st, const kvllite_local_spf_in_t* in) {
  kvllite_spf_helper_t* h = &st->helper;
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(in->stat);
  // At least 1, unlike in the picker, because the clamp to n - 1 below needs an upper bound that
  // is not negative.
  const int32_t n = std::clamp(g.bins, 1, KVLLITE_BCE_PTS_MAX);
  const int32_t shift = std::clamp(g.shift, 0, 12);
  const int32_t* x = g.axis;
  const int32_t knee = kvllite_words(in->metering)[KVL_MET_W_KNEE_VAL];
  // The turning point comes from a float record that a dump may restore with
  // any value.
  const float xf = in->aitone != nullptr ? in->aitone->glb_curve_mid : 0.0f;
  const int32_t x0 = std::clamp(kvllite_sat_f2i(static_cast<double>(xf)), 0, KVLLITE_CODE_MAX);
  // Index of the grid cell holding x0: with a shift of 8, x0 = 1000 gives 3.
  const int32_t i0 = std::clamp(x0 >> shift, 0, n - 1);
  for (int32_t k = 0; k < n; ++k) h->blend_curve[k] = k <= i0 ? h->dark_curve[k] : h->bright_curve[k];
  const int32_t dark_tgt = lut_interp_int_guess(x, h->dark_curve, x0, n, shift);
  const int32_t bright_tgt = lut_interp_int_guess(x, h->bright_curve, x0, n, shift);
  const int32_t raw = rsv(cmn, 43, 18);
  // A tuning value of 0 or less means the default, so a ratio of 0 cannot be requested.
  h->blend_ratio = raw < 1 ? kBlendRatioDefault : raw;
  // The ratio is the dark weight out of 1024. With 768, a dark target of 1000 and a bright one of
  // 2000 give 1280512 / 1024 = 1250.
  const int32_t blend_tgt = kvllite_sat_i32(
      ((1024 - int64_t{h->blend_ratio}) * bright_tgt + int64_t{h->blend_ratio} * dark_tgt + 512) / 1024);
  KVL_LOGC(cmn, "dark_g1face_tgt:%d, bright_g1face_tgt%d, blend_g1face_tgt:%d, blend_ratio = %d/%d\n", dark_tgt,
           bright_tgt, blend_tgt, h->blend_ratio, raw);
  // The dark part reaches dark_tgt at x0 but the transition starts at blend_tgt, so the stretch
  // takes both values to close that gap.
  curve_segment_stretch_q12(h->blend_curve, 0, x0, 0, 0, i0, dark_tgt, blend_tgt, n, KVLLITE_CODE_MAX);
  // Ordering the bounds keeps the clamps valid for a knee below 1 as well.
  const int32_t lo = std::min(knee, 1);
  const int32_t hi = std::max(knee, 1);
  // Curve and axis are swapped here for an inverse lookup: the input at which the bright curve
  // reaches blend_tgt.
  const int32_t X1 = std::clamp(lut_interp_int(h->bright_curve, x, blend_tgt, n), lo, hi);
  const int32_t Y1 = blend_tgt;
  const int32_t X2 = kvllite_sat_i32(int64_t{X1} + g.step);
  const int32_t Y2 = std::clamp(lut_interp_int_guess(x, h->bright_curve, X2, n, shift), lo, hi);
  KVL_LOGC(cmn, "(x0, y0) = (%d, %d), (x1, y1) = (%d, %d), (x2, y2) = (%d, %d)\n", x0, blend_tgt, X1, Y1, X2, Y2);
  int32_t bx[kBezierPts];
  int32_t by[kBezierPts];
  const float px[3] = {static_cast<float>(x0), static_cast<float>(X1), static_cast<float>(X2)};
  const float py[3] = {static_cast<float>(blend_tgt), static_cast<float>(Y1), static_cast<float>(Y2)};
  for (int32_t j = 0; j < kBezierPts; ++j) {
    // The divisor is kBezierPts - 1, so t runs from 0 to 1 inclusive; change the two together.
    const float t = static_cast<float>(j) / 30.0f;
    auto one = [&](const float* p) {
      // At t = 0 the result is p[0], at t = 1 it is p[2], and halfway p[1] weighs 2/3: points 0,
      // 600, 600 give q0 = 400, q1 = 600 and 500. With t in 0 to 1 neither divisor can be 0.
      const int32_t q0 = kvllite_sat_f2i(static_cast<double>((p[0] * (1 - t) + p[1] * t + p[1] * t) / (1 + t)));
      const int32_t q1 =
          kvllite_sat_f2i(static_cast<double>((p[2] * t + p[1] * (1 - t) + p[1] * (1 - t)) / (2 - t)));
      return kvllite_sat_f2i(static_cast<double>(static_cast<float>(q0) * (1 - t) + static_cast<float>(q1) * t));
    };
    bx[j] = one(px);
    by[j] = one(py);
  }
  // Only grid points after i0 up to the cell of X2 are replaced: i0 = 3, shift 8 and X2 = 2000
  // give 7 - 3 = 4 points. The clamp yields none when X2 lies left of the seam and keeps the write
  // inside n points.
  const int32_t cnt = std::clamp((X2 >> shift) - i0, 0, n - 1 - i0);
  curve_resample_linear(bx, by, kBezierPts, x + i0 + 1, h->blend_curve + i0 + 1, cnt);
}

void local_spf_action_normal(kvllite_cmn_t* cmn, kvllite_local_spf_state_t* st, const kvllite_local_spf_in_t* in,
                             kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow) {
  const kvllite_local_tuning_view t(cmn);
  KVL_LOGC(cmn, "SPF2.0 enable check: rsvLut30[13] = %d \n", rsv(cmn, 30, 13));
  KVL_MUST_LOGC(cmn, "KVL_MUST_LOG[spf]: %d\n", rsv(cmn, 30, 13));
  const int32_t is_bce_bg = kvllite_words(in->cae)[KVL_CAE_W_IS_BCE_BG];
  // This path returns before the state is touched, so the helper and the CDFs keep what the last
  // full run left.
  if (is_bce_bg != 0 && t.word(KVL_LW_BG_APL_MAP) == 0) {
    // 0 copies the curves unfiltered; other values are passed on less one, so 1 selects filter
    // mode 0.
    const int32_t m = t.rsv1(6);
    KVL_LOGC(cmn, "BG SPFPostMode: %d\n", m);
    if (m == 0) {
      spf_lanes::copy_words(&(*out)->curve[0][0][0], &in->blend_out->curve[0][0][0],
                            sizeof(kvllite_bce_blk_curves_t) / sizeof(int32_t));
    } else {
      spf_post_mode_filter(in->stat, in->blend_out, *out, m - 1);
    }
    return;
  }
  kvllite_spf_helper_t* h = &st->helper;
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(in->stat);
  const int32_t n = std::clamp(g.bins, 0, KVLLITE_BCE_PTS_MAX);
  // The picker and the blend are both optional, so without this reset SPFCORE could be handed
  // anchor data from an earlier frame.
  h->dark_sum = h->bright_sum = h->blend_ratio = 0;
  std::memset(h->dark_curve, 0, sizeof(int32_t) * static_cast<size_t>(n));
  std::memset(h->bright_curve, 0, sizeof(int32_t) * static_cast<size_t>(n));
  std::memset(h->blend_curve, 0, sizeof(int32_t) * static_cast<size_t>(n));
  spfHelperInit(cmn, h, in->stat);
  // Must finish before the picker, which interpolates in these CDFs.
  for (int32_t y = 0; y < g.gy; ++y)
    for (int32_t x = 0; x < g.gx; ++x)
      spf_block_cdf(in->normal_out->local_hist[y][x], st->spf_cdf.curve[y][x], n);
  if (rsv(cmn, 43, 17) != 0) {
    anchor_curves_picker(cmn, st, in);
    // A zero last point marks an anchor curve as unusable, and the blend is skipped with
    // blend_curve left at zero. The test of n guards the index n - 1.
    if (n > 0 && h->dark_curve[n - 1] != 0 && h->bright_curve[n - 1] != 0) anchor_curve_blend(cmn, st, in);
  }
  SPFCORE(cmn, st, in, out, flow);
}

void kvllite_init_local_spf(kvllite_cmn_t*, kvllite_local_spf_state_t*, const kvllite_local_spf_in_t*,
                            kvllite_bce_blk_curves_t* const*, const kvllite_flow_info_t*) {}

// Acts only on flow values 1 and 2 with 17 or 33 bins; otherwise *out keeps the caller's contents,
// which the log below still prints.
void kvllite_calc_local_spf(kvllite_cmn_t* cmn, kvllite_local_spf_state_t* state, const kvllite_local_spf_in_t* in,
                            kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  const uint32_t* fw = reinterpret_cast<const uint32_t*>(flow);
  const int32_t is_bce_bg = kvllite_words(in->cae)[KVL_CAE_W_IS_BCE_BG];
  KVL_LOGC(cmn, "is_bce_bg %d\n", is_bce_bg);
  const uint32_t fe = fw[KVL_FLOW_W_ENUM];
  if (fe == 1u || fe == 2u) {
    const kvllite_bce_grid_t g = kvllite_bce_grid_read(in->stat);
    if (g.bins != KVLLITE_BCE_PTS_17 && g.bins != KVLLITE_BCE_PTS_33) {
      KVL_LOGC(cmn, "bins %d unsupported by the spatial filter\n", g.bins);
    } else if (spf_global_request(cmn, fw)) {
      // Copies the whole record, including blocks and points outside the current grid.
      spf_lanes::copy_words(&(*out)->curve[0][0][0], &in->blend_out->curve[0][0][0],
                            sizeof(kvllite_bce_blk_curves_t) / sizeof(int32_t));
    } else {
      local_spf_action_normal(cmn, state, in, out, flow);
    }
  }
  if (kvllite_log_on()) {
    curve_print_3d("liteKVL spf out curve", &(*out)->curve[0][0][0], KVLLITE_BCE_PTS_MAX, KVLLITE_BLK_ROWS_MAX,
                   KVLLITE_BLK_COLS_MAX, is_bce_bg);
    KVL_BANNER_END();
  }
}
