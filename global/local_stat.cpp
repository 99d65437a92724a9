#include "global/local_stat.h"

#include <algorithm>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "global/local_stat_steps.h"
#include "platform/fixed_point.h"
#include "platform/lanes.h"
#include "platform/log.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace {

constexpr int32_t kLpfTapWord = 6783;  // common block: taps k0, k1, k2
constexpr int32_t kLpfDiv = 16;
constexpr int32_t kLpfHalf = 8;

void gen_cae_curve_set_cstms_info(const kvllite_ls_ctx_t& c, const kvllite_dwg_out_t* dwg) {
  kvllite_cae_state_t* st = c.cae_state;
  if (dwg == nullptr) {
    KVL_LOGC(c.cmn, "in_dwg is null, set default.\n");
    st->FGT = KVLLITE_CODE_MAX;
    st->BGT = KVLLITE_CODE_MAX;
    st->FGT_BGT_AVG = KVLLITE_CODE_MAX;
    st->DR = c.pipe->ae_dr;
  } else {
    st->FGT = dwg->FGT;
    st->BGT = dwg->BGT;
    st->FGT_BGT_AVG = dwg->FGT_BGT_AVG;
    // The dynamic-range index of the local curves, not the target-table index.
    st->DR = dwg->lfctrs_dr_idx;
  }
  KVL_LOGC(c.cmn, "FGT: %d, BGT: %d, FGT_BGT_AVG: %d DR: %d\n", st->FGT, st->BGT, st->FGT_BGT_AVG, st->DR);
}

// Three-tap filter along the bins of every block, edge bins repeated. The
// tap products of any 32-bit bin and any tuned tap, and their sum, need more
// than 64 bits; a result that no code reaches saturates.
__extension__ typedef __int128 lpf_acc_t;

int32_t lpf_out(lpf_acc_t sum) {
  const lpf_acc_t q = (sum + kLpfHalf) / kLpfDiv;
  return q > KVLLITE_I32_MAX ? KVLLITE_I32_MAX : q < KVLLITE_I32_MIN ? KVLLITE_I32_MIN : static_cast<int32_t>(q);
}

// The same filter in 64 bits, for taps whose magnitudes sum below 2^30:
// every sum then stays below 2^62 and its truncating quotient is the one of
// the 128-bit path.
int32_t lpf_out64(int64_t sum) {
  const int64_t q = (sum + kLpfHalf) / kLpfDiv;
  return q > KVLLITE_I32_MAX ? KVLLITE_I32_MAX : q < KVLLITE_I32_MIN ? KVLLITE_I32_MIN : static_cast<int32_t>(q);
}

// The inner bins of a 17-bin block in four float lanes. Counts and taps
// whose every sum stays below 2^24 are exact integers in float, and so is
// (sum + 8) / 16, whose truncation is then the shift of the integer filter.
constexpr int32_t kLanesBins = 17;
constexpr uint32_t kFloatExact = uint32_t{1} << 24;
typedef float lpf_v4f __attribute__((vector_size(16)));
using lpf_v4i = kvl_v4i;

struct lpf_lanes_t {
  uint32_t h_limit;  // largest count whose filter sums stay exact
  float k0, k1, k2;
};

lpf_lanes_t lpf_lanes_setup(int64_t t0, int64_t t1, int64_t t2) {
  const int64_t taps = t0 + t1 + t2;
  const int64_t room = int64_t{kFloatExact} - kLpfHalf;
  const int64_t lim = taps == 0 ? int64_t{kFloatExact} - 1 : room / taps;
  return {static_cast<uint32_t>(lim < int64_t{kFloatExact} - 1 ? lim : int64_t{kFloatExact} - 1),
          static_cast<float>(t0), static_cast<float>(t1), static_cast<float>(t2)};
}

// Counts below 2^24 read the same as signed words, whose conversion to
// float is the plain one. Unaligned loads of the count rows.
typedef int32_t lpf_v4i_u __attribute__((vector_size(16), aligned(4), may_alias));
inline lpf_v4i load_i4(const uint32_t* p) { return *reinterpret_cast<const lpf_v4i_u*>(p); }

