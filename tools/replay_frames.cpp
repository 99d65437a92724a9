// `replay FILE...`: reads each file with a bound, splits it into dumps and
// walks every frame strictly (tools/replay_parse), then replays:
// - item-17 dumps of consecutive calls as one sequence per recording: every
//   frame is rerun, the first included. The first is restored whole (its main
//   part, then its dc part, so that the state on entry to the call wins) into
//   a fresh handle whose host buffers start zero-filled and take the dumped
//   register contents the frame holds; every later frame by its input records
//   only, so the state carried from call to call is the rerun's own.
// - ALGODATA ring frames one by one, each restored whole into a fresh handle.
// After each rerun every output record the frame holds is compared byte for
// byte with the rerun's output.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/cmn.h"
#include "dump/dump_buff.h"
#include "dump/dump_files.h"
#include "dump/dump_frame.h"
#include "dump/dump_replay.h"
#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "frame/if4_init.h"
#include "kvllite_if4.h"
#include "pipeline/controller_blocks.h"
#include "pipeline/dump_record.h"
#include "replay_parse.h"
#include "replay_tool.h"

namespace {

constexpr size_t kPipeBytes = 4096u;
constexpr size_t kMapBytes = 1u << 20;    // statistics image and AI maps: w x h up to 1 MiB
constexpr size_t kImageBytes = 1u << 16;  // register images: above every chip's largest
constexpr size_t kSmallBytes = 4096u;     // LUT tables, end values and the other host buffers

// Descriptor records hold host addresses and sizes the call was given: inputs
// of the call, not outputs.
constexpr uint32_t kTagOutFirst = 23u, kTagOutLast = 34u;
constexpr uint32_t kWordBytes = 4u;

bool api_input_tag(uint32_t tag) {
  return kvllite_dump_tag_owner(tag) == KVLLITE_TAG_OWNER_API_INPUT;
}

// A one-slot buffer holding the chosen records of a frame, so that a reader
// restores just those.
struct Scratch {
  std::vector<uint8_t> bytes;
  kvllite_dump_buff_t desc{};
};

template <typename Keep>
Scratch scratch_of(const ReplayDump& d, const ReplayFrame& f, Keep keep) {
  const kvllite_dump_header_t& from = *d.header();
  Scratch s;
  std::vector<uint8_t> body;
  const uint8_t* slot = d.slot(f);
  for (const ReplayRecord& r : f.records) {
    if (!keep(r)) continue;
    const uint8_t* at = slot + r.offset;
    body.insert(body.end(), at, at + from.struct_header_size + r.size);
  }
  body.resize(body.size() + from.struct_header_size, 0u);  // a zero header ends the frame
  kvllite_dump_header_t h = from;
  h.dump_header_size = static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES);
  h.data_size = static_cast<uint32_t>(body.size());
  h.capacity = 1u;
  h.count = 1u;
  h.tail_idx = 0u;
  h.keyframe_period = 1u;
  h.dump_level = h.keyframe_level = f.level;
  h.unit_size = h.data_size;
  h.keyframe_unit_size = h.data_size;
  s.bytes.resize(sizeof h + body.size());
  std::memcpy(s.bytes.data(), &h, sizeof h);
  std::memcpy(s.bytes.data() + sizeof h, body.data(), body.size());
  s.desc = {static_cast<int32_t>(s.bytes.size()), s.bytes.data()};
  return s;
}

// Offset of the frame's first API-input record: the dc part lies before it.
uint32_t main_start(const ReplayFrame& f) {
  for (const ReplayRecord& r : f.records) {
    if (api_input_tag(r.tag)) return r.offset;
  }
  return f.slot_size;
}

