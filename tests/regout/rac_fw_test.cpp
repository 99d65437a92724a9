/*
 * Checks the two RAC smoothing kernels from the zoom arithmetic to the packed registers. The
 * kernel function is tried alone on a table of widths and ratios, then through the calc entry,
 * which stores the same taps in the work state and in the result record. Finally the result record
 * is handed to the RAC fill, whose image words must contain those taps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/cmn.h"
#include "kvllite_if4.h"
#include "pipeline/flow_info.h"
#include "prepro/crop.h"
#include "regout/rac_fill.h"
#include "regout/rac_fw.h"

#include <vector>

namespace {

// One half of each symmetric kernel, centre first. The values fit round(7 * exp(-i * i / (2 * s *
// s))) with s = 2 * kvl_width / (p1_width * p1 * p2) for k9 and twice that for k17, so k17[2 * i]
// equals k9[i]. With equal widths and ratios of 1, s is 2 and k9[2] = round(7 * 0.607) = 4.
struct RacCase {
  int32_t kvl_width, p1_width;
  double p1, p2;
  int32_t k9[5];
  int32_t k17[9];
};

TEST(RacFw, KernelsByZoomAndBase) {
  // A sigma that is zero or not finite gives all zeros, centre tap included. That covers zero
  // widths, a zero or NaN ratio, and 1e-320, which is above zero but so small that dividing by it
  // overflows to infinity.
  const RacCase cases[] = {
      {4000, 4000, 1.0, 1.0, {7, 6, 4, 2, 1}, {7, 7, 6, 5, 4, 3, 2, 2, 1}},
      {4000, 4000, 1.5, 1.0, {7, 5, 2, 1, 0}, {7, 7, 5, 4, 2, 1, 1, 0, 0}},
      {4000, 4000, 1.0, 2.0, {7, 4, 1, 0, 0}, {7, 6, 4, 2, 1, 0, 0, 0, 0}},
      {4000, 4000, 2.0, 2.0, {7, 1, 0, 0, 0}, {7, 4, 1, 0, 0, 0, 0, 0, 0}},
      {4000, 4000, 4.0, 2.0, {7, 0, 0, 0, 0}, {7, 1, 0, 0, 0, 0, 0, 0, 0}},
      {4000, 2000, 1.0, 1.0, {7, 7, 6, 5, 4}, {7, 7, 7, 7, 6, 6, 5, 5, 4}},
      {4000, 1000, 1.0, 1.0, {7, 7, 7, 7, 6}, {7, 7, 7, 7, 7, 7, 7, 6, 6}},
      {4000, -4000, 1.0, 1.0, {7, 6, 4, 2, 1}, {7, 7, 6, 5, 4, 3, 2, 2, 1}},  // negative sigma: its magnitude
      {4000, 0, 1.0, 1.0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0, 4000, 1.0, 1.0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0, 0, 1.0, 1.0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {4000, 4000, 0.0, 1.0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {4000, 4000, std::numeric_limits<double>::quiet_NaN(), 1.0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {4000, 4000, 1e-320, 1.0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const RacCase& c : cases) {
    int32_t k9[5];
    int32_t k17[9];
    kvllite_rac_kernels(c.kvl_width, c.p1_width, c.p1, c.p2, k9, k17);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(k9[i], c.k9[i]) << c.p1_width << " " << c.p1 * c.p2 << " " << i;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(k17[i], c.k17[i]) << c.p1_width << " " << c.p1 * c.p2 << " " << i;
  }
}

TEST(RacFw, CalcWritesWorkAreaAndResultInEveryFlow) {
  auto cmn = std::make_unique<kvllite_cmn_t>();
  kvllite_prepro_crop_t crop{};
  crop.kvl_width = 1920;
  crop.p1_crop_x_width = 1920;
  crop.p1_ratio = 1.0;
  crop.p2_ratio = 1.0;
  kvllite_rac_in_t in{&crop};
  // State and result start from zero for each flow value, so taps left by the previous pass cannot
  // satisfy the checks.
  for (uint32_t fe = 1; fe <= 4; ++fe) {
    kvllite_rac_state_t st{};
    kvllite_rac_result_t res{};
    // A marker in a field the calc must not touch.
    res.rsv14 = 0x1234;
    kvllite_rac_out_t out{&res};
    kvllite_flow_info_t flow{};
    flow.flow_enum = fe;
    kvllite_init_fwrac(cmn.get(), &st, &in, &out, &flow);
    kvllite_calc_fwrac(cmn.get(), &st, &in, &out, &flow);
    const int32_t k9[5] = {7, 6, 4, 2, 1};
    const int32_t k17[9] = {7, 7, 6, 5, 4, 3, 2, 2, 1};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(res.kernel9_cpys[i], k9[i]);
      EXPECT_EQ(st.kernel9_cpys[i], k9[i]);
    }
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(res.kernel17_cpys[i], k17[i]);
      EXPECT_EQ(st.kernel17_cpys[i], k17[i]);
    }
    EXPECT_EQ(res.rsv14, 0x1234);
  }
}

TEST(RacFw, KernelsPackedByTheRacFill) {
  auto cmn = std::make_unique<kvllite_cmn_t>();
  auto aitm = std::make_unique<kvllite_aitm_param_t>();
  auto flowp = std::make_unique<kvllite_flow_param_t>();
  cmn->p_param_using_aitm = aitm.get();
  cmn->p_param_using_flow = flowp.get();
  cmn->m_chip_id = KVLLITE_CHIP_ID_HARRIER;
  kvllite_prepro_crop_t crop{};
  crop.kvl_width = 4000;
  crop.p1_crop_x_width = 4000;
  crop.p1_ratio = 1.0;
  crop.p2_ratio = 1.0;
  kvllite_rac_state_t st{};
  kvllite_rac_result_t res{};
  kvllite_rac_in_t in{&crop};
  kvllite_rac_out_t out{&res};
  kvllite_flow_info_t flow{};
  kvllite_calc_fwrac(cmn.get(), &st, &in, &out, &flow);
  std::vector<uint32_t> img(KVLLITE_RAC_IMAGE_WORDS, 0xA5A5A5A5u);
  kvllite_reg_out_t reg{img.data(), 0, 0};
  kvllite_if4_calc_flow_t host{};
  // The fill takes untyped pointer arrays, so the compiler cannot check the order: the kernel
  // result goes in slot 0 and the host flow record in slot 1.
  void* fin[2] = {&res, &host};
  void* fout[1] = {&reg};
  kvllite_if4_rac_calc(cmn.get(), nullptr, fin, fout, &flow);
  // Taps are 3 bits each, centre lowest. 7, 6, 4, 2, 1 pack to 0x1537 in [14:0], and the kept bit
  // 15 of the prefill makes it 0x9537.
  EXPECT_EQ(img[7], 0xA5A59537u);
  // Nine taps fill [26:0] with 0x149CBBF; the top five bits are still the prefill.
  EXPECT_EQ(img[8], 0xA149CBBFu);
}

}  // namespace
