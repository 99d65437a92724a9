#include "local/spf_core.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "local/local_log.h"
#include "local/local_math.h"
#include "local/local_tuning.h"
#include "local/spf_lanes.h"
#include "local/record_words.h"
#include "local/spf_post.h"
#include "platform/histogram.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/crop.h"
#include "prepro/fd.h"

namespace {

constexpr int32_t kRangeNodes = 14;
constexpr int32_t kRangeDistances = 256;  // |ref - x| is limited to 0..255
static_assert(((KVLLITE_BCE_PTS_MAX - 1) << 4) + kRangeDistances < 8192,
              "the held reference must stay far from every point");
constexpr int32_t kOldRatioDefault = 1700, kOldSh1Default = 10, kOldSh2Default = 4;
constexpr int32_t kNewR1Default = 1708, kNewR2Default = 110144, kNewShDefault = 10;
constexpr int32_t kBndDefault = 32;
constexpr int32_t kThdTpf = 40, kThdDefault = 32;
constexpr int32_t kLocalWordSh1 = 256, kLocalWordSh2 = 257;
constexpr int32_t kLutKernel = 5;  // the kernel the helper's walker tables are built for
// The maximum weights are a step of the core filter; their lines carry its name.
constexpr const char* kSpfCoreName = "SPFCORE";

int32_t rsv(const kvllite_cmn_t* cmn, int32_t n, int32_t k) { return bceint_rsv(cmn, n, k); }
int32_t q10(int64_t v) { return kvllite_sat_i32((v + 512) / 1024); }

struct weight_sets {
  kvllite_spf_range_param_t fc, nc, fn, nn;
  int32_t a;
  int32_t N0;
  int32_t H;
};

}  // namespace

namespace {

// The 14 nodes of a range LUT, built once per parameter set.
struct range_nodes {
  int32_t xs[kRangeNodes];
  int32_t ys[kRangeNodes];
  explicit range_nodes(const kvllite_spf_range_param_t& prm) {
    static constexpr int32_t kLeftX[7] = {-256, -256, -192, -128, -96, -64, -32};
    static constexpr int32_t kLeftY[7] = {1, 1, 1, 64, 128, 224, 256};
    static constexpr int32_t kRightX[7] = {32, 64, 96, 128, 192, 256, 256};
    static constexpr int32_t kRightY[7] = {256, 224, 128, 64, 1, 1, 1};
    const int32_t* p = prm.p;
    for (int32_t i = 0; i < 7; ++i) {
      xs[i] = kvllite_sat_i32(int64_t{q10(int64_t{kLeftX[i]} * p[5])} - p[3]);
      ys[i] = q10(int64_t{kLeftY[i]} * p[1]);
      xs[7 + i] = kvllite_sat_i32(int64_t{p[4]} + q10(int64_t{kRightX[i]} * p[6]));
      ys[7 + i] = q10(int64_t{kRightY[i]} * p[2]);
    }
  }
  int32_t at(int32_t d) const { return lut_interp_int(xs, ys, d, kRangeNodes); }
};

// A range LUT read at every distance the core asks for (0..255): the blocks
// without a face share one parameter set per frame, so their lookups come
// from this table instead of a node search per point.
struct range_table {
  int32_t v[kRangeDistances];
  // Folds the table's smallest and largest values into lo and hi.
  void range(int32_t* lo, int32_t* hi) const {
    using spf_lanes::v4i;
    v4i mn = kvl_splat4(*lo), mx = kvl_splat4(*hi);
    for (int32_t d = 0; d < kRangeDistances; d += 4) {
      const v4i t = kvl_load4(v + d);
      mn = spf_lanes::vmin(mn, t);
      mx = spf_lanes::vmax(mx, t);
    }
    *lo = std::min(std::min(mn[0], mn[1]), std::min(mn[2], mn[3]));
    *hi = std::max(std::max(mx[0], mx[1]), std::max(mx[2], mx[3]));
  }
  void fill(const range_nodes& nodes) {
    const int32_t* xs = nodes.xs;
    const int32_t* ys = nodes.ys;
    bool rising = true;
    for (int32_t i = 1; i < kRangeNodes; ++i) rising = rising && xs[i] >= xs[i - 1];
    if (!rising) {
      for (int32_t d = 0; d < kRangeDistances; ++d) v[d] = nodes.at(d);
      return;
    }
    // On non-decreasing nodes the node search finds the last segment start at
    // or below d (the first segment when there is none): the ascending
    // distances walk the segments instead of searching for each one.
    int32_t d = 0;
    for (int32_t lo = 0; lo < kRangeNodes - 1 && d < kRangeDistances; ++lo) {
      const int32_t end = lo < kRangeNodes - 2 ? std::min(xs[lo + 1], kRangeDistances) : kRangeDistances;
      if (d < end) d = fill_segment(xs[lo], xs[lo + 1], ys[lo], ys[lo + 1], d, end);
    }
  }

 private:
  // interp_int(x0, x1, y0, y1, d) for d = from..end - 1, the interior
  // quotients stepped instead of divided: with num = t |dy| + half of dd,
  // one step of t adds |dy| to num, so q grows by |dy| / dd and the
  // remainder by |dy| % dd (carrying at most once). Returns end.
  int32_t fill_segment(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t from, int32_t end) {
    int32_t d = from;
    d = fill_run(d, static_cast<int32_t>(std::clamp<int64_t>(int64_t{x0} + 1, d, end)), y0);
    const int32_t inner_end = std::min(end, x1);
    if (d < inner_end) {
      if (y0 == y1) {
        d = fill_run(d, inner_end, y1);
      } else {
        const uint64_t dd = static_cast<uint64_t>(int64_t{x1} - x0);
        const uint64_t dy = y1 > y0 ? static_cast<uint64_t>(int64_t{y1} - y0) : static_cast<uint64_t>(int64_t{y0} - y1);
        const bool up = y1 > y0;
        // Numerators t |dy| + dd / 2 below 2^53 and quotients (at most |dy|)
        // below 2^31 take four distances at a time in doubles: the products
        // and sums are exact, and a correctly rounded quotient of integers
        // below 2^53 truncates to the integer one.
        if (dy < (uint64_t{1} << 31) && int64_t{inner_end} - x0 < (int64_t{1} << 21)) {
          typedef double v4d __attribute__((vector_size(32)));
          const double t0 = static_cast<double>(int64_t{d} - x0);
          const double dyd = static_cast<double>(dy), ddd = static_cast<double>(dd), hd = static_cast<double>(dd / 2);
          v4d tv = {t0, t0 + 1, t0 + 2, t0 + 3};
          const v4d four = {4, 4, 4, 4}, dyv = {dyd, dyd, dyd, dyd}, hv = {hd, hd, hd, hd}, ddv = {ddd, ddd, ddd, ddd};
          const spf_lanes::v4i y0v = kvl_splat4(y0), zero = kvl_splat4(0);
          for (; d + 4 <= inner_end; d += 4) {
            spf_lanes::v4i q = __builtin_convertvector((tv * dyv + hv) / ddv, spf_lanes::v4i);
            q -= q == zero;  // a zero step counts as one
            kvl_store4(v + d, up ? y0v + q : y0v - q);
            tv += four;
          }
        }
        const uint64_t num = static_cast<uint64_t>(int64_t{d} - x0) * dy + dd / 2;
        uint64_t q = num / dd, r = num % dd;
        const uint64_t qs = dy / dd, rs = dy % dd;
        for (; d < inner_end; ++d) {
          const int64_t qq = q == 0 ? 1 : static_cast<int64_t>(q);
          v[d] = static_cast<int32_t>(up ? y0 + qq : y0 - qq);
          q += qs;
          r += rs;
          if (r >= dd) {
            r -= dd;
            ++q;
          }
        }
      }
    }
    fill_run(d, end, y1);
    return end;
  }
  // v[from..to) = val; returns the larger of from and to.
  int32_t fill_run(int32_t from, int32_t to, int32_t val) {
    const spf_lanes::v4i vv = kvl_splat4(val);
    int32_t d = from;
    for (; d + 4 <= to; d += 4) kvl_store4(v + d, vv);
    for (; d < to; ++d) v[d] = val;
    return d;
  }
};

}  // namespace

