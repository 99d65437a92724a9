// Flow collection and decision of the passes: the rules by which each pass
// controller fills the flow information (core/flow_info.h) and turns it into
// its one flow decision.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/flow_info.h"
#include "kvl_lite_if3.h"
#include "kvllite_if4.h"

struct kvllite_cmn_t;
struct kvllite_if4_dip0_controller_t;
struct kvllite_if4_dip1_controller_t;
struct kvllite_if4_dip2_controller_t;
struct kvllite_if4_dip3_controller_t;

// Every dip controller block (dip0 to dip3) starts with these two records;
// the collections that take a controller block find them through its address.
struct kvllite_dip_ctrl_head_t {
  kvllite_prev_frame_t prev;
  kvllite_flow_info_t flow;
};
static_assert(sizeof(kvllite_dip_ctrl_head_t) == 256);
static_assert(offsetof(kvllite_dip_ctrl_head_t, flow) == 60);

// Passes that collect and decide, in the order of the per-pass tables.
enum kvllite_flow_pass_t : uint32_t {
  KVLLITE_FLOW_PASS_DIP0 = 0u,
  KVLLITE_FLOW_PASS_DIP1,
  KVLLITE_FLOW_PASS_DIP2,
  KVLLITE_FLOW_PASS_DIP3,
  KVLLITE_FLOW_PASS_P1_0,
  KVLLITE_FLOW_PASS_V3,  // older family, KVL and TCY
  KVLLITE_FLOW_PASS_COUNT
};

// Host records a newer-family collection reads; any pointer may be null.
struct kvllite_flow_sources_t {
  const kvllite_if4_calc_flow_t* flow;         // dip FLOW item
  const kvllite_if4_p1_flow_t* p1_flow;        // p1 FLOW item (p1_0 only)
  const kvllite_if4_ae_t* ae;
  const kvllite_if4_stat_t* stat;
  const kvllite_if4_aepipe_item_t* aepipe;
  const kvllite_if4_ltmpipe_item_t* ltmpipe;
  const kvllite_if4_custom_t* custom;
  const kvllite_reg_out_t* out_reg[4];         // dip3: output items 11, 12, 13, 21
};

// Collection by one pass's rules into flow, comparing against prev (null for
// the passes without a previous-frame block). The controllers' own
// collections below are this with their tables' slots.
void kvllite_flow_collect(kvllite_cmn_t* cmn, kvllite_flow_pass_t pass, const kvllite_prev_frame_t* prev,
                          kvllite_flow_info_t* flow, const kvllite_flow_sources_t* src);

// Collections with the controllers' arguments: common record, block, the
// controller input table (and for dip3 its output table) in the controllers' slot order.
void kvllite_if4_alg4_dip0_collect_flow_info(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* ctrl, void** in);
void kvllite_if4_alg4_dip1_collect_flow_info(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl, void** in);
void kvllite_if4_alg4_dip2_collect_flow_info(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* ctrl, void** in);
void kvllite_if4_alg4_dip3_collect_flow_info(kvllite_cmn_t* cmn, kvllite_if4_dip3_controller_t* ctrl, void** in,
                                             void** out);
// The p1_0 controller's collection (a step of its calc): the flow
// information sits at the start of its block; in is its controller input
// table {DB, FLOW, AE, AEPIPE, LTMPIPE, LUT}.
void kvllite_if4_alg4_p1_0_collect_flow_info(kvllite_cmn_t* cmn, kvllite_flow_info_t* flow, void** in);
// Older family: flow words, AE words and statistics of the calc input, and
// the two pipe segments {pointer, declared size}.
void controller_v3_collect_flow_info(kvllite_cmn_t* cmn, kvllite_flow_info_t* flow,
                                     const kvllite_if3_flow_in_t* flow_words, const kvllite_if3_ae_in_t* ae_words,
                                     const kvllite_if3_stat_in_t* stat, const kvllite_if3_pipe_in_t* ae_pipe,
                                     const kvllite_if3_pipe_in_t* ltm_pipe);

// The block's head as the collections see it.
kvllite_dip_ctrl_head_t* kvllite_dip_ctrl_head(void* dip_ctrl_block);

// Refill of the previous-frame block at the end of a full controller calc.
void kvllite_prev_frame_save(kvllite_prev_frame_t* prev, const kvllite_if4_calc_flow_t* flow,
                             const kvllite_if4_ae_t* ae);

// Frame common record of the newer family, filled right after the decision.
void kvllite_frame_common_fill(kvllite_frame_common_t* fc, const kvllite_if4_calc_flow_t* flow);
void kvllite_frame_common_fill_p1(kvllite_frame_common_t* fc, const kvllite_if4_p1_flow_t* flow);

// Flow decision of one pass, from its table row.
uint32_t kvllite_flow_decide(kvllite_flow_pass_t pass, const kvllite_flow_info_t* flow);
uint32_t decide_flow_if4_alg4_dip0(const kvllite_flow_info_t* flow);
uint32_t decide_flow_if4_alg4_dip1(const kvllite_flow_info_t* flow);
uint32_t decide_flow_if4_alg4_dip2(const kvllite_flow_info_t* flow);
uint32_t decide_flow_if4_alg4_dip3(const kvllite_flow_info_t* flow);
uint32_t decide_flow_if4_alg4_p1_0(const kvllite_flow_info_t* flow);  // logs the decide line
uint32_t decide_flow_v3(const kvllite_flow_info_t* flow);
// dip3: whether this call prepares the frame group (statistics, crop, AE,
// pipe, metering), by the register buffers, the layer and the AITM and
// custom switches of the call. The preprocessing prepares it and the worker
// knows from it that the DWG inputs hold a frame.
bool kvllite_dip3_frame_group_due(const kvllite_flow_info_t& flow);

// Pipe validity test of six tone words: any negative, or all zero.
bool kvllite_flow_six_words_invalid(const int32_t* w);