// The tool's own buffers behind every pointer field of the handle's items,
// zero-filled as a host's fresh buffers and at least as large as the record
// that fills each.
struct LiveBuffers {
  std::vector<uint8_t> stat[8], maps[2], lut[9], pipes[2], images[4];
  LiveBuffers() {
    for (auto& b : stat) b.assign(kMapBytes, 0u);
    for (auto& b : maps) b.assign(kMapBytes, 0u);
    for (auto& b : lut) b.assign(kSmallBytes, 0u);
    for (auto& b : pipes) b.assign(kPipeBytes * 2u, 0u);
    for (auto& b : images) b.assign(kImageBytes, 0u);
  }
  template <typename T>
  static T* as(std::vector<uint8_t>& b) {
    return reinterpret_cast<T*>(b.data());
  }
  void attach(kvllite_if4_handle* h) {
    kvllite_if4_stat_t& st = h->calcdip_in_stat;
    st.kvlsho = as<uint32_t>(stat[0]);
    st.kvlso = as<uint16_t>(stat[1]);
    st.kvlsbo = as<uint8_t>(stat[2]);
    st.kvlsyo = as<uint32_t>(stat[3]);
    st.rsv48 = stat[4].data();
    st.csmcsd2o_yuv_statistics = as<uint32_t>(stat[5]);
    st.traw_apl = as<uint64_t>(stat[6]);
    st.yuv_ai_in = as<uint8_t>(stat[7]);
    h->calcdip_in_aiseg.labelmap = maps[0].data();
    h->calcdip_in_aiseg.cvmap_p = maps[1].data();
    kvllite_lut_ptr_block_t& t = h->calcdip_in_lut.tables;
    const uint32_t** tables[9] = {&t.pTGGM_LUT,   &t.pTIGGM_LUT,  &t.pP1TGGM_LUT,  &t.pTCC_LUT,      &t.pTGGM_END_VAR,
                                  &t.p_end_rsv40, &t.p_end_rsv48, &t.pTCC_END_VAR, &t.pPF_TARGET_LUT};
    for (int i = 0; i < 9; ++i) *tables[i] = as<uint32_t>(lut[i]);
    // The size words come from the dump; 0 here lets only the dumped size bound the copy.
    h->calcdip_in_aepipe = {as<kvllite_ae_pipe_t>(pipes[0]), 0, 0u};
    h->calcdip_in_ltmpipe = {as<kvllite_ltm_pipe_t>(pipes[1]), 0, 0u};
    kvllite_reg_out_t* regs[4] = {&h->calcdip_out_kvlreg, &h->calcdip_out_dwgreg, &h->calcdip_out_racreg,
                                  &h->calcdip_out_prereg};
    for (int i = 0; i < 4; ++i) regs[i]->reg = as<uint32_t>(images[i]);
  }
};

