#include "regout/kvl_image.h"

#include <cstring>

#include "core/flow_info.h"

const kvllite_kvl_chip_row_t& kvllite_kvl_chip_row(uint32_t chip_id) {
  for (const kvllite_kvl_chip_row_t& r : KVLLITE_KVL_CHIP_ROWS)
    if (r.chip_id == chip_id) return r;
  return KVLLITE_KVL_CHIP_ROWS[KVLLITE_KVL_CHIP_OSPREY];
}

namespace {

typedef kvllite_lanes_t lanes_t;

// Words [k0, k1) from three codes each, every code clamped.
void pack_clamped(uint32_t* w, const int32_t* codes, size_t k0, size_t k1) {
  for (size_t k = k0; k < k1; ++k) w[k] = kvllite_kvl_curve_word(codes[3 * k], codes[3 * k + 1], codes[3 * k + 2]);
}

}  // namespace

void kvllite_kvl_pack_curves(uint32_t* img, size_t base, const int32_t* codes, size_t n) {
  // This runs over every block of both layers per frame. Twelve codes make
  // four whole words: the codes are dealt into the three fields of four
  // lanes and packed together. Codes already in 0..4095 (the usual case)
  // need no clamp, exactly when their OR has no bit above the twelve low
  // ones (a negative code sets the sign bit); otherwise the words are packed
  // again one by one with the clamp.
  uint32_t* w = img + base;
  const size_t whole = n / 3;
  const size_t groups = whole / 4;
  lanes_t any = {0, 0, 0, 0};
  auto group = [&](size_t k) {  // words k..k + 3
    lanes_t f0, f1, f2;
    kvllite_deal3(codes + 3 * k, f0, f1, f2);
    any |= f0 | f1 | f2;
    f0 >>= 2;
    f1 >>= 2;
    f2 >>= 2;
    const lanes_t word = f0 | (f1 << 10) | (f2 << 20);
    std::memcpy(w + k, &word, sizeof word);
  };
  for (size_t g = 0; g < groups; ++g) group(4 * g);
  // The last whole words as one more group ending at the last one: the
  // words it shares with the one before get the same values again.
  size_t done = 4 * groups;
  if (groups > 0 && done < whole) {
    group(whole - 4);
    done = whole;
  }
  const int32_t all = any[0] | any[1] | any[2] | any[3];
  if (static_cast<uint32_t>(all) > static_cast<uint32_t>(KVLLITE_CODE_MAX)) pack_clamped(w, codes, 0, done);
  pack_clamped(w, codes, done, whole);
  const size_t i = 3 * whole;
  if (i < n) w[whole] = kvllite_kvl_curve_word(codes[i], i + 1 < n ? codes[i + 1] : 0, 0);
}

void kvllite_kvl_pack_kc(uint32_t* img, size_t base, const int32_t* kc129) {
  // Both 12-bit fields of a word in one read-modify-write; bits [31:28] and
  // [15:12] keep the host's values.
  constexpr uint32_t kKeep = ~(kvllite_reg_mask(16, 12) | kvllite_reg_mask(0, 12));
  uint32_t* w = img + base;
  // Four words a step: the even points and the odd ones dealt into lanes.
  typedef float float4_t __attribute__((vector_size(16)));
  const lanes_t lo = {0, 0, 0, 0};
  const lanes_t hi = {KVLLITE_CODE_MAX, KVLLITE_CODE_MAX, KVLLITE_CODE_MAX, KVLLITE_CODE_MAX};
  const lanes_t keep = {static_cast<int32_t>(kKeep), static_cast<int32_t>(kKeep), static_cast<int32_t>(kKeep),
                        static_cast<int32_t>(kKeep)};
  for (size_t k = 0; k < 64; k += 4) {
    float4_t a, b;
    std::memcpy(&a, kc129 + 2 * k, sizeof a);
    std::memcpy(&b, kc129 + 2 * k + 4, sizeof b);
    lanes_t even = reinterpret_cast<lanes_t>(__builtin_shufflevector(a, b, 0, 2, 4, 6));
    lanes_t odd = reinterpret_cast<lanes_t>(__builtin_shufflevector(a, b, 1, 3, 5, 7));
    even = even < lo ? lo : (even > hi ? hi : even);
    odd = odd < lo ? lo : (odd > hi ? hi : odd);
    lanes_t old;
    std::memcpy(&old, w + k, sizeof old);
    const lanes_t word = (old & keep) | (even << 16) | odd;
    std::memcpy(w + k, &word, sizeof word);
  }
  kvllite_reg_set(img, base + 64, 16, 12, static_cast<uint32_t>(kvllite_code12(kc129[128])));
}

int32_t kvllite_flow_scale_slot(const kvllite_flow_info_t* flow) {
  const int32_t s = flow != nullptr ? flow->scale_index : 0;
  return kvllite_clamp_between(s, 0, 9);
}
