// Local statistics of a frame for the local tone curves: filtered block
// histograms, dispatched anchors, gain and DR indices, the glb and cascade
// curves, splitted APLs, highlight and low-light ratios, the smoothed
// background APL map and the zoom-in contrast factor. Filled at the end of
// the CAE stage whenever it computes with the record present.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fixed_point.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_cae_state_t;
struct kvllite_cae_in_t;
struct kvllite_cae_out_t;

inline constexpr int32_t KVLLITE_LS_ROWS = 9;
inline constexpr int32_t KVLLITE_LS_COLS = 12;
inline constexpr int32_t KVLLITE_LS_BLOCKS = KVLLITE_LS_ROWS * KVLLITE_LS_COLS;
inline constexpr int32_t KVLLITE_LS_BINS_MAX = 33;
inline constexpr int32_t KVLLITE_LS_POINTS_129 = 129;
inline constexpr int32_t KVLLITE_LS_POINTS_257 = 257;

// Record of dump tag 185. Block maps are [9][12] row-major.
struct kvllite_local_stat_t {
  int32_t local_lpf_hist[KVLLITE_LS_ROWS][KVLLITE_LS_COLS][KVLLITE_LS_BINS_MAX];
  int32_t fg_splitted_apl[KVLLITE_LS_BLOCKS];
  int32_t bg_splitted_apl[KVLLITE_LS_BLOCKS];
  int32_t bg_splitted_apl_smooth[KVLLITE_LS_BLOCKS];
  int32_t FG_global_splitted_apl;
  int32_t BG_global_splitted_apl;
  int32_t fg_content_aware_idx[KVLLITE_LS_BLOCKS];
  int32_t bg_highlight_ratio[KVLLITE_LS_BLOCKS];
  int32_t bg_highlight_wt[KVLLITE_LS_BLOCKS];
  int32_t fg_lowlight_ratio[KVLLITE_LS_BLOCKS];
  int32_t dispatched_anchor_x_lnr[3];  // dark, mid, bright
  int32_t dispatched_anchor_y_lnr[3];
  int32_t dispatched_anchor_x_lnr_bg[3];
  int32_t dispatched_anchor_y_lnr_bg[3];
  int32_t dispatched_anchor_x_gma[3];
  int32_t dispatched_anchor_y_gma[3];
  int32_t dispatched_anchor_x_gma_bg[3];
  int32_t dispatched_anchor_y_gma_bg[3];
  int32_t gain_index_cae;
  int32_t gain_index_kvl;
  int32_t dr_index;
  int32_t cae_glb_curve[KVLLITE_LS_POINTS_129];
  int32_t cascade_glb_curve_257[KVLLITE_LS_POINTS_257];
  int32_t cascade_glb_curve[KVLLITE_LS_POINTS_129];
  int32_t cascade_glb_upb[KVLLITE_LS_POINTS_129];
  int32_t zoom_ehcmt;
  int32_t tone_curve_lnr_x_dispatch[KVLLITE_LS_POINTS_257];
  int32_t tone_curve_lnr_y_dispatch[KVLLITE_LS_POINTS_257];
  int32_t tone_curve_gma_x_dispatch[KVLLITE_LS_POINTS_257];
  int32_t tone_curve_gma_y_dispatch[KVLLITE_LS_POINTS_257];
  float p2_fov_wt[KVLLITE_LS_BLOCKS];
  int32_t local_stat_valid;
};
static_assert(sizeof(kvllite_local_stat_t) == 24524);
#define KVLLITE_LS_AT_(field, word) static_assert(offsetof(kvllite_local_stat_t, field) == 4 * (word))
KVLLITE_LS_AT_(fg_splitted_apl, 3564);
KVLLITE_LS_AT_(bg_splitted_apl, 3672);
KVLLITE_LS_AT_(bg_splitted_apl_smooth, 3780);
KVLLITE_LS_AT_(FG_global_splitted_apl, 3888);
KVLLITE_LS_AT_(BG_global_splitted_apl, 3889);
KVLLITE_LS_AT_(fg_content_aware_idx, 3890);
KVLLITE_LS_AT_(bg_highlight_ratio, 3998);
KVLLITE_LS_AT_(bg_highlight_wt, 4106);
KVLLITE_LS_AT_(fg_lowlight_ratio, 4214);
KVLLITE_LS_AT_(dispatched_anchor_x_lnr, 4322);
KVLLITE_LS_AT_(dispatched_anchor_y_lnr, 4325);
KVLLITE_LS_AT_(dispatched_anchor_x_lnr_bg, 4328);
KVLLITE_LS_AT_(dispatched_anchor_y_lnr_bg, 4331);
KVLLITE_LS_AT_(dispatched_anchor_x_gma, 4334);
KVLLITE_LS_AT_(dispatched_anchor_y_gma, 4337);
KVLLITE_LS_AT_(dispatched_anchor_x_gma_bg, 4340);
KVLLITE_LS_AT_(dispatched_anchor_y_gma_bg, 4343);
KVLLITE_LS_AT_(gain_index_cae, 4346);
KVLLITE_LS_AT_(gain_index_kvl, 4347);
KVLLITE_LS_AT_(dr_index, 4348);
KVLLITE_LS_AT_(cae_glb_curve, 4349);
KVLLITE_LS_AT_(cascade_glb_curve_257, 4478);
KVLLITE_LS_AT_(cascade_glb_curve, 4735);
KVLLITE_LS_AT_(cascade_glb_upb, 4864);
KVLLITE_LS_AT_(zoom_ehcmt, 4993);
KVLLITE_LS_AT_(tone_curve_lnr_x_dispatch, 4994);
KVLLITE_LS_AT_(tone_curve_lnr_y_dispatch, 5251);
KVLLITE_LS_AT_(tone_curve_gma_x_dispatch, 5508);
KVLLITE_LS_AT_(tone_curve_gma_y_dispatch, 5765);
KVLLITE_LS_AT_(p2_fov_wt, 6022);
KVLLITE_LS_AT_(local_stat_valid, 6130);
#undef KVLLITE_LS_AT_

// A record restored from a dump: its APLs are brought back to 12-bit codes,
// the range every computed APL has, so the local curves that centre on them
// work with the values they can take.
// Inline: the controllers that restore it carry no module code.
inline void kvllite_local_stat_bound_restored(kvllite_local_stat_t* stat) {
  if (stat == nullptr) return;
  const auto code = [](int32_t& v) { v = v < 0 ? 0 : (v > KVLLITE_CODE_MAX ? KVLLITE_CODE_MAX : v); };
  for (int32_t b = 0; b < KVLLITE_LS_BLOCKS; ++b) {
    code(stat->fg_splitted_apl[b]);
    code(stat->bg_splitted_apl[b]);
    code(stat->bg_splitted_apl_smooth[b]);
  }
  code(stat->FG_global_splitted_apl);
  code(stat->BG_global_splitted_apl);
}

// The last step of the CAE stage's computing flow: fills the record and the
// threshold words of the CAE state. The CAE stage calls it only when the
// record is present, after setting local_stat_valid.
void local_stat_calc(kvllite_cmn_t* cmn, kvllite_cae_state_t* cae_state, const kvllite_cae_in_t* cae_in,
                     const kvllite_cae_out_t* cae_out, kvllite_local_stat_t* stat, const kvllite_flow_info_t* flow);
