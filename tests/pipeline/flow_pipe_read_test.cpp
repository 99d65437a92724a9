// The flow collections read only a declared prefix of each host pipe record:
// a size from 1 to below the record gives that many bytes and zeros after
// them, any other size the whole record. On random pipes and sizes (cuts
// through the middle of a word included) every collection must see exactly
// what it sees in a zero-padded copy of that prefix given at full size:
// the same flow words and the same log lines.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/cmn.h"
#include "pipeline/flow_info.h"
#include "platform/config.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

constexpr size_t kAeBytes = sizeof(kvllite_ae_pipe_t);
constexpr size_t kLtmBytes = sizeof(kvllite_ltm_pipe_t);

// Word offsets the rules test, so cuts land next to and inside them.
constexpr size_t kAeCuts[] = {offsetof(kvllite_ae_pipe_t, tone_lnr), offsetof(kvllite_ae_pipe_t, ctrl_enable),
                              offsetof(kvllite_ae_pipe_t, tone_curve_point_num),
                              offsetof(kvllite_ae_pipe_t, tone_curve_x), offsetof(kvllite_ae_pipe_t, tone_curve_y),
                              offsetof(kvllite_ae_pipe_t, tone_mode), offsetof(kvllite_ae_pipe_t, cust_enable)};
constexpr size_t kLtmCuts[] = {offsetof(kvllite_ltm_pipe_t, anchor_tone), offsetof(kvllite_ltm_pipe_t, isz_status)};

struct pipes_t {
  std::vector<uint8_t> ae, ltm;  // the host's bytes, each a whole record long
  int32_t ae_size = 0, ltm_size = 0;
};

// Small values and zeros, so that both outcomes of every test come up.
void fill(std::mt19937& rng, std::vector<uint8_t>& bytes, size_t n) {
  bytes.assign(n, 0u);
  for (size_t off = 0; off + 4 <= n; off += 4) {
    const uint32_t pick = rng() % 8u;
    int32_t v = 0;
    if (pick == 1u) v = static_cast<int32_t>(rng() % 3u);
    if (pick == 2u) v = -static_cast<int32_t>(rng() % 3u);
    if (pick == 3u) v = static_cast<int32_t>(rng());
    std::memcpy(bytes.data() + off, &v, 4);
  }
}

int32_t pick_size(std::mt19937& rng, const size_t* cuts, size_t ncuts, size_t whole) {
  switch (rng() % 5u) {
    case 0:
      return 0;
    case 1:
      return -static_cast<int32_t>(rng() % 9u);
    case 2:
      return static_cast<int32_t>(whole + rng() % 9u);
    default: {
      const size_t at = cuts[rng() % ncuts] + rng() % 40u;
      return static_cast<int32_t>(at > 0u ? at - rng() % 4u : 1u);
    }
  }
}

// The prefix as the host's declared size gives it, zero-padded to the record.
std::vector<uint8_t> prefix(const std::vector<uint8_t>& bytes, int32_t declared) {
  std::vector<uint8_t> out(bytes.size(), 0u);
  size_t n = bytes.size();
  if (declared >= 1 && static_cast<size_t>(declared) < n) n = static_cast<size_t>(declared);
  std::memcpy(out.data(), bytes.data(), n);
  return out;
}

struct seen_t {
  std::vector<kvllite_flow_info_t> flows;
  std::vector<std::string> lines;
};

