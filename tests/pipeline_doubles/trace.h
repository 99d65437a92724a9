// The trace the module doubles write: one entry per module call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kvllite_cmn_t;
struct kvllite_flow_info_t;
struct kvllite_cae_out_t;

namespace kvltrace {

inline constexpr uint32_t kNoFlow = 0xFFFFFFFFu;

struct call_t {
  std::string name;
  uint32_t flow_enum;  // kNoFlow when the callee got no flow information
  uint32_t is_bce_bg;  // the watched CAE output's layer word at the call
  const void* state;
  uint32_t null_slots;  // bit i: input slot i was null
  const void* state2;   // a second record the callee writes beside its state (the KVL fill's precheck), or null
};

// Calls since the last clear.
std::vector<call_t>& calls();
void clear();
// The CAE output whose is_bce_bg each entry records (null: kNoFlow).
void watch_cae(const kvllite_cae_out_t* cae);

uint32_t slots(const void* const* block, uint32_t n);
void record(const char* name, const kvllite_cmn_t* cmn, const void* state, uint32_t null_slots,
            const kvllite_flow_info_t* flow, const void* state2 = nullptr);

// Names of the calls in order.
std::vector<std::string> names();
// The first call of that name, or null.
const call_t* find(const std::string& name, size_t nth = 0);

}  // namespace kvltrace
