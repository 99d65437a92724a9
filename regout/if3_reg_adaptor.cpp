#include "regout/if3_reg_adaptor.h"

#include <cstring>
#include <initializer_list>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/record_copy.h"
#include "platform/axis.h"
#include "platform/curve_gen.h"
#include "platform/interp.h"
#include "platform/lanes.h"
#include "regout/bce_resample.h"
#include "regout/ctrl_gain.h"
#include "regout/kvl_image.h"

namespace {

constexpr int kPts = 33;
constexpr int kBlkWords = 12 * kPts;  // one row of blocks
constexpr int kStatBlkX = 0, kStatBlkY = 1, kStatBceApl = 5486, kStatBins = 5804, kStatBinBits = 5807,
              kStatAxis = 5808;
constexpr int kMetBceGlbWeight = 48;
constexpr int kAitoneBceCurve = 132, kAitoneHfe = 165;
constexpr int kCommonRsvLut17_4 = 7639;
constexpr int kPlatform800 = 800;
constexpr int32_t kF1CopyWidth = 1440;  // from this width F1 is a copy of F0
constexpr int32_t kF1BlockPixels = 120;
constexpr uint32_t kAplPreset = 128;

constexpr uint32_t kFixedA[13] = {0, 2, 0, 0, 0, 0, 0, 0, 0, 4096, 4096, 4096, 1000};
constexpr uint32_t kLumaCoef[3] = {153, 301, 58};
constexpr uint32_t kFixedB[14] = {512, 768, 896, 960, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kFixedC[27] = {1,   16,  0,   0,   32,  64,  96, 128, 160, 192, 224, 255, 224, 192,
                                  160, 128, 96,  64,  32,  8,   8,  8,   8,   8,   8,   8,   8};

// Wide sums: the weights of the F1 derivation reach ~2^38 for heights at the
// ends of the 32-bit range and an F0 APL value is any 32-bit word of the
// statistics record, so such sums need more than 64 bits.
__extension__ typedef __int128 wide_acc_t;
int32_t sat_acc(wide_acc_t q) {
  return q > KVLLITE_I32_MAX ? KVLLITE_I32_MAX : (q < KVLLITE_I32_MIN ? KVLLITE_I32_MIN : static_cast<int32_t>(q));
}


// The identity block curve of the register field, 32 codes a point and the
// top held at 1023; every block of a preset layer takes a copy.
struct preset_row_t {
  uint32_t v[kPts];
};
constexpr preset_row_t make_preset_row() {
  preset_row_t row{};
  for (int k = 0; k < kPts; ++k) row.v[k] = k == 32 ? 1023u : 32u * static_cast<uint32_t>(k);
  return row;
}
constexpr preset_row_t kPresetRow = make_preset_row();

void preset_curves(uint32_t* r, int base) {
  for (int b = 0; b < 108; ++b) std::memcpy(r + base + kPts * b, kPresetRow.v, sizeof(kPresetRow.v));
}

void preset_apl(uint32_t* r, int base) {
  for (int b = 0; b < 108; ++b) r[base + b] = kAplPreset;
}

// The register record's start values. The block curve sets may be left out
// where the caller writes every word of them.
void preset_parts(uint32_t* r, bool f0_curves, bool f1_curves) {
  r[KVLLITE_IF3_REG_F0_BLK_NUM_X] = 12;
  r[KVLLITE_IF3_REG_F0_BLK_NUM_Y] = 9;
  r[KVLLITE_IF3_REG_F1_BLK_NUM_X] = 12;
  r[KVLLITE_IF3_REG_F1_BLK_NUM_Y] = 9;
  for (int i = 0; i < 13; ++i) r[KVLLITE_IF3_REG_FIXED_CTRL_A + i] = kFixedA[i];
  for (int i = 0; i < 17; ++i) r[KVLLITE_IF3_REG_HFE_GLB_CURVE + i] = static_cast<uint32_t>(kvllite_axis17_at(i));
  for (int i = 0; i < 3; ++i) r[KVLLITE_IF3_REG_LUMA_COEF + i] = kLumaCoef[i];
  for (int i = 0; i < 14; ++i) r[KVLLITE_IF3_REG_FIXED_CTRL_B + i] = kFixedB[i];
  for (int i = 0; i < 129; ++i) r[KVLLITE_IF3_REG_HW_GTM_CURVE + i] = static_cast<uint32_t>(kvllite_axis129_at(i));
  if (f0_curves) preset_curves(r, KVLLITE_IF3_REG_BCE_CURVE_F0);
  if (f1_curves) preset_curves(r, KVLLITE_IF3_REG_BCE_CURVE_F1);
  for (int i = 0; i < 27; ++i) r[KVLLITE_IF3_REG_FIXED_CTRL_C + i] = kFixedC[i];
  preset_apl(r, KVLLITE_IF3_REG_BCE_APL_F0);
  preset_apl(r, KVLLITE_IF3_REG_BCE_APL_F1);
  r[KVLLITE_IF3_REG_F1_FROM_F0] = 0;
  r[KVLLITE_IF3_REG_FIXED_CTRL_D] = 1;
  r[KVLLITE_IF3_REG_FIXED_CTRL_D + 1] = 0;
}

void preset(uint32_t* r) { preset_parts(r, true, true); }

// Knots of the hardware block curves in use: the platform's count, or all 33.
int32_t knots_in_use(const kvllite_cmn_t* cmn) {
  const int32_t m = static_cast<int32_t>(cmn->m_hw_related.knot_count);
  return m < 1 || m > kPts ? kPts : m;
}

int32_t bins_of(const int32_t* stat) {
  const int32_t n = stat[kStatBins];
  return n < 0 ? 0 : (n > kPts ? kPts : n);
}

int32_t grid_dim(int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// One block's blend of the AI-tone curve into its curve t (n points, weight
// w in Q10), then the monotone normalization into blk.
void blend_block(const int32_t* ai, int64_t w, int32_t n, int32_t* t, int32_t* blk) {
  // Restored records may hold any weight and curve words: the two products
  // of the blend can together pass 2^63. A weight within +-2^30 keeps them
  // below 2^61 and 2^62, where 64 bits give the same quotient.
  const bool narrow = w >= -(int64_t{1} << 30) && w <= (int64_t{1} << 30);
  if (narrow) {
    for (int i = 0; i < n; ++i)
      t[i] = kvllite_sat_i32((int64_t{ai[i]} * w + int64_t{t[i]} * (KVLLITE_Q10_ONE - w)) / KVLLITE_Q10_ONE);
  } else {
    for (int i = 0; i < n; ++i) {
      const wide_acc_t v = wide_acc_t{ai[i]} * w + wide_acc_t{t[i]} * (KVLLITE_Q10_ONE - w);
      t[i] = sat_acc(v / KVLLITE_Q10_ONE);
    }
  }
  curve_monotonic_normalize(t, n, KVLLITE_CODE_MAX, blk);
}

void bce_postprocess(const kvllite_cmn_t* cmn, kvllite_if3_reg_adaptor_state_t* st, const int32_t* stat,
                     const int32_t* met, const int32_t* aitone, const int32_t* tpf) {
  const int32_t n = bins_of(stat);
  int32_t* pp = &st->bce_pp_curve[0][0][0];
  const int32_t rsv = cmn->p_common_param->w[kCommonRsvLut17_4];
  if (rsv == 0) {
    KVL_LOGC(cmn, "BCE set as Linear By DB, rsvlut17[4]:%d\n\n", rsv);
    for (int b = 0; b < 108; ++b)
      for (int i = 0; i < n; ++i) pp[kPts * b + i] = stat[kStatAxis + i];
  } else {
    kvllite_record_copy(pp, tpf, sizeof(int32_t) * 108 * kPts);
  }
  st->bce_glb_weight = static_cast<uint32_t>(met[kMetBceGlbWeight]);
  KVL_LOGC(cmn, "BCE Global Weight:%d\n\n", static_cast<int>(st->bce_glb_weight));
  const int64_t w = static_cast<int32_t>(st->bce_glb_weight);
  const int32_t rows = grid_dim(stat[kStatBlkY], 9);
  const int32_t cols = grid_dim(stat[kStatBlkX], 12);
  if (n < 1) return;
  const int32_t* ai = aitone + kAitoneBceCurve;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      int32_t t[kPts];
      int32_t* blk = st->bce_pp_curve[r][c];
      for (int i = 0; i < kPts; ++i) t[i] = blk[i];
      blend_block(ai, w, n, t, blk);
    }
}

// ---- the register case in one pass ----------------------------------------------------
// With the TPF curves as the source, 17 bins and the register knots (the
// halves plan), each block is blended, normalized and written to its
// register row in one go. The blend (ai w + t (1024 - w)) / 1024 is t
// itself at weight 0 and ai at weight 1024, whatever the words. Between
// them it runs in 32 bits where its terms allow: curve words and AI-tone
// points within +-2^20 keep it within +-2^30, where the 32-bit quotient is
// the 64-bit one; a block outside that bound, or a weight outside 0..1024,
// takes the general blend.
constexpr int kHalvesBins = 17;
constexpr int32_t kLaneBound = int32_t{1} << 20;

bool within_lane_bound(const int32_t* v) {
  const kvl_v4u off = {kLaneBound, kLaneBound, kLaneBound, kLaneBound};
  const kvl_v4u span = {2u * kLaneBound, 2u * kLaneBound, 2u * kLaneBound, 2u * kLaneBound};
  kvl_v4u out = {0u, 0u, 0u, 0u};
  for (int i = 0; i < 16; i += 4) {
    const kvl_v4u u = reinterpret_cast<kvl_v4u>(kvl_load4(v + i)) + off;
    out |= reinterpret_cast<kvl_v4u>(u > span);
  }
  const uint32_t last = static_cast<uint32_t>(v[16]) + static_cast<uint32_t>(kLaneBound);
  return (out[0] | out[1] | out[2] | out[3]) == 0u && last <= 2u * kLaneBound;
}

// curve_monotonic_normalize of 17 points to 4095: a curve that already
// rises from point 1 on keeps its points (point 0 becomes 0), else the
// running rule with its hold at the top of the 32-bit range; a last point
// other than 4095 scales the curve onto 0..4095.
void normalize17(const int32_t* in, int32_t* out) {
  const kvl_v4i zero = {0, 0, 0, 0};
  kvl_v4i falls = in[1] < 0 ? kvl_splat4(-1) : zero;
  // Points 2..16 against their predecessors, the last four overlapping.
  for (int i : {1, 5, 9, 12}) falls |= kvl_load4(in + i + 1) < kvl_load4(in + i);
  if ((falls[0] | falls[1] | falls[2] | falls[3]) == 0) {
    std::memcpy(out, in, sizeof(int32_t) * kHalvesBins);
    out[0] = 0;
  } else {
    out[0] = 0;
    for (int i = 1; i < kHalvesBins; ++i) {
      const int32_t p = out[i - 1];
      out[i] = in[i] >= p ? in[i] : (p == KVLLITE_I32_MAX ? KVLLITE_I32_MAX : p + 1);
    }
  }
  const int32_t last = out[kHalvesBins - 1];
  if (last == KVLLITE_CODE_MAX) return;
  if (last == 0) {
    for (int i = 0; i < kHalvesBins; ++i) out[i] = 0;
    return;
  }
  for (int i = 0; i < kHalvesBins; ++i)
    out[i] = static_cast<int32_t>(kvllite_div_half_away(static_cast<int64_t>(out[i]) * KVLLITE_CODE_MAX, last));
  out[kHalvesBins - 1] = KVLLITE_CODE_MAX;
}

enum class blend_kind : uint8_t { keep, ai, lanes, general };

struct halves_frame_t {
  const int32_t* ai;  // AI-tone block curve, 17 points
  int32_t aiw[kHalvesBins];  // ai w, exact in 32 bits for the lanes kind
  int32_t w;
  int32_t rows, cols;
  blend_kind kind;
};

halves_frame_t halves_frame(const int32_t* ai, int32_t w, int32_t rows, int32_t cols) {
  halves_frame_t f;
  f.ai = ai;
  f.w = w;
  f.rows = rows;
  f.cols = cols;
  if (w == 0) {
    f.kind = blend_kind::keep;
  } else if (w == KVLLITE_Q10_ONE) {
    f.kind = blend_kind::ai;
  } else if (w > 0 && w < KVLLITE_Q10_ONE && within_lane_bound(ai)) {
    f.kind = blend_kind::lanes;
    for (int i = 0; i < kHalvesBins; ++i) f.aiw[i] = ai[i] * w;
  } else {
    f.kind = blend_kind::general;
  }
  return f;
}

void blend_lanes(const halves_frame_t& f, const int32_t* src, int32_t* t) {
  const kvl_v4i rest = kvl_splat4(KVLLITE_Q10_ONE - f.w);
  for (int i = 0; i < 16; i += 4) kvl_store4(t + i, (kvl_load4(f.aiw + i) + kvl_load4(src + i) * rest) / KVLLITE_Q10_ONE);
  t[16] = (f.aiw[16] + src[16] * (KVLLITE_Q10_ONE - f.w)) / KVLLITE_Q10_ONE;
}

// One grid block into its state curve blk (17 blended points, the rest of
// the TPF curve behind them).
void grid_block(const halves_frame_t& f, const int32_t* src, int32_t* blk) {
  std::memcpy(blk + kHalvesBins, src + kHalvesBins, sizeof(int32_t) * (kPts - kHalvesBins));
  switch (f.kind) {
    case blend_kind::keep: normalize17(src, blk); return;
    case blend_kind::ai: normalize17(f.ai, blk); return;
    case blend_kind::lanes:
      if (within_lane_bound(src)) {
        int32_t t[kHalvesBins];
        blend_lanes(f, src, t);
        normalize17(t, blk);
        return;
      }
      break;
    case blend_kind::general: break;
  }
  int32_t t[kHalvesBins];
  std::memcpy(t, src, sizeof t);
  blend_block(f.ai, f.w, kHalvesBins, t, blk);
}

// The whole grid: the post-process state, then the register rows of F0 (and
// of F1 when it is a copy of F0).
void halves_blocks(const halves_frame_t& f, const kvllite_bce_resample_plan_t& plan,
                   kvllite_if3_reg_adaptor_state_t* st, const int32_t* tpf, uint32_t* f0, uint32_t* f1) {
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c) {
      const int32_t* src = tpf + kBlkWords * r + kPts * c;
      int32_t* blk = st->bce_pp_curve[r][c];
      uint32_t* dst = f0 + kBlkWords * r + kPts * c;
      if (r >= f.rows || c >= f.cols) {
        std::memcpy(blk, src, sizeof(int32_t) * kPts);
        kvllite_bce_resample_to_reg(plan, blk, dst);
      } else {
        grid_block(f, src, blk);
        kvllite_bce_rising_halves_to_reg(blk, dst);
      }
      if (f1 != nullptr) std::memcpy(f1 + kBlkWords * r + kPts * c, dst, sizeof(uint32_t) * kPts);
    }
}

void set_output_kc(const kvllite_cmn_t* cmn, const int32_t* kc, uint32_t* reg) {
  const bool on = kvllite_kc_switch_on(cmn);
  if (!on)
    KVL_LOGCN(cmn, "set_output_kc", "KC is turned off by DB or adb, KCEnable[0]:%d\n\n", cmn->p_param_using_flow->w[0]);
  uint32_t n = cmn->m_hw_related.first;
  if (n > 129u) n = 129u;
  for (uint32_t i = 0; i < n; ++i)
    reg[KVLLITE_IF3_REG_HW_GTM_CURVE + i] = static_cast<uint32_t>(on ? kc[i] : kvllite_axis129_at(static_cast<int>(i)));
  KVL_LOGCN(cmn, "set_output_kc", "HWGTM: \n");
  if (kvllite_log_gate_open())
    for (uint32_t i = 0; i < n; ++i)
      KVL_LOGCN(cmn, "set_output_kc", "%d \n", static_cast<int>(reg[KVLLITE_IF3_REG_HW_GTM_CURVE + i]));
  KVL_LOGCN(cmn, "set_output_kc", "\n\n");
}

// The block curves: the post-process into the state, then resampled to the
// hardware knots and cut to 10 bits into F0, and into F1 too when it is a
// copy of F0.
void block_curves(const kvllite_cmn_t* cmn, kvllite_if3_reg_adaptor_state_t* st, const int32_t* stat,
                  const int32_t* met, const int32_t* aitone, const int32_t* tpf, uint32_t* reg, bool f1_copy) {
  const int32_t n = bins_of(stat);
  const int32_t m = knots_in_use(cmn);
  int32_t knots[kPts];
  for (int i = 0; i < m; ++i) knots[i] = static_cast<int32_t>(cmn->m_hw_related.y[i]);
  const bool q8 = stat[kStatBinBits] == 4;
  // Every block is resampled on the same axis at the same knots: where the
  // knots fall is found once, and the blocks only take their values.
  kvllite_bce_resample_plan_t plan;
  plan.usable = false;
  plan.halves = false;
  if (q8 && n >= 1) kvllite_bce_resample_plan_q8(stat + kStatAxis, n, knots, m, &plan);
  uint32_t* const f0 = reg + KVLLITE_IF3_REG_BCE_CURVE_F0;
  uint32_t* const f1 = reg + KVLLITE_IF3_REG_BCE_CURVE_F1;
  const int32_t* h = aitone + kAitoneHfe;
  if (plan.usable && plan.halves && n == kHalvesBins && cmn->p_common_param->w[kCommonRsvLut17_4] != 0) {
    st->bce_glb_weight = static_cast<uint32_t>(met[kMetBceGlbWeight]);
    KVL_LOGCN(cmn, "bce_postprocess", "BCE Global Weight:%d\n\n", static_cast<int>(st->bce_glb_weight));
    KVL_LOGCN(cmn, "kvl_adaptor_out_isp8",
              "HWHFE_glb_curve: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n\n", h[0], h[1], h[2], h[3], h[4],
              h[5], h[6], h[7], h[8], h[9], h[10], h[11], h[12], h[13], h[14], h[15], h[16]);
    const halves_frame_t f = halves_frame(aitone + kAitoneBceCurve, static_cast<int32_t>(st->bce_glb_weight),
                                          grid_dim(stat[kStatBlkY], 9), grid_dim(stat[kStatBlkX], 12));
    halves_blocks(f, plan, st, tpf, f0, f1_copy ? f1 : nullptr);
    return;
  }
  bce_postprocess(cmn, st, stat, met, aitone, tpf);
  KVL_LOGCN(cmn, "kvl_adaptor_out_isp8", "HWHFE_glb_curve: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n\n",
            h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10], h[11], h[12], h[13], h[14], h[15], h[16]);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 12; ++c) {
      uint32_t* dst = f0 + kBlkWords * r + kPts * c;
      if (plan.usable) {
        kvllite_bce_resample_to_reg(plan, st->bce_pp_curve[r][c], dst);
        continue;
      }
      int32_t v[kPts];
      if (n >= 1) {
        if (q8) curve_resample_linear_q8(stat + kStatAxis, st->bce_pp_curve[r][c], n, knots, v, m);
        else curve_resample_linear(stat + kStatAxis, st->bce_pp_curve[r][c], n, knots, v, m);
      } else {
        for (int i = 0; i < m; ++i) v[i] = 0;
      }
      for (int i = 0; i < m; ++i) dst[i] = static_cast<uint32_t>(kvllite_code12(v[i]) >> 2);
    }
  if (f1_copy) kvllite_record_copy(f1, f0, sizeof(uint32_t) * 108 * kPts);
}

