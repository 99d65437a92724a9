/*
 * Gives the two traw workers empty bodies from one macro: the work state and tables stay
 * untouched, the writer hands back its cursor and the size is 0, so both fit into a chain of
 * stages without adding a byte.
 */
#include "pipeline/traw_workers.h"

// The pasted name must match the header exactly. With a changed parameter type this would define
// an overload, and the declared function would fail at link time.
#define KVLLITE_TRAW_WORKER_BODIES(pass)                                                                          \
  void kvllite_alg4_##pass##_init(kvllite_cmn_t*, kvllite_traw_work_t*, void**, void**, kvllite_flow_info_t*) {}   \
  void kvllite_alg4_##pass##_calc(kvllite_cmn_t*, kvllite_traw_work_t*, void**, void**, kvllite_flow_info_t*) {}   \
  void kvllite_alg4_##pass##_get_dump_data(const uint8_t*, const kvllite_dump_header_t*, kvllite_traw_work_t*,     \
                                           uint32_t) {}                                                           \
  uint8_t* kvllite_alg4_##pass##_set_dump_data(uint8_t* pos, const uint8_t*, const kvllite_traw_work_t*, uint32_t, \
                                               uint32_t) {                                                        \
    return pos;                                                                                                   \
  }                                                                                                               \
  uint32_t kvllite_alg4_##pass##_get_dump_size(uint32_t, uint32_t) { return 0u; }
KVLLITE_TRAW_WORKER_BODIES(traw0)
KVLLITE_TRAW_WORKER_BODIES(traw1)
