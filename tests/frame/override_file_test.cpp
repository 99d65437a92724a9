/*
 * Tests a text file of named integer arrays that overrides a built-in tuning table. The parser
 * looks up each key in the text and writes the digit runs after it to the words the key owns;
 * words without a value keep what they held. From there some words go on into a common block, and
 * cameras hold private copies of both that change only on an update or a refresh. The fixture
 * gives a test its own directory and a table set to the defaults, so checks name only the words
 * that should differ. The shared table and log state outlive a test and are reset around it.
 */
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
#include <vector>

#include "frame/handle_pool.h"
#include "frame/tuning_defaults.h"
#include "platform/log.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

using table_t = kvllite_tmp_param_t;

// Views the table as a flat array of 32-bit words, which is how the keys address it: a first word
// and a count.
int32_t* words(table_t& t) { return reinterpret_cast<int32_t*>(&t); }

// The whole text of the first captured line containing needle ("" if none).
std::string line_with(const std::string& needle) {
  // Returns the text by value, so the result stays usable after the captured lines are cleared.
  for (const auto& l : kvltest::lines())
    if (l.text.find(needle) != std::string::npos) return l.text;
  return {};
}
// The length test comes first because the sizes are unsigned: with a shorter s the subtraction
// would wrap to a huge start position.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
const int32_t* words(const table_t& t) { return reinterpret_cast<const int32_t*>(&t); }

class OverrideFile : public ::testing::Test {
 protected:
  void SetUp() override {
    kvllite_pool_reset();
    kvllite_log_reset();
    kvllite_log_install_print(kvltest::capture_print);
    kvltest::clear_lines();
    // The process id and the test name make the directory unique, so test processes running side
    // by side do not overwrite each other's file.
    dir = fs::temp_directory_path() /
          ("kvl_override_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    // Starting from the defaults is what expect_table relies on when it treats unlisted words as
    // unchanged.
    table = kvllite_tmp_param_default;
  }
  void TearDown() override {
    fs::remove_all(dir);
    kvllite_pool_reset();
    kvllite_log_reset();
  }
  // Takes the length from the string and writes in binary mode, so zero bytes and carriage returns
  // reach the file as given. The default name is the one read_tmp_param looks for.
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
      // A failed ASSERT leaves just this helper, at the first wrong word; the calling test carries
      // on after it.
      ASSERT_EQ(words(table)[i], want) << what << ": word " << i;
    }
  }
  fs::path dir;
  table_t table{};
};

TEST_F(OverrideFile, KeysTileTheTableInOrder) {
  // The first word expected next. After gain_thd_glb[4] at 27 it is 31, where gain_thd_lcl[4] has
  // to begin, so neither gaps nor overlaps pass.
  uint32_t next = 0;
  for (const auto& k : kvllite_tmp_param_keys) {
    EXPECT_EQ(k.first_word, next) << k.key;
    // The count in the key text is part of the name that is searched in the file, so it has to
    // agree with the count the parser uses.
    std::string expect_suffix = "[" + std::to_string(k.count) + "]";
    std::string key = k.key;
    EXPECT_EQ(key.substr(key.size() - expect_suffix.size()), expect_suffix) << k.key;
    next += k.count;
  }
  EXPECT_EQ(next, KVLLITE_TMP_PARAM_WORD_COUNT);
  // This is the last key. It starts at word 1091 and has 5 words, which makes 1096 in total and
  // 1095 the last index.
  EXPECT_STREQ(kvllite_tmp_param_keys[113].key, "csce_lf_face_gain[5]");
  // A few defaults at their word positions.
  const int32_t* d = words(kvllite_tmp_param_default);
  EXPECT_EQ(d[1], 3);
  EXPECT_EQ(d[30], 8192);
  EXPECT_EQ(d[35], 1);
  // Several of these sit at the end of an array, where a shift by one shows: base_ctrs_gain0
  // covers words 43 to 71.
  EXPECT_EQ(d[71], 300);
  EXPECT_EQ(d[169], 1624);
  EXPECT_EQ(d[198], 19);
  EXPECT_EQ(d[279], 6);
  EXPECT_EQ(d[283], 768);
  EXPECT_EQ(d[456], 4095);
  EXPECT_EQ(d[698], 1);
  EXPECT_EQ(d[1095], 0);
  // The live table must equal the defaults before any file is read.
  EXPECT_EQ(std::memcmp(&kvllite_tmp_param, &kvllite_tmp_param_default, sizeof table), 0);
}