// The output step after the block curves: the log-domain KC curve, then the
// GTM curve.
void kvl_adaptor_out_isp8(const kvllite_cmn_t* cmn, kvllite_if3_reg_adaptor_state_t* st,
                          const kvllite_kc_tpf_out_t* kc, uint32_t* reg) {
  const uint32_t* b = reg + KVLLITE_IF3_REG_BCE_CURVE_F0;
  int v[kPts];
  for (int i = 0; i < kPts; ++i) v[i] = static_cast<int>(b[i]);
  KVL_LOGC(cmn,
           "HWBCE[0][0]: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d "
           "%d %d\n\n",
           v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16],
           v[17], v[18], v[19], v[20], v[21], v[22], v[23], v[24], v[25], v[26], v[27], v[28], v[29], v[30], v[31],
           v[32]);
  set_output_kc_log(cmn, kc, st->gtm_log);
  KVL_LOGCN(cmn, "set_output_kc_log", "HWGTM_v3(log): \n");
  uint32_t nlog = cmn->m_hw_related.last1;
  if (nlog > 17u) nlog = 17u;
  if (kvllite_log_gate_open())
    for (uint32_t i = 0; i < nlog; ++i) KVL_LOGCN(cmn, "set_output_kc_log", "%d \n", st->gtm_log[i]);
  KVL_LOGCN(cmn, "set_output_kc_log", "\n\n");
  set_output_kc(cmn, kvllite_rec_words(kc), reg);
}



