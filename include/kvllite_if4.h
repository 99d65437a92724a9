/* Newer interface family of vizeve_kvllite.so: per-camera handles owned by the
 * library, inputs and outputs passed as typed item lists.
 *
 * Host contract: every item is copied into a place of its own inside the
 * camera's handle, and a place keeps its last value until the item is sent
 * again (inputs and outputs alike). Buffers passed by pointer inside items
 * (statistics, register images, dump buffers) must stay valid until they are
 * replaced by a later item or until the camera's delete calls. */
#ifndef KVLLITE_IF4_H
#define KVLLITE_IF4_H

#include <stddef.h>
#include <stdint.h>

#include "kvllite_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One input or output of a call. */
typedef struct kvllite_if4_item_t {
  int32_t type;  /* item type of the call */
  uint32_t size; /* bytes the host provides at ptr */
  void* ptr;     /* the host's record */
} kvllite_if4_item_t;

typedef struct kvllite_if4_item_list_t {
  uint32_t count;
  kvllite_if4_item_t* items;
} kvllite_if4_item_list_t;

/* ---- entry points -------------------------------------------------------- */
KVLLITE_API void kvllite_if4_initdip(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in);
KVLLITE_API void kvllite_if4_calcdip(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                                     void* reserved, kvllite_if4_item_list_t* out);
KVLLITE_API void kvllite_if4_deletedip(uint32_t cam_id, uint64_t user_id);
KVLLITE_API void kvllite_if4_inittraw(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in);
KVLLITE_API void kvllite_if4_calctraw(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                                      void* reserved, kvllite_if4_item_list_t* out);
KVLLITE_API void kvllite_if4_deletetraw(uint32_t cam_id, uint64_t user_id);
KVLLITE_API void kvllite_if4_initp1(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in);
KVLLITE_API void kvllite_if4_calcp1(uint32_t cam_id, uint64_t user_id, const kvllite_if4_item_list_t* in,
                                    void* reserved, kvllite_if4_item_list_t* out);
KVLLITE_API void kvllite_if4_deletep1(uint32_t cam_id, uint64_t user_id);

#ifdef __cplusplus
}
#endif

#endif /* KVLLITE_IF4_H */
