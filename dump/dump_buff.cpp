/*
 * Sizes, allocates and runs a ring of dump frames held in one heap block that starts with a
 * header. The check functions work out the slot sizes from tag and dump level, add them up, and
 * replace the block when its byte size has to change; the alloc functions then write a fresh
 * header. From there on the ring functions need nothing but that header: it gives the slot layout,
 * the write position and the number of live frames. There is no locking, so callers must not work
 * on the same descriptor or ring at once. The older family shares the header but gives all slots
 * one size.
 */
#include "dump/dump_buff.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/cmn.h"
#include "pipeline/pass_controllers.h"
#include "pipeline/v3_controller.h"
#include "platform/log.h"

namespace {

constexpr uint32_t kStructHeaderSize = 12u;
constexpr uint64_t kI32Max = 0x7FFFFFFFull;
constexpr uint32_t kLevelRows = 7u;  // levels 0..5, then "6 and above"

// API-input part of a main frame in bytes, by dump level row and tag group
// (traw, AICE, AITM, KVL). The AITM column keeps room for its largest frame.
constexpr uint32_t kApiInputBytes[kLevelRows][4] = {
    {2484u, 188u, 11840u, 21900u},        // 0
    {17916u, 15620u, 32772u, 42832u},     // 1
    {18460u, 48180u, 729236u, 1594888u},  // 2
    {2484u, 0u, 0u, 1496u},               // 3
    {2484u, 188u, 15288u, 26656u},        // 4
    {2484u, 188u, 15288u, 26656u},        // 5
    {2484u, 0u, 0u, 0u},                  // 6 and above
};

// Older-family API-input part by level (0, 1, 2; nothing above) and handle tag.
constexpr uint32_t kIf3ApiInputBytes[3][2] = {
    {8608u, 8416u},
    {44816u, 41196u},
    {771152u, 42596u},
};

// Number of coming allocations that are made to fail; 0 leaves allocation as normal. Both families
// draw on the same count.
std::atomic<uint32_t> g_fail_allocs{0u};

// Takes one from the failure count, if there is any, before it touches the heap. The zeroed memory
// matters because the alloc functions fill in the header alone and leave the slots as they come.
void* dump_alloc(size_t size) {
  uint32_t n = g_fail_allocs.load(std::memory_order_relaxed);
  while (n > 0u) {
    // The exchange succeeds for one thread per count, so two threads cannot use up the same
    // failure. When it does not succeed, n is reloaded and the loop tests it again, which keeps
    // the count from dropping below 0.
    if (g_fail_allocs.compare_exchange_weak(n, n - 1u, std::memory_order_relaxed)) return nullptr;
  }
  return std::calloc(1, size);
}

// Keeps the row inside the table for any level: 5 stays 5, while 6 and 9 both give row 6.
uint32_t level_row(uint32_t level) { return level < kLevelRows - 1u ? level : kLevelRows - 1u; }

// Controller part of a frame, from the dump-size operation of the
// controller that owns the tag.
uint32_t controller_dump_size(uint32_t controller_tag, uint32_t dump_level, bool dc) {
  // Expects a tag already checked against 1..KVLLITE_CTRL_TAG_MAX, because the last return takes
  // whatever the tests before it did not match. The single-tag tests for AITM0 and KVL0 must
  // therefore stay ahead of it.
  const uint32_t d = dc ? 1u : 0u;
  if (controller_tag == KVLLITE_CTRL_TAG_TRAW0) return kvllite_if4_alg4_traw0_controller_get_dump_size(dump_level, d);
  if (controller_tag == KVLLITE_CTRL_TAG_TRAW1) return kvllite_if4_alg4_traw1_controller_get_dump_size(dump_level, d);
  if (controller_tag >= 3u && controller_tag <= 9u)
    return kvllite_if4_alg4_dip2_controller_get_dump_size(dump_level, d);
  if (controller_tag == KVLLITE_CTRL_TAG_AITM0) return kvllite_if4_alg4_dip1_controller_get_dump_size(dump_level, d);
  if (controller_tag == KVLLITE_CTRL_TAG_KVL0) return kvllite_if4_alg4_dip0_controller_get_dump_size(dump_level, d);
  // 11..16 and 18..23: the dip3 controller, which serves 11 and 18.
  return kvllite_if4_alg4_dip3_controller_get_dump_size(dump_level, static_cast<int32_t>(controller_tag), d);
}

// Period and keyframe slot size the layout uses; a header shorter than 64
// bytes carries no keyframe words.
void layout_of(const kvllite_dump_header_t* h, uint64_t* period, uint64_t* key_unit) {
  // With period 1 slot_offset counts each slot as a keyframe slot and multiplies by the keyframe
  // size alone. The fallback must therefore hand out the plain unit size there, or the slots would
  // be spaced by a word this header does not have.
  if (h->dump_header_size < static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES) || h->keyframe_period == 0u) {
    *period = 1u;
    *key_unit = h->unit_size;
    if (h->dump_header_size >= static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES) && h->keyframe_period == 0u) {
      *key_unit = h->unit_size;
    }
    return;
  }
  *period = h->keyframe_period;
  *key_unit = h->keyframe_unit_size;
}

