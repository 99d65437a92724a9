#include "prepro/stat_isp7s.h"

#include <cstring>

#include "core/cmn.h"
#include "core/flow_info.h"
#include "kvl_lite_if3.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"
#include "prepro/stat_delay_comp.h"

namespace {

// The isp7s generation is parsed only on this platform code.
constexpr uint32_t kIsp7sPlatform = 800u;

void stat2core_isp7s(const kvllite_cmn_t* cmn, kvllite_prepro_stat_t* stat, bool parsed, bool folded) {
  if (stat->fwbce_curve_bin_num_bit == KVLLITE_STAT_BIN_NUM_BIT_17) {
    KVL_LOGC(cmn, "bce.rsvLut17[17] == 1, BCE Algo uses 17bin on ISP7s\n");
    if (parsed && !folded) {
      for (uint32_t r = 0; r < stat->blk_y_num; ++r)
        for (uint32_t c = 0; c < stat->blk_x_num; ++c) kvllite_stat_fold_33_to_17(stat->bce_detail_hist[r][c]);
    }
  } else {
    KVL_LOGC(cmn, "bce.rsvLut17[17] != 1, BCE Algo uses 33bin on ISP7s\n");
  }
  KVL_LOGC(cmn, "fwbce_curve_bin_num_bit:%d, fwbce_curve_bin_num:%d, fwbce_curve_shift_bit:%d\n",
           stat->fwbce_curve_bin_num_bit, stat->fwbce_curve_bin_num, stat->fwbce_curve_shift_bit);
}

// The isp7s buffers into the record: histograms, blocks and curves, then the
// fold to the record's bin count.
void unpack_stat(const kvllite_cmn_t* cmn, const kvllite_if3_stat_in_t* in, kvllite_prepro_stat_t* stat) {
  if (cmn->m_hw_platform != kIsp7sPlatform) {
    KVL_LOGC(cmn, "not supported platform\n");
    return;
  }
  gtms_parse_isp8(cmn, static_cast<const uint32_t*>(in->kvlsho), stat);
  // A 17-bin set-up takes the histograms folded as they are parsed; the
  // parser's log line shows the 33 bins as they came, so with the log on
  // they are folded after it.
  const bool fold = stat->fwbce_curve_bin_num_bit == KVLLITE_STAT_BIN_NUM_BIT_17 && !kvllite_log_gate_open();
  const bool parsed = bces_parse(cmn, KVLLITE_BCES_ISP7S, static_cast<const uint8_t*>(in->kvlsbo),
                                 static_cast<const uint32_t*>(in->kvlsyo), in->blk_x_num, in->blk_y_num, stat, fold);
  stat2core_isp7s(cmn, stat, parsed, fold);
}

}  // namespace

void kvllite_stat_fold_33_to_17(uint32_t bins[33]) {
  // Coarse bin k takes fine bin 2k whole and half (rounded up) of each odd
  // neighbour 2k - 1 and 2k + 1. The sums wrap as 32-bit counts in any
  // order, so coarse bins 0..15 are formed four lanes at a time: fine bins
  // 0..31 dealt into even and odd lanes, the halves of the odd ones, and the
  // halves moved on by one lane for the lower neighbour (none below bin 0).
  static_assert(KVLLITE_STAT_BINS_MAX == 2 * KVLLITE_STAT_BINS_17 - 1);
  static_assert(KVLLITE_STAT_BINS_17 == 17, "four vectors of coarse bins and the last one");
  typedef uint32_t lanes_t __attribute__((vector_size(16)));
  typedef float float4_t __attribute__((vector_size(16)));
  float4_t fine[8];
  std::memcpy(fine, bins, sizeof fine);
  const uint32_t top = bins[32];
  lanes_t half[4];
  lanes_t even[4];
  for (int i = 0; i < 4; ++i) {
    even[i] = reinterpret_cast<lanes_t>(__builtin_shufflevector(fine[2 * i], fine[2 * i + 1], 0, 2, 4, 6));
    const lanes_t odd = reinterpret_cast<lanes_t>(__builtin_shufflevector(fine[2 * i], fine[2 * i + 1], 1, 3, 5, 7));
    half[i] = (odd >> 1) + (odd & 1u);
  }
  lanes_t coarse[4];
  lanes_t below = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const lanes_t lower = __builtin_shufflevector(below, half[i], 3, 4, 5, 6);
    coarse[i] = even[i] + lower + half[i];
    below = half[i];
  }
  std::memcpy(bins, coarse, sizeof coarse);
  bins[16] = top + half[3][3];
  for (int32_t i = KVLLITE_STAT_BINS_17; i < KVLLITE_STAT_BINS_MAX; ++i) bins[i] = 0;
}

