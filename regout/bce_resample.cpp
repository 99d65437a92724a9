#include "regout/bce_resample.h"

#include <cstring>

#include "platform/fixed_point.h"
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
}

void kvllite_bce_resample_to_reg(const kvllite_bce_resample_plan_t& plan, const int32_t* ys, uint32_t* dst) {
  // The values land in whole vectors (the lanes from m on stay 0), so the
  // clamp and the shift to 10 bits run four lanes at a time.
  typedef int32_t lanes_t __attribute__((vector_size(16)));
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
  const lanes_t lo = {0, 0, 0, 0};
  const lanes_t hi = {KVLLITE_CODE_MAX, KVLLITE_CODE_MAX, KVLLITE_CODE_MAX, KVLLITE_CODE_MAX};
  for (int i = 0; i < kVecs; ++i) {
    lanes_t x;
    std::memcpy(&x, v + 4 * i, sizeof x);
    x = x < lo ? lo : x;
    x = x > hi ? hi : x;
    x = x >> 2;  // non-negative now: the shift of the unsigned code
    std::memcpy(v + 4 * i, &x, sizeof x);
  }
  std::memcpy(dst, v, sizeof(uint32_t) * static_cast<size_t>(plan.m));
}
