// The replay tool: records a dumped scene and replays dump files through the
// library's internal frame readers, comparing the rerun's outputs with the
// dumped ones.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "replay_parse.h"

struct ReplayOptions {
  std::string chip_name = "harrier";  // kestrel, merlin, osprey, harrier; the host tool's default too
  uint32_t chip_id = 0;               // from chip_name
  bool chip_given = false;            // --chip on the command line
  std::string platform = "v7";        // platform text of the init FLOW item
  bool platform_given = false;        // --platform on the command line
  std::string tuning;                 // sample tuning variant the record command runs on; "base" unless given
  std::vector<std::pair<std::string, std::string>> props;  // --prop name=value
  bool verbose = false;               // the library's own lines on standard error
};

// Exit codes.
inline constexpr int kReplayOk = 0;
inline constexpr int kReplayMismatch = 1;
inline constexpr int kReplayParseError = 2;

// Chip and platform a file was recorded with.
struct ReplayIdentity {
  std::string chip_name;
  uint32_t chip_id = 0;
  std::string platform;
  std::string tuning;  // the sample tuning a recording runs on (record only)
};

bool replay_chip_from_name(const std::string& name, uint32_t* id);
// The tool writes "_<chip>_<platform>_<tuning>_" into the names of the files
// it records and "<chip>_<platform>_<tuning>" as the folder of the ring
// files; a replay takes chip and platform from them, and a file without them
// the options'. A name that contradicts an option given on the command line
// is refused (false, the reason in why).
bool replay_identity_of(const ReplayOptions& opt, const std::string& path, ReplayIdentity* id, std::string* why);
// "<chip>_<platform>_<tuning>" as the tool writes it.
std::string replay_identity_text(const ReplayIdentity& id);

struct ReplayFile {
  std::string file;
  ReplayIdentity id;
  std::vector<ReplayDump> dumps;
};

struct ReplayTally {
  int frames = 0;            // frames rerun
  int reproduced = 0;        // compared at least one record, none differs
  int compared_nothing = 0;  // rerun, but no output record to compare
  int differ = 0;            // records
  int accepted = 0;          // ring words named as not restorable
};

// `replay FILE...`: every dump of the files parsed, listed and replayed.
int replay_files(const ReplayOptions& opt, const std::vector<std::string>& files);
// `record DIR`: the recording scene with dumps on; item 17 of every call and
// the KVL rings saved in dir.
int record_scene(const ReplayOptions& opt, const std::string& dir);
// Older family: its dumps (isp_gen 2) replayed in order, one sequence per
// handle kind (KVL, TCY) and platform; false when no block could be set up.
bool replay_if3_files(std::vector<ReplayFile>& files, ReplayTally* t);
// Older family: a KVL and a TCY block over three frames with the dump on;
// every dump saved in dir (ending in a slash). Returns the files written, or -1.
int record_if3_scene(const ReplayIdentity& id, const std::string& dir);
// Makes the sample tuning of id the tuning database's answer (record).
bool replay_use_tuning(const ReplayIdentity& id);
// Writes a file the owner alone may read (dumps hold image statistics and
// addresses); false on any failure.
bool replay_save_file(const std::string& path, const uint8_t* data, size_t n);

// What no dump holds, so what a replay cannot reproduce.
void print_replay_limits();

// Host callbacks of the tool: properties from ReplayOptions::props (the
// record command adds its own), prints to standard error when verbose.
void replay_callbacks_use(const ReplayOptions& opt);
void replay_prop_set(const std::string& name, const std::string& value);
int replay_get_prop(const char* name, char* value);
int replay_set_prop(const char* name, const char* value);
int replay_print(int32_t enable, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
