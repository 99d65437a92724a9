// Built-in default tuning tables, all in one place. Words not set here are 0
// until their modules give them values.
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

// Common block words 6783..6785: the taps of the local histogram low-pass
// filter; with all-zero taps every filtered bin, and with it every block APL,
// would be 0.
inline constexpr int KVLLITE_COMMON_LOCAL_HIST_TAP_WORD = 6783;

constexpr kvllite_common_param_t make_default_common() {
  kvllite_common_param_t c{};
  const int32_t taps[] = {2, 12, 2};
  for (int i = 0; i < 3; ++i) c.w[KVLLITE_COMMON_LOCAL_HIST_TAP_WORD + i] = taps[i];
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
