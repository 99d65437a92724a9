// Built-in default tuning tables, all in one place. Words not set here are 0
// until the tuning database, the override file or the older family's tuning
// array gives them values.
#include "frame/tuning_defaults.h"

namespace {

// Global group words 20..23: the default global curve's anchor outputs.
inline constexpr int KVLLITE_GLOBAL_DEFAULT_ANCHOR_WORD = 20;

constexpr kvllite_global_param_t make_default_global() {
  kvllite_global_param_t g{};
  const int32_t anchors[] = {512, 768, 896, 960};
  for (int i = 0; i < 4; ++i) g.w[KVLLITE_GLOBAL_DEFAULT_ANCHOR_WORD + i] = anchors[i];
  return g;
}

// Built-in defaults of the process-wide common tuning block, all in this one
// table. A newer-family host cannot reach these words (no database group,
// override key or call writes them), and 0 would disable or freeze the module
// that reads them for good; the older family's tuning array still overwrites
// them where its map reaches them.
struct kvllite_common_default_t {
  int word;
  int32_t value;
};
inline constexpr kvllite_common_default_t kCommonDefaults[] = {
    // Local histogram low-pass taps: with all-zero taps every filtered bin,
    // and with it every block APL, would be 0.
    {6783, 2},
    {6784, 12},
    {6785, 2},
    // TPF speed target (percent of the current curve taken per frame): 0 would
    // keep the first frame's KC and block curves forever; 50 settles a static
    // scene within a few frames and still shows half of a scene cut at once.
    {7291, 50},
    // SPF2.0 enable (rsvLut30[13]): below 1 the spatial filter only copies
    // the blend output; 1 runs the SPF2.0 filter (its SPF2.2 ratio stays 0).
    {7895, 1},
};

constexpr kvllite_common_param_t make_default_common() {
  kvllite_common_param_t c{};
  for (const kvllite_common_default_t& d : kCommonDefaults) c.w[d.word] = d.value;
  return c;
}

}  // namespace

constinit const kvllite_aice_param_t kvllite_default_param_aice{};
constinit const kvllite_aitm_param_t kvllite_default_param_aitm{};
// The flow default is all zero.
constinit const kvllite_flow_param_t kvllite_default_param_flow{};
constinit const kvllite_kc2_param_t kvllite_default_param_kc2{};
constinit const kvllite_global_param_t kvllite_default_param_global = make_default_global();
constinit const kvllite_local_param_t kvllite_default_param_local{};
constinit const kvllite_face_param_t kvllite_default_param_face{};
constinit const kvllite_common_param_t kvllite_default_common_param = make_default_common();
