#include "local/local_tpf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/cmn.h"
#include "local/local_log.h"
#include "local/local_math.h"
#include "local/local_tuning.h"
#include "local/record_words.h"
#include "local/tpf_remap.h"
#include "platform/curve_print.h"
#include "platform/interp.h"
#include "platform/lanes.h"
#include "platform/log.h"
#include "prepro/crop.h"

namespace {

constexpr int32_t kLockDiff = 32;
constexpr int32_t kErrIntervalDefault = 19;
constexpr int32_t kPercent = 100;
// The largest |error interval| for which the residual-time band needs no
// product hold.
constexpr int32_t kBandEiMax = int32_t{1} << 30;
// The lines of the TPF2.0 step carry the name of its entry point.
constexpr const char* kSmoothV2Name = "bce_temporal_smooth_v2";

struct tpf_ctx {
  kvllite_cmn_t* cmn;
  kvllite_local_tpf_state_t* st;
  const kvllite_local_tpf_in_t* in;
  const uint32_t* flow;
  kvllite_bce_grid_t g;
  int32_t n;
  kvllite_local_tuning_view t;
  const kvllite_bce_blk_curves_t* target;
};

// dst made equal to src, a whole curve set, block by block: a block copy of
// a size the compiler knows is a few vector moves, cheaper than comparing
// the block first, and a whole-set library copy of this size takes the
// string-move path, slower still.
void assign_set(kvllite_bce_blk_curves_t* dst, const kvllite_bce_blk_curves_t& src) {
  constexpr size_t kBlockBytes = sizeof(int32_t) * KVLLITE_BCE_PTS_MAX;
  for (int32_t y = 0; y < KVLLITE_BLK_ROWS_MAX; ++y)
    for (int32_t x = 0; x < KVLLITE_BLK_COLS_MAX; ++x) std::memcpy(dst->curve[y][x], src.curve[y][x], kBlockBytes);
}

bool one_shot(const tpf_ctx& c) {
  return c.in->crop->fov_change_dramatic != 0u ||
         (c.flow[KVL_FLOW_W_ENUM] == 2u && c.flow[KVL_FLOW_W_SAT_1ST] != 1u);
}

// fn: the filter generation that runs the step, named in its lines.
void compensate(tpf_ctx& c, const char* fn) {
  kvllite_local_tpf_state_t* st = c.st;
  if (c.t.rsv2(11) == 0 && c.flow[KVL_FLOW_W_SAT_1ST] == 1u) {
    assign_set(&st->curve_smooth_pre_evc, st->curve_pre_result);
    KVL_LOGC_IN(fn, c.cmn, "not doing evc\n");
    return;
  }
  const kvllite_evc_frame_t f = kvllite_evc_frame_read(c.in->stat, st->bce_curve_evc_x);
  if (f.n < 1 || f.identity) {
    // Every block then takes the previous curve whole: the copies here,
    // without a call per block. A grid past the record reads its last row
    // and column, as the per-block step clamps them.
    constexpr size_t kBlockBytes = sizeof(int32_t) * KVLLITE_BCE_PTS_MAX;
    const int32_t gy = std::min(c.g.gy, KVLLITE_BLK_ROWS_MAX);
    const int32_t gx = std::min(c.g.gx, KVLLITE_BLK_COLS_MAX);
    for (int32_t y = 0; y < gy; ++y)
      for (int32_t x = 0; x < gx; ++x)
        std::memcpy(st->curve_smooth_pre_evc.curve[y][x], st->curve_pre_result.curve[y][x], kBlockBytes);
    return;
  }
  for (int32_t y = 0; y < c.g.gy; ++y)
    for (int32_t x = 0; x < c.g.gx; ++x)
      get_evc_prev_curve_in(c.cmn, f, c.in->pipe, c.in->metering, &st->curve_pre_result, &st->curve_smooth_pre_evc, x,
                            y);
}

// kvllite_bce_copy_outside with the block copies sized at compile time for
// the record's two layouts.
void copy_outside(const kvllite_bce_blk_curves_t& src, int32_t gx, int32_t gy, int32_t n,
                  kvllite_bce_blk_curves_t* dst) {
  if (n != KVLLITE_BCE_PTS_17 && n != KVLLITE_BCE_PTS_33) {
    kvllite_bce_copy_outside(src, gx, gy, n, dst);
    return;
  }
  constexpr int32_t kTail = KVLLITE_BCE_PTS_MAX - KVLLITE_BCE_PTS_17;
  for (int32_t y = 0; y < KVLLITE_BLK_ROWS_MAX; ++y)
    for (int32_t x = 0; x < KVLLITE_BLK_COLS_MAX; ++x) {
      if (y < gy && x < gx) {
        if (n == KVLLITE_BCE_PTS_17)
          std::memcpy(dst->curve[y][x] + KVLLITE_BCE_PTS_17, src.curve[y][x] + KVLLITE_BCE_PTS_17,
                      sizeof(int32_t) * kTail);
      } else {
        std::memcpy(dst->curve[y][x], src.curve[y][x], sizeof(int32_t) * KVLLITE_BCE_PTS_MAX);
      }
    }
}

// True when the n-byte ranges at a and b share no byte.
bool disjoint(const void* a, size_t na, const void* b, size_t nb) {
  const auto pa = reinterpret_cast<uintptr_t>(a);
  const auto pb = reinterpret_cast<uintptr_t>(b);
  return pa + na <= pb || pb + nb <= pa;
}

// glb_curve: the chosen 129-point global curve at the block-curve points.
void make_glb_curve(tpf_ctx& c, const char* fn) {
  kvllite_local_tpf_state_t* st = c.st;
  int32_t glb[KVLLITE_BCE_PTS_MAX] = {};
  if (c.in->local_stat != nullptr) {
    const int32_t* ls = kvllite_words(c.in->local_stat);
    const int32_t* src = ls + (c.t.rsv2(10) == 0 ? KVL_LS_W_CAE_GLB : KVL_LS_W_CASCADE129);
    const int32_t step = c.n == KVLLITE_BCE_PTS_17 ? 256 : 128;
    int32_t q[KVLLITE_BCE_PTS_MAX];
    for (int32_t i = 0; i < c.n; ++i) q[i] = std::min(i * step, KVLLITE_CODE_MAX);
    curve_resample_linear(kvllite_axis129, src, KVLLITE_AXIS129_PTS, q, glb, c.n);
  } else {
    // A pass without local statistics (p1) has no global curve to take out:
    // the previous one stays, as for a global curve that is 0 everywhere.
    KVL_LOGC_IN(fn, c.cmn, "no local statistics, previous global curve kept\n");
  }
  bool any = false;
  for (int32_t i = 0; i < c.n; ++i) any = any || glb[i] > 0;
  if (any) {
    std::memcpy(st->glb_curve, glb, sizeof(int32_t) * static_cast<size_t>(c.n));
  } else {
    std::memcpy(st->glb_curve, st->glb_curve_pre, sizeof(st->glb_curve));
  }
  const int32_t* v = st->glb_curve;
  KVL_LOGC_IN(fn, c.cmn, "non-global tpf\n");
  KVL_LOGC_IN(fn, c.cmn,
           "[precheck_tpf] glb_curve: "
           "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n",
           v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16],
           v[17], v[18], v[19], v[20], v[21], v[22], v[23], v[24], v[25], v[26], v[27], v[28], v[29], v[30], v[31],
           v[32]);
}

