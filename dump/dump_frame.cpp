#include "dump/dump_frame.h"

#include "frame/handle.h"

uint32_t kvllite_dump_api_record_size(uint32_t) { return 0u; }

uint8_t* kvllite_if4_set_dump_data(kvllite_if4_handle*, kvllite_dump_buff_t*, uint32_t, uint8_t* dst) { return dst; }
