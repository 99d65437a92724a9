// A whole camera session through the exported calls only: three inits, frames
// of every layer with every item and register buffer (each followed by a
// canary), calctraw and calcp1, a dump frame, a switch to another camera and
// the deletes.
#include "kvllite_if4.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "huekit_standin.h"
#include "support/dip_buffers.h"
#include "support/log_capture.h"

namespace {

constexpr uint64_t kUser = 11;
constexpr uint32_t kLayers = 3;
// The last frame is the dump frame: with four frames, f = 3 turns the dump on and f = 0 to 2
// expect an empty dump item.
constexpr uint32_t kFrames = 4;
using kvltest::guarded;

// One camera's buffers and calls. The dip buffers come from the base, and the traw and p1 calls
// reuse some of them (db, fd, ae, aepipe, ltmpipe). Items hold pointers into this object, so it
// has to outlive the calls made through it.
struct Session : kvltest::dip_buffers {
  uint32_t cam;
  kvllite_if4_init_flow_t init_flow;
  bool send_flow_item;
  kvllite_if4_init_db_t init_db{"db_main", "db_aux"};
  // The info print slot stays null, so captured log text arrives through the debug print callback.
  kvllite_if4_init_function_t fns{kvltest::capture_print, nullptr, kvltest::test_get_prop, kvltest::test_set_prop};

  // calctraw and calcp1.
  guarded *tflow, *tcrop, *tcrop2, *kvlsreg, *smprereg, *traw0, *itune, *itune_rec, *kvls_img, *smpre_img;
  guarded *pflow, *plut, *tcyreg, *tcy_img;

  // Allocates the buffers first and then links them, since some records carry pointers to other
  // buffers. Register images are sized in words, hence the factor 4 to get bytes.
  Session(uint32_t c, const char* platform, uint32_t chip, bool flow_item)
      : dip_buffers(kLayers), cam(c), init_flow{platform, chip, 1}, send_flow_item(flow_item) {
    tflow = make(KVLLITE_IF4_CALCTRAW_IN_FLOW_SIZE);
    tcrop = make(KVLLITE_IF4_CALCTRAW_IN_CROP_SIZE);
    tcrop2 = make(KVLLITE_IF4_CALCTRAW_IN_CROP2_SIZE);
    kvlsreg = make(16);
    smprereg = make(16);
    traw0 = make(KVLLITE_IF4_CALCTRAW_OUT_TRAW0_SIZE);
    itune = make(KVLLITE_IF4_CALCTRAW_OUT_ITUNE_SIZE);
    itune_rec = make(sizeof(kvllite_kvls_itune_crop_t));
    kvls_img = make(4 * KVLLITE_IF4_KVLS_IMAGE_MIN_WORDS);
    smpre_img = make(4 * KVLLITE_IF4_SMPRE_IMAGE_MIN_WORDS);
    pflow = make(KVLLITE_IF4_CALCP1_IN_FLOW_SIZE);
    plut = make(KVLLITE_IF4_CALCP1_IN_LUT_SIZE);
    tcyreg = make(KVLLITE_IF4_CALCP1_OUT_TCYREG_SIZE);
    tcy_img = make(4 * KVLLITE_IF4_TCY_REG_WORDS);

    ltm_pipe->as<kvllite_ltm_pipe_t>()->anchor_tone[1] = 1024;
    *kvlsreg->as<kvllite_reg_out_t>() = {kvls_img->as<uint32_t>(), 0, 0};
    *smprereg->as<kvllite_reg_out_t>() = {smpre_img->as<uint32_t>(), 0, 0};
    // The itune output item is just a pointer holder; the crop record it names is a separate
    // guarded buffer, so an overrun there hits its own canary.
    itune->as<kvllite_if4_traw_itune_out_t>()->itune_crop = itune_rec->as<kvllite_kvls_itune_crop_t>();
    tcyreg->as<kvllite_if4_p1_out_t>()->reg = tcy_img->as<uint32_t>();
  }

  // Passes one list to all three inits. That works because the flow, db and function items have
  // the same type numbers (0, 1, 2) in each init call. Without the flow item the list shrinks to
  // two entries and neither platform nor chip is sent.
  void init_all() {
    std::vector<kvllite_if4_item_t> items;
    if (send_flow_item) items.push_back({KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow});
    items.push_back({KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db, &init_db});
    items.push_back({KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns});
    const kvllite_if4_item_list_t in{static_cast<uint32_t>(items.size()), items.data()};
    kvllite_if4_initdip(cam, kUser, &in);
    kvllite_if4_inittraw(cam, kUser, &in);
    kvllite_if4_initp1(cam, kUser, &in);
  }
  static kvllite_if4_item_t item(int32_t type, guarded* g) { return kvltest::guarded_item(type, g); }

