// Older-family pass controllers (KVL and TCY): flow collection and decision,
// then the preprocessing chain, the one-layer worker and the KVL or TCY
// postprocessing, with the stage protocol's dump operations (index per copy).
// Also the statistics-block calculation that the KVLS calc calls.
#pragma once

#include <cstdint>

#include "kvl_lite_if3.h"
#include "pipeline/v3_controller_blocks.h"

struct kvllite_cmn_t;
struct kvllite_dump_header_t;

uint32_t kvllite_init_control_v3(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl);
uint32_t kvllite_init_control_v3_tcy(kvllite_cmn_t* cmn, kvllite_v3_controller_t* ctrl);
uint32_t kvllite_calc_control_v3(kvllite_v3_controller_t* ctrl, kvllite_if3_kvl_in_t* in, kvllite_if3_kvl_out_t* out);
uint32_t kvllite_calc_control_v3_tcy(kvllite_v3_controller_t* ctrl, kvllite_if3_tcy_in_t* in,
                                     kvllite_if3_tcy_out_t* out);

// Rewrite the algorithm and postprocessing input tables as init does.
void kvllite_controller_v3_link(kvllite_v3_controller_t* ctrl);
void kvllite_controller_v3_tcy_link(kvllite_v3_controller_t* ctrl);

// Records of one controller copy with its stages, index_tag = index.
uint8_t* kvllite_controller_v3_set_dump_data(uint8_t* pos, const uint8_t* end, kvllite_v3_controller_t* ctrl,
                                             uint32_t dump_level, uint32_t index);
uint8_t* kvllite_controller_v3_tcy_set_dump_data(uint8_t* pos, const uint8_t* end, kvllite_v3_controller_t* ctrl,
                                                 uint32_t dump_level, uint32_t index);
void kvllite_controller_v3_get_dump_data(void* context, const uint8_t* frame, const kvllite_dump_header_t* header,
                                         kvllite_v3_controller_t* ctrl, uint32_t index, uint32_t frame_len);
void kvllite_controller_v3_tcy_get_dump_data(void* context, const uint8_t* frame, const kvllite_dump_header_t* header,
                                             kvllite_v3_controller_t* ctrl, uint32_t index, uint32_t frame_len);
// Bytes of one controller instance's dump records with its stages at a level.
uint32_t kvllite_controller_v3_get_dump_size(uint32_t dump_level);
uint32_t kvllite_controller_v3_tcy_get_dump_size(uint32_t dump_level);

inline constexpr uint32_t KVLLITE_V3_CTRL_DUMP_FULL = 136912u;

// Statistics-block set-up of a KVLS calc; always 0.
int32_t do_kvls_main(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in, kvllite_if3_kvls_out_t* out);
