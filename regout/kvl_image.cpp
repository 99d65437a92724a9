#include "regout/kvl_image.h"

#include "pipeline/flow_info.h"

const kvllite_kvl_chip_row_t& kvllite_kvl_chip_row(uint32_t chip_id) {
  for (const kvllite_kvl_chip_row_t& r : KVLLITE_KVL_CHIP_ROWS)
    if (r.chip_id == chip_id) return r;
  return KVLLITE_KVL_CHIP_ROWS[KVLLITE_KVL_CHIP_OSPREY];
}

void kvllite_kvl_pack_curves(uint32_t* img, size_t base, const int32_t* codes, size_t n) {
  size_t w = base;
  for (size_t i = 0; i < n; i += 3, ++w) {
    uint32_t v[3] = {0, 0, 0};
    for (size_t k = 0; k < 3 && i + k < n; ++k) v[k] = static_cast<uint32_t>(kvllite_code12(codes[i + k]) >> 2);
    img[w] = kvllite_reg_compose({{0, 10, v[0]}, {10, 10, v[1]}, {20, 10, v[2]}});
  }
}

void kvllite_kvl_pack_kc(uint32_t* img, size_t base, const int32_t* kc129) {
  for (size_t k = 0; k < 64; ++k) {
    kvllite_reg_set(img, base + k, 16, 12, static_cast<uint32_t>(kvllite_code12(kc129[2 * k])));
    kvllite_reg_set(img, base + k, 0, 12, static_cast<uint32_t>(kvllite_code12(kc129[2 * k + 1])));
  }
  kvllite_reg_set(img, base + 64, 16, 12, static_cast<uint32_t>(kvllite_code12(kc129[128])));
}

int32_t kvllite_flow_scale_slot(const kvllite_flow_info_t* flow) {
  const int32_t s = flow != nullptr ? flow->scale_index : 0;
  return s < 0 ? 0 : (s > 9 ? 9 : s);
}
