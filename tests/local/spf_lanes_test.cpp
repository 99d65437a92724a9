#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "local/local_spf.h"
#include "local/spf_lanes.h"
#include "local/spf_post.h"
#include "local_fixture.h"
#include "platform/histogram.h"

using namespace lcltest;

namespace {

int quiet(int32_t, const char*, const char*, ...) { return 0; }

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(SpfLanes, QuotientAndShortProductAreTheIntegerOnes) {
  using namespace spf_lanes;
  const int32_t cases[][2] = {{kMax, 1},  {kMax, kMax}, {kMax - 1, kMax}, {kMax, 2},    {-kMax, 3},
                              {0, 7},     {7, -2},      {-7, 2},          {kMax, -kMax}, {1 << 30, 3},
                              {1, kMax},  {-1, kMax},   {kMax, 65537},    {99999999, 10000}};
  for (const auto& c : cases) {
    const v4i q = div_trunc(kvl_splat4(c[0]), kvl_splat4(c[1]));
    EXPECT_EQ(q[0], c[0] / c[1]) << c[0] << " / " << c[1];
  }
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> any(-kMax, kMax), small(0, (1 << 15) - 1);
  for (int i = 0; i < 20000; ++i) {
    v4i num, den, a, b;
    for (int l = 0; l < 4; ++l) {
      num[l] = any(rng);
      den[l] = any(rng) >> (rng() % 31);
      if (den[l] == 0) den[l] = 1;
      a[l] = small(rng);
      b[l] = i % 2 != 0 ? small(rng) : (1 << 15) - 1;
    }
    const v4i q = div_trunc(num, den), p = mul_small(a, b);
    for (int l = 0; l < 4; ++l) {
      ASSERT_EQ(q[l], num[l] / den[l]) << num[l] << " / " << den[l];
      ASSERT_EQ(p[l], a[l] * b[l]);
    }
  }
  // The clamp to [0, 16] at every magnitude, the 16-bit maximum below 2^15.
  const int32_t edges[] = {std::numeric_limits<int32_t>::min(), -65536, -32769, -1, 0, 1, 15, 16, 17,
                           32767, 32768, 65552, kMax};
  for (const int32_t e : edges) EXPECT_EQ(clamp_0_16(kvl_splat4(e))[0], std::clamp(e, 0, 16)) << e;
  for (int i = 0; i < 20000; ++i) {
    v4i v, a, b;
    for (int l = 0; l < 4; ++l) {
      v[l] = any(rng) >> (rng() % 32);
      a[l] = small(rng) >> (rng() % 15);
      b[l] = small(rng) >> (rng() % 15);
    }
    const v4i c = clamp_0_16(v), m = vmax_small(a, b);
    // The paired clamp, with the second vector at other magnitudes.
    const v4i w = {v[3] >> 3, -v[2], v[1] ^ 0x10000, 16 - v[0] % 40};
    v4i p, q;
    clamp_0_16_x2(v, w, &p, &q);
    for (int l = 0; l < 4; ++l) {
      ASSERT_EQ(c[l], std::clamp(v[l], 0, 16)) << v[l];
      ASSERT_EQ(p[l], std::clamp(v[l], 0, 16)) << v[l];
      ASSERT_EQ(q[l], std::clamp(w[l], 0, 16)) << w[l];
      ASSERT_EQ(m[l], std::max(a[l], b[l]));
    }
  }
  // The unsigned bound test at each side of every power of two, negative
  // lanes read as large.
  for (int32_t bits = 1; bits < 32; ++bits) {
    const uint32_t top = (uint32_t{1} << bits) - 1u;
    for (int lane = 0; lane < 4; ++lane) {
      v4i v = {0, 1, 0, 0};
      v[lane] = static_cast<int32_t>(top);
      EXPECT_TRUE(all_below_pow2(v, bits)) << bits << " " << lane;
      v[lane] = static_cast<int32_t>(top + 1u);
      EXPECT_FALSE(all_below_pow2(v, bits)) << bits << " " << lane;
      v[lane] = -1;
      EXPECT_FALSE(all_below_pow2(v, bits)) << bits << " " << lane;
    }
  }
  // The single-precision quotient of numerators and divisors below 2^24:
  // the ones just below the bound, quotients just under a whole number.
  std::uniform_int_distribution<int32_t> below24(0, (1 << 24) - 1);
  for (int i = 0; i < 40000; ++i) {
    v4i num, den;
    for (int l = 0; l < 4; ++l) {
      den[l] = std::max(1, below24(rng) >> (rng() % 24));
      num[l] = i < 64 ? (1 << 24) - 1 - i * l : below24(rng);
      if (l == 3) num[l] = (num[l] / den[l]) * den[l] - 1 < 0 ? num[l] : (num[l] / den[l]) * den[l] - 1;
    }
    const v4i qv = div_trunc_f24(num, den);
    for (int l = 0; l < 4; ++l) ASSERT_EQ(qv[l], num[l] / den[l]) << num[l] << " / " << den[l];
  }
  // The single-precision quotient below its bound 2^22, with the divisors
  // the post filter takes, up to the top of the range.
  std::uniform_int_distribution<int32_t> below(0, (1 << 22) - 1);
  for (const int32_t d : {2, 3, 5, 8})
    for (int i = 0; i < 20000; ++i) {
      const int32_t x = i < 64 ? (1 << 22) - 1 - i : below(rng);
      const v4i q = div_trunc_small(v4i{x, x / 2, x / 3, x / 7}, static_cast<float>(d));
      ASSERT_EQ(q[0], x / d) << x << " / " << d;
      ASSERT_EQ(q[1], x / 2 / d);
      ASSERT_EQ(q[2], x / 3 / d);
      ASSERT_EQ(q[3], x / 7 / d);
    }
}

// The post filter's means on values on both sides of the lanes' bounds
// (2^19 for single precision, 2^28), negative ones and ones near the 32-bit
// ends, against the 64-bit rule of each mode.
TEST(SpfPost, MeansAtEveryMagnitudeFollowTheRule) {
  std::mt19937 rng(17);
  const int32_t tops[] = {(1 << 13) - 1, 1 << 13, (1 << 19) - 1, 1 << 19, (1 << 28) - 1, 1 << 28, kMax};
  for (const int32_t n : {17, 33})
    for (const int32_t bits : {4, 5})
      for (const int32_t mode : {0, 1})
        for (const int32_t top : tops) {
          kvllite_prepro_stat_t stat{};
          int32_t* s = kvllite_words_mut(&stat);
          s[KVLLITE_STAT_W_BLK_X] = 12;
          s[KVLLITE_STAT_W_BLK_Y] = 9;
          s[KVLLITE_STAT_W_BINS] = n;
          s[KVLLITE_STAT_W_BIN_BITS] = bits;
          auto src = std::make_unique<kvllite_bce_blk_curves_t>();
          auto dst = std::make_unique<kvllite_bce_blk_curves_t>();
          const int32_t lo = top == kMax ? -kMax : 0;
          std::uniform_int_distribution<int32_t> v(lo, top);
          for (auto& row : src->curve)
            for (auto& blk : row)
              for (int32_t& p : blk) p = v(rng);
          src->curve[3][3][5] = top;  // the bound itself
          spf_post_mode_filter(&stat, src.get(), dst.get(), mode);
          const bool five = mode == 0 && bits == 5;
          for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x) {
              const int32_t* in = src->curve[y][x];
              for (int j = 0; j < n; ++j) {
                int64_t want = in[j];
                if (j > 0 && j < n - 1) {
                  const int64_t l = in[j - 1], c = in[j], r = in[j + 1];
                  if (mode == 1) {
                    want = (l + 2 * c + r + 2) / 4;
                  } else if (five && j >= 2 && j <= n - 3) {
                    want = (int64_t{in[j - 2]} + l + c + r + in[j + 2] + 4) / 5;
                  } else {
                    want = (l + c + r + 2) / 3;
                  }
                }
                ASSERT_EQ(dst->curve[y][x][j], want) << n << " " << bits << " " << mode << " " << top << " (" << x
                                                     << "," << y << ") " << j;
              }
            }
        }
}

