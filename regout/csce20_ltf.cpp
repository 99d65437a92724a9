#include "regout/csce20_ltf.h"

void set_ltf_regs(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}
