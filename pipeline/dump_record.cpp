/*
 * Writes, walks and restores a dump frame: a run of records, each a header of three 32-bit words
 * (size, type tag, index tag) followed by its payload. Writers take the current position and
 * return the next one, or null once a record does not fit, and null passes through later writes.
 * The walker steps over a frame with bounds checks and keeps the reason it stopped. The
 * table-driven walk matches each record to a row and copies its payload into live memory, where
 * pointer fields need special care.
 */
#include "pipeline/dump_record.h"

#include <cstring>

#include "platform/log.h"

namespace {

void put_header(uint8_t* dst, uint32_t size, uint32_t type_tag, uint32_t index_tag) {
  const huelite_dump_struct_header_t h{size, type_tag, index_tag};
  std::memcpy(dst, &h, sizeof(h));
}

// Copied bytewise because payload sizes need not be multiples of four, so a later header can sit
// at an unaligned address.
uint32_t read_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

}  // namespace

bool kvllite_dump_fits(const uint8_t* pos, const uint8_t* end, uint32_t size) {
  if (pos == nullptr || end == nullptr || end < pos) return false;
  const uint64_t room = static_cast<uint64_t>(end - pos);
  // The sum is made in 64 bits: with a 12-byte header, a size of 0xFFFFFFF8 would wrap to 4 in 32
  // bits and seem to fit.
  return room >= uint64_t{KVLLITE_DUMP_RECORD_HEADER_BYTES} + size;
}

kvllite_dump_tag_owner_t kvllite_dump_tag_owner(uint32_t type_tag) {
  for (const kvllite_dump_tag_range_t& r : KVLLITE_DUMP_TAG_RANGES) {
    // Both ends of a range are inclusive and the first matching range wins, so the table order
    // matters if ranges overlap.
    if (type_tag >= r.first && type_tag <= r.last) return r.owner;
  }
  return KVLLITE_TAG_OWNER_NONE;
}

uint8_t* huelite_set_dump_struct(uint8_t* dst, const uint8_t* end, const void* src, uint32_t size,
                                 uint32_t type_tag, uint32_t index_tag) {
  // A failed write returns null, and this test hands it on, so a chain of writes needs no check
  // between records and writes nothing after the first failure.
  if (dst == nullptr) return nullptr;
  if (!kvllite_dump_fits(dst, end, size)) {
    AEU_LOGS("record passes the slot end, frame stopped: data_size %u type_tag %u index_tag %u\n", size, type_tag,
             index_tag);
    return nullptr;
  }
  put_header(dst, size, type_tag, index_tag);
  uint8_t* payload = dst + KVLLITE_DUMP_RECORD_HEADER_BYTES;
  if (src != nullptr) {
    if (size != 0u) std::memcpy(payload, src, size);
  } else {
    // A reused slot must not show an older frame's bytes as this record's.
    if (size != 0u) std::memset(payload, 0, size);
    AEU_LOGS("src ptr null, not writing content\n");
  }
  AEU_LOGS("p_struct_header %p data_size %d type_tag %d index_tag %d\n", static_cast<void*>(dst),
           static_cast<int>(size), static_cast<int>(type_tag), static_cast<int>(index_tag));
  return payload + size;
}

// Reserves a record and writes only its header. The payload keeps whatever the slot held until the
// caller fills it.
uint8_t* huelite_set_dump_struct_wo_copy(uint8_t* dst, const uint8_t* end, uint32_t size, uint32_t type_tag,
                                         uint32_t index_tag) {
  if (dst == nullptr) return nullptr;
  if (!kvllite_dump_fits(dst, end, size)) {
    AEU_LOGS("record passes the slot end, frame stopped: data_size %u type_tag %u index_tag %u\n", size, type_tag,
             index_tag);
    return nullptr;
  }
  put_header(dst, size, type_tag, index_tag);
  AEU_LOGS("p_struct_header %p data_size %d type_tag %d index_tag %d\n", static_cast<void*>(dst),
           static_cast<int>(size), static_cast<int>(type_tag), static_cast<int>(index_tag));
  return dst + KVLLITE_DUMP_RECORD_HEADER_BYTES + size;
}