bool temporal_smooth_v2(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* st, const kvllite_local_tpf_in_t* in,
                        const kvllite_flow_info_t* flow, kvllite_bce_blk_curves_t* also);

// One block's sum over the first n points of |a - b|. The distance of two
// 32-bit values fits 32 unsigned bits, and the sum of at most 33 of them
// fits 64, so the sum is the exact one of the 64-bit differences, in any
// order.
inline uint64_t abs_diff_sum(const int32_t* pa, const int32_t* pb, int32_t n) {
  const auto dist = [](int32_t x, int32_t y) -> uint64_t {
    const uint32_t ux = static_cast<uint32_t>(x);
    const uint32_t uy = static_cast<uint32_t>(y);
    return x < y ? uy - ux : ux - uy;
  };
  // Four running sums side by side, then the rest.
  uint64_t s[4] = {0, 0, 0, 0};
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s[0] += dist(pa[i], pb[i]);
    s[1] += dist(pa[i + 1], pb[i + 1]);
    s[2] += dist(pa[i + 2], pb[i + 2]);
    s[3] += dist(pa[i + 3], pb[i + 3]);
  }
  for (; i < n; ++i) s[0] += dist(pa[i], pb[i]);
  return s[0] + s[1] + s[2] + s[3];
}

using v4si = kvl_v4i;
using v4su = kvl_v4u;
typedef uint64_t v2du __attribute__((vector_size(16)));

