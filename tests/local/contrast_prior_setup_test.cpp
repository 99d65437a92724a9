// The inline lookups on the shared 129- and 257-point axes give what the
// table lookup gives, for any table and any query, the ends included.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "local/contrast_prior_setup.h"
#include "platform/interp.h"

namespace {

struct AxisCase {
  const char* name;
  const int32_t* axis;
  int32_t n;
  int32_t (*inline_value)(const int32_t*, int32_t);
};

TEST(SharedAxisValue, MatchesTheTableLookupEverywhere) {
  const AxisCase cases[] = {
      {"129", kvllite_axis129, KVLLITE_AXIS129_PTS, kvllite_axis129_value},
      {"257", kvllite_axis257, KVLLITE_AXIS257_PTS, kvllite_axis257_value},
  };
  std::mt19937 rng(37);
  for (const AxisCase& a : cases) {
    for (int table = 0; table < 40; ++table) {
      // Monotone, falling, flat stretches and wide values (beyond 12 bits).
      std::vector<int32_t> ys(static_cast<size_t>(a.n));
      const int kind = table % 4;
      int32_t v = kind == 1 ? 4095 : 0;
      for (int32_t i = 0; i < a.n; ++i) {
        if (kind == 0) v += static_cast<int32_t>(rng() % 40);
        if (kind == 1) v -= static_cast<int32_t>(rng() % 40);
        if (kind == 2) v = (rng() % 3 == 0) ? v : static_cast<int32_t>(rng() % 4096);
        if (kind == 3) v = static_cast<int32_t>(rng()) / 2;
        ys[static_cast<size_t>(i)] = v;
      }
      for (int32_t x = -70; x <= 4170; ++x) {
        ASSERT_EQ(a.inline_value(ys.data(), x), lut_interp_int(a.axis, ys.data(), x, a.n))
            << "axis " << a.name << " table " << table << " x " << x;
      }
      for (int32_t x : {KVLLITE_I32_MIN, -4096, 8191, KVLLITE_I32_MAX}) {
        EXPECT_EQ(a.inline_value(ys.data(), x), lut_interp_int(a.axis, ys.data(), x, a.n));
      }
    }
  }
}

}  // namespace
