// Records the SPF stage and its core filter share: the input block of nine
// pointers and the work memory of one layer, whose layout is a dump format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/block_curves.h"
#include "local/local_face.h"
#include "local/local_normal.h"
#include "local/spf_helper.h"

// Input block, in the workers' slot order; fd and face_out may be null, crop
// is always given.
struct kvllite_local_spf_in_t {
  kvllite_prepro_metering_t* metering;
  kvllite_prepro_stat_t* stat;
  kvllite_prepro_fd_t* fd;
  kvllite_local_normal_out_t* normal_out;
  kvllite_bce_blk_curves_t* blend_out;
  kvllite_cae_out_t* cae;
  kvllite_aitone_out_t* aitone;
  kvllite_local_face_out_t* face_out;
  kvllite_prepro_crop_t* crop;
};
static_assert(sizeof(kvllite_local_spf_in_t) == 9 * sizeof(void*));

inline constexpr int32_t KVLLITE_SPF_COORDS = 10;

// Work memory of one layer, dumped whole (tag 95, 146,368 bytes). Restored
// pointers are never followed: the helper's init and the registrations of
// every call rewrite them first.
struct kvllite_local_spf_state_t {
  kvllite_spf_helper_t helper;
  kvllite_spf_coord_t coord[KVLLITE_SPF_COORDS];
  kvllite_bce_blk_curves_t spf_cdf;
  kvllite_bce_blk_curves_t spf_result;
  kvllite_bce_blk_curves_t spf_center_wt;
  kvllite_bce_blk_curves_t spf_nei_wt;
  kvllite_bce_blk_map_t reserved_59536[2];
  kvllite_bce_blk_curves_t reserved_60400[2];
  kvllite_bce_blk_curves_t presum_curve;
  kvllite_bce_blk_curves_t presum_weight;
  kvllite_bce_blk_curves_t reserved_117424[2];
  float p2_fov_wt[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];
};
static_assert(sizeof(kvllite_local_spf_state_t) == 146368);
static_assert(offsetof(kvllite_local_spf_state_t, coord) == 2112);
static_assert(offsetof(kvllite_local_spf_state_t, spf_cdf) == 2512);
static_assert(offsetof(kvllite_local_spf_state_t, spf_result) == 16768);
static_assert(offsetof(kvllite_local_spf_state_t, spf_center_wt) == 31024);
static_assert(offsetof(kvllite_local_spf_state_t, spf_nei_wt) == 45280);
static_assert(offsetof(kvllite_local_spf_state_t, reserved_59536) == 59536);
static_assert(offsetof(kvllite_local_spf_state_t, reserved_60400) == 60400);
static_assert(offsetof(kvllite_local_spf_state_t, presum_curve) == 88912);
static_assert(offsetof(kvllite_local_spf_state_t, presum_weight) == 103168);
static_assert(offsetof(kvllite_local_spf_state_t, reserved_117424) == 117424);
static_assert(offsetof(kvllite_local_spf_state_t, p2_fov_wt) == 145936);

// The dc block behind the state in the worker memory (tag 83); unused.
struct kvllite_local_spf_dc_t {
  uint32_t reserved;
};
static_assert(sizeof(kvllite_local_spf_dc_t) == 4);
