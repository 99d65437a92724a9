// Fuzz target of the one frame walker: any bytes as a frame, with the record
// header size and the older family's index taken from the input, must be
// walked without a read outside the frame or a write outside the rows'
// destinations.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pipeline/dump_record.h"
#include "platform/log.h"

namespace {

struct Dest {
  uint8_t a[16];
  void* p;
  uint8_t b[40];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  kvllite_g_log_level.store(0u);
  kvllite_dump_header_t header{};
  header.struct_header_size = data[0];
  const int32_t index = data[1] < 128 ? KVLLITE_DUMP_ANY_INDEX : static_cast<int32_t>(data[1] & 3u);
  const uint32_t tag_base = data[2];
  // The frame is an exact-size copy so that any over-read is caught.
  std::vector<uint8_t> frame(data + 4, data + size);
  Dest d1{}, d2{}, d3{};
  int live = 0;
  d1.p = &live;
  const uint32_t ptrs[] = {offsetof(Dest, p)};
  const kvllite_dump_row_t rows[] = {
      kvllite_dump_row_ptrs(tag_base, &d1, sizeof(d1), ptrs, 1),
      kvllite_dump_row(tag_base + 1u, &d2, 3u, 0),
      kvllite_dump_row(tag_base + 1u, &d3, sizeof(d3), 1),
  };
  kvllite_dump_reader_t reader{"fuzz_reader", KVLLITE_READER_CONTROLLER, index, (data[3] & 1u) != 0u, false};
  kvllite_dump_walk(&reader, frame.empty() ? nullptr : frame.data(), &header, static_cast<uint32_t>(frame.size()),
                    rows, 3);
  // A restored pointer is the live one or null, never a dumped address.
  if (d1.p != nullptr && d1.p != &live) __builtin_trap();
  return 0;
}
