// Operations of the newer family's pass controllers, as the entry points call
// them: init once after a block is created, calc once per call of the pass,
// and the three dump operations the dump frames drive. init and calc take
// (common record, controller block, input pointer table, output pointer
// table); the tables point at item places of the handle.
//
// The record-set helpers the dump operations share are in
// pipeline/stage_sets.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/dump_record.h"
#include "pipeline/stage_sets.h"

// These names are declared and not defined, because the prototypes below take the types by
// pointer. Code that creates a block, needs its size or reaches into its members has to include
// the real definition as well.
struct kvllite_cmn_t;
struct kvllite_if4_dip0_controller_t;
struct kvllite_if4_dip1_controller_t;
struct kvllite_if4_dip2_controller_t;
struct kvllite_if4_dip3_controller_t;
struct kvllite_if4_p1_0_controller_t;
struct kvllite_if4_traw0_controller_t;
struct kvllite_if4_traw1_controller_t;

// ---- controllers ---------------------------------------------------------------
void kvllite_if4_alg4_dip0_controller_link(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* ctrl, void** in,
                                           void** out);
// The postprocessing part of this pass picks its register fills by the chip id in cmn, and it
// fills the gain record before the EXIF output reads it. The out table therefore needs the gain
// slot even for a caller interested in the registers alone.
void kvllite_if4_alg4_dip0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip0_controller_t* ctrl, void** in,
                                           void** out);
// pos is where writing starts and end bounds the buffer. The returned pointer is the position for
// the next writer, so calls can be chained; getting pos back unchanged means that nothing was
// added.
uint8_t* kvllite_if4_alg4_dip0_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip0_controller_t* ctrl, uint32_t level,
                                                        uint32_t dc);
// ctrl is not const here, since the values found in the frame are put back into it. frame_len
// comes last, after the block, and not beside the frame pointer it belongs to.
void kvllite_if4_alg4_dip0_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip0_controller_t* ctrl, uint32_t frame_len);
// No controller block is needed, so a buffer can be sized before there is any state. Ask with the
// same level and dc that set_dump_data will get, because both values decide which records are
// written.
uint32_t kvllite_if4_alg4_dip0_controller_get_dump_size(uint32_t level, uint32_t dc);

void kvllite_if4_alg4_dip1_controller_link(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip1_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl, void** in,
                                           void** out);
// The postprocessing part runs the DWG fill and then the RAC fill. It has no KVL, pre or EXIF
// output, unlike dip0 and dip3.
void kvllite_if4_alg4_dip1_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl, void** in,
                                           void** out);
uint8_t* kvllite_if4_alg4_dip1_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip1_controller_t* ctrl, uint32_t level,
                                                        uint32_t dc);
void kvllite_if4_alg4_dip1_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip1_controller_t* ctrl, uint32_t frame_len);
uint32_t kvllite_if4_alg4_dip1_controller_get_dump_size(uint32_t level, uint32_t dc);
// The dip1 register re-emission of the layers above the bottom one: the
// postprocessing calc alone on the dip1 records.
void kvllite_if4_alg4_dip1_postproc_reemit(kvllite_cmn_t* cmn, kvllite_if4_dip1_controller_t* ctrl);

void kvllite_if4_alg4_dip2_controller_link(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip2_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip2_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip2_controller_t* ctrl, void** in,
                                           void** out);
// The postprocessing part of dip2 adds nothing here and returns pos as it came. Bytes in the frame
// come from other stages of the controller, if they come at all.
uint8_t* kvllite_if4_alg4_dip2_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip2_controller_t* ctrl, uint32_t level,
                                                        uint32_t dc);
// For postprocessing this reads the DWG and RAC words under the ids that dip1 writes, so a dip1
// frame is what fills them.
void kvllite_if4_alg4_dip2_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip2_controller_t* ctrl, uint32_t frame_len);
uint32_t kvllite_if4_alg4_dip2_controller_get_dump_size(uint32_t level, uint32_t dc);

// The common record is missing from this prototype, while the link calls of dip0, dip1 and dip2
// take it first.
void kvllite_if4_alg4_dip3_controller_link(kvllite_if4_dip3_controller_t* ctrl, void** in, void** out);
void kvllite_if4_alg4_dip3_controller_init(kvllite_cmn_t* cmn, kvllite_if4_dip3_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_dip3_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_dip3_controller_t* ctrl, void** in,
                                           void** out);
// controller_tag selects the postprocessing records: KVLLITE_CTRL_TAG_KVL1 gives the whole dip0
// list, KVLLITE_CTRL_TAG_AITM1 only the DWG and RAC words. With another tag that stage logs a
// message and writes nothing.
uint8_t* kvllite_if4_alg4_dip3_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                        kvllite_if4_dip3_controller_t* ctrl, uint32_t level,
                                                        uint32_t dc, int32_t controller_tag);
// No tag is passed for reading. The postprocessing stage looks for the full dip0 list, which
// contains the ids of the shorter one too.
void kvllite_if4_alg4_dip3_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                    kvllite_if4_dip3_controller_t* ctrl, uint32_t frame_len);
// The tag stands between level and dc here but after dc in set_dump_data. They are plain integers
// that convert silently, so swapped arguments still compile.
uint32_t kvllite_if4_alg4_dip3_controller_get_dump_size(uint32_t level, int32_t controller_tag, uint32_t dc);

// This pass has no link or dump operations among these declarations. Its postprocessing init does
// real work, as it sets up the curve adaptor that calc uses, so it must come before the first
// calc.
void kvllite_if4_alg4_p1_0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_p1_0_controller_t* ctrl, void** in,
                                           void** out);
void kvllite_if4_alg4_p1_0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_p1_0_controller_t* ctrl, void** in,
                                           void** out);

void kvllite_if4_alg4_traw0_controller_init(kvllite_cmn_t* cmn, kvllite_if4_traw0_controller_t* ctrl, void** in,
                                            void** out);
void kvllite_if4_alg4_traw0_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_traw0_controller_t* ctrl, void** in,
                                            void** out);
// An odd dc makes the postprocessing stage write its dc pair at any level. With an even dc it
// writes only at the full level.
uint8_t* kvllite_if4_alg4_traw0_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                         kvllite_if4_traw0_controller_t* ctrl, uint32_t level,
                                                         uint32_t dc);
void kvllite_if4_alg4_traw0_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                     kvllite_if4_traw0_controller_t* ctrl, uint32_t frame_len);
uint32_t kvllite_if4_alg4_traw0_controller_get_dump_size(uint32_t level, uint32_t dc);
void kvllite_if4_alg4_traw1_controller_init(kvllite_cmn_t* cmn, kvllite_if4_traw1_controller_t* ctrl, void** in,
                                            void** out);
void kvllite_if4_alg4_traw1_controller_calc(kvllite_cmn_t* cmn, kvllite_if4_traw1_controller_t* ctrl, void** in,
                                            void** out);
uint8_t* kvllite_if4_alg4_traw1_controller_set_dump_data(uint8_t* pos, const uint8_t* end,
                                                         kvllite_if4_traw1_controller_t* ctrl, uint32_t level,
                                                         uint32_t dc);
void kvllite_if4_alg4_traw1_controller_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                                     kvllite_if4_traw1_controller_t* ctrl, uint32_t frame_len);
// For postprocessing the answer equals that of traw0 for the same level and dc, because both
// stages have two one-word records per set.
uint32_t kvllite_if4_alg4_traw1_controller_get_dump_size(uint32_t level, uint32_t dc);
