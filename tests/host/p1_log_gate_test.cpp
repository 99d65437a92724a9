// calcp1 through the exported calls on the sample tuning: the p1 pass leaves
// out the steps whose results it never reads while its log lines cannot
// print. A session that starts with the tone log closed and opens it later
// must then hand the host every byte a session with the log open all along
// hands it, and, once the log is open, print the same lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "huekit_standin.h"
#include "kvllite_if4.h"
#include "sample_tuning.h"
#include "scenes.h"
#include "support/host_camera.h"
#include "support/log_capture.h"

namespace {

using kvl_sample::scene;
using kvltest::host_camera;

constexpr uint32_t kCam = 3;
constexpr uint64_t kUser = 41;
constexpr int kFrames = 7;
constexpr int kOpenAt = 4;  // the first frame printed with the log open

struct gate_case {
  const char* platform;
  uint32_t chip;
  bool p1_only;  // calcp1 alone, no dip or traw call in the frame
};
void PrintTo(const gate_case& c, std::ostream* os) {
  *os << kvl_sample::register_map_of(c.chip).name << (c.p1_only ? " p1 only" : " full frames");
}

// What one session showed the host: per frame every output byte, and the
// lines of its calcp1 call.
struct session_t {
  std::vector<std::vector<uint8_t>> outputs;
  std::vector<std::vector<std::string>> p1_lines;
};

// Addresses of library and host buffers differ between sessions.
std::string without_addresses(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 2, "0x") == 0) {
      out += "ADDR";
      i += 2;
      while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])) != 0) ++i;
      continue;
    }
    out += s[i++];
  }
  return out;
}

void set_log_open(bool open) { kvltest::set_prop("vendor.debug.kvl.log.level", open ? "65535" : "0"); }

session_t run(const gate_case& c, int open_at) {
  huekit_standin_clear();
  kvltest::clear_props();
  kvl_sample::register_tuning(kvl_sample::variant::base);
  // Every calc reads the properties again, so the log level follows them.
  kvltest::set_prop("vendor.debug.kvl.perframe_prop.enable", "1");
  set_log_open(open_at == 0);
  scene s(kvl_sample::scene_id::backlit, kvl_sample::scene_options{});
  host_camera cam(kCam, kUser, c.platform, c.chip, {kvltest::capture_print, kvltest::test_get_prop, nullptr});
  cam.init();
  session_t out;
  for (int f = 0; f < kFrames; ++f) {
    if (f == open_at) set_log_open(true);
    s.set_frame(f);
    if (!c.p1_only) {
      for (uint32_t layer = s.options().layers; layer-- > 0;) cam.calcdip(s, layer);
      cam.calctraw(s);
    }
    kvltest::clear_lines();
    cam.calcp1(s);
    std::vector<std::string> lines;
    for (const kvltest::Line& l : kvltest::lines()) lines.push_back(l.tag + "|" + without_addresses(l.text));
    out.p1_lines.push_back(lines);
    out.outputs.push_back(cam.output_bytes());
  }
  EXPECT_TRUE(cam.canaries_intact());
  cam.destroy();
  huekit_standin_clear();
  return out;
}

class P1LogGate : public ::testing::TestWithParam<gate_case> {
 protected:
  void TearDown() override {
    kvltest::clear_props();
    kvltest::clear_lines();
    huekit_standin_clear();
  }
};

TEST_P(P1LogGate, ClosedLogChangesNoOutputAndNoLaterLine) {
  const gate_case c = GetParam();
  const session_t open = run(c, 0);
  const session_t late = run(c, kOpenAt);
  ASSERT_EQ(open.outputs.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(late.outputs.size(), static_cast<size_t>(kFrames));
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    EXPECT_TRUE(open.outputs[f] == late.outputs[f]);
    if (f < kOpenAt) {
      // Only the lines that print at any level (the block allocation).
      for (const std::string& l : late.p1_lines[f]) {
        EXPECT_NE(std::find(open.p1_lines[f].begin(), open.p1_lines[f].end(), l), open.p1_lines[f].end()) << l;
      }
      EXPECT_LE(late.p1_lines[f].size(), 1u);
      continue;
    }
    std::vector<std::string> want = open.p1_lines[f];
    // calcp1 reads the properties after its opening banner: when it alone
    // brings the new level in, that banner still went to the closed log.
    if (c.p1_only && f == kOpenAt && !want.empty()) want.erase(want.begin());
    EXPECT_EQ(want, late.p1_lines[f]);
  }
  // The open session printed the steps the closed one left out, so the
  // comparison covered them.
  int fusion = 0, csce10 = 0;
  for (const std::string& l : open.p1_lines[kOpenAt]) {
    fusion += l.find("++ [kvllite_calc_kcfus] ++") != std::string::npos ? 1 : 0;
    csce10 += l.find("++ [kvllite_calc_fwcsce10] ++") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(fusion, 2) << "one opening banner per layer";
  EXPECT_EQ(csce10, c.chip == KVLLITE_CHIP_ID_OSPREY ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Chips, P1LogGate,
                         ::testing::Values(gate_case{"v6", KVLLITE_CHIP_ID_KESTREL, false},
                                           gate_case{"v6", KVLLITE_CHIP_ID_OSPREY, false},
                                           gate_case{"v6", KVLLITE_CHIP_ID_OSPREY, true},
                                           gate_case{"v7", KVLLITE_CHIP_ID_MERLIN, false},
                                           gate_case{"v7", KVLLITE_CHIP_ID_HARRIER, false},
                                           gate_case{"v7", KVLLITE_CHIP_ID_HARRIER, true}));

}  // namespace
