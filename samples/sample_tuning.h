// A sample tuning that turns the tone modules on: the nine groups the tuning
// database answers, the older family's tuning array and the override file's
// text, shared by the tests, the benchmarks and the host tool. It is sample
// data for exercising the real paths, not the product's built-in defaults.
// Only the public headers and the database stand-in's control API are used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "huekit.h"
#include "kvl_lite_if3.h"

namespace kvl_sample {

// Named alternatives. base is the tuning every module takes its main path on;
// each other variant switches one alternative on top of it.
enum class variant : int32_t {
  base = 0,          // TPF 2.0 on whole curves, SPF 2.0, KC by DR stretch with fusion
  tpf10,             // TPF 1.0 in place of TPF 2.0
  tpf20_local,       // TPF 2.0 with the non-global curve kind (global curve taken out);
                     // local words 254 and 485 both non-zero: calcp1 crashes on it until
                     // that fault is fixed, so the base variant keeps 485 at 0
  spf22,             // SPF 2.2 in place of SPF 2.0 (older family: its array reaches the word)
  csce,              // CSCE20 strength by luma and DR, luma modulation and AI map
  ai_segmentation,   // AI tone with sky/plant/zoom and the segmentation map
  global_only,       // local words 0 = 3: the global curve alone
  cae_btc,           // CAE curve mode BTC chosen by the database
  cae_tomid,         // CAE curve mode TOMID
  cae_atc,           // CAE curve mode ATC
  kc_target_gamma,   // KC from the target gamma (dcpGmaMode 1, fusion forced)
  kc_correction_lut, // KC from the correction table
  kc_fusion,         // KC fused into the block curves instead of the hardware KC curve
  count
};

inline constexpr int32_t kVariantCount = static_cast<int32_t>(variant::count);

// Word counts of the nine groups the database answers (their sizes in bytes
// are four times these).
inline constexpr std::size_t kAiceWords = 4676 / 4;
inline constexpr std::size_t kAitmWords = 580 / 4;
inline constexpr std::size_t kFlowWords = 116 / 4;
inline constexpr std::size_t kKc2Words = 1152 / 4;
inline constexpr std::size_t kGlobalWords = 248 / 4;
inline constexpr std::size_t kLocalWords = 5836 / 4;
inline constexpr std::size_t kFaceWords = 2740 / 4;
inline constexpr std::size_t kGmaWords = 312 / 4;
inline constexpr std::size_t kGmanvramWords = 25700 / 4;

// The nine groups of one variant, as word arrays.
struct groups {
  int32_t aice[kAiceWords];
  int32_t aitm[kAitmWords];
  int32_t flow[kFlowWords];
  int32_t kc2[kKc2Words];
  int32_t global[kGlobalWords];
  int32_t local[kLocalWords];
  int32_t face[kFaceWords];
  int32_t gma[kGmaWords];
  int32_t gmanvram[kGmanvramWords];
};

// Short name of a variant ("base", "tpf10", ...); "?" outside the range.
const char* variant_name(variant v);
// Parses a name given by variant_name; false (and *out untouched) otherwise.
bool variant_from_name(const char* name, variant* out);

// The groups of a variant (built once, read-only afterwards; thread-safe).
const groups& tuning_groups(variant v);

// The database answer pointing at tuning_groups(v); valid for the process.
kvllite_db_result_t db_answer(variant v);

// Registers the groups of v with the tuning-database stand-in as the answer
// to every query (null key) in both query modes, by key and by parameter id.
// Earlier registrations for the null key are replaced; other answers and the
// call log stay as they are.
void register_tuning(variant v);

// The older family's tuning array of v: KVLLITE_IF3_TUNING_WORDS words.
const int32_t* if3_tuning(variant v);
// A tuning input for the older family's init and calc inputs, pointing at
// if3_tuning(v).
kvllite_if3_tuning_in_t if3_tuning_in(variant v, int32_t param_id = 1);

// The override file's text (tone_tmp_param.txt keys) for v, NUL-terminated.
const char* override_text(variant v);

}  // namespace kvl_sample
