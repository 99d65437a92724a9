// The shared lookup axes of 12-bit codes: 17 points (0, 256, ..., 3840,
// 4095), 129 points (0, 32, ..., 4064, 4095) and 257 points (0, 16, ...,
// 4096). The registers keep the last point of the 17- and 129-point axes at
// the largest code, so their last segment is shorter than the others.
// lut_interp_int finds the segment on these tables themselves (by address)
// from a shift instead of a bisection.
#pragma once

#include <cstdint>

#include "platform/fixed_point.h"

inline constexpr int32_t KVLLITE_AXIS17_PTS = 17;
inline constexpr int32_t KVLLITE_AXIS129_PTS = 129;
inline constexpr int32_t KVLLITE_AXIS257_PTS = 257;

// Point i (0..16) of the 17-point axis.
constexpr int32_t kvllite_axis17_at(int32_t i) { return i < KVLLITE_AXIS17_PTS - 1 ? 256 * i : KVLLITE_CODE_MAX; }
// Point i (0..128) of the 129-point axis.
constexpr int32_t kvllite_axis129_at(int32_t i) { return i < KVLLITE_AXIS129_PTS - 1 ? 32 * i : KVLLITE_CODE_MAX; }

struct kvllite_axis17_t {
  int32_t v[KVLLITE_AXIS17_PTS];
};
struct kvllite_axis129_t {
  int32_t v[KVLLITE_AXIS129_PTS];
};
struct kvllite_axis257_t {
  int32_t v[KVLLITE_AXIS257_PTS];
};
constexpr kvllite_axis17_t kvllite_make_axis17() {
  kvllite_axis17_t a{};
  for (int32_t i = 0; i < KVLLITE_AXIS17_PTS; ++i) a.v[i] = kvllite_axis17_at(i);
  return a;
}
constexpr kvllite_axis129_t kvllite_make_axis129() {
  kvllite_axis129_t a{};
  for (int32_t i = 0; i < KVLLITE_AXIS129_PTS; ++i) a.v[i] = kvllite_axis129_at(i);
  return a;
}
constexpr kvllite_axis257_t kvllite_make_axis257() {
  kvllite_axis257_t a{};
  for (int32_t i = 0; i < KVLLITE_AXIS257_PTS; ++i) a.v[i] = 16 * i;
  return a;
}
inline constexpr kvllite_axis17_t kvllite_axis17_tab = kvllite_make_axis17();
inline constexpr kvllite_axis129_t kvllite_axis129_tab = kvllite_make_axis129();
inline constexpr kvllite_axis257_t kvllite_axis257_tab = kvllite_make_axis257();
inline constexpr const int32_t* kvllite_axis17 = kvllite_axis17_tab.v;
inline constexpr const int32_t* kvllite_axis129 = kvllite_axis129_tab.v;
inline constexpr const int32_t* kvllite_axis257 = kvllite_axis257_tab.v;

static_assert(kvllite_axis17_tab.v[15] == 3840 && kvllite_axis17_tab.v[16] == KVLLITE_CODE_MAX);
static_assert(kvllite_axis129_tab.v[127] == 4064 && kvllite_axis129_tab.v[128] == KVLLITE_CODE_MAX);
static_assert(kvllite_axis257_tab.v[256] == 4096);
