/*
 * Builds one text line from a list of integers by appending each value with snprintf; both public
 * functions share one template, and the element type picks %d or %u through the put_value
 * overloads.
 */
#include "prepro/log_values.h"

#include <cstdio>

namespace {

int put_value(char* at, std::size_t room, int32_t v, const char* sep) { return std::snprintf(at, room, "%d%s", v, sep); }
int put_value(char* at, std::size_t room, uint32_t v, const char* sep) { return std::snprintf(at, room, "%u%s", v, sep); }

template <typename T>
const char* fmt_values(kvllite_values_text_t* out, const T* v, int32_t n, const char* sep) {
  std::size_t used = 0;
  out->text[0] = '\0';
  for (int32_t i = 0; i < n && used + 1 < sizeof(out->text); ++i) {
    // snprintf returns the length it wanted, not what fitted, so a cut value pushes used past the
    // buffer and ends the loop.
    const int w = put_value(out->text + used, sizeof(out->text) - used, v[i], sep);
    if (w < 0) break;
    used += static_cast<std::size_t>(w);
  }
  if (used >= sizeof(out->text)) out->text[sizeof(out->text) - 1] = '\0';
  return out->text;
}

}  // namespace

const char* kvllite_fmt_i32(kvllite_values_text_t* out, const int32_t* v, int32_t n, const char* sep) {
  return fmt_values(out, v, n, sep);
}

const char* kvllite_fmt_u32(kvllite_values_text_t* out, const uint32_t* v, int32_t n, const char* sep) {
  return fmt_values(out, v, n, sep);
}
