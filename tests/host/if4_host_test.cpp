// The newer family as a camera host drives it: the three inits of one camera,
// frames of calcdip per scale layer (bottom layer up) with calctraw and
// calcp1, then the three deletes, through the exported calls only. Tuning
// answers come from the database stand-in.
#include "kvllite_if4.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "huekit_standin.h"
#include "support/log_capture.h"

namespace {

constexpr uint32_t kCam = 0;
constexpr uint64_t kUser = 1;
constexpr uint32_t kLayers = 3;
constexpr uint32_t kFrames = 3;
constexpr int32_t kAlgoVer = 1234;     // word 0 of the local group the database gives
constexpr uint8_t kImageFill = 0xA5;   // what the host's register images hold before the calls
constexpr uint32_t kImageWords = KVLLITE_IF4_KVL_IMAGE_MIN_WORDS_MERLIN;
constexpr size_t kLocalBytes = 5836;

std::string banner(const char* fn) {
  return std::string("++++++++++++++++++++++++++++++++++++ [") + fn + "] ++++";
}

struct Host {
  kvllite_if4_init_flow_t init_flow{"v7", KVLLITE_CHIP_ID_HARRIER, 0};
  kvllite_if4_init_db_t init_db{"db_main", "db_aux"};
  kvllite_if4_init_function_t fns{kvltest::capture_print, nullptr, kvltest::test_get_prop, kvltest::test_set_prop};
  std::array<kvllite_if4_item_t, 3> init_items{{{KVLLITE_IF4_INITDIP_IN_FLOW, sizeof init_flow, &init_flow},
                                                {KVLLITE_IF4_INITDIP_IN_DB, sizeof init_db, &init_db},
                                                {KVLLITE_IF4_INITDIP_IN_FUNCTION, sizeof fns, &fns}}};
  kvllite_if4_item_list_t init_list{3, init_items.data()};

  // calcdip
  kvllite_if4_calc_flow_t flow{};
  kvllite_db_key_t key{};
  std::vector<uint32_t> kvl_image = std::vector<uint32_t>(kImageWords);
  kvllite_reg_out_t kvlreg{};
  kvllite_ctrl_gain_t gain{};
  kvllite_if4_dump_buff_t dump{};
  kvllite_if4_calcdip_rsv0_t rsv0{};
  std::array<kvllite_if4_item_t, 2> dip_in{};
  std::array<kvllite_if4_item_t, 4> dip_out{};

  // calctraw / calcp1
  kvllite_if4_traw_flow_t traw_flow{};
  std::vector<uint32_t> kvls_image = std::vector<uint32_t>(kImageWords);
  kvllite_reg_out_t kvlsreg{};
  kvllite_if4_p1_flow_t p1_flow{};
  std::vector<uint32_t> tcy_image = std::vector<uint32_t>(kImageWords);
  kvllite_if4_p1_out_t tcy{};

  Host() {
    std::memset(kvl_image.data(), kImageFill, kvl_image.size() * 4);
    std::memset(kvls_image.data(), kImageFill, kvls_image.size() * 4);
    std::memset(tcy_image.data(), kImageFill, tcy_image.size() * 4);
    kvlreg.reg = kvl_image.data();
    kvlsreg.reg = kvls_image.data();
    tcy.reg = tcy_image.data();
    key.db_SensorIDTone = 0x5A;
    std::memset(&gain, 0x77, sizeof gain);
    std::memset(&dump, 0x77, sizeof dump);
    std::memset(&rsv0, 0x77, sizeof rsv0);
  }

