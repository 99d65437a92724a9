#include "global/curve_lanes.h"

namespace curve_lanes {

void store_trunc_slow(const v4f* v, int32_t count, int32_t* out) {
  for (int32_t k = 0; k < count; ++k) out[k] = kvllite_sat_f2i(v[k / 4][k % 4]);
}

}  // namespace curve_lanes
