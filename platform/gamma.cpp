#include "platform/gamma.h"

#include <cmath>

#include "platform/fixed_point.h"

namespace {

double nonneg(double v) { return v > 0.0 ? v : 0.0; }
float nonneg_f(float v) { return v > 0.0f ? v : 0.0f; }

// A curve end of 0 or less has no scale; the 12-bit full scale stands in.
double curve_scale(int32_t max_x) { return max_x > 0 ? static_cast<double>(max_x) : KVLLITE_GAMMA_SCALE; }

}  // namespace

int32_t kvllite_gamma_of(double v, double divisor, double out_scale) {
  return kvllite_sat_f2i(std::pow(nonneg(v / divisor), KVLLITE_GAMMA_EXP) * out_scale);
}

int32_t kvllite_linear_of(double g, double divisor, double out_scale) {
  return kvllite_sat_f2i(std::pow(nonneg(g / divisor), KVLLITE_LINEAR_EXP) * out_scale);
}

int32_t kvllite_gamma_of_f(float v, float divisor, float out_scale) {
  const float p = std::pow(nonneg_f(v / divisor), KVLLITE_GAMMA_EXP_F);
  return kvllite_sat_f2i(static_cast<double>(p * out_scale));
}

int32_t kvllite_linear_of_f(float g, float divisor, float out_scale) {
  const float p = std::pow(nonneg_f(g / divisor), KVLLITE_LINEAR_EXP_F);
  return kvllite_sat_f2i(static_cast<double>(p * out_scale));
}

int32_t kvllite_gamma_gx(int32_t v, int32_t max_x) { return kvllite_gamma_of(v, curve_scale(max_x)); }

int32_t kvllite_gamma_gy(int32_t v) { return kvllite_gamma_of(v, KVLLITE_GAMMA_SCALE); }

int32_t kvllite_gamma_g4096(int32_t v) { return kvllite_gamma_of(v, KVLLITE_GAMMA_SCALE_4096); }

int32_t kvllite_linear_gx(int32_t g, int32_t max_x) {
  return kvllite_linear_of(g, KVLLITE_GAMMA_SCALE, curve_scale(max_x));
}
