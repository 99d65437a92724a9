// Fuzz target of the newer family's item lists: any count, type, size and
// null pattern a host can send must be taken in and copied back without a
// read or write outside the host's buffers or the handle's places.
//
// The harness keeps the host's side of the contract: every non-null item
// buffer holds at least min(size, 64 KiB) bytes, and records that carry host
// pointers (statistics, pipes, lookup tables, register and dump descriptors)
// are sent zero-filled, since the library may follow those pointers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/handle_pool.h"
#include "frame/if4_init.h"
#include "kvllite_if4.h"
#include "platform/log.h"

namespace {

constexpr uint32_t kMaxBuffer = 64u * 1024u;
constexpr uint32_t kMaxItems = 24u;
constexpr uint32_t kMaxCalls = 8u;
constexpr uint32_t kCam = 3u;
constexpr uint64_t kUser = 9u;

int quiet_print(int32_t, const char*, const char*, ...) { return 0; }
int no_prop(const char*, char*) { return 0; }

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint32_t word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }
};

enum class Call { dip, traw, p1 };

bool carries_pointers(Call call, bool out, int32_t type) {
  switch (call) {
    case Call::dip:
      return out ? (type == 11 || type == 12 || type == 13 || type == 17 || type == 21)
                 : (type >= 5 && type <= 9);
    case Call::traw:
      return out && (type == 4 || type == 5 || type == 7);
    case Call::p1:
      return out ? type == 5 : (type == 3 || type == 4 || type == 6);
  }
  return true;
}

struct List {
  std::vector<kvllite_if4_item_t> items;
  std::vector<std::vector<uint8_t>> buffers;
  kvllite_if4_item_list_t list{0, nullptr};
};

void build(Reader& r, Call call, bool out, List& l) {
  const uint32_t count = r.byte() % (kMaxItems + 1);
  l.items.assign(count, kvllite_if4_item_t{0, 0, nullptr});
  l.buffers.assign(count, {});
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t shape = r.byte();
    int32_t type = static_cast<int32_t>(shape % 24) - 1;  // mostly the call's own types, some strangers
    if ((shape & 0xc0) == 0xc0) type = static_cast<int32_t>(r.word());
    uint32_t size = 0;
    switch (r.byte() % 4) {
      case 0: size = r.byte(); break;
      case 1: size = r.word() % (kMaxBuffer + 1); break;
      case 2: size = 0xFFFFFFFFu; break;
      default: size = r.word(); break;
    }
    kvllite_if4_item_t& it = l.items[i];
    it.type = type;
    it.size = size;
    if ((shape & 0x30) == 0x30) continue;  // absent record: null pointer
    std::vector<uint8_t>& buf = l.buffers[i];
    buf.resize(size < kMaxBuffer ? (size == 0 ? 1 : size) : kMaxBuffer);
    if (!carries_pointers(call, out, type)) {
      for (uint8_t& b : buf) b = r.byte();
    }
    it.ptr = buf.data();
  }
  l.list.count = count;
  // A list whose items array is missing is an absent list too.
  l.list.items = (count != 0 && (r.byte() & 0x0f) == 0) ? nullptr : l.items.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvllite_pool_reset();
  kvllite_if4_family_reset();
  kvllite_log_reset();
  kvllite_log_install_print(quiet_print);
  kvllite_g_log_level.store(0);

  Reader r{data, size};
  static const uint32_t chips[] = {0u, KVLLITE_CHIP_ID_KESTREL, KVLLITE_CHIP_ID_MERLIN, KVLLITE_CHIP_ID_OSPREY,
                                   KVLLITE_CHIP_ID_HARRIER};
  static const char* const platforms[] = {"v5", "v6", "v7", nullptr};
  kvllite_if4_init_flow_t flow{platforms[r.byte() % 4], chips[r.byte() % 5], r.byte() % 2u};
  kvllite_if4_init_db_t db{"db0", "db1"};
  kvllite_if4_init_function_t fn{quiet_print, nullptr, no_prop, nullptr};
  kvllite_if4_item_t init_items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof flow, &flow},
                                     {KVLLITE_IF4_INITDIP_IN_DB, sizeof db, &db},
                                     {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fn, &fn}};
  kvllite_if4_item_list_t init{3, init_items};
  kvllite_if4_initdip(kCam, kUser, &init);
  kvllite_if4_inittraw(kCam, kUser, &init);
  kvllite_if4_initp1(kCam, kUser, &init);

  const uint32_t calls = r.byte() % (kMaxCalls + 1);
  for (uint32_t c = 0; c < calls; ++c) {
    const Call call = static_cast<Call>(r.byte() % 3);
    List in, out;
    build(r, call, false, in);
    build(r, call, true, out);
    const kvllite_if4_item_list_t* pin = (r.byte() & 0x1f) == 0 ? nullptr : &in.list;
    kvllite_if4_item_list_t* pout = (r.byte() & 0x1f) == 0 ? nullptr : &out.list;
    switch (call) {
      case Call::dip: kvllite_if4_calcdip(kCam, kUser, pin, nullptr, pout); break;
      case Call::traw: kvllite_if4_calctraw(kCam, kUser, pin, nullptr, pout); break;
      case Call::p1: kvllite_if4_calcp1(kCam, kUser, pin, nullptr, pout); break;
    }
  }
  kvllite_if4_deletetraw(kCam, kUser);
  kvllite_if4_deletep1(kCam, kUser);
  kvllite_if4_deletedip(kCam, kUser);
  return 0;
}
