/*
 * Keeps one process-wide list of calls: record appends to it, and tests read it back through
 * calls, names and find. The list and the watched CAE pointer outlive a test, so a test resets
 * both before the calls it checks. The CAE's is_bce_bg is read at the moment of each record.
 */
#include "tests/pipeline_doubles/trace.h"

#include "global/cae.h"
#include "pipeline/flow_info.h"

namespace kvltrace {
namespace {
std::vector<call_t> g_calls;
const kvllite_cae_out_t* g_cae = nullptr;
}  // namespace

std::vector<call_t>& calls() { return g_calls; }
void clear() { g_calls.clear(); }
void watch_cae(const kvllite_cae_out_t* cae) { g_cae = cae; }

// A null block counts as all slots null: n = 4 gives 0xF. From 32 on, the shift would be
// undefined, hence the separate case.
uint32_t slots(const void* const* block, uint32_t n) {
  if (block == nullptr) return n >= 32u ? ~0u : ((1u << n) - 1u);
  uint32_t mask = 0;
  for (uint32_t i = 0; i < n && i < 32u; ++i) {
    if (block[i] == nullptr) mask |= 1u << i;
  }
  return mask;
}

void record(const char* name, const kvllite_cmn_t*, const void* state, uint32_t null_slots,
            const kvllite_flow_info_t* flow, const void* state2) {
  g_calls.push_back({name, flow != nullptr ? flow->flow_enum : kNoFlow, g_cae != nullptr ? g_cae->is_bce_bg : kNoFlow,
                     state, null_slots, state2});
}

std::vector<std::string> names() {
  std::vector<std::string> v;
  for (const call_t& c : g_calls) v.push_back(c.name);
  return v;
}

// nth counts from 0 among entries of that name. The pointer goes stale once the list grows or is
// cleared.
const call_t* find(const std::string& name, size_t nth) {
  for (const call_t& c : g_calls) {
    if (c.name == name && nth-- == 0) return &c;
  }
  return nullptr;
}

}  // namespace kvltrace
