// Postprocessing stages of the newer family's seven passes: they hand the
// worker's and the preprocessing's records to the register fills of the chip
// and scale layer (KVL, DWG, RAC, CSCE10, pre-blocks, exif, KVLS, SMPRE), and
// the p1_0 stage packs the TCY curve into its register words. One state slot
// per fill, saved and restored as tagged records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "regout/if3_tcy_adaptor.h"
#include "regout/kvl_fill.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_dump_header_t;

// dip0 and dip3: KVL fill state with its register-output memory, then the
// two-word slots of the DWG, RAC, CSMCPRE, CSKVLPRE, CSCE10 and exif fills.
struct kvllite_dip0_postproc_state_t {
  kvllite_kvl_fill_slot_t kvl;
  uint32_t dwg[2];
  uint32_t rac[2];
  uint32_t csmcpre[2];
  uint32_t cskvlpre[2];
  uint32_t csce10[2];
  uint32_t exif[2];
};
static_assert(offsetof(kvllite_dip0_postproc_state_t, dwg) == 31116 + 876);
using kvllite_dip3_postproc_state_t = kvllite_dip0_postproc_state_t;

struct kvllite_dip1_postproc_state_t {
  uint32_t dwg[2];
  uint32_t rac[2];
};

// dip2: four leading words (where a dump's DWG and RAC fill words land), then
// the KVL fill state.
struct kvllite_dip2_postproc_state_t {
  uint32_t lead[4];
  kvllite_kvl_fill_slot_t kvl;
};

// traw0 and traw1: the KVLS and SMPRE fill slots.
struct kvllite_traw_postproc_state_t {
  uint32_t kvls[2];
  uint32_t smpre[2];
};
static_assert(sizeof(kvllite_traw_postproc_state_t) == 16);

// p1_0: the TCY adaptor's state and the word after it.
struct kvllite_p1_0_postproc_state_t {
  kvllite_tcy_adaptor_state_t tcy;
  uint32_t tcy_dc;
};
static_assert(sizeof(kvllite_p1_0_postproc_state_t) == 136 + 4);

// Slots of the postprocessing in table of dip0 (dip3 puts the RAC result
// after the DWG result, so its later slots move by one).
enum kvllite_dip0_post_in_t : uint32_t {
  KVL_D0QI_KC_TARGET, KVL_D0QI_KC_TPF, KVL_D0QI_CAE, KVL_D0QI_AITONE, KVL_D0QI_NORMAL_FG, KVL_D0QI_NORMAL_BG,
  KVL_D0QI_FACE_FG, KVL_D0QI_SPF_FG, KVL_D0QI_SPF_BG, KVL_D0QI_TPF_FG, KVL_D0QI_TPF_BG, KVL_D0QI_CSCE20,
  KVL_D0QI_DWG, KVL_D0QI_BLEND_FG, KVL_D0QI_BLEND_BG, KVL_D0QI_CSCE10, KVL_D0QI_CAE_STAT, KVL_D0QI_METERING,
  KVL_D0QI_PIPE, KVL_D0QI_FD, KVL_D0QI_CROP, KVL_D0QI_STAT, KVL_D0QI_AISEG, KVL_D0QI_FLOW_ITEM, KVL_D0QI_AE_ITEM,
  KVL_D0QI_DB_ITEM, KVL_D0QI_CROP_ITEM, KVL_D0QI_FUSED_FG, KVL_D0QI_FUSED_BG, KVL_D0QI_HWKC, KVL_D0QI_NUM
};
inline constexpr uint32_t KVLLITE_DIP3_POST_IN_NUM = KVL_D0QI_NUM + 1u;
inline constexpr uint32_t KVLLITE_DIP3_POST_IN_RAC = KVL_D0QI_DWG + 1u;
// Out table of dip0 and dip3.
enum kvllite_dip0_post_out_t : uint32_t {
  KVL_D0QO_RSV0, KVL_D0QO_KVLREG, KVL_D0QO_DWGREG, KVL_D0QO_RACREG, KVL_D0QO_RSV1, KVL_D0QO_PREREG, KVL_D0QO_EXIF,
  KVL_D0QO_GAIN, KVL_D0QO_CUSTGAIN, KVL_D0QO_KVLGAIN, KVL_D0QO_NUM
};
enum kvllite_dip1_post_in_t : uint32_t { KVL_D1QI_CAE, KVL_D1QI_DWG, KVL_D1QI_RAC, KVL_D1QI_FLOW_ITEM, KVL_D1QI_NUM };
enum kvllite_dip1_post_out_t : uint32_t { KVL_D1QO_DWGREG, KVL_D1QO_RACREG, KVL_D1QO_NUM };
enum kvllite_dip2_post_in_t : uint32_t {
  KVL_D2QI_CAE, KVL_D2QI_DWG, KVL_D2QI_CSCE20, KVL_D2QI_FLOW_ITEM, KVL_D2QI_AE_ITEM, KVL_D2QI_DB_ITEM, KVL_D2QI_NUM
};
enum kvllite_dip2_post_out_t : uint32_t { KVL_D2QO_KVLREG, KVL_D2QO_GAIN, KVL_D2QO_NUM };
enum kvllite_p1_0_post_in_t : uint32_t { KVL_P1QI_KC_TPF, KVL_P1QI_CAE, KVL_P1QI_NUM };
inline constexpr uint32_t KVLLITE_P1_0_POST_OUT_NUM = 1u;
// traw0: calctraw items 3, 4, 2, 0 in; outputs 4, 6, 7 out. traw1: out slot 1 is output 5.
enum kvllite_traw0_post_in_t : uint32_t { KVL_T0QI_CROP, KVL_T0QI_CROP2, KVL_T0QI_FD, KVL_T0QI_FLOW, KVL_T0QI_NUM };
enum kvllite_traw0_post_out_t : uint32_t { KVL_T0QO_KVLSREG, KVL_T0QO_TRAW0, KVL_T0QO_ITUNE, KVL_T0QO_NUM };
inline constexpr uint32_t KVLLITE_TRAW1_POST_OUT_SMPRE = 1u;

