#include "regout/kvl_kestrel.h"

#include <cstring>
#include <iterator>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/lanes.h"
#include "regout/kvl_image.h"
#include "regout/reg_field.h"

namespace {

constexpr int kBlkNumWord = 1;
constexpr int kCurveWord = 42;   // 108 blocks x 33 points, words 42..1229
constexpr int kHfeWord = 1260;   // KVL_HFE_TC_GMA_Y, words 1260..1268
constexpr int kCtrlWord = 1281;  // bit 3 HFE on, bit 1 cleared, bit 2 KVL_BCE_EN (host's)
constexpr int kKcBase = 1292;
constexpr int kLfKcFusMode = 244;     // local group
constexpr int kDcpGmaMode = 6165;     // gmanvram group
constexpr int kPoints17 = 17;
constexpr int kPoints33 = KVLLITE_KVL_POINTS33;

// Words 1357..1364 as word := (word AND keep) OR set.
constexpr kvllite_reg_keep_set_t kLumaWords[] = {
    {1357, 0xFC00FC00u, 0x0099012Du}, {1358, 0xFC00FFFFu, 0x003A0000u}, {1359, 0xFC00FC00u, 0x02000300u},
    {1360, 0xFC00FC00u, 0x038003C0u}, {1361, 0x000000FFu, 0x00000800u}, {1362, 0x0000FFFFu, 0x101E0000u},
};
constexpr kvllite_reg_keep_set_t kTailWords[] = {{1363, 0x00000003u, 0x00008040u},
                                                 {1364, 0x00000FFFu, 0x0E049000u}};


struct kc_rules_t {
  int32_t kc_enable;  // KCEnable[0]
  int32_t fus_mode;   // LFKcFusMode[0]
  int32_t dcp_gma;    // dcpGmaMode[0]
  int32_t adb;        // configuration word 8
};

kc_rules_t kc_rules(const kvllite_cmn_t* cmn) {
  return {cmn->p_param_using_flow->w[0], cmn->p_param_using_local->w[kLfKcFusMode],
          cmn->p_param_using_gmanvram->w[kDcpGmaMode], cmn->m_kvllite_prop_info->kc_enable};
}

// The hardware KC curve carries the KC unless the KC is fused into the block
// curves or switched off.
bool hw_kc_on(const kc_rules_t& r) {
  return r.adb != 0 && r.kc_enable != 0 && !(r.kc_enable == 1 && r.fus_mode > 0) && r.dcp_gma != 1;
}

// The block curves carry the KC (the complement of hw_kc_on while adb and
// KCEnable[0] are on).
bool fusion_on(const kc_rules_t& r) { return r.adb != 0 && ((r.kc_enable == 1 && r.fus_mode >= 1) || r.dcp_gma == 1); }

void kc_or_identity(const kvllite_cmn_t* cmn, const kvllite_kc_tpf_out_t* kc, int32_t* out129) {
  const int32_t* k = kvllite_rec_words(kc);
  if (k == nullptr) KVL_LOGC(cmn, "in_kc_tpf is NULL, identity KC\n");
  if (k != nullptr) {
    std::memcpy(out129, k, sizeof(int32_t) * KVLLITE_KVL_KC_POINTS);
    return;
  }
  for (int i = 0; i < KVLLITE_KVL_KC_POINTS; ++i) out129[i] = kvllite_axis129_at(i);
}

// The 17 knots at the even points and the mean of each neighbouring pair,
// truncated toward zero, at the odd ones. The mean of two 32-bit values
// is formed without a wider sum: the floor mean (a & b) + ((a ^ b) >> 1),
// one more where the sum is odd and negative. Four pairs a step.
void spread_17_to_33(const int32_t* __restrict sb, int32_t* __restrict db) {
  using lanes_t = kvl_v4i;
  typedef float float4_t __attribute__((vector_size(16)));
  const lanes_t one = {1, 1, 1, 1};
  const lanes_t zero = {0, 0, 0, 0};
  for (int k = 0; k < 16; k += 4) {
    lanes_t a, b;
    std::memcpy(&a, sb + k, sizeof a);
    std::memcpy(&b, sb + k + 1, sizeof b);
    const lanes_t x = a ^ b;
    const lanes_t floor_mean = (a & b) + (x >> 1);
    const lanes_t mean = floor_mean + ((x & one) & (floor_mean < zero));
    const float4_t fa = reinterpret_cast<float4_t>(a);
    const float4_t fm = reinterpret_cast<float4_t>(mean);
    const float4_t lo = __builtin_shufflevector(fa, fm, 0, 4, 1, 5);
    const float4_t hi = __builtin_shufflevector(fa, fm, 2, 6, 3, 7);
    std::memcpy(db + 2 * k, &lo, sizeof lo);
    std::memcpy(db + 2 * k + 4, &hi, sizeof hi);
  }
  db[32] = sb[16];
}

}  // namespace