// One replay handle: created by the dip init with the recording's chip,
// platform and the tool's properties, its controllers allocated by that
// init; the tuning groups come from the dump, never from the database.
class Replayer {
 public:
  Replayer(const ReplayIdentity& id, uint32_t cam, uint64_t user) : id_(id), cam_(cam), user_(user) {
    init_flow_ = {id_.platform.c_str(), id_.chip_id, 0};
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow_, &init_flow_},
                                  {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db_, &init_db_},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns_, &fns_}};
    const kvllite_if4_item_list_t list{3, items};
    kvllite_if4_initdip(cam_, user_, &list);
    h_ = memory_select(cam_, user_);
    if (h_ != nullptr) {
      // The init may leave the controller blocks to the first calc, which
      // would come too late for the frame's controller records: they are
      // made now, as that first calc would make them.
      kvllite_if4_controller_init(h_, &h_->cmn, h_->cmn.m_dip_flow_mode);
      h_->cmn.sim_use_hint[KVLLITE_SIM_USE_DUMP_DB] = 1u;
      live_->attach(h_);
    }
  }
  ~Replayer() {
    if (h_ != nullptr) kvllite_if4_deletedip(cam_, user_);
  }
  Replayer(const Replayer&) = delete;
  Replayer& operator=(const Replayer&) = delete;
  bool ok() const { return h_ != nullptr; }
  const ReplayIdentity& identity() const { return id_; }
  uint32_t cam() const { return cam_; }
  uint64_t user() const { return user_; }

  void restore(const kvllite_dump_buff_t* desc) { kvllite_if4_get_dump_data(desc, h_, 0u); }
  // The controllers keep the host's statistics image as a pointer of their
  // own, which the live-pointer rule keeps only when it is live: it points
  // to the tool's image buffer, as the host's run had it point to the host's.
  void prime_live_copies() {
    const uint16_t* kvlso = h_->calcdip_in_stat.kvlso;
    if (h_->p_dip0_ctrl != nullptr) h_->p_dip0_ctrl->stat.kvlso = kvlso;
    if (h_->p_dip1_ctrl != nullptr) h_->p_dip1_ctrl->stat.kvlso = kvlso;
    if (h_->p_dip2_ctrl != nullptr) h_->p_dip2_ctrl->stat.kvlso = kvlso;
    if (h_->p_dip3_ctrl != nullptr) h_->p_dip3_ctrl->stat.kvlso = kvlso;
  }

  // A KVL0 ring frame is the full-size layer: before its pass the dispatch
  // copies the DWG result of the AITM pass into the KVL pass, and that pass
  // does not change it on this layer, so the frame's own copy is that result.
  void link_ring_layer(const ReplayFrame& f, const kvllite_dump_header_t& h) {
    if (h.controller_ver != KVLLITE_CTRL_TAG_KVL0 || h_->p_dip0_ctrl == nullptr || h_->p_dip1_ctrl == nullptr) return;
    bool has_dwg = false;
    for (const ReplayRecord& r : f.records) has_dwg = has_dwg || r.tag == KVLLITE_TAG_CTRL_DWG;
    if (has_dwg) h_->p_dip1_ctrl->dwg = h_->p_dip0_ctrl->dwg;
  }

  // Reruns the dip calculation over the restored item copies; the outputs land
  // in the tool's records and register images.
  void rerun() {
    kvllite_if4_handle& h = *h_;
    in_flow_ = h.calcdip_in_flow;
    in_db_ = h.calcdip_in_db;
    in_fd_ = h.calcdip_in_fd;
    in_ae_ = h.calcdip_in_ae;
    in_crop_ = h.calcdip_in_crop;
    in_stat_ = h.calcdip_in_stat;
    in_aiseg_ = h.calcdip_in_aiseg;
    in_aepipe_ = h.calcdip_in_aepipe;
    in_ltmpipe_ = h.calcdip_in_ltmpipe;
    in_lut_ = h.calcdip_in_lut;
    in_custom_ = h.calcdip_in_custom;
    regs_[0] = h.calcdip_out_kvlreg;
    regs_[1] = h.calcdip_out_dwgreg;
    regs_[2] = h.calcdip_out_racreg;
    regs_[3] = h.calcdip_out_prereg;
    gain_ = h.calcdip_out_gain;
    custgain_ = h.calcdip_out_custgain;
    kvlgain_ = h.calcdip_out_kvlgain;
    exif_ = h.calcdip_out_exif;
    dump_ = {};
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof in_flow_, &in_flow_},
                                     {KVLLITE_IF4_CALCDIP_IN_DB, sizeof in_db_, &in_db_},
                                     {KVLLITE_IF4_CALCDIP_IN_FD, sizeof in_fd_, &in_fd_},
                                     {KVLLITE_IF4_CALCDIP_IN_AE, sizeof in_ae_, &in_ae_},
                                     {KVLLITE_IF4_CALCDIP_IN_CROP, sizeof in_crop_, &in_crop_},
                                     {KVLLITE_IF4_CALCDIP_IN_STAT, sizeof in_stat_, &in_stat_},
                                     {KVLLITE_IF4_CALCDIP_IN_AISEG, sizeof in_aiseg_, &in_aiseg_},
                                     {KVLLITE_IF4_CALCDIP_IN_AEPIPE, sizeof in_aepipe_, &in_aepipe_},
                                     {KVLLITE_IF4_CALCDIP_IN_LTMPIPE, sizeof in_ltmpipe_, &in_ltmpipe_},
                                     {KVLLITE_IF4_CALCDIP_IN_LUT, sizeof in_lut_, &in_lut_},
                                     {KVLLITE_IF4_CALCDIP_IN_CUSTOM, sizeof in_custom_, &in_custom_}};
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof regs_[0], &regs_[0]},
                                      {KVLLITE_IF4_CALCDIP_OUT_DWGREG, sizeof regs_[1], &regs_[1]},
                                      {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof regs_[2], &regs_[2]},
                                      {KVLLITE_IF4_CALCDIP_OUT_PREREG, sizeof regs_[3], &regs_[3]},
                                      {KVLLITE_IF4_CALCDIP_OUT_GAIN, sizeof gain_, &gain_},
                                      {KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN, sizeof custgain_, &custgain_},
                                      {KVLLITE_IF4_CALCDIP_OUT_KVLGAIN, sizeof kvlgain_, &kvlgain_},
                                      {KVLLITE_IF4_CALCDIP_OUT_DUMP, sizeof dump_, &dump_},
                                      {KVLLITE_IF4_CALCDIP_OUT_EXIF, sizeof exif_, &exif_}};
    const kvllite_if4_item_list_t in{static_cast<uint32_t>(std::size(in_items)), in_items};
    kvllite_if4_item_list_t out{static_cast<uint32_t>(std::size(out_items)), out_items};
    kvllite_if4_calcdip(cam_, user_, &in, nullptr, &out);
  }

  // The rerun's bytes for a dumped output record, or null for a tag that is
  // no output of the call.
  const uint8_t* output_of(uint32_t tag, size_t* cap) {
    switch (tag) {
      case 31u: *cap = sizeof gain_; return reinterpret_cast<const uint8_t*>(&gain_);
      case 32u: *cap = sizeof custgain_; return reinterpret_cast<const uint8_t*>(&custgain_);
      case 33u: *cap = sizeof kvlgain_; return reinterpret_cast<const uint8_t*>(&kvlgain_);
      case 34u: *cap = sizeof exif_; return reinterpret_cast<const uint8_t*>(&exif_);
      case 24u: *cap = kImageBytes; return live_->images[0].data();
      case 26u: *cap = kImageBytes; return live_->images[1].data();
      case 28u: *cap = kImageBytes; return live_->images[2].data();
      case 30u: *cap = kImageBytes; return live_->images[3].data();
      default: return nullptr;
    }
  }

 private:
  ReplayIdentity id_;
  uint32_t cam_;
  uint64_t user_;
  kvllite_if4_handle* h_ = nullptr;
  std::unique_ptr<LiveBuffers> live_ = std::make_unique<LiveBuffers>();
  kvllite_if4_init_flow_t init_flow_{};
  kvllite_if4_init_db_t init_db_{"tone_db_main", "tone_db_aux"};
  kvllite_if4_init_function_t fns_{replay_print, nullptr, replay_get_prop, replay_set_prop};
  kvllite_if4_calc_flow_t in_flow_{};
  kvllite_db_key_t in_db_{};
  kvllite_if4_fd_t in_fd_{};
  kvllite_if4_ae_t in_ae_{};
  kvllite_if4_crop_t in_crop_{};
  kvllite_if4_stat_t in_stat_{};
  kvllite_if4_aiseg_t in_aiseg_{};
  kvllite_if4_aepipe_item_t in_aepipe_{};
  kvllite_if4_ltmpipe_item_t in_ltmpipe_{};
  kvllite_if4_lut_t in_lut_{};
  kvllite_if4_custom_t in_custom_{};
  kvllite_reg_out_t regs_[4]{};
  kvllite_ctrl_gain_t gain_{};
  kvllite_cust_gain_t custgain_{};
  uint32_t kvlgain_ = 0;
  kvllite_if4_dump_buff_t dump_{};
  kvllite_if4_exif_t exif_{};
};