// The key list as the file format fixes it: each key's text, first word and
// built-in default ("NxV" is N words of value V).
TEST_F(OverrideFile, KeyListAndDefaultsAsTheFormatFixesThem) {
  struct Row {
    const char* key;
    uint32_t first;
    const char* defaults;
  };
  // Written out by hand instead of derived from the key table, so a change of a key, its order or
  // a default has to be made in both places.
  const Row rows[] = {
      {"liteKVL_algo_mode[1]", 0, "0"},
      {"luma_comp_mode[1]", 1, "3"},
      {"local_hist_filtering_mode[1]", 2, "0"},
      {"SPF_mode[1]", 3, "3"},
      {"kernel_size[1]", 4, "4"},
      {"zov_ae[1]", 5, "1"},
      {"apl_sampling_area_mode[1]", 6, "2"},
      {"apl_sampling_area_bound_offset[1]", 7, "0"},
      {"cae_curve_alignment_wput[1]", 8, "0"},
      {"FG_beta_glb[1]", 9, "150"},
      {"FG_beta_lcl[1]", 10, "150"},
      {"BG_beta_glb[1]", 11, "90"},
      {"BG_beta_lcl[1]", 12, "90"},
      {"FG_alpha[1]", 13, "1024"},
      {"BG_alpha[1]", 14, "1024"},
      {"FG_beta_left_boost[1]", 15, "1024"},
      {"FG_beta_right_boost[1]", 16, "1024"},
      {"BG_beta_left_boost[1]", 17, "1024"},
      {"BG_beta_right_boost[1]", 18, "1024"},
      {"ctrs_ctrl_by_brightness[1]", 19, "1"},
      {"sigma_left_glb[1]", 20, "900"},
      {"sigma_left_lcl_fg[1]", 21, "900"},
      {"sigma_left_lcl_bg[1]", 22, "900"},
      {"sigma_right_glb[1]", 23, "1500"},
      {"sigma_right_lcl_fg[1]", 24, "1500"},
      {"sigma_right_lcl_bg[1]", 25, "1500"},
      {"FG_BG_diff_ratio[1]", 26, "1024"},
      {"gain_thd_glb[4]", 27, "1024, 2048, 4096, 8192"},
      {"gain_thd_lcl[4]", 31, "1024, 2048, 4096, 8192"},
      {"ctrs_str_glb[4]", 35, "1, 2048, 5632, 15000"},
      {"ctrs_str_lcl[4]", 39, "2048, 3072, 5632, 6144"},
      {"base_ctrs_gain0[29]", 43, "29x300"},
      {"base_ctrs_gain1[29]", 72, "29x450"},
      {"base_ctrs_gain2[29]", 101, "29x825"},
      {"base_ctrs_gain3[29]", 130, "29x900"},
      {"dark_str_cascade_glb[1]", 159, "1024"},
      {"dark_contrast_y[17]", 160, "512, 512, 614, 768, 870, 1024, 1024, 1224, 1524, 1624, 1524, 1224, 922, 768, 614, 512, 512"},
      {"bright_contrast_y[17]", 177, "1524, 1524, 1524, 1524, 1624, 1824, 1824, 1624, 1524, 1524, 1524, 1324, 1124, 1024, 1024, 1024, 1024"},
      {"bright_contrast_str_base[1]", 194, "1024"},
      {"cascade_alpha[1]", 195, "1024"},
      {"contrast_center[1]", 196, "1"},
      {"KC_enable[1]", 197, "0"},
      {"KcIn[19]", 198, "19x19"},
      {"KcOut[19]", 217, "19x19"},
      {"zoom_in_adjust_switch[1]", 236, "0"},
      {"zoom_in_ratio[5]", 237, "1, 3, 6, 16, 27"},
      {"zoom_in_adjust[5]", 242, "0, 2048, 2048, 2048, 2048"},
      {"sky_adjust_switch[1]", 247, "0"},
      {"sky_ratio[5]", 248, "0, 256, 512, 768, 1024"},
      {"sky_adjust[5]", 253, "5x1024"},
      {"plant_adjust_switch[1]", 258, "0"},
      {"plant_ratio[5]", 259, "0, 256, 512, 768, 1024"},
      {"plant_adjust[5]", 264, "5x1024"},
      {"fuse_kc_to_bce[1]", 269, "0"},
      {"cae_final_shift[1]", 270, "0"},
      {"anchor_adjust[1]", 271, "0"},
      {"anchor_x_ratio[3]", 272, "3x1024"},
      {"anchor_y_ratio[3]", 275, "3x1024"},
      {"gtms_smallmap[1]", 278, "0"},
      {"face_weight_mode[1]", 279, "6"},
      {"gain_idx_mode[1]", 280, "2"},
      {"background_SPF_mode[1]", 281, "0"},
      {"ac_decay_lut[2]", 282, "0, 768"},
      {"ac_min[1]", 284, "1024"},
      {"frontlit_face[1]", 285, "1"},
      {"sigma_left_face[1]", 286, "900"},
      {"sigma_right_face[1]", 287, "700"},
      {"dark_contrast_y_face[17]", 288, "1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1024, 1024, 1024, 1024, 1024, 1024"},
      {"bright_contrast_y_face[17]", 305, "1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100, 1024, 1024, 1024, 1024, 1024, 1024"},
      {"gain_thd_face[4]", 322, "1024, 2560, 4096, 8192"},
      {"ctrs_str_face[4]", 326, "3584, 4608, 5632, 8192"},
      {"base_ctrs_face_gain0[29]", 330, "29x525"},
      {"base_ctrs_face_gain1[29]", 359, "29x675"},
      {"base_ctrs_face_gain2[29]", 388, "29x825"},
      {"base_ctrs_face_gain3[29]", 417, "29x975"},
      {"beta_constraint[2]", 446, "512, 2048"},
      {"face_fallback_ratio[1]", 448, "0"},
      {"multiface[1]", 449, "0"},
      {"FGT_BGT_factor[2]", 450, "256, 1024"},
      {"kelo_nice_en[1]", 452, "0"},
      {"OCEn[1]", 453, "0"},
      {"OC_manual_fgt_avg_bgt[3]", 454, "3x4095"},
      {"manual_bt_switch[1]", 457, "0"},
      {"bt_x[1]", 458, "0"},
      {"bt_y[1]", 459, "0"},
      {"GlbUseKvlGain[1]", 460, "1"},
      {"GlbBTTurnEn[1]", 461, "0"},
      {"fd_zoomratio[1]", 462, "1024"},
      {"SPFPostMode[1]", 463, "0"},
      {"PostCurveShiftMode[1]", 464, "0"},
      {"byY_lookup_curve[1]", 465, "2"},
      {"base_pac_gain0[29]", 466, "29x1024"},
      {"base_pac_gain1[29]", 495, "29x1024"},
      {"base_pac_gain2[29]", 524, "29x1024"},
      {"base_pac_gain3[29]", 553, "29x1024"},
      {"base_pac_face_gain0[29]", 582, "29x1024"},
      {"base_pac_face_gain1[29]", 611, "29x1024"},
      {"base_pac_face_gain2[29]", 640, "29x1024"},
      {"base_pac_face_gain3[29]", 669, "29x1024"},
      {"LFFaceEn[1]", 698, "1"},
      {"csce_lf_luma_mod_y_base[9]", 699, "9x0"},
      {"csce_mrgac_luma_mod_pos_y_base[9]", 708, "9x0"},
      {"csce_mrgac_luma_mod_neg_y_base[9]", 717, "9x0"},
      {"csce_contrast_lv_axis[10]", 726, "10x0"},
      {"csce_contrast_dr_axis[10]", 736, "10x0"},
      {"csce_contrast_iso_axis[10]", 746, "10x0"},
      {"csce_contrast_lv_dr_table_dark[100]", 756, "100x0"},
      {"csce_contrast_lv_dr_table_mid[100]", 856, "100x0"},
      {"csce_contrast_lv_dr_table_bright[100]", 956, "100x0"},
      {"csce_contrast_iso_table_dark[10]", 1056, "10x0"},
      {"csce_contrast_iso_table_mid[10]", 1066, "10x0"},
      {"csce_contrast_iso_table_bright[10]", 1076, "10x0"},
      {"csce_ai_gain_mrg[5]", 1086, "5x0"},
      {"csce_lf_face_gain[5]", 1091, "5x0"},
  };
  // Ties the list to the key table at compile time; without it a missing row would let the loop
  // below read past the end of rows.
  static_assert(sizeof(rows) / sizeof(rows[0]) == KVLLITE_TMP_PARAM_KEY_COUNT);
  const int32_t* d = words(kvllite_tmp_param_default);
  for (uint32_t k = 0; k < KVLLITE_TMP_PARAM_KEY_COUNT; ++k) {
    const Row& r = rows[k];
    EXPECT_STREQ(kvllite_tmp_param_keys[k].key, r.key) << k;
    EXPECT_EQ(kvllite_tmp_param_keys[k].first_word, r.first) << r.key;
    std::vector<int32_t> want;
    std::string text = r.defaults;
    // Splits at commas. The blank after a comma stays in the item, and stoi skips it.
    for (std::size_t pos = 0; pos < text.size();) {
      std::size_t end = text.find(',', pos);
      if (end == std::string::npos) end = text.size();
      const std::string item = text.substr(pos, end - pos);
      const std::size_t x = item.find('x');
      if (x == std::string::npos) {
        want.push_back(std::stoi(item));
      } else {
        // Expands the short form: "29x300" becomes 29 words of 300, with the repeat count before
        // the x and the value behind it.
        want.insert(want.end(), static_cast<std::size_t>(std::stoi(item.substr(0, x))), std::stoi(item.substr(x + 1)));
      }
      pos = end + 1;
    }
    // Must stop the test on a mismatch, because the loop below takes its length from want and
    // would otherwise compare words of the next key.
    ASSERT_EQ(want.size(), kvllite_tmp_param_keys[k].count) << r.key;
    for (std::size_t j = 0; j < want.size(); ++j) EXPECT_EQ(d[r.first + j], want[j]) << r.key << " word " << j;
  }
}

