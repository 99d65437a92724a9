#include "platform/log.h"

#include <cstdarg>
#include <cstdio>

#include "standin_android.h"

// Constant-initialised: a host that logs from its own static constructors
// already finds the defaults in place.
constinit kvllite_platform_cb_table_t kvllite_platform_cb_table{
    {platform_log_vprint}, {platform_log_vprint}, {platform_property_get},
    {platform_property_set}, {platform_log_vprint}, {platform_log_vprint}};

constinit aeutil_platform_cb_table_t aeutil_platform_cb_table{
    {aeutil_log_vprint}, {aeutil_log_vprint}, {aeutil_property_get}, {aeutil_property_set}};

constinit std::atomic<uint32_t> kvllite_g_log_level{KVLLITE_LOG_LEVEL_GATE};
constinit std::atomic<uint32_t> aeutil_g_log_level{0u};
constinit std::atomic<uint32_t> kvllite_g_log_plu{0u};

namespace {

// One atomic word: a camera's thread may print while the embedding program
// installs or empties the stream.
constinit std::atomic<std::FILE*> g_log_copy{nullptr};

}  // namespace

int platform_log_vprint(int32_t enable, const char* tag, const char* format, ...) {
  if (enable == 0) return 0;
  va_list ap;
  va_start(ap, format);
  int n = standin_log_vprint(STANDIN_LOG_DEBUG, tag, format, ap);
  va_end(ap);
  return n;
}

int platform_log_print_str(int32_t enable, const char* tag, const char* text) {
  if (enable == 0) return 0;
  return standin_log_print(STANDIN_LOG_DEBUG, tag, "%s", text ? text : "");
}

int platform_property_get(const char* name, char* value) { return standin_property_get(name, value); }

int platform_property_set(const char* name, const char* value) { return standin_property_set(name, value); }

int aeutil_log_vprint(int32_t enable, const char* tag, const char* format, ...) {
  // The utility channel's default prints whatever enable says.
  (void)enable;
  va_list ap;
  va_start(ap, format);
  int n = standin_log_vprint(STANDIN_LOG_DEBUG, tag, format, ap);
  va_end(ap);
  return n;
}

int aeutil_property_get(const char* name, char* value) { return standin_property_get(name, value); }

int aeutil_property_set(const char* name, const char* value) { return standin_property_set(name, value); }

void kvllite_log_install_print(kvllite_print_fn fn) {
  // A host without a print keeps the callbacks already in place; an empty slot
  // would silence every camera.
  if (fn == nullptr) return;
  kvllite_platform_cb_table.print.store(fn, std::memory_order_relaxed);
  kvllite_platform_cb_table.print_mirror4.store(fn, std::memory_order_relaxed);
  kvllite_platform_cb_table.print_mirror5.store(fn, std::memory_order_relaxed);
  aeutil_platform_cb_table.print.store(fn, std::memory_order_relaxed);
}

void kvllite_log_reset() {
  kvllite_platform_cb_table.print.store(platform_log_vprint);
  kvllite_platform_cb_table.info_print.store(platform_log_vprint);
  kvllite_platform_cb_table.get_prop.store(platform_property_get);
  kvllite_platform_cb_table.set_prop.store(platform_property_set);
  kvllite_platform_cb_table.print_mirror4.store(platform_log_vprint);
  kvllite_platform_cb_table.print_mirror5.store(platform_log_vprint);
  aeutil_platform_cb_table.print.store(aeutil_log_vprint);
  aeutil_platform_cb_table.print1.store(aeutil_log_vprint);
  aeutil_platform_cb_table.get_prop.store(aeutil_property_get);
  aeutil_platform_cb_table.set_prop.store(aeutil_property_set);
  kvllite_g_log_level.store(KVLLITE_LOG_LEVEL_GATE);
  aeutil_g_log_level.store(0u);
  kvllite_g_log_plu.store(0u);
  g_log_copy.store(nullptr);
}

void kvllite_log_copy_install(std::FILE* stream) { g_log_copy.store(stream, std::memory_order_relaxed); }

std::FILE* kvllite_log_copy_stream() { return g_log_copy.load(std::memory_order_relaxed); }

bool kvllite_log_copy_on() { return kvllite_log_copy_stream() != nullptr; }

void kvllite_log_copy(const char* format, ...) {
  std::FILE* stream = kvllite_log_copy_stream();
  if (stream == nullptr || format == nullptr) return;
  va_list ap;
  va_start(ap, format);
  // One call per line: the stream's own lock keeps lines of several cameras whole.
  std::vfprintf(stream, format, ap);
  va_end(ap);
}
