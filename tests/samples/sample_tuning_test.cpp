#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "frame/if3_tuning.h"
#include "frame/override_file.h"
#include "huekit_standin.h"
#include "sample_tuning.h"

namespace {

using kvl_sample::variant;

// Both query modes answer every key with the nine groups at their capacities.
TEST(SampleTuning, RegisteredForEveryKeyInBothModes) {
  huekit_standin_clear();
  kvl_sample::register_tuning(variant::base);
  const kvl_sample::groups& g = kvl_sample::tuning_groups(variant::base);
  // The mode goes both into the key and into the query's own argument, and the two are kept equal.
  for (uint32_t mode : {HUEKIT_QUERY_BY_KEY, HUEKIT_QUERY_BY_PARAM_ID}) {
    kvllite_huekit_key_t key{};
    // Registration is given a variant but no key, so this sensor id has to be answered without
    // having been registered by name.
    key.db_SensorIDTone = 0x5A;
    key.query_mode = mode;
    const kvllite_db_result_t* r = huekit_db_query(0, &key, KVLLITE_HUEKIT_KEY_BYTES, mode);
    // A fatal assertion, because the lines below dereference the result.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->aice_size, static_cast<int32_t>(KVLLITE_AICE_PARAM_BYTES));
    EXPECT_EQ(r->local_size, static_cast<int32_t>(KVLLITE_LOCAL_PARAM_BYTES));
    EXPECT_EQ(r->gmanvram_size, static_cast<int32_t>(KVLLITE_GMANVRAM_PARAM_BYTES));
    // The contents are compared byte for byte over the full arrays, so a group of the right size
    // with other data still fails.
    EXPECT_EQ(std::memcmp(r->local, g.local, sizeof g.local), 0);
    EXPECT_EQ(std::memcmp(r->kc2, g.kc2, sizeof g.kc2), 0);
  }
  huekit_standin_clear();
}

// The switches that pick the alternatives, by variant.
TEST(SampleTuning, VariantsSwitchTheirAlternatives) {
  const auto& base = kvl_sample::tuning_groups(variant::base);
  EXPECT_EQ(base.local[0], 0);      // local curves, not global-only
  EXPECT_NE(base.local[242], 0);    // beta bounds
  EXPECT_NE(base.local[243], 0);
  EXPECT_NE(base.local[254], 0);    // TPF2.0 ...
  EXPECT_EQ(base.local[485], 0);    // ... on whole curves
  // The same word is nonzero in the base variant, so this variant differs by clearing a switch,
  // while the next two set one that base leaves at 0.
  EXPECT_EQ(kvl_sample::tuning_groups(variant::tpf10).local[254], 0);
  EXPECT_NE(kvl_sample::tuning_groups(variant::tpf20_local).local[485], 0);
  EXPECT_NE(kvl_sample::tuning_groups(variant::global_only).local[0], 0);
  EXPECT_EQ(kvl_sample::tuning_groups(variant::kc_target_gamma).gmanvram[6165], 1);
  EXPECT_EQ(kvl_sample::tuning_groups(variant::kc_correction_lut).kc2[158], 1);
  EXPECT_EQ(kvl_sample::tuning_groups(variant::cae_atc).global[0], 3);
  EXPECT_EQ(base.local[244], 0);  // KC as the hardware curve ...
  EXPECT_EQ(kvl_sample::tuning_groups(variant::kc_fusion).local[244], 1);  // ... or fused into the block curves
  for (int32_t i = 0; i < kvl_sample::kVariantCount; ++i) {
    const auto v = static_cast<variant>(i);
    // The start value is count, so a lookup that reports success without storing a variant fails
    // the comparison below.
    variant back = variant::count;
    ASSERT_TRUE(kvl_sample::variant_from_name(kvl_sample::variant_name(v), &back));
    EXPECT_EQ(back, v);
  }
}

// Through the older family's translation the array gives the same local and
// kc2 words as the database groups, and the common words of its own.
TEST(SampleTuning, OlderFamilyArrayMatchesTheGroups) {
  for (variant v : {variant::base, variant::spf22}) {
    // The larger records sit in one-element vectors, which zero them and keep them off the stack.
    std::vector<kvllite_common_param_t> common(1);
    kvllite_aice_param_t aice{};
    kvllite_aitm_param_t aitm{};
    kvllite_flow_param_t flow{};
    kvllite_kc2_param_t kc2{};
    kvllite_global_param_t global{};
    std::vector<kvllite_local_param_t> local(1);
    kvllite_face_param_t face{};
    kvllite_gma_param_t gma{};
    std::vector<kvllite_gmanvram_param_t> nv(1);
    kvllite_cmn_t cmn{};
    const kvllite_if3_tuning_in_t t = kvl_sample::if3_tuning_in(v, 9);
    kvllite_translate_tuning_param(&cmn, &t, common.data(), &aice, &aitm, &flow, &kc2, &global, local.data(), &face,
                                   &gma, nv.data());
    const auto& g = kvl_sample::tuning_groups(v);
    // The local group is sampled at chosen words, while kc2 is compared over the unbroken run of
    // words 0 to 138.
    for (int w : {0, 5, 10, 22, 173, 209, 220, 242, 244, 253, 254, 258, 403, 431}) EXPECT_EQ(local[0].w[w], g.local[w]) << w;
    for (int w = 0; w <= 138; ++w) EXPECT_EQ(kc2.w[w], g.kc2[w]) << w;
    EXPECT_EQ(flow.w[0], g.flow[0]);
    EXPECT_EQ(common[0].w[7291], 50);
    EXPECT_EQ(common[0].w[7895], 1);
    // This word is what separates the two variants here: 1024 for spf22 and 0 for base.
    EXPECT_EQ(common[0].w[8144], v == variant::spf22 ? 1024 : 0);
  }
}

// The override text parses into the keys it names.
TEST(SampleTuning, OverrideTextSetsItsKeys) {
  // Each word starts at -1, a value none of the checks below expects, so a key the parser did not
  // store cannot pass.
  std::vector<int32_t> table(KVLLITE_TMP_PARAM_WORD_COUNT, -1);
  const char* text = kvl_sample::override_text(variant::base);
  kvllite_tmp_param_parse_buffer(text, std::strlen(text), table.data());
  // The parser fills a flat word table; the named fields are read by laying the struct over the
  // same words.
  const auto* t = reinterpret_cast<const kvllite_tmp_param_t*>(table.data());
  EXPECT_EQ(t->kelo_nice_en, 1);
  EXPECT_EQ(t->FGT_BGT_factor[0], 256);
  EXPECT_EQ(t->FGT_BGT_factor[1], 1024);
  EXPECT_EQ(t->ac_min, 900);
}

}  // namespace
