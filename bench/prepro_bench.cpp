// Per-frame cost of the input preprocessing of one dip0 frame: statistics on
// the full 12 x 9 grid, a 257-point CAE pipe, crop, exposure with queues,
// metering, three faces on the multiface small-map path, a 1,600 x 1,200
// segmentation map, lookup tables and key; and the older family's isp7s
// adaptor with the delay compensation on a full grid.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/cmn.h"
#include "core/tuning_views.h"
#include "kvl_lite_if3.h"
#include "kvllite_if4.h"
#include "pipeline/flow_info.h"
#include "platform/config.h"
#include "platform/log.h"
#include "prepro/ae.h"
#include "prepro/aiseg.h"
#include "prepro/crop.h"
#include "prepro/dbkey.h"
#include "prepro/fd.h"
#include "prepro/lut.h"
#include "prepro/metering.h"
#include "prepro/pipe.h"
#include "prepro/stat.h"
#include "prepro/stat_isp7s.h"

namespace {

// One camera's common record, tuning and host items, built once.
struct Scene {
  // Shared by all the stages below, and by all the benchmarks, since there is a single Scene.
  kvllite_cmn_t cmn{};
  std::unique_ptr<kvllite_common_param_t> common = std::make_unique<kvllite_common_param_t>();
  std::unique_ptr<kvllite_local_param_t> local = std::make_unique<kvllite_local_param_t>();
  std::unique_ptr<kvllite_kc2_param_t> kc2 = std::make_unique<kvllite_kc2_param_t>();
  std::unique_ptr<kvllite_face_param_t> face = std::make_unique<kvllite_face_param_t>();
  std::unique_ptr<kvllite_global_param_t> global = std::make_unique<kvllite_global_param_t>();
  kvllite_prop_info_t prop{};
  kvllite_flow_info_t flow{};

  std::vector<uint32_t> gtms = std::vector<uint32_t>(129);
  // 12 x 9 = 108 blocks at 24 bytes per block; the isp7s buffer below has 40 bytes per block for
  // the same grid.
  std::vector<uint8_t> bceso = std::vector<uint8_t>(24 * 108);
  std::vector<uint8_t> bceso7 = std::vector<uint8_t>(40 * 108);
  std::vector<uint32_t> bcesyo = std::vector<uint32_t>(119);
  std::vector<uint16_t> slm = std::vector<uint16_t>(64 * 48);
  kvllite_if4_stat_t stat_item{};
  kvllite_if3_stat_in_t stat7{};
  std::unique_ptr<kvllite_ae_pipe_t> ae_pipe = std::make_unique<kvllite_ae_pipe_t>();
  std::unique_ptr<kvllite_ltm_pipe_t> ltm_pipe = std::make_unique<kvllite_ltm_pipe_t>();
  kvllite_if4_aepipe_item_t ae_pipe_item{};
  kvllite_if4_ltmpipe_item_t ltm_pipe_item{};
  std::unique_ptr<kvllite_if4_ae_t> ae_item = std::make_unique<kvllite_if4_ae_t>();
  kvllite_if4_crop_t crop_item{};
  std::unique_ptr<kvllite_if4_fd_t> fd_item = std::make_unique<kvllite_if4_fd_t>();
  kvllite_if4_calc_flow_t host_flow{};
  std::unique_ptr<kvllite_if4_aiseg_t> aiseg_item = std::make_unique<kvllite_if4_aiseg_t>();
  // One byte per map pixel, 1,920,000 in all; it must agree with the ai_map fields set in the
  // constructor.
  std::vector<uint8_t> labels = std::vector<uint8_t>(1600 * 1200);
  uint8_t cv = 0;
  std::vector<uint32_t> tggm = std::vector<uint32_t>(256);
  uint32_t end_var = 4095;
  kvllite_lut_ptr_block_t lut_block{};
  kvllite_db_key_t key{};