namespace {

// The presum maps of the state and the 64-bit tables in one pass. The maps
// follow the helper's presum exactly: each point the product of its weight
// and curve value (in 64 bits) plus the already summed neighbours to the
// left and above, minus the one diagonally, plus the anchor term, held to
// 32 bits. The tables take the same terms without holding.
void spf_presum_both(const kvllite_bce_blk_curves_t& curves, const kvllite_bce_blk_curves_t& wts, int32_t aw,
                     const int32_t* anchor, int32_t gx, int32_t gy, int32_t n, kvllite_bce_blk_curves_t* A,
                     kvllite_bce_blk_curves_t* W,
                     int64_t (&PA)[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX][KVLLITE_BCE_PTS_MAX],
                     int64_t (&PW)[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX][KVLLITE_BCE_PTS_MAX]) {
  kvllite_bce_copy_outside(curves, gx, gy, n, A);
  kvllite_bce_copy_outside(wts, gx, gy, n, W);
  // A neighbour outside the grid adds nothing: it reads a row of zeros, so
  // every point takes the same sums without a test per neighbour.
  static constexpr int32_t kZero32[KVLLITE_BCE_PTS_MAX] = {};
  static constexpr int64_t kZero64[KVLLITE_BCE_PTS_MAX] = {};
  int64_t at[KVLLITE_BCE_PTS_MAX];
  for (int32_t k = 0; k < n; ++k) at[k] = int64_t{aw} * anchor[k];
  for (int32_t y = 0; y < gy; ++y)
    for (int32_t x = 0; x < gx; ++x) {
      const int32_t* cv = curves.curve[y][x];
      const int32_t* wv = wts.curve[y][x];
      const int32_t* aL = x > 0 ? A->curve[y][x - 1] : kZero32;
      const int32_t* aU = y > 0 ? A->curve[y - 1][x] : kZero32;
      const int32_t* aD = x > 0 && y > 0 ? A->curve[y - 1][x - 1] : kZero32;
      const int32_t* wL = x > 0 ? W->curve[y][x - 1] : kZero32;
      const int32_t* wU = y > 0 ? W->curve[y - 1][x] : kZero32;
      const int32_t* wD = x > 0 && y > 0 ? W->curve[y - 1][x - 1] : kZero32;
      const int64_t* pL = x > 0 ? PA[y][x - 1] : kZero64;
      const int64_t* pU = y > 0 ? PA[y - 1][x] : kZero64;
      const int64_t* pD = x > 0 && y > 0 ? PA[y - 1][x - 1] : kZero64;
      const int64_t* qL = x > 0 ? PW[y][x - 1] : kZero64;
      const int64_t* qU = y > 0 ? PW[y - 1][x] : kZero64;
      const int64_t* qD = x > 0 && y > 0 ? PW[y - 1][x - 1] : kZero64;
      int32_t* a = A->curve[y][x];
      int32_t* wo = W->curve[y][x];
      int64_t* pa = PA[y][x];
      int64_t* pw = PW[y][x];
      for (int32_t k = 0; k < n; ++k) {
        const int64_t prod = int64_t{wv[k]} * cv[k];
        a[k] = kvllite_sat_i32(prod + aL[k] + aU[k] - aD[k] + at[k]);
        wo[k] = kvllite_sat_i32(int64_t{wv[k]} + wL[k] + wU[k] - wD[k] + aw);
        pa[k] = prod + at[k] + pL[k] + pU[k] - pD[k];
        pw[k] = int64_t{wv[k]} + aw + qL[k] + qU[k] - qD[k];
      }
    }
}

// What kvllite_bce_copy_outside copies (the points from n on of the grid
// blocks, every point of the blocks outside the grid), with the copy of a
// fixed length on the full grid of 17-point curves.
void spf_copy_outside(const kvllite_bce_blk_curves_t& src, int32_t gx, int32_t gy, int32_t n,
                      kvllite_bce_blk_curves_t* dst) {
  if (gx != KVLLITE_BLK_COLS_MAX || gy != KVLLITE_BLK_ROWS_MAX || n != KVLLITE_BCE_PTS_17) {
    kvllite_bce_copy_outside(src, gx, gy, n, dst);
    return;
  }
  static_assert(KVLLITE_BCE_PTS_MAX - KVLLITE_BCE_PTS_17 == 16);
  for (int32_t y = 0; y < KVLLITE_BLK_ROWS_MAX; ++y)
    for (int32_t x = 0; x < KVLLITE_BLK_COLS_MAX; ++x) {
      const int32_t* f = src.curve[y][x] + KVLLITE_BCE_PTS_17;
      int32_t* t = dst->curve[y][x] + KVLLITE_BCE_PTS_17;
      const spf_lanes::v4i a = kvl_load4(f), b = kvl_load4(f + 4), c = kvl_load4(f + 8),
                           d = kvl_load4(f + 12);
      kvl_store4(t, a);
      kvl_store4(t + 4, b);
      kvl_store4(t + 8, c);
      kvl_store4(t + 12, d);
    }
}

// The outside copies of the lane path in one pass: the curves into the
// curve map and the result, the weights into the weight map.
void spf_copy_outside3(const kvllite_bce_blk_curves_t& curves, const kvllite_bce_blk_curves_t& wts, int32_t gx,
                       int32_t gy, int32_t n, kvllite_bce_blk_curves_t* A, kvllite_bce_blk_curves_t* W,
                       kvllite_bce_blk_curves_t* R) {
  if (gx != KVLLITE_BLK_COLS_MAX || gy != KVLLITE_BLK_ROWS_MAX || n != KVLLITE_BCE_PTS_17) {
    spf_copy_outside(curves, gx, gy, n, A);
    spf_copy_outside(wts, gx, gy, n, W);
    spf_copy_outside(curves, gx, gy, n, R);
    return;
  }
  for (int32_t y = 0; y < KVLLITE_BLK_ROWS_MAX; ++y)
    for (int32_t x = 0; x < KVLLITE_BLK_COLS_MAX; ++x) {
      const int32_t* f = curves.curve[y][x] + KVLLITE_BCE_PTS_17;
      const int32_t* g = wts.curve[y][x] + KVLLITE_BCE_PTS_17;
      int32_t* a = A->curve[y][x] + KVLLITE_BCE_PTS_17;
      int32_t* r = R->curve[y][x] + KVLLITE_BCE_PTS_17;
      int32_t* w = W->curve[y][x] + KVLLITE_BCE_PTS_17;
#pragma GCC unroll 4
      for (int32_t i = 0; i < 16; i += 4) {
        const spf_lanes::v4i cv = kvl_load4(f + i), wv = kvl_load4(g + i);
        kvl_store4(a + i, cv);
        kvl_store4(r + i, cv);
        kvl_store4(w + i, wv);
      }
    }
}

// The presum maps alone, when no sum leaves the 32-bit range: then holding
// never acts, every map entry is the exact sum, and the window sums can be
// read from the maps themselves. Returns false as soon as a sum does not
// fit; the caller then builds the maps and the 64-bit tables with
// spf_presum_both, which rewrites every entry written here.
bool spf_presum_fits(const kvllite_bce_blk_curves_t& curves, const kvllite_bce_blk_curves_t& wts, int32_t aw,
                     const int32_t* anchor, int32_t gx, int32_t gy, int32_t n, kvllite_bce_blk_curves_t* A,
                     kvllite_bce_blk_curves_t* W) {
  static constexpr int32_t kZero32[KVLLITE_BCE_PTS_MAX] = {};
  int64_t at[KVLLITE_BCE_PTS_MAX];
  for (int32_t k = 0; k < n; ++k) at[k] = int64_t{aw} * anchor[k];
  for (int32_t y = 0; y < gy; ++y)
    for (int32_t x = 0; x < gx; ++x) {
      const int32_t* cv = curves.curve[y][x];
      const int32_t* wv = wts.curve[y][x];
      const int32_t* aL = x > 0 ? A->curve[y][x - 1] : kZero32;
      const int32_t* aU = y > 0 ? A->curve[y - 1][x] : kZero32;
      const int32_t* aD = x > 0 && y > 0 ? A->curve[y - 1][x - 1] : kZero32;
      const int32_t* wL = x > 0 ? W->curve[y][x - 1] : kZero32;
      const int32_t* wU = y > 0 ? W->curve[y - 1][x] : kZero32;
      const int32_t* wD = x > 0 && y > 0 ? W->curve[y - 1][x - 1] : kZero32;
      int32_t* a = A->curve[y][x];
      int32_t* wo = W->curve[y][x];
      uint64_t out_of_range = 0;
      for (int32_t k = 0; k < n; ++k) {
        const int64_t va = int64_t{wv[k]} * cv[k] + aL[k] + aU[k] - aD[k] + at[k];
        const int64_t vw = int64_t{wv[k]} + wL[k] + wU[k] - wD[k] + aw;
        a[k] = static_cast<int32_t>(va);
        wo[k] = static_cast<int32_t>(vw);
        // Non-zero in the upper half exactly when the value is outside
        // the 32-bit range.
        out_of_range |= (static_cast<uint64_t>(va) + (uint64_t{1} << 31)) |
                        (static_cast<uint64_t>(vw) + (uint64_t{1} << 31));
      }
      if ((out_of_range >> 32) != 0) return false;
    }
  spf_copy_outside(curves, gx, gy, n, A);
  spf_copy_outside(wts, gx, gy, n, W);
  return true;
}

// ---- 32-bit lane paths -------------------------------------------------------
// Valid frames keep every sum of the core filter far inside 32 bits: the
// weights and curve values are small and non-negative. The passes below
// take the lanes then, with the point count and the point spacing as
// compile-time constants, and the bounds that make them exact are checked
// per frame; any frame outside them takes the general passes above.

using spf_lanes::v4i;
using v4u = kvl_v4u;

inline v4u loadu(const int32_t* p) { return reinterpret_cast<v4u>(kvl_load4(p)); }
inline void storeu(int32_t* p, v4u v) { kvl_store4(p, reinterpret_cast<v4i>(v)); }

// Offset of distance 0 in a range table read by signed distance.
// Operands below this take the short lane product.
constexpr int32_t kSmall = int32_t{1} << 15;
constexpr int32_t kSignedOff = 768;
constexpr int32_t kSignedLen = 2 * kSignedOff + 1;
// A range table read at the signed distance e = ref - x of a point: the
// entry is the table's value at min(|e|, 255). A reference held to
// [-256, last point + 256] reads the same values, and then every e of a
// block is within +-768, so each point is one load at a fixed offset from
// the block's reference.
struct signed_table {
  int32_t v[kSignedLen];
  void fill(const range_table& t) {
    const v4i far = kvl_splat4(t.v[kRangeDistances - 1]);
    // Entries 0..515 and 1020..1536 are all far ones.
    for (int32_t i = 0; i < 516; i += 4) kvl_store4(v + i, far);
    for (int32_t i = 1020; i + 4 <= kSignedLen; i += 4) kvl_store4(v + i, far);
    v[kSignedLen - 1] = t.v[kRangeDistances - 1];
    // Near distances 0..255 on both sides (255 itself is a far one).
    for (int32_t e = 0; e < 256; e += 4) {
      const v4i f = kvl_load4(t.v + e);
      kvl_store4(v + kSignedOff + e, f);
      kvl_store4(v + kSignedOff - e - 3, __builtin_shufflevector(f, f, 3, 2, 1, 0));
    }
  }
};

// A signed table narrowed to 16 bits, for tables whose values are all
// within [0, 2^15): half the bytes to fill, one word insert per lane read.
struct signed_table16 {
  static constexpr int32_t kLen = (kSignedLen + 7) / 8 * 8;
  int16_t v[kLen];
  void fill(const range_table& t) {
    const int16_t far = static_cast<int16_t>(t.v[kRangeDistances - 1]);
    int16_t run[8];
    for (int16_t& r : run) r = far;
    for (int32_t i = 0; i < kLen; i += 8) std::memcpy(v + i, run, sizeof(run));
    // Entries kSignedOff + e and kSignedOff - e: distance |e|, the far value
    // from 255 on.
#if defined(__SSE2__)
    static_assert(kRangeDistances % 8 == 0);
    for (int32_t e = 0; e < kRangeDistances; e += 8) {
      const __m128i p = _mm_packs_epi32(reinterpret_cast<__m128i>(kvl_load4(t.v + e)),
                                        reinterpret_cast<__m128i>(kvl_load4(t.v + e + 4)));
      const __m128i r = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0x1b), 0x1b), 0x4e);
      std::memcpy(v + kSignedOff + e, &p, sizeof(p));
      std::memcpy(v + kSignedOff - e - 7, &r, sizeof(r));
    }
