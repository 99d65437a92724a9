/*
 * Produces 17-point log-code tone curves and packs the gain word buffer. One path converts the KC
 * curve to log codes and resamples it, using an identity line when KC is off or has no record. The
 * other writes a header, histogram and gain table, then an output curve merging the CAE curve with
 * the caller's log curve.
 */
#include "regout/ctrl_gain.h"

#include "core/cmn.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout/tone_luts.h"

namespace {

constexpr int kStatHist = 2;        // first 129-bin GTM histogram of the statistics record
constexpr int kCaeRemapped = 80;    // remapped 17-point curve of the CAE output
constexpr int kCurve17 = 17;
constexpr int32_t kLimit = 4079;    // highest code of points 1..15 while they rise


}  // namespace

bool kvllite_kc_switch_on(const kvllite_cmn_t* cmn) {
  return cmn->m_kvllite_prop_info->kc_enable != 0 && cmn->p_param_using_flow->w[0] != 0;
}

void kvllite_set_output_kc_log_as(const kvllite_cmn_t* cmn, const kvllite_kc_tpf_out_t* kc, int32_t* dst17,
                                  const char* fname) {
  int32_t c[KVLLITE_KVL_KC_POINTS];
  const bool on = kvllite_kc_switch_on(cmn);
  if (!on) KVL_LOGCN(cmn, fname, "KC is turned off by DB or adb, KCEnable[0]:%d\n\n", cmn->p_param_using_flow->w[0]);
  const int32_t* k = kvllite_rec_words(kc);
  // With KC off or kc null, c repeats the axis itself, so y equals x at each knot.
  for (int i = 0; i < KVLLITE_KVL_KC_POINTS; ++i) c[i] = (on && k != nullptr) ? k[i] : kvllite_axis129_at(i);
  int32_t x[KVLLITE_KVL_KC_POINTS], y[KVLLITE_KVL_KC_POINTS], q[kCurve17];
  for (int i = 0; i < KVLLITE_KVL_KC_POINTS; ++i) {
    x[i] = kvllite_lin2log(kvllite_axis129_at(i));
    y[i] = kvllite_lin2log(c[i]);
  }
  for (int j = 0; j < kCurve17; ++j) q[j] = kvllite_axis17_at(j);
  int32_t n = static_cast<int32_t>(cmn->m_hw_related.last1);
  // An out-of-range count falls back to 17, while 0 passes through unchanged.
  if (n < 0 || n > kCurve17) n = kCurve17;
  curve_resample_linear(x, y, KVLLITE_KVL_KC_POINTS, q, dst17, n);
}

void set_output_kc_log(const kvllite_cmn_t* cmn, const kvllite_kc_tpf_out_t* kc, int32_t* dst17) {
  kvllite_set_output_kc_log_as(cmn, kc, dst17, "set_output_kc_log");
}

void kvllite_output_curve(const int32_t* c, const int32_t* k, int32_t* p) {
  p[0] = kvllite_sat_i32(int64_t{c[0]} + k[0]);
  for (int i = 1; i < 16; ++i) {
    // Subtracting the identity code 256 * i leaves k acting as an offset: at i = 4, c 1100 and k
    // 1124 give 1200.
    const int64_t raw = int64_t{c[i]} + k[i] - 256 * i;
    const int64_t q = int64_t{p[i - 1]} + 1;
    const int64_t lo = q < kLimit ? q : kLimit;
    const int64_t hi = q > kLimit ? q : kLimit;
    // Below 4079 each point must exceed its predecessor: raw 1200 after 1250 becomes 1251. Once
    // the predecessor reaches 4079 the bounds swap, so the curve may drop back to 4079 or rise by
    // at most one.
    p[i] = kvllite_sat_i32(raw <= lo ? lo : (raw >= hi ? hi : raw));
  }
  p[16] = KVLLITE_CODE_MAX;
}

void kvllite_ctrl_gain_head(uint32_t* gain, const kvllite_prepro_stat_t* stat) {
  gain[0] = 128;
  gain[1] = 256;
  gain[2] = 17;
  const uint32_t* h = reinterpret_cast<const uint32_t*>(stat);
  // Fills words 3 to 131, so the table starts at 132 and the head needs 388 words.
  for (int i = 0; i < 129; ++i) gain[3 + i] = h[kStatHist + i];
  for (int i = 0; i < 256; ++i) gain[132 + i] = gain_table[i];
}

void ctrl_get_gain(const kvllite_cmn_t* cmn, const int32_t* gtm_log, const kvllite_prepro_stat_t* stat,
                   const kvllite_cae_out_t* cae, uint32_t* gain) {
  KVL_LOGC(cmn, "KVLLITE_CTRL_GET_GAIN\n\n");
  kvllite_ctrl_gain_head(gain, stat);
  int32_t p[kCurve17];
  // Only the first 16 entries of both inputs are read, since the last output point is fixed.
  kvllite_output_curve(kvllite_rec_words(cae) + kCaeRemapped, gtm_log, p);
  for (int i = 0; i < kCurve17; ++i) gain[KVLLITE_GAIN_W_OUTPUT_CURVE + i] = static_cast<uint32_t>(p[i]);
  KVL_LOGC(cmn,
           "[KVLLITE_CTRL_GET_GAIN] output curve: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, "
           "%d\n\n",
           p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15], p[16]);
}
