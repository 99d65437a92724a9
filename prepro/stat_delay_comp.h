// Statistics-delay compensation of the older family: the block luma and the
// block histograms of statistics one or two frames older than the exposure
// result are re-expressed at the current exposure, through the LTM curves of
// both frames when they are known.
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_prepro_stat_t;
struct kvllite_prepro_ae_t;
struct kvllite_prepro_pipe_t;
struct kvllite_frame_common_t;

// The 24 output levels at which an LTM curve is sampled (last point 4096);
// the same values as the EV-compensation axis of the metering.
inline constexpr int32_t KVLLITE_LTM_LEVEL_GRID[24] = {0,    64,   128,  192,  256,  320,  384,  448,
                                                       512,  640,  768,  1024, 1280, 1536, 1792, 2048,
                                                       2304, 2560, 2816, 3072, 3328, 3584, 3840, 4096};
inline constexpr const int32_t (&KVLLITE_EVC_X_AXIS)[24] = KVLLITE_LTM_LEVEL_GRID;

// y of the 24-point polyline at x: the end values outside, interp_int inside.
int32_t curve24_lookup(const int32_t xs[24], const int32_t ys[24], int32_t x);

void comp_stat_delay(const kvllite_cmn_t* cmn, const kvllite_frame_common_t* fc, const kvllite_prepro_ae_t* ae,
                     const kvllite_prepro_pipe_t* pipe, kvllite_prepro_stat_t* stat);
