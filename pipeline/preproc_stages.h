// Preprocessing stages of the newer family's seven passes: each turns the
// pass's host items into the core records through the input adaptors, in a
// fixed order, with one state slot per adaptor. dip0 and dip3 also run the
// AutoDispatch checks. The slots are saved and restored as tagged records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prepro/ae.h"
#include "prepro/crop.h"
#include "prepro/fd.h"
#include "prepro/metering.h"
#include "prepro/stat.h"
#include "kvllite_if4.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_dump_header_t;

// The face state is dumped as a leading part (main set) and the rest (dc set).
inline constexpr uint32_t KVLLITE_PREPRO_FD_MAIN_BYTES = 992u;
// The two parts must cover the whole face state: 992 + 472 = 1464, the size asserted for
// kvllite_prepro_fd_state_t below. Bytes moved from one part to the other keep the sum, so that
// assertion alone does not catch a shifted boundary.
inline constexpr uint32_t KVLLITE_PREPRO_FD_DC_BYTES = 472u;
// The metering state: its first 608 bytes (main set), then one word (dc set).
inline constexpr uint32_t KVLLITE_PREPRO_METERING_MAIN_BYTES = 608u;

// 608 + 4 = 612 bytes, so exactly one 32-bit word is left after the main part for the dc set. A
// field added to the metering state stops the build here until the split is adjusted.
static_assert(sizeof(kvllite_prepro_metering_state_t) == KVLLITE_PREPRO_METERING_MAIN_BYTES + 4u);

// dip0 and dip3: leading slot (no adaptor uses it), segmentation, statistics,
// AE, face, pipe, metering, crop, LUT, DB key.
struct kvllite_dip0_preproc_state_t {
  // Although no adaptor uses it, this slot holds bytes 0 to 7 and puts aiseg at offset 8. Removing
  // it would move every later member and trip the offset assertions below.
  kvllite_prepro_slot2_t lead;
  kvllite_prepro_slot2_t aiseg;
  kvllite_prepro_slot2_t stat;
  kvllite_prepro_ae_state_t ae;
  kvllite_prepro_fd_state_t fd;
  kvllite_prepro_slot2_t pipe;
  kvllite_prepro_metering_state_t metering;
  kvllite_prepro_crop_state_t crop;
  kvllite_prepro_slot2_t lut;
  kvllite_prepro_slot2_t dbkey;
};
// These assertions pin sizes and offsets because the state is saved as raw byte ranges. A frame
// written with one layout and read with another would put bytes into the wrong members without any
// error.
static_assert(sizeof(kvllite_prepro_fd_state_t) == KVLLITE_PREPRO_FD_MAIN_BYTES + KVLLITE_PREPRO_FD_DC_BYTES);
static_assert(sizeof(kvllite_prepro_ae_state_t) == 4928);
static_assert(sizeof(kvllite_prepro_crop_state_t) == 48);
static_assert(offsetof(kvllite_dip0_preproc_state_t, aiseg) == 8);
static_assert(offsetof(kvllite_dip0_preproc_state_t, stat) == 16);
static_assert(offsetof(kvllite_dip0_preproc_state_t, ae) == 24);
// The three 8-byte slots before ae take 24 bytes and ae takes 4928, so the face state starts at
// 4952.
static_assert(offsetof(kvllite_dip0_preproc_state_t, fd) == 24 + 4928);
static_assert(offsetof(kvllite_dip0_preproc_state_t, pipe) == 24 + 4928 + 1464);
static_assert(offsetof(kvllite_dip0_preproc_state_t, metering) == 24 + 4928 + 1464 + 8);
// Summed up, metering starts at 24 + 4928 + 1464 + 8 = 6424 and crop at 6424 + 612 = 7036. The
// metering size is not a multiple of 8, so crop begins on a 4-byte boundary only.
static_assert(offsetof(kvllite_dip0_preproc_state_t, crop) == 24 + 4928 + 1464 + 8 + 612);
using kvllite_dip3_preproc_state_t = kvllite_dip0_preproc_state_t;

// dip1: statistics, AE, pipe, metering, crop, DB key.
struct kvllite_dip1_preproc_state_t {
  // There is no leading slot here, so stat is at offset 0 and ae at 8, while dip0 has them at 16
  // and 24. Record offsets must therefore come from this struct and not from the dip0 one.
  kvllite_prepro_slot2_t stat;
  kvllite_prepro_ae_state_t ae;
  kvllite_prepro_slot2_t pipe;
  kvllite_prepro_metering_state_t metering;
  kvllite_prepro_crop_state_t crop;
  kvllite_prepro_slot2_t dbkey;
};

