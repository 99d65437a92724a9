// Newer-family scene: one camera through its three inits, frames of calcdip
// per scale layer (bottom layer up) with calctraw and calcp1, then the three
// deletes. The tuning answer comes from the database stand-in. Every input
// item carries non-trivial content (statistics with a small map, both pipes,
// AE, crop, gamma tables, DB key, a face and a segmentation label map), so
// every module runs on real input. Per call it prints the passes that ran
// (the controllers' banners), the register words that changed and what a
// host reads back of its public outputs: KVL enable word, a block curve, the
// KC and G2L words, the gain records, the DWG thresholds, the exif record,
// the TCY words and the KVLS sizes; with --dump, item 17's header and record
// list.
#include <cmath>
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

// Where a host finds things in the KVL and DWG images of each chip (the
// register maps the host driver programs from).
struct ChipWords {
  uint32_t chip;
  uint32_t kvl_en;   // KVL enable word (LME bit 9, BCE bit 2)
  uint32_t blk0;     // first word of block (0, 0)'s curve
  uint32_t kc_base;  // KC curve: two 12-bit points per word, [27:16] and [11:0]
  int g2l;           // KVL_G2L_BLD set, -1 where the chip has none
  uint32_t dwg_mod;  // DWG fgt_mod, then bgt_mod
};
constexpr ChipWords kChipWords[] = {
    {KVLLITE_CHIP_ID_KESTREL, 1281u, 42u, 1292u, -1, 78u},
    {KVLLITE_CHIP_ID_MERLIN, 1448u, 59u, 1459u, 1526, 122u},
    {KVLLITE_CHIP_ID_HARRIER, 1448u, 59u, 1459u, 1526, 122u},
};
constexpr ChipWords kChipWordsOther{0u, 1396u, 59u, 1407u, 1474, 78u};  // osprey and unset chips
constexpr uint32_t kDwgThresholdWord = 16u;                              // FGT [14:0], BGT [29:15]

const ChipWords& chip_words(uint32_t chip) {
  for (const ChipWords& c : kChipWords) {
    if (c.chip == chip) return c;
  }
  return kChipWordsOther;
}

uint32_t field(uint32_t w, unsigned lo, unsigned width) {
  return width >= 32u ? w >> lo : (w >> lo) & ((1u << width) - 1u);
}

constexpr int32_t kMapW = 48, kMapH = 36;    // segmentation map
constexpr uint32_t kSlmW = 32, kSlmH = 24;   // small luma map
constexpr int32_t kSegClassVer = 16;         // a label set the library knows
constexpr uint8_t kLabelSky = 1, kLabelPlant = 2;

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
  kvllite_if4_ae_t ae{};
  kvllite_if4_fd_t fd{};
  kvllite_if4_aiseg_t aiseg{};
  kvllite_if4_lut_t lut{};
  // Buffers at exactly the sizes the public header asks for.
  std::vector<uint32_t> hist = std::vector<uint32_t>(129);
  std::vector<uint32_t> yo = std::vector<uint32_t>(71);
  std::vector<uint8_t> bo = std::vector<uint8_t>(24 * 12 * 9);
  std::vector<uint16_t> slm = std::vector<uint16_t>(kSlmW * kSlmH);
  std::vector<uint8_t> labels = std::vector<uint8_t>(kMapW * kMapH);
  std::vector<uint8_t> conf = std::vector<uint8_t>(kMapW * kMapH, 200u);
  std::vector<uint32_t> tggm = std::vector<uint32_t>(KVLLITE_LUT_ENTRIES);
  std::vector<uint32_t> tiggm = std::vector<uint32_t>(KVLLITE_LUT_ENTRIES);
  std::vector<uint32_t> tcc = std::vector<uint32_t>(KVLLITE_LUT_ENTRIES);
  uint32_t tggm_end = 4095u, tcc_end = 4095u, end40 = 0u, end48 = 0u;
  kvllite_cust_gain_t cust_gain{1024u, 1024u};
  uint32_t kvl_gain = 0u;
  kvllite_if4_exif_t exif{};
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
  std::printf("      records (tag/index(bytes)):");
  int n = 0;
  while (p + 12 <= end) {
    uint32_t r[3];
    std::memcpy(r, p, 12);
    if (r[0] == 0u || p + 12 + r[0] > end) break;
    if (n % 16 == 0) std::printf("\n       ");
    std::printf(" %u/%u(%u)", r[1], r[2], r[0]);
    p += 12 + r[0];
    ++n;
  }
  std::printf("\n      %d records\n", n);
}

