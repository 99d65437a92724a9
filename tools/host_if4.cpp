// Newer-family scene: one camera through its three inits, frames of calcdip
// per scale layer (bottom layer up) with calctraw and calcp1, then the three
// deletes. The tuning answer comes from the database stand-in. Per call it
// prints the passes that ran (the controllers' banners) and the register
// words that changed; with --dump, item 17's header and record list.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_scene.h"
#include "huekit_standin.h"
#include "kvllite_if4.h"

namespace {

constexpr size_t kLocalGroupBytes = 5836;  // local tuning group
constexpr int32_t kSceneAlgoVer = 3;       // word 0 of the local group the stand-in answers

struct Image {
  const char* name;
  std::vector<uint32_t> words;
  std::vector<uint32_t> before;
  explicit Image(const char* n, size_t count) : name(n), words(count, 0u) {}
  void snapshot() { before = words; }
  // "NAME n words changed (first at k)" or nothing.
  void report() const {
    size_t changed = 0, first = 0;
    for (size_t k = 0; k < words.size(); ++k) {
      if (words[k] != before[k]) {
        if (changed == 0) first = k;
        ++changed;
      }
    }
    if (changed != 0) std::printf("      %s: %zu words changed, first word %zu = 0x%08x\n", name, changed, first, words[first]);
  }
};

struct Scene {
  kvllite_if4_init_flow_t init_flow{};
  kvllite_if4_init_db_t init_db{"tone_db_main", "tone_db_aux"};
  kvllite_if4_init_function_t fns{host_print, nullptr, host_get_prop, host_set_prop};

  kvllite_if4_calc_flow_t flow{};
  kvllite_db_key_t key{};
  kvllite_if4_crop_t crop{};
  kvllite_if4_stat_t stat{};
  kvllite_ae_pipe_t ae_pipe{};
  kvllite_ltm_pipe_t ltm_pipe{};
  kvllite_if4_aepipe_item_t aepipe{};
  kvllite_if4_ltmpipe_item_t ltmpipe{};
  std::vector<uint32_t> hist = std::vector<uint32_t>(4096, 64u);
  std::vector<uint32_t> yo = std::vector<uint32_t>(4096, 16u);
  std::vector<uint8_t> bo = std::vector<uint8_t>(24 * 256, 32u);
  std::vector<uint16_t> slm = std::vector<uint16_t>(64 * 48, 512u);
  Image kvl{"KVL", KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN};
  Image dwg{"DWG", KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN};
  Image rac{"RAC", KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY};
  Image pre{"PRE", KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_HARRIER};
  Image kvls{"KVLS", KVLLITE_IF4_KVLS_IMAGE_MIN_WORDS};
  Image smpre{"SMPRE", KVLLITE_IF4_SMPRE_IMAGE_MIN_WORDS};
  Image tcy_img{"TCY", KVLLITE_IF4_TCY_REG_WORDS};
  kvllite_reg_out_t kvlreg{}, dwgreg{}, racreg{}, prereg{}, kvlsreg{}, smprereg{};
  kvllite_ctrl_gain_t gain{};
  kvllite_if4_dump_buff_t dump{};
  kvllite_if4_traw_flow_t traw_flow{};
  kvllite_if4_p1_flow_t p1_flow{};
  kvllite_if4_p1_out_t tcy{};
};

void register_answer(std::vector<uint8_t>& local) {
  huekit_standin_clear();
  std::memcpy(local.data(), &kSceneAlgoVer, sizeof kSceneAlgoVer);
  kvllite_db_result_t answer{};
  answer.local = local.data();
  answer.local_size = static_cast<int32_t>(local.size());
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &answer);
}

void print_passes() {
  const std::vector<std::string> passes = host_take_passes();
  std::printf("      passes:");
  if (passes.empty()) std::printf(" none");
  for (const std::string& p : passes) std::printf(" %s", p.c_str());
  std::printf("\n");
}

// Item 17: the 64-byte header, then the frame's records.
void print_dump(const kvllite_if4_dump_buff_t& d) {
  if (d.buf == nullptr || d.size < 64) {
    std::printf("      item 17: {%d, %p}\n", d.size, static_cast<void*>(d.buf));
    return;
  }
  uint32_t h[16];
  std::memcpy(h, d.buf, sizeof h);
  std::printf("      item 17: %d bytes, controller tag %u, level %u, slots %u, slot size %u\n", d.size, h[7], h[4],
              h[8], h[9]);
  const uint8_t* p = d.buf + 64;
  const uint8_t* end = d.buf + d.size;
  std::printf("      records:");
  int n = 0;
  while (p + 12 <= end) {
    uint32_t r[3];
    std::memcpy(r, p, 12);
    if (r[0] == 0u || p + 12 + r[0] > end) break;
    std::printf(" %u/%u(%u)", r[1], r[2], r[0]);
    p += 12 + r[0];
    ++n;
  }
  std::printf("\n      %d records\n", n);
}

}  // namespace

