// Preprocessing and postprocessing stages against recording doubles:
// AutoDispatch lines, the dip1 metering flow, the dip3 groups and fills, the
// statistics variants, the TCY packing.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "pipeline/autodispatch.h"
#include "tests/pipeline_doubles/dip_fixture.h"

namespace {

using kvltest::DipItems;
using Names = std::vector<std::string>;

// Links a zeroed dip0 controller on osprey to the fixture's items so the preprocessing stage can
// run alone. The link has to come before calc(), which hands over the controller's own pre_in and
// pre_out arrays. Nothing collects flow info here, so the flow stays as the link leaves it.
struct Dip0Pre {
  DipItems items;
  decltype(kvltest::zeroed_block<kvllite_if4_dip0_controller_t>()) c = kvltest::zeroed_block<kvllite_if4_dip0_controller_t>();
  Dip0Pre() : items(KVLLITE_CHIP_ID_OSPREY) {
    kvllite_if4_alg4_dip0_controller_link(&items.cmn, c.get(), items.in, items.out);
  }
  void calc() { kvllite_if4_alg4_dip0_preproc_calc(&items.cmn, &c->preproc, c->pre_in, c->pre_out, &c->flow); }
};

// Counts PASS and FAIL lines alike, because the tag is common to both; the result is the number of
// checks that ran, not the number that failed.
int ad_lines() { return kvltest::count_lines("[Tone_AUTO_DISPATCH_KVL]"); }

TEST(PreprocStages, AutoDispatchLevels) {
  struct row_t {
    int32_t level;
    int lines;
  };
  // Level 0: three crop checks, segmentation, pipe, metering (AE word 48 is
  // not 2); level 1 adds the two statistics checks.
  for (const row_t r : {row_t{-1, 0}, row_t{0, 6}, row_t{1, 8}}) {
    // The exact counts depend on each row having its own capture and its own controller.
    kvltest::CaptureLog log;
    Dip0Pre p;
    p.items.prop.autodispatch_level = r.level;
    p.calc();
    EXPECT_EQ(ad_lines(), r.lines) << r.level;
    // Holds for level -1 too: switching the checks off must not switch off the adaptors.
    EXPECT_NE(kvltrace::find("kvllite_if4_crop_calc"), nullptr);
  }
}

TEST(PreprocStages, AutoDispatchCropAndHdrRatio) {
  kvltest::CaptureLog log;
  Dip0Pre p;
  // The four crop values all differ, so the logged 3,4,0,10 also pins the print order: x start, y
  // start, width, height.
  p.items.crop.crop_x_width = 0;
  p.items.crop.crop_y_height = 10;
  p.items.crop.crop_x_start = 3;
  p.items.crop.crop_y_start = 4;
  // w aliases the AE item itself, so later writes through it reach the next calc() without linking
  // again.
  auto* w = reinterpret_cast<uint32_t*>(&p.items.ae);
  w[KVLLITE_AD_AE_HDR_MODE_WORD] = 2;
  w[KVLLITE_AD_AE_NE_WORD] = 0;
  w[KVLLITE_AD_AE_SE_WORD] = 1000;
  w[KVLLITE_AD_AE_HDR_RATIO_WORD] = 2000;
  p.calc();
  EXPECT_TRUE(kvltest::has_line("[FAIL][I/O][prepro_p2_crop][kvllite_dip0_preproc_calc_AutoDispatch_pre][0][0][0] "
                                "Dispatch to KVL SW owner, 3,4,0,10"))
      << kvltest::dump_lines();
  EXPECT_TRUE(kvltest::has_line("[PASS][I/O][prepro_ae]"));
  // The adaptors run whatever the checks say.
  EXPECT_NE(kvltrace::find("kvllite_if4_dbkey_calc"), nullptr);

  // has_line searches all the captured text, so lines of the first run must go before the second
  // is judged.
  kvltest::clear_lines();
  // One below the 2000 that passed for indexes 0 and 1000 already fails, so the check has no slack
  // on that side. The message prints the two indexes and then the ratio.
  w[KVLLITE_AD_AE_HDR_RATIO_WORD] = 1999;
  p.calc();
  EXPECT_TRUE(kvltest::has_line("[FAIL][I/O][prepro_ae]"));
  EXPECT_TRUE(kvltest::has_line("Dispatch to AE ALGO owner, 0,1000,1999"));

  // Indexes at the ends of the i32 range: a FAIL, never an undefined conversion.
  for (const auto& [ne, se] : {std::pair{INT32_MIN, INT32_MAX}, std::pair{INT32_MAX, INT32_MIN}}) {
    // Without this the FAIL line of the 1999 run, or of the previous pair, would satisfy the
    // expectation even if this calc() logged nothing.
    kvltest::clear_lines();
    w[KVLLITE_AD_AE_NE_WORD] = static_cast<uint32_t>(ne);
    w[KVLLITE_AD_AE_SE_WORD] = static_cast<uint32_t>(se);
    p.calc();
    EXPECT_TRUE(kvltest::has_line("[FAIL][I/O][prepro_ae]"));
  }
  int64_t v = 0;
  // The index gap here is 4294967295, which does not fit in 32 bits. The helper reports that it
  // has no value by returning false, so v may be read only after a true return, as with the gap of
  // 2000 that gives 4000.
  EXPECT_FALSE(kvllite_ad_expected_hdr_ratio(INT32_MIN, INT32_MAX, &v));
  ASSERT_TRUE(kvllite_ad_expected_hdr_ratio(0, 2000, &v));
  EXPECT_EQ(v, 4000);
}

TEST(PreprocStages, AutoDispatchStatisticsChecks) {
  kvltest::CaptureLog log;
  Dip0Pre p;
  p.items.prop.autodispatch_level = 1;
  // Puts a count in the first bin of every block, so that the one block emptied below is the only
  // all-zero histogram.
  for (auto& row : p.c->stat.bce_detail_hist) {
    for (auto& blk : row) blk[0] = 1;
  }
  // One cell of 257 among zeros is enough to fail the APL check, and one empty block is enough to
  // fail the histogram check.
  p.c->stat.bce_apl[8][11] = 257;
  p.c->stat.bce_detail_hist[3][4][0] = 0;
  const kvllite_ad_post_in_t in{0, 28, p.c->stat.bce_apl, p.c->stat.bce_detail_hist};
  // Calls the checks directly instead of through calc(), so no preprocessing runs between planting
  // the values and checking them.
  kvllite_ad_post_checks(&p.items.cmn, kvllite_ad_pass_t::dip0, 1, in);
  EXPECT_TRUE(kvltest::has_line("[FAIL][I/O][prepro_stat_apl]"));
  EXPECT_TRUE(kvltest::has_line("[FAIL][I/O][prepro_stat_hist]"));
  EXPECT_TRUE(kvltest::has_line("[PASS][I/O][prepro_metering_lv]"));
}

TEST(PreprocStages, StatisticsVariantTable) {
  using V = kvllite_stat_variant_t;
  using P = kvllite_pre_pass_t;
  struct row_t {
    P pass;
    uint32_t platform, chip;
    V want;
  };
  // The choice needs all three keys. Harrier on V6 gives isp8s in dip0 but isp9 in dip1, and
  // merlin on V6 gives isp8s in dip3 but isp9 in dip3_init, so one pass's mapping cannot be reused
  // for another.
  const row_t rows[] = {
      {P::dip0, KVLLITE_PLATFORM_V6, KVLLITE_CHIP_ID_HARRIER, V::isp8s},
      {P::dip0, KVLLITE_PLATFORM_V7, KVLLITE_CHIP_ID_HARRIER, V::isp9},
      {P::dip0, KVLLITE_PLATFORM_V7, KVLLITE_CHIP_ID_OSPREY, V::none},
      {P::dip0, KVLLITE_PLATFORM_V5, KVLLITE_CHIP_ID_KESTREL, V::none},
      {P::dip1, KVLLITE_PLATFORM_V6, KVLLITE_CHIP_ID_HARRIER, V::isp9},
      {P::dip1, KVLLITE_PLATFORM_V7, KVLLITE_CHIP_ID_MERLIN, V::isp8s},
      {P::dip2, KVLLITE_PLATFORM_V7, KVLLITE_CHIP_ID_HARRIER, V::isp9},
      {P::dip2, KVLLITE_PLATFORM_V6, KVLLITE_CHIP_ID_OSPREY, V::none},
      {P::dip3, KVLLITE_PLATFORM_V6, KVLLITE_CHIP_ID_MERLIN, V::isp8s},
      {P::dip3, KVLLITE_PLATFORM_V7, KVLLITE_CHIP_ID_MERLIN, V::isp9},
      {P::dip3, KVLLITE_PLATFORM_V7, KVLLITE_CHIP_ID_KESTREL, V::none},
      {P::p1_0, KVLLITE_PLATFORM_V7, KVLLITE_CHIP_ID_MERLIN, V::isp9},
      {P::p1_0, KVLLITE_PLATFORM_V7, KVLLITE_CHIP_ID_OSPREY, V::isp8s},
      {P::dip3_init, KVLLITE_PLATFORM_V6, KVLLITE_CHIP_ID_MERLIN, V::isp9},
      {P::dip3_init, KVLLITE_PLATFORM_V6, KVLLITE_CHIP_ID_KESTREL, V::isp8s},
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(kvllite_preproc_stat_variant(r.pass, r.platform, r.chip), r.want)
        << static_cast<int>(r.pass) << " " << r.platform << " " << r.chip;
  }
}

TEST(PreprocStages, Dip1MeteringRunsWithItsOwnFlowAndLeavesTwo) {
  for (uint32_t first = 0; first < 2; ++first) {
    kvltest::CaptureLog log;
    DipItems items(KVLLITE_CHIP_ID_KESTREL);
    auto c = kvltest::zeroed_block<kvllite_if4_dip1_controller_t>();
    kvllite_if4_alg4_dip1_controller_link(&items.cmn, c.get(), items.dip1_in, items.dip1_out);
    // 4 is neither of the expected values, so a 1 or 2 seen later must have been written by the
    // stage.
    c->flow.flow_enum = 4;
    c->flow.is_1st_frame = first;
    kvllite_if4_alg4_dip1_preproc_calc(&items.cmn, &c->preproc, c->pre_in, c->pre_out, &c->flow);
    const kvltrace::call_t* m = kvltrace::find("kvllite_calc_metering");
    ASSERT_NE(m, nullptr);
    // The recorded call keeps the flow_enum of the moment it was made. On a later frame metering
    // sees 1 although the flow ends at 2, so reading c->flow afterwards could not show this step.
    EXPECT_EQ(m->flow_enum, first != 0u ? 2u : 1u);
    EXPECT_EQ(kvltrace::find("kvllite_if4_dbkey_calc")->flow_enum, 2u);
    EXPECT_EQ(c->flow.flow_enum, 2u);
    EXPECT_NE(kvltrace::find("kvllite_if4_stat_isp8s_calc"), nullptr);
  }
}

TEST(PreprocStages, Dip2DoesNothingOffHarrier) {
  kvltest::CaptureLog log;
  DipItems items(KVLLITE_CHIP_ID_OSPREY);
  auto c = kvltest::zeroed_block<kvllite_if4_dip2_controller_t>();
  kvllite_if4_alg4_dip2_controller_init(&items.cmn, c.get(), items.dip2_in, items.dip2_out);
  EXPECT_EQ(c->flow.flow_enum, 0u);
  EXPECT_EQ(c->flow.scale_index, 0);
  kvllite_if4_alg4_dip2_preproc_calc(&items.cmn, &c->preproc, c->pre_in, c->pre_out, &c->flow);
  // The log is not cleared after init, so this loop covers init and preprocessing together: the
  // only init allowed is that of postprocessing, and no _calc may appear at all.
  for (const auto& call : kvltrace::calls()) {
    EXPECT_TRUE(call.name.find("_init") == std::string::npos || call.name == "kvllite_if4_alg4_dip2_postproc_init")
        << call.name;
    EXPECT_EQ(call.name.find("_calc"), std::string::npos) << call.name;
  }
}

// The dip3 groups: frame group, F1 group, LUT and the crop-word copy.
TEST(PreprocStages, Dip3GroupMatrix) {
  // The last four fields are the expected result: frame stands for statistics and metering, f1 for
  // the fd and dbkey adaptors, lut for the LUT adaptor and copy for the crop words.
  struct row_t {
    uint32_t kvl, aitmd, bottom_aitmd, bottom_kvl, aitm_en, cstm_en, f0only;
    int32_t idx;
    bool frame, f1, lut, copy;
  };
  const row_t rows[] = {
      {0, 0, 1, 1, 0, 0, 0, 1, false, false, false, false},  // no buffer: nothing
      {1, 0, 0, 0, 0, 0, 0, 2, false, false, false, true},   // only the crop words
      {1, 0, 0, 1, 0, 0, 0, 1, true, true, true, true},      // KVL bottom layer at index 1
      {1, 0, 0, 1, 1, 0, 0, 2, false, false, true, true},    // aitm_enable on: no frame group by the KVL rule
      {0, 1, 1, 0, 1, 0, 0, 3, true, false, false, false},   // AITM bottom layer with aitm_enable
      {0, 1, 1, 0, 0, 0, 0, 3, false, false, false, false},  // AITM bottom layer without the enables
      {1, 0, 0, 0, 0, 0, 1, 0, false, true, false, true},    // full-size only: F1 group on layer 0
  };
  for (const row_t& r : rows) {
    kvltest::CaptureLog log;
    DipItems items(KVLLITE_CHIP_ID_MERLIN, KVLLITE_PLATFORM_V7);
    // The controller's crop block starts zeroed, so 640 and 480 can appear in words 31 and 32 only
    // if the stage copied them.
    items.crop.kvl_width_fn = 640;
    items.crop.kvl_height_fn = 480;
    auto c = kvltest::zeroed_block<kvllite_if4_dip3_controller_t>();
    kvllite_if4_alg4_dip3_controller_link(c.get(), items.in, items.out);
    // The flow is filled by hand after the link and no flow collection follows, so the stage sees
    // exactly the row's combination.
    kvllite_flow_info_t& f = c->flow;
    f.is_out_reg0_valid = r.kvl;
    f.is_out_reg1_valid = r.aitmd;
    f.is_bottom_layer_calcAITMD = r.bottom_aitmd;
    f.is_bottom_layer_calckvl = r.bottom_kvl;
    f.aitm_enable = r.aitm_en;
    f.cstm_enable = r.cstm_en;
    f.is_kvl_f0_only = r.f0only;
    f.scale_index = r.idx;
    items.prop.autodispatch_level = -1;
    kvllite_if4_alg4_dip3_preproc_calc(&items.cmn, &c->preproc, c->pre_in, c->pre_out, &c->flow);
    SCOPED_TRACE(testing::Message() << "row kvl " << r.kvl << " aitmd " << r.aitmd << " idx " << r.idx);
    EXPECT_EQ(kvltrace::find("kvllite_if4_stat_isp9_calc") != nullptr, r.frame);
    EXPECT_EQ(kvltrace::find("kvllite_calc_metering") != nullptr, r.frame);
    EXPECT_EQ(kvltrace::find("kvllite_if4_fd_calc") != nullptr, r.f1);
    EXPECT_EQ(kvltrace::find("kvllite_if4_dbkey_calc") != nullptr, r.f1);
    EXPECT_EQ(kvltrace::find("kvllite_if4_lut_calc") != nullptr, r.lut);
    uint32_t words[sizeof(kvllite_prepro_crop_t) / 4];
    std::memcpy(words, &c->crop, sizeof words);
    EXPECT_EQ(words[31] == 640u && words[32] == 480u, r.copy);
    // Expected in every row, including the one where no group runs.
    EXPECT_TRUE(kvltest::has_line("preprocess, is_calcAITMD:"));
  }
}

TEST(PostprocStages, TcyPackingKeepsOtherBits) {
  uint32_t img[40];
  // Starting from all ones makes any bit that the packing clears outside its fields visible.
  for (uint32_t& w : img) w = 0xFFFFFFFFu;
  uint32_t pts[KVLLITE_TCY_POINTS];
  for (uint32_t i = 0; i < KVLLITE_TCY_POINTS; ++i) pts[i] = i * 16u;
  pts[0] = 0;
  pts[1] = 1;
  // 1024 needs bit 10, so it fits only if the field is a full 11 bits wide.
  pts[63] = 1024;
  kvllite_p1_0_pack_tcy(img, pts);
  EXPECT_EQ(img[0], 0xF800F800u | (1u << 16));
  // Each word holds two points, the even one in bits 0 to 10 and the odd one in bits 16 to 26. For
  // k = 1 the points are 32 and 48, so the word becomes 0xF830F820.
  for (uint32_t k = 1; k < KVLLITE_IF4_TCY_REG_WORDS; ++k) {
    EXPECT_EQ(img[k] & 0x7FFu, pts[2 * k]);
    EXPECT_EQ((img[k] >> 16) & 0x7FFu, pts[2 * k + 1]);
    EXPECT_EQ(img[k] & 0xF800F800u, 0xF800F800u);
  }
  EXPECT_EQ((img[31] >> 16) & 0x7FFu, 1024u);
  // The image is longer than the register block, so a write past its end would show here.
  for (uint32_t k = KVLLITE_IF4_TCY_REG_WORDS; k < 40; ++k) EXPECT_EQ(img[k], 0xFFFFFFFFu);
}

TEST(PostprocStages, P1NullImageLogsAndWritesNothing) {
  kvltest::CaptureLog log;
  kvllite_cmn_t cmn{};
  cmn.m_chip_id = KVLLITE_CHIP_ID_KESTREL;
  kvllite_p1_0_postproc_state_t s{};
  // Value initialization leaves the register pointer null, which is the case under test; the
  // adaptor still has to run.
  kvllite_if4_p1_out_t item{};
  void* in[2] = {nullptr, nullptr};
  void* out[1] = {&item};
  kvllite_flow_info_t flow{};
  kvllite_if4_alg4_p1_0_postproc_calc(&cmn, &s, in, out, &flow);
  EXPECT_TRUE(kvltest::has_line("[kvllite_if4_alg4_p1_0_postproc_calc_kestrel]"));
  // The text (nil) is how glibc prints a null pointer with %p, so this expectation depends on the
  // C library.
  EXPECT_TRUE(kvltest::has_line("Error: reg0((nil)) null or tcy_crv_buf("));
  EXPECT_NE(kvltrace::find("adaptor_tcy_calc"), nullptr);
}

TEST(PostprocStages, Dip3FillsByRegisterBuffer) {
  struct row_t {
    uint32_t chip;
    int32_t idx;
    bool kvl, dwg, rac, pre;
    Names want;
  };
  // The pre buffer alone does not decide its fill; chip and scale index do too. Osprey fills it at
  // index 1 but not at 2, harrier uses a different adaptor at index 0, and merlin at index 1 fills
  // nothing there.
  const row_t rows[] = {
      {KVLLITE_CHIP_ID_OSPREY, 2, true, true, true, true,
       {"kvllite_if4_dwg_calc", "kvllite_if4_rac_calc", "kvllite_if4_kvl_calc", "kvllite_if4_exif_calc"}},
      {KVLLITE_CHIP_ID_OSPREY, 1, true, false, false, true,
       {"kvllite_if4_kvl_calc", "kvllite_if4_csce10_calc", "kvllite_if4_csmcpre_calc", "kvllite_if4_exif_calc"}},
      {KVLLITE_CHIP_ID_HARRIER, 0, true, false, false, true,
       {"kvllite_if4_kvl_calc", "kvllite_if4_cskvlpre_calc", "kvllite_if4_exif_calc"}},
      {KVLLITE_CHIP_ID_MERLIN, 1, true, false, false, true, {"kvllite_if4_kvl_calc", "kvllite_if4_exif_calc"}},
      {KVLLITE_CHIP_ID_MERLIN, 1, false, false, false, false, {"kvllite_if4_exif_calc"}},
  };
  uint32_t img[4][8] = {};
  for (const row_t& r : rows) {
    kvltest::CaptureLog log;
    DipItems items(r.chip);
    items.kvlreg.reg = r.kvl ? img[0] : nullptr;
    items.dwgreg.reg = r.dwg ? img[1] : nullptr;
    items.racreg.reg = r.rac ? img[2] : nullptr;
    items.prereg.reg = r.pre ? img[3] : nullptr;
    auto c = kvltest::zeroed_block<kvllite_if4_dip3_controller_t>();
    kvllite_if4_alg4_dip3_controller_link(c.get(), items.in, items.out);
    c->flow.scale_index = r.idx;
    kvllite_if4_alg4_dip3_postproc_calc(&items.cmn, &c->postproc, c->post_in, c->post_out, &c->flow);
    // Compares the whole list, so order counts and any extra recorded call, even one made by the
    // link, fails the row.
    EXPECT_EQ(kvltrace::names(), r.want) << r.chip << " " << r.idx;
    const kvltrace::call_t* exif = kvltrace::find("kvllite_if4_exif_calc");
    ASSERT_NE(exif, nullptr);
    // Must hold in the last row as well, where all four register buffers are null.
    EXPECT_EQ(exif->null_slots, 0u);  // dip3 fills the KC fusion and CSCE20 slots
  }
}

}  // namespace
