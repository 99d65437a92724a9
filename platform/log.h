// Process-wide logging layer: the two callback tables, the level words and the
// gated print macros every line of the library goes through.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "kvllite_common.h"

inline constexpr uint32_t KVLLITE_LOG_LEVEL_GATE = 65535u;  // gated tone lines print at or above it
inline constexpr uint32_t KVLLITE_LOG_TEXT_SIZE = 1024u;    // line buffers of the record printers

// The same pointer type as kvllite_print_fn without its format attribute,
// which a template argument cannot carry. Call sites load a slot into a
// kvllite_print_fn so that their formats stay checked.
typedef int (*kvllite_print_slot_fn)(int32_t enable, const char* tag, const char* format, ...);

// Slots 0..5: print, info print, property read, property write, two mirrors of
// slot 0. Each slot is one atomic word: an init on one camera's thread may
// rewrite a slot while another camera prints.
struct kvllite_platform_cb_table_t {
  std::atomic<kvllite_print_slot_fn> print;
  std::atomic<kvllite_print_slot_fn> info_print;
  std::atomic<kvllite_prop_get_fn> get_prop;
  std::atomic<kvllite_prop_set_fn> set_prop;
  std::atomic<kvllite_print_slot_fn> print_mirror4;
  std::atomic<kvllite_print_slot_fn> print_mirror5;
};

// Slots 0..3: print (the only one called), print, property read, property write.
struct aeutil_platform_cb_table_t {
  std::atomic<kvllite_print_slot_fn> print;
  std::atomic<kvllite_print_slot_fn> print1;
  std::atomic<kvllite_prop_get_fn> get_prop;
  std::atomic<kvllite_prop_set_fn> set_prop;
};

extern kvllite_platform_cb_table_t kvllite_platform_cb_table;
extern aeutil_platform_cb_table_t aeutil_platform_cb_table;
extern std::atomic<uint32_t> kvllite_g_log_level;
extern std::atomic<uint32_t> aeutil_g_log_level;
extern std::atomic<uint32_t> kvllite_g_log_plu;

// Default callbacks (the platform log and property service).
int platform_log_vprint(int32_t enable, const char* tag, const char* format, ...) KVLLITE_PRINTF_LIKE(3, 4);
int platform_log_print_str(int32_t enable, const char* tag, const char* text);
int platform_property_get(const char* name, char* value);
int platform_property_set(const char* name, const char* value);
int aeutil_log_vprint(int32_t enable, const char* tag, const char* format, ...) KVLLITE_PRINTF_LIKE(3, 4);
int aeutil_property_get(const char* name, char* value);
int aeutil_property_set(const char* name, const char* value);

// Writes the chosen print into slots 0, 4, 5 of the tone table and slot 0 of
// the utility table, as a newer-family init does; an empty fn changes nothing.
void kvllite_log_install_print(kvllite_print_fn fn);

// Puts every table slot and level word back to its load-time value, and
// empties the log stream.
void kvllite_log_reset();

inline bool kvllite_log_gate_open() {
  return kvllite_g_log_level.load(std::memory_order_relaxed) >= KVLLITE_LOG_LEVEL_GATE;
}
inline bool aeutil_log_gate_open() { return aeutil_g_log_level.load(std::memory_order_relaxed) != 0u; }

inline constexpr const char* KVLLITE_TAG = "kvl_algo";
inline constexpr const char* AEUTIL_TAG = "aeutil_algo";

// The embedding program's log stream: while one is installed, every printed
// line is also written to it with the same format and arguments. The layer
// only holds the stream; the embedding program's stream installer (with the
// debug text) puts it here, before the first calc, and null empties it.
void kvllite_log_copy_install(std::FILE* stream);
std::FILE* kvllite_log_copy_stream();
bool kvllite_log_copy_on();
void kvllite_log_copy(const char* format, ...) KVLLITE_PRINTF_LIKE(1, 2);

