/*
 * Interpolates the curve by scanning for the first knot above v, so repeated x values never yield
 * a zero-width interval.
 */
#include "global/iltm_curve.h"

#include "platform/interp.h"

int32_t lut24_interp(const int32_t* xs, const int32_t* ys, int32_t v) {
  if (v <= xs[0]) return ys[0];
  if (v >= xs[KVLLITE_ILTM_PT_NUM - 1]) return ys[KVLLITE_ILTM_PT_NUM - 1];
  for (int32_t k = 1; k < KVLLITE_ILTM_PT_NUM; ++k) {
    if (v < xs[k]) return interp_int(xs[k - 1], xs[k], ys[k - 1], ys[k], v);
  }
  return ys[KVLLITE_ILTM_PT_NUM - 1];
}
