/*
 * Works out the sizes and block figures that the KVLS fills write out, keeping no state between
 * calls. kvllite_kvls_gtms_core turns a crop into two down-scaled sizes, with the rules record
 * choosing how they are bounded and masked. On the other path, width and height go through
 * kvllite_kvls_bces_size one at a time, and both results then go to kvllite_kvls_bces_geometry
 * with the block counts.
 */
#include "regout/kvls_geometry.h"

#include "platform/fixed_point.h"

namespace {

constexpr int32_t kGtmsWdMax = 1672;
constexpr int32_t kGtmsHtMax = 2047;
constexpr int32_t kSlmWdMax = 680;
constexpr int32_t kSlmHtMax = 510;
constexpr int32_t kGtmsFloor = 4;
constexpr int32_t kSlmFloor = 2;
constexpr int32_t kField11 = 0x7FF;
constexpr int32_t kBcesMin = 10;
constexpr int32_t kBlkWMin = 10;
constexpr int32_t kBlkWMax = 1024;

// R(x): the single-precision value widened to double, + 0.5, truncated.
int32_t round_r(float x) { return kvllite_sat_f2i(static_cast<double>(x) + 0.5); }

int32_t min3(int32_t a, int32_t b, int32_t c) {
  const int32_t m = a < b ? a : b;
  return m < c ? m : c;
}

// The modes part when the bound lies below the floor. For floor 4 and bound 2, REG turns 3 into 2
// but 1 into 4; SORTED keeps 3 and turns 1 into 2.
int32_t hold(int32_t v, int32_t floor, int32_t bound, kvllite_kvls_clamp_e clamp) {
  if (clamp == KVLLITE_KVLS_CLAMP_REG) return v > bound ? bound : (v > floor ? v : floor);
  const int32_t lo = floor < bound ? floor : bound;
  const int32_t hi = floor < bound ? bound : floor;
  return v <= lo ? lo : (v >= hi ? hi : v);
}

// C++ division truncates toward zero, which is already the ceiling of a negative quotient, so only
// like signs step up: 7/2 gives 4, -7/2 gives -3. A zero block count gives 0.
int32_t ceil_div(int64_t a, int64_t b) {
  if (b == 0) return 0;
  int64_t q = a / b;
  if (a % b != 0 && ((a > 0) == (b > 0))) ++q;
  return kvllite_low32(q);
}

// Low 32 bits of a product of two sizes that may come from any host word
// (unsigned, so the wrap is defined; the low bits do not depend on it).
int32_t mul_low32(int64_t a, int64_t b) {
  return kvllite_low32(static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)));
}

int32_t floor_log2(int64_t v, int kmax) {
  for (int k = kmax; k >= 0; --k)
    if (v >= (int64_t{1} << k) && v < (int64_t{1} << (k + 1))) return k;
  return 0;
}

}  // namespace

void kvllite_kvls_gtms_core(int32_t w, int32_t h, int32_t cw, int32_t ch, int32_t tgw, kvllite_kvls_rules_t rules,
                            kvllite_kvls_gtms_t* out) {
  // A 4000 x 3000 frame, fully cropped, with tgw 10000: t is 1000, wd_ratio 4 and the ideal width
  // 1000. The first size is 1000 x 750; the slm width stops at 680, and its height follows that
  // held width to 510.
  const int32_t t = tgw / 10;
  const float aspect = static_cast<float>(ch) / static_cast<float>(cw);
  const float wd_ratio = (w > t) ? static_cast<float>(w) / static_cast<float>(t) : 1.0f;
  int64_t ideal = round_r(static_cast<float>(cw) / wd_ratio);
  ideal += ideal % 2;
  const int32_t ideal32 = kvllite_sat_i32(ideal);
  const int32_t ecw = cw & ~1;
  const int32_t ew = w & ~1;
  const auto cut = [&](int32_t v) { return rules.cut11 ? (v & kField11) : v; };
  const int32_t out_wd = cut(hold(ideal32, kGtmsFloor, min3(ecw, kGtmsWdMax, ew), rules.clamp));
  const int32_t out_ht =
      cut(hold(round_r(aspect * static_cast<float>(out_wd)), kGtmsFloor, min3(ch, kGtmsHtMax, h), rules.clamp));
  const int32_t slm_wd = cut(hold(ideal32, kSlmFloor, min3(ecw, kSlmWdMax, ew), rules.clamp));
  const int32_t slm_ht =
      cut(hold(round_r(aspect * static_cast<float>(slm_wd)), kSlmFloor, min3(ch, kSlmHtMax, h), rules.clamp));
  *out = {t, aspect, wd_ratio, ideal32, out_wd, out_ht, slm_wd, slm_ht};
}

int32_t kvllite_kvls_bces_size(int32_t d, int32_t limit, kvllite_kvls_clamp_e clamp) {
  // For d = 4000 the scale gives 3062.5, rounded up to 3063 and then to the even 3064.
  int64_t t = (int64_t{d} * 392 + 511) / 512;
  t += t % 2;
  const int32_t t32 = kvllite_sat_i32(t);
  const int32_t e = d & ~1;
  int32_t s;
  if (clamp == KVLLITE_KVLS_CLAMP_REG) {
    s = t32 > e ? e : (t32 < 11 ? kBcesMin : t32);
  } else {
    s = hold(t32, kBcesMin, e, KVLLITE_KVLS_CLAMP_SORTED);
  }
  return s > limit ? limit : s;
}

void kvllite_kvls_bces_geometry(int32_t width, int32_t height, int32_t x_num, int32_t y_num, kvllite_kvls_bces_t* g) {
  int32_t bw = ceil_div(width, x_num);
  bw = bw < kBlkWMin ? kBlkWMin : (bw > kBlkWMax ? kBlkWMax : bw);
  const int32_t bh = ceil_div(height, y_num);
  const int64_t w2 = int64_t{bw} * bw;
  // What the blocks overshoot is taken from the last one. Width 122 on 12 blocks gives bw 11 and
  // an overshoot of 10, so r is 1; wr is raised to 10 and wl gives up the same 9, leaving 2.
  int64_t over_w = int64_t{x_num} * bw - width;
  const int64_t r = bw - (over_w > 0 ? over_w : 0);
  const int64_t wr = r > 10 ? r : 10;
  const int64_t wl = r < 10 ? bw - (10 - r) : bw;
  int64_t over_h = int64_t{y_num} * bh - height;
  const int64_t hb = bh - (over_h > 0 ? over_h : 0);
  const int64_t ht = bh;
  g->blk_w = bw;
  g->blk_h = bh;
  g->w2 = kvllite_low32(w2);
  g->log2_wh = floor_log2(bw, 14);
  g->log2_wh2 = floor_log2(w2, 28);
  g->wr = kvllite_low32(wr);
  g->wl = kvllite_low32(wl);
  g->hb = kvllite_low32(hb);
  g->ht = kvllite_low32(ht);
  g->area_n = mul_low32(bw, bh);
  g->area_r = mul_low32(wr, bh);
  g->area_b = mul_low32(bw, hb);
  g->area_c = mul_low32(wr, hb);
  g->area_l = mul_low32(wl, bh);
  g->area_t = mul_low32(bw, bh);
  g->area_tl = mul_low32(wl, bh);
  g->area_tr = mul_low32(wr, bh);
  g->area_bl = mul_low32(wl, hb);
}
