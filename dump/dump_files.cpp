#include "dump/dump_files.h"

#include <atomic>

#include "frame/handle.h"

namespace {

// File serials of the four rings.
std::atomic<uint32_t> g_serial_kvl{0u};
std::atomic<uint32_t> g_serial_kvl_dc{0u};
std::atomic<uint32_t> g_serial_aitm{0u};
std::atomic<uint32_t> g_serial_aitm_dc{0u};

// Until the ring files are written, each writer only records that its file
// turn came: the configuration word the dip calc tests, and the ring's serial.
void file_turn(kvllite_if4_handle* handle, int32_t kvllite_prop_info_t::*written, std::atomic<uint32_t>* serial) {
  if (handle == nullptr) return;
  handle->kvllite_prop_info.*written = 1;
  if (serial != nullptr) serial->fetch_add(1u, std::memory_order_relaxed);
}


}  // namespace

void kvllite_if4_dump_dbg_buff(kvllite_if4_handle* handle) {
  file_turn(handle, &kvllite_prop_info_t::kvl_file_written, &g_serial_kvl);
}
void kvllite_if4_dump_dbg_buff_dc(kvllite_if4_handle* handle) {
  file_turn(handle, &kvllite_prop_info_t::kvl_file_written, &g_serial_kvl_dc);
}
void kvllite_if4_dump_dbg_buff_aitm(kvllite_if4_handle* handle) {
  file_turn(handle, &kvllite_prop_info_t::aitm_file_written, &g_serial_aitm);
}
void kvllite_if4_dump_dbg_buff_aitm_dc(kvllite_if4_handle* handle) {
  file_turn(handle, &kvllite_prop_info_t::aitm_file_written, &g_serial_aitm_dc);
}
