#include "regout/g2l_blend.h"

void kvllite_g2l_choose(const kvllite_cmn_t*, kvllite_g2l_points_t* out) { *out = kvllite_g2l_points_t{}; }
