// The dip2 worker (AICE0): CAE and the CSCE20 target on the smaller layers,
// on the harrier chip only. Its CSCE20 state region is copied whole into
// dip0 at scale index 1.
#pragma once

#include <cstdint>

#include "global/cae.h"
#include "global/dwg.h"
#include "regout/csce20_target.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_dump_header_t;

struct kvllite_alg4_dip2_work_t {
  kvllite_cae_state_t cae;
  kvllite_cae_dc_t cae_dc;
  kvllite_cg_state_t cg;
  kvllite_csce20_state_t csce20;  // not dumped
};

enum kvllite_dip2_alg_in_t : uint32_t {
  KVL_D2AI_UNUSED, KVL_D2AI_AE, KVL_D2AI_COMMON, KVL_D2AI_STAT, KVL_D2AI_PIPE, KVL_D2AI_METERING, KVL_D2AI_CROP,
  KVL_D2AI_AISEG, KVL_D2AI_NUM
};
enum kvllite_dip2_alg_out_t : uint32_t { KVL_D2AO_CAE, KVL_D2AO_DWG, KVL_D2AO_CSCE20, KVL_D2AO_NUM };

void kvllite_alg4_dip2_init(kvllite_cmn_t* cmn, kvllite_alg4_dip2_work_t* work, void** in, void** out,
                            kvllite_flow_info_t* flow);
void kvllite_alg4_dip2_calc(kvllite_cmn_t* cmn, kvllite_alg4_dip2_work_t* work, void** in, void** out,
                            kvllite_flow_info_t* flow);
void kvllite_alg4_dip2_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                     kvllite_alg4_dip2_work_t* work, uint32_t frame_len);
uint8_t* kvllite_alg4_dip2_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_alg4_dip2_work_t* work,
                                         uint32_t level, uint32_t dc);
uint32_t kvllite_alg4_dip2_get_dump_size(uint32_t level, uint32_t dc);
