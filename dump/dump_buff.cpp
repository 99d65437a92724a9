#include "dump/dump_buff.h"

#include <cstdlib>

#include "platform/log.h"

// Dump buffers are allocated with the C allocator; they are released here.
void kvllite_if4_delete_dump_buff(kvllite_dump_buff_t* desc) {
  if (desc == nullptr) return;
  if (desc->buf != nullptr) {
    KVL_LOGS("Freeing memory of dump buff: %d\n\n", desc->size);
    std::free(desc->buf);
  }
  desc->buf = nullptr;
  desc->size = 0;
}
