// Fuzz target of the override file parser: any bytes must parse without a
// crash, a hang or a write outside the table.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/override_file.h"
#include "platform/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Value lines would flood the output; the parser's work is what is tested.
  kvllite_g_log_level.store(0);
  // Guard words on both sides catch a write past either end of the table.
  struct guarded {
    int32_t before[16];
    kvllite_tmp_param_t table;
    int32_t after[16];
  };
  static guarded g;
  std::memset(g.before, 0x5a, sizeof g.before);
  std::memset(g.after, 0x5a, sizeof g.after);
  g.table = kvllite_tmp_param_default;
  kvllite_tmp_param_parse_buffer(reinterpret_cast<const char*>(data), size, reinterpret_cast<int32_t*>(&g.table));
  for (int i = 0; i < 16; ++i)
    if (g.before[i] != 0x5a5a5a5a || g.after[i] != 0x5a5a5a5a) __builtin_trap();
  static kvllite_common_param_t block;
  write_common_param(&block, reinterpret_cast<const int32_t*>(&g.table));
  return 0;
}
