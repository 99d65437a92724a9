#include "regout/ctrl_gain.h"

bool kvllite_kc_switch_on(const kvllite_cmn_t*) { return false; }
void kvllite_set_output_kc_log_as(const kvllite_cmn_t*, const kvllite_kc_tpf_out_t*, int32_t*, const char*) {}
void set_output_kc_log(const kvllite_cmn_t*, const kvllite_kc_tpf_out_t*, int32_t*) {}
void kvllite_output_curve(const int32_t*, const int32_t*, int32_t*) {}
void kvllite_ctrl_gain_head(uint32_t*, const kvllite_prepro_stat_t*) {}
void ctrl_get_gain(const kvllite_cmn_t*, const int32_t*, const kvllite_prepro_stat_t*, const kvllite_cae_out_t*,
                   uint32_t*) {}
