// Exposure record and the exposure preprocessors of both families: the AE
// result of the frame (light value, ISO, exposure indices with history,
// request numbers, HDR ratio, camera-switch EV ratios).
#pragma once

#include <cstddef>
#include <cstdint>

#include "prepro/ae_req_queue.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

struct kvllite_prepro_ae_t {
  int32_t lv;                    // 0: light value in tenths of an EV
  int32_t iso;                   // 4
  int32_t ev_idx_x1000;          // 8: NE or SE exposure index x1000
  int32_t pre_ev_idx_x1000;      // 12
  int32_t pre_pre_ev_idx_x1000;  // 16
  int32_t ap_ev_x1000;           // 20: application EV offset x1000
  uint32_t rsv24;                // 24
  uint32_t req_num;              // 28
  uint32_t pre_req_num;          // 32
  uint32_t mag_num;              // 36
  uint32_t pre_mag_num;          // 40
  uint32_t rsv44[9];             // 44..79
  uint32_t ae_stable;            // 80
  uint32_t u4FaceState;          // 84: no preprocessor fills it
  uint32_t bIsPlineMaxIndex;     // 88
  uint32_t u4FaceRobustCnt;      // 92: no preprocessor fills it
  uint32_t u4FaceRobustTrustCnt; // 96: no preprocessor fills it
  uint32_t ae_touch_enable;      // 100
  uint32_t u4FaceRobustStable;   // 104: no preprocessor fills it
  uint32_t rsv108[2];            // 108..115
  uint32_t ae_reserved;          // 116: 0 after every newer-family call
  uint32_t rsv120[4];            // 120..135
  uint32_t pre_u4FaceState;      // 136
  uint32_t rsv140[3];            // 140..151
  uint32_t hdr_ratio;            // 152: x1000
  float sat_different_cam_ev_diff_lnr;    // 156: previous to new camera
  float sat_different_frame_ev_diff_lnr;  // 160: new camera, frame to frame
};

static_assert(sizeof(kvllite_prepro_ae_t) == 164);
static_assert(offsetof(kvllite_prepro_ae_t, ev_idx_x1000) == 8);
static_assert(offsetof(kvllite_prepro_ae_t, ap_ev_x1000) == 20);
static_assert(offsetof(kvllite_prepro_ae_t, req_num) == 28);
static_assert(offsetof(kvllite_prepro_ae_t, pre_mag_num) == 40);
static_assert(offsetof(kvllite_prepro_ae_t, ae_stable) == 80);
static_assert(offsetof(kvllite_prepro_ae_t, u4FaceState) == 84);
static_assert(offsetof(kvllite_prepro_ae_t, ae_touch_enable) == 100);
static_assert(offsetof(kvllite_prepro_ae_t, u4FaceRobustStable) == 104);
static_assert(offsetof(kvllite_prepro_ae_t, ae_reserved) == 116);
static_assert(offsetof(kvllite_prepro_ae_t, pre_u4FaceState) == 136);
static_assert(offsetof(kvllite_prepro_ae_t, hdr_ratio) == 152);
static_assert(offsetof(kvllite_prepro_ae_t, sat_different_cam_ev_diff_lnr) == 156);
static_assert(offsetof(kvllite_prepro_ae_t, sat_different_frame_ev_diff_lnr) == 160);

// State of the newer family's exposure preprocessor: two leading words, then
// the request queues of camera ids 0..9 (replaced whole by the camera-switch
// copies).
struct kvllite_prepro_ae_state_t {
  uint32_t lead[2];
  kvllite_ae_req_queue_t queues[KVLLITE_AE_QUEUE_CAMS];
};
static_assert(sizeof(kvllite_prepro_ae_state_t) == 4928);
static_assert(offsetof(kvllite_prepro_ae_state_t, queues) == 8);

// Newer family: input block [0] the host AE item (kvllite_if4_ae_t), output
// block [0] the exposure record, state the kvllite_prepro_ae_state_t.
void kvllite_if4_ae_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void kvllite_if4_ae_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);

// The exposure index the algorithm uses: the SE index when the host's fusion
// base word and the aefusionbase property are both set, else the NE index.
// The camera-switch copy applies the same rule.
int32_t kvllite_ae_choose_ev_idx(const kvllite_cmn_t* cmn, uint32_t ae_fusion_base, int32_t ne_ev_idx_x1000,
                                 int32_t se_ev_idx_x1000);

// Older family: input block [0] the exposure segment (kvllite_if3_ae_in_t),
// output block [0] the exposure record; the init clears its two-word slot.
void adaptor_ae_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void adaptor_ae_action_normal(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