// Start of physical slot i in bytes from the header. With a 64-byte header, period 4, plain slots
// of 100 and keyframe slots of 1000 bytes, slot 5 has n = (5 + 3) / 4 = 2 keyframe slots before it
// and starts at 64 + 3 x 100 + 2 x 1000 = 2364. The sums run in 64 bits, so large slots do not
// wrap.
uint64_t slot_offset(const kvllite_dump_header_t* h, uint64_t i) {
  uint64_t p = 1u, k = 0u;
  layout_of(h, &p, &k);
  const uint64_t n = (i + p - 1u) / p;  // keyframe slots before slot i
  return uint64_t{h->dump_header_size} + (i - n) * h->unit_size + n * k;
}

// Physical slots 0, p, 2p and so on are the keyframe slots, the same rule that slot_offset counts
// by.
uint64_t slot_size(const kvllite_dump_header_t* h, uint64_t i) {
  uint64_t p = 1u, k = 0u;
  layout_of(h, &p, &k);
  return i % p == 0u ? k : h->unit_size;
}

// Turns an age, 0 being the oldest live frame, into a physical slot. Adding the capacity first
// keeps the unsigned subtraction from going below 0. With capacity 8, tail 2 and count 5 the
// oldest is slot (8 + 2 - 5) % 8 = 5, and k = 4 gives slot 1, just behind the tail. The capacity
// must not be 0, so callers validate the header first.
uint32_t oldest_plus(const kvllite_dump_header_t* h, uint32_t k) {
  const uint64_t cap = h->capacity;
  return static_cast<uint32_t>(((cap + h->tail_idx - h->count) % cap + k) % cap);
}

}  // namespace

// Sets the count rather than adding to it, so 0 cancels failures that are still pending.
void kvllite_dump_fail_next_allocs(uint32_t n) { g_fail_allocs.store(n, std::memory_order_relaxed); }

// The result doubles as the column index of kApiInputBytes, so the group values and the table's
// columns must keep the same order.
kvllite_dump_group_t kvllite_dump_group_of(uint32_t controller_tag) {
  if (controller_tag >= 1u && controller_tag <= 2u) return KVLLITE_DUMP_GROUP_TRAW;
  if (controller_tag >= 3u && controller_tag <= 9u) return KVLLITE_DUMP_GROUP_AICE;
  if (controller_tag >= 10u && controller_tag <= 16u) return KVLLITE_DUMP_GROUP_AITM;
  if (controller_tag >= 17u && controller_tag <= 23u) return KVLLITE_DUMP_GROUP_KVL;
  return KVLLITE_DUMP_GROUP_NONE;
}

uint32_t kvllite_if4_api_input_dump_size(uint32_t controller_tag, uint32_t dump_level) {
  const kvllite_dump_group_t g = kvllite_dump_group_of(controller_tag);
  // The no-group value is not a table column and has to be turned away before the lookup.
  if (g == KVLLITE_DUMP_GROUP_NONE) return 0u;
  return kApiInputBytes[level_row(dump_level)][g];
}

