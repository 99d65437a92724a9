#include "regout/kvl_image.h"

#include "core/flow_info.h"

const kvllite_kvl_chip_row_t& kvllite_kvl_chip_row(uint32_t chip_id) {
  for (const kvllite_kvl_chip_row_t& r : KVLLITE_KVL_CHIP_ROWS)
    if (r.chip_id == chip_id) return r;
  return KVLLITE_KVL_CHIP_ROWS[KVLLITE_KVL_CHIP_OSPREY];
}

void kvllite_kvl_pack_curves(uint32_t* img, size_t base, const int32_t* codes, size_t n) {
  // Whole words straight from three clamped codes each (this runs over every
  // block of both layers per frame); the last partial word keeps zeros in
  // its unused fields.
  uint32_t* w = img + base;
  const size_t whole = n / 3;
  const int32_t* c = codes;
  for (size_t k = 0; k < whole; ++k, c += 3) {
    const int32_t c0 = c[0];
    const int32_t c1 = c[1];
    const int32_t c2 = c[2];
    // Codes already in 0..4095 (the usual case) need no clamp: their OR has
    // no bit above the twelve low ones exactly then, a negative code sets
    // the sign bit.
    if (static_cast<uint32_t>(c0 | c1 | c2) <= static_cast<uint32_t>(KVLLITE_CODE_MAX)) {
      w[k] = (static_cast<uint32_t>(c0) >> 2) | ((static_cast<uint32_t>(c1) >> 2) << 10) |
             ((static_cast<uint32_t>(c2) >> 2) << 20);
    } else {
      w[k] = kvllite_kvl_curve_word(c0, c1, c2);
    }
  }
  w += whole;
  const size_t i = 3 * whole;
  if (i < n) *w = kvllite_kvl_curve_word(codes[i], i + 1 < n ? codes[i + 1] : 0, 0);
}

void kvllite_kvl_pack_kc(uint32_t* img, size_t base, const int32_t* kc129) {
  // Both 12-bit fields of a word in one read-modify-write; bits [31:28] and
  // [15:12] keep the host's values.
  constexpr uint32_t kKeep = ~(kvllite_reg_mask(16, 12) | kvllite_reg_mask(0, 12));
  uint32_t* w = img + base;
  for (size_t k = 0; k < 64; ++k) {
    w[k] = (w[k] & kKeep) | (static_cast<uint32_t>(kvllite_code12(kc129[2 * k])) << 16) |
           static_cast<uint32_t>(kvllite_code12(kc129[2 * k + 1]));
  }
  kvllite_reg_set(img, base + 64, 16, 12, static_cast<uint32_t>(kvllite_code12(kc129[128])));
}

int32_t kvllite_flow_scale_slot(const kvllite_flow_info_t* flow) {
  const int32_t s = flow != nullptr ? flow->scale_index : 0;
  return kvllite_clamp_between(s, 0, 9);
}
