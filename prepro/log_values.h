// Formatting of value lists for the preprocessors' log lines ("%d " per value
// into a caller's buffer), so that a line of 129 bins is one print.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/log.h"

// A tone-channel line under the name of the step it belongs to, for lines
// that a helper prints on behalf of its step (the prefix of KVL_LOGC with
// that name in place of the helper's own).
#define KVL_LOG_AS(name, cmn, fmt, ...)                                                                      \
  KVL_LOG("[%s][%u][%lu][%lu][%d] " fmt, name, static_cast<unsigned>((cmn)->cam_id),                          \
          static_cast<unsigned long>((cmn)->user_id), static_cast<unsigned long>((cmn)->mw_req_num), __LINE__ \
          __VA_OPT__(, ) __VA_ARGS__)

inline constexpr std::size_t KVLLITE_VALUES_TEXT = 2048;

struct kvllite_values_text_t {
  char text[KVLLITE_VALUES_TEXT];
};

// Writes the n values, each followed by sep, into out (cut to fit, always
// terminated); returns out->text.
const char* kvllite_fmt_i32(kvllite_values_text_t* out, const int32_t* v, int32_t n, const char* sep = " ");
const char* kvllite_fmt_u32(kvllite_values_text_t* out, const uint32_t* v, int32_t n, const char* sep = " ");
