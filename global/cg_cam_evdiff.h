// Camera-switch brightness ratio of the CG anchor and the small-map
// histogram of a rectangle.
#pragma once

#include <cstdint>

#include "global/dwg.h"

// Adds to hist (1024 floats, cleared by the caller) the levels of the map
// cells under the rectangle a0..a1 (first axis) x b0..b1 (second axis). The
// map has n cells along the first axis (its width) and m along the second
// (its height), is stored row-major (rows of n samples) and spans e1 x e2
// image pixels.
void hist_accumulate(const kvllite_cmn_t* cmn, const uint16_t* map, int32_t n, int32_t m, int32_t e1, int32_t e2,
                     int32_t a0, int32_t a1, int32_t b0, int32_t b1, float* hist);

// Count-weighted mean of the levels of a 1024-bin histogram (bin k at 4k)
// through a 24-point ILTM curve; 0 for an empty histogram.
float cg_hist_iltm_mean(const float* hist, const int32_t* iltm_x, const int32_t* iltm_y);

// Histogram method: cam_cam_evdiff from the two cameras' whole histograms.
void calc_cam_cam_evdiff(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st);

// One field-of-view alignment window of the pipe record.
struct kvllite_cg_fov_win_t {
  int32_t left, right, bottom, top, full_width, full_height;
};
// What the overlap method reads of the current camera's records.
struct kvllite_cg_roi_in_t {
  kvllite_cg_fov_win_t master;  // in the previous camera's image
  kvllite_cg_fov_win_t slave;   // in the current camera's image
  int32_t kvl_x0, kvl_y0, kvl_w, kvl_h;  // current camera's KVL window, 1/4096
  const uint16_t* map;  // current camera's small map
  uint32_t map_wd, map_ht;
};
// Overlap method: cam_cam_evdiff and is_to_wide.
void cal_cam_roi_evdiff(const kvllite_cmn_t* cmn, kvllite_cg_state_t* st, const kvllite_cg_roi_in_t& in);

// The previous camera's small map lives in that camera's handle. Its pointer
// in the cross data may only be read under the camera-switch lock, while
// that camera's slot is live and its statistics record still holds the same
// map and size; the camera-switch service registers an accessor that checks
// this and runs visit on the map under the lock, returning 1, or returns 0
// (the map then counts as missing). Without an accessor the map is missing,
// so a pointer restored from a dump is never dereferenced.
typedef void (*kvllite_cg_map_visit_fn)(const uint16_t* map, uint32_t wd, uint32_t ht, void* ctx);
typedef int32_t (*kvllite_cg_sync_map_access_fn)(const kvllite_cmn_t* cmn, const kvllite_cg_cross_data_t* cross,
                                                 kvllite_cg_map_visit_fn visit, void* ctx);
void kvllite_cg_set_sync_map_access(kvllite_cg_sync_map_access_fn fn);
