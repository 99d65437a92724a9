// The shared lookup axes of 12-bit codes: 129 points (0, 32, ..., 4064,
// 4095) and 257 points (0, 16, ..., 4096). One object each, so the lookups
// may recognise them by address and take the segment from a shift.
#pragma once

#include <cstdint>

#include "platform/fixed_point.h"

inline constexpr int32_t KVLLITE_AXIS129_PTS = 129;
inline constexpr int32_t KVLLITE_AXIS257_PTS = 257;

struct kvllite_axis129_t {
  int32_t v[KVLLITE_AXIS129_PTS];
};
struct kvllite_axis257_t {
  int32_t v[KVLLITE_AXIS257_PTS];
};
constexpr kvllite_axis129_t kvllite_make_axis129() {
  kvllite_axis129_t a{};
  for (int32_t i = 0; i < KVLLITE_AXIS129_PTS; ++i) a.v[i] = (32 * i < KVLLITE_CODE_MAX) ? 32 * i : KVLLITE_CODE_MAX;
  return a;
}
constexpr kvllite_axis257_t kvllite_make_axis257() {
  kvllite_axis257_t a{};
  for (int32_t i = 0; i < KVLLITE_AXIS257_PTS; ++i) a.v[i] = 16 * i;
  return a;
}
inline constexpr kvllite_axis129_t kvllite_axis129_tab = kvllite_make_axis129();
inline constexpr kvllite_axis257_t kvllite_axis257_tab = kvllite_make_axis257();
inline constexpr const int32_t* kvllite_axis129 = kvllite_axis129_tab.v;
inline constexpr const int32_t* kvllite_axis257 = kvllite_axis257_tab.v;