TEST_F(OverrideFile, LineFormsAndScanRules) {
  struct Case {
    const char* what;
    const char* text;
    std::map<int, int32_t> changed;
  };
  // A key's values are the next digit runs after its name, as many as its count, and whatever lies
  // between them is skipped. So a minus sign is lost and 1.5 gives 1 and 5. With only two numbers
  // behind gain_thd_glb[4], the scan goes on into the next line and takes the 4 from the name
  // gain_thd_lcl[4] and then the 5. The second key is still found on its own and gets 5, 6, 7, 8.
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
    // Every row starts from the defaults, so values from the row before cannot satisfy a check.
    table = kvllite_tmp_param_default;
    // The length is passed in, so the parser has to stop there even in the middle of a key or an
    // array, as the truncated rows require.
    kvllite_tmp_param_parse_buffer(c.text, std::strlen(c.text), words(table));
    expect_table(c.changed, c.what);
  }
  // Each value read is logged with its key and index.
  EXPECT_TRUE(kvltest::has_line("[parse_values]"));
  // Key, index within the array, value: the fourth word of gain_thd_lcl[4] was read as 8. The
  // capture still holds the lines of earlier rows, since the loop does not clear it.
  EXPECT_TRUE(kvltest::has_line("gain_thd_lcl[4] 3 8"));
  const std::string value_line = line_with("] gain_thd_lcl[4] 3 8");
  // rfind with position 0 can match only at the start, so this is a test for a prefix. The text
  // between prefix and tail is left open.
  EXPECT_EQ(value_line.rfind("[parse_values][", 0), 0u) << value_line;
  EXPECT_TRUE(ends_with(value_line, "] gain_thd_lcl[4] 3 8\n\n")) << value_line;
}