// What a ring frame replayed alone cannot give back, by record and words,
// with the reason. Nothing else may differ.
enum class RingCase : uint8_t {
  kvl0_layer,  // a KVL0 frame: the full-size layer of flow mode 0
  level3,      // a frame written at level 3
  level3_computing,  // a level-3 frame of the layer on which the KVL pass computes
};
struct RingException {
  RingCase when;
  uint32_t tag;
  uint32_t first_word;
  uint32_t last_word;
  const char* reason;
};
constexpr const char* kFusedReason =
    "the fused block curves and the hardware KC curve that this register image packs are computed by the KVL "
    "pass on scale layer 1 and kept in no dump record, and the ring holds the full-size layer only";
constexpr const char* kRacReason =
    "the RAC kernel taps come from the AITM pass's state on the bottom layer, which a KVL0 frame does not hold";
constexpr const char* kKeyReason = "a level-3 frame holds no scenario-key record";
constexpr const char* kGroupReason = "a level-3 frame holds no tuning group";
constexpr const char* kGainReason =
    "the gain record's curve, computed with the tuning groups; a level-3 frame holds neither";
constexpr const char* kInputsReason =
    "the KVL pass computes on this layer from the input items, and a level-3 frame holds FLOW and exif only";
constexpr RingException kRingExceptions[] = {
    // Register image of the KVL block (osprey layout: only osprey's frames hold it).
    {RingCase::kvl0_layer, 24u, 59u, 1354u, kFusedReason},   // block tone curves
    {RingCase::kvl0_layer, 24u, 1407u, 1471u, kFusedReason},  // KC curve
    // RAC image: the kernel taps the AITM pass's RAC firmware computes.
    {RingCase::kvl0_layer, 28u, 7u, 8u, kRacReason},
    // Exif words the exif fill takes from the scenario key and the tuning groups.
    {RingCase::level3, 34u, 172u, 185u, kKeyReason},
    {RingCase::level3, 34u, 218u, 221u, kKeyReason},
    {RingCase::level3, 34u, 3u, 3u, kGroupReason},     // flow group word 2
    {RingCase::level3, 34u, 74u, 74u, kGroupReason},   // KC applied: flow group word 0
    {RingCase::level3, 34u, 76u, 76u, kGroupReason},   // local on: local group word 0
    {RingCase::level3, 34u, 269u, 270u, kGroupReason}, // local group word 254
    {RingCase::level3, 34u, 155u, 171u, kGainReason},  // the gain record's curve
    {RingCase::level3_computing, 34u, 0u, sizeof(kvllite_if4_exif_t) / 4u - 1u, kInputsReason},
};

