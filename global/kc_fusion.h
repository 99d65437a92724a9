// KC fusion: places the filtered KC curve as the hardware KC curve, as
// per-knot Q10 gains multiplied into a layer's block curves, or split
// between the two (highlight share in hardware, shadow share in the blocks).
#pragma once

#include <cstddef>
#include <cstdint>

#include "global/kc_tpf.h"

struct kvllite_bce_blk_curves_t;

inline constexpr int32_t KVLLITE_KC_GAIN_KNOTS_MAX = 33;

// Hardware KC curve and the per-knot gains; one record shared by both layers.
struct kvllite_hwkc_t {
  uint32_t hw_kc[KVLLITE_KC_POINTS];
  int32_t kc_gain[KVLLITE_KC_GAIN_KNOTS_MAX];  // entries 0..n-1 written
};
static_assert(sizeof(kvllite_hwkc_t) == 648);
static_assert(offsetof(kvllite_hwkc_t, kc_gain) == 129 * 4);

// Input block: the layer's block curves after the local temporal filter, and
// the filtered KC curve.
struct kvllite_kcfus_in_t {
  const kvllite_bce_blk_curves_t* tpf_curves;
  const kvllite_kc_tpf_out_t* kc_tpf;
};
static_assert(sizeof(kvllite_kcfus_in_t) == 2 * sizeof(void*));

// Output block: the layer's fused block curves and the shared HW KC record.
struct kvllite_kcfus_out_t {
  kvllite_bce_blk_curves_t* fused_curves;
  kvllite_hwkc_t* hwkc;
};
static_assert(sizeof(kvllite_kcfus_out_t) == 2 * sizeof(void*));

// The state argument is not used (the stage keeps no state).
void kvllite_init_kcfus(kvllite_cmn_t* cmn, void* state, const kvllite_kcfus_in_t* in, const kvllite_kcfus_out_t* out,
                        const kvllite_flow_info_t* flow);
void kvllite_calc_kcfus(kvllite_cmn_t* cmn, void* state, const kvllite_kcfus_in_t* in, const kvllite_kcfus_out_t* out,
                        const kvllite_flow_info_t* flow);
