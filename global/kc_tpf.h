// KC temporal filter: smooths the DR stretch control values (mid-tone y and
// gain-control x) over frames after carrying the previous ones into the
// current exposure, rebuilds the DR curve from them and blends it with the
// frame's KC target curve; holds the last result while the target stays
// within the DRR thresholds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "global/kc_target.h"

struct kvllite_prepro_stat_t;

// Input block: metering, KC target output, statistics, LUT (not read).
struct kvllite_kc_tpf_in_t {
  const kvllite_prepro_metering_t* metering;
  const kvllite_kc_target_out_t* kc_target;
  const kvllite_prepro_stat_t* stat;
  const kvllite_prepro_lut_t* lut;
};
static_assert(sizeof(kvllite_kc_tpf_in_t) == 4 * sizeof(void*));

// Output record (dump tag 45): the filtered KC curve on the 129-point axis.
struct kvllite_kc_tpf_out_t {
  uint32_t kc[KVLLITE_KC_POINTS];
};
static_assert(sizeof(kvllite_kc_tpf_out_t) == 516);

// Stage state (dump tag 91): the last rebuild and the hold decision.
struct kvllite_kc_tpf_state_t {
  int32_t dr_curve[KVLLITE_KC_POINTS];
  int32_t dr_knot_x[KVLLITE_DR_KNOTS];
  int32_t dr_knot_y[KVLLITE_DR_KNOTS];
  int32_t rsva_x;
  int32_t rsva_y;
  int32_t mt_y_pre_evc;
  int32_t gctl_x_pre_evc;
  int32_t drr_smooth_state;
};
static_assert(sizeof(kvllite_kc_tpf_state_t) == 576);
static_assert(offsetof(kvllite_kc_tpf_state_t, dr_knot_x) == 129 * 4);
static_assert(offsetof(kvllite_kc_tpf_state_t, dr_knot_y) == 134 * 4);
static_assert(offsetof(kvllite_kc_tpf_state_t, rsva_x) == 139 * 4);
static_assert(offsetof(kvllite_kc_tpf_state_t, mt_y_pre_evc) == 141 * 4);
static_assert(offsetof(kvllite_kc_tpf_state_t, gctl_x_pre_evc) == 142 * 4);
static_assert(offsetof(kvllite_kc_tpf_state_t, drr_smooth_state) == 143 * 4);

// Carried into the next frame (dump tag 79).
struct kvllite_kc_tpf_dc_t {
  int32_t dr_mt_y_iir;
  int32_t dr_gctl_x_iir;
  int32_t dr_stretch_curve_result[KVLLITE_KC_POINTS];
};
static_assert(sizeof(kvllite_kc_tpf_dc_t) == 524);
static_assert(offsetof(kvllite_kc_tpf_dc_t, dr_stretch_curve_result) == 8);

// The stage's area of a worker's work memory: the state, then its dc block.
struct kvllite_kc_tpf_slot_t {
  kvllite_kc_tpf_state_t state;
  kvllite_kc_tpf_dc_t dc;
};
static_assert(sizeof(kvllite_kc_tpf_slot_t) == 576 + 524);
static_assert(offsetof(kvllite_kc_tpf_slot_t, dc) == 576);

void kvllite_init_kc_tpf(kvllite_cmn_t* cmn, kvllite_kc_tpf_slot_t* state, const kvllite_kc_tpf_in_t* in,
                         kvllite_kc_tpf_out_t* const* out_pp, const kvllite_flow_info_t* flow);
void kvllite_calc_kc_tpf(kvllite_cmn_t* cmn, kvllite_kc_tpf_slot_t* state, const kvllite_kc_tpf_in_t* in,
                         kvllite_kc_tpf_out_t* const* out_pp, const kvllite_flow_info_t* flow);
