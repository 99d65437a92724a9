// Hostile host input through the exported calls only: items too short for
// their pointer fields, statistics geometry past the documented buffers,
// pipe sizes past their structures, an older-family tuning array shorter than
// the layout and small-map sizes that overflow a product. Every buffer the
// library reads is allocated at exactly the size the public header documents
// for what the host declares (so a read past it shows under ASan), every
// buffer it writes carries a canary; each case must log its line, and a
// refused item must leave the frame's outputs byte-identical to a session
// that never sent it.
#include "kvl_lite_if3.h"
#include "kvllite_if4.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "huekit_standin.h"
#include "support/guarded.h"
#include "support/log_capture.h"

namespace {

// Every newer-family call passes this same camera and user pair, so two sessions address the same
// camera. A session therefore calls delete_all() before the next one is initialised.
constexpr uint64_t kUser = 21;
constexpr uint32_t kCam = 0;
// Goes into flow.cstm_scale_num and sets how many calcdip calls a frame makes.
constexpr uint32_t kLayers = 2;
// Must stay at 2 or more: run() applies the hostile change after the first frame, so with 1 no
// frame would carry it.
constexpr uint32_t kFrames = 3;

// A buffer the library writes: a canary behind it.
using Written = kvltest::guarded;

// A buffer the library only reads: its own allocation of exactly n bytes.
struct Read {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
  // A request for 0 bytes still allocates one, so the pointer handed to the library is non-null
  // while size stays 0. The empty map of the older-family test relies on this.
  explicit Read(size_t n, uint8_t fill = 0) : bytes(new uint8_t[n == 0 ? 1 : n]), size(n) {
    std::memset(bytes.get(), fill, n == 0 ? 1 : n);
  }
  template <typename T>
  T* as() {
    return reinterpret_cast<T*>(bytes.get());
  }
};

// Storage mapped apart from the heap, so that its addresses differ from the
// heap's in the upper half: a pointer spliced from one of each is neither.
struct Apart {
  uint8_t pipe[sizeof(kvllite_ae_pipe_t)];
  uint32_t image[KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN];
  uint32_t lut[KVLLITE_LUT_ENTRIES];
};
// Mapped once per process by the static's initialiser and kept until exit. A failed mapping is
// remembered as null, so the case loop asserts on the result before any row dereferences it.
Apart* apart() {
  static Apart* const a = [] {
    void* p = mmap(nullptr, sizeof(Apart), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<Apart*>(p);
  }();
  return a;
}

// One complete host: the records, the buffers they point at and the sizes it declares. The item
// lists are rebuilt from these members on each call, so a test makes the input hostile by changing
// a member between frames, and the change stays in force for the frames that follow.
struct Session {
  uint32_t chip;
  kvllite_if4_init_flow_t init_flow;
  kvllite_if4_init_db_t init_db{"db_main", "db_aux"};
  kvllite_if4_init_function_t fns{kvltest::capture_print, nullptr, kvltest::test_get_prop, kvltest::test_set_prop};
  // Declared apart from fns so that a test can cut the item short while the record behind it stays
  // whole.
  uint32_t function_item_size = sizeof(kvllite_if4_init_function_t);
  // Holds each buffer made by out_buf(), which is how canaries_intact() and outputs() cover them
  // without a list of their own.
  kvltest::guarded_set written;
  // Elements are held by pointer because in_buf() hands out raw Read pointers that must survive
  // growth of the vector. A buffer replaced later, such as the small map, also stays allocated
  // until the session ends.
  std::vector<std::unique_ptr<Read>> read;

  Written* out_buf(size_t n) {
    return written.make(n);
  }
  Read* in_buf(size_t n, uint8_t fill = 0) {
    read.push_back(std::make_unique<Read>(n, fill));
    return read.back().get();
  }

  // The host's records (the items point at them) and their item sizes.
  kvllite_if4_calc_flow_t flow{};
  kvllite_db_key_t db{};
  kvllite_if4_crop_t crop{};
  kvllite_if4_stat_t stat{};
  kvllite_if4_aepipe_item_t aepipe{}, p1_aepipe{};
  kvllite_if4_ltmpipe_item_t ltmpipe{};
  kvllite_if4_lut_t lut{};
  kvllite_reg_out_t kvlreg{}, dwgreg{}, racreg{}, prereg{};
  kvllite_if4_dump_buff_t dump{};
  kvllite_if4_traw_flow_t tflow{};
  kvllite_reg_out_t kvlsreg{}, smprereg{};
  kvllite_if4_traw_itune_out_t itune{};
  kvllite_if4_p1_flow_t pflow{};
  kvllite_lut_ptr_block_t plut{};
  kvllite_if4_p1_out_t tcy{};
  // Sizes the host declares in its items, full by default. Lowering one cuts the item while the
  // pointer field in the record stays valid, so the declared size alone makes the input hostile.
  uint32_t stat_size = sizeof stat, aepipe_size = sizeof aepipe, lut_size = sizeof lut, kvlreg_size = sizeof kvlreg;
  uint32_t p1_aepipe_size = sizeof aepipe, itune_size = sizeof itune;
  // Copied into flow.dump_enable on each calcdip call, so it can be switched on between frames.
  bool dump_on = false;

  Written *kvl_img, *dwg_img, *rac_img, *pre_img, *gain, *exif, *kvls_img, *smpre_img, *itune_rec, *tcy_img;
  Read *ae_pipe, *ltm_pipe, *kvlsbo, *kvlso;

  // Builds a well-formed host, the common starting point of the reference and the hostile
  // sessions. Buffers come first because the records filled further down take their addresses.
  Session(uint32_t c, const char* platform) : chip(c), init_flow{platform, c, 1} {
    // The image constants count 32-bit words, hence the factor 4. The sizes do not depend on the
    // session's chip, so the outputs of two sessions have the same length and can be compared byte
    // by byte.
    kvl_img = out_buf(4 * KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN);
    dwg_img = out_buf(4 * KVLLITE_IF4_DWG_IMAGE_MIN_WORDS_MERLIN);
    rac_img = out_buf(4 * KVLLITE_IF4_RAC_IMAGE_MIN_WORDS_OSPREY);
    pre_img = out_buf(4 * KVLLITE_IF4_PRE_IMAGE_MIN_WORDS_HARRIER);
    gain = out_buf(sizeof(kvllite_ctrl_gain_t));
    exif = out_buf(sizeof(kvllite_if4_exif_t));
    kvls_img = out_buf(4 * KVLLITE_IF4_KVLS_IMAGE_MIN_WORDS);
    smpre_img = out_buf(4 * KVLLITE_IF4_SMPRE_IMAGE_MIN_WORDS);
    itune_rec = out_buf(sizeof(kvllite_kvls_itune_crop_t));
    tcy_img = out_buf(4 * KVLLITE_IF4_TCY_REG_WORDS);

    flow.cstm_scale_num = kLayers;
    db.db_SensorIDTone = 0x5A;
    // Sensor, crop and output geometry all agree on 4000 x 3000, so nothing but the case under
    // test is out of the ordinary.
    crop.kvl_width = crop.crop_x_width = crop.p1_crop_x_width = crop.sensor_crop1_x_width = 4000;
    crop.kvl_height = crop.crop_y_height = crop.p1_crop_y_height = crop.sensor_crop1_y_height = 3000;
    crop.kvl_width_fn = 4000;
    crop.kvl_height_fn = 3000;

    // Statistics at their documented sizes: 129 and 71 words, 12 x 9 blocks,
    // a 64 x 48 map, the 2,040-byte buffer the dump copies.
    stat.kvlsho = in_buf(129 * 4, 0x10)->as<uint32_t>();
    // 24 bytes for each of 12 x 9 blocks, 2,592 in total. A larger declared grid has to be capped
    // to stay inside this allocation.
    kvlsbo = in_buf(24 * 12 * 9, 0x21);
    stat.kvlsbo = kvlsbo->as<uint8_t>();
    stat.kvlsyo = in_buf(71 * 4, 0x02)->as<uint32_t>();
    set_map(64, 48);
    stat.rsv48 = in_buf(2040)->as<uint8_t>();
    stat.csmcsd2o_yuv_statistics = in_buf(10 * 4)->as<uint32_t>();  // the call logs its first 10 words
    stat.blk_x_num = 12;
    stat.blk_y_num = 9;

    ae_pipe = in_buf(sizeof(kvllite_ae_pipe_t));
    ltm_pipe = in_buf(sizeof(kvllite_ltm_pipe_t));
    auto* ae = ae_pipe->as<kvllite_ae_pipe_t>();
    // Both rows rise and each threshold lies above its tone: 600 and 700, 1500 and 1700, 3000 and
    // 3200. The AE and LTM pipes receive the same values and therefore agree with each other.
    const int32_t tone[3] = {600, 1500, 3000}, th[3] = {700, 1700, 3200};
    for (int i = 0; i < 3; ++i) {
      ae->tone_lnr[i] = tone[i];
      ae->tone_th_lnr[i] = th[i];
      ltm_pipe->as<kvllite_ltm_pipe_t>()->anchor_tone[i] = tone[i];
      ltm_pipe->as<kvllite_ltm_pipe_t>()->anchor_tone_th[i] = th[i];
    }
    aepipe = {ae, static_cast<int32_t>(sizeof(kvllite_ae_pipe_t)), 0};
    // A second record for calcp1 that points at the same pipe. A case can redirect or cut one of
    // the two while the other call still gets a good item.
    p1_aepipe = aepipe;
    ltmpipe = {ltm_pipe->as<kvllite_ltm_pipe_t>(), static_cast<int32_t>(sizeof(kvllite_ltm_pipe_t)), 0};

    kvllite_lut_ptr_block_t& t = lut.tables;
    // Addresses of the pointer fields, so that one loop can give each table an allocation of its
    // own; a read past one table then does not land in its neighbour.
    const uint32_t** tables[] = {&t.pTGGM_LUT, &t.pTIGGM_LUT, &t.pP1TGGM_LUT, &t.pTCC_LUT, &t.pPF_TARGET_LUT};
    for (const uint32_t** p : tables) {
      Read* r = in_buf(4 * KVLLITE_LUT_ENTRIES);
      // A ramp, entry 10 holding 40 for instance, which differs from the 0xEE filling of the
      // tables mapped apart.
      for (uint32_t i = 0; i < KVLLITE_LUT_ENTRIES; ++i) r->as<uint32_t>()[i] = i * 4u;
      *p = r->as<uint32_t>();
    }
    const uint32_t** ends[] = {&t.pTGGM_END_VAR, &t.p_end_rsv40, &t.p_end_rsv48, &t.pTCC_END_VAR};
    for (const uint32_t** p : ends) {
      // A single word each, so reading a second one leaves the allocation.
      Read* r = in_buf(4);
      *r->as<uint32_t>() = 1023u;
      *p = r->as<uint32_t>();
    }
    // Has to follow both loops, or calcp1 would be given null tables. Being a copy, it keeps the
    // good pointers when a case later changes lut.tables.
    plut = t;

    kvlreg = {kvl_img->as<uint32_t>(), 0, 0};
    dwgreg = {dwg_img->as<uint32_t>(), 0, 0};
    racreg = {rac_img->as<uint32_t>(), 0, 0};
    prereg = {pre_img->as<uint32_t>(), 0, 0};
    kvlsreg = {kvls_img->as<uint32_t>(), 0, 0};
    smprereg = {smpre_img->as<uint32_t>(), 0, 0};
    itune.itune_crop = itune_rec->as<kvllite_kvls_itune_crop_t>();
    tcy.reg = tcy_img->as<uint32_t>();
  }

  // A small map of wd x ht declared samples, held by a buffer of the size
  // the header documents for it (at most 680 x 510).
  void set_map(uint32_t wd, uint32_t ht, uint8_t fill = 0x07) {
    // Clamping before multiplying keeps the product small: 65536 x 1 becomes 680 x 1, or 1,360
    // bytes, and 0x80000000 on both sides becomes 680 x 510, or 693,600 bytes.
    const size_t dw = wd < 680u ? wd : 680u;
    const size_t dh = ht < 510u ? ht : 510u;
    kvlso = in_buf(2 * dw * dh, fill);
    stat.kvlso = kvlso->as<uint16_t>();
    // The record keeps the unclamped values; the gap between them and the buffer is what the cases
    // exercise.
    stat.slm_wd = wd;
    stat.slm_ht = ht;
  }

  // The same three items serve all three init calls, so a cut FUNCTION item reaches each of them.
  void init_all() {
    kvllite_if4_item_t items[] = {{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                  {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db, &init_db},
                                  {KVLLITE_IF4_INITDIP_IN_FUNCTION, function_item_size, &fns}};
    const kvllite_if4_item_list_t in{3, items};
    kvllite_if4_initdip(kCam, kUser, &in);
    kvllite_if4_inittraw(kCam, kUser, &in);
    kvllite_if4_initp1(kCam, kUser, &in);
  }
  // Writes the per-call fields into the shared flow record, then wraps the current records and
  // sizes into items. Nothing is cached between calls, so whatever a case changed is sent as it
  // stands.
  void calcdip(uint64_t req, uint32_t layer) {
    flow.mw_req_num = req;
    flow.frame_no = static_cast<uint32_t>(req);
    flow.cstm_scale_index = layer;
    flow.dump_enable = dump_on ? 1u : 0u;
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow},
                                     {KVLLITE_IF4_CALCDIP_IN_DB, sizeof db, &db},
                                     {KVLLITE_IF4_CALCDIP_IN_CROP, sizeof crop, &crop},
                                     {KVLLITE_IF4_CALCDIP_IN_STAT, stat_size, &stat},
                                     {KVLLITE_IF4_CALCDIP_IN_AEPIPE, aepipe_size, &aepipe},
                                     {KVLLITE_IF4_CALCDIP_IN_LTMPIPE, sizeof ltmpipe, &ltmpipe},
                                     {KVLLITE_IF4_CALCDIP_IN_LUT, lut_size, &lut}};
    // Register items carry a small descriptor that holds the image's address, whereas GAIN and
    // EXIF pass the guarded buffer itself as the payload. Cutting a descriptor can therefore split
    // a pointer.
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, kvlreg_size, &kvlreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_DWGREG, sizeof dwgreg, &dwgreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_RACREG, sizeof racreg, &racreg},
                                      {KVLLITE_IF4_CALCDIP_OUT_PREREG, sizeof prereg, &prereg},
                                      {KVLLITE_IF4_CALCDIP_OUT_GAIN, static_cast<uint32_t>(gain->size()), gain->ptr()},
                                      {KVLLITE_IF4_CALCDIP_OUT_EXIF, static_cast<uint32_t>(exif->size()), exif->ptr()},
                                      {KVLLITE_IF4_CALCDIP_OUT_DUMP, sizeof dump, &dump}};
    const kvllite_if4_item_list_t in{sizeof in_items / sizeof in_items[0], in_items};
    kvllite_if4_item_list_t out{sizeof out_items / sizeof out_items[0], out_items};
    kvllite_if4_calcdip(kCam, kUser, &in, nullptr, &out);
  }
  void calctraw(uint64_t req) {
    tflow.mw_req_num = req;
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof tflow, &tflow},
                                     {KVLLITE_IF4_CALCTRAW_IN_DB, sizeof db, &db}};
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, sizeof kvlsreg, &kvlsreg},
                                      {KVLLITE_IF4_CALCTRAW_OUT_SMPREREG, sizeof smprereg, &smprereg},
                                      {KVLLITE_IF4_CALCTRAW_OUT_ITUNE, itune_size, &itune}};
    const kvllite_if4_item_list_t in{2, in_items};
    kvllite_if4_item_list_t out{3, out_items};
    kvllite_if4_calctraw(kCam, kUser, &in, nullptr, &out);
  }
  // Takes its AE pipe and tables from p1_aepipe and plut, not from the records calcdip uses, but
  // shares the LTM pipe and the database key with it.
  void calcp1(uint64_t req) {
    pflow.mw_req_num = req;
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof pflow, &pflow},
                                     {KVLLITE_IF4_CALCP1_IN_DB, sizeof db, &db},
                                     {KVLLITE_IF4_CALCP1_IN_AEPIPE, p1_aepipe_size, &p1_aepipe},
                                     {KVLLITE_IF4_CALCP1_IN_LTMPIPE, sizeof ltmpipe, &ltmpipe},
                                     {KVLLITE_IF4_CALCP1_IN_LUT, sizeof plut, &plut}};
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCP1_OUT_TCYREG, sizeof tcy, &tcy}};
    const kvllite_if4_item_list_t in{5, in_items};
    kvllite_if4_item_list_t out{1, out_items};
    kvllite_if4_calcp1(kCam, kUser, &in, nullptr, &out);
  }
  // One request passes through all calls under the same number. The layers run downwards, 1 then
  // 0; the test happens before the decrement, so the unsigned counter does not wrap inside the
  // loop body.
  void frame(uint64_t req) {
    for (uint32_t layer = kLayers; layer-- > 0;) calcdip(req, layer);
    calctraw(req);
    calcp1(req);
  }
  void delete_all() {
    kvllite_if4_deletetraw(kCam, kUser);
    kvllite_if4_deletep1(kCam, kUser);
    kvllite_if4_deletedip(kCam, kUser);
  }
  bool canaries_intact() const { return written.canaries_intact(); }
  // Everything the frame handed back (the dump buffer holds addresses and
  // stays out).
  std::vector<uint8_t> outputs() const {
    // Joins the guarded buffers into one byte string. Each frame hands the library the same
    // buffers again, so this shows their state after the last frame, not a history of all frames.
    std::vector<uint8_t> all;
    for (const auto& w : written.all()) all.insert(all.end(), w->data(), w->data() + w->size());
    return all;
  }
};

