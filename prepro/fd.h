// Face record and the face preprocessor: the frame's face boxes in KVL-input
// pixels, one face luma (linear and gamma, after the LTM curve), the face
// in/out state machine and the per-block face maps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fixed_point.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

// Sizes the arrays that are copied straight from the host item; a build-time check in fd.cpp ties
// it to the host's own limit.
inline constexpr int32_t KVLLITE_FD_FACES = 15;     // faces in the host arrays
// A host count above this is cut before the areas are filled, so faces ten to fifteen keep their
// boxes but get no area.
inline constexpr int32_t KVLLITE_FD_AREAS = 9;      // faces that get areas and maps
inline constexpr int32_t KVLLITE_FD_AE_FACES = 3;   // faces the exposure stage measures
// Room for the longer of the two curve lengths; ltm_num tells which one is in use.
inline constexpr int32_t KVLLITE_FD_LTM_POINTS = 24;

// A face area {left, right, top, bottom}.
struct kvllite_fd_area_t {
  // Areas are filled with a brace list in this order, so swapping fields would silently exchange
  // edges. The box arrays run left, top, right, bottom instead.
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
};
static_assert(sizeof(kvllite_fd_area_t) == 16);

// Four box arrays of 15 faces.
struct kvllite_fd_boxes_t {
  // One array per edge, so the box of face k is element k of all four. Four arrays of 15 words
  // give 240 bytes.
  int32_t left[KVLLITE_FD_FACES];
  int32_t top[KVLLITE_FD_FACES];
  int32_t right[KVLLITE_FD_FACES];
  int32_t bottom[KVLLITE_FD_FACES];
};
static_assert(sizeof(kvllite_fd_boxes_t) == 240);

using kvllite_fd_blk_map_t = int32_t[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];

// Result of the face preprocessor for one frame. Bytes 0 to 1747 follow the host item's layout and
// are mostly filled by block copies, so fields there must keep their place; from 1748 on the
// layout is the record's own. A call with a missing input leaves the former contents in place.
struct kvllite_prepro_fd_t {
  // Image of the host FD item bytes 0..1747, the boxes replaced by the chosen
  // boxes times ds_factor.
  int32_t fd_mag;                                         // 0
  // The host's count as given, neither raised to 0 nor cut to nine, so a loop over the areas needs
  // its own limit.
  int32_t face_num;                                       // 4
  // Five arrays of 15 words take 300 bytes, which puts the boxes at 308.
  int32_t rsv8[5][KVLLITE_FD_FACES];                      // 8..307
  // Smoothed boxes by default, the raw ones when the property or the tuning word is 1.
  kvllite_fd_boxes_t boxes;                               // 308..547
  // Sixteen arrays of 15 words take 960 bytes and end at 1508; the second block copy starts here.
  int32_t rsv548[16][KVLLITE_FD_FACES];                   // 548..1507
  int32_t landmark_cv[KVLLITE_FD_FACES];                  // 1508
  int32_t rsv1568[KVLLITE_FD_FACES];                      // 1568
  // The host's index before mirroring; the state's fd_rip holds the value after it.
  int32_t landmark_rip[KVLLITE_FD_FACES];                 // 1628
  int32_t rsv1688[KVLLITE_FD_FACES];                      // 1688..1747
  int32_t face_v_wt[KVLLITE_FD_AE_FACES];                 // 1748
  int32_t face_v;                                         // 1760: linear, 1..4095
  int32_t face_y;                                         // 1764: gamma
  // Comes from the pipe record, not from the host item, so it can disagree with face_num.
  int32_t is_face;                                        // 1768
  int32_t is_person;                                      // 1772
  int32_t pipe_face_word;                                 // 1776
  int32_t rsv1780;                                        // 1780
  int32_t small_face_term;                                // 1784: Q10, 1024 when off
  int32_t rsv1788;                                        // 1788
  int32_t face_find_cnt;                                  // 1792
  int32_t face_lost_cnt;                                  // 1796
  int32_t face_in_out_state;                              // 1800: 1 in, -1 out, 0
  // Changes on lost frames only, so at other times it may stem from a much earlier frame.
  int32_t face_in_out_mt;                                 // 1804
  int32_t tnr_frame_no;                                   // 1808
  // Can be 1 while face_find_cnt is 0, since short gaps are bridged.
  int32_t face_kvl_in;                                    // 1812
  int32_t face_kvl_in_cnt;                                // 1816
  // A block map takes 432 bytes, or 108 words, so a change of the row or column maximum moves
  // everything after it.
  kvllite_fd_blk_map_t face_dist_map;                     // 1820: Q10
  kvllite_fd_blk_map_t face_glb_perc_map;                 // 2252: Q10
  // As large as three block maps: 1296 bytes, ending at 3980.
  int32_t rsv2684[324];                                   // 2684: cleared every call
  kvllite_fd_blk_map_t is_face_blk_mean;                  // 3980
  kvllite_fd_blk_map_t is_face_blk;                       // 4412: Q10
  kvllite_fd_area_t fd_area[KVLLITE_FD_AREAS];            // 4844: after enlargement
  kvllite_fd_area_t fd_area_bak[KVLLITE_FD_AREAS];        // 4988: before enlargement
  // The calc entry does not clear this map at the start of a call as it does the four above.
  kvllite_fd_blk_map_t is_face_blk_smooth;                // 5132
};

