/*
 * Turns the crop width and the zoom into two half kernels of 3-bit weights, centre first, which
 * the RAC register fill packs. kvllite_calc_fwrac logs its inputs, has kvllite_rac_kernels fill
 * the work area, then copies that to the result. Both kernels derive from one sigma that shrinks
 * as the zoom grows, so a higher zoom smooths less.
 */
#include "regout/rac_fw.h"

#include <cmath>

#include "core/cmn.h"
#include "platform/fixed_point.h"
#include "prepro/crop.h"
#include "regout/csce20_log.h"

namespace {

constexpr double kSqrt2Pi = 2.5066272160016134;
constexpr double kCentreCoef = 7.0;  // largest 3-bit coefficient

// Coefficients 0..n-1 of one kernel; all 0 when the sigma (or the Gaussian's
// factor) is not usable, so no non-finite value is ever converted.
void kernel(double sigma, int n, int32_t* out) {
  // c cancels against scale, so each weight is 7 * exp(-i^2 / (2 * sigma^2)) and the centre is 7
  // for a usable sigma. With sigma = 1 the values 7, 4.25, 0.95 and 0.08 round to 7, 4, 1 and 0.
  const double c = 1.0 / (sigma * kSqrt2Pi);
  const bool usable = sigma != 0.0 && std::isfinite(sigma) && std::isfinite(c);
  double scale = 0.0;
  if (usable) scale = kCentreCoef / (c * std::exp(0.0));
  for (int i = 0; i < n; ++i) {
    if (!usable || !std::isfinite(scale)) {
      out[i] = 0;
      continue;
    }
    const double x = i / sigma;
    const double g = c * std::exp(x * x * -0.5);
    float v = static_cast<float>(scale * g);
    v = (v < 0.0f) ? v - 0.5f : v + 0.5f;
    out[i] = kvllite_sat_f2i(v);
  }
}

}  // namespace

void kvllite_rac_kernels(int32_t kvl_width, int32_t p1_crop_x_width, double p1_zoom, double p2_zoom,
                         int32_t k9[KVLLITE_RAC_K9_TAPS], int32_t k17[KVLLITE_RAC_K17_TAPS]) {
  // The cast comes before the product, so a large width cannot overflow int32. A zero crop width
  // or zoom makes sigma non-finite, which kernel() turns into all zeros.
  const double base = (static_cast<double>(kvl_width) * 1024.0) / static_cast<double>(p1_crop_x_width);
  const double ratio = p1_zoom * p2_zoom;
  // 0.00390625 is 1/256. Equal widths give base = 1024, so at ratio 1 sigma17 is 4, sigma9 is 2
  // and k9 is 7, 6, 4, 2, 1.
  const double sigma17 = (base * 0.00390625) / ratio;
  const double sigma9 = sigma17 * 0.5;
  kernel(sigma9, KVLLITE_RAC_K9_TAPS, k9);
  kernel(sigma17, KVLLITE_RAC_K17_TAPS, k17);
}

// Nothing to prepare: the calc writes both state arrays before it reads them.
void kvllite_init_fwrac(const kvllite_cmn_t*, kvllite_rac_state_t*, const kvllite_rac_in_t*, kvllite_rac_out_t*,
                        const kvllite_flow_info_t*) {}

void kvllite_calc_fwrac(const kvllite_cmn_t* cmn, kvllite_rac_state_t* state, const kvllite_rac_in_t* in,
                        kvllite_rac_out_t* out, const kvllite_flow_info_t*) {
  const kvllite_prepro_crop_t* crop = in->in_crop;
  const int32_t cg0 = cmn->p_param_using_aitm != nullptr ? cmn->p_param_using_aitm->w[0] : 0;
  AEU_LOGC(cmn, "[precheck_rac]cam_id:%d,sensor:%.1f,p1:%.1f,p2:%.1f,total:%.1f\n\n", static_cast<int>(cmn->cam_id),
           crop->sensor_ratio, crop->p1_ratio, crop->p2_ratio, crop->total_ratio);
  AEU_LOGC(cmn, "CgRsvLut0[0]: %d\n", cg0);
  AEU_BANNER_BEGIN();
  // Worked out again for the log only: a change to the formula in kvllite_rac_kernels must be
  // repeated here, or the log will disagree with the kernels.
  const double base = (static_cast<double>(crop->kvl_width) * 1024.0) / static_cast<double>(crop->p1_crop_x_width);
  AEU_LOGCN(cmn, "action_normal", "[fwrac] cam_id: %d, Base: %.2f, kvl_width: %d, p1_crop_x_width: %d \n",
            static_cast<int>(cmn->cam_id), base, crop->kvl_width, crop->p1_crop_x_width);
  const double ratio = crop->p1_ratio * crop->p2_ratio;
  const double sigma17 = (base * 0.00390625) / ratio;
  AEU_LOGCN(cmn, "action_normal", "[fwrac] cam_id: %d, digital_room_ratio: %.2f, Sigma9x9: %.2f, Sigma17x17: %.2f \n",
            static_cast<int>(cmn->cam_id), ratio, sigma17 * 0.5, sigma17);
  kvllite_rac_kernels(crop->kvl_width, crop->p1_crop_x_width, crop->p1_ratio, crop->p2_ratio, state->kernel9_cpys,
                      state->kernel17_cpys);
  const int32_t* a = state->kernel9_cpys;
  const int32_t* b = state->kernel17_cpys;
  AEU_LOGCN(cmn, "action_normal", "[fwrac] kernel9_cpys: %d %d %d %d %d\n\n", a[0], a[1], a[2], a[3], a[4]);
  AEU_LOGCN(cmn, "action_normal", "[fwrac] kernel17_cpys: %d %d %d %d %d %d %d %d %d\n\n", b[0], b[1], b[2], b[3], b[4],
            b[5], b[6], b[7], b[8]);
  kvllite_rac_result_t* r = out->out_rac;
  for (int i = 0; i < KVLLITE_RAC_K9_TAPS; ++i) r->kernel9_cpys[i] = a[i];
  for (int i = 0; i < KVLLITE_RAC_K17_TAPS; ++i) r->kernel17_cpys[i] = b[i];
  AEU_BANNER_END();
}
