// Fuzz target of the tuning the library is given: the nine groups a tuning
// database answers (aice, aitm, flow, kc2, global, local, face, gma,
// gmanvramParam) are outside input, and so is the older family's tuning
// array. Whatever words they hold, a frame must run without a read or write
// outside the library's records and the host's buffers, and without
// undefined arithmetic.
//
// Each input is a header byte and a list of word edits over the built-in
// defaults. The groups go to the database stand-in as its answer, and one
// frame runs on every chip of the newer family (calcdip per scale layer,
// calctraw, calcp1). The edits of the groups the older family's tuning array
// reaches are written into that array at their mapped words (edits of group
// selector 9 hit the array's mapped words directly), and one KVLS, KVL and
// TCY frame of the older family runs on it.
//
// The host side keeps its contract: every buffer has the size the public
// headers document, so only the tuning words are hostile.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/tuning_groups.h"
#include "frame/handle_pool.h"
#include "frame/if3_tuning.h"
#include "frame/if4_init.h"
#include "frame/tuning_defaults.h"
#include "huekit_standin.h"
#include "if4_items.h"
#include "kvl_lite_if3.h"
#include "kvllite_if4.h"
#include "platform/log.h"

namespace {

constexpr uint32_t kCam = 2u;
constexpr uint64_t kUser = 5u;
// With the header byte in front, an input with n edits takes 1 + 7n bytes.
constexpr size_t kEditBytes = 7u;  // selector, word index (2), value (4)
// Caps the work done for one input: bytes past the first 1 + 512 * 7 = 3585 have no effect.
constexpr size_t kMaxEdits = 512u;

// The log sink drops its arguments unread, so it stays cheap even when every line is logged.
int quiet_print(int32_t, const char*, const char*, ...) { return 0; }
int quiet_msg(int32_t, const char*, const char*) { return 0; }
// Full logging runs every line's formatting on the fuzzed values too.
bool g_full_log = false;
// Answers a single property name, and only while full logging is on; for anything else it returns
// 0 and leaves value untouched. The copy takes six bytes, five digits and the terminator, while
// the returned length is 5 without the terminator. The caller's buffer must hold at least those
// six bytes.
int get_prop(const char* name, char* value) {
  if (!g_full_log || name == nullptr || std::strcmp(name, "vendor.debug.kvl.log.level") != 0) return 0;
  std::memcpy(value, "65535", 6);
  return 5;
}
int no_set_prop(const char*, const char*) { return 0; }

// The nine groups in the order of the database answer.
struct Groups {
  // Each vector has exactly the length of its group, so an access past a group's end also leaves
  // the heap block, where a memory checker can see it.
  std::vector<int32_t> w[9];
  Groups() {
    // The order here has to match the selector numbers 0 to 8 of the edits and the pointer table
    // that builds the database answer. A null source means that the group has no defaults to copy
    // and starts as zeros.
    const std::pair<const int32_t*, size_t> base[9] = {
        {kvllite_default_param_aice.w, KVLLITE_AICE_PARAM_BYTES / 4},
        {kvllite_default_param_aitm.w, KVLLITE_AITM_PARAM_BYTES / 4},
        {kvllite_default_param_flow.w, KVLLITE_FLOW_PARAM_BYTES / 4},
        {kvllite_default_param_kc2.w, KVLLITE_KC2_PARAM_BYTES / 4},
        {kvllite_default_param_global.w, KVLLITE_GLOBAL_PARAM_BYTES / 4},
        {kvllite_default_param_local.w, KVLLITE_LOCAL_PARAM_BYTES / 4},
        {kvllite_default_param_face.w, KVLLITE_FACE_PARAM_BYTES / 4},
        {nullptr, KVLLITE_GMA_PARAM_BYTES / 4},
        {nullptr, KVLLITE_GMANVRAM_PARAM_BYTES / 4}};
    for (int g = 0; g < 9; ++g) {
      // Sizing comes first because the copy below needs the storage; it also gives the two groups
      // without defaults their zeros.
      w[g].assign(base[g].second, 0);
      if (base[g].first != nullptr) std::memcpy(w[g].data(), base[g].first, base[g].second * 4);
    }
  }
};

// Which groups of the answer the older family's array reaches.
constexpr int kIf3Group[9] = {-1, -1, KVLLITE_IF3_MAP_FLOW, KVLLITE_IF3_MAP_KC2, KVLLITE_IF3_MAP_GLOBAL,
                              KVLLITE_IF3_MAP_LOCAL, -1, -1, -1};

// Array word that lands on (group, word), or -1.
int32_t if3_source_of(int map_group, uint32_t word) {
  // The first entry that covers the word wins, so a word reached from several ranges gets just one
  // source.
  for (const kvllite_if3_map_entry_t& e : kvllite_if3_tuning_map) {
    if (e.group != map_group) continue;
    // src_last is inclusive, hence the + 1. With src_first 100, src_last 103 and dst_first 20, the
    // length is 4, and group word 22 comes from array word 100 + (22 - 20) = 102.
    const uint32_t len = static_cast<uint32_t>(e.src_last) - e.src_first + 1u;
    if (word >= e.dst_first && word < e.dst_first + len) return static_cast<int32_t>(e.src_first + (word - e.dst_first));
  }
  return -1;
}

// Every array word the translation reads.
const std::vector<uint16_t>& if3_mapped_words() {
  // Built once on first use and kept for the whole process, since the map does not change between
  // inputs. A word that lies in two ranges is listed twice, which only makes it a more frequent
  // target.
  static const std::vector<uint16_t> words = [] {
    std::vector<uint16_t> v;
    for (const kvllite_if3_map_entry_t& e : kvllite_if3_tuning_map)
      for (uint32_t s = e.src_first; s <= e.src_last; ++s) v.push_back(static_cast<uint16_t>(s));
    return v;
  }();
  return words;
}

// Values that sit on the edges the modules care about.
constexpr int32_t kEdgeValues[16] = {0,    1,    -1,     2,      3,         255,       1023,  1024,
                                     4095, 4096, 65535,  -4096,  100000,    INT32_MIN, INT32_MAX, 0x40000000};

// Turns the raw bits of an edit into the word to store; only the low two bits of mode count. Raw
// 4101 gives 4101 in mode 0, 4101 % 4096 = 5 in mode 1, 4101 % 16 = 5 in mode 2, and in mode 3 the
// edge value at index 5, which is 255. The small ranges make plausible settings common, where
// plain 32-bit values would almost never hit them.
int32_t value_of(uint8_t mode, uint32_t raw) {
  switch (mode & 3u) {
    case 0: return static_cast<int32_t>(raw);
    case 1: return static_cast<int32_t>(raw % 4096u);
    case 2: return static_cast<int32_t>(raw % 16u);
    default: return kEdgeValues[raw % 16u];
  }
}

// Owns every record and buffer the host side hands over for one newer-family frame. The records
// hold raw pointers into the vectors and into the scene's own members, so a scene must stay at one
// address and its vectors must not be resized once the constructor has run.
struct If4Scene {
  kvllite_if4_init_flow_t init_flow{};
  kvllite_if4_init_db_t init_db{"db0", "db1"};
  kvllite_if4_init_function_t fns{quiet_print, nullptr, get_prop, no_set_prop};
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
  // The statistics buffers are sized to match the geometry set in the constructor: 12 by 9 blocks
  // of 24 bytes and a 32 by 24 map. Change a dimension there and the vector here has to follow.
  std::vector<uint32_t> hist = std::vector<uint32_t>(129);
  // 71 words are 17 leading words that stay zero, three curves of 17 points and three closing
  // words.
  std::vector<uint32_t> yo = std::vector<uint32_t>(71);
  std::vector<uint8_t> bo = std::vector<uint8_t>(24 * 12 * 9);
  std::vector<uint16_t> slm = std::vector<uint16_t>(32 * 24);
  std::vector<uint8_t> labels = std::vector<uint8_t>(48 * 36);
  std::vector<uint8_t> conf = std::vector<uint8_t>(48 * 36, 200u);
  std::vector<uint32_t> tggm = std::vector<uint32_t>(KVLLITE_LUT_ENTRIES);
  std::vector<uint32_t> tiggm = std::vector<uint32_t>(KVLLITE_LUT_ENTRIES);
  std::vector<uint32_t> tcc = std::vector<uint32_t>(KVLLITE_LUT_ENTRIES);
  uint32_t tggm_end = 4095u, tcc_end = 4095u, end40 = 0u, end48 = 0u;
  kvllite_cust_gain_t cust_gain{1024u, 1024u};
  uint32_t kvl_gain = 0u;
  kvllite_if4_exif_t exif{};
  // The same scene type serves all four chips, so each register image has to be long enough for
  // whichever chip the frame runs on.
  std::vector<uint32_t> kvl = std::vector<uint32_t>(KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN);
  std::vector<uint32_t> dwg = std::vector<uint32_t>(KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN);
  std::vector<uint32_t> rac = std::vector<uint32_t>(KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY);
  std::vector<uint32_t> pre = std::vector<uint32_t>(KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_HARRIER);
  std::vector<uint32_t> kvls = std::vector<uint32_t>(KVLLITE_IF4_KVLS_IMAGE_MIN_WORDS);
  std::vector<uint32_t> smpre = std::vector<uint32_t>(KVLLITE_IF4_SMPRE_IMAGE_MIN_WORDS);
  std::vector<uint32_t> tcy_img = std::vector<uint32_t>(KVLLITE_IF4_TCY_REG_WORDS);
  kvllite_reg_out_t kvlreg{}, dwgreg{}, racreg{}, prereg{}, kvlsreg{}, smprereg{};
  kvllite_ctrl_gain_t gain{};
  kvllite_if4_dump_buff_t dump{};
  kvllite_if4_traw_flow_t traw_flow{};
  kvllite_if4_p1_flow_t p1_flow{};
  kvllite_if4_p1_out_t tcy{};