// The last map starts at 5132 and takes 432 bytes, which gives 5564.
static_assert(sizeof(kvllite_prepro_fd_t) == 5564);
static_assert(offsetof(kvllite_prepro_fd_t, boxes) == 308);
static_assert(offsetof(kvllite_prepro_fd_t, landmark_cv) == 1508);
static_assert(offsetof(kvllite_prepro_fd_t, landmark_rip) == 1628);
static_assert(offsetof(kvllite_prepro_fd_t, face_v_wt) == 1748);
static_assert(offsetof(kvllite_prepro_fd_t, face_v) == 1760);
static_assert(offsetof(kvllite_prepro_fd_t, face_y) == 1764);
static_assert(offsetof(kvllite_prepro_fd_t, small_face_term) == 1784);
static_assert(offsetof(kvllite_prepro_fd_t, face_find_cnt) == 1792);
static_assert(offsetof(kvllite_prepro_fd_t, face_kvl_in_cnt) == 1816);
static_assert(offsetof(kvllite_prepro_fd_t, face_dist_map) == 1820);
static_assert(offsetof(kvllite_prepro_fd_t, face_glb_perc_map) == 2252);
static_assert(offsetof(kvllite_prepro_fd_t, rsv2684) == 2684);
static_assert(offsetof(kvllite_prepro_fd_t, is_face_blk_mean) == 3980);
static_assert(offsetof(kvllite_prepro_fd_t, is_face_blk) == 4412);
static_assert(offsetof(kvllite_prepro_fd_t, fd_area) == 4844);
static_assert(offsetof(kvllite_prepro_fd_t, fd_area_bak) == 4988);
static_assert(offsetof(kvllite_prepro_fd_t, is_face_blk_smooth) == 5132);

// The small-map box {x0, x1, y0, y1}.
struct kvllite_fd_slm_box_t {
  int32_t x0;
  int32_t x1;
  int32_t y0;
  int32_t y1;
};

