// What the replay tool's commands share: chip and identity names, the
// sample tuning of a recording, saving a file, and the callbacks the tool
// hands the library. The commands call these; these call none of them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvllite_common.h"
#include "platform/log.h"
#include "replay_tool.h"
#include "sample_tuning.h"
#include "scenes.h"

namespace {

// The callbacks take no context argument, so they read the options and properties from this copy.
ReplayOptions g_opt;

}  // namespace

bool replay_chip_from_name(const std::string& name, uint32_t* id) { return kvl_sample::chip_from_name(name.c_str(), id); }

namespace {

bool platform_text(const std::string& t) { return t == "v5" || t == "v6" || t == "v7"; }

// Splits s at '_' and '/' into its tokens.
std::vector<std::string> tokens_of(const std::string& s) {
  // Empty pieces are dropped, so "a__b/" gives just a and b.
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == '_' || c == '/') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

// Joins the parts in the order in which replay_identity_of looks for them: harrier, v7 and base
// give "harrier_v7_base", and an empty tuning leaves "harrier_v7".
std::string replay_identity_text(const ReplayIdentity& id) {
  return id.chip_name + "_" + id.platform + (id.tuning.empty() ? std::string() : "_" + id.tuning);
}

// Returns false without registering anything when the tuning is empty or unknown.
bool replay_use_tuning(const ReplayIdentity& id) {
  kvl_sample::variant v{};
  if (id.tuning.empty() || !kvl_sample::variant_from_name(id.tuning.c_str(), &v)) return false;
  kvl_sample::register_tuning(v);
  return true;
}

bool replay_identity_of(const ReplayOptions& opt, const std::string& path, ReplayIdentity* id, std::string* why) {
  // The options fill the identity first; names found in the path replace them below. The tuning
  // field is left alone.
  id->chip_name = opt.chip_name;
  id->chip_id = opt.chip_id;
  id->platform = opt.platform;
  // The file's own name first, then its folder (ring files keep the library's names).
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string folder;
  if (slash != std::string::npos) {
    const std::string dir = path.substr(0, slash);
    const size_t up = dir.find_last_of('/');
    // With a single folder, as in "rec/x.bin", dir has no slash and is itself the folder.
    folder = up == std::string::npos ? dir : dir.substr(up + 1);
  }
  std::string chip, platform;
  for (const std::string& part : {base, folder}) {
    const std::vector<std::string> t = tokens_of(part);
    // Chip and platform count only as neighbouring tokens, and the first such pair ends the
    // search. A dot does not separate tokens, so "v7.bin" is not read as a platform.
    for (size_t i = 0; i < t.size() && chip.empty() && platform.empty(); ++i) {
      uint32_t cid = 0;
      if (replay_chip_from_name(t[i], &cid) && i + 1 < t.size() && platform_text(t[i + 1])) {
        chip = t[i];
        platform = t[i + 1];
      }
    }
    // Runs only if no pair was found. It leaves chip empty, so the chip from the options stands.
    for (size_t i = 0; i + 1 < t.size() && platform.empty(); ++i) {
      // Older-family files carry the platform alone: "kvlv3_<platform>_".
      if ((t[i] == "kvlv3" || t[i] == "kvlv3tcy") && platform_text(t[i + 1])) platform = t[i + 1];
    }
    if (!platform.empty()) break;
  }
  if (!chip.empty()) {
    // Only a chip given explicitly can contradict the recording; a default one is simply replaced.
    if (opt.chip_given && chip != opt.chip_name) {
      *why = "recorded on chip " + chip + ", --chip " + opt.chip_name + " contradicts it";
      return false;
    }
    id->chip_name = chip;
    replay_chip_from_name(chip, &id->chip_id);
  }
  if (!platform.empty()) {
    if (opt.platform_given && platform != opt.platform) {
      *why = "recorded on platform " + platform + ", --platform " + opt.platform + " contradicts it";
      return false;
    }
    id->platform = platform;
  }
  return true;
}

bool replay_save_file(const std::string& path, const uint8_t* data, size_t n) {
  // O_NOFOLLOW makes the open fail if the last path component is a symbolic link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // An existing file keeps its mode through O_CREAT: set it.
  bool ok = ::fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < n) {
    // A write may take fewer bytes than asked: after 4 of 10, the next one starts at data + 4 with
    // 6 left.
    const ssize_t w = ::write(fd, data + done, n - done);
    // An interrupted write stored nothing, so it is repeated with the same range.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
  }
  // close comes first in the expression so that the descriptor is released after a failed write
  // too, and an error from close also counts as failure.
  return ::close(fd) == 0 && ok;
}

// Replaces the whole copy, including properties set since the last call, so it belongs before any
// callback runs.
void replay_callbacks_use(const ReplayOptions& opt) { g_opt = opt; }

void replay_prop_set(const std::string& name, const std::string& value) {
  // Updates the first entry of that name, the same one replay_get_prop finds, and appends only a
  // new name.
  for (auto& [key, val] : g_opt.props) {
    if (key == name) {
      val = value;
      return;
    }
  }
  g_opt.props.emplace_back(name, value);
}

int replay_get_prop(const char* name, char* value) {
  if (name == nullptr || value == nullptr) return 0;
  for (const auto& [key, val] : g_opt.props) {
    if (key == name) {
      // The caller's buffer must hold KVLLITE_PROP_VALUE_MAX bytes. A longer value is cut to fit,
      // and the length returned is that of the cut text.
      std::snprintf(value, KVLLITE_PROP_VALUE_MAX, "%s", val.c_str());
      return static_cast<int>(std::strlen(value));
    }
  }
  return 0;  // unset: the caller's default stands
}

int replay_set_prop(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return -1;
  // The value goes into the list replay_get_prop searches, so the library reads back what it set.
  replay_prop_set(name, value);
  return 0;
}

int replay_print(int32_t enable, const char* tag, const char* format, ...) {
  // Prints only if both the caller's enable and the tool's verbose option are set. The count
  // returned leaves out the tag prefix.
  if (enable == 0 || !g_opt.verbose || format == nullptr) return 0;
  std::fprintf(stderr, "%s: ", tag != nullptr ? tag : "");
  va_list ap;
  va_start(ap, format);
  const int n = std::vfprintf(stderr, format, ap);
  va_end(ap);
  return n;
}