// Quotient of a weighted sum by the block area, to the nearest with halves
// away from zero; 0 without an area.
int32_t area_div(wide_acc_t s, int64_t a) {
  if (a == 0) return 0;
  const int64_t half = a / 2;
  return sat_acc(((s >= 0) == (a >= 0)) ? (s + half) / a : (s - half) / a);
}

int64_t add_signed(int64_t v, int64_t off) { return v >= 0 ? v + off : v - off; }

// r0 limited to hi; a quotient with its top bit set counts as 0.
uint32_t limit_index(uint32_t q, uint32_t hi) { return (q & 0x80000000u) != 0u ? 0u : (q > hi ? hi : q); }

void f1_derivation(const kvllite_cmn_t* cmn, int32_t w, int32_t h, uint32_t* reg) {
  const int64_t x1 = w / kF1BlockPixels;
  const int64_t bw0 = add_signed(w / 2, 6) / 12, bh0 = add_signed(h / 2, 4) / 9;
  const int64_t bh1 = add_signed(h, 4) / 9;
  const int64_t bw1 = ((w >= kF1BlockPixels || w <= -kF1BlockPixels) && x1 != 0) ? add_signed(int64_t{w} + w / 240, 0) / x1 : 0;
  if (static_cast<uint32_t>(bh1) < static_cast<uint32_t>(bh0) || static_cast<uint32_t>(bw1) < static_cast<uint32_t>(bw0))
    KVL_LOGCN_ALWAYS(cmn, "adaptor_reg_action_normal",
                     "Error! BCE curve F1 blk size is smaller than F0: %d %d %d %d, this would lead to erronous F1 "
                     "curve\n\n",
                     static_cast<int>(bw1), static_cast<int>(bw0), static_cast<int>(bh1), static_cast<int>(bh0));
  const int64_t a = bw0 * bh0;
  const uint32_t* f0 = reg + KVLLITE_IF3_REG_BCE_CURVE_F0;
  const uint32_t* apl0 = reg + KVLLITE_IF3_REG_BCE_APL_F0;
  if (w >= kF1BlockPixels) {
    // Below the copy width there are at most 11 columns, so every curve number stays below 108.
    const uint32_t ubw0 = static_cast<uint32_t>(bw0), ubh0 = static_cast<uint32_t>(bh0);
    const uint32_t ubw1 = static_cast<uint32_t>(bw1), ubh1 = static_cast<uint32_t>(bh1);
    for (uint32_t j = 0; j < 9; ++j) {
      const uint32_t y = (ubh1 >> 1) - (ubh0 >> 1) + j * ubh1;
      const uint32_t r0q = ubh0 != 0u ? y / ubh0 : 0u;
      const int64_t fy = static_cast<int32_t>(y - r0q * ubh0);
      const uint32_t r0 = limit_index(r0q, 8), r1 = r0 + 1 > 8 ? 8 : r0 + 1;
      for (int64_t i = 0; i < x1; ++i) {
        const uint32_t x = (ubw1 >> 1) - (ubw0 >> 1) + static_cast<uint32_t>(i) * ubw1;
        const uint32_t c0q = ubw0 != 0u ? x / ubw0 : 0u;
        const int64_t fx = static_cast<int32_t>(x - c0q * ubw0);
        const uint32_t c0 = limit_index(c0q, 11), c1 = c0 + 1 > 11 ? 11 : c0 + 1;
        const int64_t wa = (bh0 - fy) * (bw0 - fx), wb = (bh0 - fy) * fx, wc = fy * (bw0 - fx), wd = fy * fx;
        const int64_t n = int64_t{j} * x1 + i;
        auto at = [](const uint32_t* base, uint32_t r, uint32_t c, int stride, int k) {
          return wide_acc_t{base[(12 * r + c) * static_cast<uint32_t>(stride) + static_cast<uint32_t>(k)]};
        };
        uint32_t* dst = reg + KVLLITE_IF3_REG_BCE_CURVE_F1 + kPts * n;
        for (int k = 0; k < kPts; ++k)
          dst[k] = static_cast<uint32_t>(area_div(wa * at(f0, r0, c0, kPts, k) + wb * at(f0, r0, c1, kPts, k) +
                                                      wc * at(f0, r1, c0, kPts, k) + wd * at(f0, r1, c1, kPts, k),
                                                  a));
        reg[KVLLITE_IF3_REG_BCE_APL_F1 + n] = static_cast<uint32_t>(area_div(
            wa * at(apl0, r0, c0, 1, 0) + wb * at(apl0, r0, c1, 1, 0) + wc * at(apl0, r1, c0, 1, 0) +
                wd * at(apl0, r1, c1, 1, 0),
            a));
      }
    }
  }
  reg[KVLLITE_IF3_REG_F1_BLK_NUM_X] = static_cast<uint32_t>(x1 < 1 ? 1 : (x1 > 12 ? 12 : x1));
  reg[KVLLITE_IF3_REG_F1_BLK_NUM_Y] = 9;
  reg[KVLLITE_IF3_REG_F1_FROM_F0] = 1;
}