// The payload of the first record of a tag in item 17's frame, with its size.
const uint8_t* find_record(const kvllite_if4_dump_buff_t& d, uint32_t tag, uint32_t* size) {
  // Records start 64 bytes into the buffer, so anything shorter has none to search.
  if (d.buf == nullptr || d.size < 64) return nullptr;
  const uint8_t* p = d.buf + 64;
  const uint8_t* end = d.buf + d.size;
  while (p + 12 <= end) {
    // Header words: the payload size in bytes, the tag, and a third word the search does not use.
    // They are copied out because a payload of odd length can leave the next header unaligned.
    uint32_t h[3];
    std::memcpy(h, p, 12);
    // A zero size ends the list. A payload that would run past the end also stops the search, so a
    // returned record lies wholly inside the buffer.
    if (h[0] == 0u || p + 12 + h[0] > end) break;
    if (h[1] == tag) {
      *size = h[0];
      return p + 12;
    }
    // Records follow each other without padding: after an 8-byte payload the next header is 20
    // bytes further on.
    p += 12 + h[0];
  }
  // Leaves *size untouched, so callers check the pointer before they use the size.
  return nullptr;
}

// One row of the newer-family table. The chip and platform build both the reference and the
// hostile session, while apply touches only the hostile one.
struct Hostile {
  const char* what;
  uint32_t chip;
  const char* platform;
  std::function<void(Session&)> apply;  // before the frames after the first
  const char* line;                     // logged at least once
  bool same_outputs;                    // a refused item: the frames equal the reference ones
  std::function<void(Session&)> check;  // further checks after the frames (may be empty)
};

