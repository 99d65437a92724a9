// Command-line camera host: drives vizeve_kvllite.so through its exported
// calls over a sample scene with the sample tuning, as a camera HAL would,
// and prints per call what such a host reads back.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_scene.h"
#include "kvllite_common.h"

namespace {
// main writes the parsed options through this reference and hands the same object to the scene
// runners.
HostOptions& g_opt = host_options();

void usage() {
  std::printf(
      "usage: kvllite_host [options]\n"
      "  --family if4|if3|both   interface family to drive (default both)\n"
      "  --chip NAME             kestrel, merlin, osprey or harrier (default harrier)\n"
      "  --platform TEXT         platform text of the init items (default v7; the older\n"
      "                          family v5, the platform of its statistics layout)\n"
      "  --scene NAME            sample scene (default backlit):");
  // Each index is cast straight to a scene id, so the list relies on ids that run from 0 to
  // kSceneCount - 1 without gaps.
  for (int32_t i = 0; i < kvl_sample::kSceneCount; ++i)
    std::printf(" %s", kvl_sample::scene_name(static_cast<kvl_sample::scene_id>(i)));
  std::printf(
      "\n"
      "  --tuning NAME           sample tuning variant (default base), or zero for the\n"
      "                          library's built-in defaults:");
  for (int32_t i = 0; i < kvl_sample::kVariantCount; ++i)
    std::printf(" %s", kvl_sample::variant_name(static_cast<kvl_sample::variant>(i)));
  std::printf(
      "\n"
      "  --frames N              frames to run (default 8)\n"
      "  --layers N              scale layers per frame (default 3)\n"
      "  --cam N --user N        camera and user id (default 0 and 1)\n"
      "  --prop name=value       system property seen through the host callbacks\n"
      "  --dump                  RPX dump in the last frame: item 17's header and records\n"
      "  --plot FILE.svg         draw the global, KC, gain and a few block curves per frame\n"
      "  --verbose               also print the library's own log lines\n");
}

bool chip_from_name(const std::string& name, uint32_t* id) { return kvl_sample::chip_from_name(name.c_str(), id); }

// Accepts text only if strtol consumes all of it and the value lies in lo..hi, both ends included:
// "12" passes, while "12x" and an empty string fail. On failure *out keeps its old value.
bool parse_int(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::string family = "both";
  // Looks up the id of the default chip name first, so that chip_id matches chip_name when no
  // --chip follows.
  chip_from_name(g_opt.chip_name, &g_opt.chip_id);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Null at the last argument. The options without a value are tested before the null check, so
    // they may come last, and each branch after that check can read next freely.
    const char* next = (i + 1 < argc) ? argv[i + 1] : nullptr;
    long v = 0;
    if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else if (arg == "--verbose") {
      g_opt.verbose = true;
    } else if (arg == "--dump") {
      g_opt.dump = true;
    } else if (next == nullptr) {
      std::fprintf(stderr, "missing value after %s\n", arg.c_str());
      return 2;
    } else if (arg == "--family") {
      family = next, ++i;
      // The comma expression prints the usage text and then yields 2, the exit code of every
      // command line error here.
      if (family != "if4" && family != "if3" && family != "both") return usage(), 2;
    } else if (arg == "--chip") {
      g_opt.chip_name = next, ++i;
      if (!chip_from_name(g_opt.chip_name, &g_opt.chip_id)) {
        std::fprintf(stderr, "unknown chip %s\n", next);
        return 2;
      }
    } else if (arg == "--platform") {
      g_opt.platform = next, ++i;
      // Keeps an explicit choice distinct from the default, even when both have the same text.
      g_opt.platform_given = true;
    } else if (arg == "--scene") {
      ++i;
      if (!kvl_sample::scene_from_name(next, &g_opt.scene)) {
        std::fprintf(stderr, "unknown scene %s\n", next);
        return 2;
      }
    } else if (arg == "--tuning") {
      ++i;
      // The word zero is tested first, so it is never looked up as a variant name. As the flag is
      // assigned each time, a later --tuning with a variant name clears it again.
      g_opt.zero_tuning = std::strcmp(next, "zero") == 0;
      if (!g_opt.zero_tuning && !kvl_sample::variant_from_name(next, &g_opt.tuning)) {
        std::fprintf(stderr, "unknown tuning %s\n", next);
        return 2;
      }
    } else if (arg == "--plot") {
      g_opt.plot = next, ++i;
    } else if (arg == "--frames" && parse_int(next, 1, 100000, &v)) {
      // The numeric options parse inside the condition, so a rejected value falls through to the
      // last branch: "--frames 0" ends as a bad option with exit code 2.
      g_opt.frames = static_cast<int>(v), ++i;
    } else if (arg == "--layers" && parse_int(next, 1, 8, &v)) {
      g_opt.scale_layers = static_cast<int>(v), ++i;
    } else if (arg == "--cam" && parse_int(next, 0, 0x7fffffffL, &v)) {
      // The upper bound of 0x7fffffff lets the value fit the 32-bit id unchanged.
      g_opt.cam_id = static_cast<uint32_t>(v), ++i;
    } else if (arg == "--user" && parse_int(next, 0, 0x7fffffffL, &v)) {
      g_opt.user_id = static_cast<uint64_t>(v), ++i;
    } else if (arg == "--prop") {
      std::string kv = next;
      ++i;
      auto eq = kv.find('=');
      // The split is at the first equals sign: "a=b=c" sets a to "b=c" and "a=" sets an empty
      // value, but "=b" has no name and is refused.
      if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "--prop wants name=value\n");
        return 2;
      }
      host_set_prop(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str());
    } else {
      std::fprintf(stderr, "bad option %s %s\n", arg.c_str(), next);
      usage();
      return 2;
    }
  }
  std::printf("kvllite_host: chip %s (0x%x), platform %s, scene %s, tuning %s, %d frames, %d layers\n",
              g_opt.chip_name.c_str(), g_opt.chip_id, g_opt.platform.c_str(), kvl_sample::scene_name(g_opt.scene),
              g_opt.zero_tuning ? "zero (built-in defaults)" : kvl_sample::variant_name(g_opt.tuning), g_opt.frames,
              g_opt.scale_layers);
  if (g_opt.plot.size() > 0 && family == "both") {
    std::printf("kvllite_host: --plot draws the newer family's curves; the older family runs without a plot\n");
  }
  int rc = 0;
  // Each test excludes the other family, so "both" passes the two of them. Or-ing the results lets
  // the second family run after a failure of the first and still keeps that failure in the exit
  // code.
  if (family != "if3") rc |= run_if4_scene(g_opt);
  if (family != "if4") rc |= run_if3_scene(g_opt);
  std::printf("kvllite_host: %s\n", rc == 0 ? "done" : "FAILED");
  return rc;
}
