// The host tool's runs: each drives one interface family through its
// exported calls only, as a camera host does, over one of the sample scenes
// and the sample tuning (or the built-in defaults).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sample_tuning.h"
#include "scenes.h"

struct HostOptions {
  uint32_t chip_id = 0;               // filled from --chip
  std::string chip_name = "harrier";  // kestrel, merlin, osprey, harrier
  std::string platform = "v7";        // platform text of the init items
  bool platform_given = false;         // --platform on the command line
  int frames = 8;
  uint32_t cam_id = 0;
  uint64_t user_id = 1;
  int scale_layers = 3;                // calcdip calls per frame, bottom layer up
  bool zero_tuning = false;            // --tuning zero: the built-in defaults
  kvl_sample::variant tuning = kvl_sample::variant::base;
  kvl_sample::scene_id scene = kvl_sample::scene_id::backlit;
  std::vector<std::pair<std::string, std::string>> props;  // --prop name=value
  bool verbose = false;                // the library's own lines too
  bool dump = false;                   // RPX dump on in the last frame (--dump)
  std::string plot;                    // --plot FILE.svg
};

// The one options record of the tool: the command line fills it, the
// callbacks below answer from it.
HostOptions& host_options();

// Controller calcs the library announced (their opening banners) since the
// last take. Banners print only at the full tone log level, so the host
// tool names the passes from the dispatch rules and shows these only as a
// cross-check when they are there.
std::vector<std::string> host_take_banners();

// Property callbacks of the host: answer from HostOptions::props.
int host_get_prop(const char* name, char* value);
int host_set_prop(const char* name, const char* value);
// Print callbacks of the host: the library's lines go to standard output
// with --verbose only.
int host_print(int32_t enable, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
int host_msg_print(int32_t enable, const char* tag, const char* text);

// One frame's curves for the plot: each a list of (x, y) in 12-bit codes.
struct PlotCurve {
  std::string name;
  std::vector<std::pair<int, int>> points;
};
struct PlotFrame {
  std::string title;
  std::vector<PlotCurve> curves;
};
// Writes the frames as one SVG picture, a panel per frame; false when the
// file cannot be written.
bool write_plot_svg(const std::string& path, const std::string& title, const std::vector<PlotFrame>& frames);

// What a platform text becomes in each family, and whether it is one the
// library knows (otherwise the library falls back to its default).
bool platform_known_if4(const std::string& text);
bool platform_known_if3(const std::string& text);

int run_if4_scene(const HostOptions& opt);  // newer family; 0 on success
int run_if3_scene(const HostOptions& opt);  // older family; 0 on success