  void calcdip(uint64_t req, uint32_t scale_index) {
    flow.mw_req_num = req;
    flow.cstm_scale_index = scale_index;
    flow.cstm_scale_num = kLayers;
    dip_in = {{{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof flow, &flow}, {KVLLITE_IF4_CALCDIP_IN_DB, sizeof key, &key}}};
    dip_out = {{{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof kvlreg, &kvlreg},
                {KVLLITE_IF4_CALCDIP_OUT_GAIN, sizeof gain, &gain},
                {KVLLITE_IF4_CALCDIP_OUT_DUMP, sizeof dump, &dump},
                {KVLLITE_IF4_CALCDIP_OUT_RSV0, sizeof rsv0, &rsv0}}};
    const kvllite_if4_item_list_t in{static_cast<uint32_t>(dip_in.size()), dip_in.data()};
    kvllite_if4_item_list_t out{static_cast<uint32_t>(dip_out.size()), dip_out.data()};
    kvllite_if4_calcdip(kCam, kUser, &in, nullptr, &out);
  }
  void calctraw(uint64_t req) {
    traw_flow.mw_req_num = req;
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCTRAW_IN_FLOW, sizeof traw_flow, &traw_flow},
                                     {KVLLITE_IF4_CALCTRAW_IN_DB, sizeof key, &key}};
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCTRAW_OUT_KVLSREG, sizeof kvlsreg, &kvlsreg}};
    const kvllite_if4_item_list_t in{2, in_items};
    kvllite_if4_item_list_t out{1, out_items};
    kvllite_if4_calctraw(kCam, kUser, &in, nullptr, &out);
  }
  void calcp1(uint64_t req) {
    p1_flow.mw_req_num = req;
    kvllite_if4_item_t in_items[] = {{KVLLITE_IF4_CALCP1_IN_FLOW, sizeof p1_flow, &p1_flow},
                                     {KVLLITE_IF4_CALCP1_IN_DB, sizeof key, &key}};
    kvllite_if4_item_t out_items[] = {{KVLLITE_IF4_CALCP1_OUT_TCYREG, sizeof tcy, &tcy}};
    const kvllite_if4_item_list_t in{2, in_items};
    kvllite_if4_item_list_t out{1, out_items};
    kvllite_if4_calcp1(kCam, kUser, &in, nullptr, &out);
  }
  bool images_untouched() const {
    for (const auto* img : {&kvl_image, &kvls_image, &tcy_image}) {
      for (uint32_t w : *img) {
        if (w != 0xA5A5A5A5u) return false;
      }
    }
    return true;
  }
  // calcp1 packs the TCY curve into bits 10..0 and 26..16 of words 0..31 and
  // keeps every other bit and word.
  bool tcy_packed_in_place() const {
    constexpr uint32_t kFields = 0x07FF07FFu;
    for (size_t k = 0; k < tcy_image.size(); ++k) {
      const uint32_t kept = k < KVLLITE_IF4_TCY_REG_WORDS ? ~kFields : ~0u;
      if ((tcy_image[k] & kept) != (0xA5A5A5A5u & kept)) return false;
    }
    return true;
  }
};

std::vector<int32_t> db_call_kinds() {
  std::vector<int32_t> kinds;
  const uint32_t n = huekit_standin_call_count();
  for (uint32_t i = 0; i < n; ++i) {
    huekit_standin_call_t c{};
    if (huekit_standin_get_call(i, &c) != 0) kinds.push_back(c.kind);
  }
  return kinds;
}

class If4Host : public ::testing::Test {
 protected:
  std::vector<uint8_t> local_ = std::vector<uint8_t>(kLocalBytes);
  void SetUp() override {
    huekit_standin_clear();
    std::memcpy(local_.data(), &kAlgoVer, sizeof kAlgoVer);
    kvllite_db_result_t answer{};
    answer.local = local_.data();
    answer.local_size = static_cast<int32_t>(local_.size());
    huekit_standin_register_answer(nullptr, HUEKIT_QUERY_BY_KEY, &answer);
    kvltest::clear_props();
    kvltest::set_prop("vendor.debug.kvl.log.level", "65535");
    kvltest::clear_lines();
  }
  void TearDown() override { huekit_standin_clear(); }
};

