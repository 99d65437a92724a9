// Previous block curves brought into the current frame before the temporal
// filter: resampled over the grid when the KVL window moved (FOV remap), and
// rebuilt per block for the exposure change (EVC).
#pragma once

#include <cstdint>

#include "core/block_curves.h"

struct kvllite_cmn_t;
struct kvllite_prepro_stat_t;
struct kvllite_prepro_crop_t;
struct kvllite_prepro_pipe_t;
struct kvllite_prepro_metering_t;
struct kvllite_local_tuning_view;

// Remaps prev into work and back into prev when the window changed by the
// threshold or more; sets *fov_residual_time only then.
void curve_fov_remap(const kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat, const kvllite_prepro_crop_t* crop,
                     const kvllite_local_tuning_view& tuning, kvllite_bce_blk_curves_t* prev,
                     kvllite_bce_blk_curves_t* work, int32_t* fov_residual_time);
// One destination block of the remap.
void curve_fov_remap_blk(const kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat, const kvllite_prepro_crop_t* crop,
                         const kvllite_bce_blk_curves_t* prev, kvllite_bce_blk_curves_t* work, int32_t r, int32_t c);
// What the exposure compensation of every block shares within a frame: the
// grid, the point count and whether the EVC axis is the identity.
struct kvllite_evc_frame_t {
  kvllite_bce_grid_t g;
  int32_t n;
  const int32_t* E;  // the EVC axis
  bool identity;
};
kvllite_evc_frame_t kvllite_evc_frame_read(const kvllite_prepro_stat_t* stat, const int32_t* evc_x);
// Writes out[y][x]: the previous curve of the block for this frame's exposure.
void get_evc_prev_curve(const kvllite_cmn_t* cmn, const kvllite_prepro_stat_t* stat, const kvllite_prepro_pipe_t* pipe,
                        const kvllite_prepro_metering_t* metering, const int32_t* evc_x,
                        const kvllite_bce_blk_curves_t* prev, kvllite_bce_blk_curves_t* out, int32_t x, int32_t y);
// The same from the frame's shared part read once.
void get_evc_prev_curve_in(const kvllite_cmn_t* cmn, const kvllite_evc_frame_t& frame, const kvllite_prepro_pipe_t* pipe,
                           const kvllite_prepro_metering_t* metering, const kvllite_bce_blk_curves_t* prev,
                           kvllite_bce_blk_curves_t* out, int32_t x, int32_t y);
