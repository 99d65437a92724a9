#include "pipeline/pass_controllers.h"

// The pass pipeline (flow collection, flow decision, preprocessing, worker,
// postprocessing) fills these bodies; the entry points already call them at
// their places in the sequence of a call.

void kvllite_if4_alg4_dip0_controller_init(kvllite_cmn_t*, kvllite_if4_dip0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip0_controller_calc(kvllite_cmn_t*, kvllite_if4_dip0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip1_controller_init(kvllite_cmn_t*, kvllite_if4_dip1_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip1_controller_calc(kvllite_cmn_t*, kvllite_if4_dip1_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip2_controller_init(kvllite_cmn_t*, kvllite_if4_dip2_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip2_controller_calc(kvllite_cmn_t*, kvllite_if4_dip2_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip3_controller_init(kvllite_cmn_t*, kvllite_if4_dip3_controller_t*, void**, void**) {}
void kvllite_if4_alg4_dip3_controller_calc(kvllite_cmn_t*, kvllite_if4_dip3_controller_t*, void**, void**) {}
void kvllite_if4_alg4_p1_0_controller_init(kvllite_cmn_t*, kvllite_if4_p1_0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_p1_0_controller_calc(kvllite_cmn_t*, kvllite_if4_p1_0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_traw0_controller_init(kvllite_cmn_t*, kvllite_if4_traw0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_traw0_controller_calc(kvllite_cmn_t*, kvllite_if4_traw0_controller_t*, void**, void**) {}
void kvllite_if4_alg4_traw1_controller_init(kvllite_cmn_t*, kvllite_if4_traw1_controller_t*, void**, void**) {}
void kvllite_if4_alg4_traw1_controller_calc(kvllite_cmn_t*, kvllite_if4_traw1_controller_t*, void**, void**) {}