// Writes out[1..16] (out[16] is the edge bin the caller writes after) when
// the block's counts h[0..19] are all within the limit; false otherwise.
inline bool lpf_lanes_17(const lpf_lanes_t& k, const uint32_t* h, int32_t* out) {
  static_assert(KVLLITE_STAT_BINS_MAX >= 20 && KVLLITE_LS_BINS_MAX >= 17);
  const lpf_v4i h0 = load_i4(h), h4 = load_i4(h + 4), h8 = load_i4(h + 8), h12 = load_i4(h + 12);
  lpf_v4i any = h0 | h4 | h8 | h12 | load_i4(h + 16);
  any |= __builtin_shufflevector(any, any, 2, 3, 0, 1);
  any |= __builtin_shufflevector(any, any, 1, 0, 3, 2);
  if (static_cast<uint32_t>(any[0]) > k.h_limit) return false;
  const lpf_v4i first[4] = {h0, h4, h8, h12};
#pragma GCC unroll 4
  for (int32_t g = 0; g < 4; ++g) {
    const lpf_v4f a = __builtin_convertvector(first[g], lpf_v4f);
    const lpf_v4f b = __builtin_convertvector(load_i4(h + 4 * g + 1), lpf_v4f);
    const lpf_v4f d = __builtin_convertvector(load_i4(h + 4 * g + 2), lpf_v4f);
    const lpf_v4f sum = a * k.k0 + b * k.k1 + d * k.k2;
    const lpf_v4i q = __builtin_convertvector((sum + static_cast<float>(kLpfHalf)) * (1.0f / kLpfDiv), lpf_v4i);
    *reinterpret_cast<lpf_v4i_u*>(out + 1 + 4 * g) = q;
  }
  return true;
}

// True when the first n counts of every block are 0. Stops at the first
// block with a count, so a frame with statistics pays for one block.
bool block_hists_zero(const kvllite_prepro_stat_t* s, int32_t n) {
  for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r) {
    for (int32_t col = 0; col < KVLLITE_LS_COLS; ++col) {
      const uint32_t* h = s->bce_detail_hist[r][col];
      uint32_t any = 0;
      if (n == kLanesBins) {
        lpf_v4i v = load_i4(h) | load_i4(h + 4) | load_i4(h + 8) | load_i4(h + 12);
        v |= __builtin_shufflevector(v, v, 2, 3, 0, 1);
        v |= __builtin_shufflevector(v, v, 1, 0, 3, 2);
        any = static_cast<uint32_t>(v[0]) | h[16];
      } else {
        for (int32_t j = 0; j < n; ++j) any |= h[j];
      }
      if (any != 0) return false;
    }
  }
  return true;
}

// True when every filtered count lies in 0..2^20: all blocks took the lanes,
// whose counts and sums are bounded so.
bool local_hist_lpf(const kvllite_ls_ctx_t& c) {
  const int32_t* w = c.cmn->p_common_param->w;
  const int32_t n = c.n;
  if (c.hist_zero) {
    // Every tap sum of zero counts is 0, and (0 + 8) / 16 truncates to 0
    // on each of the paths below, whatever the taps.
    const lpf_v4i zero = {0, 0, 0, 0};
    for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r) {
      for (int32_t col = 0; col < KVLLITE_LS_COLS; ++col) {
        int32_t* out = c.ls->local_lpf_hist[r][col];
        if (n == kLanesBins) {
          for (int32_t g = 0; g < 4; ++g) *reinterpret_cast<lpf_v4i_u*>(out + 4 * g) = zero;
          out[16] = 0;
        } else {
          std::fill_n(out, n, 0);
        }
      }
    }
    return n == kLanesBins;
  }
  const int64_t t0 = w[kLpfTapWord];
  const int64_t t1 = w[kLpfTapWord + 1];
  const int64_t t2 = w[kLpfTapWord + 2];
  constexpr int64_t kNarrow = int64_t{1} << 30;
  if (t0 >= 0 && t1 >= 0 && t2 >= 0 && t0 + t1 + t2 < kNarrow) {
    // Non-negative taps on unsigned bins: every sum is non-negative, so the
    // truncating quotient is a shift and only the upper bound can bind.
    const uint64_t u0 = static_cast<uint64_t>(t0);
    const uint64_t u1 = static_cast<uint64_t>(t1);
    const uint64_t u2 = static_cast<uint64_t>(t2);
    const auto out_u = [](uint64_t sum) {
      const uint64_t q = (sum + kLpfHalf) >> 4;
      return static_cast<int32_t>(q < uint64_t{KVLLITE_I32_MAX} ? q : uint64_t{KVLLITE_I32_MAX});
    };
    static_assert(kLpfDiv == 16, "the shift above divides by the filter divisor");
    const lpf_lanes_t lanes = lpf_lanes_setup(t0, t1, t2);
    bool small = n == kLanesBins;
    for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r) {
      for (int32_t col = 0; col < KVLLITE_LS_COLS; ++col) {
        const uint32_t* h = c.stat->bce_detail_hist[r][col];
        int32_t* out = c.ls->local_lpf_hist[r][col];
        out[0] = out_u(h[0] * (u0 + u1) + h[1] * u2);
        if (n != kLanesBins || !lpf_lanes_17(lanes, h, out)) {
          small = false;
          for (int32_t j = 1; j < n - 1; ++j) out[j] = out_u(h[j - 1] * u0 + h[j] * u1 + h[j + 1] * u2);
        }
        out[n - 1] = out_u(h[n - 2] * u0 + h[n - 1] * (u1 + u2));
      }
    }
    return small;
  }
  if ((t0 < 0 ? -t0 : t0) + (t1 < 0 ? -t1 : t1) + (t2 < 0 ? -t2 : t2) < kNarrow) {
    for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r) {
      for (int32_t col = 0; col < KVLLITE_LS_COLS; ++col) {
        const uint32_t* h = c.stat->bce_detail_hist[r][col];
        int32_t* out = c.ls->local_lpf_hist[r][col];
        out[0] = lpf_out64(int64_t{h[0]} * (t0 + t1) + int64_t{h[1]} * t2);
        for (int32_t j = 1; j < n - 1; ++j)
          out[j] = lpf_out64(int64_t{h[j - 1]} * t0 + int64_t{h[j]} * t1 + int64_t{h[j + 1]} * t2);
        out[n - 1] = lpf_out64(int64_t{h[n - 2]} * t0 + int64_t{h[n - 1]} * (t1 + t2));
      }
    }
    return false;
  }
  const lpf_acc_t k0 = t0;
  const lpf_acc_t k1 = t1;
  const lpf_acc_t k2 = t2;
  for (int32_t r = 0; r < KVLLITE_LS_ROWS; ++r) {
    for (int32_t col = 0; col < KVLLITE_LS_COLS; ++col) {
      const uint32_t* h = c.stat->bce_detail_hist[r][col];
      int32_t* out = c.ls->local_lpf_hist[r][col];
      out[0] = lpf_out(h[0] * (k0 + k1) + h[1] * k2);
      for (int32_t j = 1; j < n - 1; ++j) out[j] = lpf_out(h[j - 1] * k0 + h[j] * k1 + h[j + 1] * k2);
      out[n - 1] = lpf_out(h[n - 2] * k0 + h[n - 1] * (k1 + k2));
    }
  }
  return false;
}

}  // namespace

