// Older-family preprocessing chain (six input adaptors) and the KVL and TCY
// postprocessing stages (register or TCY curve, GTM spline, exif), with the
// stage protocol's dump operations in their older form (an index per record).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/flow_info.h"
#include "prepro/ae.h"
#include "prepro/crop.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"
#include "regout/if3_reg_adaptor.h"
#include "regout/if3_tcy_adaptor.h"

struct kvllite_cmn_t;
struct kvllite_dump_header_t;

// Preprocessing state: one slot per adaptor, in chain order of the record.
struct kvllite_preproc_v3_state_t {
  uint32_t common[2];                        // tags 194, 195
  uint32_t ae[2];                            // tags 73, 65
  uint32_t crop[2];                          // tags 77, 69
  uint32_t pipe[2];                          // tags 75, 67
  uint32_t stat[2];                          // tags 72, 64
  kvllite_prepro_metering_state_t metering;  // 608-byte block (tag 76), last word (tag 68)
};
static_assert(offsetof(kvllite_preproc_v3_state_t, metering) == 40);
static_assert(sizeof(kvllite_preproc_v3_state_t) == 40 + 612);

// Preprocessing output area.
struct kvllite_preproc_v3_out_t {
  kvllite_prepro_ae_t ae;
  kvllite_frame_common_t common;
  kvllite_prepro_crop_t crop;
  kvllite_prepro_stat_t stat;
  kvllite_prepro_pipe_t pipe;
  kvllite_prepro_metering_t metering;
};
static_assert(offsetof(kvllite_preproc_v3_out_t, common) == 164);
static_assert(offsetof(kvllite_preproc_v3_out_t, crop) == 176);

// Postprocessing state: the KVL register adaptor or the TCY adaptor with its
// word, then the spline and exif states.
struct kvllite_postproc_v3_kvl_t {
  kvllite_if3_reg_adaptor_state_t reg;  // 14,328, tag 196
  uint32_t reg_word;                    // tag 197
};
struct kvllite_postproc_v3_tcy_t {
  kvllite_tcy_adaptor_state_t tcy;  // 136, tag 202
  uint32_t tcy_word;                // tag 203
};
struct kvllite_postproc_v3_state_t {
  union {
    kvllite_postproc_v3_kvl_t kvl;
    kvllite_postproc_v3_tcy_t tcy;
  };
  uint32_t spline[2];  // slope base (tag 198), second word (tag 199)
  uint32_t exif[2];    // tags 200, 201
};
static_assert(sizeof(kvllite_postproc_v3_kvl_t) == 14332);
static_assert(sizeof(kvllite_postproc_v3_tcy_t) == 140);
static_assert(offsetof(kvllite_postproc_v3_state_t, spline) == 14332);

// Preprocessing input table (7): common record, flow words, exposure, crop,
// statistics, AE pipe, LTM pipe segments.
enum kvllite_v3_pre_in_t : uint32_t {
  KVL_V3PI_CMN,
  KVL_V3PI_FLOW,
  KVL_V3PI_AE,
  KVL_V3PI_CROP,
  KVL_V3PI_STAT,
  KVL_V3PI_AEPIPE,
  KVL_V3PI_LTMPIPE,
  KVL_V3PI_NUM
};
// KVL postprocessing input table (14).
enum kvllite_v3_post_in_t : uint32_t {
  KVL_V3QI_CMN,
  KVL_V3QI_CROP_SEG,
  KVL_V3QI_STAT,
  KVL_V3QI_METERING,
  KVL_V3QI_PIPE,
  KVL_V3QI_AE,
  KVL_V3QI_KC_TARGET,
  KVL_V3QI_KC_TPF,
  KVL_V3QI_CAE,
  KVL_V3QI_CAE_STAT,
  KVL_V3QI_AITONE,
  KVL_V3QI_NORMAL,
  KVL_V3QI_SPF,
  KVL_V3QI_TPF,
  KVL_V3QI_NUM
};
// TCY postprocessing input table (11).
enum kvllite_v3_tcy_in_t : uint32_t {
  KVL_V3TI_CMN,
  KVL_V3TI_CROP_SEG,
  KVL_V3TI_METERING,
  KVL_V3TI_PIPE,
  KVL_V3TI_AE,
  KVL_V3TI_KC_TARGET,
  KVL_V3TI_KC_TPF,
  KVL_V3TI_CAE,
  KVL_V3TI_CAE_STAT,
  KVL_V3TI_NORMAL,
  KVL_V3TI_TPF,
  KVL_V3TI_NUM
};
// Postprocessing output table (5). KVL: spline, register record, exif, gain
// record, dump descriptor. TCY: spline, TCY curve, its copy, exif, dump descriptor.
inline constexpr int KVLLITE_V3_POST_OUT_NUM = 5;

