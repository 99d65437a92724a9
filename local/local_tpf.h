// Temporal filter of the block curves: previous curves brought into the
// current field of view and exposure, then moved toward the SPF target by a
// per-block residual time (TPF2.0) or by the metering's TPF speed (TPF1.0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/block_curves.h"
#include "local/local_normal.h"

// Input block, in the workers' slot order.
struct kvllite_local_tpf_in_t {
  kvllite_prepro_stat_t* stat;
  kvllite_prepro_crop_t* crop;
  kvllite_prepro_pipe_t* pipe;
  kvllite_prepro_metering_t* metering;
  kvllite_cae_out_t* cae;
  kvllite_local_normal_out_t* normal_out;  // not read
  kvllite_bce_blk_curves_t* spf_out;       // the target
  kvllite_local_stat_t* local_stat;
};
static_assert(sizeof(kvllite_local_tpf_in_t) == 8 * sizeof(void*));

// State of one layer: fields up to glb_curve_pre are the main dump record
// (tag 100), the rest from curve_result on the dc record (tag 88), which the
// camera-switch copies take over whole.
struct kvllite_local_tpf_state_t {
  int32_t bce_curve_evc_x[KVLLITE_BCE_PTS_MAX];
  int32_t evc_knee_idx;
  kvllite_bce_blk_curves_t curve_smooth_pre_evc;
  kvllite_bce_blk_map_t lock_map;
  kvllite_bce_blk_curves_t curve_pre_result;
  kvllite_bce_blk_map_t mse_pre;
  int32_t glb_curve_pre[KVLLITE_BCE_PTS_MAX];
  // dc part
  kvllite_bce_blk_curves_t curve_result;
  kvllite_bce_blk_map_t mse;
  kvllite_bce_blk_map_t residual_time;
  int32_t fov_residual_time;
  int32_t glb_curve[KVLLITE_BCE_PTS_MAX];
  kvllite_bce_blk_curves_t curve_result_pure_local;
};
inline constexpr std::size_t KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES = 29644;
inline constexpr std::size_t KVLLITE_LOCAL_TPF_STATE_DC_BYTES = 29512;
static_assert(sizeof(kvllite_local_tpf_state_t) ==
              KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES + KVLLITE_LOCAL_TPF_STATE_DC_BYTES);
static_assert(offsetof(kvllite_local_tpf_state_t, evc_knee_idx) == 132);
static_assert(offsetof(kvllite_local_tpf_state_t, curve_smooth_pre_evc) == 136);
static_assert(offsetof(kvllite_local_tpf_state_t, lock_map) == 14392);
static_assert(offsetof(kvllite_local_tpf_state_t, curve_pre_result) == 14824);
static_assert(offsetof(kvllite_local_tpf_state_t, mse_pre) == 29080);
static_assert(offsetof(kvllite_local_tpf_state_t, glb_curve_pre) == 29512);
static_assert(offsetof(kvllite_local_tpf_state_t, curve_result) == KVLLITE_LOCAL_TPF_STATE_MAIN_BYTES);
static_assert(offsetof(kvllite_local_tpf_state_t, mse) == 29644 + 14256);
static_assert(offsetof(kvllite_local_tpf_state_t, residual_time) == 29644 + 14688);
static_assert(offsetof(kvllite_local_tpf_state_t, fov_residual_time) == 29644 + 15120);
static_assert(offsetof(kvllite_local_tpf_state_t, glb_curve) == 29644 + 15124);
static_assert(offsetof(kvllite_local_tpf_state_t, curve_result_pure_local) == 29644 + 15256);

void local_tpf_action_normal(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* state, const kvllite_local_tpf_in_t* in,
                             kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow);
// TPF2.0: per-block residual times.
void bce_temporal_smooth_v2(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* state, const kvllite_local_tpf_in_t* in,
                            const kvllite_flow_info_t* flow);
void cal_residual_time(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* state, const kvllite_flow_info_t* flow);
// TPF1.0: the metering's TPF speed, with lock mode.
void bce_temporal_smooth(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* state, const kvllite_local_tpf_in_t* in,
                         const kvllite_flow_info_t* flow);

void kvllite_init_local_tpf(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* state, const kvllite_local_tpf_in_t* in,
                            kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow);
void kvllite_calc_local_tpf(kvllite_cmn_t* cmn, kvllite_local_tpf_state_t* state, const kvllite_local_tpf_in_t* in,
                            kvllite_bce_blk_curves_t* const* out, const kvllite_flow_info_t* flow);
