// Steps of the DWG stage's frame computation, reachable by the tests.
#pragma once

#include <cstdint>

#include "global/dwg.h"
#include "global/iltm_curve.h"

// The fixed ILTM axis (linear levels of the 14-bit control points) and the
// multipliers of its intervals.
extern const int32_t kvllite_iltm_axis_x[KVLLITE_ILTM_PT_NUM];
extern const int32_t kvllite_iltm_axis_mult[KVLLITE_ILTM_SEG_NUM];

// The ILTM curve of the frame from the pipe's 24-point LTM axis.
void calc_dwg_iltm(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t ltm_x_axis[KVLLITE_ILTM_PT_NUM]);

// Thresholds from the state's anchor into the state.
void cal_fgt_bgt(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const int32_t* aitm, uint32_t is_bypass_ltm);

// The AITM-off result: thresholds at their limits, identity ILTM y.
void switch_AITM_off(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, kvllite_dwg_out_t* out);

// The per-frame computation (all six inputs present).
void action_normal(kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const kvllite_dwg_in_t* in, kvllite_dwg_out_t* out,
                   const kvllite_flow_info_t* flow);

// The aitm words in use (a zero block when the group is missing).
const int32_t* kvllite_dwg_aitm(const kvllite_cmn_t* cmn);
