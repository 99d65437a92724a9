/*
 * Carries a layer's finished uni curve over to the 17 points of the LTM output axis. The LTM curve
 * is first evaluated at each uni position; each of the 17 output levels is then located among
 * those results and takes the uni curve's y from the same spot. The layer's uni arrays have to be
 * filled beforehand. With the GTM disabled, a face gain may be derived from the uni curve, and the
 * 17 points are replaced by a linear set.
 */
#include "global/cae_curve_dispatch.h"

#include <cstdio>
#include <cstring>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "platform/axis.h"
#include "platform/fixed_point.h"
#include "platform/gamma.h"
#include "platform/interp.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

// Steps are 64 up to 512, 128 up to 768 and 256 beyond, with the last level at 4095. The entries
// pair one to one with ltm_x_axis, so length and order are tied to that array.
const int32_t kvllite_ltm_level_table[24] = {0,    64,   128,  192,  256,  320,  384,  448,
                                             512,  640,  768,  1024, 1280, 1536, 1792, 2048,
                                             2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095};

namespace {

constexpr int32_t kFlowFaceGainWord = 8;
constexpr int32_t kFlowGtmDisableWord = 28;
constexpr int32_t kFaceWeightedWord = 3;

// Without a flow block each word reads 0, which leaves both the GTM-disable and the face-gain
// switches off.
int32_t flow_word(const kvllite_cmn_t* cmn, int32_t w) {
  return cmn->p_param_using_flow != nullptr ? cmn->p_param_using_flow->w[w] : 0;
}

void log_values(const kvllite_cmn_t* cmn, const char* title, const int32_t* v, int32_t n) {
  if (!kvllite_log_gate_open()) return;
  char text[2048];
  int32_t pos = 0;
  // An entry takes at most 12 characters, so stopping 16 short of the end keeps the text whole and
  // pos inside the buffer.
  for (int32_t i = 0; i < n && pos < static_cast<int32_t>(sizeof(text)) - 16; ++i) {
    pos += std::snprintf(text + pos, sizeof(text) - static_cast<std::size_t>(pos), "%d,", v[i]);
  }
  KVL_LOGC(cmn, "%s%s\n\n", title, text);
}

}  // namespace

void cal_face_v_GTMDisable(const kvllite_cmn_t* cmn, const kvllite_prepro_pipe_t* pipe, const kvllite_prepro_ae_t* ae,
                           const int32_t* uni_x, const int32_t* uni_y, int32_t n, kvllite_cae_out_t* out) {
  const int32_t* v = pipe->ae_face_v;
  const int32_t* wt = pipe->face_v_wt;
  int64_t final_face_v = 0;
  // Weighting needs both the switch and a nonzero first weight; otherwise the first level is used
  // without the clamp of the weighted path.
  if (face_word(cmn, kFaceWeightedWord) == 0 || wt[0] == 0) {
    final_face_v = v[0];
  } else {
    int64_t sum = 0;
    int64_t wsum = 0;
    bool any = false;
    for (int32_t k = 0; k < 3; ++k) {
      // Levels of 0 or below are skipped together with their weights. Levels 1000, 0 and 400 with
      // weights 3, 1 and 1 give 3400 over 4, so 850.
      if (v[k] <= 0) continue;
      any = true;
      sum += static_cast<int64_t>(wt[k]) * v[k];
      wsum += wt[k];
    }
    if (any) {
      const int64_t div = wsum < 2 ? 1 : wsum;
      final_face_v = (sum + div / 2) / div;
      final_face_v = final_face_v < 0 ? 0 : (final_face_v > KVLLITE_CODE_MAX ? KVLLITE_CODE_MAX : final_face_v);
    }
  }
  const int32_t ffv = kvllite_sat_i32(final_face_v);
  KVL_LOGC(cmn, "ae_face_v: %d/%d/%d, face_v_wt: %d/%d/%d, final_face_v: %d\n\n", v[0], v[1], v[2], wt[0], wt[1],
           wt[2], ffv);
  // hdr_ratio counts in thousandths: 2000 doubles the face level before it goes through gamma and
  // the uni curve.
  const int64_t t = kvllite_div_half_away(static_cast<int64_t>(ae->hdr_ratio) * ffv, 1000);
  const int32_t face_v_gma = kvllite_gamma_gx(kvllite_sat_i32(t), pipe->max_x);
  const int32_t face_tg = lut_interp_int(uni_x, uni_y, face_v_gma, n);
  const int32_t y = kvllite_linear_of(static_cast<double>(face_tg));
  // The Q10 gain is taken against the level before the hdr_ratio scaling: a face at 500 with a
  // linear curve output of 1000 gets 2048. A level of 0 gives 0 instead of a division by zero.
  out->face_lnr_gain =
      ffv == 0 ? 0 : kvllite_sat_i32(kvllite_div_half_away(static_cast<int64_t>(y) * KVLLITE_Q10_ONE, ffv));
  KVL_LOGC(cmn, "GTMDisable, face_tg/face_v(gma):%d/%d, lnr_gain:%d\n\n", face_tg, face_v_gma, out->face_lnr_gain);
}

