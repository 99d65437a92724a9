#include "regout/csce20_luma_mod.h"

int32_t kvllite_csce20_inv_lookup(const int32_t*, const int32_t*, int32_t, int32_t) { return 0; }
void kvllite_csce20_recip_itv(const int32_t*, int32_t, int32_t, int32_t, int32_t*) {}
void set_PACNACMOD_xaxis(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}
void set_AI_Face_Mod(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}
void set_luma_act(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}
