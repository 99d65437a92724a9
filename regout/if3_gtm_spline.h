// GTM spline adaptor of the older family: 18 control points with slopes.
#pragma once

#include <cstdint>

#include "kvl_lite_if3.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

// Word positions of kvllite_gtm_spline_t.
inline constexpr int KVLLITE_SPLINE_VALID = 0;
inline constexpr int KVLLITE_SPLINE_X = 1;    // 18 words
inline constexpr int KVLLITE_SPLINE_Y = 19;   // 18 words
inline constexpr int KVLLITE_SPLINE_SLP = 37; // 18 words
inline constexpr int KVLLITE_SPLINE_POINTS = 18;
static_assert(sizeof(kvllite_gtm_spline_t) == 55 * 4);

// state: two u32, word 0 the slope base. in: CAE output, pipe record;
// out[0]: kvllite_gtm_spline_t.
void adaptor_sipl_init(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                       const kvllite_flow_info_t* flow);
void adaptor_sipl_calc(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out,
                       const kvllite_flow_info_t* flow);
void adaptor_sipl_action_normal(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out);
void adaptor_sipl_action_default(const kvllite_cmn_t* cmn, uint32_t* state, void* const* in, void* const* out);