  // Records and states of the pass.
  std::unique_ptr<kvllite_prepro_stat_t> stat = std::make_unique<kvllite_prepro_stat_t>();
  // Written by ae_calc and then read by metering, face and the isp7s adaptor, so the records here
  // form the link between stages.
  kvllite_prepro_ae_t ae{};
  std::unique_ptr<kvllite_prepro_ae_state_t> ae_state = std::make_unique<kvllite_prepro_ae_state_t>();
  std::unique_ptr<kvllite_prepro_pipe_t> pipe = std::make_unique<kvllite_prepro_pipe_t>();
  kvllite_prepro_crop_t crop{};
  kvllite_prepro_crop_state_t crop_state{};
  // Set once at the end of the constructor and then passed as an input to metering, face and
  // isp7s.
  kvllite_frame_common_t fc{};
  kvllite_prepro_metering_t metering{};
  kvllite_prepro_metering_state_t metering_state{};
  std::unique_ptr<kvllite_prepro_fd_t> fd = std::make_unique<kvllite_prepro_fd_t>();
  std::unique_ptr<kvllite_prepro_fd_state_t> fd_state = std::make_unique<kvllite_prepro_fd_state_t>();
  std::unique_ptr<kvllite_prepro_aiseg_t> aiseg = std::make_unique<kvllite_prepro_aiseg_t>();
  std::unique_ptr<kvllite_prepro_lut_t> lut = std::make_unique<kvllite_prepro_lut_t>();
  kvllite_prepro_dbkey_t dbkey{};

