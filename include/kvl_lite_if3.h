/* Older interface family of vizeve_kvllite.so: the caller allocates one
 * memory block per statistics, tone or TCY instance (size and alignment from
 * the GetAllocateSize calls) and the library works only inside it.
 * Every call returns 0 on success and 1 when a pointer argument is missing. */
#ifndef KVL_LITE_IF3_H
#define KVL_LITE_IF3_H

#include <stddef.h>
#include <stdint.h>

#include "kvllite_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kvllite_alloc_size_t kvllite_alloc_size_t;
typedef struct kvllite_if3_kvls_data_t kvllite_if3_kvls_data_t;
typedef struct kvllite_if3_kvl_data_t kvllite_if3_kvl_data_t;
typedef struct kvllite_if3_tcy_data_t kvllite_if3_tcy_data_t;
typedef struct kvllite_if3_init_in_t kvllite_if3_init_in_t;
typedef struct kvllite_if3_kvls_in_t kvllite_if3_kvls_in_t;
typedef struct kvllite_if3_kvls_out_t kvllite_if3_kvls_out_t;
typedef struct kvllite_if3_kvl_in_t kvllite_if3_kvl_in_t;
typedef struct kvllite_if3_kvl_out_t kvllite_if3_kvl_out_t;
typedef struct kvllite_if3_tcy_in_t kvllite_if3_tcy_in_t;
typedef struct kvllite_if3_tcy_out_t kvllite_if3_tcy_out_t;

KVLLITE_API uint32_t kvl_lite_GetAllocateSizeKVLS(kvllite_alloc_size_t* out);
KVLLITE_API uint32_t kvl_lite_GetAllocateSizeKVL(kvllite_alloc_size_t* out);
KVLLITE_API uint32_t kvl_lite_GetAllocateSizeTCY(kvllite_alloc_size_t* out);
KVLLITE_API uint32_t kvl_lite_InitKVLS(kvllite_if3_kvls_data_t* data, const kvllite_if3_init_in_t* in);
KVLLITE_API uint32_t kvl_lite_InitKVL(kvllite_if3_kvl_data_t* data, const kvllite_if3_init_in_t* in);
KVLLITE_API uint32_t kvl_lite_InitTCY(kvllite_if3_tcy_data_t* data, const kvllite_if3_init_in_t* in);
KVLLITE_API uint32_t kvl_lite_CalcKVLS(kvllite_if3_kvls_data_t* data, kvllite_if3_kvls_in_t* in,
                                       kvllite_if3_kvls_out_t* out);
KVLLITE_API uint32_t kvl_lite_CalcKVL(kvllite_if3_kvl_data_t* data, kvllite_if3_kvl_in_t* in,
                                      kvllite_if3_kvl_out_t* out);
KVLLITE_API uint32_t kvl_lite_CalcTCY(kvllite_if3_tcy_data_t* data, kvllite_if3_tcy_in_t* in,
                                      kvllite_if3_tcy_out_t* out);
KVLLITE_API uint32_t kvl_lite_UninitKVLS(kvllite_if3_kvls_data_t* data);
KVLLITE_API uint32_t kvl_lite_UninitKVL(kvllite_if3_kvl_data_t* data);
KVLLITE_API uint32_t kvl_lite_UninitTCY(kvllite_if3_tcy_data_t* data);

#ifdef __cplusplus
}
#endif

#endif /* KVL_LITE_IF3_H */
