// The replay tool as a user runs it: the recording scene on every chip and
// platform family (register images are dumped on platform v6) and the older
// family, every item-17 file replayed as one sequence, every ring frame
// alone, and files damaged in every way the parser must refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump_buff.h"
#include "pipeline/dump_record.h"

#ifndef KVL_REPLAY_TOOL
#error "the replay tool's path is given by the build"
#endif

namespace {

// Crossed with kPlatforms this gives eight recordings, keyed like "osprey_v6".
const char* const kChips[] = {"kestrel", "merlin", "osprey", "harrier"};
const char* const kPlatforms[] = {"v7", "v6"};
constexpr uint32_t kOutputTags[] = {24u, 26u, 28u, 30u, 31u, 32u, 33u, 34u};
// The older family's calc output records (KVL: 193, 23, 34, 31; TCY: 193, 23, 25, 34).
constexpr uint32_t kIf3KvlOutputTags[] = {193u, 23u, 34u, 31u};
constexpr uint32_t kIf3TcyOutputTags[] = {193u, 23u, 25u, 34u};

struct ToolRun {
  // Stays -1 when the tool could not be started, which matches none of the exit codes the tests
  // expect.
  int code = -1;
  std::string out;
};

// Keeps spaces and wildcard characters from being read by the shell. The text itself must not
// contain a single quote, as that would end the quoting.
std::string shell_word(const std::string& s) { return "'" + s + "'"; }

// Runs the tool through the shell and keeps its standard output only; error output is dropped.
// Paths inside args must already be quoted with shell_word. The pipe is read to its end before
// pclose, so a long listing cannot block the tool.
ToolRun run_tool(const std::string& args) {
  ToolRun r;
  const std::string cmd = std::string(KVL_REPLAY_TOOL) + " " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  // A tool killed by a signal yields 128 plus the signal number, for instance 139 for signal 11,
  // so a crash cannot pass for the expected 0, 1 or 2.
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
  return r;
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Full paths of the entries whose name starts with prefix. A folder that cannot be listed gives an
// empty result, so callers check the size or use at().
std::vector<std::string> files_in(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  FILE* p = popen(("ls -1 " + shell_word(dir)).c_str(), "r");
  if (p == nullptr) return out;
  char line[512];
  while (fgets(line, sizeof line, p) != nullptr) {
    std::string name(line);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (name.rfind(prefix, 0) == 0) out.push_back(dir + "/" + name);
  }
  pclose(p);
  // Byte order, whatever order the locale gives ls. The tests take this order as the replay order
  // and pick the first, second or last file by it.
  std::sort(out.begin(), out.end());
  return out;
}

// Puts a space before each path, so callers append the result directly to "replay".
std::string joined(const std::vector<std::string>& files) {
  std::string s;
  for (const std::string& f : files) s += " " + shell_word(f);
  return s;
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// One record as the dump walker reports it. The tests below rely on the layout: the size is the
// first four bytes at the header offset, and the payload starts 12 bytes after it.
struct Rec {
  size_t at;  // header offset in the file
  uint32_t size, tag;
  bool index_zero;
};

// Records of the first frame of a one-slot dump (item-17 and older-family files).
std::vector<Rec> records_of(const std::vector<uint8_t>& b) {
  std::vector<Rec> out;
  if (b.size() < 64u) return out;
  // The walker starts behind the 64-byte file header and counts offsets from there, so 64 is added
  // back: a record at walker offset 0 lies at byte 64 of the file.
  kvllite_dump_walker_t w = kvllite_dump_walker(b.data() + 64, b.size() - 64u, KVLLITE_DUMP_RECORD_HEADER_BYTES);
  kvllite_dump_record_view_t r;
  while (kvllite_dump_walker_next(&w, &r)) out.push_back({64u + static_cast<size_t>(r.offset), r.data_size, r.type_tag, r.index_tag == 0u});
  return out;
}

// Works out from the file alone how many records the tool should report as compared, so the tool's
// own count is checked against an independent one. The file must hold at least a whole dump
// header.
size_t output_records(const std::vector<uint8_t>& file) {
  const std::vector<Rec> recs = records_of(file);
  kvllite_dump_header_t h{};
  std::memcpy(&h, file.data(), sizeof h);
  const uint32_t* first = std::begin(kOutputTags);
  const uint32_t* last = std::end(kOutputTags);
  // The older family has its own tag lists, chosen by the handle tag. Tag 31 counts as output in a
  // KVL file but not in a TCY one, and tag 25 the other way round.
  if (h.isp_gen == KVLLITE_DUMP_ISP_GEN_IF3) {
    const bool kvl = h.handle_ver == KVLLITE_IF3_HANDLE_TAG_KVL;
    first = kvl ? std::begin(kIf3KvlOutputTags) : std::begin(kIf3TcyOutputTags);
    last = kvl ? std::end(kIf3KvlOutputTags) : std::end(kIf3TcyOutputTags);
  }
  return static_cast<size_t>(std::count_if(recs.begin(), recs.end(), [&](const Rec& r) {
    // A record with a nonzero index tag is left out of the count even if its type tag is in the
    // list.
    return r.index_zero && std::find(first, last, r.tag) != last;
  }));
}

// Records all chip and platform pairs once for the whole suite, because the tests only read the
// recordings. Changed copies go to scratch paths beside them under root_, and the whole tree is
// removed at the end.
class ReplayTool : public ::testing::Test {
 protected:
  static std::string root_;
  static std::map<std::string, std::string> dirs_;  // "<chip>_<platform>" -> recording folder

  static void SetUpTestSuite() {
    // A writable array, since mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/kvl_replay_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* chip : kChips) {
      for (const char* platform : kPlatforms) {
        const std::string id = std::string(chip) + "_" + platform;
        const std::string dir = root_ + "/" + id;
        const ToolRun r = run_tool(std::string("--chip ") + chip + " --platform " + platform + " record " + shell_word(dir));
        ASSERT_EQ(r.code, 0) << id << "\n" << r.out;
        dirs_[id] = dir;
      }
    }
  }
  static void TearDownTestSuite() {
    // root_ is still empty when no temporary folder was made, and then there is nothing to remove.
    if (!root_.empty()) {
      const int rc = std::system(("rm -rf " + shell_word(root_)).c_str());
      (void)rc;
    }
  }
  // The item-17 files come first, then the older family's, each group sorted. The id must be a
  // recorded one, since dirs_[id] would otherwise add an empty entry.
  static std::vector<std::string> sequence(const std::string& id) {
    std::vector<std::string> f = files_in(dirs_[id], "kvlrpx_");
    const std::vector<std::string> v3 = files_in(dirs_[id], "kvlv3");
    f.insert(f.end(), v3.begin(), v3.end());
    return f;
  }
  // Ring files lie one level deeper, for example in osprey_v6/osprey_v6_base.
  static std::vector<std::string> rings(const std::string& id) {
    return files_in(dirs_[id] + "/" + id + "_base", "kvldumpdata");
  }
  // The name must not equal a recording's id, as both live directly under root_.
  std::string scratch(const std::string& name) const { return root_ + "/" + name; }
};

std::string ReplayTool::root_;
std::map<std::string, std::string> ReplayTool::dirs_;

TEST_F(ReplayTool, EverySequenceReproducesEveryOutputRecordOfEveryFrame) {
  for (const auto& [id, dir] : dirs_) {
    const std::vector<std::string> files = sequence(id);
    // A lower bound of fifteen files, so that a recording that wrote little or nothing cannot pass
    // through an empty loop.
    ASSERT_GE(files.size(), 9u + 6u) << id;
    const ToolRun r = run_tool("replay" + joined(files));
    EXPECT_EQ(r.code, 0) << id << "\n" << r.out;
    EXPECT_EQ(r.out.find("differs"), std::string::npos) << id;
    // Each frame's compare line counts exactly the output records the file holds.
    for (const std::string& f : files) {
      const size_t want = output_records(read_all(f));
      const std::string line = f + " frame 0: " + std::to_string(want) + " output records compared, 0 differ";
      // The item-17 and older-family files are reported with different wording, so either form of
      // the line is accepted below.
      const std::string line_v3 = f + " dump 0 frame 0: " + std::to_string(want) + " output records compared, 0 differ";
      // With nothing to compare, the tool has to say so instead of reporting zero differences.
      if (want == 0u) {
        EXPECT_NE(r.out.find(f + " frame 0: rerun, but the frame holds no output record"), std::string::npos) << f;
      } else {
        EXPECT_TRUE(r.out.find(line) != std::string::npos || r.out.find(line_v3) != std::string::npos)
            << f << " wants " << want << "\n" << r.out;
      }
    }
  }
  // Register images are dumped, and compared, on osprey with platform v6.
  const std::vector<std::string> osprey = files_in(dirs_["osprey_v6"], "kvlrpx_");
  // Needed besides the count check above: that one expects only what the file holds, so it would
  // still pass if tag 24 were missing from the recording.
  for (const std::string& f : osprey) {
    const std::vector<Rec> recs = records_of(read_all(f));
    EXPECT_TRUE(std::any_of(recs.begin(), recs.end(), [](const Rec& x) { return x.tag == 24u; })) << f;
  }
}

TEST_F(ReplayTool, RingFramesAloneDifferOnlyInTheNamedWords) {
  for (const auto& [id, dir] : dirs_) {
    const std::vector<std::string> files = rings(id);
    ASSERT_FALSE(files.empty()) << id;
    // Each frame alone in a fresh handle; in flow mode 1 a frame's dc part
    // and its call's KVL half lie in the recording's other ring files.
    const ToolRun r = run_tool("replay" + joined(files));
    EXPECT_EQ(r.code, 0) << id << "\n" << r.out;
    // Narrower than the plain "differs" searched for in the sequence test, so other uses of the
    // word do not fail this one.
    EXPECT_EQ(r.out.find("differs at"), std::string::npos) << id << "\n" << r.out;
    EXPECT_EQ(r.out.find("not among the files"), std::string::npos) << id;
    size_t frames = 0;
    // Each listed frame has one such line, so their number must equal the total in the closing
    // summary.
    for (const std::string& l : lines_of(r.out)) frames += l.find(" bytes, request ") != std::string::npos ? 1u : 0u;
    EXPECT_NE(r.out.find("replay: " + std::to_string(frames) + " frames rerun"), std::string::npos) << r.out;
  }
  // The listing gives each ring frame the level its slot was written at.
  const ToolRun r = run_tool("replay" + joined(rings("harrier_v7")));
  EXPECT_NE(r.out.find("level 2 (keyframe)"), std::string::npos);
  EXPECT_NE(r.out.find("level 3,"), std::string::npos);
}

TEST_F(ReplayTool, OneChangedByteInAnyComparedRecordIsNamed) {
  for (const char* id : {"osprey_v6", "harrier_v7"}) {
    const std::vector<std::string> files = sequence(id);
    // The last item-17 file: a KVL frame of the last image frame.
    std::string target;
    for (const std::string& f : files) {
      // The last match wins, which is the latest file only because sequence returns sorted names.
      if (f.find("kvlrpx_") != std::string::npos) target = f;
    }
    const std::vector<uint8_t> good = read_all(target);
    for (const Rec& rec : records_of(good)) {
      // Only tags the tool compares are damaged; a change elsewhere is not what this test expects
      // to see named.
      if (std::find(std::begin(kOutputTags), std::end(kOutputTags), rec.tag) == std::end(kOutputTags)) continue;
      std::vector<uint8_t> bad = good;
      // Flips one bit in the middle of the payload. With a size of 100 that is payload byte 50, at
      // offset 62 from the record header. Half of a nonzero size is always below the size, so the
      // header and the next record stay intact.
      bad[rec.at + 12u + rec.size / 2u] ^= 0x10u;
      // The id and tag keep the copies apart, and the original file name stays at the end.
      const std::string path = scratch(std::string("bad_") + id + "_" + std::to_string(rec.tag) + "_" +
                                       target.substr(target.find_last_of('/') + 1));
      write_all(path, bad);
      std::vector<std::string> seq;
      // The whole sequence is replayed with the damaged copy in the original's place, so the
      // frames before it still run first.
      for (const std::string& f : files) seq.push_back(f == target ? path : f);
      const ToolRun r = run_tool("replay" + joined(seq));
      // Exit 1 means the files were replayed and a difference was found, unlike exit 2 for refused
      // input.
      EXPECT_EQ(r.code, 1) << id << " record " << rec.tag;
      EXPECT_NE(r.out.find("record " + std::to_string(rec.tag) + " differs"), std::string::npos)
          << id << " record " << rec.tag;
    }
  }
  // An older-family frame.
  const std::vector<std::string> v3 = files_in(dirs_["osprey_v7"], "kvlv3_");
  ASSERT_FALSE(v3.empty());
  const std::vector<uint8_t> good = read_all(v3.back());
  for (const Rec& rec : records_of(good)) {
    if (std::find(std::begin(kIf3KvlOutputTags), std::end(kIf3KvlOutputTags), rec.tag) == std::end(kIf3KvlOutputTags)) continue;
    std::vector<uint8_t> bad = good;
    bad[rec.at + 12u + 3u] ^= 0x01u;
    // One name serves all records, as each round overwrites the copy before running the tool.
    const std::string path = scratch("bad_kvlv3_v7_base_c0_u0_call002.bin");
    write_all(path, bad);
    // All calls but the last, whose place at the end the damaged copy then takes.
    std::vector<std::string> seq(v3.begin(), v3.end() - 1);
    seq.push_back(path);
    const ToolRun r = run_tool("replay" + joined(seq));
    EXPECT_EQ(r.code, 1) << rec.tag;
    EXPECT_NE(r.out.find("record " + std::to_string(rec.tag) + " differs"), std::string::npos) << rec.tag;
  }
  // A ring keyframe: a byte outside every named exception.
  const std::vector<std::string> ring = rings("osprey_v6");
  const std::vector<uint8_t> rgood = read_all(ring.front());
  std::vector<uint8_t> rbad = rgood;
  const std::vector<Rec> rrecs = records_of(rgood);  // frame 0 lies right after the header
  const auto gain = std::find_if(rrecs.begin(), rrecs.end(), [](const Rec& x) { return x.tag == 31u; });
  ASSERT_NE(gain, rrecs.end());
  // Flips the lowest bit of payload byte 8 in the first record with tag 31.
  rbad[gain->at + 12u + 8u] ^= 0x01u;
  // The copy's folder has the same name as the original's but sits directly under root_, so the
  // path ends in the same two parts while the recording stays unchanged.
  const std::string rpath = scratch("osprey_v6_base");
  ASSERT_EQ(mkdir(rpath.c_str(), 0700) == 0 || errno == EEXIST, true);
  const std::string rfile = rpath + ring.front().substr(ring.front().find_last_of('/'));
  write_all(rfile, rbad);
  const ToolRun r = run_tool("replay " + shell_word(rfile));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("record 31 differs"), std::string::npos) << r.out;
}

// Every way a file can be damaged: exit 2 and one line that names the file.
TEST_F(ReplayTool, DamagedFilesAreRefusedWithOneLineEach) {
  const std::string src = files_in(dirs_["osprey_v6"], "kvlrpx_").at(1);
  const std::vector<uint8_t> good = read_all(src);
  const std::vector<Rec> recs = records_of(good);
  // With five or more records the positions 0, 1, half, last but one and last are all different;
  // with four, half and last but one would both be 2.
  ASSERT_GT(recs.size(), 4u);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
  // The large values probe size arithmetic: 0xfffffff4 plus the 12 header bytes wraps to exactly 0
  // in 32 bits, and 0xffffffff plus 12 wraps to 11.
  const uint32_t sizes[] = {0u, 0u, 1u, 0x7fffffffu, 0xffffffffu, 0xfffffff4u};  // first two: +1, -1
  for (size_t ri : {size_t{0}, size_t{1}, recs.size() / 2u, recs.size() - 2u, recs.size() - 1u}) {
    for (int k = 0; k < 6; ++k) {
      std::vector<uint8_t> b = good;
      // The first two cases depend on the record: a size of 100 becomes 101 and then 99, which
      // shifts where the next header is looked for.
      const uint32_t v = k == 0 ? recs[ri].size + 1u : k == 1 ? recs[ri].size - 1u : sizes[k];
      std::memcpy(&b[recs[ri].at], &v, sizeof v);
      damaged.emplace_back("size_r" + std::to_string(ri) + "_" + std::to_string(k), b);
    }
  }
  // The cuts fall around the 64-byte file header: one byte short of it, the header with no record
  // behind it, then inside the records, and finally with just the last byte gone.
  for (size_t cut : {size_t{1}, size_t{63}, size_t{64}, size_t{100}, good.size() / 2u, good.size() - 1u}) {
    damaged.emplace_back("cut_" + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut));
  }
  damaged.emplace_back("empty", std::vector<uint8_t>{});
  std::vector<uint8_t> garbage(8192);
  // A fixed seed gives the same bytes on each run. Bits 16 to 23 are taken because the low bits of
  // such a generator repeat after short periods.
  uint32_t x = 12345u;
  for (uint8_t& g : garbage) {
    x = x * 1103515245u + 12345u;
    g = static_cast<uint8_t>(x >> 16);
  }
  damaged.emplace_back("garbage", garbage);
  // A TCY frame handed to the KVL reader: the handle tag says KVL.
  std::vector<uint8_t> tcy = read_all(files_in(dirs_["osprey_v7"], "kvlv3tcy_").at(0));
  const uint32_t kvl_tag = KVLLITE_IF3_HANDLE_TAG_KVL;
  // Only the header field changes; the records remain those of a TCY frame, so tag and content
  // contradict each other.
  std::memcpy(&tcy[offsetof(kvllite_dump_header_t, handle_ver)], &kvl_tag, sizeof kvl_tag);
  damaged.emplace_back("tcy_as_kvl", tcy);
  // A header alone claiming billions of empty frames.
  kvllite_dump_header_t empty_slots{};
  empty_slots.dump_header_size = 64u;
  empty_slots.cb_ver = 14371u;
  empty_slots.isp_gen = KVLLITE_DUMP_ISP_GEN_IF4;
  empty_slots.handle_ver = KVLLITE_DUMP_HANDLE_VER_IF4;
  empty_slots.controller_ver = KVLLITE_CTRL_TAG_KVL0;
  empty_slots.capacity = 0xffffffffu;
  // Kept below the capacity, 4294967280 against 4294967295, so the two fields agree with each
  // other and only the file's length shows that the frames are not there.
  empty_slots.count = 0xfffffff0u;
  empty_slots.struct_header_size = 12u;
  empty_slots.keyframe_period = 1u;
  std::vector<uint8_t> counted(sizeof empty_slots);
  std::memcpy(counted.data(), &empty_slots, sizeof empty_slots);
  damaged.emplace_back("huge_count", counted);

