// Face map steps of the face preprocessor: the small-face factor, the face
// area enlargement, the per-block face coverage with its 3 x 3 mean and its
// per-frame limit, and the distance of each block to the nearest face.
#pragma once

#include <cstdint>

#include "prepro/fd_luma.h"

void get_small_face_ratio(const kvllite_fd_ctx_t* c);
void enlarge_face_blk(const kvllite_fd_ctx_t* c);
void get_is_face_blk_ratio(const kvllite_fd_ctx_t* c);
void get_face_dist_map(const kvllite_fd_ctx_t* c);

// Steps 1 to 9 of the face maps in their order.
void kvllite_fd_maps(const kvllite_fd_ctx_t* c);

// Margins {left, top, right, bottom} of the rotation-dependent enlargement
// for a face of fw x fh on a bw x bh block grid.
void kvllite_fd_rotation_margins(int32_t rip, int32_t fw, int32_t fh, int32_t bw, int32_t bh, int32_t out[4]);
