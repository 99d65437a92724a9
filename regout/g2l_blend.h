// G2L blend control points: the choice among the built-in defaults and the
// three tuned sets by the global group's blend mode (word 19).
#pragma once

#include <cstdint>

struct kvllite_cmn_t;

struct kvllite_g2l_points_t {
  int32_t cpx[4];  // CPX1..CPX4
  int32_t cpy[5];  // CPY0..CPY4
  int32_t sp[5];   // SP0..SP4
};

void kvllite_g2l_choose(const kvllite_cmn_t* cmn, kvllite_g2l_points_t* out);