TEST_F(If4Host, OneCameraThroughInitFramesAndDeletes) {
  Host host;
  kvllite_if4_initdip(kCam, kUser, &host.init_list);
  kvllite_if4_inittraw(kCam, kUser, &host.init_list);
  kvllite_if4_initp1(kCam, kUser, &host.init_list);
  EXPECT_EQ(kvltest::count_lines("logd print test"), 3);
  // The first init takes its items before the host's print is installed.
  EXPECT_EQ(kvltest::count_lines("header:2 size:32"), 2);
  EXPECT_EQ(kvltest::count_lines("KVLLITE_IF4_INITTRAW_IN_FUNCTION"), 1);
  EXPECT_TRUE(kvltest::has_line("db_main db_aux v7"));
  EXPECT_TRUE(kvltest::has_line("set 8s/9 hw_related register"));

  uint64_t req = 100;
  for (uint32_t f = 0; f < kFrames; ++f, ++req) {
    for (uint32_t layer = kLayers; layer-- > 0;) host.calcdip(req, layer);
    host.calctraw(req);
    host.calcp1(req);
  }
  const int dip_calls = static_cast<int>(kFrames * kLayers);
  EXPECT_EQ(kvltest::count_lines(banner("kvllite_if4_calcdip")), dip_calls);
  EXPECT_EQ(kvltest::count_lines("------------------------------------ [kvllite_if4_calcdip]"), dip_calls);
  EXPECT_EQ(kvltest::count_lines(banner("kvllite_if4_calctraw")), static_cast<int>(kFrames));
  EXPECT_EQ(kvltest::count_lines(banner("kvllite_if4_calcp1")), static_cast<int>(kFrames));
  // load_type 0: the per-layer line prints.
  EXPECT_EQ(kvltest::count_lines("FWKVL F2 of 3") - kvltest::count_lines("[archi_flow] FWKVL F2 of 3"),
            static_cast<int>(kFrames));
  EXPECT_TRUE(kvltest::has_line("KVLAlgoVer[0]: 1234"));
  EXPECT_TRUE(kvltest::has_line("[kvllite_if4_calcdip][0][1][102]"));  // the request number of the last frame
  // Result items listed in the output list are not taken in before the passes.
  EXPECT_EQ(kvltest::count_lines("warning, unknown main out item, idx:1, type:14"), dip_calls);

  // The p1 pass packs its curve into the TCY words and nothing else; the
  // descriptor comes back as sent.
  EXPECT_TRUE(host.tcy_packed_in_place());
  EXPECT_EQ(host.kvlreg.reg, host.kvl_image.data());
  EXPECT_EQ(host.dump.size, 0);
  EXPECT_EQ(host.dump.buf, nullptr);
  const kvllite_if4_calcdip_rsv0_t zero_rsv0{};
  EXPECT_EQ(std::memcmp(&host.rsv0, &zero_rsv0, sizeof zero_rsv0), 0);

  // Database calls in order: an open per init, a query and a parameter id per
  // calc, a drop request per delete.
  std::vector<int32_t> want(3, HUEKIT_CALL_INIT);
  for (uint32_t f = 0; f < kFrames; ++f) {
    for (uint32_t c = 0; c < kLayers + 2; ++c) {
      want.push_back(HUEKIT_CALL_QUERY);
      want.push_back(HUEKIT_CALL_PARAM_ID);
    }
  }
  kvllite_if4_deletetraw(kCam, kUser);
  kvllite_if4_deletep1(kCam, kUser);
  // One reference left: the dip family still runs.
  kvltest::clear_lines();
  host.calcdip(req, 0);
  EXPECT_EQ(kvltest::count_lines("algo data invalid"), 0);
  want.push_back(HUEKIT_CALL_DELETE);
  want.push_back(HUEKIT_CALL_DELETE);
  want.push_back(HUEKIT_CALL_QUERY);
  want.push_back(HUEKIT_CALL_PARAM_ID);
  const std::vector<uint32_t> kvl_before = host.kvl_image, kvls_before = host.kvls_image, tcy_before = host.tcy_image;
  kvllite_if4_deletedip(kCam, kUser);
  want.push_back(HUEKIT_CALL_DELETE);
  EXPECT_EQ(db_call_kinds(), want);
  EXPECT_TRUE(kvltest::has_line("kvllite_if4_handle delete"));

  // The handle is gone: a calc logs its line and leaves every output as it was.
  kvltest::clear_lines();
  std::memset(&host.gain, 0x3C, sizeof host.gain);
  const kvllite_ctrl_gain_t before = host.gain;
  host.calcdip(req + 1, 0);
  host.calctraw(req + 1);
  host.calcp1(req + 1);
  EXPECT_EQ(kvltest::count_lines("algo data invalid, cam_id:0"), 3);
  EXPECT_EQ(std::memcmp(&host.gain, &before, sizeof before), 0);
  EXPECT_EQ(host.kvl_image, kvl_before);
  EXPECT_EQ(host.kvls_image, kvls_before);
  EXPECT_EQ(host.tcy_image, tcy_before);
}

