// Lines of the companion-block firmware (CSCE20, PBC, RAC) on the utility
// channel: the long prefix, banners and value lists. They share the DWG
// stage's line forms, so they are printed and copied to the embedding
// program's log stream the same way.
#pragma once

#include <cstdint>

#include "core/cmn.h"
#include "global/dwg_log.h"
#include "platform/log.h"

// The long prefix under a given function name (lines that name a step).
#define AEU_LOGCN(cmn, name, fmt, ...)                                                               \
  AEU_PRINT_("[%s][%u][%lu][%lu][%d] " fmt, name, static_cast<unsigned>((cmn)->cam_id),               \
             static_cast<unsigned long>((cmn)->user_id), static_cast<unsigned long>((cmn)->mw_req_num), \
             __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// One line: prefix (long when cmn is given, else short), label, the n values
// separated by sep. Formatted only while the channel prints.
void kvllite_aeu_log_values(const kvllite_cmn_t* cmn, const char* func, int line, const char* label,
                            const int32_t* v, int n, const char* sep);

#define AEU_LOG_VALUES(cmn, label, v, n, sep) kvllite_aeu_log_values(cmn, __func__, __LINE__, label, v, n, sep)
