#include "regout/virtual_global.h"

#include <cmath>
#include <cstdio>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "global/cae.h"
#include "global/kc_tpf.h"
#include "kvllite_if4.h"
#include "platform/axis.h"
#include "platform/config.h"
#include "platform/fixed_point.h"
#include "platform/interp.h"
#include "prepro/pipe.h"
#include "regout/ctrl_gain.h"
#include "regout/kvl_fill.h"
#include "regout/kvl_image.h"
#include "regout/tone_luts.h"

namespace {

constexpr int N129 = 129;
constexpr int N17 = 17;
constexpr int kVgMax = KVLLITE_CTRL_GAIN_VG_POINTS;  // 256 slots
constexpr int kVgDefault = 33;                        // a point count of 0
constexpr int kVgLogValues = 145;                     // values printed per log line
constexpr int kFlowKcEnable = 0;                      // flow group: KCEnable[0]
constexpr int kFlowVglbWithKc = 6;                    // flow group: FlowRsvLut0[3]
constexpr int kGmaDcpMode = 6165;                     // gmanvram group: dcpGmaMode[0]

// Flow-information words copied from the FLOW item by the dip0 controller.
uint32_t vglb_enable(const kvllite_flow_info_t* f) { return f->host_words[1]; }     // word 36
uint32_t vglb_gamma_out(const kvllite_flow_info_t* f) { return f->host_words[2]; }  // word 37
int32_t vglb_point_num(const kvllite_flow_info_t* f) { return static_cast<int32_t>(f->host_words[3]); }  // word 38

// KC source of the gain record: the KC switch of the tuning and the
// configuration, or the gamma DCP mode.
bool gain_kc_on(const kvllite_cmn_t* cmn) {
  const bool prop_on = cmn->m_kvllite_prop_info != nullptr && cmn->m_kvllite_prop_info->kc_enable != 0;
  const bool db_on = cmn->p_param_using_flow != nullptr && cmn->p_param_using_flow->w[kFlowKcEnable] != 0;
  const bool dcp_on = cmn->p_param_using_gmanvram != nullptr && cmn->p_param_using_gmanvram->w[kGmaDcpMode] != 0;
  return (prop_on && db_on) || dcp_on;
}

int32_t kc_point(const kvllite_kvl_fill_in_t* in, int i) {
  return in->in_kc_tpf != nullptr ? static_cast<int32_t>(in->in_kc_tpf->kc[i]) : kvllite_axis129_at(i);
}

void log_vg(const kvllite_cmn_t* cmn, const char* fname, const char* label, const int32_t* v) {
  if (!kvllite_log_gate_open()) return;
  char text[KVLLITE_LOG_TEXT_SIZE * 2];
  size_t pos = 0;
  for (int i = 0; i < kVgLogValues && pos + 16 < sizeof(text); ++i) {
    const int w = std::snprintf(text + pos, sizeof(text) - pos, i + 1 < kVgLogValues ? "%d," : "%d", v[i]);
    if (w < 0) break;
    pos += static_cast<size_t>(w);
  }
  text[pos < sizeof(text) ? pos : sizeof(text) - 1] = '\0';
  KVL_LOGCN(cmn, fname, "%s%s\n\n", label, text);
}

// Whether the knots the bisection of lut_interp_int compares against (1 to
// n - 2) do not descend, so that the knots at or below a query form a prefix
// of them; tables of fewer than two knots have no segment.
bool knots_sorted(const int32_t* xs, int32_t n) {
  if (n < 2) return false;
  for (int32_t i = 2; i <= n - 2; ++i)
    if (xs[i] < xs[i - 1]) return false;
  return true;
}

struct axis_log_t {
  int32_t v[N129];
};
axis_log_t axis_log() {
  axis_log_t t{};
  for (int i = 0; i < N129; ++i) t.v[i] = kvllite_lin2log(kvllite_axis129_at(i));
  return t;
}

}  // namespace

