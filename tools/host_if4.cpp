// Newer-family run: one camera through its three inits, frames of calcdip
// per scale layer (bottom layer up) with calctraw and calcp1, then the three
// deletes. The tuning answer is the sample tuning registered with the
// database stand-in (or nothing, for the built-in defaults); every input
// item comes from a sample scene, so the statistics, exposure, pipes, face
// and segmentation map agree with each other.
//
// Per call it prints what a host reads back: the passes (named from the
// dispatch rules, which hold at any log level, and checked against the
// register images the fills marked), the 17-point global and gain curves,
// KC at a few points, the DWG thresholds; at the full-size layer a 12 x 9
// grid of block brightness and block-curve values. With --dump, item 17's
// header and record list.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_scene.h"
#include "huekit_standin.h"
#include "if4_items.h"
#include "kvllite_if4.h"

namespace {

using kvl_sample::register_map;
constexpr uint32_t kKcShown[] = {0u, 8u, 16u, 32u, 64u, 128u};  // x = 0, 256, 512, 1024, 2048, 4095
constexpr int32_t kCodeMax = 4095;

uint32_t field(uint32_t w, unsigned lo, unsigned width) {
  return width >= 32u ? w >> lo : (w >> lo) & ((1u << width) - 1u);
}
// The knot shown in the grid: input 1024.
uint32_t grid_knot(const register_map& m) { return m.blk_points == 33u ? 8u : 4u; }

struct Image {
  const char* name;
  std::vector<uint32_t> words;
  Image(const char* n, size_t count) : name(n), words(count, 0u) {}
};

struct Host {
  kvllite_if4_init_flow_t init_flow{};
  kvllite_if4_init_db_t init_db{"tone_db_main", "tone_db_aux"};
  kvllite_if4_init_function_t fns{host_print, nullptr, host_get_prop, host_set_prop};
  Image kvl, dwg, rac, pre;
  Image kvls{"KVLS", KVLLITE_IF4_KVLS_IMAGE_MIN_WORDS};
  Image smpre{"SMPRE", KVLLITE_IF4_SMPRE_IMAGE_MIN_WORDS};
  Image tcy_img{"TCY", KVLLITE_IF4_TCY_REG_WORDS};
  kvllite_reg_out_t kvlreg{}, dwgreg{}, racreg{}, prereg{}, kvlsreg{}, smprereg{};
  kvllite_ctrl_gain_t gain{};
  kvllite_cust_gain_t cust_gain{1024u, 1024u};
  uint32_t kvl_gain = 0u;
  kvllite_if4_dump_buff_t dump{};
  kvllite_if4_exif_t exif{};
  kvllite_if4_p1_out_t tcy{};
  explicit Host(const register_map& m)
      : kvl("KVL", m.kvl_words), dwg("DWG", m.dwg_words), rac("RAC", m.rac_words), pre("PRE", m.pre_words) {
    kvlreg.reg = kvl.words.data();
    dwgreg.reg = dwg.words.data();
    racreg.reg = rac.words.data();
    prereg.reg = pre.words.data();
    kvlsreg.reg = kvls.words.data();
    smprereg.reg = smpre.words.data();
    tcy.reg = tcy_img.words.data();
  }
};

// The passes the dispatch runs for this call (they depend only on the chip's
// mode, the register buffers given and the scale layer).
std::vector<std::string> dispatched_passes(const register_map& m, uint32_t layer, uint32_t layers, bool kvl_buf,
                                           bool rac_buf) {
  std::vector<std::string> p;
  if (m.mode == 1) {
    if (kvl_buf || rac_buf) p.emplace_back("dip3");
    return p;
  }
  if (rac_buf) p.emplace_back(layers - layer == 1u ? "dip1" : "dip1-registers");
  if (kvl_buf) p.emplace_back(layer >= 2u ? "dip2" : "dip0");
  return p;
}

void print_passes(const std::vector<std::string>& passes, const Host& h) {
  std::printf("      passes:");
  if (passes.empty()) std::printf(" none");
  for (const std::string& p : passes) std::printf(" %s", p.c_str());
  std::printf("   images filled:%s%s%s\n", h.kvlreg.mux == 1u ? " KVL" : "", h.dwgreg.mux == 1u ? " DWG" : "",
              h.racreg.mux == 1u ? " RAC" : "");
  // The controllers' banners, when the log level lets them through: the
  // register re-emission has none of its own.
  const std::vector<std::string> banners = host_take_banners();
  if (banners.empty()) return;
  std::vector<std::string> expected;
  for (const std::string& p : passes)
    if (p != "dip1-registers") expected.push_back(p);
  if (banners != expected) {
    std::printf("      banners differ from the dispatch rules:");
    for (const std::string& b : banners) std::printf(" %s", b.c_str());
    std::printf("\n");
  }
}

void print17(const char* label, const int32_t* v) {
  std::printf("      %-8s", label);
  for (int i = 0; i < 17; ++i) std::printf(" %4d", v[i]);
  std::printf("\n");
}

// Item 17: the 64-byte header, then the frame's records.
void print_dump(const kvllite_if4_dump_buff_t& d) {
  if (d.buf == nullptr || d.size < 64) {
    std::printf("      item 17: {%d, %p}\n", d.size, static_cast<void*>(d.buf));
    return;
  }
  uint32_t hd[16];
  std::memcpy(hd, d.buf, sizeof hd);
  std::printf("      item 17: %d bytes, controller tag %u, level %u, slots %u, slot size %u\n", d.size, hd[7], hd[4],
              hd[8], hd[9]);
  const uint8_t* p = d.buf + 64;
  const uint8_t* end = d.buf + d.size;
  std::printf("      records (tag/index(bytes)):");
  int n = 0;
  while (p + 12 <= end) {
    uint32_t r[3];
    std::memcpy(r, p, 12);
    if (r[0] == 0u || r[0] > static_cast<size_t>(end - p) - 12u) break;
    if (n % 16 == 0) std::printf("\n       ");
    std::printf(" %u/%u(%u)", r[1], r[2], r[0]);
    p += 12 + r[0];
    ++n;
  }
  std::printf("\n      %d records\n", n);
}

// What a host reads back of one calcdip call.
void print_dip_outputs(const register_map& m, const Host& h) {
  print17("global", h.exif.glb_curve_kc);  // the exif's global curve with the KC gains
  print17("gain", h.gain.output_curve);     // the gain record's output curve
  const uint32_t* k = h.kvl.words.data();
  std::printf("      KC at");
  for (uint32_t i : kKcShown) std::printf(" %d", kvl_sample::kc_x(i));
  std::printf(":");
  for (uint32_t i : kKcShown) std::printf(" %d", kvl_sample::kc_code(m, k, i));
  const uint32_t en = k[m.kvl_en];
  std::printf("   LME %u BCE(host's bit) %u", field(en, 9, 1), field(en, 2, 1));
  if (m.g2l >= 0) {
    const uint32_t* g = k + m.g2l;
    std::printf("  G2L cpx %u %u %u %u", field(g[0], 16, 10), field(g[0], 0, 10), field(g[1], 16, 10),
                field(g[1], 0, 10));
  }
  std::printf("\n");
  const uint32_t* d = h.dwg.words.data();
  std::printf("      DWG FGT %u BGT %u fgt_mod %u bgt_mod %u   exif dwg_dr %d kc_applied %u local_on %u faces %d"
              "   cust_gain %u/%u kvl_gain %u\n",
              kvl_sample::dwg_fgt(d), kvl_sample::dwg_bgt(d), field(d[m.dwg_mod], 0, 17),
              field(d[m.dwg_mod + 1], 0, 17), h.exif.dwg_dr, h.exif.kc_applied, h.exif.local_on, h.exif.face_num,
              h.cust_gain.mid_gain_lnr, h.cust_gain.dark_gain_lnr, h.kvl_gain);
}

void print_grid(const register_map& m, const Host& h) {
  int32_t apl[108];
  kvl_sample::exif_brightness(h.exif, apl);
  const uint32_t slot = grid_knot(m);
  std::printf("      block brightness (exif, 12 x 9)                      | block curve at input %d (12-bit)\n",
              kvl_sample::block_knot_x(m, slot));
  for (uint32_t r = 0; r < kvl_sample::kBlkY; ++r) {
    std::printf("       ");
    for (uint32_t c = 0; c < kvl_sample::kBlkX; ++c) std::printf(" %4d", apl[r * kvl_sample::kBlkX + c]);
    std::printf(" |");
    for (uint32_t c = 0; c < kvl_sample::kBlkX; ++c)
      std::printf(" %4d", kvl_sample::block_code(m, h.kvl.words.data(), r * kvl_sample::kBlkX + c, slot));
    std::printf("\n");
  }
}

PlotFrame plot_frame(const register_map& m, const Host& h, const kvl_sample::scene& s, int frame) {
  PlotFrame pf;
  pf.title = "frame " + std::to_string(frame);
  PlotCurve g{"global", {}}, gain{"gain", {}}, kc{"KC", {}};
  for (int i = 0; i < 17; ++i) {
    const int x = i == 16 ? kCodeMax : 256 * i;
    g.points.emplace_back(x, h.exif.glb_curve_kc[i]);
    gain.points.emplace_back(x, h.gain.output_curve[i]);
  }
  for (uint32_t i = 0; i < kvl_sample::kKcPoints; ++i) {
    kc.points.emplace_back(kvl_sample::kc_x(i), kvl_sample::kc_code(m, h.kvl.words.data(), i));
  }
  pf.curves = {g, gain, kc};
  // The darkest and the brightest block of the picture, and the face's.
  uint32_t dark = 0, bright = 0, face = 0;
  for (uint32_t b = 0; b < kvl_sample::kBlkX * kvl_sample::kBlkY; ++b) {
    const uint32_t r = b / kvl_sample::kBlkX, c = b % kvl_sample::kBlkX;
    if (s.block_apl(r, c) < s.block_apl(dark / kvl_sample::kBlkX, dark % kvl_sample::kBlkX)) dark = b;
    if (s.block_apl(r, c) > s.block_apl(bright / kvl_sample::kBlkX, bright % kvl_sample::kBlkX)) bright = b;
    if (s.block_face_share(r, c) > s.block_face_share(face / kvl_sample::kBlkX, face % kvl_sample::kBlkX)) face = b;
  }
  const std::pair<const char*, uint32_t> picks[] = {{"dark block", dark}, {"bright block", bright}, {"face block", face}};
  for (const auto& [name, b] : picks) {
    PlotCurve c{std::string(name) + " " + std::to_string(b / kvl_sample::kBlkX) + "," +
                    std::to_string(b % kvl_sample::kBlkX),
                {}};
    for (uint32_t k = 0; k < kvl_sample::block_knots(m); ++k) c.points.emplace_back(kvl_sample::block_knot_x(m, k), kvl_sample::block_code(m, h.kvl.words.data(), b, k));
    pf.curves.push_back(c);
  }
  return pf;
}

// The first init of the process logs a few lines at the load-time level
// through the platform log (standard error here) before it has taken the
// host's callbacks and read the properties. Without --verbose they are held
// back like every other library line.
class QuietPlatformLog {
 public:
  explicit QuietPlatformLog(bool quiet) {
    if (!quiet) return;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) close(null_fd);
  }
  ~QuietPlatformLog() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietPlatformLog(const QuietPlatformLog&) = delete;
  QuietPlatformLog& operator=(const QuietPlatformLog&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

int run_if4_scene(const HostOptions& opt) {
  const register_map& m = kvl_sample::register_map_of(opt.chip_id);
  if (opt.zero_tuning) {
    huekit_standin_clear();
    std::printf("if4: tuning: none registered with the database stand-in (the built-in defaults)\n");
  } else {
    huekit_standin_clear();
    kvl_sample::register_tuning(opt.tuning);
    std::printf("if4: tuning: sample '%s' registered with the database stand-in (every group)\n",
                kvl_sample::variant_name(opt.tuning));
  }
  if (!platform_known_if4(opt.platform)) {
    std::printf("if4: platform text '%s' is none of v5, v6, v7: the library takes it as v5\n", opt.platform.c_str());
  }

  kvl_sample::scene_options so;
  so.layers = opt.scale_layers > 0 ? static_cast<uint32_t>(opt.scale_layers) : 1u;
  so.frames = opt.frames;
  so.csce = !opt.zero_tuning && opt.tuning == kvl_sample::variant::csce;
  kvl_sample::scene s(opt.scene, so);
  Host h(m);
  h.init_flow = {opt.platform.c_str(), opt.chip_id, 0};

  std::array<kvllite_if4_item_t, 3> init_items = kvl_sample::if4_init_items(h);
  const kvllite_if4_item_list_t init_list = kvl_sample::if4_list(init_items);
  {
    const QuietPlatformLog quiet(!opt.verbose);
    kvllite_if4_initdip(opt.cam_id, opt.user_id, &init_list);
  }
  kvllite_if4_inittraw(opt.cam_id, opt.user_id, &init_list);
  kvllite_if4_initp1(opt.cam_id, opt.user_id, &init_list);
  std::printf("if4: initdip, inittraw, initp1 cam %u user %lu chip %s (passes %s) platform %s\n", opt.cam_id,
              static_cast<unsigned long>(opt.user_id), m.name, m.mode == 1 ? "dip3" : "dip1, dip2, dip0",
              opt.platform.c_str());
  std::printf("if4: per call: the passes; global = exif global curve with the KC gains, gain = the gain record's\n"
              "     output curve (17 points at 0, 256, ..., 4095); KC; DWG thresholds; at layer 0 the blocks\n");
  (void)host_take_banners();

  std::vector<PlotFrame> plot;
  const uint32_t layers = so.layers;
  for (int f = 0; f < opt.frames; ++f) {
    s.set_frame(f);
    const bool dump_frame = opt.dump && f + 1 == opt.frames;
    s.flow.dump_enable = dump_frame ? 1u : 0u;
    std::printf("if4: frame %d req %lu scene %s exposure %+.2f stops\n", f, static_cast<unsigned long>(s.request()),
                kvl_sample::scene_name(opt.scene), s.exposure_stops());
    for (uint32_t layer = layers; layer-- > 0;) {
      s.set_layer(layer);
      std::array<kvllite_if4_item_t, 10> in_items = kvl_sample::if4_dip_in_items(s);
      // The result items (14..18) are listed with the register buffers: the
      // call takes in only the descriptors, warns once per result item at
      // intake, and copies every one back at the end.
      std::array<kvllite_if4_item_t, 9> out_items = kvl_sample::if4_dip_out_items(h);
      const kvllite_if4_item_list_t in = kvl_sample::if4_list(in_items);
      kvllite_if4_item_list_t out = kvl_sample::if4_list(out_items);
      // A fill marks its image by setting mux to 1.
      h.kvlreg.mux = h.dwgreg.mux = h.racreg.mux = 0u;
      kvllite_if4_calcdip(opt.cam_id, opt.user_id, &in, nullptr, &out);
      std::printf("  calcdip layer %u of %u\n", layer, layers);
      print_passes(dispatched_passes(m, layer, layers, h.kvlreg.reg != nullptr, h.racreg.reg != nullptr), h);
      print_dip_outputs(m, h);
      if (layer == 0u) print_grid(m, h);
      if (dump_frame) print_dump(h.dump);
    }
    if (!opt.plot.empty()) plot.push_back(plot_frame(m, h, s, f));

    kvllite_if4_item_t traw_in[] = {{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof s.traw_flow, &s.traw_flow},
                                    {KVLLITE_IF4_CALCTRAW_IN_DB, sizeof s.key, &s.key},
                                    {KVLLITE_IF4_CALCTRAW_IN_FD, sizeof s.fd, &s.fd},
                                    {KVLLITE_IF4_CALCTRAW_IN_CROP, sizeof s.kvls_crop, &s.kvls_crop}};
    kvllite_if4_item_t traw_out[] = {{KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, sizeof h.kvlsreg, &h.kvlsreg},
                                     {KVLLITE_IF4_CALCTRAW_OUT_SMPREREG, sizeof h.smprereg, &h.smprereg}};
    const kvllite_if4_item_list_t tin{4, traw_in};
    kvllite_if4_item_list_t tout{2, traw_out};
    kvllite_if4_calctraw(opt.cam_id, opt.user_id, &tin, nullptr, &tout);
    (void)host_take_banners();
    std::printf("  calctraw: KVLS out %ux%u small map %ux%u\n", field(h.kvls.words[0], 21, 11),
                field(h.kvls.words[0], 10, 11), field(h.kvls.words[1], 21, 11), field(h.kvls.words[1], 10, 11));

    kvllite_if4_item_t p1_in[] = {{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof s.p1_flow, &s.p1_flow},
                                  {KVLLITE_IF4_CALCP1_IN_DB, sizeof s.key, &s.key},
                                  {KVLLITE_IF4_CALCP1_IN_AE, sizeof s.ae, &s.ae},
                                  {KVLLITE_IF4_CALCP1_IN_AEPIPE, sizeof s.aepipe, &s.aepipe},
                                  {KVLLITE_IF4_CALCP1_IN_LTMPIPE, sizeof s.ltmpipe, &s.ltmpipe},
                                  {KVLLITE_IF4_CALCP1_IN_LUT, sizeof s.p1_lut, &s.p1_lut}};
    kvllite_if4_item_t p1_out[] = {{KVLLITE_IF4_CALCP1_OUT_TCYREG, sizeof h.tcy, &h.tcy}};
    const kvllite_if4_item_list_t pin{6, p1_in};
    kvllite_if4_item_list_t pout{1, p1_out};
    kvllite_if4_calcp1(opt.cam_id, opt.user_id, &pin, nullptr, &pout);
    (void)host_take_banners();
    std::printf("  calcp1: TCY words 0..3: 0x%08x 0x%08x 0x%08x 0x%08x\n", h.tcy_img.words[0], h.tcy_img.words[1],
                h.tcy_img.words[2], h.tcy_img.words[3]);
  }

  kvllite_if4_deletetraw(opt.cam_id, opt.user_id);
  kvllite_if4_deletep1(opt.cam_id, opt.user_id);
  kvllite_if4_deletedip(opt.cam_id, opt.user_id);
  std::printf("if4: deletetraw, deletep1, deletedip (last reference: handle freed); %u tuning-database calls\n",
              huekit_standin_call_count());
  huekit_standin_clear();
  int rc = 0;
  if (!opt.plot.empty()) {
    const std::string title = std::string("newer family, ") + m.name + ", scene " +
                              kvl_sample::scene_name(opt.scene) + ", tuning " +
                              (opt.zero_tuning ? "zero" : kvl_sample::variant_name(opt.tuning));
    if (write_plot_svg(opt.plot, title, plot)) {
      std::printf("if4: curves of %zu frames drawn in %s\n", plot.size(), opt.plot.c_str());
    } else {
      std::printf("if4: cannot write %s\n", opt.plot.c_str());
      rc = 1;
    }
  }
  return rc;
}