// abs_diff_sum over N points four at a time: each distance (below 2^32) is
// |a - b| = ((a - b) ^ m) - m with m all ones where a < b, taken modulo
// 2^32; the pairs of lanes then add as 64-bit sums, exact in any order.
template <int32_t N>
uint64_t abs_diff_sum_n(const int32_t* pa, const int32_t* pb) {
  constexpr int32_t kGroups = N / 4;
  const v2du low_half = {0xffffffffu, 0xffffffffu};
  v2du acc = {0, 0};
  for (int32_t g = 0; g < kGroups; ++g) {
    const v4si a = kvl_load4(pa + 4 * g);
    const v4si b = kvl_load4(pb + 4 * g);
    const v4su below = reinterpret_cast<v4su>(a < b);
    const v4su d = ((reinterpret_cast<v4su>(a) - reinterpret_cast<v4su>(b)) ^ below) - below;
    const v2du pairs = reinterpret_cast<v2du>(d);
    acc += (pairs & low_half) + (pairs >> 32);
  }
  uint64_t s = acc[0] + acc[1];
  for (int32_t i = 4 * kGroups; i < N; ++i) {
    const uint32_t ux = static_cast<uint32_t>(pa[i]);
    const uint32_t uy = static_cast<uint32_t>(pb[i]);
    s += pa[i] < pb[i] ? uy - ux : ux - uy;
  }
  return s;
}

// Every block's abs_diff_sum; N > 0 fixes the point count so the per-block
// loops have a known length, N == 0 takes n.
template <int32_t N>
void block_abs_diff_sums_n(const int32_t* pa, const int32_t* pb, int32_t n, int32_t* o) {
  for (int32_t blk = 0; blk < KVLLITE_BCE_BLKS; ++blk) {
    uint64_t sum = 0;
    if constexpr (N > 0) {
      sum = abs_diff_sum_n<N>(pa, pb);
    } else {
      sum = abs_diff_sum(pa, pb, n);
    }
    o[blk] = kvllite_sat_i32(static_cast<int64_t>(sum));
    pa += KVLLITE_BCE_PTS_MAX;
    pb += KVLLITE_BCE_PTS_MAX;
  }
}