// Bytes of one frame part. The DC part is the controller's data alone, while the main part adds
// the API input. An unknown tag gives 0.
uint32_t kvllite_if4_handle_get_dump_size(uint32_t controller_tag, uint32_t dump_level, bool dc) {
  if (controller_tag < 1u || controller_tag > KVLLITE_CTRL_TAG_MAX) {
    KVL_LOGS("Warning: unrecognized controller tag %d\n\n", static_cast<int>(controller_tag));
    if (!dc) KVL_LOGS("Warning: unrecognized controller tag %d\n\n", static_cast<int>(controller_tag));
    return 0u;
  }
  if (dc) return controller_dump_size(controller_tag, dump_level, true);
  const uint64_t total = uint64_t{kvllite_if4_api_input_dump_size(controller_tag, dump_level)} +
                         controller_dump_size(controller_tag, dump_level, false);
  // A sum past 32 bits is held at the maximum. The check function then finds the buffer too large
  // and allocates none, where a wrapped sum could pass as a small frame.
  return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

// Clearing both fields makes a second call harmless and lets the descriptor be allocated again,
// since the alloc function refuses one that still has a buffer. buf must come from the C heap
// because it goes to free.
void kvllite_if4_delete_dump_buff(kvllite_dump_buff_t* desc) {
  if (desc == nullptr) return;
  if (desc->buf != nullptr) {
    KVL_LOGS("Freeing memory of dump buff: %d\n\n", desc->size);
    std::free(desc->buf);
  }
  desc->buf = nullptr;
  desc->size = 0;
}

// Takes a descriptor without a buffer and reports nothing back: the caller sees a failure by buf
// staying null. Capacity and slot sizes go into the header as given, so they must already agree
// with size.
void kvllite_if4_alloc_dump_buff(kvllite_dump_buff_t* desc, uint32_t size, uint32_t dump_level, uint32_t keyframe_level,
                                 uint32_t controller_tag, uint32_t capacity, uint32_t keyframe_period,
                                 uint32_t unit_size, uint32_t keyframe_unit_size) {
  if (desc == nullptr || desc->buf != nullptr) {
    KVL_LOGS("Warning: dump_buff pointer unexpected, not allocating memory %p\n\n", static_cast<void*>(desc));
    return;
  }
  KVL_LOGS("Allocating memory for dump data: %u\n\n", size);
  // The descriptor's size is an i32 and the header holds whole slots.
  if (size < static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES) || size > kI32Max) {
    KVL_LOGS("Warning: dump_buff pointer unexpected, not allocating memory %p\n\n", static_cast<void*>(desc));
    return;
  }
  auto* buf = static_cast<uint8_t*>(dump_alloc(size));
  if (buf == nullptr) {
    KVL_LOGS("Warning: dump_buff pointer unexpected, not allocating memory %p\n\n", static_cast<void*>(desc));
    desc->size = 0;
    return;
  }
  desc->buf = buf;
  desc->size = static_cast<int32_t>(size);
  kvllite_dump_header_t h{};
  h.dump_header_size = static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES);
  // Counts all bytes after the header, including any that a minimum size added behind the last
  // slot.
  h.data_size = size - static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES);
  h.cb_ver = KVLLITE_REVISION;
  h.isp_gen = KVLLITE_DUMP_ISP_GEN_IF4;
  h.dump_level = dump_level;
  h.algo_type = 0u;
  h.handle_ver = KVLLITE_DUMP_HANDLE_VER_IF4;
  h.controller_ver = controller_tag;
  h.capacity = capacity;
  h.unit_size = unit_size;
  h.struct_header_size = kStructHeaderSize;
  // Count and tail 0 mean an empty ring. The first frame then goes to slot 0, which is a keyframe
  // slot.
  h.count = 0u;
  h.tail_idx = 0u;
  h.keyframe_period = keyframe_period;
  h.keyframe_level = keyframe_level;
  h.keyframe_unit_size = keyframe_unit_size;
  std::memcpy(buf, &h, sizeof(h));
  KVL_LOGS("address %p, size %d\n\n", static_cast<void*>(buf), desc->size);
  KVL_LOGS(
      "dump_header_size %d, data_size %d, cb_ver %d, isp_gen %d, dump_level %d, algo_type %d, handle_ver %d, "
      "controller_ver %d, capacity %d, unit_size %d, struct_header_size %d, count %d, tail_idx %d, "
      "keyframe_period %d, keyframe_level %d, keyframe_unit_size %d\n\n",
      static_cast<int>(h.dump_header_size), static_cast<int>(h.data_size), static_cast<int>(h.cb_ver),
      static_cast<int>(h.isp_gen), static_cast<int>(h.dump_level), static_cast<int>(h.algo_type),
      static_cast<int>(h.handle_ver), static_cast<int>(h.controller_ver), static_cast<int>(h.capacity),
      static_cast<int>(h.unit_size), static_cast<int>(h.struct_header_size), static_cast<int>(h.count),
      static_cast<int>(h.tail_idx), static_cast<int>(h.keyframe_period), static_cast<int>(h.keyframe_level),
      static_cast<int>(h.keyframe_unit_size));
}

