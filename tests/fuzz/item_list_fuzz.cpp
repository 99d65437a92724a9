// Fuzz target of the newer family's item lists: any count, type, size and
// null pattern a host can send must be taken in and copied back without a
// read or write outside the host's buffers or the handle's places.
//
// The harness keeps the host's side of the contract: every non-null item
// buffer holds at least min(size, 64 KiB) bytes, and every pointer a record
// carries (statistics, pipes, lookup tables, register, itune and TCY
// descriptors) is null or points at a zeroed backing buffer larger than
// anything the public header documents behind it. Those records are sent
// with short and odd sizes too, and their pointers come from two backings
// whose addresses differ in the upper half (a static one and a heap one):
// an item copy that stopped inside a pointer field would splice two of them
// into an address that is neither, and the next read through it would fault.
// Their other fields stay zero, except the statistics geometry (map size and
// block grid) and the pipe sizes, which take any value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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

// Backings behind the records' pointers: read-only ones stay zero, the
// library writes register images and crop records into the writable ones.
constexpr std::size_t kBacking = 1u << 20;
alignas(64) uint8_t g_static_ro[kBacking];
alignas(64) uint8_t g_static_rw[kBacking];
uint8_t* heap_backing(bool writable) {
  static uint8_t* const ro = new uint8_t[kBacking]();
  static uint8_t* const rw = new uint8_t[kBacking]();
  return writable ? rw : ro;
}

struct PtrField {
  uint32_t offset;
  bool writable;
};

// A pointer-carrying record: its size, its pointer fields, and the u32
// fields (counts and sizes) that take fuzzed values.
struct Layout {
  uint32_t bytes;
  std::vector<PtrField> ptrs;
  std::vector<uint32_t> counts;
};

std::vector<PtrField> ro_fields(std::initializer_list<std::size_t> offsets) {
  std::vector<PtrField> v;
  for (std::size_t o : offsets) v.push_back({static_cast<uint32_t>(o), false});
  return v;
}

std::vector<PtrField> lut_fields(std::size_t base) {
  using B = kvllite_lut_ptr_block_t;
  return ro_fields({base + offsetof(B, pTGGM_LUT), base + offsetof(B, pTIGGM_LUT), base + offsetof(B, pP1TGGM_LUT),
                    base + offsetof(B, pTCC_LUT), base + offsetof(B, pTGGM_END_VAR), base + offsetof(B, p_end_rsv40),
                    base + offsetof(B, p_end_rsv48), base + offsetof(B, pTCC_END_VAR),
                    base + offsetof(B, pPF_TARGET_LUT)});
}

const Layout* layout_of(Call call, bool out, int32_t type) {
  using S = kvllite_if4_stat_t;
  static const Layout stat{sizeof(S),
                           ro_fields({offsetof(S, kvlsho), offsetof(S, kvlso), offsetof(S, kvlsbo), offsetof(S, kvlsyo),
                                      offsetof(S, rsv48), offsetof(S, csmcsd2o_yuv_statistics), offsetof(S, traw_apl),
                                      offsetof(S, yuv_ai_in)}),
                           {offsetof(S, slm_wd), offsetof(S, slm_ht), offsetof(S, blk_x_num), offsetof(S, blk_y_num)}};
  static const Layout aiseg{sizeof(kvllite_if4_aiseg_t),
                            ro_fields({offsetof(kvllite_if4_aiseg_t, labelmap), offsetof(kvllite_if4_aiseg_t, cvmap_p)}),
                            {}};
  static const Layout pipe{sizeof(kvllite_if4_aepipe_item_t), ro_fields({offsetof(kvllite_if4_aepipe_item_t, pipe)}),
                           {offsetof(kvllite_if4_aepipe_item_t, size)}};
  static const Layout dip_lut{sizeof(kvllite_if4_lut_t), lut_fields(offsetof(kvllite_if4_lut_t, tables)), {}};
  static const Layout p1_lut{sizeof(kvllite_lut_ptr_block_t), lut_fields(0), {}};
  static const Layout reg{sizeof(kvllite_reg_out_t), {{offsetof(kvllite_reg_out_t, reg), true}}, {}};
  static const Layout itune{sizeof(kvllite_if4_traw_itune_out_t),
                            {{offsetof(kvllite_if4_traw_itune_out_t, itune_crop), true}}, {}};
  static const Layout tcy{sizeof(kvllite_if4_p1_out_t), {{offsetof(kvllite_if4_p1_out_t, reg), true}}, {}};
  // The dump descriptor is only written back: its content is the library's.
  static const Layout dump{sizeof(kvllite_if4_dump_buff_t), {}, {}};
  switch (call) {
    case Call::dip:
      if (out) {
        if (type == 11 || type == 12 || type == 13 || type == 21) return &reg;
        return type == 17 ? &dump : nullptr;
      }
      if (type == 5) return &stat;
      if (type == 6) return &aiseg;
      if (type == 7 || type == 8) return &pipe;
      return type == 9 ? &dip_lut : nullptr;
    case Call::traw:
      if (!out) return nullptr;
      if (type == 4 || type == 5) return &reg;
      return type == 7 ? &itune : nullptr;
    case Call::p1:
      if (out) return type == 5 ? &tcy : nullptr;
      if (type == 3 || type == 4) return &pipe;
      return type == 6 ? &p1_lut : nullptr;
  }
  return nullptr;
}

// Counts at the edges a host might send, or any word.
uint32_t fuzzed_count(Reader& r) {
  static const uint32_t edges[] = {0u,   1u,     9u,       12u,         13u,         510u, 511u, 680u,
                                   681u, 65536u, 100000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  const uint8_t pick = r.byte();
  if (pick < 160) return edges[pick % (sizeof(edges) / sizeof(edges[0]))];
  return r.word();
}

// The record a host sends: zero except the pointers and the fuzzed counts.
void fill_record(Reader& r, const Layout& lay, std::vector<uint8_t>* rec) {
  rec->assign(lay.bytes, 0);
  for (const PtrField& f : lay.ptrs) {
    const void* p = nullptr;
    switch (r.byte() % 3) {
      case 1: p = f.writable ? g_static_rw : g_static_ro; break;
      case 2: p = heap_backing(f.writable); break;
      default: break;
    }
    std::memcpy(rec->data() + f.offset, &p, sizeof p);
  }
  for (uint32_t off : lay.counts) {
    const uint32_t v = fuzzed_count(r);
    std::memcpy(rec->data() + off, &v, sizeof v);
  }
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
    const Layout* lay = layout_of(call, out, type);
    uint32_t size = 0;
    switch (r.byte() % 5) {
      case 0: size = r.byte(); break;
      case 1: size = r.word() % (kMaxBuffer + 1); break;
      case 2: size = 0xFFFFFFFFu; break;
      case 3: size = r.word(); break;
      default:
        // Around a pointer record's own size: short, odd and torn sizes.
        size = lay != nullptr ? r.word() % (lay->bytes + 9u) : r.byte() % 17u;
        break;
    }
    kvllite_if4_item_t& it = l.items[i];
    it.type = type;
    it.size = size;
    if ((shape & 0x30) == 0x30) continue;  // absent record: null pointer
    std::vector<uint8_t>& buf = l.buffers[i];
    const std::size_t held = size < kMaxBuffer ? (size == 0 ? 1 : size) : kMaxBuffer;
    if (lay != nullptr) {
      fill_record(r, *lay, &buf);
      if (buf.size() < held) buf.resize(held, 0);
    } else {
      buf.resize(held);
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
