// Tuning-database stand-in: answers queries from registered entries and
// records every call. The real library reads the two database texts; this one
// never opens or interprets them.
#include "huekit.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "huekit_standin.h"

namespace {

// An answer with its own copy of the group data, so callers may register
// answers built from short-lived buffers.
struct stored_answer {
  // The group pointers in result lead into data, so a plain copy of this struct would still point
  // at the old vectors. It is held by unique_ptr, which also keeps the address given to callers
  // stable.
  kvllite_db_result_t result{};
  std::vector<uint8_t> data[9];
};

using key_bytes = std::vector<uint8_t>;

struct standin_state {
  std::mutex mutex;
  // (mode, key bytes) -> answer; an empty key is the catch-all of the mode.
  std::map<std::pair<uint32_t, key_bytes>, std::unique_ptr<stored_answer>> answers;
  // Answers replaced by a later registration stay alive until the next clear:
  // a query of another thread may still be copying from them.
  std::vector<std::unique_ptr<stored_answer>> retired;
  // (cam_id, user_id) -> parameter id.
  std::map<std::pair<uint32_t, uint64_t>, int32_t> param_ids;
  std::vector<huekit_standin_call_t> calls;
  uint32_t call_count = 0;
};

standin_state& state() {
  static standin_state s;
  return s;
}

// Points dst at the owned copy instead of the caller's buffer. A negative size such as -4 copies
// nothing, because without the clamp the end of the range would lie before its start.
void copy_group(const void* src, int32_t size, std::vector<uint8_t>& store, const void*& dst) {
  if (src == nullptr) {
    dst = nullptr;
    return;
  }
  store.assign(static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + std::max(size, 0));
  dst = store.data();
}

std::unique_ptr<stored_answer> make_answer(const kvllite_db_result_t& in) {
  auto a = std::make_unique<stored_answer>();
  // The plain copy brings over the sizes and rsv; the calls below then replace the group pointers,
  // which still lead to the caller's memory at this point.
  a->result = in;
  kvllite_db_result_t& r = a->result;
  copy_group(in.aice, in.aice_size, a->data[0], r.aice);
  copy_group(in.aitm, in.aitm_size, a->data[1], r.aitm);
  copy_group(in.flow, in.flow_size, a->data[2], r.flow);
  copy_group(in.kc2, in.kc2_size, a->data[3], r.kc2);
  copy_group(in.global, in.global_size, a->data[4], r.global);
  copy_group(in.local, in.local_size, a->data[5], r.local);
  copy_group(in.face, in.face_size, a->data[6], r.face);
  copy_group(in.gma, in.gma_size, a->data[7], r.gma);
  copy_group(in.gmanvram, in.gmanvram_size, a->data[8], r.gmanvram);
  return a;
}

// The raw bytes serve as map key, so a difference in one field is enough to miss. The record's
// fields fill its 88 bytes without padding, so no stray bytes take part in the comparison.
key_bytes to_bytes(const kvllite_huekit_key_t& key) {
  const auto* p = reinterpret_cast<const uint8_t*>(&key);
  return key_bytes(p, p + sizeof key);
}

// Copies at most the record's size of what the caller passed.
template <typename T>
void copy_record(T& dst, const T* src, uint32_t size) {
  // Zeroing first gives the fields a short size leaves out a defined value: with size 64, a key
  // keeps its first 64 bytes and the rest reads 0. A size of 200 is cut to the record's own 88.
  std::memset(&dst, 0, sizeof dst);
  if (src != nullptr) std::memcpy(&dst, src, std::min<std::size_t>(size, sizeof dst));
}

// Keeps at most 255 characters and a terminator. The given flag tells a null pointer from an empty
// text, which both leave dst empty.
void copy_text(char (&dst)[HUEKIT_STANDIN_TEXT_MAX], const char* src, int32_t& given) {
  given = src != nullptr ? 1 : 0;
  dst[0] = '\0';
  if (src == nullptr) return;
  std::size_t n = strnlen(src, HUEKIT_STANDIN_TEXT_MAX - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Caller holds the mutex.
void record(standin_state& s, const huekit_standin_call_t& call) {
  ++s.call_count;
  if (s.calls.size() < HUEKIT_STANDIN_LOG_MAX) s.calls.push_back(call);
}

}  // namespace

extern "C" {

int32_t huekit_init(uint32_t cam_id, const kvllite_huekit_init_t* init, uint32_t size) {
  huekit_standin_call_t call{};
  call.kind = HUEKIT_CALL_INIT;
  call.cam_id = cam_id;
  call.size = size;
  call.record_given = init != nullptr ? 1 : 0;
  copy_record(call.init, init, size);
  // A text pointer is read from the caller's record only if size covers it entirely: db_text0 ends
  // at byte 48 and db_text1 at byte 56, so a size of 50 yields the first and not the second.
  const char* t0 = init != nullptr && size >= offsetof(kvllite_huekit_init_t, db_text1) ? init->db_text0 : nullptr;
  const char* t1 = init != nullptr && size >= offsetof(kvllite_huekit_init_t, rsv2) ? init->db_text1 : nullptr;
  copy_text(call.db_text0, t0, call.db_text0_given);
  copy_text(call.db_text1, t1, call.db_text1_given);
  // The log outlives this call, so it keeps the copied texts and drops the caller's pointers.
  call.init.db_text0 = nullptr;
  call.init.db_text1 = nullptr;
  standin_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  record(s, call);
  return 0;
}

const kvllite_db_result_t* huekit_db_query(uint32_t cam_id, const kvllite_huekit_key_t* key, uint32_t size,
                                           uint32_t mode) {
  huekit_standin_call_t call{};
  call.kind = HUEKIT_CALL_QUERY;
  call.cam_id = cam_id;
  call.size = size;
  call.mode = mode;
  call.record_given = key != nullptr ? 1 : 0;
  copy_record(call.key, key, size);
  standin_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const kvllite_db_result_t* answer = nullptr;
  // A null key gets no answer, not even the catch-all of its mode.
  if (key != nullptr) {
    // The lookup uses the zero-filled copy, not the caller's record, so a short key matches a
    // registration whose remaining bytes are 0. The catch-all is tried second; its empty key can't
    // collide with a real one, which has 88 bytes.
    auto it = s.answers.find({mode, to_bytes(call.key)});
    if (it == s.answers.end()) it = s.answers.find({mode, key_bytes{}});
    // The caller receives the stored record itself and reads it after the lock is released. That
    // works because a replaced answer moves to retired instead of being destroyed.
    if (it != s.answers.end()) answer = &it->second->result;
  }
  call.answered = answer != nullptr ? 1 : 0;
  record(s, call);
  return answer;
}

int32_t huekit_db_param_id_by_module_user_id(uint32_t cam_id, uint64_t user_id, uint32_t module_id) {
  huekit_standin_call_t call{};
  call.kind = HUEKIT_CALL_PARAM_ID;
  call.cam_id = cam_id;
  call.user_id = user_id;
  call.module_id = module_id;
  standin_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  record(s, call);
  // module_id is recorded but plays no part in the lookup.
  auto it = s.param_ids.find({cam_id, user_id});
  return it == s.param_ids.end() ? 0 : it->second;
}

int32_t huekit_db_delete(uint32_t cam_id, const kvllite_huekit_key_t* key, uint32_t size) {
  huekit_standin_call_t call{};
  call.kind = HUEKIT_CALL_DELETE;
  call.cam_id = cam_id;
  call.size = size;
  call.record_given = key != nullptr ? 1 : 0;
  copy_record(call.key, key, size);
  standin_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The request is only logged; registered answers stay in place.
  record(s, call);
  return 0;
}

void huekit_standin_register_answer(const kvllite_huekit_key_t* key, uint32_t mode, const kvllite_db_result_t* answer) {
  if (answer == nullptr) return;
  // Copying the groups before taking the lock keeps other threads from waiting on it.
  auto stored = make_answer(*answer);
  standin_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // operator[] creates a null slot for a new key, so a non-null slot means an earlier answer is
  // being replaced.
  std::unique_ptr<stored_answer>& slot = s.answers[{mode, key != nullptr ? to_bytes(*key) : key_bytes{}}];
  if (slot != nullptr) s.retired.push_back(std::move(slot));
  slot = std::move(stored);
}

void huekit_standin_set_param_id(uint32_t cam_id, uint64_t user_id, int32_t param_id) {
  standin_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.param_ids[{cam_id, user_id}] = param_id;
}

void huekit_standin_clear(void) {
  standin_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Destroys current and retired answers alike, so pointers returned by earlier queries must no
  // longer be in use.
  s.answers.clear();
  s.retired.clear();
  s.param_ids.clear();
  s.calls.clear();
  s.call_count = 0;
}

void huekit_standin_clear_calls(void) {
  standin_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.clear();
  s.call_count = 0;
}

uint32_t huekit_standin_call_count(void) {
  standin_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.call_count;
}

int32_t huekit_standin_get_call(uint32_t index, huekit_standin_call_t* out) {
  if (out == nullptr) return 0;
  standin_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Checked against the kept log, not call_count, which goes on rising once the log is full.
  if (index >= s.calls.size()) return 0;
  *out = s.calls[index];
  return 1;
}
}
