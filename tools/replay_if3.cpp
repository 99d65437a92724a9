// Older-family part of the replay tool: a KVL and a TCY block recorded over
// three frames with the dump on, and the replay of such dumps. Consecutive
// dumps of one handle kind and platform replay as one sequence in a freshly
// initialised block: every frame, the first included, is restored by its
// input records, the calc reruns and its outputs are compared with the
// dumped ones. (An older-family frame holds the controllers' state after the
// calc only, so the state carried from call to call is the rerun's own.)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dump/dump_buff.h"
#include "dump/dump_replay.h"
#include "frame/if3_blocks.h"
#include "kvl_lite_if3.h"
#include "replay_tool.h"
#include "sample_tuning.h"
#include "scenes.h"

namespace {

// 1048576 bytes for each statistics buffer, above the largest record size accepted for this
// family, the 693600 bytes of tag 20.
constexpr size_t kMapBytes = 1u << 20;
constexpr size_t kPipeBytes = 8192u;
constexpr int kFrames = 3;

// Output records of the KVL and TCY calcs: where each lands in the output.
struct OutRow {
  uint32_t tag;
  uint32_t offset;
  uint32_t bytes;
};
// The ranges lie back to back: 0 + 220 = 220, 220 + 30216 = 30436, 30436 + 620 = 31056.
// compare_out reads the output struct as plain bytes at these offsets, so a change in that
// struct's layout must be followed here.
constexpr OutRow kKvlOut[] = {{193u, 0u, 220u}, {23u, 220u, 30216u}, {34u, 30436u, 620u}, {31u, 31056u, 1620u}};
constexpr OutRow kTcyOut[] = {{193u, 0u, 220u}, {23u, 220u, 256u}, {25u, 476u, 256u}, {34u, 732u, 620u}};

// Records of the calc's own inputs: flow, exposure, crop, statistics and
// their contents, pipes, tuning.
bool input_tag(uint32_t tag) {
  return tag == 2u || tag == 3u || tag == 9u || tag == 10u || tag == 11u || tag == 13u || tag == 14u || tag == 16u ||
         (tag >= 17u && tag <= 20u) || tag == 192u;
}

template <typename Data, uint32_t (*Size)(kvllite_alloc_size_t*)>
struct If3Block {
  Data* data = nullptr;
  // Kept for the destructor, because aligned operator delete must be given the same alignment as
  // the matching operator new.
  size_t alignment = 1;
  If3Block() {
    kvllite_alloc_size_t sz{};
    if (Size(&sz) != 0u || sz.size == 0u) return;
    alignment = sz.alignment;
    data = static_cast<Data*>(::operator new(sz.size, std::align_val_t{alignment}));
    std::memset(static_cast<void*>(data), 0, sz.size);
  }
  ~If3Block() {
    if (data != nullptr) ::operator delete(static_cast<void*>(data), std::align_val_t{alignment});
  }
  If3Block(const If3Block&) = delete;
  If3Block& operator=(const If3Block&) = delete;
};

// The tool's buffers behind the input's pointer fields.
struct If3Live {
  std::vector<int32_t> tuning = std::vector<int32_t>(KVLLITE_IF3_TUNING_WORDS, 0);
  std::vector<uint8_t> stat[4], pipes[2];
  If3Live() {
    for (auto& b : stat) b.assign(kMapBytes, 0u);
    for (auto& b : pipes) b.assign(kPipeBytes, 0u);
  }
  template <typename In>
  void attach(In* in) {
    in->tuning = {tuning.data(), KVLLITE_IF3_TUNING_WORDS, 0};
    in->ae_pipe = {pipes[0].data(), 0, 0};
    in->ltm_pipe = {pipes[1].data(), 0, 0};
  }
  void attach_stat(kvllite_if3_stat_in_t* s) {
    s->kvlsho = stat[0].data();
    s->kvlso = stat[1].data();
    s->kvlsbo = stat[2].data();
    s->kvlsyo = stat[3].data();
  }
};

// One-slot copy of the input records of a frame.
std::vector<uint8_t> one_slot(const ReplayDump& d, const ReplayFrame& f) {
  const kvllite_dump_header_t& from = *d.header();
  std::vector<uint8_t> body;
  const uint8_t* slot = d.slot(f);
  for (const ReplayRecord& r : f.records) {
    if (!input_tag(r.tag) || r.index != 0u) continue;
    body.insert(body.end(), slot + r.offset, slot + r.offset + from.struct_header_size + r.size);
  }
  body.resize(body.size() + from.struct_header_size, 0u);
  kvllite_dump_header_t h = from;
  // A source dump may carry a shorter header, but the copy starts with the whole struct, so the
  // source's size cannot be kept.
  h.dump_header_size = static_cast<uint32_t>(KVLLITE_DUMP_HEADER_BYTES);
  h.data_size = static_cast<uint32_t>(body.size());
  // A ring of one slot: with count 1 and tail 0, frame 0 is slot 0, and period 1 makes it a
  // keyframe. Both unit sizes are equal, so the slot has the same extent whichever one is used.
  h.capacity = 1u;
  h.count = 1u;
  h.tail_idx = 0u;
  h.keyframe_period = 1u;
  h.unit_size = h.keyframe_unit_size = h.data_size;
  std::vector<uint8_t> out(sizeof h + body.size());
  std::memcpy(out.data(), &h, sizeof h);
  std::memcpy(out.data() + sizeof h, body.data(), body.size());
  return out;
}

template <size_t N>
void compare_out(const uint8_t* out, const ReplayDump& d, const ReplayFrame& f, const OutRow (&rows)[N],
                 const std::string& what, ReplayTally* t) {
  int differ = 0, compared = 0;
  const uint32_t hsize = d.header()->struct_header_size;
  for (const ReplayRecord& r : f.records) {
    for (const OutRow& o : rows) {
      if (o.tag != r.tag || r.index != 0u) continue;
      ++compared;
      // The smaller of the two sizes keeps the loop inside both the dumped record and the output
      // range.
      const uint32_t n = r.size < o.bytes ? r.size : o.bytes;
      const uint8_t* want = d.slot(f) + r.offset + hsize;
      for (uint32_t i = 0; i < n; ++i) {
        if (out[o.offset + i] != want[i]) {
          std::printf("  %s: record %u differs at byte %u, word %u (dumped 0x%02x, rerun 0x%02x)\n", what.c_str(),
                      r.tag, i, i / 4u, want[i], out[o.offset + i]);
          ++differ;
          break;
        }
      }
    }
  }
  ++t->frames;
  t->differ += differ;
  // With nothing compared, differ is 0 as well, so this case has to leave before the test that
  // counts a frame as reproduced.
  if (compared == 0) {
    std::printf("  %s: rerun, but the frame holds no output record to compare: not counted as reproduced\n",
                what.c_str());
    ++t->compared_nothing;
    return;
  }
  std::printf("  %s: %d output records compared, %d differ\n", what.c_str(), compared, differ);
  if (differ == 0) ++t->reproduced;
}

// init.platform borrows the text inside id, so id must outlive the use of the result. An empty or
// unknown tuning name leaves init.tuning zeroed; record_if3_scene refuses that, while a replay
// session goes on and attaches its own tuning buffer to the calc input.
kvllite_if3_init_in_t init_of(const ReplayIdentity& id, uint32_t cam) {
  kvllite_if3_init_in_t init{};
  init.cam_id = cam;
  init.platform = id.platform.c_str();
  kvl_sample::variant v{};
  if (!id.tuning.empty() && kvl_sample::variant_from_name(id.tuning.c_str(), &v)) {
    init.tuning = kvl_sample::if3_tuning_in(v);
  }
  init.get_prop = replay_get_prop;
  init.set_prop = replay_set_prop;
  return init;
}

// A whole older-family replay session of one handle kind.
template <typename Data, typename In, typename Out, uint32_t (*Size)(kvllite_alloc_size_t*),
          uint32_t (*Init)(Data*, const kvllite_if3_init_in_t*), uint32_t (*Calc)(Data*, In*, Out*),
          uint32_t (*Uninit)(Data*), size_t N>
class If3Session {
 public:
  // Init gets the session's own copy of the identity, so the borrowed platform text lives as long
  // as the block. ok_ stays false when the block is missing or Init fails, and the caller must
  // check it before the first step.
  If3Session(const ReplayIdentity& id, uint32_t cam, const OutRow (&rows)[N]) : id_(id), rows_(rows) {
    if (block_.data == nullptr) return;
    const kvllite_if3_init_in_t init = init_of(id_, cam);
    ok_ = Init(block_.data, &init) == 0u;
    live_.attach(&in_);
    // Decided at compile time: an input type without a stat member gets no statistics pointers.
    if constexpr (requires(In i) { i.stat; }) live_.attach_stat(&in_.stat);
  }
  // Uninit runs only after a successful Init, while the dump buffer is released whenever the block
  // exists. Both must happen here, before the member block_ frees the memory they work on.
  ~If3Session() {
    if (ok_) Uninit(block_.data);
    if (block_.data != nullptr) kvllite_if4_delete_dump_buff(&block_.data->dump_buff);
  }
  If3Session(const If3Session&) = delete;
  If3Session& operator=(const If3Session&) = delete;
  bool ok() const { return ok_; }