void kvllite_calc_kc_curve_isp8(const kvllite_cmn_t* cmn, const kvllite_kc_tpf_out_t* kc, int32_t* out129) {
  const kc_rules_t r = kc_rules(cmn);
  if (hw_kc_on(r)) {
    kc_or_identity(cmn, kc, out129);
  } else {
    KVL_LOGC(cmn, "HW KC is turned off by DB or adb, KCEnable[0]: %d, LFKcFusMode[0]:%d, dcpGmaMode[0]:%d, adb: %d\n",
             r.kc_enable, r.fus_mode, r.dcp_gma, r.adb);
    for (int i = 0; i < KVLLITE_KVL_KC_POINTS; ++i) out129[i] = kvllite_axis129_at(i);
  }
  if (kvllite_log_gate_open()) {
    KVL_LOGS("KC curve: \n");
    for (int i = 0; i < KVLLITE_KVL_KC_POINTS; ++i) KVL_LOG("%d ", out129[i]);
    KVL_LOG("\n");
  }
}

void kvllite_fuse_kc_bce_isp8(const kvllite_cmn_t* cmn, const int32_t* kc, const int32_t* s, int32_t* out33,
                              int blocks) {
  KVL_LOGC(cmn, "fus KC with BCE\n\n");
  int64_t g[kPoints17];
  g[0] = KVLLITE_Q10_ONE;
  for (int k = 1; k < 16; ++k) g[k] = kvllite_div_half_away(int64_t{kc[8 * k]} * KVLLITE_Q10_ONE, 256 * k);
  g[16] = kvllite_div_half_away(int64_t{kc[128]} * KVLLITE_Q10_ONE, 4096);
  for (int b = 0; b < blocks; ++b) {
    const int32_t* sb = s + kPoints33 * b;
    int32_t* db = out33 + kPoints33 * b;
    int64_t e[kPoints17];
    for (int k = 0; k < kPoints17; ++k) {
      // Unlimited, for the odd means; restored KC curves may hold any value,
      // so the product saturates far above every code instead of wrapping.
      e[k] = (kvllite_mul_sat64(g[k], sb[k]) + 512) >> 10;
      db[2 * k] = kvllite_code12(kvllite_sat_i32(e[k]));
    }
    for (int k = 0; k < 16; ++k) {
      const int64_t even = db[2 * k];
      db[2 * k + 1] = kvllite_code12(kvllite_sat_i32((even + e[k + 1]) / 2));
    }
  }
}

