// Flow information of a pass: what the controller knows about the frame it is
// about to process, condensed into one flow decision that every stage and
// module reads as its last argument; with it the frame-common record and the
// previous-frame record the collections compare against. How a pass collects
// and decides them is the pipeline's (pipeline/flow_info.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvl_lite_if3.h"
#include "kvllite_if4.h"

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
