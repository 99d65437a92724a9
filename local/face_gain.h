// Second half of the face stage's frame analysis: the face gain, the base
// contrast and positive-contrast strength it selects, the face cascade curve,
// the strength tables on the curve axis and the face luma that centres the
// face curve (backlight offset and temporal smoothing).
#pragma once

#include <cstdint>

#include "local/face_weights.h"

void liteKVL_calc_face_gain(kvllite_face_ctx_t& c);
// Base beta and PAC (both versions; other versions keep the earlier values).
void get_face_base_beta(kvllite_face_ctx_t& c);
void liteKVL_face_cascade_glb_fallback(kvllite_face_ctx_t& c);
void liteKVL_init_dark_bright_lut(kvllite_face_ctx_t& c);
void fdy_smooth(kvllite_face_ctx_t& c);
// Steps 9..15 of the frame analysis.
void face_per_frame_init_gain(kvllite_face_ctx_t& c);