// dip2: statistics, AE, face, pipe, metering, crop, segmentation.
struct kvllite_dip2_preproc_state_t {
  kvllite_prepro_slot2_t stat;
  kvllite_prepro_ae_state_t ae;
  // The face state starts at 8 + 4928 = 4936 here, against 4952 in dip0. Its split into 992 and
  // 472 bytes is relative to this start, so the same split serves both passes.
  kvllite_prepro_fd_state_t fd;
  kvllite_prepro_slot2_t pipe;
  kvllite_prepro_metering_state_t metering;
  kvllite_prepro_crop_state_t crop;
  // Segmentation comes last in this pass, whereas dip0 keeps it near the front.
  kvllite_prepro_slot2_t aiseg;
};

// p1_0: AE, pipe, metering, LUT.
struct kvllite_p1_0_preproc_state_t {
  // With no statistics slot in this pass, the AE state starts at offset 0.
  kvllite_prepro_ae_state_t ae;
  kvllite_prepro_slot2_t pipe;
  kvllite_prepro_metering_state_t metering;
  kvllite_prepro_slot2_t lut;
};

// traw0 and traw1: one word each, left alone by the empty stages.
struct kvllite_traw_preproc_state_t {
  uint32_t w;
};

// Slots of the in tables (the controllers wire them in this order).
enum kvllite_dip0_pre_in_t : uint32_t {
  // The tables are plain void* arrays, so a wrong index compiles and hands a stage a record of
  // another type. Indexes run from FLOW = 0 to CUSTOM = 11, which makes KVL_D0PI_NUM 12, the
  // length of the table.
  KVL_D0PI_FLOW, KVL_D0PI_FD, KVL_D0PI_STAT, KVL_D0PI_AISEG, KVL_D0PI_AE, KVL_D0PI_DBG0, KVL_D0PI_AEPIPE,
  KVL_D0PI_LTMPIPE, KVL_D0PI_CROP, KVL_D0PI_LUT, KVL_D0PI_DB, KVL_D0PI_CUSTOM, KVL_D0PI_NUM
};
enum kvllite_dip3_pre_in_t : uint32_t {
  // This table also has 12 slots, but the order differs from dip0 after LTMPIPE: index 8 is CUSTOM
  // here and CROP in dip0, and CROP, LUT and DB each move up by one. The two enums cannot stand in
  // for each other even though the state type is shared.
  KVL_D3PI_FLOW, KVL_D3PI_FD, KVL_D3PI_STAT, KVL_D3PI_AISEG, KVL_D3PI_AE, KVL_D3PI_DBG0, KVL_D3PI_AEPIPE,
  KVL_D3PI_LTMPIPE, KVL_D3PI_CUSTOM, KVL_D3PI_CROP, KVL_D3PI_LUT, KVL_D3PI_DB, KVL_D3PI_NUM
};
// Out table of dip0 and dip3 (11 slots).
enum kvllite_dip0_pre_out_t : uint32_t {
  // Unlike the in tables, one order serves both passes, from STAT = 0 to DBKEY = 10. Inserting an
  // entry shifts every later index, so the code that wires the table has to be changed with it.
  KVL_D0PO_STAT, KVL_D0PO_AE, KVL_D0PO_FD, KVL_D0PO_AISEG, KVL_D0PO_PIPE, KVL_D0PO_METERING, KVL_D0PO_COMMON,
  KVL_D0PO_REC24, KVL_D0PO_CROP, KVL_D0PO_LUT, KVL_D0PO_DBKEY, KVL_D0PO_NUM
};
enum kvllite_dip1_pre_in_t : uint32_t {
  // Eight slots, FLOW = 0 to DB = 7, with no face, segmentation, LUT or DBG0 entry. AE is index 2
  // here and 4 in dip0.
  KVL_D1PI_FLOW, KVL_D1PI_STAT, KVL_D1PI_AE, KVL_D1PI_AEPIPE, KVL_D1PI_LTMPIPE, KVL_D1PI_CUSTOM, KVL_D1PI_CROP,
  KVL_D1PI_DB, KVL_D1PI_NUM
};
enum kvllite_dip1_pre_out_t : uint32_t {
  // Seven slots, STAT = 0 to DBKEY = 6. COMMON has no matching member in the pass state, so it is
  // an output record without saved state of its own.
  KVL_D1PO_STAT, KVL_D1PO_AE, KVL_D1PO_PIPE, KVL_D1PO_METERING, KVL_D1PO_COMMON, KVL_D1PO_CROP, KVL_D1PO_DBKEY,
  KVL_D1PO_NUM
};
enum kvllite_dip2_pre_in_t : uint32_t {
  // The first five entries match those of dip1. From index 5 on they differ: 5 is FD here and
  // CUSTOM in dip1, and 7 is AISEG here and DB in dip1.
  KVL_D2PI_FLOW, KVL_D2PI_STAT, KVL_D2PI_AE, KVL_D2PI_AEPIPE, KVL_D2PI_LTMPIPE, KVL_D2PI_FD, KVL_D2PI_CROP,
  KVL_D2PI_AISEG, KVL_D2PI_NUM
};
enum kvllite_dip2_pre_out_t : uint32_t {
  // Eight slots. The first five agree with the dip1 out table, while index 5 is FD here and CROP
  // there.
  KVL_D2PO_STAT, KVL_D2PO_AE, KVL_D2PO_PIPE, KVL_D2PO_METERING, KVL_D2PO_COMMON, KVL_D2PO_FD, KVL_D2PO_CROP,
  KVL_D2PO_AISEG, KVL_D2PO_NUM
};
// This pass takes no flow, statistics or crop item, so AE is index 0 and the table has only four
// slots.
enum kvllite_p1_0_pre_in_t : uint32_t { KVL_P1PI_AE, KVL_P1PI_AEPIPE, KVL_P1PI_LTMPIPE, KVL_P1PI_LUT, KVL_P1PI_NUM };
enum kvllite_p1_0_pre_out_t : uint32_t {
  // STAT is present as output 0 although the pass has neither a statistics input nor a statistics
  // state slot. It keeps AE, PIPE, METERING and COMMON at the indexes 1 to 4 that dip1 and dip2
  // use.
  KVL_P1PO_STAT, KVL_P1PO_AE, KVL_P1PO_PIPE, KVL_P1PO_METERING, KVL_P1PO_COMMON, KVL_P1PO_LUT, KVL_P1PO_NUM
};

