// What the internal log tests set up around a line: the test's print
// callback installed on a fresh log, a common record naming a frame, and the
// embedding program's log stream kept in memory. Uses library internals, so
// only the tests linked against the static library include it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/cmn.h"
#include "dump/debug_text.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace kvltest {

// A fresh log whose printed lines reach capture_print, none recorded yet.
inline void capture_log_prints() {
  kvllite_log_reset();
  clear_lines();
  kvllite_log_install_print(capture_print);
}

// A zeroed common record of the given camera, user and request.
inline std::unique_ptr<kvllite_cmn_t> frame_cmn(uint32_t cam, uint64_t user, uint64_t req) {
  auto cmn = std::make_unique<kvllite_cmn_t>();
  std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
  cmn->cam_id = cam;
  cmn->user_id = user;
  cmn->mw_req_num = req;
  return cmn;
}

// The embedding program's log stream as a memory buffer.
class memory_log_stream {
 public:
  memory_log_stream() : stream_(open_memstream(&text_, &len_)) {}
  memory_log_stream(const memory_log_stream&) = delete;
  memory_log_stream& operator=(const memory_log_stream&) = delete;
  ~memory_log_stream() {
    if (stream_ != nullptr) take();
  }

  std::FILE* get() const { return stream_; }
  void install() { kvllite_dbg_streams_install(nullptr, nullptr, stream_); }
  // Uninstalls and closes the stream; what was written to it.
  std::string take() {
    kvllite_dbg_streams_install(nullptr, nullptr, nullptr);
    std::fclose(stream_);
    stream_ = nullptr;
    const std::string copied(text_, len_);
    std::free(text_);
    text_ = nullptr;
    return copied;
  }

 private:
  char* text_ = nullptr;
  size_t len_ = 0;
  std::FILE* stream_;
};

}  // namespace kvltest