// Every block's abs_diff_sum over N = 4 g + 1 points with the distances
// summed in 32-bit lanes: with every distance below 2^32 / N no lane sum
// and no sum of the four lanes wraps, so each block's sum is the exact one.
// The bound is checked over all blocks at once: false when a distance
// reached it (the sums written are then not to be used). On the 17-point
// grid the last point joins the lanes as a group of four with the other
// three masked off; they are slots of the same block, read but not counted.
template <int32_t N>
bool block_abs_diff_sums_narrow(const int32_t* pa, const int32_t* pb, int32_t* o) {
  constexpr int32_t kGroups = N / 4;
  static_assert(4 * kGroups + 1 == N);
  constexpr int32_t kBoundShift = N == KVLLITE_BCE_PTS_17 ? 27 : 26;
  static_assert(int64_t{N} << kBoundShift <= (int64_t{1} << 32));
  constexpr bool kLastInLanes = N + 3 <= KVLLITE_BCE_PTS_MAX;
  const v4su last_only = {~0u, 0u, 0u, 0u};
  v4su wide = {0, 0, 0, 0};
  const auto distance = [](const int32_t* a4, const int32_t* b4) {
    const v4si a = kvl_load4(a4);
    const v4si b = kvl_load4(b4);
    const v4su below = reinterpret_cast<v4su>(a < b);
    return ((reinterpret_cast<v4su>(a) - reinterpret_cast<v4su>(b)) ^ below) - below;
  };
  for (int32_t blk = 0; blk < KVLLITE_BCE_BLKS; ++blk) {
    v4su acc = {0, 0, 0, 0};
#pragma GCC unroll 8
    for (int32_t g = 0; g < kGroups; ++g) {
      const v4su d = distance(pa + 4 * g, pb + 4 * g);
      acc += d;
      wide |= d;
    }
    uint64_t last = 0;
    if constexpr (kLastInLanes) {
      const v4su d = distance(pa + N - 1, pb + N - 1) & last_only;
      acc += d;
      wide |= d;
    } else {
      const uint32_t ux = static_cast<uint32_t>(pa[N - 1]);
      const uint32_t uy = static_cast<uint32_t>(pb[N - 1]);
      last = pa[N - 1] < pb[N - 1] ? uy - ux : ux - uy;
      wide[0] |= static_cast<uint32_t>(last);
    }
    acc += __builtin_shufflevector(acc, acc, 2, 3, 0, 1);
    acc += __builtin_shufflevector(acc, acc, 1, 0, 3, 2);
    o[blk] = kvllite_sat_i32(static_cast<int64_t>(uint64_t{acc[0]} + last));
    pa += KVLLITE_BCE_PTS_MAX;
    pb += KVLLITE_BCE_PTS_MAX;
  }
  return (((wide[0] | wide[1]) | (wide[2] | wide[3])) >> kBoundShift) == 0u;
}

void block_abs_diff_sums(const kvllite_bce_blk_curves_t* a, const kvllite_bce_blk_curves_t* b, int32_t n,
                         kvllite_bce_blk_map_t* out) {
  const int32_t* pa = &a->curve[0][0][0];
  const int32_t* pb = &b->curve[0][0][0];
  int32_t* o = &out->val[0][0];
  if (n == KVLLITE_BCE_PTS_17) {
    if (!block_abs_diff_sums_narrow<KVLLITE_BCE_PTS_17>(pa, pb, o))
      block_abs_diff_sums_n<KVLLITE_BCE_PTS_17>(pa, pb, n, o);
  } else if (n == KVLLITE_BCE_PTS_MAX) {
    if (!block_abs_diff_sums_narrow<KVLLITE_BCE_PTS_MAX>(pa, pb, o))
      block_abs_diff_sums_n<KVLLITE_BCE_PTS_MAX>(pa, pb, n, o);
  } else {
    block_abs_diff_sums_n<0>(pa, pb, n, o);
  }
}

}  // namespace