// The statistics parser a pass runs on a platform and chip.
enum class kvllite_stat_variant_t : uint32_t { none = 0, isp8s = 1, isp9 = 2 };
// dip3_init: the variant of the dip3 init, which has no platform test.
enum class kvllite_pre_pass_t : uint32_t { dip0 = 0, dip1, dip2, dip3, p1_0, dip3_init };
// The pass values run from dip0 = 0 to dip3_init = 5. The init and the calc of dip3 are told apart
// by separate values, so a caller must pass the one for the step it is in.
kvllite_stat_variant_t kvllite_preproc_stat_variant(kvllite_pre_pass_t pass, uint32_t hw_platform, uint32_t chip_id);

// Words 31 and 32 of the crop record: the size of the call's layer (dip3).
inline constexpr uint32_t KVLLITE_PREPRO_CROP_FN_WIDTH_WORD = 31u;
inline constexpr uint32_t KVLLITE_PREPRO_CROP_FN_HEIGHT_WORD = 32u;
// The item is read only and the crop record is changed in place, so the record must already exist
// when this is called.
void kvllite_dip3_crop_fn_copy(kvllite_prepro_crop_t* crop, const kvllite_if4_crop_t* item);

// ---- operations -------------------------------------------------------------
void kvllite_if4_alg4_dip0_preproc_init(kvllite_cmn_t* cmn, kvllite_dip0_preproc_state_t* state, void** in,
                                        void** out, kvllite_flow_info_t* flow);
// Uses the same table layout as init: in is indexed by kvllite_dip0_pre_in_t and out by
// kvllite_dip0_pre_out_t. The state carries over from call to call, so one state object belongs to
// one sequence of frames.
void kvllite_if4_alg4_dip0_preproc_calc(kvllite_cmn_t* cmn, kvllite_dip0_preproc_state_t* state, void** in,
                                        void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_dip0_preproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                 kvllite_dip0_preproc_state_t* state, uint32_t frame_len);
// pos is the write cursor and end the limit of the buffer. The returned cursor goes to the next
// writer, so the result must not be dropped when several stages share a frame.
uint8_t* kvllite_if4_alg4_dip0_preproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                     const kvllite_dip0_preproc_state_t* state, uint32_t level,
                                                     uint32_t dc);
// Takes the same level and dc as the writer, and a frame must be sized with the values it is then
// written with.
uint32_t kvllite_if4_alg4_dip0_preproc_get_dump_size(uint32_t level, uint32_t dc);