// The stage's block CDFs equal the shared CDF rule for totals on both sides
// of the single-precision bound (4096), counts on both sides of the lanes'
// bound (2^25) and counts past the signed range.
TEST(SpfStage, BlockCdfsAtEveryCountEqualTheSharedRule) {
  kvllite_log_install_print(quiet);
  std::mt19937 rng(23);
  for (const int32_t n : {17, 33}) {
    auto s = make_scene();
    int32_t* sw = W(s->stat);
    sw[KVLLITE_STAT_W_BINS] = n;
    sw[KVLLITE_STAT_W_BIN_BITS] = n == 33 ? 5 : 4;
    s->common.w[7312 + 19 * 30 + 13] = 1;
    s->crop.p2_ratio = 1.0;
    auto blend = std::make_unique<kvllite_bce_blk_curves_t>();
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) {
        const int kind = (y * 12 + x) % 5;
        for (int k = 0; k < n; ++k) {
          blend->curve[y][x][k] = std::min(4095, 128 * k);
          const uint32_t c = kind == 0   ? rng() % 50
                             : kind == 1 ? (1u << 25) - 1 - rng() % 3
                             : kind == 2 ? (1u << 25) + rng() % 3
                             : kind == 3 ? static_cast<uint32_t>(rng() % (2 * 4096 / n))
                                         : 0x80000000u + rng() % 1000;
          s->nout.local_hist[y][x][k] = static_cast<int32_t>(c);
        }
        if (kind == 3) {
          // Totals 4095 and 4096 exactly, alternately: the last count makes up the rest.
          int32_t rest = 4095 + (x & 1);
          for (int k = 0; k + 1 < n; ++k) {
            s->nout.local_hist[y][x][k] = std::min(s->nout.local_hist[y][x][k], rest);
            rest -= s->nout.local_hist[y][x][k];
          }
          s->nout.local_hist[y][x][n - 1] = rest;
        }
      }
    for (int k = 0; k < n; ++k) s->nout.local_hist[0][1][k] = 0;  // an empty histogram
    // Total 4268 with a sum of 4231: the first pair whose single-precision
    // quotient is one above the integer one.
    for (int k = 0; k < n; ++k) s->nout.local_hist[1][1][k] = k == 0 ? 4231 : k == 1 ? 37 : 0;
    auto st = std::make_unique<kvllite_local_spf_state_t>();
    std::memset(st.get(), 0, sizeof(*st));
    auto out = std::make_unique<kvllite_bce_blk_curves_t>();
    kvllite_local_spf_in_t in{&s->metering, &s->stat, nullptr, &s->nout, blend.get(), &s->cae, &s->aitone, nullptr,
                              &s->crop};
    kvllite_bce_blk_curves_t* o = out.get();
    kvllite_calc_local_spf(&s->cmn, st.get(), &in, &o, &s->flow);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) {
        int32_t want[33] = {};
        hist_cdf_normalized(reinterpret_cast<const uint32_t*>(s->nout.local_hist[y][x]), want, n, 4095);
        for (int k = 0; k < n; ++k) ASSERT_EQ(st->spf_cdf.curve[y][x][k], want[k]) << n << " (" << x << "," << y << ") " << k;
      }
  }
}

}  // namespace
