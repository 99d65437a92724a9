// Line prefix of the DWG and CG stage: its lines go to the utility channel
// ("aeutil_algo") with the common record's "[func][cam][user][req][line] ",
// and, like every other printed line, to the embedding program's log stream.
// The arguments are taken once, so the print and its copy see one value.
#pragma once

#include "frame/cmn.h"
#include "platform/log.h"

// Utility-channel line with the format as given: printed while its level word
// is not 0 and then also copied to the log stream, from the same arguments.
#define AEU_PRINT_(fmt, ...)                                                                        \
  do {                                                                                              \
    if (aeutil_log_gate_open()) {                                                                   \
      [](auto... aeu_a_) {                                                                          \
        kvllite_print_fn aeu_fn_ = aeutil_platform_cb_table.print.load(std::memory_order_relaxed);  \
        if (aeu_fn_ != nullptr) aeu_fn_(1, AEUTIL_TAG, fmt, aeu_a_...);                             \
        if (kvllite_log_copy_on()) kvllite_log_copy(fmt, aeu_a_...);                                 \
      }(__VA_ARGS__);                                                                               \
    }                                                                                               \
  } while (0)

#define AEU_LOGC(cmn, fmt, ...) \
  AEU_PRINT_("[%s][%u][%lu][%lu][%d] " fmt, KVL_CMN_ARGS_(cmn) __VA_OPT__(, ) __VA_ARGS__)

// Opening and closing banners on the same channel.
#define AEU_BANNER_BEGIN()                                                                            \
  AEU_LOGS("++++++++++++++++++++++++++++++++++++ [%s] ++++++++++++++++++++++++++++++++++++\n\n", __func__)
#define AEU_BANNER_END()                                                                              \
  AEU_LOGS("------------------------------------ [%s] ------------------------------------\n\n", __func__)
