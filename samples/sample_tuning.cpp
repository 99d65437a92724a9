#include "sample_tuning.h"

#include <cstring>
#include <mutex>

#include "huekit_standin.h"

namespace kvl_sample {
namespace {

constexpr const char* kNames[kVariantCount] = {"base", "tpf10", "tpf20_local", "spf22",
                                               "csce", "ai_segmentation", "global_only"};

int32_t index_of(variant v) {
  const int32_t i = static_cast<int32_t>(v);
  return (i >= 0 && i < kVariantCount) ? i : 0;
}

struct tables {
  groups g[kVariantCount];
  int32_t if3[kVariantCount][KVLLITE_IF3_TUNING_WORDS];
};

void fill_groups(groups& g, variant v) {
  std::memset(&g, 0, sizeof g);
  (void)v;
}

void fill_if3(int32_t* w, variant v) {
  std::memset(w, 0, sizeof(int32_t) * KVLLITE_IF3_TUNING_WORDS);
  (void)v;
}

const tables& all_tables() {
  static tables t;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int32_t i = 0; i < kVariantCount; ++i) {
      fill_groups(t.g[i], static_cast<variant>(i));
      fill_if3(t.if3[i], static_cast<variant>(i));
    }
  });
  return t;
}

}  // namespace

const char* variant_name(variant v) {
  const int32_t i = static_cast<int32_t>(v);
  return (i >= 0 && i < kVariantCount) ? kNames[i] : "?";
}

bool variant_from_name(const char* name, variant* out) {
  if (name == nullptr) return false;
  for (int32_t i = 0; i < kVariantCount; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) {
      *out = static_cast<variant>(i);
      return true;
    }
  }
  return false;
}

const groups& tuning_groups(variant v) { return all_tables().g[index_of(v)]; }

kvllite_db_result_t db_answer(variant v) {
  const groups& g = tuning_groups(v);
  kvllite_db_result_t r{};
  r.aice = g.aice;
  r.aitm = g.aitm;
  r.flow = g.flow;
  r.kc2 = g.kc2;
  r.global = g.global;
  r.local = g.local;
  r.face = g.face;
  r.gma = g.gma;
  r.gmanvram = g.gmanvram;
  r.aice_size = static_cast<int32_t>(sizeof g.aice);
  r.aitm_size = static_cast<int32_t>(sizeof g.aitm);
  r.flow_size = static_cast<int32_t>(sizeof g.flow);
  r.kc2_size = static_cast<int32_t>(sizeof g.kc2);
  r.global_size = static_cast<int32_t>(sizeof g.global);
  r.local_size = static_cast<int32_t>(sizeof g.local);
  r.face_size = static_cast<int32_t>(sizeof g.face);
  r.gma_size = static_cast<int32_t>(sizeof g.gma);
  r.gmanvram_size = static_cast<int32_t>(sizeof g.gmanvram);
  return r;
}

void register_tuning(variant v) {
  const kvllite_db_result_t r = db_answer(v);
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &r);
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_PARAM_ID, &r);
}

const int32_t* if3_tuning(variant v) { return all_tables().if3[index_of(v)]; }

kvllite_if3_tuning_in_t if3_tuning_in(variant v, int32_t param_id) {
  kvllite_if3_tuning_in_t t{};
  t.param_arr = if3_tuning(v);
  t.param_size = KVLLITE_IF3_TUNING_WORDS;
  t.param_id = param_id;
  return t;
}

const char* override_text(variant v) {
  (void)v;
  return "";
}

}  // namespace kvl_sample