void cal_residual_time(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* st, const kvllite_flow_info_t* flow) {
  const kvllite_local_tuning_view t(cmn);
  const uint32_t* fw = reinterpret_cast<const uint32_t*>(flow);
  const int32_t ct = t.word(KVL_LW_CONV_TIME);
  const int32_t ei = t.or_default(KVL_LW_ERR_INTERVAL, kErrIntervalDefault);
  KVL_LOGC(cmn, "convergence_time: %d\n", ct);
  KVL_LOGC(cmn, "error_interval:   %d\n", ei);
  KVL_MUST_LOGC(cmn, "KVL_MUST_LOG[tpf]: %d %d\n", ct, ei);
  int32_t* R = &st->residual_time.val[0][0];
  // One pass without an early exit: the compilers take it four blocks at a time.
  int32_t any_set = 0;
  for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) any_set |= R[b];
  const bool all_zero = any_set == 0;
  bool skip_countdown = false;
  if (all_zero) {
    KVL_LOGC(cmn, "TPF2.0 dump data does not exist, set residual time to 1\n");
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) R[b] = 1;
  } else if (t.rsv2(0) == 1 && fw[KVL_FLOW_W_SAT_1ST] == 1u) {
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) R[b] = 1;
    KVL_LOGC(cmn, "is_sat_1st_frame oneshot\n");
    st->fov_residual_time = 0;
    skip_countdown = true;
  } else if (st->fov_residual_time > ct) {
    KVL_LOGC(cmn, "TPF2.0 with fov remapping: %d\n", st->fov_residual_time);
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) R[b] = st->fov_residual_time;
  } else {
    KVL_LOGC(cmn, "TPF2.0 normal\n");
    const int32_t* mse = &st->mse.val[0][0];
    const int32_t* pre = &st->mse_pre.val[0][0];
    // The settled frame: every time 0 or 1, whose band is 0, so a block
    // takes the convergence time on any error and 1 on none; four blocks at
    // a time.
    static_assert(KVLLITE_BCE_BLKS % 4 == 0);
    kvl_v4i unsettled = {0, 0, 0, 0};
    for (int32_t b = 0; b < KVLLITE_BCE_BLKS; b += 4) unsettled |= kvl_load4(R + b) & kvl_splat4(~1);
    const bool settled = ((unsettled[0] | unsettled[1]) | (unsettled[2] | unsettled[3])) == 0;
    const kvl_v4i one = kvl_splat4(1);
    const kvl_v4i conv = kvl_splat4(ct);
    const kvl_v4i zero = {0, 0, 0, 0};
    for (int32_t b = 0; settled && b < KVLLITE_BCE_BLKS; b += 4)
      kvl_store4(R + b, kvl_select4(kvl_load4(mse + b) == zero, one, conv));
    // With a time r of 2 and more, |pre (r - 1)| < 2^31 (2^31 - 1) and the
    // expected error is at most |pre| <= 2^31; with |ei| <= 2^30 its
    // products with 100 +- ei stay below 2^62 too: no product reaches the
    // hold, and no divisor is 0 or -1.
    const bool plain_band = ei >= -kBandEiMax && ei <= kBandEiMax;
    for (int32_t b = 0; !settled && b < KVLLITE_BCE_BLKS; ++b) {
      const int64_t r = R[b];
      // A time of 0 or 1 expects an error of 0, and so a band of 0.
      int64_t lo = 0;
      int64_t hi = 0;
      if (r >= 2 && plain_band) {
        // The same steps without the product holds (see plain_band).
        const int64_t expected = pre[b] * (r - 1) / r;
        lo = expected * (kPercent - int64_t{ei}) / kPercent;
        hi = expected * (kPercent + int64_t{ei}) / kPercent;
      } else if (r != 0 && r != 1) {
        const int64_t expected = kvllite_div0_64(kvllite_mul_sat64(pre[b], r - 1), r);
        lo = kvllite_div0_64(kvllite_mul_sat64(expected, kPercent - int64_t{ei}), kPercent);
        hi = kvllite_div0_64(kvllite_mul_sat64(expected, kPercent + int64_t{ei}), kPercent);
      }
      R[b] = (mse[b] < lo || mse[b] > hi) ? ct : kvllite_sat_i32(std::max<int64_t>(r - 1, 1));
    }
  }
  if (!skip_countdown && st->fov_residual_time >= 1) --st->fov_residual_time;
  KVL_LOGC(cmn, "residual_time[0][0]=%d\n", R[0]);
}

void bce_temporal_smooth_v2(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* st, const kvllite_local_tpf_in_t* in,
                            const kvllite_flow_info_t* flow) {
  temporal_smooth_v2(cmn, st, in, flow, nullptr);
}

