// Crop record and the crop preprocessors: the host's crop chain (sensor
// crop 1, resize, crop 2, p1 crop and resize, p2 window) condensed into the
// p2 window, the KVL input window on the full sensor in 1/4096 units, the
// previous window, the zoom ratios and a sudden field-of-view change flag.
#pragma once

#include <cstddef>
#include <cstdint>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

// Windows on the full sensor are in 1/4096 of its width and height.
inline constexpr int32_t KVLLITE_FOV_UNIT = 4096;

struct kvllite_prepro_crop_t {
  int32_t crop_x_width;        // word 0: p2 window, KVL-input pixels
  int32_t crop_y_height;       // 1
  int32_t crop_x_start;        // 2
  int32_t crop_y_start;        // 3
  int32_t kvl_width;           // 4: KVL input image
  int32_t kvl_height;          // 5
  int32_t fov_x_start;         // 6: KVL input on the sensor, 1/4096
  int32_t fov_y_start;         // 7
  int32_t fov_width;           // 8
  int32_t fov_height;          // 9
  int32_t pre_fov_x_start;     // 10
  int32_t pre_fov_y_start;     // 11
  int32_t pre_fov_width;       // 12
  int32_t pre_fov_height;      // 13
  double sensor_ratio;         // 14..15
  double p1_ratio;             // 16..17
  double p2_ratio;             // 18..19
  double total_ratio;          // 20..21
  int32_t total_user_ratio;    // 22: x100
  int32_t p1_crop_x_width;     // 23
  uint32_t fov_change_dramatic;  // 24
  int32_t pre_crop_x_width;    // 25
  int32_t pre_crop_y_height;   // 26
  int32_t pre_crop_x_start;    // 27
  int32_t pre_crop_y_start;    // 28
  int32_t pre_kvl_width;       // 29
  int32_t pre_kvl_height;      // 30
  uint32_t kvl_width_fn;       // 31: written by the dip3 preprocessing stage
  uint32_t kvl_height_fn;      // 32: written by the dip3 preprocessing stage
  uint32_t rsv33;              // 33
};

static_assert(sizeof(kvllite_prepro_crop_t) == 136);
static_assert(offsetof(kvllite_prepro_crop_t, fov_x_start) == 6 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, pre_fov_x_start) == 10 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, sensor_ratio) == 14 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, p1_ratio) == 16 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, p2_ratio) == 18 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, total_ratio) == 20 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, total_user_ratio) == 22 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, p1_crop_x_width) == 23 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, fov_change_dramatic) == 24 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, pre_crop_x_width) == 25 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, pre_kvl_width) == 29 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, kvl_width_fn) == 31 * 4);
static_assert(offsetof(kvllite_prepro_crop_t, kvl_height_fn) == 32 * 4);

// State of the newer family's crop preprocessor; words 2..11 are replaced by
// the camera-switch copies.
struct kvllite_prepro_crop_state_t {
  int32_t rsv0[2];          // words 0..1
  int32_t fov_x_start;      // 2: FOV window of the last call
  int32_t fov_y_start;      // 3
  int32_t fov_width;        // 4
  int32_t fov_height;       // 5
  int32_t crop_x_width;     // 6: p2 window of the last call
  int32_t crop_y_height;    // 7
  int32_t crop_x_start;     // 8
  int32_t crop_y_start;     // 9
  int32_t kvl_width;        // 10
  int32_t kvl_height;       // 11
};
static_assert(sizeof(kvllite_prepro_crop_state_t) == 48);
static_assert(offsetof(kvllite_prepro_crop_state_t, fov_x_start) == 2 * 4);
static_assert(offsetof(kvllite_prepro_crop_state_t, crop_x_width) == 6 * 4);
static_assert(offsetof(kvllite_prepro_crop_state_t, kvl_width) == 10 * 4);

// Newer family: input block [0] the host CROP item (kvllite_if4_crop_t),
// output block [0] the crop record, state the kvllite_prepro_crop_state_t.
void kvllite_if4_crop_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void kvllite_if4_crop_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);

// Older family: input block [0] the crop segment (kvllite_if3_crop_in_t),
// output block [0] the crop record; the init clears its two-word slot.
void adaptor_crop_init(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
void adaptor_crop_action_normal(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