// The TCY image: point 2k in bits 10..0 and point 2k+1 in bits 26..16 of
// word k, 11 bits each; every other bit keeps its value.

inline constexpr unsigned KVLLITE_TCY_FIELD_BITS = 11u;
inline constexpr unsigned KVLLITE_TCY_EVEN_LO = 0u;
inline constexpr unsigned KVLLITE_TCY_ODD_LO = 16u;
void kvllite_p1_0_pack_tcy(uint32_t* reg, const uint32_t tcy_crv_buf[KVLLITE_TCY_POINTS]);

// ---- operations -------------------------------------------------------------
#define KVLLITE_POSTPROC_OPS(pass, state_t)                                                                       \
  void kvllite_if4_alg4_##pass##_postproc_init(kvllite_cmn_t* cmn, state_t* state, void** in, void** out,           \
                                               kvllite_flow_info_t* flow);                                        \
  void kvllite_if4_alg4_##pass##_postproc_calc(kvllite_cmn_t* cmn, state_t* state, void** in, void** out,           \
                                               kvllite_flow_info_t* flow);                                        \
  void kvllite_if4_alg4_##pass##_postproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,  \
                                                        state_t* state, uint32_t frame_len);

KVLLITE_POSTPROC_OPS(dip0, kvllite_dip0_postproc_state_t)
KVLLITE_POSTPROC_OPS(dip1, kvllite_dip1_postproc_state_t)
KVLLITE_POSTPROC_OPS(dip2, kvllite_dip2_postproc_state_t)
KVLLITE_POSTPROC_OPS(dip3, kvllite_dip3_postproc_state_t)
KVLLITE_POSTPROC_OPS(traw0, kvllite_traw_postproc_state_t)
KVLLITE_POSTPROC_OPS(traw1, kvllite_traw_postproc_state_t)
#undef KVLLITE_POSTPROC_OPS

uint8_t* kvllite_if4_alg4_dip0_postproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                      const kvllite_dip0_postproc_state_t* state, uint32_t level,
                                                      uint32_t dc);
uint32_t kvllite_if4_alg4_dip0_postproc_get_dump_size(uint32_t level, uint32_t dc);
uint8_t* kvllite_if4_alg4_dip1_postproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                      const kvllite_dip1_postproc_state_t* state, uint32_t level,
                                                      uint32_t dc);
uint32_t kvllite_if4_alg4_dip1_postproc_get_dump_size(uint32_t level, uint32_t dc);
uint8_t* kvllite_if4_alg4_dip2_postproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                      const kvllite_dip2_postproc_state_t* state, uint32_t level,
                                                      uint32_t dc);
uint32_t kvllite_if4_alg4_dip2_postproc_get_dump_size(uint32_t level, uint32_t dc);
uint8_t* kvllite_if4_alg4_dip3_postproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                      const kvllite_dip3_postproc_state_t* state, uint32_t level,
                                                      uint32_t dc, uint32_t controller_tag);
uint32_t kvllite_if4_alg4_dip3_postproc_get_dump_size(uint32_t level, uint32_t controller_tag, uint32_t dc);
uint8_t* kvllite_if4_alg4_traw0_postproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                       const kvllite_traw_postproc_state_t* state, uint32_t level,
                                                       uint32_t dc);
uint32_t kvllite_if4_alg4_traw0_postproc_get_dump_size(uint32_t level, uint32_t dc);
uint8_t* kvllite_if4_alg4_traw1_postproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                       const kvllite_traw_postproc_state_t* state, uint32_t level,
                                                       uint32_t dc);
uint32_t kvllite_if4_alg4_traw1_postproc_get_dump_size(uint32_t level, uint32_t dc);

void kvllite_if4_alg4_p1_0_postproc_init(kvllite_cmn_t* cmn, kvllite_p1_0_postproc_state_t* state, void** in,
                                         void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_p1_0_postproc_calc(kvllite_cmn_t* cmn, kvllite_p1_0_postproc_state_t* state, void** in,
                                         void** out, kvllite_flow_info_t* flow);