namespace {

// TPF2.0; when also is given, the grid points of the result are written
// there too, and true comes back (false when the step left them alone).
bool temporal_smooth_v2(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* st, const kvllite_local_tpf_in_t* in,
                        const kvllite_flow_info_t* flow, kvllite_bce_blk_curves_t* also) {
  tpf_ctx c{cmn, st, in, reinterpret_cast<const uint32_t*>(flow), kvllite_bce_grid_read(in->stat), 0,
            kvllite_local_tuning_view(cmn), in->spf_out};
  c.n = std::clamp(c.g.bins, 0, KVLLITE_BCE_PTS_MAX);
  KVL_LOGC_IN(kSmoothV2Name, cmn, "TPF2.0\n");
  const bool nonglobal = c.t.rsv2(9) != 0;
  if (one_shot(c)) {
    for (int32_t y = 0; y < c.g.gy; ++y)
      for (int32_t x = 0; x < c.g.gx; ++x) st->mse.val[y][x] = 0, st->residual_time.val[y][x] = 1;
    KVL_LOGC_IN(kSmoothV2Name, cmn, "tpf one-shot mode\n");
    assign_set(&st->curve_result, *c.target);
    if (nonglobal) {
      // The pure-local part of the one-shot result, so that the next frame
      // rolls this frame's curves and not the ones before the reset.
      make_glb_curve(c, kSmoothV2Name);
      for (int32_t y = 0; y < c.g.gy; ++y)
        for (int32_t x = 0; x < c.g.gx; ++x)
          for (int32_t i = 0; i < c.n; ++i)
            st->curve_result_pure_local.curve[y][x][i] = c.target->curve[y][x][i] - st->glb_curve[i];
    }
    return false;
  }
  std::memcpy(&st->mse_pre, &st->mse, sizeof(st->mse_pre));
  compensate(c, kSmoothV2Name);
  const int32_t* a = c.target->curve[0][0];
  const int32_t* b = st->curve_smooth_pre_evc.curve[0][0];
  KVL_LOGC_IN(kSmoothV2Name, cmn,
           "[precheck_tpf] curve_target[0][0]: %d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d "
           "curve_smooth_pre_evc[0][0]: %d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d/%d\n",
           a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16],
           b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15], b[16]);
  block_abs_diff_sums(&st->curve_smooth_pre_evc, c.target, c.n, &st->mse);
  cal_residual_time(cmn, st, flow);
  if (nonglobal) make_glb_curve(c, kSmoothV2Name);
  for (int32_t y = 0; y < c.g.gy; ++y) {
    for (int32_t x = 0; x < c.g.gx; ++x) {
      // A residual time of 0, or below it (tuning words of 2^31 and more),
      // adds nothing instead of pushing the curve away from the target.
      const int64_t R = std::max(st->residual_time.val[y][x], 0);
      int32_t* res = st->curve_result.curve[y][x];
      int32_t* dup = also != nullptr ? also->curve[y][x] : res;
      if (!nonglobal && (R == 1 || R == 0)) {
        // A settled block takes the target, a time of 0 keeps the previous
        // curve: the points of the loop below, without the per-point test.
        const int32_t* from = R == 1 ? c.target->curve[y][x] : st->curve_smooth_pre_evc.curve[y][x];
        kvllite_bce_copy_points(res, from, c.n);
        if (dup != res) kvllite_bce_copy_points(dup, from, c.n);
        continue;
      }
      for (int32_t i = 0; i < c.n; ++i) {
        const int64_t pre = st->curve_smooth_pre_evc.curve[y][x][i];
        const int64_t tg = c.target->curve[y][x][i];
        int32_t v = 0;
        if (!nonglobal) {
          // A settled block (residual time 1) takes the target itself, a
          // time of 0 keeps the previous curve: the quotient needs no divide.
          v = R == 1 ? static_cast<int32_t>(tg) : kvllite_sat_i32(pre + kvllite_div0_64(tg - pre, R));
        } else {
          const int32_t pure = kvllite_sat_i32(pre + kvllite_div0_64(tg - pre - st->glb_curve[i], R));
          st->curve_result_pure_local.curve[y][x][i] = pure;
          v = static_cast<int32_t>(std::clamp<int64_t>(int64_t{pure} + st->glb_curve[i], 0, KVLLITE_CODE_MAX));
        }
        res[i] = v;
        dup[i] = v;
      }
    }
  }
  return also != nullptr;
}

}  // namespace

