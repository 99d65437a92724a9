#include "platform/log_ctx.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/cmn.h"
#include "platform/log.h"

namespace {

// A record without a configuration yet behaves as level 0: nothing but the
// ungated printer speaks.
int32_t record_level(const kvllite_cmn_t* cmn) {
  return cmn->m_kvllite_prop_info != nullptr ? cmn->m_kvllite_prop_info->log_level : 0;
}

// The message text is bounded by its buffer even if a writer left it unterminated.
int msg_len(const kvllite_cmn_t* cmn) {
  return static_cast<int>(strnlen(cmn->m_msg_text, sizeof(cmn->m_msg_text)));
}

void emit_ctx_line(kvllite_cmn_t* cmn, const char* func) {
  std::snprintf(cmn->m_log_text, sizeof(cmn->m_log_text), "[%s][%u][%lu][%lu] %.*s", func != nullptr ? func : "",
                static_cast<unsigned>(cmn->cam_id), static_cast<unsigned long>(cmn->user_id),
                static_cast<unsigned long>(cmn->mw_req_num), msg_len(cmn), cmn->m_msg_text);
  cmn->print(1, KVLLITE_TAG, cmn->m_log_text);
}

}  // namespace

uint32_t kvllite_msg_printf(kvllite_cmn_t* cmn, const char* fmt, ...) {
  if (cmn == nullptr) return 0u;
  cmn->m_msg_text[0] = '\0';
  if (fmt == nullptr) return 0u;
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(cmn->m_msg_text, sizeof(cmn->m_msg_text), fmt, ap);
  va_end(ap);
  if (n < 0) {
    cmn->m_msg_text[0] = '\0';
    return 0u;
  }
  const uint32_t cap = static_cast<uint32_t>(sizeof(cmn->m_msg_text)) - 1u;
  return static_cast<uint32_t>(n) < cap ? static_cast<uint32_t>(n) : cap;
}

void kvllite_log_ctx(kvllite_cmn_t* cmn, const char* func) {
  if (cmn == nullptr || cmn->print == nullptr || record_level(cmn) < 1) return;
  emit_ctx_line(cmn, func);
}

void kvllite_log_ctx_always(kvllite_cmn_t* cmn, const char* func) {
  if (cmn == nullptr || cmn->print == nullptr) return;
  emit_ctx_line(cmn, func);
}

void kvllite_log_ctx_raw(kvllite_cmn_t* cmn) {
  if (cmn == nullptr || cmn->print == nullptr || record_level(cmn) < 1) return;
  std::snprintf(cmn->m_log_text, sizeof(cmn->m_log_text), "%.*s", msg_len(cmn), cmn->m_msg_text);
  cmn->print(1, KVLLITE_TAG, cmn->m_log_text);
}

void kvllite_log_ctx_bit16(kvllite_cmn_t* cmn, const char* func) {
  if (cmn == nullptr || cmn->print == nullptr || (record_level(cmn) & KVLLITE_LOG_LEVEL_BIT16) == 0) return;
  emit_ctx_line(cmn, func);
}

void kvllite_log_plu(kvllite_cmn_t* cmn) {
  if (cmn == nullptr || cmn->print_logPLU == nullptr || record_level(cmn) < 1) return;
  std::snprintf(cmn->m_log_text, sizeof(cmn->m_log_text), "[PLU][Tone] %.*s", msg_len(cmn), cmn->m_msg_text);
  cmn->print_logPLU(1, KVLLITE_TAG, cmn->m_log_text);
}

void kvllite_log_error(kvllite_msg_print_fn print, const char* msg, const char* func) {
  if (print == nullptr) return;
  char line[KVLLITE_LOG_TEXT_SIZE];
  std::snprintf(line, sizeof line, "[ERROR][%s] %s", func != nullptr ? func : "", msg != nullptr ? msg : "");
  print(1, KVLLITE_TAG, line);
}
