// Segmentation record and the AI-segmentation preprocessor: label ids of the
// label-set version and four per-block class shares (portrait, sky, plant,
// skin) in Q10 on the 12 x 9 block grid.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fixed_point.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;

struct kvllite_prepro_aiseg_t {
  const uint8_t* labelmap;  // 0: the host's label map, held as a pointer
  const uint8_t* cvmap_p;   // 8: the host's confidence map, held as a pointer
  int32_t ai_map_width;     // 16
  int32_t ai_map_height;    // 20
  int32_t ai_map_size;      // 24
  int32_t semantic_class_ver;  // 28
  int32_t portrait_conf[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];  // 32: Q10
  int32_t sky_conf[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];       // 464
  int32_t plant_conf[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];     // 896
  int32_t skin_conf[KVLLITE_BLK_ROWS_MAX][KVLLITE_BLK_COLS_MAX];      // 1328
  uint8_t precheck;         // 1760: 1 when the map passed its checks
  uint8_t rsv1761[3];
  int32_t face;             // 1764: label ids of the version
  int32_t face_dark;        // 1768
  int32_t torso;            // 1772
  int32_t torso_dark;       // 1776
  uint32_t rsv1780;         // 1780
};

static_assert(sizeof(kvllite_prepro_aiseg_t) == 1784);
static_assert(offsetof(kvllite_prepro_aiseg_t, cvmap_p) == 8);
static_assert(offsetof(kvllite_prepro_aiseg_t, ai_map_width) == 16);
static_assert(offsetof(kvllite_prepro_aiseg_t, semantic_class_ver) == 28);
static_assert(offsetof(kvllite_prepro_aiseg_t, portrait_conf) == 32);
static_assert(offsetof(kvllite_prepro_aiseg_t, sky_conf) == 464);
static_assert(offsetof(kvllite_prepro_aiseg_t, plant_conf) == 896);
static_assert(offsetof(kvllite_prepro_aiseg_t, skin_conf) == 1328);
static_assert(offsetof(kvllite_prepro_aiseg_t, precheck) == 1760);
static_assert(offsetof(kvllite_prepro_aiseg_t, face) == 1764);
static_assert(offsetof(kvllite_prepro_aiseg_t, torso_dark) == 1776);

// Input block [0] the host AISEG item (kvllite_if4_aiseg_t), output block [0]
// the record; works on flows 1 and 2. There is no init.
void kvllite_if4_aiseg_calc(kvllite_cmn_t* cmn, void* state, void** in, void** out, kvllite_flow_info_t* flow);
