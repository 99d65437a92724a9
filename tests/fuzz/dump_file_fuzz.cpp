// Fuzz target of dump files as a replay reads them: any bytes through the
// replay tool's parser (the split into dumps and the strict walk of every
// frame with the one record walker) and through the library's file parser,
// then every dump found through the newer-family reader and the two
// older-family readers, without a read outside the file's bytes or a write
// outside the records and buffers the readers own. A dump the tool's parser
// accepts has every frame walk to a clean end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dump/dump_file.h"
#include "pipeline/dump_record.h"
#include "replay_parse.h"
#include "dump/dump_replay.h"
#include "frame/handle.h"
#include "frame/if3_blocks.h"
#include "platform/log.h"

namespace {

template <typename T>
T* zeroed() {
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

struct Targets {
  std::unique_ptr<kvllite_if4_handle> h = std::make_unique<kvllite_if4_handle>();
  kvllite_if3_kvl_data_t* kvl = zeroed<kvllite_if3_kvl_data_t>();
  kvllite_if3_tcy_data_t* tcy = zeroed<kvllite_if3_tcy_data_t>();
  std::unique_ptr<kvllite_if3_kvl_in_t> kin = std::make_unique<kvllite_if3_kvl_in_t>();
  std::unique_ptr<kvllite_if3_kvl_out_t> kout = std::make_unique<kvllite_if3_kvl_out_t>();
  std::unique_ptr<kvllite_if3_tcy_in_t> tin = std::make_unique<kvllite_if3_tcy_in_t>();
  std::unique_ptr<kvllite_if3_tcy_out_t> tout = std::make_unique<kvllite_if3_tcy_out_t>();
  // Live buffers behind the pipe pointers, of the size the readers allow.
  std::vector<uint8_t> pipe_a = std::vector<uint8_t>(4096), pipe_b = std::vector<uint8_t>(4096);
  Targets() {
    h->p_dip0_ctrl = zeroed<kvllite_if4_dip0_controller_t>();
    h->p_dip3_ctrl = zeroed<kvllite_if4_dip3_controller_t>();
  }
  ~Targets() {
    std::free(h->p_dip0_ctrl);
    std::free(h->p_dip3_ctrl);
    std::free(kvl);
    std::free(tcy);
  }
  Targets(const Targets&) = delete;
  Targets& operator=(const Targets&) = delete;
  void reset_pointers() {
    // Fresh live pointers before each dump: only the pipes have buffers.
    h->calcdip_in_aepipe = {reinterpret_cast<const kvllite_ae_pipe_t*>(pipe_a.data()), 4096, 0u};
    h->calcdip_in_ltmpipe = {reinterpret_cast<const kvllite_ltm_pipe_t*>(pipe_b.data()), 4096, 0u};
    std::memset(&h->calcdip_in_stat, 0, sizeof(h->calcdip_in_stat));
    std::memset(&h->calcdip_in_aiseg, 0, sizeof(h->calcdip_in_aiseg));
    std::memset(&h->calcdip_in_lut, 0, sizeof(h->calcdip_in_lut));
    h->calcdip_out_kvlreg = {};
    h->calcdip_out_dwgreg = {};
    h->calcdip_out_racreg = {};
    h->calcdip_out_prereg = {};
    h->calctraw_out_kvlsreg = {};
    h->calctraw_out_smprereg = {};
    *kin = {};
    *tin = {};
    kin->ae_pipe = {pipe_a.data(), 4096, 0};
    kin->ltm_pipe = {pipe_b.data(), 4096, 0};
    tin->ae_pipe = kin->ae_pipe;
    tin->ltm_pipe = kin->ltm_pipe;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvllite_g_log_level.store(0u);
  static Targets t;
  // An exact-size copy, so that an over-read is caught.
  std::vector<uint8_t> file(data, data + size);
  std::vector<ReplayDump> parsed;
  std::string why;
  if (replay_parse(file.data(), file.size(), &parsed, &why)) {
    for (const ReplayDump& d : parsed) {
      for (const ReplayFrame& f : d.frames) {
        kvllite_dump_walker_t w = kvllite_dump_walker(d.slot(f), f.slot_size, d.header()->struct_header_size);
        kvllite_dump_record_view_t r;
        size_t n = 0;
        while (kvllite_dump_walker_next(&w, &r)) ++n;
        if (n != f.records.size() || !kvllite_dump_walk_clean(&w)) __builtin_trap();
      }
    }
  } else if (why.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  kvllite_dump_file_part_t parts[8];
  const kvllite_dump_file_parse_t r = kvllite_dump_file_parse(file.data(), file.size(), parts, 8);
  for (uint32_t i = 0; i < r.dumps; ++i) {
    std::vector<uint8_t> dump(file.begin() + static_cast<ptrdiff_t>(parts[i].offset),
                              file.begin() + static_cast<ptrdiff_t>(parts[i].offset + parts[i].size));
    const kvllite_dump_buff_t desc{static_cast<int32_t>(dump.size()), dump.data()};
    const auto* hdr = reinterpret_cast<const kvllite_dump_header_t*>(dump.data());
    const uint32_t frames = hdr->count < 4u ? hdr->count : 4u;
    for (uint32_t k = 0; k <= frames; ++k) {
      t.reset_pointers();
      kvllite_if4_get_dump_data(&desc, t.h.get(), k);
      kvllite_if3_get_dump_data(&t.kvl->cmn, &desc, t.kvl->ctrl, t.kin.get(), t.kout.get(), k);
      kvllite_if3_tcy_get_dump_data(&t.tcy->cmn, &desc, t.tcy->ctrl, t.tin.get(), t.tout.get(), k);
    }
  }
  return 0;
}
