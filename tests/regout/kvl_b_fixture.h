// Shared fixture of the osprey/harrier KVL image and gain-record tests: a
// common record with the tuning groups those bodies read, the fill records,
// and sentinel-filled image buffers with a canary.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "global/cae.h"
#include "global/kc_fusion.h"
#include "global/kc_tpf.h"
#include "kvllite_if4.h"
#include "local/local_normal.h"
#include "pipeline/flow_info.h"
#include "platform/config.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"
#include "regout/csce20_target.h"
#include "regout/kvl_fill.h"

namespace kvltest {

// The two patterns are bit complements. A bit the code leaves alone differs between the two runs,
// while a bit written with the same value reads alike in both. With one pattern alone, a stray
// write that happens to match it would go unseen.
inline constexpr uint32_t kPrefills[2] = {0xA5A5A5A5u, 0x5A5A5A5Au};
inline constexpr uint32_t kCanary = 0xC0FFEE11u;

// Owns the records and wires them together by raw pointer in SetUp, so they must live as long as
// cmn, in and out are used. The crop and the csce20 target are not wired here; a test that needs
// them sets the pointers itself.
class KvlB : public ::testing::Test {
 protected:
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_aitm_param_t> aitm = std::make_unique<kvllite_aitm_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_global_param_t> glob = std::make_unique<kvllite_global_param_t>();
  std::unique_ptr<kvllite_gmanvram_param_t> gman = std::make_unique<kvllite_gmanvram_param_t>();
  std::unique_ptr<kvllite_prop_info_t> prop = std::make_unique<kvllite_prop_info_t>();
  std::unique_ptr<kvllite_kvl_fill_state_t> st = std::make_unique<kvllite_kvl_fill_state_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> fus_fg = std::make_unique<kvllite_bce_blk_curves_t>();
  std::unique_ptr<kvllite_bce_blk_curves_t> fus_bg = std::make_unique<kvllite_bce_blk_curves_t>();
  std::unique_ptr<kvllite_hwkc_t> hwkc = std::make_unique<kvllite_hwkc_t>();
  std::unique_ptr<kvllite_local_normal_out_t> ln = std::make_unique<kvllite_local_normal_out_t>();
  std::unique_ptr<kvllite_kc_tpf_out_t> kc = std::make_unique<kvllite_kc_tpf_out_t>();
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  std::unique_ptr<kvllite_cae_out_t> cae = std::make_unique<kvllite_cae_out_t>();
  std::unique_ptr<kvllite_ctrl_gain_t> gain = std::make_unique<kvllite_ctrl_gain_t>();
  kvllite_if4_crop_t crop{};
  kvllite_if4_ae_t ae{};
  kvllite_kvl_fill_in_t in{};
  kvllite_reg_out_t reg{};
  kvllite_kvl_fill_out_t out{};
  kvllite_flow_info_t flow{};
  // reg.reg points into this buffer, so code that replaces or reallocates it has to set that
  // pointer again.
  std::vector<uint32_t> img;

  void SetUp() override {
    cmn->p_param_using_aitm = aitm.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_global = glob.get();
    cmn->p_param_using_gmanvram = gman.get();
    cmn->m_kvllite_prop_info = prop.get();
    cmn->m_hw_related.knot_count = 17;
    cmn->m_hw_related.last1 = 17;
    prop->hwbce = 1;
    prop->kc_enable = 1;
    // Sixteen rising knots are followed by a flat run: FG goes 0, 256, ... 3840, 4095 and BG goes
    // 0, 200, ... 3000, 4000. The curves differ at each knot except 0, so taking one for the other
    // shows.
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c)
        for (int p = 0; p < 33; ++p) {
          fus_fg->curve[r][c][p] = p < 16 ? 256 * p : 4095;
          fus_bg->curve[r][c][p] = p < 16 ? 200 * p : 4000;
        }
    // A step of 32 would reach 4096 at point 128, one past the 12-bit top, so the last point is
    // 4095 instead.
    for (int i = 0; i < 129; ++i) hwkc->hw_kc[i] = i == 128 ? 4095u : 32u * i;
    // Each block holds its own value from 0 to 107, which makes a swapped row and column visible.
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 12; ++c) ln->blk_apl.val[r][c] = r * 12 + c;
    in.in_local_normal[0] = ln.get();
    in.in_kcfus_bce_result[0] = fus_fg.get();
    in.in_kcfus_bce_result[1] = fus_bg.get();
    in.in_kcfus = hwkc.get();
    in.in_ae = &ae;
    in.in_kc_tpf = kc.get();
    in.in_stat = stat.get();
    in.in_pipe = pipe.get();
    in.in_cae = cae.get();
    out.reg_out = &reg;
    out.ctrl_gain = gain.get();
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
    flow.total_scale_no = 4;
  }

  // Image of n words plus a canary, every word the prefill.
  uint32_t* fresh(size_t n, uint32_t prefill) {
    img.assign(n + 1, prefill);
    img[n] = kCanary;
    // Must follow assign, which may move the storage and leave a pointer from an earlier call
    // stale.
    reg.reg = img.data();
    return img.data();
  }
};

// Words outside `may` equal the prefill; the canary stays.
inline void expect_untouched(const std::vector<uint32_t>& img, size_t n, uint32_t prefill,
                             const std::set<size_t>& may) {
  // ASSERT_EQ returns from this helper only: the first wrong word ends the scan before the canary
  // check, and the calling test carries on.
  for (size_t w = 0; w < n; ++w)
    if (may.count(w) == 0) {
      ASSERT_EQ(img[w], prefill) << "word " << w;
    }
  ASSERT_EQ(img[n], kCanary);
}

// Both ends belong to the range; when a is greater than b nothing is added.
inline void add_range(std::set<size_t>& s, size_t a, size_t b) {
  for (size_t w = a; w <= b; ++w) s.insert(w);
}

}  // namespace kvltest
