// kvllite_replay: `record DIR` runs the default newer-family scene with dumps
// on and keeps every dump; `replay FILE...` reads dump files back, restores
// each frame into a fresh handle and reruns the dip calculation.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "kvllite_common.h"
#include "platform/log.h"
#include "replay_tool.h"
#include "sample_tuning.h"

namespace {

ReplayOptions g_opt;

void usage() {
  std::fprintf(stderr,
               "usage: kvllite_replay [options] replay FILE...\n"
               "       kvllite_replay [options] record DIR\n"
               "  --chip NAME          kestrel, merlin, osprey or harrier (default harrier, as the host tool;\n"
               "                       a recorded file's own chip stands unless this contradicts it)\n"
               "  --platform TEXT      platform text of the init item (default v7; likewise)\n"
               "  --tuning NAME        sample tuning variant the record command runs on (default base)\n"
               "  --prop name=value    system property seen through the tool's callbacks\n"
               "  --verbose            the library's lines on standard error\n"
               "exit codes: 0 every compared record equal, 1 a record differs, 2 a file is refused or does not parse\n");
}

}  // namespace

bool replay_chip_from_name(const std::string& name, uint32_t* id) {
  struct Chip {
    const char* name;
    uint32_t id;
  };
  static const Chip chips[] = {{"kestrel", KVLLITE_CHIP_ID_KESTREL},
                               {"merlin", KVLLITE_CHIP_ID_MERLIN},
                               {"osprey", KVLLITE_CHIP_ID_OSPREY},
                               {"harrier", KVLLITE_CHIP_ID_HARRIER}};
  for (const Chip& c : chips) {
    if (name == c.name) {
      *id = c.id;
      return true;
    }
  }
  return false;
}

namespace {

bool platform_text(const std::string& t) { return t == "v5" || t == "v6" || t == "v7"; }

// Splits s at '_' and '/' into its tokens.
std::vector<std::string> tokens_of(const std::string& s) {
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

std::string replay_identity_text(const ReplayIdentity& id) {
  return id.chip_name + "_" + id.platform + (id.tuning.empty() ? std::string() : "_" + id.tuning);
}

bool replay_use_tuning(const ReplayIdentity& id) {
  kvl_sample::variant v{};
  if (id.tuning.empty() || !kvl_sample::variant_from_name(id.tuning.c_str(), &v)) return false;
  kvl_sample::register_tuning(v);
  return true;
}

namespace {

bool tuning_text(const std::string& t) {
  kvl_sample::variant v{};
  return kvl_sample::variant_from_name(t.c_str(), &v);
}

}  // namespace

bool replay_identity_of(const ReplayOptions& opt, const std::string& path, ReplayIdentity* id, std::string* why) {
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
    folder = up == std::string::npos ? dir : dir.substr(up + 1);
  }
  std::string chip, platform;
  for (const std::string& part : {base, folder}) {
    const std::vector<std::string> t = tokens_of(part);
    for (size_t i = 0; i < t.size() && chip.empty() && platform.empty(); ++i) {
      uint32_t cid = 0;
      if (replay_chip_from_name(t[i], &cid) && i + 1 < t.size() && platform_text(t[i + 1])) {
        chip = t[i];
        platform = t[i + 1];
      }
    }
    for (size_t i = 0; i + 1 < t.size() && platform.empty(); ++i) {
      // Older-family files carry the platform alone: "kvlv3_<platform>_".
      if ((t[i] == "kvlv3" || t[i] == "kvlv3tcy") && platform_text(t[i + 1])) platform = t[i + 1];
    }
    if (!platform.empty()) break;
  }
  if (!chip.empty()) {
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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // An existing file keeps its mode through O_CREAT: set it.
  bool ok = ::fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < n) {
    const ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
  }
  return ::close(fd) == 0 && ok;
}

void replay_callbacks_use(const ReplayOptions& opt) { g_opt = opt; }

void replay_prop_set(const std::string& name, const std::string& value) {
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
      std::snprintf(value, KVLLITE_PROP_VALUE_MAX, "%s", val.c_str());
      return static_cast<int>(std::strlen(value));
    }
  }
  return 0;  // unset: the caller's default stands
}

int replay_set_prop(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return -1;
  replay_prop_set(name, value);
  return 0;
}

int replay_print(int32_t enable, const char* tag, const char* format, ...) {
  if (enable == 0 || !g_opt.verbose || format == nullptr) return 0;
  std::fprintf(stderr, "%s: ", tag != nullptr ? tag : "");
  va_list ap;
  va_start(ap, format);
  const int n = std::vfprintf(stderr, format, ap);
  va_end(ap);
  return n;
}

int main(int argc, char** argv) {
  ReplayOptions opt;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kvllite_replay: %s needs a value\n", what);
        std::exit(kReplayParseError);
      }
      return argv[++i];
    };
    if (a == "--chip") {
      opt.chip_name = value("--chip");
      opt.chip_given = true;
    } else if (a == "--platform") {
      opt.platform = value("--platform");
      opt.platform_given = true;
    } else if (a == "--tuning") {
      opt.tuning = value("--tuning");
    } else if (a == "--prop") {
      const std::string kv = value("--prop");
      const size_t eq = kv.find('=');
      if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "kvllite_replay: --prop wants name=value\n");
        return kReplayParseError;
      }
      opt.props.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (a == "--verbose") {
      opt.verbose = true;
    } else if (a == "--help" || a == "-h") {
      usage();
      return kReplayOk;
    } else {
      break;
    }
  }
  if (!opt.tuning.empty() && !tuning_text(opt.tuning)) {
    std::fprintf(stderr, "kvllite_replay: unknown sample tuning %s\n", opt.tuning.c_str());
    return kReplayParseError;
  }
  if (!replay_chip_from_name(opt.chip_name, &opt.chip_id)) {
    std::fprintf(stderr, "kvllite_replay: unknown chip %s\n", opt.chip_name.c_str());
    return kReplayParseError;
  }
  if (i >= argc) {
    usage();
    return kReplayParseError;
  }
  // Every line of the library, also those before an init installs the
  // tool's print, goes through the tool's print.
  replay_callbacks_use(opt);
  kvllite_log_install_print(replay_print);
  const std::string cmd = argv[i++];
  std::vector<std::string> rest(argv + i, argv + argc);
  // The tool's own containers may fail to allocate on a huge input: that is
  // a refusal, not an abort.
  try {
    if (cmd == "replay" && !rest.empty()) return replay_files(opt, rest);
    if (cmd == "record" && rest.size() == 1u) return record_scene(opt, rest[0]);
  } catch (const std::exception& e) {
    std::printf("kvllite_replay: stopped: %s\n", e.what());
    return kReplayParseError;
  }
  usage();
  return kReplayParseError;
}
