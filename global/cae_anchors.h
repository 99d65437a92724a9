// Anchors of the CAE curves: the pipe's LTM anchors per layer with the
// optional own-AE rebuild and shift, and the gamma anchors of a
// customization block.
#pragma once

#include <cstdint>

#include "global/cae.h"

// anchorX[0..4] and anchorY[0..4] of the state for layer index (0 fg, 1 bg).
void set_anchorX_anchorY(const kvllite_cmn_t* cmn, kvllite_cae_state_t* st, const kvllite_prepro_pipe_t* pipe,
                         int32_t index);

// The block's linear anchors to gamma anchors, with the optional slope
// restraint; the block holds gamma anchors afterwards.
void anchor_process(const kvllite_cmn_t* cmn, const kvllite_prepro_pipe_t* pipe, kvllite_cae_cust_t* cust);
