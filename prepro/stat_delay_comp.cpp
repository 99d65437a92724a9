#include "prepro/stat_delay_comp.h"

#include "frame/cmn.h"
#include "pipeline/flow_info.h"

int32_t curve24_lookup(const int32_t /*xs*/[24], const int32_t ys[24], int32_t /*x*/) { return ys[0]; }

void comp_stat_delay(const kvllite_cmn_t* /*cmn*/, const kvllite_frame_common_t* /*fc*/,
                     const kvllite_prepro_ae_t* /*ae*/, const kvllite_prepro_pipe_t* /*pipe*/,
                     kvllite_prepro_stat_t* /*stat*/) {}
