// AI-tone global curve of the older family's one-layer flow: a temporally
// smoothed reference point, the turning point of the global curve, the
// portrait background protection, and the exported global curve at 129
// points, on the statistics bins and at 17 points.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_prepro_pipe_t;
struct kvllite_prepro_stat_t;
struct kvllite_prepro_metering_t;
struct kvllite_cae_out_t;

inline constexpr int32_t KVLLITE_AIT_POINTS = 129;
inline constexpr int32_t KVLLITE_AIT_BINS_MAX = 33;
inline constexpr int32_t KVLLITE_AIT_KNOTS = 17;

// Input block: pipe, statistics, metering, CAE output.
struct kvllite_aitone_in_t {
  const kvllite_prepro_pipe_t* pipe;
  const kvllite_prepro_stat_t* stat;
  const kvllite_prepro_metering_t* metering;
  const kvllite_cae_out_t* cae;
};
static_assert(sizeof(kvllite_aitone_in_t) == 4 * sizeof(void*));

// Output record (dump tag 47); no action word.
struct kvllite_aitone_out_t {
  int32_t glb_curve[KVLLITE_AIT_POINTS];
  float glb_curve_mid;  // turning point on the 12-bit input axis
  int32_t tp_g1;
  int32_t tp_g1_y;
  int32_t glb_bin_curve[KVLLITE_AIT_BINS_MAX];
  int32_t bce_glb_curve[KVLLITE_AIT_KNOTS];
};
static_assert(sizeof(kvllite_aitone_out_t) == 728);
static_assert(offsetof(kvllite_aitone_out_t, glb_curve_mid) == 516);
static_assert(offsetof(kvllite_aitone_out_t, tp_g1) == 520);
static_assert(offsetof(kvllite_aitone_out_t, tp_g1_y) == 524);
static_assert(offsetof(kvllite_aitone_out_t, glb_bin_curve) == 528);
static_assert(offsetof(kvllite_aitone_out_t, bce_glb_curve) == 660);

// Stage state (dump tag 93).
struct kvllite_aitone_state_t {
  int32_t glb_curve_fg[KVLLITE_AIT_POINTS];
  int32_t glb_curve_bg[KVLLITE_AIT_POINTS];
  int32_t gtm_curve_bg[KVLLITE_AIT_KNOTS];
  int32_t gtm_curve_face[KVLLITE_AIT_KNOTS];
  int32_t g1_y_fg;
  int32_t g1_y_bg;
  int32_t refine_curve_fg[KVLLITE_AIT_POINTS];
  int32_t refine_curve_bg[KVLLITE_AIT_POINTS];
  int32_t bin_curve[KVLLITE_AIT_BINS_MAX];
  int32_t bin_curve_fg[KVLLITE_AIT_BINS_MAX];
  int32_t bin_curve_bg[KVLLITE_AIT_BINS_MAX];
  int32_t bce_used_glb_curve[KVLLITE_AIT_KNOTS];
};
static_assert(sizeof(kvllite_aitone_state_t) == 2672);
static_assert(offsetof(kvllite_aitone_state_t, glb_curve_bg) == 516);
static_assert(offsetof(kvllite_aitone_state_t, gtm_curve_bg) == 1032);
static_assert(offsetof(kvllite_aitone_state_t, gtm_curve_face) == 1100);
static_assert(offsetof(kvllite_aitone_state_t, g1_y_fg) == 1168);
static_assert(offsetof(kvllite_aitone_state_t, g1_y_bg) == 1172);
static_assert(offsetof(kvllite_aitone_state_t, refine_curve_fg) == 1176);
static_assert(offsetof(kvllite_aitone_state_t, refine_curve_bg) == 1692);
static_assert(offsetof(kvllite_aitone_state_t, bin_curve) == 2208);
static_assert(offsetof(kvllite_aitone_state_t, bin_curve_fg) == 2340);
static_assert(offsetof(kvllite_aitone_state_t, bin_curve_bg) == 2472);
static_assert(offsetof(kvllite_aitone_state_t, bce_used_glb_curve) == 2604);

// The g1 memory behind the state (dump tag 81): [0] the last computed
// frame's tp_g1, [1] the one before.
struct kvllite_aitone_dc_t {
  int32_t pre_g1_ref[2];
};
static_assert(sizeof(kvllite_aitone_dc_t) == 8);

// The stage's area of a worker's work memory: the state, then the g1 memory.
struct kvllite_aitone_slot_t {
  kvllite_aitone_state_t state;
  kvllite_aitone_dc_t dc;
};
static_assert(sizeof(kvllite_aitone_slot_t) == 2672 + 8);
static_assert(offsetof(kvllite_aitone_slot_t, dc) == 2672);

void kvllite_init_aitone_global(kvllite_cmn_t* cmn, kvllite_aitone_slot_t* state, const kvllite_aitone_in_t* in,
                                kvllite_aitone_out_t* const* out_pp, const kvllite_flow_info_t* flow);
void kvllite_calc_aitone_global(kvllite_cmn_t* cmn, kvllite_aitone_slot_t* state, const kvllite_aitone_in_t* in,
                                kvllite_aitone_out_t* const* out_pp, const kvllite_flow_info_t* flow);
