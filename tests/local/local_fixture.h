// Small scenes for the local-stage tests: one layer's records, built as the
// preprocessing and global stages leave them, with identity global curves.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/block_curves.h"
#include "core/cmn.h"
#include "frame/override_file.h"
#include "global/aitone_global.h"
#include "global/cae.h"
#include "global/dwg.h"
#include "global/local_stat.h"
#include "local/local_normal.h"
#include "local/record_words.h"
#include "pipeline/flow_info.h"
#include "platform/log.h"
#include "prepro/aiseg.h"
#include "prepro/crop.h"
#include "prepro/fd.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"

namespace lcltest {

// Print callback that keeps every line with its enable argument.
struct Printed {
  int32_t enable;
  std::string text;
};
// One list is shared by the whole test binary and grows until a test clears it. Adding or clearing
// lines can invalidate the pointers that find_printed handed out.
inline std::vector<Printed>& printed() {
  static std::vector<Printed> v;
  return v;
}
// The format attribute sits on a separate declaration because GCC does not accept it after the
// declarator of a definition. It checks the values from argument 4 on against the format in
// argument 3.
inline int record_print(int32_t enable, const char*, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline int record_print(int32_t enable, const char*, const char* format, ...) {
  // Longer lines are cut to 32767 characters. The 865-value must-log line needs about 10 KB at up
  // to 12 characters a value, blank included.
  static char buf[1 << 15];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof(buf), format, ap);
  va_end(ap);
  printed().push_back({enable, buf});
  return 0;
}
inline const Printed* find_printed(const std::string& needle) {
  for (const auto& p : printed())
    if (p.text.find(needle) != std::string::npos) return &p;
  return nullptr;
}

// Views a record as 32-bit words so that the word-index constants can address it. The index has to
// stay below sizeof(T) / 4.
template <typename T>
int32_t* W(T& rec) {
  return reinterpret_cast<int32_t*>(&rec);
}

// The last point is 4095, not 4096, so the last interval is 255 wide where the others are 256.
inline constexpr int32_t kAxis17[17] = {0,    256,  512,  768,  1024, 1280, 1536, 1792, 2048,
                                        2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095};

// cmn points at sibling members, so a copied or moved scene would still refer to the old object.
// Build it in place, as make_scene does.
struct Scene {
  kvllite_local_param_t local{};
  kvllite_face_param_t face{};
  kvllite_common_param_t common{};
  kvllite_prop_info_t prop{};
  kvllite_tmp_param_t tmp{};
  kvllite_cmn_t cmn{};
  kvllite_flow_info_t flow{};
  kvllite_prepro_stat_t stat{};
  kvllite_prepro_metering_t metering{};
  kvllite_prepro_pipe_t pipe{};
  kvllite_prepro_crop_t crop{};
  kvllite_prepro_aiseg_t aiseg{};
  kvllite_prepro_fd_t fd{};
  kvllite_aitone_out_t aitone{};
  kvllite_cae_out_t cae{};
  kvllite_local_stat_t ls{};
  kvllite_dwg_out_t dwg{};
  kvllite_local_normal_state_t nstate{};
  kvllite_local_normal_out_t nout{};

