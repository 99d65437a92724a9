// Must-log lines of the local stages: handed to print slot 0 on every call,
// enabled whenever the KVL log level word is not 0 (ordinary lines need the
// 65535 gate), and copied to the embedding program's log stream like every
// other printed line. The arguments are taken once, so both see one value.
#pragma once

#include "core/cmn.h"
#include "platform/log.h"

#define KVL_MUST_LOGC(cmn, fmt, ...)                                                                  \
  [](int kvl_on_, auto... kvl_a_) {                                                                  \
    kvllite_print_fn kvl_mfn_ = kvllite_platform_cb_table.print.load(std::memory_order_relaxed);     \
    if (kvl_mfn_ != nullptr) kvl_mfn_(kvl_on_, KVLLITE_TAG, "[%s][%u][%lu][%lu][%d] " fmt, kvl_a_...); \
    if (kvllite_log_copy_on()) kvllite_log_copy("[%s][%u][%lu][%lu][%d] " fmt, kvl_a_...);           \
  }(kvllite_g_log_level.load(std::memory_order_relaxed) != 0u ? 1 : 0, KVL_CMN_ARGS_(cmn) __VA_OPT__(, ) __VA_ARGS__)

inline bool kvllite_log_on() { return kvllite_g_log_level.load(std::memory_order_relaxed) != 0u; }

// A gated line of a step that a helper computes: the prefix names the step
// (fn) rather than the helper, so the text is the step's own.
#define KVL_LOGC_IN(fn, cmn, fmt, ...) KVL_LOGCN(cmn, fn, fmt __VA_OPT__(, ) __VA_ARGS__)
#define KVL_LOGS_IN(fn, fmt, ...) KVL_LOG("[%s][%d] " fmt, fn, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
