/*
 * Turns the caller's flat tuning array into the parameter groups that the modules read.
 * init_tuning_param fills the groups with defaults, then kvllite_translate_tuning_param copies
 * runs of array words over them as the run table directs and points the common record at the
 * groups. Defaults have to be in place first, because a word that no run reaches keeps what its
 * group held. The table is checked at compile time for bounds, double writes and word counts, so
 * the copy itself only has to mind the length of the array. The aice, aitm, face, gma and gmanvram
 * groups take no array words and stay at their defaults.
 */
#include "frame/if3_tuning.h"

#include <cstring>
#include <utility>

#include "core/cmn.h"
#include "frame/if3_tuning_defaults.h"
#include "frame/tuning_defaults.h"
#include "platform/log.h"

// The tuning array has its own layout; these runs place its words in the
// groups the modules read. Array words 10 and 3073 feed two groups each.
constexpr kvllite_if3_map_entry_t kvllite_if3_tuning_map[KVLLITE_IF3_MAP_ENTRIES] = {
    {0, 0, KVLLITE_IF3_MAP_FLOW, 0},
    {1, 1, KVLLITE_IF3_MAP_COMMON, 7639},
    {2, 3, KVLLITE_IF3_MAP_COMMON, 7644},
    {4, 5, KVLLITE_IF3_MAP_COMMON, 7890},
    {6, 10, KVLLITE_IF3_MAP_COMMON, 8696},
    {10, 10, KVLLITE_IF3_MAP_LOCAL, 436},
    {11, 12, KVLLITE_IF3_MAP_FLOW, 1},
    {13, 17, KVLLITE_IF3_MAP_FLOW, 17},
    {512, 648, KVLLITE_IF3_MAP_KC2, 0},
    {649, 649, KVLLITE_IF3_MAP_COMMON, 7882},
    {650, 651, KVLLITE_IF3_MAP_COMMON, 7954},
    {652, 653, KVLLITE_IF3_MAP_COMMON, 8095},
    {654, 655, KVLLITE_IF3_MAP_KC2, 137},
    {1024, 1024, KVLLITE_IF3_MAP_COMMON, 6116},
    {1025, 1062, KVLLITE_IF3_MAP_COMMON, 6267},
    {1063, 1063, KVLLITE_IF3_MAP_COMMON, 7647},
    {1064, 1064, KVLLITE_IF3_MAP_COMMON, 7893},
    {1065, 1065, KVLLITE_IF3_MAP_COMMON, 8011},
    {1066, 1066, KVLLITE_IF3_MAP_COMMON, 8134},
    {1067, 1070, KVLLITE_IF3_MAP_COMMON, 8073},
    {1071, 1071, KVLLITE_IF3_MAP_COMMON, 8033},
    {1072, 1072, KVLLITE_IF3_MAP_COMMON, 8014},
    {1073, 1077, KVLLITE_IF3_MAP_COMMON, 8084},
    {1078, 1081, KVLLITE_IF3_MAP_COMMON, 8090},
    {1082, 1082, KVLLITE_IF3_MAP_GLOBAL, 0},
    {1083, 1083, KVLLITE_IF3_MAP_COMMON, 8097},
    {1084, 1085, KVLLITE_IF3_MAP_COMMON, 8105},
    {1086, 1086, KVLLITE_IF3_MAP_COMMON, 8136},
    {1087, 1087, KVLLITE_IF3_MAP_COMMON, 8139},
    {3072, 3080, KVLLITE_IF3_MAP_COMMON, 8928},
    {3073, 3073, KVLLITE_IF3_MAP_LOCAL, 10},
    {3081, 3081, KVLLITE_IF3_MAP_COMMON, 8981},
    {3082, 3083, KVLLITE_IF3_MAP_LOCAL, 0},
    {3084, 3088, KVLLITE_IF3_MAP_COMMON, 8994},
    {3089, 3089, KVLLITE_IF3_MAP_COMMON, 7291},
    {3090, 3091, KVLLITE_IF3_MAP_LOCAL, 254},
    {3092, 3092, KVLLITE_IF3_MAP_COMMON, 8108},
    {3093, 3093, KVLLITE_IF3_MAP_COMMON, 8107},
    {3094, 3094, KVLLITE_IF3_MAP_COMMON, 8109},
    {3095, 3096, KVLLITE_IF3_MAP_COMMON, 7327},
    {3097, 3097, KVLLITE_IF3_MAP_COMMON, 7749},
    {3098, 3098, KVLLITE_IF3_MAP_COMMON, 7774},
    {3099, 3099, KVLLITE_IF3_MAP_COMMON, 7827},
    {3100, 3101, KVLLITE_IF3_MAP_COMMON, 7787},
    {3102, 3102, KVLLITE_IF3_MAP_COMMON, 7867},
    {3103, 3104, KVLLITE_IF3_MAP_LOCAL, 256},
    {3105, 3106, KVLLITE_IF3_MAP_COMMON, 7870},
    {3107, 3107, KVLLITE_IF3_MAP_COMMON, 7873},
    {3108, 3112, KVLLITE_IF3_MAP_COMMON, 7877},
    {3113, 3114, KVLLITE_IF3_MAP_COMMON, 7895},
    {3115, 3115, KVLLITE_IF3_MAP_COMMON, 7898},
    {3116, 3116, KVLLITE_IF3_MAP_COMMON, 8110},
    {3117, 3117, KVLLITE_IF3_MAP_COMMON, 8013},
    {3118, 3121, KVLLITE_IF3_MAP_COMMON, 8144},
    {3122, 3127, KVLLITE_IF3_MAP_COMMON, 8633},
    {3128, 3152, KVLLITE_IF3_MAP_COMMON, 8407},
    {3153, 3155, KVLLITE_IF3_MAP_COMMON, 6783},
    {3156, 3163, KVLLITE_IF3_MAP_LOCAL, 2},
    {3164, 3406, KVLLITE_IF3_MAP_LOCAL, 11},
    {3407, 3580, KVLLITE_IF3_MAP_LOCAL, 258},
    {7168, 7169, KVLLITE_IF3_MAP_COMMON, 2109},
};

