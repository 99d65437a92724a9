// Named codes and fixed-point units of the tone curves, the rounding rules
// the register images are built with, and the one float-to-integer
// conversion every module uses.
#pragma once

#include <cstdint>
#include <limits>

// 12-bit curve codes.
inline constexpr int32_t KVLLITE_CODE_MAX = 4095;   // largest 12-bit code
inline constexpr int32_t KVLLITE_CODE_SPAN = 4096;  // one past it: the end of the 0..4096 axes

// Fixed-point units.
inline constexpr int32_t KVLLITE_Q8_ONE = 256;
inline constexpr int32_t KVLLITE_Q8_HALF = 128;
inline constexpr int32_t KVLLITE_Q10_ONE = 1024;  // gains and weights: 1024 = 1.0
inline constexpr int32_t KVLLITE_Q10_HALF = 512;
inline constexpr int32_t KVLLITE_Q12_ONE = 4096;
inline constexpr int32_t KVLLITE_Q12_HALF = 2048;
inline constexpr int32_t KVLLITE_PERMILLE = 1000;  // cumulative histogram levels

// Global luminance histogram: 129 bins, bin k stands for code 32 k.
inline constexpr int32_t KVLLITE_HIST_BINS = 129;
inline constexpr int32_t KVLLITE_HIST_BIN_STEP = 32;
inline constexpr int32_t KVLLITE_HIST_LAST_BIN = KVLLITE_HIST_BINS - 1;

// Block grid of the statistics and of every block map.
inline constexpr int32_t KVLLITE_BLK_ROWS_MAX = 9;
inline constexpr int32_t KVLLITE_BLK_COLS_MAX = 12;

inline constexpr int32_t KVLLITE_I32_MAX = std::numeric_limits<int32_t>::max();
inline constexpr int32_t KVLLITE_I32_MIN = std::numeric_limits<int32_t>::min();

// The one float-to-integer conversion: truncation toward zero, as the
// register arithmetic expects, but defined for every input so that x86-64 and
// Arm64 give the same code: NaN gives 0, values beyond the 32-bit range (and
// the infinities) give the nearest end of the range. A float converts to
// double exactly, so this serves single-precision work too.
constexpr int32_t kvllite_sat_f2i(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0) return KVLLITE_I32_MAX;
  if (v <= -2147483649.0) return KVLLITE_I32_MIN;
  return static_cast<int32_t>(v);
}

// A 64-bit intermediate brought back to a 32-bit code or value: the nearest
// representable value instead of a wrapped one.
constexpr int32_t kvllite_sat_i32(int64_t v) {
  if (v > KVLLITE_I32_MAX) return KVLLITE_I32_MAX;
  if (v < KVLLITE_I32_MIN) return KVLLITE_I32_MIN;
  return static_cast<int32_t>(v);
}

// The two's-complement low 32 bits of a 64-bit intermediate, read signed:
// what the 32-bit firmware keeps of a register step's product, and what a
// 32-bit register field holds of a host size. Only where the registers wrap;
// elsewhere kvllite_sat_i32 keeps the nearest value.
constexpr int32_t kvllite_low32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Round half up for p >= 0, d > 0: (p + half of d) / d.
constexpr int64_t kvllite_div_half_up(int64_t p, int64_t d) { return (p + d / 2) / d; }

// Round half away from zero: the half of d is added with the sign of the
// quotient, the division truncates toward zero. d must not be 0.
constexpr int64_t kvllite_div_half_away(int64_t p, int64_t d) {
  return ((p < 0) == (d < 0)) ? (p + d / 2) / d : (p - d / 2) / d;
}

// Product for chains of fixed-point steps whose inputs a table size does not
// bound: held at +-2^62, far beyond any 32-bit result, so that a rounding
// term can still be added and the end result saturates instead of wrapping.
inline int64_t kvllite_mul_sat64(int64_t a, int64_t b) {
  constexpr int64_t kFar = int64_t{1} << 62;
  int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r) || r > kFar || r < -kFar) return ((a < 0) == (b < 0)) ? kFar : -kFar;
  return r;
}

// Integer geometry divides with truncation toward zero, and a zero divisor
// gives 0 instead of a trap: crop windows and face boxes come from the host
// and may be empty. The one quotient that does not fit (the most negative
// value by -1) saturates.
constexpr int32_t kvllite_div0(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (a == KVLLITE_I32_MIN && b == -1) return KVLLITE_I32_MAX;
  return a / b;
}

constexpr int64_t kvllite_div0_64(int64_t a, int64_t b) {
  if (b == 0) return 0;
  if (a == std::numeric_limits<int64_t>::min() && b == -1) return std::numeric_limits<int64_t>::max();
  return a / b;
}

// a / b to the nearest integer, halves away from zero (the sign of a * b):
// trunc((a +- trunc(b / 2)) / b), taken from quotient and remainder so that
// no operand of the 64-bit range overflows. A zero divisor gives 0.
constexpr int64_t kvllite_rnd_div0_64(int64_t a, int64_t b) {
  if (b == 0) return 0;
  if (a == std::numeric_limits<int64_t>::min() && b == -1) return std::numeric_limits<int64_t>::max();
  const int64_t q = a / b;
  const int64_t r = a % b;
  const uint64_t ar = r < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
  const uint64_t ab = b < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  if (ar >= ab - ar) return ((a < 0) == (b < 0)) ? q + 1 : q - 1;
  return q;
}

// The same rule brought back to 32 bits (the nearest end when it does not fit).
constexpr int32_t kvllite_rnd_div0(int64_t a, int64_t b) { return kvllite_sat_i32(kvllite_rnd_div0_64(a, b)); }

// Clamp into the range the two bounds span, whichever order they come in:
// tuning may give a lower bound above the upper one, and then the range is
// still [min, max] rather than a single end.
constexpr int32_t kvllite_clamp_between(int32_t v, int32_t a, int32_t b) {
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  return v < lo ? lo : (v > hi ? hi : v);
}
