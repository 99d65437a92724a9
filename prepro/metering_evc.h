// Two steps of the metering: the EV-change compensation (gains by which last
// frame's curves are rescaled, the temporal filter speed, the resampling
// positions of last frame's block curves, the application EV gain) and the
// global reference point with the LTM dark-contrast gain.
#pragma once

#include <cstdint>

#include "prepro/stat_delay_comp.h"

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_frame_common_t;
struct kvllite_prepro_ae_t;
struct kvllite_prepro_pipe_t;
struct kvllite_prepro_stat_t;
struct kvllite_prepro_metering_t;
struct kvllite_prepro_metering_state_t;

// Bins of the statistics record's coarse histogram, held to 1..33: the count
// is restorable from a dump and bounds every loop over the bins.
int32_t kvllite_metering_bin_count(const kvllite_prepro_stat_t* stat);

void evc_information_init(const kvllite_cmn_t* cmn, const kvllite_frame_common_t* fc, const kvllite_prepro_ae_t* ae,
                          const kvllite_prepro_pipe_t* pipe, const kvllite_prepro_stat_t* stat,
                          const kvllite_flow_info_t* flow, const kvllite_prepro_metering_state_t* st,
                          kvllite_prepro_metering_t* m);

void FW_KVL_STAT_PIPE_REPLACE(const kvllite_cmn_t* cmn, const kvllite_prepro_pipe_t* pipe,
                              kvllite_prepro_metering_t* m);
