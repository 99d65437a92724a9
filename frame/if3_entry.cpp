// Exported entry points of the older family (filled in with the block layouts).
#include "kvl_lite_if3.h"

extern "C" {
uint32_t kvl_lite_GetAllocateSizeKVLS(kvllite_alloc_size_t* out) { return out ? 0u : 1u; }
uint32_t kvl_lite_GetAllocateSizeKVL(kvllite_alloc_size_t* out) { return out ? 0u : 1u; }
uint32_t kvl_lite_GetAllocateSizeTCY(kvllite_alloc_size_t* out) { return out ? 0u : 1u; }
uint32_t kvl_lite_InitKVLS(kvllite_if3_kvls_data_t*, const kvllite_if3_init_in_t*) { return 1u; }
uint32_t kvl_lite_InitKVL(kvllite_if3_kvl_data_t*, const kvllite_if3_init_in_t*) { return 1u; }
uint32_t kvl_lite_InitTCY(kvllite_if3_tcy_data_t*, const kvllite_if3_init_in_t*) { return 1u; }
uint32_t kvl_lite_CalcKVLS(kvllite_if3_kvls_data_t*, kvllite_if3_kvls_in_t*, kvllite_if3_kvls_out_t*) { return 1u; }
uint32_t kvl_lite_CalcKVL(kvllite_if3_kvl_data_t*, kvllite_if3_kvl_in_t*, kvllite_if3_kvl_out_t*) { return 1u; }
uint32_t kvl_lite_CalcTCY(kvllite_if3_tcy_data_t*, kvllite_if3_tcy_in_t*, kvllite_if3_tcy_out_t*) { return 1u; }
uint32_t kvl_lite_UninitKVLS(kvllite_if3_kvls_data_t* data) { return data ? 0u : 1u; }
uint32_t kvl_lite_UninitKVL(kvllite_if3_kvl_data_t* data) { return data ? 0u : 1u; }
uint32_t kvl_lite_UninitTCY(kvllite_if3_tcy_data_t* data) { return data ? 0u : 1u; }
}
