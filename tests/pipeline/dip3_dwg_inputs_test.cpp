// DWG/CG thresholds of the dip3 chips (merlin, harrier) against the dip0/dip1
// chips (kestrel, osprey) on the same scene and the sample tuning, through
// the exported calls: three layers per frame, bottom layer first, both
// register buffers, the AITM and custom switches off.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "huekit_standin.h"
#include "kvllite_if4.h"
#include "sample_tuning.h"
#include "support/if4_fixture.h"

namespace {

constexpr uint32_t kCam = 1;
constexpr uint64_t kUser = 3;
constexpr uint32_t kLayers = 3;
constexpr uint32_t kDwgThresholdWord = 16;  // fgt [14:0], bgt [29:15]

struct Thresholds {
  uint32_t fgt, bgt;
  bool operator==(const Thresholds&) const = default;
};
void PrintTo(const Thresholds& t, std::ostream* os) { *os << "fgt " << t.fgt << " bgt " << t.bgt; }

class Dip3DwgInputs : public kvltest::If4Fixture {
 protected:
  // A mid-key scene: a histogram with a dark and a bright hump, blocks
  // brightening to the right, pipes with a 12-bit LTM axis.
  kvllite_if4_calc_flow_t flow{};
  kvllite_db_key_t key{};
  kvllite_if4_crop_t crop{};
  kvllite_if4_stat_t stat{};
  kvllite_if4_ae_t ae{};
  kvllite_ae_pipe_t ae_pipe{};
  kvllite_ltm_pipe_t ltm_pipe{};
  kvllite_if4_aepipe_item_t aepipe{};
  kvllite_if4_ltmpipe_item_t ltmpipe{};
  std::vector<uint32_t> hist = std::vector<uint32_t>(129);
  std::vector<uint32_t> yo = std::vector<uint32_t>(71);
  std::vector<uint8_t> bo = std::vector<uint8_t>(24 * 12 * 9);
  std::vector<uint32_t> kvl_img = std::vector<uint32_t>(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN);
  std::vector<uint32_t> dwg_img = std::vector<uint32_t>(KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN);
  std::vector<uint32_t> rac_img = std::vector<uint32_t>(KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY);
  kvllite_reg_out_t kvlreg{}, dwgreg{}, racreg{};

  void SetUp() override {
    kvltest::If4Fixture::SetUp();
    kvltest::set_prop("vendor.debug.kvl.log.level", "0");
    huekit_standin_clear();
    kvl_sample::register_tuning(kvl_sample::variant::base);
    for (size_t i = 0; i < hist.size(); ++i) hist[i] = 200u + static_cast<uint32_t>((i < 40 ? i : 128 - i) * 25u);
    for (uint32_t b = 0; b < 108; ++b) bo[24 * b + 20] = static_cast<uint8_t>(40u + 12u * (b % 12) + 5u * (b / 12));
    for (int k = 0; k < 51; ++k) yo[17 + k] = static_cast<uint32_t>((k % 17) * 256);
    stat.kvlsho = hist.data();
    stat.kvlsbo = bo.data();
    stat.kvlsyo = yo.data();
    stat.blk_x_num = 12;
    stat.blk_y_num = 9;
    ae.lv = 85;
    ae.iso = 200;
    ae.ae_stable = 1;
    ae.ne_ev_idx_x1000 = 4500;
    ae_pipe.version = 1;
    ltm_pipe.ltm_x_axis_base = 0;
    for (int k = 0; k < 24; ++k) ltm_pipe.ltm_x_axis[k] = k * 178;
    ltm_pipe.max_x = 4095;
    ltm_pipe.anchor_mid = 1500;
    ltm_pipe.anchor_tone[1] = 1500;
    ae_pipe.anchor_mid_linear = 1100;
    for (int k = 0; k < 17; ++k) ltm_pipe.ltm_curve[k] = k == 16 ? 4095 : k * 256;
    aepipe = {&ae_pipe, sizeof ae_pipe, 0};
    ltmpipe = {&ltm_pipe, sizeof ltm_pipe, 0};
    key.db_SensorIDTone = 0x5A;
    crop.kvl_width = crop.crop_x_width = crop.sensor_full_width = crop.p1_crop_x_width = 4000;
    crop.kvl_height = crop.crop_y_height = crop.sensor_full_height = crop.p1_crop_y_height = 3000;
    crop.total_user_ratio = 100;
    kvlreg.reg = kvl_img.data();
    dwgreg.reg = dwg_img.data();
    racreg.reg = rac_img.data();
  }
  void TearDown() override {
    huekit_standin_clear();
    kvltest::If4Fixture::TearDown();
  }

