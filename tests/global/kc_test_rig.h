// A common record with every tuning group present and all zero, for the KC,
// AI-tone and local statistics tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/cmn.h"
#include "core/tuning_groups.h"
#include "dump/dump_buff.h"
#include "frame/override_file.h"
#include "global/kc_tuning.h"
#include "pipeline/dump_record.h"
#include "platform/axis.h"
#include "platform/config.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace kvltest {

struct TuningRig {
  std::unique_ptr<kvllite_cmn_t> cmn = std::make_unique<kvllite_cmn_t>();
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_flow_param_t> flowp = std::make_unique<kvllite_flow_param_t>();
  std::unique_ptr<kvllite_kc2_param_t> kc2 = std::make_unique<kvllite_kc2_param_t>();
  std::unique_ptr<kvllite_global_param_t> global = std::make_unique<kvllite_global_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_gma_param_t> gma = std::make_unique<kvllite_gma_param_t>();
  std::unique_ptr<kvllite_gmanvram_param_t> gmanv = std::make_unique<kvllite_gmanvram_param_t>();
  kvllite_prop_info_t prop{};

  TuningRig() {
    std::memset(cmn.get(), 0, sizeof(kvllite_cmn_t));
    std::memset(common.get(), 0, sizeof(*common));
    std::memset(flowp.get(), 0, sizeof(*flowp));
    std::memset(kc2.get(), 0, sizeof(*kc2));
    std::memset(global.get(), 0, sizeof(*global));
    std::memset(local.get(), 0, sizeof(*local));
    std::memset(gma.get(), 0, sizeof(*gma));
    std::memset(gmanv.get(), 0, sizeof(*gmanv));
    prop.kc_enable = 1;
    cmn->p_common_param = common.get();
    cmn->p_param_using_flow = flowp.get();
    cmn->p_param_using_kc2 = kc2.get();
    cmn->p_param_using_global = global.get();
    cmn->p_param_using_local = local.get();
    cmn->p_param_using_gma = gma.get();
    cmn->p_param_using_gmanvram = gmanv.get();
    cmn->p_tmp_param = &kvllite_tmp_param_default;
    cmn->m_kvllite_prop_info = &prop;
    cmn->m_hw_related.knot_count = 17;
  }
  void set_bceint(int32_t lut, int32_t k, int32_t v) {
    common->w[KVLLITE_BCEINT_BASE + KVLLITE_BCEINT_LUT_WORDS * lut + k] = v;
  }
};

// Routes the tone channel into the capture for the life of the object.
struct LogOn {
  LogOn() {
    kvllite_log_install_print(capture_print);
    kvllite_g_log_level.store(KVLLITE_LOG_LEVEL_GATE);
    clear_lines();
  }
  ~LogOn() { kvllite_log_reset(); }
};

// The 129-point axis 0, 32, ..., 4064, 4095.
constexpr int32_t axis129(int32_t i) { return kvllite_axis129_at(i); }

// One record of a dump frame: its tag and the bytes it saves and restores.
struct DumpRec {
  uint32_t tag;
  void* ptr;
  uint32_t size;
};

// Writes the source records into one frame with the stage writer, then
// restores them into the destinations with the frame walker. Returns the
// number of records restored.
template <size_t N>
uint32_t dump_round_trip(const DumpRec (&src)[N], const DumpRec (&dst)[N]) {
  static uint8_t frame[64 * 1024];
  std::memset(frame, 0, sizeof(frame));
  uint8_t* pos = frame;
  const uint8_t* end = frame + sizeof(frame);
  for (const DumpRec& r : src) pos = huelite_set_dump_struct(pos, end, r.ptr, r.size, r.tag, 0);
  if (pos == nullptr) return 0;
  kvllite_dump_put_terminator(pos, end);
  kvllite_dump_header_t hdr{};
  hdr.struct_header_size = 12;
  kvllite_dump_row_t rows[N];
  for (size_t i = 0; i < N; ++i) rows[i] = kvllite_dump_row(dst[i].tag, dst[i].ptr, dst[i].size);
  const kvllite_dump_reader_t reader{"dump_round_trip", KVLLITE_READER_STAGE, KVLLITE_DUMP_ANY_INDEX, false, false};
  return kvllite_dump_walk(&reader, frame, &hdr, static_cast<uint32_t>(pos - frame), rows, N);
}

}  // namespace kvltest
