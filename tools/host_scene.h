// The host tool's scenes: each drives one interface family through its
// exported calls only, as a camera host does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct HostOptions {
  uint32_t chip_id = 0;               // filled from --chip
  std::string chip_name = "harrier";  // kestrel, merlin, osprey, harrier
  std::string platform = "v7";        // platform text of the init FLOW item
  int frames = 3;
  uint32_t cam_id = 0;
  uint64_t user_id = 1;
  int scale_layers = 3;                // calcdip calls per frame, bottom layer up
  std::vector<std::pair<std::string, std::string>> props;  // --prop name=value
  bool quiet = false;                  // print only the summary lines
  bool dump = false;                   // RPX dump on in the last frame (--dump)
};

// Controller calcs the library announced (their opening banners) since the
// last take; the host learns the passes of a call from them.
std::vector<std::string> host_take_passes();

// Property callbacks of the host: answer from HostOptions::props.
int host_get_prop(const char* name, char* value);
int host_set_prop(const char* name, const char* value);
// Print callback of the host: writes the library's lines to standard output
// unless quiet.
int host_print(int32_t enable, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
int host_msg_print(int32_t enable, const char* tag, const char* text);

int run_if4_scene(const HostOptions& opt);  // newer family; 0 on success
int run_if3_scene(const HostOptions& opt);  // older family; 0 on success
