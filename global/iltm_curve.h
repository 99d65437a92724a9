// The frame's 24-point ILTM curve, read both ways: the DWG stage takes its
// thresholds to the linear domain through it, the CG measurement its band
// levels.
#pragma once

#include <cstdint>

#include "global/dwg.h"

// Value of the 24-point curve (xs, ys) at v; the end values outside it.
int32_t lut24_interp(const int32_t* xs, const int32_t* ys, int32_t v);