  // The thresholds a host reads back after each call of `frames` frames.
  std::vector<Thresholds> run(uint32_t chip, const char* platform, int frames) {
    kvllite_if4_init_flow_t init{platform, chip, 0};
    kvllite_if4_item_t init_items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init, &init},
                                       {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns_, &fns_}};
    const kvllite_if4_item_list_t init_list{2, init_items};
    kvllite_if4_initdip(kCam, kUser, &init_list);
    std::vector<Thresholds> out;
    for (int f = 0; f < frames; ++f) {
      for (uint32_t layer = kLayers; layer-- > 0;) {
        flow.mw_req_num = 100u + static_cast<uint64_t>(f);
        flow.frame_no = static_cast<uint32_t>(f);
        flow.cstm_scale_index = layer;
        flow.cstm_scale_num = kLayers;
        crop.kvl_width_fn = 4000 >> layer;
        crop.kvl_height_fn = 3000 >> layer;
        kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow},
                                         {KVLLITE_IF4_CALCDIP_IN_DB, sizeof key, &key},
                                         {KVLLITE_IF4_CALCDIP_IN_AE, sizeof ae, &ae},
                                         {KVLLITE_IF4_CALCDIP_IN_CROP, sizeof crop, &crop},
                                         {KVLLITE_IF4_CALCDIP_IN_STAT, sizeof stat, &stat},
                                         {KVLLITE_IF4_CALCDIP_IN_AEPIPE, sizeof aepipe, &aepipe},
                                         {KVLLITE_IF4_CALCDIP_IN_LTMPIPE, sizeof ltmpipe, &ltmpipe}};
        kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg},
                                          {KVLLITE_IF4_CALCDIP_OUT_DWGREG, sizeof dwgreg, &dwgreg},
                                          {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof racreg, &racreg}};
        const kvllite_if4_item_list_t in{7, in_items};
        kvllite_if4_item_list_t o{3, out_items};
        kvllite_if4_calcdip(kCam, kUser, &in, nullptr, &o);
        const uint32_t w = dwg_img[kDwgThresholdWord];
        out.push_back({w & 0x7FFFu, (w >> 15) & 0x7FFFu});
      }
    }
    kvllite_if4_deletedip(kCam, kUser);
    return out;
  }
};

// Before the fix the bottom layer's DWG/CG took the empty records of the
// first call for a dark scene and walked its anchor up over several frames;
// now every call after the first computing one reads the same thresholds,
// and they are those of the dip0 chips.
TEST_F(Dip3DwgInputs, MerlinAndHarrierMatchKestrelAndOspreyFromTheFirstPreparedCall) {
  const std::vector<Thresholds> kestrel = run(KVLLITE_CHIP_ID_KESTREL, "v6", 8);
  const std::vector<Thresholds> osprey = run(KVLLITE_CHIP_ID_OSPREY, "v6", 8);
  ASSERT_GT(kestrel.back().fgt, 1u);
  EXPECT_EQ(osprey.back(), kestrel.back());
  for (uint32_t chip : {KVLLITE_CHIP_ID_MERLIN, KVLLITE_CHIP_ID_HARRIER}) {
    SCOPED_TRACE(chip);
    const std::vector<Thresholds> t = run(chip, "v7", 8);
    // The first call (bottom layer, nothing prepared yet) keeps the zeroed result.
    EXPECT_EQ(t[0], (Thresholds{0u, 0u}));
    for (size_t i = 1; i < t.size(); ++i) EXPECT_EQ(t[i], kestrel.back()) << "call " << i;
  }
}

}  // namespace