// Raw tone-channel print through slot 0, format and arguments passed as they
// are. The arguments are taken once, by value, so the print and its copy see
// the same values.
#define KVL_PRINT_SLOT0(fmt, ...)                                                                  \
  [](auto... kvl_a_) {                                                                             \
    kvllite_print_fn kvl_fn_ = kvllite_platform_cb_table.print.load(std::memory_order_relaxed);     \
    if (kvl_fn_ != nullptr) kvl_fn_(1, KVLLITE_TAG, fmt, kvl_a_...);                                \
    if (kvllite_log_copy_on()) kvllite_log_copy(fmt, kvl_a_...);                                     \
  }(__VA_ARGS__)

// Gated tone-channel line with the format as given.
#define KVL_LOG(fmt, ...)                                     \
  do {                                                        \
    if (kvllite_log_gate_open()) KVL_PRINT_SLOT0(fmt __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

// Ungated tone-channel line (pool lines, allocation lines, print tests).
#define KVL_LOG_ALWAYS(fmt, ...) KVL_PRINT_SLOT0(fmt __VA_OPT__(, ) __VA_ARGS__)

// Lines without a record: "[func][line] ".
#define KVL_LOGS(fmt, ...) KVL_LOG("[%s][%d] " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define KVL_LOGS_ALWAYS(fmt, ...) \
  KVL_LOG_ALWAYS("[%s][%d] " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Lines about a common record: "[func][cam][user][req][line] ". The _N forms
// print a given name in the function's place (a step, or the caller's name).
#define KVL_CMN_NAMED_ARGS_(name, cmn)                                                    \
  (name), static_cast<unsigned>((cmn)->cam_id), static_cast<unsigned long>((cmn)->user_id), \
      static_cast<unsigned long>((cmn)->mw_req_num), __LINE__
#define KVL_CMN_ARGS_(cmn) KVL_CMN_NAMED_ARGS_(__func__, cmn)
#define KVL_LOGCN(cmn, name, fmt, ...) \
  KVL_LOG("[%s][%u][%lu][%lu][%d] " fmt, KVL_CMN_NAMED_ARGS_(name, cmn) __VA_OPT__(, ) __VA_ARGS__)
#define KVL_LOGCN_ALWAYS(cmn, name, fmt, ...) \
  KVL_LOG_ALWAYS("[%s][%u][%lu][%lu][%d] " fmt, KVL_CMN_NAMED_ARGS_(name, cmn) __VA_OPT__(, ) __VA_ARGS__)
#define KVL_LOGC(cmn, fmt, ...) KVL_LOGCN(cmn, __func__, fmt __VA_OPT__(, ) __VA_ARGS__)
#define KVL_LOGC_ALWAYS(cmn, fmt, ...) KVL_LOGCN_ALWAYS(cmn, __func__, fmt __VA_OPT__(, ) __VA_ARGS__)

// Opening and closing banners of entry points, controllers and stages (gated).
#define KVL_BANNER_BEGIN()                                                                           \
  KVL_LOG("[%s][%d] ++++++++++++++++++++++++++++++++++++ [%s] ++++++++++++++++++++++++++++++++++++\n\n", \
          __func__, __LINE__, __func__)
#define KVL_BANNER_END()                                                                             \
  KVL_LOG("[%s][%d] ------------------------------------ [%s] ------------------------------------\n\n", \
          __func__, __LINE__, __func__)

// Utility-channel line with the format as given: printed while its level word
// is not 0 and then also copied to the log stream, from the same arguments
// (taken once, so the print and its copy see one value).
#define AEU_PRINT_(fmt, ...)                                                                        \
  do {                                                                                              \
    if (aeutil_log_gate_open()) {                                                                   \
      [](auto... aeu_a_) {                                                                          \
        kvllite_print_fn aeu_fn_ = aeutil_platform_cb_table.print.load(std::memory_order_relaxed);  \
        if (aeu_fn_ != nullptr) aeu_fn_(1, AEUTIL_TAG, fmt, aeu_a_...);                             \
        if (kvllite_log_copy_on()) kvllite_log_copy(fmt, aeu_a_...);                                 \
      }(__VA_ARGS__);                                                                               \
    }                                                                                               \
  } while (0)

// Utility channel: "[func][line] " lines.
#define AEU_LOGS(fmt, ...) AEU_PRINT_("[%s][%d] " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
