// Small hand-built records for the register-output tests: a common record
// with zeroed tuning groups and default configuration, a flow record, word
// buffers standing in for the other stages' records, sentinel-filled images.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/cmn.h"
#include "pipeline/flow_info.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace kvltest {

// Word buffer usable as any record of the given byte size.
struct Words {
  std::vector<int32_t> w;
  explicit Words(size_t bytes) : w(bytes / 4 + 1, 0) {}
  int32_t& operator[](size_t i) { return w[i]; }
  template <class T>
  T* as() {
    return reinterpret_cast<T*>(w.data());
  }
};

struct Cmn {
  kvllite_cmn_t cmn{};
  kvllite_prop_info_t prop{};
  kvllite_common_param_t common{};
  kvllite_aice_param_t aice{};
  kvllite_aitm_param_t aitm{};
  kvllite_flow_param_t flowp{};
  kvllite_global_param_t global{};
  kvllite_local_param_t local{};
  kvllite_face_param_t face{};
  kvllite_gmanvram_param_t gmanvram{};

  explicit Cmn(uint32_t chip, uint32_t platform = 900) {
    cmn.m_chip_id = chip;
    cmn.m_hw_platform = platform;
    cmn.m_load_type = 1;
    cmn.cam_id = 3;
    cmn.user_id = 7;
    cmn.mw_req_num = 11;
    cmn.cb_ver = 14371;
    prop.kc_enable = 1;
    prop.hwgtm = 1;
    prop.hwbce = 1;
    prop.camera_dbginfo = 1;
    prop.camera_log_level = -1;
    cmn.m_kvllite_prop_info = &prop;
    cmn.p_common_param = &common;
    cmn.p_param_using_aice = &aice;
    cmn.p_param_using_aitm = &aitm;
    cmn.p_param_using_flow = &flowp;
    cmn.p_param_using_global = &global;
    cmn.p_param_using_local = &local;
    cmn.p_param_using_face = &face;
    cmn.p_param_using_gmanvram = &gmanvram;
    set_knots(platform == 800 ? 33 : 17);
  }
  void set_knots(uint32_t k) {
    kvllite_hw_related_t& h = cmn.m_hw_related;
    h.first = 129;
    h.knot_count = k;
    const uint32_t step = k == 33 ? 128 : 256;
    for (uint32_t i = 0; i < 33; ++i) {
      h.x[i] = i * 8;
      h.y[i] = i < k ? i * step : 0;
    }
    h.last0 = 17;
    h.last1 = 17;
  }
};

inline kvllite_flow_info_t make_flow(int32_t scale, int32_t total, uint32_t flow_enum = 1) {
  kvllite_flow_info_t f{};
  f.flow_enum = flow_enum;
  f.scale_index = scale;
  f.total_scale_no = total;
  return f;
}

// A register image of exactly n words, a canary after it.
struct Image {
  static constexpr uint32_t kCanary = 0xC0DECAFEu;
  std::vector<uint32_t> w;
  size_t n;
  Image(size_t words, uint32_t fill) : w(words + 4, kCanary), n(words) { std::fill(w.begin(), w.begin() + static_cast<long>(n), fill); }
  uint32_t* data() { return w.data(); }
  uint32_t operator[](size_t i) const { return w[i]; }
  bool canary_intact() const {
    for (size_t i = n; i < w.size(); ++i)
      if (w[i] != kCanary) return false;
    return true;
  }
};

// Bits a body wrote: the bits that differ from both prefills' complement,
// i.e. equal in a run on 0xA5A5A5A5 and a run on 0x5A5A5A5A.
inline std::vector<uint32_t> written_mask(const Image& a, const Image& b) {
  std::vector<uint32_t> m(a.n);
  for (size_t i = 0; i < a.n; ++i) m[i] = ~(a[i] ^ b[i]);
  return m;
}

// Logging on at the gated level with the capturing callback.
inline void capture_logs() {
  kvllite_log_reset();
  kvllite_log_install_print(capture_print);
  kvllite_g_log_level.store(KVLLITE_LOG_LEVEL_GATE);
  clear_lines();
}

}  // namespace kvltest
