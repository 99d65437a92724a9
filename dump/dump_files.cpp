/*
 * Writes the used part of one of a handle's dump rings to a file whose name carries the time, ids,
 * file serial and the oldest and newest request numbers. The public writers differ only in their
 * row of kRows; write_ring checks the header, trims it in place, forms the name, appends the bytes
 * to the file and then puts the header back. Folder and clock are process-wide settings, the
 * folder under a mutex and the clock in an atomic, while the serials live in the handle.
 */
#include "dump/dump_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "dump/dump_buff.h"
#include "dump/if4_places.h"
#include "pipeline/dump_record.h"
#include "platform/log.h"

namespace {

constexpr size_t kNameCap = 200;  // the name is cut at 199 characters
constexpr size_t kFolderCap = 128;
constexpr const char* kDefaultFolder = "/data/vendor/camera_dump/";
constexpr uint32_t kFlowTag = 9u;  // the dip calculation's FLOW record
constexpr size_t kFlowBytes = 32u;

enum Ring : int { kRingKvl = 0, kRingKvlDc, kRingAitm, kRingAitmDc, kRings };

// Member pointers let write_ring serve each ring with the same code. A main ring and its dc ring
// share one written flag, so the flag does not tell which of the two was handled.
struct RingRow {
  kvllite_dump_buff_t kvllite_if4_places_t::*desc;
  const char* prefix;
  int32_t kvllite_prop_info_t::*written;
  const char* name;
};

constexpr RingRow kRows[kRings] = {
    {&kvllite_if4_places_t::algodata_dump_kvl, "kvldumpdata_", &kvllite_prop_info_t::kvl_file_written,
     "kvllite_if4_dump_dbg_buff"},
    {&kvllite_if4_places_t::algodata_dump_kvl_dc, "kvldumpdata_dc_", &kvllite_prop_info_t::kvl_file_written,
     "kvllite_if4_dump_dbg_buff_dc"},
    {&kvllite_if4_places_t::algodata_dump_aitm, "kvldumpdata2_", &kvllite_prop_info_t::aitm_file_written,
     "kvllite_if4_dump_dbg_buff_aitm"},
    {&kvllite_if4_places_t::algodata_dump_aitm_dc, "kvldumpdata2_dc_", &kvllite_prop_info_t::aitm_file_written,
     "kvllite_if4_dump_dbg_buff_aitm_dc"},
};

// ---- settings ------------------------------------------------------------------
std::mutex g_settings_mutex;
char g_folder[kFolderCap] = {};
// A folder too long to hold was refused: no file is written until another is set.
bool g_folder_refused = false;
std::atomic<kvllite_dump_clock_fn> g_clock{nullptr};

bool local_clock(std::tm* out) {
  const std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1)) return false;
  return localtime_r(&now, out) != nullptr;
}

// The file serial of each ring lives in the handle: one per ring, counting
// every write attempt, reset when the handle is made.
uint32_t next_serial(kvllite_if4_places_t* h, int ring) { return h->dump_file_serial[ring]++; }

// When the clock fails the text stays empty and the file name lacks its time. tm_year counts from
// 1900 and tm_mon from 0, hence the additions: month 0 prints as 01.
void time_text(char* out, size_t cap) {
  out[0] = '\0';
  kvllite_dump_clock_fn clock = g_clock.load(std::memory_order_relaxed);
  if (clock == nullptr) clock = local_clock;
  std::tm t{};
  if (!clock(&t)) return;
  std::snprintf(out, cap, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec);
}

// Dumps hold a grey thumbnail, AI maps, face boxes and addresses: the file
// is the owner's only, a link at the name is not followed, and it is only
// ever appended to.
bool write_file(const char* path, const uint8_t* data, uint64_t len, int* err) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  uint64_t done = 0;
  bool ok = true;
  // write may take fewer bytes than asked, so the loop goes on from done. A return of 0 sets no
  // errno and is reported as EIO. Bytes written before a failure stay in the file.
  while (done < len) {
    const ssize_t n = ::write(fd, data + done, static_cast<size_t>(len - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *err = n < 0 ? errno : EIO;
      ok = false;
      break;
    }
    done += static_cast<uint64_t>(n);
  }
  ::close(fd);
  return ok;
}