// A mid-key scene: a histogram with dark and bright humps, blocks that grow
// brighter to the right and downwards, a sky over plants in the label map,
// one face in the middle, gamma-like tables and pipes with their anchors.
void fill_inputs(Scene& s) {
  for (size_t i = 0; i < s.hist.size(); ++i) s.hist[i] = 200u + static_cast<uint32_t>((i < 40 ? i : 128 - i) * 25u);
  for (uint32_t r = 0; r < 9; ++r) {
    for (uint32_t c = 0; c < 12; ++c) {
      uint8_t* b = &s.bo[24u * (r * 12u + c)];
      const uint32_t v = 0x10000u + 0x1000u * (r + c);
      b[0] = static_cast<uint8_t>(v);
      b[1] = static_cast<uint8_t>(v >> 8);
      b[2] = static_cast<uint8_t>(v >> 16);
      for (int k = 0; k < 17; ++k) b[3 + k] = static_cast<uint8_t>(4 + ((k + static_cast<int>(r + c)) % 9) * 6);
      b[20] = static_cast<uint8_t>(40u + 12u * c + 5u * r);  // block APL
      b[21] = b[22] = b[23] = 16u;
    }
  }
  for (int k = 0; k < 17; ++k) s.yo[k] = 0u;
  for (int k = 0; k < 51; ++k) s.yo[17 + k] = static_cast<uint32_t>((k % 17) * 256);
  s.yo[68] = 1024u;
  s.yo[69] = 2048u;
  s.yo[70] = 3072u;
  for (uint32_t y = 0; y < kSlmH; ++y)
    for (uint32_t x = 0; x < kSlmW; ++x) s.slm[y * kSlmW + x] = static_cast<uint16_t>(256u + 100u * x + 40u * y);
  s.stat.kvlsho = s.hist.data();
  s.stat.kvlso = s.slm.data();
  s.stat.kvlsbo = s.bo.data();
  s.stat.kvlsyo = s.yo.data();
  s.stat.slm_wd = kSlmW;
  s.stat.slm_ht = kSlmH;
  s.stat.blk_x_num = 12;
  s.stat.blk_y_num = 9;

  s.ae.lv = 85;
  s.ae.iso = 200;
  s.ae.ae_stable = 1;
  s.ae.ne_ev_idx_x1000 = 4500;
  s.ae.se_ev_idx_x1000 = 3500;
  s.ae.hdr_ratio = 4000;
  for (uint32_t k = 0; k < 4; ++k) s.ae.ae_exp_setting_tbl_ev[k] = 1000u * (k + 1u);

  s.ae_pipe.version = 1;
  s.ae_pipe.ae_dr = 3;
  const int32_t tone[3] = {300, 1100, 3000}, tone_th[3] = {420, 1300, 3200};
  for (int k = 0; k < 3; ++k) {
    s.ae_pipe.tone_lnr[k] = tone[k];
    s.ae_pipe.tone_th_lnr[k] = tone_th[k];
    s.ltm_pipe.anchor_tone[k] = tone[k] + 400;
    s.ltm_pipe.anchor_tone_th[k] = tone_th[k] + 300;
  }
  s.ae_pipe.anchor_mid_linear = 1100;
  s.ltm_pipe.ltm_x_axis_base = 256;
  for (int k = 0; k < 24; ++k) s.ltm_pipe.ltm_x_axis[k] = k * 178;
  s.ltm_pipe.max_x = 4095;
  s.ltm_pipe.anchor_mid = 1500;
  for (int k = 0; k < 17; ++k) s.ltm_pipe.ltm_curve[k] = k == 16 ? 4095 : k * 256;
  s.aepipe = {&s.ae_pipe, sizeof s.ae_pipe, 0};
  s.ltmpipe = {&s.ltm_pipe, sizeof s.ltm_pipe, 0};

  s.fd.face_num = 1;
  s.fd.left[0] = s.fd.raw_left[0] = 1700;
  s.fd.top[0] = s.fd.raw_top[0] = 1100;
  s.fd.right[0] = s.fd.raw_right[0] = 2300;
  s.fd.bottom[0] = s.fd.raw_bottom[0] = 1800;
  s.fd.landmark_cv[0] = 1;

  for (int32_t y = 0; y < kMapH; ++y)
    for (int32_t x = 0; x < kMapW; ++x) s.labels[y * kMapW + x] = y < kMapH / 3 ? kLabelSky : y > 2 * kMapH / 3 ? kLabelPlant : 0u;
  s.aiseg.labelmap = s.labels.data();
  s.aiseg.cvmap_p = s.conf.data();
  s.aiseg.ai_map_width = kMapW;
  s.aiseg.ai_map_height = kMapH;
  s.aiseg.ai_map_size = kMapW * kMapH;
  s.aiseg.semantic_class_ver = kSegClassVer;

  for (uint32_t i = 0; i < KVLLITE_LUT_ENTRIES; ++i) {
    // 2.2 gamma and its inverse on 12-bit codes, the colour table identity.
    const double x = static_cast<double>(i) / 255.0;
    s.tggm[i] = static_cast<uint32_t>(4095.0 * std::pow(x, 1.0 / 2.2) + 0.5);
    s.tiggm[i] = static_cast<uint32_t>(4095.0 * std::pow(x, 2.2) + 0.5);
    s.tcc[i] = i * 16u;
  }
  kvllite_lut_ptr_block_t& t = s.lut.tables;
  t.pTGGM_LUT = s.tggm.data();
  t.pTIGGM_LUT = s.tiggm.data();
  t.pP1TGGM_LUT = s.tggm.data();
  t.pTCC_LUT = s.tcc.data();
  t.pTGGM_END_VAR = &s.tggm_end;
  t.p_end_rsv40 = &s.end40;
  t.p_end_rsv48 = &s.end48;
  t.pTCC_END_VAR = &s.tcc_end;
}

