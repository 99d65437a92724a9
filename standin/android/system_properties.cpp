/*
 * Keeps named text properties in one process-wide map behind one mutex. Setting checks both
 * lengths before it stores, so reading can copy a whole value without checking again.
 */
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "standin_android.h"

namespace {
// Built on first use, so a call made during another file's static initialization still finds it
// ready.
std::mutex& store_mutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& store() {
  static std::map<std::string, std::string> s;
  return s;
}
}  // namespace

extern "C" int standin_property_get(const char* name, char* value) {
  if (value == nullptr) return 0;
  value[0] = '\0';
  if (name == nullptr) return 0;
  std::lock_guard<std::mutex> lock(store_mutex());
  auto it = store().find(name);
  if (it == store().end()) return 0;
  std::size_t n = it->second.size();  // bounded at set time
  // n + 1 takes the terminator along: at most 91 + 1 = 92 bytes, the buffer size the caller must
  // provide.
  std::memcpy(value, it->second.c_str(), n + 1);
  return static_cast<int>(n);
}

extern "C" int standin_property_set(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return -1;
  std::size_t name_len = std::strlen(name);
  std::size_t value_len = std::strlen(value);
  if (name_len == 0 || name_len >= static_cast<std::size_t>(STANDIN_PROP_NAME_MAX)) return -1;
  if (value_len >= static_cast<std::size_t>(STANDIN_PROP_VALUE_MAX)) return -1;
  std::lock_guard<std::mutex> lock(store_mutex());
  store()[name] = value;
  return 0;
}

extern "C" void standin_property_clear() {
  std::lock_guard<std::mutex> lock(store_mutex());
  store().clear();
}
