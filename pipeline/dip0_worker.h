// The dip0 algorithm worker: the global modules once, the local block-curve
// chain for the foreground and then the background layer, and the companion
// computation of the chip. It owns the modules' states (the work memory),
// builds each module's argument blocks and saves the states as records.
// The steps and record sets it shares with the other workers are in
// pipeline/worker_steps.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/worker_steps.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_dump_header_t;

struct kvllite_alg4_dip0_work_t {
  kvllite_alg4_dip0_head_t head;
  kvllite_alg4_dip0_tail_t tail;
};
static_assert(offsetof(kvllite_alg4_dip0_work_t, head) == 0);

void kvllite_alg4_dip0_init(kvllite_cmn_t* cmn, kvllite_alg4_dip0_work_t* work, void** in, void** out,
                            kvllite_flow_info_t* flow);
void kvllite_alg4_dip0_calc(kvllite_cmn_t* cmn, kvllite_alg4_dip0_work_t* work, void** in, void** out,
                            kvllite_flow_info_t* flow);
// The worker as the p1_0 pass runs it. That pass keeps no dump, and its
// postprocessing reads only the KC TPF and CAE results. Of the rest, KC
// fusion and CSCE10 write records nothing else reads, carry nothing into a
// later call (KC fusion keeps no state; CSCE10 rewrites every state word it
// reads before it reads it) and print only gated tone-channel lines: while
// that gate is closed they are left out, which no output, record or later
// call can tell; with the gate open this is kvllite_alg4_dip0_calc, line for
// line. Every other step runs on every call, as the steps with a temporal
// state (local TPF, face, KC TPF, ...) need each frame to stay exact.
void kvllite_alg4_dip0_calc_global_reads(kvllite_cmn_t* cmn, kvllite_alg4_dip0_work_t* work, void** in, void** out,
                                         kvllite_flow_info_t* flow);
void kvllite_alg4_dip0_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,
                                     kvllite_alg4_dip0_work_t* work, uint32_t frame_len);
uint8_t* kvllite_alg4_dip0_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_alg4_dip0_work_t* work,
                                         uint32_t level, uint32_t dc);
uint32_t kvllite_alg4_dip0_get_dump_size(uint32_t level, uint32_t dc);