void write_ring(kvllite_if4_places_t* h, Ring ring) {
  if (h == nullptr) return;
  const RingRow& row = kRows[ring];
  kvllite_dump_buff_t& d = h->*row.desc;
  kvllite_cmn_t& cmn = h->cmn;
  // The sign test comes first, so a negative size never reaches the cast to uint64_t below.
  if (d.size > 0 && d.buf != nullptr && d.size >= KVLLITE_DUMP_HEADER_BYTES) {
    auto* hdr = reinterpret_cast<kvllite_dump_header_t*>(d.buf);
    const uint64_t size = static_cast<uint64_t>(d.size);
    if (!dump_ring_header_valid(hdr, size)) {
      KVL_PRINT_SLOT0("[%s][%d] dump buffer header does not fit its buffer, no file\n\n", row.name, __LINE__);
    } else {
      // dump_ring_finalize changes the live header that the ring goes on using, so these four
      // fields are kept here and put back after the write. No frame may be added in between.
      const uint32_t cap = hdr->capacity, data_size = hdr->data_size, count = hdr->count, tail = hdr->tail_idx;
      dump_ring_finalize(hdr, size);
      char when[32];
      time_text(when, sizeof(when));
      uint64_t req_new = 0, req_old = 0;
      if (hdr->count > 0u) {
        req_new = kvllite_if4_dump_frame_req_num(hdr, size, false, true, 0u);
        req_old = kvllite_if4_dump_frame_req_num(hdr, size, true, false, 0u);
      }
      const uint64_t want = uint64_t{hdr->dump_header_size} + hdr->data_size;
      const uint64_t len = want < size ? want : size;
      char folder[kFolderCap];
      bool refused = false;
      {
        // The lock covers only the copy of the folder, so a slow file write does not hold up
        // kvllite_dump_set_folder.
        std::lock_guard<std::mutex> lock(g_settings_mutex);
        refused = g_folder_refused;
        std::snprintf(folder, sizeof(folder), "%s", g_folder[0] != '\0' ? g_folder : kDefaultFolder);
      }
      // next_serial runs as an argument of the formatting below, so the serial advances on this
      // path even if the folder was refused or the write fails; the call near the end of the
      // function covers the paths that never get here.
      char path[kNameCap];
      // A name longer than the buffer is cut at its 199th character, as the
      // device's file names are; only a formatting failure leaves no name.
      const int named = std::snprintf(
          path, sizeof(path), "%s%s%s_c%d_u%lu_i%d_s%d_f%d_cnt%d_cap%d_sz%d_req%lluto%llu_v%d", folder, row.prefix,
          when, static_cast<int>(cmn.cam_id), static_cast<unsigned long>(cmn.user_id), static_cast<int>(cmn.m_inst_idx),
          static_cast<int>(next_serial(h, ring)), static_cast<int>(h->calcdip_in_flow.cstm_scale_index),
          static_cast<int>(hdr->count), static_cast<int>(hdr->capacity), static_cast<int>(len),
          static_cast<unsigned long long>(req_old), static_cast<unsigned long long>(req_new),
          static_cast<int>(KVLLITE_REVISION));
      int err = 0;
      if (refused) {
        // Said once when the folder was set; a file would land elsewhere.
      } else if (named < 0) {
        KVL_PRINT_SLOT0("[%s][%d] dump file name not formed, no file\n\n", row.name, __LINE__);
      } else if (write_file(path, d.buf, len, &err)) {
        KVL_LOG("[%s][%d] writing file of size %d frame %d\n\n", row.name, __LINE__, static_cast<int>(len),
                static_cast<int>(hdr->capacity));
      } else {
        KVL_PRINT_SLOT0("[%s][%d] dump file not written, errno %d\n\n", row.name, __LINE__, err);
      }
      // The header goes back to its full geometry only now, because write_file reads the trimmed
      // one straight from d.buf.
      hdr->capacity = cap;
      hdr->data_size = data_size;
      hdr->count = count;
      hdr->tail_idx = tail;
      kvllite_prop_info_t* info = cmn.m_kvllite_prop_info != nullptr ? cmn.m_kvllite_prop_info : &h->kvllite_prop_info;
      info->*row.written = 1;
      return;
    }
  }
  next_serial(h, ring);
  kvllite_prop_info_t* info = cmn.m_kvllite_prop_info != nullptr ? cmn.m_kvllite_prop_info : &h->kvllite_prop_info;
  info->*row.written = 1;
}

}  // namespace

