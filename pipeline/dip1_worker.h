// The dip1 worker (AITM0): DWG/CG and RAC on the bottom layer. Its CAE and CG
// regions have the dip0 worker's layout, so the dip entry copies the CG
// cross-data block and the DWG result from here into dip0 and dip2.
#pragma once

#include <cstdint>

#include "global/cae.h"
#include "global/dwg.h"
#include "regout/rac_records.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_dump_header_t;

struct kvllite_alg4_dip1_work_t {
  kvllite_cae_state_t cae;  // initialised, kept and dumped; dip1 never runs CAE
  kvllite_cae_dc_t cae_dc;
  kvllite_cg_state_t cg;
  kvllite_rac_state_t rac;  // not dumped
};

// In table slots 1..7 and out table slots 0..2 (dip1 and dip2 alike).
enum kvllite_dip1_alg_in_t : uint32_t {
  KVL_D1AI_UNUSED, KVL_D1AI_AE, KVL_D1AI_COMMON, KVL_D1AI_STAT, KVL_D1AI_PIPE, KVL_D1AI_METERING, KVL_D1AI_CROP,
  KVL_D1AI_DBKEY, KVL_D1AI_NUM
};
enum kvllite_dip1_alg_out_t : uint32_t { KVL_D1AO_CAE, KVL_D1AO_DWG, KVL_D1AO_RAC, KVL_D1AO_NUM };

void kvllite_alg4_dip1_init(kvllite_cmn_t* cmn, kvllite_alg4_dip1_work_t* work, void** in, void** out,
                            kvllite_flow_info_t* flow);
void kvllite_alg4_dip1_calc(kvllite_cmn_t* cmn, kvllite_alg4_dip1_work_t* work, void** in, void** out,
                            kvllite_flow_info_t* flow);
void kvllite_alg4_dip1_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                     kvllite_alg4_dip1_work_t* work, uint32_t frame_len);
uint8_t* kvllite_alg4_dip1_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_alg4_dip1_work_t* work,
                                         uint32_t level, uint32_t dc);
uint32_t kvllite_alg4_dip1_get_dump_size(uint32_t level, uint32_t dc);