namespace {

using map_t = kvllite_if3_map_entry_t;

// Both ends of a run are inclusive, hence the + 1. The run {6, 10, COMMON, 8696} has 10 - 6 + 1 =
// 5 words and fills common words 8696 to 8700.
constexpr uint32_t run_words(const map_t& e) { return static_cast<uint32_t>(e.src_last) - e.src_first + 1u; }

// Every run is well formed, reads inside the array's mapped part and writes
// inside its group.
constexpr bool map_runs_fit() {
  for (const map_t& e : kvllite_if3_tuning_map) {
    // This test comes first because run_words is unsigned: a reversed run from 5 to 3 would wrap
    // to 4294967295 words.
    if (e.src_last < e.src_first) return false;
    if (e.src_last >= KVLLITE_IF3_MAP_SRC_END) return false;
    // The group number must be known to be valid before the next line asks for that group's size.
    if (e.group >= KVLLITE_IF3_MAP_GROUP_COUNT) return false;
    // The sum is one past the last word written, so a run may end exactly at the end of its group.
    if (e.dst_first + run_words(e) > kvllite_if3_map_group_words(e.group)) return false;
  }
  return true;
}

// No group word is written by two runs.
constexpr bool map_targets_disjoint() {
  // Each pair of runs is compared once. If two runs wrote the same word, its value would depend on
  // their order in the table.
  for (int i = 0; i < KVLLITE_IF3_MAP_ENTRIES; ++i) {
    for (int j = i + 1; j < KVLLITE_IF3_MAP_ENTRIES; ++j) {
      const map_t& a = kvllite_if3_tuning_map[i];
      const map_t& b = kvllite_if3_tuning_map[j];
      if (a.group != b.group) continue;
      const uint32_t a_end = a.dst_first + run_words(a);
      const uint32_t b_end = b.dst_first + run_words(b);
      // The ends are exclusive, so runs that only touch are accepted: local 254 with 2 words ends
      // at 256, which is where the run of array words 3103 and 3104 begins.
      if (a.dst_first < b_end && b.dst_first < a_end) return false;
    }
  }
  return true;
}

// Adds up run lengths. The sum equals the number of different group words written only because
// map_targets_disjoint holds as well.
constexpr uint32_t map_target_words(kvllite_if3_map_group_t g) {
  uint32_t n = 0;
  for (const map_t& e : kvllite_if3_tuning_map) {
    if (e.group == g) n += run_words(e);
  }
  return n;
}

// Array words that reach more than one place.
constexpr uint32_t map_source_overlaps() {
  // Counts by pairs of runs, so a word read by three runs would count three times, not twice.
  uint32_t n = 0;
  for (int i = 0; i < KVLLITE_IF3_MAP_ENTRIES; ++i) {
    for (int j = i + 1; j < KVLLITE_IF3_MAP_ENTRIES; ++j) {
      const map_t& a = kvllite_if3_tuning_map[i];
      const map_t& b = kvllite_if3_tuning_map[j];
      // The shared part of two runs goes from the larger start to the smaller end, and is empty
      // when lo passes hi. For {6, 10} and {10, 10} both are 10, which adds one word.
      const uint32_t lo = a.src_first > b.src_first ? a.src_first : b.src_first;
      const uint32_t hi = a.src_last < b.src_last ? a.src_last : b.src_last;
      if (lo <= hi) n += hi - lo + 1u;
    }
  }
  return n;
}

static_assert(map_runs_fit(), "a tuning run leaves its group or the array's mapped part");
static_assert(map_targets_disjoint(), "a group word is written twice");
// These totals pin the table, so adding, removing or resizing a run means updating the matching
// number. For flow the runs have 1, 2 and 5 words, which gives 8.
static_assert(map_target_words(KVLLITE_IF3_MAP_FLOW) == 8);
static_assert(map_target_words(KVLLITE_IF3_MAP_GLOBAL) == 1);
static_assert(map_target_words(KVLLITE_IF3_MAP_KC2) == 139);
static_assert(map_target_words(KVLLITE_IF3_MAP_COMMON) == 158);
static_assert(map_target_words(KVLLITE_IF3_MAP_LOCAL) == 433);
static_assert(map_source_overlaps() == 2, "only array words 10 and 3073 feed two places");

// A whole array: every run a copy of fixed length.
template <size_t... I>
void copy_all_runs(int32_t* const* dst_of, const int32_t* src, std::index_sequence<I...>) {
  ((std::memcpy(dst_of[kvllite_if3_tuning_map[I].group] + kvllite_if3_tuning_map[I].dst_first,
                src + kvllite_if3_tuning_map[I].src_first, sizeof(int32_t) * run_words(kvllite_if3_tuning_map[I]))),
   ...);
}

}  // namespace