void adaptor_stat_init(kvllite_cmn_t* /*cmn*/, void* state, void** /*in*/, void** out,
                       kvllite_flow_info_t* /*flow*/) {
  if (state != nullptr) std::memset(state, 0, 2 * sizeof(uint32_t));
  if (out != nullptr) kvllite_stat_write_defaults(static_cast<kvllite_prepro_stat_t*>(out[0]));
}

void adaptor_stat_action_normal(kvllite_cmn_t* cmn, void* /*state*/, void** in, void** out,
                                kvllite_flow_info_t* flow) {
  if (flow == nullptr || flow->flow_enum == KVLLITE_FLOW_REUSE || flow->flow_enum == KVLLITE_FLOW_BYPASS) return;
  const auto* sin = in != nullptr ? static_cast<const kvllite_if3_stat_in_t*>(in[0]) : nullptr;
  auto* stat = out != nullptr ? static_cast<kvllite_prepro_stat_t*>(out[0]) : nullptr;
  if (sin == nullptr || stat == nullptr) {
    KVL_LOGC(cmn, "missing statistics input or record, statistics unchanged\n");
    return;
  }
  const auto* fc = static_cast<const kvllite_frame_common_t*>(in[1]);
  const auto* ae = static_cast<const kvllite_prepro_ae_t*>(in[2]);
  const auto* pipe = static_cast<const kvllite_prepro_pipe_t*>(in[3]);

  stat->blk_y_num = kvllite_stat_grid_in_use(cmn, sin->blk_y_num, KVLLITE_BLK_ROWS_MAX, "blk_y_num");
  stat->blk_x_num = kvllite_stat_grid_in_use(cmn, sin->blk_x_num, KVLLITE_BLK_COLS_MAX, "blk_x_num");
  KVL_LOGC(cmn, "kvlsho:%p, kvlsbo:%p, kvlso:%p, kvlsyo:%p\n", sin->kvlsho, sin->kvlsbo, sin->kvlso, sin->kvlsyo);
  KVL_LOGC(cmn, "slm_ht:%d, slm_wd:%d\n", sin->slm_ht, sin->slm_wd);
  const auto* gtms = static_cast<const uint32_t*>(sin->kvlsho);
  if (gtms == nullptr) {
    for (uint32_t& b : stat->gtm_luma_hist) b = KVLLITE_STAT_FLAT_BIN;
  }
  if (flow->is_kvls_unavail != 0) {
    stat->blk_x_num = KVLLITE_BLK_COLS_MAX;
    stat->blk_y_num = KVLLITE_BLK_ROWS_MAX;
    return;
  }
  unpack_stat(cmn, sin, stat);
  if (fc == nullptr || ae == nullptr || pipe == nullptr) {
    KVL_LOGC(cmn, "missing frame, exposure or pipe record (%p %p %p), statistics not delay-compensated\n",
             static_cast<const void*>(fc), static_cast<const void*>(ae), static_cast<const void*>(pipe));
    return;
  }
  if (fc->kvl_frame_no == 0u) return;
  comp_stat_delay(cmn, fc, ae, pipe, stat);
}
