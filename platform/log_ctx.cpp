/*
 * Formats messages into the buffers of a caller's log view and passes finished lines to its
 * callbacks. kvllite_msg_printf runs first, since the record printers read msg_text and build
 * their line in log_text, replacing the line before it. They return quietly when a buffer or their
 * callback is missing. kvllite_log_error needs no view.
 */
#include "platform/log_ctx.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/log.h"

namespace {

// The message text is bounded by its buffer even if a writer left it unterminated.
int msg_len(const kvllite_log_rec_t& rec) {
  return static_cast<int>(strnlen(rec.msg_text, rec.msg_size));
}

// A view without both buffers has nothing to print from or into.
bool has_text(const kvllite_log_rec_t& rec) {
  return rec.msg_text != nullptr && rec.msg_size != 0u && rec.log_text != nullptr && rec.log_size != 0u;
}

void emit_ctx_line(const kvllite_log_rec_t& rec, const char* func) {
  // The precision keeps the read inside msg_text and snprintf cuts the line to log_size; the two
  // buffers must not overlap.
  std::snprintf(rec.log_text, rec.log_size, "[%s][%u][%lu][%lu] %.*s", func != nullptr ? func : "",
                static_cast<unsigned>(rec.cam_id), static_cast<unsigned long>(rec.user_id),
                static_cast<unsigned long>(rec.mw_req_num), msg_len(rec), rec.msg_text);
  rec.print(1, KVLLITE_TAG, rec.log_text);
}

}  // namespace

uint32_t kvllite_msg_printf(const kvllite_log_rec_t& rec, const char* fmt, ...) {
  if (rec.msg_text == nullptr || rec.msg_size == 0u) return 0u;
  // Emptied before the format check, so a null fmt leaves an empty message instead of the previous
  // one.
  rec.msg_text[0] = '\0';
  if (fmt == nullptr) return 0u;
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(rec.msg_text, rec.msg_size, fmt, ap);
  va_end(ap);
  if (n < 0) {
    rec.msg_text[0] = '\0';
    return 0u;
  }
  // vsnprintf returns the uncut length: with msg_size 16, n = 20 returns 15 and n = 7 returns 7.
  const uint32_t cap = rec.msg_size - 1u;
  return static_cast<uint32_t>(n) < cap ? static_cast<uint32_t>(n) : cap;
}

void kvllite_log_ctx(const kvllite_log_rec_t& rec, const char* func) {
  if (!has_text(rec) || rec.print == nullptr || rec.log_level < 1) return;
  emit_ctx_line(rec, func);
}

void kvllite_log_ctx_always(const kvllite_log_rec_t& rec, const char* func) {
  if (!has_text(rec) || rec.print == nullptr) return;
  emit_ctx_line(rec, func);
}

void kvllite_log_ctx_raw(const kvllite_log_rec_t& rec) {
  if (!has_text(rec) || rec.print == nullptr || rec.log_level < 1) return;
  std::snprintf(rec.log_text, rec.log_size, "%.*s", msg_len(rec), rec.msg_text);
  rec.print(1, KVLLITE_TAG, rec.log_text);
}

void kvllite_log_ctx_bit16(const kvllite_log_rec_t& rec, const char* func) {
  // Tests the bit alone, so a level of exactly 65536 passes, while level 1 does not.
  if (!has_text(rec) || rec.print == nullptr || (rec.log_level & KVLLITE_LOG_LEVEL_BIT16) == 0) return;
  emit_ctx_line(rec, func);
}

void kvllite_log_plu(const kvllite_log_rec_t& rec) {
  if (!has_text(rec) || rec.print_logPLU == nullptr || rec.log_level < 1) return;
  std::snprintf(rec.log_text, rec.log_size, "[PLU][Tone] %.*s", msg_len(rec), rec.msg_text);
  rec.print_logPLU(1, KVLLITE_TAG, rec.log_text);
}

void kvllite_log_error(kvllite_msg_print_fn print, const char* msg, const char* func) {
  if (print == nullptr) return;
  // A stack buffer, so errors can be reported without a record.
  char line[KVLLITE_LOG_TEXT_SIZE];
  std::snprintf(line, sizeof line, "[ERROR][%s] %s", func != nullptr ? func : "", msg != nullptr ? msg : "");
  print(1, KVLLITE_TAG, line);
}