void get_virtiual_glb_w_kc(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in, kvllite_ctrl_gain_t* gain,
                           const kvllite_flow_info_t* flow) {
  const kvllite_prepro_pipe_t* pipe = in->in_pipe;
  const kvllite_cae_out_t* cae = in->in_cae;
  const int32_t max_x = pipe->max_x;
  const int32_t n = gain->vg_count;
  // 1. The pipe's largest x in the gamma domain; pow of a non-positive x
  // has no meaning here.
  int32_t gv = 0;
  if (max_x <= 0) {
    KVL_LOGC(cmn, "max_x %d not positive, gamma position 0\n", max_x);
  } else {
    gv = kvllite_sat_f2i(std::pow(max_x / 4095.0, 1.0 / 2.2) * 4095.0);
  }
  // 2..4.
  int32_t G[N129], T[N129], H[N129], Y[N129], W[N129], V[N129];
  for (int i = 0; i < N129; ++i) {
    G[i] = (i == N129 - 1) ? gv : kvllite_low32((int64_t{i} * gv) / 128);
    T[i] = kvllite_axis129_at(i);
    W[i] = 32 * i;
  }
  curve_resample_linear(pipe->ltm_x_axis, KVLLITE_LINEAR_LTM_X_AXIS, KVLLITE_LTM_AXIS_POINTS, G, H, N129);
  curve_resample_linear(cae->cae_curve_axis, cae->cae_curve_fg, KVLLITE_CAE_PT_NUM, T, Y, N129);
  // 5. KC gains chained in.
  if (gain_kc_on(cmn)) {
    KVL_LOGC(cmn, "[virtual global with kc]\n");
    for (int i = 0; i < N129; ++i) {
      const int64_t ax = kvllite_axis129_at(i);
      const int64_t g = ax == 0 ? 0 : (int64_t{kc_point(in, i)} * 1024 + ax / 2) / ax;
      // Held at +-2^62: a restored KC or CAE record may hold any word.
      Y[i] = kvllite_code12(kvllite_sat_i32((kvllite_mul_sat64(Y[i], g) + 512) >> 10));
    }
  } else {
    KVL_LOGC(cmn, "[virtual global without kc]\n");
  }
  // 6. Composite curve on the 32-code axis.
  for (int i = 0; i < N129; ++i) {
    const int32_t q = kvllite_low32((int64_t{32} * gv * i) / KVLLITE_CODE_MAX);
    V[i] = lut_interp_int(T, Y, lut_interp_int(G, H, q, N129), N129);
  }
  // 7, 8.
  for (int j = 0; j < n; ++j) {
    const int32_t x = (n == 1) ? 0 : static_cast<int32_t>((int64_t{j} * KVLLITE_CODE_MAX + (n - 1) / 2) / (n - 1));
    gain->vg_x[j] = kvllite_code12(x);
    gain->vg_y[j] = kvllite_code12(lut_interp_int(W, V, x, N129));
  }
  if (n >= 1 && vglb_gamma_out(flow) == 0u) {
    for (int j = 0; j < n; ++j) {
      gain->vg_x[j] = kvllite_low32((int64_t{max_x} * degamma22_lut[kvllite_code12(gain->vg_x[j])]) / KVLLITE_CODE_MAX);
      gain->vg_y[j] = degamma22_lut[kvllite_code12(gain->vg_y[j])];
    }
  }
  log_vg(cmn, __func__, "[virtual global x]: ", gain->vg_x);
  log_vg(cmn, __func__, "[virtual global y]: ", gain->vg_y);
}

