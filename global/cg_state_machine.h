// CG state machine: follows the CG target with a smoothed anchor, stable
// scenes compensated for exposure, changes moved over a number of frames, and
// the cross data handed to the next frame, pass and camera.
#pragma once

#include <cstdint>

#include "global/cg_cam_evdiff.h"
#include "global/dwg.h"

// Frame values the state machine reads besides the CG state.
struct kvllite_cg_sm_in_t {
  uint32_t db_action;
  uint32_t db_fps;
  int32_t pipe_word236;      // pipe word no preprocessor writes; non-zero pins the anchor
  int32_t anchor_mid_linear;  // logged
  float sat_cam_ev_diff;      // exposure record's camera-switch EV ratio
  int32_t user_ratio_x100;    // crop record's user zoom ratio
  double zoom[4];             // sensor, p1, p2, total (logged)
  kvllite_cg_roi_in_t roi;    // overlap method inputs
};

// Frame rate of the database key's fps code.
int32_t cg_fps(uint32_t db_action, uint32_t db_fps);
int32_t get_adative_step(const kvllite_cmn_t* cmn, const int32_t* aitm, int32_t fps);
int32_t get_adative_step_SAT(const kvllite_cmn_t* cmn, const int32_t* aitm, int32_t fps);
void cal_step_constraint(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm);
void first_frame(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st);
void state_machine(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm, int32_t fps);
void cal_step_factor(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm, int32_t fps, int32_t q);
void anchor_smoothness(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm);
void reset_CG_step(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm);
void set_cross_data(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const kvllite_flow_info_t* flow,
                    const kvllite_cg_sm_in_t& in);
void CG_anchor_postprocess(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm,
                           int32_t user_ratio_x100);

// The whole step: first-frame or state-machine branch, smoothing, cross data.
void cg_state_machine_run(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm,
                          const kvllite_flow_info_t* flow, const kvllite_cg_sm_in_t& in);