class HostileInputs : public ::testing::Test {
 protected:
  // Properties and captured lines outlive a single test, so they are reset here. The two levels
  // have to be set after clear_props(), which would otherwise remove them.
  void SetUp() override {
    huekit_standin_clear();
    kvltest::clear_props();
    kvltest::set_prop("vendor.debug.kvl.log.level", "65535");
    kvltest::set_prop("vendor.debug.kvl.dump.level", "2");
    kvltest::clear_lines();
  }
  void TearDown() override {
    huekit_standin_clear();
    kvltest::clear_props();
  }

  // kFrames frames of a session; apply runs after the first.
  static std::vector<uint8_t> run(Session& s, const std::function<void(Session&)>& apply) {
    s.init_all();
    // Requests run 300, 301, 302 in every session, so a difference in the outputs cannot come from
    // the request number.
    uint64_t req = 300;
    s.frame(req++);
    // The first frame has gone through with good input by now. The change is applied once and
    // persists, so the remaining two frames both carry it.
    if (apply) apply(s);
    for (uint32_t f = 1; f < kFrames; ++f) s.frame(req++);
    return s.outputs();
  }
};

const char* const kHarrier = "v7";
const char* const kOsprey = "v6";

// Each row runs twice, first as an untouched reference session and then as a hostile one on the
// same camera. The hostile run must keep its canaries and log the expected line. Where the item is
// refused, its outputs must also equal those of the reference, which kept sending the full item.
TEST_F(HostileInputs, NewerFamilyTriggers) {
  const std::vector<Hostile> cases = {
      // ---- items too short for their pointer fields: refused whole ----
      {"AEPIPE of 4 bytes (half of the pipe pointer)", KVLLITE_CHIP_ID_HARRIER, kHarrier,
       [](Session& s) {
         // The full pointer is valid and leads to a pipe filled with 0x99, unlike the good one, so
         // following it by mistake can show in the outputs as well as under ASan.
         s.aepipe.pipe = reinterpret_cast<const kvllite_ae_pipe_t*>(apart()->pipe);
         s.aepipe_size = 4;
       },
       "item mismatch, type:7, size:4/16, refused: pointer fields need 8 bytes", true, nullptr},
      {"AEPIPE of 5 bytes in calcp1", KVLLITE_CHIP_ID_OSPREY, kOsprey,
       [](Session& s) {
         // Only the calcp1 record is changed; calcdip goes on sending a complete AEPIPE item in
         // the same frame.
         s.p1_aepipe.pipe = reinterpret_cast<const kvllite_ae_pipe_t*>(apart()->pipe);
         s.p1_aepipe_size = 5;
       },
       "item mismatch, type:3, size:5/16, refused: pointer fields need 8 bytes", true, nullptr},
      {"KVLREG descriptor of 4 bytes", KVLLITE_CHIP_ID_HARRIER, kHarrier,
       [](Session& s) {
         // Redirects the descriptor to the zeroed image mapped apart. The session's own kvl_img is
         // still part of the comparison, so it must end up as in the reference although this
         // descriptor was refused.
         s.kvlreg.reg = apart()->image;
         s.kvlreg_size = 4;
       },
       "item mismatch, type:11, size:4/16, refused: pointer fields need 8 bytes", true,
       [](Session&) {
         for (uint32_t w : apart()->image) ASSERT_EQ(w, 0u) << "the fill wrote through the refused descriptor";
       }},
      {"STAT of 12 bytes (inside kvlso)", KVLLITE_CHIP_ID_OSPREY, kOsprey,
       [](Session& s) {
         // Twelve bytes end halfway through the second 8-byte slot. The expected line asks for 80
         // of the 96 bytes, the part of the record that holds pointers.
         s.stat.kvlso = reinterpret_cast<const uint16_t*>(apart()->image);
         s.stat_size = 12;
       },
       "item mismatch, type:5, size:12/96, refused: pointer fields need 80 bytes", true, nullptr},
      {"LUT of 1,100 bytes (inside the table pointers)", KVLLITE_CHIP_ID_HARRIER, kHarrier,
       [](Session& s) {
         // 1,100 leaves a remainder of 4 when divided by 8, so the item ends in the middle of a
         // pointer. The replaced tables hold 0xEE bytes in place of the ramp.
         s.lut.tables.pTGGM_LUT = apart()->lut;
         s.lut.tables.pTIGGM_LUT = apart()->lut;
         s.lut_size = 1100;
       },
       "item mismatch, type:9, size:1100/1152, refused: pointer fields need 1144 bytes", true, nullptr},
      {"itune descriptor of 6 bytes", KVLLITE_CHIP_ID_HARRIER, kHarrier,
       [](Session& s) {
         // The item consists of this one pointer, so 6 of its 8 bytes leave nothing usable.
         // itune_rec is among the compared outputs and must match the reference.
         s.itune.itune_crop = reinterpret_cast<kvllite_kvls_itune_crop_t*>(apart()->image);
         s.itune_size = 6;
       },
       "item mismatch, type:7, size:6/8, refused: pointer fields need 8 bytes", true, nullptr},
      // ---- statistics geometry past the documented buffers ----
      {"block grid 100000 x 100000 on harrier", KVLLITE_CHIP_ID_HARRIER, kHarrier,
       [](Session& s) { s.stat.blk_x_num = s.stat.blk_y_num = 100000u; },
       "[warning] blk_x_num 100000 above 12, parsed as 12", false, nullptr},
      {"block grid 0xffffffff x 0xffffffff on osprey", KVLLITE_CHIP_ID_OSPREY, kOsprey,
       [](Session& s) { s.stat.blk_x_num = s.stat.blk_y_num = 0xFFFFFFFFu; },
       "[warning] blk_y_num 4294967295 above 9, parsed as 9", false, nullptr},
      {"small map 65536 x 1 with dumps", KVLLITE_CHIP_ID_OSPREY, kOsprey,
       [](Session& s) {
         s.set_map(65536u, 1u);
         s.dump_on = true;
       },
       "[warning] slm_wd 65536 above 680, taken as 680", false,
       [](Session& s) {
         uint32_t size = 0;
         const uint8_t* rec = find_record(s.dump, 20u, &size);
         ASSERT_NE(rec, nullptr);
         // The buffer holds one row of 680 two-byte samples, so byte 1,359 is the last one copied
         // from it.
         EXPECT_EQ(rec[680 * 2 - 1], 0x07);
         EXPECT_EQ(rec[680 * 2], 0u);  // the held map ends there
       }},
      {"small map 0x80000000 x 0x80000000 with dumps: capped, not 0", KVLLITE_CHIP_ID_HARRIER, kHarrier,
       [](Session& s) {
         // Multiplied in 32 bits these sides give 0, which would pass for an empty map. The fill
         // 0x5B differs from the default 0x07, so the record can be told from one made of the
         // first frame's map.
         s.set_map(0x80000000u, 0x80000000u, 0x5B);
         s.dump_on = true;
       },
       "[warning] slm_ht 2147483648 above 510, taken as 510", false,
       [](Session& s) {
         uint32_t size = 0;
         const uint8_t* rec = find_record(s.dump, 20u, &size);
         ASSERT_NE(rec, nullptr);
         // 680 x 510 samples of 2 bytes. The size is asserted first because the last byte is
         // indexed below.
         ASSERT_EQ(size, 693600u);
         EXPECT_EQ(rec[0], 0x5B);
         EXPECT_EQ(rec[693599], 0x5B);
       }},
      // ---- a pipe size past its structure ----
      {"AE pipe size INT_MAX with dumps", KVLLITE_CHIP_ID_OSPREY, kOsprey,
       [](Session& s) {
         // The pipe buffer is exactly one structure long, so a copy that trusted this size would
         // leave the allocation at once.
         s.aepipe.size = INT_MAX;
         s.dump_on = true;
       },
       "[warning] aepipe size 2147483647 above 2328, dumped as 2328", false,
       [](Session& s) {
         uint32_t size = 0;
         const uint8_t* rec = find_record(s.dump, 214u, &size);
         ASSERT_NE(rec, nullptr);
         EXPECT_EQ(std::memcmp(rec, s.ae_pipe->bytes.get(), sizeof(kvllite_ae_pipe_t)), 0);
       }},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    // The apply functions dereference this mapping, so the test stops here if it could not be
    // made.
    ASSERT_NE(apart(), nullptr);
    // Reset for each row, since the mapping is shared by the whole process. The pipe and table
    // fillings differ from the good data, and the image must start at zero for the check that
    // nothing was written to it.
    std::memset(apart()->pipe, 0x99, sizeof apart()->pipe);
    std::memset(apart()->image, 0, sizeof apart()->image);
    std::memset(apart()->lut, 0xEE, sizeof apart()->lut);
    std::vector<uint8_t> reference;
    {
      // Scoped so that the reference session is deleted and its buffers are freed before the
      // hostile one starts; only its output bytes are kept.
      Session ref(c.chip, c.platform);
      reference = run(ref, nullptr);
      ref.delete_all();
    }
    // Drops what the reference session logged, so a matching line can only come from the hostile
    // run.
    kvltest::clear_lines();
    Session s(c.chip, c.platform);
    const std::vector<uint8_t> got = run(s, c.apply);
    EXPECT_TRUE(s.canaries_intact());
    // At least one, not an exact count, because the change stays in force and the line may come
    // again with later calls.
    EXPECT_GE(kvltest::count_lines(c.line), 1) << kvltest::dump_lines().substr(0, 4000);
    if (c.same_outputs) {
      EXPECT_TRUE(got == reference) << "a refused item changed the frame";
    }
    // Runs before delete_all() because the checks read through s.dump, whose buffer the session
    // did not allocate itself.
    if (c.check) c.check(s);
    s.delete_all();
  }
}