// The intake and copy-back of calcdip as the host sees them: which items of
// the output list are taken before the passes, which come back, and what a
// short FLOW item leaves in place.
TEST_F(If4Host, CalcdipItemListsInAndOut) {
  Host host;
  kvllite_if4_initdip(kCam, kUser, &host.init_list);

  // Frame 1: a full FLOW item with aice, csce and cstm on.
  host.flow.aice_enable = 1;
  host.flow.aitm_enable = 1;
  host.flow.csce_enable = 1;
  host.flow.cstm_enable = 1;
  host.flow.mw_req_num = 7;
  uint32_t stray = 0;
  kvllite_if4_item_t in1[] = {{KVLLITE_IF4_CALCDIP_IN_FLOW, sizeof host.flow, &host.flow},
                              {KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof stray, &stray}};
  kvllite_if4_calcdip_rsv1_t rsv1{};
  std::memset(&rsv1, 0x66, sizeof rsv1);
  const kvllite_if4_calcdip_rsv1_t rsv1_before = rsv1;
  kvllite_if4_item_t out[] = {{KVLLITE_IF4_CALCDIP_OUT_KVLREG, sizeof host.kvlreg, &host.kvlreg},
                              {KVLLITE_IF4_CALCDIP_OUT_GAIN, sizeof host.gain, &host.gain},
                              {KVLLITE_IF4_CALCDIP_OUT_DUMP, sizeof host.dump, &host.dump},
                              {KVLLITE_IF4_CALCDIP_OUT_RSV1, sizeof rsv1, &rsv1}};
  kvllite_if4_item_list_t out_list{4, out};
  const kvllite_if4_item_list_t in_list1{2, in1};
  kvltest::clear_lines();
  kvllite_if4_calcdip(kCam, kUser, &in_list1, nullptr, &out_list);
  EXPECT_EQ(kvltest::count_lines("warning, unknown main in item, idx:1, type:11"), 1);
  EXPECT_TRUE(kvltest::has_line("aice_enable/aitm_enable/csce_enable/cstm_enable 1/1/1/1"));
  // Intake warns for the result items 14 and 17; copy-back for 20 only.
  EXPECT_EQ(kvltest::count_lines("warning, unknown main out item, idx:1, type:14"), 1);
  EXPECT_EQ(kvltest::count_lines("warning, unknown main out item, idx:2, type:17"), 1);
  EXPECT_EQ(kvltest::count_lines("warning, unknown main out item, idx:3, type:20"), 1);
  EXPECT_EQ(kvltest::count_lines("warning, unknown main out item"), 3);
  EXPECT_EQ(std::memcmp(&rsv1, &rsv1_before, sizeof rsv1), 0) << "item 20 is not copied back";
  kvllite_ctrl_gain_t sent_gain;
  std::memset(&sent_gain, 0x77, sizeof sent_gain);
  EXPECT_NE(std::memcmp(&host.gain, &sent_gain, sizeof sent_gain), 0) << "item 14 comes back from its place";
  EXPECT_EQ(host.dump.size, 0);
  EXPECT_EQ(host.dump.buf, nullptr);
  EXPECT_EQ(host.kvlreg.reg, host.kvl_image.data());

  // Frame 2: a FLOW item of 100 bytes with every switch off replaces bytes
  // 0..99 (aitm at 80, aice at 84) and keeps the rest (cstm at 128, csce at
  // 132) from frame 1.
  kvllite_if4_calc_flow_t short_flow{};
  short_flow.mw_req_num = 8;
  kvllite_if4_item_t in2{KVLLITE_IF4_CALCDIP_IN_FLOW, 100, &short_flow};
  const kvllite_if4_item_list_t in_list2{1, &in2};
  kvltest::clear_lines();
  kvllite_if4_calcdip(kCam, kUser, &in_list2, nullptr, nullptr);
  EXPECT_TRUE(kvltest::has_line("item mismatch, type:0, size:100/176")) << kvltest::dump_lines();
  EXPECT_TRUE(kvltest::has_line("aice_enable/aitm_enable/csce_enable/cstm_enable 0/0/1/1")) << kvltest::dump_lines();
  EXPECT_TRUE(kvltest::has_line("[kvllite_if4_calcdip][0][1][8]"));

  // Frame 3: no input at all runs with the last request number.
  kvltest::clear_lines();
  kvllite_if4_calcdip(kCam, kUser, nullptr, nullptr, nullptr);
  EXPECT_TRUE(kvltest::has_line("[kvllite_if4_calcdip][0][1][8]"));
  EXPECT_TRUE(kvltest::has_line("aice_enable/aitm_enable/csce_enable/cstm_enable 0/0/1/1"));
  kvllite_if4_deletedip(kCam, kUser);
}

