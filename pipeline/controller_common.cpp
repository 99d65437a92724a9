/*
 * Prints the struct header line that a controller's dump reader starts with; a null header is
 * logged as size 0 and level 0, not read.
 */
#include "pipeline/controller_common.h"

namespace kvllite_ctrl {

void log_header(const char* name, const kvllite_dump_header_t* header, bool with_level) {
  const uint32_t shs = header != nullptr ? header->struct_header_size : 0u;
  if (with_level) {
    KVL_LOG("[%s][%d] struct_header_size %u, dump_level %d\n", name, __LINE__, shs,
            header != nullptr ? static_cast<int>(header->dump_level) : 0);
  } else {
    KVL_LOG("[%s][%d] struct_header_size %u\n", name, __LINE__, shs);
  }
}

}  // namespace kvllite_ctrl
