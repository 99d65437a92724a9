// Exif record of the newer family (calcdip output item 18).
#pragma once

#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

// in: 14 slots (normal FG, normal BG, face curves FG, DWG result, metering,
// pipe, KC target, face, crop, DB item, GAIN, CAE, hardware KC curve and gains
// or null, CSCE20 target or null); out[0]: kvllite_if4_exif_t. state: not read.
void kvllite_if4_exif_calc(const kvllite_cmn_t* cmn, void* state, void* const* in, void* const* out,
                           const kvllite_flow_info_t* flow);
