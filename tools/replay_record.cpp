// `record DIR`: the newer-family scene (three frames of three scale layers)
// on a sample tuning with the RPX dump of every call and the KVL ALGODATA
// ring on, on the chip and platform of the options. Item 17 of every call is saved as its own
// file whose name carries chip and platform; the ring files, whose names the
// library fixes, are written by the dip delete into the folder
// DIR/<chip>_<platform>/, from which a replay takes them.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dump/dump_files.h"
#include "huekit_standin.h"
#include "if4_items.h"
#include "kvllite_if4.h"
#include "replay_tool.h"
#include "scenes.h"

namespace {

constexpr int kFrames = 3;
constexpr uint32_t kLayers = 3;
constexpr size_t kImageWords = 16384;
constexpr size_t kRingFolderMax = 128;  // the library's dump folder, its end included  // above every chip's largest register image

// The dump settings of the scene: RPX level 2 in every call, the KVL ring
// with its files written before the delete. A ring of four frames with a
// keyframe every second slot keeps the files small and still holds both
// kinds of frame.
const char* const kDumpProps[][2] = {
    {"vendor.debug.kvl.dump.level", "2"},
    {"vendor.debug.kvl.buf.enable", "1"},
    {"vendor.debug.kvl.buf.size", "4"},
    {"vendor.debug.kvl.buf.dump.keyframe.period", "2"},
    {"vendor.debug.kvl.buf.dump", "1"},
    {"vendor.debug.kvl.dbg.dump.before.delete", "1"},
};

bool make_dir(const std::string& dir) { return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST; }

}  // namespace

int record_scene(const ReplayOptions& opt_in, const std::string& dir_in) {
  ReplayOptions opt = opt_in;
  for (const auto& kv : kDumpProps) opt.props.emplace_back(kv[0], kv[1]);
  replay_callbacks_use(opt);
  // The folder is used as the file-name prefix: it ends in a slash.
  std::string dir = dir_in.empty() ? std::string(".") : dir_in;
  if (dir.back() != '/') dir.append("/");
  const ReplayIdentity id{opt.chip_name, opt.chip_id, opt.platform, opt.tuning.empty() ? "base" : opt.tuning};
  const std::string tag = replay_identity_text(id);
  const std::string ring_dir = dir + tag + "/";
  if (ring_dir.size() >= kRingFolderMax) {
    std::fprintf(stderr, "kvllite_replay: %s is longer than the %zu characters a dump folder may have\n",
                 ring_dir.c_str(), kRingFolderMax - 1u);
    return kReplayParseError;
  }
  if (!make_dir(dir) || !make_dir(ring_dir)) {
    std::fprintf(stderr, "kvllite_replay: cannot create %s: %s\n", ring_dir.c_str(), std::strerror(errno));
    return kReplayParseError;
  }
  kvllite_dump_set_folder(ring_dir.c_str());
  print_replay_limits();

  huekit_standin_clear();
  replay_use_tuning(id);

  const uint32_t cam = 0;
  const uint64_t user = 1;
  struct {
    kvllite_if4_init_flow_t init_flow;
    kvllite_if4_init_db_t init_db;
    kvllite_if4_init_function_t fns;
  } host{{opt.platform.c_str(), opt.chip_id, 0},
         {"tone_db_main", "tone_db_aux"},
         {replay_print, nullptr, replay_get_prop, replay_set_prop}};
  std::array<kvllite_if4_item_t, 3> init_items = kvl_sample::if4_init_items(host);
  const kvllite_if4_item_list_t init_list = kvl_sample::if4_list(init_items);
  kvllite_if4_initdip(cam, user, &init_list);

  // The sample scene: every input item the host sends, from one synthetic
  // picture per frame, so that every module runs on its real path.
  kvl_sample::scene_options so;
  so.layers = kLayers;
  so.frames = kFrames;
  so.dump = true;
  kvl_sample::scene sc(kvl_sample::scene_id::normal, so);
  // A frame never holds the segmentation maps of a call that is given the
  // RAC register buffer, so no replay could pass them: the scene sends none.
  sc.aiseg.labelmap = nullptr;
  sc.aiseg.cvmap_p = nullptr;
  std::vector<uint32_t> kvl(kImageWords), dwg(kImageWords), rac(kImageWords), pre(kImageWords);
  struct {
    kvllite_reg_out_t kvlreg, dwgreg, racreg, prereg;
    kvllite_ctrl_gain_t gain;
    kvllite_cust_gain_t cust_gain;
    uint32_t kvl_gain;
    kvllite_if4_dump_buff_t dump;
    kvllite_if4_exif_t exif;
  } res{{kvl.data(), 0, 0}, {dwg.data(), 0, 0}, {rac.data(), 0, 0}, {pre.data(), 0, 0}, {}, {}, 0u, {}, {}};
  kvllite_if4_dump_buff_t& dump = res.dump;

  int call = 0, saved = 0;
  for (int f = 0; f < kFrames; ++f) {
    sc.set_frame(f);
    for (uint32_t layer = kLayers; layer-- > 0; ++call) {
      sc.set_layer(layer);
      // The frame's inputs and the custom item, which only the recording sends.
      const std::array<kvllite_if4_item_t, 10> frame_items = kvl_sample::if4_dip_in_items(sc);
      std::array<kvllite_if4_item_t, 11> in_items{};
      std::copy(frame_items.begin(), frame_items.end(), in_items.begin());
      in_items[10] = kvl_sample::if4_item(KVLLITE_IF4_CALCDIP_IN_CUSTOM, sc.custom);
      std::array<kvllite_if4_item_t, 9> out_items = kvl_sample::if4_dip_out_items(res);
      const kvllite_if4_item_list_t in = kvl_sample::if4_list(in_items);
      kvllite_if4_item_list_t out = kvl_sample::if4_list(out_items);
      dump = {};
      kvllite_if4_calcdip(cam, user, &in, nullptr, &out);
      if (dump.buf == nullptr || dump.size < 64) {
        std::printf("record: call %d (frame %d, scale %u): no item 17\n", call, f, layer);
        continue;
      }
      char name[128];
      std::snprintf(name, sizeof name, "kvlrpx_%s_c%u_u%lu_call%03d_f%d_s%u.bin", tag.c_str(), cam,
                    static_cast<unsigned long>(user), call, f, layer);
      if (!replay_save_file(dir + name, dump.buf, static_cast<size_t>(dump.size))) {
        std::fprintf(stderr, "kvllite_replay: cannot write %s%s\n", dir.c_str(), name);
        return kReplayParseError;
      }
      ++saved;
      std::printf("record: call %d (frame %d, scale %u): item 17 of %d bytes -> %s\n", call, f, layer, dump.size, name);
    }
  }
  kvllite_if4_deletedip(cam, user);
  std::printf("record: %d item-17 files in %s and the KVL ring files in %s\n", saved, dir.c_str(),
              ring_dir.c_str());
  const int older = record_if3_scene(id, dir);
  if (older < 0) {
    std::fprintf(stderr, "kvllite_replay: the older-family block could not be set up\n");
    return kReplayParseError;
  }
  std::printf("record: %d older-family KVL and TCY dump files in %s\n", older, dir.c_str());
  huekit_standin_clear();
  kvllite_dump_set_folder(nullptr);
  return kReplayOk;
}
