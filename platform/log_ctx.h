// Printers that work on a common record: the message is written first into
// the record's m_msg_text (kvllite_msg_printf), then one of these builds the
// line in m_log_text and hands it to the record's message print callbacks.
#pragma once

#include <cstdint>

#include "kvllite_common.h"

struct kvllite_cmn_t;

// Bit 16 of the record's log level opens kvllite_log_ctx_bit16.
inline constexpr int32_t KVLLITE_LOG_LEVEL_BIT16 = int32_t{1} << 16;

// Formats into the record's m_msg_text, cut to fit; returns the characters stored.
uint32_t kvllite_msg_printf(kvllite_cmn_t* cmn, const char* fmt, ...) KVLLITE_PRINTF_LIKE(2, 3);

// "[func][cam][user][req] message" through print, while the record's log level >= 1.
void kvllite_log_ctx(kvllite_cmn_t* cmn, const char* func);
// The same line whatever the level.
void kvllite_log_ctx_always(kvllite_cmn_t* cmn, const char* func);
// The message alone, while the record's log level >= 1.
void kvllite_log_ctx_raw(kvllite_cmn_t* cmn);
// The kvllite_log_ctx line, while bit 16 of the record's log level is set.
void kvllite_log_ctx_bit16(kvllite_cmn_t* cmn, const char* func);
// "[PLU][Tone] message" through print_logPLU, while the record's log level >= 1.
void kvllite_log_plu(kvllite_cmn_t* cmn);
// "[ERROR][func] message" through the given message print, when it is given.
void kvllite_log_error(kvllite_msg_print_fn print, const char* msg, const char* func);
