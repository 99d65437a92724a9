/*
 * Formats a message behind a level letter and tag into one bounded buffer and writes it to
 * standard error; the variadic entry point only forwards to the va_list one.
 */
#include <cstdio>

#include "standin_android.h"

namespace {
const char* priority_letter(int prio) {
  switch (prio) {
    case 2: return "V";
    case 3: return "D";
    case 4: return "I";
    case 5: return "W";
    case 6: return "E";
    default: return "?";
  }
}
}  // namespace

extern "C" int standin_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  // One bounded line, written with a single call so that lines of concurrent
  // cameras do not interleave mid-line.
  if (fmt == nullptr) return 0;
  char line[4096];
  int head = std::snprintf(line, sizeof line, "%s/%s: ", priority_letter(prio), tag ? tag : "");
  if (head < 0) return -1;
  // snprintf returns the length it wanted, not what fitted: a prefix of 5000 is cut to 4095,
  // leaving one byte for the terminator vsnprintf writes.
  if (static_cast<size_t>(head) >= sizeof line) head = sizeof line - 1;
  int body = std::vsnprintf(line + head, sizeof line - static_cast<size_t>(head), fmt, ap);
  if (body < 0) return -1;
  std::fputs(line, stderr);
  return body;
}

extern "C" int standin_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = standin_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return n;
}