// A file naming every key once, each with its own values, fills every word.
TEST_F(OverrideFile, FileWithEveryKeySetsEveryWord) {
  std::string text;
  // Filled alongside the text, so the file and the expectation come from the same loop.
  std::map<int, int32_t> expect;
  for (uint32_t k = 0; k < KVLLITE_TMP_PARAM_KEY_COUNT; ++k) {
    const auto& key = kvllite_tmp_param_keys[k];
    text += key.key;
    text += k % 2 == 0 ? " = " : ": ";
    for (uint32_t j = 0; j < key.count; ++j) {
      // Gives every word its own value, so a word written to the wrong place is noticed. Word 28,
      // the second of gain_thd_glb at 27, gets 10000 + 270 + 1 = 10271.
      int32_t v = static_cast<int32_t>(10000 + 10 * key.first_word + j);
      // Each array is written in full, otherwise the scan would take digits from the following key
      // name.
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
  const std::string missing = line_with("Unable to open");
  EXPECT_EQ(missing.rfind("[read_tmp_param][", 0), 0u) << missing;
  // The message names the standard file whatever path was given; here the path ended in
  // absent.txt.
  EXPECT_TRUE(ends_with(missing, "] Unable to open tone_tmp_param.txt, use default param\n\n")) << missing;
  // A directory and a fifo of that name are refused without blocking.
  EXPECT_EQ(kvllite_tmp_param_read_path(dir.c_str(), words(table)), 0);
  fs::path fifo = dir / "fifo.txt";
  // Opening a fifo for reading normally waits for a writer. There is none here, so a test that
  // hangs at this point means the check for a regular file is gone.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(kvllite_tmp_param_read_path(fifo.c_str(), words(table)), 0);
  // Oversized: refused with its line; the largest allowed size is read.
  std::string big(static_cast<std::size_t>(KVLLITE_TMP_PARAM_FILE_MAX) + 1u, ' ');
  // Eleven characters without the closing zero, followed by blanks. The setting stands at the very
  // start, so a reader that cut the file short instead of refusing it would set word 284.
  std::memcpy(big.data(), "ac_min[1] 5", 11);
  kvltest::clear_lines();
  EXPECT_EQ(kvllite_tmp_param_read_path(write_file(big).c_str(), words(table)), 0);
  EXPECT_EQ(line_with("too large").rfind("[read_tmp_param][", 0), 0u) << kvltest::dump_lines();
  expect_table({}, "oversized");
  // One byte less brings the text to exactly KVLLITE_TMP_PARAM_FILE_MAX, which is still allowed.
  big.pop_back();
  EXPECT_EQ(kvllite_tmp_param_read_path(write_file(big).c_str(), words(table)), 1);
  expect_table({{284, 5}}, "largest size");
  // Text ends at a zero byte.
  table = kvllite_tmp_param_default;
  // The explicit length of 35 keeps the zero byte and the text after it; built from the literal
  // alone, the string would end after the first setting. The ac_min behind the zero byte must not
  // be read.
  const std::string with_nul("sky_adjust_switch[1] 1\0ac_min[1] 9\n", 35);
  EXPECT_EQ(kvllite_tmp_param_read_path(write_file(with_nul).c_str(), words(table)), 1);
  expect_table({{247, 1}}, "zero byte");
  // Random binary content: stays in the table, every key word either kept or
  // read from a digit run.
  std::mt19937 rng(7);
  // The fixed seed makes every run use the same bytes, so a failure can be repeated.
  std::string bin(65536, '\0');
  for (char& c : bin) c = static_cast<char>(rng() % 256);
  table = kvllite_tmp_param_default;
  // No values are checked for this content, as any of them may come from a chance match. The point
  // is that parsing returns, first from memory and then through a file.
  kvllite_tmp_param_parse_buffer(bin.data(), bin.size(), words(table));
  EXPECT_EQ(kvllite_tmp_param_read_path(write_file(bin).c_str(), words(table)), 1);
}

TEST_F(OverrideFile, CommonBlockTakesTheKcWords) {
  kvllite_common_param_t block{};
  // Fills the block with a value that neither the defaults nor the text below produce, so
  // untouched words can be told from written ones.
  for (int32_t& w : block.w) w = -7;
  write_common_param(&block, words(kvllite_tmp_param_default));
  EXPECT_EQ(block.w[7638], 0);
  // Two arrays of 19 words back to back: KcIn at 4784 to 4802 and KcOut at 4803 to 4821.
  for (int i = 4784; i <= 4821; ++i) EXPECT_EQ(block.w[i], 19) << i;
  // The words next to the written ranges must keep the fill, which catches a loop that runs one
  // too far at either end.
  EXPECT_EQ(block.w[4783], -7);
  EXPECT_EQ(block.w[4822], -7);
  EXPECT_EQ(block.w[7637], -7);

  const char* text = "KC_enable[1] 1\nKcIn[19] 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n";
  // The text sets KcIn and the switch but not KcOut, so KcOut keeps 19 in the table and in the
  // block.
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
  // Two cameras' copies, on the heap: the common block alone has more than 7638 words, over 30 KB.
  auto* a = new kvllite_shared_param_copy_t{};
  auto* b = new kvllite_shared_param_copy_t{};
  // One call does the whole chain: read the file into the shared table, write the KC words to the
  // shared block, and bring the given copy up to date.
  kvllite_tmp_param_update(a, write_file("KC_enable[1] 1\nac_min[1] 512\n").c_str());
  EXPECT_EQ(kvllite_tmp_param.KC_enable, 1);
  EXPECT_EQ(kvllite_tmp_param.ac_min, 512);
  EXPECT_EQ(kvllite_common_param.w[7638], 1);
  EXPECT_EQ(std::memcmp(&a->tmp, &kvllite_tmp_param, sizeof a->tmp), 0);
  EXPECT_EQ(std::memcmp(&a->common, &kvllite_common_param, sizeof a->common), 0);
  // A copy that has been filled carries a generation other than 0, the value it was created with.
  EXPECT_NE(a->generation, 0u);

  // A refresh reads no file; it brings b to what the update through a has published.
  kvllite_shared_param_refresh(b);
  EXPECT_EQ(b->tmp.ac_min, 512);
  EXPECT_EQ(b->common.w[7638], 1);

  // This file names ac_min alone. The shared table is not set back to the defaults before a read,
  // so KC_enable from the first file stays.
  kvllite_tmp_param_update(b, write_file("ac_min[1] 100\n").c_str());
  EXPECT_EQ(b->tmp.ac_min, 100);
  EXPECT_EQ(b->tmp.KC_enable, 1);  // kept from the earlier read
  EXPECT_EQ(a->tmp.ac_min, 512);   // a's copy holds until it refreshes
  kvllite_shared_param_refresh(a);
  EXPECT_EQ(a->tmp.ac_min, 100);

  // Without a file the table stays; the KC words are written again.
  kvllite_tmp_param_update(a, (dir / "absent.txt").c_str());
  EXPECT_EQ(a->tmp.ac_min, 100);
  // The block still matches the table after a failed read, since the KC words are derived from the
  // table and not from the file.
  EXPECT_EQ(a->common.w[7638], 1);

  // Resets the shared state only. The copy in a changes at the refresh below, which therefore has
  // to notice the reset as a change.
  kvllite_shared_param_reset();
  EXPECT_EQ(std::memcmp(&kvllite_tmp_param, &kvllite_tmp_param_default, sizeof table), 0);
  kvllite_shared_param_refresh(a);
  EXPECT_EQ(a->tmp.ac_min, 1024);
  EXPECT_EQ(a->common.w[7638], 0);
  delete a;
  delete b;
}

TEST_F(OverrideFile, ReadsTheWorkingDirectoryFile) {
  // The working directory belongs to the whole process, so the old one is saved and put back
  // before the checks and before TearDown removes dir.
  const fs::path old = fs::current_path();
  write_file("zoom_in_adjust_switch[1] 1\n");
  fs::current_path(dir);
  // Takes no path: the file is found by its fixed name relative to the current directory.
  read_tmp_param(words(table));
  fs::current_path(old);
  // Word 236 is zoom_in_adjust_switch, whose default is 0, so the 1 can only come from the file.
  expect_table({{236, 1}}, "working directory");
  EXPECT_TRUE(kvltest::has_line("[read_tmp_param]"));
}

}  // namespace