// The layer on which the KVL passes compute, from the frame's FLOW record.
bool computing_layer(const ReplayDump& d, const ReplayFrame& f) {
  for (const ReplayRecord& r : f.records) {
    if (r.tag != KVLLITE_DUMP_TAG_FLOW || r.size < sizeof(kvllite_if4_calc_flow_t)) continue;
    kvllite_if4_calc_flow_t flow;
    std::memcpy(&flow, d.slot(f) + r.offset + d.header()->struct_header_size, sizeof flow);
    return flow.cstm_scale_index == 1u;
  }
  return false;
}

const RingException* ring_exception(const ReplayDump& d, const ReplayFrame& f, uint32_t tag, uint32_t word) {
  const bool level3 = f.level == KVLLITE_DUMP_LEVEL_SMALLEST;
  for (const RingException& e : kRingExceptions) {
    const bool applies = e.when == RingCase::kvl0_layer ? d.header()->controller_ver == KVLLITE_CTRL_TAG_KVL0
                         : e.when == RingCase::level3   ? level3
                                                        : level3 && computing_layer(d, f);
    if (applies && e.tag == tag && word >= e.first_word && word <= e.last_word) return &e;
  }
  return nullptr;
}

using Tally = ReplayTally;

// Compares the rerun's outputs with the frame's dumped output records;
// returns the number of records compared. Each differing record is named
// with its first differing byte and word.
int compare(Replayer& r, const ReplayDump& d, const ReplayFrame& f, const std::string& what, bool ring, Tally* t) {
  int differ = 0, compared = 0;
  const uint32_t hsize = d.header()->struct_header_size;
  for (const ReplayRecord& rec : f.records) {
    size_t cap = 0;
    const uint8_t* got = r.output_of(rec.tag, &cap);
    if (got == nullptr) continue;
    const size_t n = rec.size < cap ? rec.size : cap;
    const uint8_t* want = d.slot(f) + rec.offset + hsize;
    ++compared;
    bool bad = false;
    for (size_t i = 0; i < n && !bad; ++i) {
      if (got[i] == want[i]) continue;
      const uint32_t word = static_cast<uint32_t>(i / kWordBytes);
      const RingException* e = ring ? ring_exception(d, f, rec.tag, word) : nullptr;
      if (e != nullptr) {
        // One line per run of accepted words.
        uint32_t last = word;
        while ((last + 1u) * kWordBytes < n && ring_exception(d, f, rec.tag, last + 1u) == e) ++last;
        uint32_t changed = 0;
        for (uint32_t w = word; w <= last; ++w) {
          if (std::memcmp(got + w * kWordBytes, want + w * kWordBytes, kWordBytes) != 0) ++changed;
        }
        std::printf("  %s: record %u words %u to %u: %u differ, accepted of a ring frame (%s)\n", what.c_str(),
                    rec.tag, word, last, changed, e->reason);
        t->accepted += static_cast<int>(changed);
        i = (last + 1u) * kWordBytes - 1u;
        continue;
      }
      std::printf("  %s: record %u differs at byte %zu, word %u (dumped 0x%02x, rerun 0x%02x)\n", what.c_str(),
                  rec.tag, i, word, want[i], got[i]);
      bad = true;
    }
    if (bad) ++differ;
  }
  ++t->frames;
  t->differ += differ;
  if (compared == 0) {
    std::printf("  %s: rerun, but the frame holds no output record to compare: not counted as reproduced\n",
                what.c_str());
    ++t->compared_nothing;
  } else {
    std::printf("  %s: %d output records compared, %d differ\n", what.c_str(), compared, differ);
    if (differ == 0) ++t->reproduced;
  }
  return compared;
}

