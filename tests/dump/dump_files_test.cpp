// Dump files of the ALGODATA rings: names, trimmed headers, sizes, request
// numbers, file modes and the failure paths, in a temporary folder with the
// clock fixed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dump/dump_buff.h"
#include "dump/dump_files.h"
#include "dump/dump_frame.h"
#include "frame/handle.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

// Writes dump rings to real files in a temporary folder and checks their names, sizes, modes and
// bytes. The fixture sets the folder and the clock through global hooks, which makes file names
// predictable, and resets both afterwards. A test sizes a ring with the check function, may add
// frames with kvllite_if4_set_dump_data, then calls the writer for that ring. The writer trims
// only what goes to the file, builds the name from the handle and the trimmed header, and moves
// the ring's serial and written flag on even when no file results.
bool fixed_clock(std::tm* t) {
  *t = std::tm{};
  t->tm_year = 2024 - 1900;
  t->tm_mon = 0;
  t->tm_mday = 2;
  t->tm_hour = 3;
  t->tm_min = 4;
  t->tm_sec = 5;
  return true;
}
// Stands for a clock that cannot be read; the time part of the name is then empty.
bool no_clock(std::tm*) { return false; }

std::vector<uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DumpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvllite_g_log_level.store(65535u);
    kvltest::clear_lines();
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("kvl_dump_files_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The folder carries its trailing slash, which counts towards the 127-character limit tested
    // below.
    kvllite_dump_set_folder((dir_.string() + "/").c_str());
    kvllite_dump_set_clock(fixed_clock);
    h_ = std::make_unique<kvllite_if4_handle>();
    h_->cmn.user_id = 1u;
    // Points at the handle's own property block, where the tests read the written flags back.
    h_->cmn.m_kvllite_prop_info = &h_->kvllite_prop_info;
  }
  void TearDown() override {
    // Most tests fill only one or two of these, so the delete also has to accept descriptors
    // without a buffer.
    for (kvllite_dump_buff_t* d : {&h_->algodata_dump_kvl, &h_->algodata_dump_kvl_dc, &h_->algodata_dump_aitm,
                                   &h_->algodata_dump_aitm_dc}) {
      kvllite_if4_delete_dump_buff(d);
    }
    kvllite_dump_set_folder(nullptr);
    kvllite_dump_set_clock(nullptr);
    fs::remove_all(dir_);
    kvllite_log_reset();
  }
  // Directory order is unspecified, so tests index the result only after asserting that it holds a
  // single file.
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path());
    return out;
  }
  fs::path dir_;
  std::unique_ptr<kvllite_if4_handle> h_;
};

TEST_F(DumpFiles, EmptyRing) {
  kvllite_dump_buff_t& d = h_->algodata_dump_kvl;
  ASSERT_EQ(kvllite_if4_check_dump_buff(&d, 17u, 3u, 4u, 1u, 3u, 0, 0u), 0);
  kvllite_if4_dump_dbg_buff(h_.get());
  const std::vector<fs::path> f = files();
  ASSERT_EQ(f.size(), 1u);
  // The ring has four slots but no frame, so the name and the file describe the trimmed form:
  // count 0, capacity 0 and the 64 header bytes.
  EXPECT_EQ(f[0].filename().string(), "kvldumpdata_20240102030405_c0_u1_i0_s0_f0_cnt0_cap0_sz64_req0to0_v14371");
  const std::vector<uint8_t> bytes = read_all(f[0]);
  ASSERT_EQ(bytes.size(), 64u);
  kvllite_dump_header_t fh;
  std::memcpy(&fh, bytes.data(), sizeof(fh));
  EXPECT_EQ(fh.capacity, 0u);
  EXPECT_EQ(fh.data_size, 0u);
  EXPECT_EQ(fh.tail_idx, 0u);
  EXPECT_EQ(reinterpret_cast<kvllite_dump_header_t*>(d.buf)->capacity, 4u);  // the ring goes on untrimmed
  EXPECT_EQ(h_->kvllite_prop_info.kvl_file_written, 1);
  // The name carries the serial from before the write, s0 here, and the counter then moves to 1.
  EXPECT_EQ(kvllite_dump_file_serial(h_.get(), 0), 1u);
  // The line carries the writer's own name.
  int named = 0;
  for (const kvltest::Line& l : kvltest::lines()) {
    if (l.text.rfind("[kvllite_if4_dump_dbg_buff][", 0) == 0 &&
        l.text.find("] writing file of size 64 frame 0") != std::string::npos) {
      ++named;
    }
  }
  EXPECT_EQ(named, 1) << kvltest::dump_lines();
  EXPECT_FALSE(kvltest::has_line("[write_ring]"));
}

