/*
 * Writes curves as tab-separated decimal text to one shared stdio stream. Each printer loads the
 * stream pointer once, returns if it is null, and otherwise sends a header and then the values
 * through the same helpers. The stream is neither flushed nor closed here, so it must stay open
 * while a printer runs.
 */
#include "platform/curve_print.h"

#include <cstddef>

std::atomic<std::FILE*> kvllite_g_curve_file{nullptr};

namespace {

std::FILE* curve_sink() { return kvllite_g_curve_file.load(std::memory_order_acquire); }

void print_header(std::FILE* f, const char* name, int32_t second) {
  const char* label = name != nullptr ? name : "";
  if (second != 0) {
    std::fprintf(f, "(%s 2)\n", label);
  } else {
    std::fprintf(f, "(%s)\n", label);
  }
}

void print_values(std::FILE* f, const int32_t* values, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) std::fprintf(f, "%d\t", values[k]);
}

// A negative n counts as zero; cast directly, -1 would become a huge loop bound.
inline std::size_t count_of(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0u; }

}  // namespace

void curve_print_1d(const char* name, const int32_t* values, int32_t n, int32_t second) {
  std::FILE* f = curve_sink();
  if (f == nullptr) return;
  print_header(f, name, second);
  print_values(f, values, count_of(n));
  std::fputs("\n\n", f);
}

void curve_print_3d(const char* name, const int32_t* values, int32_t n, int32_t rows, int32_t cols, int32_t second) {
  std::FILE* f = curve_sink();
  if (f == nullptr) return;
  print_header(f, name, second);
  if (rows >= 1 && cols >= 1) {
    const std::size_t per = count_of(n);
    for (int32_t i = 0; i < rows; ++i) {
      for (int32_t j = 0; j < cols; ++j) {
        std::fprintf(f, "%d %d:\t", i, j);
        // Widened before multiplying, so the index cannot overflow int32_t: with cols 12, row 2
        // and column 3 give cell 27, and with n 5 its values start at 135.
        const std::size_t cell = static_cast<std::size_t>(i) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(j);
        print_values(f, values + cell * per, per);
        std::fputc('\n', f);
      }
    }
  }
  std::fputc('\n', f);
}

void curve_print_2d(const char* name, const int32_t* values, int32_t n, int32_t rows, int32_t cols, int32_t second) {
  std::FILE* f = curve_sink();
  if (f == nullptr) return;
  print_header(f, name, second);
  // When cols or n is not positive the rows are empty, but each still gets its newline.
  const std::size_t row_len = count_of(cols) * count_of(n);
  for (int32_t i = 0; i < rows; ++i) {
    print_values(f, values + static_cast<std::size_t>(i) * row_len, row_len);
    std::fputc('\n', f);
  }
  std::fputc('\n', f);
}