  Scene(int32_t gx = 12, int32_t gy = 9) {
    cmn.p_param_using_local = &local;
    cmn.p_param_using_face = &face;
    cmn.p_common_param = &common;
    cmn.m_kvllite_prop_info = &prop;
    tmp.ac_decay_lut[0] = 0;
    tmp.ac_decay_lut[1] = 768;
    tmp.ac_min = 1024;
    cmn.p_tmp_param = &tmp;
    flow.flow_enum = 1;
    int32_t* s = W(stat);
    s[KVLLITE_STAT_W_BLK_X] = gx;
    s[KVLLITE_STAT_W_BLK_Y] = gy;
    // These words describe one grid and must change together: 1 << 4 gives 16 intervals for 17
    // points, and 1 << 8 gives the step of 256.
    s[KVLLITE_STAT_W_BINS] = 17;
    s[KVLLITE_STAT_W_SHIFT] = 8;
    s[KVLLITE_STAT_W_STEP] = 256;
    s[KVLLITE_STAT_W_BIN_BITS] = 4;
    for (int i = 0; i < 17; ++i) s[KVLLITE_STAT_W_AXIS + i] = kAxis17[i];
    // Per-block values cover all 9 x 12 = 108 slots even when gx and gy are smaller.
    for (int k = 0; k < 108; ++k) s[KVLLITE_STAT_W_BCE_APL + k] = 128;
    for (int i = 0; i < 129; ++i) s[KVLLITE_STAT_W_GLB_HIST + i] = i;
    int32_t* c = W(cae);
    for (int i = 0; i < 17; ++i) c[KVL_CAE_W_FG_CURVE + i] = kAxis17[i];
    int32_t* l = W(ls);
    for (int i = 0; i < 129; ++i) {
      l[KVL_LS_W_CAE_GLB + i] = kvllite_axis129[i];
      l[KVL_LS_W_CASCADE129 + i] = kvllite_axis129[i];
      l[KVL_LS_W_CASCADE_UPB + i] = 4095;
    }
    for (int i = 0; i < 257; ++i) l[KVL_LS_W_CASCADE257 + i] = 16 * i;
    for (int k = 0; k < 108; ++k) {
      l[KVL_LS_W_FG_APL + k] = 2048;
      l[KVL_LS_W_BG_APL1 + k] = 2048;
      l[KVL_LS_W_BG_APL2 + k] = 2048;
      // A block owns 33 histogram words; with 17 bins the other 16 stay zero.
      for (int j = 0; j < 17; ++j) l[KVL_LS_W_HIST + 33 * k + j] = 10;
    }
    l[KVL_LS_W_GAIN_IDX] = 1024;
    l[KVL_LS_W_ANCHOR_X_MID] = 1000;
    l[KVL_LS_W_ANCHOR_Y_MID] = 1500;
    l[KVL_LS_W_ZOOM] = 1024;
    int32_t* m = W(metering);
    m[KVL_MET_W_FULL_LV] = 150;
    m[KVL_MET_W_LV_IDX_LO] = 15;
    m[KVL_MET_W_LV_IDX_HI] = 15;
    m[KVL_MET_W_LV_L] = 150;
    m[KVL_MET_W_LV_H] = 150;
  }
  int32_t& lw(int32_t i) { return local.w[i]; }
  // rsv0, rsv1 and rsv2 start 22 words apart in the local record, so rsv0(16) is word 448 and
  // rsv1(7) is word 461.
  int32_t& rsv0(int32_t k) { return local.w[432 + k]; }
  int32_t& rsv1(int32_t k) { return local.w[454 + k]; }
  int32_t& rsv2(int32_t k) { return local.w[476 + k]; }
  int32_t* lsw() { return W(ls); }
  void set_bg(bool bg) { W(cae)[KVL_CAE_W_IS_BCE_BG] = bg ? 1 : 0; }

  kvllite_local_normal_in_t normal_in(bool with_dwg = false, bool with_seg = false) {
    return {&stat, &aitone, &metering, &pipe, &crop, with_seg ? &aiseg : nullptr, &cae, &ls,
            with_dwg ? &dwg : nullptr};
  }
  // nstate and nout survive between calls, so a second call on the same scene acts as the next
  // frame.
  void run_normal(bool with_dwg = false, bool with_seg = false) {
    kvllite_local_normal_in_t in = normal_in(with_dwg, with_seg);
    kvllite_local_normal_out_t* o = &nout;
    kvllite_calc_local_normal(&cmn, &nstate, &in, &o, &flow);
  }
};

inline std::unique_ptr<Scene> make_scene(int32_t gx = 12, int32_t gy = 9) { return std::make_unique<Scene>(gx, gy); }

// Fills a scene with random valid statistics: monotone cascade curves with
// an upper bound, random APL maps and histograms.
inline void randomize(Scene& s, std::mt19937& rng) {
  std::uniform_int_distribution<int> apl(0, 4095), h(0, 200), step(8, 24);
  int32_t* l = s.lsw();
  int32_t v = 0;
  for (int i = 0; i < 257; ++i) {
    // Steps of 8 to 24 average 16, so 256 of them may pass 4095 or fall short of it: the clamp
    // handles the first case, the fixed last entry the second.
    l[KVL_LS_W_CASCADE257 + i] = std::min(v, 4095);
    v += step(rng);
  }
  l[KVL_LS_W_CASCADE257 + 256] = 4095;
  // The bound reaches 4095 at i = 103, where 32 * 103 + 800 is 4096; below that it can cut into
  // the curve.
  for (int i = 0; i < 129; ++i) l[KVL_LS_W_CASCADE_UPB + i] = std::min(4095, 32 * i + 800);
  l[KVL_LS_W_CASCADE_UPB + 128] = 4095;
  for (int k = 0; k < 108; ++k) {
    l[KVL_LS_W_FG_APL + k] = apl(rng);
    l[KVL_LS_W_BG_APL1 + k] = apl(rng);
    l[KVL_LS_W_BG_APL2 + k] = apl(rng);
    for (int j = 0; j < 33; ++j) l[KVL_LS_W_HIST + 33 * k + j] = h(rng);
  }
}

}  // namespace lcltest
