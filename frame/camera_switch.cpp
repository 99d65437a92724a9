#include "frame/camera_switch.h"

void kvllite_sync_link_locked(kvllite_pool_slot_t*) {}
