#include "global/curve_lanes.h"

namespace curve_lanes {

namespace {

typedef int32_t v4i __attribute__((vector_size(16)));

// -2^31 and 2^31: a float at or above the first and below the second
// truncates into the 32-bit range, where the vector conversion gives the
// saturating rule's value. NaN fails both tests.
constexpr float kLow = -2147483648.0f;
constexpr float kHigh = 2147483648.0f;

}  // namespace

void store_trunc(const v4f* v, int32_t count, int32_t* out) {
  const int32_t groups = groups_of(count);
  v4i ok = {-1, -1, -1, -1};
  for (int32_t g = 0; g < groups; ++g) ok &= (v[g] >= kLow) & (v[g] < kHigh);
  if ((ok[0] & ok[1] & ok[2] & ok[3]) != 0) {
    const int32_t full = count / 4;
    for (int32_t g = 0; g < full; ++g) {
      const v4i r = __builtin_convertvector(v[g], v4i);
      __builtin_memcpy(out + 4 * g, &r, sizeof(r));
    }
    if (full < groups) {
      const v4i r = __builtin_convertvector(v[full], v4i);
      for (int32_t k = 4 * full; k < count; ++k) out[k] = r[k - 4 * full];
    }
    return;
  }
  for (int32_t k = 0; k < count; ++k) out[k] = kvllite_sat_f2i(v[k / 4][k % 4]);
}

}  // namespace curve_lanes