// The statistics buffers that are only logged (and one of them dumped), each
// at exactly the size the header documents, under a declared image geometry
// far past them: the lines show their values and the dump record holds the
// first 8 bytes.
TEST_F(HostileInputs, LoggedStatisticsBuffersAreReadAtTheirDocumentedSizes) {
  Session s(KVLLITE_CHIP_ID_HARRIER, kHarrier);
  Read* yuv_stat = s.in_buf(10 * 4);
  Read* ai_in = s.in_buf(10);
  Read* apl = s.in_buf(8);
  for (uint32_t i = 0; i < 10; ++i) {
    // Consecutive values that are all distinct, so a shifted read or one of the wrong width would
    // print other numbers. The largest byte, 209, still fits in 8 bits.
    yuv_stat->as<uint32_t>()[i] = 1000u + i;
    ai_in->as<uint8_t>()[i] = static_cast<uint8_t>(200u + i);
  }
  *apl->as<uint64_t>() = 123456789012ull;
  s.stat.csmcsd2o_yuv_statistics = yuv_stat->as<uint32_t>();
  s.stat.yuv_ai_in = ai_in->as<uint8_t>();
  s.stat.traw_apl = apl->as<uint64_t>();
  // Declares 12 million samples over a 10-byte buffer; a read sized by this geometry would overrun
  // it.
  s.stat.yuv_ai_in_size_w = 4000;
  s.stat.yuv_ai_in_size_h = 3000;
  s.dump_on = true;
  kvltest::clear_lines();
  run(s, nullptr);
  EXPECT_TRUE(s.canaries_intact());
  // Three frames of two layers make 6 calcdip calls, each expected to log every line once. The
  // buffers were set before run(), so the first frame counts too.
  const int calls = static_cast<int>(kFrames * kLayers);
  // The closing newline matters: an eleventh value after 1009 would break the match.
  EXPECT_EQ(kvltest::count_lines("[archi_stat] csmcsd2o_yuv_statistics:1000 1001 1002 1003 1004 1005 1006 1007 "
                                 "1008 1009\n"),
            calls)
      << kvltest::dump_lines().substr(0, 4000);
  EXPECT_EQ(kvltest::count_lines("[archi_stat] yuv_ai_in:200 201 202 203 204 205 206 207 208 209\n"), calls);
  EXPECT_EQ(kvltest::count_lines("[archi_stat] traw_apl:123456789012\n"), calls);
  EXPECT_EQ(kvltest::count_lines("yuv_ai_in_size_w:4000, yuv_ai_in_size_h:3000\n"), calls);
  uint32_t size = 0;
  const uint8_t* rec = find_record(s.dump, 220u, &size);
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(size, 8u);
  // The first 8 bytes are the two words 1000 and 1001.
  EXPECT_EQ(std::memcmp(rec, yuv_stat->bytes.get(), 8), 0);
  s.delete_all();
}