  std::vector<std::string> paths;
  for (const auto& [name, bytes] : damaged) {
    const std::string path = scratch("dmg_" + name + ".bin");
    write_all(path, bytes);
    paths.push_back(path);
  }
  const std::string dir = scratch("a_directory");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  paths.push_back(dir);
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // instead of giving exit 2.
  const std::string fifo = scratch("a_fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  paths.push_back(fifo);
  // Has no end, so a reader that waits for end of file would never finish.
  paths.push_back("/dev/zero");
  // Above the size limit: a sparse file, refused before it is read.
  const std::string big = scratch("too_big.bin");
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // One byte more than 1 GiB, or 1073741825 bytes. Extending with ftruncate writes no data.
  ASSERT_EQ(ftruncate(fd, (off_t{1} << 30) + 1), 0);
  ::close(fd);
  paths.push_back(big);

  for (const std::string& p : paths) {
    const ToolRun r = run_tool("replay " + shell_word(p));
    EXPECT_EQ(r.code, 2) << p << "\n" << r.out;
    size_t naming = 0;
    for (const std::string& l : lines_of(r.out)) {
      // Only a line that begins with the path and a colon counts as the refusal; a path mentioned
      // later in a line does not.
      if (l.rfind(p + ": ", 0) == 0) ++naming;
    }
    EXPECT_EQ(naming, 1u) << p << "\n" << r.out;
  }
  // A damaged file among good ones: nothing is replayed.
  const ToolRun r = run_tool("replay " + shell_word(src) + " " + shell_word(paths.front()));
  EXPECT_EQ(r.code, 2);
  // The good file comes first in the arguments, so this shows that all files are checked before
  // any frame is rerun.
  EXPECT_EQ(r.out.find("frames rerun"), std::string::npos);
}

TEST_F(ReplayTool, RecordedChipAndPlatformStandAgainstContradictingOptions) {
  const std::string f = files_in(dirs_["osprey_v6"], "kvlrpx_").at(1);
  // The file is valid, so exit 2 can only come from the option that disagrees with the recorded
  // chip.
  const ToolRun chip = run_tool("--chip harrier replay " + shell_word(f));
  EXPECT_EQ(chip.code, 2);
  EXPECT_NE(chip.out.find("recorded on chip osprey, --chip harrier contradicts it"), std::string::npos) << chip.out;
  const ToolRun platform = run_tool("--platform v7 replay " + shell_word(f));
  EXPECT_EQ(platform.code, 2);
  EXPECT_NE(platform.out.find("recorded on platform v6, --platform v7 contradicts it"), std::string::npos);
  // Options that agree, or none, replay the file.
  EXPECT_EQ(run_tool("--chip osprey --platform v6 replay" + joined(sequence("osprey_v6"))).code, 0);
}

TEST_F(ReplayTool, RecordedFilesAreTheOwnersOnly) {
  for (const auto& [id, dir] : dirs_) {
    std::vector<std::string> all = sequence(id);
    const std::vector<std::string> r = rings(id);
    all.insert(all.end(), r.begin(), r.end());
    for (const std::string& f : all) {
      struct stat st{};
      ASSERT_EQ(stat(f.c_str(), &st), 0) << f;
      // An exact match of the permission bits: read and write for the owner, nothing for group or
      // others.
      EXPECT_EQ(st.st_mode & 0777u, 0600u) << f;
    }
  }
}

}  // namespace
