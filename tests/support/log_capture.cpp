/*
 * Keeps recorded lines and a property store in process-wide variables, which lets plain function
 * pointers fill them and a test read them back. Calls with enable 0 leave no trace; the rest
 * append to one list in arrival order, told apart by tag prefix. One mutex guards lines and
 * properties, and readers get copies or counts. State outlives a test until clear_lines and
 * clear_props run.
 */
#include "support/log_capture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace kvltest {
namespace {
std::mutex g_mutex;
std::vector<Line> g_lines;
std::map<std::string, std::string> g_props;
std::vector<std::string> g_props_read;

// Formats before taking the lock, so the lock covers only the append. Text past 8191 characters is
// cut, and a null format records an empty line.
__attribute__((format(printf, 2, 0))) void record(const std::string& tag, const char* format, va_list ap) {
  char buf[8192];
  buf[0] = '\0';
  if (format != nullptr) std::vsnprintf(buf, sizeof buf, format, ap);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.push_back({tag, buf});
}
}  // namespace

int capture_print(int32_t enable, const char* tag, const char* format, ...) {
  if (enable == 0) return 0;
  va_list ap;
  va_start(ap, format);
  record(tag ? tag : "", format, ap);
  va_end(ap);
  return 0;
}

int capture_info_print(int32_t enable, const char* tag, const char* format, ...) {
  if (enable == 0) return 0;
  va_list ap;
  va_start(ap, format);
  record(std::string("info:") + (tag ? tag : ""), format, ap);
  va_end(ap);
  return 0;
}

int capture_msg_print(int32_t enable, const char* tag, const char* text) {
  if (enable == 0) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.push_back({std::string("msg:") + (tag ? tag : ""), text ? text : ""});
  return 0;
}

std::vector<Line> lines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

void clear_lines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
}

int count_lines(std::string_view needle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  int n = 0;
  for (const auto& l : g_lines)
    if (l.text.find(needle) != std::string::npos) ++n;
  return n;
}

// Takes no lock itself: count_lines locks g_mutex, which is not recursive.
bool has_line(std::string_view needle) { return count_lines(needle) > 0; }

std::string dump_lines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string all;
  for (const auto& l : g_lines) all += l.tag + ": " + l.text + (l.text.empty() || l.text.back() != '\n' ? "\n" : "");
  return all;
}

int test_get_prop(const char* name, char* value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Noted before the lookup, so props_read also shows names that were never set.
  g_props_read.emplace_back(name ? name : "");
  auto it = g_props.find(name ? name : "");
  if (it == g_props.end()) return 0;  // leave the pre-filled default in place
  // The caller's buffer must hold 92 bytes. A 100-character value is cut to 91 plus the
  // terminator, and 91 is returned.
  std::snprintf(value, 92, "%s", it->second.c_str());
  return static_cast<int>(std::strlen(value));
}

int test_set_prop(const char* name, const char* value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_props[name ? name : ""] = value ? value : "";
  return 0;
}

void set_prop(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_props[name] = value;
}

void clear_props() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_props.clear();
  g_props_read.clear();
}

std::vector<std::string> props_read() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_props_read;
}

}  // namespace kvltest
