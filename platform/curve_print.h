// Curve printers: text dumps of curves and block curves to the curve-dump
// sink. Nothing in the library opens that sink, so in the product every
// printer returns at once; a debugging build or a test may set it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

// The curve-dump sink, empty at load time.
extern std::atomic<std::FILE*> kvllite_g_curve_file;

// Header "(name)\n" ("(name 2)\n" for the background-layer copy when second
// is not 0), the n values as "%d\t", then a blank line.
void curve_print_1d(const char* name, const int32_t* values, int32_t n, int32_t second);

// Header, then per row i and column j a line "i j:\t" with the n values of
// that block (block stride n, row stride cols * n); a closing newline.
void curve_print_3d(const char* name, const int32_t* values, int32_t n, int32_t rows, int32_t cols, int32_t second);

// Header, then one line per row with its cols * n values; a closing newline.
void curve_print_2d(const char* name, const int32_t* values, int32_t n, int32_t rows, int32_t cols, int32_t second);
