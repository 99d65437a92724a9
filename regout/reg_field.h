// Register image fields: the one writer, reader and whole-word composer that
// every register fill uses. A field is the bit range [lo + width - 1 : lo] of
// one u32 word, unsigned. All shifts are done on uint32_t (a signed value
// shifted into bit 31 would be undefined) and the mask is formed in 64 bits so
// that a 32-bit wide field is allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Mask of the field [lo + width - 1 : lo]; lo + width must not exceed 32.
constexpr uint32_t kvllite_reg_mask(unsigned lo, unsigned width) {
  return static_cast<uint32_t>(((uint64_t{1} << width) - 1u) << lo);
}

// Read-modify-write of one field: bits outside the field keep what the word
// held; the value is cut to the field's width (a negative value lands as its
// two's-complement low bits), never spilling into a neighbour.
constexpr uint32_t kvllite_reg_put(uint32_t w, unsigned lo, unsigned width, uint32_t v) {
  const uint32_t mask = kvllite_reg_mask(lo, width);
  return (w & ~mask) | ((lo < 32u ? (v << lo) : 0u) & mask);
}

// The same write on a word of an image.
inline void kvllite_reg_set(uint32_t* img, size_t word, unsigned lo, unsigned width, uint32_t v) {
  img[word] = kvllite_reg_put(img[word], lo, width, v);
}

// Field reader: the unsigned value of [lo + width - 1 : lo].
constexpr uint32_t kvllite_reg_get(uint32_t w, unsigned lo, unsigned width) {
  return (w & kvllite_reg_mask(lo, width)) >> lo;
}

// One field of a whole-word composition.
struct kvllite_reg_part_t {
  uint8_t lo;
  uint8_t width;
  uint32_t v;
};

// Whole-word composer: the word is built from its fields only, every bit
// outside them is 0.
// Always inlined and unrolled: the fills call it once per register word over
// whole tables, and with the field positions folded in the word is a few
// shifts and masks.
[[gnu::always_inline]] constexpr uint32_t kvllite_reg_compose(std::initializer_list<kvllite_reg_part_t> parts) {
  uint32_t w = 0;
#pragma GCC unroll 8
  for (const kvllite_reg_part_t& p : parts) w = kvllite_reg_put(w, p.lo, p.width, p.v);
  return w;
}

// A field write described as data: word index, low bit, width.
struct kvllite_reg_field_t {
  uint16_t word;
  uint8_t lo;
  uint8_t width;
};

// Writes n fields of a table with their values (table-driven fills).
void kvllite_reg_set_fields(uint32_t* img, const kvllite_reg_field_t* fields, const uint32_t* values, size_t n);

// Fixed-value write: a field and the constant the body puts there.
struct kvllite_reg_fixed_t {
  uint16_t word;
  uint8_t lo;
  uint8_t width;
  uint32_t v;
};

// Writes n fixed fields (a body's keep/set table).
void kvllite_reg_set_fixed(uint32_t* img, const kvllite_reg_fixed_t* fixed, size_t n);

// Whole-word masked write: word := (word AND keep) OR set, for words whose
// fixed bits are scattered over several fields.
struct kvllite_reg_keep_set_t {
  uint16_t word;
  uint32_t keep;
  uint32_t set;
};

// Applies n masked writes in order.
void kvllite_reg_keep_set(uint32_t* img, const kvllite_reg_keep_set_t* t, size_t n);

// A fixed-value table folded into masked whole-word writes, at compile time:
// one (keep, set) pair per word, the fields applied in the table's order (a
// later field over an earlier one wins, as with field-by-field writes). The
// words keep the order of their first field; writes to different words are
// independent.
template <size_t N>
struct kvllite_reg_fixed_words_t {
  kvllite_reg_keep_set_t w[N];
  size_t n;
};

template <size_t N>
constexpr kvllite_reg_fixed_words_t<N> kvllite_reg_fold_fixed(const kvllite_reg_fixed_t (&t)[N]) {
  kvllite_reg_fixed_words_t<N> out{};
  for (size_t i = 0; i < N; ++i) {
    size_t k = 0;
    while (k < out.n && out.w[k].word != t[i].word) ++k;
    if (k == out.n) out.w[out.n++] = {t[i].word, ~0u, 0u};
    const uint32_t mask = kvllite_reg_mask(t[i].lo, t[i].width);
    out.w[k].keep &= ~mask;
    out.w[k].set = kvllite_reg_put(out.w[k].set, t[i].lo, t[i].width, t[i].v);
  }
  return out;
}

template <size_t N>
inline void kvllite_reg_apply(uint32_t* img, const kvllite_reg_fixed_words_t<N>& f) {
  kvllite_reg_keep_set(img, f.w, f.n);
}
