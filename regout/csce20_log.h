// Lines of the companion-block firmware (CSCE20, PBC, RAC) on the utility
// channel: the long prefix, banners and value lists.
#pragma once

#include <cstdint>

#include "frame/cmn.h"
#include "platform/log.h"

#define AEU_PRINT_(fmt, ...)                                                                      \
  do {                                                                                            \
    if (aeutil_log_gate_open()) {                                                                 \
      kvllite_print_fn aeu_fn_ = aeutil_platform_cb_table.print.load(std::memory_order_relaxed);  \
      if (aeu_fn_ != nullptr) aeu_fn_(1, AEUTIL_TAG, fmt __VA_OPT__(, ) __VA_ARGS__);             \
    }                                                                                             \
  } while (0)

// "[func][cam][user][req][line] " lines about a common record.
#define AEU_LOGC(cmn, fmt, ...) \
  AEU_PRINT_("[%s][%u][%lu][%lu][%d] " fmt, KVL_CMN_ARGS_(cmn) __VA_OPT__(, ) __VA_ARGS__)

// The same prefix under a given function name (lines that name a step).
#define AEU_LOGCN(cmn, name, fmt, ...)                                                               \
  AEU_PRINT_("[%s][%u][%lu][%lu][%d] " fmt, name, static_cast<unsigned>((cmn)->cam_id),               \
             static_cast<unsigned long>((cmn)->user_id), static_cast<unsigned long>((cmn)->mw_req_num), \
             __LINE__ __VA_OPT__(, ) __VA_ARGS__)

#define AEU_BANNER_BEGIN()                                                                             \
  AEU_PRINT_("[%s][%d] ++++++++++++++++++++++++++++++++++++ [%s] ++++++++++++++++++++++++++++++++++++\n\n", \
             __func__, __LINE__, __func__)
#define AEU_BANNER_END()                                                                               \
  AEU_PRINT_("[%s][%d] ------------------------------------ [%s] ------------------------------------\n\n", \
             __func__, __LINE__, __func__)

// One line: prefix (long when cmn is given, else short), label, the n values
// separated by sep. Formatted only while the channel prints.
void kvllite_aeu_log_values(const kvllite_cmn_t* cmn, const char* func, int line, const char* label,
                            const int32_t* v, int n, const char* sep);

#define AEU_LOG_VALUES(cmn, label, v, n, sep) kvllite_aeu_log_values(cmn, __func__, __LINE__, label, v, n, sep)
