// KC target curve: the 129-point global KC curve of a frame, built either by
// the DR stretch (a rational cubic from the origin through the gain-control
// point to the mid-tone point, identity above it) or from a target gamma
// (kc_gamma.h). Runs after the CAE stage, before the KC temporal filter.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_prepro_metering_t;
struct kvllite_prepro_ae_t;
struct kvllite_prepro_pipe_t;
struct kvllite_prepro_lut_t;
struct kvllite_cae_out_t;
struct kvllite_dwg_out_t;

inline constexpr int32_t KVLLITE_KC_POINTS = 129;     // 0, 32, ..., 4064, 4095
inline constexpr int32_t KVLLITE_DR_LUT_POINTS = 43;  // DR stretch polyline
inline constexpr int32_t KVLLITE_DR_KNOTS = 5;
inline constexpr int32_t KVLLITE_TGT_GMA_POINTS = 257;  // 0, 16, ..., 4096

// Input block: six record pointers in the workers' slot order. A null DWG
// result or LUT record (the older family) selects the DR stretch path.
struct kvllite_kc_target_in_t {
  const kvllite_prepro_metering_t* metering;
  const kvllite_prepro_ae_t* ae;
  const kvllite_cae_out_t* cae;
  const kvllite_dwg_out_t* dwg;
  const kvllite_prepro_pipe_t* pipe;
  const kvllite_prepro_lut_t* lut;
};
static_assert(sizeof(kvllite_kc_target_in_t) == 6 * sizeof(void*));

// Output record (dump tag 44). The gamma-driven paths write kc and
// action_taken only; the rest keeps the last DR stretch frame's values.
struct kvllite_kc_target_out_t {
  int32_t kc[KVLLITE_KC_POINTS];
  int32_t gctl_x;
  int32_t mt_y;
  int32_t dr_lut_x[KVLLITE_DR_LUT_POINTS];
  int32_t dr_lut_y[KVLLITE_DR_LUT_POINTS];
  int32_t dr_lut_knot_x[KVLLITE_DR_KNOTS];
  int32_t dr_lut_knot_y[KVLLITE_DR_KNOTS];
  int32_t action_taken;
};
static_assert(sizeof(kvllite_kc_target_out_t) == 912);
static_assert(offsetof(kvllite_kc_target_out_t, gctl_x) == 516);
static_assert(offsetof(kvllite_kc_target_out_t, mt_y) == 520);
static_assert(offsetof(kvllite_kc_target_out_t, dr_lut_x) == 524);
static_assert(offsetof(kvllite_kc_target_out_t, dr_lut_y) == 696);
static_assert(offsetof(kvllite_kc_target_out_t, dr_lut_knot_x) == 868);
static_assert(offsetof(kvllite_kc_target_out_t, dr_lut_knot_y) == 888);
static_assert(offsetof(kvllite_kc_target_out_t, action_taken) == 908);

// Stage state (dump tag 90).
struct kvllite_kc_target_state_t {
  int32_t dr_mt_y;
  int32_t dr_knot_x[KVLLITE_DR_KNOTS];
  int32_t dr_knot_y[KVLLITE_DR_KNOTS];
  int32_t rsva_x;
  int32_t rsva_y;
  int32_t dr_lut_ctrl_x;
  int32_t dr_lut_ctrl_y;
};
static_assert(sizeof(kvllite_kc_target_state_t) == 60);
static_assert(offsetof(kvllite_kc_target_state_t, dr_knot_x) == 4);
static_assert(offsetof(kvllite_kc_target_state_t, dr_knot_y) == 24);
static_assert(offsetof(kvllite_kc_target_state_t, rsva_x) == 44);
static_assert(offsetof(kvllite_kc_target_state_t, dr_lut_ctrl_x) == 52);

// The part of the state carried into the next frame (dump tag 78).
struct kvllite_kc_target_dc_t {
  int32_t target_gma_y_prev[KVLLITE_TGT_GMA_POINTS];
  int32_t reserved;
};
static_assert(sizeof(kvllite_kc_target_dc_t) == 1032);

// The stage's area of a worker's work memory: the state, then its dc block.
struct kvllite_kc_target_slot_t {
  kvllite_kc_target_state_t state;
  kvllite_kc_target_dc_t dc;
};
static_assert(sizeof(kvllite_kc_target_slot_t) == 60 + 1032);
static_assert(offsetof(kvllite_kc_target_slot_t, dc) == 60);

// Action words of the KC target record.
inline constexpr int32_t KVLLITE_KC_ACT_COMPUTED = 1;
inline constexpr int32_t KVLLITE_KC_ACT_REUSE = 3;
inline constexpr int32_t KVLLITE_KC_ACT_OTHER = 5;

void kvllite_init_kc_target(kvllite_cmn_t* cmn, kvllite_kc_target_slot_t* state, const kvllite_kc_target_in_t* in,
                            kvllite_kc_target_out_t* const* out_pp, const kvllite_flow_info_t* flow);
void kvllite_calc_kc_target(kvllite_cmn_t* cmn, kvllite_kc_target_slot_t* state, const kvllite_kc_target_in_t* in,
                            kvllite_kc_target_out_t* const* out_pp, const kvllite_flow_info_t* flow);

// Value at q of a 43-point polyline (linear scan, interp_int rounding); the
// KC temporal filter's rebuild uses the same lookup.
int32_t dr_curve_lookup(const int32_t x[KVLLITE_DR_LUT_POINTS], const int32_t y[KVLLITE_DR_LUT_POINTS], int32_t q);

// Inputs of the DR curve construction shared by the target stage and the
// temporal filter's rebuild.
struct kvllite_dr_build_in_t {
  int32_t gctl_x;
  int32_t mt_y;
  const int32_t* dr_lut_x;       // [43]
  const int32_t* dr_lut_y;       // [43]
  const int32_t* dr_lut_knot_x;  // [5]
  const int32_t* dr_lut_knot_y;  // [5]
  int32_t ltm_gain;              // ltm_dark_contrast_gain, Q10
  int32_t ltm_comp_mode;         // rsvLut30[16]
  int32_t mt_blend;              // kc_mt_blend, Q10
  const int32_t* wt;             // kc_curve_wt0[0..3]
};
struct kvllite_dr_build_out_t {
  int32_t* curve;  // [129]
  int32_t knot_x[KVLLITE_DR_KNOTS];
  int32_t knot_y[KVLLITE_DR_KNOTS];
  int32_t rsva_x;
  int32_t rsva_y;
};
// Builds the DR curve; log_name names the step in the log lines, log_bezier
// prints the control points.
void build_dr_curve(kvllite_cmn_t* cmn, const kvllite_dr_build_in_t* in, kvllite_dr_build_out_t* out,
                    const char* log_name, bool log_bezier);