// Copies a default record over each group. A null group is logged and skipped without an error,
// and the common record's parameter pointers are not touched; kvllite_translate_tuning_param sets
// those.
void init_tuning_param(kvllite_cmn_t* cmn, kvllite_common_param_t* common, kvllite_aice_param_t* aice,
                       kvllite_aitm_param_t* aitm, kvllite_flow_param_t* flow, kvllite_kc2_param_t* kc2,
                       kvllite_global_param_t* global, kvllite_local_param_t* local, kvllite_face_param_t* face,
                       kvllite_gma_param_t* gma, kvllite_gmanvram_param_t* gmanvram) {
  // The global group has no default table here, so it is filled from this value-initialised
  // record.
  static const kvllite_global_param_t kGlobalZero{};
  // One fill or skip line per group, in the order the groups are taken.
#define KVL_IF3_FILL(ptr, def, name)                                   \
  do {                                                                 \
    if ((ptr) == nullptr) {                                            \
      KVL_LOGC(cmn, name "param pointer null, skip initiation\n\n");  \
    } else {                                                           \
      KVL_LOGC(cmn, "set default " name "param\n\n");                 \
      std::memcpy((ptr), &(def), sizeof(*(ptr)));                      \
    }                                                                  \
  } while (0)
  // The number of bytes copied is the size of the destination group, so each default object must
  // have the same layout as the group it is paired with.
  KVL_IF3_FILL(common, kvllite_default_common_param, "");
  KVL_IF3_FILL(aice, kvllite_if3_default_param_aice, "aice ");
  KVL_IF3_FILL(aitm, kvllite_if3_default_param_aitm, "aitm ");
  KVL_IF3_FILL(flow, kvllite_if3_default_param_flow, "flow ");
  KVL_IF3_FILL(kc2, kvllite_default_param_kc2, "kc2 ");
  KVL_IF3_FILL(global, kGlobalZero, "global ");
  KVL_IF3_FILL(local, kvllite_if3_default_param_local, "local ");
  KVL_IF3_FILL(face, kvllite_if3_default_param_face, "face ");
  KVL_IF3_FILL(gma, kvllite_if3_default_param_gma, "gma ");
  KVL_IF3_FILL(gmanvram, kvllite_if3_default_param_gmanvram, "gmanvramParam ");
#undef KVL_IF3_FILL
}

