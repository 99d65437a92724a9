/*
 * Applies tables of writes to a register image strictly in table order, so where two entries
 * overlap the later one wins; n = 0 changes nothing.
 */
#include "regout/reg_field.h"

void kvllite_reg_set_fields(uint32_t* img, const kvllite_reg_field_t* fields, const uint32_t* values, size_t n) {
  for (size_t i = 0; i < n; ++i) kvllite_reg_set(img, fields[i].word, fields[i].lo, fields[i].width, values[i]);
}

// set is ORed in unmasked, so its bits land even where keep is 1.
void kvllite_reg_keep_set(uint32_t* img, const kvllite_reg_keep_set_t* t, size_t n) {
  for (size_t i = 0; i < n; ++i) img[t[i].word] = (img[t[i].word] & t[i].keep) | t[i].set;
}

void kvllite_reg_set_fixed(uint32_t* img, const kvllite_reg_fixed_t* fixed, size_t n) {
  for (size_t i = 0; i < n; ++i) kvllite_reg_set(img, fixed[i].word, fixed[i].lo, fixed[i].width, fixed[i].v);
}
