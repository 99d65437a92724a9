#include "platform/gamma.h"

#include <atomic>
#include <cmath>

#include "platform/fixed_point.h"

namespace {

double nonneg(double v) { return v > 0.0 ? v : 0.0; }
float nonneg_f(float v) { return v > 0.0f ? v : 0.0f; }

// A curve end of 0 or less has no scale; the 12-bit full scale stands in.
double curve_scale(int32_t max_x) { return max_x > 0 ? static_cast<double>(max_x) : KVLLITE_GAMMA_SCALE; }

int32_t gamma_direct(double v, double divisor, double out_scale) {
  return kvllite_sat_f2i(std::pow(nonneg(v / divisor), KVLLITE_GAMMA_EXP) * out_scale);
}

int32_t linear_direct(double g, double divisor, double out_scale) {
  return kvllite_sat_f2i(std::pow(nonneg(g / divisor), KVLLITE_LINEAR_EXP) * out_scale);
}

// Most conversions take a whole code of 0..4095 on one of the two full
// scales with the 4095 output scale, and the same few codes come back every
// frame: their results are kept the first time they are formed, by the same
// pow call, so a kept value is the one the call would give. An entry holds
// the result plus one (these results lie in 0..4095), 0 while not yet
// formed; two threads forming one entry store the same value.
constexpr int32_t kCodes = KVLLITE_CODE_MAX + 1;

struct code_memo_t {
  std::atomic<int32_t> v[kCodes];
};

constinit code_memo_t g_gamma_4095{};
constinit code_memo_t g_gamma_4096{};
constinit code_memo_t g_linear_4095{};
constinit code_memo_t g_linear_4096{};

// The memo for a divisor and output scale, nullptr when none keeps them.
code_memo_t* memo_for(code_memo_t& on_4095, code_memo_t& on_4096, double divisor, double out_scale) {
  if (out_scale != KVLLITE_GAMMA_SCALE) return nullptr;
  if (divisor == KVLLITE_GAMMA_SCALE) return &on_4095;
  if (divisor == KVLLITE_GAMMA_SCALE_4096) return &on_4096;
  return nullptr;
}

// The code v stands for, or -1 when v is not a whole code of 0..4095 (a NaN
// fails both compares).
int32_t whole_code(double v) {
  if (!(v >= 0.0 && v <= static_cast<double>(KVLLITE_CODE_MAX))) return -1;
  const auto c = static_cast<int32_t>(v);
  return static_cast<double>(c) == v ? c : -1;
}

template <int32_t (*Direct)(double, double, double)>
int32_t memoized(code_memo_t* memo, double v, double divisor, double out_scale) {
  const int32_t c = memo != nullptr ? whole_code(v) : -1;
  if (c < 0) return Direct(v, divisor, out_scale);
  std::atomic<int32_t>& e = memo->v[c];
  const int32_t kept = e.load(std::memory_order_relaxed);
  if (kept != 0) return kept - 1;
  // v is the whole code c: the division sees the same operand.
  const int32_t r = Direct(static_cast<double>(c), divisor, out_scale);
  // Out of 0..4095 (not for these scales) is never kept.
  if (r >= 0 && r <= KVLLITE_CODE_MAX) e.store(r + 1, std::memory_order_relaxed);
  return r;
}

}  // namespace

int32_t kvllite_gamma_of(double v, double divisor, double out_scale) {
  return memoized<gamma_direct>(memo_for(g_gamma_4095, g_gamma_4096, divisor, out_scale), v, divisor, out_scale);
}

int32_t kvllite_linear_of(double g, double divisor, double out_scale) {
  return memoized<linear_direct>(memo_for(g_linear_4095, g_linear_4096, divisor, out_scale), g, divisor, out_scale);
}

int32_t kvllite_gamma_of_f(float v, float divisor, float out_scale) {
  const float p = std::pow(nonneg_f(v / divisor), KVLLITE_GAMMA_EXP_F);
  return kvllite_sat_f2i(static_cast<double>(p * out_scale));
}

int32_t kvllite_linear_of_f(float g, float divisor, float out_scale) {
  const float p = std::pow(nonneg_f(g / divisor), KVLLITE_LINEAR_EXP_F);
  return kvllite_sat_f2i(static_cast<double>(p * out_scale));
}

int32_t kvllite_gamma_gx(int32_t v, int32_t max_x) { return kvllite_gamma_of(v, curve_scale(max_x)); }

int32_t kvllite_gamma_gy(int32_t v) { return kvllite_gamma_of(v, KVLLITE_GAMMA_SCALE); }

int32_t kvllite_gamma_g4096(int32_t v) { return kvllite_gamma_of(v, KVLLITE_GAMMA_SCALE_4096); }

int32_t kvllite_linear_gx(int32_t g, int32_t max_x) {
  return kvllite_linear_of(g, KVLLITE_GAMMA_SCALE, curve_scale(max_x));
}