// Makes the descriptor's buffer fit the wanted ring. The result is -1 for a null descriptor and 0
// otherwise, even when no buffer could be had, so callers must look at desc->buf.
int32_t kvllite_if4_check_dump_buff(kvllite_dump_buff_t* desc, uint32_t controller_tag, uint32_t dump_level,
                                    uint32_t capacity, uint32_t keyframe_period, uint32_t keyframe_level,
                                    int32_t min_size, uint32_t mode) {
  if (desc == nullptr) {
    KVL_LOGS("invalid input dump_buff: %p\n\n", static_cast<void*>(desc));
    return -1;
  }
  const uint32_t period = keyframe_period == 0u ? 1u : keyframe_period;
  // With period 1 all slots are laid out as keyframe slots, so the keyframe level has to be the
  // dump level for frames to get the size asked for.
  const uint32_t key_level = period == 1u ? dump_level : keyframe_level;
  uint64_t cap = capacity;
  if (cap % period != 0u) {
    // Rounds up to whole keyframe groups: capacity 10 with period 4 becomes 10 - 2 + 4 = 12. In 64
    // bits the step cannot wrap, and capacity 0 stays 0.
    cap = cap - cap % period + period;
    KVL_LOGS("capacity mod keyframe_period != 0, capacity increased to %d\n", static_cast<int>(cap));
  }
  const uint64_t nk = cap / period;
  const uint64_t main_l = kvllite_if4_handle_get_dump_size(controller_tag, dump_level, false);
  const uint64_t dc_l = kvllite_if4_handle_get_dump_size(controller_tag, dump_level, true);
  const uint64_t main_k = kvllite_if4_handle_get_dump_size(controller_tag, key_level, false);
  const uint64_t dc_k = kvllite_if4_handle_get_dump_size(controller_tag, key_level, true);
  uint64_t unit = 0u, key_unit = 0u;
  // Mode 1 gives slots for the DC part alone, mode 2 for the main part alone, and any other value
  // room for both.
  if (mode == 1u) {
    unit = dc_l;
    key_unit = dc_k;
  } else if (mode == 2u) {
    unit = main_l;
    key_unit = main_k;
  } else {
    unit = main_l + dc_l;
    key_unit = main_k + dc_k;
  }
  // With 12 slots, period 4, plain slots of 100 and keyframe slots of 1000 bytes this is 64 + 3 x
  // 1000 + 9 x 100 = 3964. The product may wrap only for a capacity or slot size past 32 bits, and
  // those are refused below whatever the sum says.
  const uint64_t total = 64u + nk * key_unit + (cap - nk) * unit;
  uint64_t size = total;
  // A minimum can enlarge the buffer but not shrink it, and 0 or less is ignored. The slot sizes
  // do not change; the extra bytes lie behind the last slot.
  if (min_size > 0 && static_cast<uint64_t>(min_size) > size) size = static_cast<uint64_t>(min_size);
  // Capacity 0 holds no frame; a size past the i32 descriptor is no buffer.
  if (cap == 0u || cap > 0xFFFFFFFFull || size > kI32Max || unit > 0xFFFFFFFFull || key_unit > 0xFFFFFFFFull) size = 0u;
  // The existing buffer is released as well, so no ring with the former layout stays in use.
  if (size == 0u) {
    kvllite_if4_delete_dump_buff(desc);
    KVL_LOGS(
        "Error: size of dump buff is 0, no memory allocated, maybe overflowed, capacity:%d, unit_size:%u, "
        "keyframe_unit_size:%u\n",
        static_cast<int>(cap), static_cast<unsigned>(unit), static_cast<unsigned>(key_unit));
    return 0;
  }
  // An equal byte size leaves the block alone, with its header, write position and frames, so
  // repeating a call with the same settings loses nothing.
  if (desc->buf != nullptr && static_cast<uint64_t>(desc->size) == size) {
    KVL_LOGS("dump_buff memory unchanged\n\n");
    return 0;
  }
  // Must come before the allocation, which refuses a descriptor that still has a buffer. Frames in
  // the former block are gone from here on.
  kvllite_if4_delete_dump_buff(desc);
  kvllite_if4_alloc_dump_buff(desc, static_cast<uint32_t>(size), dump_level, key_level, controller_tag,
                              static_cast<uint32_t>(cap), period, static_cast<uint32_t>(unit),
                              static_cast<uint32_t>(key_unit));
  return 0;
}

