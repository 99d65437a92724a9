// kvllite_replay: `record DIR` runs the default newer-family scene with dumps
// on and keeps every dump; `replay FILE...` reads dump files back, restores
// each frame into a fresh handle and reruns the dip calculation.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvllite_common.h"
#include "platform/log.h"
#include "replay_tool.h"

namespace {

ReplayOptions g_opt;

void usage() {
  std::fprintf(stderr,
               "usage: kvllite_replay [options] replay FILE...\n"
               "       kvllite_replay [options] record DIR\n"
               "  --chip NAME          kestrel, merlin, osprey or harrier (default osprey)\n"
               "  --platform TEXT      platform text of the init item (default v7)\n"
               "  --prop name=value    system property seen through the tool's callbacks\n"
               "  --verbose            the library's lines on standard error\n"
               "exit codes: 0 every replayed record equal, 1 a record differs, 2 a file does not parse\n");
}

bool chip_from_name(const std::string& name, uint32_t* id) {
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

}  // namespace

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
    } else if (a == "--platform") {
      opt.platform = value("--platform");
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
  if (!chip_from_name(opt.chip_name, &opt.chip_id)) {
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
  if (cmd == "replay" && !rest.empty()) return replay_files(opt, rest);
  if (cmd == "record" && rest.size() == 1u) return record_scene(opt, rest[0]);
  usage();
  return kReplayParseError;
}