  // A copied scene would still point into the buffers and members of its source, so copying is
  // ruled out.
  If4Scene(const If4Scene&) = delete;
  If4Scene& operator=(const If4Scene&) = delete;

  // A mid-key scene with one face, a sky over plants and gamma-like tables,
  // so that the modules the tuning words steer take their working paths.
  If4Scene() {
    // A lopsided peak: the count climbs from 200 to 1175 at bin 39, jumps to 200 + 88 * 25 = 2400
    // at bin 40 and falls back to 200 at bin 128.
    for (size_t i = 0; i < hist.size(); ++i) hist[i] = 200u + static_cast<uint32_t>((i < 40 ? i : 128 - i) * 25u);
    for (uint32_t r = 0; r < 9; ++r) {
      for (uint32_t c = 0; c < 12; ++c) {
        // Blocks lie row after row, 24 bytes each, so row 1, column 2 starts at byte 24 * 14 =
        // 336.
        uint8_t* b = &bo[24u * (r * 12u + c)];
        // The sum is stored low byte first in three bytes. It peaks at r + c = 19 with 0x23000,
        // which still fits in 24 bits.
        const uint32_t v = 0x10000u + 0x1000u * (r + c);
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
        b[2] = static_cast<uint8_t>(v >> 16);
        // Seventeen bins in bytes 3 to 19, running from 4 to 52 in steps of 6. The r + c shift
        // gives neighbouring blocks different histograms.
        for (int k = 0; k < 17; ++k) b[3 + k] = static_cast<uint8_t>(4 + ((k + static_cast<int>(r + c)) % 9) * 6);
        // Largest in the last block, 40 + 132 + 40 = 212, so the narrowing to a byte loses
        // nothing.
        b[20] = static_cast<uint8_t>(40u + 12u * c + 5u * r);
        b[21] = b[22] = b[23] = 16u;
      }
    }
    // Three ramps back to back in words 17 to 67. The modulo restarts each one at 0, and each ends
    // at 16 * 256 = 4096.
    for (int k = 0; k < 51; ++k) yo[17 + k] = static_cast<uint32_t>((k % 17) * 256);
    yo[68] = 1024u;
    yo[69] = 2048u;
    yo[70] = 3072u;
    // Values run from 256 to 256 + 3100 + 920 = 4276, well inside 16 bits, and differ between
    // neighbours in both directions.
    for (uint32_t y = 0; y < 24; ++y)
      for (uint32_t x = 0; x < 32; ++x) slm[y * 32 + x] = static_cast<uint16_t>(256u + 100u * x + 40u * y);
    stat.kvlsho = hist.data();
    stat.kvlso = slm.data();
    stat.kvlsbo = bo.data();
    stat.kvlsyo = yo.data();
    stat.slm_wd = 32;
    stat.slm_ht = 24;
    stat.blk_x_num = 12;
    stat.blk_y_num = 9;

    ae.lv = 85;
    ae.iso = 200;
    ae.ae_stable = 1;
    ae.ne_ev_idx_x1000 = 4500;
    ae.se_ev_idx_x1000 = 3500;
    ae.hdr_ratio = 4000;
    for (uint32_t k = 0; k < 4; ++k) ae.ae_exp_setting_tbl_ev[k] = 1000u * (k + 1u);

    ae_pipe.version = 1;
    ae_pipe.ae_dr = 3;
    // Three ascending anchors, each with its threshold above it. The offsets 400 and 300 used
    // below keep that order in the second pipe: 300 and 420 become 700 and 720, 1100 and 1300
    // become 1500 and 1600.
    const int32_t tone[3] = {300, 1100, 3000}, tone_th[3] = {420, 1300, 3200};
    for (int k = 0; k < 3; ++k) {
      ae_pipe.tone_lnr[k] = tone[k];
      ae_pipe.tone_th_lnr[k] = tone_th[k];
      ltm_pipe.anchor_tone[k] = tone[k] + 400;
      ltm_pipe.anchor_tone_th[k] = tone_th[k] + 300;
    }
    ae_pipe.anchor_mid_linear = 1100;
    ltm_pipe.ltm_x_axis_base = 256;
    // The step of 178 keeps the axis strictly rising, with its last point 23 * 178 = 4094 just
    // below max_x.
    for (int k = 0; k < 24; ++k) ltm_pipe.ltm_x_axis[k] = k * 178;
    ltm_pipe.max_x = 4095;
    ltm_pipe.anchor_mid = 1500;
    // The last point is held at 4095, since 16 * 256 = 4096 would pass the top of the 12-bit
    // range.
    for (int k = 0; k < 17; ++k) ltm_pipe.ltm_curve[k] = k == 16 ? 4095 : k * 256;
    // The item carries the size of the record behind the pointer, not of the pointer itself.
    aepipe = {&ae_pipe, sizeof ae_pipe, 0};
    ltmpipe = {&ltm_pipe, sizeof ltm_pipe, 0};

    fd.face_num = 1;
    // The face box lies wholly inside the 4000 by 3000 frame set further down, in both coordinate
    // sets.
    fd.left[0] = fd.raw_left[0] = 1700;
    fd.top[0] = fd.raw_top[0] = 1100;
    fd.right[0] = fd.raw_right[0] = 2300;
    fd.bottom[0] = fd.raw_bottom[0] = 1800;
    fd.landmark_cv[0] = 1;

    // Label 1 fills rows 0 to 11, label 2 rows 25 to 35, and the 13 rows between them stay 0, so
    // the map holds three regions. The confidence map is a flat 200.
    for (int32_t y = 0; y < 36; ++y)
      for (int32_t x = 0; x < 48; ++x) labels[y * 48 + x] = y < 12 ? 1u : y > 24 ? 2u : 0u;
    aiseg.labelmap = labels.data();
    aiseg.cvmap_p = conf.data();
    aiseg.ai_map_width = 48;
    aiseg.ai_map_height = 36;
    aiseg.ai_map_size = 48 * 36;
    aiseg.semantic_class_ver = 16;

    // x reaches 1.0 at entry 255, where both power curves give 4095; adding 0.5 rounds to the
    // nearest integer instead of down. The third table is a straight line, 4080 at the same entry.
    for (uint32_t i = 0; i < KVLLITE_LUT_ENTRIES; ++i) {
      const double x = static_cast<double>(i) / 255.0;
      tggm[i] = static_cast<uint32_t>(4095.0 * std::pow(x, 1.0 / 2.2) + 0.5);
      tiggm[i] = static_cast<uint32_t>(4095.0 * std::pow(x, 2.2) + 0.5);
      tcc[i] = i * 16u;
    }
    kvllite_lut_ptr_block_t& t = lut.tables;
    t.pTGGM_LUT = tggm.data();
    t.pTIGGM_LUT = tiggm.data();
    // Two table pointers share one buffer, so a write through either would show in both.
    t.pP1TGGM_LUT = tggm.data();
    t.pTCC_LUT = tcc.data();
    // These point at single words inside the scene itself, one more reason it cannot be copied.
    // pPF_TARGET_LUT is left null.
    t.pTGGM_END_VAR = &tggm_end;
    t.p_end_rsv40 = &end40;
    t.p_end_rsv48 = &end48;
    t.pTCC_END_VAR = &tcc_end;

    kvlreg.reg = kvl.data();
    dwgreg.reg = dwg.data();
    racreg.reg = rac.data();
    prereg.reg = pre.data();
    kvlsreg.reg = kvls.data();
    smprereg.reg = smpre.data();
    tcy.reg = tcy_img.data();
    key.db_SensorIDTone = 0x5A;
    // The crops cover the full 4000 by 3000 frame, and the f1 size is half of it. The fn size is
    // missing here because it changes with each scale layer and is set in the frame loop.
    crop.kvl_width = crop.crop_x_width = 4000;
    crop.kvl_height = crop.crop_y_height = 3000;
    crop.kvl_width_f1 = 2000;
    crop.kvl_height_f1 = 1500;
    crop.sensor_full_width = crop.sensor_crop1_x_width = crop.sensor_crop2_x_width = 4000;
    crop.sensor_full_height = crop.sensor_crop1_y_height = crop.sensor_crop2_y_height = 3000;
    crop.sensor_ratio_width = 4000;
    crop.sensor_ratio_height = 3000;
    crop.p1_crop_x_width = crop.p1_resize_width = 4000;
    crop.p1_crop_y_height = crop.p1_resize_height = 3000;
    crop.total_user_ratio = 100;
  }
};

// Runs one whole frame in the order init, calcdip for each layer, calctraw, calcp1, delete.
// Results are not checked: a refused call is an acceptable outcome, and only a fault or a
// sanitizer report counts.
void run_if4_frame(If4Scene& s, const char* platform, uint32_t chip, uint32_t layers, bool dump) {
  // Has to be filled before the init items are built from the scene.
  s.init_flow = {platform, chip, 0};
  std::array<kvllite_if4_item_t, 3> init_items = kvl_sample::if4_init_items(s);
  const kvllite_if4_item_list_t init = kvl_sample::if4_list(init_items);
  kvllite_if4_initdip(kCam, kUser, &init);
  kvllite_if4_inittraw(kCam, kUser, &init);
  kvllite_if4_initp1(kCam, kUser, &init);

  const uint64_t req = 1000u;
  // Counts down from the smallest layer to the full-size one. The test comes before the decrement
  // takes effect in the body, so the unsigned counter can reach layer 0 without wrapping: 3 layers
  // give 2, 1, 0.
  for (uint32_t layer = layers; layer-- > 0;) {
    s.flow.mw_req_num = req;
    s.flow.cstm_scale_index = layer;
    s.flow.cstm_scale_num = layers;
    // Each layer halves the size: layer 2 is 1000 by 750, layer 1 is 2000 by 1500, layer 0 is 4000
    // by 3000.
    s.crop.kvl_width_fn = 4000 >> layer;
    s.crop.kvl_height_fn = 3000 >> layer;
    s.flow.dump_enable = dump ? 1u : 0u;
    s.flow.aiseg_mapstatus = 1u;
    s.ae.req_num = static_cast<uint32_t>(req);
    // The lists are built anew for each layer, after the scene fields are updated, and the arrays
    // stay alive until the call returns.
    std::array<kvllite_if4_item_t, 10> in_items = kvl_sample::if4_dip_in_items(s);
    std::array<kvllite_if4_item_t, 9> out_items = kvl_sample::if4_dip_out_items(s);
    const kvllite_if4_item_list_t in = kvl_sample::if4_list(in_items);
    kvllite_if4_item_list_t out = kvl_sample::if4_list(out_items);
    kvllite_if4_calcdip(kCam, kUser, &in, nullptr, &out);
  }
  s.traw_flow.mw_req_num = req;
  // Each size is that of the descriptor record; the register images behind the output records are
  // separate buffers.
  kvllite_if4_item_t traw_in[] = {{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof s.traw_flow, &s.traw_flow},
                                  {KVLLITE_IF4_CALCTRAW_IN_DB, sizeof s.key, &s.key},
                                  {KVLLITE_IF4_CALCTRAW_IN_CROP, sizeof s.crop, &s.crop}};
  kvllite_if4_item_t traw_out[] = {{KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, sizeof s.kvlsreg, &s.kvlsreg},
                                   {KVLLITE_IF4_CALCTRAW_OUT_SMPREREG, sizeof s.smprereg, &s.smprereg}};
  // The literal counts here and in the lists below must equal the array lengths; a larger one
  // would send the library past the end of the array.
  const kvllite_if4_item_list_t tin{3, traw_in};
  kvllite_if4_item_list_t tout{2, traw_out};
  kvllite_if4_calctraw(kCam, kUser, &tin, nullptr, &tout);

  s.p1_flow.mw_req_num = req;
  kvllite_if4_item_t p1_in[] = {{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof s.p1_flow, &s.p1_flow},
                                {KVLLITE_IF4_CALCP1_IN_DB, sizeof s.key, &s.key},
                                {KVLLITE_IF4_CALCP1_IN_AEPIPE, sizeof s.aepipe, &s.aepipe},
                                {KVLLITE_IF4_CALCP1_IN_LTMPIPE, sizeof s.ltmpipe, &s.ltmpipe}};
  kvllite_if4_item_t p1_out[] = {{KVLLITE_IF4_CALCP1_OUT_TCYREG, sizeof s.tcy, &s.tcy}};
  const kvllite_if4_item_list_t pin{4, p1_in};
  kvllite_if4_item_list_t pout{1, p1_out};
  kvllite_if4_calcp1(kCam, kUser, &pin, nullptr, &pout);

  // The next chip's frame uses the same camera and user pair, so all three handles are given up
  // before returning.
  kvllite_if4_deletetraw(kCam, kUser);
  kvllite_if4_deletep1(kCam, kUser);
  kvllite_if4_deletedip(kCam, kUser);
}

// A block in host memory with the size and alignment the library reports.
struct HostBlock {
  // Stays null when the size query or the allocation fails, and the user has to test it before
  // use.
  void* mem = nullptr;
  size_t alignment = 1;
  explicit HostBlock(uint32_t (*query)(kvllite_alloc_size_t*)) {
    kvllite_alloc_size_t sz{};
    // A failed query, or a zero size or alignment, leaves the block empty. The alignment passed on
    // to the aligned new must be a power of two.
    if (query(&sz) != 0 || sz.size == 0 || sz.alignment == 0) return;
    alignment = sz.alignment;
    // The nothrow form returns null where the plain one would throw out of the fuzz target. The
    // memory is not zeroed, so the library's init calls receive arbitrary bytes.
    mem = ::operator new(sz.size, std::align_val_t{alignment}, std::nothrow);
  }
  ~HostBlock() {
    // Memory from the aligned new must go back through the aligned delete with the same alignment,
    // which is why the alignment is kept.
    if (mem != nullptr) ::operator delete(mem, std::align_val_t{alignment});
  }
  HostBlock(const HostBlock&) = delete;
  HostBlock& operator=(const HostBlock&) = delete;
};

// Runs one older-family frame over a single tuning array: sizes, init, then KVLS, KVL and TCY,
// then uninit. The static input buffers are rewritten with the same values on each run, so nothing
// carries over from an earlier input through them.
void run_if3_frame(const std::vector<int32_t>& tuning, const char* platform, int32_t raw_type, bool dump) {
  // Holds a bare pointer into the caller's vector, and the init call and all three calc calls
  // receive the same one, so the vector must stay alive and unresized throughout.
  const kvllite_if3_tuning_in_t tuning_in = {tuning.data(), KVLLITE_IF3_TUNING_WORDS, 7};
  static uint32_t ae_pipe[572];
  static uint32_t ltm_pipe[253];
  // The pipes are static, so anything left from the previous run is wiped before the few words
  // below are set; the rest stay zero.
  std::memset(ae_pipe, 0, sizeof ae_pipe);
  std::memset(ltm_pipe, 0, sizeof ltm_pipe);
  const uint32_t tone[3] = {300u, 1100u, 3000u}, tone_th[3] = {420u, 1300u, 3200u};
  for (int k = 0; k < 3; ++k) {
    // The same anchor values as in the newer family's scene, placed by word index: 32 to 34 and 35
    // to 37 in one pipe, 220 to 222 and 223 to 225 in the other.
    ae_pipe[32 + k] = tone[k];
    ae_pipe[35 + k] = tone_th[k];
    ltm_pipe[220 + k] = tone[k] + 400u;
    ltm_pipe[223 + k] = tone_th[k] + 300u;
  }
  ae_pipe[44] = 1100u;
  ltm_pipe[133] = 256u;
  // The same 24-point axis, in words 134 to 157, ending at 4094 under the limit of 4095 in word
  // 219.
  for (uint32_t k = 0; k < 24; ++k) ltm_pipe[134 + k] = k * 178u;
  ltm_pipe[219] = 4095u;

  // isp7s statistics at the documented sizes.
  static std::vector<uint32_t> hist(129), curves(119);
  // Blocks here take 40 bytes, against 24 in the newer family, because each holds 33 bins instead
  // of 17.
  static std::vector<uint8_t> blocks(40 * 12 * 9);
  static std::vector<uint16_t> slm(32 * 24);
  // The peak sits at bin 50 with 300 + 78 * 20 = 1860 and falls to 300 at bin 128.
  for (size_t i = 0; i < hist.size(); ++i) hist[i] = 300u + static_cast<uint32_t>((i < 50 ? i : 128 - i) * 20u);
  for (uint32_t b = 0; b < 108; ++b) {
    uint8_t* r = &blocks[40u * b];
    // The last block gives 0x20000 + 0x800 * 107 = 350208, which fits in the three bytes written
    // below.
    const uint32_t v = 0x20000u + 0x800u * b;
    r[0] = static_cast<uint8_t>(v);
    r[1] = static_cast<uint8_t>(v >> 8);
    r[2] = static_cast<uint8_t>(v >> 16);
    // Bins fill bytes 3 to 35 with values from 2 to 32, shifted by the block number so that
    // neighbours differ.
    for (int k = 0; k < 33; ++k) r[3 + k] = static_cast<uint8_t>(2 + (k + static_cast<int>(b)) % 11 * 3);
    r[36] = static_cast<uint8_t>(48u + b);
    r[37] = r[38] = r[39] = 16u;
  }
  // Three ramps of 33 points in words 17 to 115, each ending at 32 * 128 = 4096, with the three
  // closing words after them.
  for (int k = 0; k < 99; ++k) curves[17 + k] = static_cast<uint32_t>((k % 33) * 128);
  curves[116] = 1024u;
  curves[117] = 2048u;
  curves[118] = 3072u;
  for (uint32_t y = 0; y < 24; ++y)
    for (uint32_t x = 0; x < 32; ++x) slm[y * 32 + x] = static_cast<uint16_t>(300 + 90 * x + 30 * y);

  kvllite_if3_init_in_t init{};
  init.cam_id = kCam;
  init.raw_type = raw_type;
  init.platform = platform;
  init.print = quiet_msg;
  init.print_logE = quiet_msg;
  init.print_logPLU = quiet_msg;
  init.get_prop = get_prop;
  init.set_prop = no_set_prop;
  init.tuning = tuning_in;

  HostBlock kvls(kvl_lite_GetAllocateSizeKVLS);
  HostBlock kvl(kvl_lite_GetAllocateSizeKVL);
  HostBlock tcy(kvl_lite_GetAllocateSizeTCY);
  // Nothing has been initialised yet, so leaving here needs no uninit call, and the destructors
  // free whichever blocks were obtained.
  if (kvls.mem == nullptr || kvl.mem == nullptr || tcy.mem == nullptr) return;
  // No constructor runs on these blocks; the init calls below are what gives them their content.
  auto* s = static_cast<kvllite_if3_kvls_data_t*>(kvls.mem);
  auto* k = static_cast<kvllite_if3_kvl_data_t*>(kvl.mem);
  auto* t = static_cast<kvllite_if3_tcy_data_t*>(tcy.mem);
  kvl_lite_InitKVLS(s, &init);
  kvl_lite_InitKVL(k, &init);
  kvl_lite_InitTCY(t, &init);

  // make_unique value-initialises the records, so the output starts from zeros rather than from
  // old heap bytes.
  auto kvls_out = std::make_unique<kvllite_if3_kvls_out_t>();
  auto kvl_out = std::make_unique<kvllite_if3_kvl_out_t>();
  auto tcy_out = std::make_unique<kvllite_if3_tcy_out_t>();
  kvllite_if3_kvls_in_t sin{};
  sin.tuning = tuning_in;
  sin.req_num = 1;
  sin.raw_type = raw_type;
  sin.geom.kvls_width = sin.geom.tg_width = sin.geom.crop_window_x_width = 4000;
  sin.geom.kvls_height = sin.geom.tg_height = sin.geom.crop_window_y_height = 3000;
  kvl_lite_CalcKVLS(s, &sin, kvls_out.get());

  auto kin = std::make_unique<kvllite_if3_kvl_in_t>();
  kin->tuning = tuning_in;
  kin->flow.req_num = 1;
  kin->flow.dump_enable = dump ? 1 : 0;
  // Sizes are in bytes: 572 words make 2288, and 253 words make 1012 for the other pipe.
  kin->ae_pipe = {ae_pipe, static_cast<int32_t>(sizeof ae_pipe), 0};
  kin->ltm_pipe = {ltm_pipe, static_cast<int32_t>(sizeof ltm_pipe), 0};
  kin->crop.w[KVLLITE_IF3_CROP_KVL_WIDTH] = 4000;
  kin->crop.w[KVLLITE_IF3_CROP_KVL_HEIGHT] = 3000;
  kin->crop.w[KVLLITE_IF3_CROP_X_WIDTH] = 4000;
  kin->crop.w[KVLLITE_IF3_CROP_Y_HEIGHT] = 3000;
  kin->stat.kvlsho = hist.data();
  kin->stat.kvlso = slm.data();
  kin->stat.kvlsbo = blocks.data();
  kin->stat.kvlsyo = curves.data();
  // These dimensions must agree with the static vectors above: 32 * 24 map entries and 12 * 9
  // blocks.
  kin->stat.slm_wd = 32;
  kin->stat.slm_ht = 24;
  kin->stat.blk_x_num = 12;
  kin->stat.blk_y_num = 9;
  kvl_lite_CalcKVL(k, kin.get(), kvl_out.get());

  auto tin = std::make_unique<kvllite_if3_tcy_in_t>();
  tin->tuning = tuning_in;
  tin->flow.req_num = 1;
  tin->flow.dump_enable = dump ? 1 : 0;
  tin->ae_pipe = kin->ae_pipe;
  tin->ltm_pipe = kin->ltm_pipe;
  kvl_lite_CalcTCY(t, tin.get(), tcy_out.get());

  // The uninit calls must come before the function returns, because the HostBlock destructors then
  // release the memory they work on.
  kvl_lite_UninitKVLS(s);
  kvl_lite_UninitKVL(k);
  kvl_lite_UninitTCY(t);
}

}  // namespace