// ---- ring operations -------------------------------------------------------------

bool dump_ring_header_valid(const kvllite_dump_header_t* h, uint64_t buffer_size) {
  if (h == nullptr) return false;
  // The index arithmetic depends on these bounds: oldest_plus takes remainders by the capacity and
  // subtracts the count from capacity plus tail, and the tail is used directly as a slot number.
  if (h->capacity == 0u || h->tail_idx >= h->capacity || h->count > h->capacity) return false;
  if (h->dump_header_size < sizeof(uint32_t) * 10u) return false;  // must at least reach unit_size
  if (h->dump_header_size >= static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES) && h->keyframe_period != 0u &&
      h->capacity % h->keyframe_period != 0u) {
    // The keyframe groups must tile the ring; the check always makes them.
    return false;
  }
  // The last slot must end inside the buffer.
  const uint64_t last = uint64_t{h->capacity} - 1u;
  // Offsets grow with the slot number, so when the last slot fits, the ones before it do too.
  const uint64_t end = slot_offset(h, last) + slot_size(h, last);
  return end <= buffer_size;
}

// i is a position in the buffer, not an age as in dump_ring_slot_size. The caller validates the
// header and keeps i below the capacity.
uint32_t dump_ring_phys_slot_size(const kvllite_dump_header_t* h, uint32_t i) {
  return static_cast<uint32_t>(slot_size(h, i));
}

uint64_t dump_ring_phys_slot_offset(const kvllite_dump_header_t* h, uint32_t i) { return slot_offset(h, i); }

// Hands out the slot at the tail and counts it as live at once, before it holds the new frame, so
// the caller has to fill it. A reused slot still has its former bytes.
uint8_t* dump_ring_next_slot(kvllite_dump_header_t* h, uint64_t buffer_size) {
  if (!dump_ring_header_valid(h, buffer_size)) {
    KVL_LOGS("invalid dump buffer header, no slot taken\n");
    return nullptr;
  }
  uint64_t p = 1u, k = 0u;
  layout_of(h, &p, &k);
  const uint32_t i = h->tail_idx;
  uint8_t* slot = reinterpret_cast<uint8_t*>(h) + slot_offset(h, i);
  // With capacity 8 and period 4 a full ring has its tail at 0 or 4, the start of a group. A frame
  // written to slot 0 then leaves 8 + 1 - 4 = 5 live: slots 4 to 7 and the new one. Keeping slots
  // 1 to 3 would leave frames whose keyframe has been overwritten.
  if (h->count < h->capacity) {
    h->count += 1u;
  } else {
    // A full ring drops the whole keyframe group its new frame opens.
    h->count = static_cast<uint32_t>(uint64_t{h->count} + 1u - p);
  }
  h->tail_idx = (i + 1u) % h->capacity;
  return slot;
}

// k counts from the oldest frame. An invalid header or a k past the live frames gives 0, under the
// same test that makes dump_ring_slot_addr return null.
uint32_t dump_ring_slot_size(const kvllite_dump_header_t* h, uint64_t buffer_size, uint32_t k) {
  if (!dump_ring_header_valid(h, buffer_size) || k >= h->count) return 0u;
  return static_cast<uint32_t>(slot_size(h, oldest_plus(h, k)));
}

// The address points into the ring itself, so it holds until that slot is reused or the buffer is
// freed.
uint8_t* dump_ring_slot_addr(kvllite_dump_header_t* h, uint64_t buffer_size, uint32_t k) {
  if (!dump_ring_header_valid(h, buffer_size) || k >= h->count) return nullptr;
  return reinterpret_cast<uint8_t*>(h) + slot_offset(h, oldest_plus(h, k));
}

