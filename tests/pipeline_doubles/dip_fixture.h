// A dip controller on test-owned item places, as the handle wires them, with
// the print callback capturing lines.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/cmn.h"
#include "kvllite_if4.h"
#include "pipeline/controller_blocks.h"
#include "pipeline/pass_controllers.h"
#include "platform/config.h"
#include "platform/log.h"
#include "support/log_capture.h"
#include "tests/pipeline_doubles/trace.h"

namespace kvltest {

// Builds what a dip controller works on: zeroed items, the pointer arrays that hand them to the
// dip0, dip1 and dip2 passes, and a log capture around the test. DipItems wires its own members
// into the arrays once, so later changes to an item reach the controller without rewiring, and the
// object must stay where it was built. Controller blocks come from zeroed_block, whose calloc
// memory this deleter gives back with free.
template <typename T>
struct calloc_deleter {
  void operator()(T* p) const { std::free(p); }
};
// Zero bytes without a constructor call, and free without a destructor, so T has to be a plain
// data block.
template <typename T>
std::unique_ptr<T, calloc_deleter<T>> zeroed_block() {
  return std::unique_ptr<T, calloc_deleter<T>>(static_cast<T*>(std::calloc(1, sizeof(T))));
}

struct DipItems {
  kvllite_cmn_t cmn{};
  kvllite_prop_info_t prop{};
  kvllite_if4_calc_flow_t flow{};
  kvllite_db_key_t db{};
  kvllite_if4_fd_t fd{};
  kvllite_if4_ae_t ae{};
  kvllite_if4_crop_t crop{};
  kvllite_if4_stat_t stat{};
  kvllite_if4_aiseg_t aiseg{};
  kvllite_if4_aepipe_item_t aepipe{};
  kvllite_if4_ltmpipe_item_t ltmpipe{};
  kvllite_if4_lut_t lut{};
  kvllite_if4_custom_t custom{};
  kvllite_if4_dbg0_t dbg0{};
  kvllite_if4_exif_t exif{};
  kvllite_if4_calcdip_rsv0_t rsv0{};
  kvllite_reg_out_t kvlreg{}, dwgreg{}, racreg{}, prereg{};
  kvllite_if4_calcdip_rsv1_t rsv1{};
  kvllite_ctrl_gain_t gain{};
  kvllite_cust_gain_t custgain{};
  uint32_t kvlgain = 0;
  uint32_t stat_words[64] = {};
  kvllite_ae_pipe_t ae_pipe{};
  kvllite_ltm_pipe_t ltm_pipe{};
  void* in[12] = {};
  void* out[10] = {};
  void* dip1_in[8] = {};
  void* dip1_out[3] = {};
  void* dip2_in[9] = {};
  void* dip2_out[3] = {};

  explicit DipItems(uint32_t chip, uint32_t platform = KVLLITE_PLATFORM_V6) {
    cmn.m_chip_id = chip;
    cmn.m_hw_platform = platform;
    cmn.m_kvllite_prop_info = &prop;
    // Position is the contract, and it differs by pass: flow is slot 2 here, slot 1 for dip1 and
    // slot 0 for dip2. Each memcpy takes the size of the destination, so list and member array
    // must keep equal lengths.
    void* const i[12] = {&db, &fd, &flow, &ae, &crop, &stat, &aiseg, &aepipe, &ltmpipe, &lut, &custom, &dbg0};
    void* const o[10] = {&exif, &rsv0, &kvlreg, &dwgreg, &racreg, &rsv1, &prereg, &gain, &custgain, &kvlgain};
    std::memcpy(in, i, sizeof in);
    std::memcpy(out, o, sizeof out);
    void* const i1[8] = {&db, &flow, &ae, &crop, &stat, &aepipe, &ltmpipe, &custom};
    void* const o1[3] = {nullptr, &dwgreg, &racreg};
    std::memcpy(dip1_in, i1, sizeof dip1_in);
    std::memcpy(dip1_out, o1, sizeof dip1_out);
    void* const i2[9] = {&flow, &db, &fd, &stat, &crop, &ae, &aepipe, &ltmpipe, &aiseg};
    void* const o2[3] = {nullptr, &kvlreg, &gain};
    std::memcpy(dip2_in, i2, sizeof dip2_in);
    std::memcpy(dip2_out, o2, sizeof dip2_out);
    flow.cstm_scale_num = 3;
    flow.frame_no = 5;
    set_stat(true);
    set_pipes(true);
  }
  // Statistics present: the three buffers the collections test.
  void set_stat(bool present) {
    // Three pointers into one zeroed buffer: tests can switch presence, but the contents do not
    // differ.
    stat.kvlsho = present ? stat_words : nullptr;
    stat.kvlsbo = present ? reinterpret_cast<const uint8_t*>(stat_words) : nullptr;
    stat.kvlsyo = present ? stat_words : nullptr;
  }
  // Valid pipes: LTM tones non-zero.
  void set_pipes(bool present) {
    aepipe.pipe = present ? &ae_pipe : nullptr;
    ltmpipe.pipe = present ? &ltm_pipe : nullptr;
    ltm_pipe.anchor_tone[1] = 5;
  }
};

// Routes the tone channel into the capture at full detail for one test.
struct CaptureLog {
  CaptureLog() {
    kvllite_log_reset();
    kvllite_log_install_print(capture_print);
    kvllite_g_log_level.store(KVLLITE_LOG_LEVEL_GATE);
    clear_lines();
    kvltrace::clear();
    kvltrace::watch_cae(nullptr);
  }
  // Locals die in reverse order, so a controller made after this object is already freed; dropping
  // the watch leaves no pointer to it for the next test.
  ~CaptureLog() {
    kvltrace::watch_cae(nullptr);
    kvllite_log_reset();
  }
};

}  // namespace kvltest
