// Operations of the newer family's pass controllers, as the entry points call
// them: init once after a block is created, calc once per call of the pass.
// Every operation takes (common record, controller block, input pointer table,
// output pointer table); the tables point at item places of the handle.
//
// These are the places where the pass pipeline plugs in. Until it does, each
// operation runs nothing and touches nothing, so every output place and every
// host buffer stays as it was.
#pragma once

#include "pipeline/controller_blocks.h"

struct kvllite_cmn_t;

void kvllite_if4_alg4_dip0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip1_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip1_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip2_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip2_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip3_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip3_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip3_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip3_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_p1_0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_p1_0_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_p1_0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_p1_0_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_traw0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_traw0_controller_t* ctrl, void** in,
                                            void** out);
void kvllite_if4_alg4_traw0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_traw0_controller_t* ctrl, void** in,
                                            void** out);
void kvllite_if4_alg4_traw1_controller_init(kvllite_cmn_t* cmn, kvllite_if4_traw1_controller_t* ctrl, void** in,
                                            void** out);
void kvllite_if4_alg4_traw1_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_traw1_controller_t* ctrl, void** in,
                                            void** out);