seen_t collect_all(const void* ae, int32_t ae_size, const void* ltm, int32_t ltm_size, uint32_t bypass_ltm) {
  kvllite_cmn_t cmn{};
  kvllite_prop_info_t prop{};
  kvllite_flow_param_t flow_group{};
  kvllite_common_param_t common{};
  cmn.m_kvllite_prop_info = &prop;
  cmn.p_param_using_flow = &flow_group;
  cmn.p_common_param = &common;
  kvllite_if4_calc_flow_t fl{};
  fl.frame_no = 3u;
  fl.is_bypass_ltm = bypass_ltm;
  kvllite_if4_p1_flow_t p1{};
  kvllite_if4_ae_t ae_item{};
  kvllite_if4_stat_t stat{};
  const kvllite_if4_aepipe_item_t aepipe{static_cast<const kvllite_ae_pipe_t*>(ae), ae_size, 0u};
  const kvllite_if4_ltmpipe_item_t ltmpipe{static_cast<const kvllite_ltm_pipe_t*>(ltm), ltm_size, 0u};
  kvllite_flow_sources_t src{};
  src.flow = &fl;
  src.p1_flow = &p1;
  src.ae = &ae_item;
  src.stat = &stat;
  src.aepipe = &aepipe;
  src.ltmpipe = &ltmpipe;
  seen_t seen;
  kvltest::clear_lines();
  for (const kvllite_flow_pass_t pass :
       {KVLLITE_FLOW_PASS_DIP0, KVLLITE_FLOW_PASS_DIP1, KVLLITE_FLOW_PASS_DIP2, KVLLITE_FLOW_PASS_P1_0}) {
    kvllite_prev_frame_t prev{};
    kvllite_flow_info_t out{};
    kvllite_flow_collect(&cmn, pass, pass == KVLLITE_FLOW_PASS_P1_0 ? nullptr : &prev, &out, &src);
    seen.flows.push_back(out);
  }
  const kvllite_if3_flow_in_t words{};
  const kvllite_if3_ae_in_t ae_words{};
  const kvllite_if3_stat_in_t stat_in{};
  const kvllite_if3_pipe_in_t ae_seg{ae, ae_size, 0};
  const kvllite_if3_pipe_in_t ltm_seg{ltm, ltm_size, 0};
  kvllite_flow_info_t v3{};
  controller_v3_collect_flow_info(&cmn, &v3, &words, &ae_words, &stat_in, &ae_seg, &ltm_seg);
  seen.flows.push_back(v3);
  for (const kvltest::Line& l : kvltest::lines()) seen.lines.push_back(l.text);
  return seen;
}

class FlowPipeRead : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvllite_g_log_level.store(KVLLITE_LOG_LEVEL_GATE);
  }
  void TearDown() override {
    kvllite_log_reset();
    kvltest::clear_lines();
  }
};

TEST_F(FlowPipeRead, DeclaredPrefixReadsAsItsZeroPaddedCopy) {
  std::mt19937 rng(20261228u);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pipes_t p;
    fill(rng, p.ae, kAeBytes);
    fill(rng, p.ltm, kLtmBytes);
    // The curve case now and then, with counts up to past the record's points.
    if (rng() % 3u == 0u) {
      const uint32_t two = 2u, count = static_cast<uint32_t>(rng() % 300u);
      std::memcpy(p.ae.data() + offsetof(kvllite_ae_pipe_t, ctrl_enable), &two, 4);
      std::memcpy(p.ae.data() + offsetof(kvllite_ae_pipe_t, tone_curve_point_num), &count, 4);
    }
    p.ae_size = pick_size(rng, kAeCuts, std::size(kAeCuts), kAeBytes);
    p.ltm_size = pick_size(rng, kLtmCuts, std::size(kLtmCuts), kLtmBytes);
    const uint32_t bypass = rng() % 2u;
    const std::vector<uint8_t> ae_copy = prefix(p.ae, p.ae_size);
    const std::vector<uint8_t> ltm_copy = prefix(p.ltm, p.ltm_size);
    const seen_t got = collect_all(p.ae.data(), p.ae_size, p.ltm.data(), p.ltm_size, bypass);
    const seen_t want = collect_all(ae_copy.data(), static_cast<int32_t>(kAeBytes), ltm_copy.data(),
                                    static_cast<int32_t>(kLtmBytes), bypass);
    ASSERT_EQ(got.flows.size(), want.flows.size());
    for (size_t i = 0; i < got.flows.size(); ++i) {
      EXPECT_EQ(std::memcmp(&got.flows[i], &want.flows[i], sizeof(kvllite_flow_info_t)), 0) << "collection " << i;
    }
    EXPECT_EQ(got.lines, want.lines);
  }
}

}  // namespace