inline constexpr uint32_t KVLLITE_V3_PRE_DUMP_SMALL = 96u;
inline constexpr uint32_t KVLLITE_V3_PRE_DUMP_FULL = 796u;
inline constexpr uint32_t KVLLITE_V3_POST_DUMP_SMALL = 48u;
inline constexpr uint32_t KVLLITE_V3_POST_DUMP_FULL = 14420u;
inline constexpr uint32_t KVLLITE_V3_TCY_DUMP_SMALL = 48u;
inline constexpr uint32_t KVLLITE_V3_TCY_DUMP_FULL = 228u;

void kvllite_preproc_v3_init(kvllite_cmn_t* cmn, kvllite_preproc_v3_state_t* state, void** in,
                             kvllite_preproc_v3_out_t* out, kvllite_flow_info_t* flow);
void kvllite_preproc_v3_calc(kvllite_cmn_t* cmn, kvllite_preproc_v3_state_t* state, void** in,
                             kvllite_preproc_v3_out_t* out, kvllite_flow_info_t* flow);
uint8_t* kvllite_preproc_v3_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_preproc_v3_state_t* state,
                                          uint32_t dump_level, uint32_t index);
void kvllite_preproc_v3_get_dump_data(void* context, const uint8_t* frame, const kvllite_dump_header_t* header,
                                      kvllite_preproc_v3_state_t* state, uint32_t index, uint32_t frame_len);
uint32_t kvllite_preproc_v3_get_dump_size(uint32_t dump_level);

void kvllite_postproc_v3_init(kvllite_cmn_t* cmn, kvllite_postproc_v3_state_t* state, void** in, void** out,
                              kvllite_flow_info_t* flow);
void kvllite_postproc_v3_calc(kvllite_cmn_t* cmn, kvllite_postproc_v3_state_t* state, void** in, void** out,
                              kvllite_flow_info_t* flow);
uint8_t* kvllite_postproc_v3_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_postproc_v3_state_t* state,
                                           uint32_t dump_level, uint32_t index);
void kvllite_postproc_v3_get_dump_data(void* context, const uint8_t* frame, const kvllite_dump_header_t* header,
                                       kvllite_postproc_v3_state_t* state, uint32_t index, uint32_t frame_len);
uint32_t kvllite_postproc_v3_get_dump_size(uint32_t dump_level);

void kvllite_postproc_v3_tcy_init(kvllite_cmn_t* cmn, kvllite_postproc_v3_state_t* state, void** in, void** out,
                                  kvllite_flow_info_t* flow);
void kvllite_postproc_v3_tcy_calc(kvllite_cmn_t* cmn, kvllite_postproc_v3_state_t* state, void** in, void** out,
                                  kvllite_flow_info_t* flow);
uint8_t* kvllite_postproc_v3_tcy_set_dump_data(uint8_t* pos, const uint8_t* end,
                                               const kvllite_postproc_v3_state_t* state, uint32_t dump_level,
                                               uint32_t index);
void kvllite_postproc_v3_tcy_get_dump_data(void* context, const uint8_t* frame, const kvllite_dump_header_t* header,
                                           kvllite_postproc_v3_state_t* state, uint32_t index, uint32_t frame_len);
uint32_t kvllite_postproc_v3_tcy_get_dump_size(uint32_t dump_level);
