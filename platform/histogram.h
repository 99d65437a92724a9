// Statistics helpers of the tone modules: cumulative histograms, the mean
// code between two cumulative levels, bin classification, and the coverage
// of a region of interest on the block grid. Pure functions on caller-owned
// arrays.
#pragma once

#include <cstdint>

#include "platform/fixed_point.h"

// Cumulative histogram of n bins scaled so that the last entry is scale
// (rounding half away from zero); an empty histogram gives all 0.
void hist_cdf_normalized(const uint32_t* hist, int32_t* out, int32_t n, int32_t scale);

// Cumulative 129-bin histogram in per mille, rounded half up; *total is the
// count, but 1 for an empty histogram (whose levels are then all 0).
void hist_cdf_permille_129(const uint32_t hist[KVLLITE_HIST_BINS], int32_t out[KVLLITE_HIST_BINS], uint32_t* total);

// Mean code (bin k at 32 k) of the histogram between two cumulative per-mille
// levels, with interpolated samples at both boundaries; the lower boundary's
// code when no count lies between them.
uint32_t hist_mean_in_cdf_range(const uint32_t hist[KVLLITE_HIST_BINS], const int32_t cdf[KVLLITE_HIST_BINS],
                                uint32_t level_a, uint32_t level_b);

// out[i] = the bin of values[i] among the m thresholds: j - 1 for the first
// j >= 1 with values[i] < thresholds[j], else m - 1. thresholds[0] is never
// compared.
void find_bin_index_array(const int32_t* values, int32_t n, const int32_t* thresholds, int32_t m, int32_t* out);

// Adds to each block of the 12 x 9 map the fraction of it that the ROI covers,
// on a grid_w x grid_h block grid over the frame. The caller clears the map.
void roi_to_block_weight_map(float map[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX], int32_t grid_w, int32_t grid_h,
                             int32_t frame_x0, int32_t frame_x1, int32_t frame_y0, int32_t frame_y1, int32_t roi_x0,
                             int32_t roi_x1, int32_t roi_y0, int32_t roi_y1);
