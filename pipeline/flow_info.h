// Flow information of a pass: what the controller knows about the frame it is
// about to process, condensed into one flow decision that every stage and
// module reads as its last argument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvl_lite_if3.h"
#include "kvllite_if4.h"

struct kvllite_cmn_t;
struct kvllite_if4_dip0_controller_t;
struct kvllite_if4_dip1_controller_t;
struct kvllite_if4_dip2_controller_t;
struct kvllite_if4_dip3_controller_t;

// Word 0 of the flow information.
enum kvllite_flow_enum_t : uint32_t {
  KVLLITE_FLOW_NONE = 0u,    // a pass that has not decided yet (traw, dip2 and p1_0 before their first calc)
  KVLLITE_FLOW_NORMAL = 1u,  // compute, continuing the temporal state
  KVLLITE_FLOW_RESET = 2u,   // compute, restarting the temporal state
  KVLLITE_FLOW_REUSE = 3u,   // cache hit or subsampled frame: keep or reuse the previous result
  KVLLITE_FLOW_BYPASS = 4u,  // pipes unusable or bypass asked: default outputs
};

// 49 words, saved and restored whole as one dump record. Flags are 0/1; the
// copied words carry the host's value unchanged.
struct kvllite_flow_info_t {
  uint32_t flow_enum;                  // 0
  uint32_t is_1st_frame;               // 4
  uint32_t is_cache;                   // 8
  uint32_t is_mock;                    // 12
  uint32_t is_subsample;               // 16
  uint32_t drr_smooth_enable;          // 20: DRR smooth of the KC temporal filter (older family)
  uint32_t tuning_switch1;             // 24
  uint32_t is_stat_null;               // 28
  uint32_t is_pipe_invalid;            // 32
  uint32_t is_ae_ctrl_enable;          // 36
  uint32_t is_ae_pipe_mode;            // 40
  uint32_t is_global_only;             // 44
  uint32_t is_reset;                   // 48
  uint32_t is_kvls_unavail;            // 52
  uint32_t is_capture;                 // 56
  int32_t scale_index;                 // 60
  int32_t total_scale_no;              // 64
  uint32_t lensblur_enable;            // 68
  uint32_t aiseg_islocal;              // 72
  uint32_t aiclr_disable;              // 76
  uint32_t is_force_bypass;            // 80
  uint32_t is_sat_1st_frame;           // 84: written by the dip entry, not by the controllers
  uint32_t flash_status;               // 88
  uint32_t is_bypass_ltm;              // 92
  uint32_t is_isz_status;              // 96
  uint32_t is_kvl_f0_only;             // 100
  uint32_t is_dip0_call;               // 104
  uint32_t aitm_enable;                // 108
  uint32_t is_capture_real;            // 112
  uint32_t is_onshot_tuning;           // 116
  uint32_t aice_enable;                // 120
  uint32_t cstm_enable;                // 124
  uint32_t csce_enable;                // 128
  uint32_t rsv132[2];                  // 132
  uint32_t host_words[4];              // 140: FLOW bytes 144..159 (vglb words at 144..152)
  uint32_t host_word;                  // 156: FLOW byte 160
  uint32_t is_out_reg0_valid;          // 160: dip3, KVL register buffer given
  uint32_t is_out_reg1_valid;          // 164: dip3, DWG register buffer given
  uint32_t is_out_reg2_valid;          // 168: dip3, RAC register buffer given
  uint32_t is_out_reg3_valid;          // 172: dip3, CSMCPRE register buffer given
  uint32_t is_bottom_layer_calcAITMD;  // 176
  uint32_t is_bottom_layer_calckvl;    // 180
  uint32_t is_non_layerwise_cache;     // 184
  uint32_t is_p2only_and_globalonly;   // 188
  uint32_t capture_intent;             // 192
};
static_assert(sizeof(kvllite_flow_info_t) == 196);
static_assert(offsetof(kvllite_flow_info_t, is_stat_null) == 28);
static_assert(offsetof(kvllite_flow_info_t, is_pipe_invalid) == 32);
static_assert(offsetof(kvllite_flow_info_t, is_global_only) == 44);
static_assert(offsetof(kvllite_flow_info_t, is_kvls_unavail) == 52);
static_assert(offsetof(kvllite_flow_info_t, scale_index) == 60);
static_assert(offsetof(kvllite_flow_info_t, total_scale_no) == 64);
static_assert(offsetof(kvllite_flow_info_t, is_force_bypass) == 80);
static_assert(offsetof(kvllite_flow_info_t, is_sat_1st_frame) == 84);
static_assert(offsetof(kvllite_flow_info_t, is_isz_status) == 96);
static_assert(offsetof(kvllite_flow_info_t, is_dip0_call) == 104);
static_assert(offsetof(kvllite_flow_info_t, cstm_enable) == 124);
static_assert(offsetof(kvllite_flow_info_t, csce_enable) == 128);
static_assert(offsetof(kvllite_flow_info_t, host_words) == 140);
static_assert(offsetof(kvllite_flow_info_t, host_word) == 156);
static_assert(offsetof(kvllite_flow_info_t, is_out_reg0_valid) == 160);
static_assert(offsetof(kvllite_flow_info_t, is_bottom_layer_calcAITMD) == 176);
static_assert(offsetof(kvllite_flow_info_t, is_bottom_layer_calckvl) == 180);
static_assert(offsetof(kvllite_flow_info_t, is_non_layerwise_cache) == 184);
static_assert(offsetof(kvllite_flow_info_t, is_p2only_and_globalonly) == 188);
static_assert(offsetof(kvllite_flow_info_t, capture_intent) == 192);

// {frame number, one-shot flag, statistics delay} of the frame.
struct kvllite_frame_common_t {
  uint32_t kvl_frame_no;
  uint32_t is_one_shot;
  uint32_t kvls_delay;
};
static_assert(sizeof(kvllite_frame_common_t) == 12);
static_assert(offsetof(kvllite_frame_common_t, kvls_delay) == 8);

// What the next flow collection of a dip pass compares against; refilled at
// the end of a full controller calc. Only capture_intent, lv, the exposure
// table, the NE/SE indexes, the flash duties and ap_ev are compared; the
// other words travel with the block and its dump record.
struct kvllite_prev_frame_t {
  uint32_t capture_intent;            // 0: FLOW capture_intent
  int32_t lv;                         // 4: AE lv
  uint32_t ae_exp_setting_tbl_ev[4];  // 8
  int32_t ne_ev_idx_x1000;            // 24: AE word 63
  uint32_t ae_word64;                 // 28
  int32_t se_ev_idx_x1000;            // 32: AE word 65
  uint32_t ae_word66;                 // 36
  uint32_t ae_word67_68[2];           // 40
  uint32_t flash_duty;                // 48: FLOW flash_duty
  uint32_t flash_dutyLt;              // 52: FLOW flash_dutyLt
  int32_t ap_ev;                      // 56: AE ap_ev_x1000
};
static_assert(sizeof(kvllite_prev_frame_t) == 60);
static_assert(offsetof(kvllite_prev_frame_t, ne_ev_idx_x1000) == 24);
static_assert(offsetof(kvllite_prev_frame_t, se_ev_idx_x1000) == 32);
static_assert(offsetof(kvllite_prev_frame_t, flash_duty) == 48);
static_assert(offsetof(kvllite_prev_frame_t, ap_ev) == 56);

// Every dip controller block (dip0 to dip3) starts with these two records;
// the Part-signature collections find them through the block's address.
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
// controller input table (and for dip3 its output table) of Parts' slot order.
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
