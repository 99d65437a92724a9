// KVLS output record of the older family (kvl_lite_CalcKVLS).
#pragma once

#include <cstdint>

#include "kvl_lite_if3.h"

// The 151-word reset image of platform 800 with the mock statistics.
extern const uint32_t kvllite_kvls_if3_default800[KVLLITE_IF3_KVLS_OUT_WORDS];

// The body of do_kvls_main: steps 1..14 over the block's scratch words.
int32_t kvllite_kvls_if3_main(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in, kvllite_if3_kvls_out_t* out);
