#include "regout/bce_resample.h"

#include <cstring>

#include "platform/fixed_point.h"
#include "platform/lanes.h"
#include "regout/kvl_image.h"

namespace {

constexpr int32_t kQ8Shift = 8;
static_assert(KVLLITE_Q8_ONE == 1 << kQ8Shift);

struct walk_t {
  int32_t j;  // knots planned
  int32_t i;  // the walk's segment
  bool ok;    // no knot needed the general rule
};

// t == 0 adds (0 + 128) >> 8 == 0: the knot value itself, and ys[k + 1]
// may not exist.
void put(kvllite_bce_resample_plan_t* plan, int32_t j, int32_t k, int64_t t) {
  if (t == 0) {
    plan->copy_j[plan->n_copy] = static_cast<uint8_t>(j);
    plan->copy_k[plan->n_copy++] = static_cast<uint8_t>(k);
  } else {
    plan->lerp_j[plan->n_lerp] = static_cast<uint8_t>(j);
    plan->lerp_k[plan->n_lerp] = static_cast<uint8_t>(k);
    plan->lerp_t[plan->n_lerp++] = static_cast<int32_t>(t);
  }
}

// The walk on an axis of 256-code steps from xs[0] (the last one may be
// shorter) with ascending knots: the segment is the distance from xs[0] in
// steps of 256. Knots below xs[0] extend the first segment backwards, which
// is the general rule.
walk_t uniform_walk(const int32_t* xs, int32_t n, const int32_t* qx, int32_t m, kvllite_bce_resample_plan_t* plan) {
  for (int32_t k = 1; k + 1 < n; ++k)
    if (static_cast<int64_t>(xs[k]) - xs[k - 1] != KVLLITE_Q8_ONE) return {0, 1, true};
  const int64_t last = static_cast<int64_t>(xs[n - 1]) - xs[n - 2];
  if (last <= 0 || last > KVLLITE_Q8_ONE) return {0, 1, true};
  const int32_t x_first = xs[0];
  const int32_t x_last = xs[n - 1];
  if (m > 0 && qx[0] < x_first) return {0, 1, false};
  int32_t i = 1;
  int32_t prev = INT32_MIN;
  for (int32_t j = 0; j < m; ++j) {
    const int32_t q = qx[j];
    if (q < prev) return {j, i, true};
    if (q >= x_last) return {j, n, true};
    prev = q;
    const int64_t from_first = static_cast<int64_t>(q) - x_first;
    const int32_t k = static_cast<int32_t>(from_first >> kQ8Shift);
    i = k + 1;
    put(plan, j, k, from_first & (KVLLITE_Q8_ONE - 1));
  }
  return {m, i, true};
}

}  // namespace

void kvllite_bce_resample_plan_q8(const int32_t* xs, int32_t n, const int32_t* qx, int32_t m,
                                  kvllite_bce_resample_plan_t* plan) {
  plan->m = m;
  plan->usable = false;
  plan->halves = false;
  if (n < 1 || n > KVLLITE_BCE_KNOTS_MAX || m < 1 || m > KVLLITE_BCE_KNOTS_MAX) return;
  plan->n_copy = 0;
  plan->n_lerp = 0;
  const walk_t run = n >= 2 ? uniform_walk(xs, n, qx, m, plan) : walk_t{0, 1, true};
  if (!run.ok) return;
  int32_t j = run.j;
  for (int32_t i = run.i; i < n && j < m;) {
    const int32_t q = qx[j];
    const int32_t x1 = xs[i];
    if (q >= x1) {
      ++i;
      continue;
    }
    const int32_t x0 = xs[i - 1];
    const int64_t t = static_cast<int64_t>(q) - x0;
    if (x1 == x0) {
      put(plan, j, i, 0);
    } else if (t >= 0 && t <= KVLLITE_Q8_ONE && t < static_cast<int64_t>(x1) - x0) {
      put(plan, j, i - 1, t);
    } else {
      return;
    }
    ++j;
  }
  for (; j < m; ++j) put(plan, j, n - 1, 0);
  plan->usable = true;
  // The register axis (17 values 256 codes apart) at the 33 hardware knots
  // (128 apart): every even knot on an axis value, every odd one half way.
  bool halves = n == 17 && m == 33 && plan->n_copy == 17 && plan->n_lerp == 16;
  for (int32_t i = 0; halves && i < 17; ++i) halves = plan->copy_j[i] == 2 * i && plan->copy_k[i] == i;
  for (int32_t i = 0; halves && i < 16; ++i)
    halves = plan->lerp_j[i] == 2 * i + 1 && plan->lerp_k[i] == i && plan->lerp_t[i] == KVLLITE_Q8_HALF;
  plan->halves = halves;
}

