// What the host tool's runs share: the options record and the callbacks the
// host hands the library, which answer from it. The command line fills the
// record; the runs of both families only read it.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_scene.h"
#include "kvllite_common.h"

namespace {
HostOptions g_opt;
}  // namespace

HostOptions& host_options() { return g_opt; }

int host_get_prop(const char* name, char* value) {
  if (name == nullptr || value == nullptr) return 0;
  for (const auto& [key, val] : g_opt.props) {
    if (key == name) {
      std::snprintf(value, KVLLITE_PROP_VALUE_MAX, "%s", val.c_str());
      return static_cast<int>(std::strlen(value));
    }
  }
  return 0;  // unset: the caller's pre-filled default stands
}

int host_set_prop(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return -1;
  for (auto& [key, val] : g_opt.props) {
    if (key == name) {
      val = value;
      return 0;
    }
  }
  g_opt.props.emplace_back(name, value);
  return 0;
}

namespace {
std::vector<std::string> g_banners;

// "... ++++ [kvllite_if4_alg4_NAME_controller_calc] ++++": a controller calc
// opening its banner.
void note_banner(const char* line) {
  static const char kOpen[] = "++++++++++++++++++++++++++++++++++++ [";
  const char* b = std::strstr(line, kOpen);
  if (b == nullptr) return;
  b += sizeof kOpen - 1;
  const char* e = std::strchr(b, ']');
  if (e == nullptr) return;
  const std::string name(b, static_cast<size_t>(e - b));
  static const char kPrefix[] = "kvllite_if4_alg4_";
  static const char kSuffix[] = "_controller_calc";
  if (name.rfind(kPrefix, 0) != 0 || name.size() < sizeof kSuffix ||
      name.compare(name.size() - (sizeof kSuffix - 1), sizeof kSuffix - 1, kSuffix) != 0) {
    return;
  }
  g_banners.push_back(name.substr(sizeof kPrefix - 1, name.size() - (sizeof kPrefix - 1) - (sizeof kSuffix - 1)));
}
}  // namespace

std::vector<std::string> host_take_banners() {
  std::vector<std::string> v;
  v.swap(g_banners);
  return v;
}

int host_print(int32_t enable, const char* tag, const char* format, ...) {
  if (enable == 0) return 0;
  char line[4096];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  note_banner(line);
  if (g_opt.verbose) std::printf("  | %s: %s", tag ? tag : "", line);
  return 0;
}

int host_msg_print(int32_t enable, const char* tag, const char* text) {
  if (enable == 0 || !g_opt.verbose) return 0;
  std::printf("  | %s: %s", tag ? tag : "", text ? text : "");
  return 0;
}

bool platform_known_if4(const std::string& text) { return text == "v5" || text == "v6" || text == "v7"; }
bool platform_known_if3(const std::string& text) { return text == "v5" || text == "v6" || text == "v7"; }