  const ReplayIdentity& identity() const { return id_; }

  // Restores the frame's inputs into in_, reruns the calc on the kept block and compares the
  // result. buf must stay alive through restore, because desc only points to it; the output starts
  // zeroed for every frame.
  void step(const ReplayDump& d, const ReplayFrame& f, const std::string& what, ReplayTally* t) {
    std::vector<uint8_t> buf = one_slot(d, f);
    const kvllite_dump_buff_t desc{static_cast<int32_t>(buf.size()), buf.data()};
    restore(&desc);
    auto out = std::make_unique<Out>();
    Calc(block_.data, &in_, out.get());
    compare_out(reinterpret_cast<const uint8_t*>(out.get()), d, f, rows_, what, t);
  }

 private:
  // The restore writes to out_, not to the output that step compares, so restored values cannot
  // pass for results of the rerun.
  void restore(const kvllite_dump_buff_t* desc) {
    if constexpr (requires(In i) { i.stat; }) {
      kvllite_if3_get_dump_data(&block_.data->cmn, desc, block_.data->ctrl, &in_, out_.get(), 0u);
    } else {
      kvllite_if3_tcy_get_dump_data(&block_.data->cmn, desc, block_.data->ctrl, &in_, out_.get(), 0u);
    }
  }
  ReplayIdentity id_;
  // A reference, so the table must outlive the session; the two tables in use have static storage.
  const OutRow (&rows_)[N];
  If3Block<Data, Size> block_;
  If3Live live_;
  In in_{};
  std::unique_ptr<Out> out_ = std::make_unique<Out>();  // restore target of the output records
  bool ok_ = false;
};

using KvlSession = If3Session<kvllite_if3_kvl_data_t, kvllite_if3_kvl_in_t, kvllite_if3_kvl_out_t,
                              kvl_lite_GetAllocateSizeKVL, kvl_lite_InitKVL, kvl_lite_CalcKVL, kvl_lite_UninitKVL,
                              std::size(kKvlOut)>;
using TcySession = If3Session<kvllite_if3_tcy_data_t, kvllite_if3_tcy_in_t, kvllite_if3_tcy_out_t,
                              kvl_lite_GetAllocateSizeTCY, kvl_lite_InitTCY, kvl_lite_CalcTCY, kvl_lite_UninitTCY,
                              std::size(kTcyOut)>;

// Saves one dump buffer of an older-family calc; false on a write failure.
bool save_dump(const std::string& path, const kvllite_if3_dump_out_t& d) {
  return replay_save_file(path, d.buf, static_cast<size_t>(d.size));
}

}  // namespace

