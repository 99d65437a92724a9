// Geometry core shared by the KVLS fills of both families: the GTMS
// down-scale sizes and the BCES size and block geometry, parameterised by the
// few rules in which the two families differ.
#pragma once

#include <cstdint>

// How a size is held inside its bounds.
enum kvllite_kvls_clamp_e : uint8_t {
  KVLLITE_KVLS_CLAMP_REG = 0,     // register image: above the bound -> bound, else at least the floor
  KVLLITE_KVLS_CLAMP_SORTED = 1,  // older record: clamped into [min(floor, bound), max(floor, bound)]
};

struct kvllite_kvls_rules_t {
  kvllite_kvls_clamp_e clamp;
  bool cut11;  // the GTMS sizes live in 11-bit fields (the heights use the cut width)
};

inline constexpr kvllite_kvls_rules_t KVLLITE_KVLS_RULES_IF4 = {KVLLITE_KVLS_CLAMP_REG, true};
inline constexpr kvllite_kvls_rules_t KVLLITE_KVLS_RULES_IF3 = {KVLLITE_KVLS_CLAMP_SORTED, false};

// GTMS down-scale sizes. Inputs after the rgbbin step; the caller has ruled
// out a zero crop width and a tg_width within -9..9 (no division by zero).
struct kvllite_kvls_gtms_t {
  int32_t t;          // tg_width / 10
  float aspect;       // crop height / crop width
  float wd_ratio;     // width / T when width > T, else 1
  int32_t ideal;      // ideal output width, even
  int32_t out_wd, out_ht, slm_wd, slm_ht;  // before the floors
};
void kvllite_kvls_gtms_core(int32_t w, int32_t h, int32_t cw, int32_t ch, int32_t tgw, kvllite_kvls_rules_t rules,
                            kvllite_kvls_gtms_t* out);

// BCES output size of one dimension d: the 392/512 down-scale, even, held
// between 10 and the even input size, at most limit.
int32_t kvllite_kvls_bces_size(int32_t d, int32_t limit, kvllite_kvls_clamp_e clamp);

// BCES block geometry of a width x height output on x_num x y_num blocks.
// Products are formed in 64 bits and kept as their low 32 bits.
struct kvllite_kvls_bces_t {
  int32_t blk_w, blk_h;
  int32_t w2;
  int32_t log2_wh, log2_wh2;
  int32_t wr, wl, hb, ht;
  int32_t area_n, area_r, area_b, area_c;
  int32_t area_l, area_t, area_tl, area_tr, area_bl;
};
void kvllite_kvls_bces_geometry(int32_t width, int32_t height, int32_t x_num, int32_t y_num, kvllite_kvls_bces_t* g);