TEST_F(DumpFiles, FiveFramesOfAKeyframeRing) {
  kvllite_dump_buff_t& d = h_->algodata_dump_kvl;
  // 2000 is raised to 2040 slots, 17 periods of 120, which the live header must still show after
  // the write.
  ASSERT_EQ(kvllite_if4_check_dump_buff(&d, 17u, 3u, 2000u, 120u, 0u, 0, 2u), 0);
  for (uint64_t req = 11; req <= 15; ++req) {
    h_->calcdip_in_flow.mw_req_num = req;
    ASSERT_NE(kvllite_if4_set_dump_data(h_.get(), &d, 0u, nullptr), nullptr);
  }
  auto* hdr = reinterpret_cast<kvllite_dump_header_t*>(d.buf);
  // k counts from the oldest frame: requests 11, 12, then 13 at k = 2.
  EXPECT_EQ(kvllite_if4_dump_frame_req_num(hdr, static_cast<uint64_t>(d.size), false, false, 2u), 13u);
  // Five frames are trimmed to one whole period of 120 slots: the header, one keyframe slot and
  // 119 plain ones.
  const uint64_t want = 64u + hdr->keyframe_unit_size + 119u * uint64_t{hdr->unit_size};
  kvllite_if4_dump_dbg_buff(h_.get());
  const std::vector<fs::path> f = files();
  ASSERT_EQ(f.size(), 1u);
  const std::string name = f[0].filename().string();
  EXPECT_NE(name.find("_cnt5_cap120_sz" + std::to_string(want) + "_req11to15_v14371"), std::string::npos) << name;
  EXPECT_EQ(fs::file_size(f[0]), want);
  // Trimming touches only the written header; the ring in memory keeps its full capacity and can
  // take more frames.
  EXPECT_EQ(hdr->capacity, 2040u);
  EXPECT_EQ(hdr->count, 5u);
  EXPECT_EQ(hdr->tail_idx, 5u);
  // The dc ring's frames carry no FLOW record.
  kvllite_dump_buff_t& dc = h_->algodata_dump_kvl_dc;
  ASSERT_EQ(kvllite_if4_check_dump_buff(&dc, 17u, 0u, 4u, 1u, 0u, 0, 1u), 0);
  kvllite_if4_set_dump_data(h_.get(), &dc, 1u, nullptr);
  kvllite_if4_dump_dbg_buff_dc(h_.get());
  bool dc_seen = false;
  // The folder also holds the file of the first ring, so the dc file is picked out by its prefix.
  for (const fs::path& p : files()) {
    const std::string n = p.filename().string();
    if (n.rfind("kvldumpdata_dc_", 0) == 0) {
      dc_seen = true;
      EXPECT_NE(n.find("_cnt1_"), std::string::npos);
      // The request number is read from a frame's FLOW record, so one without it gives 0 although
      // the count is 1.
      EXPECT_NE(n.find("_req0to0_"), std::string::npos);
    }
  }
  EXPECT_TRUE(dc_seen);
}

TEST_F(DumpFiles, WrappedRingIsWrittenWhole) {
  kvllite_dump_buff_t& d = h_->algodata_dump_kvl;
  ASSERT_EQ(kvllite_if4_check_dump_buff(&d, 17u, 3u, 3u, 1u, 3u, 0, 2u), 0);
  // The fourth frame wraps into slot 0 of a three-slot ring. With period 1 only the oldest frame
  // is dropped, so the count stays 3 and no slot can be trimmed.
  for (int i = 0; i < 4; ++i) kvllite_if4_set_dump_data(h_.get(), &d, 0u, nullptr);
  kvllite_if4_dump_dbg_buff(h_.get());
  const std::vector<fs::path> f = files();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(fs::file_size(f[0]), static_cast<uint64_t>(d.size));
  EXPECT_NE(f[0].filename().string().find("_cnt3_cap3_"), std::string::npos);
}