// The KVL and TCY sequences run across all files in the order given. A change of platform starts a
// new session: KVL dumps of platforms A, A, B make two sequences. Dumps of the other family are
// skipped, and a failed session start ends the replay with false.
bool replay_if3_files(std::vector<ReplayFile>& files, ReplayTally* t) {
  std::unique_ptr<KvlSession> kvl;  // one sequence per handle kind
  std::unique_ptr<TcySession> tcy;
  for (ReplayFile& file : files) {
    for (const ReplayDump& d : file.dumps) {
      const kvllite_dump_header_t* h = d.header();
      if (h->isp_gen != KVLLITE_DUMP_ISP_GEN_IF3) continue;
      // Anything other than KVL is taken as TCY, which holds because replay_parse accepts only
      // these two handle tags for this family.
      const bool is_kvl = h->handle_ver == KVLLITE_IF3_HANDLE_TAG_KVL;
      for (const ReplayFrame& f : d.frames) {
        const std::string what = file.file + " dump " + std::to_string(d.index) + " frame " + std::to_string(f.k);
        std::printf("%s: older-family %s frame, level %u, %zu records\n", what.c_str(), is_kvl ? "KVL" : "TCY",
                    f.level, f.records.size());
        if (is_kvl) {
          if (kvl == nullptr || kvl->identity().platform != file.id.platform) {
            // The new session is fully built before the assignment destroys the old one, so for a
            // moment both exist.
            kvl = std::make_unique<KvlSession>(file.id, 0u, kKvlOut);
            std::printf("  %s: a sequence starts here (platform %s)\n", what.c_str(), file.id.platform.c_str());
          }
          if (!kvl->ok()) return false;
          kvl->step(d, f, what, t);
        } else {
          if (tcy == nullptr || tcy->identity().platform != file.id.platform) {
            tcy = std::make_unique<TcySession>(file.id, 0u, kTcyOut);
            std::printf("  %s: a sequence starts here (platform %s)\n", what.c_str(), file.id.platform.c_str());
          }
          if (!tcy->ok()) return false;
          tcy->step(d, f, what, t);
        }
      }
    }
  }
  return true;
}

