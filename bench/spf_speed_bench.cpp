// The SPF stage on its own records, for the split between its 32-bit lane
// passes and the general ones: a valid 12 x 9 frame of 17-point curves, the
// same with 33-point curves, one whose curve values pass 2^15 (the general
// products), one with face weights on a third of the blocks (their range
// LUTs per block), the global-only request that passes the curves on, the
// sample tuning's shape, and neighbour weights that vary per point.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "core/cmn.h"
#include "global/aitone_global.h"
#include "global/cae.h"
#include "local/local_face.h"
#include "local/local_normal.h"
#include "local/local_spf.h"
#include "local/local_tuning.h"
#include "local/record_words.h"
#include "pipeline/flow_info.h"
#include "platform/log.h"
#include "prepro/crop.h"
#include "prepro/fd.h"
#include "prepro/metering.h"
#include "prepro/stat.h"

namespace {

int quiet_print(int32_t, const char*, const char*, ...) { return 0; }

// kSampleShape: as the sample tuning runs it, no anchor curve and every
// neighbour weight the floor; kVaryingNeighbours: neighbour weights from
// their range LUT (a blend ratio above 0).
enum spf_case : int {
  kValid17 = 0,
  kValid33 = 1,
  kWideValues = 2,
  kFaces = 3,
  kGlobalOnly = 4,
  kSampleShape = 5,
  kVaryingNeighbours = 6
};

struct SpfRig {
  kvllite_local_param_t local{};
  kvllite_face_param_t face{};
  kvllite_common_param_t common{};
  kvllite_prop_info_t prop{};
  kvllite_cmn_t cmn{};
  kvllite_flow_info_t flow{};
  kvllite_prepro_stat_t stat{};
  kvllite_prepro_metering_t metering{};
  kvllite_prepro_crop_t crop{};
  kvllite_prepro_fd_t fd{};
  kvllite_aitone_out_t aitone{};
  kvllite_cae_out_t cae{};
  kvllite_local_normal_out_t nout{};
  kvllite_local_face_out_t fout{};
  kvllite_bce_blk_curves_t blend{};
  kvllite_local_spf_state_t state{};
  kvllite_bce_blk_curves_t out{};

  explicit SpfRig(int which) {
    kvllite_log_reset();
    kvllite_log_install_print(quiet_print);
    kvllite_g_log_level = 1;
    cmn.p_param_using_local = &local;
    cmn.p_param_using_face = &face;
    cmn.p_common_param = &common;
    cmn.m_kvllite_prop_info = &prop;
    flow.flow_enum = 1;
    const int32_t n = which == kValid33 ? 33 : 17;
    int32_t* s = kvllite_words_mut(&stat);
    s[KVLLITE_STAT_W_BLK_X] = 12;
    s[KVLLITE_STAT_W_BLK_Y] = 9;
    s[KVLLITE_STAT_W_BINS] = n;
    s[KVLLITE_STAT_W_SHIFT] = n == 33 ? 7 : 8;
    s[KVLLITE_STAT_W_STEP] = n == 33 ? 128 : 256;
    s[KVLLITE_STAT_W_BIN_BITS] = n == 33 ? 5 : 4;
    for (int i = 0; i < n; ++i) s[KVLLITE_STAT_W_AXIS + i] = std::min(4095, i * (4096 / (n - 1)));
    std::mt19937 rng(11);
    const int32_t top = which == kWideValues ? 60000 : 4095;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) {
        int32_t v = static_cast<int32_t>(rng() % 200);
        for (int k = 0; k < n; ++k) {
          blend.curve[y][x][k] = std::min(v, top);
          v += static_cast<int32_t>(rng() % (2 * top / n + 1));
          nout.local_hist[y][x][k] = static_cast<int32_t>(rng() % 40);
        }
        nout.blk_splitted_apl.val[y][x] = static_cast<int32_t>(rng() % 4096);
        fout.face_curve_weight.val[y][x] = which == kFaces && (x + y) % 3 == 0 ? 700 : 0;
      }
    int32_t* m = kvllite_words_mut(&metering);
    m[KVL_MET_W_TPF_SPEED] = 30;
    m[KVL_MET_W_KNEE_VAL] = 3891;
    fd.face_y = 1400 << 4;
    crop.kvl_width = 1200, crop.kvl_height = 900, crop.p2_ratio = 1.0;
    common.w[7312 + 19 * 30 + 13] = 1;  // SPF2.0
    common.w[7312 + 19 * 43 + 17] = which == kSampleShape ? 0 : 4;  // anchor weight
    if (which == kVaryingNeighbours) common.w[7312 + 19 * 43 + 15] = 300;  // blend ratio
    aitone.glb_curve_mid = 1800.0f, aitone.tp_g1 = 1500;
    if (which == kGlobalOnly) local.w[KVL_LW_GLOBAL_ONLY] = 1;
  }
  void run() {
    kvllite_local_spf_in_t in{&metering, &stat, &fd, &nout, &blend, &cae, &aitone, &fout, &crop};
    kvllite_bce_blk_curves_t* o = &out;
    kvllite_calc_local_spf(&cmn, &state, &in, &o, &flow);
  }
};

void BM_SpfStageCases(benchmark::State& state) {
  auto rig = std::make_unique<SpfRig>(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rig->run();
    benchmark::DoNotOptimize(rig->out.curve[4][4][8]);
  }
}
BENCHMARK(BM_SpfStageCases)
    ->ArgName("case")
    ->Arg(kValid17)
    ->Arg(kValid33)
    ->Arg(kWideValues)
    ->Arg(kFaces)
    ->Arg(kGlobalOnly)
    ->Arg(kSampleShape)
    ->Arg(kVaryingNeighbours);

}  // namespace