void cae_curve_dispatch(kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_cae_in_t* in,
                        kvllite_cae_out_t* out, int32_t index, const kvllite_cae_uni_axis_t& ax, int32_t max_x_gma) {
  const kvllite_prepro_pipe_t* pipe = in->pipe;
  const int32_t* ux = index == 0 ? out->uni_curve_x : out->uni_curve_x_bg;
  const int32_t* uy = index == 0 ? out->uni_curve_y : out->uni_curve_y_bg;
  const int32_t n = ax.n;
  const bool gtm_disable = flow_word(cmn, kFlowGtmDisableWord) == 1;
  if (gtm_disable && index == 0 && flow_word(cmn, kFlowFaceGainWord) == 1 && in->ae != nullptr) {
    cal_face_v_GTMDisable(cmn, pipe, in->ae, ux, uy, n, out);
  }

  int32_t kx[24];
  int32_t ky[24];
  int32_t kn = 0;
  const int32_t rsv = bceint_rsv(cmn, 37, 18);
  // The 24-point axis is used only when its last entry is positive; a nonzero rsv word selects the
  // 17-point curve regardless.
  if (rsv == 0 && pipe->evc_curve_enable != 0u && pipe->ltm_x_axis[23] >= 1) {
    KVL_LOGC(cmn, "Valid ltm_x_axis[24]\n\n");
    kn = 24;
    std::memcpy(kx, pipe->ltm_x_axis, sizeof(kx));
    std::memcpy(ky, kvllite_ltm_level_table, sizeof(ky));
  } else {
    KVL_LOGC(cmn, "Invalid ltm_x_axis[24], using ltm_curve[17] to dispatch kvl curve, rsvLut37[18]: %d\n\n", rsv);
    kn = 17;
    kx[0] = 0;
    // Even knots over the input range: a max_x_gma of 4000 gives steps of 250.
    for (int32_t k = 1; k < 16; ++k) kx[k] = static_cast<int32_t>(static_cast<int64_t>(k) * max_x_gma / 16);
    kx[16] = max_x_gma;
    std::memcpy(ky, pipe->ltm_curve, sizeof(int32_t) * 17);
  }
  int32_t L[KVLLITE_CAE_UNI_MAX] = {};
  curve_resample_linear(kx, ky, kn, ax.ramp, L, n);
  // Pins the top level so that an output level at the code maximum takes the last uni y, even
  // where the LTM curve ends lower.
  L[n - 1] = KVLLITE_CODE_MAX;
  log_values(cmn, "[using      ltm_uni_x]: ", ax.ramp, KVLLITE_CAE_UNI_MAX);
  log_values(cmn, "[using  ltm_uni_curve_y]: ", L, KVLLITE_CAE_UNI_MAX);

  int32_t res[KVLLITE_CAE_PT_NUM];
  // The first knot above a point of the rising 17-point axis lies at or
  // after the first knot above the point before it: the search goes on from
  // there, whatever the order of the knots.
  int32_t j = 1;
  for (int32_t i = 0; i < KVLLITE_CAE_PT_NUM; ++i) {
    const int32_t x = kvllite_axis17[i];
    if (x <= L[0]) {
      res[i] = uy[0];
    } else if (x >= L[n - 1]) {
      res[i] = uy[n - 1];
    } else {
      while (j < n && !(L[j] > x)) ++j;
      // Reads the LTM backwards: between levels 1000 and 1100 with uni y 1200 and 1400, output
      // level 1024 gives 1248.
      res[i] = j < n ? interp_int(L[j - 1], L[j], uy[j - 1], uy[j], x) : uy[n - 1];
    }
  }
  if (gtm_disable) {
    KVL_LOGC(cmn, "GTMDisable: %d, Disable GTM to linear\n\n", 1);
    for (int32_t i = 0; i < KVLLITE_CAE_PT_NUM; ++i) {
      // Overrides the points found above with the histogram positions, or with the axis itself, an
      // identity curve, when there are no statistics.
      res[i] = in->stat != nullptr ? static_cast<int32_t>(in->stat->bce_coarse_hist_x[i]) : kvllite_axis17[i];
    }
  }
  int32_t* kvl = index == 0 ? st->kvl_curve_fg : st->kvl_curve_bg;
  std::memcpy(kvl, res, sizeof(res));
  KVL_LOGC(cmn, "[KVL     uni_curve_y]: %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n\n", res[0], res[1], res[2],
           res[3], res[4], res[5], res[6], res[7], res[8], res[9], res[10], res[11], res[12], res[13], res[14], res[15],
           res[16]);
  kvllite_cae_cust_t& cust = index == 0 ? st->cust_fg : st->cust_bg;
  std::memcpy(index == 0 ? st->tgt_curve_fg : st->tgt_curve_bg, res, sizeof(res));
  // The customization result changes only for an enabled block; otherwise it keeps its earlier
  // contents.
  if (cust.cust_en != 0) std::memcpy(cust.cust_result_curve, res, sizeof(res));
}