void kvllite_if4_alg4_dip1_preproc_init(kvllite_cmn_t* cmn, kvllite_dip1_preproc_state_t* state, void** in,
                                        void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_dip1_preproc_calc(kvllite_cmn_t* cmn, kvllite_dip1_preproc_state_t* state, void** in,
                                        void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_dip1_preproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                 kvllite_dip1_preproc_state_t* state, uint32_t frame_len);
uint8_t* kvllite_if4_alg4_dip1_preproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                     const kvllite_dip1_preproc_state_t* state, uint32_t level,
                                                     uint32_t dc);
uint32_t kvllite_if4_alg4_dip1_preproc_get_dump_size(uint32_t level, uint32_t dc);

void kvllite_if4_alg4_dip2_preproc_init(kvllite_cmn_t* cmn, kvllite_dip2_preproc_state_t* state, void** in,
                                        void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_dip2_preproc_calc(kvllite_cmn_t* cmn, kvllite_dip2_preproc_state_t* state, void** in,
                                        void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_dip2_preproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                 kvllite_dip2_preproc_state_t* state, uint32_t frame_len);
uint8_t* kvllite_if4_alg4_dip2_preproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                     const kvllite_dip2_preproc_state_t* state, uint32_t level,
                                                     uint32_t dc);
uint32_t kvllite_if4_alg4_dip2_preproc_get_dump_size(uint32_t level, uint32_t dc);

void kvllite_if4_alg4_dip3_preproc_init(kvllite_cmn_t* cmn, kvllite_dip3_preproc_state_t* state, void** in,
                                        void** out, kvllite_flow_info_t* flow);
// The state type is an alias of the dip0 one, so the compiler accepts either pass's state. The in
// table must still follow kvllite_dip3_pre_in_t.
void kvllite_if4_alg4_dip3_preproc_calc(kvllite_cmn_t* cmn, kvllite_dip3_preproc_state_t* state, void** in,
                                        void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_dip3_preproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                 kvllite_dip3_preproc_state_t* state, uint32_t frame_len);
// Takes one argument more than the other passes, and controller_tag comes last here, after dc.
uint8_t* kvllite_if4_alg4_dip3_preproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                     const kvllite_dip3_preproc_state_t* state, uint32_t level,
                                                     uint32_t dc, uint32_t controller_tag);
// The order differs from the writer: controller_tag is second and dc third. All three are
// uint32_t, so swapped arguments compile without a warning and give the size for another
// selection.
uint32_t kvllite_if4_alg4_dip3_preproc_get_dump_size(uint32_t level, uint32_t controller_tag, uint32_t dc);

// The state and both tables are those of p1_0. Since in has no flow slot, flow information reaches
// this pass through the flow argument.
void kvllite_if4_alg4_p1_0_preproc_init(kvllite_cmn_t* cmn, kvllite_p1_0_preproc_state_t* state, void** in,
                                        void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_p1_0_preproc_calc(kvllite_cmn_t* cmn, kvllite_p1_0_preproc_state_t* state, void** in,
                                        void** out, kvllite_flow_info_t* flow);

// traw0 and traw1: every operation does nothing.
void kvllite_if4_alg4_traw0_preproc_init(kvllite_cmn_t* cmn, kvllite_traw_preproc_state_t* state, void** in,
                                         void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_traw0_preproc_calc(kvllite_cmn_t* cmn, kvllite_traw_preproc_state_t* state, void** in,
                                         void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_traw0_preproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                  kvllite_traw_preproc_state_t* state, uint32_t frame_len);
// Keeps the five-argument form of dip0 to dip2, without the controller_tag of dip3.
uint8_t* kvllite_if4_alg4_traw0_preproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                      const kvllite_traw_preproc_state_t* state, uint32_t level,
                                                      uint32_t dc);
uint32_t kvllite_if4_alg4_traw0_preproc_get_dump_size(uint32_t level, uint32_t dc);
void kvllite_if4_alg4_traw1_preproc_init(kvllite_cmn_t* cmn, kvllite_traw_preproc_state_t* state, void** in,
                                         void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_traw1_preproc_calc(kvllite_cmn_t* cmn, kvllite_traw_preproc_state_t* state, void** in,
                                         void** out, kvllite_flow_info_t* flow);
void kvllite_if4_alg4_traw1_preproc_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                  kvllite_traw_preproc_state_t* state, uint32_t frame_len);
uint8_t* kvllite_if4_alg4_traw1_preproc_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                      const kvllite_traw_preproc_state_t* state, uint32_t level,
                                                      uint32_t dc);
uint32_t kvllite_if4_alg4_traw1_preproc_get_dump_size(uint32_t level, uint32_t dc);
