#include "prepro/pipe.h"

#include <cstddef>
#include <cstring>

#include "kvllite_if4.h"

#include "frame/cmn.h"
#include "pipeline/flow_info.h"

void kvllite_if4_pipe_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void kvllite_if4_pipe_calc(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void adaptor_pipe_init(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void adaptor_pipe_calc(kvllite_cmn_t* /*cmn*/, void* /*state*/, void** /*in*/, void** /*out*/, kvllite_flow_info_t* /*flow*/) {}

void adaptor_pipe_action_normal(kvllite_cmn_t* /*cmn*/, const void* /*ae_pair*/, const void* /*ltm_pair*/,
                                kvllite_prepro_pipe_t* /*pipe*/, const kvllite_flow_info_t* /*flow*/) {}
void curve_inverse_at_levels(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*n*/, int32_t /*out_x*/[3],
                             int32_t /*out_level*/[3]) {}
// The older family's hosts know the pipe structures only up to these words;
// the words behind them (face colour statistics, the LTM endpoint switches)
// stay as the destination holds them.
static_assert(offsetof(kvllite_ae_pipe_t, ae_face_stat) == KVLLITE_AE_PIPE_COPY_BYTES);
static_assert(offsetof(kvllite_ltm_pipe_t, cae_curve_6p_en) == KVLLITE_LTM_PIPE_COPY_BYTES);

void copy_ae_pipe(kvllite_ae_pipe_t* dst, const kvllite_ae_pipe_t* src) {
  if (dst == nullptr || src == nullptr) return;
  std::memcpy(dst, src, KVLLITE_AE_PIPE_COPY_BYTES);
}

void copy_ltm_pipe(kvllite_ltm_pipe_t* dst, const kvllite_ltm_pipe_t* src) {
  if (dst == nullptr || src == nullptr) return;
  std::memcpy(dst, src, KVLLITE_LTM_PIPE_COPY_BYTES);
}
