#include "regout/kvl_kestrel.h"

void kvllite_if4_kvl_calc_kestrel(const kvllite_cmn_t*, kvllite_kvl_fill_state_t*, const kvllite_kvl_fill_in_t*,
                                  kvllite_kvl_fill_out_t*, const kvllite_flow_info_t*) {}
void kvllite_calc_kc_curve_isp8(const kvllite_cmn_t*, const kvllite_kc_tpf_out_t*, int32_t*) {}
void kvllite_fuse_kc_bce_isp8(const kvllite_cmn_t*, const int32_t*, const int32_t*, int32_t*) {}