#else
    for (int32_t e = 0; e < kRangeDistances; ++e) {
      const int16_t x = static_cast<int16_t>(t.v[e]);
      v[kSignedOff + e] = x;
      v[kSignedOff - e] = x;
    }
#endif
  }
};

// The non-face blocks' weights of one block. ec and en point at the signed
// tables' entry of the block's reference; hist: the block histogram. h1:
// the histogram scales the centre weight (then every table value is within
// [0, 2^26), so the histogram value held to [0, 16] gives the same weight
// as the 64-bit rule); a0: the neighbour weight is the floor N0. Small:
// the table values read (and N0 unless a0) are within [0, 2^15).
template <int32_t N, int32_t S, bool Small, typename T>
inline __attribute__((always_inline)) void weights_block(const T* ec, const T* en, const int32_t* hist, bool h1,
                                                         bool a0, int32_t N0, int32_t* cwo, int32_t* nwo) {
  using namespace spf_lanes;
  const v4i one = kvl_splat4(1), zero = kvl_splat4(0), eight = kvl_splat4(8), floor = kvl_splat4(N0);
  constexpr int32_t kVec = N / 4 * 4;
  static_assert(kVec % 8 == 0);
  v4i hc[kVec / 4];
  if (h1)
#pragma GCC unroll 8
    for (int32_t k = 0; k < kVec; k += 8)
      clamp_0_16_x2(kvl_load4(hist + k), kvl_load4(hist + k + 4), &hc[k / 4], &hc[k / 4 + 1]);
#pragma GCC unroll 8
  for (int32_t k = 0; k < kVec; k += 4) {
    v4i t;
    if constexpr (std::is_same_v<T, int16_t>) {
      t = gather16(ec - (k << S), ec - ((k + 1) << S), ec - ((k + 2) << S), ec - ((k + 3) << S));
    } else {
      t = gather(ec - (k << S), ec - ((k + 1) << S), ec - ((k + 2) << S), ec - ((k + 3) << S));
    }
    v4i c;
    if (h1) {
      // max(h, 0) by masking the negative lanes; the scaled weight is at
      // least 0, so its maximum with 1 only lifts the zero lanes.
      const v4i hv = hc[k / 4];
      if (Small) {
        c = vmax_small((spf_lanes::mul_small(hv, t) + eight) >> 4, one);
      } else {
        c = (hv * t + eight) >> 4;
        c -= c == zero;
      }
    } else {
      c = Small ? vmax_small(t, one) : vmax(t, one);
    }
    kvl_store4(cwo + k, c);
    if (a0) {
      kvl_store4(nwo + k, floor);
    } else {
      v4i u;
      if constexpr (std::is_same_v<T, int16_t>) {
        u = gather16(en - (k << S), en - ((k + 1) << S), en - ((k + 2) << S), en - ((k + 3) << S));
      } else {
        u = gather(en - (k << S), en - ((k + 1) << S), en - ((k + 2) << S), en - ((k + 3) << S));
      }
      kvl_store4(nwo + k, Small ? vmax_small(u, floor) : vmax(u, floor));
    }
  }
  for (int32_t k = kVec; k < N; ++k) {
    const int32_t t = ec[-(k << S)];
    cwo[k] = h1 ? std::max((std::clamp(hist[k], 0, 16) * t + 8) >> 4, 1) : std::max(t, 1);
    nwo[k] = a0 ? N0 : std::max<int32_t>(en[-(k << S)], N0);
  }
}

// The weights of every grid block without a face (face weight below 1;
// fw: the face weights, or null for none), the others left to the caller.
// ec and en point at the signed tables' entry of distance 0; ref_hi: the
// references' upper hold. Returns the number of blocks done here.
// Common: the histogram scales the centre weight and the neighbour weight
// is the floor (h1 and a0, the usual tuning), fixed at compile time.
template <int32_t N, int32_t S, bool Small, bool Common, typename T = int32_t>
int32_t weights_grid(const T* ec, const T* en, const kvllite_local_normal_out_t& no,
                     const kvllite_bce_blk_map_t* fw, int32_t ref_hi, bool h1, bool a0, int32_t N0, int32_t gx,
                     int32_t gy, kvllite_bce_blk_curves_t* cw, kvllite_bce_blk_curves_t* nw) {
  if constexpr (Common) h1 = a0 = true;
  int32_t done = 0;
  for (int32_t y = 0; y < gy; ++y)
    for (int32_t x = 0; x < gx; ++x) {
      if (fw != nullptr && fw->val[y][x] >= 1) continue;
      const int32_t off = std::clamp(no.blk_splitted_apl.val[y][x], -kRangeDistances, ref_hi);
      weights_block<N, S, Small, T>(ec + off, en + off, no.local_hist[y][x], h1, a0, N0, cw->curve[y][x],
                                 nw->curve[y][x]);
      ++done;
    }
  return done;
}

// One row of the presum maps in 32-bit lanes: the running row sums plus,
// when Up, the maps' row above. Or-s every curve value read into orc.
// Uniform: every neighbour weight of the grid is uw, so the weight map of a
// block is one value at every point, taken once per block, and the
// weights are not read.
template <int32_t N, bool Small, bool Up, bool Uniform, bool Anchor>
void presum_row(const int32_t (*cv)[KVLLITE_BCE_PTS_MAX], const int32_t (*wv)[KVLLITE_BCE_PTS_MAX], v4u awv,
                const int32_t* at, int32_t gx, const int32_t (*aup)[KVLLITE_BCE_PTS_MAX],
                const int32_t (*wup)[KVLLITE_BCE_PTS_MAX], int32_t (*A)[KVLLITE_BCE_PTS_MAX],
                int32_t (*W)[KVLLITE_BCE_PTS_MAX], v4u& orc, uint32_t uw) {
  // Block by block along the row, the running sums of every point in
  // registers; the last point (17 and 33 are 4 m + 1) in general ones.
  constexpr int32_t kV = N / 4;
  static_assert(N == 4 * kV + 1);
  const v4u uwv = {uw, uw, uw, uw};
  v4u ra[kV], rw[kV], atk[kV];
  for (int32_t i = 0; i < kV; ++i) {
    ra[i] = rw[i] = v4u{0, 0, 0, 0};
    atk[i] = loadu(at + 4 * i);
  }
  constexpr int32_t t = N - 1;
  const uint32_t at_t = static_cast<uint32_t>(at[t]);
  uint32_t ra_t = 0, rw_t = 0, o = 0;
  v4u oc = orc;
  for (int32_t x = 0; x < gx; ++x) {
    const int32_t* c = cv[x];
    int32_t* a = A[x];
    int32_t* wo = W[x];
    v4u wsum = {0, 0, 0, 0};
    if constexpr (Uniform) {
      rw_t += uw + awv[0];
      const uint32_t v = Up ? rw_t + static_cast<uint32_t>(wup[x][0]) : rw_t;
      wsum = v4u{v, v, v, v};
    }
#pragma GCC unroll 8
    for (int32_t i = 0; i < kV; ++i) {
      const v4u cc = loadu(c + 4 * i);
      const v4u w = Uniform ? uwv : loadu(wv[x] + 4 * i);
      oc |= cc;
      ra[i] += Small ? reinterpret_cast<v4u>(spf_lanes::mul_small(reinterpret_cast<v4i>(w), reinterpret_cast<v4i>(cc)))
                     : w * cc;
      if constexpr (Anchor) ra[i] += atk[i];
      storeu(a + 4 * i, Up ? ra[i] + loadu(aup[x] + 4 * i) : ra[i]);
      if constexpr (Uniform) {
        storeu(wo + 4 * i, wsum);
      } else {
        rw[i] += w + awv;
        storeu(wo + 4 * i, Up ? rw[i] + loadu(wup[x] + 4 * i) : rw[i]);
      }
    }
    const uint32_t ct = static_cast<uint32_t>(c[t]);
    const uint32_t wt = Uniform ? uw : static_cast<uint32_t>(wv[x][t]);
    o |= ct;
    ra_t += Anchor ? wt * ct + at_t : wt * ct;
    a[t] = static_cast<int32_t>(Up ? ra_t + static_cast<uint32_t>(aup[x][t]) : ra_t);
    if constexpr (Uniform) {
      wo[t] = static_cast<int32_t>(wsum[0]);
    } else {
      rw_t += wt + awv[0];
      wo[t] = static_cast<int32_t>(Up ? rw_t + static_cast<uint32_t>(wup[x][t]) : rw_t);
    }
  }
  oc[0] |= o;
  orc = oc;
}