  // Runs one layer of one request. The same buffers serve every call, so results must be read
  // before the next calcdip on this session.
  void calcdip(uint64_t req, uint32_t layer, bool dump_on) {
    auto* f = flow->as<kvllite_if4_calc_flow_t>();
    f->mw_req_num = req;
    f->frame_no = static_cast<uint32_t>(req);
    f->cstm_scale_index = layer;
    f->dump_enable = dump_on ? 1u : 0u;
    // Fills the dump record with a non-zero pattern, so a size of 0 and a null pointer afterwards
    // can only come from the call itself, not from an untouched or earlier record.
    std::memset(dump->ptr(), 0x77, dump->size());
    in_list in_items = in_items_of_dip(true);
    std::array<kvllite_if4_item_t, 11> out_items = out_items_of_dip();
    const kvllite_if4_item_list_t in{in_items.count, in_items.items.data()};
    kvllite_if4_item_list_t out{11, out_items.data()};
    kvllite_if4_calcdip(cam, kUser, &in, nullptr, &out);
  }
  void calctraw(uint64_t req) {
    tflow->as<kvllite_if4_traw_flow_t>()->mw_req_num = req;
    kvllite_if4_item_t in_items[] = {item(KVLLITE_IF4_CALCTRAW_IN_FLOW, tflow), item(KVLLITE_IF4_CALCTRAW_IN_DB, db),
                                     item(KVLLITE_IF4_CALCTRAW_IN_FD, fd), item(KVLLITE_IF4_CALCTRAW_IN_CROP, tcrop),
                                     item(KVLLITE_IF4_CALCTRAW_IN_CROP2, tcrop2)};
    // Type 4 is both the second crop on the input side and the first register buffer here; the
    // separate lists keep them apart.
    kvllite_if4_item_t out_items[] = {
        item(KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, kvlsreg), item(KVLLITE_IF4_CALCTRAW_OUT_SMPREREG, smprereg),
        item(KVLLITE_IF4_CALCTRAW_OUT_TRAW0, traw0), item(KVLLITE_IF4_CALCTRAW_OUT_ITUNE, itune)};
    const kvllite_if4_item_list_t in{5, in_items};
    kvllite_if4_item_list_t out{4, out_items};
    kvllite_if4_calctraw(cam, kUser, &in, nullptr, &out);
  }
  void calcp1(uint64_t req) {
    pflow->as<kvllite_if4_p1_flow_t>()->mw_req_num = req;
    kvllite_if4_item_t in_items[] = {item(KVLLITE_IF4_CALCP1_IN_FLOW, pflow), item(KVLLITE_IF4_CALCP1_IN_DB, db),
                                     item(KVLLITE_IF4_CALCP1_IN_AE, ae), item(KVLLITE_IF4_CALCP1_IN_AEPIPE, aepipe),
                                     item(KVLLITE_IF4_CALCP1_IN_LTMPIPE, ltmpipe), item(KVLLITE_IF4_CALCP1_IN_LUT, plut)};
    kvllite_if4_item_t out_items[] = {item(KVLLITE_IF4_CALCP1_OUT_TCYREG, tcyreg)};
    const kvllite_if4_item_list_t in{6, in_items};
    kvllite_if4_item_list_t out{1, out_items};
    kvllite_if4_calcp1(cam, kUser, &in, nullptr, &out);
  }
  const kvllite_if4_dump_buff_t& dump_item() { return *dump->as<kvllite_if4_dump_buff_t>(); }
};

int db_drops() {
  int n = 0;
  for (uint32_t i = 0; i < huekit_standin_call_count(); ++i) {
    huekit_standin_call_t c{};
    if (huekit_standin_get_call(i, &c) != 0 && c.kind == HUEKIT_CALL_DELETE) ++n;
  }
  return n;
}

// The frame in item 17's buffer: the 64-byte header, then records that end
// inside the buffer. Returns the controller tag and the record tags.
bool parse_frame(const kvllite_if4_dump_buff_t& d, uint32_t* ctrl_tag, std::vector<uint32_t>* tags) {
  if (d.buf == nullptr || d.size < 64) return false;
  uint32_t header[16];
  std::memcpy(header, d.buf, sizeof header);
  // The first word must equal the header's own 64 bytes, and word 10 the 12-byte record header
  // that the walk below steps over.
  if (header[0] != 64u || header[10] != 12u) return false;
  *ctrl_tag = header[7];
  const uint8_t* p = d.buf + 64;
  const uint8_t* end = d.buf + d.size;
  // Each record is three words, payload length first and tag second, followed by the payload. A
  // 20-byte payload at offset 64 puts the next record at 64 + 12 + 20 = 96.
  while (p + 12 <= end) {
    uint32_t h[3];
    std::memcpy(h, p, 12);
    // A zero length ends the list, so zero filling after the last record is accepted.
    if (h[0] == 0u) break;
    // A payload running past the buffer rejects the frame; tags gathered so far stay in the
    // vector, so callers must check the result first.
    if (p + 12 + h[0] > end) return false;
    tags->push_back(h[1]);
    p += 12 + h[0];
  }
  return !tags->empty();
}

// With flow_item false, platform and chip are never sent to the library; chip then just selects
// the expected tags in the test.
struct Case {
  const char* platform;
  uint32_t chip;
  bool flow_item;
};

class If4EndToEnd : public ::testing::TestWithParam<Case> {
 protected:
  // Runs before any session exists, so the properties are already in place when the inits can read
  // them through the callback.
  void SetUp() override {
    huekit_standin_clear();
    kvltest::clear_props();
    kvltest::set_prop("vendor.debug.kvl.dump.level", "0");
    kvltest::set_prop("vendor.debug.kvl.log.level", "65535");
    kvltest::clear_lines();
  }
  void TearDown() override { huekit_standin_clear(); }
};

// Requests run 500 to 503 for camera 0, 504 for camera 2, and 505 for the call after the deletes.
TEST_P(If4EndToEnd, SessionWithDumpFrameSwitchAndDeletes) {
  const Case c = GetParam();
  Session cam0(0, c.platform, c.chip, c.flow_item);
  cam0.init_all();
  uint64_t req = 500;
  for (uint32_t f = 0; f < kFrames; ++f, ++req) {
    const bool last = f + 1 == kFrames;
    // Goes from the highest layer down to 0. The decrement inside the condition keeps the unsigned
    // counter from wrapping within the body: 2, 1, 0.
    for (uint32_t layer = kLayers; layer-- > 0;) {
      cam0.calcdip(req, layer, last);
      const kvllite_if4_dump_buff_t& d = cam0.dump_item();
      if (!last) {
        EXPECT_EQ(d.size, 0) << f << " " << layer;
        EXPECT_EQ(d.buf, nullptr);
        continue;
      }
      uint32_t tag = 0;
      std::vector<uint32_t> tags;
      ASSERT_TRUE(parse_frame(d, &tag, &tags)) << "layer " << layer;
      if (c.chip == KVLLITE_CHIP_ID_OSPREY) {
        // With three layers, layer 2 expects controller tag 3, while layers 1 and 0 share tag 17.
        EXPECT_EQ(tag, layer >= 2u ? 3u : 17u);
        // dc records of the controller first, then the API-input records.
        EXPECT_EQ(tags[0], layer >= 2u ? 184u : 182u);
      } else {
        EXPECT_EQ(tag, 18u);
      }
    }
    cam0.calctraw(req);
    cam0.calcp1(req);
  }
  EXPECT_TRUE(cam0.canaries_intact());

  // A switch to camera 2 of the same user.
  Session cam2(2, c.platform, c.chip, c.flow_item);
  cam2.init_all();
  for (uint32_t layer = kLayers; layer-- > 0;) cam2.calcdip(req, layer, false);
  EXPECT_TRUE(cam2.canaries_intact());

  // The three deletes of camera 0: each asks the database to drop the camera.
  kvllite_if4_deletetraw(0, kUser);
  kvllite_if4_deletep1(0, kUser);
  kvllite_if4_deletedip(0, kUser);
  // Checked before camera 2 is deleted, so the three drops belong to camera 0 and show that the
  // switch itself dropped nothing.
  EXPECT_EQ(db_drops(), 3);
  // Takes a copy, because the late calcdip gets the same image buffer and must leave it unchanged.
  const std::vector<uint8_t> kvl_before = cam0.kvl_img->bytes();
  // Cleared so that the message looked for below must come from the call on the deleted camera.
  kvltest::clear_lines();
  cam0.calcdip(req + 1, 0, true);
  EXPECT_TRUE(kvltest::has_line("algo data invalid"));
  EXPECT_EQ(cam0.kvl_img->bytes(), kvl_before);
  EXPECT_TRUE(cam0.canaries_intact());
  kvllite_if4_deletetraw(2, kUser);
  kvllite_if4_deletep1(2, kUser);
  kvllite_if4_deletedip(2, kUser);
}

// The third case omits the flow item and expects the same controller tag, 18, as the Merlin case.
INSTANTIATE_TEST_SUITE_P(Chips, If4EndToEnd,
                         ::testing::Values(Case{"v6", KVLLITE_CHIP_ID_OSPREY, true},
                                           Case{"v7", KVLLITE_CHIP_ID_MERLIN, true}, Case{"v7", 0u, false}));

}  // namespace