  Scene() {
    // A fixed seed makes the data the same on each run. The buffers draw from one generator in
    // sequence, so a new draw placed early changes all the data after it.
    std::mt19937 rng(3);
    kvllite_g_log_level.store(0);  // the product's level: gated lines off
    // Tuning words that are not set below read as zero, so the switches that follow are set after
    // these clears.
    std::memset(common.get(), 0, sizeof(*common));
    std::memset(local.get(), 0, sizeof(*local));
    std::memset(kc2.get(), 0, sizeof(*kc2));
    std::memset(face.get(), 0, sizeof(*face));
    std::memset(global.get(), 0, sizeof(*global));
    cmn.cam_id = 0;
    cmn.mw_req_num = 100;
    cmn.m_hw_platform = 802;
    cmn.p_common_param = common.get();
    cmn.p_param_using_local = local.get();
    cmn.p_param_using_kc2 = kc2.get();
    cmn.p_param_using_face = face.get();
    cmn.p_param_using_global = global.get();
    cmn.m_kvllite_prop_info = &prop;
    flow.flow_enum = KVLLITE_FLOW_NORMAL;
    local->w[KVLLITE_LOCAL_RSV2_BASE + 11] = 1;  // request queues on
    local->w[220] = 1;                           // segmentation shares on
    // The offset from the base is 19 * 42 + 17 = 815: word 17 of the 19-word row 42. The isp7s
    // benchmark sets the same word of row 36.
    common->w[KVLLITE_BCEINT_BASE + 19 * 42 + 17] = 1;  // face enlargement
    face->w[2] = 1;  // small map
    face->w[3] = 1;  // multiface
    face->w[337] = 1;

    for (auto& b : gtms) b = rng() % 4000;
    for (auto& b : bceso) b = static_cast<uint8_t>(rng());
    for (auto& b : bceso7) b = static_cast<uint8_t>(rng());
    for (auto& s : slm) s = static_cast<uint16_t>(rng() % 4096);
    // Positional initialisation: the values must follow the member order of the struct. 64 x 48
    // describes slm and 12 x 9 the block grid, matching the buffer sizes above.
    stat_item = {gtms.data(), slm.data(), bceso.data(), bcesyo.data(), 64, 48, 12, 9, nullptr, nullptr,
                 nullptr,     nullptr,    0,            0,             {0, 0}};
    // The isp7s item shares gtms and bcesyo with the item above and differs in its block buffer.
    stat7.kvlsho = gtms.data();
    stat7.kvlsbo = bceso7.data();
    stat7.kvlsyo = bcesyo.data();
    stat7.blk_x_num = 12;
    stat7.blk_y_num = 9;

    std::memset(ae_pipe.get(), 0, sizeof(*ae_pipe));
    std::memset(ltm_pipe.get(), 0, sizeof(*ltm_pipe));
    ae_pipe->ctrl_enable = 2;
    ae_pipe->tone_curve_point_num = 257;
    for (int i = 0; i < 257; ++i) {
      // Steps of 16 reach 4096 at i = 256, so the last point is held at 4095, the top 12-bit code.
      ae_pipe->tone_curve_x[i] = i * 16 < 4095 ? i * 16 : 4095;
      // A brightening curve that rises over the whole range and keeps both ends: x = 0 gives 0, x
      // = 2048 gives 3071 and x = 4095 gives 4095 * 4096 / 4096 = 4095. The largest product is
      // about 16.8 million, well within 32 bits.
      ae_pipe->tone_curve_y[i] = (ae_pipe->tone_curve_x[i] * (8191 - ae_pipe->tone_curve_x[i])) / 4096;
    }
    // Indices in rising order inside the 257 points; on the axis above they fall at x = 480, 1600
    // and 3200.
    ae_pipe->tone_curve_dt_idx = 30;
    ae_pipe->tone_curve_mt_idx = 100;
    ae_pipe->tone_curve_bt_idx = 200;
    ae_pipe->is_face = 1;
    for (int k = 0; k < 3; ++k) ae_pipe->face_v_wt[k] = 1;
    ltm_pipe->evc_curve_enable = 1;
    for (int i = 0; i < 24; ++i) ltm_pipe->ltm_x_axis[i] = KVLLITE_DEFAULT_LTM_X_AXIS[i];
    // A straight line over 17 points in steps of 256, with the last held at 4095 instead of 4096.
    for (int i = 0; i < 17; ++i) ltm_pipe->ltm_curve[i] = i * 256 < 4095 ? i * 256 : 4095;
    ltm_pipe->max_x = 4095;
    ae_pipe_item.pipe = ae_pipe.get();
    ltm_pipe_item.pipe = ltm_pipe.get();

    std::memset(ae_item.get(), 0, sizeof(*ae_item));
    ae_item->lv = 95;
    ae_item->hdr_ratio = 1000;
    for (int k = 0; k < 10; ++k) ae_item->ae_tonegain_multicam[k] = 1000;

    // The sizes in this item are all 4:3: 1600 x 1200, 4000 x 3000 and 2000 x 1500. Fields not
    // assigned keep the zero from the member's initialiser.
    crop_item.kvl_width = 1600;
    crop_item.kvl_height = 1200;
    crop_item.crop_x_width = 1600;
    crop_item.crop_y_height = 1200;
    crop_item.sensor_full_width = crop_item.sensor_crop1_x_width = 4000;
    crop_item.sensor_full_height = crop_item.sensor_crop1_y_height = 3000;
    crop_item.sensor_ratio_width = crop_item.sensor_crop2_x_width = crop_item.p1_crop_x_width = 2000;
    crop_item.sensor_ratio_height = crop_item.sensor_crop2_y_height = crop_item.p1_crop_y_height = 1500;

    std::memset(fd_item.get(), 0, sizeof(*fd_item));
    fd_item->face_num = 3;
    for (int k = 0; k < 3; ++k) {
      // The three boxes span 200 to 400, 600 to 800 and 1000 to 1200 across, so they do not
      // overlap and fit the 1600-wide image. The raw boxes are equal to the others.
      fd_item->left[k] = fd_item->raw_left[k] = 200 + 400 * k;
      fd_item->top[k] = fd_item->raw_top[k] = 300;
      fd_item->right[k] = fd_item->raw_right[k] = 400 + 400 * k;
      fd_item->bottom[k] = fd_item->raw_bottom[k] = 550;
    }

    std::memset(aiseg_item.get(), 0, sizeof(*aiseg_item));
    // Labels run from 0 to 7, drawn independently per pixel, so the map has no connected regions
    // to speak of.
    for (auto& l : labels) l = static_cast<uint8_t>(rng() % 8);
    aiseg_item->labelmap = labels.data();
    aiseg_item->cvmap_p = &cv;
    aiseg_item->ai_map_width = 1600;
    aiseg_item->ai_map_height = 1200;
    aiseg_item->ai_map_size = 1600 * 1200;
    aiseg_item->semantic_class_ver = 6;

    // Puts a 12-bit code in the top 12 bits of the word. The last entry is 4080 << 20 =
    // 0xFF000000, which fits 32 bits; the unsigned literal matters, as a signed shift would
    // overflow from i = 128 on.
    for (uint32_t i = 0; i < 256; ++i) tggm[i] = (16u * i) << 20;
    // Both tables, and both end values below, point at the same storage, so a change to one is a
    // change to the other.
    lut_block.pTGGM_LUT = tggm.data();
    lut_block.pTCC_LUT = tggm.data();
    lut_block.pTGGM_END_VAR = &end_var;
    lut_block.pTCC_END_VAR = &end_var;

    std::memset(stat.get(), 0, sizeof(*stat));
    std::memset(ae_state.get(), 0, sizeof(*ae_state));
    std::memset(pipe.get(), 0, sizeof(*pipe));
    std::memset(fd.get(), 0, sizeof(*fd));
    std::memset(fd_state.get(), 0, sizeof(*fd_state));
    std::memset(aiseg.get(), 0, sizeof(*aiseg));
    std::memset(lut.get(), 0, sizeof(*lut));
    void* out_stat[1] = {stat.get()};
    // Runs after the record is cleared, since a later memset would wipe what init put there, and
    // after cmn and flow are filled in.
    kvllite_if4_stat_isp8s_init(&cmn, nullptr, nullptr, out_stat, &flow);
    fc.kvl_frame_no = 5;
    fc.kvls_delay = 1;
  }

