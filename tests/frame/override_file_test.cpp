#include "frame/override_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "frame/handle_pool.h"
#include "frame/tuning_defaults.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

using table_t = kvllite_tmp_param_t;

int32_t* words(table_t& t) { return reinterpret_cast<int32_t*>(&t); }
const int32_t* words(const table_t& t) { return reinterpret_cast<const int32_t*>(&t); }

class OverrideFile : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_pool_reset();
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvltest::clear_lines();
    dir = fs::temp_directory_path() /
          ("kvl_override_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    table = kvllite_tmp_param_default;
  }
  void TearDown() override {
    fs::remove_all(dir);
    kvllite_pool_reset();
    kvllite_log_reset();
  }
  std::string write_file(const std::string& text, const char* name = "tone_tmp_param.txt") {
    fs::path p = dir / name;
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return p.string();
  }
  // Every word equals the default except the ones listed.
  void expect_table(const std::map<int, int32_t>& changed, const char* what) {
    for (uint32_t i = 0; i < KVLLITE_TMP_PARAM_WORD_COUNT; ++i) {
      auto it = changed.find(static_cast<int>(i));
      int32_t want = it != changed.end() ? it->second : words(kvllite_tmp_param_default)[i];
      ASSERT_EQ(words(table)[i], want) << what << ": word " << i;
    }
  }
  fs::path dir;
  table_t table{};
};

TEST_F(OverrideFile, KeysTileTheTableInOrder) {
  uint32_t next = 0;
  for (const auto& k : kvllite_tmp_param_keys) {
    EXPECT_EQ(k.first_word, next) << k.key;
    std::string expect_suffix = "[" + std::to_string(k.count) + "]";
    std::string key = k.key;
    EXPECT_EQ(key.substr(key.size() - expect_suffix.size()), expect_suffix) << k.key;
    next += k.count;
  }
  EXPECT_EQ(next, KVLLITE_TMP_PARAM_WORD_COUNT);
  EXPECT_STREQ(kvllite_tmp_param_keys[113].key, "csce_lf_face_gain[5]");
  // A few defaults at their word positions.
  const int32_t* d = words(kvllite_tmp_param_default);
  EXPECT_EQ(d[1], 3);
  EXPECT_EQ(d[30], 8192);
  EXPECT_EQ(d[35], 1);
  EXPECT_EQ(d[71], 300);
  EXPECT_EQ(d[169], 1624);
  EXPECT_EQ(d[198], 19);
  EXPECT_EQ(d[279], 6);
  EXPECT_EQ(d[283], 768);
  EXPECT_EQ(d[456], 4095);
  EXPECT_EQ(d[698], 1);
  EXPECT_EQ(d[1095], 0);
  EXPECT_EQ(std::memcmp(&kvllite_tmp_param, &kvllite_tmp_param_default, sizeof table), 0);
}

