/*
 * Decides from one set of switches where the filtered KC curve takes effect and writes both
 * destinations. kvllite_calc_kcfus reads the switches, fills the hardware curve, then fills the
 * knot gains and the layer's fused block curves. The conditions for the full KC curve in hardware
 * and for KC gains in the blocks exclude each other, so the curve is not applied twice. Both steps
 * check the pointers themselves and write nothing when one is missing.
 */
#include "global/kc_fusion.h"

#include <algorithm>
#include <cstdio>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "core/flow_info.h"
#include "core/record_copy.h"
#include "global/kc_tuning.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/log.h"

namespace {

struct kcfus_switches_t {
  int32_t adb;
  int32_t kc_enable;
  int32_t fus_mode;
  int32_t dcp_gma_mode;
};

kcfus_switches_t read_switches(const kvllite_cmn_t* cmn) {
  kcfus_switches_t s{};
  s.adb = cmn->m_kvllite_prop_info != nullptr ? cmn->m_kvllite_prop_info->kc_enable : 1;
  s.kc_enable = cmn->p_param_using_flow->w[KVLLITE_FLOW_KC_ENABLE];
  s.fus_mode = cmn->p_param_using_local->w[KVLLITE_LOCAL_KC_FUS_MODE];
  s.dcp_gma_mode = kvllite_dcp_gma_mode(cmn);
  return s;
}

bool pointers_ok(const kvllite_kcfus_in_t* in, const kvllite_kcfus_out_t* out) {
  return in != nullptr && out != nullptr && in->tpf_curves != nullptr && in->kc_tpf != nullptr &&
         out->fused_curves != nullptr && out->hwkc != nullptr;
}

void calc_hwkc_curve_isp8s(kvllite_cmn_t* cmn, const kvllite_kcfus_in_t* in, const kvllite_kcfus_out_t* out,
                           const kcfus_switches_t& s) {
  if (!pointers_ok(in, out)) {
    KVL_LOGC(cmn, "kcfus input or output pointer NULL\n");
    return;
  }
  const uint32_t* kc = in->kc_tpf->kc;
  uint32_t* hw = out->hwkc->hw_kc;
  // Only kc_enable == 1 lets fus_mode move KC out of hardware: kc_enable 2 with fus_mode 1 still
  // copies the whole curve, provided adb is set and dcp_gma_mode is not 1.
  const bool on = s.adb != 0 && s.kc_enable != 0 && !(s.kc_enable == 1 && s.fus_mode > 0) && s.dcp_gma_mode != 1;
  if (on) {
    std::copy(kc, kc + KVLLITE_KC_POINTS, hw);
  } else {
    KVL_LOGC(cmn, "HW KC is turned off by DB or adb, KCEnable[0]: %d, LFKcFusMode[0]:%d, dcpGmaMode[0]:%d, adb: %d\n",
             s.kc_enable, s.fus_mode, s.dcp_gma_mode, s.adb);
    for (int32_t i = 0; i < KVLLITE_KC_POINTS; ++i) {
      const int64_t x = kvllite_axis129_at(i);
      if (s.fus_mode == 2) {
        // Highlight share: the KC deviation weighted by x / 4095.
        const int64_t v = ((static_cast<int64_t>(kc[i]) + KVLLITE_CODE_MAX - x) * x) / KVLLITE_CODE_MAX;
        hw[i] = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, UINT32_MAX));
      } else {
        hw[i] = static_cast<uint32_t>(x);
      }
    }
  }
  KVL_LOGC(cmn, " %d %d %d \n", static_cast<int>(hw[0]), static_cast<int>(hw[1]), static_cast<int>(hw[2]));
}

// Multiply-and-clamp of every block curve by the knot gains; the products
// are 64-bit so that any gain times any 32-bit input stays exact, and the
// loop over knots has no branch so that it vectorises.
void fuse_blocks(const int32_t* __restrict in, int32_t* __restrict out, const int32_t* __restrict gain, int32_t n) {
  // Blocks lie KVLLITE_BCE_PTS_MAX points apart whatever n is, and output points from n on are
  // left as they were.
  for (int32_t b = 0; b < KVLLITE_BCE_BLKS; ++b) {
    const int32_t* src = in + b * KVLLITE_BCE_PTS_MAX;
    int32_t* dst = out + b * KVLLITE_BCE_PTS_MAX;
    for (int32_t p = 0; p < n; ++p) {
      const int64_t v = std::max(src[p], 0);
      // A gain of 1536 on 1001 gives 1501.5, rounded up to 1502.
      const int64_t f = (static_cast<int64_t>(gain[p]) * v + KVLLITE_Q10_HALF) >> 10;
      dst[p] = static_cast<int32_t>(std::min<int64_t>(f, KVLLITE_CODE_MAX));
    }
  }
}