  // Like the wrappers after it, builds its pointer tables on the stack per call; the slot order is
  // the stage's interface. A null second argument marks a stage that is given no state record.
  void stat_calc() {
    void* in[4] = {&stat_item, nullptr, nullptr, nullptr};
    void* out[1] = {stat.get()};
    kvllite_if4_stat_isp8s_calc(&cmn, nullptr, in, out, &flow);
  }
  void crop_calc() {
    void* in[1] = {&crop_item};
    void* out[1] = {&crop};
    kvllite_if4_crop_calc(&cmn, &crop_state, in, out, &flow);
  }
  void ae_calc() {
    // The number goes up before the call, so the first request is 1 and repeated calls do not
    // present the same one. The ten per-camera numbers are set equal to it.
    ++ae_item->req_num;
    for (int k = 0; k < 10; ++k) ae_item->ae_req_num_multicam[k] = ae_item->req_num;
    void* in[1] = {ae_item.get()};
    void* out[1] = {&ae};
    kvllite_if4_ae_calc(&cmn, ae_state.get(), in, out, &flow);
  }
  void pipe_calc() {
    void* in[3] = {&ae_pipe_item, &ltm_pipe_item, nullptr};
    void* out[1] = {pipe.get()};
    kvllite_if4_pipe_calc(&cmn, nullptr, in, out, &flow);
  }
  void metering_calc() {
    // Reads the ae, pipe and stat records, so a frame runs those three stages first.
    void* in[4] = {&fc, &ae, pipe.get(), stat.get()};
    void* out[1] = {&metering};
    kvllite_calc_metering(&cmn, &metering_state, in, out, &flow);
  }
  void fd_calc() {
    // Takes the host's crop item, not the crop record that crop_calc writes, but does depend on
    // ae, pipe and metering having been computed.
    void* in[9] = {fd_item.get(), ae_item.get(), &crop_item, &host_flow, &ae,
                   pipe.get(),    &fc,           &metering,  &stat_item};
    void* out[1] = {fd.get()};
    kvllite_if4_fd_calc(&cmn, fd_state.get(), in, out, &flow);
  }
  void aiseg_calc() {
    void* in[1] = {aiseg_item.get()};
    void* out[1] = {aiseg.get()};
    kvllite_if4_aiseg_calc(&cmn, nullptr, in, out, &flow);
  }
  void lut_calc() {
    // The table block belongs in slot 1; slot 0 is passed as null.
    void* in[2] = {nullptr, &lut_block};
    void* out[1] = {lut.get()};
    kvllite_if4_lut_calc(&cmn, nullptr, in, out, &flow);
  }
  void dbkey_calc() {
    void* in[1] = {&key};
    void* out[1] = {&dbkey};
    kvllite_if4_dbkey_calc(&cmn, nullptr, in, out, &flow);
  }
  void isp7s_calc() {
    void* in[4] = {&stat7, &fc, &ae, pipe.get()};
    // Writes the same stat record as stat_calc, so whichever of the two ran last decides what
    // metering and face would read.
    void* out[1] = {stat.get()};
    adaptor_stat_action_normal(&cmn, nullptr, in, out, &flow);
  }
};

Scene& scene() {
  // Built on the first call and kept until the process ends. Callers fetch it before their loop,
  // which keeps construction out of the timing, and they share its records and states, so a
  // benchmark that changes an input must mind the ones that run later.
  static Scene s;
  return s;
}

void BM_PreproStatFullGrid(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    s.stat_calc();
    benchmark::DoNotOptimize(s.stat->bce_apl[8][11]);
  }
}
BENCHMARK(BM_PreproStatFullGrid);

