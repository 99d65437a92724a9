// Knot tables of the hardware-related words of the common record: the
// tone-curve sampling that the statistics and curve blocks of the platform
// expect.
#pragma once

struct kvllite_cmn_t;

// Fills m_hw_related from m_hw_platform: 33 knots on platform 800, 17 knots
// elsewhere (the knots past the 17th are then left as they are).
void kvllite_init_hw_related(kvllite_cmn_t* cmn);