// The tone channel prints through one process-wide slot, which a newer-family
// init fills from its FUNCTION item: a camera opened and closed before puts
// the test's print there.
void install_capture_print() {
  Session first(KVLLITE_CHIP_ID_HARRIER, kHarrier);
  first.init_all();
  first.delete_all();
  // Discards the lines of this helper session, so the caller's counts start from nothing.
  kvltest::clear_lines();
}

// A refused init item: a FUNCTION item cut inside its second callback keeps
// the built-in callbacks; the camera still runs its frames.
TEST_F(HostileInputs, InitItemCutInsideACallback) {
  // Has to come first: the session below gets its own FUNCTION item refused, so its print callback
  // would not be installed and the expected line would go uncaptured.
  install_capture_print();
  Session s(KVLLITE_CHIP_ID_HARRIER, kHarrier);
  // Replaces the default null, so that a half-read callback would be a fragment of a real address.
  s.fns.logi = kvltest::capture_info_print;
  // Twelve bytes cover the first 8-byte callback and half of the second. The line expected below
  // asks for all 32, so the item is refused whole and the complete first callback is not taken
  // either.
  s.function_item_size = 12;
  run(s, nullptr);
  EXPECT_TRUE(s.canaries_intact());
  EXPECT_GE(kvltest::count_lines("item mismatch, type:2, size:12/32, refused: pointer fields need 32 bytes"), 1)
      << kvltest::dump_lines().substr(0, 4000);
  s.delete_all();
}