void BM_PreproPipeCae257(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    s.pipe_calc();
    benchmark::DoNotOptimize(s.pipe->mid_tone);
  }
}
BENCHMARK(BM_PreproPipeCae257);

void BM_PreproCropAeLutKey(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    s.crop_calc();
    // The one step here whose wrapper changes its own input, through the request number; the other
    // three present the same items again.
    s.ae_calc();
    s.lut_calc();
    s.dbkey_calc();
    benchmark::DoNotOptimize(s.crop.fov_width);
  }
}
BENCHMARK(BM_PreproCropAeLutKey);

void BM_PreproMetering(benchmark::State& state) {
  Scene& s = scene();
  // Fills two of the records metering reads, once and untimed, so the loop measures metering
  // alone.
  s.stat_calc();
  s.pipe_calc();
  for (auto _ : state) {
    s.metering_calc();
    benchmark::DoNotOptimize(s.metering.glb_ref_pt);
  }
}
BENCHMARK(BM_PreproMetering);

void BM_PreproFaceThreeFacesSmallMap(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    s.fd_calc();
    benchmark::DoNotOptimize(s.fd->face_v);
  }
}
BENCHMARK(BM_PreproFaceThreeFacesSmallMap);

void BM_PreproAiseg1600x1200(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    // The full 1,920,000-byte label map is handed over again on each iteration.
    s.aiseg_calc();
    benchmark::DoNotOptimize(s.aiseg->sky_conf[4][4]);
  }
}
BENCHMARK(BM_PreproAiseg1600x1200);

void BM_PreproIsp7sWithDelayComp(benchmark::State& state) {
  Scene& s = scene();
  // Saved because the scene is shared: the adaptor is run as platform 800, and the value is put
  // back after the loop so that later benchmarks see 802 again.
  const uint32_t platform = s.cmn.m_hw_platform;
  s.cmn.m_hw_platform = 800;
  s.common->w[KVLLITE_BCEINT_BASE + 19 * 36 + 17] = 1;
  // Sets a fixed exposure gap of 300, or 0.3 in units of the x1000 scale, whatever ae holds by
  // now: an index of 0 gives a previous one of 300.
  s.ae.pre_ev_idx_x1000 = s.ae.ev_idx_x1000 + 300;
  for (auto _ : state) {
    s.isp7s_calc();
    benchmark::DoNotOptimize(s.stat->bce_apl[8][11]);
  }
  s.cmn.m_hw_platform = platform;
}
BENCHMARK(BM_PreproIsp7sWithDelayComp);

// The whole input preprocessing of one dip0 frame, in the pass's order.
void BM_PreproDip0Frame(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    // The order matters where one stage reads another's record: metering needs stat, ae and pipe,
    // and face needs ae, pipe and metering. Segmentation, lookup tables and key take none of these
    // records through their pointer tables.
    s.aiseg_calc();
    s.stat_calc();
    s.crop_calc();
    s.ae_calc();
    s.pipe_calc();
    s.metering_calc();
    s.fd_calc();
    s.lut_calc();
    s.dbkey_calc();
    benchmark::DoNotOptimize(s.fd->face_v);
  }
}
BENCHMARK(BM_PreproDip0Frame);

}  // namespace