// Returns the number of files written, at most 6 for three frames of two calcs, or -1 on failure.
// dir is joined to the file name as it stands, so it must bring its own trailing separator.
int record_if3_scene(const ReplayIdentity& id, const std::string& dir) {
  If3Block<kvllite_if3_kvl_data_t, kvl_lite_GetAllocateSizeKVL> block;
  If3Block<kvllite_if3_tcy_data_t, kvl_lite_GetAllocateSizeTCY> tblock;
  if (block.data == nullptr || tblock.data == nullptr) return -1;
  kvllite_if3_init_in_t init = init_of(id, 0u);
  if (init.tuning.param_arr == nullptr) return -1;
  if (kvl_lite_InitKVL(block.data, &init) != 0u) return -1;
  if (kvl_lite_InitTCY(tblock.data, &init) != 0u) {
    kvl_lite_UninitKVL(block.data);
    return -1;
  }
  // The sample scene's older-family records, frame by frame.
  kvl_sample::scene_options so;
  so.layers = 1;
  so.frames = kFrames;
  so.dump = true;
  kvl_sample::scene sc(kvl_sample::scene_id::normal, so);
  auto out = std::make_unique<kvllite_if3_kvl_out_t>();
  auto tout = std::make_unique<kvllite_if3_tcy_out_t>();
  int saved = 0;
  for (int f = 0; f < kFrames; ++f) {
    sc.set_frame(f);
    kvllite_if3_kvl_in_t in{};
    in.tuning = init.tuning;
    in.flow = sc.if3_flow;
    in.ae = sc.if3_ae;
    in.crop = sc.if3_crop;
    in.stat = sc.if3_stat;
    in.ae_pipe = sc.if3_ae_pipe;
    in.ltm_pipe = sc.if3_ltm_pipe;
    kvl_lite_CalcKVL(block.data, &in, out.get());
    // The TCY calc runs on the same tuning, flow, exposure and pipes as the KVL calc of this
    // frame, but is given neither crop nor statistics.
    kvllite_if3_tcy_in_t tin{};
    tin.tuning = in.tuning;
    tin.flow = in.flow;
    tin.ae = in.ae;
    tin.ae_pipe = in.ae_pipe;
    tin.ltm_pipe = in.ltm_pipe;
    kvl_lite_CalcTCY(tblock.data, &tin, tout.get());
    const std::pair<const char*, const kvllite_if3_dump_out_t*> dumps[] = {{"kvlv3", &out->dump_buff},
                                                                            {"kvlv3tcy", &tout->dump_buff}};
    for (const auto& [prefix, d] : dumps) {
      // Such a dump is passed over without an error, so the returned count can be below 6.
      if (d->buf == nullptr || d->size < 64) continue;
      char name[96];
      // Frame 1 of the KVL calc on platform v7 with tuning base becomes
      // kvlv3_v7_base_c0_u0_call001.bin. snprintf cuts a name that would exceed 95 characters.
      std::snprintf(name, sizeof name, "%s_%s_%s_c0_u0_call%03d.bin", prefix, id.platform.c_str(), id.tuning.c_str(),
                    f);
      if (!save_dump(dir + name, *d)) return -1;
      ++saved;
      std::printf("record: older-family frame %d: dump of %d bytes -> %s\n", f, d->size, name);
    }
  }
  // The dumps are already on disk, so the buffers can go now. Each handle is uninitialised before
  // its dump buffer is deleted, the same order as in the session's destructor.
  kvl_lite_UninitKVL(block.data);
  kvllite_if4_delete_dump_buff(&block.data->dump_buff);
  kvl_lite_UninitTCY(tblock.data);
  kvllite_if4_delete_dump_buff(&tblock.data->dump_buff);
  return saved;
}
