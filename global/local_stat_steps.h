// The steps of the local statistics calculation, in the order the
// calculation runs them, with the frame context they share. Internal to the
// local statistics; readers of the record include local_stat.h only.
#pragma once

#include <cstdint>

#include "core/tuning_views.h"
#include "global/local_stat.h"
#include "platform/axis.h"
#include "platform/log.h"

struct kvllite_prepro_pipe_t;
struct kvllite_prepro_stat_t;
struct kvllite_prepro_crop_t;
struct kvllite_prepro_metering_t;

// The 65-point axis of the Bezier samples; the 129- and 257-point axes are
// the shared ones of platform/axis.h.

struct kvllite_ls_axes_t {
  int32_t a65[65];  // 64 i up to 4096
};
constexpr kvllite_ls_axes_t kvllite_ls_make_axes() {
  kvllite_ls_axes_t a{};
  for (int32_t i = 0; i < 65; ++i) a.a65[i] = 64 * i;
  return a;
}
inline constexpr kvllite_ls_axes_t kvllite_ls_axes = kvllite_ls_make_axes();

// What every step reads: the records of the CAE stage's frame and the
// statistics bin set-up, bounded once here.
struct kvllite_ls_ctx_t {
  kvllite_cmn_t* cmn;
  kvllite_cae_state_t* cae_state;
  const kvllite_cae_out_t* cae_out;
  kvllite_local_stat_t* ls;
  const kvllite_flow_info_t* flow;
  const kvllite_prepro_pipe_t* pipe;
  const kvllite_prepro_stat_t* stat;
  const kvllite_prepro_crop_t* crop;
  const kvllite_prepro_metering_t* metering;
  int32_t n;                        // statistics curve points, 2..33
  int32_t x[KVLLITE_LS_BINS_MAX];   // statistics curve x axis
  const int32_t* local;             // local tuning group words
  const int32_t* rsv0;              // LocalRsvLut0
  const int32_t* rsv1;              // LocalRsvLut1
  const int32_t* rsv2;              // LocalRsvLut2
  bool lpf_small;                   // every filtered block count lies in 0..2^20
  bool hist_zero;                   // every block's counts (and so filtered counts) are 0
};

// Dispatched anchors, gain and DR indices; then the glb curve.
void anchor_init(const kvllite_ls_ctx_t& c);
void gen_cae_glb_curve(const kvllite_ls_ctx_t& c);
// Cascade curve and its upper bound, by cascade_global_mode.
void cascade_global_by_mode(const kvllite_ls_ctx_t& c);
// Splitted APLs of the frame and of each block.
void get_global_splitted_apl(const kvllite_ls_ctx_t& c);
void get_local_splitted_apl(const kvllite_ls_ctx_t& c);
// Highlight and low-light ratios, the smoothed BG APL and the FG APL shifts.
void get_highlowlight_hist_ratio(const kvllite_ls_ctx_t& c);
void local_apl_smoothing_5x5(const kvllite_ls_ctx_t& c);
void fg_apl_shifts(const kvllite_ls_ctx_t& c);
// Zoom-in contrast factor.
void get_zoom_cst_adjust(const kvllite_ls_ctx_t& c);
