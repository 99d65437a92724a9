// Per-frame cost of the dump layer: one KVL main part at the ring level and
// at the full level, and the walk of a written frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "dump/dump_buff.h"
#include "dump/dump_frame.h"
#include "frame/handle.h"
#include "pipeline/dump_record.h"
#include "platform/log.h"

namespace {

void BM_DumpFrameKvl(benchmark::State& state) {
  kvllite_log_reset();
  kvllite_g_log_level.store(0u);
  aeutil_g_log_level.store(0u);
  const uint32_t level = static_cast<uint32_t>(state.range(0));
  auto h = std::make_unique<kvllite_if4_handle>();
  std::vector<uint8_t> pipe(4096, 1);
  // The handle only borrows these bytes, so pipe has to outlive the loop, and the size set next
  // must match the vector's length.
  h->calcdip_in_aepipe.pipe = reinterpret_cast<const kvllite_ae_pipe_t*>(pipe.data());
  h->calcdip_in_aepipe.size = 4096;
  kvllite_dump_buff_t desc{0, nullptr};
  // Prepares the buffer once before timing; the delete call after the loop is its counterpart.
  kvllite_if4_check_dump_buff(&desc, KVLLITE_CTRL_TAG_KVL0, level, 4u, 1u, level, 0, 2u);
  for (auto _ : state) {
    uint8_t* end = kvllite_if4_set_dump_data(h.get(), &desc, 0u, nullptr);
    benchmark::DoNotOptimize(end);
  }
  kvllite_if4_delete_dump_buff(&desc);
}
BENCHMARK(BM_DumpFrameKvl)->Arg(0)->Arg(2);

void BM_DumpWalk(benchmark::State& state) {
  kvllite_g_log_level.store(0u);
  std::vector<uint8_t> frame(64 * 1024);
  uint8_t* end = frame.data() + frame.size();
  std::vector<uint8_t> payload(1000, 3);
  uint8_t* p = frame.data();
  // Each call returns where the next record goes. Ids cycle through 70 to 77, so 70 to 73 occur
  // eight times and 74 to 77 seven times. The payloads take 60000 of the 65536 bytes, leaving 5536
  // for record headers.
  for (uint32_t i = 0; i < 60u; ++i) p = huelite_set_dump_struct(p, end, payload.data(), 1000u, 70u + i % 8u, 0u);
  kvllite_dump_header_t hdr{};
  hdr.struct_header_size = 12u;
  std::vector<uint8_t> dst(8 * 1000);
  kvllite_dump_row_t rows[8];
  // Gives each of the eight ids its own 1000-byte slice of dst, so rows never overlap.
  for (uint32_t i = 0; i < 8u; ++i) rows[i] = kvllite_dump_row(70u + i, dst.data() + i * 1000u, 1000u);
  const kvllite_dump_reader_t reader{"bench_reader", KVLLITE_READER_STAGE, KVLLITE_DUMP_ANY_INDEX, false, false};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kvllite_dump_walk(&reader, frame.data(), &hdr, static_cast<uint32_t>(p - frame.data()), rows, 8));
  }
}
BENCHMARK(BM_DumpWalk);

}  // namespace
