#include "platform/curve_print.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Points the curve-dump sink at a temporary file for one test and reads back
// what the printers wrote; the sink is empty again afterwards.
class CurvePrint : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
    kvllite_g_curve_file.store(file_);
  }
  void TearDown() override {
    kvllite_g_curve_file.store(nullptr);
    if (file_ != nullptr) std::fclose(file_);
  }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string s;
    for (int ch = std::fgetc(file_); ch != EOF; ch = std::fgetc(file_)) s.push_back(static_cast<char>(ch));
    std::rewind(file_);
    return s;
  }
  void restart() {
    std::fclose(file_);
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
    kvllite_g_curve_file.store(file_);
  }
  std::FILE* file_ = nullptr;
};

const std::vector<int32_t> kCells = {0, 1, 2, 3, 4, 5, 6, 7};

TEST_F(CurvePrint, OneDimensional) {
  const int32_t v[3] = {1, -2, 3};
  curve_print_1d("kc", v, 3, 0);
  EXPECT_EQ(text(), "(kc)\n1\t-2\t3\t\n\n");
  restart();
  curve_print_1d("kc", v, 3, 1);  // background-layer copy
  EXPECT_EQ(text(), "(kc 2)\n1\t-2\t3\t\n\n");
  restart();
  curve_print_1d("kc", nullptr, 0, 0);
  EXPECT_EQ(text(), "(kc)\n\n\n");
}

TEST_F(CurvePrint, BlockCurvesPerCell) {
  curve_print_3d("blk", kCells.data(), 2, 2, 2, 0);
  EXPECT_EQ(text(), "(blk)\n0 0:\t0\t1\t\n0 1:\t2\t3\t\n1 0:\t4\t5\t\n1 1:\t6\t7\t\n\n");
  restart();
  curve_print_3d("blk", nullptr, 2, 0, 2, 1);
  EXPECT_EQ(text(), "(blk 2)\n\n");
}

TEST_F(CurvePrint, RowsOfCells) {
  curve_print_2d("map", kCells.data(), 2, 2, 2, 0);
  EXPECT_EQ(text(), "(map)\n0\t1\t2\t3\t\n4\t5\t6\t7\t\n\n");
  restart();
  curve_print_2d("map", nullptr, 2, 2, 0, 0);  // no columns: empty rows
  EXPECT_EQ(text(), "(map)\n\n\n\n");
  restart();
  curve_print_2d("map", nullptr, 2, 0, 3, 1);
  EXPECT_EQ(text(), "(map 2)\n\n");
}

TEST(CurvePrintNoSink, WritesAndReadsNothing) {
  // The product never opens the sink: the printers return before touching
  // their values.
  ASSERT_EQ(kvllite_g_curve_file.load(), nullptr);
  curve_print_1d("kc", nullptr, 129, 0);
  curve_print_2d("map", nullptr, 33, 9, 12, 0);
  curve_print_3d("blk", nullptr, 33, 9, 12, 1);
}

}  // namespace
