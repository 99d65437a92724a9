// `replay FILE...`: splits each file into its dumps, lists their frames and
// replays them. RPX dumps (item 17 of consecutive calls) replay as one
// sequence: the first frame restored whole, every later one by its input
// records only, so the state carried from call to call is the rerun's own.
// ALGODATA ring frames replay one by one, each in a fresh handle: the main
// part first, then the dc part, so that the state before the pass wins.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dump/dump_buff.h"
#include "dump/dump_file.h"
#include "dump/dump_replay.h"
#include "frame/cmn.h"
#include "frame/handle.h"
#include "frame/handle_pool.h"
#include "kvllite_if4.h"
#include "replay_tool.h"

namespace {

constexpr uint32_t kRecordHeader = 12u;
constexpr uint32_t kMaxDumps = 4096u;
constexpr size_t kPipeBytes = 4096u;
constexpr size_t kMapBytes = 1u << 20;    // statistics image and AI maps: w x h up to 1 MiB
constexpr size_t kImageBytes = 1u << 16;  // register images: above every chip's largest
constexpr size_t kSmallBytes = 4096u;     // LUT tables, end values and the other host buffers

// Output records of a call, and the register-image contents the dump holds.
constexpr uint32_t kTagOutFirst = 23u, kTagOutLast = 34u;
constexpr uint32_t kTagAePipe = 214u, kTagLtmPipe = 215u;

struct Record {
  uint32_t offset;  // of the record header in the slot
  uint32_t size;
  uint32_t tag;
};

struct Dump {
  std::string file;
  uint32_t index = 0;  // in the file
  std::vector<uint8_t> bytes;
  kvllite_dump_header_t* header() { return reinterpret_cast<kvllite_dump_header_t*>(bytes.data()); }
};

struct Frame {
  const uint8_t* slot = nullptr;
  uint32_t slot_size = 0;
  std::vector<Record> records;
};

bool api_input_tag(uint32_t tag) {
  return (tag >= 1u && tag <= 34u) || (tag >= 204u && tag <= 210u) || tag == kTagAePipe || tag == kTagLtmPipe ||
         (tag >= 218u && tag <= 262u);
}

Frame frame_of(Dump& d, uint32_t k) {
  Frame f;
  kvllite_dump_header_t* h = d.header();
  const uint64_t size = d.bytes.size();
  f.slot = dump_ring_slot_addr(h, size, k);
  f.slot_size = dump_ring_slot_size(h, size, k);
  if (f.slot == nullptr) return f;
  const uint64_t hs = h->struct_header_size;
  uint64_t off = 0;
  while (off + hs <= f.slot_size) {
    uint32_t r[3];
    std::memcpy(r, f.slot + off, sizeof r);
    if (r[0] == 0u || off + hs + r[0] > f.slot_size) break;
    f.records.push_back({static_cast<uint32_t>(off), r[0], r[1]});
    off += hs + r[0];
  }
  return f;
}

const uint8_t* payload(const Dump& d, const Frame& f, const Record& r) {
  (void)d;
  return f.slot + r.offset + kRecordHeader;
}

// A one-slot buffer holding the chosen records of a frame, so that a reader
// restores just those.
struct Scratch {
  std::vector<uint8_t> bytes;
  kvllite_dump_buff_t desc{};
};

Scratch scratch_of(const kvllite_dump_header_t& from, const Frame& f, bool (*keep)(const Record&, void*),
                   void* ctx) {
  Scratch s;
  std::vector<uint8_t> body;
  for (const Record& r : f.records) {
    if (!keep(r, ctx)) continue;
    const uint8_t* at = f.slot + r.offset;
    body.insert(body.end(), at, at + from.struct_header_size + r.size);
  }
  body.resize(body.size() + kRecordHeader, 0u);  // a record of size 0 ends the frame
  kvllite_dump_header_t h = from;
  h.dump_header_size = static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES);
  h.data_size = static_cast<uint32_t>(body.size());
  h.capacity = 1u;
  h.count = 1u;
  h.tail_idx = 0u;
  h.keyframe_period = 1u;
  h.unit_size = h.data_size;
  h.keyframe_unit_size = h.data_size;
  s.bytes.resize(sizeof h + body.size());
  std::memcpy(s.bytes.data(), &h, sizeof h);
  std::memcpy(s.bytes.data() + sizeof h, body.data(), body.size());
  s.desc = {static_cast<int32_t>(s.bytes.size()), s.bytes.data()};
  return s;
}