// Trims the header to the keyframe groups in use, while the memory and the descriptor's size stay
// as they are. An empty ring ends with capacity 0, which the header check turns down from then on.
void dump_ring_finalize(kvllite_dump_header_t* h, uint64_t buffer_size) {
  if (!dump_ring_header_valid(h, buffer_size)) return;
  // Equal values mean that the oldest frame is in slot 0 and the live ones fill the slots from
  // there without a gap, so cutting off the end loses none of them.
  if (h->count != h->tail_idx) return;  // wrapped: left as it is
  const uint64_t p = h->keyframe_period == 0u ? 1u : h->keyframe_period;
  const uint64_t r = h->count % p;
  uint64_t cap = h->capacity;
  if (r != 0u) {
    // A started group is kept whole: 5 frames with period 4 give 5 - 1 + 4 = 8, so the capacity
    // stays a multiple of the period.
    const uint64_t want = uint64_t{h->count} - r + p;
    cap = cap < want ? cap : want;
  } else {
    cap = h->count;
    // The tail equals the new capacity here and has to wrap to 0, because a valid header keeps it
    // below the capacity.
    h->tail_idx = 0u;
  }
  h->capacity = static_cast<uint32_t>(cap);
  // Counts keyframe slots as slot_offset does. Capacity 8, period 4 and slots of 100 and 1000
  // bytes give 2 x 1000 + 6 x 100 = 2600, without any bytes a minimum size had added.
  const uint64_t nk = (cap + p - 1u) / p;
  const uint64_t ds = nk * h->keyframe_unit_size + (cap - nk) * h->unit_size;
  h->data_size = ds > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(ds);
}

// ---- older family ----------------------------------------------------------------

uint32_t kvllite_if3_handle_get_dump_size(kvllite_cmn_t* cmn, uint32_t handle_tag, uint32_t dump_level) {
  // The tag serves as a column index of the size table below, so other values must be turned away
  // first. cmn is needed for logging alone, and null just silences the message.
  if (handle_tag != KVLLITE_IF3_HANDLE_TAG_KVL && handle_tag != KVLLITE_IF3_HANDLE_TAG_TCY) {
    if (cmn != nullptr) KVL_LOGC(cmn, "Warning: unrecognized handle tag %d\n\n", static_cast<int>(handle_tag));
    return 0u;
  }
  // The table ends at level 2; higher levels carry the controller copies without an API-input
  // part.
  const uint64_t api = dump_level <= 2u ? kIf3ApiInputBytes[dump_level][handle_tag] : 0u;
  const uint64_t ctrl = handle_tag == KVLLITE_IF3_HANDLE_TAG_KVL ? kvllite_controller_v3_get_dump_size(dump_level)
                                                                 : kvllite_controller_v3_tcy_get_dump_size(dump_level);
  // A frame holds both controller copies (index tags 0 and 1).
  const uint64_t total = api + 2u * ctrl;
  return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

void kvllite_if3_delete_dump_buff(kvllite_cmn_t* cmn, kvllite_dump_buff_t* desc) {
  if (desc == nullptr) return;
  if (desc->buf != nullptr) {
    if (cmn != nullptr) KVL_LOGC(cmn, "Freeing memory of dump buff: %d\n\n", desc->size);
    std::free(desc->buf);
  }
  desc->buf = nullptr;
  desc->size = 0;
}

void kvllite_if3_alloc_dump_buff(kvllite_cmn_t* cmn, kvllite_dump_buff_t* desc, uint32_t size, uint32_t dump_level,
                                 uint32_t handle_tag, uint32_t capacity) {
  // Capacity 0 is refused here because the slot size is found by dividing by it.
  if (desc == nullptr || desc->buf != nullptr || capacity == 0u ||
      size < static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES) || size > kI32Max) {
    if (cmn != nullptr) {
      KVL_LOGC(cmn, "Warning: dump_buff pointer unexpected, not allocating memory %p\n\n", static_cast<void*>(desc));
    }
    return;
  }
  if (cmn != nullptr) KVL_LOGC(cmn, "Allocating memory for dump data: %u\n\n", size);
  auto* buf = static_cast<uint8_t*>(dump_alloc(size));
  if (buf == nullptr) {
    if (cmn != nullptr) KVL_LOGC(cmn, "Warning: dump_buff malloc failed\n\n");
    desc->size = 0;
    desc->buf = nullptr;
    return;
  }
  desc->buf = buf;
  desc->size = static_cast<int32_t>(size);
  // Slots share out the whole block, so a minimum size widens them, unlike in the newer family:
  // 864 bytes for 4 frames give (864 - 64) / 4 = 200 each, even if a frame needs 100. A remainder
  // stays unused at the end.
  const uint32_t unit = (size - static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES)) / capacity;
  kvllite_dump_header_t h{};
  h.dump_header_size = static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES);
  h.data_size = size - static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES);
  h.cb_ver = KVLLITE_REVISION;
  h.isp_gen = KVLLITE_DUMP_ISP_GEN_IF3;
  h.dump_level = dump_level;
  h.algo_type = 0u;
  h.handle_ver = handle_tag;
  h.controller_ver = 0u;
  h.capacity = capacity;
  h.unit_size = unit;
  h.struct_header_size = kStructHeaderSize;
  // Period 1 with both slot sizes equal lets the ring functions treat the buffer as evenly spaced
  // slots.
  h.keyframe_period = 1u;
  h.keyframe_level = dump_level;
  h.keyframe_unit_size = unit;
  std::memcpy(buf, &h, sizeof(h));
  if (cmn != nullptr) {
    KVL_LOGC(cmn, "address %p, size %d\n\n", static_cast<void*>(buf), desc->size);
    KVL_LOGC(cmn,
             "dump_header_size %d, data_size %d, cb_ver %d, isp_gen %d, dump_level %d, algo_type %d, handle_ver %d, "
             "controller_ver %d, capacity %d, unit_size %d, struct_header_size %d, count %d, tail_idx %d, "
             "keyframe_period %d, keyframe_level %d, keyframe_unit_size %d\n\n",
             static_cast<int>(h.dump_header_size), static_cast<int>(h.data_size), static_cast<int>(h.cb_ver),
             static_cast<int>(h.isp_gen), static_cast<int>(h.dump_level), static_cast<int>(h.algo_type),
             static_cast<int>(h.handle_ver), static_cast<int>(h.controller_ver), static_cast<int>(h.capacity),
             static_cast<int>(h.unit_size), static_cast<int>(h.struct_header_size), static_cast<int>(h.count),
             static_cast<int>(h.tail_idx), static_cast<int>(h.keyframe_period), static_cast<int>(h.keyframe_level),
             static_cast<int>(h.keyframe_unit_size));
  }
}