void bce_temporal_smooth(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* st, const kvllite_local_tpf_in_t* in,
                         const kvllite_flow_info_t* flow) {
  tpf_ctx c{cmn, st, in, reinterpret_cast<const uint32_t*>(flow), kvllite_bce_grid_read(in->stat), 0,
            kvllite_local_tuning_view(cmn), in->spf_out};
  c.n = std::clamp(c.g.bins, 0, KVLLITE_BCE_PTS_MAX);
  KVL_LOGC(cmn, "TPF1.0\n");
  if (one_shot(c)) {
    assign_set(&st->curve_result, *c.target);
    return;
  }
  compensate(c, __func__);
  const int64_t w = std::clamp(kvllite_words(in->metering)[KVL_MET_W_TPF_SPEED], 0, kPercent);
  for (int32_t y = 0; y < c.g.gy; ++y)
    for (int32_t x = 0; x < c.g.gx; ++x) {
      if (st->lock_map.val[y][x] == 1) continue;
      for (int32_t i = 0; i < c.n; ++i)
        st->curve_result.curve[y][x][i] = static_cast<int32_t>(
            (int64_t{st->curve_smooth_pre_evc.curve[y][x][i]} * (kPercent - w) + int64_t{c.target->curve[y][x][i]} * w) /
            kPercent);
    }
}

void local_tpf_action_normal(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* st, const kvllite_local_tpf_in_t* in,
                             kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow) {
  const kvllite_local_tuning_view t(cmn);
  const uint32_t* fw = reinterpret_cast<const uint32_t*>(flow);
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(in->stat);
  const int32_t n = std::clamp(g.bins, 0, KVLLITE_BCE_PTS_MAX);
  const int32_t ct = t.word(KVL_LW_CONV_TIME);
  if (ct != 0 && t.rsv2(9) != 0) {
    assign_set(&st->curve_pre_result, st->curve_result_pure_local);
    std::memcpy(st->glb_curve_pre, st->glb_curve, sizeof(st->glb_curve_pre));
  } else {
    assign_set(&st->curve_pre_result, st->curve_result);
  }
  const int32_t* mw = kvllite_words(in->metering);
  std::memcpy(st->bce_curve_evc_x, mw + KVL_MET_W_EVC_X, sizeof(st->bce_curve_evc_x));
  st->evc_knee_idx = mw[KVL_MET_W_KNEE_IDX];
  curve_fov_remap(cmn, in->stat, in->crop, t, &st->curve_pre_result, &st->curve_smooth_pre_evc, &st->fov_residual_time);
  if (fw[KVL_FLOW_W_ENUM] != 2u && fw[KVL_FLOW_W_TPF_LOCK] != 0u) {
    for (int32_t y = 0; y < KVLLITE_BLK_ROWS_MAX; ++y)
      for (int32_t x = 0; x < KVLLITE_BLK_COLS_MAX; ++x) {
        int32_t lock = 1;
        for (int32_t i = 1; i <= n - 2; ++i)
          if (std::llabs(int64_t{st->curve_pre_result.curve[y][x][i]} - in->spf_out->curve[y][x][i]) > kLockDiff)
            lock = 0;
        st->lock_map.val[y][x] = lock;
      }
    KVL_LOGC(cmn, "lock mode smooth\n");
    for (const auto& row : st->lock_map.val)
      KVL_LOGC(cmn, "%d %d %d %d %d %d %d %d %d %d %d %d\n", row[0], row[1], row[2], row[3], row[4], row[5], row[6],
               row[7], row[8], row[9], row[10], row[11]);
  } else {
    for (int32_t y = 0; y < g.gy; ++y)
      for (int32_t x = 0; x < g.gx; ++x) st->lock_map.val[y][x] = 0;
  }
  if (in->crop->fov_change_dramatic != 0u) KVL_LOGC(cmn, "fov_change_dramatic\n");
  // The output is the result set whole. The filter writes the grid points
  // there as it goes unless the output shares memory with what it reads;
  // the other points are copied after.
  kvllite_bce_blk_curves_t* o = *out;
  const bool direct = disjoint(o, sizeof(*o), st, sizeof(*st)) && disjoint(o, sizeof(*o), in->spf_out, sizeof(*o));
  bool wrote = false;
  if (ct != 0) {
    wrote = temporal_smooth_v2(cmn, st, in, flow, direct ? o : nullptr);
  } else {
    bce_temporal_smooth(cmn, st, in, flow);
  }
  if (wrote) {
    copy_outside(st->curve_result, g.gx, g.gy, n, o);
  } else if (direct) {
    assign_set(o, st->curve_result);
  } else {
    std::memcpy(o, &st->curve_result, sizeof(kvllite_bce_blk_curves_t));
  }
}