void identity_gain_points(const kvllite_cmn_t* cmn, uint32_t* gain) {
  for (int i = 0; i < 17; ++i) gain[KVLLITE_GAIN_W_OUTPUT_CURVE + i] = static_cast<uint32_t>(kvllite_axis17_at(i));
  const uint32_t* p = gain + KVLLITE_GAIN_W_OUTPUT_CURVE;
  KVL_LOGCN(cmn, "adaptor_reg_action_default",
            "[KVLLITE_CTRL_GET_GAIN] output curve (set to default): %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, "
            "%d, %d, %d, %d, %d\n\n",
            static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2]), static_cast<int>(p[3]),
            static_cast<int>(p[4]), static_cast<int>(p[5]), static_cast<int>(p[6]), static_cast<int>(p[7]),
            static_cast<int>(p[8]), static_cast<int>(p[9]), static_cast<int>(p[10]), static_cast<int>(p[11]),
            static_cast<int>(p[12]), static_cast<int>(p[13]), static_cast<int>(p[14]), static_cast<int>(p[15]),
            static_cast<int>(p[16]));
}

}  // namespace

void adaptor_reg_init(const kvllite_cmn_t*, kvllite_if3_reg_adaptor_state_t*, void* const*, void* const*,
                      const kvllite_flow_info_t*) {}

