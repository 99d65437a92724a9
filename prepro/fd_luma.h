// Face luma steps of the face preprocessor: the AE face luma source, the face
// Y from the faces' colour statistics, the LTM lookup, the luma after the LTM
// curve, the final face luma (optionally from the small luma map) and its
// gamma form.
#pragma once

#include <cstdint>

#include "prepro/fd.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_frame_common_t;
struct kvllite_if4_fd_t;
struct kvllite_if4_ae_t;
struct kvllite_if4_crop_t;
struct kvllite_if4_calc_flow_t;
struct kvllite_if4_stat_t;
struct kvllite_prepro_ae_t;
struct kvllite_prepro_pipe_t;
struct kvllite_prepro_metering_t;

// Everything one face-preprocessor call works on.
struct kvllite_fd_ctx_t {
  const kvllite_cmn_t* cmn;
  const kvllite_if4_fd_t* fd;
  const kvllite_if4_ae_t* ae_item;
  const kvllite_if4_crop_t* crop;
  const kvllite_if4_calc_flow_t* host_flow;
  const kvllite_prepro_ae_t* ae;
  const kvllite_prepro_pipe_t* pipe;
  const kvllite_frame_common_t* fc;
  const kvllite_prepro_metering_t* metering;
  const kvllite_if4_stat_t* stat;
  const kvllite_flow_info_t* flow;
  kvllite_prepro_fd_state_t* st;
  kvllite_prepro_fd_t* rec;
  int32_t kvl_width;
  int32_t kvl_height;
};

void fd_ae_face_luma(const kvllite_fd_ctx_t* c);
void check_ltm_curve(const kvllite_fd_ctx_t* c);
void fdv_after_ltm(const kvllite_fd_ctx_t* c);
void decide_fd_v(const kvllite_fd_ctx_t* c);
void fdy_preprocess(const kvllite_fd_ctx_t* c);

// The linear value x through the LTM lookup with the lookup's segment ends
// taken back to linear.
int32_t fd_ltm_curve_lookup(const kvllite_prepro_fd_state_t* st, int32_t x);

// Small-map box of a box {left, right, top, bottom} in KVL-image pixels, in
// the unsigned 32-bit arithmetic of the map registers (0 for a zero image
// size).
kvllite_fd_slm_box_t kvllite_fd_slm_box(int32_t left, int32_t right, int32_t top, int32_t bottom, int32_t kvl_width,
                                        int32_t kvl_height, uint32_t slm_wd, uint32_t slm_ht);

// Rounded mean of the map samples in the box (inclusive ends), only samples
// inside the map; count gets the number of samples read. 0 when none.
int32_t kvllite_fd_slm_mean(const uint16_t* map, uint32_t slm_wd, uint32_t slm_ht, const kvllite_fd_slm_box_t& box,
                            uint64_t* sum, uint32_t* count);
