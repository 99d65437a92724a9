/*
 * Shared integer-in, integer-out arithmetic: differences are taken in 64 bits, floating results
 * return through kvllite_sat_f2i, and degenerate inputs such as an empty curve, coinciding knots
 * or a non-positive log argument get a fixed result.
 */
#include "regout/csce20_common.h"

#include <cmath>

#include "platform/fixed_point.h"
#include "platform/interp.h"

int32_t kvllite_csce20_log_scale(int32_t k, int32_t y, int32_t gct) {
  const int64_t y1 = int64_t{y} + 1;
  if (gct <= 0 || y1 <= 0) return 0;
  return kvllite_sat_f2i(static_cast<double>(k) * std::log2(static_cast<double>(y1)) /
                         std::log2(static_cast<double>(int64_t{gct} + 1)));
}

int32_t kvllite_csce20_srgb10(int32_t code) {
  const float t = static_cast<float>(code) / 4095.0f;
  double enc;
  if (t < 0.0031308f) {
    enc = static_cast<double>(12.92f * t);
  } else {
    enc = 1.055 * std::pow(static_cast<double>(code) / 4095.0, 1.0 / 2.4) - 0.055;
  }
  const double v = enc * 1023.0;
  return kvllite_sat_f2i(v < 0.0 ? v - 0.5 : v + 0.5);
}

int32_t kvllite_csce20_inv_lookup(const int32_t* ux, const int32_t* vy, int32_t n, int32_t q) {
  if (n < 1) return 0;
  if (ux[0] >= q) return vy[0];
  if (ux[n - 1] <= q) return vy[n - 1];
  // Here ux[0] < q < ux[n - 1], so n is at least 2. The scan stops at the first knot above q, so
  // the interval handed to interp_int has a width above zero.
  int s = 1;
  while (s < n - 1 && ux[s] <= q) ++s;
  return interp_int(ux[s - 1], ux[s], vy[s - 1], vy[s], q);
}

void kvllite_csce20_recip_itv(const int32_t* x, int32_t n_knots, int32_t num, int32_t zero_value, int32_t* out) {
  for (int k = 0; k + 1 < n_knots; ++k) {
    const int64_t d = int64_t{x[k + 1]} - x[k];
    out[k] = (d == 0) ? zero_value : static_cast<int32_t>(kvllite_div_half_away(num, d));
  }
}
