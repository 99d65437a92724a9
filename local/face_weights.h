// First half of the face stage's frame analysis: grid and DWG anchors, the
// backlight index of the face against its background, the per-block face
// weights with their post-processing, and the temporal smoothing of the
// weights.
#pragma once

#include <cstdint>

#include "core/block_curves.h"
#include "core/tuning_views.h"
#include "local/local_face.h"
#include "local/local_tuning.h"

struct kvllite_prepro_fd_t;

// Everything the face stage's steps share for one layer.
struct kvllite_face_ctx_t {
  kvllite_cmn_t* cmn;
  kvllite_local_face_state_t* st;
  kvllite_local_face_out_t* out;
  const kvllite_local_face_in_t* in;
  const uint32_t* flow;
  kvllite_bce_grid_t g;
  kvllite_local_tuning_view t;
  const int32_t* fw;      // face tuning words
  const kvllite_prepro_fd_t* fd;
  const int32_t* ls;      // local statistics words
  bool bg;
  int32_t is_bce_bg;

  int32_t rsv(int32_t n, int32_t k) const { return bceint_rsv(cmn, n, k); }
};

kvllite_face_ctx_t kvllite_face_ctx(kvllite_cmn_t* cmn, kvllite_local_face_state_t* st, kvllite_local_face_out_t* out,
                                    const kvllite_local_face_in_t* in, const kvllite_flow_info_t* flow);

// Steps 1..8 of the frame analysis.
void face_per_frame_init_weights(kvllite_face_ctx_t& c);
// The face-count tracking of smoothing mode 3.
void ae_facev_num_state_calc(kvllite_face_ctx_t& c);
// Temporal smoothing of the weight map (modes 2 and 3).
void ratio_smooth_calc(kvllite_face_ctx_t& c);
// The blend weight of block b before the post-processing.
int32_t get_face_blend_weight(const kvllite_face_ctx_t& c, int32_t b);
void liteKVL_face_curve_weight(kvllite_face_ctx_t& c);
// The face curve from the frame's face parameters (after both halves of the
// frame analysis).
void generate_local_curve_liteKVL_contrast_prior_face(kvllite_face_ctx_t& c);