int run_if4_scene(const HostOptions& opt) {
  std::vector<uint8_t> local(kLocalGroupBytes);
  register_answer(local);
  // The passes are learned from the controllers' banners, which print at
  // the full tone level.
  bool level_given = false;
  for (const auto& kv : opt.props) level_given = level_given || kv.first == "vendor.debug.kvl.log.level";
  if (!level_given) host_set_prop("vendor.debug.kvl.log.level", "65535");

  Scene s;
  s.init_flow = {opt.platform.c_str(), opt.chip_id, 0};
  s.kvlreg.reg = s.kvl.words.data();
  s.dwgreg.reg = s.dwg.words.data();
  s.racreg.reg = s.rac.words.data();
  s.prereg.reg = s.pre.words.data();
  s.kvlsreg.reg = s.kvls.words.data();
  s.smprereg.reg = s.smpre.words.data();
  s.tcy.reg = s.tcy_img.words.data();
  s.key.db_SensorIDTone = 0x5A;
  s.key.db_AppIDTone = 1;
  s.crop.kvl_width = 4000;
  s.crop.kvl_height = 3000;
  s.crop.crop_x_width = 4000;
  s.crop.crop_y_height = 3000;
  s.stat.kvlsho = s.hist.data();
  s.stat.kvlso = s.slm.data();
  s.stat.kvlsbo = s.bo.data();
  s.stat.kvlsyo = s.yo.data();
  s.stat.slm_wd = 64;
  s.stat.slm_ht = 48;
  s.ltm_pipe.anchor_tone[1] = 1024;
  s.aepipe = {&s.ae_pipe, sizeof s.ae_pipe, 0};
  s.ltmpipe = {&s.ltm_pipe, sizeof s.ltm_pipe, 0};

  kvllite_if4_item_t init_items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof s.init_flow, &s.init_flow},
                                     {KVLLITE_IF4_INITDIP_IN_DB, sizeof s.init_db, &s.init_db},
                                     {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof s.fns, &s.fns}};
  const kvllite_if4_item_list_t init_list{3, init_items};
  kvllite_if4_initdip(opt.cam_id, opt.user_id, &init_list);
  std::printf("if4: initdip cam %u user %lu chip %s platform %s\n", opt.cam_id,
              static_cast<unsigned long>(opt.user_id), opt.chip_name.c_str(), opt.platform.c_str());
  kvllite_if4_inittraw(opt.cam_id, opt.user_id, &init_list);
  std::printf("if4: inittraw cam %u user %lu\n", opt.cam_id, static_cast<unsigned long>(opt.user_id));
  kvllite_if4_initp1(opt.cam_id, opt.user_id, &init_list);
  std::printf("if4: initp1 cam %u user %lu\n", opt.cam_id, static_cast<unsigned long>(opt.user_id));
  (void)host_take_passes();

  Image* dip_images[] = {&s.kvl, &s.dwg, &s.rac, &s.pre};
  const uint32_t layers = opt.scale_layers > 0 ? static_cast<uint32_t>(opt.scale_layers) : 1u;
  for (int f = 0; f < opt.frames; ++f) {
    const uint64_t req = 1000u + static_cast<uint64_t>(f);
    const bool dump_frame = opt.dump && f + 1 == opt.frames;
    for (uint32_t layer = layers; layer-- > 0;) {
      s.flow.mw_req_num = req;
      s.flow.frame_no = static_cast<uint32_t>(f);
      s.flow.cstm_scale_index = layer;
      s.flow.cstm_scale_num = layers;
      s.flow.dump_enable = dump_frame ? 1u : 0u;
      kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof s.flow, &s.flow},
                                       {KVLLITE_IF4_CALCDIP_IN_DB, sizeof s.key, &s.key},
                                       {KVLLITE_IF4_CALCDIP_IN_CROP, sizeof s.crop, &s.crop},
                                       {KVLLITE_IF4_CALCDIP_IN_STAT, sizeof s.stat, &s.stat},
                                       {KVLLITE_IF4_CALCDIP_IN_AEPIPE, sizeof s.aepipe, &s.aepipe},
                                       {KVLLITE_IF4_CALCDIP_IN_LTMPIPE, sizeof s.ltmpipe, &s.ltmpipe}};
      kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof s.kvlreg, &s.kvlreg},
                                        {KVLLITE_IF4_CALCDIP_OUT_DWGREG, sizeof s.dwgreg, &s.dwgreg},
                                        {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof s.racreg, &s.racreg},
                                        {KVLLITE_IF4_CALCDIP_OUT_PREREG, sizeof s.prereg, &s.prereg},
                                        {KVLLITE_IF4_CALCDIP_OUT_GAIN, sizeof s.gain, &s.gain},
                                        {KVLLITE_IF4_CALCDIP_OUT_DUMP, sizeof s.dump, &s.dump}};
      const kvllite_if4_item_list_t in{6, in_items};
      kvllite_if4_item_list_t out{6, out_items};
      for (Image* img : dip_images) img->snapshot();
      kvllite_if4_calcdip(opt.cam_id, opt.user_id, &in, nullptr, &out);
      std::printf("if4: calcdip frame %d req %lu scale %u of %u\n", f, static_cast<unsigned long>(req), layer, layers);
      print_passes();
      for (const Image* img : dip_images) img->report();
      if (dump_frame) print_dump(s.dump);
    }
    s.traw_flow.mw_req_num = req;
    kvllite_if4_item_t traw_in[] = {{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof s.traw_flow, &s.traw_flow},
                                    {KVLLITE_IF4_CALCTRAW_IN_DB, sizeof s.key, &s.key},
                                    {KVLLITE_IF4_CALCTRAW_IN_CROP, sizeof s.crop, &s.crop}};
    kvllite_if4_item_t traw_out[] = {{KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, sizeof s.kvlsreg, &s.kvlsreg},
                                     {KVLLITE_IF4_CALCTRAW_OUT_SMPREREG, sizeof s.smprereg, &s.smprereg}};
    const kvllite_if4_item_list_t tin{3, traw_in};
    kvllite_if4_item_list_t tout{2, traw_out};
    s.kvls.snapshot();
    s.smpre.snapshot();
    kvllite_if4_calctraw(opt.cam_id, opt.user_id, &tin, nullptr, &tout);
    std::printf("if4: calctraw frame %d req %lu\n", f, static_cast<unsigned long>(req));
    print_passes();
    s.kvls.report();
    s.smpre.report();

    s.p1_flow.mw_req_num = req;
    s.p1_flow.frame_no = static_cast<uint32_t>(f);
    kvllite_if4_item_t p1_in[] = {{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof s.p1_flow, &s.p1_flow},
                                  {KVLLITE_IF4_CALCP1_IN_DB, sizeof s.key, &s.key},
                                  {KVLLITE_IF4_CALCP1_IN_AEPIPE, sizeof s.aepipe, &s.aepipe},
                                  {KVLLITE_IF4_CALCP1_IN_LTMPIPE, sizeof s.ltmpipe, &s.ltmpipe}};
    kvllite_if4_item_t p1_out[] = {{KVLLITE_IF4_CALCP1_OUT_TCYREG, sizeof s.tcy, &s.tcy}};
    const kvllite_if4_item_list_t pin{4, p1_in};
    kvllite_if4_item_list_t pout{1, p1_out};
    s.tcy_img.snapshot();
    kvllite_if4_calcp1(opt.cam_id, opt.user_id, &pin, nullptr, &pout);
    std::printf("if4: calcp1 frame %d req %lu\n", f, static_cast<unsigned long>(req));
    print_passes();
    s.tcy_img.report();
    std::printf("      TCY words 0..3: 0x%08x 0x%08x 0x%08x 0x%08x\n", s.tcy_img.words[0], s.tcy_img.words[1],
                s.tcy_img.words[2], s.tcy_img.words[3]);
  }

  kvllite_if4_deletetraw(opt.cam_id, opt.user_id);
  std::printf("if4: deletetraw\n");
  kvllite_if4_deletep1(opt.cam_id, opt.user_id);
  std::printf("if4: deletep1\n");
  kvllite_if4_deletedip(opt.cam_id, opt.user_id);
  std::printf("if4: deletedip (last reference: handle freed)\n");
  std::printf("if4: %u tuning-database calls\n", huekit_standin_call_count());
  huekit_standin_clear();
  return 0;
}