void kvllite_if4_kvl_calc_kestrel(const kvllite_cmn_t* cmn, kvllite_kvl_fill_state_t* state,
                                  const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                                  const kvllite_flow_info_t* flow) {
  uint32_t* img = out->reg_out->reg;
  if (img == nullptr) {
    KVL_LOGC(cmn, "out null kvl\n");
    return;
  }
  // 2. HFE global tone curve, identity when the target curve is unusable.
  int32_t hfe[kPoints17];
  const int32_t* cae = kvllite_rec_words(in->in_cae);
  if (cae == nullptr || cae[16] == 0) {
    KVL_LOGC(cmn, "Warning: KVL_HFE_TC_GMA_Y abnormal (last point 0), set to linear\n\n");
    for (int i = 0; i < kPoints17; ++i) hfe[i] = kvllite_axis17_at(i);
  } else {
    KVL_LOGC(cmn, "KVL_HFE_TC_GMA_Y precheck pass\n\n");
    for (int i = 0; i < kPoints17; ++i) hfe[i] = cae[i];
  }
  for (int k = 0; k < 8; ++k)
    img[kHfeWord + k] = kvllite_reg_compose({{16, 12, static_cast<uint32_t>(kvllite_code12(hfe[2 * k]))},
                                             {0, 12, static_cast<uint32_t>(kvllite_code12(hfe[2 * k + 1]))}});
  img[kHfeWord + 8] = kvllite_reg_compose({{16, 12, static_cast<uint32_t>(kvllite_code12(hfe[16]))}});
  kvllite_reg_set(img, kCtrlWord, 3, 1, 1u);

  // 3.
  kvllite_reg_keep_set(img, kTailWords, std::size(kTailWords));
  kvllite_reg_set(img, kBlkNumWord, 0, 4, 12u);
  kvllite_reg_set(img, kBlkNumWord, 16, 4, 9u);

  // 4. Hardware KC curve.
  int32_t kc[KVLLITE_KVL_KC_POINTS];
  kvllite_calc_kc_curve_isp8(cmn, in->in_kc_tpf, kc);
  kvllite_kvl_pack_kc(img, kKcBase, kc);

  // 5.
  const kvllite_bce_blk_curves_t* src = in->in_local_result[0];
  KVL_LOGC(cmn, "scale_index %d ,in->in_ae->ae_manual %d flow->is_stat_null %d in_local_result %p\n",
           static_cast<int>(in->scale_index), in->in_ae != nullptr ? static_cast<int>(in->in_ae->ae_manual) : 0,
           static_cast<int>(flow->is_stat_null), static_cast<const void*>(src));

  // 6. Block curves.
  const int32_t* s = kvllite_rec_words(src);
  if (s != nullptr) KVL_LOGC(cmn, "bce_curve_smooth[0][0][16] %d\n", s[16]);
  if (s == nullptr || s[16] == 0 || flow->flow_enum == KVLLITE_FLOW_BYPASS || cmn->m_kvllite_prop_info->hwbce == 0) {
    KVL_LOGS("set BCE curve as linear\n");
    // The identity's eleven words are the same for every block: packed once.
    int32_t lin[kPoints33];
    for (int k = 0; k < kPoints33; ++k) lin[k] = k == 32 ? 4095 : 128 * k;
    constexpr int kWords = (kPoints33 + 2) / 3;
    uint32_t words[kWords];
    kvllite_kvl_pack_curves(words, 0, lin, kPoints33);
    for (int b = 0; b < KVLLITE_KVL_BLKS; ++b) std::memcpy(img + kCurveWord + kWords * b, words, sizeof words);
  } else {
    const kc_rules_t r = kc_rules(cmn);
    const bool fuse = fusion_on(r);
    int32_t kc_fus[KVLLITE_KVL_KC_POINTS];
    if (fuse) kc_or_identity(cmn, in->in_kc_tpf, kc_fus);
    int32_t* dst = &state->kestrel_curve[0][0][0];
    if (fuse) {
      kvllite_fuse_kc_bce_isp8(cmn, kc_fus, s, dst, KVLLITE_KVL_BLKS);
    } else {
      for (int b = 0; b < KVLLITE_KVL_BLKS; ++b) spread_17_to_33(s + kPoints33 * b, dst + kPoints33 * b);
    }
    kvllite_kvl_pack_curves(img, kCurveWord, dst, static_cast<size_t>(KVLLITE_KVL_BLKS) * kPoints33);
  }

  // 7. Fixed words.
  for (int w = 1274; w <= 1277; ++w) img[w] = 0x10001000u;
  kvllite_reg_set(img, 1278, 16, 16, 0x1000u);
  kvllite_reg_set(img, kCtrlWord, 1, 1, 0u);
  kvllite_reg_keep_set(img, kLumaWords, std::size(kLumaWords));

  // 8.
  KVL_LOGC(cmn, "mux0:%d KVL_BCE_BLK_NUM X/Y: %d/%d\n\n", static_cast<int>(out->reg_out->mux),
           static_cast<int>(kvllite_reg_get(img[kBlkNumWord], 0, 4)),
           static_cast<int>(kvllite_reg_get(img[kBlkNumWord], 16, 4)));
}