void local_stat_calc(kvllite_cmn_t* cmn, kvllite_cae_state_t* cae_state, const kvllite_cae_in_t* cae_in,
                     const kvllite_cae_out_t* cae_out, kvllite_local_stat_t* stat, const kvllite_flow_info_t* flow) {
  if (cmn == nullptr || cae_state == nullptr || cae_in == nullptr || cae_out == nullptr || stat == nullptr ||
      flow == nullptr || cae_in->pipe == nullptr || cae_in->stat == nullptr || cae_in->crop == nullptr ||
      cae_in->metering == nullptr)
    return;
  KVL_LOGC(cmn, "Calc local stat for local_normal & local_face\n");
  kvllite_ls_ctx_t c{};
  c.cmn = cmn;
  c.cae_state = cae_state;
  c.cae_out = cae_out;
  c.ls = stat;
  c.flow = flow;
  c.pipe = cae_in->pipe;
  c.stat = cae_in->stat;
  c.crop = cae_in->crop;
  c.metering = cae_in->metering;
  // A restored dump may carry any bin count; every loop and index below
  // relies on this bound.
  c.n = static_cast<int32_t>(std::clamp<uint32_t>(cae_in->stat->fwbce_curve_bin_num, 2u, KVLLITE_LS_BINS_MAX));
  for (int32_t j = 0; j < KVLLITE_LS_BINS_MAX; ++j) c.x[j] = static_cast<int32_t>(cae_in->stat->bce_coarse_hist_x[j]);
  c.local = cmn->p_param_using_local->w;
  c.rsv0 = c.local + KVLLITE_LOCAL_RSV0_BASE;
  c.rsv1 = c.local + KVLLITE_LOCAL_RSV1_BASE;
  c.rsv2 = c.local + KVLLITE_LOCAL_RSV2_BASE;

  gen_cae_curve_set_cstms_info(c, cae_in->dwg_out);
  c.hist_zero = block_hists_zero(c.stat, c.n);
  c.lpf_small = local_hist_lpf(c);
  anchor_init(c);
  gen_cae_glb_curve(c);
  cascade_global_by_mode(c);
  for (int32_t i = 0; i < KVLLITE_LS_POINTS_129; ++i) stat->cascade_glb_curve[i] = stat->cascade_glb_curve_257[2 * i];
  get_global_splitted_apl(c);
  get_local_splitted_apl(c);
  get_highlowlight_hist_ratio(c);
  local_apl_smoothing_5x5(c);
  fg_apl_shifts(c);
  get_zoom_cst_adjust(c);
}
