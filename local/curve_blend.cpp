#include "local/curve_blend.h"

void kvllite_init_curve_blend(kvllite_cmn_t*, kvllite_curve_blend_state_t*, const kvllite_curve_blend_in_t*, kvllite_bce_blk_curves_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_curve_blend(kvllite_cmn_t*, kvllite_curve_blend_state_t*, const kvllite_curve_blend_in_t*, kvllite_bce_blk_curves_t* const*, const kvllite_flow_info_t*) {}

void copy_bce_block_curves(const kvllite_prepro_stat_t*, const kvllite_local_normal_out_t*,
                           kvllite_bce_blk_curves_t*) {}
