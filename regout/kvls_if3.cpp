#include "regout/kvls_if3.h"

const uint32_t kvllite_kvls_if3_default800[KVLLITE_IF3_KVLS_OUT_WORDS] = {};

int32_t kvllite_kvls_if3_main(kvllite_if3_kvls_data_t*, kvllite_if3_kvls_in_t*, kvllite_if3_kvls_out_t*) { return 0; }
