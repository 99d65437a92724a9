// Formatting of value lists for the preprocessors' log lines ("%d " per value
// into a caller's buffer), so that a line of 129 bins is one print. A line a
// helper prints on behalf of its step names the step with KVL_LOGCN.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t KVLLITE_VALUES_TEXT = 2048;

struct kvllite_values_text_t {
  char text[KVLLITE_VALUES_TEXT];
};

// Writes the n values, each followed by sep, into out (cut to fit, always
// terminated); returns out->text.
const char* kvllite_fmt_i32(kvllite_values_text_t* out, const int32_t* v, int32_t n, const char* sep = " ");
const char* kvllite_fmt_u32(kvllite_values_text_t* out, const uint32_t* v, int32_t n, const char* sep = " ");
