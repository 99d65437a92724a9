#include "regout/rac_fw.h"

void kvllite_init_fwrac(const kvllite_cmn_t*, kvllite_rac_state_t*, const kvllite_rac_in_t*, kvllite_rac_out_t*,
                        const kvllite_flow_info_t*) {}

void kvllite_calc_fwrac(const kvllite_cmn_t*, kvllite_rac_state_t*, const kvllite_rac_in_t*, kvllite_rac_out_t*,
                        const kvllite_flow_info_t*) {}

void kvllite_rac_kernels(int32_t, int32_t, double, double, int32_t k9[KVLLITE_RAC_K9_TAPS],
                         int32_t k17[KVLLITE_RAC_K17_TAPS]) {
  for (int i = 0; i < KVLLITE_RAC_K9_TAPS; ++i) k9[i] = 0;
  for (int i = 0; i < KVLLITE_RAC_K17_TAPS; ++i) k17[i] = 0;
}
