// Per-frame work of the older family's calc calls after their argument
// checks: tuning translation into the set of the frame's raw type, the work
// of the kind, the test-log section and the dump section.
#pragma once

#include <cstdint>

#include "frame/if3_blocks.h"
#include "kvl_lite_if3.h"

uint32_t kvllite_if3_do_calc_kvls(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in,
                                  kvllite_if3_kvls_out_t* out);
uint32_t kvllite_if3_do_calc_kvl(kvllite_if3_kvl_data_t* data, kvllite_if3_kvl_in_t* in, kvllite_if3_kvl_out_t* out);
uint32_t kvllite_if3_do_calc_tcy(kvllite_if3_tcy_data_t* data, kvllite_if3_tcy_in_t* in, kvllite_if3_tcy_out_t* out);

// Test-log section of a KVL or TCY calc (automated-test lines with the
// brightness estimate), run on the controller of the frame.
void kvllite_if3_plu(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl, const kvllite_if3_kvl_in_t* in);
void kvllite_if3_plu_tcy(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl, const kvllite_if3_tcy_in_t* in);

// Dump section: one frame of the calc's inputs, outputs and both
// controllers when the flow words ask for it; the output's descriptor shows
// the block's buffer then, and is empty otherwise.
void kvllite_if3_dump_frame_kvl(kvllite_if3_kvl_data_t* data, const kvllite_if3_kvl_in_t* in,
                                kvllite_if3_kvl_out_t* out);
void kvllite_if3_dump_frame_tcy(kvllite_if3_tcy_data_t* data, const kvllite_if3_tcy_in_t* in,
                                kvllite_if3_tcy_out_t* out);
