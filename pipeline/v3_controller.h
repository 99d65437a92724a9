// Operations of the older-family pass controllers and of the statistics-block
// calculation that the older family's entry points call. Until the pass
// pipeline and the statistics-block calculation are in place these do only
// the bookkeeping their callers depend on (controller cleared and bound to
// its common record, flow 4, request number and per-frame configuration).
#pragma once

#include <cstdint>

#include "kvl_lite_if3.h"
#include "pipeline/v3_controller_blocks.h"

struct kvllite_cmn_t;

uint32_t kvllite_init_control_v3(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl);
uint32_t kvllite_init_control_v3_tcy(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl);
uint32_t kvllite_calc_control_v3(kvllite_v3_controller_t* ctrl, kvllite_if3_kvl_in_t* in, kvllite_if3_kvl_out_t* out);
uint32_t kvllite_calc_control_v3_tcy(kvllite_v3_controller_t* ctrl, kvllite_if3_tcy_in_t* in,
                                     kvllite_if3_tcy_out_t* out);

// Bytes of one controller instance's dump records with its stages at a level.
uint32_t kvllite_controller_v3_get_dump_size(uint32_t dump_level);
uint32_t kvllite_controller_v3_tcy_get_dump_size(uint32_t dump_level);

// Statistics-block set-up of a KVLS calc; always 0.
int32_t do_kvls_main(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in, kvllite_if3_kvls_out_t* out);