namespace {

using lanes_t = kvl_v4i;
using ulanes_t = kvl_v4u;
typedef float float4_t __attribute__((vector_size(16)));

// Codes clamped to 0..4095 and cut to their 10-bit field.
lanes_t to_field(lanes_t x) {
  const lanes_t lo = {0, 0, 0, 0};
  const lanes_t hi = {KVLLITE_CODE_MAX, KVLLITE_CODE_MAX, KVLLITE_CODE_MAX, KVLLITE_CODE_MAX};
  x = x < lo ? lo : x;
  x = x > hi ? hi : x;
  return x >> 2;
}

// The register case four segments at a time. A midpoint moves ya toward yb
// by (|yb - ya| 128 + 128) >> 8 = (|yb - ya| >> 1) + (|yb - ya| & 1); the
// rise, its half and the step are formed modulo 2^32, exact because the
// result lies between ya and yb.
void halves_to_reg(const int32_t* ys, uint32_t* dst) {
  for (int i = 0; i < 16; i += 4) {
    lanes_t a, b;
    std::memcpy(&a, ys + i, sizeof a);
    std::memcpy(&b, ys + i + 1, sizeof b);
    const lanes_t down = b < a;
    const ulanes_t ua = reinterpret_cast<ulanes_t>(a), ub = reinterpret_cast<ulanes_t>(b);
    const ulanes_t ud = reinterpret_cast<ulanes_t>(down);
    const ulanes_t mag = ((ua - ub) & ud) | ((ub - ua) & ~ud);
    const ulanes_t qt = (mag >> 1) + (mag & 1u);
    const ulanes_t mid = ((ua - qt) & ud) | ((ua + qt) & ~ud);
    const float4_t even = reinterpret_cast<float4_t>(to_field(a));
    const float4_t odd = reinterpret_cast<float4_t>(to_field(reinterpret_cast<lanes_t>(mid)));
    const float4_t lo = __builtin_shufflevector(even, odd, 0, 4, 1, 5);
    const float4_t hi = __builtin_shufflevector(even, odd, 2, 6, 3, 7);
    std::memcpy(dst + 2 * i, &lo, sizeof lo);
    std::memcpy(dst + 2 * i + 4, &hi, sizeof hi);
  }
  dst[32] = static_cast<uint32_t>(kvllite_code12(ys[16])) >> 2;
}

}  // namespace

void kvllite_bce_rising_halves_to_reg(const int32_t* ys, uint32_t* dst) {
  const lanes_t one = {1, 1, 1, 1};
  for (int i = 0; i < 16; i += 4) {
    const lanes_t a = kvl_load4(ys + i);
    const lanes_t b = kvl_load4(ys + i + 1);
    const lanes_t even = a >> 2;
    const lanes_t odd = (a + b + one) >> 3;
    const lanes_t lo = __builtin_shufflevector(even, odd, 0, 4, 1, 5);
    const lanes_t hi = __builtin_shufflevector(even, odd, 2, 6, 3, 7);
    std::memcpy(dst + 2 * i, &lo, sizeof lo);
    std::memcpy(dst + 2 * i + 4, &hi, sizeof hi);
  }
  dst[32] = static_cast<uint32_t>(ys[16]) >> 2;
}

void kvllite_bce_resample_to_reg(const kvllite_bce_resample_plan_t& plan, const int32_t* ys, uint32_t* dst) {
  if (plan.halves) {
    halves_to_reg(ys, dst);
    return;
  }
  // The values land in whole vectors (the lanes from m on stay 0), so the
  // clamp and the shift to 10 bits run four lanes at a time.
  constexpr int kVecs = (KVLLITE_BCE_KNOTS_MAX + 3) / 4;
  int32_t v[4 * kVecs] = {};
  for (int32_t i = 0; i < plan.n_copy; ++i) v[plan.copy_j[i]] = ys[plan.copy_k[i]];
  for (int32_t i = 0; i < plan.n_lerp; ++i) {
    const int32_t k = plan.lerp_k[i];
    const int32_t ya = ys[k];
    const int32_t yb = ys[k + 1];
    const uint64_t mag = ya > yb ? static_cast<uint64_t>(int64_t{ya} - yb) : static_cast<uint64_t>(int64_t{yb} - ya);
    const int64_t qt = static_cast<int64_t>((mag * static_cast<uint64_t>(plan.lerp_t[i]) + KVLLITE_Q8_HALF) >> kQ8Shift);
    v[plan.lerp_j[i]] = static_cast<int32_t>(yb < ya ? int64_t{ya} - qt : int64_t{ya} + qt);
  }
  for (int i = 0; i < kVecs; ++i) {
    lanes_t x;
    std::memcpy(&x, v + 4 * i, sizeof x);
    x = to_field(x);
    std::memcpy(v + 4 * i, &x, sizeof x);
  }
  std::memcpy(dst, v, sizeof(uint32_t) * static_cast<size_t>(plan.m));
}