// With the tone level at 0 the FWKVL line still prints when the library was
// loaded with load_type 0 or the camera log level is 3; nothing else of the
// call does.
TEST_F(If4Host, FwkvlLineFollowsLoadTypeNotTheLevel) {
  struct Case {
    uint32_t load_type;
    const char* camera_log_level;
    int fwkvl_lines;
  };
  const Case cases[] = {{0, "0", 1}, {1, "0", 0}, {1, "3", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.load_type);
    kvltest::set_prop("vendor.debug.kvl.log.level", "0");
    kvltest::set_prop("persist.vendor.zov.camera.log_level", c.camera_log_level);
    Host host;
    host.init_flow.load_type = c.load_type;
    kvllite_if4_initdip(kCam, kUser, &host.init_list);
    kvltest::clear_lines();
    host.calcdip(5, 2);
    EXPECT_EQ(kvltest::count_lines("FWKVL F2 of 3 reg"), c.fwkvl_lines) << kvltest::dump_lines();
    EXPECT_EQ(kvltest::count_lines("kvllite_if4_calcdip]"), c.fwkvl_lines) << kvltest::dump_lines();
    kvllite_if4_deletedip(kCam, kUser);
  }
}

TEST_F(If4Host, InitsWithoutFunctionItemStillOpenAndClose) {
  const kvllite_if4_item_list_t none{0, nullptr};
  kvllite_if4_initdip(4, 2, &none);
  kvllite_if4_initdip(4, 2, nullptr);
  Host host;
  kvllite_if4_initp1(4, 2, &host.init_list);  // the test's callbacks from here on
  kvltest::clear_lines();
  kvllite_if4_deletedip(4, 2);
  kvllite_if4_deletedip(4, 2);
  EXPECT_EQ(kvltest::count_lines("kvllite_if4_handle delete"), 0) << "the p1 reference holds it";
  kvllite_if4_deletedip(4, 2);  // no dip reference left: refused
  EXPECT_EQ(kvltest::count_lines("algo data invalid, cam_id:4"), 1);
  kvllite_if4_deletep1(4, 2);
  EXPECT_EQ(kvltest::count_lines("kvllite_if4_handle delete"), 1);
}

