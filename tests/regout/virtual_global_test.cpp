#include "regout/virtual_global.h"

#include <random>

#include "platform/interp.h"
#include "regout/kvl_b_fixture.h"
#include "regout/tone_luts.h"

namespace {

using kvltest::KvlB;

class Gain : public KvlB {
 protected:
  void SetUp() override {
    KvlB::SetUp();
    flowp->w[0] = 0;  // KC off
    for (int i = 0; i < 17; ++i) {
      cae->cae_curve_log[i] = i == 16 ? 4095 : 256 * i;
      cae->cae_curve_axis[i] = i == 16 ? 4095 : 256 * i;
      cae->cae_curve_fg[i] = i == 16 ? 4095 : 256 * i;
    }
    for (int i = 0; i < 24; ++i) pipe->ltm_x_axis[i] = KVLLITE_LINEAR_LTM_X_AXIS[i];
    pipe->max_x = 4095;
    for (int i = 0; i < 129; ++i) {
      stat->gtm_luma_hist[i] = 1000u + i;
      kc->kc[i] = i == 128 ? 4095u : 32u * i;
    }
    cae->bin_num = 17;
    for (int i = 0; i < 17; ++i) {
      cae->uni_curve_x[i] = i == 16 ? 4095 : 256 * i;
      cae->uni_curve_y[i] = i == 16 ? 4095 : 256 * i;
    }
  }
  void vglb(uint32_t enable, uint32_t gamma_out, int32_t n) {
    flow.host_words[1] = enable;
    flow.host_words[2] = gamma_out;
    flow.host_words[3] = static_cast<uint32_t>(n);
  }
};

TEST(GainTables, TellingRows) {
  const int32_t rows[][2] = {{94, 7},     {95, 18},    {96, 30},    {100, 74},   {128, 341},
                             {256, 1092}, {512, 1843}, {1024, 2594}, {2048, 3344}, {3000, 3758},
                             {4000, 4070}, {4093, 4094}, {4094, 4095}, {4095, 4095},
                             // the shared table's own rows
                             {93, 0}, {3072, 3784}, {4032, 4078}};
  for (const auto& r : rows) EXPECT_EQ(kvllite_lin2log(r[0]), r[1]) << r[0];
  for (int i = 0; i <= 93; ++i) ASSERT_EQ(kvllite_lin2log(i), 0);
  for (int i = 1; i < 4096; ++i) ASSERT_GE(kvllite_lin2log(i), kvllite_lin2log(i - 1));
  const int idx[] = {0, 1, 2, 4, 127, 128, 191, 192, 255};
  const int want[] = {0, 60, 82, 113, 543, 545, 745, 747, 1020};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(gain_table[idx[k]], want[k]);
}

TEST_F(Gain, HeaderHistogramAndOutputPoints) {
  fill_out_gain0(cmn.get(), &in, &out, &flow);
  EXPECT_EQ(gain->gain_hdr[0], 128u);
  EXPECT_EQ(gain->gain_hdr[1], 256u);
  EXPECT_EQ(gain->gain_hdr[2], 17u);
  EXPECT_EQ(gain->glb_hist[128], 1128u);
  EXPECT_EQ(gain->gain_table[255], 1020u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(gain->output_curve[i], 256 * i);
  EXPECT_EQ(gain->output_curve[16], 4095);
  // Flat remapped curve: one code above the predecessor each.
  for (int i = 0; i < 17; ++i) cae->cae_curve_log[i] = 3000;
  fill_out_gain0(cmn.get(), &in, &out, &flow);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(gain->output_curve[i], 3000 + i);
  EXPECT_EQ(gain->output_curve[16], 4095);
  // Raw points of 5000 after a point 0 of 4000.
  cae->cae_curve_log[0] = 4000;
  for (int i = 1; i < 17; ++i) cae->cae_curve_log[i] = 5000;
  fill_out_gain0(cmn.get(), &in, &out, &flow);
  EXPECT_EQ(gain->output_curve[0], 4000);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(gain->output_curve[i], 4078 + i);
  // The KC source through the DCP gamma mode alone: a KC curve pulled down.
  for (int i = 0; i < 17; ++i) cae->cae_curve_log[i] = i == 16 ? 4095 : 256 * i;
  for (int i = 0; i < 129; ++i) kc->kc[i] = i == 128 ? 4095u : 16u * i;
  fill_out_gain0(cmn.get(), &in, &out, &flow);
  EXPECT_EQ(gain->output_curve[8], 2048);
  gman->w[6165] = 1;
  fill_out_gain0(cmn.get(), &in, &out, &flow);
  EXPECT_LT(gain->output_curve[8], 2048);
}

TEST_F(Gain, PointCounts) {
  struct Case {
    int32_t n, count;
  };
  const Case cases[] = {{0, 33}, {1, 1}, {256, 256}, {1000, 256}, {-5, 0}, {7, 7}};
  for (int withkc = 0; withkc < 2; ++withkc) {
    flowp->w[6] = withkc;
    for (const Case& c : cases) {
      for (int j = 0; j < 256; ++j) gain->vg_x[j] = gain->vg_y[j] = 99;
      vglb(1, 1, c.n);
      fill_out_gain0(cmn.get(), &in, &out, &flow);
      EXPECT_EQ(gain->vg_count, c.count);
      for (int j = c.count; j < 256; ++j) {
        ASSERT_EQ(gain->vg_x[j], 0) << c.n << " " << j;
        ASSERT_EQ(gain->vg_y[j], 0);
      }
      if (c.count >= 1) {
        EXPECT_EQ(gain->vg_x[0], 0);
      }
    }
  }
  // Disabled: the virtual global part keeps the record's values.
  vglb(0, 1, 33);
  gain->vg_count = 12;
  fill_out_gain0(cmn.get(), &in, &out, &flow);
  EXPECT_EQ(gain->vg_count, 12);
}

TEST_F(Gain, VirtualGlobalPositions) {
  vglb(1, 1, 33);
  flowp->w[6] = 1;
  fill_out_gain0(cmn.get(), &in, &out, &flow);
  EXPECT_EQ(gain->vg_x[1], 128);
  EXPECT_EQ(gain->vg_x[2], 256);
  EXPECT_EQ(gain->vg_x[32], 4095);
  // Identity pipe, CAE and (off) KC: the composite curve is the identity.
  EXPECT_NEAR(gain->vg_y[16], 2048, 2);
  flowp->w[6] = 0;
  fill_out_gain0(cmn.get(), &in, &out, &flow);
  EXPECT_EQ(gain->vg_x[1], 127);
  EXPECT_EQ(gain->vg_x[2], 255);
  EXPECT_EQ(gain->vg_x[32], 4095);
  EXPECT_EQ(gain->vg_y[2], 255);
  // Linearised at max_x 4095.
  vglb(1, 0, 3);
  flowp->w[6] = 1;
  fill_out_gain0(cmn.get(), &in, &out, &flow);
  EXPECT_EQ(gain->vg_x[1], 892);
  EXPECT_EQ(gain->vg_x[2], 4095);
}

TEST_F(Gain, ExtremePipeLargestX) {
  for (int withkc = 0; withkc < 2; ++withkc) {
    flowp->w[0] = withkc;  // KC gains chained in too
    flowp->w[6] = 1;
    for (int32_t mx : {-1, 0, 0x7FFFFFFF}) {
      for (uint32_t go : {0u, 1u}) {
        pipe->max_x = mx;
        vglb(1, go, 256);
        fill_out_gain0(cmn.get(), &in, &out, &flow);
        for (int j = 0; j < 256; ++j) {
          ASSERT_GE(gain->vg_y[j], 0);
          ASSERT_LE(gain->vg_y[j], 4095);
        }
      }
    }
  }
  // A restored CAE record with a wild uni-curve count stays inside its slots.
  cae->bin_num = 100000;
  flowp->w[6] = 0;
  vglb(1, 1, 33);
  fill_out_gain0(cmn.get(), &in, &out, &flow);
  EXPECT_EQ(gain->vg_count, 33);
}

// Restored CAE and KC records at the ends of the range: every step of the
// gain record stays defined and the points stay codes.
TEST_F(Gain, ExtremeRestoredCurves) {
  flowp->w[0] = 1;  // KC gains chained in
  flowp->w[6] = 1;
  for (int i = 0; i < 129; ++i) kc->kc[i] = (i % 2) ? 0x7FFFFFFFu : 0x80000000u;
  for (int i = 0; i < 17; ++i) {
    cae->cae_curve_fg[i] = (i % 2) ? INT32_MAX : INT32_MIN;
    cae->cae_curve_log[i] = (i % 2) ? INT32_MIN : INT32_MAX;
  }
  for (int32_t mx : {4095, 0x7FFFFFFF}) {
    pipe->max_x = mx;
    vglb(1, 1, 256);
    fill_out_gain0(cmn.get(), &in, &out, &flow);
    for (int j = 0; j < 256; ++j) {
      ASSERT_GE(gain->vg_y[j], 0);
      ASSERT_LE(gain->vg_y[j], 4095);
    }
  }
}

// Without KC the gamma-domain curve is the CAE uni curve looked up at the
// evenly spread positions, by the shared lookup rule, whatever the knots:
// ascending, with repeated knots, with a descending run, and of every size
// from none to the full layout.
TEST_F(Gain, VirtualGlobalFollowsTheLookupOnAnyKnots) {
  enum shape { kAscending, kRepeats, kDescendingRun, kRandom };
  struct knot_case {
    shape kind;
    int32_t m;
    int32_t n;
  };
  const knot_case cases[] = {{kAscending, 17, 33},      {kAscending, 145, 256},   {kAscending, 2, 33},
                             {kAscending, 1, 33},       {kAscending, 0, 33},      {kRepeats, 40, 256},
                             {kDescendingRun, 30, 256}, {kRandom, 145, 256},      {kRandom, 3, 2},
                             {kAscending, 9, 1}};
  std::mt19937 rng(7);
  flowp->w[6] = 0;
  for (const knot_case& c : cases) {
    int32_t x = -50;
    for (int32_t i = 0; i < KVLLITE_CAE_UNI_MAX; ++i) {
      switch (c.kind) {
        case kAscending: x += 1 + static_cast<int32_t>(rng() % 60); break;
        case kRepeats: x += static_cast<int32_t>(rng() % 3) * 90; break;
        case kDescendingRun: x += (i > 10 && i < 14) ? -300 : 150; break;
        case kRandom: x = static_cast<int32_t>(rng() % 5000) - 400; break;
      }
      cae->uni_curve_x[i] = x;
      cae->uni_curve_y[i] = static_cast<int32_t>(rng() % 4096);
    }
    cae->bin_num = c.m;
    vglb(1, 1, c.n);
    fill_out_gain0(cmn.get(), &in, &out, &flow);
    for (int32_t j = 0; j < c.n; ++j) {
      const int32_t q = c.n == 1 ? 0 : static_cast<int32_t>((int64_t{j} * 4095) / (c.n - 1));
      ASSERT_EQ(gain->vg_x[j], q);
      ASSERT_EQ(gain->vg_y[j], lut_interp_int(cae->uni_curve_x, cae->uni_curve_y, q, c.m))
          << "shape " << c.kind << " m " << c.m << " point " << j;
    }
  }
}

}  // namespace
