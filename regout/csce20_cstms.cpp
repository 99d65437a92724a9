#include "regout/csce20_cstms.h"

const int32_t kvllite_csce20_r24[24] = {0,    256,  512,  768,   1024,  1280,  1536,  1792,
                                        2048, 2560, 3072, 4096,  5120,  6144,  7168,  8192,
                                        9216, 10240, 11264, 12288, 13312, 14336, 15360, 16384};
const int32_t kvllite_csce20_q33[33] = {0,     256,   512,   768,   1024,  1280,  1536,  1792,  2048,
                                        2560,  3072,  4096,  5120,  6144,  7168,  8192,  9216,  10240,
                                        11264, 12288, 13312, 14336, 15360, 15473, 15586, 15699, 15812,
                                        15925, 16038, 16151, 16264, 16377, 16384};

void csce20_set_cstms_info(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}
void print_general_debug(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}
void set_domain_trans_curve_register(const kvllite_cmn_t*, kvllite_csce20_state_t*, const kvllite_csce20_in_t*, kvllite_csce20_out_t*, const kvllite_flow_info_t*) {}
int32_t kvllite_csce20_log_scale(int32_t, int32_t, int32_t) { return 0; }
int32_t kvllite_csce20_srgb10(int32_t) { return 0; }
