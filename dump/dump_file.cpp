/*
 * Splits a byte range into back-to-back dumps by checking each header and stepping over its data,
 * and stops at the first one that does not fit.
 */
#include "dump/dump_file.h"

#include <cstring>

namespace {

constexpr uint64_t kHeader = 64u;
constexpr uint64_t kI32Max = 0x7FFFFFFFull;

}  // namespace

kvllite_dump_file_parse_t kvllite_dump_file_parse(const uint8_t* bytes, uint64_t n, kvllite_dump_file_part_t* parts,
                                                  uint32_t capacity) {
  kvllite_dump_file_parse_t r{};
  if (bytes == nullptr) return r;
  uint64_t off = 0;
  while (off < n) {
    const uint64_t left = n - off;
    if (left < kHeader) break;
    kvllite_dump_header_t h;
    std::memcpy(&h, bytes + off, sizeof(h));
    // Sizes in 64 bits: a dump is at most what an i32 descriptor can hold.
    const uint64_t size = uint64_t{h.dump_header_size} + h.data_size;
    if (h.dump_header_size < kHeader || size > kI32Max || size > left) break;
    if (!dump_ring_header_valid(&h, size)) break;
    if (r.dumps < capacity && parts != nullptr) parts[r.dumps] = {off, size};
    // Dumps beyond the capacity are stepped over uncounted, so tail_bytes still measures from the
    // last whole dump rather than from the last one stored.
    if (r.dumps < capacity) ++r.dumps;
    off += size;
  }
  if (off < n) {
    r.short_tail = true;
    r.tail_bytes = n - off;
  }
  return r;
}