// Presum maps of the grid in 32-bit lanes (wrapping: exact when the caller's
// bounds hold). Returns the bitwise or of every curve value read. uw: the
// one neighbour weight when Uniform; Anchor: the anchor terms are not all
// zero.
template <int32_t N, bool Small, bool Uniform, bool Anchor>
int32_t presum_lanes(const kvllite_bce_blk_curves_t& curves, const kvllite_bce_blk_curves_t& wts, int32_t aw,
                     const int32_t* at, int32_t gx, int32_t gy, kvllite_bce_blk_curves_t* A,
                     kvllite_bce_blk_curves_t* W, int32_t uw) {
  const v4u awv = {static_cast<uint32_t>(aw), static_cast<uint32_t>(aw), static_cast<uint32_t>(aw),
                   static_cast<uint32_t>(aw)};
  const uint32_t u = static_cast<uint32_t>(uw);
  v4u orc = {0, 0, 0, 0};
  for (int32_t y = 0; y < gy; ++y) {
    if (y > 0) {
      presum_row<N, Small, true, Uniform, Anchor>(curves.curve[y], wts.curve[y], awv, at, gx, A->curve[y - 1],
                                          W->curve[y - 1], A->curve[y], W->curve[y], orc, u);
    } else {
      presum_row<N, Small, false, Uniform, Anchor>(curves.curve[y], wts.curve[y], awv, at, gx, nullptr, nullptr,
                                           A->curve[y], W->curve[y], orc, u);
    }
  }
  return static_cast<int32_t>(orc[0] | orc[1] | orc[2] | orc[3]);
}

// The window filter of one block from 32-bit summed-area tables whose
// window sums, centre weights and curve values the caller has bounded: the
// sums and the rounded quotient fit 32 bits, the divisor is at least 1.
// a22/w22 are the tables at the window's lower right corner, a12/w12 the
// ones above the window (read when Up), a21/w21 left of it (read when
// Left), a11/w11 diagonally (read when both); a corner not read adds zero.
// Uniform: the weight window sum is sw at every point (the weight tables
// are not read). F: numerators and divisors below 2^24, whose quotients are
// taken in single precision.
template <int32_t N, bool Small, bool Up, bool Left, bool Uniform, bool F>
inline __attribute__((always_inline)) void filter_lanes(const int32_t* a22, const int32_t* a12, const int32_t* a21,
                                                        const int32_t* a11, const int32_t* w22, const int32_t* w12,
                                                        const int32_t* w21, const int32_t* w11, uint32_t sw1,
                                                        const int32_t* cw, const int32_t* ov, int32_t* res) {
  constexpr int32_t kVec = N / 4 * 4;
  auto window = [](const int32_t* t22, const int32_t* t12, const int32_t* t21, const int32_t* t11, int32_t k) {
    v4u v = loadu(t22 + k);
    if constexpr (Up) v -= loadu(t12 + k);
    if constexpr (Left) v -= loadu(t21 + k);
    if constexpr (Up && Left) v += loadu(t11 + k);
    return v;
  };
  const v4u swu = {sw1, sw1, sw1, sw1};
#pragma GCC unroll 8
  for (int32_t k = 0; k < kVec; k += 4) {
    const v4u sa = window(a22, a12, a21, a11, k);
    const v4u sw = Uniform ? swu : window(w22, w12, w21, w11, k);
    const v4u c = loadu(cw + k);
    const v4u den = sw + c;
    const v4u cv = loadu(ov + k);
    const v4u prod =
        Small ? reinterpret_cast<v4u>(spf_lanes::mul_small(reinterpret_cast<v4i>(c), reinterpret_cast<v4i>(cv))) : c * cv;
    const v4u num = sa + prod + (den >> 1);
    if constexpr (F) {
      kvl_store4(res + k, spf_lanes::div_trunc_f24(reinterpret_cast<v4i>(num), reinterpret_cast<v4i>(den)));
    } else {
      kvl_store4(res + k, spf_lanes::div_trunc(reinterpret_cast<v4i>(num), reinterpret_cast<v4i>(den)));
    }
  }
  auto window1 = [](const int32_t* t22, const int32_t* t12, const int32_t* t21, const int32_t* t11, int32_t k) {
    uint32_t v = static_cast<uint32_t>(t22[k]);
    if constexpr (Up) v -= static_cast<uint32_t>(t12[k]);
    if constexpr (Left) v -= static_cast<uint32_t>(t21[k]);
    if constexpr (Up && Left) v += static_cast<uint32_t>(t11[k]);
    return v;
  };
  for (int32_t k = kVec; k < N; ++k) {
    const uint32_t sa = window1(a22, a12, a21, a11, k);
    const uint32_t sw = Uniform ? sw1 : window1(w22, w12, w21, w11, k);
    const uint32_t c = static_cast<uint32_t>(cw[k]);
    const uint32_t den = sw + c;
    const uint32_t num = sa + c * static_cast<uint32_t>(ov[k]) + (den >> 1);
    res[k] = static_cast<int32_t>(num / den);
  }
}

// One grid row of the lane filter. o2[x]: the offset of the window's last
// column in a table row, o1[x]: of the column before its first one (when
// left[x]); A2/W2: the tables' row of the window's last row, A1/W1: the
// row above its first one (read when Up); when Uniform, cols[x] * rows:
// the weight window sum.
template <int32_t N, bool Small, bool Up, bool Uniform, bool F>
void filter_row(const int32_t* A2, const int32_t* A1, const int32_t* W2, const int32_t* W1, const int32_t* o2,
                const int32_t* o1, const bool* left, const uint32_t* cols, uint32_t rows, int32_t gx,
                const int32_t* cw, const int32_t* ov, int32_t* res) {
  for (int32_t x = 0; x < gx; ++x) {
    const int32_t p = o2[x], q = o1[x], b = x * KVLLITE_BCE_PTS_MAX;
    const uint32_t sw = Uniform ? cols[x] * rows : 0u;
    if (left[x]) {
      filter_lanes<N, Small, Up, true, Uniform, F>(A2 + p, A1 + p, A2 + q, A1 + q, W2 + p, W1 + p, W2 + q, W1 + q,
                                                   sw, cw + b, ov + b, res + b);
    } else {
      filter_lanes<N, Small, Up, false, Uniform, F>(A2 + p, A1 + p, A2, A1, W2 + p, W1 + p, W2, W1, sw, cw + b,
                                                    ov + b, res + b);
    }
  }
}

// The lane filter over the grid, each block once (the order of the blocks
// leaves no trace): the window of block (x, y) spans columns wx1[x]..wx2[x]
// and rows wy1[y]..wy2[y], and corners outside the tables add nothing.
// Uniform: every weight map entry is u times the blocks it sums, so a
// window's weight sum is u times the window's blocks.
template <int32_t N, bool Small, bool Uniform, bool F>
void filter_grid(const int32_t* wx1, const int32_t* wx2, const int32_t* wy1, const int32_t* wy2, int32_t gx,
                 int32_t gy, const kvllite_bce_blk_curves_t& TA, const kvllite_bce_blk_curves_t& TW, uint32_t u,
                 const kvllite_bce_blk_curves_t& cw, const kvllite_bce_blk_curves_t& own,
                 kvllite_bce_blk_curves_t* res) {
  int32_t o2[KVLLITE_BLK_COLS_MAX], o1[KVLLITE_BLK_COLS_MAX];
  bool left[KVLLITE_BLK_COLS_MAX];
  uint32_t cols[KVLLITE_BLK_COLS_MAX];
  for (int32_t x = 0; x < gx; ++x) {
    cols[x] = static_cast<uint32_t>(wx2[x] - wx1[x] + 1);
    left[x] = wx1[x] > 0;
    o2[x] = wx2[x] * KVLLITE_BCE_PTS_MAX;
    o1[x] = left[x] ? (wx1[x] - 1) * KVLLITE_BCE_PTS_MAX : 0;
  }
  for (int32_t y = 0; y < gy; ++y) {
    const int32_t y1 = wy1[y], y2 = wy2[y];
    const uint32_t rows = static_cast<uint32_t>(y2 - y1 + 1) * u;
    const int32_t* A2 = TA.curve[y2][0];
    const int32_t* W2 = TW.curve[y2][0];
    if (y1 > 0) {
      filter_row<N, Small, true, Uniform, F>(A2, TA.curve[y1 - 1][0], W2, TW.curve[y1 - 1][0], o2, o1, left, cols,
                                             rows, gx, cw.curve[y][0], own.curve[y][0], res->curve[y][0]);
    } else {
      filter_row<N, Small, false, Uniform, F>(A2, A2, W2, W2, o2, o1, left, cols, rows, gx, cw.curve[y][0],
                                              own.curve[y][0], res->curve[y][0]);
    }
  }
}