// The item tables of calctraw and calcp1 as the host sees them: an item of
// the size the call expects is taken without a report, a type the call does
// not take draws the warning with its list index, calctraw logs a header line
// per item and no names, calcp1 names each taken item and logs no headers.
TEST_F(If4Host, TrawAndP1ItemTables) {
  struct Item {
    int32_t type;
    uint32_t size;  // the size the call expects (any size for a foreign type)
  };
  struct Call {
    const char* fn;
    std::vector<Item> in, out;
    std::vector<std::string> want;  // lines that must appear
    int headers;                    // "header:" lines
    int names;                      // item-name lines
    int warnings;                   // unknown-item warnings
  };
  const std::vector<Call> calls = {
      {"kvllite_if4_calctraw",
       {{0, 32}, {1, 76}, {2, 1988}, {3, 164}, {4, 164}, {5, 16}},
       {{3, 16}, {4, 16}, {5, 16}, {6, 8}, {7, 8}, {8, 8}},
       {"header:2 size:1988", "header:7 size:8", "warning, unknown main in item, idx:5, type:5",
        "warning, unknown main out item, idx:0, type:3", "warning, unknown main out item, idx:5, type:8"},
       12,
       0,
       3},
      {"kvllite_if4_calcp1",
       {{0, 56}, {1, 76}, {2, 904}, {3, 16}, {4, 16}, {5, 16}, {6, 88}, {7, 16}},
       {{4, 8}, {5, 8}, {6, 8}},
       {"KVLLITE_IF4_CALCP1_IN_AE\n", "KVLLITE_IF4_CALCP1_IN_LUT\n", "warning, unknown main in item, idx:5, type:5",
        "warning, unknown main in item, idx:7, type:7", "warning, unknown main out item, idx:0, type:4",
        "warning, unknown main out item, idx:2, type:6"},
       0,
       6,
       4},
  };
  Host host;
  kvllite_if4_inittraw(kCam, kUser, &host.init_list);
  kvllite_if4_initp1(kCam, kUser, &host.init_list);
  for (const Call& c : calls) {
    SCOPED_TRACE(c.fn);
    std::vector<std::vector<uint8_t>> records;
    std::vector<kvllite_if4_item_t> in, out;
    for (const Item& it : c.in) {
      records.emplace_back(it.size, 0);
      in.push_back({it.type, it.size, records.back().data()});
    }
    for (const Item& it : c.out) {
      records.emplace_back(it.size, 0);
      out.push_back({it.type, it.size, records.back().data()});
    }
    // Word 0 of either flow record is the request number.
    const uint64_t req = 4242;
    std::memcpy(in[0].ptr, &req, sizeof req);
    const kvllite_if4_item_list_t in_list{static_cast<uint32_t>(in.size()), in.data()};
    kvllite_if4_item_list_t out_list{static_cast<uint32_t>(out.size()), out.data()};
    kvltest::clear_lines();
    if (std::string(c.fn) == "kvllite_if4_calctraw") {
      kvllite_if4_calctraw(kCam, kUser, &in_list, nullptr, &out_list);
    } else {
      kvllite_if4_calcp1(kCam, kUser, &in_list, nullptr, &out_list);
    }
    for (const std::string& w : c.want) EXPECT_TRUE(kvltest::has_line(w)) << w << "\n" << kvltest::dump_lines();
    EXPECT_EQ(kvltest::count_lines("item mismatch"), 0) << kvltest::dump_lines();
    EXPECT_EQ(kvltest::count_lines("header:"), c.headers);
    EXPECT_EQ(kvltest::count_lines("KVLLITE_IF4_CALC"), c.names);
    EXPECT_EQ(kvltest::count_lines("warning, unknown main"), c.warnings);
    // The request number of the flow item is in force once the inputs are in.
    EXPECT_TRUE(kvltest::has_line(std::string("[") + c.fn + "][0][1][4242]") &&
                kvltest::has_line("mw_req_num 4242"))
        << kvltest::dump_lines();
  }
  kvllite_if4_deletetraw(kCam, kUser);
  kvllite_if4_deletep1(kCam, kUser);
}

}  // namespace
