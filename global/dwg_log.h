// Line prefix of the DWG and CG stage: its lines go to the utility channel
// ("aeutil_algo") with the common record's "[func][cam][user][req][line] ",
// and, like every other printed line, to the embedding program's log stream.
// The arguments are taken once, so the print and its copy see one value.
#pragma once

#include "core/cmn.h"
#include "platform/log.h"

#define AEU_LOGC(cmn, fmt, ...) \
  AEU_PRINT_("[%s][%u][%lu][%lu][%d] " fmt, KVL_CMN_ARGS_(cmn) __VA_OPT__(, ) __VA_ARGS__)

// Opening and closing banners on the same channel.
#define AEU_BANNER_BEGIN()                                                                            \
  AEU_LOGS("++++++++++++++++++++++++++++++++++++ [%s] ++++++++++++++++++++++++++++++++++++\n\n", __func__)
#define AEU_BANNER_END()                                                                              \
  AEU_LOGS("------------------------------------ [%s] ------------------------------------\n\n", __func__)
