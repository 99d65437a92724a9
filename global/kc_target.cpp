#include "global/kc_target.h"

void kvllite_init_kc_target(kvllite_cmn_t*, kvllite_kc_target_slot_t*, const kvllite_kc_target_in_t*,
                            kvllite_kc_target_out_t* const*, const kvllite_flow_info_t*) {}

void kvllite_calc_kc_target(kvllite_cmn_t*, kvllite_kc_target_slot_t*, const kvllite_kc_target_in_t*,
                            kvllite_kc_target_out_t* const*, const kvllite_flow_info_t*) {}

int32_t dr_curve_lookup(const int32_t x[KVLLITE_DR_LUT_POINTS], const int32_t y[KVLLITE_DR_LUT_POINTS], int32_t q) {
  (void)x;
  (void)q;
  return y[0];
}

void build_dr_curve(kvllite_cmn_t*, const kvllite_dr_build_in_t*, kvllite_dr_build_out_t*, const char*, bool) {}