using filter_fn = void (*)(const int32_t*, const int32_t*, const int32_t*, const int32_t*, int32_t, int32_t,
                           const kvllite_bce_blk_curves_t&, const kvllite_bce_blk_curves_t&, uint32_t,
                           const kvllite_bce_blk_curves_t&, const kvllite_bce_blk_curves_t&, kvllite_bce_blk_curves_t*);
// The lane filters of one point count and product, by [uniform][single precision].
template <int32_t N, bool Small>
constexpr filter_fn kFilterPaths[2][2] = {{filter_grid<N, Small, false, false>, filter_grid<N, Small, false, true>},
                                          {filter_grid<N, Small, true, false>, filter_grid<N, Small, true, true>}};

// Value bounds of one frame's weights over the grid blocks' points.
struct weight_bounds {
  int64_t cw_min = INT32_MAX, cw_max = INT32_MIN, nw_min = INT32_MAX, nw_max = INT32_MIN;
  void add_cw(int64_t lo, int64_t hi) {
    cw_min = std::min(cw_min, lo);
    cw_max = std::max(cw_max, hi);
  }
  void add_nw(int64_t lo, int64_t hi) {
    nw_min = std::min(nw_min, lo);
    nw_max = std::max(nw_max, hi);
  }
};

}  // namespace

int32_t spf_range_lut(const kvllite_spf_range_param_t& prm, int32_t d) { return range_nodes(prm).at(d); }

kvllite_spf_wt_max_t spf_wt_max(const kvllite_cmn_t* cmn, const kvllite_prepro_crop_t* crop) {
  const kvllite_local_tuning_view t(cmn);
  kvllite_spf_wt_max_t m{};
  m.bnd1 = lcl_or_default(rsv(cmn, 29, 17), kBndDefault);
  m.bnd2 = lcl_or_default(rsv(cmn, 29, 18), kBndDefault);
  const bool old_set = rsv(cmn, 29, 8) == 0;
  int64_t base = 0;
  int32_t sh_max = 0;
  int64_t r1 = 0;
  if (old_set) {
    const int64_t ratio = std::clamp(lcl_or_default(rsv(cmn, 29, 4), kOldRatioDefault), 1024, 10240);
    const int32_t sh1 = std::clamp(t.or_default(kLocalWordSh1, kOldSh1Default), 1, 10);
    const int32_t sh2 = std::clamp(t.or_default(kLocalWordSh2, kOldSh2Default), 1, 10);
    base = ratio * 40 + ratio / 2;
    m.wt1 = kvllite_sat_i32(base >> sh1);
    m.wt2 = kvllite_sat_i32(base >> sh2);
    sh_max = sh1;
    KVL_LOGC_IN(kSpfCoreName, cmn, "init nei_wt [old] ratio:(%d,%d,%d) wt_max:(%d,%d) bnd:(%d,%d)\n", static_cast<int32_t>(ratio), sh1,
             sh2, m.wt1, m.wt2, m.bnd1, m.bnd2);
  } else {
    r1 = std::clamp(lcl_or_default(rsv(cmn, 29, 14), kNewR1Default), 1024, 2000000);
    const int64_t r2 = std::clamp(lcl_or_default(rsv(cmn, 29, 15), kNewR2Default), 1024, 2000000);
    const int32_t sh = std::clamp(lcl_or_default(rsv(cmn, 29, 16), kNewShDefault), 1, 10);
    m.wt1 = kvllite_sat_i32(((int64_t{1} << (sh - 1)) + r1 * 40) >> sh);
    m.wt2 = kvllite_sat_i32(((int64_t{1} << (sh - 1)) + r2 * 40) >> sh);
    sh_max = sh;
    KVL_LOGC_IN(kSpfCoreName, cmn, "init nei_wt [new] ratio:(%d,%d,%d) wt_max:(%d,%d) bnd:(%d,%d)\n", static_cast<int32_t>(r1),
             static_cast<int32_t>(r2), sh, m.wt1, m.wt2, m.bnd1, m.bnd2);
  }
  int32_t p2_high = t.rsv0(1);
  if (p2_high != 0) p2_high = std::clamp(p2_high, 1000, 100000);
  const double p2 = crop != nullptr ? crop->p2_ratio : 1.0;
  if (p2 != 1.0 && p2_high != 0) {
    const int32_t shp = std::clamp(t.rsv0(2), 1, sh_max);
    const int32_t top = old_set ? kvllite_sat_i32(base >> shp)
                                : kvllite_sat_i32(((int64_t{1} << (shp - 1)) + r1 * 40) >> shp);
    const int32_t R = kvllite_sat_f2i(p2 * 1000.0);
    m.wt1 = interp_int(1000, p2_high, m.wt1, top, R);
    m.wt2 = interp_int(1000, p2_high, m.wt2, top, R);
    KVL_LOGC_IN(kSpfCoreName, cmn, "dynamic center_wt p2_high:(%d,%d) wt_max:(%d,%d) p2_crop_ratio:%.0lf\n", p2_high, top, m.wt1, m.wt2,
             p2 * 1000.0);
  }
  return m;
}

