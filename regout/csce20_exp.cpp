#include "regout/csce20_exp.h"

void set_div_multiplier(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}
void set_ac2g(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}
int32_t kvllite_csce20_exp_xn(int32_t j) { return j <= 64 ? 4 * j : (j <= 96 ? 8 * j - 256 : 16 * j - 1024); }