void adaptor_reg_action_normal(const kvllite_cmn_t* cmn, kvllite_if3_reg_adaptor_state_t* st, void* const* in,
                               void* const* out) {
  uint32_t* reg = static_cast<uint32_t*>(out[0]);
  uint32_t* gain = static_cast<uint32_t*>(out[1]);
  const int32_t* crop = static_cast<const int32_t*>(in[0]);
  const int32_t* stat = static_cast<const int32_t*>(in[1]);
  const int32_t* met = static_cast<const int32_t*>(in[2]);
  const int32_t* aitone = static_cast<const int32_t*>(in[5]);
  const int32_t* tpf = static_cast<const int32_t*>(in[7]);
  const kvllite_prop_info_t* prop = cmn->m_kvllite_prop_info;
  const bool platform800 = cmn->m_hw_platform == static_cast<uint32_t>(kPlatform800);
  // From the copy width on F1 is F0 word for word; below it (or without the
  // hardware block curves) F1 keeps its preset where nothing else writes.
  const bool f1_copy = platform800 && prop->hwbce == 1 && crop[0] >= kF1CopyWidth;
  preset_parts(reg, knots_in_use(cmn) < kPts, !f1_copy);
  block_curves(cmn, st, stat, met, aitone, tpf, reg, f1_copy);
  kvl_adaptor_out_isp8(cmn, st, static_cast<const kvllite_kc_tpf_out_t*>(in[3]), reg);
  const int32_t rows = grid_dim(stat[kStatBlkY], 9);
  const int32_t cols = grid_dim(stat[kStatBlkX], 12);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      reg[KVLLITE_IF3_REG_BCE_APL_F0 + 12 * r + c] = static_cast<uint32_t>(stat[kStatBceApl + 12 * r + c]);
  if (platform800) {
    if (prop->hwgtm != 1)
      for (int i = 0; i < 129; ++i)
        reg[KVLLITE_IF3_REG_HW_GTM_CURVE + i] = static_cast<uint32_t>(kvllite_axis129_at(i));
    if (prop->hwbce != 1) {
      preset_curves(reg, KVLLITE_IF3_REG_BCE_CURVE_F0);
      preset_curves(reg, KVLLITE_IF3_REG_BCE_CURVE_F1);
      preset_apl(reg, KVLLITE_IF3_REG_BCE_APL_F0);
      preset_apl(reg, KVLLITE_IF3_REG_BCE_APL_F1);
    } else if (f1_copy) {
      // The curves were copied with F0's rows.
      reg[KVLLITE_IF3_REG_F1_FROM_F0] = 0;
      for (int i = 0; i < 108; ++i) reg[KVLLITE_IF3_REG_BCE_APL_F1 + i] = reg[KVLLITE_IF3_REG_BCE_APL_F0 + i];
    } else {
      f1_derivation(cmn, crop[0], crop[1], reg);
    }
    for (int i = 0; i < 17; ++i) reg[KVLLITE_IF3_REG_HFE_GLB_CURVE + i] = static_cast<uint32_t>(aitone[kAitoneHfe + i]);
  }
  ctrl_get_gain(cmn, st->gtm_log, static_cast<const kvllite_prepro_stat_t*>(in[1]),
                static_cast<const kvllite_cae_out_t*>(in[4]), gain);
}

