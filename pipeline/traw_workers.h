// The traw0 and traw1 workers: every operation does nothing.
#pragma once

#include <cstdint>

// Only pointers to these types appear below, so forward declarations are enough.
struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_dump_header_t;

// The workers receive this by pointer and neither read nor write it.
struct kvllite_traw_work_t {
  uint32_t w;
};

// One macro declares all five operations, so the signatures of both workers cannot drift apart. A
// change here needs the same change in the macro that defines the bodies.
#define KVLLITE_TRAW_WORKER_OPS(pass)                                                                              \
  void kvllite_alg4_##pass##_init(kvllite_cmn_t* cmn, kvllite_traw_work_t* work, void** in, void** out,            \
                                  kvllite_flow_info_t* flow);                                                      \
  void kvllite_alg4_##pass##_calc(kvllite_cmn_t* cmn, kvllite_traw_work_t* work, void** in, void** out,            \
                                  kvllite_flow_info_t* flow);                                                      \
  void kvllite_alg4_##pass##_get_dump_data(const uint8_t* frame, const kvllite_dump_header_t* header,              \
                                           kvllite_traw_work_t* work, uint32_t frame_len);                         \
  uint8_t* kvllite_alg4_##pass##_set_dump_data(uint8_t* pos, const uint8_t* end, const kvllite_traw_work_t* work,  \
                                               uint32_t level, uint32_t dc);                                       \
  uint32_t kvllite_alg4_##pass##_get_dump_size(uint32_t level, uint32_t dc);
// The last declaration in the macro already ends with a semicolon, so none follows here. The macro
// is undefined afterwards to keep its name out of the including files.
KVLLITE_TRAW_WORKER_OPS(traw0)
KVLLITE_TRAW_WORKER_OPS(traw1)
#undef KVLLITE_TRAW_WORKER_OPS