uint8_t* kvllite_dump_put_content(uint8_t* dst, const uint8_t* end, const void* src, int64_t n, uint32_t size,
                                  uint32_t type_tag, uint32_t index_tag) {
  uint8_t* next = huelite_set_dump_struct_wo_copy(dst, end, size, type_tag, index_tag);
  if (next == nullptr) return nullptr;
  uint8_t* payload = dst + KVLLITE_DUMP_RECORD_HEADER_BYTES;
  uint64_t copy = 0u;
  // Copies at most the record size and zeroes the rest: with size 16, n = 10 copies 10 bytes and
  // clears 6, while n = 20 copies 16. A null source or an n of zero or less gives an all-zero
  // payload.
  if (src != nullptr && n > 0) copy = static_cast<uint64_t>(n) < size ? static_cast<uint64_t>(n) : size;
  if (copy != 0u) std::memcpy(payload, src, static_cast<size_t>(copy));
  if (copy < size) std::memset(payload + copy, 0, static_cast<size_t>(size - copy));
  return next;
}

// An all-zero header has size 0, which stops the walker. Without it, a reused slot could let the
// walk run on into records of an older frame. With too little room for a header nothing is
// written.
void kvllite_dump_put_terminator(uint8_t* pos, const uint8_t* end) {
  if (pos == nullptr || end == nullptr || end < pos) return;
  if (static_cast<uint64_t>(end - pos) >= KVLLITE_DUMP_RECORD_HEADER_BYTES) {
    std::memset(pos, 0, KVLLITE_DUMP_RECORD_HEADER_BYTES);
  }
}

kvllite_dump_row_t kvllite_dump_row(uint32_t type_tag, void* dst, uint32_t capacity, int32_t index_sel) {
  kvllite_dump_row_t r{};
  r.type_tag = type_tag;
  r.index_sel = index_sel;
  r.dst = dst;
  r.capacity = capacity;
  return r;
}

kvllite_dump_row_t kvllite_dump_row_ptrs(uint32_t type_tag, void* dst, uint32_t capacity,
                                         const uint32_t* ptr_offsets, uint32_t ptr_count, int32_t index_sel) {
  kvllite_dump_row_t r = kvllite_dump_row(type_tag, dst, capacity, index_sel);
  // Clamped before the copy, since the row holds a fixed array; offsets past the limit are dropped
  // and get no pointer handling on restore.
  if (ptr_count > static_cast<uint32_t>(KVLLITE_DUMP_ROW_MAX_PTRS)) ptr_count = KVLLITE_DUMP_ROW_MAX_PTRS;
  r.ptr_count = ptr_count;
  for (uint32_t i = 0; i < ptr_count; ++i) r.ptr_offsets[i] = ptr_offsets[i];
  return r;
}

kvllite_dump_walker_t kvllite_dump_walker(const uint8_t* frame, uint64_t len, uint32_t struct_header_size) {
  kvllite_dump_walker_t w{frame, len, struct_header_size, 0u, KVLLITE_WALK_RUNNING};
  // A header shorter than the three words cannot be read as one.
  if (frame == nullptr || struct_header_size < KVLLITE_DUMP_RECORD_HEADER_BYTES) w.end = KVLLITE_WALK_END_BAD_HEADER;
  return w;
}