// first wins over last, and k counts only when both are false. With 5 frames, first picks index 0,
// last picks 4, and k = 7 returns 0.
uint64_t kvllite_if4_dump_frame_req_num(const kvllite_dump_header_t* header, uint64_t buffer_size, bool first,
                                        bool last, uint32_t k) {
  if (header == nullptr || !dump_ring_header_valid(header, buffer_size) || header->count == 0u) return 0u;
  const uint32_t idx = first ? 0u : (last ? header->count - 1u : k);
  if (idx >= header->count) return 0u;
  auto* h = const_cast<kvllite_dump_header_t*>(header);
  const uint8_t* slot = dump_ring_slot_addr(h, buffer_size, idx);
  const uint64_t slot_size = dump_ring_slot_size(h, buffer_size, idx);
  const uint64_t hsize = header->struct_header_size;
  if (slot == nullptr || slot_size == 0u || hsize < KVLLITE_DUMP_RECORD_HEADER_BYTES || hsize > slot_size) return 0u;
  uint8_t flow[kFlowBytes] = {};
  kvllite_dump_walker_t w = kvllite_dump_walker(slot, slot_size, header->struct_header_size);
  kvllite_dump_record_view_t rec;
  while (kvllite_dump_walker_next(&w, &rec)) {
    if (rec.type_tag == kFlowTag) {
      // There is no break, so a later FLOW record overwrites an earlier one. A payload shorter
      // than 32 bytes leaves the rest of flow as it was, which is zero when there is a single
      // record.
      std::memcpy(flow, rec.payload, rec.data_size < kFlowBytes ? rec.data_size : kFlowBytes);
    }
  }
  uint64_t req = 0;
  std::memcpy(&req, flow, sizeof(req));
  return req;
}

void kvllite_if4_dump_dbg_buff(kvllite_if4_places_t* handle) { write_ring(handle, kRingKvl); }
void kvllite_if4_dump_dbg_buff_dc(kvllite_if4_places_t* handle) { write_ring(handle, kRingKvlDc); }
void kvllite_if4_dump_dbg_buff_aitm(kvllite_if4_places_t* handle) { write_ring(handle, kRingAitm); }
void kvllite_if4_dump_dbg_buff_aitm_dc(kvllite_if4_places_t* handle) { write_ring(handle, kRingAitmDc); }

bool kvllite_dump_set_folder(const char* folder) {
  std::lock_guard<std::mutex> lock(g_settings_mutex);
  if (folder == nullptr) {
    g_folder[0] = '\0';
    g_folder_refused = false;
    return true;
  }
  const size_t n = std::strlen(folder);
  // 127 characters is the longest that fits with its terminator. The former folder stays in
  // g_folder, but the refused flag keeps write_ring from opening a file there.
  if (n >= kFolderCap) {
    // Cut, the path would name the parent folder and a mangled file name.
    KVL_PRINT_SLOT0("[%s][%d] dump folder of %zu characters is longer than %zu, refused: no dump files\n\n", __func__,
                    __LINE__, n, kFolderCap - 1u);
    g_folder_refused = true;
    return false;
  }
  // An empty folder stores just the terminator, which write_ring takes as the default folder.
  std::memcpy(g_folder, folder, n + 1u);
  g_folder_refused = false;
  return true;
}

void kvllite_dump_set_clock(kvllite_dump_clock_fn clock) { g_clock.store(clock, std::memory_order_relaxed); }

// This is the serial the next write attempt will carry; 0 also stands for a null handle or an
// index outside the four rings.
uint32_t kvllite_dump_file_serial(const kvllite_if4_places_t* handle, int ring) {
  if (handle == nullptr || ring < 0 || ring >= kRings) return 0u;
  return handle->dump_file_serial[ring];
}
