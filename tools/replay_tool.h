// The replay tool: records a dumped scene and replays dump files through the
// library's internal frame readers, comparing the rerun's outputs with the
// dumped ones.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ReplayOptions {
  std::string chip_name = "osprey";  // kestrel, merlin, osprey, harrier
  uint32_t chip_id = 0;              // from chip_name
  std::string platform = "v7";       // platform text of the init FLOW item
  std::vector<std::pair<std::string, std::string>> props;  // --prop name=value
  bool verbose = false;              // the library's own lines on standard error
};

// Exit codes.
inline constexpr int kReplayOk = 0;
inline constexpr int kReplayMismatch = 1;
inline constexpr int kReplayParseError = 2;

// `replay FILE...`: every dump of the files listed and replayed.
int replay_files(const ReplayOptions& opt, const std::vector<std::string>& files);
// `record DIR`: the default scene with dumps on; item 17 of every call and
// the KVL rings saved in dir.
int record_scene(const ReplayOptions& opt, const std::string& dir);
// Older family: dumps (isp_gen 2) replayed in order, one sequence per handle
// kind (KVL, TCY); returns the records that differ, or -1 when no block could
// be set up.
int replay_if3_sequence(const ReplayOptions& opt, std::vector<std::pair<std::string, std::vector<uint8_t>*>>& dumps);
// Older family: a KVL and a TCY block over three frames with the dump on;
// every dump saved in dir (ending in a slash). Returns the files written, or -1.
int record_if3_scene(const std::string& dir);

// What no dump holds, so what a replay cannot reproduce.
void print_replay_limits();

// Host callbacks of the tool: properties from ReplayOptions::props (the
// record command adds its own), prints to standard error when verbose.
void replay_callbacks_use(const ReplayOptions& opt);
void replay_prop_set(const std::string& name, const std::string& value);
int replay_get_prop(const char* name, char* value);
int replay_set_prop(const char* name, const char* value);
int replay_print(int32_t enable, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
