// Exif record of the older family.
#pragma once

#include <cstdint>

#include "kvl_lite_if3.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

static_assert(sizeof(kvllite_if3_exif_t) == 155 * 4);

// state: two u32. in: AE (not read), metering, pipe, crop segment, KC target,
// CAE, local normal, local statistics, gain record or null; out[0]: the record.
void adaptor_exif_init(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                       const kvllite_flow_info_t* flow);
void adaptor_exif_calc(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                       const kvllite_flow_info_t* flow);
void adaptor_exif_action(const kvllite_cmn_t* cmn, void* const* in, uint32_t* exif, const kvllite_flow_info_t* flow);
