#include "regout/kvls_fill.h"

void kvllite_if4_kvls_calc(const kvllite_cmn_t*, void*, const kvllite_kvls_in_t*, kvllite_kvls_out_t*) {}

void kvllite_if4_kvls_init() {}