// The tool's own buffers behind every pointer field of the handle's items,
// zero-filled and at least as large as the record that fills each.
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

// One replay handle: created by the dip init with the tool's chip, platform
// and properties, its controllers allocated by that init; the tuning groups
// come from the dump, never from the database.
class Replayer {
 public:
  Replayer(const ReplayOptions& opt, uint32_t cam, uint64_t user) : cam_(cam), user_(user) {
    init_flow_ = {opt.platform.c_str(), opt.chip_id, 0};
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow_, &init_flow_},
                                  {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db_, &init_db_},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns_, &fns_}};
    const kvllite_if4_item_list_t list{3, items};
    kvllite_if4_initdip(cam_, user_, &list);
    h_ = memory_select(cam_, user_);
    if (h_ != nullptr) {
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

  void restore(const kvllite_dump_buff_t* desc, uint32_t k) { kvllite_if4_get_dump_data(desc, h_, k); }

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

  // The rerun's bytes for a dumped output record, or null for a tag not compared.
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

// Compares the rerun's outputs with the frame's dumped output records;
// returns the number of records that differ, each named.
int compare(Replayer& r, const Dump& d, const Frame& f, const std::string& what) {
  int differ = 0, compared = 0;
  for (const Record& rec : f.records) {
    size_t cap = 0;
    const uint8_t* got = r.output_of(rec.tag, &cap);
    if (got == nullptr) continue;
    const size_t n = rec.size < cap ? rec.size : cap;
    const uint8_t* want = payload(d, f, rec);
    ++compared;
    for (size_t i = 0; i < n; ++i) {
      if (got[i] != want[i]) {
        std::printf("  %s: record %u differs at byte %zu (dumped 0x%02x, rerun 0x%02x)\n", what.c_str(), rec.tag, i,
                    want[i], got[i]);
        ++differ;
        break;
      }
    }
  }
  std::printf("  %s: %d output records compared, %d differ\n", what.c_str(), compared, differ);
  return differ;
}

// A pipe item of size word 0 made the preprocessor read the pipe whole; the
// dump then holds no pipe bytes to restore.
bool replayable(const Frame& f) {
  for (const Record& r : f.records) {
    if ((r.tag == kTagAePipe || r.tag == kTagLtmPipe) && r.size == 0u) return false;
  }
  return true;
}

bool is_ring_file(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return base.rfind("kvldumpdata", 0) == 0;
}

// "_c<cam>_u<user>" in the file name, as the dump files and the recorded
// item-17 files carry them; camera 0, user 1 otherwise.
void ids_of(const std::string& path, uint32_t* cam, uint64_t* user) {
  *cam = 0;
  *user = 1;
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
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

bool keep_inputs(const Record& r, void*) {
  return api_input_tag(r.tag) && !(r.tag >= kTagOutFirst && r.tag <= kTagOutLast);
}
struct Split {
  uint32_t boundary;  // offset of the first API-input record
};
bool keep_main(const Record& r, void* ctx) { return r.offset >= static_cast<Split*>(ctx)->boundary; }
bool keep_dc(const Record& r, void* ctx) { return r.offset < static_cast<Split*>(ctx)->boundary; }

void list_frame(const Dump& d, uint32_t k, const Frame& f) {
  const kvllite_dump_header_t* h = reinterpret_cast<const kvllite_dump_header_t*>(d.bytes.data());
  uint64_t req = 0;
  for (const Record& r : f.records) {
    if (r.tag == 9u && r.size >= 8u) std::memcpy(&req, f.slot + r.offset + kRecordHeader, sizeof req);
  }
  std::printf("%s dump %u frame %u: controller tag %u, level %u, %zu records, %u bytes, request %llu\n",
              d.file.c_str(), d.index, k, h->controller_ver, h->dump_level, f.records.size(), f.slot_size,
              static_cast<unsigned long long>(req));
}

bool load(const std::string& path, std::vector<Dump>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::printf("%s: cannot be read\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<kvllite_dump_file_part_t> parts(kMaxDumps);
  const kvllite_dump_file_parse_t p = kvllite_dump_file_parse(bytes.data(), bytes.size(), parts.data(), kMaxDumps);
  if (p.short_tail) {
    std::printf("%s: %llu bytes after the last whole dump do not hold one\n", path.c_str(),
                static_cast<unsigned long long>(p.tail_bytes));
  }
  if (p.dumps == 0u) {
    std::printf("%s: no dump in the file\n", path.c_str());
    return false;
  }
  for (uint32_t i = 0; i < p.dumps; ++i) {
    Dump d;
    d.file = path;
    d.index = i;
    d.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(parts[i].offset),
                   bytes.begin() + static_cast<std::ptrdiff_t>(parts[i].offset + parts[i].size));
    out->push_back(std::move(d));
  }
  return !p.short_tail;
}

}  // namespace

void print_replay_limits() {
  std::printf(
      "limits: level-3 frames hold FLOW and exif only; a ring keeps one layer per image frame; no dump holds "
      "harrier's CSCE20 state, gma, gmanvramParam, the common block, overrides, configuration, chip or platform "
      "(the replay takes chip, platform and properties from its options)\n");
}

int replay_files(const ReplayOptions& opt, const std::vector<std::string>& files) {
  replay_callbacks_use(opt);
  print_replay_limits();
  std::vector<Dump> dumps;
  bool parsed = true;
  for (const std::string& f : files) parsed = load(f, &dumps) && parsed;

  int differ = 0;
  std::unique_ptr<Replayer> seq;  // the RPX sequence's handle
  std::vector<std::pair<std::string, std::vector<uint8_t>*>> older;
  for (Dump& d : dumps) {
    kvllite_dump_header_t* h = d.header();
    if (h->isp_gen == KVLLITE_DUMP_ISP_GEN_IF3) {
      older.emplace_back(d.file + " dump " + std::to_string(d.index), &d.bytes);
      continue;
    }
    if (h->isp_gen != KVLLITE_DUMP_ISP_GEN_IF4) {
      std::printf("%s dump %u: isp_gen %u is neither family's\n", d.file.c_str(), d.index, h->isp_gen);
      parsed = false;
      continue;
    }
    uint32_t cam = 0;
    uint64_t user = 1;
    ids_of(d.file, &cam, &user);
    const bool ring = is_ring_file(d.file);
    for (uint32_t k = 0; k < h->count; ++k) {
      Frame f = frame_of(d, k);
      list_frame(d, k, f);
      const std::string what = d.file + " frame " + std::to_string(k);
      if (f.records.empty()) continue;
      if (!replayable(f)) {
        std::printf("  %s: not replayable (a pipe item of size 0 was read whole, the dump holds none of it)\n",
                    what.c_str());
        if (!ring && seq == nullptr) seq = std::make_unique<Replayer>(opt, cam, user);
        if (!ring && seq->ok()) {
          const Scratch s = scratch_of(*h, f, keep_inputs, nullptr);
          seq->restore(&s.desc, 0u);
          seq->rerun();
        }
        continue;
      }
      if (ring) {
        Replayer r(opt, cam, user);
        if (!r.ok()) return kReplayParseError;
        Split split{f.slot_size};
        for (const Record& rec : f.records) {
          if (api_input_tag(rec.tag)) {
            split.boundary = rec.offset;
            break;
          }
        }
        const Scratch main_part = scratch_of(*h, f, keep_main, &split);
        const Scratch dc_part = scratch_of(*h, f, keep_dc, &split);
        r.restore(&main_part.desc, 0u);
        r.restore(&dc_part.desc, 0u);
        r.rerun();
        differ += compare(r, d, f, what);
        continue;
      }
      if (seq == nullptr) {
        // The sequence's first call: everything it holds, no rerun.
        seq = std::make_unique<Replayer>(opt, cam, user);
        if (!seq->ok()) return kReplayParseError;
        const kvllite_dump_buff_t desc{static_cast<int32_t>(d.bytes.size()), d.bytes.data()};
        seq->restore(&desc, k);
        std::printf("  %s: restored whole, the sequence starts here\n", what.c_str());
        continue;
      }
      const Scratch s = scratch_of(*h, f, keep_inputs, nullptr);
      seq->restore(&s.desc, 0u);
      seq->rerun();
      differ += compare(*seq, d, f, what);
    }
  }
  seq.reset();
  if (!older.empty()) {
    const int d = replay_if3_sequence(opt, older);
    if (d < 0) return kReplayParseError;
    differ += d;
  }
  if (!parsed) return kReplayParseError;
  std::printf("replay: %d records differ\n", differ);
  return differ != 0 ? kReplayMismatch : kReplayOk;
}
