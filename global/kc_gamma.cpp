#include "global/kc_gamma.h"

void kc_target_gamma(kvllite_cmn_t*, kvllite_kc_target_slot_t*, const kvllite_kc_target_in_t*,
                     kvllite_kc_target_out_t*, const kvllite_flow_info_t*) {}

void kc_target_correction_lut(kvllite_cmn_t*, const kvllite_kc_target_in_t*, kvllite_kc_target_out_t*) {}

void kc_gamma_encode(kvllite_cmn_t*, const int32_t*, const int32_t*, int32_t*) {}