bool kvllite_dump_walker_next(kvllite_dump_walker_t* w, kvllite_dump_record_view_t* rec) {
  if (w == nullptr || rec == nullptr || w->end != KVLLITE_WALK_RUNNING) return false;
  // The offset never passes the length, so the subtractions below cannot wrap. Example with
  // 12-byte headers and two 8-byte payloads: the offset goes 0, 20, 40. A length of 40 ends exact;
  // 44 leaves 4 bytes and ends as slack.
  if (w->off == w->len) {
    w->end = KVLLITE_WALK_END_EXACT;
    return false;
  }
  // Offsets and sizes in 64 bits: a size word near 2^32 must not wrap.
  if (w->len - w->off < w->hsize) {
    w->end = KVLLITE_WALK_END_SLACK;
    return false;
  }
  const uint8_t* h = w->frame + w->off;
  const uint32_t data_size = read_u32(h);
  // A zero size word ends the walk whatever the tags are, so a record written with size 0 also
  // hides the records behind it.
  if (data_size == 0u) {
    w->end = KVLLITE_WALK_END_ZERO;
    return false;
  }
  // The payload must lie wholly inside the frame. At offset 20 of a 40-byte frame with a 12-byte
  // header 8 bytes are left, so a size of 9 ends the walk as cut.
  if (uint64_t{data_size} > w->len - w->off - w->hsize) {
    w->end = KVLLITE_WALK_END_CUT;
    return false;
  }
  *rec = {h, h + w->hsize, w->off, data_size, read_u32(h + 4), read_u32(h + 8)};
  // Steps by the header size given for the frame, which may be larger than the three words read
  // here.
  w->off += w->hsize + data_size;
  return true;
}

bool kvllite_dump_walk_clean(const kvllite_dump_walker_t* w) {
  if (w == nullptr) return false;
  switch (w->end) {
    case KVLLITE_WALK_END_EXACT:
    case KVLLITE_WALK_END_SLACK:
      return true;
    case KVLLITE_WALK_END_ZERO: {
      // Reading the tags is within bounds: the walker reports a zero size only after a full header
      // was found at this offset. Zero tags mark a real terminator; other tags mean the walk
      // stopped at a record of size 0.
      const uint8_t* h = w->frame + w->off;
      return read_u32(h + 4) == 0u && read_u32(h + 8) == 0u;
    }
    default:
      return false;
  }
}

void kvllite_dump_restore(void* dst_v, uint32_t capacity, const uint8_t* payload, uint32_t data_size,
                          const uint32_t* ptr_offsets, uint32_t ptr_count) {
  if (dst_v == nullptr || payload == nullptr || capacity == 0u) return;
  // Taken as signed, so a size word of 2^31 or more turns negative and the record is ignored.
  const int64_t signed_size = static_cast<int32_t>(data_size);
  if (signed_size <= 0) return;
  const uint32_t n = static_cast<uint64_t>(signed_size) < capacity ? static_cast<uint32_t>(signed_size) : capacity;
  uint8_t* dst = static_cast<uint8_t*>(dst_v);
  const uint32_t ptrs = ptr_offsets == nullptr                                     ? 0u
                        : ptr_count <= static_cast<uint32_t>(KVLLITE_DUMP_ROW_MAX_PTRS) ? ptr_count
                                                                                   : static_cast<uint32_t>(KVLLITE_DUMP_ROW_MAX_PTRS);
  // The live pointers are saved before the copy, because the payload holds addresses from the time
  // of the dump that mean nothing now. Offsets whose field would pass the capacity are skipped.
  void* live[KVLLITE_DUMP_ROW_MAX_PTRS] = {};
  for (uint32_t i = 0; i < ptrs; ++i) {
    const uint32_t off = ptr_offsets[i];
    if (uint64_t{off} + sizeof(void*) <= capacity) std::memcpy(&live[i], dst + off, sizeof(void*));
  }
  std::memcpy(dst, payload, n);
  for (uint32_t i = 0; i < ptrs; ++i) {
    const uint32_t off = ptr_offsets[i];
    if (uint64_t{off} + sizeof(void*) > capacity) continue;
    if (off >= n) continue;  // not covered by the record: kept as it was
    // A record that ends inside the field holds no whole pointer: the live one stays.
    void* dumped = live[i];
    if (uint64_t{off} + sizeof(void*) <= n) std::memcpy(&dumped, payload + off, sizeof(void*));
    // The record decides only whether the pointer is null; a non-null one gets the live address
    // back. Example with 8-byte pointers, 20 bytes copied and capacity 32: a field at 8 follows
    // this rule, one at 16 is cut and gets its live value back, and one at 24 is untouched.
    void* value = dumped == nullptr ? nullptr : live[i];
    std::memcpy(dst + off, &value, sizeof(void*));
  }
}

