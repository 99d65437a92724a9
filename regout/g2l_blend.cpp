/*
 * Picks a set of 14 blend control values and moves it into and out of two register layouts. A
 * caller first chooses the points, writes them only if the choice succeeded, and can read them
 * back from the image. Each reader mirrors its writer field by field, so a change to a position or
 * width has to be made in both. The two layouts place CPX and CPY alike and differ in how the
 * slopes are packed.
 */
#include "regout/g2l_blend.h"

#include "core/cmn.h"

bool kvllite_g2l_choose(const kvllite_cmn_t* cmn, int mode2_base, kvllite_g2l_points_t* out) {
  // Without the global tuning group the blend mode reads 0, as the other
  // readers of the group take it.
  const int32_t* g = cmn->p_param_using_global != nullptr ? cmn->p_param_using_global->w : nullptr;
  int base = 0;
  // A null group yields mode 0, which returns inside the switch, so g is never null once the copy
  // loops are reached.
  switch (g != nullptr ? g[KVLLITE_G2L_MODE_WORD] : 0) {
    case 0:
      *out = KVLLITE_G2L_DEFAULTS;
      return true;
    case 1:
      base = KVLLITE_G2L_SET_MODE1;
      break;
    case 2:
      base = mode2_base;
      break;
    default:
      // Returns with *out untouched; the caller must not write the points then.
      return false;
  }
  // A set is 14 consecutive words: CPX, then CPY, then SP. With base 48 these are words 48..51,
  // 52..56 and 57..61.
  for (int i = 0; i < 4; ++i) out->cpx[i] = g[base + i];
  for (int i = 0; i < 5; ++i) out->cpy[i] = g[base + 4 + i];
  for (int i = 0; i < 5; ++i) out->sp[i] = g[base + 9 + i];
  return true;
}

#include "regout/reg_field.h"

namespace {
// A negative value turns into its two's complement bits here, and the readers do not sign-extend,
// so it would not come back as negative.
uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
int32_t g(uint32_t w, unsigned lo, unsigned width) { return static_cast<int32_t>(kvllite_reg_get(w, lo, width)); }
}  // namespace

// The lower-numbered point of each pair goes into the upper half of the word, so CPX1 sits at bit
// 16 and CPX2 at bit 0.
void kvllite_g2l_write_kvl(uint32_t* img, int w, const kvllite_g2l_points_t& p) {
  kvllite_reg_set(img, w, 16, 10, u(p.cpx[0]));
  kvllite_reg_set(img, w, 0, 10, u(p.cpx[1]));
  kvllite_reg_set(img, w + 1, 16, 10, u(p.cpx[2]));
  kvllite_reg_set(img, w + 1, 0, 10, u(p.cpx[3]));
  kvllite_reg_set(img, w + 2, 24, 8, u(p.cpy[0]));
  kvllite_reg_set(img, w + 2, 16, 8, u(p.cpy[1]));
  kvllite_reg_set(img, w + 2, 8, 8, u(p.cpy[2]));
  // CPY3 starts a new word although bits 0..7 of the previous one are free; those bits are not
  // part of the group.
  kvllite_reg_set(img, w + 3, 24, 8, u(p.cpy[3]));
  kvllite_reg_set(img, w + 3, 16, 8, u(p.cpy[4]));
  // Slopes occupy bits 21..31 and 6..16, giving a range of 0..2047; SP4 is alone in the seventh
  // word.
  kvllite_reg_set(img, w + 4, 21, 11, u(p.sp[0]));
  kvllite_reg_set(img, w + 4, 6, 11, u(p.sp[1]));
  kvllite_reg_set(img, w + 5, 21, 11, u(p.sp[2]));
  kvllite_reg_set(img, w + 5, 6, 11, u(p.sp[3]));
  kvllite_reg_set(img, w + 6, 21, 11, u(p.sp[4]));
}

void kvllite_g2l_read_kvl(const uint32_t* img, int w, kvllite_g2l_points_t* p) {
  *p = {{g(img[w], 16, 10), g(img[w], 0, 10), g(img[w + 1], 16, 10), g(img[w + 1], 0, 10)},
        {g(img[w + 2], 24, 8), g(img[w + 2], 16, 8), g(img[w + 2], 8, 8), g(img[w + 3], 24, 8), g(img[w + 3], 16, 8)},
        {g(img[w + 4], 21, 11), g(img[w + 4], 6, 11), g(img[w + 5], 21, 11), g(img[w + 5], 6, 11),
         g(img[w + 6], 21, 11)}};
}

// Words are fixed here, with no base argument, as the image holds one such group.
void kvllite_g2l_write_dwg(uint32_t* img, const kvllite_g2l_points_t& p) {
  kvllite_reg_set(img, 4, 16, 10, u(p.cpx[0]));
  kvllite_reg_set(img, 4, 0, 10, u(p.cpx[1]));
  kvllite_reg_set(img, 5, 16, 10, u(p.cpx[2]));
  kvllite_reg_set(img, 5, 0, 10, u(p.cpx[3]));
  kvllite_reg_set(img, 6, 24, 8, u(p.cpy[0]));
  kvllite_reg_set(img, 6, 16, 8, u(p.cpy[1]));
  kvllite_reg_set(img, 6, 8, 8, u(p.cpy[2]));
  kvllite_reg_set(img, 7, 24, 8, u(p.cpy[3]));
  kvllite_reg_set(img, 7, 16, 8, u(p.cpy[4]));
  // Three slopes share word 8 at bits 22, 12 and 2, so each has 10 bits and a range of 0..1023,
  // half that of the KVL group. Bits 0 and 1 stay outside the fields.
  kvllite_reg_set(img, 8, 22, 10, u(p.sp[0]));
  kvllite_reg_set(img, 8, 12, 10, u(p.sp[1]));
  kvllite_reg_set(img, 8, 2, 10, u(p.sp[2]));
  kvllite_reg_set(img, 9, 22, 10, u(p.sp[3]));
  kvllite_reg_set(img, 9, 12, 10, u(p.sp[4]));
}

void kvllite_g2l_read_dwg(const uint32_t* img, kvllite_g2l_points_t* p) {
  *p = {{g(img[4], 16, 10), g(img[4], 0, 10), g(img[5], 16, 10), g(img[5], 0, 10)},
        {g(img[6], 24, 8), g(img[6], 16, 8), g(img[6], 8, 8), g(img[7], 24, 8), g(img[7], 16, 8)},
        {g(img[8], 22, 10), g(img[8], 12, 10), g(img[8], 2, 10), g(img[9], 22, 10), g(img[9], 12, 10)}};
}
