// The pool's tables and their mutex, in a file of their own: the pool's
// operations, the camera-switch copies and the override table all take them,
// and the pool's operations call the other two.
#include "frame/handle_pool.h"

#include <mutex>

constinit kvllite_pool_slot_t g_handle_array[KVLLITE_POOL_SLOT_NUM]{};
// Every entry free at load time, constant-initialised so that no call can see
// the table before it is set up.
#define KVLLITE_SYNC_FREE_ {KVLLITE_SYNC_USER_NONE, KVLLITE_SYNC_CAM_NONE, nullptr}
#define KVLLITE_SYNC_FREE10_                                                                      \
  KVLLITE_SYNC_FREE_, KVLLITE_SYNC_FREE_, KVLLITE_SYNC_FREE_, KVLLITE_SYNC_FREE_, KVLLITE_SYNC_FREE_, \
      KVLLITE_SYNC_FREE_, KVLLITE_SYNC_FREE_, KVLLITE_SYNC_FREE_, KVLLITE_SYNC_FREE_, KVLLITE_SYNC_FREE_
static_assert(KVLLITE_SYNC_ENTRY_NUM == 80u);
constinit kvllite_sync_entry_t g_sync_array[KVLLITE_SYNC_ENTRY_NUM] = {
    KVLLITE_SYNC_FREE10_, KVLLITE_SYNC_FREE10_, KVLLITE_SYNC_FREE10_, KVLLITE_SYNC_FREE10_,
    KVLLITE_SYNC_FREE10_, KVLLITE_SYNC_FREE10_, KVLLITE_SYNC_FREE10_, KVLLITE_SYNC_FREE10_};
#undef KVLLITE_SYNC_FREE10_
#undef KVLLITE_SYNC_FREE_
constinit std::mutex kvllite_pool_mutex;