TEST_F(OverrideFile, LineFormsAndScanRules) {
  struct Case {
    const char* what;
    const char* text;
    std::map<int, int32_t> changed;
  };
  const Case cases[] = {
      {"key then value", "KC_enable[1] 1\n", {{197, 1}}},
      {"tail of a longer name is not the key", "background_SPF_mode[1] 1\nSPF_mode[1] 2\n", {{281, 1}, {3, 2}}},
      {"longer name alone", "background_SPF_mode[1] = 7\n", {{281, 7}}},
      {"short line runs into the next key's count", "gain_thd_glb[4] 1, 2\ngain_thd_lcl[4] 5, 6, 7, 8\n",
       {{27, 1}, {28, 2}, {29, 4}, {30, 5}, {31, 5}, {32, 6}, {33, 7}, {34, 8}}},
      {"minus sign skipped", "sigma_left_glb[1] = -300\n", {{20, 300}}},
      {"decimal point splits", "anchor_x_ratio[3] 1.5\n", {{272, 1}, {273, 5}}},
      {"truncated array", "base_ctrs_gain0[29] 1 2 3", {{43, 1}, {44, 2}, {45, 3}}},
      {"low 32 bits of a long run", "KC_enable[1] 4294967297\n", {{197, 1}}},
      {"wraps to negative", "ac_min[1] 4294967295\n", {{284, -1}}},
      {"separators of any kind", "KcIn[19]={4;5}\tKcOut[19]:(6)\r\n",
       {{198, 4}, {199, 5}, {200, 19}, {201, 6}, {217, 6}}},  // digits of the next key name count
      {"first occurrence wins", "ac_min[1] 11\nac_min[1] 22\n", {{284, 11}}},
      {"key without digits after it", "ac_min[1] = ;", {}},
      {"truncated key", "ac_min[", {}},
      {"other text only", "hello world 12 34\n", {}},
      {"wrong count in name", "ac_min[2] 5\n", {}},
  };
  for (const Case& c : cases) {
    table = kvllite_tmp_param_default;
    kvllite_tmp_param_parse_buffer(c.text, std::strlen(c.text), words(table));
    expect_table(c.changed, c.what);
  }
  // Each value read is logged with its key and index.
  EXPECT_TRUE(kvltest::has_line("[parse_values]"));
  EXPECT_TRUE(kvltest::has_line("gain_thd_lcl[4] 3 8"));
}

// A file naming every key once, each with its own values, fills every word.
TEST_F(OverrideFile, FileWithEveryKeySetsEveryWord) {
  std::string text;
  std::map<int, int32_t> expect;
  for (uint32_t k = 0; k < KVLLITE_TMP_PARAM_KEY_COUNT; ++k) {
    const auto& key = kvllite_tmp_param_keys[k];
    text += key.key;
    text += k % 2 == 0 ? " = " : ": ";
    for (uint32_t j = 0; j < key.count; ++j) {
      int32_t v = static_cast<int32_t>(10000 + 10 * key.first_word + j);
      text += std::to_string(v) + (j + 1 < key.count ? ", " : "\n");
      expect[static_cast<int>(key.first_word + j)] = v;
    }
  }
  ASSERT_EQ(kvllite_tmp_param_read_path(write_file(text).c_str(), words(table)), 1);
  expect_table(expect, "every key");
}

TEST_F(OverrideFile, BrokenFilesLeaveTheTableAsItWas) {
  // Missing file.
  EXPECT_EQ(kvllite_tmp_param_read_path((dir / "absent.txt").c_str(), words(table)), 0);
  EXPECT_TRUE(kvltest::has_line("Unable to open tone_tmp_param.txt, use default param"));
  // A directory and a fifo of that name are refused without blocking.
  EXPECT_EQ(kvllite_tmp_param_read_path(dir.c_str(), words(table)), 0);
  fs::path fifo = dir / "fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(kvllite_tmp_param_read_path(fifo.c_str(), words(table)), 0);
  // Oversized: refused with its line; the largest allowed size is read.
  std::string big(static_cast<std::size_t>(KVLLITE_TMP_PARAM_FILE_MAX) + 1u, ' ');
  std::memcpy(big.data(), "ac_min[1] 5", 11);
  kvltest::clear_lines();
  EXPECT_EQ(kvllite_tmp_param_read_path(write_file(big).c_str(), words(table)), 0);
  EXPECT_TRUE(kvltest::has_line("too large"));
  expect_table({}, "oversized");
  big.pop_back();
  EXPECT_EQ(kvllite_tmp_param_read_path(write_file(big).c_str(), words(table)), 1);
  expect_table({{284, 5}}, "largest size");
  // Text ends at a zero byte.
  table = kvllite_tmp_param_default;
  const std::string with_nul("sky_adjust_switch[1] 1\0ac_min[1] 9\n", 35);
  EXPECT_EQ(kvllite_tmp_param_read_path(write_file(with_nul).c_str(), words(table)), 1);
  expect_table({{247, 1}}, "zero byte");
  // Random binary content: stays in the table, every key word either kept or
  // read from a digit run.
  std::mt19937 rng(7);
  std::string bin(65536, '\0');
  for (char& c : bin) c = static_cast<char>(rng() % 256);
  table = kvllite_tmp_param_default;
  kvllite_tmp_param_parse_buffer(bin.data(), bin.size(), words(table));
  EXPECT_EQ(kvllite_tmp_param_read_path(write_file(bin).c_str(), words(table)), 1);
}

