// The dip3 worker: one work memory for the AITM1 half (DWG/CG, RAC, CAE) and
// the KVL1 half (KC, the two layers of block curves, CSCE10), chosen per call
// by the register buffers and the layer. The dip0 layout with the RAC state
// after the CG cross-data block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/worker_steps.h"

struct kvllite_alg4_dip3_work_t {
  kvllite_alg4_dip0_head_t head;
  kvllite_rac_state_t rac;  // not dumped
  kvllite_alg4_dip0_tail_t tail;
  // 1 once a call of this pass has prepared the frame group; DWG/CG never
  // reads the preprocessing records before that. Not dumped.
  uint32_t inputs_prepared;
};
static_assert(offsetof(kvllite_alg4_dip3_work_t, head) == 0);

// Out table (22 slots): dip0's with the RAC result after the DWG result.
enum kvllite_dip3_alg_out_t : uint32_t {
  KVL_D3AO_KC_TARGET, KVL_D3AO_KC_TPF, KVL_D3AO_CAE, KVL_D3AO_AITONE, KVL_D3AO_NORMAL_FG, KVL_D3AO_NORMAL_BG,
  KVL_D3AO_CSCE20, KVL_D3AO_DWG, KVL_D3AO_RAC, KVL_D3AO_FACE_FG, KVL_D3AO_FACE_BG, KVL_D3AO_BLEND_FG,
  KVL_D3AO_BLEND_BG, KVL_D3AO_SPF_FG, KVL_D3AO_SPF_BG, KVL_D3AO_TPF_FG, KVL_D3AO_TPF_BG, KVL_D3AO_CSCE10,
  KVL_D3AO_CAE_STAT, KVL_D3AO_FUSED_FG, KVL_D3AO_FUSED_BG, KVL_D3AO_HWKC, KVL_D3AO_NUM
};

void kvllite_alg4_dip3_init(kvllite_cmn_t* cmn, kvllite_alg4_dip3_work_t* work, void** in, void** out,
                            kvllite_flow_info_t* flow);
void kvllite_alg4_dip3_calc(kvllite_cmn_t* cmn, kvllite_alg4_dip3_work_t* work, void** in, void** out,
                            kvllite_flow_info_t* flow);
void kvllite_alg4_dip3_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                     kvllite_alg4_dip3_work_t* work, uint32_t frame_len);
uint8_t* kvllite_alg4_dip3_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_alg4_dip3_work_t* work,
                                         uint32_t level, uint32_t dc, uint32_t controller_tag);
uint32_t kvllite_alg4_dip3_get_dump_size(uint32_t level, uint32_t controller_tag, uint32_t dc);