void kvllite_init_local_tpf(kvllite_cmn_t*, kvllite_local_tpf_state_t*, const kvllite_local_tpf_in_t*,
                            kvllite_bce_blk_curves_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_local_tpf(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* state, const kvllite_local_tpf_in_t* in,
                            kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  const uint32_t* fw = reinterpret_cast<const uint32_t*>(flow);
  const int32_t is_bce_bg = kvllite_words(in->cae)[KVL_CAE_W_IS_BCE_BG];
  KVL_LOGC(cmn, "is_bce_bg %d, flow %d\n", is_bce_bg, static_cast<int32_t>(fw[KVL_FLOW_W_ENUM]));
  const uint32_t fe = fw[KVL_FLOW_W_ENUM];
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(in->stat);
  const bool bins_ok = g.bins == KVLLITE_BCE_PTS_17 || g.bins == KVLLITE_BCE_PTS_33;
  if (!bins_ok) KVL_LOGC(cmn, "bins %d unsupported by the temporal filter, target passed through\n", g.bins);
  if ((fe == 1u || fe == 2u || fe == 3u) && bins_ok) {
    local_tpf_action_normal(cmn, state, in, out, flow);
  } else {
    std::memcpy(*out, in->spf_out, sizeof(kvllite_bce_blk_curves_t));
  }
  if (kvllite_log_on()) {
    curve_print_2d("BCE TPF MSE", &state->mse.val[0][0], 1, KVLLITE_BLK_ROWS_MAX, KVLLITE_BLK_COLS_MAX, is_bce_bg);
    curve_print_2d("BCE TPF MSE pre", &state->mse_pre.val[0][0], 1, KVLLITE_BLK_ROWS_MAX, KVLLITE_BLK_COLS_MAX,
                   is_bce_bg);
    curve_print_2d("BCE TPF residual time", &state->residual_time.val[0][0], 1, KVLLITE_BLK_ROWS_MAX,
                   KVLLITE_BLK_COLS_MAX, is_bce_bg);
    curve_print_3d("BCE output curve target", &in->spf_out->curve[0][0][0], KVLLITE_BCE_PTS_MAX, KVLLITE_BLK_ROWS_MAX,
                   KVLLITE_BLK_COLS_MAX, is_bce_bg);
    curve_print_3d("BCE output curve result", &(*out)->curve[0][0][0], KVLLITE_BCE_PTS_MAX, KVLLITE_BLK_ROWS_MAX,
                   KVLLITE_BLK_COLS_MAX, is_bce_bg);
    curve_print_3d("BCE output pre result curve", &state->curve_pre_result.curve[0][0][0], KVLLITE_BCE_PTS_MAX,
                   KVLLITE_BLK_ROWS_MAX, KVLLITE_BLK_COLS_MAX, is_bce_bg);
    curve_print_3d("BCE output pre evc result curve", &state->curve_smooth_pre_evc.curve[0][0][0],
                   KVLLITE_BCE_PTS_MAX, KVLLITE_BLK_ROWS_MAX, KVLLITE_BLK_COLS_MAX, is_bce_bg);
    curve_print_3d("BCE output curve result pure local", &state->curve_result_pure_local.curve[0][0][0],
                   KVLLITE_BCE_PTS_MAX, KVLLITE_BLK_ROWS_MAX, KVLLITE_BLK_COLS_MAX, is_bce_bg);
    curve_print_1d("TPF glb curve", state->glb_curve, KVLLITE_BCE_PTS_MAX, is_bce_bg);
    curve_print_1d("TPF glb curve pre", state->glb_curve_pre, KVLLITE_BCE_PTS_MAX, is_bce_bg);
    KVL_BANNER_END();
  }
}