// Runs in three steps: check the pointers, copy the array into the groups if there is a usable
// one, then point the common record at the groups. A null source or required group ends the call
// before the record changes, so it keeps the pointers it had.
void kvllite_translate_tuning_param(kvllite_cmn_t* cmn, const kvllite_if3_tuning_in_t* tuning,
                                    kvllite_common_param_t* common, kvllite_aice_param_t* aice,
                                    kvllite_aitm_param_t* aitm, kvllite_flow_param_t* flow, kvllite_kc2_param_t* kc2,
                                    kvllite_global_param_t* global, kvllite_local_param_t* local,
                                    kvllite_face_param_t* face, kvllite_gma_param_t* gma,
                                    kvllite_gmanvram_param_t* gmanvram) {
  if (cmn == nullptr) return;
  // The gma and gmanvram pointers are not part of this test. Nothing is copied into those groups
  // here, and a null one is stored in the common record as it is.
  if (tuning == nullptr || common == nullptr || aice == nullptr || aitm == nullptr || flow == nullptr ||
      kc2 == nullptr || global == nullptr || local == nullptr || face == nullptr) {
    KVL_LOGC(cmn, "source (%p) or destination (%p %p %p %p %p %p %p %p) param pointer is null\n\n",
             static_cast<const void*>(tuning), static_cast<void*>(common), static_cast<void*>(aice),
             static_cast<void*>(aitm), static_cast<void*>(flow), static_cast<void*>(kc2), static_cast<void*>(global),
             static_cast<void*>(local), static_cast<void*>(face));
    return;
  }
  KVL_LOGC(cmn, "input param_id: %d param_size: %d param_arr: %p\n\n", tuning->param_id, tuning->param_size,
           static_cast<const void*>(tuning->param_arr));
  // The size is signed and must be tested before the cast below, as -1 would become 4294967295
  // words.
  if (tuning->param_size >= 1 && tuning->param_arr != nullptr) {
    const int32_t* src = tuning->param_arr;
    // param_size counts the array's words: nothing past them is read. A
    // count past the layout's 8,192 words is held to it.
    uint32_t words = static_cast<uint32_t>(tuning->param_size);
    if (words > KVLLITE_IF3_TUNING_WORDS) {
      KVL_LOGC(cmn, "[warning] param_size %u above %u words, taken as %u\n\n", words, KVLLITE_IF3_TUNING_WORDS,
               KVLLITE_IF3_TUNING_WORDS);
      words = KVLLITE_IF3_TUNING_WORDS;
    }
    // Used for the log line only: with param_size 2 the last three values print as 0, and none of
    // these zeros reaches a group.
    const auto word = [src, words](uint32_t i) { return i < words ? src[i] : 0; };
    KVL_LOGC(cmn, "param_arr[0~4]: %d %d %d %d %d\n\n", word(0), word(1), word(2), word(3), word(4));
    // The id is stored only when an array is taken. After a rejected array, the effective id
    // logged further down is therefore still the one from before this call.
    cmn->tone_groupkvllite_ParamID = tuning->param_id;
    KVL_LOGC(cmn, "filling tuning param cache\n\n");
    if (words < KVLLITE_IF3_MAP_SRC_END) {
      KVL_LOGC(cmn, "[warning] param_size %u below the %u mapped words, the words past it keep their values\n\n",
               words, KVLLITE_IF3_MAP_SRC_END);
    }
    // Indexed by the group number of a run, so the order of these pointers must match the values
    // of the group enum.
    int32_t* const dst_of[KVLLITE_IF3_MAP_GROUP_COUNT] = {common->w, flow->w, kc2->w, global->w, local->w};
    // Each run is one block copy, cut where the array's words end; the runs
    // neither overlap in the groups nor reach the array.
    if (words >= KVLLITE_IF3_MAP_SRC_END) {
      copy_all_runs(dst_of, src, std::make_index_sequence<KVLLITE_IF3_MAP_ENTRIES>{});
    } else {
      for (const kvllite_if3_map_entry_t& e : kvllite_if3_tuning_map) {
        // A run that starts past the end has nothing to copy. Skipping it also keeps the unsigned
        // subtraction below from wrapping.
        if (e.src_first >= words) continue;
        const uint32_t run = run_words(e);
        // Takes the shorter of the run and what is left of the array. With 8 words, the run {6,
        // 10} has 5 words but only 8 - 6 = 2 are left, so common words 8696 and 8697 are written
        // and 8698 to 8700 keep their values.
        const uint32_t n = words - e.src_first < run ? words - e.src_first : run;
        std::memcpy(dst_of[e.group] + e.dst_first, src + e.src_first, sizeof(int32_t) * n);
      }
    }
  } else {
    KVL_LOGC(cmn,
             "param pointer is null or the array size is not positive, not updating the used parameter\n\n");
  }
  KVL_LOGC(cmn, "effective param_id: %d\n\n", cmn->tone_groupkvllite_ParamID);
  // This is also reached when the array was rejected, so the record always moves to the groups
  // passed in, with the contents they already had. Modules that read through these pointers need
  // the groups to outlive the record's use of them.
  cmn->p_common_param = common;
  cmn->p_param_using_aice = aice;
  cmn->p_param_using_aitm = aitm;
  cmn->p_param_using_flow = flow;
  cmn->p_param_using_kc2 = kc2;
  cmn->p_param_using_global = global;
  cmn->p_param_using_local = local;
  cmn->p_param_using_face = face;
  cmn->p_param_using_gma = gma;
  cmn->p_param_using_gmanvram = gmanvram;
}