void adaptor_reg_action_default(const kvllite_cmn_t* cmn, kvllite_if3_reg_adaptor_state_t* st, void* const* in,
                                void* const* out) {
  KVL_LOGC(cmn, "mock mode on, output linear curve\n\n");
  uint32_t* gain = static_cast<uint32_t*>(out[1]);
  preset(static_cast<uint32_t*>(out[0]));
  ctrl_get_gain(cmn, st->gtm_log, static_cast<const kvllite_prepro_stat_t*>(in[1]),
                static_cast<const kvllite_cae_out_t*>(in[4]), gain);
  identity_gain_points(cmn, gain);
}

void adaptor_reg_calc(const kvllite_cmn_t* cmn, kvllite_if3_reg_adaptor_state_t* state, void* const* in,
                      void* const* out, const kvllite_flow_info_t* flow) {
  // The stage wires fixed records; a missing one leaves the outputs as they were.
  const bool normal = flow != nullptr && (flow->flow_enum == KVLLITE_FLOW_NORMAL ||
                                          flow->flow_enum == KVLLITE_FLOW_RESET || flow->flow_enum == KVLLITE_FLOW_REUSE);
  const int needed_in[] = {0, 1, 2, 3, 4, 5, 7};
  bool missing = out[0] == nullptr || out[1] == nullptr || in[1] == nullptr || in[4] == nullptr;
  if (normal)
    for (int i : needed_in) missing |= in[i] == nullptr;
  if (missing) {
    KVL_LOGC(cmn, "register adaptor input or output is NULL, outputs untouched\n");
    return;
  }
  if (normal) adaptor_reg_action_normal(cmn, state, in, out);
  else adaptor_reg_action_default(cmn, state, in, out);
}
