/*
 * Joins integer values into one bounded text line and prints it with the long or the short prefix;
 * long lists are cut.
 */
#include "regout/csce20_log.h"

#include <cstdio>

void kvllite_aeu_log_values(const kvllite_cmn_t* cmn, const char* func, int line, const char* label,
                            const int32_t* v, int n, const char* sep) {
  if (!aeutil_log_gate_open()) return;
  char text[KVLLITE_LOG_TEXT_SIZE];
  size_t pos = 0;
  // Sixteen bytes of headroom hold the longest int32 (11 characters) and a short separator.
  for (int i = 0; i < n && pos + 16 < sizeof(text); ++i) {
    const int w = std::snprintf(text + pos, sizeof(text) - pos, "%d%s", v[i], (i + 1 < n) ? sep : "");
    if (w < 0) break;
    pos += static_cast<size_t>(w);
  }
  // snprintf reports the length it wanted, so pos may lie past the buffer.
  text[pos < sizeof(text) ? pos : sizeof(text) - 1] = '\0';
  if (cmn != nullptr) {
    AEU_PRINT_("[%s][%u][%lu][%lu][%d] %s%s\n", func, static_cast<unsigned>(cmn->cam_id),
               static_cast<unsigned long>(cmn->user_id), static_cast<unsigned long>(cmn->mw_req_num), line, label,
               text);
  } else {
    AEU_PRINT_("[%s][%d] %s%s\n", func, line, label, text);
  }
}
