#include "regout/virtual_global.h"

void fill_out_gain0(const kvllite_cmn_t*, const kvllite_kvl_fill_in_t*, kvllite_kvl_fill_out_t*,
                    const kvllite_flow_info_t*) {}
void get_virtiual_glb_w_kc(const kvllite_cmn_t*, const kvllite_kvl_fill_in_t*, kvllite_ctrl_gain_t*,
                           const kvllite_flow_info_t*) {}
void get_virtiual_glb(const kvllite_cmn_t*, const kvllite_kvl_fill_in_t*, kvllite_ctrl_gain_t*,
                      const kvllite_flow_info_t*) {}