void get_virtiual_glb(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in, kvllite_ctrl_gain_t* gain,
                      const kvllite_flow_info_t* flow) {
  const kvllite_cae_out_t* cae = in->in_cae;
  const int32_t max_x = in->in_pipe->max_x;
  const int32_t n = gain->vg_count;
  int32_t m = cae->bin_num;  // a restored record may hold any count: bounded to its slots
  m = m < 0 ? 0 : (m > KVLLITE_CAE_UNI_MAX ? KVLLITE_CAE_UNI_MAX : m);
  const bool gamma_out = vglb_gamma_out(flow) != 0u;
  const int32_t* xs = cae->uni_curve_x;
  const int32_t* ys = cae->uni_curve_y;
  // The queries ascend; on knots the lookup's bisection can meet only as a
  // sorted run, the segment it would find is reached by walking on from the
  // last one. Any other table keeps the bisection.
  const bool walk = knots_sorted(xs, m);
  int32_t g = 0;
  for (int j = 0; j < n; ++j) {
    const int32_t x = (n == 1) ? 0 : static_cast<int32_t>((int64_t{j} * KVLLITE_CODE_MAX) / (n - 1));
    int32_t y;
    if (walk) {
      while (g + 1 <= m - 2 && xs[g + 1] <= x) ++g;
      y = interp_int(xs[g], xs[g + 1], ys[g], ys[g + 1], x);
    } else {
      y = lut_interp_int(xs, ys, x, m);
    }
    if (gamma_out) {
      gain->vg_x[j] = x;
      gain->vg_y[j] = y;
    } else {
      gain->vg_x[j] = kvllite_low32((int64_t{max_x} * degamma22_lut[kvllite_code12(x)]) / KVLLITE_CODE_MAX);
      gain->vg_y[j] = degamma22_lut[kvllite_code12(y)];
    }
  }
  KVL_LOGC(cmn, "[virtual global without kc]\n");
  log_vg(cmn, __func__, "[virtual global x]: ", gain->vg_x);
  log_vg(cmn, __func__, "[virtual global y]: ", gain->vg_y);
}

void fill_out_gain0(const kvllite_cmn_t* cmn, const kvllite_kvl_fill_in_t* in, kvllite_kvl_fill_out_t* out,
                    const kvllite_flow_info_t* flow) {
  kvllite_ctrl_gain_t* gain = out->ctrl_gain;
  if (gain == nullptr || in->in_cae == nullptr || in->in_stat == nullptr || in->in_pipe == nullptr) return;
  // 1..3. KC curve in the log domain on the 17-point axis.
  const bool kc_on = gain_kc_on(cmn);
  // The log codes of the 129-point axis are the same on every call.
  static const axis_log_t kAxisLog = axis_log();
  const int32_t* B = kAxisLog.v;
  int32_t A[N129], q[N17], K[N17] = {};
  for (int i = 0; i < N129; ++i) A[i] = kc_on ? kvllite_lin2log(kc_point(in, i)) : B[i];
  for (int j = 0; j < N17; ++j) q[j] = kvllite_axis17_at(j);
  int32_t nk = static_cast<int32_t>(cmn->m_hw_related.last1);
  nk = nk < 0 ? 0 : (nk > N17 ? N17 : nk);
  curve_resample_linear(B, A, N129, q, K, nk);
  // 4..7.
  KVL_LOGC(cmn, "KVLLITE_CTRL_GET_GAIN\n\n");
  kvllite_ctrl_gain_head(reinterpret_cast<uint32_t*>(gain), in->in_stat);
  int32_t p[N17];
  kvllite_output_curve(in->in_cae->cae_curve_log, K, p);
  for (int i = 0; i < N17; ++i) gain->output_curve[i] = p[i];
  KVL_LOGC(cmn,
           "[KVLLITE_CTRL_GET_GAIN] output curve: %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, "
           "%d\n\n",
           p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15], p[16]);
  // 8, 9. The virtual global curve, when the FLOW item asks for it.
  if (vglb_enable(flow) == 0u) return;
  int32_t n = vglb_point_num(flow);
  n = (n == 0) ? kVgDefault : (n < 0 ? 0 : (n > kVgMax ? kVgMax : n));
  gain->vg_count = n;
  for (int j = 0; j < kVgMax; ++j) {
    gain->vg_x[j] = 0;
    gain->vg_y[j] = 0;
  }
  if (cmn->p_param_using_flow != nullptr && cmn->p_param_using_flow->w[kFlowVglbWithKc] == 1) {
    get_virtiual_glb_w_kc(cmn, in, gain, flow);
  } else {
    get_virtiual_glb(cmn, in, gain, flow);
  }
}