void fuse_kc_bce_isp8s(kvllite_cmn_t* cmn, const kvllite_kcfus_in_t* in, const kvllite_kcfus_out_t* out,
                       const kcfus_switches_t& s) {
  if (!pointers_ok(in, out)) {
    KVL_LOGC(cmn, "kcfus input or output pointer NULL\n");
    return;
  }
  int32_t n = static_cast<int32_t>(cmn->m_hw_related.knot_count);
  if (n != KVLLITE_BCE_PTS_17 && n != KVLLITE_BCE_PTS_33) {
    KVL_LOGC(cmn, "block curve knot count %d unsupported, use %d\n", n, KVLLITE_BCE_PTS_17);
    // The step below and the room in kc_gain rely on 17 or 33 knots, so another count must not get
    // past here.
    n = KVLLITE_BCE_PTS_17;
  }
  int32_t* gain = out->hwkc->kc_gain;
  const bool on = s.adb != 0 && ((s.kc_enable == 1 && s.fus_mode > 0) || s.dcp_gma_mode == 1);
  if (!on) {
    std::fill(gain, gain + n, KVLLITE_Q10_ONE);
    kvllite_record_copy(out->fused_curves, in->tpf_curves, sizeof(*out->fused_curves));
  } else {
    KVL_LOGC(cmn, "fus KC with BCE\n");
    const uint32_t* kc = in->kc_tpf->kc;
    const int32_t step = (KVLLITE_KC_POINTS - 1) / (n - 1);
    // Knot 0 lies at x = 0, where the ratio kc / x would divide by zero.
    gain[0] = KVLLITE_Q10_ONE;
    for (int32_t k = 1; k < n; ++k) {
      // The knot's own x: 256 k for 17 knots, 128 k for 33.
      const int64_t knot_x = int64_t{KVLLITE_HIST_BIN_STEP} * step * k;
      // The Q10 gain is KC over identity: for 17 knots, k = 8 reads kc[64] at x = 2048, and a
      // value of 3000 gives 1500.
      const int32_t r = kvllite_sat_i32(kvllite_div_half_away(static_cast<int64_t>(kc[k * step]) * 1024, knot_x));
      if (s.fus_mode != 2) {
        gain[k] = r;
      } else {
        // Shadow share: full gain at black, 1.0 at white.
        const float a = static_cast<float>(std::min<int64_t>(knot_x, KVLLITE_CODE_MAX));
        // The last knot's x is 4096, so a is held at 4095 to land exactly on 1.0. At a = 2048, r =
        // 1500 shrinks to about 1262.
        const float g = (a * 1024.0f + (4095.0f - a) * static_cast<float>(r)) / 4095.0f;
        gain[k] = kvllite_sat_f2i(g);
      }
    }
    fuse_blocks(&in->tpf_curves->curve[0][0][0], &out->fused_curves->curve[0][0][0], gain, n);
  }
  if (!kvllite_log_gate_open()) return;
  int32_t pos = 0;
  char line[KVLLITE_KC_GAIN_KNOTS_MAX * 12 + 1];
  // An entry takes at most 12 characters with sign and space; after 32 such entries pos is 384,
  // below the limit of 385, so 33 knots fit.
  for (int32_t k = 0; k < n && pos < static_cast<int32_t>(sizeof(line)) - 12; ++k)
    pos += snprintf(line + pos, sizeof(line) - static_cast<size_t>(pos), "%d ", gain[k]);
  line[pos] = '\0';
  KVL_LOGC(cmn, "KC gain: %s\n", line);
}

}  // namespace

void kvllite_init_kcfus(kvllite_cmn_t*, void*, const kvllite_kcfus_in_t*, const kvllite_kcfus_out_t*,
                        const kvllite_flow_info_t*) {}

void kvllite_calc_kcfus(kvllite_cmn_t* cmn, void*, const kvllite_kcfus_in_t* in, const kvllite_kcfus_out_t* out,
                        const kvllite_flow_info_t* flow) {
  KVL_BANNER_BEGIN();
  // flow is used for this line alone, so the same computation runs whatever the flow type, and a
  // null flow is accepted.
  KVL_LOGC(cmn, "flow %d\n", flow != nullptr ? static_cast<int>(flow->flow_enum) : -1);
  KVL_LOGC(cmn, "kcfus_action_normal\n");
  const kcfus_switches_t s = read_switches(cmn);
  calc_hwkc_curve_isp8s(cmn, in, out, s);
  fuse_kc_bce_isp8s(cmn, in, out, s);
  KVL_BANNER_END();
}