void SPFCORE(kvllite_cmn_t* cmn, kvllite_local_spf_state_t* st, const kvllite_local_spf_in_t* in,
             kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t*) {
  kvllite_bce_blk_curves_t* o = *out;
  if (rsv(cmn, 30, 13) < 1) {
    spf_lanes::copy_words(&o->curve[0][0][0], &in->blend_out->curve[0][0][0], sizeof(*o) / sizeof(int32_t));
    return;
  }
  const kvllite_local_tuning_view t(cmn);
  const kvllite_bce_grid_t g = kvllite_bce_grid_read(in->stat);
  const int32_t n = std::clamp(g.bins, 0, KVLLITE_BCE_PTS_MAX);
  const int32_t s = g.bin_bits == 4 ? 4 : 3;
  const int32_t ks = rsv(cmn, 30, 14) != 0 ? 3 : 5;
  KVL_LOGC(cmn, "SPF2 k_size:%d, rsvLut30[14]:%d\n", ks, rsv(cmn, 30, 14));
  const kvllite_spf_wt_max_t wm = spf_wt_max(cmn, in->crop);

  KVL_LOGC(cmn, "SPF2.2 cal wt\n");
  const int32_t tpf_speed = kvllite_words(in->metering)[KVL_MET_W_TPF_SPEED];
  int32_t T1 = kThdDefault, T2 = kThdDefault;
  if ((tpf_speed < 100 && rsv(cmn, 24, 6) == 0) || rsv(cmn, 27, 2) >= 1) {
    const bool set = rsv(cmn, 0, 15) >= 1 && rsv(cmn, 0, 16) >= 1;
    T1 = set ? rsv(cmn, 0, 15) : kThdTpf;
    T2 = set ? rsv(cmn, 0, 16) : kThdTpf;
  } else if (tpf_speed == 100 && rsv(cmn, 25, 0) >= 1 && rsv(cmn, 25, 1) >= 1) {
    T1 = rsv(cmn, 25, 0);
    T2 = rsv(cmn, 25, 1);
  }
  const int64_t a = rsv(cmn, 43, 15);
  KVL_LOGC(cmn, "SPF2.2 interp ratio:%d\n", static_cast<int32_t>(a));
  auto blend = [&](int64_t e, int64_t f) { return kvllite_sat_i32((a * f + (1024 - a) * e + 512) / 1024); };
  const int32_t X = kvllite_sat_i32((int64_t{rsv(cmn, 29, 10)} * 4 * wm.wt2 + 512) / 1024);
  weight_sets ws{};
  const int32_t F0 = blend(10, 1), N0 = blend(40, 1), A = blend(0, 1024), cc = blend(512, 256);
  const int32_t V1 = blend(4 * int64_t{wm.wt1}, 1024), W2 = blend(4 * int64_t{wm.wt2}, 1024), Xp = blend(X, 1024);
  const int32_t T1p = blend(T1, 0), T2p = blend(T2, 0), b1p = blend(wm.bnd1, 0), b2p = blend(wm.bnd2, 0);
  ws.H = blend(1, 0);
  ws.a = static_cast<int32_t>(a);
  ws.N0 = N0;
  ws.fc = {{F0, W2, Xp, T2p, T1p, cc, cc}};
  ws.nc = {{1, V1, V1, b1p, b2p, cc, cc}};
  ws.fn = {{F0, A, A, 0, 0, cc, cc}};
  ws.nn = {{N0, A, A, 0, 0, cc, cc}};
  for (const auto* pr : {&ws.fc, &ws.nc, &ws.fn, &ws.nn}) {
    const char* name = pr == &ws.fc ? "fc" : pr == &ws.nc ? "nc" : pr == &ws.fn ? "fn" : "nn";
    KVL_LOGC(cmn, "%s: %d/%d/%d/%d/%d/%d/%d\n", name, pr->p[0], pr->p[1], pr->p[2], pr->p[3], pr->p[4], pr->p[5],
             pr->p[6]);
  }

  const range_nodes nc_nodes(ws.nc);
  const range_nodes nn_nodes(ws.nn);
  range_table nc_tab;
  nc_tab.fill(nc_nodes);
  // With a = 0 the neighbour weight is the floor N0 and its LUT is not read.
  range_table nn_tab;
  if (ws.a != 0) nn_tab.fill(nn_nodes);
  const kvllite_local_normal_out_t* no = in->normal_out;
  const int32_t faceY = in->fd != nullptr ? in->fd->face_y >> 4 : 0;
  const bool h1 = ws.H == 1, a0 = ws.a == 0;
  // The table values' range: the lanes need the scaled centre weights
  // within 32 bits, and the bounds below follow from it.
  int32_t nc_lo = INT32_MAX, nc_hi = INT32_MIN, nn_lo = N0, nn_hi = N0;
  nc_tab.range(&nc_lo, &nc_hi);
  if (!a0) nn_tab.range(&nn_lo, &nn_hi);
  weight_bounds wb;
  using weights_grid_fn = int32_t (*)(const int32_t*, const int32_t*, const kvllite_local_normal_out_t&,
                           const kvllite_bce_blk_map_t*, int32_t, bool, bool, int32_t, int32_t, int32_t,
                           kvllite_bce_blk_curves_t*, kvllite_bce_blk_curves_t*);
  weights_grid_fn lanes_fn = nullptr;
  if (!h1 || (nc_lo >= 0 && nc_hi < (int32_t{1} << 26))) {
    // Table values (and the floor N0, when the neighbour table is read)
    // within [0, 2^15) take the short lane product and the 16-bit maxima.
    const bool small = nc_lo >= 0 && nc_hi < kSmall && (a0 || (nn_lo >= 0 && nn_hi < kSmall));
    const bool common = h1 && a0;
    static constexpr weights_grid_fn kLanes[2][2][2][2] = {
        {{{weights_grid<17, 3, false, false>, weights_grid<17, 3, false, true>},
          {weights_grid<17, 3, true, false>, weights_grid<17, 3, true, true>}},
         {{weights_grid<17, 4, false, false>, weights_grid<17, 4, false, true>},
          {weights_grid<17, 4, true, false>, weights_grid<17, 4, true, true>}}},
        {{{weights_grid<33, 3, false, false>, weights_grid<33, 3, false, true>},
          {weights_grid<33, 3, true, false>, weights_grid<33, 3, true, true>}},
         {{weights_grid<33, 4, false, false>, weights_grid<33, 4, false, true>},
          {weights_grid<33, 4, true, false>, weights_grid<33, 4, true, true>}}}};
    if (n == KVLLITE_BCE_PTS_17 || n == KVLLITE_BCE_PTS_33)
      lanes_fn = kLanes[n == KVLLITE_BCE_PTS_33][s == 4][small][common];
  }
  // The usual case with short table values reads a 16-bit table.
  using narrow_fn = int32_t (*)(const int16_t*, const int16_t*, const kvllite_local_normal_out_t&,
                                const kvllite_bce_blk_map_t*, int32_t, bool, bool, int32_t, int32_t, int32_t,
                                kvllite_bce_blk_curves_t*, kvllite_bce_blk_curves_t*);
  narrow_fn narrow = nullptr;
  if (lanes_fn != nullptr && h1 && a0 && nc_lo >= 0 && nc_hi < kSmall) {
    static constexpr narrow_fn kNarrow[2][2] = {
        {weights_grid<17, 3, true, true, int16_t>, weights_grid<17, 4, true, true, int16_t>},
        {weights_grid<33, 3, true, true, int16_t>, weights_grid<33, 4, true, true, int16_t>}};
    narrow = kNarrow[n == KVLLITE_BCE_PTS_33][s == 4];
  }
  signed_table nc_signed, nn_signed;
  signed_table16 nc_narrow;
  if (narrow != nullptr) {
    nc_narrow.fill(nc_tab);
  } else if (lanes_fn != nullptr) {
    nc_signed.fill(nc_tab);
    if (!a0) nn_signed.fill(nn_tab);
  }
  // The references read the same distances held to [-256, last point + 256].
  const int32_t ref_hi = ((n - 1) << s) + kRangeDistances;
  // A face weight below 1 counts as none: the face blocks are left to the
  // loop below. Each block writes only its own weights, and the bounds
  // gathered below do not depend on the order of the blocks.
  const kvllite_bce_blk_map_t* fwm = in->face_out != nullptr ? &in->face_out->face_curve_weight : nullptr;
  const int32_t table_blocks =
      narrow != nullptr     ? narrow(nc_narrow.v + kSignedOff, nc_narrow.v + kSignedOff, *no, fwm, ref_hi, h1, a0, N0,
                                     g.gx, g.gy, &st->spf_center_wt, &st->spf_nei_wt)
      : lanes_fn != nullptr ? lanes_fn(nc_signed.v + kSignedOff, nn_signed.v + kSignedOff, *no, fwm, ref_hi, h1, a0,
                                       N0, g.gx, g.gy, &st->spf_center_wt, &st->spf_nei_wt)
                            : 0;
  bool any_table_block = table_blocks > 0;
  // Blocks left (faces, or no lanes): their weights one by one.
  const int32_t rest_rows = table_blocks < g.gx * g.gy ? g.gy : 0;
  for (int32_t y = 0; y < rest_rows; ++y) {
    for (int32_t x = 0; x < g.gx; ++x) {
      const int32_t apl = no->blk_splitted_apl.val[y][x];
      const int32_t wf =
          in->face_out != nullptr ? std::clamp(in->face_out->face_curve_weight.val[y][x], 0, KVLLITE_Q10_ONE) : 0;
      int32_t* cwo = st->spf_center_wt.curve[y][x];
      int32_t* nwo = st->spf_nei_wt.curve[y][x];
      if (wf < 1 && lanes_fn != nullptr) continue;  // done above
      kvllite_spf_range_param_t cp = ws.nc;
      kvllite_spf_range_param_t np = ws.nn;
      int32_t ref = apl;
      if (wf >= 1) {
        for (int32_t i = 0; i < 7; ++i) {
          cp.p[i] = interp_int(0, KVLLITE_Q10_ONE, ws.nc.p[i], ws.fc.p[i], wf);
          np.p[i] = interp_int(0, KVLLITE_Q10_ONE, ws.nn.p[i], ws.fn.p[i], wf);
        }
        ref = interp_int(0, KVLLITE_Q10_ONE, apl, faceY, wf);
      }
      // Every point sits at 0..(KVLLITE_BCE_PTS_MAX - 1) << 4, so a reference
      // held to [-256, 8192] reads the same distances (all far ones 255) and
      // the differences fit 32 bits.
      const int32_t rc = std::clamp(ref, -kRangeDistances, 8192);
      auto dist = [&](int32_t k) { return std::min(std::abs(rc - (k << s)), kRangeDistances - 1); };
      if (wf < 1) {
        // The blocks without a face: table lookups, the histogram scaling
        // and the LUT choice decided once per block.
        any_table_block = true;
        const auto* lh = no->local_hist[y][x];
        if (ws.H == 1 && ws.a == 0) {
          // The common case in one pass over the block's points.
          for (int32_t k = 0; k < n; ++k) {
            const int64_t hv = std::min<int64_t>(lh[k], 16);
            cwo[k] = std::max(kvllite_sat_i32((hv * nc_tab.v[dist(k)] + 8) >> 4), 1);
            nwo[k] = N0;
          }
          continue;
        }
        if (ws.H == 1) {
          for (int32_t k = 0; k < n; ++k) {
            const int64_t hv = std::min<int64_t>(lh[k], 16);
            cwo[k] = std::max(kvllite_sat_i32((hv * nc_tab.v[dist(k)] + 8) >> 4), 1);
          }
        } else {
          for (int32_t k = 0; k < n; ++k) cwo[k] = std::max(nc_tab.v[dist(k)], 1);
        }
        if (ws.a == 0) {
          for (int32_t k = 0; k < n; ++k) nwo[k] = N0;
        } else {
          for (int32_t k = 0; k < n; ++k) nwo[k] = std::max(nn_tab.v[dist(k)], N0);
        }
        continue;
      }
      const range_nodes cn(cp);
      const range_nodes nn(np);
      for (int32_t k = 0; k < n; ++k) {
        const int32_t d = dist(k);
        cwo[k] = std::max(cn.at(d), cp.p[0]);
        nwo[k] = ws.a == 0 ? np.p[0] : std::max(nn.at(d), np.p[0]);
        wb.add_cw(cwo[k], cwo[k]);
        wb.add_nw(nwo[k], nwo[k]);
      }
    }
  }
  if (any_table_block) {
    // The table blocks' weights lie within the tables' range (the scaled
    // centre weight between 1 and the largest value rounded up).
    if (h1) {
      wb.add_cw(1, std::max<int64_t>(std::max<int64_t>(nc_hi, 0) + 1, 1));
      if (nc_lo < 0) wb.add_cw(INT32_MIN, INT32_MAX);
    } else {
      wb.add_cw(std::max(nc_lo, 1), std::max(nc_hi, 1));
    }
    wb.add_nw(a0 ? N0 : std::max(nn_lo, N0), a0 ? N0 : std::max(nn_hi, N0));
  }

  const kvllite_prepro_crop_t* crop = in->crop;
  if (t.rsv0(12) == 1 && crop != nullptr &&
      std::fabs(static_cast<float>(crop->p2_ratio) - 1.0f) >= 0.05f) {
    KVL_LOGC(cmn, "consider p2 crop ratio\n");
    std::memset(st->p2_fov_wt, 0, sizeof(st->p2_fov_wt));
    const int32_t x1 = kvllite_sat_i32(int64_t{crop->crop_x_start} + crop->crop_x_width);
    const int32_t y1 = kvllite_sat_i32(int64_t{crop->crop_y_start} + crop->crop_y_height);
    roi_to_block_weight_map(st->p2_fov_wt, g.gx, g.gy, 0, crop->kvl_width, 0, crop->kvl_height, crop->crop_x_start,
                            x1, crop->crop_y_start, y1);
    KVL_LOGC(cmn, "p2_fov_wt crop:%.1f %.1f %.1f\n", crop->sensor_ratio, crop->p1_ratio, crop->p2_ratio);
    for (int32_t y = 0; y < KVLLITE_BLK_ROWS_MAX; ++y) {
      const float* r = st->p2_fov_wt[y];
      KVL_LOGC(cmn, "p2_fov_wt(%d): %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", y,
               static_cast<double>(r[0]), static_cast<double>(r[1]), static_cast<double>(r[2]),
               static_cast<double>(r[3]), static_cast<double>(r[4]), static_cast<double>(r[5]),
               static_cast<double>(r[6]), static_cast<double>(r[7]), static_cast<double>(r[8]),
               static_cast<double>(r[9]), static_cast<double>(r[10]), static_cast<double>(r[11]));
    }
    for (int32_t y = 0; y < g.gy; ++y)
      for (int32_t x = 0; x < g.gx; ++x)
        for (int32_t k = 0; k < n; ++k)
          st->spf_nei_wt.curve[y][x][k] =
              kvllite_sat_f2i(static_cast<double>(st->p2_fov_wt[y][x] * static_cast<float>(st->spf_nei_wt.curve[y][x][k])));
    // The scaled weights: bounds from the values themselves.
    wb.nw_min = INT32_MAX;
    wb.nw_max = INT32_MIN;
    for (int32_t y = 0; y < g.gy; ++y)
      for (int32_t x = 0; x < g.gx; ++x)
        for (int32_t k = 0; k < n; ++k) wb.add_nw(st->spf_nei_wt.curve[y][x][k], st->spf_nei_wt.curve[y][x][k]);
  }

  kvllite_spf_helper_t* h = &st->helper;
  int32_t aw = 0;
  if (n < 1 || h->blend_curve[n - 1] == 0) {
    KVL_LOGC(cmn, "anchor curve invalid!\n");
  } else {
    aw = rsv(cmn, 43, 17);
  }
  KVL_LOGC(cmn, "rsvLut43[17]:%d, anchor_wt:%d\n", rsv(cmn, 43, 17), aw);
  KVL_LOGC(cmn, "rsvLut43[16]:%d, face_wt:%d\n", rsv(cmn, 43, 16), 0);
  KVL_LOGC(cmn, "SPF2.2 presum\n");

  // The state's presum maps (32-bit, held at the ends) start as copies of the
  // curves and the neighbour weights, so the points the pass does not reach
  // are copied.
  const int32_t mode = h->bound_mode;
  const kvllite_bce_blk_curves_t* c = in->blend_out;
  const kvllite_bce_blk_curves_t* w = &st->spf_nei_wt;
  int64_t PA[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX][KVLLITE_BCE_PTS_MAX];
  int64_t PW[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX][KVLLITE_BCE_PTS_MAX];
  // The lanes: non-negative terms whose grid total fits 32 bits make every
  // presum entry and window sum an exact 32-bit value (so the maps are the
  // summed-area tables, as the general pass finds too).
  const int64_t cells = int64_t{g.gx} * g.gy;
  int32_t at32[KVLLITE_BCE_PTS_MAX] = {};
  bool lanes = (n == KVLLITE_BCE_PTS_17 || n == KVLLITE_BCE_PTS_33) && aw >= 0 && wb.nw_min >= 0;
  int64_t at_max = 0;
  for (int32_t k = 0; lanes && k < n; ++k) {
    const int64_t v = int64_t{aw} * h->blend_curve[k];
    lanes = v >= 0 && v <= INT32_MAX;
    at32[k] = static_cast<int32_t>(v);
    at_max = std::max(at_max, v);
  }
  int64_t a_bound = 0, w_bound = 0, c_bound = 0, a_term = 0;
  // Every neighbour weight of the grid the same (the floor, on most
  // tunings): the weight maps are one value per block.
  const bool uniform = wb.nw_min == wb.nw_max;
  if (lanes && cells > 0) {
    // Weights below 2^15 take the short lane product, which is exact when
    // the curve values are below 2^15 too (checked with the bound).
    const bool small = wb.nw_max < kSmall;
    using presum_fn = int32_t (*)(const kvllite_bce_blk_curves_t&, const kvllite_bce_blk_curves_t&, int32_t,
                                  const int32_t*, int32_t, int32_t, kvllite_bce_blk_curves_t*,
                                  kvllite_bce_blk_curves_t*, int32_t);
    static constexpr presum_fn kPresum[2][2][2][2] = {
        {{{presum_lanes<17, false, false, false>, presum_lanes<17, false, false, true>},
          {presum_lanes<17, false, true, false>, presum_lanes<17, false, true, true>}},
         {{presum_lanes<17, true, false, false>, presum_lanes<17, true, false, true>},
          {presum_lanes<17, true, true, false>, presum_lanes<17, true, true, true>}}},
        {{{presum_lanes<33, false, false, false>, presum_lanes<33, false, false, true>},
          {presum_lanes<33, false, true, false>, presum_lanes<33, false, true, true>}},
         {{presum_lanes<33, true, false, false>, presum_lanes<33, true, false, true>},
          {presum_lanes<33, true, true, false>, presum_lanes<33, true, true, true>}}}};
    const int32_t orc = kPresum[n == KVLLITE_BCE_PTS_33][small][uniform][at_max > 0](
        *c, *w, aw, at32, g.gx, g.gy, &st->presum_curve, &st->presum_weight, static_cast<int32_t>(wb.nw_max));
    // Every curve value is within [0, c_bound].
    c_bound = orc < 0 ? -1 : (int64_t{1} << (32 - __builtin_clz(static_cast<uint32_t>(orc) | 1u))) - 1;
    if (small && c_bound >= kSmall) c_bound = -1;
    // One block's term first: the grid's product could pass 64 bits.
    a_term = c_bound < 0 ? INT64_MAX : wb.nw_max * c_bound + at_max;
    a_bound = a_term > INT32_MAX ? INT64_MAX : cells * a_term;
    w_bound = cells * (wb.nw_max + aw);
    lanes = c_bound >= 0 && a_bound <= INT32_MAX && w_bound <= INT32_MAX;
  }
  // Walks that reach every grid block exactly once read the block's own
  // value from the curves and write the result in place, the rest of the
  // result map a copy of the curves; the helper's movers get a full copy
  // first and read it back.
  const bool small_grid = !(g.gx >= ks + 1 && g.gy >= ks + 1);
  const bool rect_walk = !small_grid && h->lut_mask == 0x1ff && g.gx == KVLLITE_BLK_COLS_MAX &&
                         g.gy == KVLLITE_BLK_ROWS_MAX && ks == kLutKernel;
  const bool one_visit = rect_walk || small_grid;
  bool fits = lanes;
  if (lanes && one_visit) {
    spf_copy_outside3(*c, *w, g.gx, g.gy, n, &st->presum_curve, &st->presum_weight, &st->spf_result);
  } else if (lanes) {
    spf_copy_outside(*c, g.gx, g.gy, n, &st->presum_curve);
    spf_copy_outside(*w, g.gx, g.gy, n, &st->presum_weight);
  } else {
    // Sums within the 32-bit range (every valid frame) make the presum maps
    // the summed-area tables; the 64-bit tables are built only when one is not.
    fits = spf_presum_fits(*c, *w, aw, h->blend_curve, g.gx, g.gy, n, &st->presum_curve, &st->presum_weight);
    if (!fits)
      spf_presum_both(*c, *w, aw, h->blend_curve, g.gx, g.gy, n, &st->presum_curve, &st->presum_weight, PA, PW);
  }
  spfHelperAddMap3D(cmn, h, &st->spf_result.curve[0][0][0], &st->coord[0]);
  spfHelperAddMap3D(cmn, h, &st->spf_center_wt.curve[0][0][0], &st->coord[1]);
  spfHelperAddMap3D(cmn, h, &st->presum_curve.curve[0][0][0], &st->coord[2]);
  spfHelperAddMap3D(cmn, h, &st->presum_weight.curve[0][0][0], &st->coord[3]);

  if (one_visit) {
    if (!lanes) spf_copy_outside(*c, g.gx, g.gy, n, &st->spf_result);
  } else {
    spf_lanes::copy_words(&st->spf_result.curve[0][0][0], &c->curve[0][0][0], sizeof(st->spf_result) / sizeof(int32_t));
  }
  const kvllite_bce_blk_curves_t* own = one_visit ? c : &st->spf_result;
  // The window's columns depend on the block's column alone and its rows on
  // its row alone: both are taken once per column and row of the arrays,
  // clipped to the grid (a no-op from ks + 1 blocks on, the rule for smaller
  // grids).
  int32_t wx1[KVLLITE_BLK_COLS_MAX], wx2[KVLLITE_BLK_COLS_MAX];
  int32_t wy1[KVLLITE_BLK_ROWS_MAX], wy2[KVLLITE_BLK_ROWS_MAX];
  for (int32_t x = 0; x < KVLLITE_BLK_COLS_MAX; ++x) {
    const kvllite_spf_window_t win = spf_window(x, 0, g.gx, g.gy, ks, mode);
    wx1[x] = std::max(win.x1, 0);
    wx2[x] = std::min(win.x2, g.gx - 1);
  }
  for (int32_t y = 0; y < KVLLITE_BLK_ROWS_MAX; ++y) {
    const kvllite_spf_window_t win = spf_window(0, y, g.gx, g.gy, ks, mode);
    wy1[y] = std::max(win.y1, 0);
    wy2[y] = std::min(win.y2, g.gy - 1);
  }
  auto filter_on = [&](const auto& TA, const auto& TW, int32_t x, int32_t y) {
    using sum_t = std::remove_cvref_t<decltype(TA[0][0][0])>;
    // Corners outside the tables read zeros, as in the presum pass.
    static constexpr sum_t kNone[KVLLITE_BCE_PTS_MAX] = {};
    const int32_t x1 = wx1[x], x2 = wx2[x], y1 = wy1[y], y2 = wy2[y];
    const bool up = y1 > 0, left = x1 > 0;
    const sum_t* a22 = TA[y2][x2];
    const sum_t* a12 = up ? TA[y1 - 1][x2] : kNone;
    const sum_t* a21 = left ? TA[y2][x1 - 1] : kNone;
    const sum_t* a11 = up && left ? TA[y1 - 1][x1 - 1] : kNone;
    const sum_t* w22 = TW[y2][x2];
    const sum_t* w12 = up ? TW[y1 - 1][x2] : kNone;
    const sum_t* w21 = left ? TW[y2][x1 - 1] : kNone;
    const sum_t* w11 = up && left ? TW[y1 - 1][x1 - 1] : kNone;
    const int32_t* cw = st->spf_center_wt.curve[y][x];
    const int32_t* ov = own->curve[y][x];
    int32_t* res = st->spf_result.curve[y][x];
    for (int32_t k = 0; k < n; ++k) {
      const int64_t sa = int64_t{a22[k]} - a12[k] - a21[k] + a11[k];
      const int64_t sw = int64_t{w22[k]} - w12[k] - w21[k] + w11[k];
      const int64_t cwv = cw[k];
      const int64_t den = sw + cwv;
      res[k] = den == 0 ? 0 : kvllite_sat_i32(kvllite_div0_64(sa + cwv * ov[k] + kvllite_div0_64(den, 2), den));
    }
  };
  // The filter in lanes: the window sums within [0, a_bound] and
  // [0, w_bound], a centre weight of at least 1, and the rounded numerator
  // within 32 bits.
  const bool filter_in_lanes =
      lanes && one_visit && wb.cw_min >= 1 &&
      a_bound + wb.cw_max * c_bound + (w_bound + wb.cw_max) / 2 <= INT32_MAX && w_bound + wb.cw_max <= INT32_MAX;
  // Centre weights and curve values below 2^15 take the short lane product.
  const bool small_filter = wb.cw_max < kSmall && c_bound < kSmall;
  if (filter_in_lanes) {
    // The sums of the largest window bound every numerator and divisor:
    // below 2^24 the quotients are taken in single precision.
    int32_t wcols = 0, wrows = 0;
    for (int32_t x = 0; x < g.gx; ++x) wcols = std::max(wcols, wx2[x] - wx1[x] + 1);
    for (int32_t y = 0; y < g.gy; ++y) wrows = std::max(wrows, wy2[y] - wy1[y] + 1);
    const int64_t wcells = int64_t{wcols} * wrows;
    const int64_t win_w = wcells * (wb.nw_max + aw) + wb.cw_max;
    constexpr int64_t kFloatExact = int64_t{1} << 24;
    const bool f24 = wcells * a_term + wb.cw_max * c_bound + win_w / 2 < kFloatExact && win_w < kFloatExact;
    const auto& paths = n == KVLLITE_BCE_PTS_17 ? (small_filter ? kFilterPaths<17, true> : kFilterPaths<17, false>)
                                                 : (small_filter ? kFilterPaths<33, true> : kFilterPaths<33, false>);
    const uint32_t u = static_cast<uint32_t>(wb.nw_max + aw);
    paths[uniform][f24](wx1, wx2, wy1, wy2, g.gx, g.gy, st->presum_curve, st->presum_weight, u, st->spf_center_wt,
                        *c, &st->spf_result);
  }
  auto filter_block = [&](int32_t x, int32_t y) {
    if (filter_in_lanes) return;
    if (fits) {
      filter_on(st->presum_curve.curve, st->presum_weight.curve, x, y);
    } else {
      filter_on(PA, PW, x, y);
    }
  };
  const int32_t r = ks >> 1;
  if (g.gx >= ks + 1 && g.gy >= ks + 1) {
    const bool nopad = mode == SPF_BOUND_OVER_EDGE_NOPAD;
    const bool luts = h->lut_mask == 0x1ff;
    for (int32_t p = 1; p <= 9; ++p) {
      int32_t x0 = 0, y0 = 0, pw = r + 1, ph = r + 1;
      const int32_t mx = g.gx - ks - 1, my = g.gy - ks - 1;
      switch (p) {
        case 1: break;
        case 2: x0 = g.gx - r - 1; break;
        case 3: y0 = g.gy - r - 1; break;
        case 4: x0 = g.gx - r - 1, y0 = g.gy - r - 1; break;
        case 5: x0 = r + 1, pw = mx; break;
        case 6: x0 = r + 1, y0 = g.gy - r - 1, pw = mx; break;
        case 7: y0 = r + 1, ph = my; break;
        case 8: x0 = g.gx - r - 1, y0 = r + 1, ph = my; break;
        default: x0 = r + 1, y0 = r + 1, pw = mx, ph = my; break;
      }
      if (pw <= 0 || ph <= 0) continue;
      if (rect_walk) {
        // The tables visit a part row by row from its first block, so the
        // walk is the part's rectangle. A part start rewrites the start
        // block, the part and every registered position, and the move after
        // the part's last block rewrites the part and the positions again:
        // on the full grid every part starts inside it, so only the last
        // part's start and move leave a trace, and those two are made.
        if (!filter_in_lanes)
          for (int32_t yy = 0; yy < ph; ++yy)
            for (int32_t xx = 0; xx < pw; ++xx) filter_block(x0 + xx, y0 + yy);
        if (p < 9) continue;
      }
      if (nopad) {
        spfHelperSetPart_nonpad_wp(cmn, h, y0, x0, p);
      } else {
        spfHelperSetPart_bound_wp(cmn, h, y0, x0, p);
      }
      if (rect_walk) {
        h->cur_x = x0 + pw - 1;
        h->cur_y = y0 + ph - 1;
        spfHelperMoveNext(cmn, h);
        continue;
      }
      for (int32_t yy = 0; yy < ph; ++yy) {
        for (int32_t xx = 0; xx < pw; ++xx) {
          filter_block(h->cur_x, h->cur_y);
          if (luts) {
            spfHelperMoveNext(cmn, h);
          } else if (nopad) {
            spfHelperMoveRight_nonpad(cmn, h);
          } else {
            spfHelperMoveRight_bound(cmn, h);
          }
        }
        if (!luts) {
          if (nopad) {
            spfHelperMove2FstCol_nonpad(cmn, h);
            spfHelperMoveDown_nonpad(cmn, h);
          } else {
            spfHelperMove2FstCol_bound(cmn, h);
            spfHelperMoveDown_bound(cmn, h);
          }
        }
      }
    }
  } else {
    // Grids below ks + 1 blocks: the part bands overlap, so each block is
    // visited once with its window clipped to the grid; a second visit would
    // filter the block's own result again.
    if (!filter_in_lanes)
      for (int32_t y = 0; y < g.gy; ++y)
        for (int32_t x = 0; x < g.gx; ++x) filter_block(x, y);
  }
  KVL_LOGC(cmn, "FG SPFPostMode: %d\n", t.rsv1(5));
  // Each lane result is a rounded weighted mean of curve and anchor values
  // (all within [0, m]) with the centre value: it is within [0, m] too.
  int64_t m = c_bound;
  if (aw > 0)
    for (int32_t k = 0; k < n; ++k) m = std::max<int64_t>(m, h->blend_curve[k]);
  if (filter_in_lanes && m < (int64_t{1} << 28)) {
    spf_post_mode_filter_small(in->stat, &st->spf_result, o, t.rsv1(5), static_cast<int32_t>(m));
  } else {
    spf_post_mode_filter(in->stat, &st->spf_result, o, t.rsv1(5));
  }
}