// Decodes the input into tuning words, registers them as the database answer, then runs a frame on
// each newer-family chip and one older-family frame. An empty input is valid: the header counts as
// 0 and no edit is made, which gives one layer, platform v7 and the unedited groups.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Library state outlives a call in the same process, so it is reset first; otherwise a failure
  // could depend on earlier inputs and would not reproduce from its own bytes.
  kvllite_pool_reset();
  kvllite_if4_family_reset();
  kvllite_log_reset();
  kvllite_log_install_print(quiet_print);
  huekit_standin_clear();

  // Header: scale layers (bits 0-1), full logging (bit 2), dump frames
  // (bit 3), platform (bits 4-5), older family's raw type (bit 6).
  const uint8_t head = size > 0 ? data[0] : 0u;
  // A frame needs at least one layer, so 0 is raised to 1, while 1 to 3 are used as they are.
  const uint32_t layers = (head & 3u) == 0 ? 1u : (head & 3u);
  g_full_log = (head & 4u) != 0;
  // The level is set directly, and get_prop answers from the same flag, so both sources agree.
  kvllite_g_log_level.store(g_full_log ? 65535u : 0u);
  const bool dump = (head & 8u) != 0;
  // Four entries for a two-bit selector, so no bounds check is needed; v7 appears twice.
  static const char* const platforms[] = {"v7", "v6", "v5", "v7"};
  const char* platform = platforms[(head >> 4) & 3u];

  Groups groups;
  // Starts as zeros, not as the defaults: the older family sees 0 in every word that no edit
  // reaches.
  std::vector<int32_t> array(KVLLITE_IF3_TUNING_WORDS, 0);
  const std::vector<uint16_t>& mapped = if3_mapped_words();
  size_t edits = 0;
  // Only whole edits are read and a trailing fragment is ignored. A 15-byte input holds two, at
  // offsets 1 and 8. When two edits hit the same word, the later one stands.
  for (size_t off = 1; off + kEditBytes <= size && edits < kMaxEdits; off += kEditBytes, ++edits) {
    const uint8_t sel = data[off];
    // Index and value are both read high byte first.
    const uint32_t idx = static_cast<uint32_t>(data[off + 1]) << 8 | data[off + 2];
    uint32_t raw = 0;
    for (size_t b = 0; b < 4; ++b) raw = raw << 8 | data[off + 3 + b];
    // Value mode and group come from the same byte, the mode from bits 4 and 5 and the group from
    // the remainder by 10. Selector 0x34, which is 52, gives mode 3 and group 2, the flow group.
    const int32_t value = value_of(static_cast<uint8_t>(sel >> 4), raw);
    const int g = sel % 10u;
    if (g == 9) {
      array[mapped[idx % mapped.size()]] = value;
      continue;
    }
    // The remainder keeps any index inside the group, so every edit lands somewhere instead of
    // being thrown away.
    const uint32_t word = idx % static_cast<uint32_t>(groups.w[g].size());
    groups.w[g][word] = value;
    // The same value goes to the older family's array when a mapped word leads to this one, so a
    // single edit can steer both families. A group or word outside the map changes the newer
    // family alone.
    if (kIf3Group[g] >= 0) {
      const int32_t src = if3_source_of(kIf3Group[g], word);
      if (src >= 0) array[static_cast<size_t>(src)] = value;
    }
  }

  kvllite_db_result_t answer{};
  // Both tables follow the order of Groups::w. An entry out of place would hand over a group with
  // another group's length.
  const void** ptrs[9] = {&answer.aice,  &answer.aitm, &answer.flow, &answer.kc2,     &answer.global,
                          &answer.local, &answer.face, &answer.gma,  &answer.gmanvram};
  int32_t* sizes[9] = {&answer.aice_size,  &answer.aitm_size, &answer.flow_size,
                       &answer.kc2_size,   &answer.global_size, &answer.local_size,
                       &answer.face_size,  &answer.gma_size,  &answer.gmanvram_size};
  // The answer only borrows the group data, so the vectors must not be resized from here until the
  // frames are done.
  for (int g = 0; g < 9; ++g) {
    *ptrs[g] = groups.w[g].data();
    *sizes[g] = static_cast<int32_t>(groups.w[g].size() * 4);
  }
  // The same answer is registered for both kinds of query, so the edited words are served
  // whichever way the database is asked.
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &answer);
  huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_PARAM_ID, &answer);

  static const uint32_t chips[] = {KVLLITE_CHIP_ID_KESTREL, KVLLITE_CHIP_ID_MERLIN, KVLLITE_CHIP_ID_OSPREY,
                                   KVLLITE_CHIP_ID_HARRIER};
  for (uint32_t chip : chips) {
    // A fresh scene for each chip keeps register images and fields written during one frame out of
    // the next.
    const auto scene = std::make_unique<If4Scene>();
    run_if4_frame(*scene, platform, chip, layers, dump);
  }
  run_if3_frame(array, platform, (head & 0x40u) != 0 ? KVLLITE_IF3_RAW_TYPE_SET1 : 0, dump);

  // The registered answer refers to locals of this function, so it is withdrawn before they go out
  // of scope.
  huekit_standin_clear();
  kvllite_pool_reset();
  return 0;
}
