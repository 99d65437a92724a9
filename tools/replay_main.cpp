// kvllite_replay: `record DIR` runs the default newer-family scene with dumps
// on and keeps every dump; `replay FILE...` reads dump files back, restores
// each frame into a fresh handle and reruns the dip calculation.
#include <cstdio>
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

bool tuning_text(const std::string& t) {
  kvl_sample::variant v{};
  return kvl_sample::variant_from_name(t.c_str(), &v);
}

}  // namespace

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
