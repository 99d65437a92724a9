// Two fresh processes running the same scenes on the sample tuning hand the
// host the same bytes: the test runs itself twice as a child that prints a
// hash of every output of both families, and compares the two.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "huekit_standin.h"
#include "kvl_lite_if3.h"
#include "kvllite_if4.h"
#include "sample_tuning.h"
#include "scenes.h"
#include "support/host_camera.h"
#include "support/log_capture.h"

namespace {

// Hashes what both library families output over several frames and checks that the result repeats
// across processes. The parent test starts its own executable through a shell, with an environment
// variable set and a filter that selects the child test. The child folds the output bytes into one
// running hash per family and prints both on a single tagged line. The parent picks that line out
// of the pipe and compares the two runs as text. In an ordinary run the variable is absent and the
// child test skips itself.
constexpr char kChildEnv[] = "KVL_SCENE_HASH_CHILD";
constexpr char kHashTag[] = "scene-hash:";

// The state carries over from one add to the next, so the order of the frames counts as well as
// their bytes. The multiplication wraps modulo 2^64, which is well defined for unsigned types.
struct fnv {
  uint64_t h = 1469598103934665603ull;
  void add(const std::vector<uint8_t>& v) {
    for (uint8_t b : v) h = (h ^ b) * 1099511628211ull;
  }
};

int quiet_print(int32_t, const char*, const char*, ...) { return 0; }

// Every chip on its own platform over three scenes, eight frames each.
uint64_t newer_family_hash() {
  struct chip_case {
    const char* platform;
    uint32_t chip;
  };
  const chip_case cases[] = {{"v6", KVLLITE_CHIP_ID_KESTREL},
                             {"v7", KVLLITE_CHIP_ID_MERLIN},
                             {"v6", KVLLITE_CHIP_ID_OSPREY},
                             {"v7", KVLLITE_CHIP_ID_HARRIER}};
  const kvl_sample::scene_id ids[] = {kvl_sample::scene_id::backlit, kvl_sample::scene_id::hdr_sunset,
                                      kvl_sample::scene_id::scene_cut};
  fnv h;
  huekit_standin_clear();
  kvl_sample::register_tuning(kvl_sample::variant::base);
  // Counts on across chips and scenes, so the 4 x 3 runs use camera ids 0 to 11 and no id is used
  // twice.
  uint32_t cam_id = 0;
  for (const chip_case& c : cases) {
    for (kvl_sample::scene_id id : ids) {
      kvl_sample::scene_options so;
      so.frames = 8;
      kvl_sample::scene s(id, so);
      kvltest::host_camera cam(cam_id++, 5, c.platform, c.chip, {quiet_print, nullptr, nullptr});
      cam.init();
      for (int f = 0; f < so.frames; ++f) {
        s.set_frame(f);
        cam.frame(s);
        // Hashing after each frame catches a difference in an early frame even when the last frame
        // agrees.
        h.add(cam.output_bytes());
      }
      cam.destroy();
    }
  }
  huekit_standin_clear();
  return h.h;
}

int quiet_msg(int32_t, const char*, const char*) { return 0; }

uint64_t older_family_hash() {
  fnv h;
  const kvllite_if3_tuning_in_t tuning = kvl_sample::if3_tuning_in(kvl_sample::variant::base);
  kvllite_if3_init_in_t init{};
  init.platform = "v5";
  init.print = quiet_msg;
  init.print_logE = quiet_msg;
  init.print_logPLU = quiet_msg;
  init.tuning = tuning;
  kvllite_alloc_size_t sz{};
  kvl_lite_GetAllocateSizeKVL(&sz);
  // The extra alignment bytes leave std::align room to move the start: with size 100, alignment 64
  // and a start 16 bytes past a boundary, it skips 48 and needs 148 of the 164 bytes.
  std::vector<uint8_t> mem(sz.size + sz.alignment);
  void* p = mem.data();
  size_t space = mem.size();
  auto* data = static_cast<kvllite_if3_kvl_data_t*>(std::align(sz.alignment, sz.size, p, space));
  kvl_lite_InitKVL(data, &init);
  kvl_sample::scene_options so;
  so.layers = 1;
  so.frames = 8;
  kvl_sample::scene s(kvl_sample::scene_id::backlit, so);
  // make_unique zeroes the struct, so bytes that no calc writes do not bring leftover heap
  // contents into the hash.
  auto out = std::make_unique<kvllite_if3_kvl_out_t>();
  for (int f = 0; f < so.frames; ++f) {
    s.set_frame(f);
    kvllite_if3_kvl_in_t in{};
    in.tuning = tuning;
    in.flow = s.if3_flow;
    in.ae = s.if3_ae;
    in.crop = s.if3_crop;
    in.stat = s.if3_stat;
    in.ae_pipe = s.if3_ae_pipe;
    in.ltm_pipe = s.if3_ltm_pipe;
    kvl_lite_CalcKVL(data, &in, out.get());
    const auto* b = reinterpret_cast<const uint8_t*>(out.get());
    // The hash stops where dump_buff begins; that member and whatever follows it are not compared.
    h.add(std::vector<uint8_t>(b, b + offsetof(kvllite_if3_kvl_out_t, dump_buff)));
  }
  kvl_lite_UninitKVL(data);
  return h.h;
}

// The child: runs only when the parent asks for it.
TEST(SceneProcesses, ChildPrintsTheHashOfItsOutputs) {
  if (std::getenv(kChildEnv) == nullptr) GTEST_SKIP() << "runs as the child of TwoFreshProcessesGiveIdenticalBytes";
  std::printf("%s %016llx %016llx\n", kHashTag, static_cast<unsigned long long>(newer_family_hash()),
              static_cast<unsigned long long>(older_family_hash()));
}

std::string child_hash() {
  char self[4096] = {};
  // readlink adds no terminator, so the path is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  const std::string cmd = std::string(kChildEnv) + "=1 '" + std::string(self, static_cast<size_t>(n)) +
                          "' --gtest_filter=SceneProcesses.ChildPrintsTheHashOfItsOutputs 2>/dev/null";
  std::FILE* f = popen(cmd.c_str(), "r");
  if (f == nullptr) return {};
  std::string hash;
  std::array<char, 512> line{};
  while (std::fgets(line.data(), static_cast<int>(line.size()), f) != nullptr) {
    const std::string l(line.data());
    // The test framework prints its own lines to the same stdout, so only the line starting with
    // the tag is kept.
    if (l.rfind(kHashTag, 0) == 0) hash = l;
  }
  const int rc = pclose(f);
  // A child that exits with an error yields an empty string even if it printed a hash.
  return rc == 0 ? hash : std::string();
}

TEST(SceneProcesses, TwoFreshProcessesGiveIdenticalBytes) {
  const std::string a = child_hash();
  const std::string b = child_hash();
  // Two failed children would both return empty strings and compare equal, so this check comes
  // first.
  ASSERT_FALSE(a.empty()) << "the child printed no hash";
  EXPECT_EQ(a, b);
}

}  // namespace