TEST_F(OverrideFile, CommonBlockTakesTheKcWords) {
  kvllite_common_param_t block{};
  for (int32_t& w : block.w) w = -7;
  write_common_param(&block, words(kvllite_tmp_param_default));
  EXPECT_EQ(block.w[7638], 0);
  for (int i = 4784; i <= 4821; ++i) EXPECT_EQ(block.w[i], 19) << i;
  EXPECT_EQ(block.w[4783], -7);
  EXPECT_EQ(block.w[4822], -7);
  EXPECT_EQ(block.w[7637], -7);

  const char* text = "KC_enable[1] 1\nKcIn[19] 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n";
  kvllite_tmp_param_parse_buffer(text, std::strlen(text), words(table));
  write_common_param(&block, words(table));
  EXPECT_EQ(block.w[7638], 1);
  for (int k = 0; k < 19; ++k) {
    EXPECT_EQ(block.w[4784 + k], k);
    EXPECT_EQ(block.w[4803 + k], 19);
  }
}

// The init's step publishes the table and its KC words and gives the camera a
// matching copy; keys a later file lacks keep the values of the last read.
TEST_F(OverrideFile, UpdatePublishesAndCopiesRefresh) {
  auto* a = new kvllite_shared_param_copy_t{};
  auto* b = new kvllite_shared_param_copy_t{};
  kvllite_tmp_param_update(a, write_file("KC_enable[1] 1\nac_min[1] 512\n").c_str());
  EXPECT_EQ(kvllite_tmp_param.KC_enable, 1);
  EXPECT_EQ(kvllite_tmp_param.ac_min, 512);
  EXPECT_EQ(kvllite_common_param.w[7638], 1);
  EXPECT_EQ(std::memcmp(&a->tmp, &kvllite_tmp_param, sizeof a->tmp), 0);
  EXPECT_EQ(std::memcmp(&a->common, &kvllite_common_param, sizeof a->common), 0);
  EXPECT_NE(a->generation, 0u);

  kvllite_shared_param_refresh(b);
  EXPECT_EQ(b->tmp.ac_min, 512);
  EXPECT_EQ(b->common.w[7638], 1);

  kvllite_tmp_param_update(b, write_file("ac_min[1] 100\n").c_str());
  EXPECT_EQ(b->tmp.ac_min, 100);
  EXPECT_EQ(b->tmp.KC_enable, 1);  // kept from the earlier read
  EXPECT_EQ(a->tmp.ac_min, 512);   // a's copy holds until it refreshes
  kvllite_shared_param_refresh(a);
  EXPECT_EQ(a->tmp.ac_min, 100);

  // Without a file the table stays; the KC words are written again.
  kvllite_tmp_param_update(a, (dir / "absent.txt").c_str());
  EXPECT_EQ(a->tmp.ac_min, 100);
  EXPECT_EQ(a->common.w[7638], 1);

  kvllite_shared_param_reset();
  EXPECT_EQ(std::memcmp(&kvllite_tmp_param, &kvllite_tmp_param_default, sizeof table), 0);
  kvllite_shared_param_refresh(a);
  EXPECT_EQ(a->tmp.ac_min, 1024);
  EXPECT_EQ(a->common.w[7638], 0);
  delete a;
  delete b;
}

TEST_F(OverrideFile, ReadsTheWorkingDirectoryFile) {
  const fs::path old = fs::current_path();
  write_file("zoom_in_adjust_switch[1] 1\n");
  fs::current_path(dir);
  read_tmp_param(words(table));
  fs::current_path(old);
  expect_table({{236, 1}}, "working directory");
  EXPECT_TRUE(kvltest::has_line("[read_tmp_param]"));
}

}  // namespace
