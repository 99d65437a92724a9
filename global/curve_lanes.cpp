#include "global/curve_lanes.h"

#include <cstring>

#include "platform/axis.h"
#include "platform/lanes.h"

namespace curve_lanes {

void store_trunc_slow(const v4f* v, int32_t count, int32_t* out) {
  for (int32_t k = 0; k < count; ++k) out[k] = kvllite_sat_f2i(v[k / 4][k % 4]);
}

// Segments of 256 codes hold eight queries 32 r codes in, whose
// (|rise| 32 r + 128) / 256 is (|rise| r + 4) / 8; the last one, 3840 to
// 4095, is 255 wide. 4095 takes the last knot.
bool resample_axis17_to_129(const int32_t* xs, const int32_t* ys, int32_t* out) {
  static_assert(KVLLITE_AXIS129_PTS == 8 * (KVLLITE_AXIS17_PTS - 1) + 1);
  if (std::memcmp(xs, kvllite_axis17, sizeof(int32_t) * KVLLITE_AXIS17_PTS) != 0) return false;
  for (int32_t k = 0; k < KVLLITE_AXIS17_PTS - 1; ++k) {
    const int64_t ya = ys[k];
    const int64_t yb = ys[k + 1];
    const uint64_t mag = static_cast<uint64_t>(yb > ya ? yb - ya : ya - yb);
    const int64_t s = yb < ya ? -1 : 1;
    int32_t* o = out + 8 * k;
    // A rise below 2^27 keeps 7 |rise| + 4 within 32 bits: the eight steps
    // in two four-lane groups, each value ya moved by its step in 32-bit
    // wrapping words (it lies between the knots, so the wrapped sum is it).
    constexpr uint64_t kLaneRise = uint64_t{1} << 27;
    if (k < KVLLITE_AXIS17_PTS - 2 && mag < kLaneRise) {
      const auto m = static_cast<uint32_t>(mag);
      const kvl_v4u lo = kvl_v4u{4, m + 4, 2 * m + 4, 3 * m + 4} >> 3;
      const kvl_v4u hi = kvl_v4u{4 * m + 4, 5 * m + 4, 6 * m + 4, 7 * m + 4} >> 3;
      const uint32_t sign = s < 0 ? ~0u : 0u;
      const kvl_v4u base = kvl_v4u{0, 0, 0, 0} + static_cast<uint32_t>(ya);
      const kvl_v4u out_lo = base + ((lo ^ sign) - sign);
      const kvl_v4u out_hi = base + ((hi ^ sign) - sign);
      kvl_store4(o, reinterpret_cast<kvl_v4i>(out_lo));
      kvl_store4(o + 4, reinterpret_cast<kvl_v4i>(out_hi));
    } else if (k < KVLLITE_AXIS17_PTS - 2) {
      for (uint64_t r = 0; r < 8; ++r) o[r] = static_cast<int32_t>(ya + s * static_cast<int64_t>((mag * r + 4) >> 3));
    } else {
      constexpr uint64_t kLastWidth = KVLLITE_CODE_MAX - 3840;
      for (uint64_t r = 0; r < 8; ++r)
        o[r] = static_cast<int32_t>(ya + s * static_cast<int64_t>((mag * 32 * r + kLastWidth / 2) / kLastWidth));
    }
  }
  out[KVLLITE_AXIS129_PTS - 1] = ys[KVLLITE_AXIS17_PTS - 1];
  return true;
}

bool resample_axis129_to_17(const int32_t* ys, const int32_t* qx, int32_t m, int32_t* out) {
  if (m != KVLLITE_AXIS17_PTS || std::memcmp(qx, kvllite_axis17, sizeof(int32_t) * KVLLITE_AXIS17_PTS) != 0)
    return false;
  for (int32_t k = 0; k < KVLLITE_AXIS17_PTS; ++k) out[k] = ys[8 * k];
  return true;
}

}  // namespace curve_lanes