// Memory kept between calls. Boxes and areas are rewritten on each complete call, while the
// counters, the in/out values and prev_is_face_blk carry over from the frame before.
struct kvllite_prepro_fd_state_t {
  int32_t rsv0;                                   // 0
  int32_t face_v_after_ltm[KVLLITE_FD_AE_FACES];  // 4
  int32_t face_y_after_ltm[KVLLITE_FD_AE_FACES];  // 16
  int32_t ltm_x[KVLLITE_FD_LTM_POINTS];           // 28: gamma domain
  int32_t ltm_y[KVLLITE_FD_LTM_POINTS];           // 124
  int32_t ltm_check;                              // 220
  int32_t ltm_num;                                // 224: 24 or 17
  int32_t ae_face_v[KVLLITE_FD_AE_FACES];         // 228
  int32_t ae_face_h_v[KVLLITE_FD_AE_FACES];       // 240
  int32_t ae_face_l_v[KVLLITE_FD_AE_FACES];       // 252
  int32_t ae_face_y[KVLLITE_FD_AE_FACES];         // 264
  int32_t rsv276[3];                              // 276
  int32_t fd_valid;                               // 288
  // Has room for all 15 faces, though face_roi_check fills nine at most.
  int32_t fd_rip[KVLLITE_FD_FACES];               // 292
  kvllite_fd_area_t fd_area[KVLLITE_FD_AREAS];    // 352
  kvllite_fd_slm_box_t slm_box;                   // 496
  // Both box sets are reloaded from the host item before they are scaled in place, so the factor
  // does not build up over frames.
  kvllite_fd_boxes_t box_smooth;                  // 512
  kvllite_fd_boxes_t box_non_smooth;              // 752
  int32_t rsv992;                                 // 992: the second dump part starts here
  kvllite_fd_blk_map_t prev_is_face_blk;          // 996
  // After an update, at most one of the find and lost counters is above zero.
  int32_t face_find_cnt;                          // 1428
  int32_t face_lost_cnt;                          // 1432
  int32_t face_in_out_state;                      // 1436
  int32_t face_in_out_mt;                         // 1440
  // Kept in the state only; the record has no copy of it.
  int32_t face_in_out_face_y_gma;                 // 1444
  int32_t ae_stable_cnt;                          // 1448
  int32_t tnr_frame_no;                           // 1452
  int32_t face_kvl_in;                            // 1456
  int32_t face_kvl_in_cnt;                        // 1460
};

// The first 992 bytes end with the raw boxes, and the previous map and the counters fall in the
// second part. A check below ties this value to rsv992.
inline constexpr std::size_t KVLLITE_FD_STATE_DUMP_SPLIT = 992;

static_assert(sizeof(kvllite_prepro_fd_state_t) == 1464);
static_assert(offsetof(kvllite_prepro_fd_state_t, ltm_x) == 28);
static_assert(offsetof(kvllite_prepro_fd_state_t, ltm_y) == 124);
static_assert(offsetof(kvllite_prepro_fd_state_t, ltm_check) == 220);
static_assert(offsetof(kvllite_prepro_fd_state_t, ae_face_v) == 228);
static_assert(offsetof(kvllite_prepro_fd_state_t, ae_face_y) == 264);
static_assert(offsetof(kvllite_prepro_fd_state_t, fd_valid) == 288);
static_assert(offsetof(kvllite_prepro_fd_state_t, fd_rip) == 292);
static_assert(offsetof(kvllite_prepro_fd_state_t, fd_area) == 352);
static_assert(offsetof(kvllite_prepro_fd_state_t, slm_box) == 496);
static_assert(offsetof(kvllite_prepro_fd_state_t, box_smooth) == 512);
static_assert(offsetof(kvllite_prepro_fd_state_t, box_non_smooth) == 752);
static_assert(offsetof(kvllite_prepro_fd_state_t, rsv992) == KVLLITE_FD_STATE_DUMP_SPLIT);
static_assert(offsetof(kvllite_prepro_fd_state_t, prev_is_face_blk) == 996);
static_assert(offsetof(kvllite_prepro_fd_state_t, face_find_cnt) == 1428);
static_assert(offsetof(kvllite_prepro_fd_state_t, face_in_out_face_y_gma) == 1444);
static_assert(offsetof(kvllite_prepro_fd_state_t, face_kvl_in_cnt) == 1460);

// Input block of nine pointers: [0] FD item (kvllite_if4_fd_t), [1] AE item
// (kvllite_if4_ae_t), [2] CROP item (kvllite_if4_crop_t), [3] FLOW item
// (kvllite_if4_calc_flow_t), [4] exposure record, [5] pipe record, [6]
// kvllite_frame_common_t, [7] metering record, [8] STAT item
// (kvllite_if4_stat_t); output block [0] the face record; state the
// kvllite_prepro_fd_state_t.
void kvllite_if4_fd_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
// Each complete call advances the run counters by one, so a second call for the same frame would
// count it twice.
void kvllite_if4_fd_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
