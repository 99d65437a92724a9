// Printers that work on a common record: the message is written first into
// the record's m_msg_text (kvllite_msg_printf), then one of these builds the
// line in m_log_text and hands it to the record's message print callbacks.
// They see the record through kvllite_log_rec_t, the few words of it they
// use, which the caller fills from its record right before the call.
#pragma once

#include <cstdint>

#include "kvllite_common.h"

// The parts of a common record its printers read and write. The two text
// buffers are the record's own, so a message formatted through one view is
// printed through the next.
struct kvllite_log_rec_t {
  char* msg_text;  // m_msg_text; null: nothing is formatted or printed
  uint32_t msg_size;
  char* log_text;  // m_log_text
  uint32_t log_size;
  uint32_t cam_id;
  uint64_t user_id;
  uint64_t mw_req_num;
  int32_t log_level;  // word 1 of the record's configuration, 0 while it has none
  kvllite_msg_print_fn print;
  kvllite_msg_print_fn print_logPLU;
};

// Bit 16 of the record's log level opens kvllite_log_ctx_bit16.
inline constexpr int32_t KVLLITE_LOG_LEVEL_BIT16 = int32_t{1} << 16;

// Formats into the record's m_msg_text, cut to fit; returns the characters stored.
uint32_t kvllite_msg_printf(const kvllite_log_rec_t& rec, const char* fmt, ...) KVLLITE_PRINTF_LIKE(2, 3);

// "[func][cam][user][req] message" through print, while the record's log level >= 1.
void kvllite_log_ctx(const kvllite_log_rec_t& rec, const char* func);
// The same line whatever the level.
void kvllite_log_ctx_always(const kvllite_log_rec_t& rec, const char* func);
// The message alone, while the record's log level >= 1.
void kvllite_log_ctx_raw(const kvllite_log_rec_t& rec);
// The kvllite_log_ctx line, while bit 16 of the record's log level is set.
void kvllite_log_ctx_bit16(const kvllite_log_rec_t& rec, const char* func);
// "[PLU][Tone] message" through print_logPLU, while the record's log level >= 1.
void kvllite_log_plu(const kvllite_log_rec_t& rec);
// "[ERROR][func] message" through the given message print, when it is given.
void kvllite_log_error(kvllite_msg_print_fn print, const char* msg, const char* func);