void list_frame(const std::string& file, const ReplayDump& d, const ReplayFrame& f) {
  const kvllite_dump_header_t* h = d.header();
  const uint64_t req = h->isp_gen == KVLLITE_DUMP_ISP_GEN_IF4
                           ? kvllite_if4_dump_frame_req_num(h, d.bytes.size(), false, false, f.k)
                           : 0u;
  std::printf("%s dump %u frame %u: controller tag %u, level %u%s, %zu records, %u bytes, request %llu\n",
              file.c_str(), d.index, f.k, h->controller_ver, f.level, f.keyframe ? " (keyframe)" : "",
              f.records.size(), f.slot_size, static_cast<unsigned long long>(req));
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_ring_file(const std::string& path) { return base_name(path).rfind("kvldumpdata", 0) == 0; }

// "_c<cam>_u<user>" in the file name, as the dump files and the recorded
// item-17 files carry them; camera 0, user 1 otherwise.
void ids_of(const std::string& path, uint32_t* cam, uint64_t* user) {
  *cam = 0;
  *user = 1;
  const std::string base = base_name(path);
  for (size_t at = base.find("_c"); at != std::string::npos; at = base.find("_c", at + 1)) {
    unsigned long c = 0;
    unsigned long long u = 0;
    int used = 0;
    if (std::sscanf(base.c_str() + at, "_c%9lu_u%18llu%n", &c, &u, &used) == 2 && used > 0) {
      *cam = static_cast<uint32_t>(c);
      *user = static_cast<uint64_t>(u);
      return;
    }
  }
}

bool same_run(const Replayer& r, const ReplayIdentity& id, uint32_t cam, uint64_t user) {
  return r.identity().chip_id == id.chip_id && r.identity().platform == id.platform && r.cam() == cam &&
         r.user() == user;
}

struct Step {
  ReplayFile* file;
  ReplayDump* dump;
  const ReplayFrame* frame;
  uint32_t cam;
  uint64_t user;
};

uint64_t request_of(const Step& s) {
  return kvllite_if4_dump_frame_req_num(s.dump->header(), s.dump->bytes.size(), false, false, s.frame->k);
}

bool input_record(const ReplayRecord& r) {
  return api_input_tag(r.tag) && !(r.tag >= kTagOutFirst && r.tag <= kTagOutLast);
}

// An AICE frame (scale layers 2 and up) holds FLOW and the tuning groups
// only, while the AITM pass of the same call reads every input item; its
// results reach the KVL passes of the lower layers. The host hands one set
// of items per image frame, and the image frame's KVL frames hold them all:
// they stand in for the items the AICE frame lacks.
const Step* items_of_image_frame(const std::vector<Step>& steps, size_t i) {
  const Step& s = steps[i];
  if (kvllite_dump_group_of(s.dump->header()->controller_ver) != KVLLITE_DUMP_GROUP_AICE) return nullptr;
  const uint64_t req = request_of(s);
  for (size_t j = i + 1; j < steps.size(); ++j) {
    const Step& n = steps[j];
    if (n.cam != s.cam || n.user != s.user || request_of(n) != req) return nullptr;
    if (kvllite_dump_group_of(n.dump->header()->controller_ver) == KVLLITE_DUMP_GROUP_KVL) return &n;
  }
  return nullptr;
}

// The dc ring's prefix for a main ring file of flow mode 1, or null.
const char* dc_ring_name(const std::string& path) {
  const std::string base = base_name(path);
  if (base.rfind("kvldumpdata_dc_", 0) == 0 || base.rfind("kvldumpdata2_dc_", 0) == 0) return nullptr;
  if (base.rfind("kvldumpdata2_", 0) == 0) return "kvldumpdata2_dc_";
  if (base.rfind("kvldumpdata_", 0) == 0) return "kvldumpdata_dc_";
  return nullptr;
}

// "_c.._u.._i.._s.._f.._cnt.." of a ring file's name: the write it came from.
std::string ring_write_of(const std::string& path) {
  const std::string base = base_name(path);
  const size_t c = base.find("_c");
  const size_t cap = base.find("_cap", c == std::string::npos ? 0 : c);
  if (c == std::string::npos || cap == std::string::npos) return std::string();
  return base.substr(c, cap - c);
}

// Frame k of the ring file with this prefix written together with s's file.
const Step* same_write(const std::vector<Step>& rings, const Step& s, const char* prefix, uint32_t controller_tag) {
  const std::string write = ring_write_of(s.file->file);
  if (write.empty()) return nullptr;
  for (const Step& o : rings) {
    if (base_name(o.file->file).rfind(prefix, 0) != 0 || ring_write_of(o.file->file) != write) continue;
    if (o.dump->index == s.dump->index && o.frame->k == s.frame->k &&
        o.dump->header()->controller_ver == controller_tag) {
      return &o;
    }
  }
  return nullptr;
}

const Step* dc_part_of(const std::vector<Step>& rings, const Step& s) {
  const char* prefix = dc_ring_name(s.file->file);
  if (prefix == nullptr || s.dump->header()->controller_ver == KVLLITE_CTRL_TAG_KVL0) return nullptr;
  return same_write(rings, s, prefix, s.dump->header()->controller_ver);
}

// In flow mode 1 one controller serves both halves of a call, and the KVL
// half fills the exif record an AITM1 frame holds: the KVL1 frame of the
// same call (its main ring file of the same write) carries that half's state.
const Step* kvl_half_of(const std::vector<Step>& rings, const Step& s) {
  if (s.dump->header()->controller_ver != KVLLITE_CTRL_TAG_AITM1) return nullptr;
  const std::string base = base_name(s.file->file);
  if (base.rfind("kvldumpdata2_", 0) != 0 || base.rfind("kvldumpdata2_dc_", 0) == 0) return nullptr;
  const Step* kvl = same_write(rings, s, "kvldumpdata_", KVLLITE_CTRL_TAG_KVL1);
  return kvl != nullptr && base_name(kvl->file->file).rfind("kvldumpdata_dc_", 0) != 0 ? kvl : nullptr;
}

void replay_if4(std::vector<ReplayFile>& files, Tally* t, bool* failed) {
  std::vector<Step> seq_steps, ring_steps;
  for (ReplayFile& l : files) {
    for (ReplayDump& d : l.dumps) {
      if (d.header()->isp_gen != KVLLITE_DUMP_ISP_GEN_IF4) continue;
      Step s{&l, &d, nullptr, 0u, 1u};
      ids_of(l.file, &s.cam, &s.user);
      for (const ReplayFrame& f : d.frames) {
        s.frame = &f;
        (is_ring_file(l.file) ? ring_steps : seq_steps).push_back(s);
      }
    }
  }
  // Ring frames one by one, each whole into a fresh handle. In flow mode 1
  // the library writes a call's dc part into a ring of its own (the "_dc_"
  // file of the same serial): frame k of that ring is frame k's dc part.
  for (const Step& s : ring_steps) {
    const ReplayFrame& f = *s.frame;
    list_frame(s.file->file, *s.dump, f);
    const std::string what = s.file->file + " frame " + std::to_string(f.k);
    const uint32_t split = main_start(f);
    Replayer r(s.file->id, s.cam, s.user);
    if (!r.ok()) {
      *failed = true;
      return;
    }
    const Step* dc_ring = dc_part_of(ring_steps, s);
    if (dc_ring != nullptr) {
      std::printf("  %s: its dc part is frame %u of %s\n", what.c_str(), dc_ring->frame->k, dc_ring->file->file.c_str());
    } else if (dc_ring_name(s.file->file) != nullptr && s.dump->header()->controller_ver != KVLLITE_CTRL_TAG_KVL0) {
      std::printf("  %s: its dc ring file is not among the files; the state on entry is the frame's own\n",
                  what.c_str());
    }
    const Scratch m = scratch_of(*s.dump, f, [&](const ReplayRecord& x) { return x.offset >= split; });
    const Scratch dc = scratch_of(*s.dump, f, [&](const ReplayRecord& x) { return x.offset < split; });
    r.prime_live_copies();
    if (const Step* kvl = kvl_half_of(ring_steps, s)) {
      std::printf("  %s: the KVL half of its call is frame %u of %s\n", what.c_str(), kvl->frame->k,
                  kvl->file->file.c_str());
      const Scratch all = scratch_of(*kvl->dump, *kvl->frame, [](const ReplayRecord&) { return true; });
      r.restore(&all.desc);
      if (const Step* kvl_dc = dc_part_of(ring_steps, *kvl)) {
        const Scratch entry = scratch_of(*kvl_dc->dump, *kvl_dc->frame, [](const ReplayRecord&) { return true; });
        r.restore(&entry.desc);
      }
    }
    r.restore(&m.desc);
    r.restore(&dc.desc);
    if (dc_ring != nullptr) {
      const Scratch other = scratch_of(*dc_ring->dump, *dc_ring->frame, [](const ReplayRecord&) { return true; });
      r.restore(&other.desc);
    }
    r.link_ring_layer(f, *s.dump->header());
    r.rerun();
    compare(r, *s.dump, f, what, true, t);
  }
  // Item-17 frames as sequences.
  std::unique_ptr<Replayer> seq;
  for (size_t i = 0; i < seq_steps.size(); ++i) {
    const Step& s = seq_steps[i];
    const ReplayFrame& f = *s.frame;
    const ReplayDump& d = *s.dump;
    list_frame(s.file->file, d, f);
    const std::string what = s.file->file + " frame " + std::to_string(f.k);
    if (const Step* items = items_of_image_frame(seq_steps, i)) {
      const Scratch in = scratch_of(*items->dump, *items->frame, input_record);
      if (seq != nullptr && same_run(*seq, s.file->id, s.cam, s.user)) seq->restore(&in.desc);
    }
    if (seq == nullptr || !same_run(*seq, s.file->id, s.cam, s.user)) {
      seq.reset();
      seq = std::make_unique<Replayer>(s.file->id, s.cam, s.user);
      if (!seq->ok()) {
        *failed = true;
        return;
      }
      std::printf("  %s: a sequence starts here (chip %s, platform %s): restored whole, then rerun\n",
                  what.c_str(), s.file->id.chip_name.c_str(), s.file->id.platform.c_str());
      if (const Step* items = items_of_image_frame(seq_steps, i)) {
        const Scratch in = scratch_of(*items->dump, *items->frame, input_record);
        seq->restore(&in.desc);
      }
      // The main part, then the dc part: the state on entry to the call wins.
      seq->prime_live_copies();
      const uint32_t split = main_start(f);
      const Scratch m = scratch_of(d, f, [&](const ReplayRecord& x) { return x.offset >= split; });
      const Scratch dc = scratch_of(d, f, [&](const ReplayRecord& x) { return x.offset < split; });
      seq->restore(&m.desc);
      seq->restore(&dc.desc);
    } else {
      const Scratch in = scratch_of(d, f, input_record);
      seq->restore(&in.desc);
    }
    seq->rerun();
    compare(*seq, d, f, what, false, t);
  }
}

}  // namespace