// Follows the newer family's check without keyframes and with the same results: -1 for a null
// descriptor, otherwise 0 even if there is no buffer afterwards.
int32_t kvllite_if3_check_dump_buff(kvllite_cmn_t* cmn, kvllite_dump_buff_t* desc, uint32_t handle_tag,
                                    uint32_t dump_level, uint32_t capacity, int32_t min_size) {
  if (desc == nullptr) {
    if (cmn != nullptr) KVL_LOGC(cmn, "invalid input dump_buff: %p\n\n", static_cast<void*>(desc));
    return -1;
  }
  const uint64_t frame = kvllite_if3_handle_get_dump_size(cmn, handle_tag, dump_level);
  uint64_t size = 64u + frame * capacity;
  if (min_size > 0 && static_cast<uint64_t>(min_size) > size) size = static_cast<uint64_t>(min_size);
  // Zero stands for no buffer, and the branch below then frees the one in place. Both factors of
  // the product are at most 32 bits wide, so the 64-bit size has not wrapped before this test.
  if (capacity == 0u || size > kI32Max) size = 0u;
  if (size == 0u) {
    kvllite_if3_delete_dump_buff(cmn, desc);
    if (cmn != nullptr) KVL_LOGC(cmn, "Warning: size of dump buff is 0, no memory allocated\n\n");
    return 0;
  }
  if (desc->buf != nullptr && static_cast<uint64_t>(desc->size) == size) {
    if (cmn != nullptr) KVL_LOGC(cmn, "dump_buff memory unchanged\n\n");
    return 0;
  }
  kvllite_if3_delete_dump_buff(cmn, desc);
  kvllite_if3_alloc_dump_buff(cmn, desc, static_cast<uint32_t>(size), dump_level, handle_tag, capacity);
  return 0;
}