TEST_F(DumpFiles, OwnerOnlyAppendNoLinks) {
  // Mask 0 would let wide permissions through and 077 would hide them, so 0600 under both shows
  // that the writer asks for that mode itself.
  for (mode_t mask : {mode_t{0}, mode_t{077}}) {
    // The mask belongs to the whole process, so it is put back right after the write.
    const mode_t old = ::umask(mask);
    // Empties the folder, or the second pass would append to the file of the first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto h = std::make_unique<kvllite_if4_handle>();
    h->cmn.m_kvllite_prop_info = &h->kvllite_prop_info;
    kvllite_if4_check_dump_buff(&h->algodata_dump_aitm, 11u, 3u, 2u, 1u, 3u, 0, 2u);
    kvllite_if4_dump_dbg_buff_aitm(h.get());
    ::umask(old);
    const std::vector<fs::path> f = files();
    ASSERT_EQ(f.size(), 1u);
    struct stat st{};
    ASSERT_EQ(::stat(f[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << mask;
    EXPECT_EQ(f[0].filename().string().rfind("kvldumpdata2_", 0), 0u);
    // A second handle of the same camera and user writes the same name: appended.
    auto h2 = std::make_unique<kvllite_if4_handle>();
    // A new handle starts again at serial 0, and the clock is fixed, so its file name is the same
    // as the first one's.
    h2->cmn.m_kvllite_prop_info = &h2->kvllite_prop_info;
    kvllite_if4_check_dump_buff(&h2->algodata_dump_aitm, 11u, 3u, 2u, 1u, 3u, 0, 2u);
    kvllite_if4_dump_dbg_buff_aitm(h2.get());
    EXPECT_EQ(files().size(), 1u);
    // Two empty rings, one 64-byte header each: 2 * 64.
    EXPECT_EQ(fs::file_size(f[0]), 128u);
    // These handles are local, so TearDown does not free their buffers.
    kvllite_if4_delete_dump_buff(&h->algodata_dump_aitm);
    kvllite_if4_delete_dump_buff(&h2->algodata_dump_aitm);
  }
  // A link at the name is not followed; the serial and the flag still advance.
  kvllite_if4_check_dump_buff(&h_->algodata_dump_kvl, 17u, 3u, 2u, 1u, 3u, 0, 2u);
  const fs::path target = dir_ / "target";
  // One known byte, so anything written through the link would change the size.
  std::ofstream(target).put('x');
  // Must equal the name the writer will build, character for character; otherwise it would create
  // a plain file beside the link and the link would go untested.
  fs::create_symlink(target, dir_ / "kvldumpdata_20240102030405_c0_u1_i0_s0_f0_cnt0_cap0_sz64_req0to0_v14371");
  kvltest::clear_lines();
  kvllite_if4_dump_dbg_buff(h_.get());
  EXPECT_EQ(fs::file_size(target), 1u);
  EXPECT_EQ(kvltest::count_lines("dump file not written, errno"), 1);
  EXPECT_EQ(kvllite_dump_file_serial(h_.get(), 0), 1u);
  EXPECT_EQ(h_->kvllite_prop_info.kvl_file_written, 1);
}

// A folder of 128 characters or more would be cut to its parent folder and
// a mangled name: it is refused with one line and no file is written until
// a folder that fits is set; 127 characters still fit.
TEST_F(DumpFiles, OverlongFolderIsRefused) {
  kvllite_if4_check_dump_buff(&h_->algodata_dump_kvl, 17u, 3u, 2u, 1u, 3u, 0, 2u);
  const std::string base = dir_.string() + "/";
  // Keeps the subtractions below from wrapping round, as they are unsigned.
  ASSERT_LT(base.size(), 100u);
  const std::string sub_long(127u - base.size(), 'd');  // base + sub + '/' = 128 characters
  const std::string sub_fit(126u - base.size(), 'e');   // 127 characters
  fs::create_directories(base + sub_long);
  fs::create_directories(base + sub_fit);
  kvltest::clear_lines();
  EXPECT_FALSE(kvllite_dump_set_folder((base + sub_long + "/").c_str()));
  EXPECT_EQ(kvltest::count_lines("dump folder of 128 characters is longer than 127, refused"), 1);
  kvllite_if4_dump_dbg_buff(h_.get());
  kvllite_if4_dump_dbg_buff(h_.get());
  // The one line is the refusal itself: both dumps stay silent, yet the serial check below finds
  // 2.
  EXPECT_EQ(kvltest::lines().size(), 1u) << kvltest::dump_lines();
  EXPECT_TRUE(fs::is_empty(base + sub_long));
  EXPECT_EQ(files().size(), 2u);  // the two folders only, no file beside them
  EXPECT_EQ(kvllite_dump_file_serial(h_.get(), 0), 2u);
  EXPECT_TRUE(kvllite_dump_set_folder((base + sub_fit + "/").c_str()));
  kvllite_if4_dump_dbg_buff(h_.get());
  size_t in_fit = 0;
  for (const auto& e : fs::directory_iterator(base + sub_fit)) in_fit += e.is_regular_file() ? 1u : 0u;
  EXPECT_EQ(in_fit, 1u);
}

TEST_F(DumpFiles, MissingFolderClockFailureAndNoBuffer) {
  kvllite_if4_check_dump_buff(&h_->algodata_dump_kvl, 17u, 3u, 2u, 1u, 3u, 0, 2u);
  // A missing folder fails only at the write, with an errno line, and the writer does not create
  // it.
  kvllite_dump_set_folder((dir_.string() + "/missing/").c_str());
  kvltest::clear_lines();
  kvllite_if4_dump_dbg_buff(h_.get());
  EXPECT_EQ(kvltest::count_lines("dump file not written, errno"), 1);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  kvllite_dump_set_folder((dir_.string() + "/").c_str());
  kvllite_dump_set_clock(no_clock);
  kvllite_if4_dump_dbg_buff(h_.get());
  const std::vector<fs::path> f = files();
  ASSERT_EQ(f.size(), 1u);
  // Two underscores in a row mark the empty time part. The serial is 1 because the failed write
  // into the missing folder used 0.
  EXPECT_EQ(f[0].filename().string().rfind("kvldumpdata__c0_u1_i0_s1_", 0), 0u) << f[0];
  // No buffer: no file, the serial and the flag still move.
  kvllite_if4_dump_dbg_buff_aitm_dc(h_.get());
  EXPECT_EQ(files().size(), 1u);
  // Serials are kept per ring: index 3 belongs to the aitm_dc writer, index 0 to the kvl one.
  EXPECT_EQ(kvllite_dump_file_serial(h_.get(), 3), 1u);
  EXPECT_EQ(h_->kvllite_prop_info.aitm_file_written, 1);
}

TEST_F(DumpFiles, RequestNumbersOfBrokenHeaders) {
  kvllite_dump_buff_t& d = h_->algodata_dump_kvl;
  ASSERT_EQ(kvllite_if4_check_dump_buff(&d, 17u, 3u, 2u, 1u, 3u, 0, 2u), 0);
  h_->calcdip_in_flow.mw_req_num = 9u;
  kvllite_if4_set_dump_data(h_.get(), &d, 0u, nullptr);
  auto* hdr = reinterpret_cast<kvllite_dump_header_t*>(d.buf);
  // The size comes from the descriptor, not from the header, so a broken header can be checked
  // against it.
  const uint64_t size = static_cast<uint64_t>(d.size);
  EXPECT_EQ(kvllite_if4_dump_frame_req_num(hdr, size, true, false, 0u), 9u);
  EXPECT_EQ(kvllite_if4_dump_frame_req_num(hdr, size, false, false, 5u), 0u);  // k past count
  hdr->struct_header_size = 0u;
  EXPECT_EQ(kvllite_if4_dump_frame_req_num(hdr, size, true, false, 0u), 0u);
  // Restored, so the next case fails for its slot size alone.
  hdr->struct_header_size = 12u;
  hdr->keyframe_unit_size = 0x7FFFFFFFu;  // slots past the buffer
  EXPECT_EQ(kvllite_if4_dump_frame_req_num(hdr, size, true, false, 0u), 0u);
  kvltest::clear_lines();
  // The oversized slot is still in the header, so the writer logs it and creates no file rather
  // than read past the buffer.
  kvllite_if4_dump_dbg_buff(h_.get());
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(kvltest::has_line("does not fit its buffer"));
}

}  // namespace