// What a host reads back of one calcdip call.
void print_dip_outputs(const Scene& s, uint32_t chip) {
  const ChipWords& cw = chip_words(chip);
  const uint32_t* k = s.kvl.words.data();
  const uint32_t en = k[cw.kvl_en];
  std::printf("      KVL w0=0x%08x w%u=0x%08x (LME %u BCE %u) blk0:", k[0], cw.kvl_en, en, field(en, 9, 1),
              field(en, 2, 1));
  for (uint32_t i = 0; i < 6; ++i) std::printf(" %08x", k[cw.blk0 + i]);
  std::printf("\n      KC 0/32/64/96/128: %u %u %u %u %u", field(k[cw.kc_base], 16, 12), field(k[cw.kc_base + 16], 16, 12),
              field(k[cw.kc_base + 32], 16, 12), field(k[cw.kc_base + 48], 16, 12), field(k[cw.kc_base + 64], 16, 12));
  if (cw.g2l >= 0) {
    const uint32_t* g = k + cw.g2l;
    std::printf("  G2L cpx %u %u %u %u cpy %u %u %u %u %u", field(g[0], 16, 10), field(g[0], 0, 10), field(g[1], 16, 10),
                field(g[1], 0, 10), field(g[2], 24, 8), field(g[2], 16, 8), field(g[2], 8, 8), field(g[3], 24, 8),
                field(g[3], 16, 8));
  }
  const int32_t* oc = s.gain.output_curve;
  std::printf("\n      gain out 0/4/8/12/16: %d %d %d %d %d  cust_gain mid %u dark %u  kvl_gain %u\n", oc[0], oc[4], oc[8],
              oc[12], oc[16], s.cust_gain.mid_gain_lnr, s.cust_gain.dark_gain_lnr, s.kvl_gain);
  const uint32_t* d = s.dwg.words.data();
  std::printf("      DWG FGT %u BGT %u fgt_mod %u bgt_mod %u  exif frame %u dwg_dr %d kc_applied %u local_on %u\n",
              field(d[kDwgThresholdWord], 0, 15), field(d[kDwgThresholdWord], 15, 15), field(d[cw.dwg_mod], 0, 17),
              field(d[cw.dwg_mod + 1], 0, 17), s.exif.frame_id, s.exif.dwg_dr, s.exif.kc_applied, s.exif.local_on);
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
  // A 4000 x 3000 sensor read whole, through p1 at full size, a 2000 x 1500
  // second layer.
  s.crop.kvl_width_f1 = 2000;
  s.crop.kvl_height_f1 = 1500;
  s.crop.sensor_full_width = s.crop.sensor_crop1_x_width = s.crop.sensor_crop2_x_width = 4000;
  s.crop.sensor_full_height = s.crop.sensor_crop1_y_height = s.crop.sensor_crop2_y_height = 3000;
  s.crop.sensor_ratio_width = 4000;
  s.crop.sensor_ratio_height = 3000;
  s.crop.p1_crop_x_width = s.crop.p1_resize_width = 4000;
  s.crop.p1_crop_y_height = s.crop.p1_resize_height = 3000;
  s.crop.total_user_ratio = 100;
  fill_inputs(s);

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
      s.crop.kvl_width_fn = 4000 >> layer;
      s.crop.kvl_height_fn = 3000 >> layer;
      s.flow.dump_enable = dump_frame ? 1u : 0u;
      s.flow.aiseg_mapstatus = 1u;
      s.ae.req_num = static_cast<uint32_t>(req);
      s.fd.fd_mag = static_cast<int32_t>(req);
      kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof s.flow, &s.flow},
                                       {KVLLITE_IF4_CALCDIP_IN_DB, sizeof s.key, &s.key},
                                       {KVLLITE_IF4_CALCDIP_IN_FD, sizeof s.fd, &s.fd},
                                       {KVLLITE_IF4_CALCDIP_IN_AE, sizeof s.ae, &s.ae},
                                       {KVLLITE_IF4_CALCDIP_IN_CROP, sizeof s.crop, &s.crop},
                                       {KVLLITE_IF4_CALCDIP_IN_STAT, sizeof s.stat, &s.stat},
                                       {KVLLITE_IF4_CALCDIP_IN_AISEG, sizeof s.aiseg, &s.aiseg},
                                       {KVLLITE_IF4_CALCDIP_IN_AEPIPE, sizeof s.aepipe, &s.aepipe},
                                       {KVLLITE_IF4_CALCDIP_IN_LTMPIPE, sizeof s.ltmpipe, &s.ltmpipe},
                                       {KVLLITE_IF4_CALCDIP_IN_LUT, sizeof s.lut, &s.lut}};
      kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof s.kvlreg, &s.kvlreg},
                                        {KVLLITE_IF4_CALCDIP_OUT_DWGREG, sizeof s.dwgreg, &s.dwgreg},
                                        {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof s.racreg, &s.racreg},
                                        {KVLLITE_IF4_CALCDIP_OUT_PREREG, sizeof s.prereg, &s.prereg},
                                        {KVLLITE_IF4_CALCDIP_OUT_GAIN, sizeof s.gain, &s.gain},
                                        {KVLLITE_IF4_CALCDIP_OUT_CUSTGAIN, sizeof s.cust_gain, &s.cust_gain},
                                        {KVLLITE_IF4_CALCDIP_OUT_KVLGAIN, sizeof s.kvl_gain, &s.kvl_gain},
                                        {KVLLITE_IF4_CALCDIP_OUT_DUMP, sizeof s.dump, &s.dump},
                                        {KVLLITE_IF4_CALCDIP_OUT_EXIF, sizeof s.exif, &s.exif}};
      const kvllite_if4_item_list_t in{static_cast<uint32_t>(sizeof in_items / sizeof in_items[0]), in_items};
      kvllite_if4_item_list_t out{static_cast<uint32_t>(sizeof out_items / sizeof out_items[0]), out_items};
      for (Image* img : dip_images) img->snapshot();
      kvllite_if4_calcdip(opt.cam_id, opt.user_id, &in, nullptr, &out);
      std::printf("if4: calcdip frame %d req %lu scale %u of %u\n", f, static_cast<unsigned long>(req), layer, layers);
      print_passes();
      for (const Image* img : dip_images) img->report();
      print_dip_outputs(s, opt.chip_id);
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
    std::printf("      KVLS out %ux%u small map %ux%u\n", field(s.kvls.words[0], 21, 11), field(s.kvls.words[0], 10, 11),
                field(s.kvls.words[1], 21, 11), field(s.kvls.words[1], 10, 11));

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
