#include <gtest/gtest.h>

#include <vector>

#include "core/cmn.h"
#include "frame/if3_tuning.h"
#include "frame/override_file.h"
#include "frame/tuning_defaults.h"

namespace {

// A newer-family host cannot write these words of the common block, so their
// built-in values must keep the modules working: the temporal filters neither
// frozen (0) nor pass-through (100), the SPF2.0 filter on, the histogram
// filter taps non-zero.
TEST(CommonDefaults, UnreachableWordsKeepTheirModulesWorking) {
  kvllite_shared_param_reset();
  const kvllite_common_param_t* blocks[] = {&kvllite_default_common_param, &kvllite_common_param};
  for (const kvllite_common_param_t* c : blocks) {
    EXPECT_GT(c->w[7291], 0);
    EXPECT_LT(c->w[7291], 100);
    EXPECT_GE(c->w[7895], 1);
    EXPECT_NE(c->w[6783] + c->w[6784] + c->w[6785], 0);
  }
}

// The older family's array still decides the words its map reaches, a 0
// included.
TEST(CommonDefaults, OlderFamilyArrayOverridesThem) {
  std::vector<kvllite_common_param_t> common(1, kvllite_default_common_param);
  kvllite_aice_param_t aice{};
  kvllite_aitm_param_t aitm{};
  kvllite_flow_param_t flow{};
  kvllite_kc2_param_t kc2{};
  kvllite_global_param_t global{};
  std::vector<kvllite_local_param_t> local(1);
  kvllite_face_param_t face{};
  std::vector<int32_t> arr(KVLLITE_IF3_TUNING_WORDS, 0);
  arr[3113] = 0;  // SPF2.0 enable
  arr[3089] = 0;  // TPF speed target
  kvllite_cmn_t cmn{};
  const kvllite_if3_tuning_in_t t{arr.data(), KVLLITE_IF3_TUNING_WORDS, 3};
  kvllite_translate_tuning_param(&cmn, &t, common.data(), &aice, &aitm, &flow, &kc2, &global, local.data(), &face,
                                 nullptr, nullptr);
  EXPECT_EQ(common[0].w[7291], 0);
  EXPECT_EQ(common[0].w[7895], 0);
}

}  // namespace