// ---- older family ----------------------------------------------------------

struct If3Block {
  // Asks the library how much storage its state needs and with what alignment, then allocates and
  // zeroes it. The query is checked with EXPECT because a constructor cannot use the fatal ASSERT
  // form, which returns a value-less result.
  explicit If3Block(uint32_t (*query)(kvllite_alloc_size_t*)) {
    kvllite_alloc_size_t sz{};
    EXPECT_EQ(query(&sz), 0u);
    size = sz.size;
    alignment = sz.alignment;
    mem = static_cast<unsigned char*>(::operator new(size, std::align_val_t{alignment}));
    std::memset(mem, 0, size);
  }
  // Memory from the aligned form of operator new has to be released with the same alignment.
  ~If3Block() { ::operator delete(mem, std::align_val_t{alignment}); }
  // The block owns its memory, so a copy would release it twice.
  If3Block(const If3Block&) = delete;
  If3Block& operator=(const If3Block&) = delete;
  unsigned char* mem = nullptr;
  size_t size = 0;
  size_t alignment = 1;
};

// Each row initialises a fresh state block, runs two frames with dumps on and expects every call
// to return 0: the odd values are capped and logged while the frame still completes.
TEST_F(HostileInputs, OlderFamilyTriggers) {
  struct Case {
    const char* what;
    // What the host declares; array_words is what it allocates. In the first row both are 4, so
    // reading the full layout would run off the array.
    int32_t param_size;
    size_t array_words;
    // Signed in this interface, so 0x80000000 arrives as INT_MIN, a negative side, and not as a
    // huge one.
    int32_t slm_wd, slm_ht;
    int32_t pipe_size;
    const char* line;
  };
  const Case cases[] = {
      {"4-word tuning array", 4, 4, 64, 48, static_cast<int32_t>(sizeof(kvllite_ae_pipe_t)),
       "[warning] param_size 4 below the 7170 mapped words"},
      {"small map 65536 x 1", KVLLITE_IF3_TUNING_WORDS, KVLLITE_IF3_TUNING_WORDS, 65536, 1,
       static_cast<int32_t>(sizeof(kvllite_ae_pipe_t)), "[warning] slm 65536 x 1 outside 0..680 x 0..510"},
      {"small map 0x80000000 x 0x80000000", KVLLITE_IF3_TUNING_WORDS, KVLLITE_IF3_TUNING_WORDS, INT_MIN, INT_MIN,
       static_cast<int32_t>(sizeof(kvllite_ae_pipe_t)), "dumped as 0 x 0"},
      {"pipe size INT_MAX", KVLLITE_IF3_TUNING_WORDS, KVLLITE_IF3_TUNING_WORDS, 64, 48, INT_MAX,
       "[warning] aepipe size 2147483647 above 2328, dumped as 2328"},
  };
  install_capture_print();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvltest::clear_lines();
    std::unique_ptr<int32_t[]> tuning(new int32_t[c.array_words]);
    // Repeats 0 to 96, word 100 holding 3 for example, so the array is fully initialised with
    // small values.
    for (size_t i = 0; i < c.array_words; ++i) tuning[i] = static_cast<int32_t>(i % 97);
    kvllite_if3_init_in_t init{};
    init.cam_id = 1;
    init.platform = "v5";  // the isp7s statistics are parsed on this platform only
    init.print = kvltest::capture_msg_print;
    init.print_logE = kvltest::capture_msg_print;
    init.print_logPLU = kvltest::capture_msg_print;
    init.get_prop = kvltest::test_get_prop;
    init.set_prop = kvltest::test_set_prop;
    init.tuning = {tuning.get(), c.param_size, 11};
    If3Block b(kvl_lite_GetAllocateSizeKVL);
    auto* data = reinterpret_cast<kvllite_if3_kvl_data_t*>(b.mem);
    // Fatal, because the calls below need an initialised state.
    ASSERT_EQ(kvl_lite_InitKVL(data, &init), 0u);

    // Pipes, statistics and map at exactly their documented sizes.
    Read ae(sizeof(kvllite_ae_pipe_t)), ltm(sizeof(kvllite_ltm_pipe_t));
    // The older layout takes 40 bytes per block, 4,320 for the 12 x 9 grid, and 119 words in the
    // last buffer, where the newer family uses 24 bytes and 71 words.
    Read sho(129 * 4), sbo(40 * 12 * 9), syo(119 * 4);
    // Limited at both ends because the sides are signed: 65536 gives 680 and INT_MIN gives 0. The
    // record below still carries the raw values.
    const size_t map_wd = c.slm_wd <= 0 ? 0 : (c.slm_wd < 680 ? c.slm_wd : 680);
    const size_t map_ht = c.slm_ht <= 0 ? 0 : (c.slm_ht < 510 ? c.slm_ht : 510);
    Read map(2 * map_wd * map_ht, 0x07);
    auto out = std::make_unique<kvllite_if3_kvl_out_t>();
    for (int32_t req = 1; req <= 2; ++req) {
      kvllite_if3_kvl_in_t in{};
      in.tuning = init.tuning;
      in.flow.req_num = req;
      in.flow.kvl_frame_no = req;
      // Needed by the rows whose expected line reports what was dumped.
      in.flow.dump_enable = 1;
      in.ae_pipe = {ae.bytes.get(), c.pipe_size, 0};
      in.ltm_pipe = {ltm.bytes.get(), static_cast<int32_t>(sizeof(kvllite_ltm_pipe_t)), 0};
      in.stat.kvlsho = sho.bytes.get();
      in.stat.kvlsbo = sbo.bytes.get();
      in.stat.kvlsyo = syo.bytes.get();
      in.stat.kvlso = map.bytes.get();
      in.stat.slm_wd = c.slm_wd;
      in.stat.slm_ht = c.slm_ht;
      in.stat.blk_x_num = 200;  // past 12: read as 12 with rows of 12
      in.stat.blk_y_num = 200;
      EXPECT_EQ(kvl_lite_CalcKVL(data, &in, out.get()), 0u);
    }
    EXPECT_GE(kvltest::count_lines(c.line), 1) << kvltest::dump_lines().substr(0, 4000);
    // Comes before the end of the iteration, where the block that holds this state is freed.
    EXPECT_EQ(kvl_lite_UninitKVL(data), 0u);
  }
}

}  // namespace