void print_replay_limits() {
  std::printf(
      "limits: level-3 frames hold FLOW and exif only; a ring keeps one layer per image frame; no dump holds "
      "harrier's CSCE20 state, gma, gmanvramParam, the common block, overrides or configuration (the replay takes "
      "the recording's chip and platform from the file names and the properties from its options)\n");
}

int replay_files(const ReplayOptions& opt, const std::vector<std::string>& paths) {
  replay_callbacks_use(opt);
  print_replay_limits();
  std::vector<ReplayFile> files;
  bool parsed = true;
  for (const std::string& p : paths) {
    ReplayFile l;
    l.file = p;
    std::string why;
    std::vector<uint8_t> bytes;
    if (!replay_read_file(p, &bytes, &why) || !replay_parse(bytes.data(), bytes.size(), &l.dumps, &why) ||
        !replay_identity_of(opt, p, &l.id, &why)) {
      std::printf("%s: %s\n", p.c_str(), why.c_str());
      parsed = false;
      continue;
    }
    files.push_back(std::move(l));
  }
  if (!parsed) {
    std::printf("replay: refused, a file does not parse\n");
    return kReplayParseError;
  }
  Tally t;
  bool failed = false;
  replay_if4(files, &t, &failed);
  if (failed) {
    std::printf("replay: no replay handle could be made\n");
    return kReplayParseError;
  }
  if (!replay_if3_files(files, &t)) {
    std::printf("replay: no older-family block could be set up\n");
    return kReplayParseError;
  }
  std::printf("replay: %d frames rerun, %d reproduced, %d compared nothing, %d records differ, %d ring words "
              "accepted as not restorable\n",
              t.frames, t.reproduced, t.compared_nothing, t.differ, t.accepted);
  return t.differ != 0 ? kReplayMismatch : kReplayOk;
}