namespace {

const kvllite_dump_row_t* find_row(const kvllite_dump_row_t* rows, size_t count, uint32_t type_tag,
                                   uint32_t index_tag) {
  for (size_t i = 0; i < count; ++i) {
    const kvllite_dump_row_t& r = rows[i];
    if (r.type_tag != type_tag) continue;
    // The first row that fits wins, so a row for any index must come after narrower rows of the
    // same tag. The selector is no exact match: 0 takes index 0, and another non-zero selector
    // takes every non-zero index.
    if (r.index_sel == KVLLITE_DUMP_ANY_INDEX) return &r;
    if (r.index_sel == 0 && index_tag == 0u) return &r;
    if (r.index_sel != 0 && index_tag != 0u) return &r;
  }
  return nullptr;
}

}  // namespace

uint32_t kvllite_dump_walk(const kvllite_dump_reader_t* reader, const uint8_t* frame,
                           const kvllite_dump_header_t* header, uint32_t frame_len, const kvllite_dump_row_t* rows,
                           size_t row_count) {
  if (reader == nullptr || frame == nullptr || header == nullptr || frame_len == 0u) return 0u;
  const char* name = reader->name != nullptr ? reader->name : "dump_reader";
  const bool older = reader->index != KVLLITE_DUMP_ANY_INDEX;
  const char* line_fmt_suffix = older ? "\n" : "";
  uint32_t restored = 0u;
  kvllite_dump_walker_t w = kvllite_dump_walker(frame, frame_len, header->struct_header_size);
  kvllite_dump_record_view_t rec;
  while (kvllite_dump_walker_next(&w, &rec)) {
    if (kvllite_log_gate_open()) {
      if (reader->unsigned_line) {
        KVL_PRINT_SLOT0("[%s][%d] p_struct_header %p data_size %u type_tag %d index_tag %u\n%s", name, __LINE__,
                        static_cast<const void*>(rec.at), rec.data_size, static_cast<int>(rec.type_tag),
                        rec.index_tag, line_fmt_suffix);
      } else {
        KVL_PRINT_SLOT0("[%s][%d] p_struct_header %p data_size %d type_tag %d index_tag %d\n%s", name, __LINE__,
                        static_cast<const void*>(rec.at), static_cast<int>(rec.data_size),
                        static_cast<int>(rec.type_tag), static_cast<int>(rec.index_tag), line_fmt_suffix);
      }
    }
    // A reader with a set index takes only records with exactly that index tag. Others are still
    // logged above, but are neither restored nor reported as unknown.
    const bool skip_index = older && rec.index_tag != static_cast<uint32_t>(reader->index);
    if (skip_index) continue;
    const kvllite_dump_row_t* row = find_row(rows, row_count, rec.type_tag, rec.index_tag);
    if (row != nullptr) {
      kvllite_dump_restore(row->dst, row->capacity, rec.payload, rec.data_size, row->ptr_offsets, row->ptr_count);
      // Counts records that found a row, even if the restore copied nothing, as with a null
      // destination. Such a row keeps a known tag from being logged as unrecognized.
      ++restored;
    } else if (!reader->quiet_unknown && kvllite_log_gate_open()) {
      KVL_PRINT_SLOT0("[%s][%d] type_tag unrecognized by %s\n%s", name, __LINE__,
                      reader->kind == KVLLITE_READER_CONTROLLER ? "controller" : "worker",
                      reader->blank_after_unknown ? "\n" : line_fmt_suffix);
    }
  }
  return restored;
}
